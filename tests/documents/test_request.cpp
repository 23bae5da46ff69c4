// The configuration and the JSON request: URLs, tokens and their renewal,
// the fallback account and the dataset fill.
#include "QuillboxFixture.h"

#include "data/DataSet.h"
#include "documents/QuillboxError.h"
#include "documents/QuillboxFiles.h"
#include "documents/QuillboxRequest.h"

using namespace orvo;
using namespace orvo::test;

namespace {

// Exercises the JSON request against the fake TLS service, together with the configuration it
// depends on. Tests set addresses and tokens in the shared TQuillboxConfig, send a request, then
// look at what the fake recorded and at the tokens left in the configuration. This covers the
// choice of Authorization header, the single renewal after a refused token, and the refusal to
// send secrets over plain http. Further tests follow the answer into a dataset or response object
// and check the size caps. The last two write and load settings files without the fake.
const std::string kUnread = "api/fluxo/inbox/unread";

// Only prepares the call; the caller sends it with Get(). The address is read from the
// configuration at this moment, so a test must change it before calling.
QuillboxRequestPtr unread()
{
    QuillboxRequestPtr r = TQuillboxRequest::New(true);
    r->BaseURL(TQuillboxConfig::GetInstance().QuillboxApiUrl()).Resource(QString::fromStdString(kUnread));
    return r;
}

} // namespace

using QuillboxRequestTest = QuillboxFixture;

TEST_F(QuillboxRequestTest, UrlsGetOneFinalSlashAndAnEmptyAddressIsRefused)
{
    config().SetQuillboxApiUrl(QStringLiteral("https://api.exemplo/v1"));
    // The missing slash is added here, while the portal address below already ends in one and does
    // not get a second.
    EXPECT_EQ(config().QuillboxApiUrl(), QStringLiteral("https://api.exemplo/v1/"));
    config().SetQuillboxUrl(QStringLiteral("https://portal.exemplo/"));
    EXPECT_EQ(config().QuillboxUrl(), QStringLiteral("https://portal.exemplo/"));
    // Blanks alone count as empty, and the refused call leaves the earlier address in force.
    EXPECT_THROW(config().SetQuillboxApiUrl(QStringLiteral("  ")), QuillboxError);
    EXPECT_EQ(config().QuillboxApiUrl(), QStringLiteral("https://api.exemplo/v1/"));

    config().Clear();
    try {
        // The whole chain stands inside the try, so the test does not depend on which step reports
        // the missing address.
        TQuillboxRequest::New(true)->BaseURL(config().QuillboxApiUrl()).Resource(QStringLiteral("api/x")).Get();
        FAIL();
    } catch (const QuillboxError& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("não está configurado")));
    }
}

TEST_F(QuillboxRequestTest, NoAuthorizationHeaderWithoutAStoredToken)
{
    unread()->Get();
    EXPECT_FALSE(fake.last("GET", kUnread).hasHeader("Authorization"));
    // A token made only of blanks counts as none, also for requests made through NovaRequisicao().
    config().SetAccessToken(QStringLiteral("   "));
    TQuillboxFiles::NovaRequisicao()->BaseURL(config().QuillboxApiUrl()).Resource(QString::fromStdString(kUnread)).Get();
    EXPECT_FALSE(fake.last("GET", kUnread).hasHeader("Authorization"));

    // signIn() returns the bare token; the prefix appears in the header.
    const std::string token = signIn();
    EXPECT_TRUE(unread()->Get());
    EXPECT_EQ(fake.last("GET", kUnread).header("Authorization"), "Bearer " + token);
    // With false the request sends no token even though one is stored, so the fake turns it down.
    EXPECT_FALSE(TQuillboxRequest::New(false)->BaseURL(config().QuillboxApiUrl()).Resource(QString::fromStdString(kUnread)).Get());
    EXPECT_FALSE(fake.last("GET", kUnread).hasHeader("Authorization"));
}

