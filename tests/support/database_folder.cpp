/*
 * Gives a test its own temporary folder of Firebird databases, one per year, and deletes it
 * afterwards. Paths are computed from the folder and the year alone, so createDatabase must have
 * run for a year before attach can open it. createDatabase turns its arguments into an ordered
 * list of steps and leaves the building to buildDatabase. DatabaseTest makes the folder in SetUp,
 * and its accessors dereference that pointer, so they work only after SetUp.
 */
#include "support/database_folder.h"

#include "support/template_cache.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace quorvane::test {

namespace {

bool keepTestDirs()
{
    const char* v = std::getenv("QUORVANE_KEEP_TEST_DIRS");
    return v && *v && std::string(v) != "0";
}

std::string makeTempFolder()
{
    std::string pattern = (fs::temp_directory_path() / "quorvane-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so after the call pattern holds the name of the folder
    // created.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("test database: cannot create a folder like " + pattern);
    return pattern;
}

std::vector<BuildStep> buildSteps(bool withDemo, BeforeDemo beforeDemo, std::string tag)
{
    // Resolved first, so a missing script fails before anything is built.
    std::vector<BuildStep> steps{{sqlScriptPath("suite.sql"), {}, {}},
                                 {sqlScriptPath("portal.sql"), {}, {}}};
    const std::string demo = withDemo ? sqlScriptPath("demo.sql") : std::string();
    // This step has no script, only the function and its tag, and must stand between portal.sql
    // and demo.sql.
    if (beforeDemo)
        steps.push_back({{}, std::move(beforeDemo), std::move(tag)});
    if (withDemo)
        steps.push_back({demo, {}, {}});
    return steps;
}

} // namespace

TestDatabaseFolder::TestDatabaseFolder() : path_(makeTempFolder()) {}

TestDatabaseFolder::~TestDatabaseFolder()
{
    if (keepTestDirs()) {
        std::cerr << "kept test folder " << path_ << "\n";
        return;
    }
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, ec);
}

std::string TestDatabaseFolder::yearFolder(int year) const
{
    return (fs::path(path_) / ("ARQ" + std::to_string(year))).string();
}

std::string TestDatabaseFolder::databasePath(int year) const
{
    return (fs::path(yearFolder(year)) / ("ORVO" + std::to_string(year) + ".FDB")).string();
}

fbx::ConnectParams TestDatabaseFolder::connectParams(int year) const
{
    return embeddedParams(databasePath(year));
}

fbx::Attachment TestDatabaseFolder::attach(int year) const
{
    return fbx::Attachment::attach(connectParams(year));
}

std::string TestDatabaseFolder::createDatabase(int year, bool withDemo, BeforeDemo beforeDemo,
                                               std::string beforeDemoTag)
{
    const std::string path = databasePath(year);
    buildDatabase(buildSteps(withDemo, std::move(beforeDemo), std::move(beforeDemoTag)), path);
    return path;
}

void DatabaseTest::SetUp()
{
    try {
        folder_ = std::make_unique<TestDatabaseFolder>();
        // The options are copied on each call, so the function is still there for the next year.
        for (int year : options_.years)
            folder_->createDatabase(year, options_.withDemo, options_.beforeDemo, options_.beforeDemoTag);
    } catch (const std::exception& e) {
        FAIL() << "cannot prepare the test databases: " << e.what();
    }
}

} // namespace quorvane::test
