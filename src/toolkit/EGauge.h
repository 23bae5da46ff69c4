#pragma once
// A progress control drawing a value between a minimum and a maximum as a
// row of boxes, a bar or the left part of a picture, optionally with the
// percentage over it. It draws into an off-screen image and copies it to
// the widget in one step, so that frequent updates do not flicker.
#include <QColor>
#include <QImage>
#include <QWidget>

namespace orvo {

class TEvGauge : public QWidget {
    Q_OBJECT
public:
    enum TEvGaugeBevel { bvLowered, bvNone, bvRaised };
    enum TEvGaugeStyle { gsBoxes, gsBar, gsImage };
    enum TBorderStyle { bsNone, bsSingle };
    Q_ENUM(TEvGaugeBevel)
    Q_ENUM(TEvGaugeStyle)
    Q_ENUM(TBorderStyle)

    Q_PROPERTY(bool AutoSize READ autoSize WRITE setAutoSize)
    Q_PROPERTY(TEvGaugeBevel BevelStyle READ bevelStyle WRITE setBevelStyle)
    Q_PROPERTY(TBorderStyle BorderStyle READ borderStyle WRITE setBorderStyle)
    Q_PROPERTY(QColor BoxColor READ boxColor WRITE setBoxColor)
    Q_PROPERTY(int BoxNumber READ boxNumber WRITE setBoxNumber)
    Q_PROPERTY(int BoxSpace READ boxSpace WRITE setBoxSpace)
    Q_PROPERTY(TEvGaugeStyle GaugeStyle READ gaugeStyle WRITE setGaugeStyle)
    Q_PROPERTY(QImage Image READ image WRITE setImage)
    Q_PROPERTY(int Margin READ margin WRITE setMargin)
    Q_PROPERTY(int MaxValue READ maxValue WRITE setMaxValue)
    Q_PROPERTY(int MinValue READ minValue WRITE setMinValue)
    Q_PROPERTY(int Progress READ progress WRITE setProgress)
    Q_PROPERTY(bool ShowPercent READ showPercent WRITE setShowPercent)
    Q_PROPERTY(QColor Color READ color WRITE setColor)
    Q_PROPERTY(QColor FontColor READ fontColor WRITE setFontColor)

    explicit TEvGauge(QWidget* parent = nullptr);

    bool autoSize() const { return autoSize_; }
    TEvGaugeBevel bevelStyle() const { return bevel_; }
    TBorderStyle borderStyle() const { return border_; }
    QColor boxColor() const { return boxColor_; }
    int boxNumber() const { return boxNumber_; }
    int boxSpace() const { return boxSpace_; }
    TEvGaugeStyle gaugeStyle() const { return style_; }
    QImage image() const { return image_; }
    int margin() const { return margin_; }
    int maxValue() const { return max_; }
    int minValue() const { return min_; }
    int progress() const { return progress_; }
    bool showPercent() const { return showPercent_; }
    // The background (the button-face colour by default).
    QColor color() const { return color_; }
    // The percentage's colour (white by default); the widget's font writes it.
    QColor fontColor() const { return fontColor_; }

    void setAutoSize(bool v);
    void setBevelStyle(TEvGaugeBevel v);
    void setBorderStyle(TBorderStyle v);
    void setBoxColor(const QColor& v);
    void setBoxNumber(int v); // 2 to 100, others ignored
    void setBoxSpace(int v);  // 1 to 10, others ignored
    void setGaugeStyle(TEvGaugeStyle v);
    void setImage(const QImage& v);
    void setMargin(int v);    // 0 to 9, others ignored
    void setMaxValue(int v);  // ignored unless above MinValue
    void setMinValue(int v);  // ignored unless below MaxValue
    void setProgress(int v);  // clamped to the range; repaints at once
    void setShowPercent(bool v);
    void setColor(const QColor& v);
    void setFontColor(const QColor& v);

    // Progress + delta (clamped), repainted at once.
    void Add(int delta);
    // MinValue and MaxValue through their setters, Progress 0, repainted at once.
    void Initialize(int minimo, int maximo);

    // Frame and margin width on each side.
    int Inset() const;
    // Width of one box for the current client width (rounded up).
    int BoxWidth() const;
    // (Progress - MinValue) / (MaxValue - MinValue).
    double Fraction() const;
    // The percentage written with ShowPercent ("50%").
    QString PercentText() const;

    QSize sizeHint() const override { return {200, 18}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void DrawBorder(QPainter& p);
    void DrawProgress(QPainter& p);
    void geometryChanged();
    void applyAutoSize();

    bool autoSize_ = true;
    TEvGaugeBevel bevel_ = bvLowered;
    TBorderStyle border_ = bsNone;
    QColor boxColor_{0, 0, 128};
    int boxNumber_ = 20;
    int boxSpace_ = 1;
    TEvGaugeStyle style_ = gsBoxes;
    QImage image_;
    int margin_ = 1;
    int max_ = 100;
    int min_ = 0;
    int progress_ = 20;
    bool showPercent_ = false;
    QColor color_;
    QColor fontColor_{Qt::white};
    QImage buffer_;
    bool sizing_ = false;
};

} // namespace orvo
