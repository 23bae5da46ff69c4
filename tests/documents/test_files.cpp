// The file-store client against the fake service.
#include "QuillboxFixture.h"

#include "documents/QuillboxError.h"
#include "documents/QuillboxFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFileDevice>

#include <functional>
#include <optional>

using namespace orvo;
using namespace orvo::test;

namespace {

const std::string kArquivos = "api/files/arquivos";

std::unique_ptr<TQuillboxFilesArquivo> arquivoEm(qint64 pasta, const QString& path,
                                                  const QString& descricao = QStringLiteral("Edital nº 3/2024"))
{
    auto a = std::make_unique<TQuillboxFilesArquivo>();
    a->Pasta = pasta;
    a->Descricao = descricao;
    a->Arquivo = path;
    return a;
}

} // namespace

class QuillboxFilesTest : public QuillboxFixture {
protected:
    void SetUp() override
    {
        QuillboxFixture::SetUp();
        token = signIn();
        cadastro = fake.addCadastro("CONTRATO", "ORVO", "15");
        raiz = fake.addPasta(cadastro, "Contrato 15", true);
        pdf = writeFile(QStringLiteral("contrato 15.pdf"), QByteArray("%PDF-1.7\n\x00\x01\xff fim", 16));
    }

    QString uploadError(int status, const std::string& contentType, const std::string& body)
    {
        fake.respondOnce("POST", kArquivos, status, contentType, body);
        try {
            files->UploadArquivo(arquivoEm(raiz, pdf));
        } catch (const QuillboxError& e) {
            EXPECT_EQ(e.statusCode(), status);
            return e.text();
        }
        ADD_FAILURE() << "no error";
        return {};
    }

    QuillboxFilesPtr files = TQuillboxFiles::New();
    std::string token;
    qint64 cadastro = 0, raiz = 0;
    QString pdf;
};

TEST_F(QuillboxFilesTest, UploadSendsTheFileAndTheRecordAsTheServiceExpects)
{
    auto arquivo = arquivoEm(raiz, pdf);
    const std::string json = arquivo->toJson().dump();
    const qint64 id = files->UploadArquivo(std::move(arquivo));

    const RecordedRequest up = fake.last("POST", kArquivos);
    EXPECT_EQ(up.header("Authorization"), "Bearer " + token);
    EXPECT_EQ(up.header("Connection"), "Keep-Alive");
    EXPECT_EQ(up.header("User-Agent"),
              "User-Agent:Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
              "Chrome/58.0.3029.96 Safari/537.36");
    EXPECT_EQ(up.header("Content-Type").rfind("multipart/form-data; boundary=", 0), 0u);
    ASSERT_EQ(up.parts.size(), 2u);
    EXPECT_EQ(up.parts[0].headers, "Content-Disposition: form-data; name=\"file\"; filename=\"contrato 15.pdf\"\r\n"
                                   "Content-Type: application/pdf\r\n"
                                   "Content-Transfer-Encoding: binary");
    EXPECT_EQ(up.parts[0].content, std::string("%PDF-1.7\n\x00\x01\xff fim", 16));
    EXPECT_EQ(up.parts[1].headers, "Content-Disposition: form-data; name=\"json\"\r\n"
                                   "Content-Type: application/json; charset=utf-8\r\n"
                                   "Content-Transfer-Encoding: 8bit");
    EXPECT_EQ(up.parts[1].content, json);
    EXPECT_NE(json.find("Edital nº 3/2024"), std::string::npos);
    EXPECT_EQ(json.find("contrato 15.pdf"), std::string::npos); // the local path is never sent

    EXPECT_EQ(fake.conteudo(id), up.parts[0].content);
    EXPECT_EQ(files->DownloadArquivo(id)->readAll(), QByteArray("%PDF-1.7\n\x00\x01\xff fim", 16));
    EXPECT_EQ(files->DownloadArquivoPAdES(id)->read(6), QByteArray("PADES:"));
    EXPECT_EQ(fake.last("GET", kArquivos + "/" + std::to_string(id) + "/download").header("Content-Type"),
              "application/octed-stream");
    const auto missing = files->DownloadArquivo(id + 1000); // 404: empty, no exception
    EXPECT_EQ(missing->size(), 0);
    EXPECT_TRUE(missing->readAll().isEmpty());
}

