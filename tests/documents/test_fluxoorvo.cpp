// The integration object: its set-up from INTEGRACAO, the operator's
// sign-in, the cancellation log, and the document operations, against a
// real database and the fake service.
#include "FluxoFixture.h"

#include "documents/FileManagerFrames.h"
#include "documents/FileManagerWindow.h"
#include "documents/FluxoOrvo.h"
#include "documents/PastaTemporaria.h"
#include "documents/QuillboxError.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTimer>

using namespace orvo;
using namespace orvo::test;

namespace {

// The text for settings that turn on neither mode. After a refused sign-in it also appears in
// MsgErroLogin, behind the refusal and a rule, so tests compare against this one constant.
const QString kNaoConfigurada = QString::fromUtf8(
    "<b>INTEGRAÇÃO COM API DE ARQUIVOS NÃO CONFIGURADA!</b><br><br>Entre em contato com o suporte técnico para "
    "verificar a possibilidade de configurar a integração.");

// Builds the whole box around an error. The error is inserted as it is, so a caller must pass text
// in which the service's part is already escaped.
QString caixaFalhaLogin(const QString& erro)
{
    return QString::fromUtf8(
               "<span style=\"color: black; font-weight: bold;\">FALHA NO LOGIN!</span><br/><p style=\"border: 1px solid "
               "rgb(255, 201, 201); padding: 10px; background-color: rgb(255, 201, 201);\">    Falha ao fazer login na API "
               "do Quillbox! Recursos relacionados à assinatura digital de documentos podem não funcionar corretamente."
               "Verifique o login/CPF utilizados no Orvo e no Quillbox.<br><br>    <b>Seção</b>: Token de acesso do "
               "usuário<br/>    <b>Mensagem de erro</b>: <em><q>")
           + erro + QStringLiteral("</q></em></p>");
}

} // namespace

// Builds the object under test on the fixture's database and fake service. The client's
// configuration is one shared instance, which outlives the objects made here.
class FluxoOrvoTest : public FluxoFixture {
protected:
    // The constructor does the whole set-up, requests included. Settings rows, users and queued
    // answers must therefore be in place before this is called. The defaults stand for the usual
    // operator, entity 1 and register number 1.
    std::unique_ptr<TFluxoOrvo> cria(const QString& login = kLogin, const QString& senha = kSenha,
                                     const QString& empresa = QStringLiteral("1"), int db = 1)
    {
        return std::make_unique<TFluxoOrvo>(banco, login, senha, empresa, db);
    }
    // Addresses and tokens live here and not in a single TFluxoOrvo, so a test that wants a fresh
    // start calls Clear() between two objects.
    static TQuillboxConfig& config() { return TQuillboxConfig::GetInstance(); }
};

