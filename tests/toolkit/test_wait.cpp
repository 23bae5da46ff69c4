// Background work behind the wait screen: the work on a pool thread, the
// finishing step on the main thread on every path, exceptions to the
// standard box, the screen modal or inside a control, and a screen or host
// window that goes while the work runs.
#include "periphery_support.h"

#include "toolkit/Dialogos.h"
#include "toolkit/Wait.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

using namespace orvo;
using namespace periphery;

namespace {

bool naPrincipal()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

std::vector<TFrmWait*> telas()
{
    std::vector<TFrmWait*> v;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* t = qobject_cast<TFrmWait*>(w))
            v.push_back(t);
    return v;
}

// A form with a panel to block and an edit inside it.
struct Host {
    std::unique_ptr<QWidget> form = std::make_unique<QWidget>();
    QFrame* painel;
    QLineEdit* edit;
    Host()
    {
        form->resize(640, 480);
        painel = new QFrame(form.get());
        painel->setGeometry(20, 20, 500, 300);
        edit = new QLineEdit(painel);
        form->show();
    }
};

} // namespace

TEST(TWait, AModalStartReturnsAfterTheWorkAndTheFinishingStep)
{
    std::vector<std::string> ordem;
    std::atomic<bool> trabalhoNaPool{false};
    bool fimNaPrincipal = false;
    bool telaModal = false;
    std::weak_ptr<TWait> fraco;
    {
        auto w = TWait::Create("Baixando o arquivo!");
        fraco = w;
        w->SetMainProcess([&] {
            trabalhoNaPool = !naPrincipal();
            TWait::Synchronize([&] {
                TFrmWait* t = fraco.lock()->screen();
                telaModal = t && t->isVisible() && t->isWindow() && t->isModal();
            });
            ordem.push_back("main");
        });
        w->SetFinallyProcess([&] {
            fimNaPrincipal = naPrincipal();
            ordem.push_back("finally");
        });
        w->Start([&] { ordem.push_back("argument"); });
        ordem.push_back("returned");
        EXPECT_TRUE(w->finished());
        EXPECT_EQ(w->screen(), nullptr);
    }
    EXPECT_EQ(ordem, (std::vector<std::string>{"main", "finally", "returned"}));
    EXPECT_TRUE(trabalhoNaPool);
    EXPECT_TRUE(fimNaPrincipal);
    EXPECT_TRUE(telaModal);
    EXPECT_TRUE(fraco.expired());
    flushDeletes();
    EXPECT_TRUE(telas().empty());
}

TEST(TWait, WhatTheWorkRaisesIsShownOrIgnoredAndTheFinishingStepRuns)
{
    AppTitle titulo;
    struct Caso {
        const char* nome;
        std::function<void()> trabalho;
        const char* mensagem; // nullptr: no box
    };
    const Caso casos[] = {
        {"std::exception", [] { throw std::runtime_error("Falha ao baixar o arquivo."); },
         "Falha ao baixar o arquivo."},
        {"silent abort", [] { throw EAbort(); }, nullptr},
        {"not an exception", [] { throw 42; }, nullptr},
        {"no failure", [] {}, nullptr},
    };
    for (const Caso& c : casos) {
        Host h;
        DialogosDeTeste fake;
        bool fim = false;
        bool bloqueadoNoFim = true;
        TWait::Create("Aguarde...")
            ->SetBlockControl(h.painel)
            .SetFinallyProcess([&] {
                fim = true;
                bloqueadoNoFim = !h.edit->isEnabled();
            })
            .Start(c.trabalho);
        ASSERT_TRUE(pumpUntil([&] { return fim; })) << c.nome;
        EXPECT_FALSE(bloqueadoNoFim) << c.nome << ": the control is usable again";
        if (c.mensagem) {
            ASSERT_EQ(fake->chamadas().size(), 1u) << c.nome;
            EXPECT_EQ(fake->chamadas()[0].texto, c.mensagem);
            EXPECT_EQ(fake->chamadas()[0].tipoMensagem, mtError);
            EXPECT_EQ(fake->chamadas()[0].titulo, "QUORVANE");
        } else {
            EXPECT_TRUE(fake->chamadas().empty()) << c.nome;
        }
        flushDeletes();
        EXPECT_TRUE(h.painel->findChildren<TFrmWait*>().isEmpty()) << c.nome;
    }
}

