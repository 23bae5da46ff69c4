#pragma once
// Which of the program's modal boxes are up, for work that must wait until
// the operator has read them (the exception handler's reconnection after a
// screen's own error box). The interface's boxes hold a CaixaAberta around
// their modal loop; the tests' scripted boxes never do. Main thread only.
#include <functional>

namespace orvo {

class CaixaAberta {
public:
    CaixaAberta();
    ~CaixaAberta(); // the last box to close queues what waited for the boxes
    CaixaAberta(const CaixaAberta&) = delete;
    CaixaAberta& operator=(const CaixaAberta&) = delete;
};

bool haCaixaAberta();

// Queues f on the main thread: at once when no box is up, else when the
// last one closes.
void aposAsCaixas(std::function<void()> f);

} // namespace orvo
