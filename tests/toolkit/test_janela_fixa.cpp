// A window without a title bar (the import's progress window, the entity
// chooser): its flags, its title band, its place on the screen and what it
// does when the window manager minimises or maximises it. The window
// manager's requests come through the window system's interface, as they
// reach the program.
#include "support/qt_printers.h"
#include "toolkit/InterceptForm.h"
#include "toolkit/JanelaFixa.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

using namespace orvo;

namespace {

// Formats a rectangle for the failure messages, as in "0,0 300x200".
std::string texto(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// One row of the centring table. nome becomes the suffix of the test's name, so it must be unique
// and hold only letters, digits or underscores.
struct CasoCentro {
    const char* nome;
    QSize janela;
    QRect area;
    QPoint esperado;
};

class PosicaoCentradaTest : public ::testing::TestWithParam<CasoCentro> {};

TEST_P(PosicaoCentradaTest, IsTheCornerOfTheWindowCentredInTheArea)
{
    const CasoCentro& c = GetParam();
    // Half of the spare room is added to the area's own corner: on the second screen x is 1366 +
    // (1920 - 520) / 2 = 2066 and y is 30 + (1050 - 360) / 2 = 375. A window larger than the area
    // would land at -40,-30, so it is held at the area's corner, 10,20.
    EXPECT_EQ(posicaoCentrada(c.janela, c.area), c.esperado) << c.nome;
}

INSTANTIATE_TEST_SUITE_P(
    Telas, PosicaoCentradaTest,
    ::testing::Values(CasoCentro{"Comum", {520, 360}, {0, 0, 1366, 768}, {423, 204}},
                      CasoCentro{"Grande", {460, 162}, {0, 0, 1920, 1080}, {730, 459}},
                      CasoCentro{"Pequena", {520, 360}, {0, 0, 800, 600}, {140, 120}},
                      CasoCentro{"SegundaTelaComPainel", {520, 360}, {1366, 30, 1920, 1050}, {2066, 375}},
                      CasoCentro{"MaiorQueATela", {900, 700}, {10, 20, 800, 600}, {10, 20}}),
    [](const auto& i) { return std::string(i.param.nome); });

// A window laid out as the program's are, made fixed.
class JanelaFixaTest : public ::testing::Test {
protected:
    // Builds the window under test; the caller shows it. The parameter dono hides the member of
    // the same name, which stays the owner of the parent widget.
    void monta(QWidget* dono, bool tamanhoFixo)
    {
        janela = std::make_unique<TForm>(dono, flagsJanelaFixa());
        janela->setWindowTitle(QStringLiteral("Importar Exercício Anterior"));
        janela->setModal(true);
        auto* l = new QVBoxLayout(janela.get());
        conteudo = new QLabel(QStringLiteral("Rotina"), janela.get());
        l->addWidget(conteudo);
        if (tamanhoFixo)
            janela->setFixedSize(460, 110);
        else
            janela->resize(520, 360);
        // Comes after the title, the layout and the size are set, because the band shows that
        // title, sits above that content and adds its height to a fixed size.
        faixa = fixaJanela(janela.get());
    }
    void TearDown() override
    {
        // The window goes before its parent. In the other order the parent would delete it as a
        // child and the unique_ptr would delete it a second time.
        janela.reset();
        dono.reset();
    }
    static QRect area() { return QGuiApplication::primaryScreen()->availableGeometry(); }
    bool centrada() const
    {
        // Measures the frame, not the client area. One pixel of difference is allowed because
        // centres are whole numbers and odd sizes round.
        const QPoint d = janela->frameGeometry().center() - area().center();
        return std::abs(d.x()) <= 1 && std::abs(d.y()) <= 1;
    }

    std::unique_ptr<QWidget> dono;
    std::unique_ptr<TForm> janela;
    // A plain pointer, since the label is a child of janela and is deleted with it.
    QLabel* conteudo = nullptr;
    QLabel* faixa = nullptr;
};

TEST_F(JanelaFixaTest, HasNoTitleBarButShowsItsTitleInABandAboveItsContent)
{
    monta(nullptr, true);
    const Qt::WindowFlags f = janela->windowFlags();
    EXPECT_EQ(f & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_TRUE(f.testFlag(Qt::CustomizeWindowHint));
    for (Qt::WindowType dica : {Qt::WindowTitleHint, Qt::WindowSystemMenuHint, Qt::WindowMinimizeButtonHint,
                                Qt::WindowMaximizeButtonHint, Qt::WindowCloseButtonHint, Qt::WindowContextHelpButtonHint})
        EXPECT_FALSE(f.testFlag(dica)) << int(dica);
    // Flags given by the caller are kept along with the fixed ones.
    EXPECT_TRUE(flagsJanelaFixa(Qt::WindowStaysOnTopHint).testFlag(Qt::WindowStaysOnTopHint));

    // The geometry below is read after the window is exposed, when the layout has been applied.
    janela->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(janela.get()));
    ASSERT_NE(faixa, nullptr);
    EXPECT_EQ(faixa->text(), QStringLiteral("Importar Exercício Anterior"));
    EXPECT_EQ(faixa->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(faixa->width(), janela->width());
    EXPECT_GE(conteudo->geometry().top(), faixa->geometry().bottom());
    // The fixed window grew by the band and the content kept its room.
    EXPECT_EQ(janela->size(), QSize(460, 110 + faixa->height()));

    // The band follows later title changes; it is not a copy made once.
    janela->setWindowTitle(QStringLiteral("Outra"));
    EXPECT_EQ(faixa->text(), QStringLiteral("Outra"));
}

// Qt would centre a dialog over its owner; a small owner in a corner shows
// the difference.
TEST_F(JanelaFixaTest, IsCentredOnTheScreenEachTimeTheProgramShowsIt)
{
    dono = std::make_unique<QWidget>();
    dono->setGeometry(0, 0, 300, 200);
    dono->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dono.get()));
    monta(dono.get(), false);

    janela->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(janela.get()));
    EXPECT_TRUE(centrada()) << texto(janela->frameGeometry()) << " in " << texto(area());

