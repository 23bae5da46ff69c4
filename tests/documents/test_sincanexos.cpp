// The attachment module: one record's registration, folder and upload,
// the identifiers written back, and their copy into the older years.
#include "SincFixture.h"

#include "documents/QuillboxConfig.h"

#include <QRegularExpression>

using namespace orvo;
using namespace orvo::test;

namespace {

// The refusal of zero identifiers gives exactly this text; a failure with a cause adds " (" and
// the cause after it. The tests match it both whole and as a prefix, so a change of wording
// touches both.
const QString kSemCadastro = QString::fromUtf8(
    "Falha na integração, cadastro/processo não foi criado. Verifique se as DLLs do SSL estão atualizadas");
// Queued as the body of a 400 answer, which is the refusal the upload repeats. The error text
// inside it comes back in parentheses in the final failure message.
const std::string kConflito = R"({"error":"O diretório já contém um arquivo com este nome"})";
const QString kDocx = QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document");

// Runs f and gives back the message of the std::exception it throws, so a test can check the
// wording. The call under test must sit inside f, because only what f throws is caught.
QString textoDaFalha(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        // The message bytes are read as UTF-8, so accented letters compare equal to the expected
        // texts built with fromUtf8.
        return QString::fromUtf8(e.what());
    }
    // A marker instead of an empty text: when f does not throw, the failed expectation shows that
    // plainly.
    return QStringLiteral("<nenhuma falha>");
}

} // namespace

// Calls HabilitaDocumento for one record at a time, without the marked list of a run, and compares
// three places afterwards: the fake service, the row in each year's database and the module's vID_
// fields.
class SincAnexosTest : public SincFixture {
protected:
    // Stands for a document screen with direto true and for a run with direto false; the second
    // needs carrega first, since a run finds its row in the work dataset. An exception passes
    // through to the caller, so a test expecting a failure wraps this in textoDaFalha.
    qint64 habilita(const QString& caminho, const QString& anexo, int id, bool direto = true)
    {
        // The start value -99 is no identifier, so a call that never writes its output shows up in
        // the tests.
        qint64 saida = -99;
        EXPECT_EQ(modulo.HabilitaDocumento(saida, caminho, anexo, id, direto), 0);
        return saida;
    }
    // The caller's part in a run: the row in the module's work dataset.
    void carrega(const QString& anexo, int id)
    {
        const TipoAnexo& t = tipo(anexo);
        // The connection has to be set before the dataset opens, because open runs the query on
        // it.
        modulo.sqlAuxGravacao.connection = &d->Conexao;
        // For CONTRATO and 7 this gives "Select * from TRANSP_CONTRATOS where ID_CONTRATO = 7";
        // the table and key names come from the kind's TipoAnexo.
        modulo.cdsAuxGravacao.setCommandText(QStringLiteral("Select * from %1 where %2 = %3").arg(t.tabela, t.chave).arg(id));
        modulo.cdsAuxGravacao.open();
    }

    // Counts the DELETE requests since the last clearRequests whose path begins with the
    // registrations' prefix. rfind with position 0 is a starts-with test, and the true or false
    // result adds 1 or 0.
    int exclusoesDeCadastro() const
    {
        int n = 0;
        for (const RecordedRequest& r : fake.requests())
            n += r.method == "DELETE" && r.path.rfind("api/files/cadastros/", 0) == 0;
        return n;
    }

    // One module serves every call of a test, and its vID_ fields describe the latest call, so
    // they must be read before the next one.
    TdmSincAnexos modulo;
};

