// The program started as main() starts it, offscreen, on a demo
// installation: an operator signs in, opens the glossary, adds a term and
// quits. What the start-up wiring promises is checked from outside: the
// platform texts before the first window, the exception handler, the audit
// store and the analytics session at a loopback collector.
#include "FakeQuillbox.h"
#include "LoopbackHttps.h"

#include "app/cadastros/Cadastro.h"
#include "app/cadastros/Glossario.h"
#include "app/documentos/Contratos.h"
#include "app/shell/Demo.h"
#include "app/shell/Login.h"
#include "app/shell/Principal.h"
#include "app/shell/Programa.h"
#include "app/shell/SelecionaEntidade.h"
#include "data/Analytics.h"
#include "data/AppException.h"
#include "data/Avisos.h"
#include "data/BaseDados.h"
#include "data/CaixasAbertas.h"
#include "data/Configuracao.h"
#include "data/Connection.h"
#include "data/Espera.h"
#include "data/EventosPendentes.h"
#include "data/MsgPTBR.h"
#include "db/fbx.h"
#include "support/digitacao.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <stdexcept>

using namespace orvo;
using namespace orvo::test;

// The program makes its own application object: the test main makes none.
QApplication* quorvaneTestApplication(int&, char**)
{
    return nullptr;
}

namespace {

// One hit as the collector received it.
struct Hit {
    std::map<std::string, std::string> params;
    std::string operator[](const std::string& nome) const
    {
        const auto i = params.find(nome);
        return i == params.end() ? std::string() : i->second;
    }
};

class Coletor : public HttpsHandler {
public:
    void handle(const ServerRequest& rq, ServerResponse& rs) override
    {
        if (rq.path == "/g/collect") {
            std::lock_guard lock(m_);
            hits_.push_back({rq.query});
        }
        rs.status = 204;
    }
    // In the order the client numbered them ("seg"), whatever the order of arrival.
    std::vector<Hit> hits()
    {
        std::lock_guard lock(m_);
        std::vector<Hit> h = hits_;
        std::stable_sort(h.begin(), h.end(), [](const Hit& a, const Hit& b) {
            return std::atoll(a["seg"].c_str()) < std::atoll(b["seg"].c_str());
        });
        return h;
    }

private:
    std::mutex m_;
    std::vector<Hit> hits_;
};

// An object whose handler fails as a screen's may.
class Falha : public QObject {
protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User)
            throw std::invalid_argument("'12a' is not a valid integer value");
        return QObject::event(e);
    }
};

// What the operator does besides signing in and choosing the entity.
enum class Roteiro {
    Sessao,           // opens the glossary, adds a term, closes it and quits
    FechaNaAbertura,  // closes the main window as soon as it shows, while the start-up still runs
    PreviaNoServico,  // opens the contracts and clicks the document row kept on the service
    Sinal,            // a signal comes at a moment (g_momento); then the operator only looks
};

qlonglong g_documentoNoServico = 0; // the contract document row the service holds

// When the signal of Roteiro::Sinal comes.
enum class Momento {
    NoAcesso,   // the sign-in window open
    NaEscolha,  // the entity chooser open
    NoServico,  // the fake sends it as a request it holds or trickles arrives (the test scripts which)
    NaInclusao, // likewise, once the operator has pressed "Incluir Documento" on a contract
};
Momento g_momento = Momento::NoAcesso;
int g_sinal = SIGTERM;
std::atomic<bool> g_sinalEnviado{false};
QString g_arquivoIncluido; // the file "Incluir Documento" adds

// A signal at a moment of the program's life.
struct CasoSinal {
    const char* nome;
    Momento momento;
    int sinal;
    bool noServico;               // the entities' documents go to the fake
    const char* metodo = nullptr; // the request whose answer the fake keeps
    const char* caminho = nullptr;
    bool gotejada = false;        // its answer trickled rather than held
};

void enviaSinal()
{
    g_sinalEnviado = true;
    std::raise(g_sinal);
}

// The text of a box, whichever kind it is.
QString textoDaCaixa(QWidget* caixa)
{
    if (auto* m = qobject_cast<QMessageBox*>(caixa))
        return m->text();
    if (auto* html = caixa->findChild<QTextBrowser*>())
        return html->toPlainText();
    return QString::fromLatin1(caixa->metaObject()->className());
}

