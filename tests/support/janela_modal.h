#pragma once
// Acts on a modal window once it is up in its own event loop. A timer posted
// before the window opens may otherwise fire while its opening still pumps
// events (a long list read), find no modal window, and leave the test
// waiting in the window's loop for ever.
#include "data/EventosPendentes.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

// Runs f(w) once, on the first modal window w of type T that is active while
// no work pumps events. Gives up after about a minute and a half of ticks,
// so a window that never opens cannot act on a later test's window.
template <class T = QWidget, class F>
void quandoModal(F f)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, f, restam = 20000]() mutable {
        if (--restam <= 0) {
            timer->stop();
            timer->deleteLater();
            return;
        }
        if (orvo::bombeandoEventos())
            return;
        T* w = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!w || !w->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        f(w);
    });
    timer->start();
}
