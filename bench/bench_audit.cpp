// bench_audit: applying changed rows through a provider chain with the
// audit log on, beside the same apply with it off.
//
//   bench_audit [rows] [folder]
//
// Builds a small installation (ORVO.INI, the program's settings, the year's
// database from db/suite.sql and db/portal.sql) in a temporary folder, then
// applies the same number of inserted rows twice, once without the audit
// store and once with it. Every audit entry reads the table's keys and
// commits its own row on the store's connection, so with the database's
// forced writes each entry costs at least one synchronous commit; the bench
// also times bare one-row commits to show that share. There is no target:
// it says so when it ends. Each side runs three times, interleaved, and the
// best of each counts.
#include "BenchComum.h"
#include "data/BaseDados.h"
#include "data/Configuracao.h"
#include "data/Dados_Log.h"
#include "data/System_log.h"
#include "db/fbx.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <memory>
#include <string>

#ifndef QUORVANE_SQL_DIR
#define QUORVANE_SQL_DIR "db"
#endif

namespace {

using bench::Clock;
using bench::secondsSince;

namespace fs = std::filesystem;

void writeText(const fs::path& file, const std::string& text)
{
    QFile f(QString::fromStdString(file.string()));
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + file.string());
    f.write(text.data(), qint64(text.size()));
}

// ORVO.INI, quorvane.conf and ARQ2025/ORVO2025.FDB under the folder.
void buildInstallation(const fs::path& folder)
{
    const fs::path data = folder / "dados";
    fs::create_directories(data / "ARQ2025");
    writeText(folder / "ORVO.INI", "[ORVO]\r\nAno=2025\r\nCaminho_Base_Dados=" + data.string() + "/\r\n");
    setenv("QUORVANE_HOME", folder.c_str(), 1);
    setenv("QUORVANE_SETTINGS", (folder / "quorvane.conf").c_str(), 1);
    orvo::Configuracao c;
    c.usuarioBanco = "SYSDBA";
    orvo::definirConfiguracao(c);

    const std::string sql = std::getenv("QUORVANE_SQL_DIR") ? std::getenv("QUORVANE_SQL_DIR") : QUORVANE_SQL_DIR;
    fbx::Attachment db = fbx::Attachment::create({(data / "ARQ2025" / "ORVO2025.FDB").string(), "SYSDBA"});
    fbx::runScriptFile(db, sql + "/suite.sql");
    fbx::runScriptFile(db, sql + "/portal.sql");
    db.execute("INSERT INTO VERSAO (NROSCRIPT) VALUES (20135)");
    db.execute("CREATE TABLE BENCH_AUDIT (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(60), "
               "VALOR NUMERIC(15,2), CRIADO DATE)");
    db.detach();
}

struct Chain {
    orvo::Query sql;
    orvo::Provider dsp;
    orvo::ClientDataSet cds;

    explicit Chain(orvo::Connection& c)
    {
        sql.connection = &c;
        sql.setSQL("SELECT * FROM BENCH_AUDIT");
        dsp.dataSet = &sql;
        dsp.keyFields = "ID";
        // What the data module's chains do after every applied row.
        dsp.afterUpdateRecord = [](orvo::DeltaRow& d) {
            orvo::GravaLogAlteracao(orvo::vUsuarioNome, "BENCH_AUDIT", d, d.kind());
        };
        cds.provider = &dsp;
    }
};

double applyTimed(orvo::Connection& c, orvo::ClientDataSet& cds)
{
    const auto t0 = Clock::now();
    c.startTransaction();
    cds.applyUpdates(-1);
    c.commit();
    return secondsSince(t0);
}

// Inserts the rows in one apply and returns its seconds.
double run(orvo::Tdm& d, int first, int rows)
{
    Chain ch(d.Conexao);
    ch.cds.open();
    for (int i = first; i < first + rows; ++i) {
        ch.cds.append();
        ch.cds.field(0).setValue(i);
        ch.cds.field(1).setValue(QStringLiteral("Registro nº %1").arg(i));
        ch.cds.field(2).setValue(QVariant::fromValue(fbx::Decimal{int64_t(i) * 125, -2}));
        ch.cds.field(3).setValue(QDate(2025, 5, 17));
        ch.cds.post();
    }
    const double seconds = applyTimed(d.Conexao, ch.cds);
    d.Conexao.execSql("DELETE FROM BENCH_AUDIT");
    return seconds;
}

// Seconds of one insert committed by itself, on a connection of its own.
double bareCommit(orvo::TdmLog& log, int samples)
{
    orvo::Connection& c = log.conexaoLog();
    const auto t0 = Clock::now();
    for (int i = 0; i < samples; ++i)
        c.execSql("INSERT INTO LOG_DB (USUARIO, ACAO, PK_LOG_DB) VALUES ('bench', 'MSG', -1)");
    return secondsSince(t0) / samples;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 10000;
    const fs::path folder = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "quorvane-bench-audit";
    try {
        fs::remove_all(folder);
        fs::create_directories(folder / "lock");
        setenv("FIREBIRD_LOCK", (folder / "lock").c_str(), 0);
        buildInstallation(folder);

        orvo::vEmpresa = "1";
        orvo::vUsuarioNome = "Operador de Teste";
        orvo::Tdm d;
        d.cadcli()->refreshConnection(1);

        run(d, 5'000'000, 100); // warm the engine's cache and the statement paths
        // Interleaved runs, each side first in turn; the best of each counts.
        constexpr int kRodadas = 3;
        double off = 1e300, on = 1e300, commit = 0;
        qlonglong entries = 0;
        for (int r = 0; r < kRodadas; ++r) {
            auto semLog = [&] { off = std::min(off, run(d, 0, rows)); };
            auto comLog = [&] {
                orvo::TdmLog log;
                on = std::min(on, run(d, 0, rows));
                entries = d.Conexao.select("SELECT COUNT(*) FROM LOG_DB").rows.at(0).at(0).toInt64();
                if (r == 0)
                    commit = bareCommit(log, std::min(rows, 500));
                d.Conexao.execSql("DELETE FROM LOG_DB");
            };
            if (r % 2 == 0) {
                semLog();
                comLog();
            } else {
                comLog();
                semLog();
            }
        }

        std::printf("Applying %d inserted rows through a provider in one transaction (best of %d interleaved "
                    "runs)\n\n",
                    rows, kRodadas);
        std::printf("%-34s %9.3f s   %8.3f ms a row\n", "audit off", off, off * 1000 / rows);
        std::printf("%-34s %9.3f s   %8.3f ms a row   %7.1fx\n", "audit on", on, on * 1000 / rows, on / off);
        std::printf("%-34s %9s     %8.3f ms\n", "one insert committed by itself", "", commit * 1000);
        std::printf("\n%lld audit entries written, each committed on the store's own connection;\n"
                    "beyond a bare committed insert (the text blob, the key look-ups): about %.3f ms an entry\n",
                    entries, std::max(0.0, (on - off) / rows - commit) * 1000);
        std::printf("\ntargets: none (the audit's cost is reported, not bounded)\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_audit: %s\n", e.what());
        return 1;
    }
    fs::remove_all(folder);
    return 0;
}
