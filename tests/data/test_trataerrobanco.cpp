// The database error translator: its rules on the texts Firebird 3 gives for
// the test databases' errors, its two look-ups, and the boxes of an apply.
#include "DataFixture.h"
#include "support/utf8.h"

#include "data/BaseDados.h"
#include "data/TrataErroBanco.h"

#include <QApplication>
#include <QLineEdit>
#include <QRegularExpression>
#include <qpa/qwindowsysteminterface.h>

using namespace orvo;

namespace {


// Texts captured from errors of the test databases (the live test below
// provokes each again and checks that Firebird still says the same).
const char* const kChavePrimaria =
    "violation of PRIMARY or UNIQUE KEY constraint \"PK_TRANSP_PARAMETROS\" on table \"TRANSP_PARAMETROS\"\n"
    "Problematic key value is (\"ID_PARAM\" = 900)";
// The constraint is named UNQ_, yet rule 5 is expected, as the key value names a PK_ column. The
// words "PRIMARY or UNIQUE KEY" are not enough by themselves: kDesconto has them too and can end
// in rule 9.
const char* const kChaveUnica =
    "violation of PRIMARY or UNIQUE KEY constraint \"UNQ_TRANSP_PARAMETROS\" on table \"TRANSP_PARAMETROS\"\n"
    "Problematic key value is (\"PK_TRANSP_PARAMETROS\" = 5)";
const char* const kEstrangeira =
    "violation of FOREIGN KEY constraint \"FK_CONFIG_ORVO_EMPRESA\" on table \"CONFIG_ORVO_EMPRESA\"\n"
    "Foreign key reference target does not exist\n"
    "Problematic key value is (\"FK_CONFIG_ORVO\" = 999)";
// Carries both an FK_ and a PK_ name, so it gives two boxes, rules 4 and 5, where kEstrangeira,
// with FK_ names only, gives one.
const char* const kMestreComDetalhe =
    "violation of FOREIGN KEY constraint \"FK_CONFIG_ORVO_EMPRESA\" on table \"CONFIG_ORVO_EMPRESA\"\n"
    "Foreign key references are present for the record\n"
    "Problematic key value is (\"PK_CONFIG_ORVO\" = 1)";
const char* const kIndiceUnico =
    "attempt to store duplicate value (visible to active transactions) in unique index \"IXU_TRANSP_TEXTOS_CHAVE\"\n"
    "Problematic key value is (\"CHAVE\" = 'A')";
const char* const kNulo = "validation error for column \"TRANSP_TEXTOS\".\"ID_TEXTO\", value \"*** null ***\"";
const char* const kColuna = "Dynamic SQL Error\nSQL error code = -206\nColumn unknown\nNAO_EXISTE\nAt line 1, column 8";
const char* const kTabela = "Dynamic SQL Error\nSQL error code = -204\nTable unknown\nNAO_EXISTE\nAt line 1, column 15";
// The lengths come from the live test, which stores 70 letters in a column of 60.
const char* const kTruncado =
    "arithmetic exception, numeric overflow, or string truncation\nstring right truncation\n"
    "expected length 60, actual 70";
// The transaction number is just the one seen at capture; the live test cuts it off both texts
// before comparing them.
const char* const kConflito =
    "deadlock\nupdate conflicts with concurrent update\nconcurrent transaction number is 154";
// The exception number, the trigger name and the column all depend on the live test's set-up:
// E_BLOQUEIO is created first and VALOR_MENOR_ANULADO second, and rewording the trigger's SQL
// would move columns 83 and 125.
const char* const kBloqueado =
    "exception 1\nE_BLOQUEIO\nOPERAÇÃO NÃO PERMITIDA, BANCO DE DADOS BLOQUEADO!\nAt trigger 'TRG_TESTE_E' line: 1, col: 83";
const char* const kAnulado =
    "exception 2\nVALOR_MENOR_ANULADO\nO valor ficaria menor que o anulado\nAt trigger 'TRG_TESTE_E' line: 1, col: 125";
const char* const kDesconto =
    "violation of PRIMARY or UNIQUE KEY constraint \"UNQ1_DESCON_DETALHE\" on table \"DESCON_DETALHE\"\n"
    "Problematic key value is (\"COD_RECEIT_DESCON_DETALHE\" = 1, \"CONTA_DESCSUB\" = 2, \"CONTA_SUBORD\" = 3)";
const char* const kLeitura = "Error reading data from the connection.";

// Keeps the order of the boxes, so a comparison with the expected list also checks which box comes
// first.
std::vector<int> regras(const std::vector<CaixaErroBanco>& caixas)
{
    std::vector<int> r;
    for (const auto& c : caixas)
        r.push_back(c.regra);
    return r;
}

// Look-ups with fixed answers, so the rules can be tested without a database. The lambdas hold
// copies, because the returned object outlives the parameters. With the defaults the discount rule
// applies and the database is blocked by Maria.
ConsultasErroBanco consultasFixas(ParametrosDesconto desconto = {"N", ""},
                                  BloqueioBanco bloqueio = {"S", "Maria", "Fechamento do mês"})
{
    return {[desconto] { return desconto; }, [bloqueio] { return bloqueio; }};
}

ConsultasErroBanco consultasQueFalham()
{
    // The return types are written out because a body that only throws would be deduced as
    // returning void.
    return {[]() -> ParametrosDesconto { throw std::runtime_error("sem conexão"); },
            []() -> BloqueioBanco { throw std::runtime_error("sem conexão"); }};
}

// regras lists the expected rules in the order of their boxes; nome appears in the failure
// message, as all rows share one assertion.
struct Capturado {
    const char* nome;
    const char* texto;
    std::vector<int> regras;
};

// Rule 9 is where texts end up that no other rule takes. The last row lands there although it says
// the same as kBloqueado: upper-casing covers ASCII letters only, so its accented letters stay
// small and the phrase does not match.
const Capturado kCapturados[] = {
    {"primary key", kChavePrimaria, {5}},
    {"unique constraint on a PK_ column", kChaveUnica, {5}},
    {"foreign key, no master", kEstrangeira, {4}},
    {"foreign key, master with details", kMestreComDetalhe, {4, 5}},
    {"unique index IXU_", kIndiceUnico, {5}},
    {"null in a required column", kNulo, {9}},
    {"unknown column", kColuna, {7}},
    {"unknown table", kTabela, {9}},
    {"string truncation", kTruncado, {9}},
    {"update conflict", kConflito, {2}},
    {"trigger: blocked database", kBloqueado, {8}},
    {"trigger: value below the annulled", kAnulado, {3}},
    {"discount detail unique key", kDesconto, {1}},
    {"connection lost while applying", kLeitura, {9}},
    {"dataset: required field", "Field 'NOME' must have a value", {6}},
    {"blocked text in lower case", "operação não permitida, banco de dados bloqueado!", {9}},
};

} // namespace

