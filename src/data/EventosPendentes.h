#pragma once
// Long work that keeps the main thread lets pending events run so that the
// windows paint; the operator's input waits until the work is done, so
// nothing can be clicked again or closed half way.
//
// When the program is asked to end (SIGTERM, SIGINT, SIGHUP) while such
// work runs, the work stops at its next row boundary: every row it finished
// is committed, the row it was about to start is not begun, and it shows no
// box, so that the program can end right after.
#include <stdexcept>

namespace orvo {

// Runs the pending events except the operator's input (keys, mouse, touch).
void processaEventosPendentes();

// True while processaEventosPendentes runs further up the stack: whatever
// runs now runs in the middle of the caller's work.
bool bombeandoEventos();

// The main thread waits in an event loop of its own for work on another
// thread (the start-up's creation of the integration object): a box shown
// meanwhile is the wait's, not the work's, and the end may close it; the
// windows close only once the work is over. Main thread only.
class EsperaPorOutraThread {
public:
    EsperaPorOutraThread();
    ~EsperaPorOutraThread();
    EsperaPorOutraThread(const EsperaPorOutraThread&) = delete;
    EsperaPorOutraThread& operator=(const EsperaPorOutraThread&) = delete;
};
int esperasPorOutraThread();

// The end of the program was asked for; long work stops at its next row.
void definirParadaPedida(bool pedida);
bool paradaPedida();

// What long work raises at a row boundary once the end was asked for.
class TrabalhoInterrompido : public std::runtime_error {
public:
    TrabalhoInterrompido();
};

// At a row boundary: raises TrabalhoInterrompido when the end was asked for.
void interrompeSePedido();

} // namespace orvo
