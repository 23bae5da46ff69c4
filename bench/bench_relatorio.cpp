// bench_relatorio: the contracts document-list report written as PDF,
// beside drawing the same rows with QPainter into a QPdfWriter directly.
//
//   bench_relatorio [contracts] [documents] [folder]
//
// An embedded database made from the project's scripts holds the contracts
// (50,000 by default) and their documents (20,000, two for each of the
// first contracts). The listing runs without "only with documents", so
// every contract prints its group header and the documents their detail
// lines. Both sides draw the rows the listing's query has read (the query
// is timed apart) on the same page layout, resolution, PDF version and
// fonts: the report through the banded renderer as the program prints it,
// the baseline with a hand-written loop that draws the same header, group
// and detail texts, each cut to its column as the report does. Printed:
// both times and their ratio (target at most 1.5x), the pages, the memory
// the rows take and the peak above it on each side (the report must not
// keep its pages: its peak stays near the baseline's). Both run three times,
// alternating, and the best time of each counts (the machine may be
// shared).
#include "BenchComum.h"
#include "BancoBench.h"
#include "app/relatorios/ListasDocumentos.h"
#include "app/relatorios/Relatorio.h"
#include "app/shell/Funcoes.h"
#include "data/BaseDados.h"
#include "data/CadCli.h"
#include "data/Connection.h"
#include "db/fbx.h"
#include "toolkit/DataSetModel.h"

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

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
using bench::statusKb;
using bench::resetPeak;

namespace fs = std::filesystem;

void criaBanco(const std::string& caminho, int contratos, int documentos)
{
    {
        orvo::Connection c;
        bench::criaBanco(c, caminho);
        c.execSql("INSERT INTO CADCLI (DB, MEXER, EMPRESA) VALUES (1, '2025', 1)");
        c.execSql("INSERT INTO TABEMPRESA (EMPRESA, NOME, ENDERECO, CGC, DB) VALUES (1, "
                  "'Prefeitura Municipal de Vila Serena', 'Praça da Matriz, 100 - Centro', '46.123.456/0001-40', 1)");
        c.disconnect();
    }
    fbx::Attachment att = fbx::Attachment::attach({caminho, "SYSDBA"});
    fbx::Transaction tx = att.startTransaction();
    auto codigo = [](int i) {
        std::string s = std::to_string(i);
        return std::string(7 - std::min<size_t>(7, s.size()), '0') + s;
    };
    fbx::Statement c(tx, "INSERT INTO CONTRATOS (ANO, CODIGO, EMPRESA, OBJETO, DB) VALUES (2025, ?, 1, ?, 1)");
    for (int i = 1; i <= contratos; ++i) {
        c.set(0, codigo(i));
        c.set(1, "Aquisição de material de consumo para as secretarias municipais, lote " + std::to_string(i));
        c.execute(tx);
    }
    fbx::Statement d(tx, "INSERT INTO TRANSP_CONTRATOS (ID_CONTRATO, PK_TRANSP_CONTRATOS, CODIGO, EMPRESA, "
                         "ARQUIVO_TIPO, ARQUIVO_DESCRICAO, LOGIN, LOGDTAINCLUI, DB) "
                         "VALUES (?, ?, ?, 1, 'PDF', ?, ?, ?, 1)");
    for (int i = 1; i <= documentos; ++i) {
        d.set(0, i);
        d.set(1, i);
        d.set(2, codigo((i + 1) / 2));
        d.set(3, (i % 2 ? "Extrato publicado do contrato " : "Ordem de fornecimento nº ") + std::to_string(i));
        d.set(4, i % 3 ? "Operador Demo" : "João Araújo");
        d.set(5, fbx::Timestamp{{2025, 1 + i % 12, 1 + i % 28}, {9, 30, 0, 0}});
        d.execute(tx);
    }
    tx.commit();
    att.detach();
}

// The report's page layout and writer settings, for the baseline too.
void configura(QPdfWriter& w, const QPageLayout& pagina)
{
    w.setPageLayout(pagina);
    w.setResolution(600);
    w.setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);
    w.setTitle(QStringLiteral("Impressão"));
}

