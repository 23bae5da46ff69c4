// The council screens' pick lists: one window whose differences are data,
// and the filtered search's typed filter.
#include "ConselhosFixture.h"
#include "support/janela_modal.h"
#include "support/titulos_grade.h"

#include "toolkit/OrvoDBGridConsulta.h"

#include <QHeaderView>
#include <QSignalSpy>

using namespace orvo;

// Exercises the pick windows built on TFrmLocaliza: their captions and columns, the way a row is
// chosen, the order of painting and reading, and the filter typed into the search window. In most
// tests mostra is answered by a scripted operator, which takes its answers from respostas and
// leaves a record in listas; one test removes the script to run the real modal window. The outcome
// comes back in two parts, the dialog's result and the data set's cursor on the chosen row.
class LocalizaTest : public ConselhosFixture {};

TEST_F(LocalizaTest, EachListHasItsCaptionHeaderColumnsAndClosingButton)
{
    // TfrmLocInterno receives this data set in its constructor instead of running a statement, so
    // it is created and opened beforehand.
    d->CDSXML.createDataSet({{"TCMUNIC_CODIGO", {}, {}, FieldType::String, 2, 0, true},
                             {"EXERCICIO", {}, {}, FieldType::Integer, 0, 0, true},
                             {"TCMUNIC_DESCRICAO", {}, {}, FieldType::String, 100, 0, true}});
    d->CDSXML.open();

    TfrmLocEmpresa empresa;
    empresa.CdsLocEmpresa.setCommandText("SELECT EMPRESA,NOME FROM TABEMPRESA ORDER BY EMPRESA");
    empresa.CdsLocEmpresa.open();
    TfrmLocInterno interno(d->CDSXML);
    TfrmLocConselho conselho;
    conselho.CdsLocCons.setCommandText("SELECT * FROM TCEMT_CONSMUNIC ORDER BY codigo");
    conselho.CdsLocCons.open();
    TFrmPesquisarLeis pesquisa;
    // Only the statement's text is given here; the test never opens this window's data set itself,
    // and its columns are checked after mostra.
    pesquisa.VarPesqSQL = "SELECT * FROM TCEMT_LEI ORDER BY EMPRESA,lei_ano, LEI_NUMERO";

    // Each row points at one of the windows above and holds what should differ in it. escSai tells
    // whether Escape closes the window; only TfrmLocInterno ignores it.
    const struct {
        TFrmLocaliza* janela;
        const char* nome;
        const char* titulo;
        const char* cabecalho;
        const char* sair;
        bool escSai;
        QStringList colunas;
    } casos[] = {
        {&empresa, "frmLocEmpresa", "Pesquisa Entidades", "Pesquisa Entidades", "Cancelar", true, {"Entidade", "Nome"}},
        {&interno, "frmLocInterno", "Tipo Conselho", "", "Fechar", false, {"TCMUNIC_CODIGO", "EXERCICIO", "TCMUNIC_DESCRICAO"}},
        {&conselho, "frmLocConselho", "Pesquisa Conselhos Municipais", "Pesquisa Conselhos Municipais Cadastrados",
         "Cancelar", true,
         {"Código", "Tipo de Conselho", "Nome do Conselho", "Natureza", "Data Inicio", "Lei Número", "Ano Lei", "Entidade"}},
        {&pesquisa, "FrmPesquisarLeis", "FrmPesquisarLeis", "Pesquisar ", "Cancelar", true,
         {"EMPRESA", "LEI_NUMERO", "LEI_ANO", "DB"}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TFrmLocaliza& j = *c.janela;
        EXPECT_EQ(j.objectName(), c.nome);
        EXPECT_EQ(j.windowTitle(), QString::fromUtf8(c.titulo));
        EXPECT_EQ(j.cabecalho->text(), QString::fromUtf8(c.cabecalho));
        EXPECT_EQ(j.BtnConfirmar->text(), "Confirmar");
        EXPECT_EQ(j.BtnSair->text(), c.sair);
        EXPECT_EQ(j.mostra(), QDialog::Rejected); // the scripted operator closes it
        EXPECT_EQ(titulos(j.grade), c.colunas);

        // The spy is attached after mostra has returned, so the operator's own rejection is not
        // counted and the number comes from the Escape key alone.
        QSignalSpy recusou(&j, &QDialog::rejected);
        QTest::keyClick(&j, Qt::Key_Escape);
        EXPECT_EQ(recusou.count(), c.escSai ? 1 : 0);
    }
    // Pointers are compared: both names must lead to the same label, so a text set through either
    // one shows in the header.
    EXPECT_EQ(interno.LTitulo, interno.cabecalho);
    EXPECT_EQ(pesquisa.LabTitulo->objectName(), "LabTitulo");
    EXPECT_EQ(pesquisa.CdsPesquisa.objectName(), "CdsPesquisa");
    EXPECT_EQ(empresa.CdsLocEmpresa.objectName(), "CdsLocEmpresa");
    EXPECT_EQ(conselho.CdsLocCons.objectName(), "CdsLocCons");
}

TEST_F(LocalizaTest, AConfirmedRowOrADoubleClickIsTheChoiceACancelLeavesTheCursor)
{
    TfrmLocConselho j;
    j.CdsLocCons.setCommandText("SELECT * FROM TCEMT_CONSMUNIC ORDER BY codigo");
    j.CdsLocCons.open();
    // Answers are queued before mostra, which uses them up while it runs.
    respostas.push_back(escolhe("CODIGO", 3));
    EXPECT_EQ(j.mostra(), QDialog::Accepted);
    // The caller learns the choice from the data set, whose cursor stays on the confirmed row.
    EXPECT_EQ(j.CdsLocCons.fieldByName("CODIGO").asInteger(), 3);

    respostas.push_back([](TFrmLocaliza& f) {
        // Model rows count from zero, so row 4 is the fifth council, and with the list ordered by
        // codigo that is code 5.
        const QModelIndex linha = f.grade->model()->index(4, 0);
        f.grade->setCurrentIndex(linha);
        emit f.grade->doubleClicked(linha);
        // The script presses no button: the result it returns is the one the double click itself
        // left in the dialog.
        return f.result();
    });
    EXPECT_EQ(j.mostra(), QDialog::Accepted);
    EXPECT_EQ(j.CdsLocCons.fieldByName("CODIGO").asInteger(), 5);
    // Each mostra leaves one record, so two calls give two.
    EXPECT_EQ(listas.size(), 2u);
    EXPECT_EQ(listas[0].linhas, 5); // every council, both entities
}

namespace {

// Counts the paints a window gets.
struct Pinturas : QObject {
    int n = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        // The comparison adds 1 for a paint and 0 for any other event.
        n += e->type() == QEvent::Paint;
        // False lets the event go on to the window, which still paints itself.
        return false;
    }
};

} // namespace

