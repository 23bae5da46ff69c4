/*
 * Builds test databases by running steps, SQL scripts or code, over an embedded attachment, and
 * keeps the result of the leading cacheable steps as a template file in a per-user temporary
 * folder. buildDatabase copies that template to the target and runs the remaining steps on the
 * copy. The template's name is a hash of what went into it, so an edited script leads to a new
 * file, not a stale one. Test processes share the folder without locks, relying on unique partial
 * names and a rename.
 */
#include "support/template_cache.h"

#include <QCryptographicHash>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace quorvane::test {

namespace {

// Bump when the way templates are built changes.
constexpr const char* kCacheFormat = "quorvane-test-template 1";

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("test database: cannot read the SQL script " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Code run between scripts lives in the test executable: a rebuilt binary
// must not reuse what an older one cached under the same tag.
std::string executableIdentity()
{
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return "unknown executable " + std::to_string(::getpid()); // never shared
    const auto size = fs::file_size(exe, ec);
    const auto time = fs::last_write_time(exe, ec).time_since_epoch().count();
    return exe.string() + " " + std::to_string(size) + " " + std::to_string(time);
}

// Each part is hashed with its length in front, so that moving text from one part to the next
// changes the key: "ab", "c" goes in as 2:ab1:c, but "a", "bc" as 1:a2:bc. Steps are added in
// order, so the same scripts in another order give another key.
std::string templateKey(const std::vector<BuildStep>& steps)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    auto add = [&](const std::string& part) {
        hash.addData(QByteArray::number(qulonglong(part.size())));
        hash.addData(QByteArray(":"));
        hash.addData(QByteArrayView(part.data(), qsizetype(part.size())));
    };
    add(kCacheFormat);
    add(fbx::clientVersion());
    for (const BuildStep& step : steps) {
        if (step.action) {
            add("code");
            add(step.tag);
            add(executableIdentity());
        } else {
            add("script");
            // Only the file name counts, not the folder: equal scripts read from two folders share
            // a template.
            add(fs::path(step.script).filename().string());
            add(readFile(step.script));
        }
    }
    return hash.result().toHex().left(40).toStdString();
}

std::string stepName(const BuildStep& step)
{
    return step.action ? "code before the next script (" + (step.tag.empty() ? "untagged" : step.tag) + ")"
                       : step.script;
}

void runSteps(fbx::Attachment& att, const std::vector<BuildStep>& steps)
{
    for (const BuildStep& step : steps) {
        try {
            if (step.action)
                step.action(att);
            else
                fbx::runScriptFile(att, step.script);
        } catch (const fbx::Error& e) {
            throw std::runtime_error("test database: " + stepName(step) + ": " + e.operation() + ": " +
                                     e.what());
        } catch (const std::exception& e) {
            throw std::runtime_error("test database: " + stepName(step) + ": " + e.what());
        }
    }
}

void buildFresh(const std::vector<BuildStep>& steps, const std::string& path)
{
    fbx::Attachment att;
    try {
        att = fbx::Attachment::create(embeddedParams(path));
    } catch (const std::exception& e) {
        throw std::runtime_error("test database: cannot create " + path + ": " + e.what());
    }
    runSteps(att, steps);
    att.detach();
}

// The process id tells processes apart, the counter calls within one, and the clock a later
// process that gets the same id.
std::string uniqueSuffix()
{
    static std::atomic<unsigned> counter{0};
    return std::to_string(::getpid()) + "-" + std::to_string(++counter) + "-" +
           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
}

// Old templates of edited scripts and leftovers of crashed builds.
void pruneCache(const fs::path& dir)
{
    const auto now = fs::file_time_type::clock::now();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const auto age = now - entry.last_write_time(ec);
        const bool partial = entry.path().filename().string().find(".tmp-") != std::string::npos;
        // Age runs from the last write and copying a template does not renew it, so even one in
        // regular use goes once a prune finds it over a week old. An entry whose time cannot be
        // read is left alone.
        if (!ec && age > (partial ? std::chrono::hours(24) : std::chrono::hours(24 * 7)))
            fs::remove(entry.path(), ec);
    }
}