TEST_F(QuillboxRequestTest, ARefusedTokenIsRenewedOnceAndTheCallRepeated)
{
    signIn();
    const QString refresh = config().RefreshToken();
    // One refusal gives this sequence: the first GET is refused, the refresh call is made, and the
    // GET is repeated with the new token. That makes two GETs and one refresh.
    fake.refuseTokens(1);
    auto r = unread();
    EXPECT_TRUE(r->Get());
    EXPECT_EQ(r->StatusCode(), 200);
    EXPECT_EQ(fake.count("GET", "api/auth/refresh"), 1u);
    // The renewal is authorised by the refresh token, not by the access token that was just
    // refused.
    EXPECT_EQ(fake.last("GET", "api/auth/refresh").header("Authorization"), refresh.toStdString());
    ASSERT_EQ(fake.count("GET", kUnread), 2u);
    EXPECT_TRUE(config().AccessToken().startsWith(QStringLiteral("Bearer renovado-")));
    EXPECT_EQ(QString::fromStdString(fake.last("GET", kUnread).header("Authorization")), config().AccessToken());
    // Renewal replaces the access token only.
    EXPECT_EQ(config().RefreshToken(), refresh);
}

TEST_F(QuillboxRequestTest, ASecondRefusalEndsTheCallWithFalse)
{
    signIn();
    // The second refusal hits the repeated call. It must not start another renewal, or a service
    // that keeps refusing would cause a loop.
    fake.refuseTokens(2);
    auto r = unread();
    EXPECT_FALSE(r->Get());
    EXPECT_EQ(r->StatusCode(), 403);
    // The caller gets false instead of an exception, and the status and body of the last answer
    // remain readable.
    EXPECT_EQ(r->Content(), QStringLiteral(R"({"error":"Token inválido ou expirado"})"));
    EXPECT_EQ(fake.count("GET", "api/auth/refresh"), 1u);
    EXPECT_EQ(fake.count("GET", kUnread), 2u);
}

TEST_F(QuillboxRequestTest, AFailedRenewalKeepsTheTokensAndDoesNotRepeat)
{
    signIn();
    // Copies taken before the call, to compare with the configuration after the failed renewal.
    const QString access = config().AccessToken();
    const QString refresh = config().RefreshToken();
    fake.failRefresh(true);
    fake.refuseTokens(1);
    auto r = unread();
    EXPECT_FALSE(r->Get());
    // The status is that of the refused call, and there is no second GET because there is no new
    // token to send.
    EXPECT_EQ(r->StatusCode(), 403);
    EXPECT_EQ(fake.count("GET", "api/auth/refresh"), 1u);
    EXPECT_EQ(fake.count("GET", kUnread), 1u);
    EXPECT_EQ(config().AccessToken(), access);
    EXPECT_EQ(config().RefreshToken(), refresh);
}

TEST_F(QuillboxRequestTest, TheFallbackAccountGoesOnlyToTheConfiguredHttpsAddress)
{
    useFallbackAccount(QStringLiteral("conta.reserva"), QStringLiteral("s3nh@-reserva"));
    EXPECT_TRUE(usaContaReserva());
    // No token is stored yet, so the account goes out as Basic authorization. Searching backwards
    // from position 0 can match only at the start, which makes this a "starts with" test.
    EXPECT_TRUE(TQuillboxFiles::NovaRequisicao()->BaseURL(config().QuillboxApiUrl()).Resource(QString::fromStdString(kUnread)).Get());
    EXPECT_EQ(fake.last("GET", kUnread).header("Authorization").rfind("Basic ", 0), 0u);

    signIn(); // a token wins over the fallback account
    TQuillboxFiles::NovaRequisicao()->BaseURL(config().QuillboxApiUrl()).Resource(QString::fromStdString(kUnread)).Get();
    EXPECT_EQ(fake.last("GET", kUnread).header("Authorization").rfind("Bearer ", 0), 0u);

    // The account is still set here; the plain http address alone rules it out.
    config().SetQuillboxApiUrl(QStringLiteral("http://127.0.0.1:1/"));
    EXPECT_FALSE(usaContaReserva());
    // The opposite case: the https address is back, but without an account there is nothing to
    // use.
    useFallbackAccount({}, {});
    config().SetQuillboxApiUrl(QString::fromStdString(fake.apiUrl()));
    EXPECT_FALSE(usaContaReserva());
}

