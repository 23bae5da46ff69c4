// bench_leitura: what the reads of the contracts screen and of the entity
// chooser wait for, and the contracts list through a server beside the
// plain fetch of its statement through the same server.
//
//   bench_leitura [rounds] [folder] [parts]   # parts: "123" (default), or any of them;
//                                             # a folder given stays afterwards
//
// The demo installation, filled with 5,000 contracts of 2025 for entity 1
// and 1,000 for entity 2, each with a 530-character object text.
//
// 1. The database writes each read action waits for. The bench runs the
//    actions in a child of its own under strace and counts the writes to
//    the database file that the threads running the action (the main
//    thread, the worker of the work off the paint path, Qt's pool) make
//    between its start and its end; the engine's own threads, which write
//    pages later in the background, are counted apart. The actions: the
//    entity chooser's Confirmar until the main window has started, and on
//    the contracts screen Listar, Ctrl+End, Ctrl+Home, Down, a search that
//    finds its contract and one that finds none. Target: 0 for each.
// 2. The contracts search and the row moves on the screen, timed in
//    samples of a few actions, in blocks with and without a disk writer
//    beside them (two dd writing large blocks straight to the disk in the
//    same file system, as a backup keeps a disk busy), blocks interleaved;
//    a synchronous write in place is timed beside each block to show what
//    the writer does to one. Target: with the writer at most 1.5x without it
//    (best of each; the median is printed too).
// 3. The contracts list opened by its screen ("Listar" until the grid has
//    painted its rows) beside the plain OO API fetch of its statement (its
//    texts inside the rows, as the list reads them), each through a
//    loopback Firebird server on a copy of the database and embedded, the
//    sides and the rounds interleaved. Targets: the served
//    open at most 1.5x the plain fetch served by the same server (the median
//    of the rounds' ratios: what the program adds, not the server's round
//    trips); the blobs the open reads the same for 1,000 rows as for 5,000.
#include "BenchComum.h"
#include "OoApiBench.h"
#include "../tests/db/LoopbackServer.h"
#include "app/documentos/Contratos.h"
#include "app/shell/Demo.h"
#include "app/shell/Login.h"
#include "app/shell/Principal.h"
#include "app/shell/SelecionaEntidade.h"
#include "data/BaseDados.h"
#include "data/Configuracao.h"
#include "data/SegundoPlano.h"
#include "db/fbx.h"
#include "toolkit/Aguarde.h"
#include "toolkit/Dialogos.h"
#include "toolkit/OrvoDBGridConsulta.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using bench::Clock;
using bench::secondsSince;
namespace fs = std::filesystem;

constexpr int kContratos1 = 5000, kContratos2 = 1000;

std::string sqlDir()
{
    const char* env = std::getenv("QUORVANE_SQL_DIR");
    return env && *env ? env : QUORVANE_SQL_DIR;
}

// ---------------------------------------------------------------- installation

std::string objectText(int i)
{
    std::string t = "Contratação de empresa especializada para prestação de serviços de manutenção preventiva e "
                    "corretiva, nº " + std::to_string(i) + ", ";
    while (t.size() < 600)
        t += "com fornecimento de peças, materiais e mão de obra, conforme termo de referência e edital; ";
    return QString::fromStdString(t).left(530).toStdString();
}

void fillContracts(fbx::Transaction& tx, int empresa, int primeiro, int linhas)
{
    fbx::Statement st(tx, "INSERT INTO CONTRATOS (ANO, CODIGO, EMPRESA, DTASSI, MODALI, PROCLIC, NUMLIC, VALCON, "
                          "OBJETO, OBJETO_COMPLETO, CODIF, CONTRATONUM, DB) "
                          "VALUES (2025, ?, ?, ?, 'PE01', ?, ?, ?, ?, ?, 101, ?, 1)");
    for (int i = primeiro; i < primeiro + linhas; ++i) {
        char codigo[16];
        std::snprintf(codigo, sizeof codigo, "%04d/25", i);
        st.set(0, std::string(codigo));
        st.set(1, empresa);
        st.set(2, fbx::Date{2025, 1 + i % 12, 1 + i % 28});
        st.set(3, std::to_string(100000 + i).substr(0, 6) + "/25");
        st.set(4, i % 500);
        st.set(5, fbx::Decimal{int64_t(i) * 12345, -2});
        st.set(6, QString::fromStdString(objectText(i)).left(80).toStdString());
        st.set(7, objectText(i));
        st.set(8, "CT-" + std::to_string(i));
        st.execute(tx);
    }
}

