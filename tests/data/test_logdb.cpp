// The session context of a database that logs by its triggers, and its log
// procedure.
#include "data/LogDB.h"
#include "support/database_folder.h"

using namespace orvo;
using quorvane::test::DatabaseTest;

// Checks the log object against a real database by reading back what it leaves there: the
// session's context variables and the rows of LOG_DB. The fixture only sets the connection's
// parameters and leaves it closed, so a test either connects first or lets GetInstance open it.
// Both helpers read through that same connection, because USER_SESSION variables belong to one
// attachment and another would not see them. The last test needs no database and checks the text
// helpers alone.
class LogDBTest : public DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be asked
        // for here before databasePath() is used.
        if (HasFatalFailure())
            return;
        conn.setParam("Database", QString::fromStdString(databasePath()));
        conn.setParam("User_Name", "SYSDBA");
    }
    void TearDown() override { conn.disconnect(); }

    // An unset variable comes back as "<null>", which keeps it apart from one set to an empty
    // string.
    QString context(const char* name)
    {
        const ResultSet rs =
            conn.select("SELECT RDB$GET_CONTEXT('USER_SESSION', ?) AS V FROM RDB$DATABASE", {fbx::Value(name)});
        return rs.value(0, "V").isNull() ? QString("<null>") : rs.text(0, "V");
    }
    // The log rows that the log procedure wrote: "action|table|text".
    QStringList logged()
    {
        const ResultSet rs = conn.select("SELECT ACAO, TABELA, LOG FROM LOG_DB ORDER BY ID");
        QStringList out;
        // A null TABELA is spelled NULL, so a row without a table differs from one with an empty
        // name: "MSG|NULL|só texto".
        for (size_t i = 0; i < rs.rows.size(); ++i)
            out << rs.text(i, "ACAO") + "|" + (rs.value(i, "TABELA").isNull() ? "NULL" : rs.text(i, "TABELA")) + "|"
                    + rs.text(i, "LOG");
        return out;
    }

    Connection conn;
};

TEST_F(LogDBTest, InstancesAreNewAndAClosedConnectionGetsItsContext)
{
    EXPECT_THROW(
        {
            try {
                TLogDB::GetInstance(nullptr);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Obrigado informar a conexão!!!");
                // Thrown again so that EXPECT_THROW still sees the exception after its message was
                // checked.
                throw;
            }
        },
        std::runtime_error);

    ILogDB first = TLogDB::GetInstance(&conn);
    EXPECT_TRUE(conn.connected());
    EXPECT_EQ(context("SESSION_WEB"), "N");
    EXPECT_EQ(context("SESSION_TIPOCNX"), "TERMINAL"); // no settings file
    EXPECT_EQ(context("SESSION_CONECTADO_FB"), QString::fromStdString(conn.attachment().info().serverVersion));
    EXPECT_NE(TLogDB::GetInstance(&conn), first);

    // An open connection is left as it is.
    Connection other;
    other.setParam("Database", QString::fromStdString(databasePath()));
    other.setParam("User_Name", "SYSDBA");
    other.connect();
    // This connection was opened before the call, so its own session must still have no
    // SESSION_WEB, although conn's session has "N".
    TLogDB::GetInstance(&other);
    EXPECT_TRUE(other
                    .select("SELECT RDB$GET_CONTEXT('USER_SESSION', 'SESSION_WEB') AS V FROM RDB$DATABASE")
                    .value(0, "V")
                    .isNull());
}

TEST_F(LogDBTest, ContextValuesTravelAsValues)
{
    conn.connect();
    ILogDB log = TLogDB::GetInstance(&conn);
    // The quote and the "--" would break or cut a statement built by joining strings; only the
    // outer spaces may go.
    log->logNomeUsuarioOrvo("  D'Ávila; --  ").logCpfUsuarioOrvo(" 123.456.789-09 ");
    EXPECT_EQ(context("SESSION_USER"), "D'Ávila; --");
    EXPECT_EQ(context("SESSION_CPF"), "123.456.789-09");
    log->addTabelaIgnoraLog(" A ").addTabelaIgnoraLog("B");
    EXPECT_EQ(log->tabelasIgnoradas(), "A;B");
    EXPECT_EQ(context("SESSION_EXCEPT_TABLES"), "A;B");
    log->logDesligado();
    EXPECT_EQ(context("SESSION_LOG"), "N");
    log->logLigado();
    EXPECT_EQ(context("SESSION_LOG"), "S");
}

// Every attach of the connection is the same session: the log switch set
// last holds again after a reconnection.
TEST_F(LogDBTest, TheLogSwitchHoldsAfterAReconnection)
{
    conn.connect();
    ILogDB log = TLogDB::GetInstance(&conn);
    // Each new attachment starts with no USER_SESSION variables, so the value must be set again on
    // connecting. Going back to false after true shows that the latest switch counts.
    for (bool ligado : {false, true, false}) {
        ligado ? log->logLigado() : log->logDesligado();
        conn.disconnect();
        conn.connect();
        EXPECT_EQ(context("SESSION_LOG"), ligado ? "S" : "N");
    }
}

TEST_F(LogDBTest, LogTextsReachTheLogProcedure)
{
    conn.connect();
    ILogDB log = TLogDB::GetInstance(&conn);
    // Blank texts write no row, with or without an action and a table.
    log->addTextoLog("   ", -1).addTextoLog("", TAcaoLogDB::SQL, "X", -1);
    EXPECT_TRUE(logged().isEmpty());
    log->addTextoLog("  só texto ", -1)
        .addTextoLog("UPDATE X SET A = 'b'", TAcaoLogDB::SQL, -1)
        .addTextoLog("com tabela", TAcaoLogDB::BACKUP, "  transp_contratos  ", -1)
        .addTextoLog("tabela em branco", TAcaoLogDB::TABDEF, "   ", -1);
    // Text and table lose their outer spaces, the table goes to upper case, a blank table becomes
    // null, and a text given no action is logged as MSG.
    EXPECT_EQ(logged(), QStringList({"MSG|NULL|só texto", "SQL|NULL|UPDATE X SET A = 'b'",
                                     "BACKUP|TRANSP_CONTRATOS|com tabela", "TABDEF|NULL|tabela em branco"}));
}

TEST(LogDBTexts, ComputerAndSystemUser)
{
    EXPECT_EQ(textoComputador("ESTACAO01", "10.0.0.7"), "ESTACAO01 (10.0.0.7)");
    EXPECT_EQ(textoComputador("ESTACAO01", ""), "ESTACAO01");
    EXPECT_EQ(textoComputador("", "10.0.0.7"), "10.0.0.7");
    EXPECT_EQ(textoUsuarioSistema("maria"), "maria");
    EXPECT_EQ(textoUsuarioSistema(QString(19, 'u')), QString(19, 'u'));
    // Too long a name is replaced whole, not cut: 19 characters pass, 25 give "Unknown".
    EXPECT_EQ(textoUsuarioSistema(QString(25, 'u')), "Unknown");
    EXPECT_EQ(textoUsuarioSistema(""), "Unknown");
    EXPECT_EQ(nomeAcaoLogDB(TAcaoLogDB::DESINCLE), "DESINCLE");
}
