#pragma once
// PDFs made for the tests.
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>

// A PDF of some pages of text.
inline QByteArray pdfDePaginas(int paginas)
{
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    QPdfWriter w(&b);
    QPainter p(&w);
    for (int i = 0; i < paginas; ++i) {
        if (i > 0)
            w.newPage();
        p.drawText(QPoint(200, 200), QStringLiteral("Página %1").arg(i + 1));
    }
    p.end();
    return bytes;
}

// A PDF of paginas pages, each holding an image of its own of lado x lado
// pixels of noise, which hardly compresses: the writer keeps about a byte
// a pixel (1650 x 1650 on two pages: 6 MB).
inline QByteArray pdfComImagem(int lado, int paginas = 1)
{
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    QPdfWriter w(&b);
    w.setResolution(300);
    QPainter p(&w);
    QImage imagem(lado, lado, QImage::Format_RGB32);
    for (int i = 0; i < paginas; ++i) {
        QRandomGenerator aleatorio(42 + i);
        for (int y = 0; y < lado; ++y) {
            auto* linha = reinterpret_cast<QRgb*>(imagem.scanLine(y));
            for (int x = 0; x < lado; ++x)
                linha[x] = aleatorio.generate() | 0xff000000u;
        }
        if (i > 0)
            w.newPage();
        p.drawImage(QRect(0, 0, lado, lado), imagem);
    }
    p.end();
    return bytes;
}
