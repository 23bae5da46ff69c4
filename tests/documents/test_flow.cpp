// The flow and authentication client: the sign-in sequence, the person
// lookup, authorisations, flows and links.
#include "QuillboxFixture.h"

#include "documents/Quillbox.h"
#include "documents/QuillboxError.h"

#include <QBuffer>

using namespace orvo;
using namespace orvo::test;

namespace {

// Runs the call and gives back the text of the QuillboxError it throws, so that a test can compare
// a message with one EXPECT_EQ. An exception of an unrelated type is not caught here and leaves
// the helper.
QString failureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const QuillboxError& e) {
        return e.text();
    }
    // A call that succeeds gives this marker, so a test expecting a message fails with a readable
    // difference instead of passing silently.
    return QStringLiteral("<no error>");
}

} // namespace

// Gives each test the same small service: one person with an internal user, one with an external
// user, a system with its group, and the entity's CNPJ. Tests that need a signed-in operator call
// signIn() themselves; the others show what the client does without one.
class QuillboxFlowTest : public QuillboxFixture {
protected:
    void SetUp() override
    {
        // The base goes first: the data below is put into the fake it prepares.
        QuillboxFixture::SetUp();
        fake.addPessoa(5, "12345678900", "Maria Souza");
        // The last two arguments tie the user to a person and give its type. User 8 belongs to
        // person 5 with type 0, the type the person lookup asks for with tipo_usr,eq,0.
        fake.addUsuario(8, "maria.souza", "Senha-Forte-1", 5, 0);
        fake.addPessoa(6, "98765432100", "Externo");
        // Type 1 keeps this account out of that filter: document 98765432100 finds person 6 and
        // yet no internal user.
        fake.addUsuario(9, "externo", "x", 6, 1);
        fake.addSistema(3, "ORVO");
        // Group 30 belongs to system 3; AutorizarUsuario has to find it from the name ORVO and
        // send it as id_grp_gru.
        fake.addGrupo(30, 3);
        fake.setEmpresa("11222333000181");
    }

    // Made when the test object is constructed, thus before SetUp fills the fake.
    QuillboxPtr q = TQuillbox::New();
};

TEST_F(QuillboxFlowTest, SignInStoresTheTokenPair)
{
    // Sign-in takes two requests on one path: a POST with user and password brings a login key,
    // then a GET with that key brings the token pair. The method is what tells them apart in the
    // fake's records below.
    auto token = q->EfetuarLogin(QStringLiteral("maria.souza"), QStringLiteral("Senha-Forte-1"), QStringLiteral("ORVO"));
    ASSERT_TRUE(token);
    // The returned object holds the bare tokens, while the configuration holds them with "Bearer "
    // in front, ready to be used as a header.
    EXPECT_FALSE(token->Access().startsWith(QStringLiteral("Bearer ")));
    EXPECT_EQ(config().AccessToken(), QStringLiteral("Bearer ") + token->Access());
    EXPECT_EQ(config().RefreshToken(), QStringLiteral("Bearer ") + token->Refresh());

    const RecordedRequest key = fake.last("POST", "api/auth/login");
    EXPECT_EQ(key.body, R"({"username":"maria.souza","password":"Senha-Forte-1"})");
    const RecordedRequest login = fake.last("GET", "api/auth/login");
    EXPECT_EQ(login.header("x-system"), "ORVO");
    // rfind with position 0 is a test for a prefix: the key must open the header, with no "Bearer
    // " before it.
    EXPECT_EQ(login.header("Authorization").rfind("lk-", 0), 0u);

    // The new token opens the protected routes.
    EXPECT_EQ(q->QuantidadeFluxosNaoLidos(), 0);
    // The stored value goes out unchanged as the header, which is why the prefix must be in it
    // exactly once.
    EXPECT_EQ(fake.last("GET", "api/fluxo/inbox/unread").header("Authorization"),
              config().AccessToken().toStdString());
}

