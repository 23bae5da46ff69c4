// bench_fbx: fbx beside the engine's own speed and isql-fb, on one embedded
// database.
//
//   bench_fbx [rows] [blob-megabytes] [folder]
//
// Inserts rows through one prepared statement in one transaction, the same
// rows by one EXECUTE BLOCK loop inside the engine and by isql-fb running a
// script of single INSERTs; then writes and reads a blob beside a plain copy
// of the same bytes to a file; then reads a list of rows that each hold a
// text blob of about 530 characters (shaped like the contracts list) through
// fbx and through a plain OO API fetch that keeps the same values.
#include "BenchComum.h"
#include "OoApiBench.h"
#include "db/cp1252.h"
#include "db/fbx.h"

#include <firebird/Interface.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

// Passed on to posix_spawn, so isql-fb inherits the FIREBIRD_LOCK value that main puts in the
// environment.
extern char** environ;

namespace {

using bench::Clock;
using bench::secondsSince;

namespace fs = std::filesystem;

// Shared by the insert rounds and the list rounds. With 5, fbx runs ahead of its rival in rounds
// 0, 2 and 4 and after it in 1 and 3. The printed heading spells out "best of 5" itself, so change
// both together.
constexpr int kRounds = 5;
// One column list for the four insert tables, so the contenders store the same row shape.
// NUMERIC(15,2) is held as a 64-bit integer counting hundredths, which is what the raw API loop
// writes.
const char* kColumns = "(ID INTEGER, NOME VARCHAR(60), VALOR NUMERIC(15,2), CRIADO TIMESTAMP)";

std::string rowName(int i)
{
    return "Licitação nº " + std::to_string(i);
}

// The clock covers starting the transaction, preparing, the inserts and the commit, the same span
// as in insertWithRawApi.
double insertWithFbx(fbx::Attachment& db, int rows)
{
    const auto t0 = Clock::now();
    fbx::Transaction tx = db.startTransaction();
    fbx::Statement st(tx, "INSERT INTO BENCH_FBX (ID, NOME, VALOR, CRIADO) "
                          "VALUES (:ID, :NOME, :VALOR, :CRIADO)");
    const fbx::Timestamp when{{2024, 5, 17}, {10, 30, 0, 0}};
    for (int i = 0; i < rows; ++i) {
        st.set("ID", i);
        st.set("NOME", rowName(i));
        // The value is an integer and a power of ten: i = 3 gives 375 and -2, that is 3.75, equal
        // to the :I * 1.25 of the EXECUTE BLOCK. Widening i before the multiplication keeps large
        // row counts from overflowing int.
        st.set("VALOR", fbx::Decimal{int64_t(i) * 125, -2});
        st.set("CRIADO", when);
        st.execute(tx);
    }
    tx.commit();
    return secondsSince(t0);
}

// The same inserts straight on the OO API (the floor for any layer): its own
// attachment, the described message, no conversions beyond the text codec.
double insertWithRawApi(const std::string& path, int rows)
{
    using namespace Firebird;
    IMaster* master = fb_get_master_interface();
    ThrowStatusWrapper st(master->getStatus());
    IAttachment* att = bench::attachPlain(master, st, path);
    const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                                 isc_tpb_rec_version, isc_tpb_wait};
    // Started after the attachment is made, because the fbx side is also handed an open one.
    const auto t0 = Clock::now();
    ITransaction* tra = att->startTransaction(&st, sizeof tpb, tpb);
    const char* sql = "INSERT INTO BENCH_RAW (ID, NOME, VALOR, CRIADO) VALUES (?, ?, ?, ?)";
    // Length 0 tells prepare that the SQL ends at its null character, and 3 is the SQL dialect.
    // Prefetching brings the metadata along with the prepare, ready for the getInputMetadata call
    // below.
    IStatement* stmt = att->prepare(&st, tra, 0, sql, 3, IStatement::PREPARE_PREFETCH_METADATA);
    IMessageMetadata* meta = stmt->getInputMetadata(&st);
    std::vector<unsigned char> buf(meta->getMessageLength(&st) + 8);
    unsigned char* m = buf.data();
    ISC_TIMESTAMP when;
    when.timestamp_date = master->getUtilInterface()->encodeDate(2024, 5, 17);
    when.timestamp_time = master->getUtilInterface()->encodeTime(10, 30, 0, 0);
    // A null indicator is a two-byte integer where 0 means "has a value". The loop rewrites just
    // the values, so setting the indicators once serves all rows.
    for (unsigned k = 0; k < 4; ++k)
        std::memset(m + meta->getNullOffset(&st, k), 0, 2);
    for (int i = 0; i < rows; ++i) {
        const int32_t id = i;
        const int64_t valor = int64_t(i) * 125;
        // A VARCHAR travels as a two-byte length followed by its bytes, and the length must count
        // the converted text: "Licitação nº 7" is 17 bytes in UTF-8 but 14 in cp1252. The name has
        // to fit the described column, as the copy below is bounded by the text's own length.
        const std::string win = cp1252::fromUtf8(rowName(i));
        std::memcpy(m + meta->getOffset(&st, 0), &id, 4);
        const uint16_t len = uint16_t(win.size());
        std::memcpy(m + meta->getOffset(&st, 1), &len, 2);
        std::memcpy(m + meta->getOffset(&st, 1) + 2, win.data(), len);
        // The unscaled integer goes in as it is; the scale of -2 belongs to the column's
        // description, so 375 is read as 3.75.
        std::memcpy(m + meta->getOffset(&st, 2), &valor, 8);
        std::memcpy(m + meta->getOffset(&st, 3), &when, sizeof when);
        stmt->execute(&st, tra, meta, m, nullptr, nullptr);
    }
    tra->commit(&st);
    const double s = secondsSince(t0);
    // The metadata is reference counted and needs its own release. The transaction, statement and
    // attachment are given up by commit, free and detach, in that order, since the first two live
    // inside the attachment.
    meta->release();
    stmt->free(&st);
    att->detach(&st);
    return s;
}

