// The synchronisation run through a Firebird server of the test's own: the
// server stopped and started again between two rows.
#include "SincFixture.h"

#include "db/LoopbackServer.h"
#include "support/loopback_firebird.h"

#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QObject>

namespace orvo::test {
namespace {

class SincServidorTest : public SincFixture {
protected:
    // The rows are made in-process; from then on everything, this test's
    // own reads included, goes through the server.
    void pelaRede()
    {
        fechaBases();
        ASSERT_TRUE(pastaServidor_.isValid());
        ASSERT_NO_THROW(servidor_.start(pastaServidor_.path().toStdString()));
        writeServerIni(2025, servidor_);
        settings.usuarioBanco = QString::fromStdString(servidor_.user());
        settings.senhaBanco = QString::fromStdString(servidor_.password());
        definirConfiguracao(settings); // the fixture's own, with the server's account
        banco = QString::fromStdString(servidor_.databaseUrl(dataFolder().toStdString() + "ARQ2025/ORVO2025.FDB"));
        conexao.setParam("Database", banco);
        conexao.setParam("User_Name", QString::fromStdString(servidor_.user()));
        conexao.setParam("Password", QString::fromStdString(servidor_.password()));
        fbx::ConnectParams p;
        p.database = banco.toStdString();
        p.user = servidor_.user();
        p.password = servidor_.password();
        ASSERT_TRUE(quorvane::test::waitUntilAttachWorks(p)) << "the test's server never signed anyone in";
        abreModuloDeDados();
    }
    void TearDown() override
    {
        fechaBases();
        servidor_.stop();
        SincFixture::TearDown();
    }

    fbxtest::LoopbackServer servidor_;
    TdmSincAnexos modulo;
    QLabel atu, cont;
    QProgressBar pb;

private:
    QTemporaryDir pastaServidor_;
};

} // namespace

// The rows done are committed; the server comes back before the next row,
// which the run then sends like the others.
TEST_F(SincServidorTest, ARunWhoseServerRestartsBetweenTwoRowsGoesOnWithTheNext)
{
    // Rows of one contract: the next row's copy is not begun while one ends.
    for (int i = 1; i <= 3; ++i)
        insere(2025, "CONTRATO", i, documento(600 + i), "Contrato", "PDF", "0001/25");
    pelaRede();
    // The progress moves to the second row once the first is done.
    QObject::connect(&pb, &QProgressBar::valueChanged, [this](int linha) {
        if (linha == 2) {
            servidor_.kill();
            servidor_.restart();
        }
    });
    modulo.AbrirDataset(true);
    modulo.MarcarTodas("CONTRATOS", "S");
    modulo.ExcluiAnexos = true;
    EXPECT_TRUE(modulo.SincAnexos(&atu, &cont, &pb, "CONTRATO")) << modulo.MsgErro.toStdString();
    EXPECT_EQ(modulo.resumo().enviados, 3);
    for (int i : {1, 2, 3}) {
        EXPECT_GT(idDe(2025, "CONTRATO", i, "ID_FX_ARQUIVO"), 0) << i;
        EXPECT_TRUE(conteudoDe(2025, "CONTRATO", i).isNull()) << i;
    }
    mostraFila(); // the reconnection the lost link queued finds nothing to do
    EXPECT_TRUE(messages.empty()) << textosDosAvisos().join("\n").toStdString();
    EXPECT_TRUE(d->Conexao.connected());
    EXPECT_FALSE(d->Conexao.perdida());
}

} // namespace orvo::test
