// bench_dataset: the lists as the screens open them and the documents as
// the screens add and preview them, offscreen, beside the plain Firebird OO
// API doing the same reads and writes; then the dataset engine alone.
//
//   bench_dataset [rounds] [folder]
//
// An installation made from the project's scripts (ORVO.INI, the year's
// database) holds contracts of three entities (5,000, 20,000 and 50,000,
// each with a 530-character object text), 30,000 tenders, 20,000 agreements,
// 10,000 rows of the government-team register and 10,000 people.
//
// 1. Each list as its screen opens it, from the click to the grid's first
//    paint of the rows (ListasDataset.cpp): the contracts screen and the
//    government team as the operator opens them (a click on their item of
//    the main window's group bar, the screen not yet made), the register
//    and the document screens as their menu entries open them (the window
//    made, shown modally, its opening read), the document screens'
//    "Listar" again on a screen that is up, the councils' search for a
//    person as its button opens it; beside the same statement fetched on
//    the OO API alone (values kept as they arrive, blobs read by segments).
//    Meanwhile a 1 ms timer records the longest wait between two turns of
//    the event loop (no paint can come sooner). Targets: each list at most
//    1.5x its plain fetch, the median of its runs' ratios (each run beside
//    the plain fetch run next to it; the largest is printed, and every run
//    of the group bar's openings), but for the pick list, whose ratio is
//    printed (its read takes a few tens of milliseconds, beside which the
//    window's own fixed cost is the ratio); no gap over 100 ms.
// 2. Adding a 20 MB PDF as the contracts screen does (database mode, its
//    audit entry written as the program writes it) beside writing the same
//    bytes to a blob and a row on the OO API and committing. Targets: no
//    gap over 120 ms in any round (no frame lost beside the spinner's
//    100 ms; the median is printed too); the peak memory of the process
//    rises by at most 2x the file.
// 3. Previewing a PDF of about 20 MB of scanned pages (A4 colour pictures
//    at 300 dpi): read, load, the viewer's pages rendered and painted.
//    Target: the peak memory rises by at most 2x the file.
// 4. Text edits on rows that hold 5 MB documents (no target: the two lines
//    should match).
// 5. Inserted rows applied through a provider beside one prepared fbx
//    insert (target at most 1.5x).
//
// Every time printed is the best of the rounds (5 by default, twice that
// for the lists of 1.), the program's run and the baseline's interleaved; a
// list's ratio is the median of its runs' own, the adding's gap the largest
// of its rounds, the other ratios are taken between the two bests; a memory
// figure is the largest of the rounds. Large blocks are given back to the
// system when freed (no dynamic mmap threshold), so a round finds no buffer
// of the one before still resident.
#include "BancoBench.h"
#include "BenchComum.h"
#include "ListasDataset.h"
#include "OoApiBench.h"
#include "app/documentos/Contratos.h"
#include "app/documentos/DocumentosAnexos.h"
#include "data/BaseDados.h"
#include "data/Configuracao.h"
#include "data/Connection.h"
#include "data/Dados_Log.h"
#include "data/DataSet.h"
#include "db/fbx.h"
#include "toolkit/Aguarde.h"
#include "toolkit/Dialogos.h"
#include "toolkit/OrvoDBGridConsulta.h"

#include <firebird/Interface.h>

#include <QApplication>
#include <QBuffer>
#include <QEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPageSize>
#include <QPdfWriter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTimer>
#include <QToolButton>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using bench::Clock;
using bench::secondsSince;
using listas::mostra;
using listas::Relogio;

namespace fs = std::filesystem;

// Bytes the heap holds now (what malloc handed out and not yet got back).
size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

long rssKb()
{
    return bench::statusKb("VmRSS");
}

// ---------------------------------------------------------------- installation