TEST(TrataErroBanco, CapturedFirebirdTextsGiveTheirRules)
{
    for (const Capturado& c : kCapturados)
        EXPECT_EQ(regras(caixasErroBanco(u8(c.texto), consultasFixas())), c.regras) << c.nome;
}

TEST(TrataErroBanco, BoxTexts)
{
    const QString pk = u8(kChavePrimaria);
    auto caixas = caixasErroBanco(pk, consultasFixas());
    ASSERT_EQ(caixas.size(), 1u);
    // Rule 5 shows its own wording followed by the engine's text in capitals. The box's own lines
    // are broken by carriage returns, while the line feed inside the engine's text is kept.
    EXPECT_EQ(caixas[0].aviso.texto,
              u8("Atenção!!! \r\rViolação de Chave Primária! Registro já Existe...\r\rA Operação será cancelada.\r"
                 "VIOLATION OF PRIMARY OR UNIQUE KEY CONSTRAINT \"PK_TRANSP_PARAMETROS\" ON TABLE \"TRANSP_PARAMETROS\"\n"
                 "PROBLEMATIC KEY VALUE IS (\"ID_PARAM\" = 900)"));
    EXPECT_EQ(caixas[0].aviso.titulo, "Erro");
    EXPECT_EQ(caixas[0].aviso.icone, IconeAviso::Erro);

    caixas = caixasErroBanco(u8(kEstrangeira), consultasFixas());
    ASSERT_EQ(caixas.size(), 1u);
    // The name is cut from the original text, not the upper-cased one, and runs up to and
    // including the closing double quote, which is why the box ends in a quote with no opening
    // one.
    EXPECT_EQ(caixas[0].aviso.texto,
              u8("Atenção!!! \r\rExistem Registros que dependem do Registro que você está tentando alterar ou "
                 "excluir...\rA Operação será cancelada.\r\r Erro de chave estrangeira:\nFK_CONFIG_ORVO_EMPRESA\""));

    // No double quote after the name: the rest of the text.
    caixas = caixasErroBanco(u8(kAnulado), consultasFixas());
    ASSERT_EQ(caixas.size(), 1u);
    // The trigger's text has only single quotes, and those do not end the excerpt, so everything
    // from the exception's name onwards is shown.
    EXPECT_TRUE(caixas[0].aviso.texto.endsWith(
        u8(" Checagem:\nVALOR_MENOR_ANULADO\nO valor ficaria menor que o anulado\nAt trigger 'TRG_TESTE_E' line: 1, "
           "col: 125")))
        << qPrintable(caixas[0].aviso.texto);

    caixas = caixasErroBanco(u8(kConflito), consultasFixas());
    ASSERT_EQ(caixas.size(), 1u);
    // A conflict is a warning, with its own title and icon, and quotes the engine's text
    // unchanged.
    EXPECT_EQ(caixas[0].aviso.titulo, u8("Atenção"));
    EXPECT_EQ(caixas[0].aviso.icone, IconeAviso::Atencao);
    EXPECT_TRUE(caixas[0].aviso.texto.startsWith(u8("Ocorreram Problemas com conflito de transação! \r\r")));
    EXPECT_TRUE(caixas[0].aviso.texto.endsWith(u8("Descrição do problema: \r") + u8(kConflito)));

    caixas = caixasErroBanco(u8(kTabela), consultasFixas());
    ASSERT_EQ(caixas.size(), 1u);
    // The general box adds one heading line and leaves the engine's text as it is.
    EXPECT_EQ(caixas[0].aviso.texto, u8("Ocorreram Problemas...\r") + u8(kTabela));
    EXPECT_EQ(caixas[0].aviso.titulo, "Erro");

    caixas = caixasErroBanco(u8(kColuna), consultasFixas());
    ASSERT_EQ(caixas.size(), 1u);
    EXPECT_TRUE(caixas[0].aviso.texto.endsWith(u8("Erro Campo Não Encontrado:") + maiusculasAscii(u8(kColuna))));
}

