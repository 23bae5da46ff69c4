#include "data/Espera.h"

#include <utility>

namespace orvo {
namespace {
JanelaEspera g_janela;
}

JanelaEspera definirJanelaEspera(JanelaEspera janela)
{
    std::swap(g_janela, janela);
    return janela;
}

void mostraEspera(bool visivel, const QString& titulo, int parte, int total)
{
    if (!g_janela)
        return;
    try {
        g_janela(visivel, titulo, parte, total);
    } catch (...) {
        // The wait window never stops the work it reports on.
    }
}

} // namespace orvo
