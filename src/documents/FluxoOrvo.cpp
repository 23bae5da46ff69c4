/*
 * Connects the suite to the document-flow service and its file server: it reads the settings from
 * the INTEGRACAO table, signs the operator in and offers folder, file and flow operations on top.
 * Construction runs GetParametros, which stores addresses and tokens in the shared TQuillboxConfig
 * and, through GetToken and entraNoServico, keeps the signed-in contract that arquivos() uses
 * later. Set-up errors are caught and gathered as HTML in FMsgErroLogin, while FLoginEfetuado
 * tells whether the sign-in worked. SetIdEmpresa drops what belongs to the former entity and runs
 * the set-up again.
 */
#include "documents/FluxoOrvo.h"

#include "data/Configuracao.h"
#include "data/EventosPendentes.h"
#include "documents/FileManager.h"
#include "documents/FileManagerRequest.h"
#include "documents/GuidUtils.h"
#include "documents/IntegraFluxo.h"
#include "documents/PastaTemporaria.h"
#include "documents/QuillboxConfig.h"
#include "documents/QuillboxError.h"
#include "net/Http.h"
#include "toolkit/Mensagem.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <mutex>

namespace orvo {

namespace {

const QString kFluxo = QStringLiteral("FLUXO");
const QString kDbAnexos = QStringLiteral("DB_ANEXOS");
const QString kSim = QStringLiteral("S");
const QString kSigla = QStringLiteral("ORVO");

const QString kSemCadastroCancel =
    QStringLiteral("Falha na integração com Quillbox: cadastro log de cancelamento não foi criado");
const QString kSemPastaCancel =
    QStringLiteral("Falha na integração com Quillbox: pasta virtual log de cancelamento não foi criada");

std::mutex g_abridorLinkLock;
TFluxoOrvo::AbridorLink g_abridorLink = [](QWidget*, const QString& link) { QDesktopServices::openUrl(QUrl(link)); };

// The log, FMsgErroLogin and the message box are put together as HTML, so outside text is escaped
// first; a "<" in an error text would otherwise open a tag and swallow what follows.
QString html(const QString& s)
{
    return s.toHtmlEscaped();
}

QString textoDe(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

// The message boxes of the set-up go to the main thread without waiting:
// the set-up runs on the start-up task. Once the program is ending nobody
// is there to read them, and they would hold the end up.
void naThreadPrincipalDepois(std::function<void()> f)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app,
        [f = std::move(f)] {
            if (paradaPedida())
                return;
            // An exception must not leave a function run by Qt's event loop, so a box that fails
            // is given up.
            try {
                f();
            } catch (...) {
            }
        },
        Qt::QueuedConnection);
}

// A transfer that the end of the program cut short (or that a cancel
// ended): nobody's failure, the operator's login least of all.
bool transferenciaInterrompida(const std::exception& e)
{
    const auto* http = dynamic_cast<const net::HttpError*>(&e);
    return (http && http->kind() == net::HttpError::Kind::Cancelled) || paradaPedida();
}

// 0 when empty or not a number.
qint64 idDoTexto(const QString& s)
{
    bool ok = false;
    const qint64 n = s.trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

qint64 idObrigatorio(const QString& s)
{
    // Same reading as idDoTexto, but a text that is no number throws instead of becoming 0, for
    // calls that must not go out with a made-up identifier. Blanks around it are accepted: " 42 "
    // gives 42. The sign is not checked.
    bool ok = false;
    const qint64 n = s.trimmed().toLongLong(&ok);
    if (!ok)
        throw QuillboxError(QStringLiteral("Identificador inválido: \"%1\".").arg(s));
    return n;
}

// Linux names the process tracing this one in the TracerPid line of /proc/self/status, and 0 there
// means none. Where the file cannot be opened the answer is false.
bool sobDepurador()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& linha : f.readAll().split('\n'))
        if (linha.startsWith("TracerPid:"))
            return linha.mid(10).trimmed().toLongLong() != 0;
    return false;
}

} // namespace

QString ModoTrabalhoAnexoToStr(TModoTrabalhoAnexo modo)
{
    return textoModoAnexo(modo);
}

// Only a build with QUORVANE_DEPURACAO_FLUXO defined can answer true; there the variable of the
// same name set to "1" or an attached debugger is enough.
bool modoDepuracaoFluxo()
{
#ifdef QUORVANE_DEPURACAO_FLUXO
    return qEnvironmentVariable("QUORVANE_DEPURACAO_FLUXO") == QLatin1String("1") || sobDepurador();
#else
    (void)sobDepurador;
    return false;
#endif
}

// After the swap the parameter holds the former opener, which is returned so that the caller can
// put it back later.
TFluxoOrvo::AbridorLink TFluxoOrvo::definirAbridorLink(AbridorLink abridor)
{
    std::lock_guard lock(g_abridorLinkLock);
    std::swap(g_abridorLink, abridor);
    return abridor;
}

// ------------------------------------------------------------ set-up

