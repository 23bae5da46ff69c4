// A lost server connection under the screens that show their errors in
// boxes of their own: the demo database through a Firebird server of the
// test's own, the server killed and started again under an open screen, and
// the screen's next action working after the handler's reconnection.
#include "data/CaixaDaReconexao.h"
#include "data/DataFixture.h"
#include "support/utf8.h"

#include "app/cadastros/Glossario.h"
#include "app/cadastros/PerguntasFrequentes.h"
#include "app/documentos/AtosPublicacoes.h"
#include "app/documentos/Contratos.h"
#include "data/AppException.h"
#include "data/BaseDados.h"
#include "data/Dados_Log.h"
#include "db/LoopbackServer.h"
#include "support/tcp_relay.h"
#include "toolkit/Dialogos.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <chrono>
#include <memory>
#include <thread>

using namespace orvo;

class ReconexaoTelas : public DataFixture {
protected:
    void SetUp() override
    {
        DataFixture::SetUp();
        ASSERT_TRUE(pastaServidor_.isValid());
        createDemoDatabase(2025); // built in-process and left detached for the server
        ASSERT_NO_THROW(servidor_.start(pastaServidor_.path().toStdString()));
        if (pelaPonte_) {
            ponte = std::make_unique<quorvane::test::TcpRelay>(servidor_.port());
            writeServerIni(2025, quorvane::test::RelayedServer{servidor_.host(), servidor_.user(), servidor_.password(),
                                                              ponte->port()});
        } else {
            writeServerIni(2025, servidor_);
        }
        ASSERT_TRUE(quorvane::test::waitUntilAttachWorks(direto())) << "the test's server never signed anyone in";
        AtivaTratamentoExcecoes();
        d = std::make_unique<Tdm>();
        ASSERT_TRUE(d->Conexao.connected());
        d->cadcli()->refreshConnection(1);
        auditoria = std::make_unique<TdmLog>(); // as the program makes it, after the data module
        vEmpresa = "1";
        vExercicio = "2025";
        vUsuarioNome = "Maria das Dores";
        vUsuarioLogin = "maria";
    }
    void TearDown() override
    {
        tela.reset();
        ponte.reset();
        QCoreApplication::sendPostedEvents();
        auditoria.reset();
        d.reset();
        limpaValoresSessao();
        servidor_.stop();
        DataFixture::TearDown();
    }

    template <class Tela> Tela& abre()
    {
        auto* t = new Tela();
        tela.reset(t);
        t->show();
        QApplication::setActiveWindow(t);
        EXPECT_TRUE(QTest::qWaitForWindowActive(t));
        caixas->limpar();
        messages.clear();
        return *t;
    }

    // The old link dies under the open screen; the server answers again.
    void servidorReinicia()
    {
        servidor_.kill();
        servidor_.restart();
    }

    // An action that meets the dead link shows the screen's own box, where
    // it has one; the handler's reconnection follows it (with the handler's
    // box alone otherwise), so the same action then works.
    enum class Caixa { DaTela, DoManipulador };
    void falhaUmaVezEDepoisFunciona(const std::function<void()>& acao, const std::function<bool()>& funcionou,
                                    Caixa caixa = Caixa::DaTela)
    {
        acao();
        QString erro;
        if (caixa == Caixa::DaTela) {
            ASSERT_EQ(caixas->chamadas().size(), 1u);
            erro = caixas->chamadas()[0].texto;
            EXPECT_EQ(caixas->chamadas()[0].titulo, "Erro");
            EXPECT_FALSE(erro.isEmpty());
            EXPECT_TRUE(messages.empty());
        } else {
            EXPECT_TRUE(caixas->chamadas().empty()) << caixas->chamadas()[0].texto.toStdString();
        }
        QCoreApplication::processEvents();
        ASSERT_EQ(messages.size(), 1u);
        if (caixa == Caixa::DaTela) {
            // The screen's box has the engine's words; the reconnection's
            // gives the table's for the lost link.
            EXPECT_EQ(messages[0].texto, caixaDaReconexao(erro));
        } else
            EXPECT_TRUE(messages[0].texto.startsWith(u8("FALHA DE CONEXÃO. TENTE NOVAMENTE!!")))
                << messages[0].texto.toStdString();
        EXPECT_EQ(messages[0].titulo, u8("Atenção"));
        EXPECT_TRUE(d->Conexao.connected());
        EXPECT_FALSE(d->Conexao.perdida());

        caixas->limpar();
        messages.clear();
        acao();
        QCoreApplication::processEvents();
        EXPECT_TRUE(caixas->chamadas().empty()) << caixas->chamadas()[0].texto.toStdString();
        EXPECT_TRUE(messages.empty());
        EXPECT_TRUE(funcionou());
    }