    janela->hide();
    // Moved away while hidden, so the check after the second show cannot pass on the position left
    // by the first.
    janela->move(area().topLeft());
    janela->show();
    // The wait runs the event loop, so a placement that settles after show() still counts.
    EXPECT_TRUE(QTest::qWaitFor([&] { return centrada(); }, 30000)) << texto(janela->frameGeometry());
}

// JanelaFixaTest already derives from Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class EstadoPedidoTest : public JanelaFixaTest, public ::testing::WithParamInterface<Qt::WindowState> {};

TEST_P(EstadoPedidoTest, WhatTheWindowManagerDoesToItsStateIsUndone)
{
    dono = std::make_unique<QWidget>();
    dono->resize(300, 200);
    dono->show();
    monta(dono.get(), true);
    janela->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(janela.get()));
    const QSize tamanho = janela->size();

    // Synchronous delivery handles the change before the call returns. The assertion after it
    // therefore needs the state to be still in place here, with the undoing left to the event loop
    // that the wait further down runs.
    QWindowSystemInterface::handleWindowStateChanged<QWindowSystemInterface::SynchronousDelivery>(
        janela->windowHandle(), GetParam());
    ASSERT_TRUE(janela->windowState().testFlag(GetParam())) << "the request did not reach the window";

    EXPECT_TRUE(QTest::qWaitFor([&] { return janela->windowState() == Qt::WindowNoState; }, 30000))
        << janela->windowState().toInt();
    EXPECT_TRUE(janela->isVisible());
    // The widget and its native window keep separate states, and both must be back to normal.
    EXPECT_EQ(janela->windowHandle()->windowState(), Qt::WindowNoState);
    EXPECT_EQ(janela->size(), tamanho);
    // Minimising the dialog must not take its owner off the screen.
    EXPECT_TRUE(dono->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Pedidos, EstadoPedidoTest,
                         ::testing::Values(Qt::WindowMinimized, Qt::WindowMaximized, Qt::WindowFullScreen),
                         [](const auto& i) {
                             // A state added to the list above needs its own case here: it would
                             // otherwise fall to the default and repeat the name FullScreen, and
                             // test names must be unique.
                             switch (i.param) {
                             case Qt::WindowMinimized:
                                 return std::string("Minimise");
                             case Qt::WindowMaximized:
                                 return std::string("Maximise");
                             default:
                                 return std::string("FullScreen");
                             }
                         });

} // namespace
