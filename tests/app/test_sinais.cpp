// SIGTERM, SIGINT and SIGHUP end the program through its normal path, with
// the embedded engine's attachment alive to the end.
#include "data/DataFixture.h"

#include "LoopbackHttps.h"
#include "app/shell/Sinais.h"
#include "data/BaseDados.h"
#include "data/EventosPendentes.h"
#include "net/Http.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <csignal>
#include <future>
#include <optional>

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
    for (int sinal : {SIGTERM, SIGINT, SIGHUP}) {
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

namespace {

// A handler of someone else's (the engine's, the process's default).
int g_doOutro = 0;
void outroTratador(int sinal)
{
    g_doOutro = sinal;
}

} // namespace

// A signal that comes before the end is set up (the program's first
// moments) is kept by the handlers installed at the start, and that end
// then makes it.
TEST_F(SinaisTest, ASignalBeforeTheEndIsSetUpIsKeptForIt)
{
    encerramento.reset();
    // What the process would do with the signal otherwise.
    struct sigaction doProcesso {};
    struct sigaction outro {};
    outro.sa_handler = outroTratador;
    sigemptyset(&outro.sa_mask);
    ::sigaction(SIGTERM, &outro, &doProcesso);
    g_doOutro = 0;
    antecipaSinais();
    std::raise(SIGTERM);
    EXPECT_EQ(g_doOutro, 0);
    encerramento = std::make_unique<EncerramentoPorSinal>();
    QTRY_VERIFY_WITH_TIMEOUT(!principal.isVisible(), 2000);
    EXPECT_EQ(encerramento->sinal(), SIGTERM);
    EXPECT_TRUE(paradaPedida());
    EXPECT_TRUE(d->Conexao.connected());
    encerramento.reset();
    ::sigaction(SIGTERM, &doProcesso, nullptr);
    encerramento = std::make_unique<EncerramentoPorSinal>();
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

namespace {

// A service that keeps every transfer waiting: the answer to "/retida"
// held, the one to "/gotas" sent a byte at a time without end.
class ServicoQueNaoTermina : public orvo::test::HttpsHandler {
public:
    void handle(const orvo::test::ServerRequest& rq, orvo::test::ServerResponse& rs) override
    {
        rs.json(200, R"({"ok":true})");
        if (rq.path == "/gotas") {
            rs.trickleMs = 20;
            rs.streamBytes = uint64_t(1) << 40;
        } else {
            rs.delayMs = 10 * 60 * 1000; // ends when the server stops
        }
        ++chegadas;
    }
    std::atomic<int> chegadas{0};
};

std::optional<net::HttpError::Kind> falhaDe(const net::HttpRequest& r)
{
    try {
        net::perform(r);
    } catch (const net::HttpError& e) {
        return e.kind();
    }
    return std::nullopt;
}

} // namespace

// The signal comes while a screen waits for a service's held answer and a
// worker thread for one that trickles in: both transfers end at once as
// cancelled, the screen closes only after its transfer has ended, and no
// transfer may begin until only the main window is left to close (its
// close sends the session's end).
TEST_F(SinaisTest, TransfersInFlightEndAndTheScreenClosesAfterThem)
{
    ServicoQueNaoTermina servico;
    orvo::test::LoopbackHttpsServer servidor(orvo::test::TestCa::shared(), servico);
    const auto pedido = [&](const char* caminho) {
        net::HttpRequest r;
        r.url = QString::fromStdString(servidor.baseUrl() + caminho);
        r.extraCaFile = QString::fromStdString(orvo::test::TestCa::shared().caFile());
        r.totalTimeoutMs = 60 * 1000; // a stop that fails ends as a timeout
        r.idleTimeoutMs = 2000;
        return r;
    };
    std::future<std::optional<net::HttpError::Kind>> noTrabalhador;
    std::optional<net::HttpError::Kind> naTela;
    bool terminouAntesDoFecho = false, paradasNoFecho = false;
    QDialog tela(&principal);
    QTimer sinal;
    sinal.setInterval(5);
    QObject::connect(&sinal, &QTimer::timeout, [&] {
        if (servico.chegadas == 2) {
            sinal.stop();
            std::raise(SIGTERM);
        }
    });
    QTimer::singleShot(0, &tela, [&] {
        noTrabalhador = std::async(std::launch::async, [&] { return falhaDe(pedido("gotas")); });
        sinal.start();
        naTela = falhaDe(pedido("retida"));
    });
    QObject::connect(&tela, &QDialog::finished, [&] {
        terminouAntesDoFecho = naTela.has_value();
        paradasNoFecho = net::transfersStopped();
    });
    tela.exec();
    ASSERT_EQ(noTrabalhador.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(noTrabalhador.get(), std::optional(net::HttpError::Kind::Cancelled));
    EXPECT_EQ(naTela, std::optional(net::HttpError::Kind::Cancelled));
    EXPECT_TRUE(terminouAntesDoFecho) << "the screen closed while its transfer waited";
    EXPECT_TRUE(paradasNoFecho);
    QTRY_VERIFY_WITH_TIMEOUT(!principal.isVisible(), 60000);
    EXPECT_FALSE(net::transfersStopped());
    EXPECT_EQ(servico.chegadas, 2);
    EXPECT_GT(contagemDeTabelas(), 0);
}

// A box shown while the main thread waits for another thread's work (the
// start-up's creation of the integration object) closes at the stop, even
// though the main loop has not started; the main window waits for that
// work to end, then closes.
TEST_F(SinaisTest, ABoxInAWaitForAnotherThreadClosesAndTheWindowsWaitForTheWork)
{
    QEventLoop espera;
    std::optional<EsperaPorOutraThread> porOutraThread(std::in_place);
    bool caixaFechada = false, principalNaEspera = false;
    QTimer::singleShot(0, &espera, [&] {
        QMessageBox caixa(QMessageBox::Critical, "Erro", "FALHA", QMessageBox::Ok);
        QTimer::singleShot(0, &caixa, [] { std::raise(SIGTERM); });
        QTimer guarda; // a stop that cannot close it fails instead of hanging
        guarda.setSingleShot(true);
        QObject::connect(&guarda, &QTimer::timeout, &caixa, &QDialog::reject);
        guarda.start(60000);
        caixa.exec();
        caixaFechada = guarda.isActive();
        // The work goes on a while after the box: the end waits for it.
        QTimer::singleShot(300, &espera, [&] {
            principalNaEspera = principal.isVisible();
            espera.quit();
        });
    });
    espera.exec();
    EXPECT_TRUE(caixaFechada) << "the stop did not close the box";
    EXPECT_TRUE(principalNaEspera);
    porOutraThread.reset(); // the work is over
    QTRY_VERIFY(!principal.isVisible());
}

// The stop lasts as long as its handler: once the handler is gone, work
// and transfers may begin again (a later session in the same process, the
// tests'), and the signals are handled as before it.
TEST_F(SinaisTest, TheStopEndsWithItsHandler)
{
    constexpr int sinais[] = {SIGTERM, SIGINT, SIGHUP};
    encerramento.reset();
    struct sigaction antes[std::size(sinais)];
    for (size_t i = 0; i < std::size(sinais); ++i)
        ::sigaction(sinais[i], nullptr, &antes[i]);
    encerramento = std::make_unique<EncerramentoPorSinal>();
    std::raise(SIGHUP);
    // Work in progress holds the end back, so the stop is still on.
    for (int i = 0; i < 1000 && encerramento->sinal() == 0; ++i)
        processaEventosPendentes();
    ASSERT_EQ(encerramento->sinal(), SIGHUP);
    EXPECT_TRUE(paradaPedida());
    EXPECT_TRUE(net::transfersStopped());
    EXPECT_TRUE(principal.isVisible());

    encerramento.reset();
    EXPECT_FALSE(paradaPedida());
    EXPECT_FALSE(net::transfersStopped());
    for (size_t i = 0; i < std::size(sinais); ++i) {
        struct sigaction agora {};
        ::sigaction(sinais[i], nullptr, &agora);
        EXPECT_EQ(agora.sa_handler, antes[i].sa_handler) << sinais[i];
    }
    encerramento = std::make_unique<EncerramentoPorSinal>();
}

// The database engine installs its own handlers at its first attachment,
// over ours: put back, ours take the signal, and the engine's are what the
// end restores.
TEST_F(SinaisTest, HandlersPutBackOverTheEnginesTakeTheSignalAndLeaveTheEnginesBehind)
{
    encerramento.reset();
    struct sigaction doProcesso {};
    ::sigaction(SIGTERM, nullptr, &doProcesso);
    encerramento = std::make_unique<EncerramentoPorSinal>();
    struct sigaction outro {};
    outro.sa_handler = outroTratador;
    sigemptyset(&outro.sa_mask);
    ::sigaction(SIGTERM, &outro, nullptr); // what the engine's first attachment does
    encerramento->reinstala();
    std::raise(SIGTERM);
    QTRY_VERIFY(!principal.isVisible());
    EXPECT_EQ(g_doOutro, 0);
    EXPECT_EQ(encerramento->sinal(), SIGTERM);

    encerramento.reset();
    struct sigaction agora {};
    ::sigaction(SIGTERM, &doProcesso, &agora);
    EXPECT_EQ(agora.sa_handler, &outroTratador);
    encerramento = std::make_unique<EncerramentoPorSinal>();
}