std::string objectText(int i)
{
    std::string t = "Contratação de empresa especializada para prestação de serviços de manutenção preventiva e "
                    "corretiva, nº " + std::to_string(i) + ", ";
    while (t.size() < 530)
        t += "com fornecimento de peças, materiais e mão de obra, conforme termo de referência e edital; ";
    t.resize(530);
    return t;
}

void fillSuppliers(fbx::Transaction& tx)
{
    fbx::Statement st(tx, "INSERT INTO DESFOR (PK_DESFOR, CODIF, NOME, INSMF, CEPCI, UF, DB) VALUES (?, ?, ?, ?, ?, ?, 1)");
    for (int i = 0; i < 2000; ++i) {
        st.set(0, i + 1);
        st.set(1, i);
        st.set(2, "Fornecedor Exemplo de Serviços Ltda " + std::to_string(i));
        st.set(3, std::to_string(10000000 + i));
        st.set(4, std::string("Cuiabá"));
        st.set(5, std::string("MT"));
        st.execute(tx);
    }
}

void fillContracts(fbx::Transaction& tx, int empresa, int rows)
{
    fbx::Statement st(tx, "INSERT INTO CONTRATOS (ANO, CODIGO, EMPRESA, DTASSI, MODALI, PROCLIC, NUMLIC, VALCON, "
                          "OBJETO_COMPLETO, CODIF, CONTRATONUM, DB) VALUES (2025, ?, ?, ?, 'PE', ?, ?, ?, ?, ?, ?, 1)");
    for (int i = 0; i < rows; ++i) {
        char codigo[8];
        std::snprintf(codigo, sizeof codigo, "%04d/25", i % 10000);
        st.set(0, std::string(codigo));
        st.set(1, empresa);
        st.set(2, fbx::Date{2025, 1 + i % 12, 1 + i % 28});
        st.set(3, std::to_string(100000 + i % 900000).substr(0, 6) + "/25");
        st.set(4, i % 500);
        st.set(5, fbx::Decimal{int64_t(i) * 12345, -2});
        st.set(6, objectText(i));
        st.set(7, i % 2000);
        st.set(8, "CT-" + std::to_string(i));
        st.execute(tx);
    }
}

void fillTenders(fbx::Transaction& tx, int rows)
{
    fbx::Statement l(tx, "INSERT INTO CADLICITACAO (PROCLIC, NLICITACAO, NUMLIC, EMPRESA, LICITACAO, MODLIC, OBS, DB) "
                         "VALUES (?, ?, ?, 1, ?, ?, ?, 1)");
    fbx::Statement c(tx, "INSERT INTO CADLIC (NUMLIC, PROCESSO, DB) VALUES (?, ?, 1)");
    for (int i = 0; i < rows; ++i) {
        char proclic[10];
        std::snprintf(proclic, sizeof proclic, "%06d/25", i);
        l.set(0, std::string(proclic));
        l.set(1, i % 300);
        l.set(2, i);
        l.set(3, 1 + i % 9);
        l.set(4, std::to_string(1 + i % 9));
        l.set(5, objectText(i));
        l.execute(tx);
        c.set(0, i);
        c.set(1, "PA-" + std::to_string(i));
        c.execute(tx);
    }
}

