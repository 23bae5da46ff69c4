// A lost server connection, end to end: the data module connected through a
// Firebird server of the test's own, the server stopped and started again
// under it, and the exception handler reopening the connection.
#include "data/CaixaDaReconexao.h"
#include "DataFixture.h"
#include "support/utf8.h"

#include "data/AppException.h"
#include "data/BaseDados.h"
#include "data/CaixasAbertas.h"
#include "data/Dados_Log.h"
#include "data/System_log.h"
#include "db/LoopbackServer.h"
#include "support/mudancas_da_equipe.h"
#include "support/tcp_relay.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <optional>

using namespace orvo;

class ReconexaoServidor : public DataFixture {
protected:
    void SetUp() override
    {
        DataFixture::SetUp();
        ASSERT_TRUE(pastaServidor_.isValid());
        ASSERT_NO_THROW(servidor_.start(pastaServidor_.path().toStdString()));
        createDatabase(2025);
        writeServerIni(2025, servidor_);
        fbx::ConnectParams p;
        p.database = servidor_.databaseUrl(dataFolder().toStdString() + "ARQ2025/ORVO2025.FDB");
        p.user = servidor_.user();
        p.password = servidor_.password();
        ASSERT_TRUE(quorvane::test::waitUntilAttachWorks(p)) << "the test's server never signed anyone in";
    }
    void TearDown() override
    {
        QCoreApplication::sendPostedEvents(); // nothing queued outlives the test
        servidor_.stop();
        DataFixture::TearDown();
    }

    // An action of a screen that shows the error in a box of its own: the
    // application handler never sees it.
    bool ageNaTela(Tdm& d)
    {
        try {
            d.Conexao.select("SELECT COUNT(*) FROM TRANSP_PARAMETROS");
            return true;
        } catch (const std::exception& e) {
            mostraAviso(QString::fromUtf8(e.what()), "Erro", IconeAviso::Erro);
            return false;
        }
    }

    // An operator's action whose error escapes to the application handler.
    bool age(Tdm& d)
    {
        try {
            d.Conexao.select("SELECT COUNT(*) FROM TRANSP_PARAMETROS");
            return true;
        } catch (...) {
            handler_.AppException(nullptr, std::current_exception());
            return false;
        }
    }

    fbxtest::LoopbackServer servidor_;
    TfrmAppException handler_;

private:
    QTemporaryDir pastaServidor_;
};

TEST_F(ReconexaoServidor, StopActRestartActAgain)
{
    Tdm d;
    ASSERT_TRUE(d.Conexao.connected());
    ASSERT_TRUE(age(d));
    messages.clear();

    // The server goes away: the action fails, the connection is closed and
    // the reopening fails too, each with its message.
    servidor_.stop();
    EXPECT_FALSE(age(d));
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_TRUE(messages[0].texto == caixaDaReconexao("Error reading data from the connection.")
                || messages[0].texto == caixaDaReconexao("Error writing data to the connection."))
        << qPrintable(messages[0].texto);
    EXPECT_EQ(messages[1].texto, u8("Base de Dados do sistema não encontrada !!! TENTE NOVAMENTE!!!"));
    EXPECT_EQ(messages[1].titulo, u8("Falha de conexão"));
    EXPECT_EQ(messages[2].texto, u8("FALHA DE CONEXÃO. TENTE NOVAMENTE!!O servidor de rede selecionado no SetupServer "
                                    "não foi encontrado Unable to complete network request to host \"127.0.0.1\".\n"
                                    "Failed to establish a connection."));
    EXPECT_FALSE(d.Conexao.connected());
    EXPECT_EQ(d.Conexao.tag, 1);

    // Back again: the next action reconnects and works.
    servidor_.restart();
    messages.clear();
    EXPECT_TRUE(age(d));
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(d.Conexao.connected());

    // A link cut while the server comes straight back: one message, the
    // connection is reopened at once and the next action just works.
    servidor_.kill();
    servidor_.restart();
    messages.clear();
    EXPECT_FALSE(age(d));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].texto.startsWith(u8("FALHA DE CONEXÃO. TENTE NOVAMENTE!!"))) << qPrintable(messages[0].texto);
    EXPECT_TRUE(d.Conexao.connected());
    messages.clear();
    EXPECT_TRUE(age(d));
    EXPECT_TRUE(messages.empty());
}

