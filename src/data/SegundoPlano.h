#pragma once
// Database work that blocks in one call for a while (the sort or the count
// a statement needs before its first row, a commit waiting for the disk, a
// long document written to its blob) runs on a thread of its own while the
// main thread paints and runs its timers; the operator's input waits until
// the work is done, as it does for long work on the main thread (see
// EventosPendentes.h). Nothing else uses the connection meanwhile: input is
// held back and the program's timers never touch the database.
#include <functional>
#include <memory>

namespace orvo {

// Runs trabalho and returns when it has finished, rethrowing what it threw.
// On the main thread of an application it runs on a worker thread; once it
// has lasted a step of the wait window (see Espera.h), the main thread's
// pending events run every few milliseconds and aCadaPasso (when given)
// with them. Elsewhere it runs right here.
void emSegundoPlano(const std::function<void()>& trabalho, const std::function<void()>& aCadaPasso = {});

// Work handed to the worker at once and waited for later, so that the main
// thread goes on meanwhile (it builds and paints a window while the
// window's list is read). What the work uses is the work's until it is
// waited for: the main thread touches none of it meanwhile, and any other
// such work waits behind it on the worker. Off the main thread it runs
// right here, in the constructor.
class TrabalhoAdiantado {
public:
    explicit TrabalhoAdiantado(std::function<void()> trabalho);
    // Waits for the work (without running events) when nobody did.
    ~TrabalhoAdiantado();
    TrabalhoAdiantado(const TrabalhoAdiantado&) = delete;
    TrabalhoAdiantado& operator=(const TrabalhoAdiantado&) = delete;

    // Returns once the work has finished, as emSegundoPlano does (the
    // events and aCadaPasso run while it lasts), rethrowing what it threw.
    void aguarda(const std::function<void()>& aCadaPasso = {});

    struct Estado;

private:
    std::unique_ptr<Estado> estado_;
};

// True on the application's main thread, and on the worker while it runs
// work the main thread handed over (the main thread waits for it meanwhile).
bool trabalhoDaLinhaPrincipal();

} // namespace orvo
