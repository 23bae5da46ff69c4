// bench_dataset: the dataset engine beside a plain fetch on the Firebird OO
// API, on one embedded database.
//
//   bench_dataset [list-rows] [insert-rows] [folder]
//
// 1. The contracts list: list-rows rows (50,000 by default) shaped like the
//    contracts screen's list, with a text blob of about 530 characters per
//    row, opened into a client dataset beside the same rows fetched on the
//    OO API alone (no fbx). Targets: the open takes at most 2x the plain
//    fetch; the dataset holds at most 2x the fetched values' own bytes.
// 2. Adding a 20 MB document as the document screens do (file read, new row
//    of the generic insert chain, post, apply, commit). Target: the peak
//    memory of the process rises by at most 2x the file.
// 3. Text edits on rows that hold 5 MB documents: what writing a text field
//    and applying costs beside the same rows without documents (the
//    documents are shared, never copied, so the two should match).
// 4. Inserted rows applied through a provider beside one prepared fbx insert.
#include "BenchComum.h"
#include "OoApiBench.h"
#include "data/Connection.h"
#include "data/DataSet.h"
#include "db/fbx.h"

#include <firebird/Interface.h>

#include <QCoreApplication>
#include <QFile>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using bench::Clock;
using bench::secondsSince;
using bench::resetPeak;

namespace fs = std::filesystem;

// Bytes the heap holds now (what malloc handed out and not yet got back).
size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// The process's resident memory and its peak since the last reset, in bytes.
size_t procStatus(const char* key)
{
    return size_t(std::max(0L, bench::statusKb(key))) * 1024;
}

void verdict(const char* what, double value, double target)
{
    std::printf("%-52s %7.2fx   (target at most %.1fx) %s\n", what, value, target, value <= target ? "met" : "NOT met");
}

// ---------------------------------------------------------------- the contracts list

const char* kContracts =
    "CREATE TABLE BENCH_CONTRATOS (ANO INTEGER, CODIGO VARCHAR(7) NOT NULL, EMPRESA INTEGER, DTASSI DATE, "
    "MODALI VARCHAR(4), PROCLIC VARCHAR(9), NUMLIC INTEGER, VALCON NUMERIC(15,2), OBJETO_COMPLETO BLOB SUB_TYPE TEXT, "
    "CODIF INTEGER, NOME VARCHAR(80), INSMF VARCHAR(20), CEPCI VARCHAR(9), UF VARCHAR(2), CONTRATONUM VARCHAR(30))";
const char* kListSelect = "SELECT ANO, CODIGO, EMPRESA, DTASSI, MODALI, PROCLIC, NUMLIC, VALCON, OBJETO_COMPLETO, CODIF, "
                          "NOME, INSMF, CEPCI, UF, CONTRATONUM FROM BENCH_CONTRATOS ORDER BY ANO, CODIGO";

std::string objectText(int i)
{
    std::string t = "Contratação de empresa especializada para prestação de serviços de manutenção preventiva e "
                    "corretiva, nº " + std::to_string(i) + ", ";
    while (t.size() < 530)
        t += "com fornecimento de peças, materiais e mão de obra, conforme termo de referência e edital; ";
    t.resize(530);
    return t;
}

void fillContracts(fbx::Attachment& db, int rows)
{
    fbx::Transaction tx = db.startTransaction();
    fbx::Statement st(tx, "INSERT INTO BENCH_CONTRATOS VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (int i = 0; i < rows; ++i) {
        char codigo[8];
        std::snprintf(codigo, sizeof codigo, "%04d/25", i % 10000);
        st.set(0, 2025);
        st.set(1, std::string(codigo));
        st.set(2, 1 + i % 3);
        st.set(3, fbx::Date{2025, 1 + i % 12, 1 + i % 28});
        st.set(4, std::string("PE"));
        st.set(5, std::to_string(100000 + i % 900000).substr(0, 6) + "/25");
        st.set(6, i % 500);
        st.set(7, fbx::Decimal{int64_t(i) * 12345, -2});
        st.set(8, objectText(i));
        st.set(9, i % 2000);
        st.set(10, "Fornecedor Exemplo de Serviços Ltda " + std::to_string(i % 2000));
        st.set(11, std::to_string(1000000 + i % 9000000));
        st.set(12, std::string("78000-000"));
        st.set(13, std::string("MT"));
        st.set(14, "CT-" + std::to_string(i));
        st.execute(tx);
    }
    tx.commit();
}