// The screens catch their errors themselves: a lost link there still gets
// the handler's reconnection, once, after the screen's box.
TEST_F(ReconexaoServidor, AScreensOwnBoxIsFollowedByTheHandlersReconnection)
{
    AtivaTratamentoExcecoes();
    Tdm d;
    ASSERT_TRUE(ageNaTela(d));
    messages.clear();

    servidor_.kill();
    servidor_.restart();
    std::optional<CaixaAberta> caixaDaTela;
    caixaDaTela.emplace(); // the screen's box is still up
    EXPECT_FALSE(ageNaTela(d));
    ASSERT_EQ(messages.size(), 1u);
    const QString erro = messages[0].texto;
    EXPECT_TRUE(d.Conexao.perdida());
    QCoreApplication::processEvents();
    EXPECT_EQ(messages.size(), 1u) << "nothing while the operator reads the box";

    caixaDaTela.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(textosDosAvisos(), (QStringList{erro, caixaDaReconexao(erro)}));
    EXPECT_TRUE(d.Conexao.connected());
    EXPECT_FALSE(d.Conexao.perdida());
    EXPECT_EQ(d.Conexao.tag, 1);

    messages.clear();
    EXPECT_TRUE(ageNaTela(d));
    QCoreApplication::processEvents();
    EXPECT_TRUE(messages.empty());
}

TEST_F(ReconexaoServidor, AnErrorThatAlsoReachesTheHandlerReconnectsOnce)
{
    AtivaTratamentoExcecoes();
    Tdm d;
    ASSERT_TRUE(age(d));
    messages.clear();

    servidor_.kill();
    servidor_.restart();
    EXPECT_FALSE(ageNaTela(d)); // the screen's box, and the error goes on
    EXPECT_FALSE(age(d));       // to the handler, which reconnects at once
    QCoreApplication::processEvents();
    ASSERT_EQ(messages.size(), 2u) << qPrintable(textosDosAvisos().join("\n--\n"));
    EXPECT_TRUE(messages[1].texto.startsWith(u8("FALHA DE CONEXÃO. TENTE NOVAMENTE!!"))) << qPrintable(messages[1].texto);
    EXPECT_TRUE(d.Conexao.connected());

    // The server down for good: the queued reconnection fails with its
    // messages, and the next action tries again once the server is back.
    messages.clear();
    servidor_.kill();
    EXPECT_FALSE(ageNaTela(d));
    QCoreApplication::processEvents();
    const qsizetype depoisDaFila = messages.size();
    EXPECT_GE(depoisDaFila, 3) << qPrintable(textosDosAvisos().join("\n--\n"));
    EXPECT_FALSE(d.Conexao.connected());
    QCoreApplication::processEvents();
    EXPECT_EQ(messages.size(), depoisDaFila);

    servidor_.restart();
    messages.clear();
    EXPECT_TRUE(ageNaTela(d));
    EXPECT_TRUE(messages.empty());
}

namespace {

// Another connection to the year's database, as the other-year connection
// and the synchronisation's copy connection are: reopened by itself.
void ligaComoADoModulo(Connection& c, const Connection& doModulo)
{
    for (const char* p : {"Database", "User_Name", "Password"})
        c.setParam(p, doModulo.param(p));
    c.connect();
}

bool funciona(Connection& c)
{
    try {
        c.select("SELECT 1 FROM RDB$DATABASE");
        return true;
    } catch (const fbx::Error& e) {
        EXPECT_TRUE(e.isConnectionLost()) << e.what();
        return false;
    }
}

} // namespace

