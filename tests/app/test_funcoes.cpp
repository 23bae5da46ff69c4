// The shell routines: texts, the check-list filter on a real statement, the
// question, and printing reports to PDF and to the preview.
#include "app/shell/Funcoes.h"
#include "app/relatorios/Relatorio.h"
#include "data/Connection.h"
#include "data/DataSet.h"
#include "data/IniFixture.h"
#include "data/OrvoUtil.h"
#include "support/database_folder.h"
#include "support/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>
#include <optional>

using namespace orvo;

// ------------------------------------------------------------------ texts

TEST(StringVazia, BlankMeansOnlyCharacter32)
{
    // The rows with 300 blanks and with 255 blanks before an x lie on both sides of a
    // 255-character limit, so a check that stopped there would fail. The tab and the no-break
    // space count as content, although QString::trimmed() would remove both.
    const struct {
        const char* nome;
        QString texto;
        bool vazia;
    } casos[] = {
        {"empty", QString(), true},
        {"three blanks", QStringLiteral("   "), true},
        {"blank then a", QStringLiteral(" a"), false},
        {"300 blanks", QString(300, QLatin1Char(' ')), true},
        {"255 blanks then x", QString(255, QLatin1Char(' ')) + QLatin1Char('x'), false},
        {"a tab is not a blank", QStringLiteral("\t"), false},
        {"no-break space is not a blank", QString(QChar(0xA0)), false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(StringVazia(c.texto), c.vazia);
    }
}

// The number of zeros is the size minus the trimmed length, but the zeros go in front of the
// untrimmed text. For " 7" and size 3 the trimmed length is 1, so two zeros are added and the
// result "00 7" has four characters. A size of zero or less adds nothing.
TEST(ZerosEsquerda, PadsByTrimmedLengthAndNeverCuts)
{
    const struct {
        QString texto;
        int tamanho;
        QString esperado;
    } casos[] = {
        {QStringLiteral("7"), 3, QStringLiteral("007")},
        {QStringLiteral("4567"), 3, QStringLiteral("4567")},
        {QStringLiteral(" 7"), 3, QStringLiteral("00 7")},
        {QStringLiteral("7 "), 3, QStringLiteral("007 ")},
        {QString(), 2, QStringLiteral("00")},
        {QStringLiteral("12"), 0, QStringLiteral("12")},
        {QStringLiteral("12"), -5, QStringLiteral("12")},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.texto.toStdString() + " / " + std::to_string(c.tamanho));
        EXPECT_EQ(ZerosEsquerda(c.texto, c.tamanho), c.esperado);
    }
}

TEST(MaiusculaAcentuada, PortugueseAccentsAndAsciiOnly)
{
    // The conversion differs from QString::toUpper(): ÿ becomes a plain Y, and ß, æ and ø stay as
    // they are, where toUpper() would turn ß into SS. Text already in capitals passes through
    // unchanged.
    const struct {
        QString texto;
        QString esperado;
    } casos[] = {
        {QStringLiteral("ação"), QStringLiteral("AÇÃO")},
        {QStringLiteral("ÿ"), QStringLiteral("Y")},
        {QStringLiteral("áâãàäåéêèëíîìïóôõòöúûùüçñý"), QStringLiteral("ÁÂÃÀÄÅÉÊÈËÍÎÌÏÓÔÕÒÖÚÛÙÜÇÑÝ")},
        {QStringLiteral("São João 12-b"), QStringLiteral("SÃO JOÃO 12-B")},
        // Only the listed letters and a to z change.
        {QStringLiteral("straße æ ø"), QStringLiteral("STRAßE æ ø")},
        {QStringLiteral("JÁ ESTÁ"), QStringLiteral("JÁ ESTÁ")},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.texto.toStdString());
        EXPECT_EQ(MaiusculaAcentuada(c.texto), c.esperado);
    }
}

