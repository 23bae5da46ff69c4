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
    cv.wait_for(l, std::chrono::milliseconds(intervaloEspera()), [&] { return pronto; });
    while (!pronto) {
        l.unlock();
        try {
            if (aCadaPasso)
                aCadaPasso();
            processaEventosPendentes();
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
