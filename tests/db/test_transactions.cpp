// Explicit and statement-scoped transactions.
#include "TempDb.h"

using namespace fbxtest;
using fbx::Value;

// Fixture with a one-column table T that is already committed, so transactions opened by the tests
// can use it.
class Tx : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        db_.execute("CREATE TABLE T (ID INTEGER)");
    }
    // Runs outside the transactions the tests hold open, so it counts committed rows only. The
    // tests rely on this to tell pending work from finished work.
    int64_t committedRows() { return scalar("SELECT COUNT(*) FROM T").toInt64(); }
};

TEST_F(Tx, ExplicitTransactionStaysOpenUntilCommit)
{
    fbx::Transaction tx = db_.startTransaction();
    tx.execute("INSERT INTO T VALUES (1)");
    tx.execute("INSERT INTO T VALUES (2)");
    EXPECT_TRUE(tx.active());
    EXPECT_EQ(committedRows(), 0); // other transactions do not see it yet
    // This count runs inside tx and so sees both pending inserts, while committedRows() has just
    // returned 0.
    fbx::Statement count(tx, "SELECT COUNT(*) FROM T");
    count.execute(tx);
    ASSERT_TRUE(count.fetch());
    EXPECT_EQ(count.get(0).toInt64(), 2);
    count.close();
    tx.commit();
    EXPECT_FALSE(tx.active());
    EXPECT_EQ(committedRows(), 2);
    // A committed transaction is finished for good; its handle refuses more work instead of
    // quietly starting a new transaction.
    EXPECT_THROW(tx.execute("INSERT INTO T VALUES (3)"), fbx::UsageError);
}

TEST_F(Tx, RollbackOnDestructionAndCommitRetaining)
{
    {
        // Nothing commits this transaction before the block ends, so its destructor must roll the
        // insert back.
        fbx::Transaction tx = db_.startTransaction();
        tx.execute("INSERT INTO T VALUES (1)");
    }
    EXPECT_EQ(committedRows(), 0);
    fbx::Transaction tx = db_.startTransaction();
    tx.execute("INSERT INTO T VALUES (1)");
    // Makes row 1 permanent and keeps tx open. The later rollback therefore undoes just row 2,
    // which leaves a count of 1.
    tx.commitRetaining();
    tx.execute("INSERT INTO T VALUES (2)");
    tx.rollback();
    EXPECT_EQ(committedRows(), 1);
}

TEST_F(Tx, StatementScopedTransactionsCommitThemselves)
{
    // With no transaction given, each execute() runs in one of its own and commits it, so the row
    // is visible right after the call.
    fbx::Statement ins(db_, "INSERT INTO T VALUES (?)");
    ins.set(0, 1);
    ins.execute();
    EXPECT_EQ(committedRows(), 1);
    EXPECT_EQ(db_.execute("INSERT INTO T VALUES (2)"), 1);
    EXPECT_EQ(committedRows(), 2);
    // A failing statement leaves nothing behind.
    db_.execute("ALTER TABLE T ADD CONSTRAINT CK_POSITIVO CHECK (ID > 0)");
    // The first insert in the block is valid and the second breaks the check. Both must go, so the
    // count stays at 2.
    EXPECT_THROW(db_.execute("EXECUTE BLOCK AS BEGIN INSERT INTO T VALUES (3); "
                             "INSERT INTO T VALUES (-1); END"), fbx::Error);
    EXPECT_EQ(committedRows(), 2);
    // A select's own transaction ends with its cursor; the statement runs again.
    fbx::Statement sel(db_, "SELECT ID FROM T ORDER BY ID");
    // The second round shows that reading to the end is enough to run the statement again, with no
    // close() in between.
    for (int round = 0; round < 2; ++round) {
        sel.execute();
        int n = 0;
        while (sel.fetch())
            ++n;
        EXPECT_EQ(n, 2);
        // fetch() returns false once at the end; calling it again without a new execute() is a
        // usage error.
        EXPECT_THROW(sel.fetch(), fbx::UsageError);
    }
}

TEST_F(Tx, IsolationModesAsFirebirdReportsThem)
{
    using I = fbx::TxOptions::Isolation;
    // mode is the number Firebird shows in MON$ISOLATION_MODE. recordVersion makes a difference
    // just for read committed, where it separates mode 2 from mode 3.
    struct Case { const char* name; I isolation; bool recordVersion; int mode; };
    const Case cases[] = {
        {"read committed record version", I::ReadCommitted, true, 2},
        {"read committed no record version", I::ReadCommitted, false, 3},
        {"snapshot", I::Snapshot, true, 1},
        {"consistency", I::Consistency, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fbx::TxOptions o;
        o.isolation = c.isolation;
        o.recordVersion = c.recordVersion;
        fbx::Transaction tx = db_.startTransaction(o);
        fbx::Statement st(tx, "SELECT MON$ISOLATION_MODE, MON$TRANSACTION_ID FROM MON$TRANSACTIONS "
                              "WHERE MON$TRANSACTION_ID = CURRENT_TRANSACTION");
        st.execute(tx);
        ASSERT_TRUE(st.fetch());
        EXPECT_EQ(st.get(0).toInt64(), c.mode);
        EXPECT_EQ(st.get(1).toInt64(), tx.id());
        EXPECT_FALSE(st.fetch());
    }
    // The default is read committed, record version, wait.
    fbx::Transaction tx = db_.startTransaction();
    // The lambda ends the statement before tx goes out of scope and hands back the mode for
    // comparison with 2, read committed with record version.
    EXPECT_EQ(Value(int64_t(2)), [&] {
        fbx::Statement st(tx, "SELECT MON$ISOLATION_MODE, MON$LOCK_TIMEOUT FROM MON$TRANSACTIONS "
                              "WHERE MON$TRANSACTION_ID = CURRENT_TRANSACTION");
        st.execute(tx);
        st.fetch();
        EXPECT_EQ(st.get(1).toInt64(), -1); // wait forever
        return st.get(0);
    }());
}

TEST_F(Tx, NoWaitUpdateConflictIsReported)
{
    db_.execute("INSERT INTO T VALUES (1)");
    // Transaction a keeps its update uncommitted to the end of the test, so the row stays locked
    // while b tries to change it.
    fbx::Transaction a = db_.startTransaction();
    a.execute("UPDATE T SET ID = 2");
    fbx::TxOptions o;
    // Without this, b would wait for a, and since the same thread holds both, the test would never
    // finish.
    o.wait = false;
    fbx::Transaction b = db_.startTransaction(o);
    try {
        b.execute("UPDATE T SET ID = 3");
        FAIL() << "no conflict";
    } catch (const fbx::Error& e) {
        EXPECT_EQ(e.code(), fbx::code::deadlock) << e.what();
        EXPECT_TRUE(e.hasCode(fbx::code::update_conflict)) << e.what();
    }
}
