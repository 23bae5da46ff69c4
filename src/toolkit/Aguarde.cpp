#include "toolkit/Aguarde.h"

#include "toolkit/AnelGiratorio.h"
#include "toolkit/Aplicativo.h"
#include "toolkit/EGauge.h"
#include "data/EventosPendentes.h"

#include "data/Espera.h"
#include "net/Http.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QMainWindow>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QWindow>
#include <QScreen>
#include <QTimer>

namespace orvo {
namespace {

QPointer<TFrmAguarde>& janela()
{
    static QPointer<TFrmAguarde> j;
    return j;
}

QLabel* rotuloBranco(QWidget* parent, const QString& nome)
{
    auto* l = new QLabel(parent);
    l->setObjectName(nome);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    l->setPalette(pal);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

void atualizaContagem(TFrmAguarde& j, int Parte, int Total)
{
    TEvGauge* g = j.progresso;
    if (Total > 0 || Parte > 0) {
        g->show();
        j.LbRecNo->show();
    } else {
        g->hide();
        g->setMinValue(0);
        g->setMaxValue(0); // not above the minimum: the gauge keeps its maximum
        g->setProgress(0);
        j.LbRecNo->hide();
        j.LbRecNo->clear();
    }
    if (Total > 0)
        g->setMaxValue(Total);
    if (Parte > 0)
        g->setProgress(Parte);
    if (!g->isHidden())
        j.LbRecNo->setText(QStringLiteral("%1 de %2").arg(g->progress()).arg(g->maxValue()));
}

bool ehEntradaDoOperador(QEvent::Type t)
{
    switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

// Keeps the operator's input from every window but the wait window while a
// transfer may be cancelled there: nothing else may start or close under
// the transfer.
class SoAJanelaDeEspera : public QObject {
public:
    explicit SoAJanelaDeEspera(QWidget* janela) : janela_(janela) { qApp->installEventFilter(this); }
    ~SoAJanelaDeEspera() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* alvo, QEvent* e) override
    {
        if (!ehEntradaDoOperador(e->type()) || naJanela(alvo))
            return false;
        if (e->type() == QEvent::ShortcutOverride)
            e->accept(); // no shortcut either
        return true;
    }

private:
    bool naJanela(QObject* alvo) const
    {
        if (!janela_)
            return false;
        if (auto* w = qobject_cast<QWidget*>(alvo))
            return w->window() == janela_;
        if (auto* w = qobject_cast<QWindow*>(alvo))
            return w == janela_->windowHandle();
        return false;
    }

    QPointer<QWidget> janela_;
};

std::function<void()> ofereceCancelarNaEspera(const std::shared_ptr<net::HttpCancel>& cancela)
{
    TFrmAguarde* j = FrmAguarde();
    if (!j || !j->isVisible())
        return {};
    return j->ofereceCancelar([cancela] { cancela->cancel(); });
}

} // namespace

TFrmAguarde::TFrmAguarde(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FrmAguarde"));
    setFixedSize(352, 56);
    setWindowOpacity(220.0 / 255.0);

    (new AnelGiratorio(this, QStringLiteral("Animacao"), {8, QColor(128, 255, 0), 28, 15, 4}))->move(4, 4);

    Label1 = rotuloBranco(this, QStringLiteral("Label1"));
    QFont titulo(QStringLiteral("Tahoma"));
    titulo.setPixelSize(16);
    titulo.setBold(true);
    Label1->setFont(titulo);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setGeometry(56, 10, 290, 36);
    Label1->setText(QStringLiteral("Aguarde..."));

    LbRecNo = rotuloBranco(this, QStringLiteral("LbRecNo"));
    LbRecNo->setAlignment(Qt::AlignRight | Qt::AlignTop);
    LbRecNo->setGeometry(200, 2, 148, 16);
    LbRecNo->hide();

    progresso = new TEvGauge(this);
    progresso->setObjectName(QStringLiteral("progresso"));
    progresso->setGaugeStyle(TEvGauge::gsBar);
    progresso->setBevelStyle(TEvGauge::bvNone);
    progresso->setMargin(0);
    progresso->setBoxColor(QColor(128, 255, 0));
    progresso->setColor(QColor(51, 52, 55));
    progresso->setProgress(0);
    progresso->setGeometry(1, 54, 349, 2);

    btnCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
    btnCancelar->setGeometry(352 - 2, 16, kColunaCancelar - 8, 24);
    btnCancelar->hide();
    connect(btnCancelar, &QPushButton::clicked, this, &TFrmAguarde::cancela);

    if (const QScreen* tela = QGuiApplication::primaryScreen())
        move(tela->availableGeometry().center() - rect().center());
}

void TFrmAguarde::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (tag_ == 0) {
        posicionaNaJanela();
    } else if (tag_ == 2) {
        progresso->hide();
        repaint();
    }
    ficaNaTela();
}

// Near the bottom right corner of the window it waits for (the modal
// screen it belongs to; else the main window), and over it: a screen
// smaller than the main window keeps its wait window on itself.
void TFrmAguarde::posicionaNaJanela()
{
    const QWidget* janela = parentWidget() ? parentWidget()->window() : janelaPrincipalAplicacao();
    if (!janela || !janela->isVisible())
        return; // stays centred
    const QRect g = janela->frameGeometry();
    const QRect aqui(QPoint(g.left() + g.width() - 285, g.top() + g.height() - 80), frameGeometry().size());
    move(pos() + dentroDaArea(aqui, g) - frameGeometry().topLeft());
}

// The place by the window's corner may pass the screen's edge (a window
// larger than the screen), and the button's column widens it to the left:
// the window is moved back so that it lies whole on its screen.
void TFrmAguarde::ficaNaTela()
{
    const QWidget* referencia = parentWidget() ? parentWidget() : janelaPrincipalAplicacao();
    const QScreen* tela = referencia ? referencia->screen() : nullptr;
    if (!tela)
        tela = QGuiApplication::screenAt(frameGeometry().center());
    if (!tela)
        tela = QGuiApplication::primaryScreen();
    if (!tela)
        return;
    const QRect quadro = frameGeometry();
    move(pos() + dentroDaArea(quadro, tela->availableGeometry()) - quadro.topLeft());
}

void TFrmAguarde::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QLinearGradient fundo(0, 0, 0, height());
    fundo.setColorAt(0, QColor(70, 72, 76));
    fundo.setColorAt(1, QColor(40, 41, 44));
    p.fillRect(rect(), fundo);
}