struct Plain {
    double seconds = 0;
    size_t valueBytes = 0; // the values' own bytes: numbers at their size, texts and blobs as fetched
    size_t rows = 0;
};

// The floor for any layer: the OO API, one described message, the values
// kept as they arrive (numbers, cp1252 texts, blob texts read by segments).
Plain fetchWithOoApi(const std::string& path)
{
    using namespace Firebird;
    Plain r;
    IMaster* master = fb_get_master_interface();
    ThrowStatusWrapper st(master->getStatus());
    IAttachment* att = bench::attachPlain(master, st, path);

    const auto t0 = Clock::now();
    const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_wait};
    ITransaction* tra = att->startTransaction(&st, sizeof tpb, tpb);
    IStatement* stmt = att->prepare(&st, tra, 0, kListSelect, 3, IStatement::PREPARE_PREFETCH_METADATA);
    IMessageMetadata* meta = stmt->getOutputMetadata(&st);
    const unsigned n = meta->getCount(&st);
    std::vector<unsigned> type(n), offset(n), nullOffset(n), length(n);
    for (unsigned i = 0; i < n; ++i) {
        type[i] = meta->getType(&st, i) & ~1u;
        offset[i] = meta->getOffset(&st, i);
        nullOffset[i] = meta->getNullOffset(&st, i);
        length[i] = meta->getLength(&st, i);
    }
    std::vector<unsigned char> msg(meta->getMessageLength(&st));
    IResultSet* rs = stmt->openCursor(&st, tra, nullptr, nullptr, meta, 0);

    struct Row {
        std::vector<int64_t> numbers;
        std::vector<std::string> texts;
    };
    std::vector<Row> rows;
    char segment[32768];
    while (rs->fetchNext(&st, msg.data()) == IStatus::RESULT_OK) {
        Row row;
        row.numbers.reserve(n);
        row.texts.reserve(8);
        for (unsigned i = 0; i < n; ++i) {
            if (*reinterpret_cast<const short*>(&msg[nullOffset[i]]))
                continue;
            const unsigned char* p = &msg[offset[i]];
            switch (type[i]) {
            case SQL_VARYING: {
                const unsigned short len = *reinterpret_cast<const unsigned short*>(p);
                row.texts.emplace_back(reinterpret_cast<const char*>(p + 2), len);
                r.valueBytes += len;
                break;
            }
            case SQL_BLOB: {
                IBlob* blob = att->openBlob(&st, tra, reinterpret_cast<ISC_QUAD*>(const_cast<unsigned char*>(p)), 0,
                                            nullptr);
                std::string text;
                unsigned got = 0;
                for (;;) {
                    const int res = blob->getSegment(&st, sizeof segment, segment, &got);
                    if (res != IStatus::RESULT_OK && res != IStatus::RESULT_SEGMENT)
                        break;
                    text.append(segment, got);
                }
                blob->close(&st);
                r.valueBytes += text.size();
                row.texts.push_back(std::move(text));
                break;
            }
            case SQL_LONG:
            case SQL_TYPE_DATE:
                row.numbers.push_back(*reinterpret_cast<const int32_t*>(p));
                r.valueBytes += 4;
                break;
            default: { // INT64 (NUMERIC)
                int64_t v = 0;
                std::memcpy(&v, p, std::min<size_t>(length[i], 8));
                row.numbers.push_back(v);
                r.valueBytes += 8;
                break;
            }
            }
        }
        rows.push_back(std::move(row));
    }
    rs->close(&st);
    stmt->free(&st);
    meta->release();
    tra->commit(&st);
    r.seconds = secondsSince(t0);
    r.rows = rows.size();
    att->detach(&st);
    return r;
}

// fbx's own fetch of the same rows, values kept: what of the open is the
// database layer's.
double fetchWithFbx(fbx::Attachment& db)
{
    const auto t0 = Clock::now();
    fbx::Transaction tx = db.startTransaction();
    fbx::Statement st(tx, kListSelect);
    st.execute(tx);
    std::vector<std::vector<fbx::Value>> rows;
    while (st.fetch()) {
        std::vector<fbx::Value> row(st.columnCount());
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = st.get(i);
        rows.push_back(std::move(row));
    }
    tx.commit();
    return secondsSince(t0);
}

