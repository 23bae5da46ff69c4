// Uploads 200 files of 1 MB to the loopback fake of the document-flow
// service through the file-store client, then the same files with the curl
// command line to the same fake, and prints both times side by side with
// the peak memory the client needed on top of what it held before. Then
// downloads one 64 MB file and prints the peak memory that took (the
// content goes to disk as it arrives).
//
// The fake runs in a child process, so the memory figures are the client's
// alone; it counts the bodies without keeping them.
#include "BenchComum.h"
#include "CurlBench.h"
#include "FakeEmProcesso.h"
#include "FakeQuillbox.h"
#include "data/Configuracao.h"
#include "documents/QuillboxConfig.h"
#include "documents/QuillboxFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace orvo;

namespace {

using bench::statusKb;
using bench::resetPeak;

constexpr int kFiles = 200;
constexpr qint64 kFileSize = 1 << 20;
constexpr int kRounds = 5;
constexpr qint64 kDownloadSize = qint64(64) << 20;
constexpr qint64 kDownloadId = 100; // the fake's first identifier
const char* kUser = "bench";
const char* kPassword = "bench-senha";

QStringList makeFiles(const QDir& dir)
{
    QStringList paths;
    QByteArray block(kFileSize, Qt::Uninitialized);
    for (int i = 0; i < kFiles; ++i) {
        QRandomGenerator(uint(i + 1)).fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        const QString path = dir.filePath(QStringLiteral("documento-%1.pdf").arg(i, 3, 10, QLatin1Char('0')));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(block);
        paths << path;
    }
    return paths;
}

std::unique_ptr<TQuillboxFilesArquivo> arquivo(const QString& path)
{
    auto a = std::make_unique<TQuillboxFilesArquivo>();
    a->Pasta = 1;
    a->Descricao = QStringLiteral("Documento de teste");
    a->Arquivo = path;
    return a;
}

double uploadWithClient(const QStringList& paths)
{
    QuillboxFilesPtr files = TQuillboxFiles::New();
    QElapsedTimer t;
    t.start();
    for (const QString& p : paths)
        if (files->UploadArquivo(arquivo(p)) <= 0)
            std::exit(3);
    return double(t.nsecsElapsed()) / 1e6;
}

double uploadWithCurl(const QStringList& paths, const QString& url, const QString& caFile, const QDir& dir)
{
    const QString json = dir.filePath(QStringLiteral("registro.json"));
    {
        QFile f(json);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray::fromStdString(arquivo(paths.front())->toJson().dump()));
    }
    QStringList requests;
    for (const QString& p : paths)
        requests << QStringLiteral("url = \"%1\"\ncacert = \"%2\"\nuser = \"%3:%4\"\noutput = \"/dev/null\"\nsilent\n"
                                   "fail\nform = \"file=@%5;type=application/pdf\"\n"
                                   "form = \"json=<%6;type=application/json\"\n")
                        .arg(url, caFile, QLatin1String(kUser), QLatin1String(kPassword), p, json);
    return bench::curlSobre(dir.filePath(QStringLiteral("curl.cfg")), requests) * 1e3;
}

} // namespace

int main(int argc, char** argv)
{
    const test::TestCa ca; // before the fork: the child only reads its files
    int keepAlive = -1;
    pid_t child = 0;
    const int port = bench::iniciaFake(
        ca,
        [](test::FakeQuillbox& fake) {
            fake.setContaReserva(kUser, kPassword);
            fake.addArquivo(1, "grande.pdf", std::string(size_t(kDownloadSize), 'd'));
        },
        keepAlive, child);

    QCoreApplication app(argc, argv); // calls wait in a local event loop, as in the program
    QTemporaryDir dir;
    const QStringList paths = makeFiles(QDir(dir.path()));
    const QString api = QStringLiteral("https://127.0.0.1:%1/").arg(port);

    Configuracao settings;
    settings.arquivoCAExtra = QString::fromStdString(ca.caFile());
    settings.quillboxUsuarioReserva = QLatin1String(kUser);
    settings.quillboxSenhaReserva = QLatin1String(kPassword);
    definirConfiguracao(settings);
    TQuillboxConfig::GetInstance().SetQuillboxApiUrl(api);

    // Warm-up: libraries, TLS and the connection are in place before measuring.
    TQuillboxFiles::New()->UploadArquivo(arquivo(paths.front()));
    const long rssBefore = statusKb("VmRSS");
    resetPeak();

    double ours = 1e300, theirs = 1e300;
    for (int round = 0; round < kRounds; ++round) {
        ours = std::min(ours, uploadWithClient(paths));
        theirs = std::min(theirs, uploadWithCurl(paths, api + QStringLiteral("api/files/arquivos"),
                                                 QString::fromStdString(ca.caFile()), QDir(dir.path())));
    }
    const long peak = statusKb("VmHWM");
    const long growthKb = peak - rssBefore;

    const long rssBeforeDownload = statusKb("VmRSS");
    resetPeak();
    const qint64 downloaded = TQuillboxFiles::New()->DownloadArquivo(kDownloadId)->size();
    const long downloadGrowthKb = statusKb("VmHWM") - rssBeforeDownload;
    if (downloaded != kDownloadSize) {
        std::fprintf(stderr, "download gave %lld bytes\n", static_cast<long long>(downloaded));
        return 5;
    }

    ::close(keepAlive);
    ::waitpid(child, nullptr, 0);

    const double ratio = ours / theirs;
    const double fileKb = double(kFileSize) / 1024.0;
    std::printf("upload of %d files of %lld KiB to the loopback fake (best of %d rounds)\n", kFiles,
                static_cast<long long>(kFileSize / 1024), kRounds);
    std::printf("  quorvane client : %9.1f ms  (%6.2f ms per file)\n", ours, ours / kFiles);
    std::printf("  curl -K         : %9.1f ms  (%6.2f ms per file)\n", theirs, theirs / kFiles);
    bench::Alvos alvos;
    alvos.noMaximo("uploads beside curl (best of each)", ratio, 1.20);
    alvos.noMaximo("upload peak memory beside one file", double(growthKb) / fileKb, 3.0);
    std::printf("download of one file of %lld KiB: peak memory %ld KiB\n", static_cast<long long>(kDownloadSize / 1024),
                downloadGrowthKb);
    alvos.noMaximo("download peak memory beside the file", double(downloadGrowthKb) / (double(kDownloadSize) / 1024.0),
                   0.10);
    return alvos.resumo();
}
