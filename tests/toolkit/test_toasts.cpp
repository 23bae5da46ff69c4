// Timed toasts: place, stacking, fades and lifetime, dismissal by a click,
// and toasts asked for from another thread. The time scale is 0, so a
// toast runs through its steps as fast as events are processed.
#include "periphery_support.h"

#include "toolkit/DialogsFactory.h"
#include "toolkit/Toasts.h"

#include <QLabel>
#include <QPointer>
#include <QTest>

#include <algorithm>
#include <vector>

using namespace orvo;
using namespace periphery;

namespace {

// Fixture that gives a test a shown main window to place toasts against and a time scale of 0. The
// toast counter is shared by the whole process and rests at 1, not 0, so a test has to leave no
// toast counted behind it.
class Toasts : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The setter hands back the scale it replaces, which TearDown puts back for whatever runs
        // next.
        escala_ = definirEscalaTempoToasts(0);
        principal_ = showMainWindow();
    }
    void TearDown() override
    {
        // The list is a copy, so deleting while looping is fine. A test may end with toasts still
        // up: the stacking test stops at a count of 3, and these deletes must bring it back to 1.
        for (TFrmTimer* t : abertos())
            delete t;
        principal_.reset();
        definirEscalaTempoToasts(escala_);
        EXPECT_EQ(contadorToasts(), 1);
    }

    static std::vector<TFrmTimer*> abertos()
    {
        std::vector<TFrmTimer*> v;
        // allWidgets also lists hidden widgets, so a toast that was dismissed but not yet deleted
        // is still found.
        for (QWidget* w : QApplication::allWidgets())
            if (auto* t = qobject_cast<TFrmTimer*>(w))
                v.push_back(t);
        return v;
    }
    // The toast that the call makes.
    static TFrmTimer* novo(const std::function<void()>& chamada)
    {
        // Toasts already up are noted first, so the new one is told apart by its pointer; a call
        // that makes none gives null.
        const auto antes = abertos();
        chamada();
        for (TFrmTimer* t : abertos())
            if (std::find(antes.begin(), antes.end(), t) == antes.end())
                return t;
        return nullptr;
    }
    int direitaEsperada(int margem) const
    {
        // Uses left + width because QRect::right() is one pixel less. With a window at left 100,
        // 800 wide, a toast 400 wide and margin 12, x is 488.
        const QRect r = principal_->frameGeometry();
        return r.left() + r.width() - TFrmTimer::kLargura - margem;
    }

    std::unique_ptr<QMainWindow> principal_;
    double escala_ = 1;
};

} // namespace

TEST_F(Toasts, OneToastFadesInStaysFadesOutAndGivesItsRowBack)
{
    // The toast deletes itself when its fade-out ends, so a QPointer is needed to see it go.
    QPointer<TFrmTimer> t = novo([] { TDialogs::TimerInfo("Arquivo enviado"); });
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->isVisible());
    EXPECT_EQ(t->mensagem(), "Arquivo enviado");
    EXPECT_EQ(t->cor(), QColor(Qt::black));
    EXPECT_EQ(t->size(), QSize(400, 110));
    EXPECT_EQ(t->pos(), QPoint(direitaEsperada(12), principal_->frameGeometry().top() + 35));
    EXPECT_EQ(t->opacidade(), 0);
    EXPECT_EQ(contadorToasts(), 2);
    EXPECT_EQ(t->permanenciaMs(), 2500);

    std::vector<int> passos;
    // Connected before any events are pumped, so the first step, 10, is not missed.
    QObject::connect(t, &TFrmTimer::opacidadeMudou, [&](int o) { passos.push_back(o); });
    ASSERT_TRUE(pumpUntil([&] { return t.isNull(); }));

    std::vector<int> esperado;
    // Rising gives 10 to 200 and falling gives 190 to 0, so the peak of 200 appears once among the
    // 40 values.
    for (int o = 10; o <= 200; o += 10)
        esperado.push_back(o);
    for (int o = 190; o >= 0; o -= 10)
        esperado.push_back(o);
    EXPECT_EQ(passos, esperado) << "20 steps in, 20 steps out";
    EXPECT_EQ(contadorToasts(), 1);
}

TEST_F(Toasts, TwoToastsStackAndTheSecondStaysLonger)
{
    TFrmTimer* a = novo([] { TDialogs::TimerInfo("primeiro"); });
    TFrmTimer* b = novo([] { TDialogs::TimerWarning("segundo"); });
    ASSERT_TRUE(a && b);
    // A toast's height of 110 plus a gap of 5.
    EXPECT_EQ(b->pos().y() - a->pos().y(), 115);
    EXPECT_EQ(b->pos().x(), a->pos().x());
    EXPECT_EQ(a->permanenciaMs(), 2500);
    EXPECT_EQ(b->permanenciaMs(), 3500);
    EXPECT_EQ(b->cor(), QColor(248, 148, 6));
    EXPECT_EQ(contadorToasts(), 3);
}