TEST_F(QuillboxRequestTest, QueryParametersAndHeaders)
{
    signIn();
    auto r = TQuillboxRequest::New(true);
    r->BaseURL(config().QuillboxApiUrl())
        .Resource(QStringLiteral("api/files/cadastros"))
        .AddParam(QStringLiteral("fields"), QStringLiteral("origem_cad,eq,7;sistema_cad,eq,BQV"))
        .AddParam(QStringLiteral("vazio"), QStringLiteral(" "))
        .AddHeader(QStringLiteral("x-system"), QStringLiteral("ORVO"))
        .AddHeader(QStringLiteral("x-nada"), QString());
    EXPECT_TRUE(r->Get());
    const RecordedRequest seen = fake.last("GET", "api/files/cadastros");
    EXPECT_EQ(seen.query, (std::map<std::string, std::string>{{"fields", "origem_cad,eq,7;sistema_cad,eq,BQV"}}));
    EXPECT_EQ(seen.header("x-system"), "ORVO");
    EXPECT_FALSE(seen.hasHeader("x-nada"));
    // A line break in a value would start a new header line in the request, so it is refused as
    // soon as it is added.
    EXPECT_THROW(r->AddHeader(QStringLiteral("x-mal"), QStringLiteral("a\r\nb: c")), QuillboxError);
}

TEST_F(QuillboxRequestTest, ABoundDataSetIsFilledFromEachAnswer)
{
    signIn();
    DataSet ds;
    FieldDef id;
    id.name = QStringLiteral("id_fxo");
    // A 64-bit column, needed for the identifier 9007199254740993 used below.
    id.type = FieldType::BigInt;
    FieldDef nome;
    nome.name = QStringLiteral("NOME");
    nome.type = FieldType::String;
    ds.createDataSet({id, nome});

    auto r = TQuillboxRequest::New(true);
    // The request is given the dataset's address, and the same binding serves all the Get() calls
    // below. ds is declared first and so outlives r.
    r->BaseURL(config().QuillboxApiUrl()).Resource(QStringLiteral("api/fluxo/me/fluxos")).DataSetAdapter(&ds);
    ASSERT_TRUE(r->Get()); // {"data": [], "total": 0}
    // An empty list still opens the dataset, just with no rows.
    EXPECT_TRUE(ds.active());
    EXPECT_EQ(ds.recordCount(), 0);

    // An object without a "data" member becomes one row. The member "nome" fills the column NOME,
    // so names match whatever their case.
    fake.respondOnce("GET", "api/fluxo/me/fluxos", 200, "application/json",
                     R"({"id_fxo":9007199254740993,"nome":"Licitação"})");
    ASSERT_TRUE(r->Get());
    ASSERT_EQ(ds.recordCount(), 1);
    EXPECT_EQ(ds.fieldByName(QStringLiteral("id_fxo")).asLargeInt(), 9007199254740993LL);
    EXPECT_EQ(ds.fieldByName(QStringLiteral("nome")).asString(), QStringLiteral("Licitação"));
    // Rows that come from the service do not count as edits by the user.
    EXPECT_EQ(ds.changeCount(), 0);

    fake.respondOnce("GET", "api/fluxo/me/fluxos", 200, "application/json", R"({"data":[{"id_fxo":1},{"id_fxo":2}]})");
    ASSERT_TRUE(r->Get());
    // Each answer replaces the rows before it: two here, not three.
    EXPECT_EQ(ds.recordCount(), 2);

    fake.respondOnce("GET", "api/fluxo/me/fluxos", 200, "application/json", "{quebrado");
    EXPECT_THROW(r->Get(), net::JsonError);
    // After an unreadable answer the dataset is closed, so the rows of the previous answer cannot
    // be taken for new ones.
    EXPECT_FALSE(ds.active());

    // Refused, not read as something else: a number past 64 bits, a value
    // nested too deep for the text of a column.
    const std::string deep = std::string(50000, '[') + std::string(50000, ']');
    // In turn: an identifier of 2^64 - 1, 50,000 nested arrays as a column value, and the same
    // nesting as the whole answer.
    for (const std::string& body : {std::string(R"({"data":[{"id_fxo":18446744073709551615}]})"),
                                    R"({"data":[{"id_fxo":1,"nome":)" + deep + "}]}", deep}) {
        fake.respondOnce("GET", "api/fluxo/me/fluxos", 200, "application/json", body);
        // The message shows only the first 60 characters, as the nested bodies are over 100,000
        // long.
        EXPECT_THROW(r->Get(), net::JsonError) << body.substr(0, 60);
        EXPECT_FALSE(ds.active());
    }
}