TFluxoOrvo::TFluxoOrvo(const QString& StringConexao, const QString& Login, const QString& Senha,
                       const QString& AIdEmpresa, int ADB)
    : FStringConexao(StringConexao), FDB(ADB)
{
    registra(QStringLiteral("<p>TFluxoOrvo.Create<ul><li>StringConexao=\"") + html(StringConexao)
             + QStringLiteral("\"</li><li>Login=\"") + html(Login) + QStringLiteral("\"</li></ul></p>"));
    bool ok = false;
    const qint64 empresa = AIdEmpresa.trimmed().toLongLong(&ok);
    // -1 stands for an entity that is missing or not a number; GetConfiguracao then reads the
    // FLUXO settings without the entity condition.
    FIdEmpresa = ok ? empresa : -1;
    SetConexao(StringConexao);
    // The suite's special accounts ("@...") have no service login.
    const bool especial = Login.trimmed().startsWith(QLatin1Char('@'));
    // The empty login turns into "-1" below, which GetToken refuses without asking the service.
    FLogin = especial ? QString() : Login;
    FSenha = especial ? QString() : Senha;
    try {
        aplicaContaDepuracao();
    } catch (const std::exception&) {
        // Debug settings that cannot be read change nothing.
    }
    if (FLogin.trimmed().isEmpty())
        FLogin = QStringLiteral("-1");
    if (FSenha.trimmed().isEmpty())
        FSenha = QStringLiteral("-1");
    if (FLogin != Login)
        registra(QStringLiteral("<p>TFluxoOrvo.Create<ul><li>FLogin=\"") + html(FLogin) + QStringLiteral("\"</li></ul></p>"));
    // Last, because it uses the login, entity and connection settled above. It catches
    // std::exception itself, so the object is built even when the service is out of reach, with
    // the reason in FMsgErroLogin.
    GetParametros();
}

TFluxoOrvo::~TFluxoOrvo()
{
    // Desconectar lets no exception out, which a destructor needs: one escaping here would end the
    // program.
    Desconectar();
}

void TFluxoOrvo::registra(const QString& texto)
{
    FLogInicializacao += texto;
}

void TFluxoOrvo::acrescentaErro(const QString& texto)
{
    if (!FMsgErroLogin.isEmpty())
        FMsgErroLogin += QStringLiteral("<hr/>");
    FMsgErroLogin += texto;
}

void TFluxoOrvo::SetConexao(const QString& StringConexao)
{
    registra(QStringLiteral("<p>SetConexao()</p>"));
    const Configuracao& c = configuracao();
    FDConnection.params() = QStringList{QStringLiteral("DriverName=FB"), QStringLiteral("User_Name=") + c.usuarioBanco,
                                        QStringLiteral("Password=") + c.senhaBanco,
                                        QStringLiteral("Database=") + StringConexao, QStringLiteral("DriverID=FB"),
                                        QStringLiteral("CharacterSet=WIN1252"), QStringLiteral("SqlDialect=3")};
}

void TFluxoOrvo::Desconectar()
{
    try {
        FDConnection.disconnect();
    } catch (...) {
        // Nothing is left open to commit.
    }
}

// The staging account replaces the operator's only in a debug run against
// the staging host.
void TFluxoOrvo::aplicaContaDepuracao()
{
    if (!modoDepuracaoFluxo())
        return;
    const Configuracao& c = configuracao();
    // The test for an empty host is needed since contains() is true for an empty text, which would
    // let the staging login replace the operator's at any address.
    if (c.quillboxDebugHost.isEmpty() || !ConfUrlAPI().contains(c.quillboxDebugHost, Qt::CaseSensitive))
        return;
    FLogin = c.quillboxDebugLogin;
    FSenha = c.quillboxDebugSenha;
    registra(QStringLiteral("<p>GetParametros()<ul><li>DebugMode/") + html(c.quillboxDebugHost)
             + QStringLiteral("</li><li>FLogin=") + html(FLogin) + QStringLiteral("</li></ul></p>"));
}

void TFluxoOrvo::GetParametros()
{
    registra(QStringLiteral("<p>GetParametros()<ul><li>FLogin=") + html(FLogin) + QStringLiteral("</li></ul></p>"));
    try {
        // Repeated after the constructor's call because SetIdEmpresa comes here too, and another
        // entity may have another API address. Here a settings error reaches the catch below and
        // is reported.
        aplicaContaDepuracao();
        // Cleared before the settings are applied, so that a failed reading cannot leave the
        // previous entity's state standing.
        FPermiteProcesso = false;
        FIntegrado = false;
        FLoginEfetuado = false;
        aplicaParametros();
    } catch (const std::exception& e) {
        acrescentaErro(QStringLiteral("<p>Falha ao logar na API, erro: <br/>") + html(textoDe(e)) + QStringLiteral("</p>"));
        // An address that is not https is the installer's to mend: say so.
        if (dynamic_cast<const EnderecoSemHttps*>(&e)) {
            const QString texto = textoDe(e);
            naThreadPrincipalDepois([texto] { Mensagem(textoExterno(texto), mtError, mbOK); });
        }
    }
    Desconectar();
}

