/*
 * Describes the running program, machine and system user to the database and writes free texts to
 * its log. GetInstance ties a TLogDB to a connection, and when it has to open that connection it
 * also runs iniciaLog, which gathers the values in contextoAtual and stores them one by one. The
 * context setters all pass through defineContexto to the connection; the addTextoLog overloads all
 * pass through adicionaLog and executa to the ADDLOG procedure. The object keeps only a reference,
 * so the connection must outlive it.
 */
#include "data/LogDB.h"

#include "data/IniFile.h"
#include "data/OrvoUtil.h"
#include "data/TrataErros.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <arpa/inet.h>
#include <netdb.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orvo {
namespace {

// Indexed by the numeric value of TAcaoLogDB: the order here must follow the enum, and a new
// action needs its name at the same position in both.
constexpr const char* kNomesAcao[] = {"INCLUIU",  "ALTEROU", "EXCLUIU",  "EXECUTOU", "ENTROU",   "SAIU",     "SQL",
                                      "ERRO",     "MSG",     "BACKUP",   "IMPLANTA", "REIMPL",   "ACESSO",   "TERMO",
                                      "AUTORIZA", "LAYOUT",  "INCORPDE", "DESINCDE", "DESINCLE", "TABDEF"};

// The host name as the suite's computer name: its first label, at most the
// 15 characters of a NetBIOS name.
QString nomeComputador(const char* host)
{
    // For example, "estacao01.rede.local" becomes "estacao01".
    return QString::fromLocal8Bit(host).section(QLatin1Char('.'), 0, 0).left(15);
}

// The last IPv4 address the host name resolves to, empty when it does not.
QString enderecoComputador(const char* host)
{
    addrinfo hints{};
    // Asking for IPv4 alone is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* lista = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &lista) != 0 || !lista)
        return {};
    QString ultimo;
    for (addrinfo* a = lista; a; a = a->ai_next) {
        char texto[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
        // Each address that converts overwrites the one before, so the last in the resolver's
        // order remains.
        if (inet_ntop(AF_INET, &in->sin_addr, texto, sizeof texto))
            ultimo = QString::fromLatin1(texto);
    }
    freeaddrinfo(lista);
    return ultimo;
}

QString resolveComputador()
{
    // One byte is held back from gethostname, so the text stays terminated even if a long name is
    // cut.
    char host[64] = {};
    if (gethostname(host, sizeof host - 1) != 0)
        return {};
    return textoComputador(nomeComputador(host), enderecoComputador(host));
}

// Resolved once: the context is set before every audit entry, and a host name
// that only DNS knows could stall each of them.
QString computador()
{
    // A change of host name or address shows only after the program restarts, and a failed lookup
    // is kept as well.
    static const QString texto = resolveComputador();
    return texto;
}

QString usuarioSistema()
{
    // The effective user counts, not the one who logged in. getpwuid gives null for an id without
    // an account entry, which ends up as "Unknown".
    const passwd* pw = getpwuid(geteuid());
    return textoUsuarioSistema(pw && pw->pw_name ? QString::fromLocal8Bit(pw->pw_name) : QString());
}

QString tipoConexao()
{
    try {
        // The file is read again at each call, so a changed Tipo is picked up by the next
        // iniciaLog. A key that is present but empty gives an empty text, not "TERMINAL".
        const IniFile ini(CaminhoOrvoIni());
        return ini.readString(QStringLiteral("ORVO"), QStringLiteral("Tipo"), QStringLiteral("TERMINAL"));
    } catch (const IniError&) {
        return QStringLiteral("TERMINAL"); // an unreadable file reads as empty, as the platform's reader does
    }
}

} // namespace

QString nomeAcaoLogDB(TAcaoLogDB acao)
{
    return QString::fromLatin1(kNomesAcao[int(acao)]);
}

QString caminhoExecutavel()
{
    // Qt knows the program's path only once an application object exists; before that, the link
    // that Linux keeps for the running process is followed.
    if (QCoreApplication::instance())
        return QDir::toNativeSeparators(QCoreApplication::applicationFilePath()).trimmed();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().trimmed();
}

QString nomeExecutavel()
{
    return QFileInfo(caminhoExecutavel()).fileName().trimmed();
}

QString versaoExecutavel()
{
    return VersaoPrograma();
}

QString textoComputador(const QString& nome, const QString& endereco)
{
    if (nome.trimmed().isEmpty())
        return endereco.trimmed();
    if (endereco.trimmed().isEmpty())
        return nome.trimmed();
    return nome.trimmed() + QStringLiteral(" (") + endereco.trimmed() + QLatin1Char(')');
}

QString textoUsuarioSistema(const QString& nome)
{
    // A name of 19 characters passes unchanged; one of 20 is replaced, not cut.
    if (nome.isEmpty() || nome.size() >= 20)
        return QStringLiteral("Unknown");
    return nome;
}

ILogDB TLogDB::GetInstance(Connection* conexao)
{
    if (!conexao)
        throw std::runtime_error("Obrigado informar a conexão!!!");
    // The constructor is private, so std::make_shared cannot be used here. The shared pointer
    // takes the object at once and frees it if connecting raises.
    ILogDB log(new TLogDB(*conexao));
    // Only a connection opened here gets its context here. For one that is already open, the
    // caller decides whether to run iniciaLog.
    if (!conexao->connected()) {
        conexao->connect();
        log->iniciaLog();
    }
    return log;
}

ContextoSessao TLogDB::contextoAtual()
{
    ContextoSessao c;
    c.processoCam = caminhoExecutavel();
    c.processoNome = nomeExecutavel();
    // "S" when the program's file name contains ".DLL" or its path contains two backslashes in a
    // row, as a network path begins.
    const bool web = c.processoNome.toUpper().contains(QLatin1String(".DLL"))
        || c.processoCam.toUpper().contains(QLatin1String("\\\\"));
    c.web = web ? QStringLiteral("S") : QStringLiteral("N");
    c.processoVrs = versaoExecutavel();
    c.computador = computador();
    c.tipoCnx = tipoConexao();
    c.userSo = usuarioSistema();
    // The version of the server this very attachment talks to.
    c.conectadoFb = QString::fromStdString(conexao_.attachment().info().serverVersion);
    return c;
}

TLogDB& TLogDB::iniciaLog()
{
    const ContextoSessao c = contextoAtual();
    // The pairs point into c, so c must live until the loop below has finished.
    const std::pair<const char*, const QString*> valores[] = {
        {"SESSION_WEB", &c.web},           {"SESSION_PROCESSO_CAM", &c.processoCam},
        {"SESSION_PROCESSO_NOME", &c.processoNome}, {"SESSION_PROCESSO_VRS", &c.processoVrs},
        {"SESSION_COMPUTADOR", &c.computador},      {"SESSION_TIPOCNX", &c.tipoCnx},
        {"SESSION_USER_SO", &c.userSo},             {"SESSION_CONECTADO_FB", &c.conectadoFb},
    };
    for (const auto& [variavel, valor] : valores)
        defineContexto(QString::fromLatin1(variavel), *valor);
    return *this;
}

TLogDB& TLogDB::logLigado()
{
    // The switch belongs to the connection's context, not to this object, so it also holds for
    // other users of the same connection.
    defineContexto(QStringLiteral("SESSION_LOG"), QStringLiteral("S"));
    return *this;
}

TLogDB& TLogDB::logDesligado()
{
    defineContexto(QStringLiteral("SESSION_LOG"), QStringLiteral("N"));
    return *this;
}

TLogDB& TLogDB::logNomeUsuarioOrvo(const QString& ANomeUsuarioOrvo)
{
    defineContexto(QStringLiteral("SESSION_USER"), ANomeUsuarioOrvo);
    return *this;
}

TLogDB& TLogDB::logCpfUsuarioOrvo(const QString& ACpfUsuarioOrvo)
{
    defineContexto(QStringLiteral("SESSION_CPF"), ACpfUsuarioOrvo);
    return *this;
}

TLogDB& TLogDB::addTabelaIgnoraLog(const QString& ATabelaIgnoraLog)
{
    // The list grows in this object and is sent whole each time: after "A" and then "B" the value
    // is "A;B". Names are not checked for repeats, and a new object starts with an empty list.
    if (!F_SESSION_EXCEPT_TABLES.trimmed().isEmpty())
        F_SESSION_EXCEPT_TABLES += QLatin1Char(';');
    F_SESSION_EXCEPT_TABLES += ATabelaIgnoraLog.trimmed();
    F_SESSION_EXCEPT_TABLES = F_SESSION_EXCEPT_TABLES.trimmed();
    defineContexto(QStringLiteral("SESSION_EXCEPT_TABLES"), F_SESSION_EXCEPT_TABLES);
    return *this;
}

TLogDB& TLogDB::addTextoLog(const QString& ATexto, int ADB)
{
    // Without an action the text is logged as "MSG"; the missing table reaches the procedure as
    // NULL.
    adicionaLog(ATexto, QStringLiteral("MSG"), QString(), ADB);
    return *this;
}

TLogDB& TLogDB::addTextoLog(const QString& ATexto, TAcaoLogDB AAcao, int ADB)
{
    adicionaLog(ATexto, nomeAcaoLogDB(AAcao), QString(), ADB);
    return *this;
}

TLogDB& TLogDB::addTextoLog(const QString& ATexto, TAcaoLogDB AAcao, const QString& ATabela, int ADB)
{
    adicionaLog(ATexto, nomeAcaoLogDB(AAcao), ATabela, ADB);
    return *this;
}

void TLogDB::adicionaLog(const QString& texto, const QString& acao, const QString& tabela, int db)
{
    // Blank texts stop here, before anything is sent to the database.
    if (texto.trimmed().isEmpty())
        return;
    const QString t = tabela.trimmed().toUpper();
    // Names and values pair up by position, so both lists must keep the same order. A blank table
    // goes as NULL, not as an empty text.
    executa(QStringLiteral("EXECUTE PROCEDURE ADDLOG(:TEXTOLOG, :ACAO, :TABELA, :DB)"),
            {QStringLiteral("TEXTOLOG"), QStringLiteral("ACAO"), QStringLiteral("TABELA"), QStringLiteral("DB")},
            {fbx::Value(texto.trimmed().toStdString()), fbx::Value(acao.trimmed().toUpper().toStdString()),
             t.isEmpty() ? fbx::Value() : fbx::Value(t.toStdString()), fbx::Value(db)});
}

// Kept by the connection, so that a reconnection's session has it too.
void TLogDB::defineContexto(const QString& variavel, const QString& valor)
{
    // Values are trimmed here for all setters, so none of them needs to do it.
    conexao_.defineContexto(variavel, valor.trimmed());
}

void TLogDB::executa(const QString& sql, const QStringList& nomes, const std::vector<fbx::Value>& valores)
{
    // Checked before the pairs are built, since the loop takes its count from the values and would
    // index past a shorter list of names.
    if (size_t(nomes.size()) != valores.size())
        throw std::runtime_error("Quantidade de parametros e valores diferente.");
    std::vector<std::pair<QString, fbx::Value>> parametros;
    for (size_t i = 0; i < valores.size(); ++i)
        parametros.emplace_back(nomes[qsizetype(i)], valores[i]);
    conexao_.execSql(sql, parametros);
}

} // namespace orvo