TEST(VersaoExe, FourDecimalNumbers)
{
    const QString v = VersaoExe();
    // The pattern is anchored at both ends, so a fifth number or a suffix after the fourth would
    // fail.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$")).match(v).hasMatch()) << v.toStdString();
    EXPECT_EQ(v, VersaoPrograma());
}

TEST(Pergunta, AsksThroughTheFacadeAndGivesTheModalResult)
{
    DialogosDeTeste d;
    // The answers are queued before the questions and used in order, so the first call gets No and
    // the second Yes.
    d->responder(mbNo);
    d->responder(mbYes);
    EXPECT_EQ(Pergunta(QStringLiteral("Deseja excluir o registro?"), mtConfirmation, mbYes | mbNo, mbNo), mrNo);
    // The second queued answer, mbYes, has to come back as the number 6, a modal result and not
    // the button flag itself.
    EXPECT_EQ(Pergunta(QStringLiteral("Continuar?"), mtWarning, mbYes | mbNo | mbCancel, mbYes), 6);
    // The size is asserted before the calls are indexed, so a question that was never asked stops
    // the test here.
    ASSERT_EQ(d->chamadas().size(), 2u);
    EXPECT_EQ(d->chamadas()[0].texto, QStringLiteral("Deseja excluir o registro?"));
    EXPECT_EQ(d->chamadas()[0].tipoMensagem, mtConfirmation);
    EXPECT_EQ(d->chamadas()[0].botoes, mbYes | mbNo);
    EXPECT_EQ(d->chamadas()[1].botoes, mbYes | mbNo | mbCancel);
    EXPECT_EQ(d->chamadas()[0].padrao, mbNo);
    EXPECT_EQ(d->chamadas()[1].padrao, mbYes);
}

// ------------------------------------------------------------------ check-list filter

namespace {

// Creating an item with the list as its parent appends it and gives the list ownership, so nothing
// is deleted here. Items therefore stay in the order of the vector, which the parameter numbers
// depend on.
void adicionaItens(QListWidget& lista, const std::vector<std::pair<QString, bool>>& itens)
{
    for (const auto& [texto, marcado] : itens) {
        auto* i = new QListWidgetItem(texto, &lista);
        i->setFlags(i->flags() | Qt::ItemIsUserCheckable);
        i->setCheckState(marcado ? Qt::Checked : Qt::Unchecked);
    }
}

using Valores = std::vector<std::pair<QString, QVariant>>;

} // namespace

TEST(FiltroCheckList, TermsInListOrderWithBoundValues)
{
    // Numbers are given to bound values alone. With "A" and an empty item checked, "A" becomes
    // :FCL1 and the empty item becomes IS NULL with no parameter. The text with a quote appears
    // among the values and not in the SQL, so it needs no escaping.
    const struct {
        const char* nome;
        std::vector<std::pair<QString, bool>> itens;
        QString sql;
        Valores valores;
    } casos[] = {
        {"nothing checked", {{"A", false}, {"B", false}}, QString(), {}},
        {"a text and an empty item",
         {{"A", true}, {"B", false}, {"", true}},
         QStringLiteral("( LOGIN = :FCL1 or  LOGIN IS NULL)"),
         {{"FCL1", "A"}}},
        {"one item", {{"ANA", true}}, QStringLiteral("( LOGIN = :FCL1)"), {{"FCL1", "ANA"}}},
        {"a quote stays a value",
         {{"D'ÁVILA", true}, {"ZÉ", true}},
         QStringLiteral("( LOGIN = :FCL1 or  LOGIN = :FCL2)"),
         {{"FCL1", "D'ÁVILA"}, {"FCL2", "ZÉ"}}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        QListWidget lista;
        adicionaItens(lista, c.itens);
        const FiltroSql f = FiltroCheckList(&lista, QStringLiteral("LOGIN"));
        EXPECT_EQ(f.sql, c.sql);
        EXPECT_EQ(f.valores, c.valores);
        // An empty filter must be recognisable to the caller, because no parentheses are produced
        // when nothing is checked and appending the text after WHERE would leave the statement
        // incomplete.
        EXPECT_EQ(f.vazio(), c.sql.isEmpty());
    }
}

TEST(FiltroCheckList, PrefixNamesTheParameters)
{
    QListWidget lista;
    adicionaItens(lista, {{"X", true}, {"Y", true}});
    const FiltroSql f = FiltroCheckList(&lista, QStringLiteral("S.TIPO"), QStringLiteral("TIPO_"));
    EXPECT_EQ(f.sql, QStringLiteral("( S.TIPO = :TIPO_1 or  S.TIPO = :TIPO_2)"));
    // The parameter list starts empty, so the count of 2 shows that vincula() creates the
    // parameters as well as filling them.
    Params p;
    f.vincula(p);
    ASSERT_EQ(p.count(), 2);
    EXPECT_EQ(p.paramByName(QStringLiteral("TIPO_2")).value, QVariant(QStringLiteral("Y")));
}

class FiltroNoBanco : public quorvane::test::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // A fatal failure in the base SetUp() merely returns from that function. Without this
        // check the code would go on to connect with no database ready.
        if (HasFatalFailure())
            return;
        conn.setParam(QStringLiteral("Database"), QString::fromStdString(databasePath()));
        conn.setParam(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
        conn.connect();
    }
    void TearDown() override { conn.disconnect(); }
    Connection conn;
};