TEST_F(QuillboxRequestTest, TokensAndPasswordsNeverGoOverPlainHttp)
{
    // The fake speaks TLS only: a plain request that went out would fail
    // some other way.
    const QString plain = QStringLiteral("http://127.0.0.1:%1/").arg(fake.port());
    // True only for a usage error that mentions https. Another kind of HttpError, or no error,
    // gives false, which separates a refusal from a failed connection.
    auto refusal = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const net::HttpError& e) {
            return e.kind() == net::HttpError::Kind::Usage && e.text().contains(QStringLiteral("https"));
        }
        return false;
    };
    signIn();
    config().SetQuillboxApiUrl(plain);
    EXPECT_TRUE(refusal([&] { unread()->Get(); })) << "bearer token";

    // With the token gone, only the body can be the reason for the next refusal.
    config().SetAccessToken({});
    EXPECT_TRUE(refusal([&] {
        auto r = TQuillboxRequest::New(true);
        r->BaseURL(plain).Resource(QStringLiteral("api/auth/login"));
        // The body is marked as Credentials, which tells the request that it carries a secret.
        r->AddBody(Json{{"username", "ana"}, {"password", "segredo"}}, TBodyKind::Credentials).Post();
    })) << "password in the body";
    // Without a token or a password the same address is not refused. The call may still fail
    // against the TLS port, but in another way.
    EXPECT_FALSE(refusal([&] { unread()->Get(); })) << "nothing secret";
}

TEST_F(QuillboxRequestTest, AJsonAnswerPastTheConfiguredCapIsRefused)
{
    signIn();
    settings.limiteRespostaJsonMB = 1;
    definirConfiguracao(settings);
    // 1 << 20 is 1,048,576 letters, and the JSON around them adds 18 bytes, so the body is just
    // past 1 MB.
    const std::string big = R"({"count":1,"x":")" + std::string(1 << 20, 'x') + "\"}";
    fake.respondOnce("GET", kUnread, 200, "application/json", big);
    try {
        unread()->Get();
        FAIL() << "taken whole";
    } catch (const net::HttpError& e) {
        EXPECT_EQ(e.kind(), net::HttpError::Kind::TooLarge);
        EXPECT_TRUE(e.text().contains(QStringLiteral("1 MB")));
    }
    settings.limiteRespostaJsonMB = 2;
    definirConfiguracao(settings);
    // The first request used up the queued answer. The same body now passes under a cap of 2 MB,
    // so size was the only reason for the refusal.
    fake.respondOnce("GET", kUnread, 200, "application/json", big);
    EXPECT_TRUE(unread()->Get());
}

TEST_F(QuillboxRequestTest, TheAnswerReachesTheResponseObject)
{
    fake.respondOnce("GET", kUnread, 400, "application/json; charset=utf-8", R"({"error":"Parâmetro inválido"})");
    auto r = unread();
    EXPECT_FALSE(r->Get());
    const ResponsePtr resp = TResponse::New();
    // An answer with status 400 is not thrown; its "error" text becomes the message.
    resp->FromRESTResponse(r->Reply());
    EXPECT_TRUE(resp->Failed());
    EXPECT_EQ(resp->GetMensagem(), QStringLiteral("Parâmetro inválido"));

    const std::string token = signIn();
    // The service repeats the token in its error text. The message must show *** in its place,
    // since messages can end up on screen or in a log.
    fake.respondOnce("GET", kUnread, 400, "application/json; charset=utf-8",
                     "{\"error\":\"Token " + token + " não aceito\"}");
    EXPECT_FALSE(r->Get());
    const ResponsePtr masked = TResponse::New();
    masked->FromRESTResponse(r->Reply());
    EXPECT_EQ(masked->GetMensagem(), QStringLiteral("Token *** não aceito"));

    fake.respondOnce("GET", kUnread, 400, "application/json",
                     "{\"error\":" + std::string(50000, '[') + std::string(50000, ']') + "}");
    // Get() only reports the status here; the deep nesting is met when Reply() reads the body, and
    // that is where the exception comes from.
    EXPECT_FALSE(r->Get());
    EXPECT_THROW(r->Reply(), net::JsonError);
}