TEST_F(QuillboxFilesTest, LargeIdentifiersSurviveTheRoundTrip)
{
    fake.setNextId(9007199254740993LL);
    const qint64 id = files->UploadArquivo(arquivoEm(raiz, pdf));
    EXPECT_EQ(id, 9007199254740993LL);
    const qint64 outra = fake.addPasta(cadastro, "Outra", false);
    files->MoverArquivo(id, outra);
    EXPECT_EQ(fake.last("PATCH", kArquivos + "/9007199254740993").body,
              "{\"cod_pas_arq\":" + std::to_string(outra) + "}");
    EXPECT_EQ(fake.arquivo(id)["cod_pas_arq"].get<int64_t>(), outra);
}

TEST_F(QuillboxFilesTest, AConflictIsToldApartFromOtherRefusals)
{
    files->UploadArquivo(arquivoEm(raiz, pdf));
    try {
        files->UploadArquivo(arquivoEm(raiz, pdf));
        FAIL();
    } catch (const QuillboxError& e) {
        EXPECT_TRUE(e.isConflict());
        EXPECT_EQ(e.text(), QStringLiteral("Já existe um arquivo com o nome contrato 15.pdf nesta pasta"));
    }
    fake.respondOnce("POST", kArquivos, 400, "application/json", R"({"error":"Extensão não permitida"})");
    try {
        files->UploadArquivo(arquivoEm(raiz, pdf));
        FAIL();
    } catch (const QuillboxError& e) {
        EXPECT_FALSE(e.isConflict());
    }
}