void TFluxoOrvo::aplicaParametros()
{
    // The connection is closed before the settings are read, since GetConfiguracao opens and
    // closes the same FDConnection for each of them.
    const ResultSet rs = [&] {
        FDConnection.connect();
        return FDConnection.select(QStringLiteral("select est, mexer from cadcli "));
    }();
    Desconectar();
    if (!rs.empty()) {
        FExercicio = rs.text(0, QStringLiteral("MEXER"));
        FUF = rs.text(0, QStringLiteral("EST"));
    }

    // The FLUXO address wins and DB_ANEXOS is the fallback. The FLUXO value is kept apart from the
    // chosen one so that exigeHttps can be told the name of the setting actually used.
    const QString urlFluxoApi = GetConfiguracao(QStringLiteral("URLAPI"), kFluxo);
    const QString urlApi = urlFluxoApi.isEmpty() ? GetConfiguracao(QStringLiteral("URL_API"), kDbAnexos) : urlFluxoApi;
    const QString urlFluxoBase = GetConfiguracao(QStringLiteral("URLBASE"), kFluxo);
    const QString urlBase = urlFluxoBase.isEmpty() ? GetConfiguracao(QStringLiteral("URL_BASE"), kDbAnexos) : urlFluxoBase;
    // What is read is stored, also an address that is missing or refused:
    // the previous entity's must not stay in use.
    TQuillboxConfig& config = TQuillboxConfig::GetInstance();
    config.LimpaEnderecos();
    // Nothing goes to an address that is not https.
    if (!urlApi.isEmpty())
        exigeHttps(urlApi, urlFluxoApi.isEmpty() ? QStringLiteral("DB_ANEXOS/URL_API") : QStringLiteral("FLUXO/URLAPI"));
    // Both addresses are checked before either is stored, so a refused base address keeps the API
    // address from being stored too.
    if (!urlBase.isEmpty())
        exigeHttps(urlBase, urlFluxoBase.isEmpty() ? QStringLiteral("DB_ANEXOS/URL_BASE") : QStringLiteral("FLUXO/URLBASE"));
    if (!urlApi.isEmpty())
        config.SetQuillboxApiUrl(urlApi);
    if (!urlBase.isEmpty())
        config.SetQuillboxUrl(urlBase);

    if (GetConfIntegrado() == kSim) {
        FIntegrado = true;
        try {
            FLoginEfetuado = GetToken();
        } catch (const std::exception&) {
            FLoginEfetuado = false;
        }
    }
    // Two ways lead on: a flow integration with a login that worked, or the file API alone.
    // IntegradoAPIArquivos answers false when INTEGRADO is "S" for FLUXO, so an integrated entity
    // whose login failed ends here, without callback address or cancellation folder.
    if (!(FIntegrado && FLoginEfetuado) && !IntegradoAPIArquivos()) {
        acrescentaErro(QStringLiteral("<b>INTEGRAÇÃO COM API DE ARQUIVOS NÃO CONFIGURADA!</b><br><br>Entre em contato "
                                      "com o suporte técnico para verificar a possibilidade de configurar a integração."));
        return;
    }
    if (!FTokenAccess.isEmpty()) {
        config.SetAccessToken(QStringLiteral("Bearer ") + FTokenAccess);
        config.SetRefreshToken(QStringLiteral("Bearer ") + FTokenRefresh);
    }
    if (urlApi.trimmed().isEmpty())
        throw QuillboxError(QStringLiteral("Falha na integração Quillbox: configuração \"URL API\" não encontrada!"));
    if (urlBase.trimmed().isEmpty())
        throw QuillboxError(QStringLiteral("Falha na integração Quillbox: configuração \"URL BASE\" não encontrada!"));
    config.SetCallbackUrl(GetConfUrlCallback());

    // The cancellation folder is made once and found in INTEGRACAO from then on. Both identifiers
    // must be at least 1; with IdCad 12 and IdPasta 0 the pair is requested again, and nothing is
    // stored until both are there.
    RecordCadPasta cancel = GetConfBucketCancelamento();
    if (cancel.IdCad < 1 || cancel.IdPasta < 1) {
        cancel = CriarBucketLogCancelamento();
        if (cancel.IdCad < 1)
            throw QuillboxError(kSemCadastroCancel);
        if (cancel.IdPasta < 1)
            throw QuillboxError(kSemPastaCancel);
        gravaLogCancelamento(cancel);
    }
}