TEST(TrataErroBanco, LookUpsOfTheDiscountAndBlockRules)
{
    // Each row brings its own look-ups, so the same error text can be tried against different
    // parameters and against look-ups that fail.
    struct Caso {
        const char* nome;
        const char* erro;
        ConsultasErroBanco consultas;
        std::vector<int> regras;
        const char* inicio; // of the first box
    };
    const char* const desconto = "Violação de Chave Única de Detalhamento";
    // The discount rule takes kDesconto when the first parameter is N or ME, or when the second is
    // N; {"S", "S"}, two empty values or a failed look-up send it to rule 9. For the blocked text
    // a register that says N still gives rule 8, but the box shows the plain error in place of who
    // blocked it and why. If the register cannot be read, rule 9 is added, even after a box that
    // already matched, hence {2, 9}.
    const Caso casos[] = {
        {"revenue detail N", kDesconto, consultasFixas({"N", ""}), {1}, desconto},
        {"revenue detail ME", kDesconto, consultasFixas({"ME", "S"}), {1}, desconto},
        {"payment discount N", kDesconto, consultasFixas({"S", "N"}), {1}, desconto},
        {"neither", kDesconto, consultasFixas({"S", "S"}), {9}, "Ocorreram Problemas...\r"},
        {"parameters missing", kDesconto, consultasFixas({"", ""}), {9}, "Ocorreram Problemas...\r"},
        {"parameters unreadable", kDesconto, consultasQueFalham(), {9}, "Ocorreram Problemas...\r"},
        {"blocked", kBloqueado, consultasFixas(), {8},
         "Atenção!!! \r\rOperação não permitida, banco de dados bloqueado para manutenção!\r\r"
         "A Operação será cancelada.\r\rUsuário responsável pelo bloqueio: Maria\rMensagem do usuário: Fechamento do "
         "mês\r\rErro:exception 1"},
        {"not blocked", kBloqueado, consultasFixas({}, {"N", "", ""}), {8}, kBloqueado},
        {"register unreadable", kBloqueado, consultasQueFalham(), {9}, "Ocorreram Problemas...\r"},
        {"catastrophic failure", "FALHA CATASTRÓFICA", consultasFixas({}, {"", "", ""}), {8}, "FALHA CATASTRÓFICA"},
        // A rule that matched before is not enough once the register fails.
        {"deadlock naming a blocked database", "deadlock\nOPERAÇÃO NÃO PERMITIDA, BANCO DE DADOS BLOQUEADO!",
         consultasQueFalham(), {2, 9}, "Ocorreram Problemas com conflito"},
    };
    for (const Caso& c : casos) {
        const auto caixas = caixasErroBanco(u8(c.erro), c.consultas);
        EXPECT_EQ(regras(caixas), c.regras) << c.nome;
        // Fatal, since the next check reads the first box.
        ASSERT_FALSE(caixas.empty()) << c.nome;
        EXPECT_TRUE(caixas[0].aviso.texto.startsWith(u8(c.inicio))) << c.nome << ": " << qPrintable(caixas[0].aviso.texto);
    }
    const auto caixas = caixasErroBanco(u8(kDesconto), consultasFixas({"N", ""}));
    EXPECT_EQ(caixas[0].aviso.titulo, u8("Atenção"));
    EXPECT_EQ(caixas[0].aviso.icone, IconeAviso::Atencao);
    EXPECT_TRUE(caixas[0].aviso.texto.endsWith(u8("Descrição do problema: \r") + u8(kDesconto)));
}