    qlonglong entradasDoLog() { return d->Conexao.select("SELECT COUNT(*) FROM LOG_DB").rows.at(0).at(0).toInt64(); }

    // The year's database straight through the server, not as the program
    // reaches it.
    fbx::ConnectParams direto() const
    {
        fbx::ConnectParams p;
        p.database = servidor_.databaseUrl(dataFolder().toStdString() + "ARQ2025/ORVO2025.FDB");
        p.user = servidor_.user();
        p.password = servidor_.password();
        return p;
    }
    // The first column of the first row, read in a transaction of its own.
    static qlonglong umValor(fbx::Attachment& a, const std::string& sql)
    {
        fbx::Transaction tx = a.startTransaction(fbx::TxOptions::readOnlyCommitted());
        fbx::Statement st(tx, sql);
        st.execute(tx);
        const qlonglong n = st.fetch() ? st.get(size_t(0)).toInt64() : 0;
        st.close();
        tx.commit();
        return n;
    }
    QStringList textosDasCaixas()
    {
        QStringList t;
        for (const auto& ch : caixas->chamadas())
            t << ch.texto;
        return t;
    }

    DialogosDeTeste caixas;
    std::unique_ptr<Tdm> d;
    std::unique_ptr<TdmLog> auditoria;
    std::unique_ptr<QWidget> tela;
    fbxtest::LoopbackServer servidor_;
    // The program reaches the server through a relay that can cut its link.
    bool pelaPonte_ = false;
    std::unique_ptr<quorvane::test::TcpRelay> ponte;

private:
    QTemporaryDir pastaServidor_;
};

TEST_F(ReconexaoTelas, ContractsListarAfterTheServerCameBack)
{
    auto& t = abre<TFrmContratos>();
    const int contratos = t.cdsLista.recordCount();
    ASSERT_GT(contratos, 0);
    servidorReinicia();
    falhaUmaVezEDepoisFunciona([&] { t.btnListar->click(); },
                               [&] { return t.cdsLista.active() && t.cdsLista.recordCount() == contratos; },
                               Caixa::DoManipulador);
}

// The listing has no box of its own: a server error is the handler's, in
// the words of its table, and the closed list leaves no contract described.
TEST_F(ReconexaoTelas, AContractsListingRefusedByTheServerIsTheHandlersInPortuguese)
{
    auto& t = abre<TFrmContratos>();
    ASSERT_NE(t.lblFornecedor->text(), u8("Fornecedor: "));
    t.edExercicio->setText("99999999999");
    t.btnListar->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(caixas->chamadas().empty()) << caixas->chamadas()[0].texto.toStdString();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].texto, u8("Expressão numérica inválida ou string truncada. Contate Suporte"));
    EXPECT_FALSE(t.cdsLista.active());
    EXPECT_EQ(t.lblFornecedor->text(), u8("Fornecedor: "));
}

TEST_F(ReconexaoTelas, ARegistersAlterarAfterTheServerCameBack)
{
    d->Conexao.execSql("UPDATE TRANSP_GLOSSARIO SET TERMOFIXO = 'N'"); // the operator's terms may change
    auto& t = abre<TfrmGlossario>();
    ASSERT_GT(t.cadastro().cdsLista.recordCount(), 0);
    servidorReinicia();
    falhaUmaVezEDepoisFunciona([&] { t.BtnAlterar->click(); }, [&] {
        return t.cadastro().RzPageControl1->currentWidget() == t.cadastro().tsDetalhe
               && t.cadastro().detalhe()->active();
    });
}

TEST_F(ReconexaoTelas, TheActsAlterarAfterTheServerCameBack)
{
    auto& t = abre<TFrmAtosPublicacoes>();
    ASSERT_GT(t.cdsLista.recordCount(), 0);
    servidorReinicia();
    falhaUmaVezEDepoisFunciona([&] { t.BtnAlterar->click(); },
                               [&] { return t.RzPageControl1->currentWidget() == t.tsDetalhe && d->cdsAtos.active(); });
}