TEST_F(QuillboxFlowTest, SignInFailuresGiveTheirMessagesAndKeepTheTokens)
{
    // Recognisable old tokens: a failed sign-in that cleared or replaced either of them would show
    // in the checks of the loop.
    config().SetAccessToken(QStringLiteral("Bearer antigo"));
    config().SetRefreshToken(QStringLiteral("Bearer antigo-rf"));
    // Returns a callable instead of signing in at once, because failureOf must make the call
    // itself. The password pointer is captured by value, as the parameter is gone by the time the
    // inner lambda runs.
    auto login = [&](const char* senha) {
        return [&, senha] { q->EfetuarLogin(QStringLiteral("maria.souza"), QString::fromUtf8(senha), QStringLiteral("ORVO")); };
    };
    // Each script queues an answer for one step of the sign-in. An "error" field in the answer is
    // shown as the service wrote it; without one the client uses its own text, a different one for
    // the key step and for the login step. The first case queues nothing, since the fake refuses
    // the wrong password by itself.
    struct Case {
        const char* name;
        std::function<void()> script;
        QString expected;
    } cases[] = {
        {"wrong password", [] {}, QStringLiteral("Usuário ou senha inválidos")},
        {"key refused without error",
         [&] { fake.respondOnce("POST", "api/auth/login", 500, "application/json", "{}"); },
         QStringLiteral("Erro ao gerar a chave com usuário e senha.")},
        {"login 401 without error",
         [&] { fake.respondOnce("GET", "api/auth/login", 401, "application/json", R"({"motivo":"x"})"); },
         QStringLiteral("Não foi possível fazer o login pelo componente do Quillbox!")},
        {"login refused with error",
         [&] { fake.respondOnce("GET", "api/auth/login", 401, "application/json", R"({"error":"Usuário bloqueado até às 18h"})"); },
         QStringLiteral("Usuário bloqueado até às 18h")},
    };
    for (const auto& c : cases) {
        c.script();
        // The other cases need the right password: with a wrong one the POST would already be
        // refused, and an answer queued for the GET would not be reached.
        const bool wrong = std::string(c.name) == "wrong password";
        EXPECT_EQ(failureOf(login(wrong ? "errada" : "Senha-Forte-1")), c.expected) << c.name;
        EXPECT_EQ(config().AccessToken(), QStringLiteral("Bearer antigo")) << c.name;
        EXPECT_EQ(config().RefreshToken(), QStringLiteral("Bearer antigo-rf")) << c.name;
    }
}

TEST_F(QuillboxFlowTest, TheOperatorsPasswordAndLoginKeyAreMaskedInSignInErrors)
{
    auto login = [&] {
        return failureOf(
            [&] { q->EfetuarLogin(QStringLiteral("maria.souza"), QStringLiteral("Senha-Forte-1"), QStringLiteral("ORVO")); });
    };
    // The service's text repeats the password that was just sent. It must come out as ***, while
    // the user name beside it stays readable.
    fake.respondOnce("POST", "api/auth/login", 401, "application/json",
                     R"({"error":"A senha Senha-Forte-1 expirou para maria.souza"})");
    EXPECT_EQ(login(), QStringLiteral("A senha *** expirou para maria.souza"));
    // The login key comes from the first call; the second echoes it.
    fake.respondOnce("POST", "api/auth/login", 200, "application/json", R"({"bearer":"chave-de-login-123"})");
    fake.respondOnce("GET", "api/auth/login", 401, "application/json",
                     R"({"error":"Chave chave-de-login-123 e senha Senha-Forte-1 recusadas"})");
    // Both secrets stand in one text and each is replaced where it occurs; the rest of the
    // sentence is kept.
    EXPECT_EQ(login(), QStringLiteral("Chave *** e senha *** recusadas"));
}