// Shown for real, the search's window is on the screen and painted before
// its statement runs: it opens at once, and the rows fill it.
TEST_F(LocalizaTest, TheSearchPaintsBeforeItsListIsRead)
{
    // Without a scripted runner mostra shows the real window. The previous runner is kept and put
    // back before the checks, so the other tests find it again.
    const ExecutaLocaliza roteirizado = definirExecutaLocaliza(nullptr);
    TFrmPesquisarLeis j;
    j.VarPesqSQL = "select d.NOME from desfor d where codtip = '02' ORDER BY 1";
    Pinturas pinturas;
    j.installEventFilter(&pinturas);
    // Stays at -1 if the list is never opened, which fails the check below just as an opening with
    // no paint (0) does.
    int pinturasAntesDaLeitura = -1;
    // Notes how many paints had happened at the moment the statement is about to run.
    j.CdsPesquisa.beforeOpen = [&](DataSet&) { pinturasAntesDaLeitura = pinturas.n; };
    // Has to be arranged before mostra, which does not return until the modal window is closed.
    quandoModal<TFrmPesquisarLeis>([](TFrmPesquisarLeis* w) { w->reject(); });
    const int r = j.mostra();
    definirExecutaLocaliza(roteirizado);
    EXPECT_EQ(r, QDialog::Rejected);
    EXPECT_GT(pinturasAntesDaLeitura, 0);
    EXPECT_EQ(j.CdsPesquisa.recordCount(), 4);
}