TEST(TWait, InsideAControlTheScreenIsCentredBlocksItAndFollowsItsSize)
{
    Host h;
    QSemaphore liberar;
    bool fim = false;
    auto w = TWait::Create("Aguarde...");
    w->SetBlockControl(h.painel).SetFinallyProcess([&] { fim = true; }).Start([&] { liberar.acquire(); });

    TFrmWait* t = w->screen();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->parentWidget(), h.painel);
    EXPECT_TRUE(t->isVisible());
    EXPECT_TRUE(t->isEnabled()) << "the screen is not blocked with its control";
    EXPECT_EQ(t->geometry(), QRect((500 - 400) / 2, (300 - 110) / 2, 400, 110));
    EXPECT_FALSE(h.edit->isEnabled());
    h.painel->resize(701, 401);
    EXPECT_EQ(t->pos(), QPoint((701 - 400) / 2, (401 - 110) / 2));
    EXPECT_FALSE(w->finished()) << "Start returned while the work runs";

    liberar.release();
    ASSERT_TRUE(pumpUntil([&] { return fim; }));
    EXPECT_TRUE(h.edit->isEnabled());
}

TEST(TWait, WithoutTheScreenNothingIsShownAndTheFinishingStepStillRunsOnTheMainThread)
{
    Host h;
    bool fim = false, fimNaPrincipal = false, algumaVisivel = false;
    auto w = TWait::Create("Enviando");
    w->SetShowScreen(false).SetBlockControl(h.painel).SetFinallyProcess([&] {
        fim = true;
        fimNaPrincipal = naPrincipal();
    });
    w->Start([&] {
        TWait::Synchronize([&] {
            for (TFrmWait* t : telas())
                algumaVisivel |= t->isVisible();
        });
    });
    EXPECT_TRUE(h.edit->isEnabled()) << "nothing is blocked either";
    ASSERT_TRUE(pumpUntil([&] { return fim; }));
    EXPECT_TRUE(fimNaPrincipal);
    EXPECT_FALSE(algumaVisivel);
    w.reset();
    flushDeletes();
    EXPECT_TRUE(telas().empty()) << "the screen is released though it was never shown";
}

TEST(TWait, ASubtitleSetInsideTheWorkShowsOneSetBeforeStartDoesNot)
{
    Host h;
    bool fim = false, antesVisivel = true, dentroVisivel = false;
    QString dentroTexto;
    int passo = -1;
    bool barraVisivel = false;
    auto w = TWait::Create("Baixando");
    TWait* p = w.get();
    w->SetSubTitle("antes").SetBlockControl(h.painel).SetFinallyProcess([&] { fim = true; });
    w->Start([&] {
        TWait::Synchronize([&] { antesVisivel = !p->screen()->lblSubTitle->isHidden(); });
        p->SetSubTitle("parte 2 de 3");
        p->ProgressBar().SetMax(10).Step(3);
        passo = p->ProgressBar().GetPosition();
        TWait::Synchronize([&] {
            dentroVisivel = !p->screen()->lblSubTitle->isHidden();
            dentroTexto = p->screen()->lblSubTitle->text();
            barraVisivel = !p->screen()->pbWait->isHidden();
        });
    });
    ASSERT_TRUE(pumpUntil([&] { return fim; }));
    EXPECT_FALSE(antesVisivel);
    EXPECT_TRUE(dentroVisivel);
    EXPECT_EQ(dentroTexto, "parte 2 de 3");
    EXPECT_EQ(passo, 3);
    EXPECT_TRUE(barraVisivel) << "a step shows the bar";
}

TEST(TWait, ClosingTheModalScreenDoesNotEndTheWaitNorTheWork)
{
    QSemaphore liberar;
    std::atomic<bool> trabalhoAcabou{false};
    bool acabouAntesDeVoltar = false;
    auto w = TWait::Create("Aguarde...");
    QTimer::singleShot(0, [&] {
        if (TFrmWait* t = w->screen())
            t->close(); // the user closes the screen
        QTimer::singleShot(0, [&] { liberar.release(); });
    });
    w->Start([&] {
        liberar.acquire();
        trabalhoAcabou = true;
    });
    acabouAntesDeVoltar = trabalhoAcabou;
    EXPECT_TRUE(acabouAntesDeVoltar);
    EXPECT_TRUE(w->finished());
}

