/*
 * Runs the dialog for council members, in which one CPF column holds either a registration number
 * or a CPF. The SERVIDOR field decides which: "1" shows the edit as a plain Matricula, "2" as a
 * masked CPF that is checked when the operator leaves it. The constructor creates the controls,
 * then the leave handlers, then the list of required fields and the hooks of the base form. The
 * handlers write through escreve and escreveTexto, and most rules read the kind from the dataset
 * rather than from the box.
 */
#include "app/conselhos/ConselhoMembros.h"

#include "app/conselhos/Localiza.h"
#include "app/shell/Aplicacao.h"
#include "app/shell/Funcoes.h"
#include "data/BaseDados.h"
#include "toolkit/Dialogos.h"
#include "toolkit/EvCheckCPF.h"
#include "toolkit/EvDateEdit.h"
#include "toolkit/FieldLink.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace orvo {

// Set only while abreMembrosConselho has the dialog open; null before and after.
TfrmCadConselhoMembros* frmCadConselhoMembros = nullptr;

namespace {

// These texts are the stored values of the SERVIDOR field; the order of the items in CbServidor
// has to agree with them, because ligaServidor derives the value from the position.
const QString kServidor = QStringLiteral("1");
const QString kNaoServidor = QStringLiteral("2");

// The servant box writes "1" for its first item and "2" for its second.
void ligaServidor(QComboBox* box, DataSet* ds)
{
    // The first function reads the box and the second fills it. With nothing selected the box
    // gives a null value instead of "0".
    auto* link = new FieldLink(
        box,
        [box]() -> QVariant { return box->currentIndex() < 0 ? QVariant() : QVariant(QString::number(box->currentIndex() + 1)); },
        [box](const QVariant& v) {
            // The stored number is one above the item's index: "2" gives index 1. Null, blank and
            // non-numeric texts end below zero, and "3" gives index 2, past the two items; in
            // these cases the box shows no selection.
            const int i = v.isValid() && !v.isNull() ? v.toString().trimmed().toInt() - 1 : -1;
            box->setCurrentIndex(i >= 0 && i < box->count() ? i : -1);
        },
        ds, QStringLiteral("SERVIDOR"));
    // activated is emitted when the user picks an item, not when setCurrentIndex runs, so filling
    // the box from the dataset is not reported back as an edit.
    QObject::connect(box, &QComboBox::activated, link, &FieldLink::editorChanged);
}

} // namespace

