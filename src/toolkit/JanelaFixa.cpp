/*
 * Replaces a window's title bar with a band and a border drawn inside the window, and guards its
 * place and state. fixaJanela builds both widgets, makes room for the band and installs an event
 * filter that does the rest as show, resize, title and state events arrive. Band, border and
 * filter are children of the window and live as long as it does. The window needs its layout
 * before the call, since the room for the band is taken from the layout's top margin.
 */
#include "toolkit/JanelaFixa.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace orvo {
namespace {

// Both the event test and the undo step use this mask; other state bits, such as the active one,
// are left as they are.
constexpr Qt::WindowStates kDesfeitos = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;

// The border, drawn over the window's edge; the mouse goes through it.
class Moldura : public QWidget {
public:
    explicit Moldura(QWidget* janela) : QWidget(janela)
    {
        setObjectName(QStringLiteral("molduraJanela"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::Shadow));
        // A one-pixel outline reaches one pixel past the rectangle's width and height, so without
        // the adjustment the right and bottom edges would fall outside the widget.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

// The window's title where a title bar would show it.
QLabel* faixaDoTitulo(QWidget* janela)
{
    auto* faixa = new QLabel(janela->windowTitle(), janela);
    faixa->setObjectName(QStringLiteral("lblTituloJanela"));
    faixa->setAlignment(Qt::AlignCenter);
    faixa->setContentsMargins(8, 4, 8, 4);
    faixa->setAutoFillBackground(true);
    QPalette p = faixa->palette();
    // The label paints its background with Window and its text with WindowText, so the highlight
    // pair is copied into those two roles.
    p.setColor(QPalette::Window, p.color(QPalette::Highlight));
    p.setColor(QPalette::WindowText, p.color(QPalette::HighlightedText));
    faixa->setPalette(p);
    QFont f = faixa->font();
    f.setBold(true);
    faixa->setFont(f);
    return faixa;
}

// Keeps the band and the border in place, centres the window when the
// program shows it, and undoes what the window manager does to its state.
class GuardaDaJanela : public QObject {
public:
    GuardaDaJanela(QWidget* janela, QLabel* faixa, Moldura* moldura)
        : QObject(janela), janela_(janela), faixa_(faixa), moldura_(moldura)
    {
        // The filter only observes: it returns false for each event, so the window still handles
        // its own show, resize and state changes.
        janela->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o != janela_)
            return false;
        switch (e->type()) {
        case QEvent::Show:
            if (!e->spontaneous()) // not a window manager's mapping again: the operator may have moved it
                centra();
            ajusta();
            break;
        case QEvent::Resize:
            ajusta();
            break;
        case QEvent::WindowTitleChange:
            faixa_->setText(janela_->windowTitle());
            break;
        case QEvent::WindowStateChange:
            // The undo waits for the event loop, so the state is not changed again while this
            // change is still being delivered. With the window as context, the call is dropped if
            // the window is destroyed first.
            if (janela_->windowState() & kDesfeitos)
                QTimer::singleShot(0, janela_, [j = janela_] { desfaz(j); });
            break;
        default:
            break;
        }
        return false;
    }

private:
    void ajusta()
    {
        // The band is placed by hand over the full width and is not a layout item, hence the call
        // on each show and resize. The border is raised afterwards so that the band does not cover
        // its top edge.
        faixa_->setGeometry(0, 0, janela_->width(), faixa_->sizeHint().height());
        moldura_->setGeometry(janela_->rect());
        moldura_->raise();
    }

    // On its owner's screen (the main window may not have reached its own
    // place yet), or the primary one.
    void centra()
    {
        const QWidget* dono = janela_->parentWidget();
        QScreen* tela = dono ? dono->screen() : janela_->screen();
        if (!tela)
            tela = QGuiApplication::primaryScreen();
        if (tela)
            janela_->move(posicaoCentrada(janela_->frameGeometry().size(), tela->availableGeometry()));
    }

    static void desfaz(QWidget* j)
    {
        // Tested again because the state may have been restored before the timer fired. Clearing
        // it raises another state event, which finds none of these bits and so starts no loop.
        if (!(j->windowState() & kDesfeitos))
            return;
        j->setWindowState(j->windowState() & ~kDesfeitos);
        // A hidden window only has its state corrected; calling show() here would bring it up
        // unasked.
        if (j->isVisible()) {
            j->show();
            j->raise();
            j->activateWindow();
        }
    }

    QWidget* janela_;
    QLabel* faixa_;
    Moldura* moldura_;
};

} // namespace

Qt::WindowFlags flagsJanelaFixa(Qt::WindowFlags extras)
{
    const Qt::WindowFlags semTitulo = Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                                      | Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint;
    // The title bar hints are cleared after the extras are merged, so an extra cannot bring one
    // back.
    return (Qt::Dialog | Qt::CustomizeWindowHint | extras) & ~semTitulo;
}

QLabel* fixaJanela(QWidget* janela)
{
    QLabel* faixa = faixaDoTitulo(janela);
    auto* moldura = new Moldura(janela);
    const int altura = faixa->sizeHint().height();
    if (QLayout* l = janela->layout()) {
        QMargins m = l->contentsMargins();
        // Pushes the contents below the band: a top margin of 9 with a band of 24 becomes 33. Each
        // call adds another band and margin, so call it once per window.
        m.setTop(m.top() + altura);
        l->setContentsMargins(m);
    }
    // Equal minimum and maximum mean a fixed size, which would otherwise lose the band's height
    // from its contents: 300 by 120 with a band of 24 becomes 300 by 144.
    if (janela->minimumSize() == janela->maximumSize())
        janela->setFixedSize(janela->width(), janela->height() + altura);
    new GuardaDaJanela(janela, faixa, moldura);
    return faixa;
}

QPoint posicaoCentrada(const QSize& janela, const QRect& area)
{
    // A width of 400 in an area 1000 wide starting at 100 gives 100 + 300 = 400. A width of 1200
    // would give an offset of -100, which is raised to 0, so the window's left edge stays at 100.
    return {area.x() + std::max(0, (area.width() - janela.width()) / 2),
            area.y() + std::max(0, (area.height() - janela.height()) / 2)};
}

} // namespace orvo