void fillAgreements(fbx::Transaction& tx, int rows)
{
    fbx::Statement st(tx, "INSERT INTO CADCONV (PK_CADCONV, ANO, CONVENIO, NUMCONV, PROCESSO, TIPO, NOME, ESPECIF, DATA, "
                          "DTVENC, VALOR, VALORCONTRAPARTIDA, CODIF_CONC, CODIF, EMPRESA, DB) "
                          "VALUES (?, 2025, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, 1)");
    fbx::Statement a(tx, "INSERT INTO CADCONVADITAMENTO (FK_CADCONV, DATAENCERRAMENTO, VALOR, DB) VALUES (?, ?, ?, 1)");
    for (int i = 0; i < rows; ++i) {
        st.set(0, i + 1);
        st.set(1, i);
        st.set(2, std::to_string(i) + "/2025");
        st.set(3, "P" + std::to_string(i));
        st.set(4, 1 + i % 13);
        st.set(5, "Convênio de cooperação técnica " + std::to_string(i));
        st.set(6, objectText(i));
        st.set(7, fbx::Timestamp{{2025, 1 + i % 12, 1 + i % 28}, {}});
        st.set(8, fbx::Timestamp{{2026, 1 + i % 12, 1 + i % 28}, {}});
        st.set(9, fbx::Decimal{int64_t(i) * 1000, -2});
        st.set(10, fbx::Decimal{int64_t(i) * 100, -2});
        st.set(11, i % 2000);
        st.set(12, (i * 7) % 2000);
        st.execute(tx);
        if (i % 4 == 0) {
            a.set(0, i + 1);
            a.set(1, fbx::Date{2026, 6, 1 + i % 28});
            a.set(2, fbx::Decimal{int64_t(i) * 10, -2});
            a.execute(tx);
        }
    }
}

void fillTeam(fbx::Transaction& tx, int rows)
{
    fbx::Statement st(tx, "INSERT INTO TRANSP_EQUIPE_GOVERNO (ID_EQUIPE, DE_EQUIPE, NOME, ENDERECO, BAIRRO, CEP, "
                          "MUNICIPIO, UF, FONE1, HORARIO_ATENDIMENTO, PORTAL, EMAIL, SOBRE_EQUIPE, ORDEM, EMPRESA, "
                          "PK_TRANSP_EQUIPE_GOVERNO, DB) VALUES (?, ?, ?, ?, 'Centro', '78000-000', 'Cuiabá', 'MT', "
                          "'(65) 3333-0000', 'das 8h às 17h', 'https://exemplo.gov.br', 'contato@exemplo.gov.br', ?, "
                          "?, 1, ?, 1)");
    for (int i = 0; i < rows; ++i) {
        st.set(0, i + 1);
        st.set(1, "Secretaria Municipal de Administração " + std::to_string(i));
        st.set(2, "Responsável Exemplo " + std::to_string(i));
        st.set(3, "Rua das Flores, " + std::to_string(i));
        st.set(4, objectText(i).substr(0, 300));
        st.set(5, i + 1);
        st.set(6, i + 1);
        st.execute(tx);
    }
}

// The people the councils' searches list (suppliers of type "02").
void fillPeople(fbx::Transaction& tx, int rows)
{
    fbx::Statement st(tx, "INSERT INTO DESFOR (PK_DESFOR, CODIF, NOME, INSMF, ENDER, EMAIL_PESSOAL, TELEF, CODTIP, DB) "
                          "VALUES (?, ?, ?, ?, ?, ?, '(65) 3333-0000', '02', 1)");
    for (int i = 0; i < rows; ++i) {
        st.set(0, 100000 + i);
        st.set(1, 100000 + i);
        st.set(2, "Pessoa Exemplo da Silva " + std::to_string(i));
        st.set(3, std::to_string(20000000000LL + i));
        st.set(4, "Avenida Brasil, " + std::to_string(i));
        st.set(5, "pessoa" + std::to_string(i) + "@exemplo.com.br");
        st.execute(tx);
    }
}