TEST_F(SincAnexosTest, ANewRecordGetsItsRegistrationFolderAndFileWithOneAuditEntry)
{
    fake.setNextId(5'000'000'000); // identifiers past 32 bits
    // The row holds no document of its own; the content to send comes from the file on disk.
    insere(2025, "CONTRATO", 7, {}, "Edital");
    const QByteArray conteudo = documento(3000);
    const qint64 id = habilita(arquivo("edital.docx", conteudo), "CONTRATO", 7);

    // The comparison fixes both the number and the order of the calls. A direct call looks for the
    // registration twice before making it, where a run's row looks once.
    EXPECT_EQ(sequencia(), (std::vector<std::string>{"GET api/files/cadastros", "GET api/files/cadastros",
                                                     "POST api/files/cadastros", "POST api/files/arquivos"}));
    const qint64 cad = idDe(2025, "CONTRATO", 7, "ID_ANEXOS");
    const qint64 pasta = idDe(2025, "CONTRATO", 7, "ID_FX_PASTA");
    // The cast comes before the shift because shifting a 32-bit int by 32 is undefined. The bound
    // is 4294967296, so an identifier cut to 32 bits anywhere on its way fails here.
    EXPECT_GT(cad, qint64(1) << 32);
    // The origin is the kind's prefix, a bar and the record's key. Later lookups find the
    // registration by this text, so it must stay the same for the same record.
    EXPECT_EQ(fake.cadastro(cad)["origem_cad"], "CONT_TRANSP|7");
    EXPECT_EQ(fake.cadastro(cad)["tabela_cad"], "TRANSP_CONTRATOS");
    EXPECT_EQ(fake.cadastro(cad)["sistema_cad"], "ORVO");
    EXPECT_EQ(fake.pasta(pasta)["descr_pas"], "Contrato Dedezireruzev 7");
    EXPECT_EQ(fake.pasta(pasta)["cod_cad_pas"].get<int64_t>(), cad);

    EXPECT_EQ(idDe(2025, "CONTRATO", 7, "ID_FX_ARQUIVO"), id);
    EXPECT_EQ(linha(2025, "CONTRATO", 7).text(0, "SINC_ARQ"), "S");
    const FakeJson enviado = fake.arquivo(id);
    EXPECT_EQ(enviado["descricao_arq"], "Transp Contrato Nº 7");
    EXPECT_EQ(enviado["content_type_arq"], kDocx.toStdString());
    EXPECT_EQ(enviado["cod_pas_arq"].get<int64_t>(), pasta);
    EXPECT_EQ(enviado["assinar_arq"], "N");
    EXPECT_EQ(fake.conteudo(id), conteudo.toStdString());
    EXPECT_EQ(modulo.vID_ANEXOS, cad);
    EXPECT_EQ(modulo.vID_FX_PASTA, pasta);
    EXPECT_EQ(modulo.vID_FX_ARQUIVO, id);

    // Only the registration step writes an audit entry: the statement as it ran.
    const ResultSet auditoria = select("SELECT USUARIO, TABELA, LOG FROM LOG_DB WHERE ACAO = 'SQL'");
    // An assertion that ends the test, because the lines below read row 0 and need it to exist.
    ASSERT_EQ(auditoria.rows.size(), 1u);
    EXPECT_EQ(auditoria.text(0, "USUARIO"), "Maria das Dores");
    EXPECT_EQ(auditoria.text(0, "TABELA"), "");
    EXPECT_EQ(auditoria.text(0, "LOG"),
              QStringLiteral("update TRANSP_CONTRATOS set ID_FX_PASTA = %1, ID_ANEXOS = %2 where ID_CONTRATO = 7").arg(pasta).arg(cad));

    // A row holding both identifiers reuses them: no registration call, no
    // audit entry, and the fields describe that row.
    const int64_t outroCad = fake.addCadastro("TRANSP_CONTRATOS", "ORVO", "CONT_TRANSP|8");
    const int64_t outraPasta = fake.addPasta(outroCad, "Contrato Dedezireruzev 8", true);
    // Row 8 starts without identifiers and gets both from the update below, so the second call
    // meets a row whose registration step is already done.
    insere(2025, "CONTRATO", 8, {}, "Aditivo");
    exec("UPDATE TRANSP_CONTRATOS SET ID_ANEXOS = ?, ID_FX_PASTA = ? WHERE ID_CONTRATO = 8", {outroCad, outraPasta});
    // Forgets the first record's calls, so the sequence below holds those of row 8 alone.
    fake.clearRequests();
    const qint64 segundo = habilita(arquivo("aditivo.pdf", documento(500)), "CONTRATO", 8);
    EXPECT_EQ(sequencia(), (std::vector<std::string>{"POST api/files/arquivos"}));
    EXPECT_EQ(fake.arquivo(segundo)["cod_pas_arq"].get<int64_t>(), outraPasta);
    EXPECT_EQ(modulo.vID_ANEXOS, outroCad);
    EXPECT_EQ(modulo.vID_FX_PASTA, outraPasta);
    // The single entry is still the one from row 7.
    EXPECT_EQ(entradasDeAuditoria(), 1);
}

// Covers four states of a row: a registration without a folder, both identifiers zero, an act with
// no row, and a missing record of another kind. The requests are cleared between them so that each
// state is judged by its own calls.
TEST_F(SincAnexosTest, TheRegistrationStepByWhatTheRowHolds)
{
    // A registration without its folder: the root folder is asked for and
    // both are stored, with the audit entry.
    const int64_t cad = fake.addCadastro("TRANSP_LICITACOES", "ORVO", "LIC_TRANSP|3");
    const int64_t raiz = fake.addPasta(cad, "Licitacao Dedezireruzev 3", true);
    insere(2025, "LICITACAO", 3, {}, "Edital", "PDF", "000003/25");
    exec("UPDATE TRANSP_LICITACOES SET ID_ANEXOS = ? WHERE ID_LICITACAO = 3", {cad});
    const qint64 id = habilita(arquivo("edital.pdf", documento(400)), "LICITACAO", 3);
    // The registration's identifier is known, so its folders are asked for directly and no search
    // by origin is made.
    EXPECT_EQ(sequencia(), (std::vector<std::string>{"GET api/files/cadastros/" + std::to_string(cad) + "/pastas",
                                                     "POST api/files/arquivos"}));
    EXPECT_EQ(idDe(2025, "LICITACAO", 3, "ID_FX_PASTA"), raiz);
    EXPECT_EQ(fake.arquivo(id)["descricao_arq"], "Transp Licitação Nº 3");
    EXPECT_EQ(entradasDeAuditoria(), 1);

    // Both identifiers 0 are taken as they are and refused, without a call.
    insere(2025, "CONVENIO", 4, {}, "Termo", "PDF", "12/2025");
    // Zero is not the same as NULL here: a row with NULL in both columns gets a new registration,
    // while zeros count as present and fail.
    exec("UPDATE TRANSP_CONVENIOS SET ID_ANEXOS = 0, ID_FX_PASTA = 0 WHERE ID_CONVENIO = 4");
    fake.clearRequests();
    qint64 saida = -99;
    // The module is called without habilita because the output value must be read after the
    // exception, and habilita would lose it.
    EXPECT_EQ(textoDaFalha([&] { modulo.HabilitaDocumento(saida, arquivo("termo.pdf", documento(400)), "CONVENIO", 4, true); }),
              kSemCadastro);
    // The change from -99 to 0 shows that the output is reset before the failure is thrown.
    EXPECT_EQ(saida, 0);
    EXPECT_TRUE(fake.requests().empty());
    // idDe answers -1 for an identifier column that was never filled, which keeps it apart from a
    // stored 0.
    EXPECT_EQ(idDe(2025, "CONVENIO", 4, "ID_FX_ARQUIVO"), -1);

    // An act not yet in its table: the names take the act's description,
    // the identifiers reach the caller through the fields, no row changes.
    fake.clearRequests();
    // Must be set before the call: with key 0 this text takes the key's place in the origin and
    // the folder name. The file's description still uses the key, hence "Nº 0" below.
    modulo.FAtoDesc = QStringLiteral("Decreto 10");
    const qint64 ato = habilita(arquivo("decreto.pdf", documento(400)), "ATOS", 0);
    EXPECT_GT(ato, 0);
    EXPECT_EQ(fake.cadastro(modulo.vID_ANEXOS)["origem_cad"], "ATOS_TRANSP|Decreto 10");
    EXPECT_EQ(fake.pasta(modulo.vID_FX_PASTA)["descr_pas"], "Atos Dedezireruzev Decreto 10");
    EXPECT_EQ(fake.arquivo(ato)["descricao_arq"], "Transp Atos Nº 0");
    EXPECT_EQ(modulo.vID_FX_ARQUIVO, ato);

    // Any other record must be in its table: nothing goes to the service.
    fake.clearRequests();
    EXPECT_EQ(textoDaFalha([&] { habilita(arquivo("x.pdf", documento(400)), "CONTRATO", 99); }),
              QString::fromUtf8("O registro 99 de TRANSP_CONTRATOS não foi encontrado."));
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(SincAnexosTest, ContentTypesFollowTheExtension)
{
    // The cases cover upper and lower case, an extension outside the table, no extension at all,
    // and a dot that belongs to a folder name and must not be read as the start of an extension.
    // What is not recognised becomes application/pdf.
    struct {
        const char* arquivo;
        const char* tipo;
    } casos[] = {
        {"a.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"a.DOC", "application/msword"},
        {"foto.JPEG", "image/jpeg"},
        {"foto.jpg", "image/jpeg"},
        {"planilha.xlsm", "application/pdf"}, // XLSM is not in the table
        {"planilha.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"semextensao", "application/pdf"},
        {"pacote.7z", "application/x-7z-compressed"},
        {"desenho.dwg", "application/acad"},
        {"/pasta.com.ponto/arquivo", "application/pdf"},
        {"relatorio.pdf", "application/pdf"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(ContentTypeDoArquivo(QString::fromUtf8(c.arquivo)), QString::fromUtf8(c.tipo)) << c.arquivo;
}

// With the staging address the registration and its folder share one GUID in place of the record's
// key, while the file's description gets another.
TEST_F(SincAnexosTest, StagingNamesCarryFreshGuids)
{
    const QString url = QString::fromStdString(fake.apiUrl()) + QStringLiteral("HomologacaO/");
    // The fake has to answer under the same base path that the address above names, or the calls
    // would not reach its routes.
    fake.setBasePath("HomologacaO");
    exec("UPDATE INTEGRACAO SET VALOR = ? WHERE SISTEMA = 'FLUXO' AND CAMPO = 'URLAPI'", {url.toStdString()});
    // The address is changed both in the settings table and in the shared configuration object, so
    // the two agree during the call.
    TQuillboxConfig::GetInstance().SetQuillboxApiUrl(url);
    insere(2025, "TERCEIROSETOR", 5, {}, "Prestação");
    const qint64 id = habilita(arquivo("prestacao.pdf", documento(400)), "TERCEIROSETOR", 5);

    // Accepts upper-case hexadecimal in groups of 8, 4, 4, 4 and 12 with no braces around them.
    const QRegularExpression guid(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    const QString origem = QString::fromStdString(fake.cadastro(modulo.vID_ANEXOS)["origem_cad"].get<std::string>());
    const QString pasta = QString::fromStdString(fake.pasta(modulo.vID_FX_PASTA)["descr_pas"].get<std::string>());
    const QString descricao = QString::fromStdString(fake.arquivo(id)["descricao_arq"].get<std::string>());
    ASSERT_TRUE(origem.startsWith("TER_SETOR_TRANSP|")) << origem.toStdString();
    // The prefix "TER_SETOR_TRANSP|" is 17 characters long, so the rest is the GUID alone. The
    // assertion above makes sure the prefix is there before it is cut off.
    const QString chave = origem.mid(17);
    EXPECT_TRUE(guid.match(chave).hasMatch()) << chave.toStdString();
    EXPECT_EQ(pasta, "Terceiro Setor " + chave);
    EXPECT_TRUE(guid.match(descricao).hasMatch()) << descricao.toStdString();
    EXPECT_NE(descricao, chave);
}

TEST_F(SincAnexosTest, ANameConflictIsRetriedABoundedNumberOfTimes)
{
    insere(2025, "CONTRATO", 7, {});
    const QString caminho = arquivo("contrato.pdf", documento(400));
    // Twice refused, then taken: the same description each time.
    for (int i = 0; i < 2; ++i)
        fake.respondOnce("POST", "api/files/arquivos", 400, "application/json", kConflito);
    EXPECT_GT(habilita(caminho, "CONTRATO", 7), 0);
    // Two queued refusals and the accepted third attempt make three requests.
    EXPECT_EQ(fake.count("POST", "api/files/arquivos"), 3u);

    // Always refused: at the bound the failure says why.
    fake.clearRequests();
    // Three refusals fill the bound exactly. With one attempt more the upload would succeed and no
    // failure text would come, and none is left queued for the case further down.
    for (int i = 0; i < 3; ++i)
        fake.respondOnce("POST", "api/files/arquivos", 400, "application/json", kConflito);
    const QString falha = textoDaFalha([&] { habilita(caminho, "CONTRATO", 7); });
    EXPECT_EQ(falha, QString::fromUtf8("Falha na integração arquivo não foi enviado (O diretório já contém um arquivo com "
                                       "este nome)"));
    EXPECT_EQ(fake.count("POST", "api/files/arquivos"), 3u);
    // A set folds equal descriptions together, so a single element at the end proves that all
    // three attempts sent the same one.
    std::set<std::string> descricoes;
    for (const RecordedRequest& r : fake.requests())
        for (const ServerPart& p : r.parts)
            if (p.name == "json")
                descricoes.insert(nlohmann::json::parse(p.content)["descricao_arq"].get<std::string>());
    EXPECT_EQ(descricoes, (std::set<std::string>{"Transp Contrato Nº 7"}));

    // Another refusal is not retried.
    fake.clearRequests();
    // Differs from the conflict in both status and text, and must end the call at the first
    // attempt.
    fake.respondOnce("POST", "api/files/arquivos", 500, "application/json", R"({"error":"Disco cheio"})");
    EXPECT_EQ(textoDaFalha([&] { habilita(caminho, "CONTRATO", 7); }),
              QString::fromUtf8("Falha na integração arquivo não foi enviado (Disco cheio)"));
    EXPECT_EQ(fake.count("POST", "api/files/arquivos"), 1u);
}

TEST_F(SincAnexosTest, IdentifiersThatCannotBeStoredAreNotLeftOnTheService)
{
    // The folder's identifiers are refused: the registration just created
    // is deleted and nothing is uploaded into it.
    insere(2025, "CONTRATO", 7, {});
    // IS DISTINCT FROM also counts a change from NULL to a value, which a plain inequality would
    // not. The trigger therefore refuses the first storing of the registration's identifier.
    falhaAoAlterar(2025, "TRANSP_CONTRATOS", "NEW.ID_ANEXOS IS DISTINCT FROM OLD.ID_ANEXOS");
    const size_t antes = fake.countCadastros();
    const QString caminho = arquivo("contrato.pdf", documento(400));
    QString falha = textoDaFalha([&] { habilita(caminho, "CONTRATO", 7); });
    EXPECT_TRUE(falha.startsWith(kSemCadastro + " (")) << falha.toStdString();
    EXPECT_TRUE(falha.contains("falha injetada")) << falha.toStdString();
    EXPECT_EQ(exclusoesDeCadastro(), 1);
    // The deletion is checked twice: one request was sent, and the service holds as many
    // registrations as before.
    EXPECT_EQ(fake.countCadastros(), antes);
    EXPECT_EQ(fake.count("POST", "api/files/arquivos"), 0u);
    EXPECT_EQ(idDe(2025, "CONTRATO", 7, "ID_ANEXOS"), -1);
    EXPECT_EQ(entradasDeAuditoria(), 0);

    // A registration the service held before (another year's row of the
    // record) is never deleted.
    const int64_t cad = fake.addCadastro("TRANSP_CONTRATOS", "ORVO", "CONT_TRANSP|7");
    // The origin matches record 7, so the lookup finds this registration instead of making one.
    // The trigger is still in place, so storing its identifiers fails as before, this time with
    // nothing to delete.
    fake.addPasta(cad, "Contrato Dedezireruzev 7", true);
    fake.clearRequests();
    falha = textoDaFalha([&] { habilita(caminho, "CONTRATO", 7); });
    EXPECT_TRUE(falha.startsWith(kSemCadastro)) << falha.toStdString();
    EXPECT_EQ(exclusoesDeCadastro(), 0);
    EXPECT_FALSE(fake.cadastro(cad).is_null());
}

// The folder's identifiers and their audit entry hold together: an entry
// the audit table refuses leaves the row as it was, and nothing is uploaded.
TEST_F(SincAnexosTest, AnAuditEntryThatCannotBeWrittenLeavesTheRowAsItWas)
{
    insere(2025, "CONTRATO", 7, {});
    exec("CREATE EXCEPTION E_SEM_AUDITORIA 'auditoria recusada'");
    // Here the row's own update is accepted and only the audit insert fails, so the empty
    // identifiers below prove that the update was undone with it.
    exec("CREATE TRIGGER T_SEM_AUDITORIA FOR LOG_DB BEFORE INSERT AS BEGIN EXCEPTION E_SEM_AUDITORIA; END");
    const QString falha = textoDaFalha([&] { habilita(arquivo("contrato.pdf", documento(400)), "CONTRATO", 7); });
    EXPECT_TRUE(falha.startsWith(kSemCadastro + " (")) << falha.toStdString();
    EXPECT_TRUE(falha.contains("auditoria recusada")) << falha.toStdString();
    EXPECT_EQ(idDe(2025, "CONTRATO", 7, "ID_ANEXOS"), -1);
    EXPECT_EQ(idDe(2025, "CONTRATO", 7, "ID_FX_PASTA"), -1);
    EXPECT_EQ(fake.count("POST", "api/files/arquivos"), 0u);
}

TEST_F(SincAnexosTest, AnUploadWhoseRowCannotTakeItIsTakenBackOrNamed)
{
    insere(2025, "CONTRATO", 7, {});
    // The condition watches only the file's identifier. The folder's identifiers are stored
    // normally, and the failure comes after the upload has reached the service.
    falhaAoAlterar(2025, "TRANSP_CONTRATOS", "NEW.ID_FX_ARQUIVO IS DISTINCT FROM OLD.ID_FX_ARQUIVO");
    const QString caminho = arquivo("contrato.pdf", documento(400));
    QString falha = textoDaFalha([&] { habilita(caminho, "CONTRATO", 7); });
    EXPECT_TRUE(falha.startsWith("O arquivo foi enviado, mas o registro não foi atualizado (")) << falha.toStdString();
    EXPECT_TRUE(falha.endsWith("o envio foi desfeito.")) << falha.toStdString();
    EXPECT_EQ(fake.count("POST", "api/files/arquivos"), 1u);
    // One upload was sent and no file remains, so the failed call removed what it had uploaded.
    EXPECT_TRUE(fake.arquivoIds().empty());
    EXPECT_EQ(idDe(2025, "CONTRATO", 7, "ID_FX_ARQUIVO"), -1);
    EXPECT_NE(linha(2025, "CONTRATO", 7).text(0, "SINC_ARQ"), "S");

    // The removal refused too: the file is named, with what the operator
    // can do from where the call came (a document screen, or a run, whose
    // next attempt takes the file over).
    struct {
        bool direto;
        const char* conselho;
    } casos[] = {
        {true, "Para incluir o documento de novo, use um arquivo de outro nome."},
        {false, "Sincronize o registro de novo: o arquivo já enviado será reconhecido pelo nome e pelo conteúdo e "
                "aproveitado."},
    };
    int64_t id = 900;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.direto);
        // The identifier is fixed in advance so that the DELETE to be refused can be named by its
        // path: 900 in the first case, 1000 in the second. The row kept its folder from the first
        // attempt, so the number goes to the file and not to a new registration.
        fake.setNextId(id);
        fake.respondOnce("DELETE", "api/files/arquivos/" + std::to_string(id), 500, "application/json",
                         R"({"error":"Indisponível"})");
        if (!c.direto)
            carrega("CONTRATO", 7);
        // A new name for each case, since the file of the case before stays on the service in the
        // same folder.
        const QString outro = arquivo(QStringLiteral("contrato%1.pdf").arg(id), documento(400));
        falha = textoDaFalha([&] { habilita(outro, "CONTRATO", 7, c.direto); });
        EXPECT_TRUE(falha.startsWith(QStringLiteral("O arquivo %1 foi enviado, mas o registro não foi atualizado (").arg(id)))
            << falha.toStdString();
        EXPECT_TRUE(falha.endsWith(QString::fromUtf8("e o arquivo não pôde ser excluído do serviço (Indisponível). ")
                                   + QString::fromUtf8(c.conselho)))
            << falha.toStdString();
        EXPECT_TRUE(fake.hasArquivo(id));
        id += 100;
    }
}

// Only a call with direto false copies identifiers into other years. It goes through the older
// years that have the row, and a failure in one must not keep the rest from being tried.
TEST_F(SincAnexosTest, ARunsUploadReachesEveryOlderYearThatHasTheRow)
{
    createDatabase(2022);
    createDatabase(2023);
    ano(2022).execSql("DROP TABLE TRANSP_CONTRATOS"); // a year from before the portal's tables
    ano(2022).disconnect();
    for (int y : {2023, 2024, 2025, 2026})
        insere(y, "CONTRATO", 7, documento(400));
    ano(2024).execSql("ALTER TABLE TRANSP_CONTRATOS DROP EXC_ARQ"); // an older database lacks a column
    ano(2024).disconnect();
    carrega("CONTRATO", 7);
    // The call succeeds although 2022 has no such table and 2024 lacks a column: the first is
    // passed over, the second gets its column back before the copy.
    const qint64 id = habilita(arquivo("contrato.pdf", documento(400)), "CONTRATO", 7, false);

    // Going through the older years must leave the module on the current one.
    EXPECT_EQ(modulo.Exercicio, 2025);
    for (int y : {2023, 2024}) {
        SCOPED_TRACE(y);
        EXPECT_EQ(idDe(y, "CONTRATO", 7, "ID_FX_ARQUIVO"), id);
        EXPECT_EQ(idDe(y, "CONTRATO", 7, "ID_ANEXOS"), idDe(2025, "CONTRATO", 7, "ID_ANEXOS"));
        EXPECT_EQ(idDe(y, "CONTRATO", 7, "ID_FX_PASTA"), idDe(2025, "CONTRATO", 7, "ID_FX_PASTA"));
        EXPECT_EQ(linha(y, "CONTRATO", 7).text(0, "SINC_ARQ"), "S");
    }
    EXPECT_EQ(linha(2024, "CONTRATO", 7).text(0, "EXC_ARQ"), ""); // the column is back, empty
    EXPECT_EQ(idDe(2026, "CONTRATO", 7, "ID_FX_ARQUIVO"), -1);      // later years are not copied to

    // A year that refuses the copy keeps its row and is named; the row has
    // its file, and the other years have it too.
    for (int y : {2023, 2024, 2025})
        insere(y, "CONTRATO", 9, documento(400));
    d->ConexaoAnt.disconnect();
    // A condition that is true for every row, so 2024 refuses all updates of this table.
    falhaAoAlterar(2024, "TRANSP_CONTRATOS", "1 = 1");
    outros.clear();
    carrega("CONTRATO", 9);
    const QString falha = textoDaFalha([&] { habilita(arquivo("nove.pdf", documento(400)), "CONTRATO", 9, false); });
    // Read from the row because the failed call returned no identifier. The current year keeps the
    // file even though one copy failed.
    const qint64 nove = idDe(2025, "CONTRATO", 9, "ID_FX_ARQUIVO");
    EXPECT_GT(nove, 0);
    EXPECT_TRUE(falha.startsWith(QString::fromUtf8("O arquivo %1 do registro 9 está no serviço, mas os identificadores não "
                                                   "foram gravados no exercício 2024 (")
                                     .arg(nove)))
        << falha.toStdString();
    EXPECT_TRUE(falha.contains("falha injetada")) << falha.toStdString();
    EXPECT_EQ(idDe(2024, "CONTRATO", 9, "ID_FX_ARQUIVO"), -1);
    // 2023 is linked in spite of the refusal in 2024, so one year's failure does not end the loop.
    EXPECT_EQ(idDe(2023, "CONTRATO", 9, "ID_FX_ARQUIVO"), nove);

    // Direct calls copy nothing.
    insere(2025, "CONTRATO", 11, {});
    insere(2024, "CONTRATO", 11, {});
    habilita(arquivo("onze.pdf", documento(400)), "CONTRATO", 11);
    EXPECT_EQ(idDe(2024, "CONTRATO", 11, "ID_FX_ARQUIVO"), -1);
}

TEST_F(SincAnexosTest, OtherYearsDatabasesFollowThePathRules)
{
    // Goes into Diretorio_Servidor in both settings below and appears in neither expected path,
    // which is built from Servidor and Caminho_Base_Dados.
    const std::string local = dataFolder().toStdString();
    EXPECT_EQ(CaminhoBaseExercicio(2024), dataFolder() + "ARQ2024/ORVO2024.FDB");
    EXPECT_EQ(CaminhoBaseExercicio(2026), dataFolder() + "ARQ2026/ORVO2026.FDB");
    EXPECT_EQ(CaminhoBaseExercicio(2000), dataFolder() + "ARQ2000/ORVO2000.FDB");

    // Names that hold the year elsewhere stay as they are.
    writeIni({{"Ano", "2025"},
              {"Servidor", "orvo2025/3051"},
              {"SO_Servidor", "LINUX"},
              {"Caminho_Base_Dados", "/bases/ARQ2025x/"},
              {"Diretorio_Servidor", local}});
    // Only the last folder and the file name take the requested year. The 2025 in the server's
    // name and in "ARQ2025x" is left alone, which a plain replacement of the year in the whole
    // path would break.
    EXPECT_EQ(CaminhoBaseExercicio(2024), "orvo2025/3051:/bases/ARQ2025x/ARQ2024/ORVO2024.FDB");
    EXPECT_EQ(CaminhoBaseExercicio(2026), "orvo2025/3051:/bases/ARQ2025x/ARQ2026/ORVO2026.FDB");
    // No SO_Servidor is given and the base folder is written with backslashes; the parts added for
    // the year then use backslashes too.
    writeIni({{"Ano", "2025"}, {"Servidor", "srv"}, {"Caminho_Base_Dados", "D:\\Orvo\\"}, {"Diretorio_Servidor", local}});
    EXPECT_EQ(CaminhoBaseExercicio(2019), "srv:D:\\Orvo\\ARQ2019\\ORVO2019.FDB");
}
