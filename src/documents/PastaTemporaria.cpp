/*
 * Turns file names given from outside into paths that stay within a chosen folder, and keeps one
 * temporary folder for the process. To reserve a file, a name is cut to its last component,
 * numbered if needed, joined to the folder, checked, and then claimed by creating an empty file.
 * The temporary folder is shared state, made on first request under a mutex. Failures are raised
 * as QuillboxError.
 */
#include "documents/PastaTemporaria.h"

#include "documents/QuillboxError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <mutex>

namespace orvo {

namespace {

// Guards the check and the creation of g_pasta together, so two threads asking first cannot each
// make a folder and drop the other's.
std::mutex g_mutex;
std::unique_ptr<QTemporaryDir> g_pasta; // removed with its files at exit

} // namespace

QString PastaTemporariaPrivada()
{
    std::lock_guard lock(g_mutex);
    // An invalid folder object is replaced here, so a creation that failed once is tried again on
    // the next call.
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
    // Leaving here keeps a blank path from creating the temporary folder just to answer no.
    if (caminho.trimmed().isEmpty())
        return false;
    const QString pasta = PastaTemporariaPrivada();
    // Cleaning folds ".." before the prefix test, so "<pasta>/../x" does not count as inside. The
    // separator ending pasta likewise keeps a sibling folder with a longer name from matching.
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

namespace {

// The number goes before the last extension: for n = 2, "a.tar.gz" gives "a.tar (2).gz". A dot at
// position 0 starts no extension, so ".perfil" gives ".perfil (2)".
QString nomeNumerado(const QString& nome, int n)
{
    if (n == 1)
        return nome;
    const qsizetype ponto = nome.lastIndexOf(QLatin1Char('.'));
    const bool temExtensao = ponto > 0;
    const QString base = temExtensao ? nome.left(ponto) : nome;
    const QString extensao = temExtensao ? nome.mid(ponto) : QString();
    return QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(extensao);
}

} // namespace

QString NomeSimplesDeArquivo(const QString& nome)
{
    // With no separator both searches give -1, so mid(0) below keeps the whole name.
    const qsizetype barra = std::max(nome.lastIndexOf(QLatin1Char('/')), nome.lastIndexOf(QLatin1Char('\\')));
    QString simples = nome.mid(barra + 1);
    // Control characters go before the trim, so spaces they were shielding at the ends are trimmed
    // too.
    simples.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    simples = simples.trimmed();
    if (simples.isEmpty() || simples == QLatin1String(".") || simples == QLatin1String(".."))
        throw QuillboxError(QStringLiteral("O nome de arquivo \"%1\" não pode ser usado para gravar o arquivo.").arg(nome));
    return simples;
}

QString ReservaArquivoEm(const QString& pasta, const QString& nome)
{
    const QString simples = NomeSimplesDeArquivo(nome);
    constexpr int kTentativas = 1000;
    for (int n = 1; n <= kTentativas; ++n) {
        const QString caminho = CaminhoSeguroEm(pasta, nomeNumerado(simples, n));
        QFile f(caminho);
        // Created only when absent, in one step: nothing there is overwritten.
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return caminho;
        // If the path exists, the name is taken and the next number is tried. If it does not, the
        // cause lies elsewhere, and another number would not help.
        if (!QFileInfo::exists(caminho))
            throw QuillboxError(QStringLiteral("Não foi possível gravar o arquivo %1 (%2).").arg(caminho, f.errorString()));
    }
    throw QuillboxError(QStringLiteral("Já existem arquivos demais com o nome %1 em %2.").arg(simples, pasta));
}

} // namespace orvo