// The installation under folder: ORVO.INI, the program's settings and the
// year's database with every list's rows.
void buildInstallation(const fs::path& folder)
{
    const fs::path dados = folder / "dados";
    const std::string banco = (dados / "ARQ2025" / "ORVO2025.FDB").string();
    {
        orvo::Connection c;
        bench::criaBanco(c, banco);
        c.execSql("INSERT INTO CADCLI (DB, MEXER, EMPRESA, EST) VALUES (1, '2025', 1, 'MT')");
        c.disconnect();
    }
    fbx::Attachment att = fbx::Attachment::attach({banco, "SYSDBA"});
    fbx::Transaction tx = att.startTransaction();
    fillSuppliers(tx);
    fillContracts(tx, 1, 5000);
    fillContracts(tx, 2, 20000);
    fillContracts(tx, 3, 50000);
    fillTenders(tx, 30000);
    fillAgreements(tx, 20000);
    fillTeam(tx, 10000);
    fillPeople(tx, 10000);
    // Earlier documents: the screens ask nothing before the first.
    tx.execute("INSERT INTO TRANSP_CONTRATOS (ID_CONTRATO, CODIGO, EMPRESA, ARQUIVO_TIPO, ARQUIVO_DESCRICAO, "
               "PK_TRANSP_CONTRATOS, DB) VALUES (GEN_ID(GEN_TRANSP_CONTRATOS, 1), '0000/25', 1, 'PDF', 'Anterior', "
               "-1, 1)");
    tx.commit();
    att.detach();
    std::ofstream ini(folder / "ORVO.INI");
    ini << "[ORVO]\r\nAno=2025\r\nServidor=\r\nCaminho_Base_Dados=" << dados.string()
        << "/\r\nDiretorio_Servidor=" << dados.string() << "/\r\nTERMINAL_SERVICES=N\r\n";
}

// ---------------------------------------------------------------- documents

// A PDF of at least bytes, of pages holding noise (it does not compress).
QByteArray bigPdf(qint64 bytes)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter w(&buffer);
    w.setResolution(300);
    QPainter p(&w);
    QRandomGenerator gen(42);
    for (int page = 0; out.size() < bytes && page < 64; ++page) {
        if (page > 0)
            w.newPage();
        QImage img(1600, 1200, QImage::Format_RGB32);
        for (int y = 0; y < img.height(); ++y) {
            auto* line = reinterpret_cast<quint32*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x)
                line[x] = gen.generate();
        }
        p.drawImage(QRect(0, 0, 2000, 1500), img);
        buffer.waitForBytesWritten(0);
    }
    p.end();
    return out;
}

// A PDF of at least bytes of scanned pages, as the municipalities' documents
// mostly are: each page one A4 colour picture at 300 dpi (2480 x 3508), text
// lines on paper with the scanner's grain, stored as JPEG by QPdfWriter.
QByteArray scannedPdf(qint64 bytes)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter w(&buffer);
    w.setResolution(300);
    w.setPageSize(QPageSize(QPageSize::A4));
    w.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p(&w);
    QRandomGenerator gen(7);
    QImage img(2480, 3508, QImage::Format_RGB32);
    for (int page = 0; out.size() < bytes && page < 200; ++page) {
        if (page > 0)
            w.newPage();
        for (int y = 0; y < img.height(); ++y) {
            auto* line = reinterpret_cast<quint32*>(img.scanLine(y));
            const bool texto = (y / 40) % 2 == 1 && y > 300 && y < 3300;
            for (int x = 0; x < img.width(); ++x) {
                const quint32 r = gen.generate();
                int v = 236 + int(r % 20);
                if (texto && x > 250 && x < 2230 && ((x / 23 + y / 40 + page) % 7) < 5 && (r >> 8) % 3)
                    v = 30 + int((r >> 16) % 40);
                line[x] = qRgb(v, v - 2, v - 6);
            }
        }
        p.drawImage(QRect(0, 0, w.width(), w.height()), img);
    }
    p.end();
    return out;
}

