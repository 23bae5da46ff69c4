/*
 * Sets up the data module and decides, when its connection is about to open, whether it may and
 * with which parameters. The constructor publishes the object through g_dm, hooks the connection,
 * opens it and creates the TCadCli; the hook checks the client library, then ORVO.INI, then the
 * database of the configured year. A failed library check ends the program whatever the tag, while
 * the other two end it only when the connection's tag is zero. The session values are globals that
 * limpaValoresSessao empties together.
 */
#include "data/BaseDados.h"

#include "data/AppException.h"
#include "data/Avisos.h"
#include "data/Configuracao.h"
#include "data/ContagemDeLinhas.h"
#include "data/IniFile.h"
#include "data/TrataErros.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace orvo {

QString vUsuarioCodigoCifrado;
QString vUsuarioLogin;
QString vUsuarioNome;
QString vSenhaSessao;
QString vEmpresa;
QString vExercicio;

const char* const kBibliotecaCliente = "libfbclient.so.2";

namespace {

// Set and cleared by Tdm itself, which does not own itself through it: whoever creates the module
// must also destroy it.
Tdm* g_dm = nullptr;

// Loading is not enough: a library without this entry point is refused like a missing one.
bool bibliotecaClienteCarrega()
{
    QLibrary lib(QString::fromLatin1(kBibliotecaCliente));
    return lib.load() && lib.resolve("fb_get_master_interface") != nullptr;
}

// Replaceable, so the connection hook can run without the real library; an empty function counts
// as a failed check.
VerificaBiblioteca g_verificaBiblioteca = bibliotecaClienteCarrega;

const QString kErroBase = QStringLiteral("Erro na Base de Dados");

QString mensagemBiblioteca()
{
    return QStringLiteral("Um arquivo DLL necessário para o correto funcionamento do sistema não foi encontrado (")
        + QString::fromLatin1(kBibliotecaCliente)
        + QStringLiteral(") !!! \r\rSOLUÇÃO:\rFaça atualização do sistema utilizando o atualizador automático e "
                         "marque a opção \"Biblioteca para Conexão Nova (Apoio)\" .\r\rO Sistema será finalizado.");
}

// Settings that make the database path meaningless are reported plainly
// rather than as a database that was not found.
QString problemaNosAjustes(const IniFile& ini)
{
    const QString nome = QStringLiteral("ORVO.INI");
    if (!ini.exists())
        return QStringLiteral("O arquivo de configuração %1 não foi encontrado na pasta %2.")
            .arg(nome, QFileInfo(ini.path()).absolutePath());
    // The file's existence is tested first, or its absence would be reported as an invalid year.
    const QString ano = ini.readString(QStringLiteral("ORVO"), QStringLiteral("ano")).trimmed();
    bool ok = false;
    const int n = ano.toInt(&ok);
    // The year's text goes unchanged into the database's file name, so its length counts as well
    // as its value: "2025" passes, while "02025" also converts to 2025 but has five characters and
    // is refused.
    if (!ok || n < 1900 || n > 9999 || ano.size() != 4)
        return QStringLiteral("O exercício (Ano) informado no arquivo %1 não é um ano válido: \"%2\". "
                              "Informe o ano com quatro algarismos, por exemplo Ano=2025.")
            .arg(nome, valorParaMensagem(ano));
    if (ini.readString(QStringLiteral("ORVO"), QStringLiteral("Caminho_Base_Dados")).trimmed().isEmpty())
        return QStringLiteral("A pasta das bases de dados (Caminho_Base_Dados) não está informada no arquivo %1.")
            .arg(nome);
    return {};
}

} // namespace

QString textoModoAnexo(TModoTrabalhoAnexo modo)
{
    return modo == TModoTrabalhoAnexo::DocumentoAPIviaQuillbox ? QStringLiteral("API Quillbox")
                                                                : QStringLiteral("API de Arquivos");
}

void limpaValoresSessao()
{
    for (QString* v : {&vUsuarioCodigoCifrado, &vUsuarioLogin, &vUsuarioNome, &vSenhaSessao, &vEmpresa, &vExercicio}) {
        v->fill(QLatin1Char(' ')); // overwrite the password's memory, not only drop it
        v->clear();
    }
}

// After the swap the parameter holds the previous check, which the caller can install again later.
VerificaBiblioteca definirVerificaBibliotecaCliente(VerificaBiblioteca verifica)
{
    std::swap(g_verificaBiblioteca, verifica);
    return verifica;
}

Tdm* dm()
{
    return g_dm;
}

TCadCli* Tdm::_CadCli()
{
    return g_dm ? g_dm->cadcli() : nullptr;
}

Tdm::Tdm()
{
    // Published before the connection opens, so that dm() already answers while the hook and the
    // boxes run; cadcli() has nothing to give until the end of the constructor.
    g_dm = this;
    criaCadeias();
    // Must be in place before connect() below, because the hook supplies the parameters that the
    // opening uses.
    Conexao.beforeConnect = [this](Connection& c) { ConexaoBeforeConnect(c); };
    // A screen that shows a lost link's error in a box of its own still
    // gets the handler's reconnection, so its next action works.
    Conexao.aoPerder = [](const fbx::Error& e) { agendaReconexao(e); };
    // Its reopening is the handler's, with its boxes and its tag.
    Conexao.reabreQuandoPerdida = false;
    preparaConexaoAnt();
    try {
        Conexao.disconnect();
        Conexao.connect();
    } catch (const ProgramaFinalizado&) {
        // A constructor that throws never gets its destructor run, so the global has to be cleared
        // here or it would point to a dead object.
        g_dm = nullptr;
        // Passed on ahead of the general handler, since encerra has already shown its message and
        // the program must end.
        throw;
    } catch (const std::exception&) {
        // Any other failure leaves the module alive without an open connection, and construction
        // continues.
        mostraAviso(QStringLiteral("A Conexão com o Banco de Dados Quorvane está com problema! Execute o "
                                   "ConfDB_Quorvane.exe"),
                    QStringLiteral("Atenção"), IconeAviso::Erro);
    }
    try {
        cadcli_ = std::make_unique<TCadCli>(&Conexao, -1);
    } catch (...) {
        g_dm = nullptr;
        throw;
    }
}

