/*
 * Finds the settings file and turns short path kinds such as "B" or "TPD" into folders or server
 * prefixes. CaminhoPorTipo reads the settings through Ajustes::ler, whose file comes from
 * CaminhoOrvoIni and PastaDoIni, then picks comServidor or semServidor by whether a server is
 * named. TestaConexaoBanco takes the same route to build a database name and tries to open it. The
 * installer function and its once flag are shared state: definirInstaladorTratamentoExcecoes has
 * to run before the first PastaDoIni. Some path kinds create their folder when asked for.
 */
#include "data/TrataErros.h"

#include "data/Configuracao.h"
#include "data/IniFile.h"
#include "db/fbx.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstdio>
#include <mutex>

namespace orvo {
namespace {

const QString kSecao = QStringLiteral("ORVO");
const QString kOrvoIni = QStringLiteral("ORVO.INI");
const QString kNativo = QString(QDir::separator());

std::function<void()> g_instalador;
// The first PastaDoIni to reach the flag uses it up even when no installer is set yet; one set
// afterwards does not run.
std::once_flag g_instaladorUmaVez;

// A text that already ends in sep gets no second one; an empty text becomes sep alone.
QString comSeparador(const QString& texto, const QString& sep)
{
    return texto.endsWith(sep) ? texto : texto + sep;
}

// The settings of section ORVO that the path kinds read, each time afresh.
struct Ajustes {
    QString ano, srv, srvF, srvT, sep, cbd, cbf, cbdt, ds, dsf, dst;

    static Ajustes ler()
    {
        const IniFile ini(CaminhoOrvoIni());
        auto le = [&](const char* k, const QString& def = {}) {
            return ini.readString(kSecao, QString::fromLatin1(k), def);
        };
        Ajustes a;
        a.ano = le("Ano");
        a.srv = le("Servidor");
        a.srvF = le("ServidorFOTOS");
        // srv must be read before this line, since it is the default for the TABDEF server.
        a.srvT = le("ServidorTABDEF", a.srv);
        // Whatever is not LINUX, after trimming and ignoring case, gives the backslash.
        a.sep = le("SO_Servidor", QStringLiteral("WINDOWS")).trimmed().toUpper() == QLatin1String("LINUX")
            ? QStringLiteral("/")
            : QStringLiteral("\\");
        a.cbd = le("Caminho_Base_Dados");
        a.cbf = le("Caminho_Base_Fotos");
        a.ds = le("Diretorio_Servidor");
        a.cbdt = le("Caminho_Base_Dados_TABDEF", RaizDoCaminho(a.cbd));
        a.dst = le("Diretorio_Servidor_TABDEF");
        if (a.dst.isEmpty())
            a.dst = a.ds;
        a.dsf = le("Diretorio_Servidor_FOTOS");
        if (a.dsf.isEmpty())
            a.dsf = a.ds;
        return a;
    }