// The OO API floor of a stored document: its bytes into a blob in segments,
// a row holding it, a commit.
double plainWrite(const std::string& path, const QByteArray& bytes, int id)
{
    using namespace Firebird;
    IMaster* master = fb_get_master_interface();
    ThrowStatusWrapper st(master->getStatus());
    IAttachment* att = bench::attachPlain(master, st, path);
    const auto t0 = Clock::now();
    ITransaction* tra = att->startTransaction(&st, 0, nullptr);
    ISC_QUAD id_blob;
    IBlob* blob = att->createBlob(&st, tra, &id_blob, 0, nullptr);
    for (qsizetype at = 0; at < bytes.size(); at += 65535) {
        const unsigned len = unsigned(std::min<qsizetype>(65535, bytes.size() - at));
        blob->putSegment(&st, len, bytes.constData() + at);
    }
    blob->close(&st);
    IMetadataBuilder* b = master->getMetadataBuilder(&st, 2);
    b->setType(&st, 0, SQL_LONG);
    b->setLength(&st, 0, 4);
    b->setType(&st, 1, SQL_BLOB);
    b->setLength(&st, 1, 8);
    IMessageMetadata* in = b->getMetadata(&st);
    b->release();
    std::vector<unsigned char> msg(in->getMessageLength(&st), 0);
    std::memcpy(&msg[in->getOffset(&st, 0)], &id, 4);
    std::memcpy(&msg[in->getOffset(&st, 1)], &id_blob, 8);
    att->execute(&st, tra, 0,
                 "INSERT INTO TRANSP_CONTRATOS (ID_CONTRATO, ARQUIVO, CODIGO, EMPRESA, PK_TRANSP_CONTRATOS, DB) "
                 "VALUES (?, ?, '9999/25', 1, -1, 1)",
                 3, in, msg.data(), nullptr, nullptr);
    in->release();
    tra->commit(&st);
    const double s = secondsSince(t0);
    att->detach(&st);
    return s;
}