TEST(TrataErroBanco, TrechoAteAspasAndTheUpperCase)
{
    // The position counts from 1: in abcFK_X the F is character 4, so the excerpt starts there,
    // after an added line feed, and stops with the first double quote.
    EXPECT_EQ(TrechoAteAspas(4, "abcFK_X\" on \"T\""), "\nFK_X\"");
    EXPECT_EQ(TrechoAteAspas(1, "sem aspas"), "\nsem aspas");
    // Character 3 is itself the quote, so the excerpt is that quote alone.
    EXPECT_EQ(TrechoAteAspas(3, "ab\"c"), "\n\"");
    // Only a to z are changed; ç and ã stay small, which is what keeps a lower-case blocked text
    // from matching its rule.
    EXPECT_EQ(maiusculasAscii(u8("operação não permitida")), u8("OPERAçãO NãO PERMITIDA"));
}

// ---------------------------------------------------------------- live

namespace {

// Each captured text, provoked again on a fresh test database.
class ErrosReais : public quorvane::test::DatabaseTest {
protected:
    // Runs one statement that must fail and returns the engine's text. If it succeeds, the failure
    // is recorded without ending the test, and the empty string then also differs from the
    // captured text, so the other cases still get their turn. A fatal assertion would not compile
    // here, because the function returns a value.
    std::string falha(fbx::Attachment& db, const std::string& sql)
    {
        try {
            db.execute(sql);
        } catch (const fbx::Error& e) {
            return e.what();
        }
        ADD_FAILURE() << "no error: " << sql;
        return {};
    }
};

} // namespace

