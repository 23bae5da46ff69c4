/*
 * Shows the tenders of one company and year, narrows that list by search criteria and adds
 * documents to the selected tender. The constructor hands the base screen its texts, the list
 * query and the columns. The overrides then supply the query parameters, the key of the document
 * list and the detail text. Searching never queries the database again: it sets an in-memory
 * filter on cdsLista, so it relies on the column aliases of the list query. One modality table
 * serves both that query and the name lookup.
 */
#include "app/documentos/Licitacoes.h"

#include "app/shell/Funcoes.h"
#include "toolkit/OrvoDBGridConsulta.h"
#include "toolkit/EvDateEdit.h"
#include "toolkit/RecordPicker.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace orvo {

namespace {

const QString kRelatorioLicitacoes = QStringLiteral("FrmListaDocLicitacao");

struct Modalidade {
    const char* codigo;
    const char* nome;
};
// Codes must be in upper case, since both users of the table convert the value to upper case
// before comparing. Names go unescaped into SQL literals, so an apostrophe in one would break the
// list query.
constexpr Modalidade kModalidades[] = {
    {"CCO2", "MAT / SERV - CONVITE"},      {"TOM3", "MAT / SERV - TOMADA"},
    {"CON4", "MAT / SERV - CONCORRENCIA"}, {"CE01", "CONCORRÊNCIA ELETRÔNICA"},
    {"CCO5", "OBRA CONVITE"},              {"TOM6", "OBRA TOMADA"},
    {"CON7", "OBRA CONCORRENCIA"},         {"CE02", "OBRA CONCORRÊNCIA ELETRÔNICA"},
    {"PP01", "PREGÃO PRESENCIAL"},         {"PE01", "PREGÃO ELETRÔNICO"},
    {"IN01", "INEXIGIBILIDADE"},           {"IE01", "INEXIGIBILIDADE ELETRÔNICA"},
    {"LEIL", "LEILÃO"},                    {"CS01", "CONCURSO"},
    {"DI01", "DISPENSA"},                  {"DE01", "DISPENSA ELETRÔNICA"},
    {"DI02", "OBRA DISPENSA"},             {"DE02", "OBRA DISPENSA ELETRÔNICA"},
};

// The modality's name as the list computes it, from the same table.
QString casoModalidade()
{
    // The CASE picks among literals of different lengths, whose result can be padded with blanks
    // to the longest name; TRIM removes them. An unknown code gives an empty name, as
    // nomeModalidade does.
    QString sql = QStringLiteral("TRIM(CASE UPPER(L.MODLIC)");
    for (const Modalidade& m : kModalidades)
        sql += QStringLiteral(" WHEN '%1' THEN '%2'").arg(QString::fromUtf8(m.codigo), QString::fromUtf8(m.nome));
    return sql + QStringLiteral(" ELSE '' END)");
}

// The text of a masked edit as the operator sees it, blanks as spaces.
QString textoComBrancos(const QLineEdit* e)
{
    // With a mask, text() drops the unfilled positions, while displayText() keeps them as
    // underscores. Typing 12 into the process mask therefore gives "12    /  ", with each digit
    // still in its place.
    if (e->inputMask().isEmpty())
        return e->text();
    QString t = e->displayText();
    return t.replace(QLatin1Char('_'), QLatin1Char(' '));
}

using Criterio = std::function<bool(const DataSet&)>;

// Equality when the criterion comes first; after another one, LIKE with
// every blank as a wildcard.
Criterio igualOuParecido(const QString& campo, const QString& texto, bool primeiro)
{
    // The lambdas capture field and text by value because the filter runs long after the click has
    // returned. Equality compares every character, blanks included.
    if (primeiro)
        return [campo, texto](const DataSet& ds) { return ds.fieldByName(campo).asString() == texto; };
    // For example "12    /  " becomes "12%%%%/%%", which accepts "123456/23" but not "001234/23".
    QString padrao = texto;
    padrao.replace(QLatin1Char(' '), QLatin1Char('%'));
    return [campo, padrao](const DataSet& ds) { return correspondeLike(ds.fieldByName(campo).asString(), padrao); };
}

} // namespace

QString TfrmLicitacoes::nomeModalidade(const QString& codigo)
{
    for (const Modalidade& m : kModalidades)
        if (codigo.toUpper() == QLatin1String(m.codigo))
            return QString::fromUtf8(m.nome);
    return {};
}