// Listar while the server is down: the handler's boxes, its reconnection
// failing with them; the server back, the very next Listar works.
TEST_F(ReconexaoTelas, ContractsListarWhileTheServerIsDownThenOnceItIsBack)
{
    auto& t = abre<TFrmContratos>();
    const int contratos = t.cdsLista.recordCount();
    ASSERT_GT(contratos, 0);
    servidor_.kill();
    t.btnListar->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(caixas->chamadas().empty()) << textosDasCaixas().join("\n--\n").toStdString();
    ASSERT_GE(messages.size(), 2u) << textosDosAvisos().join("\n--\n").toStdString();
    EXPECT_TRUE(messages[0].texto.startsWith(u8("FALHA DE CONEXÃO. TENTE NOVAMENTE!!")))
        << messages[0].texto.toStdString();
    EXPECT_EQ(messages[1].texto, u8("Base de Dados do sistema não encontrada !!! TENTE NOVAMENTE!!!"));
    EXPECT_FALSE(d->Conexao.connected());

    servidor_.restart();
    caixas->limpar();
    messages.clear();
    t.btnListar->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(caixas->chamadas().empty()) << textosDasCaixas().join("\n--\n").toStdString();
    EXPECT_TRUE(messages.empty()) << textosDosAvisos().join("\n--\n").toStdString();
    EXPECT_TRUE(t.cdsLista.active());
    EXPECT_EQ(t.cdsLista.recordCount(), contratos);
}

// The audit store connected before the server went away: once the screen's
// first action has met the dead link (its boxes, the reconnection), a save
// is written and audited, on a register and on the acts screen.
TEST_F(ReconexaoTelas, ASaveAfterTheServerCameBackIsWrittenAndAudited)
{
    d->Conexao.execSql("UPDATE TRANSP_GLOSSARIO SET TERMOFIXO = 'N'");
    auto& g = abre<TfrmGlossario>();
    ASSERT_GT(g.cadastro().cdsLista.recordCount(), 0);
    auto salvaGlossario = [&](const QString& termo) {
        g.BtnAlterar->click();
        QWidget* editor = g.cadastro().editor("TERMO");
        auto* linha = qobject_cast<QLineEdit*>(editor);
        ASSERT_TRUE(linha);
        linha->setFocus();
        linha->selectAll();
        QTest::keyClicks(linha, termo);
        g.BtnOk->click();
        QCoreApplication::processEvents();
    };
    const qlonglong antes = entradasDoLog();
    salvaGlossario("Antes da queda");
    ASSERT_EQ(entradasDoLog(), antes + 1) << "the audit store is connected";
    ASSERT_TRUE(auditoria->BDLog.connected());

    servidorReinicia();
    g.BtnAlterar->click(); // meets the dead link
    QCoreApplication::processEvents();
    ASSERT_FALSE(messages.empty());
    EXPECT_TRUE(messages.back().texto.startsWith(u8("FALHA DE CONEXÃO. TENTE NOVAMENTE!!")));
    g.BtnCancel->click();
    caixas->limpar();
    messages.clear();

    const qlonglong depoisDaQueda = entradasDoLog();
    salvaGlossario("Depois da queda");
    EXPECT_TRUE(messages.empty()) << textosDosAvisos().join("\n--\n").toStdString();
    EXPECT_EQ(textosDasCaixas(), QStringList{"Registro Salvo com Sucesso!"});
    EXPECT_EQ(entradasDoLog(), depoisDaQueda + 1);
    EXPECT_EQ(textoDe(d->Conexao
                          .select("SELECT FIRST 1 LOG FROM LOG_DB WHERE TABELA = 'TRANSP_GLOSSARIO' ORDER BY ID DESC")
                          .rows.at(0)
                          .at(0))
                  .contains("Depois da queda"),
              true);
    EXPECT_EQ(d->Conexao.select("SELECT COUNT(*) FROM TRANSP_GLOSSARIO WHERE TERMO = 'Depois da queda'").rows.at(0).at(0).toInt64(),
              1);

    // The acts screen, after one more loss.
    tela.reset();
    auto& a = abre<TFrmAtosPublicacoes>();
    ASSERT_GT(a.cdsLista.recordCount(), 0);
    servidorReinicia();
    a.BtnAlterar->click();
    QCoreApplication::processEvents();
    ASSERT_FALSE(messages.empty());
    caixas->limpar();
    messages.clear();
    const qlonglong antesDoAto = entradasDoLog();
    a.BtnAlterar->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(a.RzPageControl1->currentWidget(), a.tsDetalhe);
    a.edDescricao->setFocus();
    QTest::keyClicks(a.edDescricao, " Revisada.");
    a.BtnOk->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(messages.empty()) << textosDosAvisos().join("\n--\n").toStdString();
    EXPECT_EQ(entradasDoLog(), antesDoAto + 1) << textosDasCaixas().join("\n--\n").toStdString();
    EXPECT_EQ(d->Conexao.select("SELECT COUNT(*) FROM TRANSP_ATOS_PUBLICACOES WHERE DESCRICAO LIKE '% Revisada.'")
                  .rows.at(0)
                  .at(0)
                  .toInt64(),
              1);
}