TEST_F(FluxoOrvoTest, FirstSignInAndTheCancellationLog)
{
    // Two entities' registers in one database: the register's number tells them apart.
    exec("INSERT INTO CADCLI (DB, EST, MEXER, CGC, EMPRESA) VALUES (2, 'SP', '2025', '46.123.457/0001-94', 2)");
    fluxoLigado();
    auto f = cria();
    EXPECT_TRUE(f->Integrado());
    EXPECT_TRUE(f->LoginEfetuado());
    EXPECT_FALSE(f->IntegradoAPIArquivos());
    EXPECT_EQ(f->MsgErroLogin(), "");
    // The exact order matters: the operator's document is turned into a service user, that user
    // signs in, and only then is the cancellation log looked for and, as none is found, created.
    EXPECT_EQ(sequencia(), (std::vector<std::string>{"GET api/auth/anonymous", "GET api/fluxo/pessoas", "GET api/auth/users",
                                                     "POST api/auth/login", "GET api/auth/login", "GET api/files/cadastros",
                                                     "POST api/files/cadastros"}));
    EXPECT_EQ(fake.last("GET", "api/fluxo/pessoas").query.at("fields"), "documento_pes,eq,12345678900");
    EXPECT_EQ(fake.last("GET", "api/auth/users").query.at("fields"), "id_pes_usr,eq,5;tipo_usr,eq,0");
    EXPECT_EQ(fake.last("POST", "api/auth/login").body, R"({"username":"maria.souza","password":"segredo-da-maria"})");
    EXPECT_EQ(fake.last("GET", "api/auth/login").header("x-system"), "ORVO");
    EXPECT_EQ(fake.last("GET", "api/files/cadastros").query.at("fields"),
              "origem_cad,eq,LOG_CANCEL_ARQ_ASSINADOS;tabela_cad,eq,DG_DOCASSINADO_CANCEL;sistema_cad,eq,ORVO");
    const RecordedRequest registro = fake.last("POST", "api/files/cadastros");
    // cod_cad is 0 because the registration has no number yet; the one it gets is what ends up in
    // CANCEL_ID_ANEXOS.
    EXPECT_EQ(registro.body, R"({"cod_cad":0,"tabela_cad":"DG_DOCASSINADO_CANCEL","sistema_cad":"ORVO",)"
                             R"("origem_cad":"LOG_CANCEL_ARQ_ASSINADOS","descr_pas":"Log cancelamento arquivos assinados"})");

    // The tokens of the sign-in are the client's, and they open the file server.
    ASSERT_FALSE(f->TokenAcessoUsuario().isEmpty());
    EXPECT_EQ(config().AccessToken(), f->TokenAcessoUsuario());
    EXPECT_TRUE(config().RefreshToken().startsWith("Bearer rf-"));
    // The log is created under the operator's own token, so the sign-in has to be complete before
    // this request.
    EXPECT_EQ(QString::fromStdString(registro.header("Authorization")), f->TokenAcessoUsuario());
    EXPECT_EQ(config().QuillboxUrl(), "https://portal.exemplo.gov.br/");

    // Both identifiers written, for this entity.
    const qint64 cad = valor("FLUXO", "CANCEL_ID_ANEXOS").toLongLong();
    // The single POST has produced the registration and its root folder. Both numbers are read
    // back from INTEGRACAO and followed into the fake, so a swapped pair would fail here.
    const qint64 pasta = valor("FLUXO", "CANCEL_ID_FX_PASTA").toLongLong();
    EXPECT_EQ(fake.cadastro(cad)["origem_cad"], "LOG_CANCEL_ARQ_ASSINADOS");
    EXPECT_EQ(fake.pasta(pasta)["cod_cad_pas"].get<int64_t>(), cad);
    EXPECT_EQ(fake.pasta(pasta)["raiz_pas"], "S");
    EXPECT_TRUE(caixas->chamadas().empty());

    // The next start finds the log and creates nothing.
    fake.clearRequests();
    // Drops the first object's tokens and addresses, so the second one has to sign in by itself;
    // what it finds again are the two rows in INTEGRACAO.
    config().Clear();
    auto g = cria();
    EXPECT_TRUE(g->LoginEfetuado());
    EXPECT_EQ(fake.count("GET", "api/files/cadastros"), 0u);
    EXPECT_EQ(fake.count("POST", "api/files/cadastros"), 0u);

    // Without the register's number the user integration cannot tell the entities apart.
    config().Clear();
    // The settings are complete and the account is good; the register number -1 alone stops the
    // sign-in, and the operator is told in one box.
    auto h = cria(kLogin, kSenha, "1", -1);
    mostraFila();
    EXPECT_FALSE(h->LoginEfetuado());
    EXPECT_TRUE(h->MsgErroLogin().startsWith(QString::fromUtf8("Necessário informar o DB no construtor")));
    ASSERT_EQ(caixas->chamadas().size(), 1u);
    EXPECT_EQ(caixas->chamadas()[0].tipo, DialogosRoteirizados::Tipo::Html);
}

// A refused sign-in is told in the HTML box, queued to the main thread;
// the service's text reaches it escaped.
TEST_F(FluxoOrvoTest, LoginRefusedGivesTheHtmlMessage)
{
    fluxoLigado();
    // Only the second step of the sign-in is replaced. The person lookup and the login key work as
    // usual, so the refusal comes as late as it can.
    fake.respondOnce("GET", "api/auth/login", 401, "application/json; charset=utf-8",
                     R"({"error":"Senha <b>expirada</b> & bloqueada"})");
    auto f = cria();
    EXPECT_TRUE(caixas->chamadas().empty()); // not shown from inside the set-up
    // Delivers what was queued for the main thread. Before this line the list of boxes is empty
    // even though the sign-in has already failed.
    mostraFila();
    // The heading's own <b> stays markup, while the tags and the ampersand from the service are
    // shown as characters.
    const QString erro = QString::fromUtf8("<b>NÂO AUTORIZADO!</b>Senha &lt;b&gt;expirada&lt;/b&gt; &amp; bloqueada");
    ASSERT_EQ(caixas->chamadas().size(), 1u);
    const auto& caixa = caixas->chamadas()[0];
    EXPECT_EQ(caixa.tipo, DialogosRoteirizados::Tipo::Html);
    EXPECT_EQ(caixa.tipoMensagem, mtError);
    EXPECT_EQ(caixa.texto, caixaFalhaLogin(erro));
    // Integrado tells what the settings say and stays true; whether the operator got in is a
    // separate answer.
    EXPECT_TRUE(f->Integrado());
    EXPECT_FALSE(f->LoginEfetuado());
    EXPECT_EQ(f->MsgErroLogin(), erro + "<hr/>" + kNaoConfigurada);
    EXPECT_TRUE(config().AccessToken().isEmpty());
    EXPECT_EQ(fake.count("GET", "api/files/cadastros"), 0u); // the set-up ended there
    EXPECT_EQ(valor("FLUXO", "CANCEL_ID_ANEXOS"), "<none>");

    // A person the service does not know: its message, no sign-in.
    caixas->limpar();
    // The document is sent as digits only: the message below shows 00000000019 without the dots
    // and the dash.
    exec("UPDATE SENHA SET CPF = '000.000.000-19'");
    auto g = cria();
    mostraFila();
    EXPECT_FALSE(g->LoginEfetuado());
    EXPECT_TRUE(g->MsgErroLogin().startsWith(
        QString::fromUtf8("Nenhuma pessoa localizada com o documento informado [ConsultarDocumento] 00000000019")));
    EXPECT_EQ(caixas->chamadas().size(), 1u);
    // The one POST belongs to the first half. The unknown person stopped the second attempt before
    // any password was sent.
    EXPECT_EQ(fake.count("POST", "api/auth/login"), 1u);
}

