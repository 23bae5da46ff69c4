#include "toolkit/BlockUI.h"

#include "toolkit/Aplicativo.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QCalendarWidget>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTabBar>

namespace orvo {
namespace {

const char* const kContagem = "orvoBloqueios";

// Plain containers keep their state; the controls inside them are handled.
bool ehPainel(const QWidget& w)
{
    const QMetaObject* m = w.metaObject();
    return m == &QWidget::staticMetaObject || m == &QFrame::staticMetaObject;
}

// Controls whose children are parts of the control itself (an edit's
// buttons, a box's list, a view's viewport and scroll bars): disabling the
// control is enough. Every other control's children are walked.
bool guardaSuasPartes(const QWidget& w)
{
    if (qobject_cast<const QScrollArea*>(&w))
        return false; // its children are the screen's own controls
    return qobject_cast<const QLineEdit*>(&w) || qobject_cast<const QAbstractButton*>(&w)
        || qobject_cast<const QComboBox*>(&w) || qobject_cast<const QAbstractSpinBox*>(&w)
        || qobject_cast<const QAbstractScrollArea*>(&w) || qobject_cast<const QAbstractSlider*>(&w)
        || qobject_cast<const QTabBar*>(&w) || qobject_cast<const QCalendarWidget*>(&w);
}

// Keeps the overlay over its container when the container is resized.
class SegueTamanho : public QObject {
public:
    SegueTamanho(QWidget* overlay, QWidget* container) : QObject(overlay), overlay_(overlay)
    {
        container->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Resize)
            overlay_->setGeometry(QRect(QPoint(0, 0), static_cast<QWidget*>(watched)->size()));
        return false;
    }

private:
    QWidget* overlay_;
};

} // namespace

TBlockUIOverlay::TBlockUIOverlay(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    setObjectName(QStringLiteral("BlockUIOverlay"));
    setAttribute(Qt::WA_NoMousePropagation);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    if (isWindow()) {
        setAttribute(Qt::WA_TranslucentBackground, false);
        setWindowOpacity(kAlpha / 255.0);
    }
}

void TBlockUIOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), isWindow() ? QColor(Qt::black) : QColor(0, 0, 0, kAlpha));
}

// The overlay takes no input: clicks stop here.
void TBlockUIOverlay::mousePressEvent(QMouseEvent* e) { e->accept(); }
void TBlockUIOverlay::mouseReleaseEvent(QMouseEvent* e) { e->accept(); }
void TBlockUIOverlay::mouseDoubleClickEvent(QMouseEvent* e) { e->accept(); }
void TBlockUIOverlay::wheelEvent(QWheelEvent* e) { e->accept(); }

TBlockUI::TBlockUI(QWidget* AComponent) : FLockedComponent(AComponent)
{
    if (!FLockedComponent)
        FLockedComponent = janelaPrincipalAplicacao();
    FIsMainWindow = FLockedComponent && FLockedComponent == janelaPrincipalAplicacao();
    Lock();
}

TBlockUI::~TBlockUI()
{
    Unlock();
}

std::shared_ptr<TBlockUI> TBlockUI::New(QWidget* AComponent)
{
    return std::make_shared<TBlockUI>(AComponent);
}

int TBlockUI::bloqueiosDe(const QWidget* w)
{
    return w ? w->property(kContagem).toInt() : 0;
}

void TBlockUI::Lock()
{
    if (FLockedForm || !FLockedComponent)
        return;
    QWidget& alvo = *FLockedComponent;
    if (FIsMainWindow) {
        // A window of its own over the main window; the main window's
        // controls stay as they are.
        FLockedForm = new TBlockUIOverlay(&alvo, Qt::Tool | Qt::FramelessWindowHint);
        FLockedForm->setGeometry(alvo.frameGeometry());
    } else {
        lockContainer(alvo);
    }
    FLockedForm->show();
    FLockedForm->raise();
}

void TBlockUI::lockContainer(QWidget& container)
{
    FLockedForm = new TBlockUIOverlay(&container, Qt::Widget);
    FLockedForm->setGeometry(QRect(QPoint(0, 0), container.size()));
    new SegueTamanho(FLockedForm, &container);
    markChildren(container);
}

// A control's own children first, whatever becomes of the control itself;
// then labels and plain panels keep their state, and any other control
// enabled with Tag 0 is disabled.
void TBlockUI::markChildren(QWidget& parent)
{
    for (QObject* o : parent.children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow() || qobject_cast<TBlockUIOverlay*>(w))
            continue;
        if (!guardaSuasPartes(*w))
            markChildren(*w);
        if (qobject_cast<QLabel*>(w) || ehPainel(*w))
            continue;
        const int contagem = bloqueiosDe(w);
        if (contagem > 0) {
            w->setProperty(kContagem, contagem + 1);
        } else if (w->isEnabledTo(w->parentWidget()) && w->property("Tag").toInt() == 0) {
            w->setProperty(kContagem, 1);
            w->setProperty("Tag", kMarca);
            w->setEnabled(false);
        } else {
            continue;
        }
        FDisabled.emplace_back(w);
    }
}

void TBlockUI::unmarkAll()
{
    for (const QPointer<QWidget>& w : FDisabled) {
        if (!w)
            continue;
        const int contagem = bloqueiosDe(w) - 1;
        if (contagem > 0) {
            w->setProperty(kContagem, contagem);
            continue;
        }
        w->setProperty(kContagem, QVariant());
        if (w->property("Tag").toInt() == kMarca)
            w->setProperty("Tag", 0);
        w->setEnabled(true);
    }
    FDisabled.clear();
}

void TBlockUI::Unlock()
{
    unmarkAll();
    delete FLockedForm.data();
    FLockedForm = nullptr;
}

} // namespace orvo
