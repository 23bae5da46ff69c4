// How the connection reads: the shared read-only transaction, which starts
// nothing that writes the database file and ends when the program is idle,
// and the text blobs of a list read inside its rows.
#include "data/Connection.h"
#include "data/DataSet.h"
#include "data/LeituraDeLinhas.h"
#include "data/SegundoPlano.h"
#include "db/cp1252.h"
#include "support/database_folder.h"
#include "support/loopback_firebird.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

using namespace orvo;
using namespace std::chrono_literals;

namespace {

// Runs the main thread's events until done() or the (generous) deadline.
bool aguarda(const std::function<bool()>& done, std::chrono::milliseconds limite = 20s)
{
    const auto fim = std::chrono::steady_clock::now() + limite;
    while (!done()) {
        if (std::chrono::steady_clock::now() > fim)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

class OciosidadeDeTeste {
public:
    explicit OciosidadeDeTeste(int ms) : antes_(Connection::definirOciosidadeLeitura(ms)) {}
    ~OciosidadeDeTeste() { Connection::definirOciosidadeLeitura(antes_); }

private:
    int antes_;
};

class IdadeMaximaDeTeste {
public:
    explicit IdadeMaximaDeTeste(int ms) : antes_(Connection::definirIdadeMaximaLeitura(ms)) {}
    ~IdadeMaximaDeTeste() { Connection::definirIdadeMaximaLeitura(antes_); }

private:
    int antes_;
};

void conecta(Connection& c, const fbx::ConnectParams& p)
{
    c.setParam("Database", QString::fromStdString(p.database));
    c.setParam("User_Name", QString::fromStdString(p.user));
    c.setParam("Password", QString::fromStdString(p.password));
    c.connect();
}

qlonglong umValor(Connection& c, const QString& sql)
{
    return c.select(sql).rows.at(0).at(0).toInt64();
}

qlonglong transacaoAtual(Connection& c)
{
    return umValor(c, "SELECT CURRENT_TRANSACTION FROM RDB$DATABASE");
}

class LeituraTest : public quorvane::test::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        if (HasFatalFailure())
            return;
        conecta(c, connectParams());
        observador = attach();
    }

    // Transactions the connection's attachment has open, as the database's
    // monitoring tables show them to another attachment.
    qlonglong abertasDe(qlonglong attachmentId)
    {
        fbx::Transaction tx = observador.startTransaction();
        fbx::Statement st(tx, "SELECT COUNT(*) FROM MON$TRANSACTIONS WHERE MON$ATTACHMENT_ID = ?");
        st.set(0, fbx::Value(int64_t(attachmentId)));
        st.execute(tx);
        st.fetch();
        const qlonglong n = st.get(size_t(0)).toInt64();
        st.close();
        tx.commit();
        return n;
    }

    Connection c;
    fbx::Attachment observador;
};

} // namespace