void benchDocuments(int rodadas, const std::string& banco, const fs::path& folder, bench::Alvos& alvos)
{
    const QByteArray pdf = bigPdf(20 * 1000 * 1000);
    const QString file = QString::fromStdString((folder / "documento.pdf").string());
    {
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(pdf);
    }
    const double mb = double(pdf.size()) / 1e6;
    orvo::vEmpresa = QStringLiteral("1");
    orvo::TFrmContratos t;
    mostra(t);
    t.BtnAlterar->click();
    Relogio relogio;
    double tela = 1e300, base = 1e300, subida = 0;
    std::vector<double> gaps; // each round's longest
    for (int r = 0; r < rodadas; ++r) {
        auto inclui = [&] {
            malloc_trim(0);
            const long antes = rssKb();
            bench::resetPeak();
            relogio.arma();
            const auto t0 = Clock::now();
            t.edArquivo->setText(file);
            t.edDescricao->setText(QStringLiteral("Documento longo %1").arg(r));
            t.RzBitBtn1->click();
            tela = std::min(tela, secondsSince(t0));
            gaps.push_back(relogio.desarma());
            subida = std::max(subida, double(bench::statusKb("VmHWM") - antes) * 1024.0);
        };
        auto simples = [&] { base = std::min(base, plainWrite(banco, pdf, 900000 + r)); };
        if (r % 2 == 0) {
            inclui();
            simples();
        } else {
            simples();
            inclui();
        }
    }
    std::printf("2. Adding a %.1f MB PDF as the contracts screen does (best of %d interleaved runs)\n\n", mb, rodadas);
    std::printf("%-52s %9.3f s\n", "OO API: blob, row, commit", base);
    std::printf("%-52s %9.3f s   (%.2fx)\n", "screen: read, new row, post, apply, commit", tela, tela / base);
    std::sort(gaps.begin(), gaps.end());
    const double gap = gaps.empty() ? 0 : gaps.back();
    std::printf("%-52s %9.0f ms   (the largest of the rounds; their median %.0f ms)\n",
                "longest gap between two event-loop turns", gap * 1000, gaps.empty() ? 0 : gaps[gaps.size() / 2] * 1000);
    std::printf("%-52s %9.1f MB   (the largest of the rounds)\n", "peak memory rise of the process", subida / 1e6);
    alvos.noMaximo("adding: longest gap in every round", gap * 1000, 120, "ms");
    alvos.noMaximo("adding: peak memory rise beside the file", subida / double(pdf.size()), 2.0);
    std::printf("\n");

    // 3. The preview of a PDF of scanned pages of about the same size on the
    // list page: read, loaded, and the viewer's pages rendered and painted.
    t.BtnCancel->click();
    const QByteArray digitalizado = scannedPdf(20 * 1000 * 1000);
    {
        fbx::Attachment att = fbx::Attachment::attach({banco, "SYSDBA"});
        fbx::Transaction tx = att.startTransaction();
        tx.execute("INSERT INTO TRANSP_CONTRATOS (ID_CONTRATO, CODIGO, EMPRESA, ARQUIVO, ARQUIVO_TIPO, "
                   "ARQUIVO_DESCRICAO, PK_TRANSP_CONTRATOS, DB) VALUES (GEN_ID(GEN_TRANSP_CONTRATOS, 1), '0000/25', "
                   "1, ?, 'PDF', 'Digitalizado', -1, 1)",
                   {fbx::Value(fbx::Bytes{digitalizado.toStdString()})});
        tx.commit();
        att.detach();
    }
    t.AbreArquivos();
    const qlonglong id = orvo::dm()->Conexao
                             .select("SELECT MAX(ID_CONTRATO) FROM TRANSP_CONTRATOS WHERE ARQUIVO_DESCRICAO = "
                                     "'Digitalizado'")
                             .rows.at(0)
                             .at(0)
                             .toInt64();
    double subidaPrevia = 0, subidaCarga = 0, previa = 1e300;
    int pintadas = 0;
    for (int r = 0; r < rodadas; ++r) {
        orvo::fechaPdf(*t.documentoPdf());
        malloc_trim(0);
        QApplication::processEvents();
        const long antes = rssKb();
        bench::resetPeak();
        const auto t0 = Clock::now();
        if (!orvo::dm()->cdsContrato.locate(QStringLiteral("ID_CONTRATO"), id))
            break;
        t.DBGrid3CellClick();
        while (t.documentoPdf()->status() == QPdfDocument::Status::Loading)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        previa = std::min(previa, secondsSince(t0));
        subidaCarga = std::max(subidaCarga, double(bench::statusKb("VmHWM") - antes) * 1024.0);
        // The viewer renders its pages on threads of its own and paints them
        // as they come: two seconds of its events take them all in.
        struct Pinturas : QObject {
            int n = 0;
            bool eventFilter(QObject*, QEvent* e) override
            {
                n += e->type() == QEvent::Paint;
                return false;
            }
        } pinturas;
        t.verdoc->viewport()->installEventFilter(&pinturas);
        const auto ate = Clock::now() + std::chrono::seconds(2);
        while (Clock::now() < ate)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        t.verdoc->viewport()->removeEventFilter(&pinturas);
        pintadas = std::max(pintadas, pinturas.n);
        subidaPrevia = std::max(subidaPrevia, double(bench::statusKb("VmHWM") - antes) * 1024.0);
    }
    const double mbDigitalizado = double(digitalizado.size()) / 1e6;
    std::printf("3. Previewing a %.1f MB PDF of scanned pages (A4 colour, 300 dpi; read, load, the viewer's "
                "pages rendered and painted)\n\n",
                mbDigitalizado);
    std::printf("%-52s %9.3f s   status %s\n", "preview until the document is loaded", previa,
                t.documentoPdf()->status() == QPdfDocument::Status::Ready ? "ready" : "NOT READY");
    std::printf("%-52s %9.1f MB   (%.2fx the file)\n", "peak memory rise: read and load", subidaCarga / 1e6,
                subidaCarga / double(digitalizado.size()));
    std::printf("%-52s %9.1f MB   (the largest of the rounds; %d paints)\n", "peak memory rise: pages painted",
                subidaPrevia / 1e6, pintadas);
    alvos.verdade("preview: the PDF is shown", t.documentoPdf()->status() == QPdfDocument::Status::Ready && pintadas > 0);
    alvos.noMaximo("preview: peak memory rise beside the file", subidaPrevia / double(digitalizado.size()), 2.0);
    std::printf("\n");
}

// ---------------------------------------------------------------- the engine alone