TEST_F(QuillboxFilesTest, ErrorTextsOfARefusedUpload)
{
    struct Case {
        const char* name;
        int status;
        const char* contentType;
        std::string body;
        QString expected;
    } cases[] = {
        {"error with accents", 400, "application/json; charset=utf-8",
         R"({"error":"Não é permitido enviar arquivos maiores que o limite da área"})",
         QStringLiteral("Não é permitido enviar arquivos maiores que o limite da área")},
        {"array of errors", 422, "application/json", R"([{"error":"Descrição obrigatória"},{"error":"Pasta inválida"}])",
         QStringLiteral("Descrição obrigatória\r\nPasta inválida")},
        {"HTML page", 502, "text/html; charset=utf-8", "<html><body><h1>502 Bad Gateway</h1>nginx</body></html>",
         QStringLiteral("502 Bad Gateway")},
        {"5xx without error", 500, "application/json", R"({"message":"falha interna","trace":"x"})",
         QStringLiteral(R"(O serviço respondeu 500 Internal Server Error: {"message":"falha interna","trace":"x"})")},
        {"malformed JSON", 503, "application/json; charset=utf-8", "{\"error\": ",
         QStringLiteral("O serviço respondeu 503 Service Unavailable: {\"error\":")},
        {"error declared windows-1252", 400, "application/json; charset=windows-1252",
         "{\"error\":\"N\xe3o \xe9 permitido enviar o arquivo: \xe1rea cheia\"}",
         QStringLiteral("Não é permitido enviar o arquivo: área cheia")},
        {"long body is cut", 500, "application/json", "{\"detalhe\":\"" + std::string(400, 'x') + "\"}",
         QStringLiteral("O serviço respondeu 500 Internal Server Error: {\"detalhe\":\"") + QString(188, QLatin1Char('x'))
             + QStringLiteral("...")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(uploadError(c.status, c.contentType, c.body), c.expected) << c.name;
}

TEST_F(QuillboxFilesTest, TimeoutAndDroppedUploadRaiseTransportErrors)
{
    config().SetFileTimeout(1000);
    fake.delayOnce("POST", kArquivos, 20000);
    try {
        files->UploadArquivo(arquivoEm(raiz, pdf));
        FAIL();
    } catch (const net::HttpError& e) {
        EXPECT_EQ(e.kind(), net::HttpError::Kind::Timeout);
        EXPECT_TRUE(e.text().contains(QStringLiteral("tempo limite")));
    }

    // The short idle limit was only for the stalled answer: a slow machine
    // may pause longer than that in the middle of a big upload.
    config().SetFileTimeout(900000);
    const QString big = writeFile(QStringLiteral("grande.pdf"), QByteArray(4 << 20, 'p'));
    fake.dropUploadOnce("POST", kArquivos);
    try {
        files->UploadArquivo(arquivoEm(raiz, big));
        FAIL();
    } catch (const net::HttpError& e) {
        EXPECT_EQ(e.kind(), net::HttpError::Kind::Dropped);
        EXPECT_TRUE(e.text().contains(QStringLiteral("interrompida")));
    }
    // The service is still there for the next call.
    EXPECT_GT(files->UploadArquivo(arquivoEm(raiz, big)), 0);
}

TEST_F(QuillboxFilesTest, SecretsNeverAppearInErrorTexts)
{
    // The password as the service's JSON would carry it: a quote escaped,
    // the accents as \u escapes.
    useFallbackAccount(QStringLiteral("conta-reserva"), QStringLiteral("senha\"da-reserva-ção"));
    const std::string password = R"(senha\"da-reserva-\u00e7\u00e3o)";
    const std::string refresh = config().RefreshToken().mid(7).toStdString();
    const std::string echo = "{\"eco\":\"" + token + " " + refresh + " conta-reserva " + password + "\"}";
    auto refusedDelete = [&](const std::string& contentType, const std::string& body) {
        fake.respondOnce("DELETE", kArquivos + "/5", 500, contentType, body);
        try {
            files->ExcluirArquivo(5);
        } catch (const QuillboxError& e) {
            return e.text();
        }
        return QStringLiteral("<no error>");
    };
    struct Case {
        const char* name;
        std::function<QString()> text;
    } cases[] = {
        {"echo in an answer without error", [&] { return uploadError(500, "application/json", echo); }},
        {"token in the error member",
         [&] { return uploadError(500, "application/json", "{\"error\":\"token " + token + "\"}"); }},
        {"token in the status line of an HTML answer",
         [&] {
             fake.addFault({"POST", kArquivos, FakeQuillbox::FaultKind::Respond, 502, "text/html", "<html></html>", 0,
                            "Bad Gateway " + token});
             try {
                 files->UploadArquivo(arquivoEm(raiz, pdf));
             } catch (const QuillboxError& e) {
                 return e.text();
             }
             return QStringLiteral("<no error>");
         }},
        {"token across the excerpt's cut",
         [&] { return uploadError(500, "application/json", "{\"d\":\"" + std::string(190, 'x') + token + "\"}"); }},
        {"echo in a refused delete", [&] { return refusedDelete("text/plain", echo); }},
        {"echo in the error of a refused delete",
         [&] { return refusedDelete("application/json", "{\"error\":\"" + password + " e " + refresh + "\"}"); }},
    };
    for (const auto& c : cases) {
        const QString t = c.text();
        for (const std::string& secret : {token, token.substr(0, 8), refresh, std::string("conta-reserva"),
                                          std::string("da-reserva"), password})
            EXPECT_FALSE(t.contains(QString::fromStdString(secret))) << c.name << ": " << t.toStdString();
        EXPECT_TRUE(t.contains(QStringLiteral("***"))) << c.name << ": " << t.toStdString();
    }
}

TEST_F(QuillboxFilesTest, ARefusedDeleteDeclaredWindows1252KeepsItsAccents)
{
    fake.respondOnce("DELETE", kArquivos + "/5", 409, "application/json; charset=windows-1252",
                     "{\"error\":\"O arquivo est\xe1 em tr\xe2mite e n\xe3o pode ser exclu\xed" "do\"}");
    try {
        files->ExcluirArquivo(5);
        FAIL();
    } catch (const QuillboxError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("O arquivo está em trâmite e não pode ser excluído"));
    }
}

TEST_F(QuillboxFilesTest, ADeeplyNestedAnswerIsRefusedOnEveryPath)
{
    const std::string deep = std::string(50000, '[') + std::string(50000, ']'); // 100 KB
    const std::string errorDeep = "{\"error\":" + deep + "}";
    struct Case {
        const char* name;
        std::function<void()> call;
    } cases[] = {
        {"refused upload",
         [&] {
             fake.respondOnce("POST", kArquivos, 400, "application/json", errorDeep);
             files->UploadArquivo(arquivoEm(raiz, pdf));
         }},
        {"accepted upload",
         [&] {
             fake.respondOnce("POST", kArquivos, 201, "application/json", deep);
             files->UploadArquivo(arquivoEm(raiz, pdf));
         }},
        {"refused delete",
         [&] {
             fake.respondOnce("DELETE", kArquivos + "/5", 500, "application/json", errorDeep);
             files->ExcluirArquivo(5);
         }},
        {"registration lookup",
         [&] {
             fake.respondOnce("GET", "api/files/cadastros", 200, "application/json", deep);
             files->ConsultarCadastro(std::make_unique<TQuillboxFilesCadastro>());
         }},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.name << ": taken";
        } catch (const net::JsonError& e) {
            EXPECT_TRUE(e.text().contains(QStringLiteral("aninhamento"))) << c.name;
        }
    }
}

