#pragma once
// A ring of dots turning while it is shown: the wait windows' animation.
#include <QColor>
#include <QWidget>

namespace orvo {

class AnelGiratorio : public QWidget {
public:
    struct Forma {
        int pontos;     // dots around the ring
        QColor cor;     // of the brightest dot
        int esmaecer;   // alpha lost per dot behind it
        qreal raio;     // of the ring
        qreal tamanho;  // radius of a dot
    };
    AnelGiratorio(QWidget* parent, const QString& nome, const Forma& forma);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Forma forma_;
    int passo_ = 0;
};

} // namespace orvo