const char* kDocuments = "CREATE TABLE BENCH_DOCS (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(60), "
                         "ARQUIVO BLOB SUB_TYPE BINARY)";
const char* kInserts = "CREATE TABLE BENCH_DS (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(60), "
                       "VALOR NUMERIC(15,2), CRIADO TIMESTAMP)";
const fbx::Timestamp kWhen{{2024, 5, 17}, {10, 30, 0, 0}};

std::string rowName(int i)
{
    return "Contrato nº " + std::to_string(i);
}

double editTexts(orvo::Connection& conn, const char* select, size_t* heapRise)
{
    orvo::Query q;
    q.connection = &conn;
    q.setSQL(select);
    orvo::Provider p;
    p.dataSet = &q;
    p.keyFields = "ID";
    orvo::ClientDataSet cds;
    cds.provider = &p;
    cds.open();
    malloc_trim(0);
    const size_t before = heapInUse();
    size_t top = before;
    const auto t0 = Clock::now();
    for (cds.first(); !cds.eof(); cds.next()) {
        cds.edit();
        cds.fieldByName("NOME").setValue("documento revisado " + QString::number(cds.recNo()) + ".pdf");
        cds.post();
        top = std::max(top, heapInUse());
    }
    conn.startTransaction();
    cds.applyUpdates(-1);
    conn.commit();
    top = std::max(top, heapInUse());
    *heapRise = top - before;
    return secondsSince(t0);
}

void benchEditsBesideDocuments(orvo::Connection& conn)
{
    constexpr int kRows = 20;
    conn.attachment().execute("DELETE FROM BENCH_DOCS");
    {
        const std::string doc(5u * 1024 * 1024, 'd');
        fbx::Transaction tx = conn.attachment().startTransaction();
        fbx::Statement st(tx, "INSERT INTO BENCH_DOCS (ID, NOME, ARQUIVO) VALUES (?, ?, ?)");
        for (int i = 0; i < kRows; ++i) {
            st.set(0, i);
            st.set(1, std::string("documento.pdf"));
            st.set(2, fbx::Bytes{doc});
            st.execute(tx);
        }
        tx.commit();
    }
    size_t withRise = 0, withoutRise = 0;
    const double without = editTexts(conn, "SELECT ID, NOME FROM BENCH_DOCS", &withoutRise);
    const double with = editTexts(conn, "SELECT ID, NOME, ARQUIVO FROM BENCH_DOCS", &withRise);

    std::printf("4. A text edit and the apply on %d rows, beside their 5 MB documents\n\n", kRows);
    std::printf("%-52s %9.3f s   heap rise %7.2f MB\n", "rows without their documents", without, withoutRise / 1e6);
    std::printf("%-52s %9.3f s   heap rise %7.2f MB\n", "rows holding their documents (100 MB)", with, withRise / 1e6);
    std::printf("%-52s %9.2f MB   (a copy of one document: 5.24 MB)\n", "heap rise the documents add", (double(withRise) - double(withoutRise)) / 1e6);
    std::printf("\n");
}

// ---------------------------------------------------------------- inserts


double insertWithFbx(fbx::Attachment& db, int first, int rows)
{
    const auto t0 = Clock::now();
    fbx::Transaction tx = db.startTransaction();
    fbx::Statement st(tx, "INSERT INTO BENCH_DS (ID, NOME, VALOR, CRIADO) VALUES (?, ?, ?, ?)");
    for (int i = first; i < first + rows; ++i) {
        st.set(0, i);
        st.set(1, rowName(i));
        st.set(2, fbx::Decimal{int64_t(i) * 125, -2});
        st.set(3, kWhen);
        st.execute(tx);
    }
    tx.commit();
    return secondsSince(t0);
}