TEST_F(QuillboxFilesTest, IdentifiersOfTheWrongTypeAreErrorsNeverZero)
{
    struct Case {
        const char* answer;
        std::optional<qint64> expected;
    } cases[] = {
        {R"({"cod_cad":"77"})", 77},
        {R"({"cod_cad":9223372036854775807})", 9223372036854775807LL},
        {R"({"cod_cad":"abc"})", std::nullopt},
        {R"({"cod_cad":1.5})", std::nullopt},
        {R"({"cod_cad":null})", std::nullopt},
        {R"({"cod_cad":true})", std::nullopt},
        {R"({"cod_cad":18446744073709551615})", std::nullopt},
    };
    for (const auto& c : cases) {
        fake.respondOnce("POST", "api/files/cadastros", 201, "application/json", c.answer);
        auto novo = std::make_unique<TQuillboxFilesCadastro>();
        try {
            const qint64 id = files->CriarCadastro(std::move(novo));
            EXPECT_EQ(std::optional<qint64>(id), c.expected) << c.answer;
        } catch (const net::JsonError& e) {
            EXPECT_FALSE(c.expected.has_value()) << c.answer;
            EXPECT_TRUE(e.text().contains(QStringLiteral("\"cod_cad\""))) << c.answer;
        }
    }
    fake.respondOnce("POST", kArquivos, 201, "application/json", R"({"cod_arq":"-"})");
    EXPECT_THROW(files->UploadArquivo(arquivoEm(raiz, pdf)), net::JsonError);
}