// What the operator's side saw while the program ran.
struct Observado {
    std::optional<bool> textosNaPrimeiraJanela; // our translation in force at the first window shown
    QString primeiraJanela;
    QStringList depoisDoSinal; // the boxes seen after the signal (nobody answers them)
    bool tratadorInstalado = false;
    QStringList caixas;       // texts of the message boxes answered
    QStringList desconhecidas; // modal windows the operator did not expect
    bool hitsEnviados = false;
    bool esgotado = false;
};

// The operator: watches the windows and answers them, one step at a time.
// Each action runs as an event of its own, so that a modal window it opens
// does not hold the watch back. Like a real operator, whose input waits
// while work pumps events, it never acts from inside such a pump.
class Operador : public QObject {
public:
    Operador(Observado& o, Roteiro r, int prazoMs) : QObject(QCoreApplication::instance()), obs_(o), roteiro_(r)
    {
        prazo_ = QDeadlineTimer(prazoMs); // only a guard against a hang
        qApp->installEventFilter(this);
        connect(&relogio_, &QTimer::timeout, this, [this] { observa(); });
        relogio_.start(20);
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Show && !obs_.textosNaPrimeiraJanela) {
            if (auto* w = qobject_cast<QWidget*>(o); w && w->isWindow()) {
                obs_.primeiraJanela = QString::fromLatin1(w->metaObject()->className());
                obs_.textosNaPrimeiraJanela = textosInstalados();
            }
        }
        if (e->type() == QEvent::Show && roteiro_ == Roteiro::FechaNaAbertura && !fechada_) {
            if (auto* p = qobject_cast<TfrmTranspPrincipal*>(o)) {
                fechada_ = true;
                QTimer::singleShot(0, p, &QWidget::close);
            }
        }
        return QObject::eventFilter(o, e);
    }

