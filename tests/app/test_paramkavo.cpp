// The payroll-databases screen and its connection test.
#include "ParametrosFixture.h"

#include "app/parametros/ParamKavo.h"
#include "app/shell/Aplicacao.h"
#include "app/shell/Sinais.h"
#include "toolkit/UConecta.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <csignal>

using namespace orvo;

// Drives the payroll-databases screen on a real database and compares what the grid shows with
// what TRANSP_BANCOS_KAVO holds. A test usually inserts rows with banco(), opens the screen with
// abre(), edits through the grid's model, and presses the screen's buttons. Message boxes are
// answered and recorded by caixas, so their answers are set before the click that raises them.
// Exceptions reaching the application's handler are gathered in erros, and TearDown fails the test
// if there are any.
class ParamKavoTest : public AnoCorrenteTest {
protected:
    void SetUp() override
    {
        AnoCorrenteTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // looked for here before going on.
        if (HasFatalFailure())
            return;
        // The lambda captures this fixture, so it must not stay installed after it: the previous
        // handler is kept and put back in TearDown.
        anteriorTratador_ = definirTratadorExcecao([this](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& x) {
                erros.push_back(QString::fromUtf8(x.what()));
            }
        });
    }
    void TearDown() override
    {
        // The screen goes first, while the recording handler is still installed, so an exception
        // reported during its destruction is counted below as well.
        tela.reset();
        // The streamed text is evaluated only when the expectation fails, so front() is not called
        // on an empty vector.
        EXPECT_TRUE(erros.empty()) << erros.front().toStdString(); // nothing escaped a handler
        definirTratadorExcecao(anteriorTratador_);
        // The connection test leaves its target in these globals; cleared, they cannot satisfy the
        // next test's expectations.
        vServidorConexao.clear();
        vPortaConexao.clear();
        vPastaBaseConexao.clear();
        AnoCorrenteTest::TearDown();
    }
    // The port is a fbx::Value, not a number, so that a row can be stored with a null port. DB is
    // 1 for every row.
    void banco(int id, const QString& descricao, const QString& servidor, const fbx::Value& porta, const QString& pasta)
    {
        exec("INSERT INTO TRANSP_BANCOS_KAVO (ID_BANCO_KAVO, DESCRICAO, DATASOURCEFIREBIRDKAVO, PORTAFIREBIRDKAVO, "
             "PASTABASEKAVO, DB) VALUES (?, ?, ?, ?, ?, 1)",
             {fbx::Value(id), fbx::Value(descricao.toStdString()), fbx::Value(servidor.toStdString()), porta,
              fbx::Value(pasta.toStdString())});
    }
    void abre()
    {
        // On a second call the new screen is built before the assignment destroys the old one, so
        // both exist for a moment.
        tela = std::make_unique<TfrmParamKavo>();
        tela->show();
    }
    QAbstractItemModel* modelo() { return tela->DBGrid1->model(); }
    // Returns what setData answers: false means that the model refused the text.
    bool escreve(int linha, int coluna, const QString& texto)
    {
        return modelo()->setData(modelo()->index(linha, coluna), texto, Qt::EditRole);
    }
    // Runs the connection test of the current row with a short wait.
    void testaConexao()
    {
        // The click below stays inside the modal connection window, so the timer must be running
        // beforehand. Its ticks arrive in that window's event loop, where the window can be found
        // and its wait cut to 10 ms.
        QTimer atalho;
        atalho.setInterval(5);
        QObject::connect(&atalho, &QTimer::timeout, [&atalho] {
            if (auto* f = qobject_cast<TFConecta*>(QApplication::activeModalWidget())) {
                f->Timer1->start(10);
                // Without this stop, a tick every 5 ms would restart the 10 ms Timer1 each time
                // and it would never run out.
                atalho.stop();
            }
        });
        atalho.start();
        tela->BtnTestarConexao->click();
    }

    std::unique_ptr<TfrmParamKavo> tela;
    std::vector<QString> erros;

private:
    TratadorExcecao anteriorTratador_;
};

