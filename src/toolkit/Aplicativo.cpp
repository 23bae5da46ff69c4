#include "toolkit/Aplicativo.h"

#include <QApplication>
#include <QMainWindow>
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
    if (emThreadPrincipal()) {
        f();
        return true;
    }
    struct Estado {
        QSemaphore feito;
        std::exception_ptr erro;
    };
    auto estado = std::make_shared<Estado>();
    QMetaObject::invokeMethod(
        app,
        [f, estado] {
            try {
                f();
            } catch (...) {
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

} // namespace orvo
