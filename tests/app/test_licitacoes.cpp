// The tenders screen on the demo data.
#include "DocumentosFixture.h"

#include "app/documentos/Licitacoes.h"
#include "toolkit/OrvoDBGridConsulta.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPdfView>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

using namespace orvo;

// Each test opens the screen on the fixture's database, drives its real widgets and then checks
// the list, the tables or the recorded message boxes. The two helpers cover the steps the tests
// repeat.
class LicitacoesTest : public TelaFixture<TfrmLicitacoes> {
protected:
    QStringList processos()
    {
        // Rows are read by index, so the result shows the list in its displayed order and an empty
        // list gives an empty QStringList.
        QStringList p;
        ClientDataSet& l = tela->cdsLista;
        for (int i = 0; i < l.recordCount(); ++i)
            p << l.valueAt(i, l.fieldByName("PROCLIC").index()).toString();
        return p;
    }
    void incluiDocumento(const QString& caminho, const QString& descricao)
    {
        // The click runs the whole inclusion before it returns, so a reply to a question it may
        // raise has to be queued with responder() before this helper is called.
        tela->edArquivo->setText(caminho);
        tela->edDescricao->setText(descricao);
        tela->RzBitBtn1->click();
    }
};

TEST_F(LicitacoesTest, ListsTheEntitysProcessesOfTheYearWithTheirModalityNames)
{
    // Modality code xx99 has no name in the table, which lets the 2024 search show what such a row
    // looks like.
    exec("INSERT INTO CADLICITACAO (PROCLIC, NLICITACAO, NUMLIC, EMPRESA, LICITACAO, MODLIC, DB) "
         "VALUES ('000045/24', 9, 45, 1, 2, 'xx99', 1)");
    // This row shares the year 24 with the one above but belongs to entity 2, so the 2024 search
    // can leave it out only because of its entity.
    exec("INSERT INTO CADLICITACAO (PROCLIC, NLICITACAO, NUMLIC, EMPRESA, LICITACAO, MODLIC, DB) "
         "VALUES ('000046/24', 1, 46, 2, 1, 'PP01', 1)");
    abreTela();
    EXPECT_EQ(processos(), (QStringList{"000012/25", "000015/25", "000018/25"})); // the chamber's is not listed
    EXPECT_EQ(tela->pnStatus->text(), "3 Processos encontrados...");
    ClientDataSet& l = tela->cdsLista;
    EXPECT_EQ(l.fieldByName("MODALIDADE").asString(), QString::fromUtf8("PREGÃO ELETRÔNICO"));
    EXPECT_EQ(l.fieldByName("PROCESSO").asString(), "1.245/2025");
    EXPECT_EQ(l.fieldByName("EXERCICIO").asString(), "2025");
    EXPECT_EQ(tela->lblModalidade->text(), QString::fromUtf8("Modalidade: PREGÃO ELETRÔNICO"));
    EXPECT_EQ(tela->DBGrid1->model()->columnCount(), 3);
    EXPECT_FALSE(tela->edProcAdm->isVisibleTo(tela));
    EXPECT_TRUE(d->cdsLic.active());
    // Opening on a year that has processes must raise no message box.
    EXPECT_TRUE(caixas->chamadas().empty());

    // 2024 gives "24": the other year's process of the entity, whose code
    // is outside the table.
    tela->edExercicio->setText("2024");
    tela->btnListar->click();
    EXPECT_EQ(processos(), QStringList{"000045/24"});
    // An unknown code leaves the name empty but does not drop the row from the list.
    EXPECT_TRUE(l.fieldByName("MODALIDADE").asString().isEmpty());
    // The lookup ignores case: lower-case ce02 is found, so xx99 came out empty for being unknown,
    // not for its letters.
    EXPECT_EQ(TfrmLicitacoes::nomeModalidade("ce02"), QString::fromUtf8("OBRA CONCORRÊNCIA ELETRÔNICA"));

    // With no process in 2023 the search gives the first message, and Alterar, having no row to
    // open, gives the second and stays on the list page.
    tela->edExercicio->setText("2023");
    tela->btnListar->click();
    tela->BtnAlterar->click();
    EXPECT_EQ(textosDasCaixas(), (QStringList{QString::fromUtf8("Nenhum Processo Licitatório encontrado para o Exercício informado!"),
                                              QString::fromUtf8("Nenhum processo licitatório selecionado!")}));
    EXPECT_EQ(tela->RzPageControl1->currentWidget(), tela->tsLista);
}