private:
    enum class Passo { Entrar, Principal, Excecao, AbreTela, Inclui, Digita, Confirma, FechaTela, Sair, Previa, Fim };

    // Our translator answers for the platform texts it holds.
    static bool textosInstalados()
    {
        const ContraparteQt& c = contrapartesQt().front();
        return QCoreApplication::translate(c.contexto, c.texto) == textoPlataforma(c.numero);
    }

    // Runs f as an event of its own, once no work pumps events.
    template <class F> void depois(F f)
    {
        QTimer::singleShot(0, this, [this, f] {
            if (bombeandoEventos())
                QTimer::singleShot(5, this, [this, f] { depois(f); });
            else
                f();
        });
    }

    // Every window closed and every event loop left, on every tick from the
    // deadline on: a loop that starts later ends too.
    void esgota()
    {
        obs_.esgotado = true;
        passo_ = Passo::Fim;
        for (QWidget* w : QApplication::topLevelWidgets())
            w->close();
        QCoreApplication::exit(99);
    }

    TfrmTranspPrincipal* principal() const
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<TfrmTranspPrincipal*>(w); p && p->isVisible())
                return p;
        return nullptr;
    }

    void observa()
    {
        if (prazo_.hasExpired()) {
            esgota();
            return;
        }
        if (passo_ == Passo::Fim || bombeandoEventos())
            return;
        QWidget* modal = QApplication::activeModalWidget();
        if (roteiro_ == Roteiro::Sinal && (g_sinalEnviado || enviaSinalAgora(modal))) {
            anotaCaixa(modal);
            return;
        }
        if (modal && modal == respondida_)
            return; // its answer is on its way
        if (auto* caixa = qobject_cast<QMessageBox*>(modal)) {
            obs_.caixas << caixa->text();
            respondida_ = caixa;
            QAbstractButton* b = caixa->defaultButton() ? caixa->defaultButton() : caixa->buttons().value(0);
            depois([b = QPointer<QAbstractButton>(b)] {
                if (b)
                    b->click();
            });
            return;
        }
        if (auto* senha = qobject_cast<TFrmSenha*>(modal); senha && passo_ == Passo::Entrar) {
            senha->edtLogin->setText(QStringLiteral("demo"));
            senha->edtSenha->setText(QStringLiteral("demo2025"));
            passo_ = Passo::Principal;
            respondida_ = senha;
            depois([b = QPointer<QPushButton>(senha->BtnOk)] {
                if (b)
                    b->click();
            });
            return;
        }
        if (auto* entidade = qobject_cast<TFrmSelecionaEntidade*>(modal)) {
            respondida_ = entidade;
            depois([b = QPointer<QPushButton>(entidade->BtnOk)] {
                if (b)
                    b->click();
            });
            return;
        }
        auto* tela = qobject_cast<TfrmGlossario*>(modal);
        auto* contratos = roteiro_ == Roteiro::PreviaNoServico || roteiro_ == Roteiro::Sinal
            ? qobject_cast<TFrmContratos*>(modal)
            : nullptr;
        if (modal && !tela && !contratos) {
            obs_.desconhecidas << QString::fromLatin1(modal->metaObject()->className());
            modal->close();
            return;
        }
        TfrmTranspPrincipal* p = principal();
        if (roteiro_ == Roteiro::FechaNaAbertura)
            return;
        if (roteiro_ == Roteiro::PreviaNoServico) {
            previa(p, modal, contratos);
            return;
        }
        if (roteiro_ == Roteiro::Sinal) {
            if (g_momento == Momento::NaInclusao)
                inclui(p, modal, contratos);
            return;
        }
        switch (passo_) {
        case Passo::Principal:
            if (p && !modal) {
                obs_.tratadorInstalado = frmAppException() != nullptr;
                passo_ = Passo::Excecao;
            }
            break;
        case Passo::Excecao:
            // A text that is no number, escaping an event handler.
            passo_ = Passo::AbreTela;
            QCoreApplication::postEvent(&falha_, new QEvent(QEvent::User));
            break;
        case Passo::AbreTela:
            if (p && !modal) {
                passo_ = Passo::Inclui;
                depois([a = QPointer<QAction>(p->action(QStringLiteral("Glossario1")))] {
                    if (a)
                        a->trigger();
                });
            }
            break;
        case Passo::Inclui:
            if (tela) {
                passo_ = Passo::Digita;
                tela->BtnIncluir->click();
            }
            break;
        case Passo::Digita:
            if (tela) {
                for (const auto& [campo, valor] : {std::pair{"TERMO", "Portal da Transparencia"},
                                                   std::pair{"DESCRICAO", "Onde se publicam as contas."}}) {
                    QWidget* editor = tela->cadastro().editor(QString::fromLatin1(campo));
                    editor->setFocus();
                    digitaTexto(editor, QString::fromLatin1(valor));
                }
                passo_ = Passo::Confirma;
            }
            break;
        case Passo::Confirma:
            if (tela) {
                passo_ = Passo::FechaTela;
                depois([b = QPointer<QPushButton>(tela->BtnOk)] {
                    if (b)
                        b->click();
                });
            }
            break;
        case Passo::FechaTela:
            if (tela && !obs_.caixas.isEmpty()) {
                passo_ = Passo::Sair;
                tela->close();
            }
            break;
        case Passo::Sair:
            if (p && !modal) {
                passo_ = Passo::Fim; // the watch goes on, for its deadline
                depois([this, p = QPointer<TfrmTranspPrincipal>(p)] {
                    if (p)
                        p->close();
                    // Every hit handed over has gone out before the client is released.
                    if (auto c = std::dynamic_pointer_cast<TGoogleAnalytics>(GetGoogleAnalytics()))
                        obs_.hitsEnviados = c->aguardaEnvios(60000);
                });
            }
            break;
        default:
            break;
        }
    }

    // The contracts screen opened from the menu once the start-up has
    // signed in to the service, and the document row kept there clicked;
    // the rest is the service's and the signal's.
    void previa(TfrmTranspPrincipal* p, QWidget* modal, TFrmContratos* contratos)
    {
        if (passo_ == Passo::Principal && p && !modal && dm() && dm()->FluxoOrvo) {
            passo_ = Passo::Previa;
            depois([a = QPointer<QAction>(p->action(QStringLiteral("Contratos1")))] {
                if (a)
                    a->trigger();
            });
        } else if (passo_ == Passo::Previa && contratos && dm() && dm()->cdsContrato.active()
                   && dm()->cdsContrato.locate(QStringLiteral("ID_CONTRATO"), g_documentoNoServico)) {
            passo_ = Passo::Fim; // the watch goes on, for its deadline
            depois([c = QPointer<TFrmContratos>(contratos)] {
                if (c)
                    c->DBGrid3CellClick();
            });
        }
    }

    // At the window of its moment the signal comes, from the operator's side.
    bool enviaSinalAgora(QWidget* modal)
    {
        const bool momento = (g_momento == Momento::NoAcesso && qobject_cast<TFrmSenha*>(modal))
            || (g_momento == Momento::NaEscolha && qobject_cast<TFrmSelecionaEntidade*>(modal));
        if (momento)
            enviaSinal();
        return momento;
    }

    // After the signal nobody answers anything: a box left open holds the
    // program up until the deadline.
    void anotaCaixa(QWidget* modal)
    {
        if (!modal || modal == anotada_ || !haCaixaAberta())
            return;
        anotada_ = modal;
        obs_.depoisDoSinal << textoDaCaixa(modal);
    }

    // A contract's documents: a file chosen and "Incluir Documento", whose
    // upload the service holds or trickles.
    void inclui(TfrmTranspPrincipal* p, QWidget* modal, TFrmContratos* contratos)
    {
        if (passo_ == Passo::Principal && p && !modal && dm() && dm()->FluxoOrvo) {
            passo_ = Passo::AbreTela;
            depois([a = QPointer<QAction>(p->action(QStringLiteral("Contratos1")))] {
                if (a)
                    a->trigger();
            });
        } else if (passo_ == Passo::AbreTela && contratos && dm() && dm()->cdsContrato.active()
                   && !dm()->cdsContrato.isEmpty()) {
            passo_ = Passo::Inclui;
            depois([c = QPointer<TFrmContratos>(contratos)] {
                if (!c)
                    return;
                c->BtnAlterar->click();
                c->edArquivo->setText(g_arquivoIncluido);
                c->edDescricao->setText(QStringLiteral("Termo aditivo"));
                c->RzBitBtn1->click();
            });
        }
    }

    Observado& obs_;
    const Roteiro roteiro_;
    bool fechada_ = false;
    Passo passo_ = Passo::Entrar;
    Falha falha_;
    QPointer<QWidget> respondida_;
    QPointer<QWidget> anotada_;
    QTimer relogio_;
    QDeadlineTimer prazo_;
};

