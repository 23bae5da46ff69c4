/*
 * Keeps the gauge's settings and paints them as a frame with a progress area inside it. Setters
 * drop unchanged or out-of-range values, then either schedule a repaint or, when the layout is
 * affected, go through geometryChanged, which may first resize the widget to fit whole boxes or
 * the picture. Painting fills the background, draws the frame and copies in the progress image.
 * All of it relies on the minimum staying below the maximum, which the setters enforce.
 */
#include "toolkit/EGauge.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace orvo {
namespace {
// 2.5 gives 2 and 3.5 gives 4 under the default rounding mode.
int arredonda(double x) { return int(std::nearbyint(x)); } // halves to even
} // namespace

TEvGauge::TEvGauge(QWidget* parent) : QWidget(parent)
{
    color_ = palette().color(QPalette::Button);
    // Qt no longer erases the background, so paintEvent must cover the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(200, 18);
}

int TEvGauge::Inset() const
{
    return (bevel_ != bvNone ? 1 : 0) + (border_ == bsSingle ? 1 : 0) + margin_;
}

int TEvGauge::BoxWidth() const
{
    // n boxes have n - 1 gaps. With the defaults at width 200 the inset is 2, leaving 200 - 4 - 19
    // = 177, and 177 / 20 rounds up to 9. A very narrow widget can give zero or less.
    const int livre = width() - 2 * Inset() - boxSpace_ * (boxNumber_ - 1);
    return int(std::ceil(double(livre) / boxNumber_));
}

// The divisor is never zero, because both range setters refuse a minimum that reaches the maximum.
double TEvGauge::Fraction() const { return double(progress_ - min_) / double(max_ - min_); }

QString TEvGauge::PercentText() const
{
    return QString::number(arredonda(Fraction() * 100)) + QLatin1Char('%');
}

// ---------------------------------------------------------------- setters

void TEvGauge::setAutoSize(bool v)
{
    if (v == autoSize_)
        return;
    autoSize_ = v;
    geometryChanged();
}

void TEvGauge::setBevelStyle(TEvGaugeBevel v)
{
    if (v == bevel_)
        return;
    bevel_ = v;
    geometryChanged();
}

void TEvGauge::setBorderStyle(TBorderStyle v)
{
    if (v == border_)
        return;
    border_ = v;
    geometryChanged();
}

void TEvGauge::setBoxColor(const QColor& v)
{
    if (v == boxColor_)
        return;
    boxColor_ = v;
    update();
}

void TEvGauge::setBoxNumber(int v)
{
    if (v == boxNumber_ || v < 2 || v > 100)
        return;
    boxNumber_ = v;
    if (!autoSize_) {
        // Fill the control's width with boxes of the new width.
        const int passo = BoxWidth() + boxSpace_;
        // The count kept may differ from v: at width 200 with inset 2 and spacing 1, asking for 30
        // gives boxes 6 wide, a step of 7 and 196 / 7 = 28 boxes. The test on passo avoids
        // dividing by zero or less when the widget is too narrow.
        if (passo > 0)
            boxNumber_ = std::clamp(int(std::ceil(double(width() - 2 * Inset()) / passo)), 2, 100);
    }
    geometryChanged();
}

void TEvGauge::setBoxSpace(int v)
{
    if (v == boxSpace_ || v < 1 || v > 10)
        return;
    boxSpace_ = v;
    geometryChanged();
}

void TEvGauge::setGaugeStyle(TEvGaugeStyle v)
{
    if (v == style_)
        return;
    style_ = v;
    geometryChanged();
}

void TEvGauge::setImage(const QImage& v)
{
    image_ = v;
    geometryChanged();
}

void TEvGauge::setMargin(int v)
{
    if (v == margin_ || v < 0 || v > 9)
        return;
    margin_ = v;
    geometryChanged();
}

void TEvGauge::setMaxValue(int v)
{
    if (v == max_ || v <= min_)
        return;
    max_ = v;
    // Lowering the maximum to 50 pulls a progress of 80 down to 50.
    progress_ = std::min(progress_, max_);
    update();
}

void TEvGauge::setMinValue(int v)
{
    if (v == min_ || v >= max_)
        return;
    min_ = v;
    progress_ = std::max(progress_, min_);
    update();
}

void TEvGauge::setProgress(int v)
{
    v = std::clamp(v, min_, max_);
    if (v == progress_)
        return;
    progress_ = v;
    const int i = Inset();
    // Only the area inside the frame depends on the progress. repaint() draws before returning, so
    // a caller busy in a loop still shows its advance.
    repaint(QRect(i, i, width() - 2 * i, height() - 2 * i));
}

