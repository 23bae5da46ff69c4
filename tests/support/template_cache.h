#pragma once
// Test databases are built from the project's SQL scripts once, kept as
// template files in a per-user cache folder under the system temp folder, and
// handed to each test as a plain file copy (much faster than running the DDL).
//
// A template is named by a hash of what built it (the scripts' contents, and
// for code run between scripts its tag plus the test executable's identity),
// so an edited script or a rebuilt test binary never sees a stale template.
// Templates are built under a temporary name and renamed into place, so
// parallel test processes never copy a half-built file.
#include "db/fbx.h"

#include <functional>
#include <string>
#include <vector>

namespace quorvane::test {

// Folder of the SQL scripts: $QUORVANE_SQL_DIR when set, else the one the
// build was configured with.
std::string sqlDir();
// Full path of a script in sqlDir(); throws std::runtime_error naming the
// file when it does not exist.
std::string sqlScriptPath(const std::string& name);

// Embedded connection parameters for a local database file.
fbx::ConnectParams embeddedParams(const std::string& path);

// One step of building a database: an SQL script, or code run on the
// attachment. Code is cached only under a non-empty tag, which must change
// whenever the code does (within one test executable).
struct BuildStep {
    std::string script; // full path of an SQL script
    std::function<void(fbx::Attachment&)> action;
    std::string tag;

    bool cacheable() const { return action == nullptr || !tag.empty(); }
};

// Makes `target` (a file that must not exist yet) a detached database built
// by `steps`: a copy of the cached template, built first when missing. Steps
// that cannot be cached run on the copy. Throws std::runtime_error naming the
// failing step (and Firebird's message).
void buildDatabase(const std::vector<BuildStep>& steps, const std::string& target);

// The cache folder (created with mode 700 when missing).
std::string templateCacheDir();

} // namespace quorvane::test