TEST_F(FluxoOrvoTest, PlainHttpAddressesAreRefusedBeforeAnythingIsSent)
{
    // The API address can stand in either of two settings; nome is how the message must name the
    // one at fault.
    struct Case {
        const char* sistema;
        const char* campo;
        const char* nome;
    } cases[] = {{"FLUXO", "URLAPI", "FLUXO/URLAPI"}, {"DB_ANEXOS", "URL_API", "DB_ANEXOS/URL_API"}};
    for (const Case& c : cases) {
        exec("DELETE FROM INTEGRACAO");
        caixas->limpar();
        // Everything else is in order: the flow mode is on and the front-end address uses https.
        // The plain http address is the only reason left for the set-up to stop.
        integracao("FLUXO", "INTEGRADO", "S");
        integracao("FLUXO", "URLBASE", "https://portal.exemplo.gov.br/");
        integracao(c.sistema, c.campo, "http://quillbox.exemplo.gov.br/");
        auto f = cria();
        mostraFila();
        EXPECT_TRUE(fake.requests().empty()) << c.nome;
        // Unlike a refused sign-in, a refused address turns the integration itself off, although
        // INTEGRADO is S.
        EXPECT_FALSE(f->Integrado()) << c.nome;
        EXPECT_FALSE(f->LoginEfetuado()) << c.nome;
        // The address must not reach the shared configuration, where later calls would use it.
        EXPECT_TRUE(config().QuillboxApiUrl().isEmpty()) << c.nome;
        ASSERT_EQ(caixas->chamadas().size(), 1u) << c.nome;
        EXPECT_EQ(caixas->chamadas()[0].tipoMensagem, mtError);
        // The box names the setting and the scheme it needs, which lets the reader find and
        // correct the row.
        EXPECT_TRUE(caixas->chamadas()[0].texto.contains(QString::fromLatin1(c.nome))) << caixas->chamadas()[0].texto.toStdString();
        EXPECT_TRUE(caixas->chamadas()[0].texto.contains("https://")) << c.nome;
        EXPECT_TRUE(f->MsgErroLogin().startsWith("<p>Falha ao logar na API, erro: <br/>")) << c.nome;
    }
}

