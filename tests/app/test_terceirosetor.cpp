// The third-sector screen on the demo data.
#include "DocumentosFixture.h"

#include "app/documentos/TerceiroSetor.h"
#include "app/relatorios/Relatorio.h"
#include "toolkit/OrvoDBGridConsulta.h"

#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>

using namespace orvo;

// Drives the third-sector screen against the demo database and checks what it lists, finds, adds
// and removes. A test that needs other data changes the tables before abreTela(), because the list
// is already filled when that call returns. It then works the screen's widgets and compares
// parcelas(), the texts of the message boxes, or rows read back from the tables. Boxes are
// answered from replies queued in caixas, so a reply has to be queued before the step that asks.
class TerceiroSetorTest : public TelaFixture<TfrmTerceiroSetor> {
protected:
    // "commitment/instalment" of every listed row.
    QStringList parcelas()
    {
        // The rows keep the dataset's order, so comparing the result checks order as well as
        // content. Instalment 2 of commitment 123 reads "123/2".
        QStringList p;
        ClientDataSet& l = tela->cdsLista;
        for (int i = 0; i < l.recordCount(); ++i)
            p << l.valueAt(i, l.fieldByName("NEMPG").index()).toString() + "/"
                    + l.valueAt(i, l.fieldByName("NUMSUB").index()).toString();
        return p;
    }
    // A paid commitment of modality 50 of 2023 for entity 2.
    void insereEmpenhoDeOutroAno()
    {
        // The three rows belong together through PKEMP 4001 and, for the last two, NUMSUB 1: the
        // commitment, its instalment and the payment. Both dates fall in 2023, the year the
        // document test expects to find stored.
        exec("INSERT INTO DESPES (PKEMP, NEMPG, DATAE, CODIF, FICHA, CONVENIO, MODALIDADE, VADEM, ANULA, EMPRESA, DB) "
             "VALUES (4001, 77, '2023-06-01', 104, 45, 2, 50, 5000, 0, 2, 1)");
        exec("INSERT INTO DESSUB (PKEMP, NUMSUB, DB) VALUES (4001, 1, 1)");
        exec("INSERT INTO VIEWVAPAG (PKEMP, NUMSUB, DTPAG, VAPAG, DB) VALUES (4001, 1, '2023-07-01', 5000, 1)");
    }
};

// Kept as the suite's query has it: every paid instalment of modality 50,
// of any entity and year.
TEST_F(TerceiroSetorTest, ListsEveryPaidInstalmentOfModality50)
{
    insereEmpenhoDeOutroAno();
    abreTela();
    // 77/1 comes from the inserted commitment, which shows that neither its entity 2 nor its year
    // 2023 keeps it out.
    EXPECT_EQ(parcelas(), (QStringList{"77/1", "123/1", "123/2"})); // 187 is of modality 90
    EXPECT_EQ(tela->pnStatus->text(), "3 Processos encontrados...");
    EXPECT_EQ(tela->Panel9->width(), 200);
    EXPECT_FALSE(tela->SpinEdit1->isVisibleTo(tela));
    EXPECT_EQ(tela->DBGrid1->model()->columnCount(), 2);
    // The labels below describe the current row, so the test moves to commitment 123 before
    // reading them.
    ASSERT_TRUE(tela->cdsLista.locate("NEMPG", 123));
    EXPECT_EQ(tela->lblEntidade->text(),
              QString::fromUtf8("Entidade: Associação de Pais e Amigos dos Excepcionais de Vila Serena"));
    EXPECT_EQ(tela->lblConvenio->text(), QString::fromUtf8("Convênio/Termo: 003/2025"));
    EXPECT_EQ(tela->cdsLista.fieldByName("NCODLO").asString(), QString::fromUtf8("Secretaria Municipal de Assistência Social"));
    EXPECT_TRUE(caixas->chamadas().empty());

    // With no payments left, listing again finds nothing and reports it; changing then has no row
    // to work on and gives the second message. The check above that no box had appeared means
    // these two are the whole record.
    exec("DELETE FROM VIEWVAPAG");
    tela->btnListar->click();
    tela->BtnAlterar->click();
    EXPECT_EQ(textosDasCaixas(),
              (QStringList{QString::fromUtf8("Nenhum dado de terceiro setor encontrado para o Exercício informado!"),
                           "Nenhum Item selecionado!"}));
}

TEST_F(TerceiroSetorTest, SearchesByCommitmentOrInstalmentNumber)
{
    abreTela();
    struct {
        bool parcela;
        const char* texto;
        QStringList esperado;
    } casos[] = {
        {true, "2", {"123/2"}},
        {false, " 123 ", {"123/1", "123/2"}},
        {false, "", {"123/1", "123/2"}},
        {false, "999", {}},
    };
    // The cases run on one open screen, so each search must start from the full list and not
    // narrow the previous result: after instalment 2 leaves only 123/2, commitment 123 brings back
    // both. Blanks around the number are ignored, an empty text lists everything and an unknown
    // number lists nothing.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.texto);
        (c.parcela ? tela->rbParcela : tela->rbEmpenho)->click();
        tela->edPesquisa->setText(QString::fromUtf8(c.texto));
        tela->Button2Click();
        EXPECT_EQ(parcelas(), c.esperado);
    }
}

