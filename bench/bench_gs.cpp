// Compresses a PDF of about 6 MB (pages of photo-like images) through the
// Ghostscript library in this process, as the acts screen does, and through
// the gs command with the same arguments, and prints the median times side
// by side. The library's time should stay within 1.1 times the command's.
#include "BenchComum.h"
#include "app/documentos/CompressaoPDF.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace orvo;

namespace {

constexpr int kRounds = 5;

// Two pages of noise images: about a byte a pixel as the writer stores
// them, some 6 MB.
QByteArray pdfDeTeste()
{
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    QPdfWriter w(&b);
    w.setResolution(300);
    QPainter p(&w);
    QImage imagem(1650, 1650, QImage::Format_RGB32);
    for (int pagina = 0; pagina < 2; ++pagina) {
        QRandomGenerator aleatorio(7 + pagina);
        for (int y = 0; y < imagem.height(); ++y) {
            auto* linha = reinterpret_cast<QRgb*>(imagem.scanLine(y));
            for (int x = 0; x < imagem.width(); ++x)
                linha[x] = aleatorio.generate() | 0xff000000u;
        }
        if (pagina > 0)
            w.newPage();
        p.drawImage(QRect(0, 0, imagem.width(), imagem.height()), imagem);
    }
    p.end();
    return bytes;
}

TCompressaoPDF compressao(const QString& entrada, const QString& saida)
{
    TCompressaoPDF c;
    c.fInput = entrada;
    c.fOutput = saida;
    c.fResolutionColor = c.fResolutionGray = c.fResolutionMono = 80;
    c.fDetectDuplicateImages = QStringLiteral("false");
    return c;
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString gs = QStandardPaths::findExecutable(QStringLiteral("gs"));
    if (gs.isEmpty()) {
        std::fprintf(stderr, "the gs command is not installed (Debian package ghostscript)\n");
        return 2;
    }
    QTemporaryDir pasta;
    const QString entrada = pasta.filePath(QStringLiteral("entrada.pdf"));
    {
        QFile f(entrada);
        if (!f.open(QIODevice::WriteOnly) || f.write(pdfDeTeste()) < 0)
            return 2;
    }
    const qint64 tamanho = QFileInfo(entrada).size();
    std::printf("input: %.2f MB, %d rounds each\n", double(tamanho) / 1e6, kRounds);

    std::vector<double> biblioteca, comando;
    qint64 saidaBiblioteca = 0, saidaComando = 0;
    for (int i = 0; i < kRounds; ++i) {
        const QString saida = pasta.filePath(QStringLiteral("lib.pdf"));
        QElapsedTimer t;
        t.start();
        compressao(entrada, saida).Executar();
        biblioteca.push_back(double(t.nsecsElapsed()) / 1e6);
        saidaBiblioteca = QFileInfo(saida).size();

        const QString saidaGs = pasta.filePath(QStringLiteral("gs.pdf"));
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        t.restart();
        p.start(gs, compressao(entrada, saidaGs).argumentos());
        if (!p.waitForFinished(-1) || p.exitCode() != 0) {
            std::fprintf(stderr, "gs failed\n");
            return 2;
        }
        comando.push_back(double(t.nsecsElapsed()) / 1e6);
        saidaComando = QFileInfo(saidaGs).size();
    }
    // The best of each side, the rounds interleaved (the machine may be shared).
    const double lib = *std::min_element(biblioteca.begin(), biblioteca.end());
    const double cmd = *std::min_element(comando.begin(), comando.end());
    std::printf("%-28s %10s %12s\n", "", "best ms", "output KB");
    std::printf("%-28s %10.0f %12.0f\n", "libgs in this process", lib, double(saidaBiblioteca) / 1e3);
    std::printf("%-28s %10.0f %12.0f\n", "gs command", cmd, double(saidaComando) / 1e3);
    bench::Alvos alvos;
    alvos.noMaximo("libgs beside the gs command", lib / cmd, 1.10);
    return alvos.resumo();
}