// Both identifiers in one transaction, on this entity's rows only.
void TFluxoOrvo::gravaLogCancelamento(const RecordCadPasta& r)
{
    // MATCHING replaces the row with the same system, field and entity instead of adding a second
    // one, so this may run again for an entity.
    const QString sql = QStringLiteral("UPDATE OR INSERT INTO INTEGRACAO (SISTEMA, CAMPO, VALOR, FK_EMPRESA) "
                                       "VALUES ('FLUXO', ?, ?, ?) MATCHING (SISTEMA, CAMPO, FK_EMPRESA)");
    try {
        FDConnection.connect();
        FDConnection.startTransaction();
        FDConnection.execSql(sql, {fbx::Value("CANCEL_ID_ANEXOS"), fbx::Value(QString::number(r.IdCad).toStdString()),
                                   fbx::Value(int64_t(FIdEmpresa))});
        FDConnection.execSql(sql, {fbx::Value("CANCEL_ID_FX_PASTA"), fbx::Value(QString::number(r.IdPasta).toStdString()),
                                   fbx::Value(int64_t(FIdEmpresa))});
        FDConnection.commit();
    } catch (const std::exception& e) {
        // The rollback has its own try: if it fails as well, the caller still gets the first
        // error, the one that explains the failure.
        try {
            if (FDConnection.inTransaction())
                FDConnection.rollback();
        } catch (...) {
        }
        Desconectar();
        throw QuillboxError(
            QStringLiteral("Falha ao gravar configurações de pasta virtual do log cancelamento Quillbox, com erro: \"%1\".")
                .arg(textoDe(e)));
    }
    Desconectar();
}

bool TFluxoOrvo::GetToken()
{
    registra(QStringLiteral("<p>GetToken()</p>"));
    // One sign-in serves until SetIdEmpresa clears the tokens; a later call returns true without
    // asking the service.
    if (!FTokenAccess.isEmpty()) {
        FMsgErroLogin = QStringLiteral("Token de acesso já gerado!");
        return true;
    }
    if (FLogin.isEmpty() || FLogin == QLatin1String("-1")) {
        registra(QStringLiteral("<p>GetToken()<ul><li>Login\"") + html(FLogin)
                 + QStringLiteral("\" inválido para obter token</li></ul></p>"));
        FMsgErroLogin = QStringLiteral("Login inválido!");
        return false;
    }
    try {
        return entraNoServico();
    } catch (const std::exception& e) {
        if (transferenciaInterrompida(e)) {
            FMsgErroLogin = html(textoDe(e));
            return false;
        }
        const QString texto = html(textoDe(e));
        const auto* q = dynamic_cast<const QuillboxError*>(&e);
        // The status can be read only from a QuillboxError, so the text is searched for "401" too
        // and an error of another type is recognised as well.
        const bool naoAutorizado = textoDe(e).contains(QLatin1String("401")) || (q && q->statusCode() == 401);
        FMsgErroLogin = (naoAutorizado ? QStringLiteral("<b>NÂO AUTORIZADO!</b>") : QString()) + texto;
        const QString caixa =
            QStringLiteral("<span style=\"color: black; font-weight: bold;\">FALHA NO LOGIN!</span><br/><p style=\"border: "
                           "1px solid rgb(255, 201, 201); padding: 10px; background-color: rgb(255, 201, 201);\">    "
                           "Falha ao fazer login na API do Quillbox! Recursos relacionados à assinatura digital de "
                           "documentos podem não funcionar corretamente.Verifique o login/CPF utilizados no Orvo e no "
                           "Quillbox.<br><br>    <b>Seção</b>: Token de acesso do usuário<br/>    <b>Mensagem de "
                           "erro</b>: <em><q>")
            + FMsgErroLogin + QStringLiteral("</q></em>") + QStringLiteral("</p>");
        naThreadPrincipalDepois([caixa] { Mensagem(caixa, mtError, mbOK); });
        return false;
    }
}

// The person of the operator's CPF, then the sign-in with the person's
// service login.
bool TFluxoOrvo::entraNoServico()
{
    TIntegraFluxo integra(FStringConexao, FDB);
    // The service looks people up by CPF, so the suite's login is turned into one first. Each step
    // needs the one before: CPF, person, then the person's own service login with the operator's
    // password.
    const QString cpf = integra.identificaCPF(FLogin);
    integra.LPessoa = integra.LQuillbox->ConsultarDocumento(cpf);
    if (!integra.LPessoa) {
        FMsgErroLogin = QStringLiteral("Falhou ao recuperar dados do login pelo cpf do usuário!");
        return false;
    }
    // Kept because Processo builds its access key from this login, not from the suite's FLogin.
    FLoginFlow = integra.LPessoa->Login;
    integra.LToken = integra.LQuillbox->EfetuarLogin(integra.LPessoa->Login, FSenha, integra.siglaSistema());
    if (!integra.LToken || integra.LToken->Access().isEmpty()) {
        FMsgErroLogin = QStringLiteral("Falhou a gerar token para login!");
        return false;
    }
    // Contract and tokens are stored only once the access token is known to be filled, so a failed
    // sign-in changes none of the three.
    FQuillboxContract = integra.LQuillbox;
    FTokenAccess = integra.LToken->Access();
    FTokenRefresh = integra.LToken->Refresh();
    return true;
}

// ------------------------------------------------------------ settings