TEST_F(ParamKavoTest, GridEditsTheListAndConfirmarSavesIt)
{
    // Key 4 is chosen so that the row added later has a predictable key: 4 + 1 = 5.
    banco(4, QString::fromUtf8("Câmara Municipal"), "folha.camara", 3050, "/dados/KAVO.FDB");
    abre();
    EXPECT_EQ(tela->titulo(), " Parâmetros Kavo - Entidades em Bases de Dados Separadas");
    EXPECT_TRUE(tela->pnlBtnSair->isVisible());
    EXPECT_FALSE(tela->pnlBtnImprimir->isVisible());
    EXPECT_FALSE(tela->pnlBtnLocalizar->isVisible());
    EXPECT_FALSE(tela->lblConexao->isVisible());
    ASSERT_EQ(modelo()->columnCount(), 5);
    const char* titulos[] = {" Entidade", " Servidor ", " Porta ", " Caminho do Banco de Dados", "Caminho DLL"};
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(modelo()->headerData(c, Qt::Horizontal).toString(), QString::fromUtf8(titulos[c])) << c;
    EXPECT_EQ(modelo()->data(modelo()->index(0, 0)).toString(), QString::fromUtf8("Câmara Municipal"));
    // Column 4, the DLL path, is shown but cannot be edited; the test types only in columns 0 to
    // 3.
    EXPECT_FALSE(modelo()->flags(modelo()->index(0, 4)) & Qt::ItemIsEditable);

    tela->BtnIncluir->click();
    ASSERT_EQ(modelo()->rowCount(), 2);
    EXPECT_TRUE(escreve(1, 0, "Prefeitura"));
    EXPECT_TRUE(escreve(1, 1, "folha.prefeitura"));
    // A port that is not a number is refused and reported; the cell keeps its value.
    EXPECT_FALSE(escreve(1, 2, "trinta"));
    ASSERT_EQ(caixas->chamadas().size(), 1u);
    EXPECT_EQ(caixas->chamadas()[0].texto, QString::fromUtf8("\"trinta\" não é um valor válido para o campo Porta."));
    EXPECT_EQ(caixas->chamadas()[0].tipoMensagem, mtError);
    // The new row had no port yet, so the value kept after the refusal is the empty one.
    EXPECT_EQ(modelo()->data(modelo()->index(1, 2)).toString(), "");
    EXPECT_TRUE(escreve(1, 2, "3051"));
    EXPECT_TRUE(escreve(1, 3, "/dados/PREF.FDB"));
    tela->BtnOkClick();
    EXPECT_EQ(caixas->chamadas().back().texto, "Registros Salvos com Sucesso!");
    EXPECT_FALSE(d->Conexao.inTransaction());
    const ResultSet rs = select("SELECT ID_BANCO_KAVO, DESCRICAO, DATASOURCEFIREBIRDKAVO, PORTAFIREBIRDKAVO, "
                                "PASTABASEKAVO, DB FROM TRANSP_BANCOS_KAVO WHERE DESCRICAO = 'Prefeitura'");
    ASSERT_EQ(rs.rows.size(), 1u);
    EXPECT_EQ(rs.rows[0][0].toInt64(), 5); // the greatest key + 1
    EXPECT_EQ(rs.text(0, "DATASOURCEFIREBIRDKAVO"), "folha.prefeitura");
    EXPECT_EQ(rs.rows[0][3].toInt64(), 3051);
    // None of the grid's five columns is DB, so this 1 was filled in without being typed.
    EXPECT_EQ(rs.rows[0][5].toInt64(), 1);

    // Nothing pending: the same message.
    caixas->limpar();
    tela->BtnOkClick();
    ASSERT_EQ(caixas->chamadas().size(), 1u);
    EXPECT_EQ(caixas->chamadas()[0].texto, "Registros Salvos com Sucesso!");
}