TEST_F(Toasts, AClickDuringTheFadeInDismissesAtOnceAndCountsOnce)
{
    definirEscalaTempoToasts(1000); // stays in its fade-in while the test looks
    QPointer<TFrmTimer> t = novo([] { TDialogs::TimerInfo("clique"); });
    ASSERT_TRUE(t);
    EXPECT_EQ(t->fase(), TFrmTimer::Fase::Entrando);
    // The click lands on the label, a child that covers part of the toast, and must still dismiss
    // it.
    QTest::mouseClick(t->lblMessagem, Qt::LeftButton);
    EXPECT_TRUE(t->dispensado());
    EXPECT_FALSE(t->isVisible());
    // The dismissed toast is hidden at once, but the object lives on until deferred deletes run,
    // which is why it could still be queried above.
    flushDeletes();
    EXPECT_TRUE(t.isNull());
    EXPECT_EQ(contadorToasts(), 1);
    definirEscalaTempoToasts(0);
    flushDeletes(); // no step of the gone toast runs
}

TEST_F(Toasts, WhenTheUpperGoesFirstTheNextTakesTheSecondRow)
{
    definirEscalaTempoToasts(1000);
    QPointer<TFrmTimer> a = novo([] { TDialogs::TimerInfo("a"); });
    TFrmTimer* b = novo([] { TDialogs::TimerInfo("b"); });
    ASSERT_TRUE(a && b);
    QTest::mouseClick(a.data(), Qt::LeftButton);
    flushDeletes();
    ASSERT_TRUE(a.isNull());
    EXPECT_EQ(contadorToasts(), 2);
    TFrmTimer* c = novo([] { TDialogs::TimerInfo("c"); });
    ASSERT_TRUE(c);
    // The count was 2 when b was made, rose to 3, and fell back to 2 when a went, so c gets the
    // same place as b.
    EXPECT_EQ(c->pos(), b->pos()) << "the row of the lower toast, which is still up";
}

TEST_F(Toasts, AMaximisedMainWindowMovesTheToastFivePixelsLeft)
{
    principal_->showMaximized();
    QCoreApplication::processEvents();
    ASSERT_TRUE(principal_->isMaximized());
    TFrmTimer* t = novo([] { TDialogs::TimerInfo("maximizada"); });
    ASSERT_TRUE(t);
    // The usual margin of 12 plus 5 for the maximised window.
    EXPECT_EQ(t->pos().x(), direitaEsperada(17));
}

TEST_F(Toasts, ToastsAskedForFromAnotherThreadAreMadeOnTheMainThread)
{
    definirEscalaTempoToasts(1000); // the toast is still up when the test looks
    bool voltou = false;
    int contadorAoVoltar = 0;
    TFrmTimer* t = novo([&] {
        QThread* trabalho = QThread::create([&] {
            TDialogs::TimerWarning("de outra thread");
            contadorAoVoltar = contadorToasts(); // the caller waited for the window
            voltou = true;
        });
        trabalho->start();
        // Events must be pumped here: the worker is held until the main thread has made the toast,
        // so a plain wait on the thread would block both.
        ASSERT_TRUE(pumpUntil([&] { return trabalho->isFinished(); }));
        delete trabalho;
    });
    // A failed ASSERT inside the lambda leaves just the lambda, so the outcome is checked again
    // here.
    ASSERT_TRUE(voltou);
    EXPECT_EQ(contadorAoVoltar, 2);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->thread(), QCoreApplication::instance()->thread());
    EXPECT_EQ(t->mensagem(), "de outra thread");
}

// A toast may carry a service's text: markup in it is shown, not rendered.
TEST_F(Toasts, MarkupInTheTextIsShownAsItIs)
{
    const QString texto = QStringLiteral("<img src=\"file:///etc/quorvane.png\"><b>Arquivo</b> enviado");
    TFrmTimer* t = novo([&] { TDialogs::TimerWarning(texto); });
    ASSERT_TRUE(t);
    EXPECT_EQ(t->lblMessagem->text(), texto);
    // QLabel's default format detects rich text by itself, so comparing text() alone would not
    // prove that the tags stay literal.
    EXPECT_EQ(t->lblMessagem->textFormat(), Qt::PlainText);
}