// Which mode the settings give, and how far the set-up goes.
TEST_F(FluxoOrvoTest, AttachmentModesFromTheSettings)
{
    // Defined for the whole table, also for the case in which the operator signs in; the checks at
    // the end of the loop show when it is used.
    useFallbackAccount("integracao.orvo", "reserva-secreta");
    const QString api = QString::fromStdString(fake.apiUrl());
    const QString portal = QStringLiteral("https://portal.exemplo.gov.br/");
    // One row of INTEGRACAO: system, field and value.
    struct Linha {
        const char* sistema;
        const char* campo;
        QString valor;
    };
    // The three flags are the expected Integrado, LoginEfetuado and IntegradoAPIArquivos, in that
    // order; enviou tells whether any request may go out. The flow mode finds its API address
    // under DB_ANEXOS when FLUXO has none, and ASSINADIGITAL alone turns on the file API. Without
    // a front-end address the file mode is still reported, but nothing is sent. An address without
    // INTEGRADO turns nothing on.
    struct Case {
        const char* name;
        std::vector<Linha> linhas;
        bool integrado, login, apiArquivos;
        QString msg;
        bool enviou;
    } cases[] = {
        {"flow with the file API's address",
         {{"FLUXO", "INTEGRADO", "S"}, {"DB_ANEXOS", "URL_API", api}, {"FLUXO", "URLBASE", portal}},
         true, true, false, "", true},
        {"file API",
         {{"FLUXO", "INTEGRADO", "N"}, {"DB_ANEXOS", "INTEGRADO", "S"}, {"DB_ANEXOS", "URL_API", api},
          {"DB_ANEXOS", "URL_BASE", portal}},
         false, false, true, "", true},
        {"digital signature only",
         {{"FLUXO", "ASSINADIGITAL", "S"}, {"FLUXO", "URLAPI", api}, {"FLUXO", "URLBASE", portal}},
         false, false, true, "", true},
        {"no front-end address",
         {{"DB_ANEXOS", "INTEGRADO", "S"}, {"DB_ANEXOS", "URL_API", api}},
         false, false, true,
         QString::fromUtf8("<p>Falha ao logar na API, erro: <br/>Falha na integração Quillbox: configuração &quot;URL "
                           "BASE&quot; não encontrada!</p>"),
         false},
        {"file API off", {{"FLUXO", "INTEGRADO", "N"}, {"DB_ANEXOS", "URL_API", api}}, false, false, false, kNaoConfigurada,
         false},
        {"nothing", {}, false, false, false, kNaoConfigurada, false},
    };
    for (const Case& c : cases) {
        exec("DELETE FROM INTEGRACAO");
        // The shared configuration and the fake's record are emptied as well as the table,
        // otherwise a case could pass on the addresses or requests of the one before.
        config().Clear();
        fake.clearRequests();
        for (const Linha& l : c.linhas)
            integracao(l.sistema, l.campo, l.valor);
        auto f = cria();
        EXPECT_EQ(f->Integrado(), c.integrado) << c.name;
        EXPECT_EQ(f->LoginEfetuado(), c.login) << c.name;
        EXPECT_EQ(f->IntegradoAPIArquivos(), c.apiArquivos) << c.name;
        EXPECT_EQ(f->MsgErroLogin(), c.msg) << c.name;
        EXPECT_EQ(!fake.requests().empty(), c.enviou) << c.name;
        if (c.enviou) {
            // Wherever the set-up runs through, it ends with a cancellation folder, in the file
            // API mode too.
            EXPECT_NE(valor("FLUXO", "CANCEL_ID_FX_PASTA"), "<none>") << c.name;
            EXPECT_EQ(config().QuillboxApiUrl(), api) << c.name;
        }
        // Without a signed-in operator the file API gets the fallback account.
        if (c.enviou && !c.login) {
            // The fallback account does not use the login route: it is sent as a Basic header with
            // each request.
            EXPECT_EQ(fake.count("POST", "api/auth/login"), 0u) << c.name;
            for (const RecordedRequest& r : fake.requests())
                EXPECT_EQ(r.header("Authorization").rfind("Basic ", 0), 0u) << c.name << " " << r.path;
        }
    }
}

// Each entity keeps its own cancellation rows; a stored identifier that is
// no number counts as none.
TEST_F(FluxoOrvoTest, CancellationRowsPerEntity)
{
    fluxoLigado(1);
    // Entity 1 has a registration that is no number and a folder that is one. Half a pair is of no
    // use, so both must be replaced.
    integracao("FLUXO", "CANCEL_ID_ANEXOS", "abc", 1);
    integracao("FLUXO", "CANCEL_ID_FX_PASTA", "5", 1);
    // The neighbour's valid pair is there to be left alone: it must neither be taken for entity 1
    // nor be overwritten.
    integracao("FLUXO", "CANCEL_ID_ANEXOS", "900", 2);
    integracao("FLUXO", "CANCEL_ID_FX_PASTA", "901", 2);
    auto f = cria();
    ASSERT_TRUE(f->LoginEfetuado()) << f->MsgErroLogin().toStdString();
    EXPECT_EQ(fake.count("POST", "api/files/cadastros"), 1u); // a new registration with its folder
    const QString cad = valor("FLUXO", "CANCEL_ID_ANEXOS");
    const QString pasta = valor("FLUXO", "CANCEL_ID_FX_PASTA");
    EXPECT_GT(cad.toLongLong(), 0) << cad.toStdString();
    EXPECT_GT(pasta.toLongLong(), 0) << pasta.toStdString();
    // The folder belongs to the new registration, so the old 5 may not survive beside it.
    EXPECT_NE(pasta, "5");
    EXPECT_EQ(valor("FLUXO", "CANCEL_ID_ANEXOS", 2), "900");
    EXPECT_EQ(valor("FLUXO", "CANCEL_ID_FX_PASTA", 2), "901");
    // Two rows for each of two entities make four: the new numbers replaced the old values instead
    // of being added as further rows.
    EXPECT_EQ(select("SELECT COUNT(*) FROM INTEGRACAO WHERE CAMPO STARTING WITH 'CANCEL_'").rows[0][0].toInt64(), 4);
    // Read through the object, the pair must be the one just written, not the values found at the
    // start.
    const RecordCadPasta lido = f->GetConfBucketCancelamento();
    EXPECT_EQ(lido.IdCad, cad.toLongLong());
    EXPECT_EQ(lido.IdPasta, pasta.toLongLong());
}