std::function<void()> TFrmAguarde::ofereceCancelar(std::function<void()> aoCancelar)
{
    const int id = ++proximaOferta_;
    ofertas_.emplace_back(id, std::move(aoCancelar));
    mostraCancelar(true);
    auto filtro = std::make_shared<SoAJanelaDeEspera>(this);
    QPointer<TFrmAguarde> eu(this);
    return [eu, id, filtro]() mutable {
        filtro.reset();
        if (!eu)
            return;
        std::erase_if(eu->ofertas_, [id](const auto& o) { return o.first == id; });
        eu->mostraCancelar(!eu->ofertas_.empty());
    };
}

void TFrmAguarde::cancela()
{
    btnCancelar->setEnabled(false);
    Label1->setText(QStringLiteral("Cancelando..."));
    const auto ofertas = ofertas_;
    for (const auto& o : ofertas)
        if (o.second)
            o.second();
}

// The button gets a column of its own: the window grows to the left by it
// and gives it back when the button goes.
void TFrmAguarde::mostraCancelar(bool visivel)
{
    btnCancelar->setEnabled(true);
    if (visivel == btnCancelar->isVisible())
        return;
    const int extra = kColunaCancelar * (visivel ? 1 : -1);
    btnCancelar->setVisible(visivel);
    setFixedSize(width() + extra, height());
    move(x() - extra, y());
    progresso->setGeometry(1, 54, width() - 3, 2);
    ficaNaTela();
}

TFrmAguarde* FrmAguarde() { return janela().data(); }

void ShowCarregando(bool Visible, const QString& Titulo, int Parte, int Total)
{
    try {
        QPointer<TFrmAguarde>& j = janela();
        if (Visible) {
            if (!j) {
                j = new TFrmAguarde;
                QObject::connect(qApp, &QCoreApplication::aboutToQuit, j.data(), &QObject::deleteLater);
            }
            // A window of the window it waits for: over a modal screen its
            // "Cancelar" takes the operator's click, and it stays above it.
            if (!j->isVisible())
                poeNaJanela(j, janelaEmUso(j), j->windowFlags() | Qt::WindowStaysOnTopHint);
            if (!j->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
                j->setWindowFlag(Qt::WindowStaysOnTopHint, true);
            j->Label1->setText(Titulo);
            j->show();
        } else if (j) {
            delete j.data();
        }
        if (j)
            atualizaContagem(*j, Parte, Total);
        processaEventosPendentes();
    } catch (...) {
        // The wait window never stops the work it reports on.
    }
}

void instalaJanelaEspera()
{
    definirJanelaEspera([](bool visivel, const QString& titulo, int parte, int total) {
        ShowCarregando(visivel, titulo, parte, total);
    });
    net::setCancelOffer(ofereceCancelarNaEspera);
}

} // namespace orvo