namespace {

QString respostaEditada(TfrmPerguntasFrequentes& t)
{
    auto* memo = qobject_cast<QPlainTextEdit*>(t.cadastro().editor("RESPOSTA"));
    return memo ? memo->toPlainText() : QString();
}

} // namespace

// A Confirmar that met the lost link: the screen's box, the handler's
// reconnection, and the change shown as still to be saved.
#define ESPERA_NAO_SALVO(t)                                                                                       \
    do {                                                                                                         \
        ASSERT_EQ(caixas->chamadas().size(), 1u) << textosDasCaixas().join("\n--\n").toStdString();              \
        EXPECT_EQ(caixas->chamadas()[0].titulo, "Erro");                                                         \
        ASSERT_EQ(messages.size(), 1u) << textosDosAvisos().join("\n--\n").toStdString();                        \
        EXPECT_TRUE(messages[0].texto.startsWith(u8("FALHA DE CONEXÃO. TENTE NOVAMENTE!!")));                    \
        EXPECT_TRUE(d->Conexao.connected());                                                                     \
        EXPECT_EQ((t).cadastro().RzPageControl1->currentWidget(), (t).cadastro().tsDetalhe);                     \
        EXPECT_TRUE((t).BtnOk->isEnabled());                                                                     \
        EXPECT_EQ((t).cadastro().detalhe()->changeCount(), 1);                                                   \
    } while (false)

// The operator's next Confirmar, which saves.
#define SALVA_DE_NOVO(t)                                                                                          \
    do {                                                                                                         \
        caixas->limpar();                                                                                        \
        messages.clear();                                                                                        \
        (t).BtnOk->click();                                                                                      \
        QCoreApplication::processEvents();                                                                       \
        EXPECT_EQ(textosDasCaixas(), QStringList{"Registro Salvo com Sucesso!"});                                \
        EXPECT_TRUE(messages.empty()) << textosDosAvisos().join("\n--\n").toStdString();                         \
        EXPECT_EQ((t).cadastro().RzPageControl1->currentWidget(), (t).cadastro().tsLista);                       \
    } while (false)

