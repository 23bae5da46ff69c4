#pragma once
// The HTML-aware message routine every screen uses.
#include "toolkit/Dialogos.h"

namespace orvo {

// A text holding "<" and "</" or "/>", asked with the OK button alone, goes
// to the HTML box; every other text to the standard dialog (default caption).
void Mensagem(const QString& texto, TMsgDlgType tipo, TMsgDlgButtons botoes);

// True when Mensagem sends that text with those buttons to the HTML box.
bool usaCaixaHtml(const QString& texto, TMsgDlgButtons botoes);

// A text from outside (an exception's, the database's, a service's) to put
// into a Mensagem: unchanged when Mensagem would show it as plain text;
// otherwise escaped, its line breaks as <br/>, so that the HTML box shows it
// exactly as it reads instead of as markup.
QString textoExterno(const QString& texto);

} // namespace orvo