// The debug settings of the integration are not used by this build: no
// staging account, and staging identifiers never serve this service.
TEST_F(FluxoOrvoTest, DebugSettingsAreIgnoredOutsideADebugBuild)
{
    // The rest holds only when debug mode is off; in a debug build the test ends here with a clear
    // failure.
    ASSERT_FALSE(modoDepuracaoFluxo());
    settings.quillboxDebugHost = QStringLiteral("127.0.0.1");
    settings.quillboxDebugLogin = QStringLiteral("homologacao");
    settings.quillboxDebugSenha = QStringLiteral("senha-de-homologacao");
    settings.quillboxDebugIdCadastroCancel = QStringLiteral("3001");
    settings.quillboxDebugIdPastaCancel = QStringLiteral("3002");
    // The changes above are made to the fixture's copy. They count for the program only from this
    // call on, which must come before the object is made.
    definirConfiguracao(settings);
    fluxoLigado();
    // The rows hold the same two numbers as the debug settings. Such a pair is treated as none,
    // which is why a registration is created below although both rows were filled with valid
    // numbers.
    integracao("FLUXO", "CANCEL_ID_ANEXOS", "3001");
    integracao("FLUXO", "CANCEL_ID_FX_PASTA", "3002");
    auto f = cria();
    EXPECT_EQ(f->Login(), kLogin);
    EXPECT_TRUE(f->LoginEfetuado());
    // The staging login must not show up anywhere in the sign-in request, not just not be its user
    // name.
    EXPECT_EQ(fake.last("POST", "api/auth/login").body.find("homologacao"), std::string::npos);
    EXPECT_EQ(fake.count("POST", "api/files/cadastros"), 1u);
    EXPECT_NE(valor("FLUXO", "CANCEL_ID_ANEXOS"), "3001");
}

TEST_F(FluxoOrvoTest, EntityCodesAndLoginsWithoutAServiceAccount)
{
    // "x" is no entity: the settings are read without the entity condition.
    fluxoLigado(7);
    // The settings belong to entity 7, so this object can find them only if the entity is left out
    // of the query.
    auto f = cria(kLogin, kSenha, "x");
    EXPECT_EQ(f->IdEmpresa(), "-1");
    EXPECT_TRUE(f->LoginEfetuado()) << f->MsgErroLogin().toStdString();
    // The initialisation log gets one GetParametros paragraph for each reading of the settings;
    // the test counts them to see when a reading happens.
    EXPECT_EQ(f->LogInicializacao().count("<p>GetParametros()"), 1);
    // "nada" also becomes "-1", which is the current code already, so there is no change to react
    // to.
    f->SetIdEmpresa("nada"); // the same: nothing is read again
    EXPECT_EQ(f->LogInicializacao().count("<p>GetParametros()"), 1);
    // Entity 1 has no settings of its own: read again, and no integration.
    ASSERT_FALSE(config().QuillboxApiUrl().isEmpty());
    // A real change of entity reads the settings again and drops the token of the one before.
    f->SetIdEmpresa("1");
    EXPECT_EQ(f->LogInicializacao().count("<p>GetParametros()"), 2);
    EXPECT_FALSE(f->Integrado());
    EXPECT_TRUE(f->TokenAcessoUsuario().isEmpty());
    // Nor are the other entity's addresses kept: nothing goes to its service.
    EXPECT_EQ(config().QuillboxApiUrl(), QString());
    EXPECT_EQ(config().QuillboxUrl(), QString());
    fake.clearRequests();
    // Without an address the download gives null and does not even try a request.
    EXPECT_EQ(f->DownloadArquivo(1), nullptr);
    EXPECT_TRUE(fake.requests().empty());

    // The suite's special accounts and a blank login have no service login.
    for (const char* login : {"@suporte", "   "}) {
        fake.clearRequests();
        // These logins are replaced by "-1" before the person lookup. The integration still counts
        // as on, but not even the anonymous session is opened.
        auto g = cria(QString::fromUtf8(login), kSenha, "7");
        EXPECT_EQ(g->Login(), "-1") << login;
        EXPECT_TRUE(g->Integrado()) << login;
        EXPECT_TRUE(g->MsgErroLogin().startsWith(QString::fromUtf8("Login inválido!"))) << login;
        EXPECT_TRUE(fake.requests().empty()) << login;
    }

    // A blank password goes to the service as "-1".
    usuario("4", "ana", "Ana Souza", "", "111.222.333-44");
    fake.addPessoa(6, "11122233344", "Ana Souza");
    // The password is literally "-1", so the fake accepts the sign-in only if the blank one was
    // replaced by exactly that.
    fake.addUsuario(9, "ana.souza", "-1", 6, 0);
    config().Clear();
    auto h = cria("ana", "", "7");
    EXPECT_TRUE(h->LoginEfetuado()) << h->MsgErroLogin().toStdString();
    // The operator is "ana" in the program but signs in as "ana.souza": the name comes from the
    // service's user, found through the CPF.
    EXPECT_EQ(fake.last("POST", "api/auth/login").body, R"({"username":"ana.souza","password":"-1"})");
}

