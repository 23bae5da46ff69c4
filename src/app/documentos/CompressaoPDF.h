#pragma once
// PDF compression: rewrites a PDF through Ghostscript's pdfwrite device in
// this process, with image downsampling.
#include <QString>
#include <QStringList>

namespace orvo {

class TCompressaoPDF {
public:
    TCompressaoPDF() = default;

    QString fInput;  // the PDF to compress
    QString fOutput; // the file to write
    int fResolutionColor = 200; // dots per inch of colour images
    int fResolutionGray = 200;
    int fResolutionMono = 200;
    QString fDetectDuplicateImages = QStringLiteral("true");

    // The library's arguments after the program name, in their order.
    QStringList argumentos() const;

    // Runs one conversion; true on success. A failure raises "Erro
    // Instanciar. Código: n" or "Erro converter.Código: n" with the
    // library's code, after the partial output has been removed. The
    // library's instance is released on every path, and one conversion at
    // a time runs in the process.
    bool Executar();
};

} // namespace orvo