// The control pointers of this class have no initial value, so each one is usable only after its
// line below has run. Keep the connections and the list of required fields after the controls they
// name.
TfrmCadConselhoMembros::TfrmCadConselhoMembros(QWidget* parent) : TFormConselho(dm()->cdsMembro, parent)
{
    setObjectName(QStringLiteral("frmCadConselhoMembros"));
    setWindowTitle(QStringLiteral("Cadastro de Membros do Conselho"));
    setTitulo(QStringLiteral("Lançamento de Membros do Conselho Municipal"));

    TCadastro& c = cadastro();
    c.defineListaNoDetalhe({{QStringLiteral("EMPRESA"), QStringLiteral("Entidade"), Qt::AlignRight},
                            {QStringLiteral("COD_CONSELHO"), QStringLiteral("Conselho"), Qt::AlignRight},
                            {QStringLiteral("NUMDOCUMENTO"), QStringLiteral("Documento")},
                            {QStringLiteral("CPF"), QStringLiteral("Matrícula/CPF")},
                            {QStringLiteral("NOME"), QStringLiteral("Nome")},
                            {QStringLiteral("TIPO_MEMBRO"), QStringLiteral("Tipo de Membro")},
                            {QStringLiteral("DATAVIGENCIA"), QStringLiteral("Data Vigência")},
                            {QStringLiteral("REPRESENTATIVIDADE"), QStringLiteral("Representatividade")},
                            {QStringLiteral("TIPODOCUMENTO"), QStringLiteral("Tipo Documento")},
                            {QStringLiteral("DATADOCUMENTO"), QStringLiteral("Data Documento")}});

    adicionaEntidade();
    adicionaCodigoConselho();
    edDocumento = c.adicionaEdit(QStringLiteral("NUMDOCUMENTO"), QStringLiteral("Documento ( 00000000000/AAAA)"));
    edDocumento->setMaximumWidth(160);
    edDocumento->setToolTip(QStringLiteral("Exemplo formatação exigida: 00000000001/2019"));

    CbServidor = new QComboBox;
    CbServidor->setObjectName(QStringLiteral("CbServidor"));
    CbServidor->addItems({QStringLiteral("SERVIDOR"), QStringLiteral("NÃO SERVIDOR")});
    c.adicionaControle(QStringLiteral("SERVIDOR"), QString(), CbServidor);
    ligaServidor(CbServidor, &dados());

    edCPF = c.adicionaEdit(QStringLiteral("CPF"), QStringLiteral("Matrícula/CPF"));
    edCPF->setMaximumWidth(160);
    // The caption is kept because it changes with the kind of member; see mostraComoServidor.
    lblCPF = c.rotulo(QStringLiteral("CPF"));
    LocPessoa = c.adicionaBusca(edCPF, QStringLiteral("LocPessoa"), QStringLiteral("Pesquisar pessoa"));
    edNome = c.adicionaEdit(QStringLiteral("NOME"), QStringLiteral("Nome"));
    cbTipoMembro = c.adicionaCombo(QStringLiteral("TIPO_MEMBRO"), QStringLiteral("Tipo de Membro"),
                                   {QStringLiteral("1-Membro Designado"), QStringLiteral("2-Membro Representante"),
                                    QStringLiteral("3-Presidente")});
    edVigencia = c.adicionaData(QStringLiteral("DATAVIGENCIA"), QStringLiteral("Data Vigência"));
    edRepresentatividade = c.adicionaEdit(QStringLiteral("REPRESENTATIVIDADE"), QStringLiteral("Representatividade"));
    cbTipoDocumento = c.adicionaCombo(QStringLiteral("TIPODOCUMENTO"), QStringLiteral("Tipo Documento"),
                                      {QStringLiteral("1-Decreto"), QStringLiteral("2-Portaria"),
                                       QStringLiteral("3- Ata de Reunião")});
    edDataDocumento = c.adicionaData(QStringLiteral("DATADOCUMENTO"), QStringLiteral("Data Documento"));
    edCadastro = c.adicionaData(QStringLiteral("DATACADASTRO"), QStringLiteral("Data de Cadastro"));
    edCadastro->setToolTip(QStringLiteral("Data utilizada no critério para geração do APLIC"));
    c.adicionaEdit(QStringLiteral("ENDERECO"), QStringLiteral("Endereço"));
    c.adicionaEdit(QStringLiteral("TELEFONE"), QStringLiteral("Telefone"));
    c.adicionaEdit(QStringLiteral("EMAIL"), QStringLiteral("E-mail"));

    connect(LocPessoa, &QToolButton::clicked, this, [this] { executaManipulador([this] { pesquisaPessoa(); }); });
    c.aoSair(CbServidor, [this] { servidorSaiu(); });
    c.aoSair(edCPF, [this] { cpfSaiu(); });
    c.aoSair(edDocumento, [this] { documentoSaiu(); });

    // Builds the blank test for a date edit. The pointer is copied when the list below is built,
    // so the date edits must exist by then.
    auto data = [](TEvDBDateEdit* e) { return [e] { return TCadastro::dataEmBranco(TCadastro::textoDeData(e)); }; };
    // Each entry holds the message, the control it concerns and a test that gives true when the
    // value is missing.
    obrigatorios = {
        {QStringLiteral("Campo Entidade Obrigatório!!!"), edEntidade, [this] { return StringVazia(edEntidade->text()); }},
        {QStringLiteral("Campo Código do Conselho Obrigatório!!!"), edConselho,
         [this] { return StringVazia(edConselho->text()); }},
        {QStringLiteral("Campo Documento Obrigatório!!!"), edDocumento,
         [this] { return StringVazia(edDocumento->text()); }},
        {QStringLiteral("Campo CPF Obrigatório!!!"), edCPF,
         [this] {
             // Only a non-servant must have a CPF; for a servant, or a row without a kind, this
             // test never reports the field as missing.
             if (dados().fieldByName(QStringLiteral("SERVIDOR")).asString() != kNaoServidor)
                 return false;
             // An untouched mask is not an empty text: it reads as three blanks, a dot and so on,
             // and after trimming ".   .   -" remains. Both forms therefore count as missing.
             const QString t = textoCPF();
             return StringVazia(t) || t.trimmed() == QLatin1String(".   .   -");
         }},
        {QStringLiteral("Campo Nome Obrigatório!!!"), edNome, [this] { return StringVazia(edNome->text()); }},
        {QStringLiteral("Campo Tipo de Membro Obrigatório!!!"), cbTipoMembro,
         [this] { return StringVazia(cbTipoMembro->currentText()); }},
        {QStringLiteral("Campo Data de Vigência Obrigatório!!!"), edVigencia, data(edVigencia)},
        {QStringLiteral("Campo Representatividade Obrigatório!!!"), edRepresentatividade,
         [this] { return StringVazia(edRepresentatividade->text()); }},
        {QStringLiteral("Campo Tipo de Documento Obrigatório!!!"), cbTipoDocumento,
         [this] { return StringVazia(cbTipoDocumento->currentText()); }},
        {QStringLiteral("Campo Data do Documento Obrigatório!!!"), edDataDocumento, data(edDataDocumento)},
    };
    erroAoGravar = QStringLiteral("Erro ao Gravar o Registro!!!");

    aoAbrir = [this] { localizaConselho(false); };
    linhaMudou = [this] { localizaConselho(false); };
    // A new member starts as a servant. The field and the look of the CPF edit are set together,
    // since the box's leave handler has not run yet for this row.
    aposIncluir = [this] {
        escreve(QStringLiteral("SERVIDOR"), kServidor);
        mostraComoServidor(true);
    };
    antesDeGravar = [this] { edCPF->setInputMask(QString()); };
}

