/*
 * Runs the connection check and the data module Tdm against Firebird databases. A test usually
 * creates the database of a year, writes settings that choose the year and local or server access,
 * then calls TestaConexaoBanco or constructs a Tdm, which connects while it is built. The database
 * and the settings therefore have to be in place before the Tdm. A start-up that cannot go on
 * shows as ProgramaFinalizado plus one entry in messages, the fixture's record of the boxes shown.
 */
#include "DataFixture.h"

#include "data/Avisos.h"
#include "data/BaseDados.h"
#include "data/ContagemDeLinhas.h"
#include "data/TrataErros.h"

#include <QFile>
#include <QThread>
#include <QScopeGuard>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

using namespace orvo;

// ---------------------------------------------------------------- database test

TEST_F(DataFixture, TestaConexaoBancoOnLocalFiles)
{
    createDatabase(2025);
    writeLocalIni(2025);
    EXPECT_TRUE(TestaConexaoBanco("ORVO2025.FDB", "D"));
    EXPECT_TRUE(TestaConexaoBanco("ORVO2025.FDB", "B"));
    // The folder follows the year in the settings: this name is looked for in ARQ2025, where only
    // ORVO2025.FDB was made.
    EXPECT_FALSE(TestaConexaoBanco("ORVO2024.FDB", "D"));
    EXPECT_FALSE(TestaConexaoBanco("ORVO2025.FDB", "DA")); // ARQ2024 has no such file
}

TEST_F(DataFixture, TestaConexaoBancoThroughTheLoopbackServer)
{
    requireServer();
    // A fatal failure inside requireServer returns from that helper only, so the test has to ask
    // for it and leave by itself.
    if (HasFatalFailure())
        return;
    createDatabase(2025);
    writeServerIni(2025);
    EXPECT_TRUE(TestaConexaoBanco("ORVO2025.FDB", "D"));
    EXPECT_FALSE(TestaConexaoBanco("ORVO2024.FDB", "D"));
}

// The start-up box says only that the base was not found, for a wrong path
// and a refused account alike: the standard error output tells them apart.
TEST_F(DataFixture, TestaConexaoBancoNamesTheReasonOnStandardError)
{
    requireServer();
    if (HasFatalFailure())
        return;
    createDatabase(2025);
    writeServerIni(2025);
    const Configuracao conta = configuracao();
    // definirConfiguracao changes what later calls read, so the guard puts the old settings back
    // however the test is left.
    const auto devolve = qScopeGuard([&] { definirConfiguracao(conta); });

    testing::internal::CaptureStderr();
    EXPECT_FALSE(TestaConexaoBanco("ORVO2024.FDB", "D"));
    const std::string semArquivo = testing::internal::GetCapturedStderr();
    // Only the password differs and the database exists, so the login is the one thing that can
    // fail in the second call.
    Configuracao recusada = conta;
    recusada.senhaBanco = QStringLiteral("SenhaRecusada9");
    definirConfiguracao(recusada);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(TestaConexaoBanco("ORVO2025.FDB", "D"));
    const std::string recusado = testing::internal::GetCapturedStderr();

    // The message has to give the full path that was tried: the folder of 2025 with the file name
    // of 2024.
    const std::string arquivo = (dataFolder() + "ARQ2025/ORVO2024.FDB").toStdString();
    EXPECT_NE(semArquivo.find(arquivo), std::string::npos) << semArquivo;
    EXPECT_NE(semArquivo.find("I/O error"), std::string::npos) << semArquivo;
    EXPECT_NE(recusado.find("user name and password are not defined"), std::string::npos) << recusado;
    EXPECT_EQ(recusado.find("I/O error"), std::string::npos) << recusado;
    // Each failure may write exactly one line, and neither the refused password nor the configured
    // one may appear in it.
    for (const std::string& linha : {semArquivo, recusado}) {
        EXPECT_EQ(std::count(linha.begin(), linha.end(), '\n'), 1) << linha;
        EXPECT_EQ(linha.find("SenhaRecusada9"), std::string::npos) << linha;
        EXPECT_EQ(linha.find(conta.senhaBanco.toStdString()), std::string::npos) << linha;
    }
}

// ---------------------------------------------------------------- data module start-up