// The row count is spliced into the text and the loop runs in the engine, so one call from the
// client inserts the whole table. This time is the divisor of the fbx and raw API ratios.
double insertWithExecuteBlock(fbx::Attachment& db, int rows)
{
    const auto t0 = Clock::now();
    db.execute("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < " + std::to_string(rows)
               + ") DO BEGIN INSERT INTO BENCH_EB (ID, NOME, VALOR, CRIADO) VALUES (:I, "
                 "'Licitação nº ' || :I, :I * 1.25, TIMESTAMP '2024-05-17 10:30:00'); "
                 "I = I + 1; END END");
    return secondsSince(t0);
}

// Writes the rows as UTF-8 literals, matching the -ch UTF8 given to isql-fb. For i = 3 the value
// is printed from 375 and -2. The stream closes on return, so the script is complete before
// isql-fb opens it.
std::string writeIsqlScript(const fs::path& dir, int rows)
{
    const fs::path file = dir / "inserts.sql";
    std::ofstream out(file);
    for (int i = 0; i < rows; ++i)
        out << "INSERT INTO BENCH_ISQL (ID, NOME, VALOR, CRIADO) VALUES (" << i << ", '"
            << rowName(i) << "', " << fbx::Decimal{int64_t(i) * 125, -2}.toString()
            << ", TIMESTAMP '2024-05-17 10:30:00');\n";
    out << "COMMIT;\n";
    return file.string();
}

// Runs isql-fb on the (detached) embedded file; returns seconds, or -1.
double insertWithIsql(const std::string& database, const std::string& script, const fs::path& dir)
{
    const std::string log = (dir / "isql.log").string();
    // With -b isql-fb stops at the first error and exits with a failure status, which the check
    // after waitpid relies on.
    std::vector<std::string> args = {"/usr/bin/isql-fb", "-q", "-b", "-ch", "UTF8", "-user", "SYSDBA",
                                     "-i", script, database};
    std::vector<char*> argv;
    // These pointers lead into the strings of args, so args must stay alive and unchanged until
    // the spawn.
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Order matters: standard output is sent to the log first, then standard error is made a copy
    // of it. The other way round, errors would go to the parent's standard output.
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    const auto t0 = Clock::now();
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0)
        return -1;
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    // The time runs until the process ends, so it also holds program start, attaching and parsing
    // the script.
    waitpid(pid, &status, 0);
    const double s = secondsSince(t0);
    // An end by signal counts as a failure as well as a non-zero exit code. The -1 makes main
    // print "failed" and miss the isql-fb target.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "isql-fb failed, see %s\n", log.c_str());
        return -1;
    }
    return s;
}