TEST_F(QuillboxFlowTest, ATokenWithALineBreakIsRefusedWhenItArrives)
{
    // signIn returns the bare access token, hence the "Bearer " put before it in the last check.
    const std::string valid = signIn();
    const QString access = config().AccessToken();
    const QString refresh = config().RefreshToken();
    for (const char* answer : {R"({"access":"novo","refresh":"rf\r\nX-Outro: 1"})", R"({"access":"no\nvo","refresh":"rf"})",
                               R"({"access":"novo","refresh":"rf\u0000"})"}) {
        fake.respondOnce("GET", "api/auth/login", 200, "application/json", answer);
        EXPECT_TRUE(failureOf([&] {
                        q->EfetuarLogin(QStringLiteral("maria.souza"), QStringLiteral("Senha-Forte-1"), QStringLiteral("ORVO"));
                    }).contains(QStringLiteral("foi recusado")))
            << answer;
        EXPECT_EQ(config().AccessToken(), access) << answer;
        EXPECT_EQ(config().RefreshToken(), refresh) << answer;
    }
    // A renewal that brings one is a failed renewal; the tokens stay.
    fake.refuseTokens(1);
    // The refused token makes the client ask for a renewal, and this is the answer it gets.
    fake.respondOnce("GET", "api/auth/refresh", 200, "application/json", R"({"access":"renovado\r\nX: 1"})");
    // A failed renewal gives 0 here, which is also the count of a fake without flows. The check of
    // the stored token on the next line is therefore the one that shows the renewal was turned
    // down.
    EXPECT_EQ(q->QuantidadeFluxosNaoLidos(), 0);
    EXPECT_EQ(config().AccessToken(), access);
    // The setter refuses a line break as well, whoever calls it, and leaves the old value in
    // place.
    EXPECT_THROW(config().SetRefreshToken(QStringLiteral("Bearer a\nb")), QuillboxError);
    EXPECT_EQ(config().RefreshToken(), refresh);
    // Every request still goes out.
    EXPECT_EQ(q->QuantidadeFluxosNaoLidos(), 0);
    EXPECT_EQ(fake.last("GET", "api/fluxo/inbox/unread").header("Authorization"), "Bearer " + valid);
}

TEST_F(QuillboxFlowTest, AnswersOfTheWrongTypeAreErrorsNeverZero)
{
    signIn();
    // A number written as text is still accepted: "12" is read as 12. The answers below have no
    // such reading.
    fake.respondOnce("GET", "api/fluxo/inbox/unread", 200, "application/json", R"({"count":"12"})");
    EXPECT_EQ(q->QuantidadeFluxosNaoLidos(), 12);
    // 4294967296 is 2 to the power of 32, so cut to 32 bits it would become 0 and pass for
    // "nothing unread". The text and the null must not end up as that 0 either.
    for (const char* count : {R"({"count":4294967296})", R"({"count":"muitos"})", R"({"count":null})"}) {
        fake.respondOnce("GET", "api/fluxo/inbox/unread", 200, "application/json", count);
        EXPECT_THROW(q->QuantidadeFluxosNaoLidos(), net::JsonError) << count;
    }
    // 70000 does not fit in 16 bits; cut down it would be 70000 - 65536 = 4464, a plausible but
    // wrong type. The lookup has to throw instead.
    fake.respondOnce("GET", "api/fluxo/pessoas", 200, "application/json",
                     R"({"data":[{"id_pes":5,"tipo_pes":70000,"nome_pes":"Maria"}]})");
    EXPECT_THROW(q->ConsultarDocumento(QStringLiteral("12345678900")), net::JsonError);
    fake.respondOnce("GET", "api/fluxo/inbox/0/fluxos/7/permissoes", 200, "application/json",
                     R"({"permite_encaminhar":"S"})");
    // A text is not turned into a yes or a no: the answer raises an exception, so the caller
    // cannot mistake it for a permission.
    EXPECT_THROW(q->PermiteEncaminhar(QStringLiteral("7")), net::JsonError);
}