QString TFluxoOrvo::GetConfiguracao(const QString& ACampo, const QString& ASistema)
{
    // Any system other than FLUXO reads the DB_ANEXOS rows, without an entity condition. For FLUXO
    // with entity 3 and field "URLAPI" two values are bound, "URLAPI" and 3; without a valid
    // entity the field alone decides and the first row found is taken.
    QString sql;
    std::vector<fbx::Value> valores{fbx::Value(ACampo.toStdString())};
    if (ASistema == kFluxo && FIdEmpresa > 0) {
        sql = QStringLiteral("SELECT Valor FROM INTEGRACAO WHERE Sistema = 'FLUXO' AND Campo = ? AND FK_EMPRESA = ?");
        valores.emplace_back(int64_t(FIdEmpresa));
    } else if (ASistema == kFluxo) {
        sql = QStringLiteral("SELECT Valor FROM INTEGRACAO WHERE Sistema = 'FLUXO' AND Campo = ?");
    } else {
        sql = QStringLiteral("SELECT Valor FROM INTEGRACAO WHERE Sistema = 'DB_ANEXOS' AND Campo = ?");
    }
    ResultSet rs;
    try {
        FDConnection.connect();
        rs = FDConnection.select(sql, valores);
    } catch (...) {
        Desconectar();
        throw;
    }
    Desconectar();
    return rs.empty() ? QString() : textoDe(rs.rows[0][0]).trimmed();
}

QString TFluxoOrvo::GetConfIntegrado()
{
    // Only a filled value is remembered; an empty one is read from the database again at each
    // call. SetIdEmpresa clears this and the two caches below, since they belong to one entity.
    if (FConfIntegrado.isEmpty())
        FConfIntegrado = GetConfiguracao(QStringLiteral("INTEGRADO"), kFluxo);
    return FConfIntegrado;
}

QString TFluxoOrvo::GetConfAssinaDigital()
{
    if (FAssinaDigital.isEmpty())
        FAssinaDigital = GetConfiguracao(QStringLiteral("ASSINADIGITAL"), kFluxo);
    return FAssinaDigital;
}

QString TFluxoOrvo::GetConfIntegraAPI()
{
    if (FConfIntegraAPI.isEmpty())
        FConfIntegraAPI = GetConfiguracao(QStringLiteral("INTEGRADO"), kDbAnexos);
    return FConfIntegraAPI;
}

QString TFluxoOrvo::GetConfUrlCallback()
{
    return GetConfiguracao(QStringLiteral("URLCALLBACK"), kFluxo);
}

QString TFluxoOrvo::ConfUrlAPI()
{
    const QString v = GetConfiguracao(QStringLiteral("URLAPI"), kFluxo);
    return v.isEmpty() ? GetConfiguracao(QStringLiteral("URL_API"), kDbAnexos) : v;
}

QString TFluxoOrvo::ConfUrlFluxo()
{
    const QString v = GetConfiguracao(QStringLiteral("URLBASE"), kFluxo);
    return v.isEmpty() ? GetConfiguracao(QStringLiteral("URL_BASE"), kDbAnexos) : v;
}

bool TFluxoOrvo::IntegradoAPIArquivos()
{
    // The full flow integration excludes this mode. Otherwise one of the two switches and an API
    // address are needed: INTEGRADO "S" under DB_ANEXOS without any address gives false.
    if (GetConfIntegrado() == kSim)
        return false;
    return (GetConfIntegraAPI() == kSim || GetConfAssinaDigital() == kSim) && !ConfUrlAPI().isEmpty();
}

bool TFluxoOrvo::AssinarDocumentos()
{
    return GetConfAssinaDigital() == kSim;
}

QString TFluxoOrvo::IdEmpresa() const
{
    return QString::number(FIdEmpresa);
}

void TFluxoOrvo::SetIdEmpresa(const QString& AIdEmpresa)
{
    bool ok = false;
    qint64 empresa = AIdEmpresa.trimmed().toLongLong(&ok);
    if (!ok)
        empresa = -1;
    if (empresa == FIdEmpresa)
        return;
    FIdEmpresa = empresa;
    // Caches and tokens must be emptied before GetParametros: a remembered INTEGRADO would be
    // taken for the new entity's, and GetToken would return true on the old token.
    FConfIntegrado.clear();
    FAssinaDigital.clear();
    FConfIntegraAPI.clear();
    FTokenAccess.clear();
    FTokenRefresh.clear();
    GetParametros();
}

QString TFluxoOrvo::TokenAcessoUsuario() const
{
    return FTokenAccess.isEmpty() ? QString() : QStringLiteral("Bearer ") + FTokenAccess;
}

// ------------------------------------------------------------ cancellation log

