#pragma once
// Builds a demonstration installation in a folder: ORVO.INI, the program's
// settings file and the year's database from the project's scripts, filled
// with the demo data. Embedded Firebird: no server is needed.
#include <QString>
#include <QStringList>
#include <optional>

namespace orvo {

struct OpcoesDemo {
    QString pasta;      // installation folder (created)
    QString pastaSql;   // folder of suite.sql, portal.sql, demo.sql
    int ano = 2025;
    bool substituir = false; // rebuild an existing database
};

// The demo maker's command line (its words after the program's name): one
// folder and, before or after it, "--substituir". Nothing for anything
// else, so that a mistyped option never becomes a folder's name.
std::optional<OpcoesDemo> opcoesDaLinhaDeComando(const QStringList& argumentos);

// Returns the database path; throws std::exception with a Portuguese message.
QString criaInstalacaoDemo(const OpcoesDemo& opcoes);

} // namespace orvo