TEST_F(QuillboxFilesTest, DownloadsGoToDiskAsTheyArriveWithoutTheAnswerCap)
{
    settings.limiteRespostaJsonMB = 1;
    definirConfiguracao(settings);
    const std::string content(3 << 20, 'd');
    const qint64 id = fake.addArquivo(raiz, "grande.pdf", content);
    QString path;
    {
        const std::unique_ptr<QIODevice> baixado = files->DownloadArquivo(id);
        auto* file = qobject_cast<QFileDevice*>(baixado.get());
        ASSERT_NE(file, nullptr);
        path = file->fileName();
        EXPECT_TRUE(path.startsWith(QDir::tempPath()));
        EXPECT_EQ(file->permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        EXPECT_EQ(baixado->pos(), 0);
        EXPECT_EQ(baixado->readAll().toStdString(), content);
    }
    EXPECT_FALSE(QFile::exists(path)); // gone with the device
    // The same size as a JSON answer is past the cap.
    fake.respondOnce("GET", "api/files/cadastros/" + std::to_string(cadastro) + "/pastas", 200, "application/json",
                     "[\"" + content + "\"]");
    EXPECT_THROW(files->ConsultarPastaRaiz(cadastro), net::HttpError);
}

TEST_F(QuillboxFilesTest, FallbackAccountWhenNobodyIsSignedIn)
{
    config().SetAccessToken({});
    useFallbackAccount(QStringLiteral("conta-reserva"), QStringLiteral("senha-da-reserva"));
    EXPECT_GT(files->UploadArquivo(arquivoEm(raiz, pdf)), 0);
    EXPECT_EQ(fake.last("POST", kArquivos).header("Authorization"), "Basic Y29udGEtcmVzZXJ2YTpzZW5oYS1kYS1yZXNlcnZh");

    useFallbackAccount({}, {});
    EXPECT_THROW(files->UploadArquivo(arquivoEm(raiz, pdf, QStringLiteral("outro"))), QuillboxError);
    EXPECT_FALSE(fake.last("POST", kArquivos).hasHeader("Authorization"));
}

TEST_F(QuillboxFilesTest, RegistrationLookupFiltersAndCounts)
{
    auto consulta = [&](const char* origem, const char* tabela, const char* sistema) {
        auto c = std::make_unique<TQuillboxFilesCadastro>();
        c->Origem = QString::fromUtf8(origem);
        c->Tabela = QString::fromUtf8(tabela);
        c->Sistema = QString::fromUtf8(sistema);
        return files->ConsultarCadastro(std::move(c));
    };
    EXPECT_EQ(consulta("15", "CONTRATO", "ORVO"), cadastro);
    EXPECT_EQ(fake.last("GET", "api/files/cadastros").query.at("fields"),
              "origem_cad,eq,15;tabela_cad,eq,CONTRATO;sistema_cad,eq,ORVO");
    EXPECT_EQ(consulta("15", " ", "BQV"), 0);
    EXPECT_EQ(fake.last("GET", "api/files/cadastros").query.at("fields"), "origem_cad,eq,15;sistema_cad,eq,BQV");

    EXPECT_EQ(consulta("", "", ""), cadastro); // the only registration
    EXPECT_EQ(fake.last("GET", "api/files/cadastros").query.count("fields"), 0u);
    fake.addCadastro("ATOS", "ORVO", "16");
    try {
        consulta("", "", "");
        FAIL();
    } catch (const QuillboxError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("A consulta retornou mais de 1 cadastro!"));
    }
    EXPECT_THROW(consulta("1,2", "", ""), QuillboxError);
}