RecordCadPasta TFluxoOrvo::GetConfBucketCancelamento()
{
    // A text that is no number becomes 0, and so does a staging identifier outside debug mode. In
    // the set-up a 0 makes aplicaParametros request the folder again; in
    // MoverArquivoLogCancelamento it is an error.
    RecordCadPasta r;
    r.IdCad = idDoTexto(GetConfiguracao(QStringLiteral("CANCEL_ID_ANEXOS"), kFluxo));
    r.IdPasta = idDoTexto(GetConfiguracao(QStringLiteral("CANCEL_ID_FX_PASTA"), kFluxo));
    if (!modoDepuracaoFluxo()) {
        // Identifiers of the staging service never serve the production one.
        const Configuracao& c = configuracao();
        if (!c.quillboxDebugIdCadastroCancel.trimmed().isEmpty() && r.IdCad == idDoTexto(c.quillboxDebugIdCadastroCancel))
            r.IdCad = 0;
        if (!c.quillboxDebugIdPastaCancel.trimmed().isEmpty() && r.IdPasta == idDoTexto(c.quillboxDebugIdPastaCancel))
            r.IdPasta = 0;
    }
    return r;
}

RecordCadPasta TFluxoOrvo::CriarBucketLogCancelamento()
{
    RecordCadPasta r;
    try {
        auto pasta = std::make_unique<TQuillboxFilesPasta>();
        pasta->Descricao = QStringLiteral("Log cancelamento arquivos assinados");
        r = CriarPastaVirtualAnexos(std::move(pasta), QStringLiteral("LOG_CANCEL_ARQ_ASSINADOS"),
                                    QStringLiteral("DG_DOCASSINADO_CANCEL"), false, QString());
    } catch (const std::exception&) {
        // The caller sees the identifiers that are missing.
    }
    return r;
}

// ------------------------------------------------------------ registrations and folders

QuillboxFilesPtr TFluxoOrvo::arquivos() const
{
    return FQuillboxContract ? FQuillboxContract->Files() : TQuillboxFiles::New();
}

// A folder without a registration (Cadastro below 1) goes to CriarCadastroAnexos; ASubPasta and
// AIdPastaRaiz then have no effect. With Cadastro 7 and a blank AIdPastaRaiz the service is asked
// for the root, say 40: the result is 7 and 40, or 7 and a new folder beneath 40 when ASubPasta is
// set.
RecordCadPasta TFluxoOrvo::CriarPastaVirtualAnexos(std::unique_ptr<TQuillboxFilesPasta> ADadosPasta,
                                                   const QString& AIdRegistro, const QString& ATabela, bool ASubPasta,
                                                   const QString& AIdPastaRaiz)
{
    if (!ADadosPasta)
        throw QuillboxError(QStringLiteral("Dados da pasta não informados."));
    if (ADadosPasta->Cadastro < 1)
        return CriarCadastroAnexos(AIdRegistro, ATabela, ADadosPasta->Descricao);
    const QuillboxFilesPtr files = arquivos();
    // Copied now because ADadosPasta is moved from further down, while the identifier is needed
    // again for the result.
    const qint64 cadastro = ADadosPasta->Cadastro;
    const qint64 raiz = AIdPastaRaiz.trimmed().isEmpty() ? files->ConsultarPastaRaiz(cadastro) : idObrigatorio(AIdPastaRaiz);
    RecordCadPasta r;
    r.IdPasta = ASubPasta ? files->CriarSubPasta(std::move(ADadosPasta), raiz) : raiz;
    r.IdCad = cadastro;
    return r;
}

// Searches by origin, table and system first and creates only when nothing is found, so repeating
// the call for the same record gives the registration already there.
RecordCadPasta TFluxoOrvo::CriarCadastroAnexos(const QString& AIdRegistro, const QString& ATabela,
                                               const QString& ANomePasta)
{
    registra(QStringLiteral("<p>TFluxoOrvo.CriarCadastroAnexos<ul><li>ID=") + html(AIdRegistro)
             + QStringLiteral("</li><li>Tabela=") + html(ATabela) + QStringLiteral("</li><li>NomePasta=")
             + html(ANomePasta) + QStringLiteral("</li></ul></p>"));
    const QuillboxFilesPtr files = arquivos();
    auto consulta = std::make_unique<TQuillboxFilesCadastro>();
    consulta->Origem = AIdRegistro;
    consulta->Tabela = ATabela;
    consulta->Sistema = kSigla;
    qint64 id = 0;
    try {
        id = files->ConsultarCadastro(std::move(consulta));
    } catch (const std::exception& e) {
        // Noted and raised again: going on to create after a search that failed could register the
        // same record twice.
        acrescentaErro(QStringLiteral("<p>Falha ao criar Cadastro (CriarCadastroAnexos), erro: <br/>") + html(textoDe(e))
                       + QStringLiteral("</p>"));
        throw;
    }
    RecordCadPasta r;
    if (id > 0) {
        r.IdCad = id;
        r.IdPasta = files->ConsultarPastaRaiz(id);
        return r;
    }
    TGrCadastro modelo = TFileManagerUtils::GetNewRegister(AIdRegistro, ATabela, ANomePasta);
    TFileManagerUtils::GetNew(5, true)->CreateRegister(modelo);
    r.IdCad = modelo.Id;
    r.IdPasta = modelo.MainFolder.Id;
    return r;
}

