// The file manager's own client of the file server, its records and the
// console file manager, against the fake service.
#include "FileServerFixture.h"

#include "data/DataSet.h"
#include "documents/FileManagerRequest.h"
#include "documents/PastaTemporaria.h"
#include "documents/Quillbox.h"
#include "documents/QuillboxRequest.h"
#include "documents/QuillboxError.h"
#include "documents/QuillboxFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace orvo;
using namespace orvo::test;

namespace {

const std::string kFiles = "api/files/";

QString failureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("<no error>");
}

} // namespace

class FileServerTest : public FileServerFixture {
protected:
    void SetUp() override
    {
        FileServerFixture::SetUp();
        novoGerenciador();
    }
};

// The console path the integration object takes when the service has no
// registration for a record.
TEST_F(FileServerTest, ConsoleRegistrationWithItsMainFolder)
{
    EXPECT_EQ(TFileManagerConfig::GetInstance().FileServerURL(), QString::fromStdString(fake.apiUrl()) + "api/files");
    EXPECT_EQ(TFileManagerConfig::GetInstance().AuthServerURL(), QString::fromStdString(fake.apiUrl()) + "api/auth");
    EXPECT_EQ(TFileManagerConfig::GetInstance().AccessToken(), QString::fromStdString("Bearer " + token));

    fake.setNextId(9007199254740993LL); // past a double's exact integers
    TGrCadastro c = TFileManagerUtils::GetNewRegister("CONTRATO_12", "TRANSP_CONTRATOS", "Contrato 12");
    fm->CreateRegister(c);
    EXPECT_EQ(c.Id, 9007199254740993LL);
    EXPECT_EQ(c.MainFolder.Id, 9007199254740994LL);

    ASSERT_EQ(fake.requests().size(), 1u);
    const RecordedRequest post = fake.last("POST", kFiles + "cadastros");
    EXPECT_EQ(post.body, R"({"cod_cad":0,"tabela_cad":"TRANSP_CONTRATOS","sistema_cad":"ORVO","origem_cad":"CONTRATO_12",)"
                         R"("descr_pas":"Contrato 12"})");
    EXPECT_EQ(post.header("Authorization"), "Bearer " + token);
    EXPECT_GT(c.Id, 0);
    EXPECT_GT(c.MainFolder.Id, 0);
    EXPECT_EQ(c.Sistema, "ORVO");
    EXPECT_EQ(fake.pasta(c.MainFolder.Id)["descr_pas"], "Contrato 12");
    EXPECT_EQ(fake.pasta(c.MainFolder.Id)["cod_cad_pas"].get<int64_t>(), c.Id);
    EXPECT_EQ(fm->GetMainFolderId(QString::number(c.Id)), QString::number(c.MainFolder.Id));
    EXPECT_TRUE(fm->RegisterExists(QString::number(c.Id)));
    EXPECT_FALSE(fm->RegisterExists(QString()));
    EXPECT_FALSE(fm->HasFiles(QString::number(c.Id)));

    // A refusal leaves the registration as it was: identifier 0, main folder 0.
    for (int status : {201, 500}) {
        TGrCadastro recusado = TFileManagerUtils::GetNewRegister("CONTRATO_13", "TRANSP_CONTRATOS", "Contrato 13");
        fake.respondOnce("POST", kFiles + "cadastros", status, "application/json",
                         R"({"cod_cad":77,"cod_pas":78,"origem_cad":"X"})");
        fm->CreateRegister(recusado);
        EXPECT_EQ(recusado.Id, 0) << status;
        EXPECT_EQ(recusado.MainFolder.Id, 0) << status;
        EXPECT_EQ(recusado.Origem, "CONTRATO_13") << status;
    }
}