// The link lost while the database was still committing a change (a commit
// that waits, as on a busy server; the server killed meanwhile): the box,
// the reconnection, and the change still on the screen to be saved, which
// the next Confirmar stores.
TEST_F(ReconexaoTelas, AConfirmarWhoseCommitTheServerNeverFinishedStaysToBeSaved)
{
    d->Conexao.execSql("CREATE TABLE TRAVA_DO_COMMIT (N INTEGER)");
    d->Conexao.execSql("INSERT INTO TRAVA_DO_COMMIT VALUES (0)");
    d->Conexao.execSql("CREATE TRIGGER MARCA_PERGUNTA FOR TRANSP_PERGUNTAS_FREQUENTES ACTIVE AFTER UPDATE AS "
                       "DECLARE VARIABLE I INTEGER; BEGIN I = RDB$SET_CONTEXT('USER_TRANSACTION', 'PERGUNTA', 'S'); END");
    d->Conexao.execSql("CREATE TABLE COMMIT_ESPERANDO (N INTEGER)");
    // The commit says it has begun (in a transaction of its own, seen at
    // once), then waits for a row another session holds.
    d->Conexao.execSql("CREATE TRIGGER ESPERA_NO_COMMIT ACTIVE ON TRANSACTION COMMIT AS BEGIN "
                       "IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'PERGUNTA') = 'S') THEN BEGIN "
                       "IN AUTONOMOUS TRANSACTION DO INSERT INTO COMMIT_ESPERANDO VALUES (1); "
                       "UPDATE TRAVA_DO_COMMIT SET N = N + 1; END END");
    auto& t = abre<TfrmPerguntasFrequentes>();
    ASSERT_GT(t.cadastro().cdsLista.recordCount(), 0);
    const QString id = t.cadastro().cdsLista.fieldByName("ID_PERGUNTAS_FREQ").asString();
    const std::string resposta = "SELECT COUNT(*) FROM TRANSP_PERGUNTAS_FREQUENTES WHERE ID_PERGUNTAS_FREQ = "
        + id.toStdString() + " AND RESPOSTA LIKE '%Revisada.'";
    t.BtnAlterar->click();
    auto* memo = qobject_cast<QPlainTextEdit*>(t.cadastro().editor("RESPOSTA"));
    ASSERT_TRUE(memo);
    memo->setFocus();
    memo->moveCursor(QTextCursor::End);
    QTest::keyClicks(memo, " Revisada.");
    const QString editada = respostaEditada(t);

    // Another session holds the row the commit waits for; once the commit
    // waits, the server is killed and started again.
    fbx::Attachment trava = fbx::Attachment::attach(direto());
    fbx::Transaction travada = trava.startTransaction();
    travada.execute("UPDATE TRAVA_DO_COMMIT SET N = N + 1");
    bool esperou = false;
    std::thread queda([&] {
        fbx::Attachment olho = fbx::Attachment::attach(direto());
        const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!esperou && std::chrono::steady_clock::now() < limite) {
            esperou = umValor(olho, "SELECT COUNT(*) FROM COMMIT_ESPERANDO") > 0;
            if (!esperou)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        servidor_.kill();
        servidor_.restart();
    });
    t.BtnOk->click();
    queda.join();
    ASSERT_TRUE(esperou) << "the commit never waited";
    QCoreApplication::processEvents();
    ESPERA_NAO_SALVO(t);
    EXPECT_EQ(respostaEditada(t), editada);
    fbx::Attachment olho = fbx::Attachment::attach(direto());
    EXPECT_EQ(umValor(olho, resposta), 0);

    SALVA_DE_NOVO(t);
    EXPECT_EQ(umValor(olho, resposta), 1);
    olho.detach();
}

class ReconexaoTelasPelaPonte : public ReconexaoTelas {
protected:
    ReconexaoTelasPelaPonte() { pelaPonte_ = true; }
};

// The link lost with the answer to a commit the database had done: the
// screen cannot know, so the new question stays to be saved; the next
// Confirmar finds it stored and stores nothing more: one row, one audit
// entry.
TEST_F(ReconexaoTelasPelaPonte, AConfirmarWhoseCommitAnswerWasLostStoresTheRowOnce)
{
    auto& t = abre<TfrmPerguntasFrequentes>();
    fbx::Attachment olho = fbx::Attachment::attach(direto());
    const std::string linhas = "SELECT COUNT(*) FROM TRANSP_PERGUNTAS_FREQUENTES WHERE PERGUNTA = 'Nova pergunta'";
    const std::string entradas = "SELECT COUNT(*) FROM LOG_DB WHERE TABELA = 'TRANSP_PERGUNTAS_FREQUENTES'";
    const qlonglong entradasAntes = umValor(olho, entradas);
    t.BtnIncluir->click();
    auto* pergunta = qobject_cast<QLineEdit*>(t.cadastro().editor("PERGUNTA"));
    ASSERT_TRUE(pergunta);
    pergunta->setFocus();
    QTest::keyClicks(pergunta, "Nova pergunta");

    ponte->cutAnswerWhen([&] { return umValor(olho, linhas) > 0; });
    t.BtnOk->click();
    QCoreApplication::processEvents();
    ASSERT_TRUE(ponte->cut());
    ESPERA_NAO_SALVO(t);
    EXPECT_EQ(umValor(olho, linhas), 1);
    EXPECT_EQ(umValor(olho, entradas), entradasAntes + 1);

    SALVA_DE_NOVO(t);
    EXPECT_EQ(umValor(olho, linhas), 1);
    EXPECT_EQ(umValor(olho, entradas), entradasAntes + 1);
    EXPECT_TRUE(t.cadastro().cdsLista.locate("PERGUNTA", "Nova pergunta"));
    olho.detach();
}
