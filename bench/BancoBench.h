#pragma once
// A year's database for the benchmarks: the suite's and the portal's
// tables from the project's scripts, the register's own columns and the
// script number; the caller adds its register rows.
#include "data/CadCli.h"
#include "data/Connection.h"
#include "db/fbx.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace bench {

inline std::string sqlDir()
{
    const char* env = std::getenv("QUORVANE_SQL_DIR");
    return env && *env ? env : QUORVANE_SQL_DIR;
}

// The connection stays open for the caller's own rows.
inline void criaBanco(orvo::Connection& c, const std::string& caminho)
{
    std::filesystem::create_directories(std::filesystem::path(caminho).parent_path());
    {
        fbx::Attachment att = fbx::Attachment::create({caminho, "SYSDBA"});
        fbx::runScriptFile(att, sqlDir() + "/suite.sql");
        fbx::runScriptFile(att, sqlDir() + "/portal.sql");
        att.detach();
    }
    c.setParam("Database", QString::fromStdString(caminho));
    c.setParam("User_Name", "SYSDBA");
    c.connect();
    orvo::TCadCli(&c, -1);
    c.execSql("INSERT INTO VERSAO (NROSCRIPT) VALUES (20135)");
}

} // namespace bench