// The typed filter on the search over the suite's people.
TEST_F(LocalizaTest, TheTypedFilterAppliesToTheChosenColumnByItsKind)
{
    TFrmPesquisarLeis j;
    j.LabTitulo->setText("Pesquisar Servidor ");
    j.VarPesqSQL = "select d.NOME, d.MATRICULA, d.insmf as CPF, d.ender as ENDERECO, d.email_pessoal as EMAIL, "
                   "coalesce(d.telef,d.celular) as TELEFONE, d.CODIF from desfor d where codtip = '02' ORDER BY 1";
    j.mostra();
    ClientDataSet& p = j.CdsPesquisa;
    // Taken before anything is typed, because recordCount later counts only the rows the filter
    // lets through.
    const int todas = p.recordCount();
    ASSERT_EQ(todas, 4);
    EXPECT_EQ(j.lblDica->text(), QString::fromUtf8("Digite abaixo para Filtrar... (Para pesquisar outras colunas basta "
                                                   "clicar na coluna desejada e digitar)"));
    // Before any click the first column is the filter's.
    EXPECT_EQ(j.VarCampoFiltro, "NOME");
    EXPECT_EQ(TFrmPesquisarLeis::VarTipoFiltro, "S");
    EXPECT_EQ(j.lblPesquisando->text(), "Pesquisando por NOME");

    // Clicks the middle of the column's cell in the first row, so the list must have at least one
    // row at that moment. The assertion leaves only this lambda, not the whole test.
    auto clicaColuna = [&](const char* campo) {
        const int coluna = j.grade->dataSetModel()->columnOf(campo);
        ASSERT_GE(coluna, 0);
        QTest::mouseClick(j.grade->viewport(), Qt::LeftButton, {},
                          j.grade->visualRect(j.grade->model()->index(0, coluna)).center());
    };
    // The mouse clicks need cells laid out at real positions, so the window is put on the screen
    // first.
    j.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&j));

    // The cases run in order on one window, and a null column keeps the column of the case before.
    // The twenty-digit number is beyond a 64-bit integer and must match no row, like the text that
    // is not a number.
    const struct {
        const char* coluna; // nullptr: the column stays
        const char* digitado;
        const char* mostrado; // the edit turns the text to upper case
        int linhas;
        const char* tipo;
    } casos[] = {
        {nullptr, "souza", "SOUZA", 1, "S"},        // a part of the name, in any letter case
        {nullptr, "   ", "   ", todas, "S"},        // blank: every row
        {"CODIF", "302", "302", 1, "I"},            // an integer column compares for equality
        {"CODIF", "30", "30", 0, "I"},
        {"CODIF", "abc", "ABC", 0, "I"},            // not a number: no row, and no error
        {"CODIF", "99999999999999999999", "99999999999999999999", 0, "I"},
        {"CPF", "780", "780", 1, "S"},              // a text column matches a part of it
        {"CPF", "o'b", "O'B", 0, "S"},              // a quote inside the text
        {"NOME", "", "", todas, "S"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.coluna ? c.coluna : "-") + " " + c.digitado);
        // Clearing brings all the rows back before the click. After "30" on CODIF the list is
        // empty, and the next case would find no first row to click.
        j.edFiltro->clear();
        if (c.coluna)
            clicaColuna(c.coluna);
        QTest::keyClicks(j.edFiltro, c.digitado);
        EXPECT_EQ(j.edFiltro->text(), c.mostrado);
        EXPECT_EQ(p.recordCount(), c.linhas);
        EXPECT_EQ(TFrmPesquisarLeis::VarTipoFiltro, c.tipo);
        if (c.coluna) {
            // Checked only after a click, as the label names the column chosen by it.
            EXPECT_EQ(j.lblPesquisando->text(), QString("Pesquisando por ") + c.coluna);
        }
    }
    // Not even the invalid numbers or the quote may bring up a message box.
    EXPECT_TRUE(caixas->chamadas().empty());

    // The kind is one for the whole program; the column is each window's.
    j.edFiltro->clear();
    // Leaves the shared kind at "I", so the new window below can show that building it does not
    // reset the value. Its own column is still empty because it has not been shown.
    clicaColuna("CODIF");
    TFrmPesquisarLeis outra;
    EXPECT_EQ(TFrmPesquisarLeis::VarTipoFiltro, "I");
    EXPECT_TRUE(outra.VarCampoFiltro.isEmpty());
}
