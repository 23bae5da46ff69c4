#pragma once
// The button of an edit with a pop-up (calendar, calculator): a square
// inside the right end of the edit's frame, the text area ending two pixels
// before it while it shows.
#include <QAbstractButton>
#include <QLineEdit>
#include <QStyle>

namespace orvo {

inline void posicionaBotaoNaEdicao(QLineEdit* edit, QAbstractButton* botao, bool visivel, int margemIcone)
{
    const int quadro = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit);
    const int lado = qMax(0, edit->height() - 2 * quadro);
    botao->setGeometry(edit->width() - quadro - lado, quadro, lado, lado);
    const int icone = qMax(0, lado - 2 * margemIcone);
    botao->setIconSize(QSize(icone, icone));
    edit->setTextMargins(0, 0, visivel ? lado + 2 : 0, 0);
}

} // namespace orvo