TEST_F(FluxoOrvoTest, DocumentOperations)
{
    fluxoLigado();
    auto f = cria();
    ASSERT_TRUE(f->LoginEfetuado());
    QString msg;
    // Clears the requests of the set-up, so that the empty list below proves number 0 was refused
    // without asking the service.
    fake.clearRequests();
    EXPECT_FALSE(f->RemoverArquivo(msg, 0));
    EXPECT_EQ(msg, QString::fromUtf8("Id do arquivo inválido (0)!"));
    EXPECT_TRUE(fake.requests().empty());
    // No file at all gives -1, whereas an upload the service refuses gives 0 further down. Only a
    // result above 0 is a file's number.
    EXPECT_EQ(f->UploadArquivo(msg, nullptr), -1);

    // A record's registration with its main folder, found again next time.
    auto pasta = std::make_unique<TQuillboxFilesPasta>();
    pasta->Descricao = QStringLiteral("Contrato 12");
    // The folder object is given away; what comes back is the pair of numbers. The record is
    // identified by its key 12 and the table name.
    const RecordCadPasta reg = f->CriarPastaVirtualAnexos(std::move(pasta), "12", "TRANSP_CONTRATOS", false, "");
    ASSERT_GT(reg.IdCad, 0);
    ASSERT_GT(reg.IdPasta, 0);
    const size_t cadastros = fake.countCadastros();
    auto outra = std::make_unique<TQuillboxFilesPasta>();
    outra->Descricao = QStringLiteral("Contrato 12");
    // A new folder object with the same key and table must lead to the same pair. The unchanged
    // count shows that no second registration was made.
    const RecordCadPasta denovo = f->CriarPastaVirtualAnexos(std::move(outra), "12", "TRANSP_CONTRATOS", false, "");
    EXPECT_EQ(denovo.IdCad, reg.IdCad);
    EXPECT_EQ(denovo.IdPasta, reg.IdPasta);
    EXPECT_EQ(fake.countCadastros(), cadastros);
    auto sub = std::make_unique<TQuillboxFilesPasta>();
    // For a subfolder the registration is given on the folder itself, and the key and table stay
    // blank. The new folder is put under the record's main folder, as its pai_pas shows.
    sub->Cadastro = reg.IdCad;
    sub->Descricao = QStringLiteral("Aditivos");
    const RecordCadPasta aditivos = f->CriarPastaVirtualAnexos(std::move(sub), "", "", true, "");
    EXPECT_EQ(aditivos.IdCad, reg.IdCad);
    EXPECT_EQ(fake.pasta(aditivos.IdPasta)["pai_pas"].get<int64_t>(), reg.IdPasta);

    auto arquivo = std::make_unique<TQuillboxFilesArquivo>();
    const QString path = dir.filePath("contrato.pdf");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("%PDF-1.4 contrato");
    // Closing writes out what is still buffered; the upload reads the file by its path and would
    // otherwise find it incomplete.
    out.close();
    arquivo->Arquivo = path;
    arquivo->Pasta = reg.IdPasta;
    const qint64 id = f->UploadArquivo(msg, std::move(arquivo));
    ASSERT_GT(id, 0) << msg.toStdString();
    EXPECT_EQ(f->DownloadArquivo(id)->readAll(), "%PDF-1.4 contrato");
    // An unknown number gives null, so a caller must test the result before reading from it.
    EXPECT_EQ(f->DownloadArquivo(id + 999), nullptr);
    // A content past the download limit is told, not taken for no content.
    settings.limiteDownloadMB = 1;
    definirConfiguracao(settings);
    // 64 shifted left by 20 is 67108864 bytes, that is 64 MB against the limit of 1 MB set above.
    fake.streamOnce({"api/files/arquivos/" + std::to_string(id) + "/download", uint64_t(64) << 20, -1});
    // Caught by hand and not with EXPECT_THROW because the kind of the error matters: it has to be
    // TooLarge.
    try {
        f->DownloadArquivo(id);
        ADD_FAILURE() << "taken";
    } catch (const net::HttpError& e) {
        EXPECT_EQ(e.kind(), net::HttpError::Kind::TooLarge);
    }

    // Cancelling moves the file into the log's folder and does not delete it, which is why it can
    // still be removed two lines later.
    EXPECT_TRUE(f->MoverArquivoLogCancelamento(msg, id)) << msg.toStdString();
    EXPECT_EQ(fake.arquivo(id)["cod_pas_arq"].get<int64_t>(), valor("FLUXO", "CANCEL_ID_FX_PASTA").toLongLong());
    EXPECT_TRUE(f->RemoverArquivo(msg, id));
    // The second removal fails because the file is gone, and msg then holds the reason.
    EXPECT_FALSE(f->RemoverArquivo(msg, id));
    EXPECT_EQ(msg, QString::fromUtf8("Arquivo não encontrado"));

    fake.respondOnce("POST", "api/files/arquivos", 400, "application/json", R"({"error":"Extensão não permitida"})");
    auto recusado = std::make_unique<TQuillboxFilesArquivo>();
    recusado->Arquivo = path;
    recusado->Pasta = reg.IdPasta;
    // The refusal comes back as 0 with the service's text in msg, not as an exception.
    EXPECT_EQ(f->UploadArquivo(msg, std::move(recusado)), 0);
    EXPECT_EQ(msg, QString::fromUtf8("Extensão não permitida"));

    // Here the first argument is a folder's number; the folder disappears from the fake. An
    // unknown number in the next call raises an exception instead of being passed over.
    f->ExcluirPastaVirtualAnexos(QString::number(aditivos.IdPasta), "P");
    EXPECT_TRUE(fake.pasta(aditivos.IdPasta).is_null());
    EXPECT_THROW(f->ExcluirPastaVirtualAnexos("999999", "C"), QuillboxError);
    try {
        f->ExcluirRelacionamentoPasta("1", "x");
        FAIL();
    } catch (const QuillboxError& e) {
        EXPECT_TRUE(e.text().startsWith("Erro o Excluir o Relacionamento de Pastas: "));
    }
}

