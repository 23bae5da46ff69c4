#pragma once
// The script runner that goes on after a failed statement (maintenance
// scripts report every failure at the end instead of stopping at the first).
// It splits scripts as splitScript does and skips the same lines runScript
// skips.
#include "db/fbx.h"

#include <string>
#include <string_view>
#include <vector>

namespace fbx {

struct ScriptFailure {
    int line = 0;        // where the statement starts
    std::string sql;
    std::string message; // Firebird's message lines, joined by "\n"
};

struct ScriptRunOptions {
    // Every statement runs in this transaction; the script's COMMIT and
    // ROLLBACK end it and start the next one in its place. The caller ends
    // the last one.
    Transaction* transaction = nullptr;
    // Without a transaction: true commits every statement by itself; false
    // runs the statements in a transaction of the runner's own that the
    // script's COMMIT and ROLLBACK end, committed at the end.
    bool autoCommit = true;
};

// Runs every statement; returns the failures in order (empty: all ran).
std::vector<ScriptFailure> runScriptCollectingFailures(Attachment& att, std::string_view script,
                                                       const ScriptRunOptions& options = {});

} // namespace fbx
