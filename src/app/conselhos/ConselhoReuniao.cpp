/*
 * Runs the dialog for council meetings and can write a meeting's stored document to a file. The
 * constructor builds the page, the required-field rules and the hooks that look up the council on
 * opening and on row changes. VisualizarDocumento takes the bytes and the file type from the
 * current row, reduces the type to a plain extension and returns the path written, or an empty
 * text when there is no file to return.
 */
#include "app/conselhos/ConselhoReuniao.h"

#include "app/shell/Funcoes.h"
#include "data/BaseDados.h"
#include "toolkit/Dialogos.h"
#include "toolkit/EvDBNumEdit.h"
#include "toolkit/EvDateEdit.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTemporaryDir>

namespace orvo {

TfrmCadConselhoReuniao* frmCadConselhoReuniao = nullptr;

namespace {

// Only letters and digits of the stored file type name the file: the type
// comes from the record, the folder from the program.
QString extensaoSegura(const QString& tipo)
{
    QString e;
    for (QChar c : tipo.trimmed())
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
            e += c;
    return e;
}

} // namespace

TfrmCadConselhoReuniao::TfrmCadConselhoReuniao(QWidget* parent) : TFormConselho(dm()->cdsReuniao, parent)
{
    setObjectName(QStringLiteral("frmCadConselhoReuniao"));
    setWindowTitle(QStringLiteral("Cadastro de Reunião de Conselho"));
    setTitulo(QStringLiteral("Lançamento de Reunião de Conselho Municipal"));

    TCadastro& c = cadastro();
    c.defineListaNoDetalhe({{QStringLiteral("EMPRESA"), QStringLiteral("Entidade"), Qt::AlignRight},
                            {QStringLiteral("COD_CONSELHO"), QStringLiteral("Conselho"), Qt::AlignRight},
                            {QStringLiteral("DATAREUNIAO"), QStringLiteral("Data da Reunião")},
                            {QStringLiteral("TIPOREUNIAO"), QStringLiteral("Tipo Reunião")},
                            {QStringLiteral("NUMSEQUENCIAL"), QStringLiteral("Nº Sequencial"), Qt::AlignRight},
                            {QStringLiteral("LOCALREUNIAO"), QStringLiteral("Local da Reunião")}});

    adicionaEntidade();
    edData = c.adicionaData(QStringLiteral("DATAREUNIAO"), QStringLiteral("Data da Reunião"));
    cbTipo = c.adicionaCombo(QStringLiteral("TIPOREUNIAO"), QStringLiteral("Tipo Reunião"),
                             {QStringLiteral("1-Extraordinária"), QStringLiteral("2-Ordinárias")});
    adicionaCodigoConselho();
    edSequencial = c.adicionaNumero(QStringLiteral("NUMSEQUENCIAL"), QStringLiteral("Nº Sequencial da Reunião"), 0);
    edSequencial->setAutoHideCalculator(false);
    edHora = c.adicionaEdit(QStringLiteral("HORAREUNIAO"), QStringLiteral("Hora da Reunião"));
    edHora->setMaximumWidth(120);
    edLocal = c.adicionaEdit(QStringLiteral("LOCALREUNIAO"), QStringLiteral("Local da Reunião"));

    // The document controls are on the page, hidden: the screen neither
    // loads nor shows meeting files.
    lblArquivo = c.adicionaNota(QStringLiteral("lblArquivo"), QStringLiteral("Arquivo Digital"));
    DBARQDIGITAL = c.adicionaNota(QStringLiteral("DBARQDIGITAL"), QString());
    // These controls are created directly on the detail page, which owns them as their parent.
    DBNOME_ARQDIGITAL_TCE = new QLineEdit(c.tsDetalhe);
    DBNOME_ARQDIGITAL_TCE->setObjectName(QStringLiteral("DBNOME_ARQDIGITAL_TCE"));
    btnCarregarArquivo = new QPushButton(QStringLiteral("Carregar"), c.tsDetalhe);
    btnCarregarArquivo->setObjectName(QStringLiteral("btnCarregarArquivo"));
    btnVisualizarArquivo = new QPushButton(QStringLiteral("Visualizar"), c.tsDetalhe);
    btnVisualizarArquivo->setObjectName(QStringLiteral("btnVisualizarArquivo"));
    for (QWidget* w : std::initializer_list<QWidget*>{lblArquivo, DBARQDIGITAL, DBNOME_ARQDIGITAL_TCE,
                                                      btnCarregarArquivo, btnVisualizarArquivo})
        w->hide();
    connect(btnVisualizarArquivo, &QPushButton::clicked, this, [this] {
        if (dados().fieldByName(QStringLiteral("ARQDIGITAL")).asBytes().isEmpty()) {
            dialogos().mensagemPadrao(QStringLiteral("Não existe anexo para visualizar!"), mtInformation, mbOK);
            return;
        }
        // The folder is created on the first use and, being static, lasts until the program ends,
        // when Qt removes it with its contents. A plain local would delete the file as soon as
        // this handler returned.
        static QTemporaryDir pasta;
        VisualizarDocumento(pasta.path());
    });

    for (QLineEdit* e : {edHora, edLocal})
        c.aoSair(e, [this] { localizaEntidade(); });

    obrigatorios = {
        {QStringLiteral("Campo Entidade Obrigatório!!!"), edEntidade, [this] { return StringVazia(edEntidade->text()); }},
        {QStringLiteral("Campo Código do Conselho Obrigatório!!!"), edConselho,
         [this] { return StringVazia(edConselho->text()); }},
        {QStringLiteral("Campo Data da Reunião Obrigatório!!!"), edData,
         [this] { return TCadastro::dataEmBranco(TCadastro::textoDeData(edData)); }},
        {QStringLiteral("Campo Tipo da Reunião Obrigatório!!!"), cbTipo, [this] { return StringVazia(cbTipo->currentText()); }},
        {QStringLiteral("Número sequencial da Reunião é Obrigatório!!!"), edSequencial,
         [this] {
             // A number of zero counts as missing: "0" is padded to "000000" and refused, while
             // "12" becomes "000012" and passes. Only the comparison uses the padded text; the
             // field is not changed.
             const QString t = edSequencial->text();
             return StringVazia(t) || ZerosEsquerda(t, 6) == QLatin1String("000000");
         }},
    };
    erroAoGravar = QStringLiteral("Erro ao Gravar o Regitro!!!");

    aoAbrir = [this] { localizaConselho(false); };
    linhaMudou = [this] { localizaConselho(false); };
}

QString TfrmCadConselhoReuniao::VisualizarDocumento(const QString& pasta)
{
    // An error raised while the fields are read ends as an empty path, so the caller has one
    // single sign of failure to test.
    try {
        const QByteArray arquivo = dados().fieldByName(QStringLiteral("ARQDIGITAL")).asBytes();
        if (arquivo.isEmpty()) {
            dialogos().mensagemPadrao(QStringLiteral("Nenhum arquivo encontrado para ser visualizado!"), mtInformation,
                                      mbOK);
            return {};
        }
        const QString tipo = extensaoSegura(dados().fieldByName(QStringLiteral("TPARQDIGITAL")).asString());
        // The base name is fixed, so viewing another document of the same type replaces the
        // earlier file in that folder.
        const QString caminho = QDir(pasta).filePath(QStringLiteral("ORVO_TCEMT_ARQLICDIGITAL_TEMP.") + tipo);
        QSaveFile f(caminho);
        // QSaveFile puts the data under the final name only at commit. If opening fails, fewer
        // bytes are written than the document has, or commit fails, no partial file appears there
        // and the path stays empty.
        if (!f.open(QIODevice::WriteOnly) || f.write(arquivo) != arquivo.size() || !f.commit())
            return {};
        return caminho;
    } catch (const std::exception&) {
        return {};
    }
}

void abreReunioesConselho(QWidget* dono)
{
    frmCadConselhoReuniao = new TfrmCadConselhoReuniao(dono);
    // The form is used only inside exec, so it can be deleted as soon as the call returns.
    frmCadConselhoReuniao->exec();
    delete frmCadConselhoReuniao;
    frmCadConselhoReuniao = nullptr;
}

} // namespace orvo
