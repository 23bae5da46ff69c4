// The count beside a long read: nobody waits for it, a count no longer
// needed is cancelled, and its attachment closes by itself.
#include "data/Connection.h"
#include "data/ContagemDeLinhas.h"
#include "data/DataSet.h"
#include "data/Espera.h"
#include "support/database_folder.h"
#include "support/loopback_firebird.h"

#include <QThread>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

using namespace orvo;
using namespace std::chrono_literals;

namespace {

// Waits up to a generous deadline for ok(); its last answer.
bool esperaQue(const std::function<bool()>& ok)
{
    const auto limite = std::chrono::steady_clock::now() + 60s;
    while (!ok() && std::chrono::steady_clock::now() < limite)
        QThread::msleep(10);
    return ok();
}

} // namespace

// In-process and through a server (where the cancel travels as a packet
// of its own).
class ContagemTest : public quorvane::test::ServerDatabaseTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        ServerDatabaseTest::SetUp();
        if (HasFatalFailure())
            return;
        const fbx::ConnectParams p = parametros();
        conn.setParam("Database", QString::fromStdString(p.database));
        conn.setParam("User_Name", QString::fromStdString(p.user));
        conn.setParam("Password", QString::fromStdString(p.password));
        conn.connect();
        // A count that never ends by itself: on any attachment but the
        // read's (which marks its session) the procedure tells that it runs
        // and then loops until cancelled; the read gives its rows once the
        // count runs, so the read always ends first.
        conn.execSql("CREATE GENERATOR G_CONTANDO");
        conn.execSql("CREATE PROCEDURE P_CONTA RETURNS (N INTEGER) AS DECLARE I BIGINT; BEGIN "
                     "IF (RDB$GET_CONTEXT('USER_SESSION', 'LEITOR') IS NULL) THEN BEGIN "
                     "I = GEN_ID(G_CONTANDO, 1); WHILE (1 = 1) DO I = I + 1; END "
                     "WHILE (GEN_ID(G_CONTANDO, 0) = 0) DO N = 0; "
                     "N = 0; WHILE (N < 302) DO BEGIN N = N + 1; SUSPEND; END END");
        conn.select("SELECT RDB$SET_CONTEXT('USER_SESSION', 'LEITOR', '1') FROM RDB$DATABASE");
        leitor = conn.select("SELECT CURRENT_CONNECTION FROM RDB$DATABASE").rows.at(0).at(0).toInt64();
        intervaloAnterior = definirIntervaloEspera(0); // the count starts with the read
        query.connection = &conn;
        query.setSQL("SELECT N FROM P_CONTA");
        provider.dataSet = &query;
        cds.provider = &provider;
    }
    void TearDown() override
    {
        if (!conn.connected())
            return;
        mostraEspera(false, {}, 0, 0);
        definirIntervaloEspera(intervaloAnterior);
        encerraContagens();
        cds.close();
        conn.disconnect();
    }

    fbx::ConnectParams parametros() const { return GetParam() ? serverParams() : connectParams(); }

    // Attachments of users other than the read's own (the count's).
    qlonglong outrasLigacoes()
    {
        return conn
            .select("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$SYSTEM_FLAG = 0 AND MON$ATTACHMENT_ID <> ?",
                    {fbx::Value(int64_t(leitor))})
            .rows.at(0)
            .at(0)
            .toInt64();
    }
    bool contando() { return conn.select("SELECT GEN_ID(G_CONTANDO, 0) FROM RDB$DATABASE").rows.at(0).at(0).toInt64() > 0; }

    Connection conn;
    Query query;
    Provider provider;
    ClientDataSet cds;
    qlonglong leitor = 0;
    int intervaloAnterior = 0;
};