void TFluxoOrvo::ExcluirPastaVirtualAnexos(const QString& AId, const QString& ATpId)
{
    // "C" deletes a registration, "P" a folder; any other type is left alone without an error. For
    // these two, an AId that is no number throws before the service is asked.
    if (ATpId == QLatin1String("C"))
        arquivos()->ExcluirCadastro(idObrigatorio(AId));
    else if (ATpId == QLatin1String("P"))
        arquivos()->ExcluirPasta(idObrigatorio(AId));
}

void TFluxoOrvo::CarregarPastaVirtual(const QString& AIDCadastro, const QString& AIDPasta)
{
    TFileManagerUtils::GetNew(5, false)->Start(AIDCadastro, AIDPasta);
}

bool TFluxoOrvo::RelacionarPasta(const QString& APastaPai, const QString& APastaFilha)
{
    try {
        return arquivos()->RelacionarPastas(APastaPai, APastaFilha);
    } catch (const std::exception& e) {
        throw QuillboxError(QStringLiteral("Erro ao Relacionar as Pastas: ") + textoDe(e));
    }
}

bool TFluxoOrvo::ExcluirRelacionamentoPasta(const QString& APastaPai, const QString& APastaFilha)
{
    try {
        arquivos()->ExcluirRelacionamentoPastas(idObrigatorio(APastaPai), idObrigatorio(APastaFilha));
        return true;
    } catch (const std::exception& e) {
        throw QuillboxError(QStringLiteral("Erro o Excluir o Relacionamento de Pastas: ") + textoDe(e));
    }
}

// ------------------------------------------------------------ files

qint64 TFluxoOrvo::UploadArquivo(QString& AMsgErroOutput, std::unique_ptr<TQuillboxFilesArquivo> AArquivo)
{
    // Three results: the service's identifier, 0 with the error text in AMsgErroOutput when the
    // upload failed, and -1 with an empty text when there was no file to send.
    AMsgErroOutput.clear();
    if (!AArquivo)
        return -1;
    try {
        return arquivos()->UploadArquivo(std::move(AArquivo));
    } catch (const std::exception& e) {
        AMsgErroOutput = textoDe(e);
        return 0;
    }
}

bool TFluxoOrvo::RemoverArquivo(QString& AMsgErroOutput, qint64 AIdArquivo)
{
    AMsgErroOutput.clear();
    try {
        if (AIdArquivo < 1)
            throw QuillboxError(QStringLiteral("Id do arquivo inválido (%1)!").arg(AIdArquivo));
        arquivos()->ExcluirArquivo(AIdArquivo);
        return true;
    } catch (const std::exception& e) {
        AMsgErroOutput = textoDe(e);
        return false;
    }
}

bool TFluxoOrvo::AssinarArquivoUsuarioLogado(qint64 AIdArquivo, const QString& ACaminhoCertificado,
                                             const QString& ASenha, QString& AMsgErroOutput)
{
    AMsgErroOutput.clear();
    if (AIdArquivo <= 0)
        return false;
    try {
        QFile certificado(ACaminhoCertificado);
        // With a certificate file and a password the document is signed now; if either is missing
        // it is only marked for signing. Both give true, so the result does not tell them apart.
        if (QFileInfo(ACaminhoCertificado).isFile() && !ASenha.isEmpty()) {
            if (!certificado.open(QIODevice::ReadOnly))
                throw QuillboxError(QStringLiteral("Não foi possível ler o certificado %1.").arg(ACaminhoCertificado));
            arquivos()->AssinarArquivo(certificado, ASenha, AIdArquivo);
        } else {
            arquivos()->MarcarParaAssinar(AIdArquivo);
        }
        return true;
    } catch (const std::exception& e) {
        // The text goes through OcultarSegredos together with ASenha before the caller sees it; a
        // new way out of this method must do the same.
        AMsgErroOutput = TQuillboxConfig::GetInstance().OcultarSegredos(textoDe(e), {ASenha});
        return false;
    }
}

