/*
 * Keeps the installed wait window callback together with the visibility and title last asked for,
 * and paces long work on the main thread. mostraEspera records that state before it calls the
 * window; PassoEspera::avanca later reuses the title to move the progress, then lets pending
 * events run.
 */
#include "data/Espera.h"

#include "data/EventosPendentes.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <limits>
#include <utility>

namespace orvo {
namespace {
JanelaEspera g_janela;
bool g_visivel = false;
QString g_titulo;
int g_intervalo = 40; // keeps every gap between two paints well under 100 ms

void chamaJanela(bool visivel, const QString& titulo, int parte, int total)
{
    if (!g_janela)
        return;
    try {
        g_janela(visivel, titulo, parte, total);
    } catch (...) {
        // The wait window never stops the work it reports on.
    }
}

int limitado(qint64 n)
{
    // Clamped before the cast: a count above the int range becomes the largest int and a negative
    // one becomes 0, where a bare cast would wrap.
    return int(std::clamp<qint64>(n, 0, std::numeric_limits<int>::max()));
}

} // namespace

JanelaEspera definirJanelaEspera(JanelaEspera janela)
{
    std::swap(g_janela, janela);
    return janela;
}

void mostraEspera(bool visivel, const QString& titulo, int parte, int total)
{
    g_visivel = visivel;
    g_titulo = visivel ? titulo : QString();
    chamaJanela(visivel, titulo, parte, total);
}

bool naLinhaPrincipal()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

bool esperaVisivel()
{
    return g_visivel;
}

int definirIntervaloEspera(int ms)
{
    return std::exchange(g_intervalo, std::max(0, ms));
}

int intervaloEspera()
{
    return g_intervalo;
}

PassoEspera::PassoEspera(qint64 total) : total_(total)
{
    relogio_.start();
}

void PassoEspera::avanca(qint64 parte)
{
    if (relogio_.elapsed() < g_intervalo || !naLinhaPrincipal())
        return;
    if (g_visivel)
        chamaJanela(true, g_titulo, limitado(parte), limitado(std::max(total_, parte)));
    processaEventosPendentes();
    // Restarted only after the events ran, so the time they took does not count towards the next
    // interval.
    relogio_.restart();
}

} // namespace orvo