// Every filled edit narrows the list; the values are compared, never
// pasted into an expression.
TEST_F(LicitacoesTest, SearchesCombineTheFilledEditsWithTheirOwnMatching)
{
    // A second process with modality number 1 is needed: the number alone then finds two rows, and
    // adding the name "obra" must cut them to one.
    exec("INSERT INTO CADLICITACAO (PROCLIC, NLICITACAO, NUMLIC, EMPRESA, LICITACAO, MODLIC, DB) "
         "VALUES ('000021/25', 4, 21, 1, 1, 'DI01', 1)");
    abreTela();
    struct {
        const char* nome;
        const char* numero;
        const char* modalidade;
        const char* processo; // typed into the masked edit
        QStringList esperado;
    } casos[] = {
        {"nothing: every process", "", "", "", {"000012/25", "000015/25", "000018/25", "000021/25"}},
        {"modality number", "1", "", "", {"000015/25", "000021/25"}},
        {"number and name together", "1", "obra", "", {"000015/25"}},
        {"name with accents, any case", "", "pregão", "", {"000012/25"}},
        // Left as the previous search had it.
        {"a number that is not one leaves the list as it was", "1 or 1=1", "", "", {"000012/25"}},
        {"the process alone is compared whole", "", "", "00001825", {"000018/25"}},
        {"a partial process alone matches nothing", "", "", "0000", {}},
        {"after another criterion blanks are wildcards", "", "dispensa", "00002", {"000021/25"}},
        {"a quote is a character like any other", "", "d'x", "", {}},
    };
    // The order of the cases matters. They run on one open screen, and the case with an invalid
    // number expects the single row left by the "pregão" search just before it.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        tela->edPesquisaModalidade->setText(QString::fromUtf8(c.numero));
        tela->edPesqNomeModalidade->setText(QString::fromUtf8(c.modalidade));
        // The process is typed key by key so that the edit's mask places the slash: 00001825
        // becomes 000018/25. A shorter entry such as 00002 leaves blanks, which count as wildcards
        // only when another criterion is filled.
        tela->edPesquisa->clear();
        tela->edPesquisa->setFocus();
        QTest::keyClicks(tela->edPesquisa, c.processo);
        tela->Button1->click();
        EXPECT_EQ(processos(), c.esperado);
    }
    // Neither the invalid number nor the searches without a result may raise a box.
    EXPECT_TRUE(caixas->chamadas().empty());

    // MS entities search the administrative process too, from the screen's
    // first paint.
    tela->close();
    // The state is changed while the screen is closed, because the layout under test is the one a
    // newly opened screen has.
    defineEstado("MS");
    bool procAdmNaPintura = false;
    int larguraNaPintura = 0;
    // The hook copies the values while the first paint is under way. Checks made after opening
    // could not tell a layout that was right from the start from one corrected later.
    naPrimeiraPintura = [&](QWidget& w) {
        auto& t = static_cast<TfrmLicitacoes&>(w);
        procAdmNaPintura = t.edProcAdm->isVisibleTo(&t);
        larguraNaPintura = t.Panel9->width();
    };
    abreTela();
    // The hook holds references to this test's local variables, so it is cleared before they go
    // out of scope.
    naPrimeiraPintura = {};
    EXPECT_TRUE(procAdmNaPintura);
    EXPECT_EQ(larguraNaPintura, 450);
    EXPECT_TRUE(tela->edProcAdm->isVisibleTo(tela));
    EXPECT_EQ(tela->Panel9->width(), 450);
    // MS adds one column to the three seen in the first test.
    EXPECT_EQ(tela->DBGrid1->model()->columnCount(), 4);
    EXPECT_EQ(tituloDaColuna(tela->DBGrid1, "PROCESSO"), "Processo Adm.");
    tela->edProcAdm->setText("1.380/2025");
    tela->Button1->click();
    EXPECT_EQ(processos(), QStringList{"000015/25"});
}

