/*
 * Application-wide helpers for windows and threads. They find the window in use, attach popups to
 * it and keep frames inside an area, resolve shared button accelerators and cache style icons.
 * naThreadPrincipal runs work on the main thread and blocks its caller until that work ends or the
 * application closes.
 */
#include "toolkit/Aplicativo.h"

#include "data/EventosPendentes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QSemaphore>
#include <QThread>

#include <memory>

#include <exception>

namespace orvo {

QString tituloAplicacao()
{
    return QGuiApplication::applicationDisplayName();
}

QWidget* janelaPrincipalAplicacao()
{
    // The first hidden main window is only a fallback, so callers must still check visibility;
    // null means there is none.
    QWidget* oculta = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!qobject_cast<QMainWindow*>(w))
            continue;
        if (w->isVisible())
            return w;
        if (!oculta)
            oculta = w;
    }
    return oculta;
}

QWidget* janelaEmUso(const QWidget* popup)
{
    // A modal window comes first, since it blocks input to the others. The popup itself is skipped
    // so that it is not offered as its own parent.
    for (QWidget* w : {QApplication::activeModalWidget(), QApplication::activeWindow()})
        if (w && w != popup && w->isVisible())
            return w;
    QWidget* principal = janelaPrincipalAplicacao();
    return principal && principal->isVisible() ? principal : nullptr;
}

void poeNaJanela(QWidget* popup, QWidget* janela, Qt::WindowFlags flags)
{
    // A widget cannot be its own ancestor, so a target inside the popup becomes no parent at all.
    // The flags apply only when the parent changes, and setParent hides the popup, so the caller
    // must show it afterwards.
    if (janela == popup || (janela && janela->window() == popup))
        janela = nullptr;
    if (popup->parentWidget() != janela)
        popup->setParent(janela, flags);
}

QPoint dentroDaArea(const QRect& frame, const QRect& area)
{
    // QRect::right() is left + width - 1, hence the + 1. In an area from 0 to 1919, a frame 352
    // wide at 1800 moves to 1568. A frame wider than the area keeps its left edge at the area's
    // left.
    const int x = qMax(area.left(), qMin(frame.left(), area.right() + 1 - frame.width()));
    const int y = qMax(area.top(), qMin(frame.top(), area.bottom() + 1 - frame.height()));
    return {x, y};
}

bool pressionaAceleradorRepetido(QWidget* janela, const QShortcutEvent& e)
{
    if (!janela || !e.isAmbiguous())
        return false;
    QWidget* w = janela;
    // The focus chain is a ring, so the walk ends on returning to janela. The first visible,
    // enabled button with that mnemonic is pressed.
    do {
        auto* botao = qobject_cast<QAbstractButton*>(w);
        if (botao && botao->window() == janela && botao->isVisible() && botao->isEnabled()
            && QKeySequence::mnemonic(botao->text()) == e.key()) {
            botao->animateClick();
            return true;
        }
        w = w->nextInFocusChain();
    } while (w && w != janela);
    return false;
}

QIcon iconeDoEstilo(QStyle* estilo, QStyle::StandardPixmap icone)
{
    // The QPointer turns null when the style is destroyed, so a new style at the same address does
    // not get the old icons.
    static QPointer<QStyle> de;
    static QHash<int, QIcon> feitos;
    if (de != estilo) {
        de = estilo;
        feitos.clear();
    }
    auto i = feitos.find(int(icone));
    if (i == feitos.end())
        i = feitos.insert(int(icone), estilo->standardIcon(icone));
    return *i;
}

bool emThreadPrincipal()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

bool naThreadPrincipal(const std::function<void()>& f)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QCoreApplication::closingDown())
        return false;
    // Run directly here: queueing and then waiting on the same thread would block forever.
    if (emThreadPrincipal()) {
        f();
        return true;
    }
    struct Estado {
        QSemaphore feito;
        std::exception_ptr erro;
    };
    // Shared, with f copied into the call, because the caller may stop waiting while the call is
    // still queued.
    auto estado = std::make_shared<Estado>();
    QMetaObject::invokeMethod(
        app,
        [f, estado] {
            try {
                f();
            } catch (...) {
                // Kept for the waiting thread to rethrow, so it does not escape into the event
                // loop. It is stored before the release, which makes it visible after the acquire.
                estado->erro = std::current_exception();
            }
            estado->feito.release();
        },
        Qt::QueuedConnection);
    // The application's destructor waits for the pool's threads without
    // running queued calls: a caller waiting then would never return.
    while (!estado->feito.tryAcquire(1, 20))
        if (QCoreApplication::closingDown())
            return false;
    if (estado->erro)
        std::rethrow_exception(estado->erro);
    return true;
}

void pintaELe(QWidget* janela, const std::function<void()>& le)
{
    // Pending events run first so that the window can paint before le occupies the thread. If le
    // throws, the window is hidden and the same exception goes on to the caller.
    processaEventosPendentes();
    try {
        le();
    } catch (...) {
        janela->hide();
        throw;
    }
}

} // namespace orvo