// A process uploads the file and opens the service's page; only a copy the
// program made is deleted, and only after the upload was confirmed.
TEST_F(FluxoOrvoTest, ProcessDeletesOnlyTheProgramsCopies)
{
    fluxoLigado();
    auto f = cria();
    ASSERT_TRUE(f->LoginEfetuado());
    QStringList links;
    // The opener is shared by all objects of the class. It is replaced with one that only collects
    // the links, and the earlier one is kept to be put back at the end, because this one refers to
    // a local list.
    const auto anterior = TFluxoOrvo::definirAbridorLink([&](QWidget*, const QString& l) { links << l; });
    const qint64 cad = fake.addCadastro("doc_fluxo", "BQV", "ABC");
    // The process puts its own new folder under this root; the test finds it through pai_pas.
    const qint64 raiz = fake.addPasta(cad, "Raiz", true);
    auto grava = [](const QString& p) {
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        f.write("%PDF-1.4 oficio");
    };

    const QString proprio = dir.filePath("oficio.pdf");
    grava(proprio);
    f->Processo(proprio, nullptr, false, 42, cad);
    // The file lies in the test's own directory and not in the program's private temporary folder,
    // so it belongs to the user and must stay after a successful upload.
    EXPECT_TRUE(QFile::exists(proprio));
    ASSERT_EQ(links.size(), 1);
    // The folder's number is read from the upload itself, whose second part holds the file's data
    // as JSON. If there are no parts, 0 is used and the next check fails instead of an index going
    // out of range.
    const qint64 pasta = fake.last("POST", "api/files/arquivos").parts.empty()
                             ? 0
                             : FakeJson::parse(fake.last("POST", "api/files/arquivos").parts[1].content)["cod_pas_arq"].get<int64_t>();
    EXPECT_EQ(fake.pasta(pasta)["pai_pas"].get<int64_t>(), raiz);
    EXPECT_TRUE(links[0].startsWith("https://portal.exemplo.gov.br/credentials/login?sys=BQV&key=lk-")) << links[0].toStdString();
    // The page after the login is that of flow 42, with the new folder as the last value. Its
    // question mark and ampersands are escaped, so they stay inside continueTo.
    EXPECT_TRUE(links[0].endsWith("&continueTo=%2Fadmin%2Finbox%2Fsend/%2F42%3Fsys%3DBQV%26type%3D1%26folderId%3D"
                                  + QString::number(pasta)))
        << links[0].toStdString();

    // The place makes the difference: a file in this folder counts as a copy made by the program.
    const QString copia = PastaTemporariaPrivada() + "oficio-copia.pdf";
    grava(copia);
    // With 0 for the flow and the registration, a new registration is created and the link opens a
    // new flow, without a number in its path.
    f->Processo(copia, nullptr, true, 0, 0);
    EXPECT_FALSE(QFile::exists(copia));
    ASSERT_EQ(links.size(), 2);
    EXPECT_TRUE(links[1].contains("&continueTo=%2Fadmin%2Finbox%2Fsend%3FfolderId%3D")) << links[1].toStdString();
    // Position 1 is right after the opening brace, so tabela_cad has to be the first field of the
    // body.
    EXPECT_EQ(fake.last("POST", "api/files/cadastros").body.find("\"tabela_cad\":\"doc_fluxo\""), 1u);

    // Written again because the successful call above has deleted it.
    grava(copia);
    fake.respondOnce("POST", "api/files/arquivos", 500, "application/json", R"({"error":"Indisponível"})");
    // The failed upload throws before the page is opened or the copy deleted; the file is still
    // there to try again, and the number of links stays at 2.
    EXPECT_THROW(f->Processo(copia, nullptr, false, 42, cad), QuillboxError);
    EXPECT_TRUE(QFile::exists(copia));
    EXPECT_EQ(links.size(), 2);
    // Put back before links goes out of scope, as a later call would write into a list that no
    // longer exists.
    TFluxoOrvo::definirAbridorLink(anterior);
}

