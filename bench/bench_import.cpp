// bench_import: the previous-year import beside a plain copy loop on fbx,
// on embedded databases made from the project's scripts.
//
//   bench_import [contracts] [tenders] [documents] [folder]
//
// The previous year holds the contracts and tenders, and documents of
// 200 KB in the first rows of both (half each). The import runs as the
// program runs it: the worker window (offscreen) started by its timer, the
// contracts and tenders routines, pages of 50 rows, every row in a
// transaction of its own through the data module's chains. The baseline
// copies the same rows and files between the same kind of files with one
// prepared statement per table, each row also committed on its own. The
// figures printed: both times, their ratio (target at most 2x) and how the
// worker window painted meanwhile. Both run three times, interleaved, and the
// better time of each counts (the machine may be shared).
#include "BenchComum.h"
#include "BancoBench.h"
#include "app/parametros/Importa.h"
#include "data/BaseDados.h"
#include "data/CadCli.h"
#include "data/Configuracao.h"
#include "data/Connection.h"
#include "db/fbx.h"
#include "toolkit/Dialogos.h"
#include "toolkit/EGauge.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using bench::Clock;
using bench::secondsSince;

namespace fs = std::filesystem;

constexpr size_t kDocumento = 200 * 1024;

// A year's database from the scripts, with the register's own columns.
void criaBanco(const std::string& caminho, int ano)
{
    orvo::Connection c;
    bench::criaBanco(c, caminho);
    c.execSql("INSERT INTO CADCLI (DB, MEXER, EMPRESA) VALUES (1, ?, 1)", {fbx::Value(std::to_string(ano))});
    c.disconnect();
}

std::string documento(int i)
{
    std::string d(kDocumento, ' ');
    for (size_t k = 0; k < d.size(); ++k)
        d[k] = char('A' + (k * 7 + size_t(i)) % 26);
    return "%PDF-1.4 " + d.substr(9);
}