struct BlobTimes {
    double write = 0, read = 0, rawWrite = 0, rawRead = 0;
    bool identical = false;
};

BlobTimes blobRoundTrip(fbx::Attachment& db, const std::string& data, const fs::path& dir)
{
    BlobTimes t;
    // Piece size for the four transfers: 1 MiB, so the default 50 MB blob moves in 50 pieces. A
    // shorter last piece is handled by substr and std::min.
    constexpr size_t kChunk = 1 << 20;
    auto t0 = Clock::now();
    {
        fbx::Transaction tx = db.startTransaction();
        fbx::BlobWriter w(tx);
        for (size_t at = 0; at < data.size(); at += kChunk)
            w.write(std::string_view(data).substr(at, kChunk));
        // Closing the writer yields the blob's id. A new blob belongs to its transaction until a
        // row refers to it, so the insert must use the same transaction, before the commit.
        tx.execute("INSERT INTO BENCH_BLOB (ID, DADOS) VALUES (1, ?)", {w.close()});
        tx.commit();
    }
    t.write = secondsSince(t0);

    t0 = Clock::now();
    std::string back;
    {
        fbx::Transaction tx = db.startTransaction();
        fbx::Statement st(tx, "SELECT DADOS FROM BENCH_BLOB WHERE ID = 1");
        // Makes the fetch deliver the blob's id in place of its contents, so that the BlobReader
        // below does the reading that is being timed.
        st.setBlobMode(fbx::BlobMode::Reference);
        st.execute(tx);
        st.fetch();
        fbx::BlobReader r(tx, st.get(0).as<fbx::BlobId>());
        back.reserve(data.size());
        std::string piece;
        while (r.read(piece, kChunk))
            back += piece;
        r.close();
        st.close();
        tx.commit();
    }
    t.read = secondsSince(t0);
    // Compared after the clock has been read, so the check adds nothing to the read time.
    t.identical = back == data;

    const std::string file = (dir / "raw.bin").string();
    t0 = Clock::now();
    {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The fsync after this loop is inside the timed span, so the plain copy also pays for
        // reaching the disk and not just the page cache.
        for (size_t at = 0; at < data.size(); at += kChunk)
            if (::write(fd, data.data() + at, std::min(kChunk, data.size() - at)) < 0)
                break;
        ::fsync(fd);
        ::close(fd);
    }
    t.rawWrite = secondsSince(t0);
    t0 = Clock::now();
    {
        std::string raw(data.size(), '\0');
        const int fd = ::open(file.c_str(), O_RDONLY);
        size_t got = 0;
        // A read may return fewer bytes than asked, so the loop advances by what arrived and stops
        // at end of file or on an error.
        while (got < raw.size()) {
            const ssize_t n = ::read(fd, raw.data() + got, std::min(kChunk, raw.size() - got));
            if (n <= 0)
                break;
            got += size_t(n);
        }
        ::close(fd);
    }
    t.rawRead = secondsSince(t0);
    return t;
}

// ---------------------------------------------------------------- a list with text blobs

std::string objectText(int i)
{
    std::string s = "Contratação de serviços de manutenção nº " + std::to_string(i) + ": ";
    // size() counts UTF-8 bytes, in which an accented letter takes two. The loop runs up to or
    // past 530 and the cut below brings each text to exactly 530 bytes.
    while (s.size() < 530)
        s += "fornecimento de peças e mão de obra; ";
    return s.substr(0, 530);
}