QString TfrmCadConselhoMembros::normalizaDocumento(const QString& texto)
{
    // "123/2019" becomes "00000000123/2019" and "2019" becomes "00000000000/2019". Only the first
    // slash divides, so "1/2/2019" keeps "2/2019" as its second part, already longer than four
    // characters.
    const qsizetype barra = texto.indexOf(QLatin1Char('/'));
    const QString antes = barra < 0 ? QString() : texto.left(barra);
    const QString depois = barra < 0 ? texto : texto.mid(barra + 1);
    return ZerosEsquerda(antes, 11) + QLatin1Char('/') + ZerosEsquerda(depois, 4);
}

QString TfrmCadConselhoMembros::textoCPF() const
{
    // With a mask set, text() drops the empty places, which would lose the position of the digits.
    // displayText() keeps them: after typing 123 it gives "123.___.___-__", returned here as "123.
    // .   -  ".
    if (edCPF->inputMask().isEmpty())
        return edCPF->text();
    QString t = edCPF->displayText();
    t.replace(QLatin1Char('_'), QLatin1Char(' '));
    return t;
}

void TfrmCadConselhoMembros::mostraComoServidor(bool servidor)
{
    lblCPF->setText(servidor ? QStringLiteral("Matricula") : QStringLiteral("CPF"));
    edCPF->setInputMask(servidor ? QString() : mascaraCPF());
}

void TfrmCadConselhoMembros::servidorSaiu()
{
    // The box is read here, not the field. With no item selected, caption and mask stay as they
    // were.
    if (CbServidor->currentIndex() == 0)
        mostraComoServidor(true);
    else if (CbServidor->currentIndex() == 1)
        mostraComoServidor(false);
}

void TfrmCadConselhoMembros::cpfSaiu()
{
    // A registration number has no check digits to test, so only the non-servant kind goes on.
    if (dados().fieldByName(QStringLiteral("SERVIDOR")).asString() != kNaoServidor)
        return;
    const QString t = textoCPF().trimmed();
    // An empty edit, an untouched mask and a CPF of zeros raise no message on leaving. Whether the
    // first two may be saved is decided by the required-field test.
    if (t.isEmpty() || t == QLatin1String(".   .   -") || t == QLatin1String("000.000.000-00"))
        return;
    if (CheckCPF().IsValid(textoCPF()))
        return;
    dialogos().mensagemPadrao(QStringLiteral("CPF Inválido!!!"), mtCustom, mbOK);
    edCPF->setFocus();
    edCPF->setInputMask(mascaraCPF());
}

