#pragma once
// Blocks a window or a container while something else has the user's
// attention: a translucent black overlay over it and, for a container, its
// controls disabled. The lock lasts while the blocker lives (RAII).
//
// Controls disabled by a lock carry Tag 999 and a count of the blockers
// holding them, so that nested blockers release a control only when the
// last of them goes. A control that was disabled, or whose Tag was not 0,
// before the lock is left alone. Main thread only.
#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

namespace orvo {

// The overlay laid over a blocked window or container.
class TBlockUIOverlay : public QWidget {
    Q_OBJECT
public:
    TBlockUIOverlay(QWidget* parent, Qt::WindowFlags flags);
    static constexpr int kAlpha = 110;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
};

class TBlockUI {
public:
    // Blocks AComponent, or the application's main window when nullptr
    // (nothing at all when there is none).
    explicit TBlockUI(QWidget* AComponent = nullptr);
    ~TBlockUI();
    TBlockUI(const TBlockUI&) = delete;
    TBlockUI& operator=(const TBlockUI&) = delete;

    static std::shared_ptr<TBlockUI> New(QWidget* AComponent = nullptr);

    // No effect while locked or without a component.
    void Lock();
    void Unlock();

    bool locked() const { return !FLockedForm.isNull(); }
    QWidget* overlay() const { return FLockedForm; }
    QWidget* component() const { return FLockedComponent; }

    // The Tag that marks a control disabled by a lock.
    static constexpr int kMarca = 999;
    // How many blockers hold a control disabled.
    static int bloqueiosDe(const QWidget* w);

private:
    void lockContainer(QWidget& container);
    void markChildren(QWidget& parent);
    void unmarkAll();

    QPointer<TBlockUIOverlay> FLockedForm;
    QPointer<QWidget> FLockedComponent;
    bool FIsMainWindow = false;
    std::vector<QPointer<QWidget>> FDisabled; // the controls this lock counts on
};

using IBlockUI = std::shared_ptr<TBlockUI>;

} // namespace orvo