void benchContractsList(orvo::Connection& conn, const std::string& path, int rows)
{
    fillContracts(conn.attachment(), rows);
    fetchWithOoApi(path); // warm the engine's cache
    const Plain plain = fetchWithOoApi(path);
    const double fbxOnly = fetchWithFbx(conn.attachment());

    orvo::Query q;
    q.connection = &conn;
    q.setSQL(kListSelect);
    orvo::Provider p;
    p.dataSet = &q;
    orvo::ClientDataSet cds;
    cds.provider = &p;
    const size_t before = heapInUse();
    const auto t0 = Clock::now();
    cds.open();
    const double seconds = secondsSince(t0);
    const size_t held = heapInUse() - before;

    std::printf("1. Contracts list: %d rows, %d columns, a %zu-character text blob per row\n\n", cds.recordCount(),
                cds.fieldCount(), objectText(0).size());
    std::printf("%-52s %9.3f s   (%zu rows)\n", "OO API: plain fetch of every row and blob", plain.seconds, plain.rows);
    std::printf("%-52s %9.3f s\n", "fbx: fetch of every row and blob", fbxOnly);
    std::printf("%-52s %9.3f s\n", "client dataset: open", seconds);
    verdict("open beside the plain fetch", seconds / plain.seconds, 2.0);
    std::printf("%-52s %9.1f MB\n", "the fetched values' own bytes", plain.valueBytes / 1e6);
    std::printf("%-52s %9.1f MB\n", "client dataset: memory held", held / 1e6);
    verdict("memory beside the values' own bytes", double(held) / double(plain.valueBytes), 2.0);
    std::printf("\n");
}

// ---------------------------------------------------------------- documents

const char* kDocuments = "CREATE TABLE BENCH_DOCS (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(60), "
                         "ARQUIVO BLOB SUB_TYPE BINARY)";

// As the document screens add one: the file's bytes into a new row of a
// chain that selects no row, post, apply in a transaction, commit.
void addDocument(orvo::Connection& conn, int id, const QString& file)
{
    orvo::Query q;
    q.connection = &conn;
    q.setSQL("SELECT * FROM BENCH_DOCS WHERE ID = -1");
    orvo::Provider p;
    p.dataSet = &q;
    p.keyFields = "ID";
    orvo::ClientDataSet cds;
    cds.provider = &p;
    cds.open();
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read the document file");
        const QByteArray bytes = f.readAll();
        cds.append();
        cds.fieldByName("ID").setValue(id);
        cds.fieldByName("NOME").setValue("documento.pdf");
        cds.fieldByName("ARQUIVO").setValue(bytes);
        cds.post();
    }
    conn.startTransaction();
    cds.applyUpdates(-1);
    conn.commit();
}