void preencheAnoAnterior(const std::string& caminho, int contratos, int licitacoes, int documentos)
{
    fbx::Attachment att = fbx::Attachment::attach({caminho, "SYSDBA"});
    fbx::Transaction tx = att.startTransaction();
    fbx::Statement c(tx, "INSERT INTO TRANSP_CONTRATOS (ID_CONTRATO, CODIGO, EMPRESA, PROCLIC, NUMLIC, ARQUIVO, "
                         "ARQUIVO_TIPO, ARQUIVO_DESCRICAO, LOGIN, LOGDTAINCLUI, SOBRE_COVID, ID_ANEXOS, ID_FX_PASTA, "
                         "ID_FX_ARQUIVO, DB) VALUES (?, ?, 1, ?, ?, ?, 'PDF', ?, 'Operador', ?, 'N', ?, ?, ?, 1)");
    for (int i = 1; i <= contratos; ++i) {
        const bool doc = i <= documentos / 2;
        c.set(0, i);
        c.set(1, std::to_string(i % 10000) + "/24");
        c.set(2, std::to_string(i % 900) + "/24");
        c.set(3, i % 900);
        c.set(4, doc ? fbx::Value(fbx::Bytes{documento(i)}) : fbx::Value());
        c.set(5, "Documento do contrato " + std::to_string(i));
        c.set(6, fbx::Timestamp{{2024, 3, 1}, {9, 0, 0, 0}});
        c.set(7, doc ? fbx::Value() : fbx::Value(int64_t(5'000'000'000) + i));
        c.set(8, doc ? fbx::Value() : fbx::Value(int64_t(9'000'000'000) + i));
        c.set(9, doc ? fbx::Value() : fbx::Value(int64_t(7'000'000'000) + i));
        c.execute(tx);
    }
    fbx::Statement l(tx, "INSERT INTO TRANSP_LICITACOES (ID_LICITACAO, PROCLIC, EMPRESA, EXERCICIO, NUMLIC, NLICITACAO, "
                         "ARQUIVO, ARQUIVO_TIPO, ARQUIVO_DESCRICAO, USUARIO, DATA_INCLUSAO, SOBRE_COVID, DB) "
                         "VALUES (?, ?, 1, '2024', ?, ?, ?, 'PDF', ?, 'Operador', '2024-03-01', 'N', 1)");
    for (int i = 1; i <= licitacoes; ++i) {
        const bool doc = i <= documentos - documentos / 2;
        l.set(0, i);
        l.set(1, std::to_string(i % 100000) + "/24");
        l.set(2, i);
        l.set(3, i);
        l.set(4, doc ? fbx::Value(fbx::Bytes{documento(i)}) : fbx::Value());
        l.set(5, "Edital " + std::to_string(i));
        l.execute(tx);
    }
    tx.commit();
    att.detach();
}

// The plain copy: every row with its file read once and inserted by one
// statement per table prepared once, each row committed on its own.
double copiaSimples(const std::string& de, const std::string& para)
{
    const auto t0 = Clock::now();
    fbx::Attachment origem = fbx::Attachment::attach({de, "SYSDBA"});
    fbx::Attachment destino = fbx::Attachment::attach({para, "SYSDBA"});
    const char* tabelas[][2] = {
        {"SELECT ID_CONTRATO, CODIGO, EMPRESA, PROCLIC, NUMLIC, ARQUIVO, ARQUIVO_TIPO, ARQUIVO_DESCRICAO, LOGIN, "
         "LOGIN_NUMERO, LOGDTAINCLUI, SOBRE_COVID, DT_REF_TCE, FK_CONTRATOSADITAMENTO, ID_ANEXOS, ID_FX_PASTA, "
         "ID_FX_ARQUIVO, DB FROM TRANSP_CONTRATOS ORDER BY ID_CONTRATO",
         "INSERT INTO TRANSP_CONTRATOS (ID_CONTRATO, CODIGO, EMPRESA, PROCLIC, NUMLIC, ARQUIVO, ARQUIVO_TIPO, "
         "ARQUIVO_DESCRICAO, LOGIN, LOGIN_NUMERO, LOGDTAINCLUI, SOBRE_COVID, DT_REF_TCE, FK_CONTRATOSADITAMENTO, "
         "ID_ANEXOS, ID_FX_PASTA, ID_FX_ARQUIVO, DB, PK_TRANSP_CONTRATOS) "
         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, -1)"},
        {"SELECT ID_LICITACAO, PROCLIC, EMPRESA, EXERCICIO, NUMLIC, NLICITACAO, ARQUIVO, ARQUIVO_TIPO, "
         "ARQUIVO_DESCRICAO, USUARIO, DATA_INCLUSAO, SOBRE_COVID, ID_ANEXOS, ID_FX_ARQUIVO, ID_FX_PASTA, DB "
         "FROM TRANSP_LICITACOES ORDER BY ID_LICITACAO",
         "INSERT INTO TRANSP_LICITACOES (ID_LICITACAO, PROCLIC, EMPRESA, EXERCICIO, NUMLIC, NLICITACAO, ARQUIVO, "
         "ARQUIVO_TIPO, ARQUIVO_DESCRICAO, USUARIO, DATA_INCLUSAO, SOBRE_COVID, ID_ANEXOS, ID_FX_ARQUIVO, "
         "ID_FX_PASTA, DB, PK_TRANSP_LICITACOES) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, -1)"},
    };
    for (const auto& t : tabelas) {
        fbx::Transaction leitura = origem.startTransaction();
        fbx::Statement sel(leitura, t[0]);
        sel.execute(leitura);
        fbx::Transaction preparo = destino.startTransaction();
        fbx::Statement ins(preparo, t[1]);
        preparo.commit();
        while (sel.fetch()) {
            fbx::Transaction tx = destino.startTransaction();
            for (size_t i = 0; i < sel.columnCount(); ++i)
                ins.set(i, sel.get(i));
            ins.execute(tx);
            tx.commit();
        }
        leitura.commit();
    }
    destino.detach();
    origem.detach();
    return secondsSince(t0);
}

// Counts the paints of the worker window's gauge and the longest wait
// between two of them.
class Pinturas : public QObject {
public:
    int n = 0;
    double maiorIntervalo = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            const auto agora = Clock::now();
            if (n > 0)
                maiorIntervalo = std::max(maiorIntervalo, std::chrono::duration<double>(agora - ultima_).count());
            ultima_ = agora;
            ++n;
        }
        return false;
    }

private:
    Clock::time_point ultima_;
};

// Message boxes answered at once: the bench waits for nothing.
class SemCaixas : public orvo::DialogosRoteirizados {};

struct Importacao {
    double segundos = 0;
    int linhas = 0;
    QString resumo;
};

// The import as the program runs it, into an empty current year.
Importacao importa(Pinturas& pinturas)
{
    Importacao r;
    orvo::Tdm dm;
    dm.cadcli()->refreshConnection(1);
    orvo::vEmpresa = "1";
    orvo::vExercicio = "2025";
    orvo::vUsuarioNome = "Bench";
    orvo::TfrmImporta janela;
    janela.RotinasImportar = "Contratos,Licitacoes";
    janela.Gauge1->installEventFilter(&pinturas);
    QEventLoop espera;
    QObject::connect(&janela, &orvo::TfrmImporta::terminou, &espera, &QEventLoop::quit);
    const auto t0 = Clock::now();
    janela.show();
    espera.exec();
    r.segundos = secondsSince(t0) - janela.Timer1->interval() / 1000.0; // the window's own start delay
    r.linhas = int(dm.Conexao.select("SELECT (SELECT COUNT(*) FROM TRANSP_CONTRATOS) + (SELECT COUNT(*) FROM "
                                     "TRANSP_LICITACOES) FROM RDB$DATABASE")
                       .rows.at(0)
                       .at(0)
                       .toInt64());
    r.resumo = janela.resultados().Contratos + QStringLiteral("; ") + janela.resultados().Licitacoes;
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int contratos = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int licitacoes = argc > 2 ? std::atoi(argv[2]) : 5000;
    const int documentos = argc > 3 ? std::atoi(argv[3]) : 500;
    const fs::path pasta = argc > 4 ? fs::path(argv[4]) : fs::temp_directory_path() / "quorvane-bench-import";
    fs::remove_all(pasta);
    fs::create_directories(pasta / "lock");
    setenv("FIREBIRD_LOCK", (pasta / "lock").c_str(), 0);

    const fs::path dados = pasta / "dados";
    const std::string anterior = (dados / "ARQ2024" / "ORVO2024.FDB").string();
    const std::string atual = (dados / "ARQ2025" / "ORVO2025.FDB").string();
    const std::string copia = (pasta / "copia" / "COPIA2025.FDB").string();
    std::printf("Preparing the databases in %s ...\n", pasta.c_str());
    criaBanco(anterior, 2024);
    preencheAnoAnterior(anterior, contratos, licitacoes, documentos);
    {
        std::ofstream ini(pasta / "ORVO.INI");
        ini << "[ORVO]\r\nAno=2025\r\nServidor=\r\nCaminho_Base_Dados=" << dados.string()
            << "/\r\nDiretorio_Servidor=" << dados.string() << "/\r\nTERMINAL_SERVICES=N\r\n";
    }
    setenv("QUORVANE_HOME", pasta.c_str(), 1);
    setenv("QUORVANE_SETTINGS", (pasta / "quorvane.conf").c_str(), 1);
    orvo::Configuracao cfg;
    cfg.usuarioBanco = "SYSDBA";
    orvo::definirConfiguracao(cfg);
    orvo::definirDialogos(std::make_unique<SemCaixas>());

    // Interleaved runs, each side first in turn; the best of each counts.
    constexpr int kRodadas = 3;
    double simples = 1e300;
    Importacao melhor;
    melhor.segundos = 1e300;
    int pinturas = 0;
    double maiorIntervalo = 1e300;
    for (int rodada = 0; rodada < kRodadas; ++rodada) {
        auto copia1 = [&] {
            fs::remove(copia);
            criaBanco(copia, 2025);
            simples = std::min(simples, copiaSimples(anterior, copia));
        };
        auto importa1 = [&] {
            fs::remove(atual);
            criaBanco(atual, 2025);
            Pinturas desta;
            const Importacao i = importa(desta);
            maiorIntervalo = std::min(maiorIntervalo, desta.maiorIntervalo);
            if (i.segundos < melhor.segundos) {
                melhor = i;
                pinturas = desta.n;
            }
        };
        if (rodada % 2 == 0) {
            copia1();
            importa1();
        } else {
            importa1();
            copia1();
        }
    }

    std::printf("\nSummary: %s\n", qPrintable(melhor.resumo));
    std::printf("\nPrevious-year import (%d contracts, %d tenders, %d documents of %zu KB), best of %d interleaved "
                "runs\n\n",
                contratos, licitacoes, documentos, kDocumento / 1024, kRodadas);
    std::printf("%-46s %9.2f s\n", "fbx: plain copy, one commit per row", simples);
    std::printf("%-46s %9.2f s\n", "import through the worker window", melhor.segundos);
    std::printf("%-46s %9d of %d\n", "rows in the current year", melhor.linhas, contratos + licitacoes);
    std::printf("%-46s %9d paints, longest gap %.3f s\n", "worker window while importing", pinturas,
                maiorIntervalo);
    bench::Alvos alvos;
    alvos.noMaximo("import beside the plain copy", melhor.segundos / simples, 2.0);
    alvos.verdade("every row imported", melhor.linhas == contratos + licitacoes);
    return alvos.resumo();
}