void TfrmCadConselhoMembros::documentoSaiu()
{
    const QString documento = normalizaDocumento(edDocumento->text());
    const Field& campo = dados().fieldByName(QStringLiteral("NUMDOCUMENTO"));
    // A normalised document has at least 16 characters: 11, the slash and 4. It grows when a part
    // is longer, as with "123456789012/2019", which gives 17. A field size of zero sets no limit.
    if (campo.size() > 0 && documento.size() > campo.size()) {
        // Parts longer than 11 and 4 characters would not fit the column:
        // the operator sees the form asked for and corrects the text.
        dialogos().mensagemPadrao(edDocumento->toolTip(), mtWarning, mbOK);
        edDocumento->setFocus();
        edDocumento->selectAll();
        return;
    }
    // The padded text goes to the field, so what is stored has the same form however the operator
    // typed it.
    escreve(QStringLiteral("NUMDOCUMENTO"), documento);
}

void TfrmCadConselhoMembros::pesquisaPessoa()
{
    const QString servidor = dados().fieldByName(QStringLiteral("SERVIDOR")).asString();
    // The kind selects both the query and the columns copied back, so without one there is no
    // search.
    if (servidor != kServidor && servidor != kNaoServidor)
        return;
    escreve(QStringLiteral("NOME"), QVariant());
    TFrmPesquisarLeis frm(this);
    // The two queries differ in one column: only the servant one brings MATRICULA, so that name
    // may be read only in the servant branch below. In both, TELEFONE is the landline column or,
    // when that is null, the mobile one.
    if (servidor == kServidor) {
        frm.LabTitulo->setText(QStringLiteral("Pesquisar Servidor "));
        frm.VarPesqSQL = QStringLiteral(
            "select d.NOME, d.MATRICULA, d.insmf as CPF, d.ender as ENDERECO, d.email_pessoal as EMAIL, "
            "coalesce(d.telef,d.celular) as TELEFONE from desfor d where codtip = '02' ORDER BY 1");
    } else {
        frm.LabTitulo->setText(QStringLiteral("Pesquisar Não Servidor "));
        frm.VarPesqSQL = QStringLiteral(
            "select d.NOME, d.insmf as CPF, d.ender as ENDERECO, d.email_pessoal as EMAIL, "
            "coalesce(d.telef,d.celular) as TELEFONE from desfor d where codtip = '02' ORDER BY 1");
    }
    // An accepted dialog may still hold an empty result, and then there is no row to copy from.
    if (frm.mostra() == QDialog::Accepted && !frm.CdsPesquisa.isEmpty()) {
        // The result belongs to the dialog, a local object, so its values have to be copied before
        // this method ends.
        const ClientDataSet& p = frm.CdsPesquisa;
        auto texto = [&p](const char* campo) { return p.fieldByName(QLatin1String(campo)).asString(); };
        if (servidor == kServidor) {
            // For a servant the CPF column receives the registration number, in line with the
            // caption shown by mostraComoServidor.
            escreveTexto(QStringLiteral("CPF"), texto("MATRICULA"));
            escreveTexto(QStringLiteral("NOME"), texto("NOME"));
            escreveTexto(QStringLiteral("ENDERECO"), texto("ENDERECO"));
            escreveTexto(QStringLiteral("TELEFONE"), texto("TELEFONE"));
            escreveTexto(QStringLiteral("EMAIL"), texto("EMAIL"));
        } else {
            escreveTexto(QStringLiteral("CPF"), texto("CPF"));
            escreveTexto(QStringLiteral("NOME"), texto("NOME"));
        }
    }
    if (edCPF->isEnabled())
        edCPF->setFocus();
}

void abreMembrosConselho(QWidget* dono)
{
    frmCadConselhoMembros = new TfrmCadConselhoMembros(dono);
    // exec returns only when the dialog closes, so the pointer stays valid for the whole time the
    // screen is in use.
    frmCadConselhoMembros->exec();
    delete frmCadConselhoMembros;
    frmCadConselhoMembros = nullptr;
}

} // namespace orvo