struct Instalacao {
    fs::path local, servida; // program folders (ORVO.INI, quorvane.conf)
    std::string banco;       // the local database
};

void escreveIni(const fs::path& pasta, const std::string& servidor, const fs::path& dados)
{
    std::ofstream ini(pasta / "ORVO.INI", std::ios::binary);
    ini << "[ORVO]\r\nAno=2025\r\nServidor=" << servidor << "\r\nSO_Servidor=LINUX\r\nCaminho_Base_Dados="
        << dados.string() << "/\r\nDiretorio_Servidor=" << dados.string() << "/\r\nTERMINAL_SERVICES=N\r\n";
}

Instalacao instala(const fs::path& pasta)
{
    Instalacao i;
    i.local = pasta / "local";
    orvo::OpcoesDemo o;
    o.pasta = QString::fromStdString(i.local.string());
    o.pastaSql = QString::fromStdString(sqlDir());
    o.substituir = true;
    i.banco = orvo::criaInstalacaoDemo(o).toStdString();
    {
        fbx::Attachment att = fbx::Attachment::attach({i.banco, "SYSDBA"});
        fbx::Transaction tx = att.startTransaction();
        fillContracts(tx, 1, 1000, kContratos1);
        fillContracts(tx, 2, 7000, kContratos2);
        tx.commit();
        att.detach();
    }
    // The served copy: the same settings and database, the server's address.
    i.servida = pasta / "servida";
    const fs::path dados = i.servida / "dados" / "ARQ2025";
    fs::create_directories(dados);
    fs::copy_file(i.banco, dados / "ORVO2025.FDB");
    fs::copy_file(i.local / "quorvane.conf", i.servida / "quorvane.conf");
    fs::permissions(i.servida / "quorvane.conf", fs::perms::owner_read | fs::perms::owner_write);
    return i;
}

// The program's folder and account for one side; the connection reads them
// when it connects.
void usaInstalacao(const fs::path& pasta, const std::string& usuario, const std::string& senha)
{
    setenv("QUORVANE_HOME", pasta.c_str(), 1);
    setenv("QUORVANE_SETTINGS", (pasta / "quorvane.conf").c_str(), 1);
    orvo::recarregarConfiguracao();
    orvo::Configuracao c = orvo::configuracao();
    c.usuarioBanco = QString::fromStdString(usuario);
    c.senhaBanco = QString::fromStdString(senha);
    orvo::definirConfiguracao(c);
}

void espera(int ms)
{
    const auto fim = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < fim)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// ---------------------------------------------------------------- the actions

// A key in a widget that has the focus in the active window, as after a
// click on it (Listar leaves the focus in the search edit, and its wait
// window the screen inactive; the arrows move rows only in the grid).
void tecla(QWidget* w, int k, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    QApplication::setActiveWindow(w->window());
    w->setFocus();
    QKeyEvent press(QEvent::KeyPress, k, m);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, k, m);
    QApplication::sendEvent(w, &release);
}

void pesquisa(orvo::TFrmContratos& t, const QString& codigo)
{
    t.edPesquisa->setText(codigo);
    t.Button1->click();
}

// The screen up and active, the focus in its list.
void mostra(orvo::TFrmContratos& t)
{
    t.resize(1200, 800);
    t.show();
    t.activateWindow();
    QApplication::setActiveWindow(&t);
    const auto limite = Clock::now() + std::chrono::seconds(10);
    while (QApplication::activeWindow() != &t && Clock::now() < limite)
        espera(20);
    espera(300);
    t.DBGrid1->setFocus();
}

struct Acao {
    const char* nome;
    std::function<void(orvo::TFrmContratos&)> faz;
};