void fillList(fbx::Attachment& db, int rows)
{
    db.execute("CREATE TABLE BENCH_LIST (ID INTEGER, NOME VARCHAR(60), VALOR NUMERIC(15,2), "
               "OBJETO BLOB SUB_TYPE 1)");
    fbx::Transaction tx = db.startTransaction();
    // Without a column list the parameters follow the order of the CREATE TABLE above, so a column
    // added or moved there shifts these positions.
    fbx::Statement st(tx, "INSERT INTO BENCH_LIST VALUES (?, ?, ?, ?)");
    for (int i = 0; i < rows; ++i) {
        st.set(0, i);
        st.set(1, rowName(i));
        st.set(2, fbx::Decimal{int64_t(i) * 125, -2});
        st.set(3, objectText(i));
        st.execute(tx);
    }
    tx.commit();
}

// Both readers use this text and pick columns by position: 1 and 3 are the texts whose bytes they
// total.
const char* kListSql = "SELECT ID, NOME, VALOR, OBJETO FROM BENCH_LIST";

// The list through fbx, every value kept as the dataset engine keeps it.
double listWithFbx(fbx::Attachment& db, size_t& bytes)
{
    const auto t0 = Clock::now();
    std::vector<std::vector<fbx::Value>> rows;
    fbx::Statement st(db, kListSql);
    st.execute();
    while (st.fetch()) {
        std::vector<fbx::Value> row;
        row.reserve(4);
        for (size_t c = 0; c < 4; ++c)
            row.push_back(st.get(c));
        rows.push_back(std::move(row));
    }
    // Read before the byte count below, which serves the comparison in main and is no part of the
    // fetch.
    const double s = secondsSince(t0);
    bytes = 0;
    for (const auto& r : rows)
        bytes += r[1].as<std::string>().size() + r[3].as<std::string>().size();
    return s;
}

// The same rows straight on the OO API: one attachment, the described
// message, each blob read whole, texts decoded from cp1252 as fbx does.
double listWithRawApi(const std::string& path, size_t& bytes)
{
    using namespace Firebird;
    IMaster* master = fb_get_master_interface();
    ThrowStatusWrapper st(master->getStatus());
    IAttachment* att = bench::attachPlain(master, st, path);
    const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                                 isc_tpb_rec_version, isc_tpb_wait};
    struct Row { int32_t id; std::string nome; int64_t valor; std::string objeto; };
    const auto t0 = Clock::now();
    std::vector<Row> rows;
    ITransaction* tra = att->startTransaction(&st, sizeof tpb, tpb);
    IStatement* stmt = att->prepare(&st, tra, 0, kListSql, 3, IStatement::PREPARE_PREFETCH_METADATA);
    IMessageMetadata* meta = stmt->getOutputMetadata(&st);
    std::vector<unsigned char> buf(meta->getMessageLength(&st) + 8);
    unsigned char* m = buf.data();
    // Looked up once, since the layout is the same for the whole result set and the loop then
    // needs no metadata calls.
    const unsigned off[4] = {meta->getOffset(&st, 0), meta->getOffset(&st, 1), meta->getOffset(&st, 2),
                             meta->getOffset(&st, 3)};
    IResultSet* rs = stmt->openCursor(&st, tra, nullptr, nullptr, meta, 0);
    std::string blob;
    char segment[16384];
    // Each fetch overwrites the same message buffer, so a row's values are copied out before the
    // next call. Null indicators are not consulted because fillList gives all four columns a
    // value.
    while (rs->fetchNext(&st, m) == IStatus::RESULT_OK) {
        Row r;
        std::memcpy(&r.id, m + off[0], 4);
        uint16_t len;
        std::memcpy(&len, m + off[1], 2);
        r.nome = cp1252::toUtf8(std::string_view(reinterpret_cast<char*>(m + off[1] + 2), len));
        std::memcpy(&r.valor, m + off[2], 8);
        // For a blob column the message holds just an eight-byte id; the contents come from
        // opening that id in the same transaction.
        ISC_QUAD id;
        std::memcpy(&id, m + off[3], sizeof id);
        IBlob* b = att->openBlob(&st, tra, &id, 0, nullptr);
        blob.clear();
        unsigned n = 0;
        // A segment longer than the buffer comes back in parts under a different result code,
        // still with n valid bytes. Testing for RESULT_NO_DATA alone keeps those parts, where
        // testing for RESULT_OK would cut the text short.
        for (int rc; (rc = b->getSegment(&st, sizeof segment, segment, &n)) != IStatus::RESULT_NO_DATA;)
            blob.append(segment, n);
        b->close(&st);
        r.objeto = cp1252::toUtf8(blob);
        rows.push_back(std::move(r));
    }
    rs->close(&st);
    tra->commit(&st);
    const double s = secondsSince(t0);
    bytes = 0;
    for (const auto& r : rows)
        bytes += r.nome.size() + r.objeto.size();
    meta->release();
    stmt->free(&st);
    att->detach(&st);
    return s;
}