TEST_F(LicitacoesTest, AddsADocumentThroughTheGenericChainAndRemovesIt)
{
    exec("DELETE FROM TRANSP_LICITACOES"); // nothing imported from the previous year
    abreTela();
    // Alterar opens the current row, so the process has to be located first; its numbers are the
    // ones expected in the stored document.
    ASSERT_TRUE(tela->cdsLista.locate("PROCLIC", "000015/25"));
    tela->BtnAlterar->click();
    ASSERT_EQ(tela->RzPageControl1->currentWidget(), tela->tsDetalhe);
    EXPECT_EQ(tituloDaColuna(tela->DBGrid2, "DATA_INCLUSAO"), QString::fromUtf8("Data de Inclusão"));

    const QByteArray pdf = pdfDePaginas(1);
    tela->cbCovid->setChecked(true);
    // The reply is queued before the click that raises the question. Without it the inclusion
    // would have no Yes to go on with.
    caixas->responder(mbYes); // the table's first row: nothing imported yet
    incluiDocumento(arquivo("edital.pdf", pdf), "Edital");
    ASSERT_EQ(caixas->chamadas().size(), 1u);
    // No is the default button, so a careless Enter does not confirm.
    EXPECT_EQ(caixas->chamadas()[0].padrao, mbNo);
    const ResultSet rs = seleciona("SELECT * FROM TRANSP_LICITACOES");
    ASSERT_EQ(rs.rows.size(), 1u);
    EXPECT_EQ(rs.text(0, "PROCLIC"), "000015/25");
    EXPECT_EQ(rs.text(0, "NUMLIC"), "15");
    EXPECT_EQ(rs.text(0, "NLICITACAO"), "2");
    EXPECT_EQ(rs.text(0, "EMPRESA"), "1");
    EXPECT_EQ(rs.text(0, "EXERCICIO"), "2025");
    EXPECT_EQ(rs.text(0, "USUARIO"), "Maria das Dores");
    EXPECT_EQ(rs.text(0, "SOBRE_COVID"), "S");
    EXPECT_EQ(rs.text(0, "ARQUIVO_TIPO"), "PDF");
    EXPECT_EQ(rs.text(0, "DB"), "1");
    // GEN_ID with a step of 0 reads the generator without advancing it, so the comparison holds
    // only if the new row took the last number generated.
    EXPECT_EQ(conta("SELECT COUNT(*) FROM TRANSP_LICITACOES WHERE DATA_INCLUSAO = CURRENT_DATE "
                    "AND ID_LICITACAO = GEN_ID(GEN_TRANSP_LICITACAO, 0) AND PK_TRANSP_LICITACOES > 0"),
              1);
    EXPECT_EQ(d->cdsLic.recordCount(), 1);
    EXPECT_TRUE(tela->edArquivo->text().isEmpty());
    EXPECT_TRUE(tela->cbCovid->isChecked()); // kept for the next document

    // Service mode: the row first, then the upload of its file.
    d->AnexosAPI = true;
    // Boxes accumulate in the recorder. Clearing them makes the next check speak for the second
    // inclusion alone, which asks nothing because the table now has a row.
    caixas->limpar();
    incluiDocumento(arquivo("ata.pdf", pdf), "Ata");
    EXPECT_TRUE(caixas->chamadas().empty());
    ASSERT_EQ(servico.envios.size(), 1u);
    EXPECT_EQ(servico.envios[0].tipo, "LICITACAO");
    // The upload carries the id of a row that already exists, and in service mode the file's bytes
    // stay out of that row.
    EXPECT_EQ(conta(QString("SELECT COUNT(*) FROM TRANSP_LICITACOES WHERE ID_LICITACAO = %1 AND ARQUIVO IS NULL")
                        .arg(servico.envios[0].id)),
              1);

    // The removal question has the screen's caption and keeps the row on No.
    ASSERT_TRUE(d->cdsLic.locate("ARQUIVO_DESCRICAO", "Edital"));
    caixas->limpar();
    caixas->responder(mbNo);
    tela->btnCancelarCota->click();
    ASSERT_EQ(caixas->chamadas().size(), 1u);
    EXPECT_EQ(caixas->chamadas()[0].texto, QString::fromUtf8("Deseja realmente excluir o documento desta licitação?"));
    EXPECT_EQ(caixas->chamadas()[0].titulo, QString::fromUtf8("Atenção"));
    EXPECT_EQ(caixas->chamadas()[0].padrao, mbNo);
    // Both documents, Edital and Ata, are still there after No.
    EXPECT_EQ(conta("SELECT COUNT(*) FROM TRANSP_LICITACOES"), 2);
    caixas->responder(mbYes);
    tela->btnCancelarCota->click();
    EXPECT_EQ(conta("SELECT COUNT(*) FROM TRANSP_LICITACOES WHERE ARQUIVO_DESCRICAO = 'Edital'"), 0);
    // Service mode is still on, but Edital was never uploaded (the single upload was Ata's), so
    // its removal must not call the service.
    EXPECT_TRUE(servico.remocoes.empty());
}