TEST_F(QuillboxFlowTest, PersonLookupFindsTheInternalUser)
{
    // The result is joined from two lookups: the document gives person 5 with the name, then the
    // person's number gives user 8 with the login.
    auto p = q->ConsultarDocumento(QStringLiteral("12345678900"));
    EXPECT_EQ(p->Id, 5);
    EXPECT_EQ(p->Nome, QStringLiteral("Maria Souza"));
    EXPECT_EQ(p->IdUsuario, 8);
    EXPECT_EQ(p->Login, QStringLiteral("maria.souza"));
    EXPECT_EQ(fake.last("GET", "api/fluxo/pessoas").query.at("fields"), "documento_pes,eq,12345678900");
    const RecordedRequest users = fake.last("GET", "api/auth/users");
    // Both conditions travel in one "fields" parameter, separated by a semicolon. Comparing the
    // whole map also shows that no other parameter is sent.
    EXPECT_EQ(users.query, (std::map<std::string, std::string>{{"fields", "id_pes_usr,eq,5;tipo_usr,eq,0"}}));
    EXPECT_NE(users.header("Cookie").find("qbx_sessao=anon-"), std::string::npos); // the anonymous session
    // No operator has signed in yet at this point, so the session cookie alone has to carry the
    // request.
    EXPECT_FALSE(users.hasHeader("Authorization"));
}

TEST_F(QuillboxFlowTest, PersonLookupMessages)
{
    // The cases follow the order of the lookup: anonymous session, person, user, each breaking one
    // step later than the one before. The client's own messages end with the method and the
    // document; a text from the service is passed on alone.
    struct Case {
        const char* name;
        const char* documento;
        std::function<void()> script;
        QString expected;
    } cases[] = {
        {"anonymous refused", "12345678900",
         [&] { fake.respondOnce("GET", "api/auth/anonymous", 503, "text/html", "<h1>manutenção</h1>"); },
         QStringLiteral("Erro ao fazer login anonymous [ConsultarDocumento] 12345678900")},
        {"people lookup with error", "12345678900",
         [&] { fake.respondOnce("GET", "api/fluxo/pessoas", 500, "application/json", R"({"error":"Serviço indisponível"})"); },
         QStringLiteral("Serviço indisponível")},
        {"people lookup without error", "12345678900",
         [&] { fake.respondOnce("GET", "api/fluxo/pessoas", 500, "application/json", "{}"); },
         QStringLiteral("Erro ao localizar pessoa pelo documento [ConsultarDocumento] 12345678900")},
        {"data is no array", "12345678900",
         [&] { fake.respondOnce("GET", "api/fluxo/pessoas", 200, "application/json", R"({"data":{}})"); },
         QStringLiteral("Erro ao extrair pessoas [ConsultarDocumento] 12345678900")},
        {"nobody", "11111111111", [] {},
         QStringLiteral("Nenhuma pessoa localizada com o documento informado [ConsultarDocumento] 11111111111")},
        {"users lookup fails", "12345678900",
         [&] { fake.respondOnce("GET", "api/auth/users", 500, "application/json", "[]"); },
         QStringLiteral("Erro ao localizar usuário pela pessoa [ConsultarDocumento] 12345678900")},
        {"users not an array", "12345678900",
         [&] { fake.respondOnce("GET", "api/auth/users", 200, "application/json", R"({"total":0})"); },
         QStringLiteral("Erro ao extrair usuários [ConsultarDocumento] 12345678900")},
        {"no internal user", "98765432100", [] {},
         QStringLiteral("Nenhum usuário interno localizado para a pessoa informada [ConsultarDocumento] 98765432100")},
    };
    for (const auto& c : cases) {
        // Queued just before its own call, so that each answer meets the lookup it was written
        // for.
        c.script();
        EXPECT_EQ(failureOf([&] { q->ConsultarDocumento(QString::fromUtf8(c.documento)); }), c.expected) << c.name;
    }
}