Observado* g_observado = nullptr;
Roteiro g_roteiro = Roteiro::Sessao;
int g_prazoMs = 0;

// Runs inside the application object's constructor, before the program's
// own start-up.
void poeOperador()
{
    if (g_observado)
        new Operador(*g_observado, g_roteiro, g_prazoMs);
}

// The demo maker's command line: the option on either side of the folder;
// anything else refused, never taken for the folder.
TEST(DemoLinhaDeComando, TakesTheFolderAndTheOptionInEitherOrder)
{
    struct Caso {
        QStringList argumentos;
        bool aceita;
        QString pasta;
        bool substituir;
    } casos[] = {
        {{"demo"}, true, "demo", false},
        {{"demo", "--substituir"}, true, "demo", true},
        {{"--substituir", "demo"}, true, "demo", true},
        {{}, false, {}, false},
        {{"--substituir"}, false, {}, false},
        {{"--substitui", "demo"}, false, {}, false},
        {{"demo", "outra"}, false, {}, false},
    };
    for (const Caso& c : casos) {
        const auto o = opcoesDaLinhaDeComando(c.argumentos);
        ASSERT_EQ(o.has_value(), c.aceita) << c.argumentos.join(' ').toStdString();
        if (!o)
            continue;
        EXPECT_EQ(o->pasta, c.pasta);
        EXPECT_EQ(o->substituir, c.substituir);
    }
}