Tdm::~Tdm()
{
    // A list's count still running has its own attachment beside the
    // connection: it closes first.
    encerraContagens();
    // The TCadCli holds a pointer to Conexao, so it goes while the connection still exists; an
    // exception leaving a destructor would terminate the program.
    try {
        cadcli_.reset();
    } catch (...) {
    }
    // A module created later may have taken over the global, which then must stay.
    if (g_dm == this)
        g_dm = nullptr;
}

void Tdm::preparaConexaoAnt()
{
    const Configuracao& c = configuracao();
    ConexaoAnt.params() = QStringList{
        QStringLiteral("DriverName=Firebird"), QStringLiteral("Database="), QStringLiteral("RoleName=RoleName"),
        QStringLiteral("User_Name=") + c.usuarioBanco, QStringLiteral("Password=") + c.senhaBanco,
        QStringLiteral("ServerCharSet="), QStringLiteral("SQLDialect=3"), QStringLiteral("ErrorResourceFile="),
        QStringLiteral("LocaleCode=0000"), QStringLiteral("BlobSize=-1"), QStringLiteral("CommitRetain=False"),
        QStringLiteral("WaitOnLocks=True"), QStringLiteral("IsolationLevel=ReadCommitted"),
        QStringLiteral("Trim Char=False"), QStringLiteral("DriverID=FB"), QStringLiteral("CharacterSet=WIN1252")};
    ConexaoAnt.loginPrompt = false;
}

// Never returns: the box comes first, then the exception unwinds to whoever ends the program.
void Tdm::encerra(const QString& texto, const QString& titulo)
{
    mostraAviso(texto, titulo, IconeAviso::Erro);
    throw ProgramaFinalizado(texto);
}

void Tdm::ConexaoBeforeConnect(Connection& conexao)
{
    if (!g_verificaBiblioteca || !g_verificaBiblioteca())
        encerra(mensagemBiblioteca(), kErroBase);

    QString problema;
    QString ano;
    try {
        const IniFile ini(IniFile::locate(PastaDoIni(QStringLiteral("ORVO.INI")), QStringLiteral("ORVO.INI")));
        ano = ini.readString(QStringLiteral("ORVO"), QStringLiteral("ano")).trimmed();
        (void)ini.readString(QStringLiteral("ORVO"), QStringLiteral("DLL"));
        problema = problemaNosAjustes(ini);
    } catch (const IniError& e) {
        // An unreadable settings file follows the same path as a bad setting, with the error's own
        // text as the message.
        problema = QString::fromStdString(e.what());
    }
    if (!problema.isEmpty()) {
        // A nonzero tag, such as the 33 set during a reconnection, turns the problem into an
        // ordinary exception that stops this opening but not the program.
        if (conexao.tag != 0) {
            mostraAviso(problema, QStringLiteral("Falha de conexão"), IconeAviso::Erro);
            throw std::runtime_error(problema.toStdString());
        }
        encerra(problema, kErroBase);
    }

    const QString arquivo = QStringLiteral("ORVO") + ano + QStringLiteral(".FDB");
    if (TestaConexaoBanco(arquivo, QStringLiteral("D"))) {
        const Configuracao& c = configuracao();
        conexao.loginPrompt = false;
        // Replaces the whole list at each opening, so changed settings take effect on a
        // reconnection; Database stays empty until setParam fills it below.
        conexao.params() = QStringList{
            QStringLiteral("DriverName=Firebird"), QStringLiteral("BlobSize=-1"), QStringLiteral("CommitRetain=False"),
            QStringLiteral("Database="), QStringLiteral("ErrorResourceFile="), QStringLiteral("Password=") + c.senhaBanco,
            QStringLiteral("RoleName=RoleName"), QStringLiteral("ServerCharSet="), QStringLiteral("SQLDialect=3"),
            QStringLiteral("isolationlevel=ReadCommitted"), QStringLiteral("trim char=False"),
            QStringLiteral("User_Name=") + c.usuarioBanco, QStringLiteral("WaitOnLocks=True"),
            QStringLiteral("UseUnicode=False"), QStringLiteral("CharLength=1"), QStringLiteral("EnableBCD=True"),
            QStringLiteral("OptimizedNumerics=True"), QStringLiteral("LongStrings=True"),
            QStringLiteral("UseQuoteChar=False"), QStringLiteral("FetchAll=False")};
        // With the year 2025 the path is the type "B" folder followed by ORVO2025.FDB.
        conexao.setParam(QStringLiteral("Database"), CaminhoPorTipo(QStringLiteral("B")) + arquivo);
        return;
    }
    if (conexao.tag != 0) {
        mostraAviso(QStringLiteral("Base de Dados do sistema não encontrada !!! TENTE NOVAMENTE!!!"),
                    QStringLiteral("Falha de conexão"), IconeAviso::Erro);
        return;
    }
    encerra(QStringLiteral("Base de Dados do sistema não encontrada !!! O Sistema será finalizado."), kErroBase);
}

} // namespace orvo
