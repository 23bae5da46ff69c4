// A lost server connection, end to end: the data module connected through a
// Firebird server of the test's own, the server stopped and started again
// under it, and the exception handler reopening the connection.
#include "DataFixture.h"

#include "data/AppException.h"
#include "data/BaseDados.h"
#include "db/LoopbackServer.h"

#include <QTemporaryDir>

using namespace orvo;

namespace {
QString u8(const char* s) { return QString::fromUtf8(s); }
} // namespace

class ReconexaoServidor : public DataFixture {
protected:
    void SetUp() override
    {
        DataFixture::SetUp();
        ASSERT_TRUE(pastaServidor_.isValid());
        ASSERT_NO_THROW(servidor_.start(pastaServidor_.path().toStdString()));
        createDatabase(2025);
        writeIni({{"Ano", "2025"},
                  {"Servidor", servidor_.host() + "/" + std::to_string(servidor_.port())},
                  {"SO_Servidor", "LINUX"},
                  {"Caminho_Base_Dados", dataFolder().toStdString()},
                  {"Diretorio_Servidor", dataFolder().toStdString()}});
        Configuracao c;
        c.usuarioBanco = QString::fromStdString(servidor_.user());
        c.senhaBanco = QString::fromStdString(servidor_.password());
        definirConfiguracao(c);
    }
    void TearDown() override
    {
        servidor_.stop();
        DataFixture::TearDown();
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
    EXPECT_TRUE(messages[0].texto.startsWith(u8("FALHA DE CONEXÃO. TENTE NOVAMENTE!!Error ")))
        << qPrintable(messages[0].texto);
    EXPECT_EQ(messages[1].texto, u8("Base de Dados do sistema não encontrada !!! TENTE NOVAMENTE!!!"));
    EXPECT_EQ(messages[1].titulo, u8("Falha de conexão"));
    EXPECT_EQ(messages[2].texto, u8("FALHA DE CONEXÃO. TENTE NOVAMENTE!!Unable to complete network request to host "
                                    "\"127.0.0.1\".\nFailed to establish a connection."));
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
