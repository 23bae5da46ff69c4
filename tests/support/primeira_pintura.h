#pragma once
// Acts on a window at its first paint (of the window or of a part of it),
// to see what the operator first sees of it.
#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <functional>
#include <utility>

class PrimeiraPintura : public QObject {
public:
    PrimeiraPintura(QWidget* janela, std::function<void()> f) : janela_(janela), f_(std::move(f))
    {
        qApp->installEventFilter(this);
    }
    ~PrimeiraPintura() override { qApp->removeEventFilter(this); }
    bool pintou() const { return !f_; }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        auto* w = qobject_cast<QWidget*>(o);
        if (e->type() == QEvent::Paint && f_ && w && w->window() == janela_)
            std::exchange(f_, {})();
        return false;
    }

private:
    QWidget* janela_;
    std::function<void()> f_;
};