// Which answers count as success, with and without a response object.
TEST_F(FileServerTest, StatusesAndTheErrorsTheyAdd)
{
    const std::string rota = kFiles + "pastas/1";
    struct Case {
        const char* name;
        int status;
        const char* contentType;
        const char* body;
        bool ignore404;
        bool semResposta, comResposta;
        QString erro;
    } cases[] = {
        {"200", 200, "application/json", R"({"cod_pas":1})", false, true, true, {}},
        {"204", 204, "application/json", "", false, true, true, {}},
        {"201 is no success by itself", 201, "application/json", R"({"cod_pas":1})", false, false, true, {}},
        {"404 ignored", 404, "application/json", R"({"error":"Pasta não encontrada"})", true, true, true, {}},
        {"404", 404, "application/json", R"({"error":"Pasta não encontrada"})", false, false, false,
         QStringLiteral("Pasta não encontrada")},
        {"500 with error", 500, "application/json; charset=utf-8", R"({"error":"Falha no serviço: ação inválida"})",
         false, false, false, QStringLiteral("Falha no serviço: ação inválida")},
        {"500 without JSON", 500, "text/html", "<html>erro</html>", false, false, false, {}},
    };
    for (const Case& c : cases) {
        fake.respondOnce("GET", rota, c.status, c.contentType, c.body);
        EXPECT_EQ(TFileManagerRequest::New()->Resource("pastas/1").Get(c.ignore404), c.semResposta) << c.name;
        ResponsePtr r = TResponse::New();
        fake.respondOnce("GET", rota, c.status, c.contentType, c.body);
        EXPECT_EQ(TFileManagerRequest::New(r)->Resource("pastas/1").Get(c.ignore404), c.comResposta) << c.name;
        EXPECT_EQ(r->GetMensagem(), c.erro) << c.name;
    }

    // A dataset gets the answer; a 404 ignored leaves it as the answer left it.
    DataSet ds;
    fake.respondOnce("GET", rota, 404, "application/json", R"({"error":"Pasta não encontrada"})");
    EXPECT_TRUE(TFileManagerRequest::New(TResponse::New())->Resource("pastas/1").DataSet(&ds).Get(true));
    ASSERT_EQ(ds.recordCount(), 1);
    EXPECT_EQ(ds.fieldByName("error").asString(), QStringLiteral("Pasta não encontrada"));
    // Not ignored: its rows become the errors, last to first, and go.
    ResponsePtr r = TResponse::New();
    fake.respondOnce("GET", rota, 422, "application/json", R"([{"error":"primeiro"},{"error":"segundo"}])");
    EXPECT_FALSE(TFileManagerRequest::New(r)->Resource("pastas/1").DataSet(&ds).Get());
    EXPECT_EQ(r->GetMensagem(), "segundo\r\nprimeiro");
    EXPECT_TRUE(ds.isEmpty());
}

TEST_F(FileServerTest, ARefusedTokenIsRenewedOnceAndTheCallRepeated)
{
    const std::string rota = kFiles + "ping";
    fake.refuseTokens(1);
    EXPECT_TRUE(fm->Ping());
    ASSERT_EQ(fake.count("GET", rota), 2u);
    EXPECT_EQ(fake.count("GET", "api/auth/refresh"), 1u);
    const std::string renovado = fake.last("GET", rota).header("Authorization");
    EXPECT_EQ(renovado.rfind("bearer renovado-", 0), 0u) << renovado;
    EXPECT_EQ(TFileManagerConfig::GetInstance().AccessToken().toStdString(), renovado);

    fake.clearRequests();
    fake.refuseTokens(2); // refused again after the renewal: not renewed twice
    EXPECT_FALSE(fm->Ping());
    EXPECT_EQ(fake.count("GET", rota), 2u);
    EXPECT_EQ(fake.count("GET", "api/auth/refresh"), 1u);

    fake.clearRequests();
    fake.refuseTokens(1);
    fake.failRefresh(true); // no renewal: the 403 stands, no repetition
    EXPECT_FALSE(fm->Ping());
    EXPECT_EQ(fake.count("GET", rota), 1u);
}

TEST_F(FileServerTest, UploadsWithinTheLimit)
{
    EXPECT_EQ(TServer::GetInstance()->Arquivo()->MaxFileSize(), 5 * 1048577);
    const qint64 cad = fake.addCadastro("TRANSP_CONTRATOS", "ORVO", "CONTRATO_12");
    const qint64 pasta = fake.addPasta(cad, "Contrato 12", true);
    const QString path = writeFile(QStringLiteral("Edital Nº 3.PDF"), "%PDF-1.7 edital");

    TGrArquivo a = fm->NewFile(path, pasta);
    EXPECT_EQ(a.Nome(), "edital_n?_3.pdf.PDF");
    EXPECT_EQ(a.Descricao, "Edital Nº 3.PDF");
    EXPECT_EQ(a.Tamanho, 15);
    EXPECT_EQ(a.ContentType, "application/pdf");
    const ResponsePtr r = fm->UploadFile(a);
    EXPECT_TRUE(r->Succeeded()) << r->GetMensagem().toStdString();
    EXPECT_GT(a.Id, 0);
    const RecordedRequest up = fake.last("POST", kFiles + "arquivos");
    ASSERT_EQ(up.parts.size(), 2u);
    EXPECT_EQ(up.parts[0].name, "file");
    EXPECT_EQ(up.parts[0].content, "%PDF-1.7 edital");
    EXPECT_EQ(up.parts[1].name, "json");
    const FakeJson json = FakeJson::parse(up.parts[1].content);
    EXPECT_EQ(json["cod_pas_arq"].get<int64_t>(), pasta);
    EXPECT_EQ(json["descricao_arq"], "Edital Nº 3.PDF");
    EXPECT_FALSE(json.contains("Path"));
    EXPECT_EQ(fake.conteudo(a.Id), "%PDF-1.7 edital");
    EXPECT_TRUE(fm->HasFiles(QString::number(cad)));
    ASSERT_EQ(fm->GetFiles(cad).size(), 1u);
    EXPECT_EQ(fm->GetFile(a.Id).IdPasta, pasta);

    // Exactly the limit is sent; past it, refused before anything is sent.
    const qint64 limite = TServer::GetInstance()->Arquivo()->MaxFileSize();
    const std::pair<qint64, bool> tamanhos[] = {{limite, true}, {limite + 1, false}, {6 * 1048576, false}};
    for (const auto& [tamanho, enviado] : tamanhos) {
        SCOPED_TRACE(tamanho);
        fake.clearRequests();
        TGrArquivo outro = fm->NewFile(writeFile(QStringLiteral("Anexo %1.pdf").arg(tamanho), "%PDF-1.7 anexo"), pasta);
        outro.Tamanho = tamanho;
        const ResponsePtr resposta = fm->UploadFile(outro);
        EXPECT_EQ(resposta->Succeeded(), enviado) << resposta->GetMensagem().toStdString();
        EXPECT_EQ(fake.count("POST", kFiles + "arquivos"), enviado ? 1u : 0u);
        if (!enviado) {
            EXPECT_EQ(resposta->GetMensagem(), QStringLiteral("O tamanho máximo permitido é de 5 MB"));
            EXPECT_TRUE(fake.requests().empty());
        }
    }
}

