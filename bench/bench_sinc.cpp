// bench_sinc: the attachment synchronisation of 200 contracts holding 1 MB
// documents in the database, through the screen's module to the loopback
// fake of the document-flow service, beside the serial floor of the run's
// own steps done with plain tools.
//
//   bench_sinc [rows] [folder] [rounds]
//
// The run is the program's: the list opened, every row marked, each row's
// next year looked at, its document written to a file from the blob, its
// registration looked up and made, the upload, the identifiers written back
// with the audit entry and copied into the older years (2023 and 2024 hold
// the rows; 2000 to 2022 are missing), on databases with forced writes on
// (Firebird's default).
// The floor is what those steps cost one after the other with nothing
// around them, each against fresh databases and a fresh fake:
//   - curl making the run's three service calls per row (the registration
//     looked up by its origin, the registration made, the upload), in turn on
//     one connection;
//   - the plain OO API making the run's commits per row with statements
//     prepared once: the row's identifiers (one transaction), the audit entry
//     on an attachment of its own, and each older year's copy;
//   - the plain OO API reading each 1 MB blob in a read-only transaction and
//     writing it to a file.
// Each round measures the floor (its three parts one after the other) and
// the program, in turns first (the fakes run in child processes and count
// the bodies without keeping them, so the memory figures are the program's
// alone). The floor and the run are each the best of the rounds (the
// machine may be shared); the parts' own bests are printed beside them.
// Targets: the run at most 1.15 times the floor; memory flat, i.e. once the
// first quarter of the rows has filled the caches the rows after it raise
// the peak resident size by at most two documents.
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

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using bench::Clock;
using bench::secondsSince;
using bench::statusKb;
using bench::resetPeak;

namespace fs = std::filesystem;

constexpr qint64 kDocumento = 1 << 20;
constexpr int kAnoAtual = 2025;
const int kAnosAnteriores[] = {2023, 2024};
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

