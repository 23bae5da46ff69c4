#include "data/EventosPendentes.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace orvo {
namespace {
int g_profundidade = 0; // main thread only
}

void processaEventosPendentes()
{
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

} // namespace orvo