void benchDocumentAdd(orvo::Connection& conn, const fs::path& folder)
{
    conn.attachment().execute(kDocuments);
    const size_t size = 20u * 1024 * 1024;
    const QString file = QString::fromStdString((folder / "documento.pdf").string());
    {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i)
            bytes[i] = char((i * 2654435761u) >> 13);
        std::ofstream(file.toStdString(), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    addDocument(conn, 1, file); // warm the engine's cache and the statement paths
    malloc_trim(0);
    const size_t base = procStatus("VmRSS");
    resetPeak();
    addDocument(conn, 2, file);
    const size_t peak = procStatus("VmHWM");
    const double rise = peak > base ? double(peak - base) : 0.0;

    std::printf("2. Adding a %zu MB document (read, new row, post, apply, commit)\n\n", size >> 20);
    std::printf("%-52s %9.1f MB\n", "peak memory rise of the process", rise / 1e6);
    verdict("rise beside the file", rise / double(size), 2.0);
    std::printf("\n");
}

double editTexts(orvo::Connection& conn, const char* select, size_t* heapRise)
{
    orvo::Query q;
    q.connection = &conn;
    q.setSQL(select);
    orvo::Provider p;
    p.dataSet = &q;
    p.keyFields = "ID";
    orvo::ClientDataSet cds;
    cds.provider = &p;
    cds.open();
    malloc_trim(0);
    const size_t before = heapInUse();
    size_t top = before;
    const auto t0 = Clock::now();
    for (cds.first(); !cds.eof(); cds.next()) {
        cds.edit();
        cds.fieldByName("NOME").setValue("documento revisado " + QString::number(cds.recNo()) + ".pdf");
        cds.post();
        top = std::max(top, heapInUse());
    }
    conn.startTransaction();
    cds.applyUpdates(-1);
    conn.commit();
    top = std::max(top, heapInUse());
    *heapRise = top - before;
    return secondsSince(t0);
}

void benchEditsBesideDocuments(orvo::Connection& conn, const fs::path& folder)
{
    constexpr int kRows = 20;
    conn.attachment().execute("DELETE FROM BENCH_DOCS");
    {
        const std::string doc(5u * 1024 * 1024, 'd');
        fbx::Transaction tx = conn.attachment().startTransaction();
        fbx::Statement st(tx, "INSERT INTO BENCH_DOCS (ID, NOME, ARQUIVO) VALUES (?, ?, ?)");
        for (int i = 0; i < kRows; ++i) {
            st.set(0, i);
            st.set(1, std::string("documento.pdf"));
            st.set(2, fbx::Bytes{doc});
            st.execute(tx);
        }
        tx.commit();
    }
    (void)folder;
    size_t withRise = 0, withoutRise = 0;
    const double without = editTexts(conn, "SELECT ID, NOME FROM BENCH_DOCS", &withoutRise);
    const double with = editTexts(conn, "SELECT ID, NOME, ARQUIVO FROM BENCH_DOCS", &withRise);

    std::printf("3. A text edit and the apply on %d rows, beside their 5 MB documents\n\n", kRows);
    std::printf("%-52s %9.3f s   heap rise %7.2f MB\n", "rows without their documents", without, withoutRise / 1e6);
    std::printf("%-52s %9.3f s   heap rise %7.2f MB\n", "rows holding their documents (100 MB)", with, withRise / 1e6);
    std::printf("%-52s %9.2f MB   (a copy of one document: 5.24 MB)\n", "heap rise the documents add", (double(withRise) - double(withoutRise)) / 1e6);
    std::printf("\n");
}

// ---------------------------------------------------------------- inserts

const char* kInserts = "CREATE TABLE BENCH_DS (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(60), "
                       "VALOR NUMERIC(15,2), CRIADO TIMESTAMP)";
const fbx::Timestamp kWhen{{2024, 5, 17}, {10, 30, 0, 0}};

std::string rowName(int i)
{
    return "Contrato nº " + std::to_string(i);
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

void benchInserts(orvo::Connection& conn, int rows)
{
    conn.attachment().execute(kInserts);
    insertWithFbx(conn.attachment(), 10'000'000, 200); // warm up
    insertWithProvider(conn, 20'000'000, 200);
    const double fbxInsert = insertWithFbx(conn.attachment(), 0, rows);
    const double providerInsert = insertWithProvider(conn, 1'000'000, rows);
    std::printf("4. %d inserted rows applied\n\n", rows);
    std::printf("%-52s %9.3f s\n", "fbx: prepared insert, one transaction", fbxInsert);
    std::printf("%-52s %9.3f s\n", "provider: apply of the inserted rows", providerInsert);
    verdict("apply beside the prepared insert", providerInsert / fbxInsert, 1.5);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int listRows = argc > 1 ? std::atoi(argv[1]) : 50000;
    const int insertRows = argc > 2 ? std::atoi(argv[2]) : 10000;
    const fs::path folder = argc > 3 ? fs::path(argv[3]) : fs::temp_directory_path() / "quorvane-bench-dataset";
    fs::remove_all(folder);
    fs::create_directories(folder / "lock");
    setenv("FIREBIRD_LOCK", (folder / "lock").c_str(), 0);
    const std::string path = (folder / "bench.fdb").string();

    {
        fbx::Attachment db = fbx::Attachment::create({path, "SYSDBA"});
        db.execute(kContracts);
        db.detach();
    }
    orvo::Connection conn;
    conn.setParam("Database", QString::fromStdString(path));
    conn.setParam("User_Name", "SYSDBA");
    conn.connect();

    std::printf("Dataset engine beside the Firebird OO API (embedded)\n\n");
    benchContractsList(conn, path, listRows);
    benchDocumentAdd(conn, folder);
    benchEditsBesideDocuments(conn, folder);
    benchInserts(conn, insertRows);

    conn.disconnect();
    fs::remove_all(folder);
    return 0;
}
