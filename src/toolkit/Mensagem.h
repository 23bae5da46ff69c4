#pragma once
// The HTML-aware message routine every screen uses.
#include "toolkit/Dialogos.h"

namespace orvo {

// A text holding "<" and "</" or "/>", asked with the OK button alone, goes
// to the HTML box; every other text to the standard dialog (default caption).
void Mensagem(const QString& texto, TMsgDlgType tipo, TMsgDlgButtons botoes);

// True when Mensagem sends that text with those buttons to the HTML box.
bool usaCaixaHtml(const QString& texto, TMsgDlgButtons botoes);

} // namespace orvo