// The read ends while its count still runs: the open returns with the
// rows, the count is cancelled and its attachment goes, nobody waiting.
// Should the open wait for the count instead, a guard stops the count from
// outside after a long while, and the test fails.
TEST_P(ContagemTest, TheReadNeverWaitsForItsCountWhichIsCancelledAndClosesItsAttachment)
{
    std::mutex m;
    std::condition_variable cv;
    bool aberta = false, socorrida = false;
    std::thread guarda([&] {
        std::unique_lock<std::mutex> l(m);
        if (cv.wait_for(l, 60s, [&] { return aberta; }))
            return;
        socorrida = true;
        l.unlock();
        fbx::Attachment a = fbx::Attachment::attach(parametros());
        a.execute("DELETE FROM MON$STATEMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND "
                  "MON$ATTACHMENT_ID <> ? AND MON$STATE = 1",
                  {fbx::Value(int64_t(leitor))});
        a.detach();
    });
    mostraEspera(true, "Aguarde...", 0, 0);
    cds.open();
    {
        const std::lock_guard<std::mutex> l(m);
        aberta = true;
    }
    cv.notify_all();
    guarda.join();
    EXPECT_FALSE(socorrida) << "the open waited for its count";
    EXPECT_EQ(cds.recordCount(), 302);
    EXPECT_TRUE(contando());
    EXPECT_TRUE(esperaQue([&] { return outrasLigacoes() == 0; }));
    EXPECT_TRUE(esperaQue([] { return contagensAbertas() == 0; }));
}

// A count still running at the program's end is cancelled, and its
// attachment is closed once encerraContagens returns.
TEST_P(ContagemTest, AtTheEndACountStillRunningIsCancelledAndItsAttachmentClosed)
{
    ContagemDeLinhas contagem(conn.attachment().params(), "SELECT N FROM P_CONTA", {});
    ASSERT_TRUE(esperaQue([&] { return contando(); }));
    EXPECT_EQ(contagem.total(), -1);
    EXPECT_EQ(contagensAbertas(), 1);
    encerraContagens();
    EXPECT_EQ(contagensAbertas(), 0);
    EXPECT_EQ(outrasLigacoes(), 0);
    EXPECT_EQ(contagem.total(), 0); // cancelled: no total
}

// A count that ends by itself gives its total and closes its attachment;
// only its parameters that the count uses reach it.
TEST_P(ContagemTest, ACountThatEndsGivesItsTotalAndClosesItsAttachment)
{
    conn.execSql("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 40) DO BEGIN "
                 "INSERT INTO TCEMT_CONSMUNIC (EMPRESA, CODIGO, TIPO_CONSELHO, NATUREZA, DATAINICIO) "
                 "VALUES (1, :I, 'T', 'N', DATE '2025-01-01'); I = I + 1; END END");
    ContagemDeLinhas contagem(conn.attachment().params(),
                              "SELECT CAST(:ROTULO AS VARCHAR(5)) AS R, CODIGO FROM TCEMT_CONSMUNIC "
                              "WHERE CODIGO >= :MINIMO ORDER BY CODIGO",
                              {{"rotulo", fbx::Value(std::string("x"))}, {"minimo", fbx::Value(int64_t(30))}});
    EXPECT_TRUE(esperaQue([&] { return contagem.total() >= 0; }));
    EXPECT_EQ(contagem.total(), 10);
    EXPECT_TRUE(esperaQue([] { return contagensAbertas() == 0; }));
    EXPECT_EQ(outrasLigacoes(), 0);
}