QFont fonte(int pontos, bool negrito = false)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSize(pontos);
    f.setBold(negrito);
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

// The same page: header, a group header per contract, a line per row.
int desenhaDireto(orvo::DataSet& ds, const QString& arquivo, const QPageLayout& pagina)
{
    QPdfWriter w(arquivo);
    configura(w, pagina);
    QPainter p(&w);
    const double mm = w.logicalDpiY() / 25.4;
    const double largura = pagina.paintRect(QPageLayout::Millimeter).width();
    const double altura = pagina.paintRect(QPageLayout::Millimeter).height();
    const QFont titulo = fonte(11, true), pequena = fonte(8), negrito = fonte(8, true), grande = fonte(12, true),
                media = fonte(9);
    auto texto = [&](const QFont& f, double x, double y, double l, double a, const QString& t, int alinha) {
        p.setFont(f);
        const QRectF r(x * mm, y * mm, l * mm, a * mm);
        p.drawText(r, alinha, p.fontMetrics().elidedText(t, Qt::ElideRight, int(r.width())));
    };
    auto linha = [&](double y) {
        p.setPen(QPen(Qt::black, 0.2 * mm));
        p.drawLine(QPointF(0, y * mm), QPointF(largura * mm, y * mm));
        p.setPen(Qt::black);
    };
    const int esquerda = Qt::AlignLeft | Qt::AlignVCenter;
    int paginas = 0;
    auto cabecalho = [&] {
        if (paginas++ > 0)
            w.newPage();
        texto(titulo, 0, 0, 150, 6, QStringLiteral("Prefeitura Municipal de Vila Serena"), esquerda);
        texto(pequena, 0, 6, 150, 5, QStringLiteral("Praça da Matriz, 100 - Centro"), esquerda);
        texto(pequena, 0, 11, 150, 5, QStringLiteral("CNPJ: 46.123.456/0001-40"), esquerda);
        texto(pequena, 150, 0, largura - 150, 5, QStringLiteral("pag %1").arg(paginas), Qt::AlignRight | Qt::AlignVCenter);
        texto(grande, 0, 22, largura, 7, QStringLiteral("LISTAGEM DE ANEXOS DE CONTRATOS"), Qt::AlignCenter);
        texto(media, 0, 29, largura, 5, QStringLiteral("Exercício: 2025"), Qt::AlignCenter);
        texto(negrito, 2, 37, 36, 5, QStringLiteral("Data Publicação"), esquerda);
        texto(negrito, 40, 37, 53, 5, QStringLiteral("Usuário responsável"), esquerda);
        texto(negrito, 95, 37, largura - 95, 5, QStringLiteral("Documento"), esquerda);
        linha(36.5);
        linha(42.5);
        return 44.0;
    };
    const int cCodigo = ds.fieldByName(QStringLiteral("CODIGO")).index();
    const int cObjeto = ds.fieldByName(QStringLiteral("OBJETO")).index();
    const orvo::Field& fData = ds.fieldByName(QStringLiteral("LOGDTAINCLUI"));
    const int cLogin = ds.fieldByName(QStringLiteral("LOGIN")).index();
    const int cDescricao = ds.fieldByName(QStringLiteral("ARQUIVO_DESCRICAO")).index();
    double y = cabecalho();
    QVariant anterior;
    for (int r = 0; r < ds.recordCount(); ++r) {
        const QVariant codigo = ds.valueAt(r, cCodigo);
        const bool grupo = r == 0 || codigo != anterior;
        anterior = codigo;
        if (y + (grupo ? 11 : 5) > altura + 1e-6)
            y = cabecalho();
        if (grupo) {
            texto(negrito, 0, y + 0.5, 22, 5, QStringLiteral("Contrato nº:"), esquerda);
            texto(negrito, 22, y + 0.5, 28, 5, codigo.toString(), esquerda);
            texto(negrito, 52, y + 0.5, largura - 52, 5, ds.valueAt(r, cObjeto).toString(), esquerda);
            y += 6;
        }
        texto(pequena, 2, y, 36, 5, orvo::fieldDisplayText(fData.def(), ds.valueAt(r, fData.index())), esquerda);
        texto(pequena, 40, y, 53, 5, ds.valueAt(r, cLogin).toString(), esquerda);
        texto(pequena, 95, y, largura - 95, 5, ds.valueAt(r, cDescricao).toString(), esquerda);
        y += 5;
    }
    p.end();
    return paginas;
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int contratos = argc > 1 ? std::atoi(argv[1]) : 50000;
    const int documentos = argc > 2 ? std::atoi(argv[2]) : 20000;
    const fs::path pasta = argc > 3 ? fs::path(argv[3]) : fs::temp_directory_path() / "bench_relatorio";
    fs::remove_all(pasta);
    const std::string banco = (pasta / "ORVO2025.FDB").string();

    auto t0 = Clock::now();
    criaBanco(banco, contratos, documentos);
    std::printf("database: %d contracts, %d documents (%.1f s)\n", contratos, documentos, secondsSince(t0));

    orvo::Connection conexao;
    conexao.setParam("Database", QString::fromStdString(banco));
    conexao.setParam("User_Name", "SYSDBA");
    conexao.connect();
    orvo::vEmpresa = QStringLiteral("1");
    orvo::vExercicio = QStringLiteral("2025");

    const long antes = statusKb("VmRSS");
    orvo::TDMListaDocumentos modulo(orvo::descricaoListaDocContratos(), &conexao);
    orvo::FiltroLista filtro;
    filtro.comAnexos = false;
    t0 = Clock::now();
    modulo.consulta.setSQL(modulo.textoConsulta(filtro));
    modulo.consulta.open();
    const double tConsulta = secondsSince(t0);
    const long linhas = statusKb("VmRSS") - antes;
    std::printf("query: %d rows in %.2f s, %ld kB of rows\n", modulo.consulta.recordCount(), tConsulta, linhas);

    const QString arqRelatorio = QString::fromStdString((pasta / "relatorio.pdf").string());
    const QString arqDireto = QString::fromStdString((pasta / "direto.pdf").string());
    const QPageLayout pagina(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(6.35, 6.35, 6.35, 6.35),
                             QPageLayout::Millimeter);
    double melhorRel = 1e30, melhorDir = 1e30;
    long picoRel = 0, picoDir = 0;
    int paginasRel = 0, paginasDir = 0;
    constexpr int kVoltas = 3;
    for (int volta = 0; volta < kVoltas; ++volta) {
        {
            const long base = statusKb("VmRSS");
            resetPeak();
            t0 = Clock::now();
            orvo::Relatorio relatorio;
            modulo.montaRelatorio(relatorio);
            orvo::ImprimeRelatorio(relatorio, arqRelatorio, QStringLiteral("LISTAGEM DE ANEXOS DE CONTRATOS"), true);
            melhorRel = std::min(melhorRel, secondsSince(t0));
            paginasRel = relatorio.contaPaginas();
            picoRel = statusKb("VmHWM") - base; // the second run: past the first use of the fonts
        }
        {
            const long base = statusKb("VmRSS");
            resetPeak();
            t0 = Clock::now();
            paginasDir = desenhaDireto(modulo.consulta, arqDireto, pagina);
            melhorDir = std::min(melhorDir, secondsSince(t0));
            picoDir = statusKb("VmHWM") - base;
        }
    }
    std::printf("report:   %d pages in %.2f s, peak %ld kB above the rows, %lld bytes\n", paginasRel, melhorRel,
                picoRel, static_cast<long long>(QFile(arqRelatorio).size()));
    std::printf("direct:   %d pages in %.2f s, peak %ld kB above the rows, %lld bytes\n", paginasDir, melhorDir,
                picoDir, static_cast<long long>(QFile(arqDireto).size()));
    std::printf("best of %d interleaved runs of each\n", kVoltas);
    conexao.disconnect();
    bench::Alvos alvos;
    alvos.noMaximo("report beside drawing directly", melhorRel / melhorDir, 1.5);
    return alvos.resumo();
}