void TEvGauge::setShowPercent(bool v)
{
    if (v == showPercent_)
        return;
    showPercent_ = v;
    update();
}

void TEvGauge::setColor(const QColor& v)
{
    if (v == color_)
        return;
    color_ = v;
    update();
}

void TEvGauge::setFontColor(const QColor& v)
{
    if (v == fontColor_)
        return;
    fontColor_ = v;
    update();
}

void TEvGauge::Add(int delta)
{
    // The sum is taken in 64 bits so that a large delta cannot overflow; once clamped it fits an
    // int again.
    const qint64 alvo = std::clamp<qint64>(qint64(progress_) + delta, min_, max_);
    setProgress(int(alvo));
    repaint();
}

void TEvGauge::Initialize(int minimo, int maximo)
{
    setMinValue(minimo);
    setMaxValue(maximo);
    // Zero is brought into the range, so a gauge from 10 to 50 starts at 10. The field is set
    // directly because the whole widget is repainted next.
    progress_ = std::clamp(0, min_, max_);
    repaint();
}

// ---------------------------------------------------------------- geometry

void TEvGauge::geometryChanged()
{
    applyAutoSize();
    update();
}

void TEvGauge::applyAutoSize()
{
    // resize() can come back here through resizeEvent; sizing_ stops that recursion.
    if (!autoSize_ || sizing_)
        return;
    sizing_ = true;
    const int i = Inset();
    if (style_ == gsBoxes)
        resize(std::max(0, BoxWidth() * boxNumber_ + 2 * i + boxSpace_ * (boxNumber_ - 1)), height());
    else if (style_ == gsImage && !image_.isNull())
        resize(image_.width() + 2 * i, image_.height() + 2 * i);
    sizing_ = false;
}

void TEvGauge::resizeEvent(QResizeEvent*) { applyAutoSize(); }

// ---------------------------------------------------------------- painting

void TEvGauge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), color_);
    DrawBorder(p);
    DrawProgress(p);
}

void TEvGauge::DrawBorder(QPainter& p)
{
    QRect r = rect();
    if (border_ == bsSingle) {
        p.setPen(palette().color(QPalette::WindowText));
        // A one-pixel pen draws the right and bottom edges one pixel beyond the rectangle, hence
        // the -1.
        p.drawRect(r.adjusted(0, 0, -1, -1));
        r.adjust(1, 1, -1, -1);
    }
    if (bevel_ == bvNone || r.isEmpty())
        return;
    const QColor sombra = palette().color(QPalette::Dark);
    const QColor luz = palette().color(QPalette::Light);
    const QColor topoEsquerda = bevel_ == bvLowered ? sombra : luz;
    const QColor baseDireita = bevel_ == bvLowered ? luz : sombra;
    p.setPen(topoEsquerda);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    // Drawn second, so these lines take the two corners they share with the first pair.
    p.setPen(baseDireita);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

void TEvGauge::DrawProgress(QPainter& p)
{
    const int i = Inset();
    const QSize tamanho(width() - 2 * i, height() - 2 * i);
    if (tamanho.width() <= 0 || tamanho.height() <= 0)
        return;
    if (buffer_.size() != tamanho)
        buffer_ = QImage(tamanho, QImage::Format_ARGB32_Premultiplied);
    // The buffer is reused while the size stays the same, so the previous drawing must be cleared.
    buffer_.fill(color_);
    {
        // The inner block ends this painter before the buffer is copied to the widget.
        QPainter b(&buffer_);
        const double fracao = Fraction();
        if (style_ == gsBoxes) {
            const int largura = BoxWidth();
            // Only whole boxes are drawn: 0.12 of 20 is 2.4, which shows 2.
            const int caixas = arredonda(fracao * boxNumber_);
            for (int k = 0; k < caixas; ++k)
                b.fillRect(k * (largura + boxSpace_), 0, largura, tamanho.height(), boxColor_);
        } else if (style_ == gsBar) {
            b.fillRect(0, 0, arredonda(tamanho.width() * fracao), tamanho.height(), boxColor_);
        } else if (!image_.isNull()) {
            // Source and target are cut by the same fraction, so the picture is uncovered from the
            // left and keeps its scale as progress grows.
            const QRect origem(0, 0, arredonda(image_.width() * fracao), image_.height());
            const QRect destino(0, 0, arredonda(tamanho.width() * fracao), tamanho.height());
            b.drawImage(destino, image_, origem);
        }
        if (showPercent_) {
            b.setFont(font());
            b.setPen(fontColor_);
            b.drawText(QRect(QPoint(0, 0), tamanho), Qt::AlignCenter, PercentText());
        }
    }
    p.drawImage(i, i, buffer_);
}

} // namespace orvo
