// The main window's start-up creates the integration object on a worker
// and decides the attachment mode from INTEGRACAO.
#include "FluxoFixture.h"

#include "app/shell/Principal.h"
#include "data/BaseDados.h"
#include "data/OrvoUtil.h"
#include "documents/FluxoOrvo.h"

#include <QAction>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

using namespace orvo;
using namespace orvo::test;

// Opens the main window over the fixture's database and fake service, and checks what its start-up
// leaves in the data module: the integration object, the attachment mode and the window title.
// SetUp builds a new Tdm, and each call of abre() then puts a new window on that same Tdm and runs
// FormShow. The hooks in integracaoPrincipal() are shared by the whole process, so they are
// emptied before and after each test.
class InicioTest : public FluxoFixture {
protected:
    void SetUp() override
    {
        FluxoFixture::SetUp();
        writeLocalIni(2025);
        integracaoPrincipal() = {};
        d = std::make_unique<Tdm>();
    }
    void TearDown() override
    {
        // The window was built on a reference to *d, so it has to go before the data module.
        janela.reset();
        d.reset();
        // Drops hooks whose lambdas captured a finished test's locals by reference.
        integracaoPrincipal() = {};
        limpaValoresSessao();
        FluxoFixture::TearDown();
    }
    void abre()
    {
        // Without this reset the new window would be built while the old one is still alive,
        // because the assignment destroys the old one only after construction.
        janela.reset();
        janela = std::make_unique<TfrmTranspPrincipal>(*d, SessaoOperador{"00042", kLogin, "Maria das Dores", kSenha, "1"});
        janela->FormShow();
    }

    // Declared before janela so that the implicit destruction order, which is the reverse, also
    // removes the window first.
    std::unique_ptr<Tdm> d;
    std::unique_ptr<TfrmTranspPrincipal> janela;
};

TEST_F(InicioTest, AttachmentModeFromTheIntegrationObject)
{
    useFallbackAccount("integracao.orvo", "reserva-secreta");
    const QString api = QString::fromStdString(fake.apiUrl());
    const QString titulo = QStringLiteral("Quorvane ") + VersaoPrograma();
    struct Case {
        const char* name;
        std::function<void()> settings;
        QString sufixo;
        bool anexosApi;
        TModoTrabalhoAnexo modo;
    } cases[] = {
        {"flow service", [&] { fluxoLigado(); }, QStringLiteral(" (integrado ao Quillbox)"), true,
         TModoTrabalhoAnexo::DocumentoAPIviaQuillbox},
        {"file API",
         [&] {
             integracao("DB_ANEXOS", "INTEGRADO", "S");
             integracao("DB_ANEXOS", "URL_API", api);
             integracao("DB_ANEXOS", "URL_BASE", "https://portal.exemplo.gov.br/");
         },
         QStringLiteral(" (integrado com API de Arquivos)"), true, TModoTrabalhoAnexo::DocumentoAPIviaOrvo},
        {"database", [] {}, QStringLiteral(" "), false, TModoTrabalhoAnexo::DocumentoAPIviaOrvo},
    };
    // The same Tdm serves all three cases, so start-up must set the mode anew each time: the
    // database case runs after the file API case and has to bring AnexosAPI back from true to
    // false.
    for (const Case& c : cases) {
        exec("DELETE FROM INTEGRACAO");
        TQuillboxConfig::GetInstance().Clear();
        caixas->limpar();
        c.settings();
        int sincronizacoes = 0;
        integracaoPrincipal().abreSincronizacao = [&](QWidget* dono) {
            // janela is read when the action fires, after abre() has replaced it, so this compares
            // with the current window.
            EXPECT_EQ(dono, janela.get());
            ++sincronizacoes;
        };
        abre();
        EXPECT_EQ(janela->windowTitle(), titulo + c.sufixo) << c.name;
        EXPECT_EQ(d->AnexosAPI, c.anexosApi) << c.name;
        EXPECT_EQ(d->ModoAnexo(), c.modo) << c.name;
        // An object is expected even in the database case; an assertion that stops the test is
        // needed because it is dereferenced below.
        ASSERT_TRUE(d->FluxoOrvo) << c.name;
        EXPECT_EQ(d->FluxoOrvo.use_count(), 1) << c.name; // the data module's alone
        if (c.modo == TModoTrabalhoAnexo::DocumentoAPIviaQuillbox) {
            EXPECT_TRUE(d->FluxoOrvo->LoginEfetuado());
            EXPECT_EQ(fake.last("POST", "api/auth/login").body, R"({"username":"maria.souza","password":"segredo-da-maria"})");
        }

        // With an API the action reaches the hook once and shows no box; without one it shows a
        // single message and leaves the hook alone.
        janela->action("SincronizararquivoscomApideanexo1")->trigger();
        if (c.anexosApi) {
            EXPECT_EQ(sincronizacoes, 1) << c.name;
            EXPECT_TRUE(caixas->chamadas().empty()) << c.name;
        } else {
            EXPECT_EQ(sincronizacoes, 0) << c.name;
            ASSERT_EQ(caixas->chamadas().size(), 1u) << c.name;
            EXPECT_EQ(caixas->chamadas()[0].texto, QString::fromUtf8("Não eixste nenhuma integração com API para sincronizar"));
        }
    }
}

// The object is made on a worker while the window keeps handling its
// events; a failure there leaves the documents in the database.
TEST_F(InicioTest, TheIntegrationObjectIsMadeOnAWorker)
{
    // Both flags cross between the window's thread and the worker, hence atomic. The plain
    // variables below are read only after abre() has returned.
    std::atomic<bool> pintou{false};
    std::atomic<bool> viuPintura{false};
    QThread* onde = nullptr;
    ParametrosFluxo recebido;
    integracaoPrincipal().criaFluxo = [&](const ParametrosFluxo& p) -> std::shared_ptr<TFluxoOrvo> {
        onde = QThread::currentThread();
        recebido = p;
        // Waits at most 1000 x 10 ms, about 10 seconds. If start-up blocked the window's thread,
        // the flag would stay false and the test would fail instead of hanging.
        for (int i = 0; i < 1000 && !pintou; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        viuPintura = pintou.load();
        throw std::runtime_error("serviço fora do ar");
    };
    // A zero timer fires only when this thread processes events, which here can happen only inside
    // abre().
    QTimer::singleShot(0, [&] { pintou = true; });
    abre();
    EXPECT_NE(onde, QThread::currentThread());
    EXPECT_TRUE(viuPintura);
    EXPECT_EQ(recebido.banco, d->Conexao.param("Database"));
    EXPECT_EQ(recebido.login, kLogin);
    EXPECT_EQ(recebido.senha, kSenha);
    EXPECT_EQ(recebido.empresa, "1");
    EXPECT_EQ(recebido.db, 1);
    // The exception thrown on the worker must end in an empty pointer and not escape from abre().
    EXPECT_FALSE(d->FluxoOrvo);
    EXPECT_FALSE(d->AnexosAPI);
    // No suffix at all, not even the single blank that the database case above expects.
    EXPECT_EQ(janela->windowTitle(), QStringLiteral("Quorvane ") + VersaoPrograma());
}
