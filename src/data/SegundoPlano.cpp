#include "data/SegundoPlano.h"

#include "data/Espera.h"
#include "data/EventosPendentes.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace orvo {
namespace {

// Short enough that no wait between two paints comes near 100 ms.
constexpr std::chrono::milliseconds kVolta{10};

// One such work at a time: one started while another runs (from an event
// handled meanwhile) waits for it on its own thread, never beside it on the
// same connection.
std::mutex g_umDeCadaVez;

// When the main thread last ran its events here: work that follows other
// such work waits only what is left of the step.
std::chrono::steady_clock::time_point g_ultimaVolta;

bool naLinhaPrincipal()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

void emSegundoPlano(const std::function<void()>& trabalho, const std::function<void()>& aCadaPasso)
{
    if (!naLinhaPrincipal()) {
        trabalho();
        return;
    }
    std::mutex m;
    std::condition_variable cv;
    bool pronto = false;
    std::exception_ptr erro;
    std::thread t([&] {
        try {
            const std::lock_guard<std::mutex> vez(g_umDeCadaVez);
            trabalho();
        } catch (...) {
            erro = std::current_exception();
        }
        const std::lock_guard<std::mutex> l(m);
        pronto = true;
        cv.notify_one();
    });
    std::unique_lock<std::mutex> l(m);
    // Work that ends within a step of the wait window runs nothing else
    // meanwhile, as work on the main thread would.
    const auto passo = std::chrono::milliseconds(intervaloEspera());
    const auto desdeAUltima = std::chrono::steady_clock::now() - g_ultimaVolta;
    cv.wait_for(l, desdeAUltima < passo ? passo - desdeAUltima : passo, [&] { return pronto; });
    while (!pronto) {
        l.unlock();
        try {
            if (aCadaPasso)
                aCadaPasso();
            processaEventosPendentes();
            g_ultimaVolta = std::chrono::steady_clock::now();
        } catch (...) {
            // The work goes on to its end; what it gives is what counts.
        }
        l.lock();
        cv.wait_for(l, kVolta, [&] { return pronto; });
    }
    l.unlock();
    t.join();
    if (erro)
        std::rethrow_exception(erro);
}

} // namespace orvo