// Every connection the program holds comes back with the server: once one
// of them has met the dead link, the others find theirs gone at their next
// use and reopen it, so that use works; the audit store's first.
TEST_F(ReconexaoServidor, EveryConnectionReopensAtTheNextUseThatNeedsIt)
{
    AtivaTratamentoExcecoes();
    Tdm d;
    TdmLog auditoria;
    Connection outra;
    ligaComoADoModulo(outra, d.Conexao);
    auto entradas = [&](const char* log) {
        return d.Conexao.select("SELECT COUNT(*) FROM LOG_DB WHERE LOG = ?", {fbx::Value(log)}).rows[0][0].toInt64();
    };
    GravaLogAcao("Maria das Dores", "antes da queda", TAcao::acMsg);
    ASSERT_TRUE(auditoria.BDLog.connected());
    ASSERT_EQ(entradas("antes da queda"), 1);

    servidor_.kill();
    servidor_.restart();
    EXPECT_FALSE(age(d)); // the data module's action meets it first, as a save's does
    ASSERT_EQ(messages.size(), 1u) << qPrintable(textosDosAvisos().join("\n--\n"));
    EXPECT_TRUE(d.Conexao.connected());
    EXPECT_NO_THROW(GravaLogAcao("Maria das Dores", "depois da queda", TAcao::acMsg));
    EXPECT_EQ(entradas("depois da queda"), 1);
    EXPECT_TRUE(funciona(outra));
    EXPECT_EQ(messages.size(), 1u) << "the others reopen without a word";

    // A connection that meets the dead link itself fails that once.
    servidor_.kill();
    servidor_.restart();
    EXPECT_FALSE(funciona(outra));
    EXPECT_TRUE(outra.perdida());
    EXPECT_TRUE(funciona(outra));
    EXPECT_FALSE(age(d)); // the data module's reopening is the handler's
    EXPECT_TRUE(age(d));
    EXPECT_NO_THROW(GravaLogAcao("Maria das Dores", "na segunda queda", TAcao::acMsg));
    EXPECT_EQ(entradas("na segunda queda"), 1);
    QCoreApplication::processEvents();
    // No attachment is left behind: the data module's, the audit store's,
    // the other one.
    EXPECT_EQ(d.Conexao.select("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$REMOTE_PID = ?",
                               {fbx::Value(int64_t(QCoreApplication::applicationPid()))})
                  .rows[0][0]
                  .toInt64(),
              3);
}

// A lost link under an explicit transaction: nothing reopens it under the
// owner's feet; commit or rollback ends the transaction (the server rolled
// it back) and the next use reopens.
TEST_F(ReconexaoServidor, AnExplicitTransactionOfALostLinkEndsAndTheNextUseReopens)
{
    Tdm d;
    Connection outra;
    ligaComoADoModulo(outra, d.Conexao);
    const QString insere = "INSERT INTO TRANSP_PARAMETROS (ID_PARAM, CHAVE, EMPRESA, DB) VALUES (?, 'MEIO', 1, 1)";
    for (const bool comCommit : {false, true}) {
        SCOPED_TRACE(comCommit ? "commit" : "rollback");
        outra.startTransaction();
        outra.execSql(insere, {fbx::Value(int64_t(comCommit ? 2 : 1))});
        servidor_.kill();
        servidor_.restart();
        EXPECT_FALSE(funciona(outra)); // in the transaction: not reopened
        EXPECT_TRUE(outra.inTransaction());
        // Every later statement of the transaction meets the same lost link:
        // none of them goes to a new attachment to be committed alone.
        try {
            outra.execSql(insere, {fbx::Value(int64_t(comCommit ? 4 : 3))});
            ADD_FAILURE() << "a statement of the lost transaction ran";
        } catch (const fbx::Error& e) {
            EXPECT_TRUE(e.isConnectionLost()) << e.what();
        }
        EXPECT_TRUE(outra.inTransaction());
        if (comCommit)
            EXPECT_THROW(outra.commit(), fbx::Error);
        else
            EXPECT_NO_THROW(outra.rollback());
        EXPECT_FALSE(outra.inTransaction());
        EXPECT_TRUE(funciona(outra));
    }
    EXPECT_EQ(outra.select("SELECT COUNT(*) FROM TRANSP_PARAMETROS").rows[0][0].toInt64(), 0);
}