TEST_F(ErrosReais, FirebirdStillGivesTheCapturedTexts)
{
    fbx::Attachment db = attach();
    // The order matters: the CONFIG_ORVO row comes before the detail row that refers to it, and
    // the exceptions and the table before the trigger that uses them. The rows are the ones the
    // statements below collide with, such as ID_PARAM 900, key 5 and text 'A'.
    for (const char* sql : {
             "INSERT INTO TRANSP_PARAMETROS (ID_PARAM, CHAVE, EMPRESA, DB, PK_TRANSP_PARAMETROS) VALUES (900, 'X', 1, 1, 5)",
             "INSERT INTO CONFIG_ORVO (PK_CONFIG_ORVO, MODULO, PARAMETRO, VALOR, DB) VALUES (1, 'GERAL', 'A', 'B', 1)",
             "INSERT INTO CONFIG_ORVO_EMPRESA (FK_CONFIG_ORVO, EMPRESA, VALOR, DB) VALUES (1, 1, 'x', 1)",
             "CREATE UNIQUE INDEX IXU_TRANSP_TEXTOS_CHAVE ON TRANSP_TEXTOS (CHAVE)",
             "INSERT INTO TRANSP_TEXTOS (ID_TEXTO, CHAVE) VALUES (1, 'A')",
             "CREATE EXCEPTION E_BLOQUEIO 'OPERAÇÃO NÃO PERMITIDA, BANCO DE DADOS BLOQUEADO!'",
             "CREATE EXCEPTION VALOR_MENOR_ANULADO 'O valor ficaria menor que o anulado'",
             "CREATE TABLE TESTE_E (V INTEGER)",
             "CREATE TRIGGER TRG_TESTE_E FOR TESTE_E BEFORE INSERT AS BEGIN IF (NEW.V = 1) THEN EXCEPTION E_BLOQUEIO; "
             "IF (NEW.V = 2) THEN EXCEPTION VALOR_MENOR_ANULADO; END",
             "CREATE TABLE DESCON_DETALHE (PK_DESCON_DETALHE INTEGER NOT NULL PRIMARY KEY, COD_RECEIT_DESCON_DETALHE "
             "INTEGER, CONTA_DESCSUB INTEGER, CONTA_SUBORD INTEGER, CONSTRAINT UNQ1_DESCON_DETALHE UNIQUE "
             "(COD_RECEIT_DESCON_DETALHE, CONTA_DESCSUB, CONTA_SUBORD))",
             "INSERT INTO DESCON_DETALHE VALUES (1, 1, 2, 3)",
         })
        db.execute(sql);

    // The statements run from top to bottom on one attachment, and since each is meant to fail,
    // the set-up rows stay as they were. Their layout is part of the expected text: NAO_EXISTE
    // starts at column 8 after "SELECT " and at column 15 after "SELECT * FROM ", so an extra
    // space would break the match.
    const std::pair<const char*, std::string> casos[] = {
        {kChavePrimaria, falha(db, "INSERT INTO TRANSP_PARAMETROS (ID_PARAM, CHAVE, EMPRESA, DB) VALUES (900, 'Y', 1, 1)")},
        {kChaveUnica, falha(db, "INSERT INTO TRANSP_PARAMETROS (ID_PARAM, CHAVE, EMPRESA, DB, PK_TRANSP_PARAMETROS) "
                                "VALUES (901, 'Y', 1, 1, 5)")},
        {kEstrangeira, falha(db, "INSERT INTO CONFIG_ORVO_EMPRESA (FK_CONFIG_ORVO, EMPRESA, VALOR, DB) VALUES (999, 1, 'x', 1)")},
        {kMestreComDetalhe, falha(db, "UPDATE CONFIG_ORVO SET PK_CONFIG_ORVO = 2 WHERE PK_CONFIG_ORVO = 1")},
        {kIndiceUnico, falha(db, "INSERT INTO TRANSP_TEXTOS (ID_TEXTO, CHAVE) VALUES (2, 'A')")},
        {kNulo, falha(db, "INSERT INTO TRANSP_TEXTOS (CHAVE) VALUES ('B')")},
        {kColuna, falha(db, "SELECT NAO_EXISTE FROM TRANSP_TEXTOS")},
        {kTabela, falha(db, "SELECT * FROM NAO_EXISTE")},
        {kTruncado, falha(db, "INSERT INTO TRANSP_TEXTOS (ID_TEXTO, CHAVE) VALUES (3, '" + std::string(70, 'A') + "')")},
        {kBloqueado, falha(db, "INSERT INTO TESTE_E VALUES (1)")},
        {kAnulado, falha(db, "INSERT INTO TESTE_E VALUES (2)")},
        {kDesconto, falha(db, "INSERT INTO DESCON_DETALHE VALUES (2, 1, 2, 3)")},
    };
    for (const auto& [capturado, real] : casos)
        EXPECT_EQ(real, capturado);

    // The conflict names a transaction number that changes from run to run.
    fbx::Transaction primeira = db.startTransaction();
    // Left uncommitted, so that the row still belongs to this transaction when the second one
    // tries to change it.
    primeira.execute("UPDATE TRANSP_TEXTOS SET CHAVE = 'C' WHERE ID_TEXTO = 1");
    fbx::TxOptions semEspera;
    // Both transactions live in this one thread. If the second waited, it would wait for a commit
    // that cannot come, and the test would hang.
    semEspera.wait = false;
    fbx::Transaction segunda = db.startTransaction(semEspera);
    try {
        segunda.execute("UPDATE TRANSP_TEXTOS SET CHAVE = 'D' WHERE ID_TEXTO = 1");
        ADD_FAILURE() << "no update conflict";
    } catch (const fbx::Error& e) {
        // Matches only the digits at the very end, which is where the text puts the transaction
        // number; any other change in wording still shows.
        const QRegularExpression numero(QStringLiteral("\\d+$"));
        EXPECT_EQ(QString::fromUtf8(e.what()).replace(numero, QString()), u8(kConflito).replace(numero, QString()));
    }
}