// A text that is no number is the operator's error, shown by the program's
// own handler; the list stays as it was.
TEST_F(TerceiroSetorTest, ATextInTheNumberSearchReachesTheApplicationsHandler)
{
    abreTela();
    tela->edPesquisa->setText("12'3");
    // Called directly, the method lets its exception out to the test, where the type can be
    // checked.
    EXPECT_THROW(tela->Button2Click(), std::invalid_argument);

    tela->edPesquisa->setText("abc");
    // A real click goes through event delivery instead, so the same kind of error ends as one box
    // from the application's handler.
    QTest::mouseClick(tela->Button2, Qt::LeftButton);
    ASSERT_EQ(caixas->chamadas().size(), 1u);
    EXPECT_TRUE(caixas->chamadas()[0].texto.contains(QString::fromUtf8("'abc' não é um valor inteiro válido")))
        << caixas->chamadas()[0].texto.toStdString();
    EXPECT_EQ(parcelas(), (QStringList{"123/1", "123/2"}));
}

TEST_F(TerceiroSetorTest, AddsADocumentWithTheCommitmentsYearAndRemovesItThroughConfirmar)
{
    exec("DELETE FROM TRANSP_TERCEIROSETOR"); // nothing imported from the previous year
    insereEmpenhoDeOutroAno();
    int impressos = 0;
    // Opening the document list is replaced by a counter. The previous function is kept and put
    // back at the end, since the lambda refers to a local variable of this test.
    const AbreListaDocumentos anterior =
        definirAbreListaDocumentos("FrmListaDocTerceiroSetor", [&](QWidget*) { ++impressos; });
    int previas = 0;
    const ExibePrevia anteriorPrevia = definirExibePrevia([&](QPrintPreviewDialog&) { ++previas; });
    abreTela();
    ASSERT_TRUE(tela->cdsLista.locate("NEMPG", 77));
    tela->BtnAlterar->click();
    EXPECT_TRUE(tela->BtnImprimir->isEnabled()); // also while editing
    tela->BtnImprimir->click();
    EXPECT_EQ(impressos, 1);
    tela->spHelpForm->click();
    EXPECT_EQ(previas, 0); // no TLS report on this screen

    caixas->responder(mbYes);
    tela->edArquivo->setText(arquivo("prestacao.pdf", pdfDePaginas(1)));
    tela->edDescricao->setText(QString::fromUtf8("Prestação de contas"));
    tela->RzBitBtn1->click();
    EXPECT_EQ(textosDasCaixas(),
              QStringList{QString::fromUtf8("Não foram importadas informações do exercício anterior, deseja continuar?")});
    // The row is read from the table, not from the screen's dataset, so this proves that the
    // document was really stored, with its file and today's inclusion date.
    const ResultSet rs = seleciona("SELECT PKEMP, NUMSUB, EXERCICIO, EMPRESA, LOGIN FROM TRANSP_TERCEIROSETOR "
                                   "WHERE CAST(LOGDTAINCLUI AS DATE) = CURRENT_DATE AND ARQUIVO IS NOT NULL");
    ASSERT_EQ(rs.rows.size(), 1u);
    EXPECT_EQ(rs.text(0, "PKEMP"), "4001");
    EXPECT_EQ(rs.text(0, "NUMSUB"), "1");
    EXPECT_EQ(rs.text(0, "EXERCICIO"), "2023"); // the commitment's year, not the screen's
    // Only the year follows the commitment: its own EMPRESA is 2, yet the document is stored under
    // 1.
    EXPECT_EQ(rs.text(0, "EMPRESA"), "1");
    EXPECT_EQ(rs.text(0, "LOGIN"), "Maria das Dores");
    EXPECT_EQ(d->cdsTerceiroSetor.recordCount(), 1); // shown at once
    // No change is left pending, so the row shown is the saved one.
    EXPECT_EQ(d->cdsTerceiroSetor.changeCount(), 0);

    // The earlier question is cleared so that the count of two below covers the removal alone.
    caixas->limpar();
    caixas->responder(mbYes);
    tela->btnCancelarCota->click();
    ASSERT_EQ(caixas->chamadas().size(), 2u);
    EXPECT_EQ(caixas->chamadas()[0].texto, "Deseja realmente excluir o documento?");
    EXPECT_EQ(caixas->chamadas()[0].titulo, QString::fromUtf8("Atenção"));
    // No is the default button, so the removal depends on the queued Yes.
    EXPECT_EQ(caixas->chamadas()[0].padrao, mbNo);
    EXPECT_EQ(caixas->chamadas()[1].texto, "Registro Salvo com Sucesso!");
    EXPECT_EQ(tela->RzPageControl1->currentWidget(), tela->tsLista);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM TRANSP_TERCEIROSETOR"), 0);
    EXPECT_FALSE(d->Conexao.inTransaction());
    definirAbreListaDocumentos("FrmListaDocTerceiroSetor", anterior);
    definirExibePrevia(anteriorPrevia);
}