TfrmLicitacoes::TfrmLicitacoes(QWidget* parent)
    : TFrmDocumentosBase(parent, descricaoDoTipo(QStringLiteral("LICITACAO")),
                         {.listaVazia = QStringLiteral("Nenhum Processo Licitatório encontrado para o Exercício informado!"),
                          .nenhumSelecionado = QStringLiteral("Nenhum processo licitatório selecionado!"),
                          .relatorio = kRelatorioLicitacoes})
{
    setObjectName(QStringLiteral("frmLicitacoes"));
    setTitulo(QStringLiteral("  Cadastro de Licitações e Documentos :."));
    // The two characters after the slash: "000012/23" gives "23". Without a slash POSITION is 0,
    // so the first two characters of the number are taken instead.
    const QString ano = QStringLiteral("SUBSTRING(L.PROCLIC FROM POSITION('/' IN L.PROCLIC) + 1 FOR 2)");
    // The LEFT JOIN keeps tenders that have no CADLIC row; their PROCESSO is null. %1 appears
    // twice so that the year shown and the year filtered come from the same expression.
    sqlLista.setSQL(QStringLiteral("SELECT %1 AS ANO_LICITACAO, L.PROCLIC, L.NLICITACAO, L.NUMLIC, L.EMPRESA, "
                                   "(SELECT FIRST 1 MEXER FROM CADCLI) AS EXERCICIO, L.OBS AS OBJETO, "
                                   "L.LICITACAO AS NMODALIDADE, C.PROCESSO, %2 AS MODALIDADE "
                                   "FROM CADLICITACAO L LEFT JOIN CADLIC C ON C.NUMLIC = L.NUMLIC "
                                   "WHERE L.EMPRESA = :EMPRESA AND %1 = :EXERCICIO ORDER BY 1, 2")
                        .arg(ano, casoModalidade()));
    // antesDePintar recognises the initial state by these three columns; adding or removing one
    // here means changing its size test too.
    colunasLista = {{"PROCLIC", " Nº Processo  ", 75}, {"NMODALIDADE", " Nº Modalidade "},
                    {"MODALIDADE", "Nome Modalidade", 120}};
    colunasDocumentos = {{"DATA_INCLUSAO", "Data de Inclusão"},
                         {"USUARIO", "Usuário"},
                         {"ARQUIVO_DESCRICAO", " Descrição "},
                         {"ARQUIVO_TIPO", " Tipo"},
                         {"SOBRE_COVID", "Sobre COVID"}};
    montaPesquisa();
    lblProcesso = rotuloCabecalho(QStringLiteral("lblProcesso"), campoTexto(QStringLiteral("Processo: "), "PROCLIC"));
    lblModalidade = rotuloCabecalho(QStringLiteral("lblModalidade"), campoTexto(QStringLiteral("Modalidade: "), "MODALIDADE"));
    lblNumeroModalidade =
        rotuloCabecalho(QStringLiteral("lblNumeroModalidade"), campoTexto(QStringLiteral("Nº Modalidade: "), "NMODALIDADE"));
    lblObjeto = rotuloCabecalho(QStringLiteral("lblObjeto"), campoTexto(QString(), "OBJETO"), kLinhasMemo);
    cbCovid = new QCheckBox(QStringLiteral("É sobre COVID"), gbDocumento);
    cbCovid->setObjectName(QStringLiteral("cbCovid"));
    entrada()->addWidget(cbCovid, 1, 4);
    ligaDocumentos(dm()->cdsLic);
}

void TfrmLicitacoes::montaPesquisa()
{
    // The label's name comes from the edit's: edProcAdm gives lblProcAdm. The findChild calls here
    // and in antesDePintar depend on that, as their result is used without a null test.
    auto campo = [this](const QString& nome, const QString& texto) {
        barraPesquisa()->addWidget(rotulo(QStringLiteral("lbl") + nome.mid(2), texto, tsLista));
        QLineEdit* e = edicao(nome, tsLista);
        barraPesquisa()->addWidget(e);
        return e;
    };
    edPesquisaModalidade = campo(QStringLiteral("edPesquisaModalidade"), QStringLiteral("Nº Modalidade:"));
    edPesquisaModalidade->setMaximumWidth(60);
    edPesqNomeModalidade = campo(QStringLiteral("edPesqNomeModalidade"), QStringLiteral("Nome Modalidade:"));
    edPesquisa = campo(QStringLiteral("edPesquisa"), QStringLiteral("Processo:"));
    edPesquisa->setInputMask(QStringLiteral("999999/99;_"));
    edProcAdm = campo(QStringLiteral("edProcAdm"), QStringLiteral("Processo Adm.:"));
    edProcAdm->hide();
    findChild<QLabel*>(QStringLiteral("lblProcAdm"))->hide();
    Button1 = botao(QStringLiteral("Button1"), QStringLiteral("..."), tsLista);
    barraPesquisa()->addWidget(Button1);
    barraPesquisa()->addStretch();
    connect(Button1, &QPushButton::clicked, this, &TfrmLicitacoes::Button1Click);
}

// MS entities see the administrative process and search by it, from the
// screen's first paint.
void TfrmLicitacoes::antesDePintar()
{
    // Adding the fourth column makes the size test fail on later paints, so the column is added
    // only once.
    if (dm()->BuscaUF() == QStringLiteral("MS") && colunasLista.size() == 3) {
        colunasLista.push_back({"PROCESSO", "Processo Adm.", 120});
        Panel9->setFixedWidth(450);
        edProcAdm->show();
        findChild<QLabel*>(QStringLiteral("lblProcAdm"))->show();
    }
}