// The contracts, with their documents when asked; in the current year also
// the operator and the integration with the fake.
void preenche(const std::string& caminho, int linhas, bool comDocumentos, const QString& api)
{
    fbx::Attachment att = fbx::Attachment::attach({caminho, "SYSDBA"});
    fbx::Transaction tx = att.startTransaction();
    fbx::Statement ins(tx, "INSERT INTO TRANSP_CONTRATOS (ID_CONTRATO, CODIGO, PROCLIC, ARQUIVO, ARQUIVO_TIPO, "
                           "ARQUIVO_DESCRICAO, PK_TRANSP_CONTRATOS, DB) VALUES (?, ?, ?, ?, 'PDF', ?, -1, 1)");
    for (int i = 1; i <= linhas; ++i) {
        ins.set(0, i);
        ins.set(1, std::to_string(i) + "/25");
        ins.set(2, std::to_string(i) + "/25");
        ins.set(3, comDocumentos ? fbx::Value(fbx::Bytes{documento(i).toStdString()}) : fbx::Value());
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

// A fresh copy of a model database, on the disk before anything is timed:
// the kernel writing it back meanwhile would slow the forced writes down.
void copiaModelo(const std::string& modelo, const std::string& copia)
{
    fs::create_directories(fs::path(copia).parent_path());
    fs::remove(copia);
    fs::copy_file(modelo, copia);
    const int fd = ::open(copia.c_str(), O_RDONLY);
    if (fd < 0 || ::fsync(fd) != 0) {
        std::fprintf(stderr, "cannot write %s\n", copia.c_str());
        std::exit(4);
    }
    ::close(fd);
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

// What every request of curl's config carries.
QString opcoesComuns(const QString& ca)
{
    return QStringLiteral("cacert = \"%1\"\nuser = \"%2:%3\"\noutput = \"/dev/null\"\nsilent\nfail\n")
        .arg(ca, QLatin1String(kLogin), QLatin1String(kSenha));
}

// The uploads' JSON part, as a file the config names.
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

// The floor the service sets: per row the three calls the run makes (the
// registration looked up by its origin, the registration made, the upload),
// with curl on one connection and no database at all.
double chamadasComCurl(const QStringList& arquivos, const QString& api, const QString& ca, const QDir& pasta)
{
    const QString json = jsonDoEnvio(pasta);
    const QString comum = opcoesComuns(ca);
    QStringList pedidos;
    for (int i = 0; i < arquivos.size(); ++i) {
        const QString origem = QStringLiteral("CONT_TRANSP|%1").arg(i + 1);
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

fbx::ConnectParams sysdba(const std::string& caminho)
{
    fbx::ConnectParams p;
    p.database = caminho;
    p.user = "SYSDBA";
    return p;
}

// The floor the database sets: per row the commits the run makes, in its
// order, with statements prepared once: the row's transaction (its folder
// and registration, then its file), the audit entry committed on an
// attachment of its own in between, and each older year's copy committed
// before the row's.
double commitsComFbx(const std::string& atual, const std::vector<std::string>& anteriores, int linhas)
{
    fbx::Attachment linha = fbx::Attachment::attach(sysdba(atual)), log = fbx::Attachment::attach(sysdba(atual));
    std::vector<fbx::Attachment> anos;
    for (const std::string& a : anteriores)
        anos.push_back(fbx::Attachment::attach(sysdba(a)));
    fbx::Statement pasta(linha, "update TRANSP_CONTRATOS set ID_FX_PASTA = ?, ID_ANEXOS = ? where ID_CONTRATO = ?");
    fbx::Statement arquivo(linha,
                           "update TRANSP_CONTRATOS set ID_FX_ARQUIVO = ?, SINC_ARQ = 'S' where ID_CONTRATO = ?");
    fbx::Statement entrada(log, "INSERT INTO LOG_DB (USUARIO, CPF, ACAO, TABELA, LOG, SQL, CAMINHOARQ, NOMEARQ, "
                                "VERSAOARQ) VALUES (?, ?, 'SQL', NULL, ?, NULL, ?, ?, ?)");
    std::vector<fbx::Statement> copias;
    for (fbx::Attachment& a : anos)
        copias.emplace_back(a, "update TRANSP_CONTRATOS set ID_FX_PASTA = ?, ID_ANEXOS = ?, ID_FX_ARQUIVO = ?, "
                               "SINC_ARQ = 'S' where ID_CONTRATO = ?");
    auto id = [](int64_t v) { return fbx::Value(v); };
    const auto t0 = Clock::now();
    for (int i = 1; i <= linhas; ++i) {
        const int64_t p = 1000 + i, c = 2000 + i, f = 3000 + i;
        fbx::Transaction tx = linha.startTransaction();
        pasta.set(0, id(p));
        pasta.set(1, id(c));
        pasta.set(2, id(i));
        pasta.execute(tx);
        fbx::Transaction txLog = log.startTransaction();
        for (const auto& [k, v] : {std::pair<size_t, std::string>{0, "Operador do bench"}, {1, "123.456.789-00"},
                                   {2, "update TRANSP_CONTRATOS set ID_FX_PASTA = " + std::to_string(p)},
                                   {3, "/opt/quorvane/"}, {4, "quorvane"}, {5, "1.0.0"}})
            entrada.set(k, fbx::Value(v));
        entrada.execute(txLog);
        txLog.commit();
        arquivo.set(0, id(f));
        arquivo.set(1, id(i));
        arquivo.execute(tx);
        for (size_t a = 0; a < anos.size(); ++a) {
            fbx::Transaction txAno = anos[a].startTransaction();
            for (size_t k = 0; k < 3; ++k)
                copias[a].set(k, id(k == 0 ? p : k == 1 ? c : f));
            copias[a].set(3, id(i));
            copias[a].execute(txAno);
            txAno.commit();
        }
        tx.commit();
    }
    const double s = secondsSince(t0);
    copias.clear();
    for (fbx::Attachment& a : anos)
        a.detach();
    log.detach();
    linha.detach();
    return s;
}

// The floor of the copies: each row's blob read in a read-only transaction
// by a statement prepared once, and written to a file, which goes once
// written (as the run's copies go once uploaded).
double copiasComFbx(const std::string& atual, int linhas, const QDir& pasta)
{
    fbx::Attachment att = fbx::Attachment::attach(sysdba(atual));
    fbx::Statement st(att, "select ARQUIVO from TRANSP_CONTRATOS where ID_CONTRATO = ?");
    st.setBlobMode(fbx::BlobMode::Reference);
    std::string parte;
    const auto t0 = Clock::now();
    for (int i = 1; i <= linhas; ++i) {
        QFile arquivo(pasta.filePath(QStringLiteral("Contrato_%1.pdf").arg(i)));
        if (!arquivo.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(arquivo.fileName()));
            std::exit(4);
        }
        fbx::Transaction tx = att.startTransaction(fbx::TxOptions::readOnlyCommitted());
        st.set(0, fbx::Value(int64_t(i)));
        st.execute(tx);
        if (st.fetch() && !st.isNull(0)) {
            fbx::BlobReader blob(tx, st.get(0).as<fbx::BlobId>());
            while (blob.read(parte, 1 << 16))
                arquivo.write(parte.data(), qint64(parte.size()));
            blob.close();
        }
        st.close();
        tx.commit();
        arquivo.close();
        arquivo.remove();
    }
    const double s = secondsSince(t0);
    att.detach();
    return s;
}

class SemCaixas : public orvo::DialogosRoteirizados {};

struct Execucao {
    double segundos = 0;
    long inicioKb = 0;  // peak growth over the first quarter of the rows (the caches fill)
    long linhasKb = 0;  // over the rows after it, up to the last
    long totalKb = 0;   // over the whole run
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

// The sent contracts of a year's database, with their files.
orvo::ResultSet linhasEnviadas(const std::string& banco)
{
    orvo::Connection c;
    c.setParam("Database", QString::fromStdString(banco));
    c.setParam("User_Name", "SYSDBA");
    c.connect();
    const orvo::ResultSet rs =
        c.select("SELECT ID_CONTRATO, ID_FX_ARQUIVO FROM TRANSP_CONTRATOS WHERE SINC_ARQ = 'S' ORDER BY ID_CONTRATO");
    c.disconnect();
    return rs;
}

// Every row of every older year must hold the current year's file: the
// run did the work the floor is measured for.
void confereAnosAnteriores(const std::string& atual, const std::vector<std::string>& anteriores, int linhas)
{
    const orvo::ResultSet rs = linhasEnviadas(atual);
    if (int(rs.rows.size()) != linhas) {
        std::fprintf(stderr, "the run left %d of %d rows unsent\n", linhas - int(rs.rows.size()), linhas);
        std::exit(6);
    }
    for (const std::string& a : anteriores) {
        const orvo::ResultSet ra = linhasEnviadas(a);
        bool iguais = ra.rows.size() == rs.rows.size();
        for (size_t i = 0; iguais && i < ra.rows.size(); ++i)
            iguais = ra.rows[i][0].toInt64() == rs.rows[i][0].toInt64() && ra.rows[i][1].toInt64() == rs.rows[i][1].toInt64();
        if (!iguais) {
            std::fprintf(stderr, "the older year %s does not hold the run's identifiers\n", a.c_str());
            std::exit(6);
        }
    }
}

// The data module on the current year, pointed at this round's fake, and
// the operator signed in; then the run.
Execucao rodada(const std::string& atual, const QString& api)
{
    {
        orvo::Connection c;
        c.setParam("Database", QString::fromStdString(atual));
        c.setParam("User_Name", "SYSDBA");
        c.connect();
        c.execSql("UPDATE INTEGRACAO SET VALOR = ? WHERE CAMPO = 'URLAPI'", std::vector<fbx::Value>{api.toStdString()});
        c.disconnect();
    }
    orvo::vEmpresa = "1";
    orvo::vExercicio = QString::number(kAnoAtual);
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

std::string anoNaPasta(const fs::path& pasta, int ano)
{
    return (pasta / ("ARQ" + std::to_string(ano)) / ("ORVO" + std::to_string(ano) + ".FDB")).string();
}

double mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    const int linhas = argc > 1 ? std::atoi(argv[1]) : 200;
    const fs::path pasta = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "quorvane-bench-sinc";
    const int rodadas = std::max(1, argc > 3 ? std::atoi(argv[3]) : 7);

    // Two fakes per round (the run's and curl's), each empty at its start;
    // forked before any thread.
    const orvo::test::TestCa ca; // before the forks: the children only read its files
    std::vector<int> portas, vidas;
    std::vector<pid_t> filhos;
    for (int r = 0; r < 2 * rodadas; ++r) {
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
    fs::create_directories(pasta / "copias");
    setenv("FIREBIRD_LOCK", (pasta / "lock").c_str(), 0);
    auto api = [&](int i) { return QStringLiteral("https://127.0.0.1:%1/").arg(portas[size_t(i)]); };

    const fs::path dados = pasta / "dados", piso = pasta / "piso", modelos = pasta / "modelo";
    const std::string atual = anoNaPasta(dados, kAnoAtual), atualPiso = anoNaPasta(piso, kAnoAtual),
                      modelo = anoNaPasta(modelos, kAnoAtual);
    std::vector<std::string> anteriores, anterioresPiso, modelosAnteriores;
    for (int ano : kAnosAnteriores) {
        anteriores.push_back(anoNaPasta(dados, ano));
        anterioresPiso.push_back(anoNaPasta(piso, ano));
        modelosAnteriores.push_back(anoNaPasta(modelos, ano));
    }
    orvo::Configuracao cfg;
    cfg.usuarioBanco = "SYSDBA";
    cfg.chaveCriptografia = QStringLiteral("chave-do-bench");
    cfg.quillboxUsuarioReserva = QLatin1String(kLogin); // the look-up of the operator's person
    cfg.quillboxSenhaReserva = QLatin1String(kSenha);
    cfg.arquivoCAExtra = QString::fromStdString(ca.caFile());
    orvo::definirConfiguracao(cfg);
    std::printf("Preparing the databases in %s ...\n", pasta.c_str());
    for (size_t i = 0; i < modelosAnteriores.size(); ++i) {
        criaBanco(modelosAnteriores[i], kAnosAnteriores[i]);
        preenche(modelosAnteriores[i], linhas, false, {});
    }
    criaBanco(modelo, kAnoAtual);
    preenche(modelo, linhas, true, api(0));
    {
        std::ofstream ini(pasta / "ORVO.INI");
        ini << "[ORVO]\r\nAno=" << kAnoAtual << "\r\nServidor=\r\nCaminho_Base_Dados=" << dados.string()
            << "/\r\nDiretorio_Servidor=" << dados.string() << "/\r\nTERMINAL_SERVICES=N\r\n";
    }
    setenv("QUORVANE_HOME", pasta.c_str(), 1);
    setenv("QUORVANE_SETTINGS", (pasta / "quorvane.conf").c_str(), 1);
    setenv("XDG_DATA_HOME", (pasta / "usuario").c_str(), 1);
    orvo::definirDialogos(std::make_unique<SemCaixas>());
    const QDir pastaCurl(QString::fromStdString((pasta / "curl").string()));
    const QDir pastaCopias(QString::fromStdString((pasta / "copias").string()));
    const QStringList arquivos = extraiArquivos(modelo, pastaCurl);
    ::sync(); // what was written so far goes to the disk before the rounds
    bool forcada = escritaForcada(modelo);
    for (const std::string& m : modelosAnteriores)
        forcada = forcada && escritaForcada(m);

    // Fresh databases for each side of each round: the run's in the folder
    // the settings name, the floor's beside it.
    auto novasBases = [&](const std::string& a, const std::vector<std::string>& anos) {
        copiaModelo(modelo, a);
        for (size_t i = 0; i < anos.size(); ++i)
            copiaModelo(modelosAnteriores[i], anos[i]);
    };

    // Rounds in turns: the floor first in the even ones, the program first
    // in the odd.
    const double inf = 1e300;
    double chamadas = inf, commits = inf, copias = inf;
    std::vector<double> pisos, execucoes;
    Execucao melhor;
    melhor.segundos = inf;
    long inicio = 0, nasLinhas = 0, total = 0;
    for (int r = 0; r < rodadas; ++r) {
        auto mede = [&] {
            novasBases(atualPiso, anterioresPiso);
            const double ch = chamadasComCurl(arquivos, api(2 * r + 1), QString::fromStdString(ca.caFile()), pastaCurl);
            const double co = commitsComFbx(atualPiso, anterioresPiso, linhas);
            const double cp = copiasComFbx(atualPiso, linhas, pastaCopias); // the commits left the blobs alone
            chamadas = std::min(chamadas, ch);
            commits = std::min(commits, co);
            copias = std::min(copias, cp);
            pisos.push_back(ch + co + cp);
        };
        if (r % 2 == 0)
            mede();
        novasBases(atual, anteriores);
        const Execucao e = rodada(atual, api(2 * r));
        confereAnosAnteriores(atual, anteriores, linhas);
        if (r % 2 == 1)
            mede();
        execucoes.push_back(e.segundos);
        inicio = std::max(inicio, e.inicioKb);
        nasLinhas = std::max(nasLinhas, e.linhasKb);
        total = std::max(total, e.totalKb);
        if (e.segundos < melhor.segundos)
            melhor = e;
        std::printf("round %d: floor %.2f s, synchronisation %.2f s\n", r + 1, pisos.back(), e.segundos);
    }
    // A later child holds the earlier ones' pipes too: all closed, then all waited for.
    for (int vida : vidas)
        ::close(vida);
    for (pid_t filho : filhos)
        ::waitpid(filho, nullptr, 0);

    constexpr double kRazaoAlvo = 1.15;
    const long documentoKb = long(kDocumento / 1024);
    const double pisoTotal = *std::min_element(pisos.begin(), pisos.end());
    const double razao = melhor.segundos / pisoTotal;
    std::printf("\nSummary: %s\n", qPrintable(melhor.resumo));
    std::printf("\nAttachment synchronisation (%d contracts with documents of %ld KB, older years 2023 and 2024, "
                "forced writes %s), best of %d rounds\n\n",
                linhas, documentoKb, forcada ? "on" : "OFF", rodadas);
    std::printf("%-52s %9.2f s   (best of its own)\n", "curl: the run's three service calls per row", chamadas);
    std::printf("%-52s %9.2f s   (best of its own)\n", "OO API: the run's commits per row (row, audit, years)", commits);
    std::printf("%-52s %9.2f s   (best of its own)\n", "OO API and a file: each blob read and copied", copias);
    std::printf("%-52s %9.2f s   (median of the rounds %.2f s)\n", "serial floor of the run's steps", pisoTotal,
                mediana(pisos));
    std::printf("%-52s %9.2f s   (median of the rounds %.2f s)\n", "synchronisation run", melhor.segundos,
                mediana(execucoes));
    std::printf("%-52s %9ld KB over the whole run (all documents: %ld KB)\n", "peak memory growth", total,
                documentoKb * linhas);
    std::printf("%-52s %9ld KB over the first quarter of the rows, %ld KB over the rows after it\n\n", "peak memory",
                inicio, nasLinhas);
    std::printf("synchronisation beside the serial floor of its steps: %.2fx (target %.2fx)\n\n", razao, kRazaoAlvo);
    bench::Alvos alvos;
    alvos.noMaximo("synchronisation beside the serial floor of its steps", razao, kRazaoAlvo);
    alvos.noMaximo("memory over the rows after the first quarter", double(nasLinhas), double(2 * documentoKb), "KB");
    return alvos.resumo();
}