TEST(QuillboxSettings, FallbackAccountDebugSettingsAndCaFileRoundTrip)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quorvane.conf"));
    Configuracao c;
    c.quillboxUsuarioReserva = QStringLiteral("reserva");
    // Holds an @ and accented letters, so the round trip also tests the encoding.
    c.quillboxSenhaReserva = QStringLiteral("s3nh@ção");
    c.quillboxDebugHost = QStringLiteral("homologa.exemplo");
    c.quillboxDebugLogin = QStringLiteral("dev");
    c.quillboxDebugSenha = QStringLiteral("dev-senha");
    c.quillboxDebugIdCadastroCancel = QStringLiteral("9007199254740993");
    c.quillboxDebugIdPastaCancel = QStringLiteral("12");
    c.arquivoCAExtra = QStringLiteral("/etc/orvo/ca.pem");
    // Both limits differ from the defaults of 64 and 1024 checked at the end, so a value that was
    // not stored would show.
    c.limiteRespostaJsonMB = 16;
    c.limiteDownloadMB = 300;
    Configuracao::gravar(path, c);
    // A null result means the variable was not set. It is then removed again below instead of
    // being left empty. This happens before the checks, so a failing one cannot leave the variable
    // changed for other tests.
    const QByteArray old = qgetenv("QUORVANE_SETTINGS");
    qputenv("QUORVANE_SETTINGS", path.toUtf8());
    const Configuracao back = Configuracao::carregar();
    if (old.isNull())
        qunsetenv("QUORVANE_SETTINGS");
    else
        qputenv("QUORVANE_SETTINGS", old);
    EXPECT_EQ(back.quillboxUsuarioReserva, c.quillboxUsuarioReserva);
    EXPECT_EQ(back.quillboxSenhaReserva, c.quillboxSenhaReserva);
    EXPECT_EQ(back.quillboxDebugHost, c.quillboxDebugHost);
    EXPECT_EQ(back.quillboxDebugLogin, c.quillboxDebugLogin);
    EXPECT_EQ(back.quillboxDebugSenha, c.quillboxDebugSenha);
    EXPECT_EQ(back.quillboxDebugIdCadastroCancel, c.quillboxDebugIdCadastroCancel);
    EXPECT_EQ(back.quillboxDebugIdPastaCancel, c.quillboxDebugIdPastaCancel);
    EXPECT_EQ(back.arquivoCAExtra, c.arquivoCAExtra);
    EXPECT_EQ(back.limiteRespostaJsonMB, 16);
    EXPECT_EQ(back.limiteDownloadMB, 300);
    EXPECT_EQ(Configuracao().quillboxUsuarioReserva, QString()); // no built-in account
    EXPECT_EQ(Configuracao().limiteRespostaJsonMB, 64);
    EXPECT_EQ(Configuracao().limiteDownloadMB, 1024);
}

TEST(QuillboxSettings, AnAnswerCapThatIsNoPositiveNumberIsRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quorvane.conf"));
    const QByteArray old = qgetenv("QUORVANE_SETTINGS");
    qputenv("QUORVANE_SETTINGS", path.toUtf8());
    // Eight combinations, each in a file holding just that key. "64MB" starts with a valid number
    // but is refused for its unit, and 0 is refused instead of meaning "no limit".
    for (const char* key : {"limite_resposta_json_mb", "limite_download_mb"})
        for (const char* value : {"0", "-5", "muito", "64MB"}) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray("[rede]\n") + key + "=" + value + "\n");
            // Closing writes the buffered text to disk before carregar() opens the file.
            f.close();
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
            EXPECT_THROW(Configuracao::carregar(), std::exception) << key << "=" << value;
        }
    if (old.isNull())
        qunsetenv("QUORVANE_SETTINGS");
    else
        qputenv("QUORVANE_SETTINGS", old);
}