// ---------------------------------------------------------------- on the data module

class TrataErroBancoNaBase : public DataFixture {
protected:
    void SetUp() override
    {
        DataFixture::SetUp();
        createDatabase(2025);
        writeLocalIni(2025);
        // Set before the data module is built, so that the company is already chosen when its
        // constructor runs.
        vEmpresa = "1";
        d = std::make_unique<Tdm>();
        ASSERT_TRUE(d->Conexao.connected());
        d->Conexao.execSql("INSERT INTO VERSAO (NROSCRIPT) VALUES (20135)");
        d->cadcli()->refreshConnection(-1);
        d->cadcli()->refreshConnection(1);
        // The tests store their rows under DB 1 and expect the look-ups to find them, so there is
        // no point in going on with another database number.
        ASSERT_EQ(d->cadcli()->DB(), 1);
    }
    void TearDown() override
    {
        // The data module goes first, while the database it is connected to is still there; the
        // session values and the base fixture's clean-up follow.
        d.reset();
        limpaValoresSessao();
        DataFixture::TearDown();
    }
    std::unique_ptr<Tdm> d;
};

TEST_F(TrataErroBancoNaBase, TheLookUpsReadTheYearsDatabase)
{
    Connection& c = d->Conexao;
    // Leaves the row inserted next as the only one in the register, so its answer cannot come from
    // the fixture's data.
    c.execSql("DELETE FROM CADCLI");
    c.execSql("INSERT INTO CADCLI (DB, BLOQBANCO, BLOQNOME, BLOQMSG) VALUES (1, 'S', 'Maria', 'Fechamento')");
    // Unlike the tests above, this goes through the full function, with look-ups that query the
    // connected database and boxes that arrive in messages.
    EXPECT_TRUE(TrataErroBanco(u8(kBloqueado)));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].texto.contains(u8("Usuário responsável pelo bloqueio: Maria\rMensagem do usuário: Fechamento")))
        << qPrintable(messages[0].texto);

    // The discount parameters of this database number only.
    c.execSql("INSERT INTO CONFIG_ORVO (MODULO, PARAMETRO, VALOR, DB) VALUES ('CONTAS', 'RECEITA_DETALHE', 'N', 2)");
    // Were the other number's N read by mistake, rule 1 would take the error. With S from DB 1 and
    // no payment parameter added, the general box is expected.
    c.execSql("INSERT INTO CONFIG_ORVO (MODULO, PARAMETRO, VALOR, DB) VALUES ('CONTAS', 'RECEITA_DETALHE', ' S ', 1)");
    // The boxes pile up from call to call, so the list is emptied to let the size check count this
    // call alone.
    messages.clear();
    TrataErroBanco(u8(kDesconto));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].texto.startsWith(u8("Ocorreram Problemas...\r"))) << qPrintable(messages[0].texto);

    // The blanks around ME test that the value is trimmed: it still has to select the discount
    // rule.
    c.execSql("UPDATE CONFIG_ORVO SET VALOR = ' ME ' WHERE DB = 1");
    messages.clear();
    TrataErroBanco(u8(kDesconto));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].texto.startsWith(u8("Violação de Chave Única de Detalhamento"))) << qPrintable(messages[0].texto);
}