// Twenty checked items: the first fifteen are taken, bound in list order,
// and the five after them are counted as left out.
TEST_F(FiltroNoBanco, AtMostFifteenCheckedItemsAreTaken)
{
    QListWidget lista;
    std::vector<std::pair<QString, bool>> itens;
    // The first fifteen checked items are this one, thirteen names that match nothing and
    // RDB$RELATIONS. RDB$FIELDS is a real table left unchecked, so taking it by mistake would
    // raise the final count from 2 to 3.
    itens.emplace_back(QStringLiteral("RDB$DATABASE"), true);
    itens.emplace_back(QStringLiteral("RDB$FIELDS"), false);
    for (int i = 1; i <= 13; ++i)
        itens.emplace_back(QStringLiteral("NAO_EXISTE_%1").arg(i), true);
    itens.emplace_back(QStringLiteral("RDB$RELATIONS"), true); // the fifteenth
    // This empty item is the sixteenth checked one. It falls past the limit, which is why the SQL
    // must contain no IS NULL.
    itens.emplace_back(QString(), true);
    for (int i = 14; i <= 17; ++i)
        itens.emplace_back(QStringLiteral("NAO_EXISTE_%1").arg(i), true);
    adicionaItens(lista, itens);

    // The column argument is an expression here, copied whole into each term. Firebird pads these
    // system names with blanks, which TRIM removes before they are compared with the bound texts.
    const FiltroSql f = FiltroCheckList(&lista, QStringLiteral("TRIM(RDB$RELATION_NAME)"));
    ASSERT_EQ(f.valores.size(), 15u);
    EXPECT_EQ(f.valores.back(), (std::pair<QString, QVariant>{"FCL15", QStringLiteral("RDB$RELATIONS")}));
    EXPECT_EQ(f.deixados, 5);
    EXPECT_FALSE(f.sql.contains("IS NULL"));
    Query q;
    q.connection = &conn;
    // Running the filter in a real statement proves that the SQL parses and that its parameter
    // names agree with the bound values. Just RDB$DATABASE and RDB$RELATIONS exist among the
    // fifteen, hence the 2.
    q.setSQL(QStringLiteral("SELECT COUNT(*) AS N FROM RDB$RELATIONS WHERE ") + f.sql);
    f.vincula(q.params());
    q.open();
    EXPECT_EQ(q.fieldByName(QStringLiteral("N")).asInteger(), 2);

    // Fifteen checked: every one is taken.
    lista.item(lista.count() - 1)->setCheckState(Qt::Unchecked);
    // The list has 21 items. Index 20 was unchecked above, and this loop unchecks 19 down to 16,
    // the last of them being the empty item. Index 15, RDB$RELATIONS, is then the last checked one
    // and fifteen remain.
    for (int i = 0; i < 4; ++i)
        lista.item(lista.count() - 2 - i)->setCheckState(Qt::Unchecked);
    // The filter is only built and not run, so the column X need not exist.
    EXPECT_EQ(FiltroCheckList(&lista, QStringLiteral("X")).deixados, 0);
    EXPECT_EQ(FiltroCheckList(&lista, QStringLiteral("X")).valores.size(), 15u);
}

