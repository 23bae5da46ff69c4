// bench_sinc: the attachment synchronisation of 200 contracts holding 1 MB
// documents in the database, through the screen's module to the loopback
// fake of the document-flow service, beside uploading the same files with
// the curl command line to the same fake.
//
//   bench_sinc [rows] [folder] [rounds]
//
// The run is the program's: the list opened, every row marked, each row's
// next year looked at, its document written to a file from the blob as it
// is read, its registration and folder made, the upload, the identifiers
// written back and copied into the older years (2000 to 2024, missing here
// but for 2024), on databases with forced writes on (Firebird's default).
// Each round runs curl and the program one after the other, in turns
// first, each against a fake of its own that starts empty (the fakes run
// in child processes and count the bodies without keeping them, so the
// memory figures are the program's alone). Each figure is the best of the
// rounds (the machine may be shared); the ratio is of the two bests.
// Beside them, for comparison, the two floors a run in row order stands on:
// curl making the run's three service calls per row (no database), and fbx
// making the run's two commits per row (no service).
// Targets: at most 2.5 times curl's time; memory flat, i.e. once the first
// quarter of the rows has filled the caches the rows after it raise the peak
// resident size by at most two documents.
#include "BancoBench.h"
#include "BenchComum.h"
#include "CurlBench.h"
#include "FakeEmProcesso.h"
#include "FakeQuillbox.h"
#include "data/BaseDados.h"
#include "data/CadCli.h"
#include "data/Configuracao.h"
#include "data/Connection.h"
#include "data/Dados_Log.h"
#include "data/EvCriptografa.h"
#include "db/fbx.h"
#include "documents/FluxoOrvo.h"
#include "documents/QuillboxConfig.h"
#include "documents/SincAnexos.h"
#include "toolkit/Dialogos.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QUrl>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using bench::Clock;
using bench::secondsSince;
using bench::statusKb;
using bench::resetPeak;

namespace fs = std::filesystem;

constexpr qint64 kDocumento = 1 << 20;
const char* kLogin = "bench";
const char* kSenha = "bench-senha";

QByteArray documento(int i)
{
    QByteArray b(kDocumento, Qt::Uninitialized);
    QRandomGenerator(uint(i + 1)).fillRange(reinterpret_cast<quint32*>(b.data()), b.size() / 4);
    return b;
}

void criaBanco(const std::string& caminho, int ano)
{
    orvo::Connection c;
    bench::criaBanco(c, caminho);
    c.execSql("INSERT INTO CADCLI (DB, EST, MEXER, CGC, EMPRESA) VALUES (1, 'SP', ?, '46.123.456/0001-40', 1)",
              {fbx::Value(std::to_string(ano))});
    c.disconnect();
}

// The contracts with their documents; in the current year also the
// operator and the integration with the fake.
void preenche(const std::string& caminho, int linhas, const QString& api)
{
    fbx::Attachment att = fbx::Attachment::attach({caminho, "SYSDBA"});
    fbx::Transaction tx = att.startTransaction();
    fbx::Statement ins(tx, "INSERT INTO TRANSP_CONTRATOS (ID_CONTRATO, CODIGO, PROCLIC, ARQUIVO, ARQUIVO_TIPO, "
                           "ARQUIVO_DESCRICAO, PK_TRANSP_CONTRATOS, DB) VALUES (?, ?, ?, ?, 'PDF', ?, -1, 1)");
    for (int i = 1; i <= linhas; ++i) {
        ins.set(0, i);
        ins.set(1, std::to_string(i) + "/25");
        ins.set(2, std::to_string(i) + "/25");
        ins.set(3, fbx::Value(fbx::Bytes{documento(i).toStdString()}));
        ins.set(4, "Contrato " + std::to_string(i));
        ins.execute(tx);
    }
    tx.commit();
    att.detach();
    if (api.isEmpty())
        return;
    orvo::Connection c;
    c.setParam("Database", QString::fromStdString(caminho));
    c.setParam("User_Name", "SYSDBA");
    c.connect();
    const QString senha =
        *orvo::TEvCriptografa::formaArmazenada(orvo::TEvCriptografa().TextToCriptoBin(QString::fromLatin1(kSenha)));
    c.execSql("INSERT INTO SENHA (CODIGO, LOGIN, NOME, SENHA, CPF, BLOQUEADO, DB) VALUES ('1', ?, 'Operador do bench', "
              "?, '123.456.789-00', 'F', 1)",
              {kLogin, senha.toStdString()});
    for (const auto& [campo, valor] : {std::pair<const char*, QString>{"INTEGRADO", "S"}, {"URLAPI", api},
                                       {"URLBASE", "https://portal.exemplo.gov.br/"}})
        c.execSql("INSERT INTO INTEGRACAO (SISTEMA, CAMPO, VALOR, FK_EMPRESA, DB) VALUES ('FLUXO', ?, ?, 1, 1)",
                  {campo, valor.toStdString()});
    c.disconnect();
}