// The read actions of the contracts screen, in the order they run.
std::vector<Acao> acoesDaTela()
{
    return {
        {"Listar", [](orvo::TFrmContratos& t) { t.btnListar->click(); }},
        {"Ctrl+End", [](orvo::TFrmContratos& t) { tecla(t.DBGrid1, Qt::Key_End, Qt::ControlModifier); }},
        {"Ctrl+Home", [](orvo::TFrmContratos& t) { tecla(t.DBGrid1, Qt::Key_Home, Qt::ControlModifier); }},
        {"Down", [](orvo::TFrmContratos& t) { tecla(t.DBGrid1, Qt::Key_Down); }},
        {"search that finds", [](orvo::TFrmContratos& t) { pesquisa(t, "3500/25"); }},
        {"search that finds none", [](orvo::TFrmContratos& t) { pesquisa(t, "9999/25"); }},
    };
}

const char* const kConfirmar = "chooser's Confirmar to the main window";

// ---------------------------------------------------------------- 1. the child under strace

int marcador = -1;

void marca(const std::string& texto)
{
    if (::write(marcador, texto.data(), texto.size()) < 0)
        std::perror("marker");
}

// Runs every read action once between markers (the parent counts).
int filho(const fs::path& pasta)
{
    marcador = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    usaInstalacao(pasta / "local", "SYSDBA", "");
    orvo::definirDialogos(std::make_unique<orvo::DialogosRoteirizados>());
    orvo::instalaJanelaEspera();
    orvo::emSegundoPlano([] { marca("WORKER"); });
    auto dados = std::make_unique<orvo::Tdm>();
    const orvo::VerificacaoAcesso acesso = orvo::verificaAcesso(dados->Conexao, "demo", "demo2025");
    if (acesso.resultado != orvo::ResultadoAcesso::Aceito) {
        std::fprintf(stderr, "the demo operator was refused\n");
        return 2;
    }
    // The contracts screen first: its list has the window system to itself.
    dados->cadcli()->refreshConnection(1);
    orvo::vEmpresa = QStringLiteral("1");
    orvo::vExercicio = QStringLiteral("2025");
    {
        orvo::TFrmContratos t;
        mostra(t);
        for (const Acao& a : acoesDaTela()) {
            const int antes = t.cdsLista.recNo();
            marca(std::string("BEGIN ") + a.nome);
            a.faz(t);
            QApplication::processEvents();
            marca(std::string("END ") + a.nome);
            std::printf("  %-44s moves the list from row %d to row %d\n", a.nome, antes, t.cdsLista.recNo());
            espera(100);
        }
    }
    // The chooser's Confirmar, clicked once its window is up.
    orvo::integracaoPrincipal().escolheEntidade = [&](QWidget* dono) {
        auto* clica = new QTimer;
        QObject::connect(clica, &QTimer::timeout, [clica] {
            if (auto* f = qobject_cast<orvo::TFrmSelecionaEntidade*>(QApplication::activeModalWidget())) {
                clica->stop();
                clica->deleteLater();
                marca(std::string("BEGIN ") + kConfirmar);
                f->BtnOk->click();
            }
        });
        clica->start(10);
        return orvo::selecionaEntidade(*dados, dono);
    };
    {
        orvo::TfrmTranspPrincipal principal(*dados, acesso.sessao);
        principal.show();
        principal.FormShow();
        marca(std::string("END ") + kConfirmar);
    }
    orvo::integracaoPrincipal() = {};
    // Names the threads for the parent: Qt's pool is the program's too.
    for (const auto& e : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(e.path() / "comm");
        std::string nome;
        std::getline(comm, nome);
        marca("THREAD " + e.path().filename().string() + " " + nome);
    }
    return 0;
}

struct Escritas {
    int esperadas = 0, fundo = 0;
};