std::string ensureTemplate(const std::vector<BuildStep>& steps)
{
    const fs::path dir = templateCacheDir();
    const fs::path path = dir / (templateKey(steps) + ".fdb");
    if (fs::exists(path))
        return path.string();
    pruneCache(dir);
    // Made in the cache folder itself, so the rename stays within one file system; pruneCache
    // knows leftovers by the .tmp- in the name.
    const fs::path partial = dir / (path.filename().string() + ".tmp-" + uniqueSuffix());
    try {
        buildFresh(steps, partial.string());
        fs::rename(partial, path); // atomic: a racing builder just replaces an equal file
    } catch (...) {
        std::error_code ec;
        fs::remove(partial, ec);
        throw;
    }
    return path.string();
}

void copyDatabase(const std::string& from, const std::string& to)
{
    std::error_code ec;
    fs::create_directories(fs::path(to).parent_path(), ec);
    // An existing target is an error under copy_options::none. A parent folder that could not be
    // created also shows up here, as a failed copy.
    if (!fs::copy_file(from, to, fs::copy_options::none, ec) || ec)
        throw std::runtime_error("test database: cannot copy " + from + " to " + to + ": " + ec.message());
}

} // namespace

std::string sqlDir()
{
    const char* env = std::getenv("QUORVANE_SQL_DIR");
    // An empty variable counts as unset; the fallback is the macro of the same name, fixed when
    // the tests are built.
    if (env && *env)
        return env;
    return QUORVANE_SQL_DIR;
}

std::string sqlScriptPath(const std::string& name)
{
    const fs::path path = fs::path(sqlDir()) / name;
    if (!fs::is_regular_file(path))
        throw std::runtime_error("test database: the SQL script " + path.string() +
                                 " is missing (QUORVANE_SQL_DIR=" + sqlDir() + ")");
    return path.string();
}

fbx::ConnectParams embeddedParams(const std::string& path)
{
    fbx::ConnectParams p;
    p.database = path;
    p.user = "SYSDBA"; // embedded: no password check, but the owner gets this name
    return p;
}

std::string templateCacheDir()
{
    const fs::path dir = fs::temp_directory_path() / ("quorvane-test-db-" + std::to_string(::getuid()));
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error("test database: cannot create the cache folder " + dir.string());
    // mkdir lets an existing entry pass, so its kind and owner are checked here. lstat does not
    // follow links: a symbolic link under this name is refused even when it leads to a folder of
    // this user.
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        throw std::runtime_error("test database: the cache folder " + dir.string() +
                                 " is not a folder of this user");
    return dir.string();
}

void buildDatabase(const std::vector<BuildStep>& steps, const std::string& target)
{
    if (fs::exists(target))
        throw std::runtime_error("test database: " + target + " already exists");
    size_t cached = 0;
    // Stops at the first step that is not cacheable, since later ones build on its result: with
    // yes, yes, no, yes, cached is 2 and the fourth step runs on the copy too. With 0 the template
    // is a database no step has touched.
    while (cached < steps.size() && steps[cached].cacheable())
        ++cached;
    const std::vector<BuildStep> head(steps.begin(), steps.begin() + long(cached));
    copyDatabase(ensureTemplate(head), target);
    if (cached == steps.size())
        return;
    const std::vector<BuildStep> rest(steps.begin() + long(cached), steps.end());
    try {
        fbx::Attachment att = fbx::Attachment::attach(embeddedParams(target));
        runSteps(att, rest);
        att.detach();
    } catch (...) {
        std::error_code ec;
        fs::remove(target, ec); // no half-built database for the test
        throw;
    }
}

} // namespace quorvane::test