// A demo installation whose analytics go to a loopback collector.
class ProgramaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        OpcoesDemo demo;
        demo.pasta = dir.filePath(QStringLiteral("demo"));
        demo.pastaSql = qEnvironmentVariable("QUORVANE_SQL_DIR", QStringLiteral(QUORVANE_SQL_DIR));
        banco = criaInstalacaoDemo(demo);
        setenv("QUORVANE_HOME", qPrintable(demo.pasta), 1);
        Configuracao conf = Configuracao::carregar();
        conf.analyticsIdMedicao = QStringLiteral("G-QUORVANE1");
        conf.analyticsEndereco = QStringLiteral("https://127.0.0.1:%1").arg(servidor.port());
        conf.arquivoCAExtra = QString::fromStdString(TestCa::shared().caFile());
        Configuracao::gravar(Configuracao::caminhoArquivo(), conf);
        recarregarConfiguracao();
    }

    // The program installs its exception handling once per process, as it
    // starts once: each run of it goes in a process of its own (the test
    // again, up to here), whose failures are this test's.
    template <class F> void emProcessoProprio(F corpo)
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        EXPECT_EXIT(
            {
                corpo();
                const int codigo = ::testing::Test::HasFailure() ? 1 : 0;
                fbx::shutdown(); // as main() ends
                std::exit(codigo);
            },
            ::testing::ExitedWithCode(0), "");
    }

    // The program run as main() runs it, with the operator at work.
    int executa(Roteiro roteiro, int prazoMs)
    {
        const TratadorAvisos anterior = definirTratadorAvisos([this](const Aviso& a) { avisos.push_back(a); });
        g_observado = &obs;
        g_roteiro = roteiro;
        g_prazoMs = prazoMs;
        qAddPreRoutine(poeOperador);
        static char nome[] = "quorvane";
        static char* argv[] = {nome, nullptr};
        int argc = 1;
        const int codigo = executaPrograma(argc, argv);
        g_observado = nullptr;
        definirTratadorAvisos(anterior);
        return codigo;
    }

    QTemporaryDir dir;
    QString banco;
    Coletor coletor;
    LoopbackHttpsServer servidor{TestCa::shared(), coletor};
    std::vector<Aviso> avisos;
    Observado obs;
};


} // namespace

// With the wait window's usual step, and with none: then every read and
// commit pumps events, as each does on a machine slow enough that the work
// outlasts the step.
class ProgramaSessaoTest : public ProgramaTest, public ::testing::WithParamInterface<int> {
protected:
    void verificaSessao();
    void TearDown() override { definirIntervaloEspera(intervaloAnterior); }
    const int intervaloAnterior = definirIntervaloEspera(GetParam() < 0 ? intervaloEspera() : GetParam());
};

INSTANTIATE_TEST_SUITE_P(PassoDaEspera, ProgramaSessaoTest, ::testing::Values(-1, 0));

TEST_P(ProgramaSessaoTest, StartsSignsInOpensAScreenAndEndsWithItsWiringInPlace)
{
    emProcessoProprio([this] { verificaSessao(); });
}