// The blobs written out once, for curl.
QStringList extraiArquivos(const std::string& caminho, const QDir& pasta)
{
    orvo::Connection c;
    c.setParam("Database", QString::fromStdString(caminho));
    c.setParam("User_Name", "SYSDBA");
    c.connect();
    QStringList out;
    const orvo::ResultSet rs = c.select("SELECT ID_CONTRATO, ARQUIVO FROM TRANSP_CONTRATOS ORDER BY ID_CONTRATO");
    for (const auto& row : rs.rows) {
        const QString p = pasta.filePath(QStringLiteral("Contrato_%1.pdf").arg(row[0].toInt64()));
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray::fromStdString(row[1].as<fbx::Bytes>().data));
        out << p;
    }
    return out;
}

// What every request of curl's configs carries.
QString opcoesComuns(const QString& ca)
{
    return QStringLiteral("cacert = \"%1\"\nuser = \"%2:%3\"\noutput = \"/dev/null\"\nsilent\nfail\n")
        .arg(ca, QLatin1String(kLogin), QLatin1String(kSenha));
}

// The uploads' JSON part, as a file the configs name.
QString jsonDoEnvio(const QDir& pasta)
{
    const QString json = pasta.filePath(QStringLiteral("registro.json"));
    QFile f(json);
    f.open(QIODevice::WriteOnly);
    f.write(R"({"cod_pas_arq":1,"descricao_arq":"Transp Contrato","assinar_arq":"N"})");
    return json;
}

// The upload of one file.
QString pedidoDeEnvio(const QString& url, const QString& arquivo, const QString& json)
{
    return QStringLiteral("url = \"%1\"\nform = \"file=@%2;type=application/pdf\"\n"
                          "form = \"json=<%3;type=application/json\"\n")
        .arg(url, arquivo, json);
}

double enviaComCurl(const QStringList& arquivos, const QString& url, const QString& ca, const QDir& pasta)
{
    const QString json = jsonDoEnvio(pasta);
    QStringList pedidos;
    for (const QString& a : arquivos)
        pedidos << pedidoDeEnvio(url, a, json) + opcoesComuns(ca);
    return bench::curlSobre(pasta.filePath(QStringLiteral("curl.cfg")), pedidos);
}

// The floor the service sets: per row the three calls the run makes (the
// registration looked up by its origin, the registration made, the upload),
// with curl on one connection and no database at all. Its origins are its
// own, so the program's run finds none of its registrations.
double chamadasComCurl(const QStringList& arquivos, const QString& api, const QString& ca, const QDir& pasta)
{
    const QString json = jsonDoEnvio(pasta);
    const QString comum = opcoesComuns(ca);
    QStringList pedidos;
    for (int i = 0; i < arquivos.size(); ++i) {
        const QString origem = QStringLiteral("PISO_TRANSP|%1").arg(i + 1);
        const QString filtros =
            QStringLiteral("origem_cad,eq,%1;tabela_cad,eq,TRANSP_CONTRATOS;sistema_cad,eq,ORVO").arg(origem);
        pedidos << QStringLiteral("url = \"%1api/files/cadastros?fields=%2\"\n")
                           .arg(api, QString::fromLatin1(QUrl::toPercentEncoding(filtros)))
                       + comum;
        const QString registro = QStringLiteral(R"({\"cod_cad\":0,\"tabela_cad\":\"TRANSP_CONTRATOS\",)"
                                                R"(\"sistema_cad\":\"ORVO\",\"origem_cad\":\"%1\",)"
                                                R"(\"descr_pas\":\"Contrato Dedezireruzev %2\"})")
                                     .arg(origem)
                                     .arg(i + 1);
        pedidos << QStringLiteral("url = \"%1api/files/cadastros\"\nheader = \"Content-Type: "
                                  "application/json\"\ndata = \"%2\"\n")
                           .arg(api, registro)
                       + comum;
        pedidos << pedidoDeEnvio(api + QStringLiteral("api/files/arquivos"), arquivos[i], json) + comum;
    }
    return bench::curlSobre(pasta.filePath(QStringLiteral("chamadas.cfg")), pedidos);
}