namespace {

std::unique_ptr<QIODevice> naoVazio(std::unique_ptr<QIODevice> d)
{
    return d && d->size() > 0 ? std::move(d) : nullptr;
}

// A download the operator cancelled, or one past its size, is told as such;
// every other failure reads as no content.
template <class Fn>
std::unique_ptr<QIODevice> baixaOuNada(Fn baixa)
{
    // The first handler that fits is used, so the one for HttpError has to stay ahead of the
    // general one, or cancelled and oversized downloads would also read as null.
    try {
        return naoVazio(baixa());
    } catch (const net::HttpError& e) {
        if (e.kind() == net::HttpError::Kind::Cancelled || e.kind() == net::HttpError::Kind::TooLarge)
            throw;
        return nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace

std::unique_ptr<QIODevice> TFluxoOrvo::DownloadArquivo(qint64 AIdArquivo)
{
    return baixaOuNada([&] { return arquivos()->DownloadArquivo(AIdArquivo); });
}

std::unique_ptr<QIODevice> TFluxoOrvo::DownloadArquivoPAdES(qint64 AIdArquivo)
{
    return baixaOuNada([&] { return arquivos()->DownloadArquivoPAdES(AIdArquivo); });
}

void TFluxoOrvo::MoverArquivoPasta(qint64 AIdArquivo, qint64 AIdPasta)
{
    arquivos()->MoverArquivo(AIdArquivo, AIdPasta);
}

bool TFluxoOrvo::MoverArquivoLogCancelamento(QString& AMsgErroOutput, qint64 AIdArquivo)
{
    AMsgErroOutput.clear();
    try {
        // Reads the stored identifiers at each move and does not create the folder; that is left
        // to the set-up. IdCad is required although only IdPasta takes part in the move.
        const RecordCadPasta cancel = GetConfBucketCancelamento();
        if (cancel.IdCad <= 0)
            throw QuillboxError(kSemCadastroCancel);
        if (cancel.IdPasta <= 0)
            throw QuillboxError(kSemPastaCancel);
        MoverArquivoPasta(AIdArquivo, cancel.IdPasta);
        return true;
    } catch (const std::exception& e) {
        AMsgErroOutput = textoDe(e);
        return false;
    }
}

// ------------------------------------------------------------ flows

qint64 TFluxoOrvo::CriarCadastroDocFluxo()
{
    auto cadastro = std::make_unique<TQuillboxFilesCadastro>();
    cadastro->Origem = TGUIDUtils::GetAuthenticityCode();
    cadastro->Tabela = QStringLiteral("doc_fluxo");
    return arquivos()->CriarCadastro(std::move(cadastro));
}

qint64 TFluxoOrvo::CriarPastaDocFluxo(qint64 AIdCadastro)
{
    auto pasta = std::make_unique<TQuillboxFilesPasta>();
    pasta->Cadastro = AIdCadastro;
    return arquivos()->CriarPastaNoCadastro(std::move(pasta));
}

void TFluxoOrvo::AbrirLink(QWidget* aHandle, const QString& ALink)
{
    if (ALink.trimmed().isEmpty())
        return;
    AbridorLink abridor;
    {
        // Copied under the lock and called after it is released: an opener that itself calls
        // definirAbridorLink would otherwise wait for a lock its own thread holds.
        std::lock_guard lock(g_abridorLinkLock);
        abridor = g_abridorLink;
    }
    if (abridor)
        abridor(aHandle, ALink);
}

// Sends a document and opens the service's page on it: registration, folder, upload, key, link.
// The folder's identifier joins the steps, since the upload goes into it and the link names it.
void TFluxoOrvo::Processo(const QString& aNomeArquivo, QWidget* aHandle, bool aNovoProcesso, qint64 aIdFluxo,
                          qint64 aIdCadastro)
{
    if (aNomeArquivo.trimmed().isEmpty())
        return;
    if (!FLoginEfetuado)
        throw QuillboxError(QStringLiteral("Entre no Quillbox antes de iniciar um processo."));
    // A new process gets its own registration, while an existing one goes on with aIdCadastro. In
    // both cases a folder is requested in it before the upload.
    const qint64 cadastro = aNovoProcesso ? CriarCadastroDocFluxo() : aIdCadastro;
    const qint64 pasta = CriarPastaDocFluxo(cadastro);
    auto arquivo = std::make_unique<TQuillboxFilesArquivo>();
    arquivo->Arquivo = aNomeArquivo;
    arquivo->Pasta = pasta;
    arquivo->Descricao = QFileInfo(aNomeArquivo).fileName();
    arquivos()->UploadArquivo(std::move(arquivo)); // raises when the service refuses
    // Confirmed: a copy the program made is not needed any more; the
    // operator's own file stays.
    if (EhCopiaDoPrograma(aNomeArquivo))
        QFile::remove(aNomeArquivo);
    const QString chave = FQuillboxContract ? FQuillboxContract->GerarChaveUsuarioSenha(FLoginFlow, FSenha)
                                            : TQuillbox::New()->GerarChaveUsuarioSenha(FLoginFlow, FSenha);
    QString link = juntaUrl(TQuillboxConfig::GetInstance().QuillboxUrl(), QStringLiteral("credentials/login?sys=BQV&key="))
                   + chave;
    // The inner address is percent-encoded so that its own "?" and "&" are not read as part of the
    // outer query. For a new process with folder 55 it ends in "send%3FfolderId%3D55", which
    // decodes to "send?folderId=55"; the link to an existing one also carries aIdFluxo.
    if (aNovoProcesso)
        link += QStringLiteral("&continueTo=%2Fadmin%2Finbox%2Fsend%3FfolderId%3D") + QString::number(pasta);
    else
        link += QStringLiteral("&continueTo=%2Fadmin%2Finbox%2Fsend/%2F") + QString::number(aIdFluxo)
                + QStringLiteral("%3Fsys%3DBQV%26type%3D1%26folderId%3D") + QString::number(pasta);
    AbrirLink(aHandle, link);
}

} // namespace orvo