// A select that limits its rows is counted with its limit: the total is
// what the select gives, not what its FROM holds (the wait window would
// show "N de M" with too large an M).
TEST_P(ContagemTest, ASelectWithARowLimitIsCountedWithIt)
{
    conn.execSql("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 40) DO BEGIN "
                 "INSERT INTO TCEMT_CONSMUNIC (EMPRESA, CODIGO, TIPO_CONSELHO, NATUREZA, DATAINICIO) "
                 "VALUES (1, :I, 'T', 'N', DATE '2025-01-01'); I = I + 1; END END");
    const struct {
        const char* sql;
        qint64 total;
    } casos[] = {
        {"SELECT FIRST 5 CODIGO FROM TCEMT_CONSMUNIC ORDER BY CODIGO", 5},
        {"SELECT SKIP 36 CODIGO FROM TCEMT_CONSMUNIC ORDER BY CODIGO", 4},
        {"SELECT FIRST 5 SKIP 37 CODIGO FROM TCEMT_CONSMUNIC ORDER BY CODIGO DESC", 3},
        {"SELECT CODIGO FROM TCEMT_CONSMUNIC ORDER BY CODIGO ROWS 7", 7},
        {"SELECT CODIGO FROM TCEMT_CONSMUNIC ORDER BY CODIGO OFFSET 38 ROWS", 2},
        {"SELECT CODIGO FROM TCEMT_CONSMUNIC ORDER BY CODIGO FETCH FIRST 6 ROWS ONLY", 6},
    };
    for (const auto& c : casos) {
        ContagemDeLinhas contagem(conn.attachment().params(), c.sql, {});
        EXPECT_TRUE(esperaQue([&] { return contagem.total() >= 0; })) << c.sql;
        EXPECT_EQ(contagem.total(), c.total) << c.sql;
    }
    EXPECT_TRUE(esperaQue([] { return contagensAbertas() == 0; }));
}

// A count whose read ended while its attachment was still being made never
// runs its statement: it closes its attachment once it has one. The
// database holds the attachment of the count's role in its connect trigger
// until released, and the count's procedure tells whether it ever ran.
TEST_P(ContagemTest, ACountAbandonedBeforeItAttachedNeverRuns)
{
    conn.execSql("CREATE GENERATOR G_LIGANDO");
    conn.execSql("CREATE GENERATOR G_SOLTA");
    conn.execSql("CREATE ROLE CONTAGEM");
    conn.execSql(QString("GRANT CONTAGEM TO \"%1\"").arg(QString::fromStdString(parametros().user).toUpper()));
    conn.execSql("CREATE TRIGGER T_SEGURA ON CONNECT AS DECLARE I BIGINT = 0; BEGIN "
                 "IF (CURRENT_ROLE = 'CONTAGEM') THEN BEGIN I = GEN_ID(G_LIGANDO, 1); "
                 "WHILE (GEN_ID(G_SOLTA, 0) = 0) DO I = I + 1; END END");
    auto valor = [&](const char* gerador) {
        return conn.select(QString("SELECT GEN_ID(%1, 0) FROM RDB$DATABASE").arg(gerador)).rows.at(0).at(0).toInt64();
    };
    fbx::ConnectParams comPapel = parametros();
    comPapel.role = "CONTAGEM";
    auto contagem = std::make_unique<ContagemDeLinhas>(comPapel, "SELECT N FROM P_CONTA", ContagemDeLinhas::Valores{});
    ASSERT_TRUE(esperaQue([&] { return valor("G_LIGANDO") > 0; }));
    contagem.reset(); // its read has ended
    conn.execSql("SET GENERATOR G_SOLTA TO 1");
    ASSERT_TRUE(esperaQue([&] { return contagensAbertas() == 0 || contando(); }));
    if (contando()) {
        ADD_FAILURE() << "the abandoned count ran";
        // Nobody would stop it: its statement goes from outside.
        conn.execSql("DELETE FROM MON$STATEMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$STATE = 1");
    }
    EXPECT_TRUE(esperaQue([] { return contagensAbertas() == 0; }));
    EXPECT_EQ(outrasLigacoes(), 0);
}

// The engine's end waits for the counts: one still running when the process
// ends has closed its attachment before the engine goes (a count's thread
// inside the engine then would crash the process). In a process of its
// own, whose end it is.
TEST_P(ContagemTest, TheEnginesEndComesAfterTheCountsHaveClosedTheirAttachments)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Registered before the first count, so run after the counts' own end.
            int abertasNoFim = -1;
            fbx::beforeShutdown([&abertasNoFim] { abertasNoFim = contagensAbertas(); });
            ContagemDeLinhas contagem(conn.attachment().params(), "SELECT N FROM P_CONTA", {});
            if (!esperaQue([&] { return contando(); }))
                std::_Exit(2);
            fbx::shutdown();
            std::_Exit(abertasNoFim == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Ligacoes, ContagemTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Servidor" : "EmProcesso"; });
