#pragma once
// A small per-test database fixture: a fresh folder under /tmp holding a new
// embedded database.
#include "db/fbx.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fbxtest {

// A fresh folder removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Points FIREBIRD_LOCK at a writable folder (once per process) unless the
// caller set it.
void ensureFirebirdLock();

fbx::ConnectParams embeddedParams(const std::string& path);

class DbTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Rows of a one-column query as text, for short checks.
    std::vector<fbx::Value> column(const std::string& sql, const std::vector<fbx::Value>& params = {});
    fbx::Value scalar(const std::string& sql, const std::vector<fbx::Value>& params = {});

    TempDir dir_;
    std::string path_;
    fbx::Attachment db_;
};

} // namespace fbxtest
