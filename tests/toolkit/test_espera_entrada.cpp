// The operator's input while long work pumps events: it waits, as it waits
// in every other wait of the program.
#include "toolkit/Aguarde.h"
#include "toolkit/UConecta.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <cstdlib>
#include <functional>

using namespace orvo;

// Queued window-system input reaches the widgets through the event
// dispatcher; Qt's plain UNIX one delivers it to processEvents on the
// offscreen platform (the GLib one waits for a real event loop). Set before
// main() creates the application.
[[maybe_unused]] static const bool kDespachanteUnix = [] {
    ::setenv("QT_NO_GLIB", "1", 0);
    return true;
}();

namespace {

// A click as the window system queues it when the operator presses the
// mouse: it waits in the queue until an event loop takes input again.
void cliqueNaFila(QWidget* alvo)
{
    QWindow* janela = alvo->window()->windowHandle();
    ASSERT_NE(janela, nullptr);
    const QPoint meio = alvo->rect().center();
    const QPointF local = alvo->mapTo(alvo->window(), meio);
    const QPointF global = alvo->mapToGlobal(meio);
    using QWSI = QWindowSystemInterface;
    QWSI::handleMouseEvent<QWSI::AsynchronousDelivery>(janela, local, global, Qt::LeftButton, Qt::LeftButton,
                                                       QEvent::MouseButtonPress);
    QWSI::handleMouseEvent<QWSI::AsynchronousDelivery>(janela, local, global, Qt::NoButton, Qt::LeftButton,
                                                       QEvent::MouseButtonRelease);
}

} // namespace

// The wait window and the connection-test window let the program paint
// while the work goes on, but a click made meanwhile is taken only after
// the work: it cannot start the same work again or close a screen under it.
TEST(EsperaSemEntrada, ClicksWaitUntilTheWorkIsDone)
{
    struct Caso {
        const char* nome;
        std::function<void()> trabalho;
    };
    const Caso casos[] = {
        {"ShowCarregando",
         [] {
             ShowCarregando(true, "Gravando", 0, 0);
             ShowCarregando(true, "Gravando", 1, 2);
             ShowCarregando(false, QString(), 0, 0);
         }},
        {"TFConecta shown",
         [] {
             TFConecta f;
             f.Timer1->setInterval(3600 * 1000);
             f.show();
             f.Timer1->stop();
             f.Timer2->stop();
             f.hide();
         }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        QPushButton salvar(QStringLiteral("Salvar"));
        salvar.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&salvar));
        int cliques = 0;
        QObject::connect(&salvar, &QPushButton::clicked, [&] { ++cliques; });
        bool pintou = false;
        QTimer::singleShot(0, [&] { pintou = true; }); // stands for a paint request

        cliqueNaFila(&salvar);
        c.trabalho();
        EXPECT_TRUE(pintou);
        EXPECT_EQ(cliques, 0);

        QCoreApplication::processEvents();
        EXPECT_EQ(cliques, 1);
    }
}