// A PDF the viewer cannot load always says so plainly, even when the
// service gave nothing.
TEST_F(LicitacoesTest, PreviewReadsTheTendersOwnRows)
{
    exec("DELETE FROM TRANSP_LICITACOES");
    exec("INSERT INTO TRANSP_LICITACOES (ID_LICITACAO, PROCLIC, EMPRESA, ARQUIVO, ARQUIVO_TIPO, ARQUIVO_DESCRICAO, "
         "PK_TRANSP_LICITACOES, DB) VALUES (1, '000012/25', 1, NULL, 'PDF', 'bom', -1, 1)");
    // This row has no bytes of its own, just a service file number for which the test prepared no
    // content.
    exec("INSERT INTO TRANSP_LICITACOES (ID_LICITACAO, PROCLIC, EMPRESA, ARQUIVO_TIPO, ARQUIVO_DESCRICAO, "
         "ID_FX_ARQUIVO, PK_TRANSP_LICITACOES, DB) VALUES (2, '000012/25', 1, 'PDF', 'no servico', 55, -2, 1)");
    // The PDF is bound as a parameter, since its binary content cannot be written inside the SQL
    // text.
    d->Conexao.execSql("UPDATE TRANSP_LICITACOES SET ARQUIVO = ? WHERE ID_LICITACAO = 1",
                       {fbx::Value(fbx::Bytes{pdfDePaginas(2).toStdString()})});
    abreTela();
    ASSERT_EQ(d->cdsLic.recordCount(), 2);
    ASSERT_TRUE(d->cdsLic.locate("ID_LICITACAO", 1));
    tela->DBGrid3CellClick();
    // The status is polled because the document may finish loading after the click returns. The
    // two pages then prove that the PDF came from this row.
    QTRY_COMPARE(tela->documentoPdf()->status(), QPdfDocument::Status::Ready);
    EXPECT_EQ(tela->documentoPdf()->pageCount(), 2);
    EXPECT_TRUE(tela->verdoc->isVisible());

    ASSERT_TRUE(d->cdsLic.locate("ID_LICITACAO", 2));
    tela->DBGrid3CellClick();
    // The failure may also be reported later, so the test waits for the box before reading it. The
    // viewer shown for the first row must be hidden again.
    QTRY_VERIFY(!caixas->chamadas().empty());
    EXPECT_EQ(caixas->chamadas()[0].texto, QString::fromUtf8("Não foi possivel carregar o PDF"));
    EXPECT_FALSE(tela->verdoc->isVisible());
}