TEST_F(QuillboxFlowTest, AuthorisationOfAUserForASystem)
{
    EXPECT_FALSE(q->IsUsuarioAutorizado(QStringLiteral("ORVO"), 8));
    // Finds the system by its short name, then the system's group, and sends the user that group
    // marked INSERTED. The fake keeps the change, so the same question gives false before and true
    // after.
    EXPECT_TRUE(q->AutorizarUsuario(QStringLiteral("ORVO"), 8));
    EXPECT_EQ(fake.last("PUT", "api/auth/users/8").body, R"({"grupos":[{"id_grp_gru":"30","object_state":"INSERTED"}]})");
    EXPECT_TRUE(q->IsUsuarioAutorizado(QStringLiteral("ORVO"), 8));
    EXPECT_EQ(fake.last("GET", "api/auth/users/8/authorized-systems").query.at("fields"), "sigla_sis,eq,ORVO");

    signIn();
    EXPECT_TRUE(q->RemoverAutorizacaoUsuario(QStringLiteral("ORVO"), 8));
    EXPECT_NE(fake.last("PUT", "api/auth/users/8").body.find(R"("object_state":"DELETED")"), std::string::npos);
    EXPECT_FALSE(q->IsUsuarioAutorizado(QStringLiteral("ORVO"), 8));
    EXPECT_FALSE(q->RemoverAutorizacaoUsuario(QStringLiteral("ORVO"), 8)); // no group left: no PUT
    // One PUT added the group and one removed it; the second removal has added none.
    EXPECT_EQ(fake.count("PUT", "api/auth/users/8"), 2u);

    EXPECT_EQ(failureOf([&] { q->AutorizarUsuario(QStringLiteral("XYZ"), 8); }),
              QStringLiteral("Nenhum sistema cadastrado com a sigla XYZ"));
    // A system that exists but has no group fails one step later than an unknown name, and with a
    // message of its own.
    fake.addSistema(4, "SEMGRUPO");
    EXPECT_EQ(failureOf([&] { q->AutorizarUsuario(QStringLiteral("SEMGRUPO"), 8); }),
              QStringLiteral("Nenhum grupo de usuário cadastrado para o sistema SEMGRUPO"));
    // A failed request for the systems gives false, whereas an answered one that finds no system
    // throws with a message. Callers have to handle both.
    fake.respondOnce("GET", "api/auth/systems", 500, "application/json", "{}");
    EXPECT_FALSE(q->AutorizarUsuario(QStringLiteral("ORVO"), 8));
    fake.respondOnce("GET", "api/auth/anonymous", 500, "application/json", "{}");
    EXPECT_EQ(failureOf([&] { q->IsUsuarioAutorizado(QStringLiteral("ORVO"), 8); }),
              QStringLiteral("Erro ao fazer login anonymous [IsUsuarioAutorizado]."));
}

