/*
 * Loads, checks and saves the settings file, and keeps one copy in memory for the whole program.
 * The first call to configuracao() runs carregar(), which starts from the defaults of the struct,
 * refuses a file with loose permissions or lines it cannot parse, and then overlays the keys it
 * finds. Later calls return the kept copy until definirConfiguracao replaces it or
 * recarregarConfiguracao drops it. gravar writes only the file and leaves the copy in memory as it
 * was.
 */
#include "data/Configuracao.h"

#include "data/IniFile.h"
#include "data/TrataErros.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <mutex>
#include <optional>

namespace orvo {
namespace {

// Held by the three functions at the end of the file whenever they touch g_atual. An empty g_atual
// means the file has yet to be read, or must be read again.
std::mutex g_mutex;
std::optional<Configuracao> g_atual;

const QString kBanco = QStringLiteral("banco");
const QString kFolha = QStringLiteral("folha");
const QString kInstalacao = QStringLiteral("instalacao");
const QString kQuillbox = QStringLiteral("quillbox");
const QString kQuillboxDebug = QStringLiteral("quillbox_debug");
const QString kRede = QStringLiteral("rede");
const QString kAnalytics = QStringLiteral("analytics");

// The document-flow and network keys, read and written alike.
template <class Ini, class Fn>
void porChaveDeRede(Ini& ini, Configuracao& c, Fn fn)
{
    fn(ini, kQuillbox, QStringLiteral("usuario_reserva"), c.quillboxUsuarioReserva);
    fn(ini, kQuillbox, QStringLiteral("senha_reserva"), c.quillboxSenhaReserva);
    fn(ini, kQuillboxDebug, QStringLiteral("host"), c.quillboxDebugHost);
    fn(ini, kQuillboxDebug, QStringLiteral("login"), c.quillboxDebugLogin);
    fn(ini, kQuillboxDebug, QStringLiteral("senha"), c.quillboxDebugSenha);
    fn(ini, kQuillboxDebug, QStringLiteral("id_cadastro_cancelamento"), c.quillboxDebugIdCadastroCancel);
    fn(ini, kQuillboxDebug, QStringLiteral("id_pasta_cancelamento"), c.quillboxDebugIdPastaCancel);
    fn(ini, kRede, QStringLiteral("arquivo_ca"), c.arquivoCAExtra);
    fn(ini, kAnalytics, QStringLiteral("id_medicao"), c.analyticsIdMedicao);
    fn(ini, kAnalytics, QStringLiteral("endereco"), c.analyticsEndereco);
}

// Kept apart from porChaveDeRede, which handles only QString fields: these two are whole numbers
// and are validated when read.
const QString kLimiteResposta = QStringLiteral("limite_resposta_json_mb");
const QString kLimiteDownload = QStringLiteral("limite_download_mb");

// A missing or blank key leaves mb as it came in, so the default stands. Text that is not a whole
// number above zero stops the load: "128" is accepted, while "0", "-5" and "64MB" throw.
void lerLimiteMB(const IniFile& ini, const QString& chave, int& mb)
{
    const QString texto = ini.readString(kRede, chave).trimmed();
    if (texto.isEmpty())
        return;
    bool ok = false;
    const int valor = texto.toInt(&ok);
    if (!ok || valor <= 0)
        throw IniError(QStringLiteral("O valor de %1 no arquivo de configurações deve ser um número inteiro de "
                                      "megabytes maior que zero.")
                           .arg(chave)
                           .toStdString());
    mb = valor;
}

} // namespace

QString Configuracao::caminhoArquivo()
{
    const QString env = qEnvironmentVariable("QUORVANE_SETTINGS");
    if (!env.isEmpty())
        return env;
    return QDir(PastaDoExecutavel()).filePath(QStringLiteral("quorvane.conf"));
}

Configuracao Configuracao::carregar()
{
    const QString path = caminhoArquivo();
    Configuracao c;
    // Without a file there are no permissions to check, and the defaults are a valid result rather
    // than an error.
    if (!QFileInfo::exists(path))
        return c;
    const QFile::Permissions modo = QFile::permissions(path);
    // Checked before the file is opened. Mode 644 is refused here because others can read it; mode
    // 640 passes both this test and the next.
    if (modo & (QFile::ReadOther | QFile::WriteOther))
        throw IniError(QStringLiteral("O arquivo de configurações %1 guarda senhas e pode ser lido por "
                                      "qualquer usuário desta máquina. Restrinja o acesso a ele "
                                      "(chmod 640) e abra o sistema novamente.")
                           .arg(path)
                           .toStdString());
    // Reading by the group is allowed, writing is not: mode 660 gets past the test above and stops
    // here.
    if (modo & QFile::WriteGroup)
        throw IniError(QStringLiteral("O arquivo de configurações %1 guarda senhas e pode ser alterado por "
                                      "outros usuários do seu grupo. Restrinja o acesso a ele "
                                      "(chmod 640) e abra o sistema novamente.")
                           .arg(path)
                           .toStdString());
    const IniFile ini(path, IniFile::Encoding::Utf8);
    // The line's text is not shown: it may hold a password.
    if (!ini.linesNotUnderstood().isEmpty())
        throw IniError(QStringLiteral("O arquivo de configurações %1 não está no formato esperado: a linha %2 "
                                      "não foi entendida. Cada linha deve ser uma seção (por exemplo [banco]), "
                                      "uma chave da seção (usuario=...) ou um comentário (iniciado por ;).")
                           .arg(path)
                           .arg(ini.linesNotUnderstood().first())
                           .toStdString());
    // Each field is passed as its own fallback, so a key absent from the file keeps the default
    // set in the struct.
    c.usuarioBanco = ini.readString(kBanco, QStringLiteral("usuario"), c.usuarioBanco);
    c.senhaBanco = ini.readString(kBanco, QStringLiteral("senha"), c.senhaBanco);
    c.senhaAdministradorFirebird = ini.readString(kBanco, QStringLiteral("senha_administrador"), c.senhaAdministradorFirebird);
    c.usuarioFolha = ini.readString(kFolha, QStringLiteral("usuario"), c.usuarioFolha);
    c.senhaFolha = ini.readString(kFolha, QStringLiteral("senha"), c.senhaFolha);
    c.chaveCriptografia = ini.readString(kInstalacao, QStringLiteral("chave_criptografia"), c.chaveCriptografia);
    c.dominioInstalador = ini.readString(kInstalacao, QStringLiteral("dominio_windows"), c.dominioInstalador);
    c.contatoSuporte = ini.readString(kInstalacao, QStringLiteral("contato_suporte"), c.contatoSuporte);
    porChaveDeRede(ini, c, [](const IniFile& f, const QString& sec, const QString& key, QString& v) {
        v = f.readString(sec, key, v);
    });
    lerLimiteMB(ini, kLimiteResposta, c.limiteRespostaJsonMB);
    lerLimiteMB(ini, kLimiteDownload, c.limiteDownloadMB);
    return c;
}

void Configuracao::gravar(const QString& path, const Configuracao& c)
{
    {
        // Create it closed first, so the secrets are never readable by others.
        QFile f(path);
        // Opening with WriteOnly would truncate the file, so one that already exists is left
        // unopened here and only has its permissions set.
        if (!f.exists()) {
            if (!f.open(QIODevice::WriteOnly))
                throw IniError(QStringLiteral("Não foi possível criar o arquivo de configurações %1: %2.")
                                   .arg(path, f.errorString())
                                   .toStdString());
            f.close();
        }
        // Mode 640, which carregar() accepts. It must come before the writes below, which put the
        // passwords in the file.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    }
    IniFile ini(path, IniFile::Encoding::Utf8);
    ini.writeString(kBanco, QStringLiteral("usuario"), c.usuarioBanco);
    ini.writeString(kBanco, QStringLiteral("senha"), c.senhaBanco);
    ini.writeString(kBanco, QStringLiteral("senha_administrador"), c.senhaAdministradorFirebird);
    ini.writeString(kFolha, QStringLiteral("usuario"), c.usuarioFolha);
    ini.writeString(kFolha, QStringLiteral("senha"), c.senhaFolha);
    ini.writeString(kInstalacao, QStringLiteral("chave_criptografia"), c.chaveCriptografia);
    ini.writeString(kInstalacao, QStringLiteral("dominio_windows"), c.dominioInstalador);
    ini.writeString(kInstalacao, QStringLiteral("contato_suporte"), c.contatoSuporte);
    // porChaveDeRede takes a non-const reference because the loading side assigns to the fields.
    // The copy lets the same key list serve for writing while c stays const.
    Configuracao copia = c;
    porChaveDeRede(ini, copia, [](IniFile& f, const QString& sec, const QString& key, QString& v) {
        f.writeString(sec, key, v);
    });
    // Written as plain decimal text, the form lerLimiteMB parses; a limit of zero or less saved
    // here would make the next load throw.
    ini.writeString(kRede, kLimiteResposta, QString::number(c.limiteRespostaJsonMB));
    ini.writeString(kRede, kLimiteDownload, QString::number(c.limiteDownloadMB));
}

const Configuracao& configuracao()
{
    std::lock_guard lock(g_mutex);
    // If carregar() throws, g_atual stays empty and the lock is released, so the next call tries
    // the file again.
    if (!g_atual)
        g_atual = Configuracao::carregar();
    return *g_atual;
}

void definirConfiguracao(const Configuracao& c)
{
    std::lock_guard lock(g_mutex);
    // Replaces the copy in memory without reading or writing the file; set before the first
    // configuracao(), it also prevents that load.
    g_atual = c;
}

void recarregarConfiguracao()
{
    std::lock_guard lock(g_mutex);
    // Only drops the copy. The file is read by the next configuracao(), so an error in it surfaces
    // there and not here.
    g_atual.reset();
}

} // namespace orvo
