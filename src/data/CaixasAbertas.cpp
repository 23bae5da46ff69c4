/*
 * Counts the open boxes in g_abertas and parks callbacks in g_esperando until the count returns to
 * zero, then hands them to the event loop.
 */
#include "data/CaixasAbertas.h"

#include <QCoreApplication>
#include <vector>

namespace orvo {
namespace {

int g_abertas = 0;
std::vector<std::function<void()>> g_esperando;

void enfileira(std::function<void()> f)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(f), Qt::QueuedConnection);
    else
        f(); // no event loop to wait for
}

} // namespace

CaixaAberta::CaixaAberta()
{
    ++g_abertas;
}

CaixaAberta::~CaixaAberta()
{
    if (--g_abertas > 0)
        return;
    // Emptied before anything runs: without an event loop f runs inside enfileira and may call
    // aposAsCaixas again.
    std::vector<std::function<void()>> prontos;
    prontos.swap(g_esperando);
    for (auto& f : prontos)
        enfileira(std::move(f));
}

bool haCaixaAberta()
{
    return g_abertas > 0;
}

void aposAsCaixas(std::function<void()> f)
{
    if (g_abertas > 0)
        g_esperando.push_back(std::move(f));
    else
        enfileira(std::move(f));
}

} // namespace orvo
