// bench_sinc: the attachment synchronisation of 200 contracts holding 1 MB
// documents in the database, through the screen's module to the loopback
// fake of the document-flow service, beside uploading the same files with
// the curl command line to the same fake.
//
//   bench_sinc [rows] [folder]
//
// The run is the program's: the list opened, every row marked, each row's
// next year looked at, its document written to a file from the blob as it
// is read, its registration and folder made, the upload, the identifiers
// written back and copied into the older years (2000 to 2024, missing here
// but for 2024). The fake runs in a child process and counts the bodies
// without keeping them, so the memory figure is the program's alone: the
// growth of the peak resident size over the run. Both run twice,
// alternating, and the better time of each counts (the machine may be
// shared). Target: at most 1.5 times curl's time, memory flat.
#include "BancoBench.h"
#include "BenchComum.h"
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
#include <QProcess>
#include <QRandomGenerator>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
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

double enviaComCurl(const QStringList& arquivos, const QString& url, const QString& ca, const QDir& pasta)
{
    const QString json = pasta.filePath(QStringLiteral("registro.json"));
    {
        QFile f(json);
        f.open(QIODevice::WriteOnly);
        f.write(R"({"cod_pas_arq":1,"descricao_arq":"Transp Contrato","assinar_arq":"N"})");
    }
    const QString cfgPath = pasta.filePath(QStringLiteral("curl.cfg"));
    {
        QFile cfg(cfgPath);
        cfg.open(QIODevice::WriteOnly);
        for (int i = 0; i < arquivos.size(); ++i) {
            if (i > 0)
                cfg.write("next\n");
            cfg.write(QStringLiteral("url = \"%1\"\ncacert = \"%2\"\nuser = \"%3:%4\"\noutput = \"/dev/null\"\nsilent\n"
                                     "fail\nform = \"file=@%5;type=application/pdf\"\n"
                                     "form = \"json=<%6;type=application/json\"\n")
                          .arg(url, ca, QLatin1String(kLogin), QLatin1String(kSenha), arquivos[i], json)
                          .toUtf8());
        }
    }
    const auto t0 = Clock::now();
    const int rc = QProcess::execute(QStringLiteral("curl"), {QStringLiteral("-K"), cfgPath});
    const double s = secondsSince(t0);
    if (rc != 0) {
        std::fprintf(stderr, "curl failed (%d)\n", rc);
        std::exit(4);
    }
    return s;
}

class SemCaixas : public orvo::DialogosRoteirizados {};

struct Execucao {
    double segundos = 0;
    long crescimentoKb = 0;
    QString resumo;
};

// One run over a fresh copy of the current year: every row marked.
Execucao sincroniza()
{
    orvo::TdmSincAnexos modulo;
    modulo.AbrirDataset(true);
    modulo.MarcarTodas(QStringLiteral("CONTRATOS"), QStringLiteral("S"));
    const long antes = statusKb("VmRSS");
    resetPeak();
    const auto t0 = Clock::now();
    const bool ok = modulo.SincAnexos(nullptr, nullptr, nullptr, QStringLiteral("CONTRATO"));
    Execucao e;
    e.segundos = secondsSince(t0);
    e.crescimentoKb = statusKb("VmHWM") - antes;
    e.resumo = modulo.resumo().texto();
    if (!ok) {
        std::fprintf(stderr, "the run failed: %s\n", qPrintable(modulo.MsgErro));
        std::exit(5);
    }
    return e;
}

} // namespace