// Inserir appends a row the grid shows at once; a row left untouched is
// not saved, by Confirmar or by moving to another row.
TEST_F(ParamKavoTest, InserirAppendsARowThatIsSavedOnlyWhenSomethingIsTyped)
{
    banco(4, QString::fromUtf8("Câmara Municipal"), "folha.camara", 3050, "/dados/KAVO.FDB");
    abre();
    // hasFocus() is true only in the active window, so the focus check below needs the screen to
    // be activated first.
    QApplication::setActiveWindow(tela.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(tela.get()));
    ClientDataSet& ds = d->cdsParamKavo;
    for (const char* como : {"Confirmar", "another row"}) {
        SCOPED_TRACE(como);
        caixas->limpar();
        tela->BtnIncluir->click();
        EXPECT_EQ(ds.state(), DataSetState::Insert);
        // The appended row exists in Insert state but is not a pending change yet, which is why
        // leaving it untouched has nothing to save.
        EXPECT_EQ(ds.changeCount(), 0);
        ASSERT_EQ(modelo()->rowCount(), 2);
        EXPECT_EQ(modelo()->data(modelo()->index(1, 0)).toString(), "");
        EXPECT_EQ(tela->DBGrid1->currentIndex().row(), 1);
        EXPECT_TRUE(tela->DBGrid1->hasFocus());
        if (QString(como) == "Confirmar") {
            tela->BtnOk->click();
            ASSERT_EQ(caixas->chamadas().size(), 1u);
            EXPECT_EQ(caixas->chamadas()[0].texto, "Registros Salvos com Sucesso!");
        } else {
            // Leaving the blank row for row 0 must drop it, with the same outcome as Confirmar:
            // Browse state, no change and one row.
            tela->DBGrid1->setCurrentIndex(modelo()->index(0, 0));
        }
        EXPECT_EQ(ds.state(), DataSetState::Browse);
        EXPECT_EQ(ds.changeCount(), 0);
        EXPECT_EQ(modelo()->rowCount(), 1);
        EXPECT_EQ(escalar("SELECT COUNT(*) FROM TRANSP_BANCOS_KAVO"), 1);
    }

    // Typed, the row is posted when another row is chosen and saved by Confirmar.
    tela->BtnIncluir->click();
    EXPECT_TRUE(escreve(1, 0, "Prefeitura"));
    EXPECT_EQ(modelo()->data(modelo()->index(1, 0)).toString(), "Prefeitura");
    tela->DBGrid1->setCurrentIndex(modelo()->index(0, 0));
    // Choosing another row only posts the typed one to the list, as one pending change; Confirmar
    // is what writes it to the table.
    EXPECT_EQ(ds.changeCount(), 1);
    EXPECT_EQ(modelo()->rowCount(), 2);
    tela->BtnOk->click();
    EXPECT_EQ(escalar("SELECT COUNT(*) FROM TRANSP_BANCOS_KAVO WHERE DESCRICAO = 'Prefeitura'"), 1);
}

TEST_F(ParamKavoTest, RefusedRowsStayInTheGridForCorrection)
{
    abre();
    tela->BtnIncluirClick();
    // The grid accepts the 120 characters; the refusal comes only when Confirmar writes the row.
    EXPECT_TRUE(escreve(0, 0, QString(120, QLatin1Char('x')))); // longer than the column
    tela->BtnOkClick();
    EXPECT_EQ(caixas->chamadas().back().titulo, "Erro");
    // The failed save must close its transaction, yet keep the change pending, so that the
    // operator can correct the row and confirm again.
    EXPECT_FALSE(d->Conexao.inTransaction());
    EXPECT_EQ(escalar("SELECT COUNT(*) FROM TRANSP_BANCOS_KAVO"), 0);
    EXPECT_EQ(d->cdsParamKavo.changeCount(), 1);
    EXPECT_EQ(modelo()->rowCount(), 1);

    // Corrected, it is saved.
    EXPECT_TRUE(escreve(0, 0, "Prefeitura"));
    tela->BtnOkClick();
    EXPECT_EQ(escalar("SELECT COUNT(*) FROM TRANSP_BANCOS_KAVO"), 1);
}

TEST_F(ParamKavoTest, ClosingWithPendingChangesAsksAndYesDropsThem)
{
    banco(1, "Prefeitura", "folha", 3050, "/dados/A.FDB");
    banco(2, QString::fromUtf8("Câmara"), "folha", 3050, "/dados/B.FDB");
    abre();
    EXPECT_EQ(tela->DBGrid1->currentIndex().row(), 0);
    // Records count from 1 and grid rows from 0: record 2 is row 1.
    d->cdsParamKavo.setRecNo(2); // the grid follows the list
    EXPECT_EQ(tela->DBGrid1->currentIndex().row(), 1);
    caixas->responder(mbNo);
    tela->BtnExcluirClick();
    EXPECT_EQ(modelo()->rowCount(), 2);
    caixas->responder(mbYes);
    tela->BtnExcluirClick();
    EXPECT_EQ(caixas->chamadas().back().texto, QString::fromUtf8("Confirma Exclusão da Entidade selecionada?"));
    // The exclusion is only pending here. The table still has both rows after the screen is closed
    // with Yes, as the count at the end of that step shows.
    EXPECT_EQ(modelo()->rowCount(), 1);

    caixas->limpar();
    caixas->responder(mbNo);
    tela->BtnSair->click();
    EXPECT_TRUE(tela->isVisible());
    ASSERT_EQ(caixas->chamadas().size(), 1u);
    EXPECT_EQ(caixas->chamadas()[0].texto, QString::fromUtf8("Deseja fechar a tela sem salvar as alterações realizadas?"));
    caixas->responder(mbYes);
    tela->BtnSair->click();
    EXPECT_FALSE(tela->isVisible());
    EXPECT_FALSE(d->cdsParamKavo.active());
    EXPECT_EQ(escalar("SELECT COUNT(*) FROM TRANSP_BANCOS_KAVO"), 2);

    // Cancelar drops what is pending and reads the table again.
    abre();
    tela->BtnIncluirClick();
    // The table was read again with its two rows, 0 and 1, so the included one is row 2.
    escreve(2, 0, "Nova");
    tela->BtnCancelClick();
    EXPECT_EQ(modelo()->rowCount(), 2);
    EXPECT_EQ(modelo()->columnCount(), 5);
    caixas->limpar();
    tela->BtnSair->click();
    EXPECT_TRUE(caixas->chamadas().empty()); // nothing pending: no question
}

