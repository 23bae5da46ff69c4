// The audit log: change entries of applied rows, action entries, the
// operator's CPF, and the database that logs by its own triggers.
#include "AuditFixture.h"

#include "data/LogDB.h"
#include "data/OrvoUtil.h"
#include "toolkit/FieldLink.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <mutex>
#include <thread>

#include <pwd.h>
#include <unistd.h>

using namespace orvo;

namespace {

// Joins the expected lines, each closed by \r\n including the last. An empty string in the list
// therefore stands for a blank line in the log.
QString lines(std::initializer_list<const char*> ls)
{
    QString t;
    for (const char* l : ls)
        t += QString::fromUtf8(l) + "\r\n";
    return t;
}

// The scale is a power of ten: 98750 with scale -2 is 987.50. The value goes through a QVariant as
// the exact decimal, without passing through a double.
QVariant decimal(int64_t v, int scale)
{
    return QVariant::fromValue(fbx::Decimal{v, scale});
}

} // namespace

TEST(AuditValueText, FormatsByFieldType)
{
    // 2.675 has no exact binary form and is stored slightly below, so rounding the binary value
    // would give 2.67. The expected 2.68 comes from rounding its decimal text. The numeric row is
    // rounded from its own digits: 1234567890123455 with scale -3 is 1234567890123.455 and becomes
    // 1234567890123.46.
    struct Case {
        const char* name;
        QVariant value;
        FieldType type;
        const char* text;
    } cases[] = {
        {"null", QVariant(), FieldType::Integer, "Em branco"},
        {"empty text", QString(""), FieldType::String, "Em branco"},
        {"text as it is", QString("  Ação; 'x'  "), FieldType::String, "  Ação; 'x'  "},
        {"memo", QString("linha 1\r\nlinha 2"), FieldType::Memo, "linha 1\r\nlinha 2"},
        {"integer", qlonglong(-42), FieldType::BigInt, "-42"},
        {"currency with a point", 987.5, FieldType::Double, "987.50"},
        {"float rounds its decimal text", 2.675, FieldType::Double, "2.68"},
        {"negative float", -2.675, FieldType::Float, "-2.68"},
        {"no thousands grouping", 1234567.891, FieldType::Double, "1234567.89"},
        {"numeric exact beyond a double", decimal(1234567890123455, -3), FieldType::Numeric, "1234567890123.46"},
        {"numeric widened", decimal(5, 0), FieldType::Numeric, "5.00"},
        {"boolean true", true, FieldType::Boolean, "True"},
        {"boolean false", false, FieldType::Boolean, "False"},
        {"date", QDate(2024, 3, 5), FieldType::Date, "05/03/2024"},
        {"time", QTime(7, 8, 9), FieldType::Time, "07:08:09"},
        {"timestamp", QDateTime(QDate(2024, 3, 5), QTime(17, 8, 9)), FieldType::Timestamp, "05/03/2024 17:08:09"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(FormataValorLog(k.value, k.type), QString::fromUtf8(k.text)) << k.name;
}

TEST_F(AuditFixture, InsertModifyAndDeleteWriteTheirTexts)
{
    cds->append();
    f("ID_X").setValue(7);
    f("COD").setValue("A1");
    f("DESCRICAO").setValue("abc");
    f("VALOR").setValue(decimal(98750, -2));
    f("TAXA").setValue(2.675);
    f("DATA").setValue(QDate(2024, 3, 5));
    f("ATIVO").setValue(true);
    // The length is given because the bytes contain a zero, at which a plain C string would end.
    f("FOTO").setValue(QByteArray("\x89PNG\0\1", 6));
    cds->post();
    // Posting only changes the dataset. The entry appears when the change is applied to the
    // database.
    apply();
    ResultSet row = last();
    EXPECT_EQ(row.text(0, "ACAO"), "INCLUIU");
    EXPECT_EQ(row.text(0, "TABELA"), "AUD_FIX");
    EXPECT_EQ(row.text(0, "USUARIO"), "Operador Demo");
    EXPECT_TRUE(row.value(0, "SQL").isNull());
    EXPECT_EQ(row.value(0, "DB").toInt64(), 1);
    EXPECT_GT(row.value(0, "PK_LOG_DB").toInt64(), 0); // -1 given, the database's key taken
    // The program's identity is taken from the running executable, here the test program, so the
    // expected values are computed instead of written out.
    EXPECT_EQ(row.text(0, "CAMINHOARQ"), QDir::toNativeSeparators(QCoreApplication::applicationFilePath()));
    EXPECT_EQ(row.text(0, "NOMEARQ"), QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    EXPECT_EQ(row.text(0, "VERSAOARQ"), VersaoPrograma());
    // Key lines come first, then a blank line, the heading, another blank line and the assigned
    // fields in field order. NOTA was never set and has no line, and neither has the blob FOTO.
    EXPECT_EQ(row.text(0, "LOG"), lines({" -> New PK: ID_X=7", " -> New UNQ_IXU: COD=A1", "", "---[ Registro Incluído ]---",
                                         "", "ID_X=7", "COD=A1", "DESCRICAO=abc", "VALOR=987.50", "TAXA=2.68",
                                         "DATA=05/03/2024", "ATIVO=True"}));

    // The key changes, a text is cleared, one is set from null; the blob
    // changes without a line, unchanged fields have none.
    cds->edit();
    f("ID_X").setValue(8);
    // Clearing a field that had a value is logged as "Apagou", while a field that was null before
    // shows "Em branco" as its old value.
    f("DESCRICAO").clear();
    f("NOTA").setValue("x");
    f("ATIVO").setValue(false);
    f("FOTO").setValue(QByteArray("GIF89a"));
    cds->post();
    apply();
    EXPECT_EQ(last().text(0, "ACAO"), "ALTEROU");
    // The primary key changed from 7 to 8, so its line has both halves. The unique key did not
    // change and shows only the old one.
    EXPECT_EQ(lastLog(), lines({"Old PK: ID_X=7 -> New PK: ID_X=8", "Old UNQ_IXU: COD=A1", "",
                                "---[ Campo(s) Alterado(s) ]---", "", "ID_X -> Old=7 -> New=8",
                                "DESCRICAO -> Old=abc -> New=Apagou", "NOTA -> Old=Em branco -> New=x",
                                "ATIVO -> Old=True -> New=False"}));

    // A second change to the same row. Its old values must be those of the previous apply, so the
    // key reads 8 and only NOTA is listed.
    cds->edit();
    f("NOTA").setValue("y");
    cds->post();
    apply();
    EXPECT_EQ(lastLog(), lines({"Old PK: ID_X=8", "Old UNQ_IXU: COD=A1", "", "---[ Campo(s) Alterado(s) ]---", "",
                                "NOTA -> Old=x -> New=y"}));

    cds->deleteRecord();
    apply();
    EXPECT_EQ(last().text(0, "ACAO"), "EXCLUIU");
    // A deletion lists the values the row last had. DESCRICAO was cleared earlier and therefore
    // has no line.
    EXPECT_EQ(lastLog(), lines({"Old PK: ID_X=8", "Old UNQ_IXU: COD=A1", "", "---[ Registro Excluído ]---", "",
                                "ID_X=8", "COD=A1", "NOTA=y", "VALOR=987.50", "TAXA=2.68", "DATA=05/03/2024",
                                "ATIVO=False"}));
    // One entry for each apply: the insertion, two changes and the deletion.
    EXPECT_EQ(entries(), 4);
}

// Through the editors' field binding: a value retyped as it was is not
// written, so it stays unassigned and the change entry leaves it out; a row
// where nothing changed is not written at all.
TEST_F(AuditFixture, ValuesRetypedAsTheyWereAreNotLogged)
{
    cds->append();
    f("ID_X").setValue(1);
    f("COD").setValue("SP");
    f("DESCRICAO").setValue("abc");
    f("VALOR").setValue(decimal(98750, -2));
    cds->post();
    apply();
    // The insertion has already been logged, so the checks below compare against this count and
    // not against zero.
    const qlonglong antes = entries();

    // The window owns the three editors. The links are declared after it, so they are destroyed
    // first, while the editors still exist.
    QWidget janela;
    auto* cod = new QLineEdit(&janela);
    auto* descricao = new QLineEdit(&janela);
    auto* valor = new QLineEdit(&janela);
    janela.show();
    FieldLink lCod(cod, cds.get(), "COD");
    FieldLink lDescricao(descricao, cds.get(), "DESCRICAO");
    FieldLink lValor(valor, cds.get(), "VALOR");
    // Selecting everything makes the first key replace the old text. Real key events are used
    // because Qt does not treat setText as editing by the user.
    const auto redigita = [](QLineEdit* e, const QString& texto) {
        e->selectAll();
        QTest::keyClicks(e, texto);
    };
    redigita(cod, "SP");
    // Retypes whatever the editor displays, so the check does not depend on how the link formats
    // the number.
    redigita(valor, valor->text());
    cds->post();
    apply();
    EXPECT_EQ(entries(), antes);

    // COD is typed again with its old value next to a real change. It may appear in the key line
    // but not among the changed fields.
    redigita(cod, "SP");
    redigita(descricao, "abd");
    cds->post();
    apply();
    EXPECT_EQ(entries(), antes + 1);
    EXPECT_EQ(lastLog(), lines({"Old PK: ID_X=1", "Old UNQ_IXU: COD=SP", "", "---[ Campo(s) Alterado(s) ]---", "",
                                "DESCRICAO -> Old=abc -> New=abd"}));
}

TEST_F(AuditFixture, DataModuleChainsLogTheRowWithTheKeysTheyTook)
{
    // The next key drawn is therefore 11, the number the entry must show although the test never
    // sets ID_EQUIPE.
    c().execSql("SET GENERATOR GEN_TRANSP_EQUIPE_GOVERNO TO 10");
    d->cdsEquipe.params().add("ID").setValue(-1);
    d->cdsEquipe.open();
    d->cdsEquipe.append();
    d->cdsEquipe.fieldByName("NOME").setValue("Prefeita");
    d->cdsEquipe.post();
    c().startTransaction();
    d->cdsEquipe.applyUpdates(-1);
    c().commit();
    const ResultSet row = last();
    EXPECT_EQ(row.text(0, "TABELA"), "TRANSP_EQUIPE_GOVERNO");
    EXPECT_EQ(row.text(0, "ACAO"), "INCLUIU");
    const QString text = row.text(0, "LOG");
    // The logged key is the one taken while applying. No unique key line follows it, so the blank
    // line and the heading come directly after.
    EXPECT_TRUE(text.startsWith(" -> New PK: ID_EQUIPE=11\r\n\r\n---[ Registro Incluído ]---\r\n")) << text.toStdString();
    // Each line is searched with its line breaks on both sides, so ORDEM=1 cannot match ORDEM=11.
    // ORDEM and EMPRESA were not set by the test either.
    for (const char* line : {"\r\nID_EQUIPE=11\r\n", "\r\nNOME=Prefeita\r\n", "\r\nORDEM=1\r\n", "\r\nEMPRESA=1\r\n"})
        EXPECT_TRUE(text.contains(line)) << line;
}

// A data module chain's entry is written off the paint path: the program
// paints while the entry's insert waits on the database (here a trigger of
// the log table holds it until the main thread has run an event). Should
// the entry be written on the main thread, only a guard lets it go, after
// a long while, and the test fails.
TEST_F(AuditFixture, ADataModuleChainsEntryIsWrittenWhileTheProgramPaints)
{
    // A generator serves as the switch because its value lies outside transaction control. The
    // waiting trigger sees the change at once, without a commit.
    c().execSql("CREATE GENERATOR G_SOLTA_LOG");
    // Keeps the log insert busy until the generator leaves zero, which makes the time spent
    // writing the entry long enough to observe.
    c().execSql("CREATE TRIGGER T_SEGURA_LOG FOR LOG_DB ACTIVE BEFORE INSERT AS DECLARE I BIGINT = 0; BEGIN "
                "WHILE (GEN_ID(G_SOLTA_LOG, 0) = 0) DO I = I + 1; END");
    // A connection of its own for the release, independent of the one used by the data module.
    fbx::Attachment outra = fbx::Attachment::attach(c().attachment().params());
    std::mutex m;
    bool solto = false, porEvento = false;
    // Only the first caller moves the generator. porEvento must be worked out before solto is set,
    // since it records whether the event came first: event then guard gives true, guard then event
    // gives false.
    auto solta = [&](bool evento) {
        // The event runs on the main thread and the guard on its own. The lock protects both flags
        // and the shared connection.
        const std::lock_guard<std::mutex> l(m);
        if (!solto)
            outra.execute("EXECUTE BLOCK AS DECLARE I BIGINT; BEGIN I = GEN_ID(G_SOLTA_LOG, 1); END");
        porEvento = porEvento || (evento && !solto);
        solto = true;
    };
    d->cdsEquipe.params().add("ID").setValue(-1);
    d->cdsEquipe.open();
    d->cdsEquipe.append();
    d->cdsEquipe.fieldByName("NOME").setValue("Prefeita");
    d->cdsEquipe.post();
    c().startTransaction();
    // A zero timer fires only when the main thread handles events, so it can release the trigger
    // during the apply only if the write leaves that thread free.
    QTimer::singleShot(0, [&] { solta(true); });
    std::thread guarda([&] {
        // 200 rounds of 50 ms give the event about ten seconds. The sleep lies outside the locked
        // block, so the event can take the lock meanwhile.
        for (int i = 0; i < 200; ++i) {
            {
                const std::lock_guard<std::mutex> l(m);
                if (solto)
                    return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Releases the trigger without setting porEvento, so the apply can finish and the test
        // fails with a message instead of blocking.
        solta(false);
    });
    d->cdsEquipe.applyUpdates(-1);
    c().commit();
    // The guard uses the flags and the second connection, so it must have ended before they are
    // read here and detached below.
    guarda.join();
    EXPECT_TRUE(porEvento) << "the entry was written on the main thread";
    ASSERT_EQ(entries(), 1);
    EXPECT_EQ(last().text(0, "TABELA"), "TRANSP_EQUIPE_GOVERNO");
    EXPECT_EQ(last().text(0, "ACAO"), "INCLUIU");
    outra.detach();
}

TEST_F(AuditFixture, EntriesStayWhenTheScreenRollsBack)
{
    cds->append();
    f("ID_X").setValue(1);
    cds->post();
    // The apply runs inside the screen's transaction, which is then rolled back. The row
    // disappears but the entry must stay, so it cannot belong to that transaction.
    c().startTransaction();
    cds->applyUpdates(-1);
    c().rollback();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM AUD_FIX"), 0);
    EXPECT_EQ(entries(), 1);
    EXPECT_EQ(last().text(0, "ACAO"), "INCLUIU");
}

TEST_F(AuditFixture, TableWithoutKeysStillGetsItsEntry)
{
    c().execSql("CREATE TABLE AUD_SOLTA (NOME VARCHAR(20))");
    // Points the fixture's dataset at another table; the arguments are the query, the key field
    // and the table's name.
    chain("SELECT * FROM AUD_SOLTA", "NOME", "AUD_SOLTA");
    cds->append();
    f("NOME").setValue("n");
    cds->post();
    apply();
    // The sentence about a missing table stands where the key lines would be. The table does exist
    // here and only lacks keys.
    EXPECT_EQ(lastLog(), lines({"Tabela não existe... Erro no processo de LOG", "", "---[ Registro Incluído ]---", "",
                                "NOME=n"}));
}

TEST_F(AuditFixture, ActionEntriesAndTheOperatorsCpfLookedUpOncePerOperator)
{
    c().execSql("INSERT INTO SENHA (CODIGO, LOGIN, NOME, CPF, DB) VALUES ('C1', 'op', 'Operador Demo', "
                "'123.456.789-09', 1)");
    // Has the same name as the first operator but another login and no CPF, under the other
    // database number.
    c().execSql("INSERT INTO SENHA (CODIGO, LOGIN, NOME, CPF, DB) VALUES ('C2', 'op2', 'Operador Demo', NULL, 2)");
    c().execSql("INSERT INTO SENHA (CODIGO, LOGIN, NOME, CPF, DB) VALUES ('C3', 'ou', 'Outra Pessoa', '', 1)");
    // The same people in another database number, whose CPFs are never taken.
    c().execSql("INSERT INTO SENHA (CODIGO, LOGIN, NOME, CPF, DB) VALUES ('C4', 'op', 'Operador Demo', "
                "'999.999.999-99', 2)");
    c().execSql("INSERT INTO SENHA (CODIGO, LOGIN, NOME, CPF, DB) VALUES ('C5', 'ou', 'Outra Pessoa', "
                "'555.555.555-55', 2)");
    const QString statement = "UPDATE TRANSP_TEXTOS SET TEXTO = 'it''s' WHERE CHAVE = 'X'";

    struct Entry {
        const char* user;
        const char* cpf; // given by the caller
        const char* written;
        // A running total, not a count for the step. It stays at 2 in the last two rows because a
        // CPF given by the caller is cached without a query.
        int lookups;
    } steps[] = {
        {"Operador Demo", "", nullptr, 0}, // the store's connection was never open: no look-up
        {"Operador Demo", "", "123.456.789-09", 1},
        {" operador demo ", "", "123.456.789-09", 1}, // the same operator
        {"Outra Pessoa", "", nullptr, 2},             // a blank CPF is written null
        {"Terceiro", "111.222.333-44", "111.222.333-44", 2},
        {"Terceiro", "", "111.222.333-44", 2},
    };
    // The steps depend on their order, since each one starts from the operator cached by the one
    // before. " operador demo " is found in the cache, so spaces and capitals do not count as a
    // difference.
    for (const Entry& e : steps) {
        GravaLogAcaoCpf(e.user, e.cpf, statement, TAcao::acSQL);
        const ResultSet row = last();
        EXPECT_EQ(row.text(0, "ACAO"), "SQL") << e.user;
        EXPECT_TRUE(row.value(0, "TABELA").isNull());
        // The statement is stored in LOG. The column named SQL stays null even for an SQL action.
        EXPECT_TRUE(row.value(0, "SQL").isNull());
        EXPECT_EQ(row.text(0, "LOG"), statement);
        // The spaces around the name are removed but its capitals are kept as given.
        EXPECT_EQ(row.text(0, "USUARIO"), QString(e.user).trimmed());
        if (e.written)
            EXPECT_EQ(row.text(0, "CPF"), e.written) << e.user;
        else
            EXPECT_TRUE(row.value(0, "CPF").isNull()) << e.user;
        EXPECT_EQ(log->consultasSenha(), e.lookups) << e.user;
    }

    // A name with quotes and LIKE's own characters stays a value.
    GravaLogAcao("O'Brien % _", "x", TAcao::acMsg);
    EXPECT_EQ(last().text(0, "USUARIO"), "O'Brien % _");
    EXPECT_EQ(last().text(0, "ACAO"), "MSG");

    // The spaces go first and the cut follows: of the 300 letters exactly 255 remain, with no
    // blank among them.
    GravaLogAcao("  " + QString(300, 'n') + "  ", "longo", TAcao::acEntrou);
    EXPECT_EQ(last().text(0, "USUARIO"), QString(255, 'n'));
}

TEST_F(AuditFixture, TheCachedOperatorCanBeSetFromLoginNameOrCpf)
{
    c().execSql("INSERT INTO SENHA (CODIGO, LOGIN, NOME, CPF, DB) VALUES ('C1', 'op', 'Operador Demo', "
                "'123.456.789-09', 1)");
    c().execSql("INSERT INTO SENHA (CODIGO, LOGIN, NOME, CPF, DB) VALUES ('C2', 'op', 'Operador Demo', "
                "'999.999.999-99', 2)"); // another database number
    // Opens the store's connection first. As the test above shows, no look-up is made while it has
    // never been open.
    log->conexaoLog();
    // The rows run in order on one cache. The last one finds no such login, so it expects what the
    // row before it left behind.
    struct Case {
        const char *login, *name, *cpf;
        const char *cachedName, *cachedCpf;
    } cases[] = {
        {"", " Fulano ", "1.2-3", "Fulano", "1.2-3"},        // as given
        {" op ", "", "111.111.111-11", "Operador Demo", "111.111.111-11"}, // the name of the login
        {"op", "operador demo", "", "operador demo", "123.456.789-09"},   // the CPF of login and name
        {"op", "", "", "Operador Demo", "123.456.789-09"},
        {"", "Operador Demo", "-.", "Operador Demo", "123.456.789-09"}, // punctuation alone is no CPF
        {"ninguem", "", "", "Operador Demo", "123.456.789-09"},        // no row: the cache stays
    };
    for (const Case& k : cases) {
        log->setUsuarioCPF(k.login, k.name, k.cpf);
        EXPECT_EQ(log->usuarioAtivo(), k.cachedName) << k.login << "/" << k.name;
        EXPECT_EQ(log->usuarioCPF(), k.cachedCpf) << k.login << "/" << k.name;
    }

    // The LOG_DB browser opens on the store's connection.
    log->cdsPesq.open();
    // Setting the operator writes no entry, so the browser opens empty but with its columns in
    // place.
    EXPECT_TRUE(log->cdsPesq.isEmpty());
    EXPECT_NE(log->cdsPesq.findField("LOG"), nullptr);
}

TEST_F(AuditFixture, UserTablesAddTheLoginAndThePermissionBlocks)
{
    TEvCriptografa crip("K3y!");
    // Positions 25 to 29 hold X Y Z W 5: 25 is never shown, 29 comes before 28.
    const QString permissoes = *TEvCriptografa::formaArmazenada(crip.TextToCriptoBin("SNSNSNSNSNSNSNSNSNSNSNSNXYZW5"));
    // The table's name is given in lower case here and must still be recognised as the user table.
    chain("SELECT CODIGO, LOGIN, NOME, PERMISSAO, DB FROM SENHA", "CODIGO", "senha");
    cds->append();
    f("CODIGO").setValue("C9");
    f("LOGIN").setValue("op");
    f("NOME").setValue("Operador");
    f("PERMISSAO").setValue(permissoes);
    f("DB").setValue(1);
    cds->post();
    apply();
    QStringList got = lastLog().split("\r\n");
    // The block has 28 lines for 29 positions. The first 24 alternate S and N, so a shift by one
    // position would show in every line.
    const QStringList newBlock{
        "",
        "----- Permissões de Módulos -> Início New -----------------------",
        "Contas = S",
        "Compras = N",
        "Patrimônio = S",
        "Diário/Razão (Orvo) = N",
        "Balanço = S",
        "Ensino = N",
        "LC 101 = S",
        "Home Page = N",
        "Orçamento = S",
        "Cadastro de Usuários = N",
        "Backup / Restore = S",
        "Abrir Novo Exercício = N",
        "Gerenciar Gerador de Relatórios = S",
        "Desbloquear Trava de Segurança (Diário Razão) = N",
        "PPA = S",
        "Mudar de Exercício com o Sistema em Execução = N",
        "Diário/Razão (TCE) = S",
        "Incorporação = N",
        "Tribunal de Contas = S",
        "Manutenção dos Relatórios do Portal da Transparência (WEB) = N",
        "Quorvane = S",
        "Assinar Documento Digitalmente = N",
        "Monitor de Usuários Conectados = S",
        "Terceiro Setor = N",
        "Sefaz - DFe = Y",
        "Manifestar Documentos Fiscais Eletrônicos = Z",
        "Bloquear Movimentação do Decreto Já Publicado = 5",
        "Publicar Relatório no Controle Interno = W",
        "----- Permissões de Módulos -> Fim New -------------------",
        "",
    };
    // SENHA has no primary key; the fields follow, then the block.
    ASSERT_GE(got.size(), 6 + newBlock.size());
    EXPECT_EQ(got[0], "Tabela não existe... Erro no processo de LOG");
    // The sentence, a blank line, the heading and another blank line take positions 0 to 3, so the
    // fields begin at 4.
    EXPECT_EQ(got[4], "CODIGO=C9");
    EXPECT_EQ(got[5], "LOGIN=op");
    // The text ends with \r\n, so the split leaves an empty string at the end. That is why the
    // block is measured from one before the end.
    EXPECT_EQ(got.mid(got.size() - 1 - newBlock.size(), newBlock.size()), newBlock);

    // Neither the login nor the permissions change: both login lines, and
    // an empty new block.
    cds->edit();
    f("NOME").setValue("Operador Novo");
    cds->post();
    apply();
    got = lastLog().split("\r\n");
    const qsizetype at = got.indexOf("Login -> Old = op");
    ASSERT_GE(at, 0) << lastLog().toStdString();
    // The new value is empty because an unchanged field carries none in the change, not because
    // the login was removed.
    EXPECT_EQ(got[at + 1], "Login -> New = ");
    EXPECT_EQ(got[at + 3], "----- Permissões de Módulos -> Início Old -----------------------");
    // The first permission is at + 4, so 24 further on is the 25th line, which holds position 26
    // of the stored text.
    EXPECT_EQ(got[at + 4 + 24], "Sefaz - DFe = Y");
    const qsizetype novo = got.indexOf("----- Permissões de Módulos -> Início New -----------------------");
    // Also guards the indexing below, as indexOf returns -1 when the heading is missing.
    ASSERT_GT(novo, at);
    EXPECT_EQ(got[novo + 1], "Contas = ");
    EXPECT_EQ(got[novo + 28], "Publicar Relatório no Controle Interno = ");

    // A permission row names the user's login.
    chain("SELECT CODIGO, OPCAO, DB FROM PERMISSAO", "CODIGO", "PERMISSAO");
    cds->append();
    f("CODIGO").setValue("C9");
    f("OPCAO").setValue("1");
    f("DB").setValue(1);
    cds->post();
    apply();
    // The login is not a field of this table. It is found through CODIGO C9, the user inserted at
    // the start of the test, and closes the entry.
    EXPECT_TRUE(lastLog().endsWith("OPCAO=1\r\nDB=1\r\nLogin = op\r\n")) << lastLog().toStdString();
}

TEST_F(AuditFixture, MissingDatabaseIsReportedAndTheEntryFails)
{
    // No database is created for 2031, so the store has nothing to connect to.
    writeIni({{"Ano", "2031"}, {"Caminho_Base_Dados", dataFolder().toStdString()}});
    // The failure is both shown in a box and passed to the caller, who must be ready for the
    // exception.
    EXPECT_ANY_THROW(GravaLogAcao("Operador Demo", "x", TAcao::acSQL));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].texto, "Base de Dados do sistema não encontrada ORVO2031.FDB!!! Verifique...");
    EXPECT_EQ(messages[0].titulo, "Erro na Base de Dados");
    EXPECT_EQ(messages[0].icone, IconeAviso::Erro);
    EXPECT_FALSE(log->BDLog.connected());
}

TEST_F(AuditFixture, WithoutTheStoreNothingIsWritten)
{
    // With the store destroyed, a row change and an action must both pass without an error and
    // without an entry.
    log.reset();
    cds->append();
    f("ID_X").setValue(3);
    cds->post();
    apply();
    GravaLogAcao("Operador Demo", "x", TAcao::acSQL);
    EXPECT_EQ(entries(), 0);
}

// ---------------------------------------------------------------- triggers

class TriggerAuditTest : public AuditFixture {
protected:
    void SetUp() override
    {
        AuditFixture::SetUp();
        // A fatal assertion in the base SetUp only leaves that function. Without this check the
        // trigger would be created on a fixture that is not ready.
        if (HasFatalFailure())
            return;
        // The body is empty, so the trigger logs nothing. Its presence alone makes the program
        // treat the database as one with its own log triggers.
        c().execSql("CREATE TRIGGER TLOG_CADCLI FOR CADCLI ACTIVE AFTER UPDATE AS BEGIN END");
    }
    QString context(const char* name)
    {
        // USER_SESSION variables belong to one attachment, so they have to be read through the
        // same connection on which the program set them.
        return c().select("SELECT RDB$GET_CONTEXT('USER_SESSION', ?) FROM RDB$DATABASE", {fbx::Value(name)})
            .text(0, "RDB$GET_CONTEXT");
    }
};

TEST_F(TriggerAuditTest, ChangesAreLeftToTheTriggersAndEveryEntrySetsTheContext)
{
    cds->append();
    f("ID_X").setValue(1);
    cds->post();
    apply();
    // Neither the program nor the empty trigger writes an entry, and the store's own connection
    // was not even opened.
    EXPECT_EQ(entries(), 0);
    EXPECT_FALSE(log->BDLog.connected());

    const passwd* pw = getpwuid(geteuid());
    const QString systemUser = pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
    const QString exe = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
    EXPECT_EQ(context("SESSION_WEB"), "N");
    EXPECT_EQ(context("SESSION_PROCESSO_CAM"), exe);
    EXPECT_EQ(context("SESSION_PROCESSO_NOME"), QFileInfo(exe).fileName());
    EXPECT_EQ(context("SESSION_PROCESSO_VRS"), VersaoPrograma());
    EXPECT_FALSE(context("SESSION_COMPUTADOR").isEmpty());
    EXPECT_EQ(context("SESSION_TIPOCNX"), "REDE");
    // An empty system user name, or one of 20 or more characters, is replaced by "Unknown"; a name
    // of 19 still passes.
    EXPECT_EQ(context("SESSION_USER_SO"), systemUser.isEmpty() || systemUser.size() >= 20 ? "Unknown" : systemUser);
    EXPECT_EQ(context("SESSION_CONECTADO_FB"), QString::fromStdString(c().attachment().info().serverVersion));
    EXPECT_TRUE(context("SESSION_CONECTADO_FB").startsWith("LI-V3."));
    EXPECT_EQ(context("SESSION_USER"), "Operador Demo");

    // An action goes to the database's log procedure, which takes the user
    // from the context.
    vUsuarioNome = "Outro Operador";
    // The name passed is not the one stored. Changing vUsuarioNome just before shows that the
    // context is set again for this entry and does not keep the earlier user.
    GravaLogAcao("ignored here", "DELETE FROM X WHERE Y = 'z'", TAcao::acSQL);
    ASSERT_EQ(entries(), 1);
    const ResultSet row = last();
    EXPECT_EQ(row.text(0, "LOG"), "DELETE FROM X WHERE Y = 'z'");
    EXPECT_EQ(row.text(0, "ACAO"), "SQL");
    EXPECT_TRUE(row.value(0, "TABELA").isNull());
    EXPECT_EQ(row.text(0, "USUARIO"), "Outro Operador");
    // The log procedure runs on the program's connection, so the store's own stays closed.
    EXPECT_FALSE(log->BDLog.connected());
}

TEST_F(AuditFixture, TheTriggerTestIsMadeOncePerDatabasePath)
{
    GravaLogAcao("Operador Demo", "a", TAcao::acSQL);
    EXPECT_EQ(log->testesTrigger(), 1);
    // The same path keeps the answer, even after the trigger appears.
    c().execSql("CREATE TRIGGER TLOG_CADCLI FOR CADCLI ACTIVE AFTER UPDATE AS BEGIN END");
    GravaLogAcao("Operador Demo", "b", TAcao::acSQL);
    // A second query would have found the new trigger. The count staying at 1 shows that the first
    // answer was reused.
    EXPECT_EQ(log->testesTrigger(), 1);
    EXPECT_EQ(entries(), 2);

    // Another year's database: tested again.
    createDatabase(2024);
    writeIni({{"Ano", "2024"}, {"Caminho_Base_Dados", dataFolder().toStdString()}});
    // The connection takes the new year from the ini only when it connects again; the assertion
    // after it confirms the path before anything is logged.
    c().disconnect();
    c().connect();
    ASSERT_TRUE(c().param("Database").contains("ORVO2024"));
    c().execSql("CREATE TRIGGER TLOG_CADCLI FOR CADCLI ACTIVE AFTER UPDATE AS BEGIN END");
    GravaLogAcao("Operador Demo", "c", TAcao::acSQL);
    EXPECT_EQ(log->testesTrigger(), 2);
    // The store had its own connection open for the 2025 entries. After the change to a database
    // with triggers it must no longer be connected.
    EXPECT_FALSE(log->BDLog.connected());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM LOG_DB WHERE LOG = 'c'"), 1); // through the log procedure
}
