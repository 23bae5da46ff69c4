/*
 * Runs pending events with user input held back, counts nested runs and waits for another thread,
 * and keeps the stop request that interrompeSePedido turns into an exception.
 */
#include "data/EventosPendentes.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <atomic>

namespace orvo {
namespace {
int g_profundidade = 0; // main thread only
int g_esperas = 0;      // likewise
std::atomic<bool> g_paradaPedida{false};
} // namespace

void processaEventosPendentes()
{
    // A counter and not a flag, since a handler may run events again: the end of the inner run
    // must not make bombeandoEventos false for the outer one.
    struct Profundidade {
        Profundidade() { ++g_profundidade; }
        ~Profundidade() { --g_profundidade; }
    } guarda;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool bombeandoEventos()
{
    return g_profundidade > 0;
}

EsperaPorOutraThread::EsperaPorOutraThread()
{
    ++g_esperas;
}

EsperaPorOutraThread::~EsperaPorOutraThread()
{
    --g_esperas;
}

int esperasPorOutraThread()
{
    return g_esperas;
}

void definirParadaPedida(bool pedida)
{
    g_paradaPedida = pedida;
}

bool paradaPedida()
{
    return g_paradaPedida;
}

TrabalhoInterrompido::TrabalhoInterrompido()
    : std::runtime_error("O trabalho foi interrompido pelo encerramento do programa.")
{
}

void interrompeSePedido()
{
    if (paradaPedida())
        throw TrabalhoInterrompido();
}

} // namespace orvo