// Every kind of read outside an explicit transaction runs in the one
// read-only, read-committed transaction: none starts a read-write one,
// whose start would write the database's header and wait for the disk.
// Writes keep transactions of their own.
TEST_F(LeituraTest, ReadsShareOneReadOnlyTransactionAndWritesKeepTheirOwn)
{
    c.execSql("INSERT INTO TRANSP_TEXTOS (ID_TEXTO, CHAVE, TEXTO) VALUES (1, 'A', 'Atenção')");
    const fbx::Counters antes = c.attachment().counters();

    const qlonglong partilhada = transacaoAtual(c);
    {
        fbx::Transaction tx = observador.startTransaction();
        fbx::Statement st(tx, "SELECT MON$READ_ONLY, MON$ISOLATION_MODE FROM MON$TRANSACTIONS WHERE MON$TRANSACTION_ID = ?");
        st.set(0, fbx::Value(int64_t(partilhada)));
        st.execute(tx);
        ASSERT_TRUE(st.fetch());
        EXPECT_EQ(st.get(size_t(0)).toInt64(), 1);
        EXPECT_EQ(st.get(1).toInt64(), 2); // read committed, record version
    }

    Query q;
    q.connection = &c;
    q.setSQL("SELECT CURRENT_TRANSACTION AS T, TEXTO FROM TRANSP_TEXTOS WHERE ID_TEXTO = :ID");
    q.paramByName("ID").setValue(1);
    q.open();
    EXPECT_EQ(q.fieldByName("T").asLargeInt(), partilhada);
    EXPECT_EQ(q.fieldByName("TEXTO").asString(), QString::fromUtf8("Atenção"));
    q.close();
    EXPECT_EQ(q.describe().size(), 2u);
    q.setSQL("SELECT TEXTO FROM TRANSP_TEXTOS WHERE ID_TEXTO = 1");
    EXPECT_EQ(q.readBlob(), QByteArray::fromStdString(cp1252::fromUtf8("Atenção")));

    Query sql;
    sql.connection = &c;
    sql.setSQL("SELECT ID_TEXTO, CHAVE, CURRENT_TRANSACTION AS T FROM TRANSP_TEXTOS");
    Provider dsp;
    dsp.dataSet = &sql;
    dsp.keyFields = "ID_TEXTO";
    ClientDataSet cds;
    cds.provider = &dsp;
    cds.open();
    EXPECT_EQ(cds.fieldByName("T").asLargeInt(), partilhada);
    const fbx::Counters lidas = c.attachment().counters();
    EXPECT_EQ(lidas.readWriteTransactions, antes.readWriteTransactions);
    EXPECT_EQ(lidas.transactions, antes.transactions + 1);

    cds.edit();
    cds.fieldByName("CHAVE").setValue("B");
    cds.post();
    EXPECT_EQ(cds.applyUpdates(0), 0);
    c.execSql("UPDATE TRANSP_TEXTOS SET DESCRICAO = 'd'");
    EXPECT_EQ(c.attachment().counters().readWriteTransactions, lidas.readWriteTransactions + 2);
    // Committed at once: another attachment sees both.
    fbx::Transaction tx = observador.startTransaction();
    fbx::Statement st(tx, "SELECT CHAVE, DESCRICAO FROM TRANSP_TEXTOS");
    st.execute(tx);
    ASSERT_TRUE(st.fetch());
    EXPECT_EQ(st.get(size_t(0)).toText(), "B");
    EXPECT_EQ(st.get(1).toText(), "d");
}

TEST_F(LeituraTest, AReadInsideAnExplicitTransactionStaysInIt)
{
    c.startTransaction();
    const qlonglong explicita = c.transaction().id();
    c.execSql("INSERT INTO TRANSP_TEXTOS (ID_TEXTO, CHAVE) VALUES (7, 'NOVA')");
    EXPECT_EQ(transacaoAtual(c), explicita);
    Query q;
    q.connection = &c;
    q.setSQL("SELECT CHAVE FROM TRANSP_TEXTOS WHERE ID_TEXTO = 7");
    q.open();
    EXPECT_EQ(q.fieldByName("CHAVE").asString(), "NOVA"); // its own row, not yet committed
    q.close();
    c.rollback();
    q.open();
    EXPECT_TRUE(q.isEmpty());
}

// A selectable procedure that inserts is a write: it runs again, in a
// read-write transaction of its own, and what it wrote is committed.
TEST_F(LeituraTest, ASelectThatWritesRunsInAReadWriteTransactionOfItsOwn)
{
    c.execSql("CREATE PROCEDURE GRAVA_E_DEVOLVE (ID INTEGER) RETURNS (N INTEGER) AS BEGIN "
              "INSERT INTO TRANSP_TEXTOS (ID_TEXTO, CHAVE) VALUES (:ID, 'GRAVADA'); "
              "SELECT COUNT(*) FROM TRANSP_TEXTOS INTO :N; SUSPEND; END");
    EXPECT_EQ(umValor(c, "SELECT N FROM GRAVA_E_DEVOLVE(1)"), 1);
    Query q;
    q.connection = &c;
    q.setSQL("SELECT N FROM GRAVA_E_DEVOLVE(2)");
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.fieldByName("N").asInteger(), 2);
    fbx::Transaction tx = observador.startTransaction();
    fbx::Statement st(tx, "SELECT COUNT(*) FROM TRANSP_TEXTOS WHERE CHAVE = 'GRAVADA'");
    st.execute(tx);
    st.fetch();
    EXPECT_EQ(st.get(size_t(0)).toInt64(), 2);
}

// Once no read has used it for a moment, the read transaction ends: nothing
// of the program stays open while it is idle. A read on the worker that
// lasts longer than that keeps it meanwhile, while the main thread runs its
// events.
TEST_F(LeituraTest, TheReadTransactionEndsOnceIdleButNeverUnderARead)
{
    OciosidadeDeTeste ociosidade(50);
    const qlonglong minha = umValor(c, "SELECT CURRENT_CONNECTION FROM RDB$DATABASE");
    const qlonglong primeira = transacaoAtual(c);
    EXPECT_TRUE(c.leituraAberta());
    EXPECT_EQ(abertasDe(minha), 1);

    bool leuNaMesma = false;
    c.comLeitura(
        [&](fbx::Transaction& tx) {
            std::this_thread::sleep_for(400ms);
            leuNaMesma = tx.id() == primeira;
            tx.execute("SELECT 1 FROM RDB$DATABASE");
        },
        [](const std::function<void()>& leitura) { emSegundoPlano(leitura); });
    EXPECT_TRUE(leuNaMesma);

    ASSERT_TRUE(aguarda([&] { return !c.leituraAberta(); }));
    EXPECT_EQ(abertasDe(minha), 0);
    EXPECT_GT(transacaoAtual(c), primeira); // the next read starts another
}