    // Called by the kinds that do arithmetic on the year; the others paste ano as text. " 2024 "
    // gives 2024, while an empty value or 2024A throws CaminhoError.
    int anoNumero() const
    {
        bool ok = false;
        const int n = ano.trimmed().toInt(&ok);
        if (!ok)
            throw CaminhoError(QStringLiteral("'%1' não é um número inteiro válido: confira o Ano "
                                              "(exercício) no arquivo ORVO.INI.")
                                   .arg(valorParaMensagem(ano))
                                   .toStdString());
        return n;
    }
};

// mkpath also succeeds when the folder is already there, so asking for the same kind again does
// not fail.
void criaPasta(const QString& pasta)
{
    if (!QDir().mkpath(pasta))
        throw CaminhoError(("Não é possível criar o diretório: " + pasta).toStdString());
}

QString criada(const QString& pasta)
{
    criaPasta(pasta);
    return pasta;
}

// Tells whether the photo setting names the database file itself or the folder above it.
bool extensaoFdb(const QString& caminho)
{
    return QFileInfo(caminho.trimmed()).suffix().compare(QLatin1String("FDB"), Qt::CaseInsensitive) == 0;
}

// The year of a numbered kind such as "BA3": the number after the two-letter
// prefix, or none.
std::optional<int> numeroDoTipo(const QString& tipo)
{
    // "BA3" gives 3. "BA" leaves an empty text, which toInt refuses, so the caller's default
    // applies.
    bool ok = false;
    const int n = tipo.mid(2).trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

QString arq(const QString& base, int ano, const QString& sep)
{
    return base + QStringLiteral("ARQ") + QString::number(ano) + sep;
}

// Works with two views of the server: paths from ds or dsf with the native separator, for files
// this workstation reaches, and paths from cbd with the server's separator, prefixed by "srv:"
// where a connection needs it. Whole names are compared first and prefixes after them. t must be
// trimmed and in upper case, as CaminhoPorTipo passes it.
QString comServidor(const Ajustes& a, const QString& t)
{
    const QString W = kNativo; // workstation view of the server's folders
    const QString S = a.sep;   // server side
    const QString arqAnoW = a.ds + QStringLiteral("ARQ") + a.ano + W;
    const QString srvCbd = a.srv + QLatin1Char(':') + a.cbd;

    if (t == QLatin1String("D"))
        return arqAnoW;
    if (t == QLatin1String("DF"))
        return a.dsf + QStringLiteral("FOTOS") + W;
    if (t == QLatin1String("B"))
        return srvCbd + QStringLiteral("ARQ") + a.ano + S;
    // A setting that ends in .FDB is used whole; otherwise the fixed folder and file name are
    // added. Both ways the result is a file, not a folder as for B.
    if (t == QLatin1String("BF"))
        return extensaoFdb(a.cbf) ? a.srvF + QLatin1Char(':') + a.cbf
                                  : a.srvF + QLatin1Char(':') + a.cbf + QStringLiteral("FOTOS") + S
                + QStringLiteral("ORVOFOTOS.FDB");
    if (t == QLatin1String("TD"))
        return criada(comSeparador(RaizDoCaminho(a.dst), W) + QStringLiteral("TABDEF") + W);
    if (t == QLatin1String("TB"))
        return a.srvT + QLatin1Char(':') + comSeparador(a.cbdt, S) + QStringLiteral("TABDEF") + S;
    if (t == QLatin1String("BK"))
        return a.cbd + QStringLiteral("ARQ") + a.ano + S;
    if (t == QLatin1String("BKF"))
        return extensaoFdb(a.cbf) ? a.cbf : a.cbf + QStringLiteral("FOTOS") + S + QStringLiteral("ORVOFOTOS.FDB");
    if (t == QLatin1String("BKA"))
        return arq(a.cbd, a.anoNumero() - 1, S);
    if (t == QLatin1String("BKT"))
        return a.cbd + QStringLiteral("ARQ") + a.ano + S + QStringLiteral("TEMP") + S;
    if (t == QLatin1String("BKAD"))
        return criada(arqAnoW + QStringLiteral("BCK") + W);
    // The folder is created through the workstation's view, but the path returned is the one built
    // from Caminho_Base_Dados.
    if (t == QLatin1String("BKAB")) {
        criaPasta(arqAnoW + QStringLiteral("BCK") + W);
        return a.cbd + QStringLiteral("ARQ") + a.ano + QStringLiteral("\\BCK\\");
    }
    if (t == QLatin1String("AP"))
        return a.ds;
    if (t == QLatin1String("TPD"))
        return criada(arqAnoW + QStringLiteral("TEMP") + W);
    if (t == QLatin1String("TPB")) {
        criaPasta(arqAnoW + QStringLiteral("TEMP") + W);
        return a.cbd + QStringLiteral("ARQ") + a.ano + QStringLiteral("\\TEMP\\");
    }
    if (t == QLatin1String("DE"))
        return criada(arqAnoW + QStringLiteral("EXPORTA") + W);
    if (t == QLatin1String("DI"))
        return criada(arqAnoW + QStringLiteral("IMPORTA") + W);
    if (t == QLatin1String("RTM"))
        return criada(a.ds + QStringLiteral("RTM") + W);
    if (t == QLatin1String("EXE"))
        return comSeparador(RaizDoCaminho(a.ds), W);

    // The place in the list gives the years to go back: B2A is at 0, so 2024 - (0 + 2) is 2022,
    // and B5A at 3 gives 2019. Inserting or reordering entries shifts these years.
    static const QStringList antes{QStringLiteral("B2A"), QStringLiteral("B3A"), QStringLiteral("B4A"),
                                   QStringLiteral("B5A")};
    const int k = antes.indexOf(t.left(3));
    if (k >= 0)
        return arq(srvCbd, a.anoNumero() - (k + 2), S);

    // With the year 2024, DA is 2023 and DA3 is 2021, while BP is 2025 and BP2 is 2026. DS and BS
    // change direction: without a number they mean 2025, but DS2 is 2022.
    const QString p = t.left(2);
    const auto n = numeroDoTipo(t);
    if (p == QLatin1String("DA"))
        return arq(a.ds, a.anoNumero() - n.value_or(1), W);
    if (p == QLatin1String("DS"))
        return n ? arq(a.ds, a.anoNumero() - *n, W) : arq(a.ds, a.anoNumero() + 1, W);
    if (p == QLatin1String("BA"))
        return arq(srvCbd, a.anoNumero() - n.value_or(1), S);
    if (p == QLatin1String("BP"))
        return arq(srvCbd, a.anoNumero() + n.value_or(1), S);
    if (p == QLatin1String("BS"))
        return n ? arq(srvCbd, a.anoNumero() - *n, S) : arq(srvCbd, a.anoNumero() + 1, S);
    // An unknown kind gives an empty text and no exception, so a mistyped kind does not show up as
    // a CaminhoError.
    return {};
}

// Without a server the folders are local to this workstation, so they take
// the native separator whatever the server's system is.
QString semServidor(const Ajustes& a, const QString& t)
{
    const QString S = kNativo;
    const QString arqAno = a.cbd + QStringLiteral("ARQ") + a.ano + S;

    // Database and file kinds share one path here, since no server prefix or second view is
    // needed.
    if (t == QLatin1String("B") || t == QLatin1String("D") || t == QLatin1String("BK"))
        return arqAno;
    if (t == QLatin1String("AP"))
        return a.cbd;
    if (t == QLatin1String("BKAD") || t == QLatin1String("BKAB"))
        return criada(arqAno + QStringLiteral("BCK") + S);
    if (t == QLatin1String("TPB") || t == QLatin1String("TPD"))
        return criada(arqAno + QStringLiteral("TEMP") + S);
    if (t == QLatin1String("DE"))
        return criada(arqAno + QStringLiteral("EXPORTA") + S);
    if (t == QLatin1String("DI"))
        return criada(arqAno + QStringLiteral("IMPORTA") + S);
    if (t == QLatin1String("RTM"))
        return criada(a.cbd + QStringLiteral("RTM") + S);
    if (t == QLatin1String("EXE"))
        return comSeparador(RaizDoCaminho(a.cbd), S);

    static const QStringList antes{QStringLiteral("B2A"), QStringLiteral("B3A"), QStringLiteral("B4A")};
    const int k = antes.indexOf(t.left(3));
    if (k >= 0)
        return arq(a.cbd, a.anoNumero() - (k + 2), S);
    const QString p = t.left(2);
    if (p == QLatin1String("BA") || p == QLatin1String("DA"))
        return arq(a.cbd, a.anoNumero() - numeroDoTipo(t).value_or(1), S);
    // TD and TB have no test of their own and end here; the folder is not created.
    return comSeparador(RaizDoCaminho(a.cbd), S) + QStringLiteral("TABDEF") + S;
}

// Per-user folder of a terminal-server installation, or empty when APPDATA is
// not set.
QString pastaDoUsuario(const QString& pastaExe, bool chaveInstalacao)
{
    const QString appData = LeVariavelAmbiente(QStringLiteral("APPDATA"));
    if (appData.trimmed().isEmpty())
        return {};
    // The separator follows the style of APPDATA itself, so the parts added below match it.
    const QString sep = appData.contains(QLatin1Char('/')) ? QStringLiteral("/") : QStringLiteral("\\");
    QString pasta = appData + sep + QStringLiteral("Vantrell") + sep;
    const QString dominio = LeVariavelAmbiente(QStringLiteral("USERDOMAIN")).trimmed().toUpper();
    const QString dominioInstalador = configuracao().dominioInstalador.trimmed().toUpper();
    // An empty installer domain is ruled out first; otherwise it would equal an unset USERDOMAIN.
    if ((!dominioInstalador.isEmpty() && dominio == dominioInstalador) || chaveInstalacao) {
        const QString exe = comSeparador(QString(pastaExe).replace(QLatin1Char(' '), QLatin1Char('_')).trimmed(), kNativo);
        const QStringList partes = exe.split(kNativo);
        if (partes.size() > 2) {
            const QString nome = partes[partes.size() - 3];
            if (!nome.trimmed().isEmpty())
                pasta += nome + sep;
        }
    }
    return pasta + QStringLiteral("ORVO_8") + sep;
}

} // namespace

QString PastaDoExecutavel()
{
    QString pasta = qEnvironmentVariable("QUORVANE_HOME");
    if (pasta.isEmpty())
        pasta = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    // absolutePath drops a closing separator except for a root folder; comSeparador restores it
    // without doubling the root's.
    return comSeparador(QDir::toNativeSeparators(QDir(pasta).absolutePath()), kNativo);
}

void definirInstaladorTratamentoExcecoes(std::function<void()> instalador)
{
    g_instalador = std::move(instalador);
}

QString PastaDoIni(const QString& arquivoIni)
{
    if (NomeDoModulo().trimmed().toLower() != QLatin1String("telvo_servidor"))
        std::call_once(g_instaladorUmaVez, [] {
            if (g_instalador)
                g_instalador();
        });

    const QString pastaExe = PastaDoExecutavel();
    bool terminal = false;
    bool chaveInstalacao = false;
    try {
        // The terminal switches come from the ORVO.INI beside the executable, whatever arquivoIni
        // is. It is located directly because CaminhoOrvoIni would call this function again.
        const IniFile ini(IniFile::locate(pastaExe, kOrvoIni));
        terminal = ini.readString(kSecao, QStringLiteral("TERMINAL_SERVICES"), QStringLiteral("N")).trimmed()
            == QLatin1String("S");
        if (terminal)
            chaveInstalacao = ini.readString(kSecao,
                                             QStringLiteral("TERMINAL_SERVICES_INSTALL_VANTRELL_CIDADE_ORVO_EXES"),
                                             QStringLiteral("N"))
                                  .trimmed()
                == QLatin1String("S");
    } catch (const IniError&) {
        return pastaExe; // the caller reads the file and reports the problem
    }
    if (!terminal)
        return pastaExe;

    const QString pastaUsuario = pastaDoUsuario(pastaExe, chaveInstalacao);
    if (pastaUsuario.isEmpty())
        return pastaExe;
    const QString copia = IniFile::locate(pastaUsuario, arquivoIni);
    // The user's copy is made on first use and not refreshed, so later changes to the file beside
    // the executable do not reach it. If the folder or the copy cannot be made, the shared file is
    // used.
    if (!QFileInfo::exists(copia)) {
        if (!QDir().mkpath(pastaUsuario)
            || !QFile::copy(IniFile::locate(pastaExe, arquivoIni), QDir(pastaUsuario).filePath(arquivoIni)))
            return pastaExe;
    }
    return QFileInfo::exists(IniFile::locate(pastaUsuario, arquivoIni)) ? pastaUsuario : pastaExe;
}

QString CaminhoOrvoIni()
{
    return IniFile::locate(PastaDoIni(kOrvoIni), kOrvoIni);
}

QString valorParaMensagem(const QString& valor)
{
    constexpr int kMaximo = 20;
    // Twenty characters pass unchanged; twenty-one become the first twenty plus the dots.
    return valor.size() <= kMaximo ? valor : valor.left(kMaximo) + QStringLiteral("...");
}

QString RaizDoCaminho(const QString& caminho)
{
    const int i = caminho.indexOf(QLatin1String("ORVO_8"), 0, Qt::CaseInsensitive);
    return i < 0 ? caminho : caminho.left(i) + QStringLiteral("ORVO_8");
}

QString CaminhoPorTipo(const QString& tipo)
{
    const Ajustes a = Ajustes::ler();
    const QString t = tipo.trimmed().toUpper();
    // A server name of blanks counts as no server.
    return a.srv.trimmed().isEmpty() ? semServidor(a, t) : comServidor(a, t);
}

bool TestaConexaoBanco(const QString& arquivo, const QString& tipo)
{
    QString t = tipo;
    // Only the first D is changed, which turns a folder kind into its database kind: D gives B, DF
    // gives BF and TD gives TB.
    const int d = t.indexOf(QLatin1Char('D'));
    if (d >= 0)
        t[d] = QLatin1Char('B');
    if (tipo.trimmed() == QLatin1String("DA"))
        t = QStringLiteral("BA");
    // Stays outside the try below, so that an unusable setting reaches the caller as CaminhoError
    // and is not reported as a database that did not open.
    const QString banco = CaminhoPorTipo(t) + arquivo;

    fbx::ConnectParams p;
    p.database = banco.toStdString();
    p.user = configuracao().usuarioBanco.toStdString();
    p.password = configuracao().senhaBanco.toStdString();
    try {
        // Opening is the whole test; no query is run, and the attachment is given back at once.
        fbx::Attachment att = fbx::Attachment::attach(p);
        att.detach();
        return true;
    } catch (const std::exception& e) {
        // The box only says the base was not found, for a wrong path and a
        // refused account alike: whoever installs the program reads why here.
        QString motivo = QString::fromUtf8(e.what());
        // Joins the lines of the message so that the report stays on one line.
        motivo.replace(QLatin1Char('\n'), QLatin1String("; "));
        std::fprintf(stderr, "quorvane: a base de dados %s não abriu: %s\n", qPrintable(banco), qPrintable(motivo));
        return false;
    }
}

QString NomeDoModulo()
{
    // Without an application object a fixed name is used, so PastaDoIni can still compare the
    // module name.
    const QString exe = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                     : QStringLiteral("quorvane");
    return QFileInfo(exe).completeBaseName().toLower();
}

QString LeVariavelAmbiente(const QString& nome)
{
    return qEnvironmentVariable(nome.toLocal8Bit().constData());
}

} // namespace orvo
