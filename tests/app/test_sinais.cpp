// SIGTERM and SIGINT end the program through its normal path, with the
// embedded engine's attachment alive to the end.
#include "data/DataFixture.h"

#include "app/shell/Sinais.h"
#include "data/BaseDados.h"
#include "data/EventosPendentes.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <csignal>

using namespace orvo;

namespace {

class SinaisTest : public DataFixture {
protected:
    void SetUp() override
    {
        DataFixture::SetUp();
        createDatabase(2025);
        writeLocalIni(2025);
        d = std::make_unique<Tdm>(); // the engine installs its handlers here
        ASSERT_TRUE(d->Conexao.connected());
        encerramento = std::make_unique<EncerramentoPorSinal>();
        principal.setObjectName("principal");
        principal.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&principal));
    }
    void TearDown() override
    {
        encerramento.reset();
        d.reset();
        DataFixture::TearDown();
    }
    qlonglong contagemDeTabelas()
    {
        return d->Conexao.select("SELECT COUNT(*) FROM RDB$RELATIONS").rows.at(0).at(0).toInt64();
    }

    std::unique_ptr<Tdm> d;
    std::unique_ptr<EncerramentoPorSinal> encerramento;
    QWidget principal;
};

} // namespace

TEST_F(SinaisTest, TheSignalClosesTheWindowsAndTheConnectionStillAnswers)
{
    for (int sinal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sinal);
        encerramento.reset();
        encerramento = std::make_unique<EncerramentoPorSinal>();
        QSignalSpy pedido(encerramento.get(), &EncerramentoPorSinal::encerramentoPedido);
        principal.show();
        std::raise(sinal);
        QTRY_VERIFY(!principal.isVisible());
        EXPECT_EQ(pedido.count(), 1);
        EXPECT_EQ(encerramento->sinal(), sinal);
        EXPECT_GT(contagemDeTabelas(), 0);
        EXPECT_TRUE(d->Conexao.connected());
    }
}

// A modal screen goes first, as the operator would close it; then the main
// window.
TEST_F(SinaisTest, TheOpenScreenClosesFirst)
{
    QDialog tela(&principal);
    tela.setObjectName("tela");
    bool principalVisivel = false;
    QTimer::singleShot(0, [&] { std::raise(SIGTERM); });
    QObject::connect(&tela, &QDialog::finished, [&] { principalVisivel = principal.isVisible(); });
    EXPECT_EQ(tela.exec(), QDialog::Rejected);
    EXPECT_TRUE(principalVisivel);
    QTRY_VERIFY(!principal.isVisible());
}

// Nothing closes in the middle of work: neither while pending events are
// pumped for a wait window nor while a nested loop waits (for a service's
// answer, say).
TEST_F(SinaisTest, WorkInProgressHoldsTheEndBack)
{
    std::raise(SIGTERM);
    for (int i = 0; i < 5; ++i)
        processaEventosPendentes();
    EXPECT_TRUE(principal.isVisible());
    EXPECT_EQ(encerramento->sinal(), SIGTERM);

    QEventLoop espera;
    bool visivelNaEspera = false;
    QTimer::singleShot(300, &espera, [&] {
        visivelNaEspera = principal.isVisible();
        espera.quit();
    });
    espera.exec();
    EXPECT_TRUE(visivelNaEspera);
    QTRY_VERIFY(!principal.isVisible());
    EXPECT_GT(contagemDeTabelas(), 0);
}