TEST_F(QuillboxFlowTest, FlowsStepsAndCounters)
{
    signIn();
    EXPECT_EQ(q->GetCNPJPrefeitura(), QStringLiteral("11222333000181"));
    auto fluxo = std::make_unique<TQuillboxFluxo>();
    fluxo->Dados = Json{{"assunto_fxo", "Licitação 3/2024"}};
    // The flow is handed over with std::move, so the local pointer is empty afterwards; the
    // identifier returned is the only handle the test keeps.
    const qint64 id = q->CriarFluxo(std::move(fluxo));
    ASSERT_GT(id, 0);
    EXPECT_EQ((*q->ConsultarFluxo(id))["assunto_fxo"], "Licitação 3/2024");
    // An unknown flow gives an optional without a value, not an exception; check it before
    // dereferencing, as the line above may only because the flow was just created.
    EXPECT_FALSE(q->ConsultarFluxo(id + 1000).has_value());
    EXPECT_EQ(q->QuantidadeFluxosNaoLidos(), 1);
    EXPECT_TRUE(q->PermiteEncaminhar(QString::number(id)));
    // A flow the service does not know is answered with false and not with an error.
    EXPECT_FALSE(q->PermiteEncaminhar(QStringLiteral("424242")));

    TFiltros filtros;
    filtros.Add(TFilter::New(QStringLiteral("assunto_fxo"), IGUAL, QStringLiteral("Licitação 3/2024")));
    // The list takes the address of the filters and they stay with the caller. IGUAL is written as
    // "eq", and the filter joins the paging values in the query as fields.
    const auto lista = q->ListarMeusFluxos(&filtros, 10, 0);
    ASSERT_TRUE(lista.has_value());
    EXPECT_EQ((*lista)["data"].size(), 1u);
    EXPECT_EQ(fake.last("GET", "api/fluxo/me/fluxos").query,
              (std::map<std::string, std::string>{
                  {"limit", "10"}, {"all-my-folders", "S"}, {"offset", "0"}, {"fields", "assunto_fxo,eq,Licitação 3/2024"}}));

    auto tramite = std::make_unique<TQuillboxTramite>();
    // The flow's identifier becomes part of the request's path, so it must be set before the step
    // is sent.
    tramite->IdFluxo = id;
    EXPECT_TRUE(q->CriarTramite(std::move(tramite)));
    EXPECT_EQ(fake.count("POST", "api/fluxo/inbox/fluxos/" + std::to_string(id) + "/tramites"), 1u);
    EXPECT_EQ(failureOf([&] { q->CriarTramite(nullptr); }), QStringLiteral("Trâmite não instanciado"));
    // A step fresh from its constructor has no usable flow identifier and is refused with a
    // message, just as a null one is.
    EXPECT_EQ(failureOf([&] { q->CriarTramite(std::make_unique<TQuillboxTramite>()); }),
              QStringLiteral("Identificador de processo inválido"));

    EXPECT_TRUE(q->AlterarSenhaUsuario(QStringLiteral("Nova-Senha-2"), 8));
    // 404 is a user number the fake does not have, not a status it was told to give; the result is
    // false rather than an exception.
    EXPECT_FALSE(q->AlterarSenhaUsuario(QStringLiteral("Nova-Senha-2"), 404));
    EXPECT_TRUE(q->GerarChaveAcesso().startsWith(QStringLiteral("lk-")));
}

