/*
 * Turns the paths and settings of one compression into Ghostscript arguments and runs them inside
 * this process. Executar builds the argument texts, takes a process-wide lock, creates an instance
 * and hands it the argument list. A negative code from the library becomes an exception once the
 * output file is deleted. Destructors release instance and lock in that order, so the instance is
 * gone before the next conversion starts.
 */
#include "app/documentos/CompressaoPDF.h"

#include <ghostscript/gserrors.h>
#include <ghostscript/iapi.h>

#include <QFile>
#include <QFileInfo>

#include <mutex>
#include <stdexcept>
#include <vector>

namespace orvo {

namespace {

std::mutex& umaConversao()
{
    static std::mutex m;
    return m;
}

// The library's messages are not the operator's: they go nowhere.
int GSDLLCALL silencio(void*, const char*, int len)
{
    return len;
}

int GSDLLCALL semEntrada(void*, char*, int)
{
    return 0;
}

// The instance, exited and deleted however the conversion ends.
class Instancia {
public:
    Instancia()
    {
        const int r = gsapi_new_instance(&inst_, nullptr);
        // A throw here skips the destructor, so no delete is attempted on an instance that was not
        // created.
        if (r != 0)
            throw std::runtime_error("Erro Instanciar. Código: " + std::to_string(r));
    }
    ~Instancia()
    {
        if (iniciada_)
            gsapi_exit(inst_);
        gsapi_delete_instance(inst_);
    }
    Instancia(const Instancia&) = delete;
    Instancia& operator=(const Instancia&) = delete;

    int converte(std::vector<char*>& argv)
    {
        gsapi_set_stdio(inst_, semEntrada, silencio, silencio);
        gsapi_set_arg_encoding(inst_, GS_ARG_ENCODING_UTF8);
        iniciada_ = true;
        int r = gsapi_init_with_args(inst_, int(argv.size()), argv.data());
        // Cleared before the explicit exit, so the destructor does not exit the instance a second
        // time.
        iniciada_ = false;
        const int saida = gsapi_exit(inst_);
        // Quit is a normal end for Ghostscript, so the exit code decides then. Any other code is
        // kept, and the exit cannot hide it.
        if (r == 0 || r == gs_error_Quit)
            r = saida;
        return r;
    }

private:
    void* inst_ = nullptr;
    bool iniciada_ = false;
};

} // namespace

QStringList TCompressaoPDF::argumentos() const
{
    // An input named like an option ("-x", "@lista") must stay a file.
    const QString entrada = QFileInfo(fInput).absoluteFilePath();
    // In the output name Ghostscript reads % as a page-number format, so it is doubled: a%b.pdf is
    // passed as a%%b.pdf.
    return {QStringLiteral("-dSAFER"),
            QStringLiteral("-dBATCH"),
            QStringLiteral("-dNOPAUSE"),
            QStringLiteral("-sDEVICE=pdfwrite"),
            QStringLiteral("-dCompressFonts=true"),
            QStringLiteral("-dPDFSETTINGS=/ebook"),
            QStringLiteral("-dDetectDuplicateImages=") + fDetectDuplicateImages,
            QStringLiteral("-dDownsampleColorImages=true "),
            QStringLiteral("-dDownsampleGrayImages=true "),
            QStringLiteral("-dDownsampleMonoImages=true "),
            QStringLiteral("-dColorImageResolution=%1 ").arg(fResolutionColor),
            QStringLiteral("-dGrayImageResolution=%1 ").arg(fResolutionGray),
            QStringLiteral("-dMonoImageResolution=%1 ").arg(fResolutionMono),
            QStringLiteral("-sOutputFile=") + QString(fOutput).replace(QLatin1Char('%'), QStringLiteral("%%")),
            QStringLiteral("-f"),
            entrada};
}

bool TCompressaoPDF::Executar()
{
    std::vector<QByteArray> textos{QByteArrayLiteral("quorvane")};
    for (const QString& a : argumentos())
        textos.push_back(a.toUtf8());
    // argv points into textos, so textos must be complete before this loop and must outlive the
    // conversion.
    std::vector<char*> argv;
    for (QByteArray& t : textos)
        argv.push_back(t.data());

    const std::lock_guard<std::mutex> uma(umaConversao());
    Instancia instancia;
    const int r = instancia.converte(argv);
    if (r < 0) {
        QFile::remove(fOutput);
        throw std::runtime_error("Erro converter.Código: " + std::to_string(r));
    }
    return true;
}

} // namespace orvo