// ------------------------------------------------------------------ reports

namespace {

struct Linha {
    const char* secretaria;
    const char* nome;
};

// Tests call this again on a data set that is already filled, and their counts rely on
// createDataSet() starting afresh with the new rows alone. An empty vector leaves the structure
// with no record.
void preencheContratos(DataSet& ds, const std::vector<Linha>& linhas)
{
    FieldDef sec;
    sec.name = QStringLiteral("SECRETARIA");
    sec.type = FieldType::String;
    sec.size = 40;
    // The second definition copies the first for its type, then replaces the name and size.
    FieldDef nome = sec;
    nome.name = QStringLiteral("NOME");
    nome.size = 60;
    ds.createDataSet({sec, nome});
    for (const auto& l : linhas) {
        ds.append();
        ds.fieldByName(QStringLiteral("SECRETARIA")).setValue(QString::fromUtf8(l.secretaria));
        ds.fieldByName(QStringLiteral("NOME")).setValue(QString::fromUtf8(l.nome));
        ds.post();
    }
    // Appending leaves the cursor on the last row. It goes back to the first, where the test on
    // blocked signals later expects to find it.
    ds.first();
}

void montaRelatorio(Relatorio& r, DataSet* ds)
{
    r.nome = QStringLiteral("ppContratos");
    // The report keeps a pointer to the data set, so the data set has to live as long as the
    // report is used.
    r.dados = ds;
    QFont titulo;
    titulo.setPointSize(14);
    r.cabecalhoPagina.altura = 15;
    r.cabecalhoPagina.texto({0, 0, 190, 10}, QStringLiteral("Relação de Contratos – Exercício"), Qt::AlignCenter,
                            titulo);
    r.cabecalhoPagina.linha(0, 12, 190);
    GrupoRelatorio g;
    g.campo = QStringLiteral("SECRETARIA");
    g.cabecalho.altura = 8;
    // The label takes the first 30 units of the width and the value starts at 30, so the two do
    // not overlap.
    g.cabecalho.texto({0, 0, 30, 8}, QStringLiteral("Secretaria:")).campo({30, 0, 160, 8}, QStringLiteral("SECRETARIA"));
    // The group is copied into the list, so its field and header must be complete before this
    // line.
    r.grupos.push_back(g);
    r.detalhe.altura = 6;
    r.detalhe.campo({10, 0, 180, 6}, QStringLiteral("NOME"));
    r.rodapePagina.altura = 8;
    // The two marks are replaced while printing, so a report of one page reads "Página 1 de 1".
    // The total has to be known before the first footer is drawn.
    r.rodapePagina.variavel({0, 0, 190, 8}, QStringLiteral("Página {PAGINA} de {PAGINAS}"), Qt::AlignRight);
}

QString executa(const QString& programa, const QStringList& argumentos)
{
    QProcess p;
    p.start(programa, argumentos);
    // The wait ends after 120 seconds and also returns false when the program could not be
    // started. The failure comes back as text, so the caller's contains() checks fail and those
    // that print the text show the reason.
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return QStringLiteral("<%1 falhou: %2>").arg(programa, QString::fromUtf8(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Records the preview window instead of running it.
class PreviaDeTeste {
public:
    // Installs a replacement for the function that shows the preview and keeps the one it
    // replaces. The replacement captures this, so the object must stay in place until its
    // destructor puts the old function back. An empty inspeciona is allowed and simply counts the
    // call.
    explicit PreviaDeTeste(std::function<void(QPrintPreviewDialog&)> inspeciona)
        : anterior_(definirExibePrevia([this, inspeciona](QPrintPreviewDialog& d) {
              ++vezes;
              if (inspeciona)
                  inspeciona(d);
          }))
    {
    }
    ~PreviaDeTeste() { definirExibePrevia(anterior_); }
    int vezes = 0;

private:
    ExibePrevia anterior_;
};

} // namespace

class RelatorioTest : public IniFixture {
protected:
    void SetUp() override
    {
        IniFixture::SetUp();
        // Two rows share a secretariat and the third has another, so the report has three detail
        // lines under two group headers.
        preencheContratos(ds, {{"Saúde", "José Conceição"},
                               {"Saúde", "Hospital São Vicente"},
                               {"Ação Social", "Associação Ômega"}});
        montaRelatorio(rel, &ds);
    }
    QString pdf(const QString& nome) const { return home() + nome; }

    DataSet ds;
    Relatorio rel;
};

TEST_F(RelatorioTest, FileNameWritesPdfWithAccentsTitleAndAuthorWithoutPreview)
{
    // With no function to inspect the window, the object still counts calls, which is how the test
    // proves that no preview was opened.
    PreviaDeTeste previa({});
    const QString arquivo = pdf(QStringLiteral("relação.pdf"));
    ImprimeRelatorio(rel, arquivo, QStringLiteral("Listagem"), true);

    EXPECT_EQ(previa.vezes, 0);
    // Giving a file name changes the report itself: the device becomes PDF and the print dialog is
    // switched off, so nothing waits for the user.
    EXPECT_EQ(rel.dispositivo, DispositivoRelatorio::PDF);
    EXPECT_FALSE(rel.mostraDialogoImpressao);
    ASSERT_TRUE(QFile::exists(arquivo));
    // The argument "-" makes pdftotext write to standard output, where executa() reads it.
    const QString texto = executa(QStringLiteral("pdftotext"), {arquivo, QStringLiteral("-")});
    for (const char* esperado : {"Relação de Contratos – Exercício", "Secretaria:", "Saúde", "José Conceição",
                                 "Hospital São Vicente", "Ação Social", "Associação Ômega", "Página 1 de 1"})
        EXPECT_TRUE(texto.contains(QString::fromUtf8(esperado))) << esperado << "\n" << texto.toStdString();
    // One group header per secretariat, in row order.
    EXPECT_EQ(texto.count(QStringLiteral("Secretaria:")), 2);
    // Rows are printed in data set order and are not sorted by group, so Saúde's contracts come
    // before the Ação Social header.
    EXPECT_LT(texto.indexOf(QStringLiteral("José")), texto.indexOf(QStringLiteral("Ação Social")));

    const QString info = executa(QStringLiteral("pdfinfo"), {arquivo});
    // The document's title is the fixed text Impressão, even though "Listagem" was passed as the
    // third argument.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title:\\s+Impressão")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Creator:\\s+") + EditoraInstalacao())))
        << info.toStdString();
    // The author and the PDF/A mark are in the document's XMP.
    const QString meta = executa(QStringLiteral("pdfinfo"), {QStringLiteral("-meta"), arquivo});
    EXPECT_TRUE(meta.contains(QStringLiteral("<dc:creator><rdf:Seq><rdf:li>") + EditoraInstalacao()))
        << meta.toStdString();
    EXPECT_TRUE(meta.contains(QStringLiteral("<pdfaid:part>1</pdfaid:part>"))) << meta.toStdString();
}

TEST_F(RelatorioTest, PagesBreakWithHeaderAndFooterOnEach)
{
    // Ninety equal rows in one secretariat force page breaks without a group change. The single
    // "Secretaria:" expected below shows that a page break alone does not repeat the group header.
    std::vector<Linha> muitas(90, {"Educação", "Escola Municipal"});
    preencheContratos(ds, muitas);
    // The count is taken before printing, and the file must then agree with it, with one page
    // header and one numbered footer on each page.
    const int paginas = rel.contaPaginas();
    ASSERT_GT(paginas, 1);
    const QString arquivo = pdf(QStringLiteral("longo.pdf"));
    ImprimeRelatorio(rel, arquivo, {}, false);
    const QString texto = executa(QStringLiteral("pdftotext"), {arquivo, QStringLiteral("-")});
    EXPECT_EQ(texto.count(QStringLiteral("Relação de Contratos")), paginas);
    for (int n = 1; n <= paginas; ++n)
        EXPECT_TRUE(texto.contains(QStringLiteral("Página %1 de %2").arg(n).arg(paginas))) << n;
    EXPECT_EQ(texto.count(QStringLiteral("Escola Municipal")), 90);
    EXPECT_EQ(texto.count(QStringLiteral("Secretaria:")), 1);
}

TEST_F(RelatorioTest, EmptyDataSetPrintsABlankReport)
{
    // With no rows the report still gives one page with its header and footer. The group header is
    // absent because there is no record to start a group.
    preencheContratos(ds, {});
    const QString arquivo = pdf(QStringLiteral("vazio.pdf"));
    ImprimeRelatorio(rel, arquivo, {}, true);
    const QString texto = executa(QStringLiteral("pdftotext"), {arquivo, QStringLiteral("-")});
    EXPECT_TRUE(texto.contains(QStringLiteral("Relação de Contratos"))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("Página 1 de 1")));
    EXPECT_FALSE(texto.contains(QStringLiteral("Secretaria:")));
}

TEST_F(RelatorioTest, FileThatCannotBeWrittenReachesTheCaller)
{
    // The folders in this path do not exist, so the file cannot be opened. The data set was to be
    // silenced while printing, and its signals must be released even though the call ends in an
    // exception.
    const QString arquivo = pdf(QStringLiteral("nao-existe/sub/x.pdf"));
    EXPECT_THROW(ImprimeRelatorio(rel, arquivo, {}, true), RelatorioError);
    EXPECT_FALSE(ds.signalsBlocked());
}

TEST_F(RelatorioTest, AFailedReportLeavesNoFile)
{
    // The unknown field is added to the detail band, so the report fails while its rows are being
    // processed. The data set's own exception type must reach the caller, and no half-written file
    // may stay behind.
    rel.detalhe.campo({0, 0, 10, 6}, QStringLiteral("NAO_EXISTE"));
    const QString arquivo = pdf(QStringLiteral("falha.pdf"));
    EXPECT_THROW(ImprimeRelatorio(rel, arquivo, {}, true), DataSetError);
    EXPECT_FALSE(QFile::exists(arquivo));
    EXPECT_FALSE(ds.signalsBlocked());
}

TEST_F(RelatorioTest, DataSetNotifiesNoControlWhileItPrintsWhenAsked)
{
    for (bool desabilita : {true, false}) {
        SCOPED_TRACE(desabilita);
        std::vector<bool> bloqueado;
        // The callback runs as the detail band is drawn, once per row, and stores whether the
        // signals were blocked at that moment. Looking after the call would not do, because they
        // are released by then in both rounds.
        rel.detalhe.aoDesenhar = [&](QPainter&, const QRectF&, int) { bloqueado.push_back(ds.signalsBlocked()); };
        ImprimeRelatorio(rel, pdf(QStringLiteral("c.pdf")), {}, desabilita);
        ASSERT_EQ(bloqueado.size(), 3u);
        for (bool b : bloqueado)
            EXPECT_EQ(b, desabilita);
        EXPECT_FALSE(ds.signalsBlocked());
        EXPECT_EQ(ds.recNo(), 1); // the cursor never moved
    }
}

TEST_F(RelatorioTest, BlankFileNamePreviewsWithTheSettingsZoom)
{
    // The settings name their section and key without regard to case, as "zoom" in the first case
    // shows. A section without the key gives 120, while no section at all leaves the report's own
    // 90. A ZOOM value also wins over page width: 130 in the last case.
    const struct {
        const char* nome;
        std::optional<QByteArray> ini;
        int zoom; // 0: the page's width
        bool larguraPagina = false;
    } casos[] = {
        {"ZOOM of PARAMINDIVIDUAL", QByteArray("[ORVO]\r\nAno=2025\r\n[ParamIndividual]\r\nzoom=150\r\n"), 150},
        {"section without ZOOM", QByteArray("[PARAMINDIVIDUAL]\r\nOUTRA=1\r\n"), 120},
        {"no such section: the report's zoom", QByteArray("[ORVO]\r\nZOOM=150\r\n"), 90},
        {"no settings file: the report's zoom", std::nullopt, 90},
        {"the report's page width, no section", QByteArray("[ORVO]\r\nZOOM=150\r\n"), 0, true},
        {"the report's page width, ZOOM set", QByteArray("[PARAMINDIVIDUAL]\r\nZOOM=130\r\n"), 130, true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // The file from the previous round is removed first, so the case with no settings file
        // really runs without one.
        QFile::remove(home() + QStringLiteral("ORVO.INI"));
        if (c.ini)
            writeRaw(*c.ini);
        Relatorio r;
        montaRelatorio(r, &ds);
        r.previa.zoomPercentual = 90;
        r.previa.larguraPagina = c.larguraPagina;
        QPrintPreviewWidget::ZoomMode modo{};
        // A factor of 0 matches no case, so a preview window that was never inspected cannot pass
        // for a custom zoom.
        double fator = 0;
        PreviaDeTeste previa([&](QPrintPreviewDialog& d) {
            auto* w = d.findChild<QPrintPreviewWidget*>();
            ASSERT_TRUE(w);
            modo = w->zoomMode();
            fator = w->zoomFactor();
        });
        // Three blanks are used instead of an empty name, to show that a blank name also means no
        // file and leads to the preview.
        ImprimeRelatorio(r, QStringLiteral("   "), {}, false);
        EXPECT_EQ(previa.vezes, 1);
        EXPECT_EQ(r.dispositivo, DispositivoRelatorio::Tela);
        if (c.zoom == 0) {
            EXPECT_EQ(modo, QPrintPreviewWidget::FitToWidth);
        } else {
            EXPECT_EQ(modo, QPrintPreviewWidget::CustomZoom);
            EXPECT_DOUBLE_EQ(fator, c.zoom / 100.0);
        }
    }
}

TEST_F(RelatorioTest, PreviewPaintsEveryPageAndSearchesText)
{
    std::vector<Linha> linhas(60, {"Educação", "Escola Municipal"});
    // This text appears once, in the last of 61 rows, so finding it must move the preview to the
    // last page.
    linhas.push_back({"Educação", "Creche Pequeno Príncipe"});
    preencheContratos(ds, linhas);
    const int paginas = rel.contaPaginas();
    ASSERT_GT(paginas, 1);
    PreviaDeTeste previa([&](QPrintPreviewDialog& d) {
        auto* w = d.findChild<QPrintPreviewWidget*>();
        ASSERT_TRUE(w);
        EXPECT_EQ(w->viewMode(), QPrintPreviewWidget::SinglePageView);
        // The window is inspected without being run, so the pages are generated explicitly before
        // they are counted.
        w->updatePreview();
        EXPECT_EQ(w->pageCount(), paginas);
        auto* busca = d.findChild<QLineEdit*>(QStringLiteral("edtBuscaTexto"));
        ASSERT_TRUE(busca);
        EXPECT_TRUE(busca->isEnabled());
        auto* barra = d.findChild<QToolBar*>();
        ASSERT_TRUE(barra);
        // A tool bar shows an added widget through its action. The action's own flag is read
        // because the dialog is not on the screen, where the widget's isVisible() would be of no
        // use.
        bool visivel = false;
        for (QAction* a : barra->actions())
            visivel = visivel || (barra->widgetForAction(a) == busca && a->isVisible());
        EXPECT_TRUE(visivel);
        // The search text is in small letters while the row has capitals, so the search has to
        // ignore case.
        busca->setText(QStringLiteral("pequeno príncipe"));
        emit busca->returnPressed();
        // Preview pages are numbered from 1, so the last page has the same number as the page
        // count.
        EXPECT_EQ(w->currentPage(), paginas);
    });
    ImprimeRelatorio(rel, QString(), {}, true);
    EXPECT_EQ(previa.vezes, 1);
    // These values were not set by montaRelatorio(). ImprimeRelatorio() writes them into the
    // report, and they can still be read after the call.
    EXPECT_EQ(rel.pdf.titulo, QStringLiteral("Impressão"));
    EXPECT_TRUE(rel.pdf.pdfA);
    EXPECT_EQ(rel.semDados, SemDados::EmBranco);
    EXPECT_EQ(rel.planilha.aplicacao, QStringLiteral("Orvo 8.0"));
}

TEST_F(RelatorioTest, ReportWithAPresetDeviceKeepsIt)
{
    // A report that already has a device and a file keeps both when the file name argument is
    // empty, so it goes to its own file instead of the preview.
    rel.dispositivo = DispositivoRelatorio::PDF;
    rel.arquivoTexto = pdf(QStringLiteral("pronto.pdf"));
    PreviaDeTeste previa({});
    ImprimeRelatorio(rel, QString(), {}, false);
    EXPECT_EQ(previa.vezes, 0);
    EXPECT_TRUE(QFile::exists(rel.arquivoTexto));
}

// An inner group starts again whenever an outer one does, even when its own
// value repeats across the break.
TEST(RelatorioGrupos, InnerHeaderRepeatsWhenTheOuterValueChanges)
{
    DataSet ds;
    FieldDef campo;
    campo.type = FieldType::String;
    campo.size = 40;
    std::vector<FieldDef> defs;
    for (const char* nome : {"SECRETARIA", "MODALIDADE", "NOME"}) {
        campo.name = QString::fromLatin1(nome);
        defs.push_back(campo);
    }
    ds.createDataSet(defs);
    // Row 3 changes the outer value and keeps Pregão, and row 5 does the same with Convite. Row 4
    // changes just the inner value, so the outer header must not be repeated there.
    const char* linhas[][3] = {{"Saúde", "Pregão", "A"},
                               {"Saúde", "Pregão", "B"},
                               {"Educação", "Pregão", "C"},
                               {"Educação", "Convite", "D"},
                               {"Obras", "Convite", "E"}};
    for (const auto& l : linhas) {
        ds.append();
        for (int c = 0; c < 3; ++c)
            ds.field(c).setValue(QString::fromUtf8(l[c]));
        ds.post();
    }
    Relatorio r;
    r.dados = &ds;
    // The order of this list sets the nesting: the first group is the outer one and the second
    // lies inside it.
    for (const char* nome : {"SECRETARIA", "MODALIDADE"}) {
        GrupoRelatorio g;
        g.campo = QString::fromLatin1(nome);
        g.cabecalho.altura = 6;
        g.cabecalho.campo({0, 0, 100, 6}, g.campo);
        r.grupos.push_back(g);
    }
    r.detalhe.altura = 6;
    r.detalhe.campo({10, 0, 100, 6}, QStringLiteral("NOME"));

    // The whole report must fit on one page, because the comparison below reads the texts of page
    // 1 alone.
    ASSERT_EQ(r.contaPaginas(), 1);
    // Rows 1 and 2 give Saúde, Pregão, A, B. Row 3 starts both groups again with Educação, Pregão,
    // C, and row 4 adds just Convite, D. There is no page header or footer in this report, so no
    // other text is expected.
    const QStringList esperado = {"Saúde", "Pregão", "A", "B", "Educação", "Pregão", "C", "Convite", "D",
                                  "Obras", "Convite", "E"};
    EXPECT_EQ(r.textosDaPagina(1), esperado);
}