class SemCaixas : public orvo::DialogosRoteirizados {};

struct Execucao {
    double segundos = 0;
    long inicioKb = 0;  // peak growth over the first quarter of the rows (the caches fill)
    long linhasKb = 0;  // over the rows after it, up to the last
    long totalKb = 0;   // over the whole run, the older years' copies at its end included
    QString resumo;
};

// One run over the current year's database: every row marked. The progress
// bar's steps split the memory figures: the first quarter of the rows, the
// rows after it up to the last, and the whole run.
Execucao sincroniza(int linhas)
{
    orvo::TdmSincAnexos modulo;
    modulo.AbrirDataset(true);
    modulo.MarcarTodas(QStringLiteral("CONTRATOS"), QStringLiteral("S"));
    QProgressBar barra;
    long antes = 0, picoTotal = 0, quarto = 0, picoQuarto = 0, picoLinhas = 0;
    QObject::connect(&barra, &QProgressBar::valueChanged, [&](int v) {
        if (v == linhas / 4 + 1) {
            picoQuarto = statusKb("VmHWM");
            quarto = statusKb("VmRSS");
            resetPeak();
        } else if (v == linhas) {
            picoLinhas = statusKb("VmHWM");
        }
    });
    antes = statusKb("VmRSS");
    resetPeak();
    const auto t0 = Clock::now();
    const bool ok = modulo.SincAnexos(nullptr, nullptr, &barra, QStringLiteral("CONTRATO"));
    Execucao e;
    e.segundos = secondsSince(t0);
    picoTotal = std::max(picoQuarto, statusKb("VmHWM"));
    e.inicioKb = picoQuarto - antes;
    e.linhasKb = picoLinhas - quarto;
    e.totalKb = picoTotal - antes;
    e.resumo = modulo.resumo().texto();
    if (!ok) {
        std::fprintf(stderr, "the run failed: %s\n", qPrintable(modulo.MsgErro));
        std::exit(5);
    }
    return e;
}

// A fresh current year pointed at this round's fake, the data module on it
// and the operator signed in; then the run.
Execucao rodada(const std::string& atual, const std::string& modelo, const QString& api)
{
    fs::remove(atual);
    fs::create_directories(fs::path(atual).parent_path());
    fs::copy_file(modelo, atual);
    {
        orvo::Connection c;
        c.setParam("Database", QString::fromStdString(atual));
        c.setParam("User_Name", "SYSDBA");
        c.connect();
        c.execSql("UPDATE INTEGRACAO SET VALOR = ? WHERE CAMPO = 'URLAPI'", std::vector<fbx::Value>{api.toStdString()});
        c.disconnect();
    }
    orvo::vEmpresa = "1";
    orvo::vExercicio = "2025";
    orvo::vUsuarioNome = "Operador do bench";
    orvo::vUsuarioLogin = kLogin;
    orvo::TQuillboxConfig::GetInstance().Clear();
    orvo::Tdm dm;
    dm.cadcli()->refreshConnection(1);
    orvo::TdmLog auditoria;
    dm.FluxoOrvo =
        std::make_shared<orvo::TFluxoOrvo>(QString::fromStdString(atual), kLogin, kSenha, QStringLiteral("1"), 1);
    if (!dm.FluxoOrvo->LoginEfetuado()) {
        std::fprintf(stderr, "sign-in failed: %s\n", qPrintable(dm.FluxoOrvo->MsgErroLogin()));
        std::exit(3);
    }
    dm.AnexosAPI = true;
    const int linhas = int(dm.Conexao.select("SELECT COUNT(*) FROM TRANSP_CONTRATOS").rows.at(0).at(0).toInt64());
    return sincroniza(linhas);
}

bool escritaForcada(const std::string& caminho)
{
    orvo::Connection c;
    c.setParam("Database", QString::fromStdString(caminho));
    c.setParam("User_Name", "SYSDBA");
    c.connect();
    const bool on = c.select("SELECT MON$FORCED_WRITES FROM MON$DATABASE").rows.at(0).at(0).toInt64() == 1;
    c.disconnect();
    return on;
}

