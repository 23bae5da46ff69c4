/*
 * Draws a turning ring of dots: a timer moves passo_ on by one dot every 100 ms and requests a
 * repaint, and paintEvent redraws the ring from forma_ and passo_.
 */
#include "toolkit/AnelGiratorio.h"

#include <QPainter>
#include <QTimer>

namespace orvo {

AnelGiratorio::AnelGiratorio(QWidget* parent, const QString& nome, const Forma& forma)
    : QWidget(parent), forma_(forma)
{
    setObjectName(nome);
    setFixedSize(48, 48);
    auto* t = new QTimer(this);
    t->setInterval(100);
    connect(t, &QTimer::timeout, this, [this] {
        passo_ = (passo_ + 1) % forma_.pontos;
        update();
    });
    t->start();
}

void AnelGiratorio::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(24, 24);
    p.setPen(Qt::NoPen);
    const int n = forma_.pontos;
    for (int k = 0; k < n; ++k) {
        QColor c = forma_.cor;
        // Adding n keeps the remainder from going negative. With 8 dots and a fade of 28, alpha
        // runs from 255 down to 59.
        c.setAlpha(255 - ((k - passo_ + n) % n) * forma_.esmaecer);
        p.setBrush(c);
        p.drawEllipse(QPointF(0, -forma_.raio), forma_.tamanho, forma_.tamanho);
        p.rotate(360.0 / n);
    }
}

} // namespace orvo