// Reads strace's log: per action, the writes to the database file.
std::map<std::string, Escritas> contaEscritas(const fs::path& log, std::vector<std::string>& ordem)
{
    std::ifstream in(log);
    std::string linha;
    std::string principal, trabalhador;
    std::set<std::string> piscina;
    struct Escrita {
        std::string tid, acao;
    };
    std::vector<Escrita> escritas;
    std::string atual;
    while (std::getline(in, linha)) {
        std::istringstream s(linha);
        std::string tid;
        s >> tid;
        const auto texto = [&](const char* chave) -> std::optional<std::string> {
            const size_t p = linha.find(std::string("\"") + chave);
            if (p == std::string::npos || linha.find("</dev/null>") == std::string::npos)
                return std::nullopt;
            const size_t fim = linha.find('"', p + 1);
            return linha.substr(p + 1 + std::string(chave).size(), fim - p - 1 - std::string(chave).size());
        };
        if (auto w = texto("WORKER"))
            trabalhador = tid;
        else if (auto b = texto("BEGIN ")) {
            atual = *b;
            principal = tid;
            ordem.push_back(atual);
        } else if (auto e = texto("END ")) {
            atual.clear();
        } else if (auto t = texto("THREAD ")) {
            std::istringstream ts(*t);
            std::string id, nome;
            ts >> id;
            std::getline(ts, nome);
            if (nome.find("Thread (pooled)") != std::string::npos)
                piscina.insert(id);
        } else if (!atual.empty() && (linha.find("pwrite64(") != std::string::npos || linha.find("pwritev") != std::string::npos)
                   && linha.find(".FDB>") != std::string::npos) {
            escritas.push_back({tid, atual});
        }
    }
    std::map<std::string, Escritas> por;
    for (const auto& a : ordem)
        por[a];
    for (const Escrita& e : escritas) {
        const bool nossa = e.tid == principal || e.tid == trabalhador || piscina.count(e.tid);
        ++(nossa ? por[e.acao].esperadas : por[e.acao].fundo);
    }
    return por;
}