TEST_F(DataFixture, ConnectsToTheYearDatabase)
{
    createDatabase(2025);
    writeLocalIni(2025);
    Tdm d;
    ASSERT_TRUE(d.Conexao.connected());
    EXPECT_EQ(d.Conexao.param("Database"), dataFolder() + "ARQ2025/ORVO2025.FDB");
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(dm(), &d);
    ASSERT_NE(d.cadcli(), nullptr);
    EXPECT_EQ(Tdm::_CadCli(), d.cadcli());
}

// A list's count still running when the data module ends, as the program
// ends, has closed its attachment by then: nothing attached beside the
// data module's connection outlives it. The count's statement runs until
// cancelled.
TEST_F(DataFixture, NoCountIsStillAttachedOnceTheDataModuleHasEnded)
{
    createDatabase(2025);
    writeLocalIni(2025);
    // Kept outside the data module and still alive across d.reset(), so it is the module's end,
    // not the count's destructor, that has to close the attachment.
    std::optional<ContagemDeLinhas> contagem;
    auto d = std::make_unique<Tdm>();
    ASSERT_TRUE(d->Conexao.connected());
    d->Conexao.execSql("CREATE GENERATOR G_CONTANDO");
    // Generators change outside transaction control, so the step to 1 is visible to the module's
    // connection while the statement is still looping. The SUSPEND is never reached.
    d->Conexao.execSql("CREATE PROCEDURE P_SEM_FIM RETURNS (N INTEGER) AS DECLARE I BIGINT; BEGIN "
                       "I = GEN_ID(G_CONTANDO, 1); WHILE (1 = 1) DO I = I + 1; SUSPEND; END");
    contagem.emplace(d->Conexao.attachment().params(), "SELECT N FROM P_SEM_FIM", ContagemDeLinhas::Valores{});
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // A step of 0 reads the generator without moving it.
    auto contando = [&] {
        return d->Conexao.select("SELECT GEN_ID(G_CONTANDO, 0) FROM RDB$DATABASE").rows.at(0).at(0).toInt64() > 0;
    };
    while (!contando() && std::chrono::steady_clock::now() < limite)
        QThread::msleep(10);
    ASSERT_TRUE(contando());
    ASSERT_EQ(contagensAbertas(), 1);
    d.reset();
    EXPECT_EQ(contagensAbertas(), 0) << "a count's attachment outlived the data module";
    // Had the check above failed, the endless statement would still be running; this cancels it
    // before the fixture cleans up.
    encerraContagens();
}

TEST_F(DataFixture, ConnectsThroughTheServerWithTheConfiguredAccount)
{
    requireServer();
    if (HasFatalFailure())
        return;
    createDatabase(2025);
    writeServerIni(2025);
    Tdm d;
    ASSERT_TRUE(d.Conexao.connected());
    EXPECT_EQ(d.Conexao.param("Database"), serverPrefix() + dataFolder() + "ARQ2025/ORVO2025.FDB");
    // Firebird names the column of CURRENT_USER just USER, hence the name asked for below.
    const ResultSet rs = d.Conexao.select("SELECT CURRENT_USER FROM RDB$DATABASE");
    EXPECT_EQ(rs.text(0, "USER").trimmed(), QString::fromStdString(serverUser()));
}

TEST_F(DataFixture, MissingDatabaseEndsTheProgram)
{
    createDatabase(2024);
    writeLocalIni(2025);
    // Caught by hand instead of with EXPECT_THROW because the exit code has to be looked at: it
    // must not be 0.
    try {
        Tdm d;
        FAIL() << "the program went on";
    } catch (const ProgramaFinalizado& e) {
        EXPECT_NE(e.codigo(), 0);
    }
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].texto, QString::fromUtf8("Base de Dados do sistema não encontrada !!! O Sistema será finalizado."));
    EXPECT_EQ(messages[0].titulo, "Erro na Base de Dados");
    // A constructor that threw must not leave dm() pointing at the module that never came to be.
    EXPECT_EQ(dm(), nullptr);
}

