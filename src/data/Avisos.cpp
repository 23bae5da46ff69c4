/*
 * Routes each message to the single installed handler, or to standard error when there is none.
 */
#include "data/Avisos.h"

#include <cstdio>

namespace orvo {
namespace {
TratadorAvisos g_tratador;
}

TratadorAvisos definirTratadorAvisos(TratadorAvisos tratador)
{
    std::swap(g_tratador, tratador);
    return tratador;
}

void mostraAviso(const QString& texto, const QString& titulo, IconeAviso icone)
{
    if (g_tratador) {
        g_tratador(Aviso{texto, titulo, icone});
        return;
    }
    QString t = texto;
    // A bare carriage return would make a terminal overwrite the line.
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    std::fprintf(stderr, "%s: %s\n", qPrintable(titulo), qPrintable(t));
}

} // namespace orvo