TEST(TWait, AHostWindowClosedWhileTheWorkRunsIsLeftAlone)
{
    auto h = std::make_unique<Host>();
    QSemaphore liberar;
    bool fim = false;
    QPointer<TFrmWait> tela;
    auto w = TWait::Create("Aguarde...");
    w->SetBlockControl(h->painel).SetFinallyProcess([&] { fim = true; }).Start([&] {
        liberar.acquire();
    });
    tela = w->screen();
    ASSERT_TRUE(tela);
    h.reset(); // the window goes, and the screen inside it
    EXPECT_TRUE(tela.isNull());
    liberar.release();
    ASSERT_TRUE(pumpUntil([&] { return fim; }));
    EXPECT_TRUE(w->finished());
}

// A cancellable wait shows "Cancelar"; a click asks the work to stop once,
// on the main thread, and the wait ends with the work.
TEST(TWait, TheCancelButtonAsksTheWorkToStopOnce)
{
    Host h;
    std::atomic<int> pedidos{0};
    std::atomic<bool> pedidoNaPrincipal{false};
    bool fim = false;
    auto w = TWait::Create("Baixando o arquivo!");
    w->SetBlockControl(h.painel)
        .SetCancel([&] {
            pedidoNaPrincipal = naPrincipal();
            ++pedidos;
        })
        .SetFinallyProcess([&] { fim = true; })
        .Start([&] {
            while (pedidos == 0)
                QThread::msleep(2);
        });
    TFrmWait* t = w->screen();
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->btnCancelar->isVisible());
    EXPECT_TRUE(t->btnCancelar->isEnabled());
    EXPECT_LE(t->lblTitle->geometry().right(), t->btnCancelar->geometry().left()); // side by side
    QTest::mouseClick(t->btnCancelar, Qt::LeftButton);
    QTest::mouseClick(t->btnCancelar, Qt::LeftButton); // disabled by the first
    ASSERT_TRUE(pumpUntil([&] { return fim; }));
    EXPECT_EQ(pedidos, 1);
    EXPECT_TRUE(pedidoNaPrincipal);

    // Without SetCancel there is no button.
    auto simples = TWait::Create("Aguarde...");
    QSemaphore liberar;
    bool fimSimples = false;
    simples->SetBlockControl(h.painel).SetFinallyProcess([&] { fimSimples = true; }).Start([&] { liberar.acquire(); });
    ASSERT_NE(simples->screen(), nullptr);
    EXPECT_FALSE(simples->screen()->btnCancelar->isVisible());
    liberar.release();
    ASSERT_TRUE(pumpUntil([&] { return fimSimples; }));
}

// The work waits for the main thread, and the main thread may wait for Qt's
// own work on Qt's global pool (the raster engine paints in parallel there):
// with the work on that pool, a machine of two processors ends up with both
// of its threads waiting on the main thread and the painting never ends.
// The work's thread is asked directly, so whatever earlier tests left busy
// on that pool does not matter.
TEST(TWait, TheWorkLeavesQtsOwnPoolFree)
{
    std::atomic<bool> naPoolGlobal{true}, naPrincipalTambem{true};
    bool fim = false;
    auto w = TWait::Create("Enviando");
    w->SetShowScreen(false).SetFinallyProcess([&] { fim = true; });
    w->Start([&] {
        naPoolGlobal = QThreadPool::globalInstance()->contains(QThread::currentThread());
        naPrincipalTambem = naPrincipal();
    });
    ASSERT_TRUE(pumpUntil([&] { return fim; }));
    EXPECT_FALSE(naPoolGlobal);
    EXPECT_FALSE(naPrincipalTambem);
}

// The works wait on the network, not on the processor: as many run at once
// as are started (a row-by-row upload of more files than the machine has
// processors sends them all together), whatever the machine's size.
TEST(TWait, MoreWorksThanProcessorsRunTogether)
{
    const int n = QThread::idealThreadCount() + 2;
    QSemaphore chegaram, liberar;
    int fins = 0;
    std::vector<std::shared_ptr<TWait>> esperas;
    for (int i = 0; i < n; ++i) {
        auto w = TWait::Create("Enviando");
        w->SetShowScreen(false).SetFinallyProcess([&] { ++fins; });
        w->Start([&] {
            chegaram.release();
            liberar.acquire();
        });
        esperas.push_back(std::move(w));
    }
    pumpUntil([&] { return chegaram.available() == n; }, 5000);
    const int juntas = chegaram.available();
    liberar.release(n);
    ASSERT_TRUE(pumpUntil([&] { return fins == n; }));
    EXPECT_EQ(juntas, n);
}
