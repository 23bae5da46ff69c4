// The dataset engine on a real database: queries, client datasets and
// providers.
#include "data/Connection.h"
#include "data/DataSet.h"
#include "data/Espera.h"
#include "db/cp1252.h"
#include "support/database_folder.h"
#include "support/leitura_marcada.h"
#include "support/mudancas_da_equipe.h"
#include "support/qt_printers.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

using namespace orvo;

// Drives edits made in a client dataset through a provider and a query into a Firebird database
// and back, then checks in-memory datasets, filter texts and packed rows without one. The fixture
// chains the objects by pointer, cds to provider to query to conn, so a test sets its SQL on the
// query and edits through cds. Posted edits wait in a change log until applyUpdates sends them,
// and conn's commit or rollback settles whether they stay out of it. Derived fixtures add a row
// the database refuses, a recorder in place of the wait window, and a statement that holds back
// its rows. Each of their SetUps must run this one first.
class DataSetTest : public quorvane::test::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so without this
        // test the code would go on to connect to a database that may not have been set up. The
        // derived fixtures repeat the check for the same reason.
        if (HasFatalFailure())
            return;
        conn.setParam("Database", QString::fromStdString(databasePath()));
        conn.setParam("User_Name", "SYSDBA");
        conn.connect();
        // The two seed rows differ on purpose: row 1 has a null TELEFONE and row 2 has a value.
        // Tests count on CODIGO 1 being SAUDE, CODIGO 2 being EDUCACAO, and on there being exactly
        // two councils.
        conn.execSql("INSERT INTO TCEMT_CONSMUNIC (EMPRESA, CODIGO, TIPO_CONSELHO, NATUREZA, DATAINICIO, TELEFONE, DB) "
                     "VALUES (1, 1, 'SAUDE', 'DELIBERATIVO', DATE '2025-01-02', NULL, 1)");
        conn.execSql("INSERT INTO TCEMT_CONSMUNIC (EMPRESA, CODIGO, TIPO_CONSELHO, NATUREZA, DATAINICIO, TELEFONE, DB) "
                     "VALUES (1, 2, 'EDUCACAO', 'CONSULTIVO', DATE '2025-03-04', '3333', 1)");
        query.connection = &conn;
        provider.dataSet = &query;
        cds.provider = &provider;
        cds.setObjectName("cdsTeste");
    }
    // The dataset closes while the connection is still up. A test that stopped at a failed
    // assertion may have left its transaction open, so it is rolled back before the disconnect.
    void TearDown() override
    {
        cds.close();
        if (conn.inTransaction())
            conn.rollback();
        conn.disconnect();
    }
    // Gives the first column of the first row as a 64-bit number, so it also serves to fetch a
    // single key or field. It indexes the row without checking, so the statement must return at
    // least one.
    qlonglong count(const QString& sql) { return conn.select(sql).rows[0][0].toInt64(); }
    // The order by CODIGO puts SAUDE under the cursor after the open, which the tests rely on when
    // they edit at once. WhereAll makes updates and deletes find their row by the values of the
    // columns as they were read.
    void openCouncils()
    {
        query.setSQL("SELECT * FROM TCEMT_CONSMUNIC ORDER BY CODIGO");
        provider.updateMode = Provider::UpdateMode::WhereAll;
        cds.open();
    }
    // The parameter must have its value before the open, while ID_EQUIPE can be marked as a key
    // only afterwards, since the fields come from the opened statement. Updates then locate a team
    // row with the help of that mark.
    void openTeam()
    {
        query.setSQL("SELECT * FROM TRANSP_EQUIPE_GOVERNO WHERE EMPRESA = :EMPRESA ORDER BY ID_EQUIPE");
        cds.params().add("EMPRESA").setValue(1);
        cds.open();
        cds.fieldByName("ID_EQUIPE").providerFlags.inKey = true;
    }
    // Members are destroyed in reverse order, so cds goes first and conn last, and none outlives
    // the object its pointer was set to. Keep this order when adding members.
    Connection conn;
    Query query;
    Provider provider;
    ClientDataSet cds;
};

