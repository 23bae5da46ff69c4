// bench_dataset: the dataset engine beside fbx alone, on one embedded
// database.
//
//   bench_dataset [insert-rows] [read-rows] [folder]
//
// 1. Applies inserted rows of a client dataset through a provider in one
//    transaction, beside the same inserts through one prepared fbx statement.
// 2. Opens a query into a client dataset, beside fetching the same rows with
//    fbx alone, and prints the memory the dataset holds beside the size of
//    the raw data.
#include "data/Connection.h"
#include "data/DataSet.h"
#include "db/fbx.h"

#include <QCoreApplication>

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

const char* kTable = "CREATE TABLE BENCH_DS (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(60), "
                     "VALOR NUMERIC(15,2), CRIADO TIMESTAMP)";
const fbx::Timestamp kWhen{{2024, 5, 17}, {10, 30, 0, 0}};

std::string rowName(int i)
{
    return "Contrato nº " + std::to_string(i);
}

// Bytes the heap holds now (what malloc handed out and not yet got back).
size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

double insertWithFbx(fbx::Attachment& db, int first, int rows)
{
    const auto t0 = Clock::now();
    fbx::Transaction tx = db.startTransaction();
    fbx::Statement st(tx, "INSERT INTO BENCH_DS (ID, NOME, VALOR, CRIADO) VALUES (?, ?, ?, ?)");
    for (int i = first; i < first + rows; ++i) {
        st.set(0, i);
        st.set(1, rowName(i));
        st.set(2, fbx::Decimal{int64_t(i) * 125, -2});
        st.set(3, kWhen);
        st.execute(tx);
    }
    tx.commit();
    return secondsSince(t0);
}

double insertWithProvider(orvo::Connection& conn, int first, int rows)
{
    orvo::Query q;
    q.connection = &conn;
    q.setSQL("SELECT * FROM BENCH_DS WHERE ID = -1");
    orvo::Provider p;
    p.dataSet = &q;
    p.keyFields = "ID";
    orvo::ClientDataSet cds;
    cds.provider = &p;
    cds.open();
    for (int i = first; i < first + rows; ++i) {
        cds.append();
        cds.field(0).setValue(i);
        cds.field(1).setValue(QString::fromStdString(rowName(i)));
        cds.field(2).setValue(QVariant::fromValue(fbx::Decimal{int64_t(i) * 125, -2}));
        cds.field(3).setValue(QDateTime(QDate(2024, 5, 17), QTime(10, 30)));
        cds.post();
    }
    const auto t0 = Clock::now();
    conn.startTransaction();
    cds.applyUpdates(-1);
    conn.commit();
    return secondsSince(t0);
}

struct Read {
    double seconds = 0;
    size_t rawBytes = 0;     // the values' own bytes
    size_t messageBytes = 0; // what Firebird hands over: the fetched message buffers
    size_t heapBytes = 0;
};

size_t messageSize(const std::vector<fbx::Column>& cols)
{
    size_t n = 0;
    for (const fbx::Column& c : cols)
        n += c.length + (c.type == fbx::Type::VarChar ? 2 : 0) + 2; // data, varchar length, null flag
    return n;
}

Read readWithFbx(fbx::Attachment& db)
{
    Read r;
    const auto t0 = Clock::now();
    fbx::Transaction tx = db.startTransaction();
    fbx::Statement st(tx, "SELECT ID, NOME, VALOR, CRIADO FROM BENCH_DS");
    st.execute(tx);
    const size_t perRow = messageSize(st.columns());
    while (st.fetch()) {
        r.messageBytes += perRow;
        r.rawBytes += 4 + st.get(1).as<std::string>().size() + 8 + 8;
        (void)st.get(0);
        (void)st.get(2);
        (void)st.get(3);
    }
    tx.commit();
    r.seconds = secondsSince(t0);
    return r;
}

Read readWithDataSet(orvo::Connection& conn, orvo::ClientDataSet& cds)
{
    Read r;
    const size_t before = heapInUse();
    const auto t0 = Clock::now();
    cds.open();
    r.seconds = secondsSince(t0);
    r.heapBytes = heapInUse() - before;
    (void)conn;
    return r;
}

void printRatio(const char* what, double value, double baseline, double target)
{
    std::printf("%-44s %9.3f s   %5.2fx   (target at most %.1fx) %s\n", what, value, value / baseline, target,
                value / baseline <= target ? "met" : "NOT met");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int insertRows = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int readRows = argc > 2 ? std::atoi(argv[2]) : 100000;
    const fs::path folder = argc > 3 ? fs::path(argv[3]) : fs::temp_directory_path() / "quorvane-bench-dataset";
    fs::remove_all(folder);
    fs::create_directories(folder / "lock");
    setenv("FIREBIRD_LOCK", (folder / "lock").c_str(), 0);
    const std::string path = (folder / "bench.fdb").string();

    {
        fbx::Attachment db = fbx::Attachment::create({path, "SYSDBA"});
        db.execute(kTable);
        db.detach();
    }
    orvo::Connection conn;
    conn.setParam("Database", QString::fromStdString(path));
    conn.setParam("User_Name", "SYSDBA");
    conn.connect();
    fbx::Attachment& db = conn.attachment();

    // Warm up the engine's cache and the statement paths once.
    insertWithFbx(db, 10'000'000, 200);
    insertWithProvider(conn, 20'000'000, 200);

    const double fbxInsert = insertWithFbx(db, 0, insertRows);
    const double providerInsert = insertWithProvider(conn, 1'000'000, insertRows);

    db.execute("DELETE FROM BENCH_DS");
    insertWithFbx(db, 0, readRows);
    const Read fbxRead = readWithFbx(db);
    orvo::Query q;
    q.connection = &conn;
    q.setSQL("SELECT ID, NOME, VALOR, CRIADO FROM BENCH_DS");
    orvo::Provider p;
    p.dataSet = &q;
    orvo::ClientDataSet cds;
    cds.provider = &p;
    const Read dsRead = readWithDataSet(conn, cds);

    std::printf("Dataset engine beside fbx alone (%d inserted rows, %d rows read)\n\n", insertRows, readRows);
    std::printf("%-44s %9.3f s\n", "fbx: prepared insert, one transaction", fbxInsert);
    printRatio("provider: apply of the inserted rows", providerInsert, fbxInsert, 1.5);
    std::printf("%-44s %9.3f s\n", "fbx: fetch of every row", fbxRead.seconds);
    printRatio("client dataset: open", dsRead.seconds, fbxRead.seconds, 2.0);
    const double ratio = double(dsRead.heapBytes) / double(fbxRead.messageBytes);
    std::printf("%-44s %9.1f MB\n", "raw data as fetched (message buffers)", fbxRead.messageBytes / 1e6);
    std::printf("%-44s %9.1f MB\n", "raw data (the values' own bytes)", fbxRead.rawBytes / 1e6);
    std::printf("%-44s %9.1f MB   %5.2fx   (target at most 3.0x) %s\n", "client dataset: memory held",
                dsRead.heapBytes / 1e6, ratio, ratio <= 3.0 ? "met" : "NOT met");
    std::printf("%-44s %14.2fx of the values' own bytes\n", "", double(dsRead.heapBytes) / double(fbxRead.rawBytes));

    cds.close();
    conn.disconnect();
    fs::remove_all(folder);
    return 0;
}