// Reads that never pause do not keep one transaction for ever: past its age
// the next read moves to a new one.
TEST_F(LeituraTest, ABusyReadTransactionGivesWayOnceItIsOld)
{
    OciosidadeDeTeste ociosidade(60000);
    const qlonglong primeira = transacaoAtual(c);
    EXPECT_EQ(transacaoAtual(c), primeira) << "young: shared";
    IdadeMaximaDeTeste idade(0);
    const qlonglong segunda = transacaoAtual(c);
    EXPECT_GT(segunda, primeira);
    EXPECT_GT(transacaoAtual(c), segunda);
}

// The idle timer set by one read does not end the transaction that a later
// read has just used: it waits for the idle time since that read.
TEST_F(LeituraTest, TheIdleTimerSparesATransactionARecentReadUsed)
{
    OciosidadeDeTeste ociosidade(20);
    const qlonglong primeira = transacaoAtual(c); // sets the timer for 20 ms from now
    Connection::definirOciosidadeLeitura(600000);
    std::this_thread::sleep_for(60ms); // past the timer's time, its event not yet run
    EXPECT_EQ(transacaoAtual(c), primeira);
    for (int i = 0; i < 10; ++i) { // the timer runs now, and again 50 ms later
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(c.leituraAberta());
    EXPECT_EQ(transacaoAtual(c), primeira);
}

// Work the main thread hands to the worker reads in the main thread's
// transaction; a thread of its own reads in a transaction of its own, which
// ends with the read.
TEST_F(LeituraTest, TheWorkerSharesTheMainThreadsReadAndOtherThreadsReadAlone)
{
    OciosidadeDeTeste ociosidade(60000);
    const qlonglong minha = umValor(c, "SELECT CURRENT_CONNECTION FROM RDB$DATABASE");
    const qlonglong principal = transacaoAtual(c);
    qlonglong noTrabalhador = 0;
    emSegundoPlano([&] {
        std::this_thread::sleep_for(100ms); // past a step: the main thread pumps its events
        noTrabalhador = transacaoAtual(c);
    });
    EXPECT_EQ(noTrabalhador, principal);

    const fbx::Counters antes = c.attachment().counters();
    qlonglong naLinha = 0;
    std::thread([&] { naLinha = transacaoAtual(c); }).join();
    EXPECT_NE(naLinha, principal);
    const fbx::Counters depois = c.attachment().counters();
    EXPECT_EQ(depois.transactions, antes.transactions + 1);
    EXPECT_EQ(depois.readWriteTransactions, antes.readWriteTransactions);
    EXPECT_EQ(abertasDe(minha), 1); // the shared one only
}

// An open transaction keeps the tables it read in use: the program's own
// changes of their structure right after a read are not refused for it.
TEST_F(LeituraTest, TheProgramsStructureChangesAreNotRefusedForTheReadTransaction)
{
    c.execSql("CREATE TABLE LIDA (ID INTEGER)");
    c.execSql("CREATE TABLE OUTRA_LIDA (ID INTEGER)");
    EXPECT_EQ(umValor(c, "SELECT COUNT(*) FROM LIDA"), 0);
    c.execSql("DROP TABLE LIDA");
    EXPECT_EQ(umValor(c, "SELECT COUNT(*) FROM OUTRA_LIDA"), 0);
    c.startTransaction();
    c.transaction().execute("DROP TABLE OUTRA_LIDA");
    c.commit();
    EXPECT_EQ(umValor(c, "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME IN ('LIDA', 'OUTRA_LIDA')"), 0);
}

// The monitoring tables keep one snapshot per transaction: each read of
// them sees the database as it is now.
TEST_F(LeituraTest, EachReadOfTheMonitoringTablesSeesTheDatabaseNow)
{
    OciosidadeDeTeste ociosidade(60000);
    const QString sql = "SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$SYSTEM_FLAG = 0";
    const qlonglong antes = umValor(c, sql);
    fbx::Attachment outra = attach();
    EXPECT_EQ(umValor(c, sql), antes + 1);
    Query q;
    q.connection = &c;
    q.setSQL(sql);
    outra.detach();
    q.open();
    EXPECT_EQ(q.field(0).asLargeInt(), antes);
}

TEST_F(LeituraTest, AReconnectedConnectionReadsInAFreshTransaction)
{
    const qlonglong antes = transacaoAtual(c);
    c.disconnect();
    c.connect();
    EXPECT_GT(transacaoAtual(c), antes);
    EXPECT_TRUE(c.leituraAberta());
}

// ---------------------------------------------------------------- text blobs inside the rows

namespace {

std::string repetido(const std::string& pedaco, size_t caracteres)
{
    std::string s;
    size_t n = 0;
    while (n < caracteres) {
        s += pedaco;
        n += QString::fromStdString(pedaco).size();
    }
    return QString::fromStdString(s).left(qsizetype(caracteres)).toStdString();
}

} // namespace

// Texts come whole and in the statement's order whatever their length:
// those past the part that travels inside the row are read by their ids,
// binary blobs beside them too.
TEST_F(LeituraTest, TextBlobsComeWholeInsideTheRowsAndOnlyLongOnesAreOpened)
{
    struct Caso {
        const char* nome;
        std::optional<std::string> texto;
        bool aberto; // read by its id
    };
    const std::vector<Caso> casos = {
        {"null", std::nullopt, false},
        {"empty", std::string(), false},
        {"short, accented", "Aquisição de gêneros € ç", false},
        {"at the limit", repetido("ação ", kTextoNaLinha), false},
        {"one past the limit", repetido("ação ", kTextoNaLinha + 1), true},
        {"long", repetido("Contratação – «ÿ» ", 5 * kTextoNaLinha), true},
    };
    fbx::Transaction tx = observador.startTransaction();
    fbx::Statement ins(tx, "INSERT INTO TRANSP_PARAMETROS (ID_PARAM, CHAVE, SCRIPTS, ARQUIVO, PK_TRANSP_PARAMETROS, DB) "
                           "VALUES (?, ?, ?, ?, ?, 1)");
    for (size_t i = 0; i < casos.size(); ++i) {
        ins.set(0, fbx::Value(int64_t(5000 - i))); // the order below is not the key's
        ins.set(1, fbx::Value(std::string(casos[i].nome)));
        ins.set(2, casos[i].texto ? fbx::Value(*casos[i].texto) : fbx::Value());
        ins.set(3, i % 2 ? fbx::Value(fbx::Bytes{std::string("\x00\xff\x01", 3) + casos[i].nome}) : fbx::Value());
        ins.set(4, fbx::Value(int64_t(5000 + i)));
        ins.execute(tx);
    }
    tx.commit();

    const fbx::Counters antes = c.attachment().counters();
    Query q;
    q.connection = &c;
    q.setSQL("SELECT CHAVE, SCRIPTS, ARQUIVO, SCRIPTS AS OUTRA FROM TRANSP_PARAMETROS "
             "WHERE DB = :DB AND PK_TRANSP_PARAMETROS >= :DB * 5000 ORDER BY PK_TRANSP_PARAMETROS");
    q.paramByName("DB").setValue(1);
    q.open();
    ASSERT_EQ(q.recordCount(), int(casos.size()));
    EXPECT_EQ(q.fieldByName("SCRIPTS").dataType(), FieldType::Memo);
    EXPECT_EQ(q.fieldByName("ARQUIVO").dataType(), FieldType::Blob);
    EXPECT_EQ(q.fieldByName("SCRIPTS").def().originTable, "TRANSP_PARAMETROS");
    int opened = 0;
    for (size_t i = 0; i < casos.size(); ++i, q.next()) {
        SCOPED_TRACE(casos[i].nome);
        EXPECT_EQ(q.fieldByName("CHAVE").asString(), casos[i].nome);
        for (const char* coluna : {"SCRIPTS", "OUTRA"}) {
            const Field& f = q.fieldByName(coluna);
            EXPECT_EQ(f.isNull(), !casos[i].texto);
            if (casos[i].texto) {
                EXPECT_EQ(f.asString().toStdString(), *casos[i].texto);
            }
        }
        const Field& arquivo = q.fieldByName("ARQUIVO");
        EXPECT_EQ(arquivo.isNull(), i % 2 == 0);
        if (i % 2) {
            EXPECT_EQ(arquivo.asBytes(), QByteArray("\x00\xff\x01", 3) + casos[i].nome);
        }
        opened += (casos[i].aberto ? 2 : 0) + (i % 2 ? 1 : 0);
    }
    EXPECT_EQ(c.attachment().counters().blobsOpened - antes.blobsOpened, opened);
}

// A select that cannot be a derived table still reads its texts.
TEST_F(LeituraTest, ASelectThatCannotBeADerivedTableReadsItsTextsOneByOne)
{
    c.execSql("INSERT INTO TRANSP_TEXTOS (ID_TEXTO, TEXTO) VALUES (1, 'Primeira')");
    c.execSql("INSERT INTO TRANSP_TEXTOS (ID_TEXTO, TEXTO) VALUES (2, 'Segunda')");
    Query q;
    q.connection = &c;
    q.setSQL("SELECT ID_TEXTO, TEXTO FROM TRANSP_TEXTOS ORDER BY ID_TEXTO FOR UPDATE");
    q.open();
    ASSERT_EQ(q.recordCount(), 2);
    EXPECT_EQ(q.fieldByName("TEXTO").asString(), "Primeira");
    q.last();
    EXPECT_EQ(q.fieldByName("TEXTO").asString(), "Segunda");
}

namespace {

class LeituraServidorTest : public quorvane::test::ServerDatabaseTest {};

} // namespace

// Through a server too: the read transaction is gone once the program is
// idle, as the server's monitoring tables show.
TEST_F(LeituraServidorTest, NoTransactionStaysOpenWhileTheProgramIsIdle)
{
    if (HasFatalFailure())
        return;
    OciosidadeDeTeste ociosidade(100);
    Connection c;
    conecta(c, serverParams());
    const qlonglong minha = umValor(c, "SELECT CURRENT_CONNECTION FROM RDB$DATABASE");
    fbx::Attachment observador = attachThroughServer();
    auto abertas = [&] {
        fbx::Transaction tx = observador.startTransaction();
        fbx::Statement st(tx, "SELECT COUNT(*) FROM MON$TRANSACTIONS WHERE MON$ATTACHMENT_ID = ?");
        st.set(0, fbx::Value(int64_t(minha)));
        st.execute(tx);
        st.fetch();
        return st.get(size_t(0)).toInt64();
    };
    EXPECT_EQ(abertas(), 1);
    ASSERT_TRUE(aguarda([&] { return !c.leituraAberta(); }));
    EXPECT_EQ(abertas(), 0);
}

// Through a server a blob read costs round trips of its own: a list's open
// opens no blob of its texts, whatever its rows.
TEST_F(LeituraServidorTest, AListOfTextsOpensNoBlobWhateverItsRows)
{
    if (HasFatalFailure())
        return;
    Connection c;
    conecta(c, serverParams());
    const std::string texto = repetido("Contratação de serviços de manutenção – peças e mão de obra; ", 530);
    int linhas = 0;
    for (const int ate : {40, 400}) {
        SCOPED_TRACE(ate);
        fbx::Attachment a = attachThroughServer();
        fbx::Transaction tx = a.startTransaction();
        fbx::Statement ins(tx, "INSERT INTO CONTRATOS (ANO, CODIGO, EMPRESA, OBJETO_COMPLETO, DB) VALUES (2025, ?, 1, ?, 1)");
        for (; linhas < ate; ++linhas) {
            ins.set(0, fbx::Value(QStringLiteral("%1/25").arg(linhas, 4, 10, QLatin1Char('0')).toStdString()));
            ins.set(1, fbx::Value(texto + std::to_string(linhas)));
            ins.execute(tx);
        }
        tx.commit();
        a.detach();

        const fbx::Counters antes = c.attachment().counters();
        Query q;
        q.connection = &c;
        q.setSQL("SELECT C.ANO, C.CODIGO, C.OBJETO_COMPLETO, F.NOME FROM CONTRATOS C "
                 "LEFT JOIN DESFOR F ON F.CODIF = C.CODIF WHERE C.EMPRESA = :EMPRESA AND C.ANO = :EXERCICIO "
                 "ORDER BY C.ANO, C.CODIGO");
        q.paramByName("EMPRESA").setValue(1);
        q.paramByName("EXERCICIO").setValue(2025);
        q.open();
        ASSERT_EQ(q.recordCount(), ate);
        EXPECT_EQ(c.attachment().counters().blobsOpened, antes.blobsOpened);
        q.setRecNo(ate);
        EXPECT_EQ(q.fieldByName("CODIGO").asString(), QStringLiteral("%1/25").arg(ate - 1, 4, 10, QLatin1Char('0')));
        EXPECT_EQ(q.fieldByName("OBJETO_COMPLETO").asString().toStdString(), texto + std::to_string(ate - 1));
    }
}