int main(int argc, char** argv)
{
    const orvo::test::TestCa ca; // before the fork: the child only reads its files
    int keepAlive = -1;
    pid_t child = 0;
    const int port = bench::iniciaFake(
        ca,
        [](orvo::test::FakeQuillbox& fake) {
            fake.setContaReserva(kLogin, kSenha); // the program's fallback account; curl's too
            fake.addPessoa(5, "12345678900", "Operador do bench");
            fake.addUsuario(8, "bench.servico", kSenha, 5, 0);
        },
        keepAlive, child);

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int linhas = argc > 1 ? std::atoi(argv[1]) : 200;
    const fs::path pasta = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "quorvane-bench-sinc";
    fs::remove_all(pasta);
    fs::create_directories(pasta / "lock");
    fs::create_directories(pasta / "curl");
    setenv("FIREBIRD_LOCK", (pasta / "lock").c_str(), 0);
    const QString api = QStringLiteral("https://127.0.0.1:%1/").arg(port);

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
    preenche(modelo, linhas, api);
    {
        std::ofstream ini(pasta / "ORVO.INI");
        ini << "[ORVO]\r\nAno=2025\r\nServidor=\r\nCaminho_Base_Dados=" << dados.string()
            << "/\r\nDiretorio_Servidor=" << dados.string() << "/\r\nTERMINAL_SERVICES=N\r\n";
    }
    setenv("QUORVANE_HOME", pasta.c_str(), 1);
    setenv("QUORVANE_SETTINGS", (pasta / "quorvane.conf").c_str(), 1);
    setenv("XDG_DATA_HOME", (pasta / "usuario").c_str(), 1);
    orvo::definirDialogos(std::make_unique<SemCaixas>());
    const QStringList arquivos = extraiArquivos(modelo, QDir(QString::fromStdString((pasta / "curl").string())));

    double curl = 1e300;
    Execucao melhor;
    melhor.segundos = 1e300;
    long crescimento = 0;
    for (int rodada = 0; rodada < 2; ++rodada) {
        curl = std::min(curl, enviaComCurl(arquivos, api + QStringLiteral("api/files/arquivos"),
                                           QString::fromStdString(ca.caFile()),
                                           QDir(QString::fromStdString((pasta / "curl").string()))));
        fs::remove(atual);
        fs::create_directories(fs::path(atual).parent_path());
        fs::copy_file(modelo, atual);
        orvo::vEmpresa = "1";
        orvo::vExercicio = "2025";
        orvo::vUsuarioNome = "Operador do bench";
        orvo::vUsuarioLogin = kLogin;
        orvo::TQuillboxConfig::GetInstance().Clear();
        orvo::Tdm dm;
        dm.cadcli()->refreshConnection(1);
        orvo::TdmLog auditoria;
        dm.FluxoOrvo = std::make_shared<orvo::TFluxoOrvo>(QString::fromStdString(atual), kLogin, kSenha,
                                                          QStringLiteral("1"), 1);
        if (!dm.FluxoOrvo->LoginEfetuado()) {
            std::fprintf(stderr, "sign-in failed: %s\n", qPrintable(dm.FluxoOrvo->MsgErroLogin()));
            return 3;
        }
        dm.AnexosAPI = true;
        const Execucao e = sincroniza();
        crescimento = std::max(crescimento, e.crescimentoKb);
        if (e.segundos < melhor.segundos)
            melhor = e;
    }
    ::close(keepAlive);
    ::waitpid(child, nullptr, 0);

    std::printf("\nSummary: %s\n", qPrintable(melhor.resumo));
    std::printf("\nAttachment synchronisation (%d contracts with documents of %lld KB), best of two runs\n\n", linhas,
                static_cast<long long>(kDocumento / 1024));
    std::printf("%-46s %9.2f s\n", "curl: the same files, one connection", curl);
    const double razao = melhor.segundos / curl;
    std::printf("%-46s %9.2f s   %5.2fx   (target at most 1.5x) %s\n", "synchronisation run", melhor.segundos, razao,
                razao <= 1.5 ? "met" : "NOT met");
    std::printf("%-46s %9ld KB over the run (all documents: %lld KB)\n", "peak memory growth", crescimento,
                static_cast<long long>(kDocumento / 1024 * linhas));
    return 0;
}