void TfrmLicitacoes::parametrosDaLista()
{
    cdsLista.params().add(QStringLiteral("EMPRESA")).setValue(vEmpresa.trimmed().toInt());
    // The query compares two digits, so "2023" is passed as "23". A year typed with only two
    // digits gives an empty text.
    cdsLista.params().add(QStringLiteral("EXERCICIO")).setValue(edExercicio->text().trimmed().mid(2, 2));
}

void TfrmLicitacoes::abreDocumentosDoRegistro(ClientDataSet& docs)
{
    // Both parameters have to be set before open(), which runs the query with them.
    docs.params().add(QStringLiteral("PROCLIC")).setValue(cdsLista.fieldByName(QStringLiteral("PROCLIC")).asString());
    docs.params().add(QStringLiteral("EMPRESA")).setValue(cdsLista.fieldByName(QStringLiteral("EMPRESA")).asInteger());
    docs.open();
}

QString TfrmLicitacoes::textoDetalhe() const
{
    return QStringLiteral("Processo %1 - %2")
        .arg(cdsLista.fieldByName(QStringLiteral("PROCLIC")).asString(),
             cdsLista.fieldByName(QStringLiteral("MODALIDADE")).asString());
}

// The criteria of the filled edits, all of them required. A modality
// number that is not a number leaves the list as it was.
void TfrmLicitacoes::Button1Click()
{
    if (!cdsLista.active())
        return;
    // The order of the blocks below matters: the process and the administrative process are
    // compared for equality only if no earlier criterion was added, and by LIKE otherwise.
    std::vector<Criterio> criterios;
    if (const QString n = edPesquisaModalidade->text().trimmed(); !n.isEmpty()) {
        bool ok = false;
        const qlonglong numero = n.toLongLong(&ok);
        // Leaves before the filter is touched, so the previous search stays in force.
        if (!ok)
            return;
        criterios.push_back([numero](const DataSet& ds) {
            const Field& f = ds.fieldByName(QStringLiteral("NMODALIDADE"));
            // The null test keeps tenders without a number from matching a search for 0.
            return !f.isNull() && f.asLargeInt() == numero;
        });
    }
    if (const QString nome = edPesqNomeModalidade->text(); !nome.trimmed().isEmpty()) {
        // Matches anywhere in the name, with both sides converted to upper case. Blanks typed
        // around the text are kept and must match too.
        const QString padrao = QStringLiteral("%") + MaiusculaAcentuada(nome) + QStringLiteral("%");
        criterios.push_back([padrao](const DataSet& ds) {
            return correspondeLike(MaiusculaAcentuada(ds.fieldByName(QStringLiteral("MODALIDADE")).asString()), padrao);
        });
    }
    // An untouched mask reads as blanks around a slash, which trims to "/" and counts as not
    // filled.
    if (const QString processo = textoComBrancos(edPesquisa); processo.trimmed() != QLatin1String("/")
                                                              && !processo.trimmed().isEmpty())
        criterios.push_back(igualOuParecido(QStringLiteral("PROCLIC"), processo, criterios.empty()));
    if (const QString adm = edProcAdm->text(); !adm.trimmed().isEmpty())
        criterios.push_back(igualOuParecido(QStringLiteral("PROCESSO"), adm, criterios.empty()));

    cdsLista.setFiltered(false);
    if (criterios.empty()) {
        cdsLista.filter = {};
        return;
    }
    // The criteria are copied into the filter because the local vector ends with this method. A
    // row is rejected at the first criterion it fails.
    cdsLista.filter = [criterios](DataSet& ds) {
        for (const Criterio& c : criterios)
            if (!c(ds))
                return false;
        return true;
    };
    cdsLista.setFiltered(true);
}

void TfrmLicitacoes::RzBitBtn1Click()
{
    // The explicit return type is needed: without it the lambda would return a ClientDataSet by
    // value instead of a reference to the chain's dataset.
    incluiDocumento(
        []() -> ClientDataSet& {
            return novaLinhaGenerica(QStringLiteral("TRANSP_LICITACOES"), QStringLiteral("LICITAÇÃO"));
        },
        [this](DataSet& ds) {
            // PROCLIC and EMPRESA are the pair abreDocumentosDoRegistro searches by, so the new
            // document is listed under its tender only if both are filled.
            copiaDoRegistro(ds, {"PROCLIC", "EMPRESA", "NUMLIC", "NLICITACAO"});
            // The year is stored as typed, such as "2023", unlike the two digits passed to the
            // list query.
            ds.fieldByName(QStringLiteral("EXERCICIO")).setValue(edExercicio->text().trimmed());
            ds.fieldByName(QStringLiteral("USUARIO")).setValue(vUsuarioNome);
            ds.fieldByName(QStringLiteral("DATA_INCLUSAO")).setValue(hoje());
            ds.fieldByName(QStringLiteral("SOBRE_COVID"))
                .setValue(cbCovid->isChecked() ? QStringLiteral("S") : QStringLiteral("N"));
        });
}

void abreLicitacoes(QWidget* dono)
{
    abreTela<TfrmLicitacoes>(dono);
}

} // namespace orvo