TEST_F(QuillboxFlowTest, UserPhotoFromTheTokenClaims)
{
    const qint64 foto = fake.addArquivo(1, "foto.png", "PNGDATA");
    // The file's number is put into the claims of the token; FotoUsuario takes it from there, as
    // it gets nothing but the stream to write to.
    signIn(std::to_string(foto));
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    EXPECT_TRUE(q->FotoUsuario(out));
    // The stream is left at its start, so a caller can read the picture without seeking first.
    EXPECT_EQ(out.pos(), 0);
    EXPECT_EQ(out.data(), QByteArray("PNGDATA"));

    signIn(); // no photo in the claims
    QBuffer none;
    none.open(QIODevice::ReadWrite);
    EXPECT_FALSE(q->FotoUsuario(none));

    // Only an identifier goes into the path.
    fake.clearRequests();
    signIn("../../auth/users");
    EXPECT_THROW(q->FotoUsuario(none), net::JsonError);
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(QuillboxFlowTest, Links)
{
    // Must come before the table: the links are built while the array is initialised, and one of
    // them contains this address.
    config().SetCallbackUrl(QStringLiteral("https://orvo.local/volta"));
    const QString base = QStringLiteral("https://portal.exemplo.gov.br/");
    // With a key a link goes to the login page and carries the real target in continueTo; without
    // a key it leads straight to the target page.
    const QString keyed = QStringLiteral("credentials/login?key=K1&sys=BQV&continueTo=");
    // Expected addresses are compared character by character. Flow links name the system BQV, the
    // others the one they are given. Number 0 is left out: folder 0 gives "send?" and dashboard 0
    // a path without a number, while 3 adds %2F3. In the access form user and password are Base64,
    // so "ana" becomes YW5h.
    struct Case {
        const char* name;
        QString link;
        QString expected;
    } cases[] = {
        {"inbox, plain, embed", q->LinkCaixaEntrada(true, {}), base + "admin/inbox&embed=true"},
        {"inbox, key", q->LinkCaixaEntrada(false, QStringLiteral("K1")), base + keyed + "%2Fadmin%2Finbox"},
        {"new flow, everything", q->LinkNovoFluxo(true, QStringLiteral("K1"), 10, true),
         base + keyed + "%2Fadmin%2Finbox%2Fsend%3FfolderId=10&embed=true&callback=https://orvo.local/volta"},
        {"new flow, plain", q->LinkNovoFluxo(false, {}, 0, false), base + "admin/inbox/send?"},
        {"open flow", q->LinkAbrirFluxo(77, false, {}), base + "admin/inbox?openFlux=77"},
        {"open flow, key", q->LinkAbrirFluxo(77, true, QStringLiteral("K1")),
         base + keyed + "%2Fadmin%2Finbox%3FopenFlux%3D77&embed=true"},
        {"send type 1, key", q->LinkEnviarFluxoTipo1(77, 10, false, QStringLiteral("K1")),
         base + keyed + "%2Fadmin%2Finbox%2Fsend/%2F77%3Ftype=1%26folderId=10"},
        {"send type 0, plain", q->LinkEnviarFluxoTipo0(77, 10, false, {}),
         base + "admin/inbox/send/77?type=0&folderId=10"},
        {"dashboard 0", q->LinkDashboard(0, QStringLiteral("ORVO"), QStringLiteral("K1"), false),
         base + "credentials/login?key=K1&sys=ORVO&continueTo=%2Fadmin%2Fdashboard"},
        {"dashboard 3", q->LinkDashboard(3, QStringLiteral("ORVO"), {}, false), base + "admin/dashboard%2F3"},
        {"manager", q->LinkDashboardGestor(QStringLiteral("ORVO"), QStringLiteral("K1"), true),
         base + "credentials/login?key=K1&sys=ORVO&continueTo=%2Fadmin%2Fdashboard-manager&embed=true"},
        {"groups", q->LinkGruposUsuario(QStringLiteral("ORVO"), QStringLiteral("K1"), false),
         base + "credentials/login?key=K1&sys=ORVO&continueTo=%2Fadmin%2Fgrupos-usuario"},
        {"users", q->LinkUsuarios(QStringLiteral("ORVO"), QStringLiteral("K1"), false),
         base + "credentials/login?key=K1&sys=ORVO&continueTo=%2Fadmin%2Fusuarios"},
        {"charts", q->LinkGraficos(QStringLiteral("ORVO"), QStringLiteral("K1"), false),
         base + "credentials/login?key=K1&sys=ORVO&continueTo=%2Fadmin%2Fgraficos"},
        {"e-mail", q->LinkEmail(QStringLiteral("ORVO"), QStringLiteral("K1"), false),
         base + "credentials/login?key=K1&sys=ORVO&continueTo=%2Fadmin%2Femail"},
        {"access form", q->LinkSolicitarAcessoFormulario(QStringLiteral("ana"), QStringLiteral("s3"), QStringLiteral("123")),
         base + "credentials/solicitar-acesso-form?internal=S&user=YW5h&password=czM=&document=123"},
        {"recover", q->LinkRecuperarSenha(), base + "credentials/recover"},
        {"request access", q->LinkSolicitarAcesso(), base + "credentials/solicitar-acesso?internal=S"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.link, c.expected) << c.name;

    // With no address set, a link that asks for the callback is built without that parameter
    // rather than with an empty one.
    config().SetCallbackUrl({});
    EXPECT_EQ(q->LinkNovoFluxo(false, {}, 10, true), base + "admin/inbox/send?folderId=10");
}