TEST_F(DataFixture, ReconnectionShowsTheRetryMessageAndGoesOn)
{
    createDatabase(2025);
    writeLocalIni(2025);
    Tdm d;
    ASSERT_TRUE(d.Conexao.connected());
    // Detached before the file is moved, so that the next connect has to open it by its path.
    d.Conexao.disconnect();
    QFile::rename(dataFolder() + "ARQ2025/ORVO2025.FDB", dataFolder() + "ARQ2025/fora.FDB");
    // With the tag at 1 the failed connect gives the retry box, not the closing one seen at
    // start-up, and the exception still reaches the caller.
    d.Conexao.tag = 1;
    EXPECT_THROW(d.Conexao.connect(), std::exception);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].texto, QString::fromUtf8("Base de Dados do sistema não encontrada !!! TENTE NOVAMENTE!!!"));
    EXPECT_EQ(messages[0].titulo, QString::fromUtf8("Falha de conexão"));

    QFile::rename(dataFolder() + "ARQ2025/fora.FDB", dataFolder() + "ARQ2025/ORVO2025.FDB");
    d.Conexao.connect();
    EXPECT_TRUE(d.Conexao.connected());
}

TEST_F(DataFixture, MissingClientLibraryEndsTheProgram)
{
    createDatabase(2025);
    writeLocalIni(2025);
    const auto previous = definirVerificaBibliotecaCliente([] { return false; });
    EXPECT_THROW(Tdm d, ProgramaFinalizado);
    // Restored before the assertions, since a failing ASSERT leaves the test at once and later
    // tests would keep the false check.
    definirVerificaBibliotecaCliente(previous);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].texto.contains("(libfbclient.so.2) !!! \r\rSOLU")) << qPrintable(messages[0].texto);
    EXPECT_TRUE(messages[0].texto.endsWith(QString::fromUtf8("\r\rO Sistema será finalizado.")));
}

struct BadIniCase {
    // Becomes the suffix of the test's name, so it must be unique and hold only letters and
    // digits.
    const char* name;
    QByteArray content; // empty: no file at all
    const char* expected;
};

// googletest finds this by the argument's type; without it a failing case would be printed as the
// raw bytes of the struct.
void PrintTo(const BadIniCase& c, std::ostream* os)
{
    *os << c.name;
}

class BadSettings : public DataFixture, public ::testing::WithParamInterface<BadIniCase> {};

TEST_P(BadSettings, EndStartUpWithAClearMessage)
{
    const BadIniCase& c = GetParam();
    createDatabase(2025);
    if (!c.content.isEmpty()) {
        // The table is built before any fixture exists, so the data folder can only be filled in
        // here, on a copy of the constant parameter.
        QByteArray content = c.content;
        content.replace("{DATA}", dataFolder().toUtf8());
        writeRaw(content);
    }
    EXPECT_THROW(Tdm d, ProgramaFinalizado);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].texto.contains(QString::fromUtf8(c.expected))) << qPrintable(messages[0].texto);
    // Matters for HugeYear: its value has 100000 digits, and the message must quote only the first
    // of them followed by dots.
    EXPECT_LT(messages[0].texto.size(), 400);
    EXPECT_EQ(messages[0].titulo, "Erro na Base de Dados");
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadSettings,
    ::testing::Values(
        BadIniCase{"Missing", {}, "ORVO.INI não foi encontrado"},
        BadIniCase{"Utf8", "[ORVO]\r\nAno=2025\r\nCaminho_Base_Dados={DATA}\r\nTipo=Esta\xc3\xa7\xc3\xa3o\r\n", "UTF-8"},
        BadIniCase{"YearNotANumber", "[ORVO]\r\nAno=dois mil\r\nCaminho_Base_Dados={DATA}\r\n", "\"dois mil\""},
        BadIniCase{"HugeYear", "[ORVO]\r\nAno=" + QByteArray(100000, '9') + "\r\nCaminho_Base_Dados={DATA}\r\n",
                   "\"99999999999999999999...\""},
        BadIniCase{"NoDatabaseFolder", "[ORVO]\r\nAno=2025\r\nCaminho_Base_Dados=\r\n", "Caminho_Base_Dados"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DataFixture, UnreadableSettingsEndStartUpWithAClearMessage)
{
    if (geteuid() == 0) {
        // root reads any file: make the name a folder instead, which cannot be read as a file.
        QDir().mkpath(home() + "ORVO.INI");
    } else {
        writeLocalIni(2025);
        // The file exists but its owner may only write it, which must give a different message
        // from the Missing case above.
        QFile::setPermissions(home() + "ORVO.INI", QFile::WriteOwner);
    }
    EXPECT_THROW(Tdm d, ProgramaFinalizado);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].texto.contains(QString::fromUtf8("Não foi possível ler"))) << qPrintable(messages[0].texto);
}