TEST_F(FileServerTest, FileSizesAndNames)
{
    const std::pair<qint64, const char*> tamanhos[] = {
        {0, "0 Bytes"}, {1024, "1024 Bytes"}, {1536, "1,5 KB"}, {5 * 1048577, "5 MB"}, {qint64(3) << 30, "3 GB"}};
    for (const auto& [bytes, texto] : tamanhos)
        EXPECT_EQ(TFunctions::FormatFileSize(bytes), QString::fromUtf8(texto)) << bytes;

    const std::pair<const char*, const char*> nomes[] = {
        {"Relatorio.PDF", "relatorio.pdf.PDF"},
        {"Relatório Anual 2024.pdf", "relatorio_anual_2024.pdf"},
        {"a\\b/c:d,e.txt", "a_b_c_d_e.txt"},
        {"sem extensao", "sem_extensao"},
    };
    for (const auto& [dado, esperado] : nomes) {
        TGrArquivo a;
        a.SetNome(QString::fromUtf8(dado));
        EXPECT_EQ(a.Nome(), QString::fromUtf8(esperado)) << dado;
    }
}

TEST_F(FileServerTest, AnswersReadAsTheyCame)
{
    const qint64 cad = fake.addCadastro("TRANSP_LICITACOES", "ORVO", "LIC_5");
    const qint64 pasta = fake.addPasta(cad, "Licitação nº 5 — edital", true);
    auto r = TFileManagerRequest::New();
    ASSERT_TRUE(r->Resource("pastas/" + QString::number(pasta)).Get());
    EXPECT_EQ(TGrPasta::fromJson(r->JSONValue()).Descricao, QStringLiteral("Licitação nº 5 — edital"));

    fake.respondOnce("GET", kFiles + "ping", 200, "application/json", "pong");
    auto texto = TFileManagerRequest::New();
    ASSERT_TRUE(texto->Resource("ping").Get());
    EXPECT_EQ(failureOf([&] { texto->JSONValue(); }), "The return content is not a valid JSON value.");
    fake.respondOnce("GET", kFiles + "ping", 200, "application/json", "{\"token\": \"eyJhbGciOi");
    auto quebrado = TFileManagerRequest::New();
    ASSERT_TRUE(quebrado->Resource("ping").Get());
    EXPECT_EQ(failureOf([&] { quebrado->JSONValue(); }).toStdString(),
              "A resposta do serviço não é um JSON válido (erro de sintaxe no caractere 22).");

    const TConnectionSettings c = fm->GetConnectionSettings();
    EXPECT_EQ(c.server, "fb.exemplo.gov.br");
    EXPECT_EQ(c.port, "3050");
    fake.respondOnce("GET", kFiles + "configuracoes/conexao", 500, "application/json", "{}");
    EXPECT_TRUE(fm->GetConnectionSettings().server.isEmpty());
    fake.respondOnce("GET", kFiles + "ping", 503, "text/html", "<html>manutenção</html>");
    EXPECT_FALSE(fm->Ping());
    TFileManagerConfig::GetInstance().SetFileServerURL("https://127.0.0.1:1/api/files"); // nobody listens
    EXPECT_FALSE(fm->Ping());

    EXPECT_EQ(fm->GetNewFrameName(), "Frame_1");
    EXPECT_EQ(fm->GetNewFrameName(), "Frame_2");
    EXPECT_EQ(fm->GetNewFrameName(), "Frame_3");
    EXPECT_EQ(failureOf([&] { fm->Start("1", "2"); }), QStringLiteral("O gerenciador de arquivos em modo console não abre janela."));
    EXPECT_EQ(failureOf([&] { fm->RefreshFolder(); }), QStringLiteral("O gerenciador de arquivos em modo console não abre janela."));
}

