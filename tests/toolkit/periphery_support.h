#pragma once
// Shared pieces of the toolkit periphery tests: a shown main window, the
// application title, event pumping and a small dataset.
#include "data/DataSet.h"
#include "support/qt_printers.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMainWindow>
#include <QString>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

namespace periphery {

// Runs events (deferred deletes included) until the condition holds. The
// limit only keeps a broken test from hanging; nothing depends on speed.
inline bool pumpUntil(const std::function<bool()>& done, int limitMs = 30000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::yieldCurrentThread();
    }
    return true;
}

inline void flushDeletes()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The application title for the test's duration.
class AppTitle {
public:
    explicit AppTitle(const QString& title = QStringLiteral("QUORVANE"))
        : old_(QGuiApplication::applicationDisplayName())
    {
        QGuiApplication::setApplicationDisplayName(title);
    }
    ~AppTitle() { QGuiApplication::setApplicationDisplayName(old_); }

private:
    QString old_;
};

// A main window shown at a known place.
inline std::unique_ptr<QMainWindow> showMainWindow(const QRect& geometry = QRect(100, 80, 800, 600))
{
    auto w = std::make_unique<QMainWindow>();
    w->setObjectName(QStringLiteral("principal"));
    w->setGeometry(geometry);
    w->show();
    QCoreApplication::processEvents();
    return w;
}

inline orvo::FieldDef def(const char* name, orvo::FieldType type, int size = 0)
{
    orvo::FieldDef d;
    d.name = QString::fromLatin1(name);
    d.type = type;
    d.size = size;
    return d;
}

} // namespace periphery