void ProgramaSessaoTest::verificaSessao()
{
    const int codigo = executa(Roteiro::Sessao, 5 * 60 * 1000);

    ASSERT_FALSE(obs.esgotado) << "the session did not end";
    EXPECT_EQ(codigo, 0);
    EXPECT_TRUE(obs.desconhecidas.isEmpty()) << obs.desconhecidas.join(", ").toStdString();

    // The platform's texts were in Portuguese from the first window on.
    EXPECT_EQ(obs.primeiraJanela, "orvo::TFrmSenha");
    EXPECT_EQ(obs.textosNaPrimeiraJanela, std::optional<bool>(true));

    // The escaped exception reached the application's handler, which
    // explains it in Portuguese.
    EXPECT_TRUE(obs.tratadorInstalado);
    const bool explicada = std::any_of(avisos.begin(), avisos.end(), [](const Aviso& a) {
        return a.texto.startsWith(QString::fromUtf8("Data ou Número Inválido.")) && a.texto.contains("'12a'");
    });
    EXPECT_TRUE(explicada);
    EXPECT_EQ(obs.caixas, QStringList{"Registro Salvo com Sucesso!"});

    // The term was applied and audited under the operator's name.
    Connection c;
    c.setParam(QStringLiteral("Database"), banco);
    c.setParam(QStringLiteral("User_Name"), configuracao().usuarioBanco);
    c.connect();
    EXPECT_EQ(c.select(QStringLiteral("SELECT COUNT(*) AS N FROM TRANSP_GLOSSARIO WHERE TERMO = 'Portal da Transparencia'"))
                  .text(0, QStringLiteral("N")),
              "1");
    const ResultSet log =
        c.select(QStringLiteral("SELECT ACAO, USUARIO, LOG FROM LOG_DB WHERE TABELA = 'TRANSP_GLOSSARIO'"));
    ASSERT_EQ(log.rows.size(), 1u);
    EXPECT_EQ(log.text(0, "ACAO"), "INCLUIU");
    EXPECT_EQ(log.text(0, "USUARIO"), "Operador Demo");
    EXPECT_TRUE(log.text(0, "LOG").contains("Portal da Transparencia")) << log.text(0, "LOG").toStdString();
    c.disconnect();

    // The session's hits, in the client's own numbering.
    EXPECT_TRUE(obs.hitsEnviados);
    servidor.stop();
    const std::vector<Hit> hits = coletor.hits();
    std::vector<std::string> eventos;
    for (const Hit& h : hits) {
        EXPECT_EQ(h["uid"], "demo");
        EXPECT_EQ(h["tid"], "G-QUORVANE1");
        EXPECT_EQ(h["sid"], hits.front()["sid"]);
        eventos.push_back(h["en"] == "page_view" ? "page_view " + h["dl"] : h["en"]);
    }
    const auto posicao = [&](const std::string& e) { return std::find(eventos.begin(), eventos.end(), e) - eventos.begin(); };
    const std::string todos = ::testing::PrintToString(eventos);
    ASSERT_LT(posicao("session_start"), std::ptrdiff_t(eventos.size())) << todos;
    for (const char* pagina : {"page_view TfrmTranspPrincipal", "page_view TfrmGlossario"}) {
        ASSERT_LT(posicao(pagina), std::ptrdiff_t(eventos.size())) << pagina << " " << todos;
        EXPECT_LT(posicao("session_start"), posicao(pagina)) << todos;
    }
    EXPECT_EQ(std::count(eventos.begin(), eventos.end(), "session_end"), 1) << todos;
    EXPECT_EQ(std::count(eventos.begin(), eventos.end(), "session_start"), 1) << todos;
}

// The main window closed while the start-up still waits (for the entity
// chooser, the integration object): the program ends, it does not wait in
// a main loop with no window left.
TEST_F(ProgramaTest, EndsWhenTheMainWindowIsClosedDuringTheStartUp)
{
    emProcessoProprio([this] {
        const int codigo = executa(Roteiro::FechaNaAbertura, 5 * 60 * 1000);
        ASSERT_FALSE(obs.esgotado) << "the program went on without a window";
        EXPECT_EQ(codigo, 0);
        EXPECT_TRUE(obs.desconhecidas.isEmpty()) << obs.desconhecidas.join(", ").toStdString();
    });
}

// The demo on the document-flow service (the loopback fake), its contract
// document kept there.
class ProgramaNoServicoTest : public ProgramaTest {
protected:
    // The entities' integration on the fake, the demo operator known there.
    void poeNoServico()
    {
        Connection c;
        conecta(c);
        c.execSql(QStringLiteral("DELETE FROM INTEGRACAO WHERE SISTEMA = 'FLUXO'"));
        for (int empresa : {1, 2})
            for (const auto& [campo, valor] : {std::pair{"INTEGRADO", std::string("S")},
                                               std::pair{"URLAPI", fake.apiUrl()},
                                               std::pair{"URLBASE", std::string("https://portal.exemplo.gov.br/")}})
                c.execSql(QStringLiteral("INSERT INTO INTEGRACAO (SISTEMA, CAMPO, VALOR, FK_EMPRESA, DB) "
                                         "VALUES ('FLUXO', ?, ?, ?, 1)"),
                          {campo, valor, empresa});
        c.disconnect();
        fake.addPessoa(1, "12345678909", "Operador Demo");
        fake.addUsuario(1, "demo", "demo2025", 1, 0);
    }

