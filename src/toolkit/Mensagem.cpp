#include "toolkit/Mensagem.h"

namespace orvo {

bool usaCaixaHtml(const QString& texto, TMsgDlgButtons botoes)
{
    return texto.contains(QLatin1Char('<')) && botoes == TMsgDlgButtons(mbOK)
           && (texto.contains(QStringLiteral("</")) || texto.contains(QStringLiteral("/>")));
}

void Mensagem(const QString& texto, TMsgDlgType tipo, TMsgDlgButtons botoes)
{
    if (usaCaixaHtml(texto, botoes))
        dialogos().mensagemHtml(texto, tipo);
    else
        dialogos().mensagemPadrao(texto, tipo, botoes);
}

} // namespace orvo