// A key typed while the box is about to show is not taken in the middle of
// the apply; it arrives once the apply is over.
TEST_F(TrataErroBancoNaBase, UserInputWaitsWhileAnApplyShowsItsError)
{
    QLineEdit edicao;
    edicao.show();
    QApplication::setActiveWindow(&edicao);
    edicao.setFocus();
    // Lets the window's show and focus events take effect; without focus on the field, the key
    // sent later would prove nothing.
    QCoreApplication::processEvents();
    ASSERT_TRUE(edicao.hasFocus());

    QStringList textoNaCaixa;
    // Stands in for the box and notes what the field holds at the moment the box would show. It
    // refers to local variables, so the former handler must be back before the test returns.
    const TratadorAvisos anterior = definirTratadorAvisos([&](const Aviso&) { textoNaCaixa << edicao.text(); });
    // Row 900 is already in the table, so the same ID added through the dataset passes post(),
    // which is local, and breaks the primary key only when the updates are applied.
    d->Conexao.execSql("INSERT INTO TRANSP_PARAMETROS (ID_PARAM, CHAVE, EMPRESA, DB) VALUES (900, 'X', 1, 1)");
    d->cdsParam.params().add("ID_PARAM").setValue(-1);
    d->cdsParam.open();
    d->cdsParam.append();
    d->cdsParam.fieldByName("ID_PARAM").setValue(900);
    d->cdsParam.post();

    // Asynchronous delivery puts the key in Qt's window system queue without handing it to the
    // field, so it is pending when the apply starts. Anything in the apply that handled user input
    // would let it through too early.
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
        edicao.windowHandle(), QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
        edicao.windowHandle(), QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    d->Conexao.startTransaction();
    // The error is raised as well as shown, so the caller still learns that the apply failed and
    // can roll back.
    EXPECT_ANY_THROW(d->cdsParam.applyUpdates(-1));
    d->Conexao.rollback();
    definirTratadorAvisos(anterior);

    // One entry that is empty: exactly one box was shown, and the waiting key had not reached the
    // field by then.
    EXPECT_EQ(textoNaCaixa, QStringList{QString()});
    QWindowSystemInterface::flushWindowSystemEvents(); // what the event loop does next
    EXPECT_EQ(edicao.text(), "a");
}