// The end of the program (a signal) closes the screen without its question:
// the changes not confirmed go, and the end goes on.
TEST_F(ParamKavoTest, ASignalClosesTheScreenWithPendingChangesWithoutAsking)
{
    banco(1, "Prefeitura", "folha", 3050, "/dados/A.FDB");
    // It has to exist before the signal is raised: by default SIGTERM would end the whole test
    // program.
    EncerramentoPorSinal encerramento;
    auto* t = new TfrmParamKavo;
    tela.reset(t);
    // The zero timer fires once exec() runs its event loop, so the edit and the signal happen
    // while the screen is open and modal.
    QTimer::singleShot(0, t, [&] {
        ASSERT_TRUE(escreve(0, 0, "Prefeitura Municipal"));
        std::raise(SIGTERM);
    });
    caixas->limpar();
    t->exec();
    EXPECT_FALSE(t->isVisible());
    EXPECT_TRUE(caixas->chamadas().empty()) << caixas->chamadas()[0].texto.toStdString();
    // The stored name is still the old one: the edit to "Prefeitura Municipal" was dropped, not
    // saved.
    EXPECT_EQ(escalar("SELECT COUNT(*) FROM TRANSP_BANCOS_KAVO WHERE DESCRICAO = 'Prefeitura'"), 1);
}

// The test opens the selected row's database with the payroll account of
// the settings: an embedded file, a port nobody listens on, no row at all.
TEST_F(ParamKavoTest, TestarConexaoReportsTheResultOfTheConnectionTest)
{
    const QString folha = home() + "KAVO.FDB";
    // The file is created and detached at once, leaving a real database for the screen's own test
    // to open.
    fbx::Attachment::create({folha.toStdString(), "SYSDBA"}).detach();
    int portaFechada = 0;
    {
        QTcpServer s;
        // Port 0 lets the system pick a free port. The server is destroyed at the end of the
        // block, so the number is known but nobody answers on it.
        s.listen(QHostAddress::LocalHost, 0);
        portaFechada = s.serverPort();
    }
    banco(1, "Embutida", "", fbx::Value(), folha);
    banco(2, "Sem servidor", "127.0.0.1", portaFechada, "/dados/KAVO.FDB");
    Configuracao c = configuracao();
    c.usuarioFolha = "SYSDBA";
    definirConfiguracao(c);

    abre();
    testaConexao();
    EXPECT_EQ(vPastaBaseConexao, folha);
    EXPECT_TRUE(vServidorConexao.isEmpty());
    EXPECT_TRUE(tela->lblConexao->isVisible());
    EXPECT_EQ(tela->lblConexao->text(), QString::fromUtf8("CONEXÃO ESTABELECIDA COM SUCESSO."));
    EXPECT_EQ(tela->lblConexao->palette().color(QPalette::WindowText), QColor(0, 128, 0));

    // The row the operator picks in the grid is the one tested.
    tela->DBGrid1->setCurrentIndex(modelo()->index(1, 0));
    EXPECT_EQ(d->cdsParamKavo.recNo(), 2);
    testaConexao();
    EXPECT_EQ(vServidorConexao, "127.0.0.1");
    EXPECT_EQ(vPortaConexao, QString::number(portaFechada));
    EXPECT_EQ(tela->lblConexao->text(), QString::fromUtf8("CONEXÃO FALHOU."));
    EXPECT_EQ(tela->lblConexao->palette().color(QPalette::WindowText), QColor(Qt::red));

    exec("DELETE FROM TRANSP_BANCOS_KAVO");
    // The rows were deleted behind the screen's back; Cancelar reads the table again, which leaves
    // the list with no current row.
    tela->BtnCancelClick();
    testaConexao();
    EXPECT_TRUE(vPastaBaseConexao.isEmpty());
    EXPECT_EQ(tela->lblConexao->text(), QString::fromUtf8("CONEXÃO FALHOU."));
    // Success and failure are both told by the label alone, without a message box.
    EXPECT_TRUE(caixas->chamadas().empty());
}
