#pragma once
// Builds a demonstration installation in a folder: ORVO.INI, the program's
// settings file and the year's database from the project's scripts, filled
// with the demo data. Embedded Firebird: no server is needed.
#include <QString>

namespace orvo {

struct OpcoesDemo {
    QString pasta;      // installation folder (created)
    QString pastaSql;   // folder of suite.sql, portal.sql, demo.sql
    int ano = 2025;
    bool substituir = false; // rebuild an existing database
};

// Returns the database path; throws std::exception with a Portuguese message.
QString criaInstalacaoDemo(const OpcoesDemo& opcoes);

} // namespace orvo