// The floor the database sets: per row the two commits the run makes (the
// row's identifiers, its audit entry on an attachment of its own), with
// prepared statements on a copy of the current year, no service at all.
double commitsComFbx(const std::string& modelo, const std::string& copia, int linhas)
{
    fs::remove(copia);
    fs::copy_file(modelo, copia);
    fbx::ConnectParams p;
    p.database = copia;
    p.user = "SYSDBA";
    fbx::Attachment linha = fbx::Attachment::attach(p), log = fbx::Attachment::attach(p);
    fbx::Statement ids(linha, "update TRANSP_CONTRATOS set ID_FX_PASTA = ?, ID_ANEXOS = ?, ID_FX_ARQUIVO = ?, "
                              "SINC_ARQ = 'S' where ID_CONTRATO = ?");
    fbx::Statement entrada(log, "INSERT INTO LOG_DB (USUARIO, CPF, ACAO, TABELA, LOG, SQL, CAMINHOARQ, NOMEARQ, "
                                "VERSAOARQ) VALUES (?, ?, 'SQL', NULL, ?, NULL, ?, ?, ?)");
    const auto t0 = Clock::now();
    for (int i = 1; i <= linhas; ++i) {
        fbx::Transaction tx = linha.startTransaction();
        for (size_t k = 0; k < 3; ++k)
            ids.set(k, fbx::Value(int64_t(1000 + i)));
        ids.set(3, fbx::Value(int64_t(i)));
        ids.execute(tx);
        fbx::Transaction txLog = log.startTransaction();
        for (const auto& [k, v] : {std::pair<size_t, std::string>{0, "Operador do bench"}, {1, "123.456.789-00"},
                                   {2, "update TRANSP_CONTRATOS set ID_FX_PASTA = " + std::to_string(1000 + i)},
                                   {3, "/opt/quorvane/"}, {4, "quorvane"}, {5, "1.0.0"}})
            entrada.set(k, fbx::Value(v));
        entrada.execute(txLog);
        txLog.commit();
        tx.commit();
    }
    const double s = secondsSince(t0);
    log.detach();
    linha.detach();
    fs::remove(copia);
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    const int linhas = argc > 1 ? std::atoi(argv[1]) : 200;
    const fs::path pasta = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "quorvane-bench-sinc";
    const int rodadas = std::max(1, argc > 3 ? std::atoi(argv[3]) : 5);

    // One fake per round, each empty at its start; forked before any thread.
    const orvo::test::TestCa ca; // before the forks: the children only read its files
    std::vector<int> portas, vidas;
    std::vector<pid_t> filhos;
    for (int r = 0; r < rodadas; ++r) {
        int keepAlive = -1;
        pid_t child = 0;
        portas.push_back(bench::iniciaFake(
            ca,
            [](orvo::test::FakeQuillbox& fake) {
                fake.setContaReserva(kLogin, kSenha); // the program's fallback account; curl's too
                fake.addPessoa(5, "12345678900", "Operador do bench");
                fake.addUsuario(8, "bench.servico", kSenha, 5, 0);
            },
            keepAlive, child));
        vidas.push_back(keepAlive);
        filhos.push_back(child);
    }

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    fs::remove_all(pasta);
    fs::create_directories(pasta / "lock");
    fs::create_directories(pasta / "curl");
    setenv("FIREBIRD_LOCK", (pasta / "lock").c_str(), 0);
    auto api = [&](int r) { return QStringLiteral("https://127.0.0.1:%1/").arg(portas[size_t(r)]); };

    const fs::path dados = pasta / "dados";
    const std::string anterior = (dados / "ARQ2024" / "ORVO2024.FDB").string();
    const std::string atual = (dados / "ARQ2025" / "ORVO2025.FDB").string();
    const std::string modelo = (pasta / "modelo" / "ORVO2025.FDB").string();
    orvo::Configuracao cfg;
    cfg.usuarioBanco = "SYSDBA";
    cfg.chaveCriptografia = QStringLiteral("chave-do-bench");
    cfg.quillboxUsuarioReserva = QLatin1String(kLogin); // the look-up of the operator's person
    cfg.quillboxSenhaReserva = QLatin1String(kSenha);
    cfg.arquivoCAExtra = QString::fromStdString(ca.caFile());
    orvo::definirConfiguracao(cfg);
    std::printf("Preparing the databases in %s ...\n", pasta.c_str());
    criaBanco(anterior, 2024);
    preenche(anterior, linhas, {});
    criaBanco(modelo, 2025);
    preenche(modelo, linhas, api(0));
    {
        std::ofstream ini(pasta / "ORVO.INI");
        ini << "[ORVO]\r\nAno=2025\r\nServidor=\r\nCaminho_Base_Dados=" << dados.string()
            << "/\r\nDiretorio_Servidor=" << dados.string() << "/\r\nTERMINAL_SERVICES=N\r\n";
    }
    setenv("QUORVANE_HOME", pasta.c_str(), 1);
    setenv("QUORVANE_SETTINGS", (pasta / "quorvane.conf").c_str(), 1);
    setenv("XDG_DATA_HOME", (pasta / "usuario").c_str(), 1);
    orvo::definirDialogos(std::make_unique<SemCaixas>());
    const QDir pastaCurl(QString::fromStdString((pasta / "curl").string()));
    const QStringList arquivos = extraiArquivos(modelo, pastaCurl);
    const bool forcada = escritaForcada(modelo) && escritaForcada(anterior);

    // Rounds in turns: the baselines (curl, the two floors) first in the even
    // ones, the program first in the odd.
    double curl = 1e300, chamadas = 1e300, commits = 1e300;
    Execucao melhor;
    melhor.segundos = 1e300;
    long inicio = 0, nasLinhas = 0, total = 0;
    for (int r = 0; r < rodadas; ++r) {
        auto bases = [&] {
            curl = std::min(curl, enviaComCurl(arquivos, api(r) + QStringLiteral("api/files/arquivos"),
                                               QString::fromStdString(ca.caFile()), pastaCurl));
            chamadas = std::min(chamadas, chamadasComCurl(arquivos, api(r), QString::fromStdString(ca.caFile()),
                                                          pastaCurl));
            commits = std::min(commits, commitsComFbx(modelo, (pasta / "commits.fdb").string(), linhas));
        };
        if (r % 2 == 0)
            bases();
        const Execucao e = rodada(atual, modelo, api(r));
        if (r % 2 == 1)
            bases();
        inicio = std::max(inicio, e.inicioKb);
        nasLinhas = std::max(nasLinhas, e.linhasKb);
        total = std::max(total, e.totalKb);
        if (e.segundos < melhor.segundos)
            melhor = e;
        std::printf("round %d: curl best so far %.2f s, synchronisation %.2f s\n", r + 1, curl, e.segundos);
    }
    // A later child holds the earlier ones' pipes too: all closed, then all waited for.
    for (int vida : vidas)
        ::close(vida);
    for (pid_t filho : filhos)
        ::waitpid(filho, nullptr, 0);

    constexpr double kRazaoAlvo = 2.5;
    const long documentoKb = long(kDocumento / 1024);
    const double razao = melhor.segundos / curl;
    std::printf("\nSummary: %s\n", qPrintable(melhor.resumo));
    std::printf("\nAttachment synchronisation (%d contracts with documents of %ld KB, forced writes %s), best of %d "
                "rounds\n\n",
                linhas, documentoKb, forcada ? "on" : "OFF", rodadas);
    std::printf("%-46s %9.2f s\n", "curl: the same files, one connection", curl);
    std::printf("%-46s %9.2f s   %5.2fx   (no database: the floor the service sets)\n",
                "curl: the run's three calls per row", chamadas, chamadas / curl);
    std::printf("%-46s %9.2f s   %5.2fx   (no service: the floor the database sets)\n",
                "fbx: the run's two commits per row", commits, commits / curl);
    std::printf("%-46s %9.2f s   %5.2fx\n", "synchronisation run", melhor.segundos, razao);
    std::printf("%-46s %9ld KB over the whole run (all documents: %ld KB)\n", "peak memory growth", total,
                documentoKb * linhas);
    std::printf("%-46s %9ld KB over the first quarter of the rows, %ld KB over the rows after it\n\n",
                "peak memory", inicio, nasLinhas);
    bench::Alvos alvos;
    alvos.noMaximo("synchronisation beside curl", razao, kRazaoAlvo);
    alvos.noMaximo("memory over the rows after the first quarter", double(nasLinhas), double(2 * documentoKb), "KB");
    return alvos.resumo();
}
