#pragma once
// Test databases laid out like the program's data folder:
//
//   <folder>/ARQ2025/ORVO2025.FDB
//   <folder>/ARQ2024/ORVO2024.FDB   (addYear(2024))
//
// Each database is built from db/suite.sql then db/portal.sql (and, when
// asked, db/demo.sql after an optional step of the caller's), copied from a
// per-user template cache (see template_cache.h), and left detached.
//
// Embedded access (the default here) opens a file inside the test process.
// Firebird's SuperServer lets only one process open a file at a time: a file
// that a test hands to the loopback server (see loopback_firebird.h) must be
// used only through the server while the server has it open; do not attach
// it embedded at the same time.
#include "db/fbx.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quorvane::test {

constexpr int kDefaultYear = 2025;

// Runs between portal.sql and demo.sql (the entity register adds its columns
// there). See BuildStep for the tag.
using BeforeDemo = std::function<void(fbx::Attachment&)>;

// A fresh folder under the system temp folder, removed with everything in it
// on destruction unless QUORVANE_KEEP_TEST_DIRS is set (then its path is
// printed on stderr).
class TestDatabaseFolder {
public:
    TestDatabaseFolder(); // an empty folder; throws std::runtime_error
    ~TestDatabaseFolder();
    TestDatabaseFolder(const TestDatabaseFolder&) = delete;
    TestDatabaseFolder& operator=(const TestDatabaseFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string yearFolder(int year = kDefaultYear) const;   // <folder>/ARQ<year>
    std::string databasePath(int year = kDefaultYear) const; // <folder>/ARQ<year>/ORVO<year>.FDB
    // Embedded parameters (user SYSDBA, WIN1252) for a year's database.
    fbx::ConnectParams connectParams(int year = kDefaultYear) const;
    fbx::Attachment attach(int year = kDefaultYear) const;

    // Creates the year's database from the scripts and returns its path.
    // beforeDemo runs after portal.sql (whether or not demo.sql follows); its
    // result is cached only under a non-empty beforeDemoTag, which must name
    // what the code does. Throws std::runtime_error naming a missing script
    // or the failing step.
    std::string createDatabase(int year = kDefaultYear, bool withDemo = false,
                               BeforeDemo beforeDemo = {}, std::string beforeDemoTag = {});
    // A further year's database, schema only.
    std::string addYear(int year) { return createDatabase(year); }

private:
    std::string path_;
};

struct DatabaseOptions {
    std::vector<int> years{kDefaultYear};
    bool withDemo = false;
    BeforeDemo beforeDemo;
    std::string beforeDemoTag;
};

// Fixture: a TestDatabaseFolder with the option's databases, made in SetUp
// (a failure there stops the test with the reason). A subclass that overrides
// SetUp calls DatabaseTest::SetUp() first and returns on HasFatalFailure().
class DatabaseTest : public ::testing::Test {
protected:
    DatabaseTest() = default;
    explicit DatabaseTest(DatabaseOptions options) : options_(std::move(options)) {}

    void SetUp() override;

    TestDatabaseFolder& folder() { return *folder_; }
    std::string databasePath(int year = kDefaultYear) const { return folder_->databasePath(year); }
    fbx::ConnectParams connectParams(int year = kDefaultYear) const { return folder_->connectParams(year); }
    fbx::Attachment attach(int year = kDefaultYear) const { return folder_->attach(year); }
    std::string addYear(int year) { return folder_->addYear(year); }

private:
    DatabaseOptions options_;
    // Removed after the subclass's members (which may hold attachments).
    std::unique_ptr<TestDatabaseFolder> folder_;
};

} // namespace quorvane::test
