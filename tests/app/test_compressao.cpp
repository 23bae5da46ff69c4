// PDF compression through the Ghostscript library in this process.
#include "DocumentosFixture.h"

#include "app/documentos/CompressaoPDF.h"

#include <QPdfDocument>
#include <QTemporaryDir>

using namespace orvo;

namespace {

qint64 tamanho(const QString& caminho)
{
    return QFileInfo(caminho).size();
}

void gravaArquivo(const QString& caminho, const QByteArray& conteudo)
{
    QFile f(caminho);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(conteudo);
}

} // namespace

// The library's arguments after the program name; the resolutions and the
// duplicate-image option are the caller's.
TEST(CompressaoPDF, PassesTheLibraryItsArgumentsInOrder)
{
    TCompressaoPDF c;
    c.fInput = "/dados/entrada.pdf";
    c.fOutput = "/tmp/saida 100%.pdf";
    EXPECT_EQ(c.argumentos(),
              (QStringList{"-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite", "-dCompressFonts=true",
                           "-dPDFSETTINGS=/ebook", "-dDetectDuplicateImages=true", "-dDownsampleColorImages=true ",
                           "-dDownsampleGrayImages=true ", "-dDownsampleMonoImages=true ", "-dColorImageResolution=200 ",
                           "-dGrayImageResolution=200 ", "-dMonoImageResolution=200 ",
                           "-sOutputFile=/tmp/saida 100%%.pdf", "-f", "/dados/entrada.pdf"}));
    // A relative input that looks like an option stays a file.
    c.fInput = "-sDEVICE=nullpage";
    EXPECT_TRUE(c.argumentos().last().endsWith("/-sDEVICE=nullpage"));
    EXPECT_TRUE(c.argumentos().last().startsWith("/"));
}

TEST(CompressaoPDF, AnImageHeavyPdfComesOutSmallerAndStillOpens)
{
    QTemporaryDir pasta;
    ASSERT_TRUE(pasta.isValid());
    const QString entrada = pasta.filePath(QString::fromUtf8("Publicação nº 1.pdf")); // not plain ASCII
    gravaArquivo(entrada, pdfComImagem(900));
    TCompressaoPDF c;
    c.fInput = entrada;
    c.fOutput = pasta.filePath(QString::fromUtf8("saída.pdf"));
    c.fResolutionColor = c.fResolutionGray = c.fResolutionMono = 80;
    c.fDetectDuplicateImages = "false";
    EXPECT_TRUE(c.Executar());
    ASSERT_TRUE(QFileInfo::exists(c.fOutput));
    EXPECT_LT(tamanho(c.fOutput) * 4, tamanho(entrada)) << tamanho(c.fOutput) << " of " << tamanho(entrada);
    QPdfDocument doc;
    doc.load(c.fOutput);
    EXPECT_EQ(doc.status(), QPdfDocument::Status::Ready);
    EXPECT_EQ(doc.pageCount(), 1);
}

// The library's code in the text; no partial output; the next conversion
// works, so the failed one let go of its instance.
TEST(CompressaoPDF, AFailedConversionRaisesTheLibrarysCodeAndLeavesNoOutput)
{
    QTemporaryDir pasta;
    ASSERT_TRUE(pasta.isValid());
    // The library reads this one as a program that fails, after it has
    // begun its output.
    const QString danificado = pasta.filePath("danificado.pdf");
    gravaArquivo(danificado, "isto nao e um pdf\n");
    for (const QString& entrada : {pasta.filePath("nao-existe.pdf"), danificado}) {
        SCOPED_TRACE(entrada.toStdString());
        TCompressaoPDF c;
        c.fInput = entrada;
        c.fOutput = pasta.filePath("saida.pdf");
        try {
            c.Executar();
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QString::fromUtf8("Erro converter.Código: -"))) << e.what();
        }
        EXPECT_FALSE(QFileInfo::exists(c.fOutput));
    }
    const QString bom = pasta.filePath("bom.pdf");
    gravaArquivo(bom, pdfDePaginas(2));
    TCompressaoPDF c;
    c.fInput = bom;
    c.fOutput = pasta.filePath("saida.pdf");
    EXPECT_TRUE(c.Executar());
    QPdfDocument doc;
    doc.load(c.fOutput);
    EXPECT_EQ(doc.pageCount(), 2);
}