namespace {

// What a database that logs by its own triggers reads of the session, as a
// trigger of the suite would, for each parameter row inserted.
void registraContextoVisto(Connection& c)
{
    c.execSql("CREATE TRIGGER TLOG_CADCLI FOR CADCLI ACTIVE AFTER UPDATE AS BEGIN END");
    c.execSql("CREATE TABLE CONTEXTO_VISTO (ID_PARAM INTEGER, DB INTEGER, CONTEXTO VARCHAR(2048))");
    c.execSql("CREATE TRIGGER VE_CONTEXTO FOR TRANSP_PARAMETROS ACTIVE AFTER INSERT AS "
              "BEGIN INSERT INTO CONTEXTO_VISTO VALUES (NEW.ID_PARAM, NEW.DB, "
              "COALESCE(RDB$GET_CONTEXT('USER_SESSION', 'SESSION_USER'), '-') || '|' || "
              "COALESCE(RDB$GET_CONTEXT('USER_SESSION', 'SESSION_PROCESSO_NOME'), '-') || '|' || "
              "COALESCE(RDB$GET_CONTEXT('USER_SESSION', 'SESSION_COMPUTADOR'), '-') || '|' || "
              "COALESCE(RDB$GET_CONTEXT('USER_SESSION', 'SESSION_TIPOCNX'), '-') || '|' || "
              "COALESCE(RDB$GET_CONTEXT('USER_SESSION', 'SESSION_CONECTADO_FB'), '-') || '|' || "
              "COALESCE(RDB$GET_CONTEXT('USER_SESSION', '_DB'), '-')); END");
}

} // namespace

// A reconnection is a new session on the server: it gets the context the
// first one had before anything runs on it. A row that names no database
// number takes the entity's, and the log's triggers read the same operator,
// program and computer as before the loss.
TEST_F(ReconexaoServidor, AReconnectedSessionHasTheContextOfTheFirst)
{
    AtivaTratamentoExcecoes();
    Tdm d;
    d.cadcli()->refreshConnection(1);
    registraContextoVisto(d.Conexao);
    TdmLog auditoria;
    vUsuarioNome = "Maria das Dores";
    GravaLogAcao(vUsuarioNome, "antes da queda", TAcao::acMsg); // sets the log's context
    const QString insere = "INSERT INTO TRANSP_PARAMETROS (ID_PARAM, CHAVE, EMPRESA) VALUES (?, 'SEM_DB', 1)";
    d.Conexao.execSql(insere, {fbx::Value(int64_t(1))});

    servidor_.kill();
    servidor_.restart();
    EXPECT_FALSE(age(d)); // the handler's box and reconnection
    ASSERT_TRUE(d.Conexao.connected());
    d.Conexao.execSql(insere, {fbx::Value(int64_t(2))});

    const ResultSet vistos = d.Conexao.select("SELECT ID_PARAM, DB, CONTEXTO FROM CONTEXTO_VISTO ORDER BY ID_PARAM");
    ASSERT_EQ(vistos.rows.size(), 2u);
    EXPECT_EQ(vistos.text(0, "DB"), "1");
    EXPECT_EQ(vistos.text(1, "DB"), "1") << "the row inserted after the reconnection";
    EXPECT_TRUE(vistos.text(0, "CONTEXTO").startsWith("Maria das Dores|")) << qPrintable(vistos.text(0, "CONTEXTO"));
    EXPECT_EQ(vistos.text(1, "CONTEXTO"), vistos.text(0, "CONTEXTO"));
    limpaValoresSessao();
}

// How the transaction's commit is asked for: by commit(), or by a
// disconnect with the transaction open.
struct FimDoCommit {
    const char* nome;
    bool peloDisconnect;
};

class CommitSemResposta : public ReconexaoServidor, public ::testing::WithParamInterface<FimDoCommit> {};

