#pragma once
// Long work that keeps the main thread lets pending events run so that the
// windows paint; the operator's input waits until the work is done, so
// nothing can be clicked again or closed half way.
namespace orvo {

// Runs the pending events except the operator's input (keys, mouse, touch).
void processaEventosPendentes();

// True while processaEventosPendentes runs further up the stack: whatever
// runs now runs in the middle of the caller's work.
bool bombeandoEventos();

} // namespace orvo
