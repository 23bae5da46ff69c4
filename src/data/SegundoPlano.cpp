#include "data/SegundoPlano.h"

#include "data/Espera.h"
#include "data/EventosPendentes.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace orvo {
namespace {

// Short enough that no wait between two paints comes near 100 ms.
constexpr std::chrono::milliseconds kVolta{10};

// Set on the worker while it runs the main thread's work.
thread_local bool t_porContaDaPrincipal = false;

// One work handed to the worker, and how it ended.
struct Encomenda {
    const std::function<void()>* trabalho = nullptr;
    bool pronto = false;
    std::exception_ptr erro;
};

// The thread that runs such work, one at a time and in the order handed
// over: one started while another runs (from an event handled meanwhile)
// waits for it, never beside it on the same connection. It lives as long
// as the program, so a short read costs no thread of its own.
class Trabalhador {
public:
    Trabalhador() : thread_([this] { executa(); }) {}
    ~Trabalhador()
    {
        {
            const std::lock_guard<std::mutex> l(m_);
            fim_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }

    void entrega(Encomenda& e)
    {
        {
            const std::lock_guard<std::mutex> l(m_);
            fila_.push_back(&e);
        }
        cv_.notify_all();
    }

    // Waits up to limite for e to end; true when it has.
    bool espera(Encomenda& e, std::chrono::milliseconds limite)
    {
        std::unique_lock<std::mutex> l(m_);
        return cv_.wait_for(l, limite, [&] { return e.pronto; });
    }

private:
    void executa()
    {
        std::unique_lock<std::mutex> l(m_);
        for (;;) {
            cv_.wait(l, [this] { return fim_ || !fila_.empty(); });
            if (fila_.empty())
                return;
            Encomenda* e = fila_.front();
            fila_.pop_front();
            l.unlock();
            std::exception_ptr erro;
            t_porContaDaPrincipal = true;
            try {
                (*e->trabalho)();
            } catch (...) {
                erro = std::current_exception();
            }
            t_porContaDaPrincipal = false;
            l.lock();
            e->erro = erro;
            e->pronto = true;
            cv_.notify_all();
        }
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::deque<Encomenda*> fila_;
    bool fim_ = false;
    std::thread thread_;
};

Trabalhador& trabalhador()
{
    static Trabalhador t;
    return t;
}

} // namespace

bool trabalhoDaLinhaPrincipal()
{
    return t_porContaDaPrincipal || naLinhaPrincipal();
}

namespace {

// Waits for work handed over to end, the main thread's events running
// meanwhile; rethrows what it threw.
void aguardaEncomenda(Encomenda& e, const std::function<void()>& aCadaPasso)
{
    Trabalhador& t = trabalhador();
    // Work that ends within a step of the wait window runs nothing else
    // meanwhile, as work on the main thread would; with steps of no length
    // every work lasts one, and the events run at least once.
    const int passo = intervaloEspera();
    bool pronto = passo > 0 && t.espera(e, std::chrono::milliseconds(passo));
    while (!pronto) {
        try {
            if (aCadaPasso)
                aCadaPasso();
            processaEventosPendentes();
        } catch (...) {
            // The work goes on to its end; what it gives is what counts.
        }
        pronto = t.espera(e, kVolta);
    }
    if (e.erro)
        std::rethrow_exception(e.erro);
}

} // namespace

void emSegundoPlano(const std::function<void()>& trabalho, const std::function<void()>& aCadaPasso)
{
    if (!naLinhaPrincipal()) {
        trabalho();
        return;
    }
    Encomenda e;
    e.trabalho = &trabalho;
    trabalhador().entrega(e);
    aguardaEncomenda(e, aCadaPasso);
}

struct TrabalhoAdiantado::Estado {
    std::function<void()> trabalho;
    Encomenda encomenda;
    bool entregue = false; // to the worker (else it has run here)
    bool aguardado = false;
};

TrabalhoAdiantado::TrabalhoAdiantado(std::function<void()> trabalho) : estado_(std::make_unique<Estado>())
{
    Estado& e = *estado_;
    e.trabalho = std::move(trabalho);
    if (!naLinhaPrincipal()) {
        try {
            e.trabalho();
        } catch (...) {
            e.encomenda.erro = std::current_exception();
        }
        e.encomenda.pronto = true;
        return;
    }
    e.encomenda.trabalho = &e.trabalho;
    e.entregue = true;
    trabalhador().entrega(e.encomenda);
}

TrabalhoAdiantado::~TrabalhoAdiantado()
{
    if (estado_->entregue && !estado_->aguardado)
        while (!trabalhador().espera(estado_->encomenda, std::chrono::hours(1))) {
        }
}

void TrabalhoAdiantado::aguarda(const std::function<void()>& aCadaPasso)
{
    Estado& e = *estado_;
    e.aguardado = true;
    if (e.entregue) {
        aguardaEncomenda(e.encomenda, aCadaPasso);
        return;
    }
    if (e.encomenda.erro)
        std::rethrow_exception(e.encomenda.erro);
}

} // namespace orvo
