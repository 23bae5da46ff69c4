#pragma once
// The wait window, as the data layer asks for it; the interface installs the
// window. Without it nothing is shown.
#include <QElapsedTimer>
#include <QString>
#include <functional>

namespace orvo {

using JanelaEspera = std::function<void(bool visivel, const QString& titulo, int parte, int total)>;
JanelaEspera definirJanelaEspera(JanelaEspera janela);
void mostraEspera(bool visivel, const QString& titulo, int parte, int total);
// Whether the wait window is up (as mostraEspera last left it).
bool esperaVisivel();
// Whether the caller runs on the application's main thread.
bool naLinhaPrincipal();

// Long work on the main thread calls avanca() as it goes: at most once per
// interval it lets the program paint and run its timers (user input waits
// for the end of the work) and, while the wait window is up, moves its
// progress to parte of total under the same title. Elsewhere it does nothing.
class PassoEspera {
public:
    explicit PassoEspera(qint64 total = 0);
    void avanca(qint64 parte);

private:
    QElapsedTimer relogio_;
    qint64 total_;
};
// Milliseconds between two steps (40 by default); returns the previous value.
int definirIntervaloEspera(int ms);
int intervaloEspera();

} // namespace orvo