TEST_F(FileServerTest, DownloadsNeed200AndStayInsideTheirFolder)
{
    const qint64 cad = fake.addCadastro("TRANSP_CONTRATOS", "ORVO", "CONTRATO_12");
    const qint64 pasta = fake.addPasta(cad, "Contrato 12", true);
    const qint64 id = fake.addArquivo(pasta, "contrato.pdf", "%PDF-1.4 conteudo");
    std::weak_ptr<TArquivo> arquivo = TServer::GetInstance()->Arquivo();

    const QString salvo = arquivo.lock()->DownloadFile(TGrArquivo(id, "contrato.pdf"), QString());
    EXPECT_TRUE(EhCopiaDoPrograma(salvo)) << salvo.toStdString();
    EXPECT_EQ(QFileInfo(salvo).fileName(), "contrato.pdf");
    QFile f(salvo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "%PDF-1.4 conteudo");
    EXPECT_EQ(abertos, QStringList{salvo});
    EXPECT_EQ(fake.last("GET", kFiles + "arquivos/" + std::to_string(id) + "/download").header("Authorization"),
              "Bearer " + token);

    // To a folder of the caller's: not opened.
    const QString noDestino = arquivo.lock()->DownloadFile(TGrArquivo(id, "copia.pdf"), dir.path());
    EXPECT_EQ(noDestino, QDir(dir.path()).filePath("copia.pdf"));
    EXPECT_EQ(abertos.size(), 1);

    // Not 200: the service's text, and no file.
    EXPECT_EQ(failureOf([&] { arquivo.lock()->DownloadFile(TGrArquivo(id + 999, "nada.pdf"), dir.path()); }),
              QStringLiteral("Arquivo não encontrado"));
    EXPECT_FALSE(QFile::exists(QDir(dir.path()).filePath("nada.pdf")));
    EXPECT_EQ(failureOf([&] { arquivo.lock()->DownloadFile(false, id + 999); }), QStringLiteral("Arquivo não encontrado"));
    EXPECT_EQ(arquivo.lock()->DownloadFile(true, id)->readAll(), "%PDF-1.4 conteudo");
    EXPECT_EQ(fake.last("GET", kFiles + "arquivos/" + std::to_string(id) + "/download").query.at("gerar_link_assinatura"),
              "S");

    // A name is reduced to its plain file name inside the folder; one with
    // none is refused before the call.
    QTemporaryDir destino;
    fake.clearRequests();
    const std::pair<const char*, const char*> nomes[] = {
        {"", nullptr},
        {".", nullptr},
        {"..", nullptr},
        {"sub/..", nullptr},
        {"../fora.pdf", "fora.pdf"},
        {"/etc/passwd", "passwd"},
        {"sub/arquivo.pdf", "arquivo.pdf"},
        {"..\\..\\janela.pdf", "janela.pdf"},
        {" nome\tcom\ncontrole.pdf ", "nomecomcontrole.pdf"},
    };
    for (const auto& [nome, esperado] : nomes) {
        QString salvoComo;
        const QString falha = failureOf([&] { salvoComo = arquivo.lock()->DownloadFile(TGrArquivo(id, nome), destino.path()); });
        if (!esperado) {
            EXPECT_TRUE(falha.startsWith(QStringLiteral("O nome de arquivo"))) << nome << ": " << falha.toStdString();
            continue;
        }
        EXPECT_EQ(salvoComo, QDir(destino.path()).filePath(QString::fromUtf8(esperado))) << nome << ": " << falha.toStdString();
    }
    EXPECT_EQ(fake.requests().size(), 5u); // none for the refused names
    EXPECT_EQ(QDir(destino.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 5);

    // The files opened for viewing go with the file server that fetched them.
    fm.reset(); // releases the process's server
    EXPECT_TRUE(arquivo.expired());
    EXPECT_FALSE(QFile::exists(salvo));
    EXPECT_TRUE(QFile::exists(noDestino));
}

// A file already in the chosen folder is never overwritten: the download
// takes a free name beside it, also for two listed files of one name.
TEST_F(FileServerTest, DownloadsIntoAFolderNeverOverwriteAFileThere)
{
    const qint64 cad = fake.addCadastro("TRANSP_CONTRATOS", "ORVO", "CONTRATO_12");
    const qint64 pasta = fake.addPasta(cad, "Contrato 12", true);
    const qint64 a = fake.addArquivo(pasta, "contrato.pdf", "%PDF primeiro");
    const qint64 b = fake.addArquivo(pasta, "../contrato.pdf", "%PDF segundo");
    fake.setArquivo(b, {{"tamanho_arq", 12}});
    const QString meu = writeFile(QStringLiteral("contrato.pdf"), "meu contrato");

    fm->DownloadFiles(cad, dir.path());
    auto conteudo = [&](const QString& nome) {
        QFile f(QDir(dir.path()).filePath(nome));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<ausente>");
    };
    EXPECT_EQ(conteudo("contrato.pdf"), "meu contrato");
    EXPECT_EQ(conteudo("contrato (2).pdf"), "%PDF primeiro");
    EXPECT_EQ(conteudo("contrato (3).pdf"), "%PDF segundo");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3);
    EXPECT_EQ(TServer::GetInstance()->Arquivo()->DownloadFile(TGrArquivo(a, "contrato.pdf"), dir.path()),
              QDir(dir.path()).filePath("contrato (4).pdf"));
    EXPECT_EQ(QFileInfo(meu).size(), 12);
    EXPECT_TRUE(abertos.isEmpty());
}

