#pragma once
// The wait window, as the data layer asks for it; the interface installs the
// window. Without it nothing is shown.
#include <QString>
#include <functional>

namespace orvo {

using JanelaEspera = std::function<void(bool visivel, const QString& titulo, int parte, int total)>;
JanelaEspera definirJanelaEspera(JanelaEspera janela);
void mostraEspera(bool visivel, const QString& titulo, int parte, int total);

} // namespace orvo
