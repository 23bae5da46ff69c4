/*
 * Chooses between the HTML box and the standard dialog with one test, usaCaixaHtml, which
 * textoExterno shares so that it escapes just the texts that would be read as markup.
 */
#include "toolkit/Mensagem.h"

#include "toolkit/MessageDlgHTML.h"

namespace orvo {

bool usaCaixaHtml(const QString& texto, TMsgDlgButtons botoes)
{
    return texto.contains(QLatin1Char('<')) && botoes == TMsgDlgButtons(mbOK)
           && (texto.contains(QStringLiteral("</")) || texto.contains(QStringLiteral("/>")));
}

QString textoExterno(const QString& texto)
{
    if (!usaCaixaHtml(texto, mbOK))
        return texto;
    QString html = escapaHtml(texto);
    // The pair goes first; otherwise CR LF would give two breaks.
    html.replace(QStringLiteral("\r\n"), QStringLiteral("<br/>"));
    html.replace(QLatin1Char('\r'), QStringLiteral("<br/>"));
    html.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
    // Escaping removed the tags, so the span supplies the "</" that still sends the text to the
    // HTML box.
    return QStringLiteral("<span>") + html + QStringLiteral("</span>");
}

void Mensagem(const QString& texto, TMsgDlgType tipo, TMsgDlgButtons botoes)
{
    if (usaCaixaHtml(texto, botoes))
        dialogos().mensagemHtml(texto, tipo);
    else
        dialogos().mensagemPadrao(texto, tipo, botoes);
}

} // namespace orvo