int roda(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void benchEscritas(const fs::path& pasta, bench::Alvos& alvos)
{
    std::printf("1. Database writes each read action waits for (strace on a child; the engine's background "
                "writes apart)\n\n");
    std::fflush(stdout); // the child's lines come after these
    const fs::path log = pasta / "strace.log";
    const int r = roda({"/usr/bin/strace", "-f", "-y", "-qq", "-s", "256", "-e", "trace=pwrite64,pwritev,pwritev2,write", "-o",
                        log.string(), fs::read_symlink("/proc/self/exe").string(), "--acoes", pasta.string()});
    if (r != 0) {
        std::printf("  the child under strace failed (%d): is strace installed?\n\n", r);
        alvos.verdade("read actions: writes counted", false);
        return;
    }
    std::vector<std::string> ordem;
    const auto por = contaEscritas(log, ordem);
    for (const std::string& a : ordem) {
        const Escritas& e = por.at(a);
        std::printf("  %-44s waited for %3d   background %3d\n", a.c_str(), e.esperadas, e.fundo);
    }
    std::printf("\n");
    for (const std::string& a : ordem)
        alvos.noMaximo((a + ": writes waited for").c_str(), por.at(a).esperadas, 0, "");
    alvos.verdade("every action ran", ordem.size() == acoesDaTela().size() + 1);
}

// ---------------------------------------------------------------- 2. beside a disk writer

// Two writers that keep the disk's queue busy until stopped, as a backup
// does: large blocks written straight to the disk (O_DIRECT, next to no
// processor time), so that every synchronous write of another program
// waits behind them.
class Escritor {
public:
    explicit Escritor(const fs::path& pasta) : pasta_(pasta)
    {
        std::string laco;
        for (const char* f : {"carga1.bin", "carga2.bin"})
            laco += "(while :; do dd if=/dev/zero of='" + (pasta / f).string()
                + "' bs=1M count=2048 oflag=direct status=none; done) & ";
        laco += "wait";
        std::vector<std::string> args = {"/bin/sh", "-c", laco};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawnattr_t at;
        posix_spawnattr_init(&at);
        posix_spawnattr_setflags(&at, POSIX_SPAWN_SETPGROUP); // a group of its own: stopped with its dd
        posix_spawnattr_setpgroup(&at, 0);
        posix_spawn(&pid_, argv[0], nullptr, &at, argv.data(), environ);
        posix_spawnattr_destroy(&at);
        espera(1000); // under way
    }
    ~Escritor()
    {
        if (pid_ > 0) {
            ::kill(-pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        fs::remove(pasta_ / "carga1.bin");
        fs::remove(pasta_ / "carga2.bin");
    }

private:
    pid_t pid_ = -1;
    fs::path pasta_;
};

// Milliseconds a synchronous 8 KB write in place takes (what a transaction
// start makes Firebird do to the database's header).
double escritaSincrona(const fs::path& arquivo)
{
    const int fd = ::open(arquivo.c_str(), O_RDWR | O_CREAT | O_DSYNC | O_CLOEXEC, 0600);
    char bloco[8192] = {};
    const auto t0 = Clock::now();
    constexpr int n = 20;
    for (int i = 0; i < n; ++i)
        if (::pwrite(fd, bloco, sizeof bloco, 0) < 0)
            break;
    const double ms = secondsSince(t0) * 1000 / n;
    ::close(fd);
    fs::remove(arquivo);
    return ms;
}

// Blocks of each kind: a few, since a single time of a few milliseconds is
// at the mercy of whatever else the machine does.
constexpr int kBlocos = 4;

struct Tempos {
    std::vector<double> semCarga, comCarga;
};

double melhor(const std::vector<double>& v)
{
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

double mediana(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// What part 2 times: each sample makes its actions kVezes times over, so
// that a sample lasts some tens of milliseconds.
constexpr int kVezes = 8;

std::vector<Acao> acoesRepetidas()
{
    auto vezes = [](std::function<void(orvo::TFrmContratos&, int)> uma) {
        return [uma](orvo::TFrmContratos& t) {
            for (int i = 0; i < kVezes; ++i)
                uma(t, i);
        };
    };
    return {
        {"Ctrl+End and Ctrl+Home", vezes([](orvo::TFrmContratos& t, int i) {
             tecla(t.DBGrid1, i % 2 ? Qt::Key_Home : Qt::Key_End, Qt::ControlModifier);
         })},
        {"Down", vezes([](orvo::TFrmContratos& t, int) { tecla(t.DBGrid1, Qt::Key_Down); })},
        {"search that finds",
         vezes([](orvo::TFrmContratos& t, int i) { pesquisa(t, i % 2 ? "1500/25" : "3500/25"); })},
        {"search that finds none", vezes([](orvo::TFrmContratos& t, int) { pesquisa(t, "9999/25"); })},
    };
}

void benchCarga(int rodadas, const fs::path& pasta, bench::Alvos& alvos)
{
    std::printf("2. The search and the row moves alone and beside a disk writer (dd to the disk), %d samples "
                "of %d actions each, in interleaved blocks\n\n",
                rodadas * kBlocos, kVezes);
    usaInstalacao(pasta / "local", "SYSDBA", "");
    orvo::Tdm dados;
    dados.cadcli()->refreshConnection(1);
    orvo::vEmpresa = QStringLiteral("1");
    orvo::vExercicio = QStringLiteral("2025");
    orvo::TFrmContratos t;
    mostra(t);
    const std::vector<Acao> acoes = acoesRepetidas();
    for (const Acao& a : acoes) {
        const int antes = t.cdsLista.recNo();
        a.faz(t);
        std::printf("  %-28s leaves the list at row %d (from %d)\n", a.nome, t.cdsLista.recNo(), antes);
    }
    std::map<std::string, Tempos> tempos;
    auto bloco = [&](bool carga) {
        for (int r = 0; r < rodadas; ++r)
            for (const Acao& a : acoes) {
                const auto t0 = Clock::now();
                a.faz(t);
                const double s = secondsSince(t0) / kVezes;
                (carga ? tempos[a.nome].comCarga : tempos[a.nome].semCarga).push_back(s);
                espera(20);
            }
    };
    std::vector<double> sozinha, aoLado;
    for (int vez = 0; vez < kBlocos; ++vez) {
        bloco(false);
        sozinha.push_back(escritaSincrona(pasta / "sonda.bin"));
        Escritor escritor(pasta);
        aoLado.push_back(escritaSincrona(pasta / "sonda.bin"));
        bloco(true);
    }
    std::printf("\n  a synchronous 8 KB write in place (median of the blocks): %.1f ms alone, %.1f ms beside the "
                "writer\n",
                mediana(sozinha), mediana(aoLado));
    std::printf("\n  %-28s %29s   %29s\n", "each action", "alone", "beside dd");
    for (const Acao& a : acoes) {
        const Tempos& tm = tempos[a.nome];
        std::printf("  %-28s best %6.1f ms median %6.1f ms   best %6.1f ms median %6.1f ms\n", a.nome,
                    melhor(tm.semCarga) * 1000, mediana(tm.semCarga) * 1000, melhor(tm.comCarga) * 1000,
                    mediana(tm.comCarga) * 1000);
    }
    std::printf("\n");
    for (const Acao& a : acoes) {
        const Tempos& tm = tempos[a.nome];
        alvos.noMaximo((std::string(a.nome) + ": beside dd (best)").c_str(), melhor(tm.comCarga) / melhor(tm.semCarga),
                       1.5);
    }
}

// ---------------------------------------------------------------- 3. through a server

// One opening of the list on its screen, and the plain fetch of its
// statement beside it through the same way to the database.
struct Abertura {
    double segundos = 0;
    double busca = 0; // the plain fetch of the list's statement
    int linhas = 0;
    size_t linhasBusca = 0;
    int64_t blobs = 0;
};

// Lists the entity's contracts once on its screen (Listar until the grid
// has painted), with the blobs the open read.
class PintouGrade : public QObject {
public:
    bool pintou = false;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            pintou = true;
        return false;
    }
};

// The list's statement with its two values written in, for the OO API.
std::string comValores(const QString& sql, int empresa, int exercicio)
{
    QString s = sql;
    s.replace(QStringLiteral(":EMPRESA"), QString::number(empresa));
    s.replace(QStringLiteral(":EXERCICIO"), QString::number(exercicio));
    return s.toStdString();
}

// The screen's Listar, and the plain fetch of its statement on the OO API
// through the same server (or the same embedded engine), before it or after
// it as buscaAntes says.
Abertura abreLista(const fs::path& programa, const std::string& usuario, const std::string& senha,
                   const char* empresa, bool buscaAntes)
{
    usaInstalacao(programa, usuario, senha);
    orvo::Tdm dados;
    dados.cadcli()->refreshConnection(1);
    orvo::vEmpresa = QString::fromLatin1(empresa);
    orvo::vExercicio = QStringLiteral("2025");
    orvo::TFrmContratos t;
    t.resize(1200, 800);
    t.show();
    espera(100);
    const fbx::ConnectParams p = dados.Conexao.attachment().params();
    const std::string sql = comValores(t.sqlLista.sql(), std::atoi(empresa), 2025);
    Abertura a;
    // Its texts inside the rows, as the list reads them: through a server a
    // blob read by its id costs round trips of its own for every row.
    auto busca = [&] { a.busca = bench::plainFetch(p.database, sql, a.linhasBusca, p.user, p.password, true); };
    if (buscaAntes)
        busca();
    PintouGrade pintura;
    t.DBGrid1->viewport()->installEventFilter(&pintura);
    const int64_t antes = dados.Conexao.attachment().counters().blobsOpened;
    const auto t0 = Clock::now();
    t.btnListar->click();
    while (!pintura.pintou || !t.cdsLista.active())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    a.segundos = secondsSince(t0);
    a.linhas = t.cdsLista.recordCount();
    a.blobs = dados.Conexao.attachment().counters().blobsOpened - antes;
    if (!buscaAntes)
        busca();
    return a;
}

// The openings of one side, each beside its plain fetch.
struct Lado {
    std::vector<double> razoes, telas, buscas;
    int linhas = 0;
    size_t linhasBusca = 0;
    int64_t blobs = 0;
    void junta(const Abertura& a)
    {
        razoes.push_back(a.segundos / a.busca);
        telas.push_back(a.segundos);
        buscas.push_back(a.busca);
        linhas = a.linhas;
        linhasBusca = a.linhasBusca;
        blobs = a.blobs;
    }
    static double mediana(std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    static double melhor(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }
    double maior() const { return razoes.empty() ? 0 : *std::max_element(razoes.begin(), razoes.end()); }
    void imprime(const char* nome) const
    {
        std::printf("  %-26s %6d rows  screen %7.3f s  plain fetch %7.3f s  ratio per run: median %.2fx, largest "
                    "%.2fx   blobs read %lld\n",
                    nome, linhas, melhor(telas), melhor(buscas), mediana(razoes), maior(), (long long)blobs);
    }
};

void benchServidor(int rodadas, const Instalacao& inst, const fs::path& pasta, bench::Alvos& alvos)
{
    std::printf("3. The contracts list opened by its screen beside the plain fetch of its statement, embedded and "
                "through a loopback server (%d interleaved rounds)\n\n",
                rodadas);
    fbxtest::LoopbackServer servidor;
    try {
        servidor.start((pasta / "servidor").string());
    } catch (const std::exception& e) {
        std::printf("  the loopback server did not start: %s\n\n", e.what());
        alvos.verdade("served list: server started", false);
        return;
    }
    escreveIni(inst.servida, servidor.host() + "/" + std::to_string(servidor.port()), inst.servida / "dados");
    auto embutida = [&](const char* e, bool antes) { return abreLista(inst.local, "SYSDBA", "", e, antes); };
    auto servida = [&](const char* e, bool antes) {
        return abreLista(inst.servida, servidor.user(), servidor.password(), e, antes);
    };
    Lado emb, srv;
    for (int r = 0; r < rodadas; ++r) {
        const bool antes = r % 2 == 1;
        srv.junta(servida("1", antes));
        emb.junta(embutida("1", antes));
    }
    const Abertura poucas = servida("2", false);
    emb.imprime("embedded");
    srv.imprime("through the server");
    for (size_t i = 0; i < srv.razoes.size(); ++i)
        std::printf("    run %2zu: served screen %7.3f s  plain fetch %7.3f s  %.2fx   embedded screen %7.3f s  plain "
                    "fetch %7.3f s  %.2fx\n",
                    i + 1, srv.telas[i], srv.buscas[i], srv.razoes[i], emb.telas[i], emb.buscas[i], emb.razoes[i]);
    std::printf("  %-26s %6d rows  %40s blobs read %lld\n\n", "served, another entity", poucas.linhas, "",
                (long long)poucas.blobs);
    alvos.noMaximo("served open beside the plain fetch served (median)", Lado::mediana(srv.razoes), 1.5);
    alvos.verdade("served open: blobs read the same for 1,000 and 5,000 rows",
                  srv.blobs == poucas.blobs && poucas.linhas < srv.linhas);
    alvos.verdade("both sides list the same rows",
                  srv.linhas == emb.linhas && srv.linhas > 0 && size_t(srv.linhas) == srv.linhasBusca);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc > 2 && std::string(argv[1]) == "--acoes")
        return filho(argv[2]);
    const int rodadas = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const fs::path pasta = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "quorvane-bench-leitura";
    fs::remove_all(pasta);
    fs::create_directories(pasta / "lock");
    setenv("FIREBIRD_LOCK", (pasta / "lock").c_str(), 0);
    const auto t0 = Clock::now();
    const Instalacao inst = instala(pasta);
    std::printf("installation: %s (%.1f s to fill)\n\n", pasta.c_str(), secondsSince(t0));
    orvo::definirDialogos(std::make_unique<orvo::DialogosRoteirizados>());
    orvo::instalaJanelaEspera();

    const std::string partes = argc > 3 ? argv[3] : "123";
    bench::Alvos alvos;
    if (partes.find('1') != std::string::npos)
        benchEscritas(pasta, alvos);
    if (partes.find('2') != std::string::npos)
        benchCarga(rodadas, pasta, alvos);
    if (partes.find('3') != std::string::npos)
        benchServidor(rodadas, inst, pasta, alvos);
    const int estado = alvos.resumo();
    if (argc <= 2)
        fs::remove_all(pasta); // a folder named by the caller stays for a look
    return estado;
}