// Row 1 is updated and row 2 deleted, both located by their old values. Row 1 has nulls among
// them, and in SQL a comparison with null by "=" matches nothing, so the update reaches its row
// only if null columns are tested in another way.
TEST_F(DataSetTest, UpdateAndDeleteLocateRowsByAllColumnsIncludingNulls)
{
    openCouncils();
    ASSERT_EQ(cds.recordCount(), 2);
    EXPECT_TRUE(cds.fieldByName("TELEFONE").isNull());
    cds.edit();
    cds.fieldByName("NOME_CONSELHO").setValue(QString::fromUtf8("Conselho de Saúde"));
    cds.post();
    EXPECT_EQ(cds.changeCount(), 1);
    cds.next();
    cds.deleteRecord();
    // The deletion shows in the dataset at once, while the table keeps both rows until
    // applyUpdates runs.
    EXPECT_EQ(cds.recordCount(), 1);

    conn.startTransaction();
    EXPECT_EQ(cds.applyUpdates(-1), 0);
    conn.commit();
    EXPECT_EQ(cds.changeCount(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TCEMT_CONSMUNIC"), 1);
    EXPECT_EQ(conn.select("SELECT NOME_CONSELHO FROM TCEMT_CONSMUNIC WHERE CODIGO = 1").text(0, "NOME_CONSELHO"),
              QString::fromUtf8("Conselho de Saúde"));
}

// The dataset reads TELEFONE as null, then another writer sets it to '9999', then EMAIL is edited.
// Locating by all columns looks for a null TELEFONE and finds no row, so the update is refused;
// the other two modes do not compare TELEFONE and go through. In every case the other writer's
// '9999' must survive, so an update may write only the columns that were edited.
TEST_F(DataSetTest, UpdateAfterAnotherUserChangedAnotherColumnOfTheRow)
{
    struct {
        const char* name;
        Provider::UpdateMode mode;
        bool applies;
    } cases[] = {{"by all columns", Provider::UpdateMode::WhereAll, false},
                 {"by the key", Provider::UpdateMode::WhereKeyOnly, true},
                 {"by the key and the changed columns", Provider::UpdateMode::WhereChanged, true}};
    for (const auto& c : cases) {
        // Closing drops the change that the refused case leaves pending. The reset that follows
        // clears the '9999' and the e-mail of the case before, so each case starts from two nulls.
        cds.close();
        conn.execSql("UPDATE TCEMT_CONSMUNIC SET TELEFONE = NULL, EMAIL = NULL");
        query.setSQL("SELECT * FROM TCEMT_CONSMUNIC ORDER BY CODIGO");
        provider.updateMode = c.mode;
        provider.keyFields = "CODIGO";
        cds.open();
        conn.execSql("UPDATE TCEMT_CONSMUNIC SET TELEFONE = '9999' WHERE CODIGO = 1"); // someone else
        cds.edit();
        cds.fieldByName("EMAIL").setValue("a@b.c");
        cds.post();
        // applyUpdates returns the number of refused rows, not the number written: 1 when the row
        // was not found, 0 when it was stored.
        EXPECT_EQ(cds.applyUpdates(-1), c.applies ? 0 : 1) << c.name;
        EXPECT_EQ(cds.changeCount(), c.applies ? 0 : 1) << c.name; // a refused row is kept for another try
        const ResultSet rs = conn.select("SELECT TELEFONE, EMAIL FROM TCEMT_CONSMUNIC WHERE CODIGO = 1");
        EXPECT_EQ(rs.text(0, "TELEFONE"), "9999") << c.name;
        EXPECT_EQ(rs.text(0, "EMAIL"), c.applies ? "a@b.c" : "") << c.name;
    }
}

// Three new team rows; the second repeats the first's key, which the
// database refuses.
class ErrorCountTest : public DataSetTest {
protected:
    // Each post only adds an insertion to the change log, so the repeated key of Ana and Bruno
    // goes unnoticed until applyUpdates sends the rows. After this call three changes are pending,
    // and just one of them will be refused.
    void appendTeamRows()
    {
        openTeam();
        for (const auto& [id, nome] : {std::pair(1, "Ana"), std::pair(1, "Bruno"), std::pair(3, "Carla")}) {
            cds.append();
            cds.fieldByName("ID_EQUIPE").setValue(id);
            cds.fieldByName("NOME").setValue(nome);
            cds.fieldByName("DB").setValue(1);
            cds.fieldByName("EMPRESA").setValue(1);
            cds.post();
        }
    }
    // Write transactions the connection has open (its reads share a
    // read-only one).
    qlonglong openTransactions()
    {
        return count("SELECT COUNT(*) FROM MON$TRANSACTIONS WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION "
                     "AND MON$READ_ONLY = 0");
    }
};

TEST_F(ErrorCountTest, RefusedRowsAreSkippedCountedAndReconciled)
{
    // The one refusal is Bruno's, so a limit of 1 lets it pass and a limit of 0 does not. Below or
    // at the limit Ana and Carla are written and Bruno stays pending, giving 2 and 1; past it
    // Ana's row is taken back too, giving 0 and 3. A limit of -1 means no limit.
    struct {
        const char* name;
        bool callerTransaction;
        int maxErrors;
        int written; // rows in the table afterwards (the caller commits)
        int pending; // rows left in the change log
    } cases[] = {{"no limit, in the caller's transaction", true, -1, 2, 1},
                 {"within the limit", true, 1, 2, 1},
                 {"past the limit: the whole apply is undone", true, 0, 0, 3},
                 {"no limit, in a transaction of its own", false, -1, 2, 1},
                 {"past the limit, in a transaction of its own", false, 0, 0, 3}};
    for (const auto& c : cases) {
        cds.close();
        // Ana and Carla of the case before would otherwise clash with the same keys appended
        // again. The close above has already dropped whatever that case left in the change log.
        conn.execSql("DELETE FROM TRANSP_EQUIPE_GOVERNO");
        appendTeamRows();
        std::vector<std::pair<UpdateKind, QString>> reconciled;
        // Called for the refused row with the database's error. Skip leaves the row in the change
        // log, which is why Bruno is still pending afterwards. The handler writes into a vector of
        // this loop pass, so it is cleared at the end of the pass.
        cds.onReconcileError = [&](const std::exception& e, DeltaRow& row) {
            EXPECT_TRUE(dynamic_cast<const fbx::Error*>(&e)) << c.name;
            reconciled.emplace_back(row.kind(), row.currentValue("NOME").toString());
            return ClientDataSet::ReconcileAction::Skip;
        };
        if (c.callerTransaction)
            conn.startTransaction();
        // The result is 1 in all five cases, as it counts refusals even when the whole apply was
        // undone.
        EXPECT_EQ(cds.applyUpdates(c.maxErrors), 1) << c.name;
        // The caller commits even when the limit was passed. The table must still be empty then,
        // which shows that the apply undid its own writes inside a transaction it does not own.
        if (c.callerTransaction)
            conn.commit();
        EXPECT_EQ(openTransactions(), 0) << c.name;
        EXPECT_EQ(count("SELECT COUNT(*) FROM TRANSP_EQUIPE_GOVERNO"), c.written) << c.name;
        EXPECT_EQ(cds.changeCount(), c.pending) << c.name;
        ASSERT_EQ(reconciled.size(), 1u) << c.name;
        EXPECT_EQ(reconciled[0], std::make_pair(UpdateKind::Insert, QString("Bruno"))) << c.name;
        // The refused row is as it was: a temporary key, its values, still new.
        ASSERT_TRUE(cds.locate("NOME", "Bruno")) << c.name;
        // A negative key is the temporary one given when the row was appended. It must not be
        // replaced by a database key when the insertion was refused, or the row would look stored.
        EXPECT_LT(cds.fieldByName("PK_TRANSP_EQUIPE_GOVERNO").asLargeInt(), 0) << c.name;
        EXPECT_EQ(cds.updateStatus(), UpdateStatus::Inserted) << c.name;
        cds.onReconcileError = {};
    }
}

TEST_F(ErrorCountTest, ReconcileMayDropTheRefusedRowAndAnAbortUndoesEverything)
{
    appendTeamRows();
    // Cancel takes the refused row out of the change log and out of the dataset, unlike Skip. Of
    // the three appended rows only Ana and Carla remain, with nothing left to apply.
    cds.onReconcileError = [](const std::exception&, DeltaRow&) { return ClientDataSet::ReconcileAction::Cancel; };
    EXPECT_EQ(cds.applyUpdates(-1), 1);
    EXPECT_EQ(cds.changeCount(), 0);
    EXPECT_EQ(cds.recordCount(), 2);
    EXPECT_FALSE(cds.locate("NOME", "Bruno"));

    // An update-error handler that aborts stops the apply, even in the
    // caller's transaction: nothing of it stays when the caller commits.
    cds.close();
    conn.execSql("DELETE FROM TRANSP_EQUIPE_GOVERNO");
    appendTeamRows();
    // Abort makes applyUpdates throw the database's error instead of returning a count. The Cancel
    // handler of the first half is still set, so the three changes found at the end also show that
    // an abort does not drop the refused row.
    provider.onUpdateError = [](const std::exception&, DeltaRow&) { return Provider::ErrorResponse::Abort; };
    conn.startTransaction();
    EXPECT_THROW(cds.applyUpdates(-1), fbx::Error);
    conn.commit();
    EXPECT_EQ(count("SELECT COUNT(*) FROM TRANSP_EQUIPE_GOVERNO"), 0);
    EXPECT_EQ(cds.changeCount(), 3);
    EXPECT_EQ(openTransactions(), 0);
}

// The insertion goes out with a negative temporary key, and the key the database gave comes back
// into the same row without reopening. The edit that follows needs this, since an update looking
// for the temporary key would find no row.
TEST_F(DataSetTest, InsertTakesTheValuesTheDatabaseFilled)
{
    openTeam();
    cds.append();
    EXPECT_LT(cds.fieldByName("PK_TRANSP_EQUIPE_GOVERNO").asLargeInt(), 0); // temporary key
    cds.fieldByName("ID_EQUIPE").setValue(7);
    cds.fieldByName("NOME").setValue(QString::fromUtf8("Secretaria de Educação"));
    cds.fieldByName("EMPRESA").setValue(1);
    cds.fieldByName("DB").setValue(1);
    cds.post();
    EXPECT_EQ(cds.applyUpdates(-1), 0);
    const qlonglong pk = cds.fieldByName("PK_TRANSP_EQUIPE_GOVERNO").asLargeInt();
    EXPECT_GT(pk, 0);
    EXPECT_EQ(count("SELECT PK_TRANSP_EQUIPE_GOVERNO FROM TRANSP_EQUIPE_GOVERNO WHERE ID_EQUIPE = 7"), pk);

    // Updates locate the row by its key and the marked technical columns.
    cds.edit();
    cds.fieldByName("ORDEM").setValue(3);
    cds.post();
    EXPECT_EQ(cds.applyUpdates(-1), 0);
    EXPECT_EQ(count("SELECT ORDEM FROM TRANSP_EQUIPE_GOVERNO WHERE ID_EQUIPE = 7"), 3);
}

TEST_F(DataSetTest, AbortedApplyKeepsTheChangeLogAndWritesNothing)
{
    openTeam();
    int applied = 0;
    // Counts the rows the provider has written. It reaches 1 here because the first row goes in
    // before the second is refused, although that insertion is later undone as well.
    provider.afterUpdateRecord = [&](DeltaRow&) { ++applied; };
    for (int id : {1, 1}) { // the second row repeats the key: the database refuses it
        cds.append();
        cds.fieldByName("ID_EQUIPE").setValue(id);
        cds.fieldByName("DB").setValue(1);
        cds.fieldByName("EMPRESA").setValue(1);
        cds.post();
    }
    int refused = 0;
    provider.onUpdateError = [&](const std::exception& e, DeltaRow&) {
        ++refused;
        EXPECT_TRUE(dynamic_cast<const fbx::Error*>(&e));
        return Provider::ErrorResponse::Abort;
    };
    // Two rows with ID_EQUIPE 1 are pending. The first is written, the second is refused, and the
    // handler's Abort ends the apply with an exception, leaving the caller to roll back.
    conn.startTransaction();
    EXPECT_THROW(cds.applyUpdates(-1), fbx::Error);
    conn.rollback();
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(cds.changeCount(), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TRANSP_EQUIPE_GOVERNO"), 0);
    // The first row had been inserted before the abort, yet its key must be negative again. Were
    // the database's key kept, the row would carry the number of a record that does not exist.
    cds.first();
    EXPECT_LT(cds.fieldByName("PK_TRANSP_EQUIPE_GOVERNO").asLargeInt(), 0); // as before the attempt
}

// Rows applied in the caller's transaction have left the change log; when
// that transaction does not commit they come back into it as they were, so
// the next apply stores them, once. A change log dropped meanwhile stays
// dropped.
TEST_F(DataSetTest, RowsOfATransactionThatDidNotCommitComeBackIntoTheChangeLog)
{
    conn.execSql("INSERT INTO TRANSP_EQUIPE_GOVERNO (ID_EQUIPE, NOME, EMPRESA, DB) VALUES (1, 'Ana', 1, 1)");
    conn.execSql("INSERT INTO TRANSP_EQUIPE_GOVERNO (ID_EQUIPE, NOME, EMPRESA, DB) VALUES (2, 'Bruno', 1, 1)");
    openTeam();
    // The checks below rely on this leaving three pending changes: Ana renamed to Ana Maria, Bruno
    // deleted, and Carla added under ID_EQUIPE 3.
    mudaUmaDeCadaTipo(cds);
    int writes = 0;
    provider.afterUpdateRecord = [&](DeltaRow&) { ++writes; };

    conn.startTransaction();
    ASSERT_EQ(cds.applyUpdates(-1), 0);
    // The log is empty as soon as the apply succeeds, before the transaction has ended. The
    // dataset therefore has to learn of the rollback that follows through the connection, and take
    // its three changes back.
    EXPECT_EQ(cds.changeCount(), 0);
    conn.rollback();
    EXPECT_EQ(cds.changeCount(), 3);
    EXPECT_EQ(cds.recordCount(), 2) << "the deleted row is still a deletion to apply";
    EXPECT_TRUE(cds.locate("ID_EQUIPE", 3));
    EXPECT_LT(cds.fieldByName("PK_TRANSP_EQUIPE_GOVERNO").asLargeInt(), 0) << "as before the apply";
    EXPECT_EQ(count("SELECT COUNT(*) FROM TRANSP_EQUIPE_GOVERNO WHERE NOME IN ('Ana', 'Bruno')"), 2);

    conn.startTransaction();
    ASSERT_EQ(cds.applyUpdates(-1), 0);
    conn.commit();
    EXPECT_EQ(cds.changeCount(), 0);
    // The handler ran three times in each of the two applies, 3 + 3, so it also counts writes that
    // were rolled back. Code that hangs on this event must expect to run again for the same row.
    EXPECT_EQ(writes, 6);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TRANSP_EQUIPE_GOVERNO"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TRANSP_EQUIPE_GOVERNO WHERE NOME IN ('Ana Maria', 'Carla')"), 2);

    // Dropped before the transaction ended: nothing comes back.
    cds.first();
    cds.edit();
    cds.fieldByName("NOME").setValue("Outra");
    cds.post();
    conn.startTransaction();
    cds.applyUpdates(-1);
    // Dropping the log between the apply and the rollback is the case at issue: the rollback must
    // not bring back a change the user has since given up.
    cds.cancelUpdates();
    conn.rollback();
    EXPECT_EQ(cds.changeCount(), 0);
}

TEST_F(DataSetTest, HandlersSeeOldAndNewValuesAndMaySetKeys)
{
    openCouncils();
    std::vector<std::tuple<UpdateKind, QVariant, QVariant, bool>> seen;
    // Runs before each row is sent and may still change what is written. Here it gives inserted
    // rows their CODIGO, leaving modified rows alone.
    provider.beforeUpdateRecord = [&](DeltaRow& d, bool&) {
        if (d.kind() == UpdateKind::Insert)
            d.setNewValue("CODIGO", 50);
    };
    provider.afterUpdateRecord = [&](DeltaRow& d) {
        // Records the old and new values as the provider sees them, and whether EMAIL was
        // assigned. For the modified row it was not, so a handler can tell a column left alone
        // from one that was written.
        seen.emplace_back(d.kind(), d.oldValue("TIPO_CONSELHO"), d.newValue("TIPO_CONSELHO"), d.isAssigned(d.indexOf("EMAIL")));
    };
    cds.edit();
    cds.fieldByName("TIPO_CONSELHO").setValue("SAUDE MENTAL");
    cds.post();
    cds.append();
    cds.fieldByName("EMPRESA").setValue(1);
    // This 0 does not reach the table: the handler replaces it with 50 just before the insertion.
    // The locate at the end shows that the replacement also comes back into the client's row.
    cds.fieldByName("CODIGO").setValue(0);
    cds.fieldByName("TIPO_CONSELHO").setValue("IDOSO");
    cds.fieldByName("NATUREZA").setValue("X");
    cds.fieldByName("DATAINICIO").setValue(QDate(2025, 5, 6));
    cds.post();
    ASSERT_EQ(cds.applyUpdates(-1), 0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(std::get<0>(seen[0]), UpdateKind::Modify);
    EXPECT_EQ(std::get<1>(seen[0]).toString(), "SAUDE");
    EXPECT_EQ(std::get<2>(seen[0]).toString(), "SAUDE MENTAL");
    EXPECT_FALSE(std::get<3>(seen[0]));
    EXPECT_EQ(std::get<0>(seen[1]), UpdateKind::Insert);
    // An inserted row has no earlier state, so its old value is an invalid QVariant. A modified
    // row gives 'SAUDE' as the old value and 'SAUDE MENTAL' as the new one.
    EXPECT_FALSE(std::get<1>(seen[1]).isValid());
    EXPECT_EQ(count("SELECT COUNT(*) FROM TCEMT_CONSMUNIC WHERE CODIGO = 50"), 1);
    EXPECT_TRUE(cds.locate("CODIGO", 50));
}

TEST_F(DataSetTest, JoinedAndComputedColumnsAreNeverWritten)
{
    conn.execSql("INSERT INTO TRANSP_EQUIPE_GOVERNO (ID_EQUIPE, NOME, EMPRESA, DB) VALUES (1, 'A', 1, 1)");
    // The row mixes three origins: E.* from the table being updated, TIPO_CONSELHO from the joined
    // council, and CALC from an expression. ID_EQUIPE 1 joins to CODIGO 1, so the joined value is
    // 'SAUDE'.
    query.setSQL("SELECT E.*, C.TIPO_CONSELHO, 'X' || E.NOME AS CALC FROM TRANSP_EQUIPE_GOVERNO E "
                 "LEFT JOIN TCEMT_CONSMUNIC C ON C.CODIGO = E.ID_EQUIPE");
    cds.open();
    cds.fieldByName("ID_EQUIPE").providerFlags.inKey = true;
    // A joined column must not be required here, since a left join gives null when it finds no
    // match and such a row has to remain postable.
    EXPECT_FALSE(cds.fieldByName("TIPO_CONSELHO").required);
    cds.edit();
    cds.fieldByName("NOME").setValue("B");
    cds.fieldByName("TIPO_CONSELHO").setValue("OUTRO");
    cds.fieldByName("CALC").setValue("Y");
    cds.post();
    // All three columns were edited, but only NOME belongs to the updated table. The apply must
    // leave the other two out without counting an error, and the council keeps 'SAUDE'.
    EXPECT_EQ(cds.applyUpdates(-1), 0);
    EXPECT_EQ(conn.select("SELECT NOME FROM TRANSP_EQUIPE_GOVERNO").text(0, "NOME"), "B");
    EXPECT_EQ(conn.select("SELECT TIPO_CONSELHO FROM TCEMT_CONSMUNIC WHERE CODIGO = 1").text(0, "TIPO_CONSELHO"), "SAUDE");
}

TEST_F(DataSetTest, ExactNumbersDatesAndTextOutsideCp1252)
{
    openCouncils();
    EXPECT_EQ(cds.fieldByName("DATAINICIO").asString(), "02/01/2025");
    cds.edit();
    // The check mark has no place in cp1252, and the assignment itself raises the error rather
    // than the later apply. The accented u would have been accepted.
    EXPECT_THROW(cds.fieldByName("NOME_CONSELHO").setValue(QString::fromUtf8("Saúde ✓")), cp1252::EncodeError);
    cds.fieldByName("DATA_VIGENCIA").setAsString("31/12/2025");
    EXPECT_EQ(cds.fieldByName("DATA_VIGENCIA").asDate(), QDate(2025, 12, 31));
    EXPECT_THROW(cds.fieldByName("LEI_NUMERO").setAsString("doze"), DataSetError);
    // An empty text clears a numeric field to null, while a text that is not a number raises an
    // error. Editors can thus pass on what was typed without a case of their own for the empty
    // box.
    cds.fieldByName("LEI_NUMERO").setAsString("");
    EXPECT_TRUE(cds.fieldByName("LEI_NUMERO").isNull());
    cds.cancel();
    EXPECT_EQ(cds.changeCount(), 0);
}

TEST_F(DataSetTest, ReplacedStatementGetsFreshParameters)
{
    query.setSQL("SELECT * FROM TCEMT_CONSMUNIC WHERE CODIGO = :CODIGO");
    cds.params().add("CODIGO").setValue(1);
    cds.open();
    ASSERT_EQ(cds.recordCount(), 1);

    // Replacing the statement closes the dataset, hands the SQL down to the query and rebuilds the
    // parameters from it. CODIGO is gone, and EMPRESA exists but is unbound until a value is set.
    cds.setCommandText("SELECT CODIGO, NATUREZA FROM TCEMT_CONSMUNIC WHERE EMPRESA = :EMPRESA ORDER BY CODIGO");
    EXPECT_FALSE(cds.active());
    EXPECT_EQ(cds.commandText(), query.sql());
    EXPECT_EQ(cds.params().findParam("CODIGO"), nullptr);
    ASSERT_NE(cds.params().findParam("EMPRESA"), nullptr);
    EXPECT_FALSE(cds.paramByName("EMPRESA").bound);
    cds.paramByName("EMPRESA").setValue(1);
    cds.open();
    EXPECT_EQ(cds.recordCount(), 2);
    EXPECT_EQ(cds.fieldCount(), 2);

    // The old statement's values do not carry over to the new one's.
    cds.setCommandText("SELECT * FROM TCEMT_CONSMUNIC WHERE EMPRESA = :EMPRESA");
    cds.open();
    // Both statements name EMPRESA, yet the value 1 given for the first is not reused. The unbound
    // parameter matches no row, so the open gives an empty dataset instead of an error.
    EXPECT_TRUE(cds.isEmpty());
}

TEST_F(DataSetTest, QueryWithCachedUpdatesAppliesItsChanges)
{
    // This query keeps its own change log, with no provider or client dataset involved. Cached
    // updates are switched on while it is closed and take effect at the next open.
    Query q;
    q.connection = &conn;
    q.setSQL("SELECT CODIGO, TELEFONE FROM TCEMT_CONSMUNIC ORDER BY CODIGO");
    q.open();
    EXPECT_THROW(q.edit(), DataSetError); // a plain query is read-only
    q.close();
    q.setCachedUpdates(true);
    q.open();
    q.edit();
    q.fieldByName("TELEFONE").setValue("4444");
    q.post();
    q.last();
    q.deleteRecord();
    // Called with no transaction open, so the apply has to provide one itself. The edit of row 1
    // and the deletion of row 2 are both in the table when it returns.
    EXPECT_EQ(q.applyUpdates(), 0);
    EXPECT_EQ(q.changeCount(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TCEMT_CONSMUNIC"), 1);
    EXPECT_EQ(conn.select("SELECT TELEFONE FROM TCEMT_CONSMUNIC").text(0, "TELEFONE"), "4444");
}

TEST_F(DataSetTest, DocumentsGoToTheDatabaseWhole)
{
    query.setSQL("SELECT * FROM TRANSP_LICITACOES WHERE ID_LICITACAO = :ID");
    // No row has the id -1, so this opens an empty dataset that still has its fields, which is all
    // an append needs.
    cds.params().add("ID").setValue(-1);
    cds.open();
    // The size is 3145745 bytes, 17 past a multiple of 1 MiB, so copying in power-of-two pieces
    // ends with a partial one. The content repeats every 251 bytes, a prime, which no such piece
    // size lines up with, so a piece lost, repeated or out of place changes the comparison.
    QByteArray documento(3 * 1024 * 1024 + 17, '\0');
    for (qsizetype i = 0; i < documento.size(); ++i)
        documento[i] = char(i * 7 % 251);
    cds.append();
    cds.fieldByName("ID_LICITACAO").setValue(1);
    cds.fieldByName("DB").setValue(1);
    cds.fieldByName("ARQUIVO").setValue(documento);
    cds.fieldByName("ARQUIVO_DESCRICAO").setValue("Edital");
    cds.post();
    ASSERT_EQ(cds.applyUpdates(-1), 0);
    // Reopening with the real id makes the comparison use what the database returned, not the
    // buffer the dataset was given.
    cds.close();
    cds.paramByName("ID").setValue(1);
    cds.open();
    ASSERT_EQ(cds.recordCount(), 1);
    EXPECT_TRUE(cds.fieldByName("ARQUIVO").asBytes() == documento);
    EXPECT_EQ(cds.fieldByName("ARQUIVO_DESCRICAO").asString(), "Edital");
}

// A document read by itself comes back byte for byte (its blob written
// through the provider in segments), an empty one as an empty value, a null
// one and a missing row as null.
TEST_F(DataSetTest, ADocumentIsReadByItselfWhole)
{
    QByteArray documento(3 * 1024 * 1024 + 17, '\0');
    for (qsizetype i = 0; i < documento.size(); ++i)
        documento[i] = char(i * 7 % 251);
    query.setSQL("SELECT * FROM TRANSP_LICITACOES WHERE ID_LICITACAO = -1");
    cds.open();
    // In Qt QByteArray("") is empty but not null, while the invalid QVariant stands for null. The
    // two must stay apart all the way to the table and back.
    const std::pair<int, QVariant> linhas[] = {{1, documento}, {2, QByteArray("")}, {3, QVariant()}};
    for (const auto& [id, conteudo] : linhas) {
        cds.append();
        cds.fieldByName("ID_LICITACAO").setValue(id);
        cds.fieldByName("DB").setValue(1);
        cds.fieldByName("ARQUIVO").setValue(conteudo);
        cds.post();
    }
    ASSERT_EQ(cds.applyUpdates(-1), 0);

    Query leitura;
    leitura.connection = &conn;
    leitura.setSQL("SELECT ARQUIVO FROM TRANSP_LICITACOES WHERE ID_LICITACAO = :ID");
    const struct {
        int id;
        bool nulo;
        QByteArray esperado;
    } casos[] = {{1, false, documento}, {2, false, {}}, {3, true, {}}, {99, true, {}}};
    for (const auto& c : casos) {
        leitura.paramByName("ID").setValue(c.id);
        const QByteArray lido = leitura.readBlob();
        // QByteArray's equality takes a null array and an empty one as equal, so only isNull tells
        // row 2 from row 3. Id 99 has no row at all and reads as null too.
        EXPECT_EQ(lido.isNull(), c.nulo) << c.id;
        EXPECT_TRUE(lido == c.esperado) << c.id << ": " << lido.size() << " bytes";
    }
    // readBlob neither opens the query as a dataset nor leaves a transaction behind, so it can be
    // called repeatedly with only the parameter changed.
    EXPECT_FALSE(leitura.active());
    EXPECT_FALSE(conn.inTransaction());
    leitura.setSQL("SELECT ARQUIVO FROM NAO_EXISTE");
    EXPECT_THROW(leitura.readBlob(), fbx::Error);
}

// A long read lets timers run and moves the wait window's progress.
class LongReadTest : public DataSetTest {
protected:
    void SetUp() override
    {
        DataSetTest::SetUp();
        if (HasFatalFailure())
            return;
        // The block adds CODIGO 10 to 309, which is 300 rows. With the two seed rows that makes
        // the 302 expected throughout this fixture.
        conn.execSql("EXECUTE BLOCK AS DECLARE I INTEGER = 10; BEGIN WHILE (I < 310) DO BEGIN "
                     "INSERT INTO TCEMT_CONSMUNIC (EMPRESA, CODIGO, TIPO_CONSELHO, NATUREZA, DATAINICIO) "
                     "VALUES (1, :I, 'T', 'N', DATE '2025-01-01'); I = I + 1; END END");
        previousInterval = definirIntervaloEspera(0); // a step on every row, whatever the machine's speed
        // The recorder takes the window's place and captures this fixture, so TearDown has to put
        // the previous window back before the fixture is destroyed.
        previousWindow = definirJanelaEspera([this](bool v, const QString& t, int p, int n) {
            calls.emplace_back(v, t, p, n);
        });
        query.setSQL("SELECT * FROM TCEMT_CONSMUNIC ORDER BY CODIGO");
    }
    void TearDown() override
    {
        // The wait state is ended while the recorder is still installed, so that no test leaves it
        // on for the next. Window and interval are settings outside the fixture and are restored
        // before the connection closes.
        mostraEspera(false, {}, 0, 0);
        definirJanelaEspera(previousWindow);
        definirIntervaloEspera(previousInterval);
        DataSetTest::TearDown();
    }
    int previousInterval = 0;
    JanelaEspera previousWindow;
    // Each entry is one call to the window: shown or not, title, rows so far, total rows.
    std::vector<std::tuple<bool, QString, int, int>> calls;
};

TEST_F(LongReadTest, ProgressMovesUnderTheWaitWindowsTitle)
{
    mostraEspera(true, "Aguarde...", 0, 0);
    // Showing the window may itself be recorded, so the list is cleared to leave only the calls
    // made by the read.
    calls.clear();
    bool timerRan = false;
    // A zero timer fires only when the event loop gets a turn, and the test gives it none itself,
    // so it shows that the open handles events while it waits.
    QTimer::singleShot(0, [&] { timerRan = true; });
    cds.open();
    EXPECT_TRUE(timerRan); // it can only have run while the rows were read
    ASSERT_EQ(cds.recordCount(), 302);
    // The rows arrive off the paint path: how many steps the window saw
    // depends on the machine, but each is under the title, of the whole
    // count, never going back, and the last shows every row.
    ASSERT_GE(calls.size(), 1u);
    int last = 0;
    for (const auto& [visivel, titulo, parte, total] : calls) {
        EXPECT_TRUE(visivel);
        EXPECT_EQ(titulo, "Aguarde...");
        EXPECT_EQ(total, 302);
        EXPECT_GE(parte, last);
        last = parte;
    }
    EXPECT_EQ(last, 302);
}

// A read that ends within a few of the window's steps runs no count; one
// that lasts is counted beside it. A selectable procedure that bumps a
// generator each time it runs tells how often the statement ran; marked
// to wait for its count (the count's attachment has no mark), the read
// gives its rows once the count has run, whether the count began before
// the read or after it.
TEST_F(LongReadTest, OnlyAReadThatLastsIsCounted)
{
    conn.execSql("CREATE GENERATOR G_LEITURAS");
    conn.execSql("CREATE GENERATOR G_CONTAGENS");
    // The mark is a context variable of the session, so only conn sees it. An unmarked run bumps
    // G_CONTAGENS and goes on; a marked one loops until that generator has passed the mark.
    // Generators lie outside transaction control, so the loop sees a bump made by another
    // attachment.
    conn.execSql("CREATE PROCEDURE P_LEITURAS RETURNS (N INTEGER) AS DECLARE I BIGINT; DECLARE ESPERA BIGINT; BEGIN "
                 "I = GEN_ID(G_LEITURAS, 1); "
                 "ESPERA = CAST(RDB$GET_CONTEXT('USER_SESSION', 'ESPERA_CONTAGEM') AS BIGINT); "
                 "IF (ESPERA IS NULL) THEN I = GEN_ID(G_CONTAGENS, 1); "
                 "ELSE WHILE (GEN_ID(G_CONTAGENS, 0) <= ESPERA) DO N = 0; "
                 "N = 0; WHILE (N < 302) DO BEGIN N = N + 1; SUSPEND; END END");
    auto contagens = [&] { return conn.select("SELECT GEN_ID(G_CONTAGENS, 0) FROM RDB$DATABASE").rows.at(0).at(0).toInt64(); };
    auto execucoes = [&] { return conn.select("SELECT GEN_ID(G_LEITURAS, 0) FROM RDB$DATABASE").rows.at(0).at(0).toInt64(); };
    query.setSQL("SELECT N FROM P_LEITURAS");
    mostraEspera(true, "Aguarde...", 0, 0);
    struct {
        const char* nome;
        int intervalo;
        int64_t vezes;
    } casos[] = {{"curta", 60000, 1}, {"longa", 0, 2}};
    // In the short case the mark is null, so the read itself bumps G_CONTAGENS from 0 to 1. In the
    // long case the mark is 1: the read loops while the generator is at most 1, the count run on
    // its own attachment raises it to 2, and the rows come. G_LEITURAS therefore rises by 1 in the
    // first case and by 2 in the second.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // At 60000 no step of the window falls due while 302 rows are read, so neither a count nor
        // any progress is expected. At 0 a step is due at once and the count starts.
        definirIntervaloEspera(c.intervalo);
        const bool longa = c.vezes > 1;
        conn.select(QString("SELECT RDB$SET_CONTEXT('USER_SESSION', 'ESPERA_CONTAGEM', %1) FROM RDB$DATABASE")
                        .arg(longa ? QString("'%1'").arg(contagens()) : QString("NULL")));
        const int64_t antes = execucoes();
        calls.clear();
        cds.close();
        cds.open();
        ASSERT_EQ(cds.recordCount(), 302);
        EXPECT_EQ(execucoes() - antes, c.vezes);
        // Only a count ends the window's progress on the rows read.
        EXPECT_EQ(calls.empty(), !longa);
    }
}

// The wait window's total is the number of rows the statement gives, for
// statements the count reads from their FROM onwards, without their final
// order, and for those it must read whole.
TEST_F(LongReadTest, TheProgressTotalIsTheRowsTheStatementGives)
{
    // The row counts follow from codes 1, 2 and 10 to 309. Above 100 there are 209, below 20 there
    // are 12, above 300 there are 9, and the union adds codes 1 and 2 for 11. The texts set traps
    // for finding the main FROM and the final ORDER BY: subselects with their own, a string
    // holding 'ORDER BY', a column called "order", and both words inside comments.
    const struct {
        const char* sql;
        int rows;
    } cases[] = {
        {"SELECT * FROM TCEMT_CONSMUNIC ORDER BY CODIGO DESC", 302},
        {"SELECT FIRST 5 SKIP 2 CODIGO FROM TCEMT_CONSMUNIC ORDER BY CODIGO DESC", 5},
        {"SELECT CODIGO FROM TCEMT_CONSMUNIC ORDER BY CODIGO ROWS 7", 7},
        {"SELECT CODIGO, (SELECT FIRST 1 C.CODIGO FROM TCEMT_CONSMUNIC C ORDER BY C.CODIGO DESC) AS ULTIMO "
         "FROM TCEMT_CONSMUNIC WHERE TIPO_CONSELHO <> 'ORDER BY' ORDER BY 2, 1",
         302},
        {"SELECT CODIGO FROM TCEMT_CONSMUNIC WHERE CODIGO - 100 > 0 ORDER BY CODIGO", 209},
        {"select codigo as \"order\" from tcemt_consmunic where codigo < 20 order by 1", 12},
        {"SELECT COUNT(*) FROM TCEMT_CONSMUNIC", 1},
        {"SELECT DISTINCT TIPO_CONSELHO FROM TCEMT_CONSMUNIC ORDER BY 1", 3},
        {"SELECT TIPO_CONSELHO, COUNT(*) FROM TCEMT_CONSMUNIC GROUP BY TIPO_CONSELHO", 3},
        {"SELECT CODIGO FROM TCEMT_CONSMUNIC WHERE CODIGO < 3 UNION SELECT CODIGO FROM TCEMT_CONSMUNIC "
         "WHERE CODIGO > 300 ORDER BY 1",
         11},
        {"SELECT CAST(:ROTULO AS VARCHAR(10)) AS R, CODIGO FROM TCEMT_CONSMUNIC WHERE CODIGO > :MINIMO ORDER BY CODIGO", 9},
        {"SELECT CODIGO /* FROM */ FROM TCEMT_CONSMUNIC -- ORDER BY\nWHERE CODIGO < 3", 2},
        {"SELECT C.CODIGO, (SELECT COUNT(*) FROM TCEMT_CONSMUNIC D WHERE D.CODIGO < C.CODIGO) AS ANTES "
         "FROM TCEMT_CONSMUNIC C LEFT JOIN TCEMT_CONSMUNIC E ON E.CODIGO = C.CODIGO + 1 ORDER BY 1",
         302},
    };
    mostraEspera(true, "Aguarde...", 0, 0);
    for (const auto& c : cases) {
        calls.clear();
        query.setSQL(c.sql);
        // ROTULO stands before the FROM and MINIMO after it. A count cut at the FROM would need
        // the second value without the first, so parameters cannot simply be passed on by
        // position.
        if (query.params().findParam("ROTULO")) {
            cds.params().add("ROTULO").setValue("x");
            cds.params().add("MINIMO").setValue(300);
        }
        cds.open();
        EXPECT_EQ(cds.recordCount(), c.rows) << c.sql;
        ASSERT_FALSE(calls.empty()) << c.sql;
        // The last call must carry the statement's row count both as the total and as the rows
        // read. A total that ignored FIRST or ROWS, or miscounted a grouping, would fail here.
        EXPECT_EQ(std::get<3>(calls.back()), c.rows) << c.sql;
        EXPECT_EQ(std::get<2>(calls.back()), c.rows) << c.sql;
        cds.close();
    }
}

// Before its first row a statement may wait in one call for a while (a
// sort, a count, here a row another attachment holds): the program paints
// meanwhile, and the rows come once the wait is over.
TEST_F(LongReadTest, EventsRunBeforeTheFirstRowArrives)
{
    definirIntervaloEspera(0);
    fbx::Attachment outra = fbx::Attachment::attach({databasePath(), "SYSDBA"});
    fbx::Transaction bloqueio = outra.startTransaction();
    // The update is left uncommitted, so the other attachment holds row 1. The SELECT ... WITH
    // LOCK below then waits inside the database before giving its first row.
    bloqueio.execute("UPDATE TCEMT_CONSMUNIC SET TELEFONE = 'x' WHERE CODIGO = 1");
    std::mutex m;
    bool solto = false;
    // Both the timer and the backup thread may call this. The mutex and the flag make sure the
    // transaction is rolled back once only, whichever comes first.
    auto solta = [&] {
        const std::lock_guard<std::mutex> l(m);
        if (!solto)
            bloqueio.rollback();
        solto = true;
    };
    bool timerRan = false;
    QTimer::singleShot(0, [&] {
        timerRan = true;
        solta();
    });
    // Without events during the wait only this lets the read go on.
    std::thread reserva([&] {
        for (int i = 0; i < 200 && !timerRan; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        solta();
    });
    query.setSQL("SELECT CODIGO FROM TCEMT_CONSMUNIC WHERE CODIGO = 1 WITH LOCK");
    cds.open();
    // The thread uses locals of this test by reference, so it has to finish before any of them
    // goes away.
    reserva.join();
    EXPECT_TRUE(timerRan);
    ASSERT_EQ(cds.recordCount(), 1);
    EXPECT_EQ(cds.fieldByName("CODIGO").asInteger(), 1);
    cds.close();
    outra.detach();
}

// A failing statement reaches the caller as the database's error, with the
// dataset closed and the connection ready for the next one.
TEST_F(LongReadTest, AFailingStatementRaisesItsErrorAndTheNextOneReads)
{
    // The first statement fails before giving any row. The second divides by zero at CODIGO 150,
    // which comes after 142 other rows in the order, so its error arises with the reading already
    // under way.
    const struct {
        const char* name;
        const char* sql;
    } cases[] = {
        {"unknown table", "SELECT * FROM NAO_EXISTE"},
        {"error while fetching", "SELECT 1 / (CODIGO - 150) FROM TCEMT_CONSMUNIC ORDER BY CODIGO"},
    };
    for (const auto& c : cases) {
        // Each failure is tried with and without the wait window, and is followed by a full read
        // on the same connection. An error that left a read or a transaction unfinished would show
        // in that second open.
        for (const bool janela : {false, true}) {
            mostraEspera(janela, "Aguarde...", 0, 0);
            query.setSQL(c.sql);
            EXPECT_THROW(cds.open(), fbx::Error) << c.name;
            EXPECT_FALSE(cds.active()) << c.name;
            EXPECT_FALSE(conn.inTransaction()) << c.name;
            query.setSQL("SELECT * FROM TCEMT_CONSMUNIC ORDER BY CODIGO");
            cds.open();
            EXPECT_EQ(cds.recordCount(), 302) << c.name;
            cds.close();
        }
    }
}

// A list opened by an event handled while another list reads waits for it
// and reads its own rows: one connection, one read at a time.
TEST_F(LongReadTest, AListOpenedWhileAnotherReadsGetsItsOwnRows)
{
    Query outra;
    outra.connection = &conn;
    outra.setSQL("SELECT CODIGO FROM TCEMT_CONSMUNIC WHERE CODIGO < 100 ORDER BY CODIGO");
    // The timer fires from the events cds.open handles, so this second open is entered while the
    // first read is still going on. It must be complete with its own 92 rows by the time cds.open
    // returns.
    QTimer::singleShot(0, [&] { outra.open(); });
    query.setSQL("SELECT * FROM TCEMT_CONSMUNIC ORDER BY CODIGO");
    cds.open();
    ASSERT_TRUE(outra.active());
    EXPECT_EQ(outra.recordCount(), 92); // 1, 2 and 10 to 99
    EXPECT_EQ(cds.recordCount(), 302);
}

// A long read started early shows its progress once it is waited for, as
// any read does.
TEST_F(LongReadTest, AReadStartedEarlyMovesTheProgressWhenTaken)
{
    mostraEspera(true, "Aguarde...", 0, 0);
    cds.adiantaLeitura();
    // Whatever was recorded up to here is dropped, so the progress checked below comes from the
    // open that takes the read.
    calls.clear();
    cds.open();
    ASSERT_EQ(cds.recordCount(), 302);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(std::get<3>(calls.back()), 302);
    EXPECT_EQ(std::get<2>(calls.back()), 302);
}

// Nobody announced a wait, so the recorder must stay empty even with a step due on every row. The
// timer must still run, as handling events does not depend on the window being shown.
TEST_F(LongReadTest, WithoutTheWaitWindowNothingIsShownButThePaintingGoesOn)
{
    bool timerRan = false;
    QTimer::singleShot(0, [&] { timerRan = true; });
    cds.open();
    EXPECT_TRUE(timerRan);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(cds.recordCount(), 302);
}

// A read started early (a screen starts its list's read before it paints)
// returns at once, and the open that follows takes its rows when nothing
// of the statement changed meanwhile, or reads anew. The statement holds
// its rows until they are let go (support/leitura_marcada.h); a guard lets
// them go after a while, so that a read that kept the caller fails the
// test instead of holding it.
class EarlyReadTest : public DataSetTest {
protected:
    void SetUp() override
    {
        DataSetTest::SetUp();
        if (HasFatalFailure())
            return;
        marcada.emplace(conn);
        // The guard uses its own attachment because conn may be busy with the held statement. It
        // checks every 20 ms and after 20 seconds bumps G_PINTOU, which lets the rows go;
        // generator changes are seen by a statement already running.
        guarda = std::thread([this] {
            fbx::Attachment a = fbx::Attachment::attach({databasePath(), "SYSDBA"});
            const QDeadlineTimer limite(20000);
            while (!fim && !limite.hasExpired())
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            // The loop ends either because the test is over or because time ran out. Only the
            // second case releases the rows and sets the flag that the test checks.
            if (!fim) {
                soltaPelaGuarda = true;
                a.execute("EXECUTE BLOCK AS DECLARE I BIGINT; BEGIN I = GEN_ID(G_PINTOU, 1); END");
            }
            a.detach();
        });
        query.setSQL(LeituraMarcada::envolve("SELECT CODIGO FROM TCEMT_CONSMUNIC WHERE CODIGO >= :MINIMO ORDER BY CODIGO"));
        cds.params().add("MINIMO").setValue(1);
    }
    void TearDown() override
    {
        // The flag goes up before the join, or the guard would sit out its whole limit. The thread
        // may not have been started if SetUp stopped early, hence the joinable test. Releasing the
        // rows before the base TearDown lets a read still held by its statement end before the
        // disconnect.
        fim = true;
        if (guarda.joinable())
            guarda.join();
        cds.close();
        if (marcada)
            marcada->solta();
        DataSetTest::TearDown();
        marcada.reset();
    }
    // Waits, up to the guard's while, for the statement to have begun.
    bool comecou(qint64 vezes)
    {
        const QDeadlineTimer limite(20000);
        while (marcada->leituras() < vezes && !limite.hasExpired())
            QThread::msleep(5);
        return marcada->leituras() >= vezes;
    }
    std::optional<LeituraMarcada> marcada;
    std::thread guarda;
    // Atomic because the guard thread and the test thread share them: fim tells the guard to stop,
    // soltaPelaGuarda tells the test that the guard had to step in.
    std::atomic<bool> fim{false}, soltaPelaGuarda{false};
};

TEST_F(EarlyReadTest, TheOpenTakesTheRowsOfTheReadStartedEarly)
{
    cds.adiantaLeitura();
    EXPECT_FALSE(soltaPelaGuarda) << "the early read kept the caller until its rows came";
    EXPECT_FALSE(cds.active());
    // The rows are let go only after the statement is known to have begun, so the open that
    // follows meets a read truly under way. The count of readings must still be 1 after the open,
    // or the statement was run a second time.
    ASSERT_TRUE(comecou(1));
    marcada->solta();
    cds.open();
    ASSERT_EQ(cds.recordCount(), 2);
    EXPECT_EQ(cds.fieldByName("CODIGO").asInteger(), 1);
    EXPECT_EQ(marcada->leituras(), 1);
    EXPECT_FALSE(conn.inTransaction());
}

// Values or a statement changed after the early read are read anew, and
// the rows are theirs; a read started early that nobody takes goes with
// the dataset.
TEST_F(EarlyReadTest, WhatChangedAfterTheEarlyReadIsReadAnew)
{
    // The rows are released from the start, as this test is about which rows are taken and not
    // about when they arrive.
    marcada->solta();
    cds.adiantaLeitura();
    cds.params().paramByName("MINIMO").setValue(2);
    cds.open();
    ASSERT_EQ(cds.recordCount(), 1);
    EXPECT_EQ(cds.fieldByName("CODIGO").asInteger(), 2);
    // One reading for the early read with MINIMO 1, whose rows are discarded, and one for the open
    // with MINIMO 2, which gives just row 2.
    EXPECT_EQ(marcada->leituras(), 2);

    cds.close();
    cds.params().paramByName("MINIMO").setValue(1);
    cds.adiantaLeitura();
    query.setSQL("SELECT CODIGO, TIPO_CONSELHO FROM TCEMT_CONSMUNIC WHERE CODIGO >= :MINIMO ORDER BY CODIGO DESC");
    cds.open();
    ASSERT_EQ(cds.recordCount(), 2);
    EXPECT_EQ(cds.fieldByName("TIPO_CONSELHO").asString(), "EDUCACAO");
    // Only the early read adds to the count here, taking it from 2 to 3, because the statement
    // that replaced it is not a marked one. Descending order puts CODIGO 2, EDUCACAO, first.
    EXPECT_EQ(marcada->leituras(), 3);

    cds.close();
    {
        // The query leaves scope with its early read never opened. Its reading is counted, and no
        // transaction may remain on the connection.
        Query outra;
        outra.connection = &conn;
        outra.setSQL(LeituraMarcada::envolve("SELECT CODIGO FROM TCEMT_CONSMUNIC"));
        outra.adiantaLeitura();
    }
    EXPECT_EQ(marcada->leituras(), 4);
    EXPECT_FALSE(conn.inTransaction());
}

// A statement that fails read early raises its error at the open, as a
// read at the open would, and the next open reads.
TEST_F(EarlyReadTest, AnEarlyReadThatFailsRaisesItsErrorAtTheOpen)
{
    query.setSQL("SELECT * FROM NAO_EXISTE");
    // The failure is kept until somebody asks for the rows, so a caller that starts a read early
    // needs no error handling at that point.
    EXPECT_NO_THROW(cds.adiantaLeitura());
    EXPECT_THROW(cds.open(), fbx::Error);
    EXPECT_FALSE(cds.active());
    EXPECT_FALSE(conn.inTransaction());
    query.setSQL("SELECT * FROM TCEMT_CONSMUNIC ORDER BY CODIGO");
    cds.open();
    EXPECT_EQ(cds.recordCount(), 2);
}

TEST_F(DataSetTest, FieldNotFoundUsesThePlatformText)
{
    openCouncils();
    try {
        cds.fieldByName("NAO_HA");
        FAIL();
    } catch (const DataSetError& e) {
        EXPECT_STREQ(e.what(), "Field 'NAO_HA' not found");
    }
}

TEST_F(DataSetTest, RequiredFieldsStopThePost)
{
    openCouncils();
    cds.append();
    cds.fieldByName("CODIGO").setValue(9);
    try {
        cds.post();
        FAIL();
    } catch (const DataSetError& e) {
        EXPECT_NE(std::string(e.what()).find("must have a value"), std::string::npos) << e.what();
    }
    // A refused post leaves the row in insertion, with what was typed, so the missing fields can
    // be filled in and the post tried again.
    EXPECT_EQ(cds.state(), DataSetState::Insert);
}

TEST_F(DataSetTest, CursorIndexFilterCloneAndLocate)
{
    openCouncils();
    // The index sorts the rows already in the client, without a new read. After the descending
    // order the cursor is on SAUDE, CODIGO 1, the row edited further down.
    cds.setIndexFieldNames("TIPO_CONSELHO");
    cds.first();
    EXPECT_EQ(cds.fieldByName("TIPO_CONSELHO").asString(), "EDUCACAO");
    cds.setDescending(true);
    cds.first();
    EXPECT_EQ(cds.fieldByName("TIPO_CONSELHO").asString(), "SAUDE");
    EXPECT_THROW(cds.setIndexFieldNames("NAO_HA"), DataSetError);

    ClientDataSet clone;
    // The clone shares the rows but has its own cursor and filter. It finds the telephone posted
    // through cds, yet still shows two rows when cds is filtered down to one.
    clone.cloneCursor(cds);
    EXPECT_EQ(clone.recordCount(), 2);
    cds.edit();
    cds.fieldByName("TELEFONE").setValue("1234");
    cds.post();
    ASSERT_TRUE(clone.locate("TELEFONE", "1234"));
    EXPECT_EQ(clone.fieldByName("CODIGO").asInteger(), 1);
    // With both options on, 'educ' matches 'EDUCACAO' by its beginning and without regard to case.
    // The field name is given in lower case as well.
    EXPECT_TRUE(clone.locate("tipo_conselho", "educ", {true, true}));

    cds.filter = [](DataSet& d) { return d.fieldByName("CODIGO").asInteger() == 2; };
    cds.setFiltered(true);
    EXPECT_EQ(cds.recordCount(), 1);
    EXPECT_EQ(clone.recordCount(), 2);
}

TEST_F(DataSetTest, CancelUpdatesRestoresTheRows)
{
    // One edit, one deletion and one insertion given up before its post are all undone together.
    // Both rows return, row 1 with the value first read.
    openCouncils();
    cds.edit();
    cds.fieldByName("TIPO_CONSELHO").setValue("OUTRO");
    cds.post();
    cds.last();
    cds.deleteRecord();
    cds.append();
    cds.cancel();
    cds.cancelUpdates();
    EXPECT_EQ(cds.recordCount(), 2);
    cds.first();
    EXPECT_EQ(cds.fieldByName("TIPO_CONSELHO").asString(), "SAUDE");
}

TEST_F(DataSetTest, CalculatedFieldsFollowTheRow)
{
    query.setSQL("SELECT * FROM TCEMT_CONSMUNIC ORDER BY CODIGO");
    // The calculated field has to be added before the open. Its handler fills it from the other
    // fields of the row and runs again as they change, so the label follows an edit even before
    // the post.
    cds.addCalculatedField("ROTULO", FieldType::String, 40);
    cds.onCalcFields = [](DataSet& d) {
        d.fieldByName("ROTULO").setValue(d.fieldByName("CODIGO").asString() + "-" + d.fieldByName("TIPO_CONSELHO").asString());
    };
    cds.open();
    EXPECT_EQ(cds.fieldByName("ROTULO").asString(), "1-SAUDE");
    cds.edit();
    cds.fieldByName("TIPO_CONSELHO").setValue("IDOSO");
    EXPECT_EQ(cds.fieldByName("ROTULO").asString(), "1-IDOSO");
    cds.post();
    EXPECT_EQ(cds.valueAt(0, cds.fieldByName("ROTULO").index()).toString(), "1-IDOSO");
}

TEST(DataSetMemory, PendingEditorTextIsKeptWhenTheCursorMoves)
{
    DataSet ds;
    FieldDef nome;
    nome.name = "NOME";
    nome.type = FieldType::String;
    nome.size = 20;
    ds.createDataSet({nome});
    for (const char* n : {"Alfa", "Bravo"}) {
        ds.append();
        ds.fieldByName("NOME").setValue(n);
        ds.post();
    }
    ds.first();
    // An editor that has typed text but not yet written it.
    QString pending = "Charlie";
    // The hook runs when the dataset is about to post, here because next() leaves a row being
    // edited. std::exchange empties the pending text as it is read, so a second call of the hook
    // writes nothing.
    ds.addPostHook([&] {
        if (!pending.isEmpty())
            ds.fieldByName("NOME").setValue(std::exchange(pending, QString()));
    });
    ds.edit();
    ds.next();
    EXPECT_EQ(ds.valueAt(0, 0).toString(), "Charlie");
    EXPECT_EQ(ds.changeCount(), 2); // both appended rows, the first one now changed again
}

TEST(DataSetMemory, NumbersAndTimesRefuseText)
{
    DataSet ds;
    FieldDef valor{"VALOR", {}, {}, FieldType::Double};
    FieldDef hora{"HORA", {}, {}, FieldType::Time};
    ds.createDataSet({valor, hora});
    ds.append();
    // Text for a number is read with a decimal comma, so "1,5" gives 1.5. A text that is no number
    // or time is refused when set, not at the post.
    ds.fieldByName("VALOR").setValue(QString("1,5"));
    EXPECT_DOUBLE_EQ(ds.fieldByName("VALOR").asFloat(), 1.5);
    EXPECT_THROW(ds.fieldByName("VALOR").setValue(QString("abc")), DataSetError);
    ds.fieldByName("HORA").setValue(QString("10:30"));
    EXPECT_EQ(ds.fieldByName("HORA").value().toTime(), QTime(10, 30));
    EXPECT_THROW(ds.fieldByName("HORA").setValue(QString("xx")), DataSetError);
}

TEST(PackedRowTest, EveryKindOfValueRoundTrips)
{
    // The values sit at the edges of their kinds. -9007199254740993 is one beyond what a double
    // holds exactly, the three bytes include a zero so the length is given explicitly, and the
    // empty string must come back as a text and not as null.
    const std::vector<fbx::Value> values{
        fbx::Value(),
        fbx::Value(true),
        fbx::Value(int64_t(-9007199254740993)),
        fbx::Value(fbx::Decimal{123456789012345, -2}),
        fbx::Value(fbx::Decimal{-5, -18}),
        fbx::Value(2.5),
        fbx::Value(fbx::Date{2024, 2, 29}),
        fbx::Value(fbx::Time{23, 59, 58, 9999}),
        fbx::Value(fbx::Timestamp{{1, 1, 1}, {0, 0, 0, 1}}),
        fbx::Value(std::string("Licitação nº 1")),
        fbx::Value(fbx::Bytes{std::string("\0\x81\xff", 3)}),
        fbx::Value(std::string()),
        fbx::Value(fbx::BlobId{7, 9}),
    };
    PackedRow row(values);
    ASSERT_EQ(row.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(row[i], values[i]) << i;
    EXPECT_EQ(row.unpack(), values);

    // Writes in place and ones that change the texts.
    row.set(2, fbx::Value(int64_t(5)));
    row.set(9, fbx::Value(std::string("outro texto, mais longo")));
    row.set(10, fbx::Value());
    row.set(0, fbx::Value(std::string("era nulo")));
    EXPECT_EQ(row[2].toInt64(), 5);
    EXPECT_EQ(row[9].as<std::string>(), "outro texto, mais longo");
    EXPECT_TRUE(row[10].isNull());
    EXPECT_EQ(row[0].as<std::string>(), "era nulo");
    EXPECT_EQ(row[3], values[3]);
    EXPECT_EQ(row[11], values[11]);

    const PackedRow copy = row;
    EXPECT_EQ(copy.unpack(), row.unpack());
    EXPECT_THROW(row.set(99, fbx::Value()), std::out_of_range);
}

// ---------------------------------------------------------------- in memory

namespace {

struct Pessoa {
    int codigo;
    const char* nome;
    const char* valor; // NUMERIC(15,2), null when empty
    QDate inicio;
};

// An in-memory table CODIGO (integer), NOME (text), VALOR (exact), INICIO (date).
void fillPeople(DataSet& ds, std::initializer_list<Pessoa> rows)
{
    FieldDef codigo{"CODIGO", {}, {}, FieldType::Integer};
    FieldDef nome{"NOME", {}, {}, FieldType::String, 40};
    FieldDef valor{"VALOR", {}, {}, FieldType::Numeric, 15, 2};
    FieldDef inicio{"INICIO", {}, {}, FieldType::Date};
    ds.createDataSet({codigo, nome, valor, inicio});
    for (const Pessoa& p : rows) {
        ds.append();
        ds.fieldByName("CODIGO").setValue(p.codigo);
        ds.fieldByName("NOME").setValue(QString::fromUtf8(p.nome));
        // An empty text or an invalid date leaves the field unset, which is how the tests get null
        // values. Each post also adds an insertion to the change log, so tests that count changes
        // compare with the count taken after filling.
        if (*p.valor)
            ds.fieldByName("VALOR").setValue(QString::fromLatin1(p.valor));
        if (p.inicio.isValid())
            ds.fieldByName("INICIO").setValue(p.inicio);
        ds.post();
    }
    ds.first();
}

// Reads through valueAt by position among the visible rows, so the cursor does not move. Tests
// that check the cursor afterwards depend on that.
QList<int> codesShown(DataSet& ds)
{
    QList<int> out;
    for (int r = 0; r < ds.recordCount(); ++r)
        out << ds.valueAt(r, ds.fieldByName("CODIGO").index()).toInt();
    return out;
}

// The rows are picked for the filter tests: rows 1 and 4 hold the same amount, written "10.50" and
// "10.5", and the same date. Row 2 has no amount and row 5 no date. The names bring an accent, a
// quote, an underscore and trailing blanks.
void fillFive(DataSet& ds)
{
    fillPeople(ds, {{1, "Ana Souza", "10.50", QDate(2025, 1, 2)},
                    {2, "ANTÔNIO", "", QDate(2025, 2, 3)},
                    {3, "O'Brien", "100.00", QDate(2024, 12, 31)},
                    {4, "Bruna   ", "10.5", QDate(2025, 1, 2)},
                    {5, "Ana_Paula", "7", QDate()}});
}

} // namespace

TEST(DataSetFilterText, FilterTextsSelectTheRows)
{
    // '%a' leaves out "Bruna   " because it ends in blanks, while "=" ignores them. LIKE on CODIGO
    // compares its digits as text. In the AND/OR case, reading from left to right would give no
    // rows; with AND binding first, CODIGO = 1 stands alone and row 1 shows.
    struct {
        const char* text;
        bool caseInsensitive;
        QList<int> shown;
    } cases[] = {
        {"NOME LIKE 'Ana%'", false, {1, 5}},
        {"NOME LIKE '%a'", false, {1, 5}},
        {"NOME LIKE 'Bruna'", false, {}},               // the trailing blanks of "Bruna   " are part of its text
        {"NOME LIKE 'Bruna%'", false, {4}},
        {"NOME LIKE 'Ana_P%'", false, {5}},             // '_' is any one character
        {"NOME LIKE '____'", false, {}},
        {"NOME LIKE 'an%'", true, {1, 2, 5}},           // case-insensitive matching
        {"UPPER(NOME) LIKE '%ANT%'", false, {2}},
        {"UPPER(NOME) LIKE '%ÔN%'", false, {2}},
        {" (upper(CODIGO) like '%2%') or (upper(NOME) like '%BRI%')", false, {2, 3}},
        {"NOME = 'O''Brien'", false, {3}},              // a doubled quote is a quote
        {"NOME = 'Bruna'", false, {4}},                 // trailing blanks do not count for "="
        {"NOME = 'ana souza'", false, {}},
        {"NOME = 'ana souza'", true, {1}},
        {"CODIGO = 3", false, {3}},
        {"CODIGO = '3'", false, {3}},                   // a text takes the field's type
        {"VALOR = '10,50'", false, {1, 4}},
        {"VALOR = 10.5", false, {1, 4}},
        {"INICIO = '02/01/2025'", false, {1, 4}},
        {"VALOR = 7 OR VALOR = 100", false, {3, 5}},    // a null never matches
        {"(INICIO = '02/01/2025') AND (NOME LIKE 'B%')", false, {4}},
        {"CODIGO = 1 OR CODIGO = 2 AND NOME = 'x'", false, {1}}, // AND binds tighter than OR
        {"(CODIGO = 1 OR CODIGO = 2) AND NOME LIKE 'A%'", false, {1, 2}},
    };
    DataSet ds;
    fillFive(ds);
    ds.setFiltered(true);
    for (const auto& c : cases) {
        // Filtering is already on, so each new text takes effect at once without reopening the
        // dataset.
        ds.setFilterText(QString::fromUtf8(c.text), {c.caseInsensitive});
        EXPECT_EQ(codesShown(ds), c.shown) << c.text;
        EXPECT_EQ(ds.filterText(), QString::fromUtf8(c.text));
    }
    ds.setFilterText("");
    EXPECT_EQ(ds.recordCount(), 5);
}

TEST(DataSetFilterText, TextsThatCannotBeReadChangeNothing)
{
    struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"NOME = 'aberto", "Unterminated string constant"},
        {"NOME = \"Ana\"", "Invalid filter expression character: '\"'"},
        {"(CODIGO = 1", "')' expected but end of expression found"},
        {"CODIGO", "Incorrectly formed filter expression"},
        {"CODIGO = ", "Expression expected but end of expression found"},
        {"CODIGO = 1 CODIGO = 2", "Filter expression incorrectly terminated"},
        {"NAO_HA = 1", "Field 'NAO_HA' not found"},            // found when the filter runs
        {"CODIGO = 'um'", "'um' não é um valor inteiro válido"},
    };
    DataSet ds;
    fillFive(ds);
    ds.setFiltered(true);
    // The filter shows rows 2 and 4 and the cursor goes to 4. Every text that fails below must
    // leave these rows, this cursor and this filter text as they are.
    ds.setFilterText("CODIGO = 2 OR CODIGO = 4");
    ds.last();
    for (const auto& c : cases) {
        try {
            // Most texts fail while being parsed, but an unknown field and a value of the wrong
            // type show up only when rows are tested. By then the new filter is already being
            // applied, so the former one has to be put back.
            ds.setFilterText(QString::fromUtf8(c.text));
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const DataSetError& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), QString::fromUtf8(c.error)) << c.text;
        }
        EXPECT_EQ(codesShown(ds), QList<int>({2, 4})) << c.text;
        EXPECT_EQ(ds.fieldByName("CODIGO").asInteger(), 4) << c.text;
        EXPECT_EQ(ds.filterText(), "CODIGO = 2 OR CODIGO = 4");
    }
}

TEST(DataSetFilterText, FilterThatRaisesLeavesTheCursorOnTheRowTheFieldsShow)
{
    DataSet ds;
    fillFive(ds);
    ds.setRecNo(2);
    // Rows 1 to 3 pass before row 4 raises, so the error comes with the new view half built.
    // Filtering must stay off, with all five rows and the cursor still on row 2.
    ds.filter = [](DataSet& d) {
        if (d.fieldByName("CODIGO").asInteger() == 4)
            throw DataSetError("no filter for row 4");
        return true;
    };
    EXPECT_THROW(ds.setFiltered(true), DataSetError);
    EXPECT_FALSE(ds.filtered());
    EXPECT_EQ(ds.recordCount(), 5);
    EXPECT_EQ(ds.recNo(), 2);
    EXPECT_EQ(ds.fieldByName("CODIGO").asInteger(), 2);
    EXPECT_EQ(ds.valueAt(ds.currentRow(), 0).toInt(), 2);
    // Editing goes into the row the fields show.
    ds.edit();
    ds.fieldByName("NOME").setValue("Antonio");
    ds.post();
    // Position 1 is the row being edited and position 3 the one where the filter raised. Checking
    // both shows that the edit did not land on the row the filter had last visited.
    EXPECT_EQ(ds.valueAt(1, 1).toString(), "Antonio");
    EXPECT_EQ(ds.valueAt(3, 1).toString(), "Bruna   ");

    // A filter that starts raising when a row changes: the error reaches the
    // poster, the filter is off and the view holds every row, at the cursor.
    ds.filter = [](DataSet& d) {
        if (d.fieldByName("NOME").asString() == "Zeca")
            throw DataSetError("no filter for Zeca");
        return d.fieldByName("CODIGO").asInteger() != 5;
    };
    ds.setFiltered(true);
    ds.setRecNo(3);
    ds.edit();
    ds.fieldByName("NOME").setValue("Zeca");
    // The row itself is stored and the dataset returns to browsing; only the filter fails, on the
    // new name. Turning it off brings back row 5, so the view goes from four rows to five.
    EXPECT_THROW(ds.post(), DataSetError);
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    EXPECT_FALSE(ds.filtered());
    EXPECT_EQ(ds.recordCount(), 5);
    EXPECT_EQ(ds.fieldByName("NOME").asString(), "Zeca");
    EXPECT_EQ(ds.valueAt(ds.currentRow(), 1).toString(), "Zeca");
}

TEST(DataSetMemory, UntouchedNewRowIsDroppedWhenTheCursorMoves)
{
    struct {
        const char* name;
        bool onNewRecordSets; // the dataset's own new-row values
        bool typed;           // a field written after the insert
        bool pendingEditor;   // text an editor has not written yet
        int rows;
    } cases[] = {{"nothing written", false, false, false, 5},
                 {"only the new-row values", true, false, false, 5},
                 {"a field written", false, true, false, 6},
                 {"an editor's pending text", false, false, true, 6}};
    for (const auto& c : cases) {
        DataSet ds;
        fillFive(ds);
        // Set after the five rows are in, so it acts only on the row under test. Values it writes
        // do not count as the user's, and a row with nothing else is still dropped.
        if (c.onNewRecordSets)
            ds.onNewRecord = [](DataSet& d) { d.fieldByName("CODIGO").setValue(99); };
        QString pending = c.pendingEditor ? "Digitado" : "";
        ds.addPostHook([&] {
            if (!pending.isEmpty())
                ds.fieldByName("NOME").setValue(std::exchange(pending, QString()));
        });
        const int before = ds.changeCount();
        ds.append();
        if (c.typed)
            ds.fieldByName("NOME").setValue("Novo");
        // Moving the cursor decides the fate of the new row: posted if a field or an editor's text
        // was written, dropped otherwise. A dropped row must leave no change behind, hence the
        // count rises only when the rows go from 5 to 6.
        ds.first();
        EXPECT_EQ(ds.state(), DataSetState::Browse) << c.name;
        EXPECT_EQ(ds.recordCount(), c.rows) << c.name;
        EXPECT_EQ(ds.changeCount(), before + (c.rows - 5)) << c.name;
    }
}

TEST(DataSetMemory, InMemoryTableKeepsItsRowsWhenReopened)
{
    DataSet ds;
    int closed = 0;
    // The dataset is already inactive when this event runs, so a handler cannot read fields from
    // it.
    ds.afterClose = [&](DataSet& d) {
        EXPECT_FALSE(d.active());
        ++closed;
    };
    fillFive(ds);
    ds.close();
    EXPECT_EQ(closed, 1);
    ds.open();
    ASSERT_TRUE(ds.active());
    EXPECT_EQ(codesShown(ds), QList<int>({1, 2, 3, 4, 5}));
    EXPECT_EQ(ds.fieldByName("NOME").asString(), "Ana Souza");

    // A client dataset without a provider is an in-memory table too.
    ClientDataSet cds;
    fillPeople(cds, {{7, "Sete", "", QDate()}});
    cds.close();
    cds.open();
    EXPECT_EQ(codesShown(cds), QList<int>({7}));
    // Created again, it starts empty.
    fillPeople(cds, {});
    EXPECT_TRUE(cds.isEmpty());
}

TEST(DataSetMemory, DateFieldTextIsDayMonthYear)
{
    DataSet ds;
    fillPeople(ds, {{1, "A", "1234.5", QDate(2025, 3, 7)}});
    EXPECT_EQ(ds.fieldByName("INICIO").asString(), "07/03/2025");
    // The text has as many decimals as the field's scale, so 1234.5 with scale 2 shows as 1234.50.
    EXPECT_EQ(ds.fieldByName("VALOR").asString(), "1234.50");
}

TEST(DataSetMemory, LongValuesAreSharedNotCopied)
{
    FieldDef nome{"NOME", {}, {}, FieldType::String, 40};
    FieldDef arquivo{"ARQUIVO", {}, {}, FieldType::Blob};
    DataSet ds;
    ds.createDataSet({nome, arquivo});
    const QByteArray documento(5 * 1024 * 1024, 'x');
    ds.append();
    ds.fieldByName("ARQUIVO").setValue(documento);
    ds.fieldByName("NOME").setValue("contrato.pdf"); // the row is packed again
    ds.post();
    ds.edit();
    ds.fieldByName("NOME").setValue("contrato assinado.pdf");
    ds.post();
    // Every step kept the caller's buffer: nothing was copied.
    const QByteArray lido = ds.fieldByName("ARQUIVO").asBytes();
    // The addresses are compared, not the contents: equal pointers prove that the 5 MiB buffer
    // passed through two posts and a repacking of the row without being copied.
    EXPECT_EQ(lido.constData(), documento.constData());
    EXPECT_EQ(ds.fieldByName("NOME").asString(), "contrato assinado.pdf");
}

TEST(PackedRowTest, LongTextsAndBytesLiveOutsideTheBlock)
{
    const std::string longText(3000, 'a');
    const std::string longBytes(2000, '\x81');
    PackedRow row({fbx::Value(longText), fbx::Value(fbx::Bytes{longBytes}), fbx::Value(int64_t(1)),
                   fbx::Value(std::string("curto"))});
    // The row holds some 5000 bytes of long values, so a block under 200 bytes can only hold
    // references to them. Short values such as "curto" stay inside the block, and sharedAt gives a
    // null pointer for them.
    EXPECT_LT(row.bytes(), 200u);
    // Starts as true so that the check for false proves the call wrote it.
    bool binary = true;
    const QByteArray* text = row.sharedAt(0, &binary);
    ASSERT_TRUE(text);
    EXPECT_FALSE(binary);
    EXPECT_EQ(row.sharedAt(3), nullptr);
    EXPECT_EQ(row[0].as<std::string>(), longText);
    EXPECT_EQ(row[1].as<fbx::Bytes>().data, longBytes);

    PackedRow copy = row;
    // Copying a row shares the long buffers instead of duplicating them, yet later writes to the
    // original must not show in the copy.
    EXPECT_EQ(copy.sharedAt(1)->constData(), row.sharedAt(1)->constData());
    const char* shared = row.sharedAt(1)->constData();
    row.set(3, fbx::Value(std::string("um texto curto mais longo"))); // repacked
    row.set(2, fbx::Value(std::string("era número")));
    EXPECT_EQ(row.sharedAt(1)->constData(), shared);
    // Replacing a long text by null lets go of its outside buffer, and the short text written next
    // goes into the block. A column may thus move between the two forms at any write.
    row.set(0, fbx::Value());
    EXPECT_TRUE(row.isNull(0));
    EXPECT_EQ(row.sharedAt(0), nullptr);
    row.set(0, fbx::Value(std::string("pequeno")));
    EXPECT_EQ(row[0].as<std::string>(), "pequeno");
    EXPECT_EQ(row[3].as<std::string>(), "um texto curto mais longo");
    // The copy is untouched by all of it.
    EXPECT_EQ(copy[0].as<std::string>(), longText);
    EXPECT_EQ(copy[3].as<std::string>(), "curto");
    PackedRow moved = std::move(copy);
    EXPECT_EQ(moved[1].as<fbx::Bytes>().data, longBytes);
    // Assigns over a row that already holds long values, which must be replaced whole by those of
    // the other row.
    moved = row;
    EXPECT_EQ(moved[2].as<std::string>(), "era número");
}

TEST(DataSetNumeric, DoublesAreRoundedAsTheDatabaseRoundsThem)
{
    ClientDataSet ds;
    ds.createDataSet({FieldDef{"VALOR", {}, {}, FieldType::Numeric, 9, 2}});
    // 0.125 is an exact tie and goes away from zero to 0.13. The double nearest 1.005 lies
    // slightly below it, so rounding its binary value would give 1.00; the expected 1.01 requires
    // rounding the decimal digits as written. -2.675 is the same case with a negative sign.
    const struct {
        double valor;
        const char* texto;
    } casos[] = {{0.125, "0.13"}, {1.005, "1.01"}, {-2.675, "-2.68"}, {19.994, "19.99"}};
    for (const auto& c : casos) {
        ds.append();
        ds.fieldByName("VALOR").setValue(c.valor);
        ds.post();
        EXPECT_EQ(ds.fieldByName("VALOR").asDecimal().toString(), c.texto) << c.valor;
    }
}