void rowLine(const char* what, double seconds, int rows, const std::string& note)
{
    std::printf("  %-34s %9.3f s %12.0f rows/s   %s\n", what, seconds,
                seconds > 0 ? rows / seconds : 0.0, note.c_str());
}

void blobLine(const char* what, double seconds, double mb, const std::string& note)
{
    std::printf("  %-34s %9.3f s %12.1f MB/s     %s\n", what, seconds, seconds > 0 ? mb / seconds : 0.0,
                note.c_str());
}

// Formats a divided by b, so above 1 means a was slower: 0.03 s against 0.02 s gives "1.50x". A
// zero divisor prints 0.00x.
std::string ratio(double a, double b, const char* of)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "%.2fx %s", b > 0 ? a / b : 0.0, of);
    return buf;
}

} // namespace

int main(int argc, char** argv)
{
    const int rows = argc > 1 ? std::atoi(argv[1]) : 10000;
    // The list never has fewer than 20000 rows: the default 10000 is raised to that, while 50000
    // stays as given.
    const int listRows = std::max(rows, 20000);
    const int blobMb = argc > 2 ? std::atoi(argv[2]) : 50;
    fs::path dir;
    if (argc > 3) {
        dir = argv[3];
        fs::create_directories(dir);
    } else {
        // mkdtemp replaces the X characters in place, hence the writable string, and creates the
        // folder.
        std::string pattern = (fs::temp_directory_path() / "bench_fbx-XXXXXX").string();
        dir = mkdtemp(pattern.data());
    }
    // Must come before the first database call, as the engine takes its lock folder from the
    // environment when it starts. A value set by the caller is kept.
    if (!std::getenv("FIREBIRD_LOCK")) {
        fs::create_directories(dir / "lock");
        setenv("FIREBIRD_LOCK", (dir / "lock").c_str(), 1);
    }
    const std::string path = (dir / "bench.fdb").string();
    fs::remove(path);

    fbx::ConnectParams p;
    p.database = path;
    p.user = "SYSDBA";
    fbx::Attachment db = fbx::Attachment::create(p);
    db.execute("CREATE TABLE BENCH_BLOB (ID INTEGER, DADOS BLOB SUB_TYPE 0)");

    // Best of a few rounds on fresh tables: single runs of a few tens of
    // milliseconds are at the mercy of whatever else the machine does.
    double fbxSeconds = 1e9, blockSeconds = 1e9, rawSeconds = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        // The tables exist from the second round on, so the first skips the drop. BENCH_ISQL is
        // filled once, after the rounds.
        for (const char* t : {"BENCH_FBX", "BENCH_EB", "BENCH_ISQL", "BENCH_RAW"}) {
            if (round > 0)
                db.execute(std::string("DROP TABLE ") + t);
            db.execute(std::string("CREATE TABLE ") + t + " " + kColumns);
        }
        // Interleaved, each side first in turn.
        if (round % 2 == 0)
            fbxSeconds = std::min(fbxSeconds, insertWithFbx(db, rows));
        // Even rounds run fbx, block, raw API; odd rounds run block, fbx, raw API.
        blockSeconds = std::min(blockSeconds, insertWithExecuteBlock(db, rows));
        if (round % 2 == 1)
            fbxSeconds = std::min(fbxSeconds, insertWithFbx(db, rows));
        rawSeconds = std::min(rawSeconds, insertWithRawApi(path, rows));
    }

    std::string data(size_t(blobMb) << 20, '\0');
    // The fixed seed gives the same bytes on each run, so blob times compare between runs.
    std::mt19937 gen(42);
    for (auto& c : data)
        c = char(gen() & 0xFF);
    const BlobTimes blob = blobRoundTrip(db, data, dir);
    fillList(db, listRows);
    double listFbx = 1e9, listRaw = 1e9;
    size_t fbxBytes = 0, rawBytes = 0;
    for (int round = 0; round < kRounds; ++round) {
        if (round % 2 == 0)
            listFbx = std::min(listFbx, listWithFbx(db, fbxBytes));
        listRaw = std::min(listRaw, listWithRawApi(path, rawBytes));
        if (round % 2 == 1)
            listFbx = std::min(listFbx, listWithFbx(db, fbxBytes));
    }
    // Asked for while the attachment is still open; the report is printed after the detach.
    const std::string version = db.info().serverVersion;
    db.detach(); // embedded SuperServer: one process per file

    // The script is written while the arguments are evaluated, before the clock inside
    // insertWithIsql starts.
    const double isqlSeconds = insertWithIsql(path, writeIsqlScript(dir, rows), dir);

    std::printf("fbx benchmark: %d rows, %d MB blob, %s, client %s\n  database %s\n\n", rows, blobMb,
                version.c_str(), fbx::clientVersion().c_str(), path.c_str());
    std::printf("  %-34s %11s %18s   %s\n", "inserts (best of 5; isql-fb once)", "time", "rate", "ratio");
    rowLine("fbx prepared statement, 1 tx", fbxSeconds, rows, ratio(fbxSeconds, blockSeconds, "EXECUTE BLOCK"));
    rowLine("EXECUTE BLOCK loop (in engine)", blockSeconds, rows, "1.00x");
    rowLine("raw OO API loop (no fbx)", rawSeconds, rows, ratio(rawSeconds, blockSeconds, "EXECUTE BLOCK"));
    if (isqlSeconds > 0)
        rowLine("isql-fb script of INSERTs", isqlSeconds, rows, ratio(isqlSeconds, fbxSeconds, "fbx"));
    else
        std::printf("  %-34s failed\n", "isql-fb script of INSERTs");
    const double mb = blobMb;
    std::printf("\n  %-34s %11s %18s   %s\n", "blob", "time", "rate", "ratio");
    blobLine("fbx blob write (BlobWriter)", blob.write, mb, ratio(blob.write, blob.rawWrite, "raw write"));
    blobLine("raw file write + fsync", blob.rawWrite, mb, "");
    blobLine("fbx blob read (BlobReader)", blob.read, mb, ratio(blob.read, blob.rawRead, "raw read"));
    blobLine("raw file read", blob.rawRead, mb, "");
    std::printf("\n  %-34s %11s %18s   %s\n", "list with a 530-character text blob", "time", "rate", "ratio");
    rowLine("fbx fetch, blobs loaded", listFbx, listRows, ratio(listFbx, listRaw, "plain OO API"));
    rowLine("plain OO API fetch", listRaw, listRows, "1.00x");
    std::printf("\n");
    bench::Alvos alvos;
    alvos.noMaximo("fbx inserts beside EXECUTE BLOCK (best of each)", fbxSeconds / blockSeconds, 1.5);
    alvos.verdade("fbx inserts faster than isql-fb", isqlSeconds > 0 && fbxSeconds < isqlSeconds);
    alvos.verdade("blob read back identical", blob.identical);
    alvos.noMaximo("list beside the plain OO API fetch (best of each)", listFbx / listRaw, 1.5);
    // Compares the total text bytes of the last round. Both sides hold UTF-8 by then, so equal
    // texts give equal totals.
    alvos.verdade("list: the same values on both sides", fbxBytes == rawBytes);
    const int estado = alvos.resumo();
    // A temporary folder made here is deleted, while one named on the command line keeps its
    // database, script and log.
    if (argc <= 3)
        fs::remove_all(dir);
    return estado;
}