// A record's folder opened for the operator: the file manager's window on
// that registration and folder, listing what was sent to it.
TEST_F(FluxoOrvoTest, VirtualFolderOpensInTheFileManagerWindow)
{
    fluxoLigado();
    auto f = cria();
    ASSERT_TRUE(f->LoginEfetuado());
    auto pasta = std::make_unique<TQuillboxFilesPasta>();
    pasta->Descricao = QStringLiteral("Contrato 12");
    const RecordCadPasta reg = f->CriarPastaVirtualAnexos(std::move(pasta), "12", "TRANSP_CONTRATOS", false, "");
    ASSERT_GT(reg.IdPasta, 0);
    const QString path = dir.filePath("contrato.pdf");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("%PDF-1.4 contrato");
    out.close();
    auto arquivo = std::make_unique<TQuillboxFilesArquivo>();
    arquivo->Arquivo = path;
    arquivo->Pasta = reg.IdPasta;
    // The row in the window shows this description and not the name contrato.pdf, as the last
    // comparison expects.
    arquivo->Descricao = QStringLiteral("Contrato assinado");
    QString msg;
    ASSERT_GT(f->UploadArquivo(msg, std::move(arquivo)), 0) << msg.toStdString();

    // The window is modal: it is read and closed from the event loop.
    QStringList linhas;
    bool vista = false;
    // Started before the window opens, since the call that opens it does not return until it is
    // closed. The ticks arrive from the window's own event loop.
    QTimer vigia;
    vigia.setInterval(1);
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        // Gives null while no modal window is open or while the active one is of another type; the
        // tick is then passed over and the next one looks again.
        auto* w = qobject_cast<TFrmFileControl*>(QApplication::activeModalWidget());
        // Rows listed, or a box saying why not.
        if (vista || !w || !w->isVisible() || (w->Linhas().empty() && caixas->chamadas().empty()))
            return;
        // Set before the window is closed, so a further tick cannot read the rows twice. It also
        // tells the test afterwards that the window was really seen.
        vista = true;
        // Rows of other kinds are skipped by the cast; only files add a line to the list.
        for (QWidget* row : w->Linhas())
            if (auto* a = qobject_cast<TFrameArquivo*>(row))
                linhas << a->lblFileName->text();
        // Ends the modal loop, which lets CarregarPastaVirtual return to the test.
        w->close();
    });
    vigia.start();
    f->CarregarPastaVirtual(QString::number(reg.IdCad), QString::number(reg.IdPasta));
    vigia.stop();
    EXPECT_TRUE(vista);
    // Compared as a whole list: exactly one file row, the one sent above.
    EXPECT_EQ(linhas, QStringList{QStringLiteral("Contrato assinado")});
    EXPECT_TRUE(caixas->chamadas().empty());
}
