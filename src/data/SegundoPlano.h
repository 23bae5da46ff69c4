#pragma once
// Database work that blocks in one call for a while (the sort or the count
// a statement needs before its first row, a commit waiting for the disk, a
// long document written to its blob) runs on a thread of its own while the
// main thread paints and runs its timers; the operator's input waits until
// the work is done, as it does for long work on the main thread (see
// EventosPendentes.h). Nothing else uses the connection meanwhile: input is
// held back and the program's timers never touch the database.
#include <functional>

namespace orvo {

// Runs trabalho and returns when it has finished, rethrowing what it threw.
// On the main thread of an application it runs on a worker thread; once it
// has lasted a step of the wait window (see Espera.h), the main thread's
// pending events run every few milliseconds and aCadaPasso (when given)
// with them. Elsewhere it runs right here.
void emSegundoPlano(const std::function<void()>& trabalho, const std::function<void()>& aCadaPasso = {});

// True on the application's main thread, and on the worker while it runs
// work the main thread handed over (the main thread waits for it meanwhile).
bool trabalhoDaLinhaPrincipal();

} // namespace orvo