double insertWithProvider(orvo::Connection& conn, int first, int rows)
{
    orvo::Query q;
    q.connection = &conn;
    q.setSQL("SELECT * FROM BENCH_DS WHERE ID = -1");
    orvo::Provider p;
    p.dataSet = &q;
    p.keyFields = "ID";
    orvo::ClientDataSet cds;
    cds.provider = &p;
    cds.open();
    for (int i = first; i < first + rows; ++i) {
        cds.append();
        cds.field(0).setValue(i);
        cds.field(1).setValue(QString::fromStdString(rowName(i)));
        cds.field(2).setValue(QVariant::fromValue(fbx::Decimal{int64_t(i) * 125, -2}));
        cds.field(3).setValue(QDateTime(QDate(2024, 5, 17), QTime(10, 30)));
        cds.post();
    }
    const auto t0 = Clock::now();
    conn.startTransaction();
    cds.applyUpdates(-1);
    conn.commit();
    return secondsSince(t0);
}

void benchInserts(orvo::Connection& conn, int rows, bench::Alvos& alvos)
{
    conn.attachment().execute(kInserts);
    insertWithFbx(conn.attachment(), 10'000'000, 200); // warm up
    insertWithProvider(conn, 20'000'000, 200);
    int next = 0;
    const bench::Pareado p = bench::melhorIntercalado(
        5, [&] { return insertWithProvider(conn, 1'000'000 + (next++) * rows, rows); },
        [&] {
            conn.attachment().execute("DELETE FROM BENCH_DS WHERE ID < 1000000");
            return insertWithFbx(conn.attachment(), 0, rows);
        });
    std::printf("5. %d inserted rows applied (best of %d interleaved runs)\n\n", rows, p.rodadas);
    std::printf("%-52s %9.3f s\n", "fbx: prepared insert, one transaction", p.base);
    std::printf("%-52s %9.3f s\n", "provider: apply of the inserted rows", p.programa);
    alvos.noMaximo("apply beside the prepared insert", p.razao(), 1.5);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    QApplication app(argc, argv);
    const int rodadas = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const fs::path folder = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "quorvane-bench-dataset";
    fs::remove_all(folder);
    fs::create_directories(folder / "lock");
    setenv("FIREBIRD_LOCK", (folder / "lock").c_str(), 0);
    auto t0 = Clock::now();
    buildInstallation(folder);
    std::printf("installation: %s (%.1f s to fill)\n\n", folder.c_str(), secondsSince(t0));
    setenv("QUORVANE_HOME", folder.c_str(), 1);
    setenv("QUORVANE_SETTINGS", (folder / "quorvane.conf").c_str(), 1);
    orvo::Configuracao cfg;
    cfg.usuarioBanco = "SYSDBA";
    cfg.chaveCriptografia = "bench"; // the main window's session needs one
    orvo::definirConfiguracao(cfg);
    orvo::definirDialogos(std::make_unique<orvo::DialogosRoteirizados>());
    orvo::instalaJanelaEspera();
    const std::string banco = (folder / "dados" / "ARQ2025" / "ORVO2025.FDB").string();

    bench::Alvos alvos;
    {
        orvo::Tdm dm;
        orvo::TdmLog auditoria; // every applied row gets its entry, as in the program
        dm.cadcli()->refreshConnection(1);
        orvo::vExercicio = QStringLiteral("2025");
        orvo::vUsuarioNome = QStringLiteral("Bench");
        dm.AnexosAPI = false;
        // An opening lasts a fraction of a second, so a busy moment of a
        // shared machine weighs more on it: the lists take twice the rounds.
        listas::benchLists(2 * rodadas, banco, alvos);
        benchDocuments(rodadas, banco, folder, alvos);
    }

    orvo::Connection conn;
    conn.setParam("Database", QString::fromStdString(banco));
    conn.setParam("User_Name", "SYSDBA");
    conn.connect();
    conn.attachment().execute(kDocuments);
    benchEditsBesideDocuments(conn);
    benchInserts(conn, 10000, alvos);
    conn.disconnect();
    const int estado = alvos.resumo();
    fs::remove_all(folder);
    return estado;
}