    // The demo's database, on a connection of the test's own.
    void conecta(Connection& c)
    {
        c.setParam(QStringLiteral("Database"), banco);
        c.setParam(QStringLiteral("User_Name"), configuracao().usuarioBanco);
        c.connect();
    }

    // The integration as poeNoServico leaves it, and the demo's contract
    // document moved to the service; the document's download path.
    std::string poeDocumentoNoServico()
    {
        poeNoServico();
        Connection c;
        conecta(c);
        const ResultSet doc = c.select(QStringLiteral("SELECT ID_CONTRATO, ARQUIVO FROM TRANSP_CONTRATOS"));
        EXPECT_EQ(doc.rows.size(), 1u);
        g_documentoNoServico = doc.value(0, "ID_CONTRATO").toInt64();
        const int64_t cadastro = fake.addCadastro("TRANSP_CONTRATOS", "ORVO",
                                                  "CONT_TRANSP|" + std::to_string(g_documentoNoServico));
        const int64_t pasta = fake.addPasta(cadastro, "Contrato 0001/25", true);
        const int64_t arquivo = fake.addArquivo(pasta, "Extrato.pdf", doc.value(0, "ARQUIVO").as<fbx::Bytes>().data);
        c.execSql(QStringLiteral("UPDATE TRANSP_CONTRATOS SET ID_ANEXOS = ?, ID_FX_PASTA = ?, ID_FX_ARQUIVO = ?, "
                                 "SINC_ARQ = 'S' WHERE ID_CONTRATO = ?"),
                  {cadastro, pasta, arquivo, int64_t(g_documentoNoServico)});
        c.disconnect();
        return "api/files/arquivos/" + std::to_string(arquivo) + "/download";
    }

    // Attachments to the demo's database other than the caller's own.
    qlonglong outrasLigacoes()
    {
        Connection c;
        conecta(c);
        const qlonglong n = c.select(QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$SYSTEM_FLAG = 0 "
                                                    "AND MON$ATTACHMENT_ID <> CURRENT_CONNECTION"))
                                .rows.at(0)
                                .at(0)
                                .toInt64();
        c.disconnect();
        return n;
    }

    void verificaSinal(const CasoSinal& caso);

    FakeQuillbox fake;
};

// SIGTERM while a contract document's preview waits for the service's
// answer, which the service holds for far longer than the test's deadline:
// the download ends at once, the screen and the main window close, and the
// program ends with its database released, long before the answer.
TEST_F(ProgramaNoServicoTest, SigtermDuringAPreviewTheServiceHoldsEndsTheProgram)
{
    emProcessoProprio([this] {
        const std::string download = poeDocumentoNoServico();
        fake.delayOnce("GET", download, 8 * 60 * 1000); // past the deadline, within the test's time
        fake.runOnce("GET", download, [] { std::raise(SIGTERM); }); // as it arrives
        const int codigo = executa(Roteiro::PreviaNoServico, 5 * 60 * 1000);
        ASSERT_FALSE(obs.esgotado) << "the program went on after the signal";
        EXPECT_EQ(codigo, 0);
        EXPECT_TRUE(obs.desconhecidas.isEmpty()) << obs.desconhecidas.join(", ").toStdString();
        EXPECT_EQ(fake.count("GET", download), 1u);
        EXPECT_EQ(outrasLigacoes(), 0);
    });
}

