#include "documents/PastaTemporaria.h"

#include "documents/QuillboxError.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>
#include <mutex>

namespace orvo {

namespace {

std::mutex g_mutex;
std::unique_ptr<QTemporaryDir> g_pasta; // removed with its files at exit

} // namespace

QString PastaTemporariaPrivada()
{
    std::lock_guard lock(g_mutex);
    if (!g_pasta || !g_pasta->isValid()) {
        // QTemporaryDir creates the folder with mode 700.
        g_pasta = std::make_unique<QTemporaryDir>(QDir(QDir::tempPath()).filePath(QStringLiteral("quorvane-arquivos-XXXXXX")));
        if (!g_pasta->isValid())
            throw QuillboxError(QStringLiteral("Não foi possível criar a pasta temporária dos arquivos (%1).")
                                    .arg(g_pasta->errorString()));
    }
    return QDir::cleanPath(g_pasta->path()) + QLatin1Char('/');
}

bool EhCopiaDoPrograma(const QString& caminho)
{
    if (caminho.trimmed().isEmpty())
        return false;
    const QString pasta = PastaTemporariaPrivada();
    const QString arquivo = QDir::cleanPath(QFileInfo(caminho).absoluteFilePath());
    return arquivo.startsWith(pasta) && arquivo.size() > pasta.size();
}

QString CaminhoSeguroEm(const QString& pasta, const QString& nome)
{
    const QString n = nome.trimmed();
    if (n.isEmpty() || n == QLatin1String(".") || n == QLatin1String("..") || n.contains(QLatin1Char('/'))
        || n.contains(QLatin1Char('\\')) || n.contains(QChar(0)))
        throw QuillboxError(QStringLiteral("O nome de arquivo \"%1\" não pode ser usado para gravar o arquivo.").arg(nome));
    const QString base = QDir::cleanPath(QFileInfo(pasta).absoluteFilePath());
    const QString alvo = QDir::cleanPath(base + QLatin1Char('/') + nome);
    if (!alvo.startsWith(base + QLatin1Char('/')))
        throw QuillboxError(QStringLiteral("O nome de arquivo \"%1\" sai da pasta de destino e foi recusado.").arg(nome));
    return alvo;
}

} // namespace orvo