// ---------------------------------------------------------------- transactions

TEST_F(DataFixture, OtherYearConnectionLeavesTheMainTransactionOpen)
{
    createDatabase(2025);
    createDatabase(2024);
    writeLocalIni(2025);
    Tdm d;
    d.Conexao.startTransaction();
    // Leaves uncommitted work in the main transaction, which connecting and disconnecting the
    // other year must not end.
    d.Conexao.execSql("INSERT INTO VERSAO (NROSCRIPT) VALUES (1)");

    d.ConexaoAnt.setParam("Database", dataFolder() + "ARQ2024/ORVO2024.FDB");
    d.ConexaoAnt.connect();
    EXPECT_TRUE(d.ConexaoAnt.connected());
    EXPECT_TRUE(d.Conexao.inTransaction());
    d.ConexaoAnt.disconnect();
    EXPECT_TRUE(d.Conexao.inTransaction());
    d.Conexao.rollback();
}

TEST_F(DataFixture, TransactionsAreReadCommitted)
{
    createDatabase(2025);
    writeLocalIni(2025);
    Tdm d;
    d.Conexao.startTransaction();
    // Runs inside the transaction just started, so CURRENT_TRANSACTION picks that transaction's
    // own row.
    const ResultSet rs = d.Conexao.select(
        "SELECT MON$ISOLATION_MODE FROM MON$TRANSACTIONS WHERE MON$TRANSACTION_ID = CURRENT_TRANSACTION");
    ASSERT_EQ(rs.rows.size(), 1u);
    EXPECT_EQ(rs.rows[0][0].toInt64(), 2); // read committed, record version
    d.Conexao.commit();
}

// An attachment that could not take the session's context is not used: the
// connect fails and leaves nothing attached; once the context can be set
// again, the next connect has it.
TEST_F(DataFixture, AnAttachmentWithoutItsContextIsNotKept)
{
    createDatabase(2025);
    writeLocalIni(2025);
    Tdm d;
    // The connection keeps this value and sets it again at each later connect, which is what the
    // last line checks.
    d.Conexao.defineContexto("TESTE", "sete");
    // The same procedure is created twice with another body in place of %1: first one that raises,
    // then one that stores the value.
    const QString procedimento = "CREATE OR ALTER PROCEDURE SET_CONTEXTO (NOME VARCHAR(80), VALOR VARCHAR(1024)) AS "
                                 "BEGIN %1 END";
    // Must come before the procedure, whose body refers to this exception.
    d.Conexao.execSql("CREATE EXCEPTION SEM_CONTEXTO 'sem contexto'");
    d.Conexao.execSql(procedimento.arg("EXCEPTION SEM_CONTEXTO;"));
    d.Conexao.disconnect();

    EXPECT_THROW(d.Conexao.connect(), fbx::Error);
    EXPECT_FALSE(d.Conexao.connected());

    // No context is defined on this connection, so it can attach while the procedure still raises,
    // and repair it.
    Connection outra; // as the data module's account, which owns the procedure
    for (const char* p : {"Database", "User_Name", "Password"})
        outra.setParam(p, d.Conexao.param(p));
    outra.execSql(procedimento.arg("RDB$SET_CONTEXT('USER_SESSION', TRIM(NOME), VALOR);"));
    outra.disconnect();
    d.Conexao.connect();
    EXPECT_EQ(d.Conexao.select("SELECT RDB$GET_CONTEXT('USER_SESSION', 'TESTE') AS V FROM RDB$DATABASE").text(0, "V"), "sete");
}

TEST_F(DataFixture, DisconnectCommitsTheOpenTransaction)
{
    createDatabase(2025);
    writeLocalIni(2025);
    Tdm d;
    d.Conexao.startTransaction();
    d.Conexao.execSql("INSERT INTO VERSAO (NROSCRIPT) VALUES (?)", {fbx::Value(77)});
    d.Conexao.disconnect();
    d.Conexao.connect();
    // Read through a new attachment, so only a committed row counts: 1 if disconnect committed, 0
    // if it rolled back.
    EXPECT_EQ(d.Conexao.select("SELECT COUNT(*) FROM VERSAO WHERE NROSCRIPT = 77").rows[0][0].toInt64(), 1);
}
