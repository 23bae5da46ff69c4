/*
 * Gives a test a new folder and a new embedded database inside it. SetUp creates the database,
 * column and scalar query it, and TearDown detaches before the fixture's members are destroyed, so
 * the folder is removed only after the database is let go.
 */
#include "TempDb.h"

#include <cstdlib>
#include <stdexcept>

namespace fbxtest {

namespace fs = std::filesystem;

TempDir::TempDir()
{
    std::string pattern = (fs::temp_directory_path() / "fbxtest-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern holds the real name afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
}

TempDir::~TempDir()
{
    // The error_code overload reports a failed removal without throwing from the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void ensureFirebirdLock()
{
    static const bool done = [] {
        const char* set = std::getenv("FIREBIRD_LOCK");
        if (set && *set)
            return true;
        // One folder for every test process (as Firebird's own default is):
        // the engine keeps using it until exit, so it is never removed.
        const fs::path lock = fs::temp_directory_path() / "fbxtest-lock";
        fs::create_directories(lock);
        setenv("FIREBIRD_LOCK", lock.c_str(), 1);
        return true;
    }();
    (void)done;
}

fbx::ConnectParams embeddedParams(const std::string& path)
{
    ensureFirebirdLock();
    fbx::ConnectParams p;
    p.database = path;
    p.user = "SYSDBA";
    return p;
}

void DbTest::SetUp()
{
    path_ = dir_.file("test.fdb");
    db_ = fbx::Attachment::create(embeddedParams(path_));
}

void DbTest::TearDown()
{
    db_.detach();
}

std::vector<fbx::Value> DbTest::column(const std::string& sql, const std::vector<fbx::Value>& params)
{
    fbx::Statement st(db_, sql);
    // Parameters and result columns are numbered from 0.
    for (size_t i = 0; i < params.size(); ++i)
        st.set(i, params[i]);
    st.execute();
    std::vector<fbx::Value> out;
    while (st.fetch())
        out.push_back(st.get(0));
    return out;
}

fbx::Value DbTest::scalar(const std::string& sql, const std::vector<fbx::Value>& params)
{
    auto rows = column(sql, params);
    // No row is as much an error as several, so front() has a row to return.
    if (rows.size() != 1)
        throw std::runtime_error("expected one row from: " + sql);
    return rows.front();
}

} // namespace fbxtest