TEST_F(QuillboxFilesTest, RegistrationsAndFolders)
{
    auto novo = std::make_unique<TQuillboxFilesCadastro>();
    novo->Tabela = QStringLiteral("LICITACAO");
    novo->Sistema = QStringLiteral("ORVO");
    novo->Origem = QStringLiteral("99");
    const qint64 cad = files->CriarCadastro(std::move(novo));
    ASSERT_GT(cad, 0);
    EXPECT_EQ(fake.last("POST", "api/files/cadastros").body,
              R"({"tabela_cad":"LICITACAO","sistema_cad":"ORVO","origem_cad":"99"})");

    EXPECT_EQ(files->ConsultarPastaRaiz(cad), 0); // no folders yet
    EXPECT_EQ(fake.last("GET", "api/files/cadastros/" + std::to_string(cad) + "/pastas").query.at("fields"),
              "raiz_pas,eq,S");
    EXPECT_EQ(files->ConsultarPastaRaiz(cadastro), raiz);

    auto pasta = std::make_unique<TQuillboxFilesPasta>();
    pasta->Descricao = QStringLiteral("Aditivos");
    pasta->Cadastro = cadastro;
    const qint64 aditivos = files->CriarPastaNoCadastro(std::move(pasta));
    ASSERT_GT(aditivos, 0);
    EXPECT_EQ(fake.pasta(aditivos)["pai_pas"].get<int64_t>(), raiz);
    EXPECT_EQ(files->ConsultarPastaPorDescricao(QStringLiteral("Aditivos"), cadastro), aditivos);
    EXPECT_EQ(files->ConsultarPastaPorDescricao(QStringLiteral("Nenhuma"), cadastro), 0);

    auto sub = std::make_unique<TQuillboxFilesPasta>();
    sub->Descricao = QStringLiteral("1º aditivo");
    const qint64 primeiro = files->CriarSubPasta(std::move(sub), aditivos);
    EXPECT_EQ(fake.pasta(primeiro)["pai_pas"].get<int64_t>(), aditivos);
    EXPECT_EQ(files->CriarSubPasta(std::make_unique<TQuillboxFilesPasta>(), 424242), 0); // refused: 0

    EXPECT_TRUE(files->RelacionarPastas(QString::number(raiz), QString::number(primeiro)));
    EXPECT_EQ(fake.last("POST", "api/files/relacionamentopastas").body,
              "{\"pai_pas_rep\":\"" + std::to_string(raiz) + "\",\"filho_pas_rep\":\"" + std::to_string(primeiro) + "\"}");
    files->ExcluirRelacionamentoPastas(raiz, primeiro);
    EXPECT_THROW(files->ExcluirRelacionamentoPastas(raiz, primeiro), QuillboxError);

    auto alterado = std::make_unique<TQuillboxFilesCadastro>();
    alterado->Id = cad;
    alterado->Origem = QStringLiteral("100");
    EXPECT_TRUE(files->AtualizarCadastro(std::move(alterado)));
    EXPECT_EQ(fake.count("PUT", "api/files/cadastros/" + std::to_string(cad)), 1u);

    files->ExcluirPasta(primeiro);
    files->ExcluirCadastro(cad);
    try {
        files->ExcluirCadastro(cad);
        FAIL();
    } catch (const QuillboxError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("Cadastro não encontrado"));
    }
}

TEST_F(QuillboxFilesTest, FileChangesSignatureAndDeletion)
{
    const qint64 id = files->UploadArquivo(arquivoEm(raiz, pdf));
    files->MarcarParaAssinar(id);
    EXPECT_EQ(fake.arquivo(id)["assinar_arq"], "S");
    files->OcultarArquivo(id);
    EXPECT_EQ(fake.arquivo(id)["oculto_arq"], "S");

    auto novo = arquivoEm(raiz, writeFile(QStringLiteral("v2.pdf"), "%PDF v2"));
    novo->Id = id;
    EXPECT_TRUE(files->AtualizarArquivo(std::move(novo)));
    EXPECT_EQ(fake.conteudo(id), "%PDF v2");

    QBuffer cert;
    cert.setData("certificado-pfx");
    cert.open(QIODevice::ReadOnly);
    cert.seek(5);
    files->AssinarArquivo(cert, QStringLiteral("1234"), id);
    EXPECT_EQ(fake.last("POST", kArquivos + "/" + std::to_string(id) + "/assinar").body,
              R"({"senha":"1234","certificado":"Y2VydGlmaWNhZG8tcGZ4"})");
    try {
        files->AssinarArquivo(cert, QStringLiteral("errada!"), id);
        FAIL();
    } catch (const QuillboxError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("Certificado ou senha inválidos"));
    }

    files->ExcluirArquivo(id);
    EXPECT_FALSE(fake.hasArquivo(id));
    try {
        files->ExcluirArquivo(id);
        FAIL();
    } catch (const QuillboxError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("Arquivo não encontrado"));
        EXPECT_EQ(e.statusCode(), 404);
    }
    EXPECT_THROW(files->MarcarParaAssinar(id), QuillboxError);
}

TEST_F(QuillboxFilesTest, AMissingLocalFileIsReportedBeforeAnyRequest)
{
    fake.clearRequests();
    try {
        files->UploadArquivo(arquivoEm(raiz, dir.filePath(QStringLiteral("nao-existe.pdf"))));
        FAIL();
    } catch (const QuillboxError& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("não foi encontrado")));
    }
    EXPECT_TRUE(fake.requests().empty());
}