// The link lost while the server answered a commit it had done: the rows
// stay to be saved, since the program cannot know; the next apply finds
// them in the database as written and writes only what the operator changed
// since: no second row, no change applied over itself, no deletion of a row
// already gone.
TEST_P(CommitSemResposta, ACommitWhoseAnswerWasLostIsNotWrittenAgain)
{
    const std::string banco = dataFolder().toStdString() + "ARQ2025/ORVO2025.FDB";
    quorvane::test::TcpRelay ponte(servidor_.port());
    Connection c;
    c.setParam("Database", QString::fromStdString("127.0.0.1/" + std::to_string(ponte.port()) + ":" + banco));
    c.setParam("User_Name", QString::fromStdString(servidor_.user()));
    c.setParam("Password", QString::fromStdString(servidor_.password()));
    c.execSql("INSERT INTO TRANSP_EQUIPE_GOVERNO (ID_EQUIPE, NOME, EMPRESA, DB) VALUES (1, 'Ana', 1, 1)");
    c.execSql("INSERT INTO TRANSP_EQUIPE_GOVERNO (ID_EQUIPE, NOME, EMPRESA, DB) VALUES (2, 'Bruno', 1, 1)");
    Query q;
    q.connection = &c;
    q.setSQL("SELECT * FROM TRANSP_EQUIPE_GOVERNO ORDER BY ID_EQUIPE");
    Provider p;
    p.dataSet = &q;
    ClientDataSet cds;
    cds.provider = &p;
    cds.open();
    cds.fieldByName("ID_EQUIPE").providerFlags.inKey = true;
    mudaUmaDeCadaTipo(cds);
    int escritas = 0;
    p.afterUpdateRecord = [&](DeltaRow&) { ++escritas; };

    fbx::ConnectParams direto;
    direto.database = servidor_.databaseUrl(banco);
    direto.user = servidor_.user();
    direto.password = servidor_.password();
    fbx::Attachment olho = fbx::Attachment::attach(direto);
    auto conta = [&](const std::string& sql) {
        fbx::Transaction tx = olho.startTransaction(fbx::TxOptions::readOnlyCommitted());
        fbx::Statement st(tx, sql);
        st.execute(tx);
        st.fetch();
        const int64_t n = st.get(size_t(0)).toInt64();
        st.close();
        tx.commit();
        return n;
    };
    ponte.cutAnswerWhen([&] { return conta("SELECT COUNT(*) FROM TRANSP_EQUIPE_GOVERNO WHERE NOME = 'Carla'") > 0; });
    c.startTransaction();
    ASSERT_EQ(cds.applyUpdates(-1), 0);
    if (GetParam().peloDisconnect) {
        c.disconnect(); // a lost link has nothing left to say
    } else {
        try {
            c.commit();
            ADD_FAILURE() << "the commit's answer arrived";
        } catch (const fbx::Error& e) {
            EXPECT_TRUE(e.isConnectionLost()) << e.what();
        }
    }
    ASSERT_TRUE(ponte.cut());
    EXPECT_EQ(cds.changeCount(), 3) << "not known to be saved";
    EXPECT_EQ(escritas, 3);

    ASSERT_TRUE(cds.locate("ID_EQUIPE", 3));
    cds.edit();
    cds.fieldByName("NOME").setValue("Carla Souza");
    cds.post();
    escritas = 0;
    ASSERT_EQ(cds.applyUpdates(-1), 0); // reopens the connection
    EXPECT_EQ(cds.changeCount(), 0);
    EXPECT_EQ(escritas, 1) << "only what was changed since";
    EXPECT_EQ(conta("SELECT COUNT(*) FROM TRANSP_EQUIPE_GOVERNO"), 2);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM TRANSP_EQUIPE_GOVERNO WHERE NOME IN ('Ana Maria', 'Carla Souza')"), 2);
    ASSERT_TRUE(cds.locate("ID_EQUIPE", 3));
    EXPECT_GT(cds.fieldByName("PK_TRANSP_EQUIPE_GOVERNO").asLargeInt(), 0) << "the key the database gave it";
    olho.detach();
}

INSTANTIATE_TEST_SUITE_P(Fim, CommitSemResposta,
                         ::testing::Values(FimDoCommit{"commit", false}, FimDoCommit{"disconnect", true}),
                         [](const ::testing::TestParamInfo<FimDoCommit>& i) { return std::string(i.param.nome); });

// A refused login, through the server: the table's text, not the engine's.
TEST_F(ReconexaoServidor, ARefusedLoginInTheTablesWords)
{
    Connection c;
    c.setParam("Database", QString::fromStdString(servidor_.databaseUrl(dataFolder().toStdString() + "ARQ2025/ORVO2025.FDB")));
    c.setParam("User_Name", "SYSDBA");
    c.setParam("Password", "senha-errada");
    try {
        c.connect();
        FAIL() << "the server took a wrong password";
    } catch (const fbx::Error& e) {
        EXPECT_TRUE(e.hasCode(fbx::code::login));
        const RespostaExcecao r = respostaExcecao(classificaExcecao(std::current_exception()));
        ASSERT_EQ(r.caixas.size(), 1u);
        EXPECT_EQ(r.caixas[0].texto, u8("Você não tem Acesso ao Banco de Dados. Erro de Acesso, contate o Administrador")
                                         + QString::fromUtf8(e.what()));
        EXPECT_EQ(r.reconexao, Reconexao::Nenhuma);
    }
}