// A negative identifier is refused like any other mistyped one: no call
// goes out, and a background job reports it instead of succeeding.
TEST_F(FileServerTest, NegativeFileIdentifiersAreRefused)
{
    const std::shared_ptr<TArquivo> arquivos = TServer::GetInstance()->Arquivo();
    fake.clearRequests();
    const std::pair<const char*, std::function<void()>> chamadas[] = {
        {"GetFile", [&] { fm->GetFile(-5); }},
        {"GetFiles", [&] { fm->GetFiles(-5); }},
        {"DownloadFile", [&] { fm->DownloadFile(false, -5); }},
        {"DownloadFile to a folder", [&] { arquivos->DownloadFile(TGrArquivo(-5, "x.pdf"), dir.path()); }},
        {"DownloadFiles", [&] { fm->DownloadFiles(-5, dir.path()); }},
    };
    for (const auto& [nome, chamada] : chamadas)
        EXPECT_EQ(failureOf(chamada), QStringLiteral("Identificador inválido: \"-5\".")) << nome;
    EXPECT_FALSE(fm->DeleteFileById(-5));
    TGrArquivo editado(-5, "x.pdf");
    EXPECT_EQ(arquivos->EditFile(editado, nullptr)->GetMensagem(), QStringLiteral("Identificador inválido: \"-5\"."));
    ResponsePtr apagado;
    arquivos->DeleteFiles(-5, [&](ResponsePtr r) { apagado = r; });
    ASSERT_TRUE(aguarda([&] { return apagado != nullptr; }));
    EXPECT_TRUE(apagado->Failed());
    EXPECT_EQ(apagado->GetMensagem(), QStringLiteral("Identificador inválido: \"-5\"."));
    EXPECT_TRUE(fake.requests().empty());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

// The same in the service's answers: a negative file identifier is
// mistyped, as a text would be, and never taken as the file.
TEST_F(FileServerTest, NegativeFileIdentifiersInAnswersAreRefused)
{
    const QString foraDoIntervalo = QStringLiteral("O valor de \"cod_arq\" na resposta do serviço está fora do intervalo "
                                                   "aceito (0 a 9223372036854775807).");
    fake.respondOnce("GET", kFiles + "arquivos/7", 200, "application/json", R"({"cod_arq":-5,"nome_arq":"x.pdf"})");
    EXPECT_EQ(failureOf([&] { fm->GetFile(7); }).toStdString(), foraDoIntervalo.toStdString());
    fake.respondOnce("GET", kFiles + "cadastros/7/arquivos", 200, "application/json",
                     R"([{"cod_arq":3,"nome_arq":"a.pdf"},{"cod_arq":"-5","nome_arq":"b.pdf"}])");
    EXPECT_EQ(failureOf([&] { fm->GetFiles(7); }).toStdString(), foraDoIntervalo.toStdString());

    const qint64 cad = fake.addCadastro("TRANSP_CONTRATOS", "ORVO", "CONTRATO_12");
    const qint64 pasta = fake.addPasta(cad, "Contrato 12", true);
    TGrArquivo a = fm->NewFile(writeFile(QStringLiteral("edital.pdf"), "%PDF-1.7 edital"), pasta);
    fake.respondOnce("POST", kFiles + "arquivos", 200, "application/json", R"({"cod_arq":-5})");
    const ResponsePtr r = fm->UploadFile(a);
    EXPECT_TRUE(r->Failed());
    EXPECT_EQ(r->GetMensagem().toStdString(), foraDoIntervalo.toStdString());
    EXPECT_EQ(a.Id, 0);
    // Zero and the identifiers the service gives are still read.
    EXPECT_EQ(TGrArquivo::fromJson(Json::parse(R"({"cod_arq":0,"cod_pas_arq":"12"})")).IdPasta, 12);
}

// A number a double cannot hold, wherever an answer brings it: refused in
// Portuguese, quoting nothing of the answer, never the library's English
// and never read as 0.
TEST_F(FileServerTest, NumbersADoubleCannotHoldAreRefusedOnEveryPath)
{
    const QString recusada =
        QStringLiteral("A resposta do serviço tem um número grande demais para ser lido e foi recusada.");
    const std::string rota = kFiles + "pastas/1";
    const char* grande = R"({"cod_pas":1e400,"token":"eyJhbGciOi"})";

    // The file manager's answers, read as they came or into a dataset.
    fake.respondOnce("GET", rota, 200, "application/json", grande);
    auto lida = TFileManagerRequest::New();
    ASSERT_TRUE(lida->Resource("pastas/1").Get());
    EXPECT_EQ(failureOf([&] { lida->JSONValue(); }).toStdString(), recusada.toStdString());
    DataSet ds;
    ResponsePtr r = TResponse::New();
    fake.respondOnce("GET", rota, 200, "application/json", grande);
    EXPECT_FALSE(TFileManagerRequest::New(r)->Resource("pastas/1").DataSet(&ds).Get());
    EXPECT_EQ(r->GetMensagem().toStdString(), recusada.toStdString());
    // The service's error answers.
    r = TResponse::New();
    fake.respondOnce("GET", rota, 500, "application/json", R"({"error":"Falha","codigo":-1e400})");
    EXPECT_FALSE(TFileManagerRequest::New(r)->Resource("pastas/1").Get());
    EXPECT_EQ(r->GetMensagem().toStdString(), recusada.toStdString());
    fake.respondOnce("GET", kFiles + "arquivos/7/download", 500, "application/json", R"({"error":"Falha","n":1e400})");
    EXPECT_EQ(failureOf([&] { fm->DownloadFile(false, 7); }).toStdString(), recusada.toStdString());
    RestReply erro;
    erro.statusCode = 500;
    erro.contentType = QStringLiteral("application/json");
    erro.body = R"({"error":"Falha","n":1e400})";
    EXPECT_EQ(failureOf([&] { TResponse::New()->FromRESTResponse(erro); }).toStdString(), recusada.toStdString());

    // The document-flow client: its dataset and its count.
    fake.respondOnce("GET", "api/fluxo/pessoas", 200, "application/json", R"({"data":[{"id_pes":1e400}]})");
    DataSet pessoas;
    auto pedido = TQuillboxRequest::New(true);
    pedido->BaseURL(config().QuillboxApiUrl()).Resource("api/fluxo/pessoas").DataSetAdapter(&pessoas);
    EXPECT_EQ(failureOf([&] { pedido->Get(); }).toStdString(), recusada.toStdString());
    EXPECT_FALSE(pessoas.active());
    fake.respondOnce("GET", "api/fluxo/inbox/unread", 200, "application/json", R"({"count":1e400})");
    EXPECT_EQ(failureOf([&] { TQuillbox::New()->QuantidadeFluxosNaoLidos(); }).toStdString(), recusada.toStdString());
}

// After the file manager renews its own token, a service that echoes it
// (in an error member, a status line or a body) shows it masked, whichever
// client builds the text.
TEST_F(FileServerTest, TheFileManagersRenewedTokenIsMaskedInEveryErrorText)
{
    fake.refuseTokens(1);
    ASSERT_TRUE(fm->Ping());
    const QString renovado = TFileManagerConfig::GetInstance().AccessToken().mid(7);
    ASSERT_TRUE(renovado.startsWith(QStringLiteral("renovado-"))) << renovado.toStdString();
    ASSERT_NE(renovado.toStdString(), token);
    const std::string eco = renovado.toStdString();
    const std::string download = kFiles + "arquivos/7/download";
    const std::shared_ptr<TArquivo> arquivos = TServer::GetInstance()->Arquivo();
    const std::pair<const char*, std::function<QString()>> casos[] = {
        {"error member of a file-manager request",
         [&] {
             fake.respondOnce("GET", kFiles + "pastas/1", 500, "application/json", "{\"error\":\"token " + eco + " recusado\"}");
             ResponsePtr r = TResponse::New();
             TFileManagerRequest::New(r)->Resource("pastas/1").Get();
             return r->GetMensagem();
         }},
        {"error member of a download",
         [&] {
             fake.respondOnce("GET", download, 500, "application/json", "{\"error\":\"token " + eco + " recusado\"}");
             return failureOf([&] { arquivos->DownloadFile(false, 7); });
         }},
        {"body of a download without error member",
         [&] {
             fake.respondOnce("GET", download, 500, "application/json", "{\"eco\":\"bearer " + eco + "\"}");
             return failureOf([&] { arquivos->DownloadFile(TGrArquivo(7, "x.pdf"), dir.path()); });
         }},
        {"status line of a download",
         [&] {
             fake.addFault({"GET", download, FakeQuillbox::FaultKind::Respond, 502, "text/html", "<html></html>", 0,
                            "Bad Gateway " + eco});
             return failureOf([&] { arquivos->DownloadFile(false, 7); });
         }},
        {"document-flow client",
         [&] {
             fake.respondOnce("DELETE", "api/files/arquivos/7", 500, "application/json",
                              "{\"error\":\"token " + eco + " recusado\"}");
             return failureOf([&] { TQuillboxFiles::New()->ExcluirArquivo(7); });
         }},
    };
    for (const auto& [nome, texto] : casos) {
        const QString t = texto();
        EXPECT_FALSE(t.contains(renovado)) << nome << ": " << t.toStdString();
        EXPECT_TRUE(t.contains(QStringLiteral("***"))) << nome << ": " << t.toStdString();
    }
}

TEST_F(FileServerTest, CompressionKeepsTheOriginalUnlessAPdfComesBack)
{
    const QString original = writeFile(QStringLiteral("Relatório.pdf"), "%PDF-1.7 original e grande");
    auto comprime = [&](TGrArquivo& a) { return TServer::GetInstance()->Arquivo()->CompressFile(a, nullptr); };

    TGrArquivo a = fm->NewFile(original, 1);
    ResponsePtr r = comprime(a);
    EXPECT_TRUE(r->Succeeded()) << r->GetMensagem().toStdString();
    EXPECT_NE(a.Path, original);
    EXPECT_TRUE(EhCopiaDoPrograma(a.Path));
    QFile f(a.Path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray comprimido = f.readAll();
    EXPECT_TRUE(comprimido.startsWith("%PDF"));
    EXPECT_EQ(a.Tamanho, comprimido.size());
    EXPECT_EQ(fake.last("POST", kFiles + "arquivos/pdf/compress").parts.at(0).content, "%PDF-1.7 original e grande");
    TGrArquivo b = fm->NewFile(original, 1);
    comprime(b);
    EXPECT_NE(b.Path, a.Path); // a file of its own per compression

    struct Case {
        const char* name;
        int status;
        const char* contentType;
        const char* body;
    } faults[] = {
        {"error page", 200, "text/html", "<html>manutenção</html>"},
        {"not a PDF", 200, "application/pdf", "GIF89a"},
        {"service error", 500, "application/json", R"({"error":"Compressão indisponível"})"},
    };
    for (const Case& c : faults) {
        fake.respondOnce("POST", kFiles + "arquivos/pdf/compress", c.status, c.contentType, c.body);
        TGrArquivo x = fm->NewFile(original, 1);
        const QStringList antes = QDir(PastaTemporariaPrivada()).entryList(QDir::Files);
        ResponsePtr falha = comprime(x);
        EXPECT_TRUE(falha->Failed()) << c.name;
        EXPECT_EQ(x.Path, original) << c.name;
        EXPECT_EQ(x.Tamanho, 26) << c.name;
        EXPECT_EQ(QDir(PastaTemporariaPrivada()).entryList(QDir::Files), antes) << c.name;
    }
}

// A job keeps the part of the file server it runs on: releasing the server
// meanwhile frees nothing under it.
TEST_F(FileServerTest, BackgroundJobsOutliveTheServerRelease)
{
    const qint64 cad = fake.addCadastro("TRANSP_CONTRATOS", "ORVO", "CONTRATO_12");
    const qint64 pasta = fake.addPasta(cad, "Contrato 12", true);
    auto item = std::make_shared<TGrArquivo>(fm->NewFile(writeFile("ata.pdf", "%PDF-1.4 ata"), pasta));
    std::weak_ptr<TArquivo> arquivo = TServer::GetInstance()->Arquivo();

    fake.holdAnswers(kFiles + "arquivos");
    ResponsePtr resposta;
    std::shared_ptr<TGrArquivo> devolvido;
    arquivo.lock()->UploadFile(item, [&](ResponsePtr r, std::shared_ptr<TGrArquivo> a) {
        resposta = r;
        devolvido = a;
    });
    ASSERT_TRUE(aguarda([&] { return fake.count("POST", kFiles + "arquivos") == 1; }));
    fm.reset();
    TServer::Release();
    EXPECT_FALSE(arquivo.expired());
    fake.releaseAnswers();
    ASSERT_TRUE(aguarda([&] { return resposta != nullptr; }));
    EXPECT_TRUE(resposta->Succeeded()) << resposta->GetMensagem().toStdString();
    EXPECT_EQ(devolvido, item);
    EXPECT_GT(item->Id, 0);
    EXPECT_TRUE(aguarda([&] { return arquivo.expired(); }));

    // The other jobs report through their callbacks the same way.
    auto servidor = TServer::GetInstance();
    ResponsePtr editado, excluido;
    item->Descricao = QStringLiteral("Ata da sessão");
    servidor->Arquivo()->EditFile(item, [&](ResponsePtr r) { editado = r; });
    ASSERT_TRUE(aguarda([&] { return editado != nullptr; }));
    EXPECT_TRUE(editado->Succeeded());
    EXPECT_EQ(fake.arquivo(item->Id)["descricao_arq"], "Ata da sessão");
    servidor->Arquivo()->DeleteFiles(item->Id, [&](ResponsePtr r) { excluido = r; });
    ASSERT_TRUE(aguarda([&] { return excluido != nullptr; }));
    EXPECT_TRUE(excluido->Succeeded());
    EXPECT_FALSE(fake.hasArquivo(item->Id));
}

TEST_F(FileServerTest, FolderRelationsAndPermissions)
{
    const qint64 pai = fake.addCadastro("TRANSP_CONTRATOS", "ORVO", "CONTRATO_12");
    const qint64 raizPai = fake.addPasta(pai, "Contrato 12", true);
    const qint64 filho = fake.addCadastro("TRANSP_CONTRATOS", "ORVO", "ADITIVO_3");
    const qint64 raizFilho = fake.addPasta(filho, "Aditivo 3", true);
    TPasta& pastas = *TServer::GetInstance()->Pasta();

    ResponsePtr r = pastas.MakeRelation(QString::number(pai), QString::number(raizFilho));
    EXPECT_TRUE(r->Succeeded()) << r->GetMensagem().toStdString();
    EXPECT_EQ(fake.last("POST", kFiles + "relacionamentopastas").body,
              "{\"pai_pas_rep\":\"" + std::to_string(raizPai) + "\",\"filho_pas_rep\":\"" + std::to_string(raizFilho) + "\"}");
    EXPECT_TRUE(pastas.HasRelation(QString::number(raizPai), QString::number(raizFilho)));
    // Already related: nothing is sent.
    fake.clearRequests();
    EXPECT_TRUE(pastas.MakeRelation(QString::number(pai), QString::number(raizFilho))->Succeeded());
    EXPECT_EQ(fake.count("POST", kFiles + "relacionamentopastas"), 0u);
    // A father without a main folder.
    const qint64 semPasta = fake.addCadastro("TRANSP_CONTRATOS", "ORVO", "CONTRATO_99");
    EXPECT_EQ(pastas.MakeRelation(QString::number(semPasta), QString::number(raizFilho))->GetMensagem(),
              QStringLiteral("Não foi possível encontrar a pasta pai!"));
    // An identifier that is no number never reaches a path.
    EXPECT_TRUE(pastas.DeleteFolder("../cadastros/1")->Failed());
    EXPECT_EQ(fake.count("DELETE", kFiles + "cadastros/1"), 0u);

    EXPECT_EQ(pastas.GetFolderPermisions(QString::number(raizPai)), TFolderPermissions());
    EXPECT_TRUE(pastas.EditFolder(FakeJson{{"cod_pas", raizFilho}, {"descr_pas", "Aditivo 3 (assinado)"}, {"alterar_pas", "S"},
                                           {"excluir_pas", "N"}, {"criar_pas", "S"}, {"abrir_pas", "S"}, {"upload_pas", "N"}})
                    ->Succeeded());
    EXPECT_EQ(pastas.GetFolderPermisions(QString::number(raizFilho)),
              TFolderPermissions(TFolderPermission::UPDATE) | TFolderPermission::CREATE | TFolderPermission::OPEN);
    EXPECT_TRUE(pastas.DeleteFolder(QString::number(raizFilho))->Succeeded());
    EXPECT_TRUE(fake.pasta(raizFilho).is_null());
    EXPECT_TRUE(fm->DeleteRegister(QString::number(filho))->Succeeded());
    EXPECT_FALSE(fm->RegisterExists(QString::number(filho)));
}

// Without an operator's token the fallback account goes, only over https.
TEST_F(FileServerTest, FallbackAccountWithoutAToken)
{
    TFileManagerConfig::GetInstance().Clear();
    config().Clear();
    config().SetQuillboxApiUrl(QString::fromStdString(fake.apiUrl()));
    useFallbackAccount("integracao", "reserva-secreta");
    fm = TFileManagerUtils::GetNew(5, true);
    EXPECT_TRUE(fm->Ping());
    EXPECT_EQ(fake.last("GET", kFiles + "ping").header("Authorization").rfind("Basic ", 0), 0u);

    EXPECT_TRUE(TFunctions::GetNewHTTPRequest("http://127.0.0.1:1/api/files/ping").basicUser.isEmpty());
}
