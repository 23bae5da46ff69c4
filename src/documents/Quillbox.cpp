/*
 * Talks to the document-flow service over HTTP and assembles links into its web pages. Small
 * helpers build a request, read members out of its JSON answer and turn failures into
 * QuillboxError; the TQuillbox methods chain them. One request object is often reused for several
 * calls in a row, changing its resource and clearing its parameters between them. The access and
 * refresh tokens live in the shared TQuillboxConfig, where EfetuarLogin stores them and
 * FotoUsuario reads the access token. The link methods send no request: they only fill in
 * templates after the configured base URL.
 */
#include "documents/Quillbox.h"

#include "documents/QuillboxConfig.h"
#include "documents/QuillboxError.h"

#include <limits>

namespace orvo {

using net::toStd;

namespace {

const QString kSemChave; // links without a login key

TQuillboxConfig& config()
{
    return TQuillboxConfig::GetInstance();
}

// Each call makes a fresh request, so parameters and headers never carry over between TQuillbox
// methods. Passing false for comToken is kept for the anonymous sign-in.
QuillboxRequestPtr requisicao(const QString& resource, bool comToken = true)
{
    QuillboxRequestPtr r = TQuillboxRequest::New(comToken);
    r->BaseURL(config().QuillboxApiUrl()).Resource(resource);
    return r;
}

// The "error" member of the last answer, when it has one, with the known
// secrets and the other ones given masked.
QString erroDoServico(IQuillboxRequestContract& r, const QStringList& segredos)
{
    // The answer may be absent, not an object, or hold a null "error"; each of these reads as no
    // message, which lets falhar fall back to its caller's text.
    const Json* j = r.JSONValue();
    if (j && j->is_object() && j->contains("error") && !(*j)["error"].is_null())
        return config().OcultarSegredos(net::toQString((*j)["error"]), segredos);
    return {};
}

// The service's own message wins over mensagem when there is one, and the HTTP status travels with
// the exception. Only the service's text is masked here, so segredos must list whatever secrets
// the request carried.
[[noreturn]] void falhar(IQuillboxRequestContract& r, const QString& mensagem, const QStringList& segredos = {})
{
    const QString servico = erroDoServico(r, segredos);
    throw QuillboxError(servico.isEmpty() ? mensagem : servico, r.StatusCode());
}

// A request without token that has signed in anonymously first.
QuillboxRequestPtr anonima(const QString& mensagemFalha)
{
    // The same object is returned after signing in, and callers go on with it by setting another
    // resource.
    QuillboxRequestPtr r = requisicao(QStringLiteral("api/auth/anonymous"), false);
    if (!r->Get())
        falhar(*r, mensagemFalha);
    return r;
}

// The "data" array of the last answer, when it is one.
const Json* dados(IQuillboxRequestContract& r)
{
    // The pointer leads into the answer held by the request, so callers copy what they need before
    // sending that request again.
    const Json* j = r.JSONValue();
    if (!j || !j->is_object() || !j->contains("data") || !(*j)["data"].is_array())
        return nullptr;
    return &(*j)["data"];
}

// No "data" array and an empty one both give null. The readers below accept null, so the result
// can be passed straight to textoMembro.
const Json* primeiroDado(IQuillboxRequestContract& r)
{
    const Json* d = dados(r);
    return d && !d->empty() ? &d->front() : nullptr;
}

// Null in gives null out, which lets lookups be chained without tests in between. A member that is
// present but holds JSON null is still returned, and the caller has to deal with it.
const Json* membro(const Json* obj, const char* name)
{
    if (!obj || !obj->is_object() || !obj->contains(name))
        return nullptr;
    return &(*obj)[name];
}

// A missing member reads as empty or 0; one of the wrong type or out of
// range raises net::JsonError.
QString textoMembro(const Json* obj, const char* name)
{
    const Json* v = membro(obj, name);
    return v ? net::jsonText(*v, name) : QString();
}

// Since 0 stands for a missing member, callers can treat it as "no id".
qint64 idMembro(const Json* obj, const char* name)
{
    const Json* v = membro(obj, name);
    return v ? net::jsonId(*v, name) : 0;
}

// Chooses between two templates: with a key, the login page that then continues to the target;
// without one, the target page itself. The template is copied first because replace works in
// place. The system only matters in the keyed form, and a template with a fixed sys value simply
// ignores it.
QString link(const QString& formaChave, const QString& formaSimples, const QString& chave, const QString& sistema,
             bool embed)
{
    QString s = chave.isEmpty() ? formaSimples
                                : QString(formaChave).replace(QLatin1String(":KEY"), chave).replace(QLatin1String(":SYS"), sistema);
    if (embed)
        s += QStringLiteral("&embed=true");
    return config().QuillboxUrl() + s;
}

// Unlike link, there is no plain form: the address goes through the login page even when chave is
// empty. destino must already be percent-encoded, as in "%2Fadmin%2Femail", because it is a value
// inside the query string.
QString linkComChave(const char* destino, const QString& sistema, const QString& chave, bool embed)
{
    QString s = QStringLiteral("credentials/login?key=:KEY&sys=:SYS&continueTo=") + QLatin1String(destino);
    s.replace(QLatin1String(":KEY"), chave).replace(QLatin1String(":SYS"), sistema);
    if (embed)
        s += QStringLiteral("&embed=true");
    return config().QuillboxUrl() + s;
}

// Encoding to UTF-8 first keeps accented characters, which Latin-1 or ASCII could not all
// represent; the Base64 result itself is plain ASCII.
QString base64(const QString& s)
{
    return QString::fromLatin1(s.toUtf8().toBase64());
}

} // namespace

TQuillbox::TQuillbox() : FQuillboxFiles(TQuillboxFiles::New()) {}

QuillboxPtr TQuillbox::New()
{
    return std::make_shared<TQuillbox>();
}

// A failed sign-in throws, while a failed query or an empty list gives an empty string.
QString TQuillbox::GetCNPJPrefeitura()
{
    auto r = anonima(QStringLiteral("Erro ao fazer login anonymous [GetCNPJPrefeitura]."));
    if (!r->Resource(QStringLiteral("api/fluxo/empresas")).Get())
        return {};
    return textoMembro(primeiroDado(*r), "documento_pes");
}

int TQuillbox::QuantidadeFluxosNaoLidos()
{
    auto r = requisicao(QStringLiteral("api/fluxo/inbox/unread"));
    if (!r->Get())
        return 0;
    const Json* count = membro(r->JSONValue(), "count");
    // The range passed to jsonInteger ends at the largest int, so the cast cannot cut the value
    // short.
    return count ? int(net::jsonInteger(*count, "count", 0, std::numeric_limits<int>::max())) : 0;
}

// Finds the photo through the access token itself: the token's middle part is decoded as JSON and
// its id_photo names the file to download. No user lookup is needed, but without a stored token
// there is no photo.
bool TQuillbox::FotoUsuario(QIODevice& destino)
{
    QString token = config().AccessToken();
    // EfetuarLogin stores the token with this prefix; its 7 characters, space included, must go
    // before the token is split at the dots.
    if (token.startsWith(QLatin1String("Bearer ")))
        token = token.mid(7);
    const QStringList pieces = token.split(QLatin1Char('.'));
    if (pieces.size() < 2)
        return false;
    QByteArray payload = pieces[1].toLatin1();
    // JWT parts use the URL variant of Base64, with "-" and "_" where the standard alphabet has
    // "+" and "/". fromBase64 expects the standard one by default and copes with the missing
    // padding.
    payload.replace('-', '+').replace('_', '/');
    const Json claims = net::parseOrNull(QByteArray::fromBase64(payload));
    // An identifier, written in decimal: nothing else goes into the path.
    const Json* foto = membro(claims.is_discarded() ? nullptr : &claims, "id_photo");
    // A user without a photo is an ordinary case, so null and empty text are answered with false
    // before jsonId sees them.
    if (!foto || foto->is_null() || (foto->is_string() && foto->get_ref<const std::string&>().empty()))
        return false;
    auto r = requisicao(QStringLiteral("api/files/arquivos/%1/download").arg(net::jsonId(*foto, "id_photo")));
    if (!r->Get() || r->RawBytes().isEmpty())
        return false;
    destino.write(r->RawBytes());
    // Rewinding lets the caller read the image at once from a buffer or file; a sequential device
    // such as a socket cannot seek.
    if (!destino.isSequential())
        destino.seek(0);
    return true;
}

std::optional<Json> TQuillbox::ConsultarFluxo(qint64 idFluxo)
{
    auto r = requisicao(QStringLiteral("api/fluxo/fluxos/") + QString::number(idFluxo));
    if (!r->Get() || !r->JSONValue() || !r->JSONValue()->is_object())
        return std::nullopt;
    // Returned as a copy, because the answer belongs to the request, which ends with this method.
    return *r->JSONValue();
}

std::optional<Json> TQuillbox::ListarMeusFluxos(const TFiltros* filtros, int limit, int offset)
{
    auto r = requisicao(QStringLiteral("api/fluxo/me/fluxos"));
    r->AddParam(QStringLiteral("limit"), QString::number(limit))
        .AddParam(QStringLiteral("all-my-folders"), QStringLiteral("S"))
        .AddParam(QStringLiteral("offset"), QString::number(offset));
    // A null filtros means no filtering: only the paging and folder parameters are sent.
    if (filtros)
        for (const auto& [nome, valor] : FiltrosToParams(*filtros))
            r->AddParam(nome, valor);
    if (!r->Get() || !r->JSONValue() || !r->JSONValue()->is_object())
        return std::nullopt;
    return *r->JSONValue();
}

qint64 TQuillbox::CriarFluxo(std::unique_ptr<TQuillboxFluxo> fluxo)
{
    auto r = requisicao(QStringLiteral("api/fluxo/fluxos"));
    // fluxo must not be null, as it is read without a test. A result of 0 means either that the
    // request failed or that the answer had no id_fxo.
    if (!r->AddBody(fluxo->toJson()).Post())
        return 0;
    return idMembro(r->JSONValue(), "id_fxo");
}

bool TQuillbox::CriarTramite(std::unique_ptr<TQuillboxTramite> tramite)
{
    // Bad input throws before anything is sent, so a false result always comes from the request
    // itself.
    if (!tramite)
        throw QuillboxError(QStringLiteral("Trâmite não instanciado"));
    if (tramite->IdFluxo <= 0)
        throw QuillboxError(QStringLiteral("Identificador de processo inválido"));
    auto r = requisicao(QStringLiteral("api/fluxo/inbox/fluxos/%1/tramites").arg(tramite->IdFluxo));
    return r->AddBody(tramite->toJson()).Post();
}

bool TQuillbox::AlterarSenhaUsuario(const QString& novaSenha, qint64 idUsuario)
{
    auto r = requisicao(QStringLiteral("api/auth/users/") + QString::number(idUsuario));
    // Only status 204 counts as changed; any other successful status is reported as false.
    return r->AddBody(Json{{"senha_usr", toStd(novaSenha)}}, TBodyKind::Credentials).Put() && r->StatusCode() == 204;
}

// Goes from acronym to system id to group id, taking the first row of each answer. False means
// that a request failed; a request that worked but found nothing throws instead. idGrupo is
// written only on success. r is left with the group query's resource and parameters, so callers
// must set both anew.
bool TQuillbox::grupoDoSistema(IQuillboxRequestContract& r, const QString& sistema, qint64& idGrupo)
{
    // The value is placed inside a filter written as field,operator,value, so it is checked before
    // it is joined in.
    validarValorFiltro(sistema);
    r.Resource(QStringLiteral("api/auth/systems")).ClearParams().AddParam(QStringLiteral("fields"),
                                                                          QStringLiteral("sigla_sis,eq,") + sistema);
    if (!r.Get())
        return false;
    const Json* sis = primeiroDado(r);
    if (!sis)
        throw QuillboxError(QStringLiteral("Nenhum sistema cadastrado com a sigla ") + sistema);
    // Copied out now, because r is about to be sent again and sis points into its present answer.
    const qint64 idSistema = idMembro(sis, "id_sis");
    r.Resource(QStringLiteral("api/auth/groups"))
        .ClearParams()
        .AddParam(QStringLiteral("fields"), QStringLiteral("id_sis_grp,eq,") + QString::number(idSistema));
    if (!r.Get())
        return false;
    const Json* grupo = primeiroDado(r);
    if (!grupo)
        throw QuillboxError(QStringLiteral("Nenhum grupo de usuário cadastrado para o sistema ") + sistema);
    idGrupo = idMembro(grupo, "id_grp");
    return true;
}

bool TQuillbox::AutorizarUsuario(const QString& sistema, qint64 idUsuario)
{
    auto r = anonima(QStringLiteral("Erro ao fazer login anonymous [AutorizarUsuario]."));
    qint64 idGrupo = 0;
    if (!grupoDoSistema(*r, sistema, idGrupo))
        return false;
    // Membership is added by updating the user with one nested row marked INSERTED, the
    // counterpart of the DELETED row sent by RemoverAutorizacaoUsuario.
    Json grupo = Json::object();
    grupo["id_grp_gru"] = toStd(QString::number(idGrupo));
    grupo["object_state"] = "INSERTED";
    Json body = Json::object();
    body["grupos"] = Json::array({grupo});
    r->Resource(QStringLiteral("api/auth/users/") + QString::number(idUsuario)).ClearParams().AddBody(body);
    return r->Put();
}

// Deleting a membership takes the id of the membership row, not of the group, so the user is read
// first to find it. With idGrupo 7 and a row whose id_grp_gru is 7 and id_gru is 31, the update
// sends 31 marked DELETED. A user who is not in the group gives false.
bool TQuillbox::RemoverAutorizacaoUsuario(const QString& sistema, qint64 idUsuario)
{
    // The resource stays empty because grupoDoSistema sets it before the first send.
    auto r = requisicao(QString());
    qint64 idGrupo = 0;
    if (!grupoDoSistema(*r, sistema, idGrupo))
        return false;
    r->Resource(QStringLiteral("api/auth/users/") + QString::number(idUsuario)).ClearParams();
    if (!r->Get())
        return false;
    const Json* grupos = membro(r->JSONValue(), "grupos");
    if (!grupos || !grupos->is_array())
        return false;
    const Json* achado = nullptr;
    for (const Json& g : *grupos)
        if (idMembro(&g, "id_grp_gru") == idGrupo) {
            achado = &g;
            break;
        }
    if (!achado)
        return false;
    Json grupo = Json::object();
    grupo["id_gru"] = toStd(QString::number(idMembro(achado, "id_gru")));
    grupo["object_state"] = "DELETED";
    Json body = Json::object();
    body["grupos"] = Json::array({grupo});
    // The resource is still the user read above, so the update goes to the same address.
    r->AddBody(body);
    return r->Put();
}

std::unique_ptr<TQuillboxPessoa> TQuillbox::ConsultarDocumento(const QString& documento)
{
    validarValorFiltro(documento);
    // falhar throws, so erro never returns, and the code after each use relies on that when it
    // dereferences pessoas and usuarios.
    auto erro = [&](IQuillboxRequestContract& r, const char* mensagem) {
        falhar(r, QString::fromUtf8(mensagem) + documento);
    };
    QuillboxRequestPtr r = requisicao(QStringLiteral("api/auth/anonymous"), false);
    if (!r->Get())
        erro(*r, "Erro ao fazer login anonymous [ConsultarDocumento] ");

    r->Resource(QStringLiteral("api/fluxo/pessoas"))
        .AddParam(QStringLiteral("fields"), QStringLiteral("documento_pes,eq,") + documento);
    if (!r->Get())
        erro(*r, "Erro ao localizar pessoa pelo documento [ConsultarDocumento] ");
    const Json* pessoas = dados(*r);
    if (!pessoas)
        erro(*r, "Erro ao extrair pessoas [ConsultarDocumento] ");
    if (pessoas->empty())
        erro(*r, "Nenhuma pessoa localizada com o documento informado [ConsultarDocumento] ");
    // Only the first match is used. The object is complete in itself, so it survives the reuse of
    // r for the user query below.
    auto pessoa = std::make_unique<TQuillboxPessoa>(TQuillboxPessoa::fromJson(pessoas->front()));

    // The person's id leads to the user record. The semicolon joins a second condition that limits
    // the search to one user type, and the parameters are cleared so the document filter is not
    // sent along.
    r->Resource(QStringLiteral("api/auth/users"))
        .ClearParams()
        .AddParam(QStringLiteral("fields"),
                  QStringLiteral("id_pes_usr,eq,") + QString::number(pessoa->Id) + QStringLiteral(";tipo_usr,eq,0"));
    if (!r->Get())
        erro(*r, "Erro ao localizar usuário pela pessoa [ConsultarDocumento] ");
    const Json* usuarios = dados(*r);
    if (!usuarios)
        erro(*r, "Erro ao extrair usuários [ConsultarDocumento] ");
    if (usuarios->empty())
        erro(*r, "Nenhum usuário interno localizado para a pessoa informada [ConsultarDocumento] ");
    pessoa->IdUsuario = idMembro(&usuarios->front(), "id_usr");
    pessoa->Login = textoMembro(&usuarios->front(), "login_usr");
    return pessoa;
}

QString TQuillbox::GerarChaveUsuarioSenha(const QString& usuario, const QString& senha)
{
    auto r = requisicao(QStringLiteral("api/auth/login"));
    Json body = Json::object();
    body["username"] = toStd(usuario);
    body["password"] = toStd(senha);
    // The password is handed to falhar so that it is masked if the service repeats it in its error
    // text.
    if (!r->AddBody(body, TBodyKind::Credentials).Post())
        falhar(*r, QStringLiteral("Erro ao gerar a chave com usuário e senha."), {senha});
    return textoMembro(r->JSONValue(), "bearer");
}

// Login takes two steps on the same resource: a POST trades the user name and password for a key,
// then a GET carrying that key and the system name yields the token pair. A failure in either step
// throws and leaves the stored tokens as they were.
std::unique_ptr<TQuillboxToken> TQuillbox::EfetuarLogin(const QString& usuario, const QString& senha,
                                                        const QString& sistema)
{
    const QString chave = GerarChaveUsuarioSenha(usuario, senha);
    auto r = requisicao(QStringLiteral("api/auth/login"));
    r->AddHeader(QStringLiteral("x-system"), sistema).AddHeader(QStringLiteral("Authorization"), chave);
    // The key grants access just as the password does, so both are masked.
    if (!r->Get())
        falhar(*r, QStringLiteral("Não foi possível fazer o login pelo componente do Quillbox!"), {senha, chave});
    const Json* answer = r->JSONValue();
    auto token = std::make_unique<TQuillboxToken>(answer ? TQuillboxToken::fromJson(*answer) : TQuillboxToken());
    // Both checked before either is stored: the pair stays whole.
    TQuillboxConfig::ValidarToken(token->Access(), "de acesso");
    TQuillboxConfig::ValidarToken(token->Refresh(), "de renovação");
    config().SetAccessToken(QStringLiteral("Bearer ") + token->Access());
    config().SetRefreshToken(QStringLiteral("Bearer ") + token->Refresh());
    return token;
}

// Failure gives an empty string rather than an exception. Passed on to link, an empty key selects
// the plain form of the address.
QString TQuillbox::GerarChaveAcesso()
{
    auto r = requisicao(QStringLiteral("api/auth/login/keys/new"));
    if (!r->Get())
        return {};
    return textoMembro(r->JSONValue(), "bearer");
}

bool TQuillbox::IsUsuarioAutorizado(const QString& sistema, qint64 idUsuario)
{
    validarValorFiltro(sistema);
    auto r = anonima(QStringLiteral("Erro ao fazer login anonymous [IsUsuarioAutorizado]."));
    r->Resource(QStringLiteral("api/auth/users/%1/authorized-systems").arg(idUsuario))
        .AddParam(QStringLiteral("fields"), QStringLiteral("sigla_sis,eq,") + sistema);
    if (!r->Get())
        return false;
    const Json* j = r->JSONValue();
    // The list may come wrapped in "data" or as the bare answer. An object without "data" falls
    // through to the array test and counts as not authorised.
    const Json* list = j && j->is_object() && j->contains("data") ? &(*j)["data"] : j;
    return list && list->is_array() && !list->empty();
}

QString TQuillbox::LinkCaixaEntrada(bool embed, const QString& chave)
{
    return link(QStringLiteral("credentials/login?key=:KEY&sys=BQV&continueTo=%2Fadmin%2Finbox"),
                QStringLiteral("admin/inbox"), chave, QString(), embed);
}

QString TQuillbox::LinkNovoFluxo(bool embed, const QString& chave, qint64 idPasta, bool callback)
{
    // embed is passed as false and added further down, so that folderId comes straight after the
    // "?". For folder 5 with embed and no key, the ending is
    // "admin/inbox/send?folderId=5&embed=true".
    QString s = link(QStringLiteral("credentials/login?key=:KEY&sys=BQV&continueTo=%2Fadmin%2Finbox%2Fsend%3F"),
                     QStringLiteral("admin/inbox/send?"), chave, QString(), false);
    if (idPasta > 0)
        s += QStringLiteral("folderId=") + QString::number(idPasta);
    if (embed)
        s += QStringLiteral("&embed=true");
    const QString url = config().CallbackUrl();
    // The callback is added only when it is both asked for and configured.
    if (callback && !url.isEmpty())
        s += QStringLiteral("&callback=") + url;
    return s;
}

QString TQuillbox::LinkAbrirFluxo(qint64 idFluxo, bool embed, const QString& chave)
{
    // Both templates hold :id_fluxo, so one replacement after link serves either. For flow 42 the
    // plain form ends in "admin/inbox?openFlux=42".
    return link(QStringLiteral("credentials/login?key=:KEY&sys=BQV&continueTo=%2Fadmin%2Finbox%3FopenFlux%3D:id_fluxo"),
                QStringLiteral("admin/inbox?openFlux=:id_fluxo"), chave, QString(), embed)
        .replace(QLatin1String(":id_fluxo"), QString::number(idFluxo));
}

// The type is joined into both templates beforehand, and the two ids are filled in afterwards,
// whichever template was chosen. Unlike in LinkNovoFluxo, the folder part is always present:
// idPasta 0 gives "folderId=0".
QString TQuillbox::linkEnviarFluxo(int tipo, qint64 idFluxo, qint64 idPasta, bool embed, const QString& chave)
{
    const QString t = QString::number(tipo);
    return link(QStringLiteral("credentials/login?key=:KEY&sys=BQV&continueTo=%2Fadmin%2Finbox%2Fsend/%2F:id_fluxo%3Ftype=")
                    + t + QStringLiteral("%26folderId=:id_folder"),
                QStringLiteral("admin/inbox/send/:id_fluxo?type=") + t + QStringLiteral("&folderId=:id_folder"), chave,
                QString(), embed)
        .replace(QLatin1String(":id_fluxo"), QString::number(idFluxo))
        .replace(QLatin1String(":id_folder"), QString::number(idPasta));
}

QString TQuillbox::LinkEnviarFluxoTipo1(qint64 idFluxo, qint64 idPasta, bool embed, const QString& chave)
{
    return linkEnviarFluxo(1, idFluxo, idPasta, embed, chave);
}

QString TQuillbox::LinkEnviarFluxoTipo0(qint64 idFluxo, qint64 idPasta, bool embed, const QString& chave)
{
    return linkEnviarFluxo(0, idFluxo, idPasta, embed, chave);
}

QString TQuillbox::LinkDashboard(int numero, const QString& sistema, const QString& chave, bool embed)
{
    // The number is an optional extra path segment: 3 adds "%2F3", while 0 or less leaves the
    // general dashboard.
    const QString numeroParte = numero > 0 ? QStringLiteral("%2F") + QString::number(numero) : QString();
    return link(QStringLiteral("credentials/login?key=:KEY&sys=:SYS&continueTo=%2Fadmin%2Fdashboard") + numeroParte,
                QStringLiteral("admin/dashboard") + numeroParte, chave, sistema, embed);
}

QString TQuillbox::LinkDashboardGestor(const QString& sistema, const QString& chave, bool embed)
{
    return linkComChave("%2Fadmin%2Fdashboard-manager", sistema, chave, embed);
}

QString TQuillbox::LinkSolicitarAcessoFormulario(const QString& usuario, const QString& senha,
                                                 const QString& documento)
{
    QString s = QStringLiteral("credentials/solicitar-acesso-form?internal=S&user=:USER&password=:PASSWORD");
    s.replace(QLatin1String(":USER"), base64(usuario)).replace(QLatin1String(":PASSWORD"), base64(senha));
    // The document is optional, and its parameter is left out entirely when empty.
    if (!documento.isEmpty())
        s += QStringLiteral("&document=") + documento;
    return config().QuillboxUrl() + s;
}

QString TQuillbox::LinkGruposUsuario(const QString& sistema, const QString& chave, bool embed)
{
    return linkComChave("%2Fadmin%2Fgrupos-usuario", sistema, chave, embed);
}

QString TQuillbox::LinkUsuarios(const QString& sistema, const QString& chave, bool embed)
{
    return linkComChave("%2Fadmin%2Fusuarios", sistema, chave, embed);
}

QString TQuillbox::LinkGraficos(const QString& sistema, const QString& chave, bool embed)
{
    return linkComChave("%2Fadmin%2Fgraficos", sistema, chave, embed);
}

QString TQuillbox::LinkEmail(const QString& sistema, const QString& chave, bool embed)
{
    return linkComChave("%2Fadmin%2Femail", sistema, chave, embed);
}

bool TQuillbox::PermiteEncaminhar(const QString& idFluxo)
{
    try {
        auto r = requisicao(QStringLiteral("api/fluxo/inbox/0/fluxos/") + idFluxo + QStringLiteral("/permissoes"));
        if (!r->Get())
            return false;
        const Json* v = membro(r->JSONValue(), "permite_encaminhar");
        return v && net::jsonBool(*v, "permite_encaminhar");
    } catch (const net::HttpError& e) {
        // An unknown host means the service is out of reach: no forwarding.
        if (e.kind() == net::HttpError::Kind::Resolve)
            return false;
        throw;
    }
}

QString TQuillbox::LinkRecuperarSenha()
{
    return config().QuillboxUrl() + QStringLiteral("credentials/recover");
}

QString TQuillbox::LinkSolicitarAcesso()
{
    return config().QuillboxUrl() + QStringLiteral("credentials/solicitar-acesso?internal=S");
}

} // namespace orvo