// SIGTERM, SIGINT and SIGHUP at each moment of the start-up (the sign-in
// window, the entity chooser with the documents in the database and on the
// service, the start-up's sign-in to the service held or trickled) and
// during "Incluir Documento" while the service holds or trickles the
// upload's answer: the program ends with status 0 without anyone pressing
// anything, no box comes up for it (none blames the operator's login or the
// service), the database is released, and no contract is left with a row
// that has neither content nor file.
TEST_F(ProgramaNoServicoTest, ASignalAtAnyMomentEndsTheProgramWithNothingLeftHalfDone)
{
    static const CasoSinal casos[] = {
        {"sign-in window, SIGTERM", Momento::NoAcesso, SIGTERM, false},
        {"sign-in window, service mode, SIGTERM", Momento::NoAcesso, SIGTERM, true},
        {"sign-in window, service mode, SIGINT", Momento::NoAcesso, SIGINT, true},
        {"sign-in window, SIGHUP", Momento::NoAcesso, SIGHUP, false},
        {"entity chooser, SIGTERM", Momento::NaEscolha, SIGTERM, false},
        {"entity chooser, SIGINT", Momento::NaEscolha, SIGINT, false},
        {"entity chooser, SIGHUP", Momento::NaEscolha, SIGHUP, false},
        {"entity chooser, service mode, SIGTERM", Momento::NaEscolha, SIGTERM, true},
        {"entity chooser, service mode, SIGINT", Momento::NaEscolha, SIGINT, true},
        {"entity chooser, service mode, SIGHUP", Momento::NaEscolha, SIGHUP, true},
        {"service sign-in held, SIGTERM", Momento::NoServico, SIGTERM, true, "POST", "api/auth/login"},
        {"service sign-in held, SIGINT", Momento::NoServico, SIGINT, true, "POST", "api/auth/login"},
        {"service sign-in held, SIGHUP", Momento::NoServico, SIGHUP, true, "POST", "api/auth/login"},
        {"service sign-in trickled, SIGTERM", Momento::NoServico, SIGTERM, true, "GET", "api/auth/anonymous", true},
        {"service sign-in trickled, SIGINT", Momento::NoServico, SIGINT, true, "GET", "api/auth/anonymous", true},
        {"service sign-in trickled, SIGHUP", Momento::NoServico, SIGHUP, true, "GET", "api/auth/anonymous", true},
        {"upload held, SIGTERM", Momento::NaInclusao, SIGTERM, true, "POST", "api/files/arquivos"},
        {"upload trickled, SIGHUP", Momento::NaInclusao, SIGHUP, true, "POST", "api/files/arquivos", true},
    };
    for (const CasoSinal& caso : casos) {
        SCOPED_TRACE(caso.nome);
        emProcessoProprio([this, &caso] { verificaSinal(caso); });
    }
}

void ProgramaNoServicoTest::verificaSinal(const CasoSinal& caso)
{
    if (caso.noServico)
        poeNoServico();
    Connection c;
    conecta(c);
    const auto conta = [&c](const char* onde) {
        return c.select(QStringLiteral("SELECT COUNT(*) FROM TRANSP_CONTRATOS ") + QLatin1String(onde)).rows.at(0).at(0).toInt64();
    };
    const qlonglong documentos = conta("");
    c.disconnect();
    g_momento = caso.momento;
    g_sinal = caso.sinal;
    if (caso.caminho) {
        if (caso.gotejada)
            fake.trickleOnce(caso.metodo, caso.caminho, 20);
        else
            fake.holdOnce(caso.metodo, caso.caminho);
        fake.runOnce(caso.metodo, caso.caminho, enviaSinal); // as it arrives
    }
    if (caso.momento == Momento::NaInclusao) {
        g_arquivoIncluido = dir.filePath(QStringLiteral("aditivo.pdf"));
        QFile f(g_arquivoIncluido);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4\n% o termo aditivo\n%%EOF\n"); // the service keeps whatever comes
    }

    const int codigo = executa(Roteiro::Sinal, 5 * 60 * 1000);

    ASSERT_FALSE(obs.esgotado) << "the program went on after the signal; boxes: "
                               << obs.depoisDoSinal.join(" | ").toStdString();
    EXPECT_TRUE(g_sinalEnviado);
    EXPECT_EQ(codigo, 0);
    EXPECT_TRUE(obs.depoisDoSinal.isEmpty()) << obs.depoisDoSinal.join(" | ").toStdString();
    EXPECT_TRUE(obs.caixas.isEmpty()) << obs.caixas.join(" | ").toStdString();
    EXPECT_TRUE(obs.desconhecidas.isEmpty()) << obs.desconhecidas.join(", ").toStdString();
    if (caso.caminho)
        EXPECT_EQ(fake.count(caso.metodo, caso.caminho), 1u);
    EXPECT_EQ(outrasLigacoes(), 0);
    conecta(c);
    EXPECT_EQ(conta("WHERE ARQUIVO IS NULL AND ID_FX_ARQUIVO IS NULL"), 0) << "a document left half added";
    EXPECT_EQ(conta(""), documentos);
    c.disconnect();
}
