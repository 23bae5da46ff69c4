/*
 * Puts up coloured message windows that pace themselves with a chain of single-shot timer ticks.
 * mostraToast builds the window on the main thread; its constructor takes a row from g_contador,
 * showEvent arms the first tick, and passo then moves fase_ from Entrando through Permanecendo to
 * Saindo, arming the next tick as it goes. The last fade step or a click closes the window, which
 * deletes it and lowers the counter. g_contador and g_escala are shared by the toasts and have no
 * lock.
 */
#include "toolkit/Toasts.h"

#include "toolkit/Aplicativo.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>

#include <cmath>

namespace orvo {
namespace {

int g_contador = 1;
double g_escala = 1.0;

QLabel* rotuloBranco(QWidget* parent, const char* nome)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(nome));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    l->setPalette(pal);
    l->setAttribute(Qt::WA_TranslucentBackground);
    return l;
}

// The rectangle toasts are placed against and its right margin.
QRect areaDeReferencia(int* margem)
{
    *margem = 12;
    if (QWidget* principal = janelaPrincipalAplicacao()) {
        if (principal->isMaximized())
            *margem = 17;
        return principal->frameGeometry();
    }
    const QScreen* tela = QGuiApplication::primaryScreen();
    return tela ? tela->availableGeometry() : QRect(0, 0, 1024, 768);
}

void mostraToast(const QString& texto, const QColor& cor)
{
    naThreadPrincipal([&] {
        // The pointer is not kept: WA_DeleteOnClose makes the toast delete itself once it is
        // closed.
        auto* t = new TFrmTimer(cor);
        t->setMensagem(texto);
        t->show();
    });
}

} // namespace

TFrmTimer::TFrmTimer(const QColor& cor)
    : QWidget(janelaPrincipalAplicacao(), Qt::Tool | Qt::FramelessWindowHint), cor_(cor)
{
    setObjectName(QStringLiteral("FrmTimer"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(kLargura, kAltura);

    imgLogoVantrell = rotuloBranco(this, "imgLogoVantrell");
    imgLogoVantrell->setGeometry(13, 31, 48, 48);
    // Black stands for information here; a toast of another colour gets the warning icon.
    const QStyle::StandardPixmap icone =
        cor == QColor(Qt::black) ? QStyle::SP_MessageBoxInformation : QStyle::SP_MessageBoxWarning;
    imgLogoVantrell->setPixmap(style()->standardIcon(icone).pixmap(48, 48));

    lblMessagem = rotuloBranco(this, "lblMessagem");
    lblMessagem->setGeometry(69, 31, 322, 48);
    lblMessagem->setWordWrap(true);
    lblMessagem->setTextFormat(Qt::PlainText); // texts may come from a service's answer
    lblMessagem->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont f(QStringLiteral("Segoe UI Semibold"));
    f.setPixelSize(16);
    lblMessagem->setFont(f);

    FTimer.setSingleShot(true);
    connect(&FTimer, &QTimer::timeout, this, &TFrmTimer::passo);

    // Opacity 0 before the first show, so the toast does not flash up before its fade starts.
    mudaOpacidade(0);
    posiciona();
}

TFrmTimer::~TFrmTimer()
{
    --g_contador; // the toast's row is free again
}

void TFrmTimer::posiciona()
{
    int margem = 12;
    const QRect ref = areaDeReferencia(&margem);
    // Rows are 115 pixels apart (110 high plus 5): with the counter at 1 the toast sits 35 below
    // the top of the area, with it at 2 it sits 150 below.
    move(ref.left() + ref.width() - width() - margem, ref.top() + (g_contador - 1) * (height() + 5) + 35);
    ++g_contador;
}

QString TFrmTimer::mensagem() const
{
    return lblMessagem->text();
}

void TFrmTimer::setMensagem(const QString& texto)
{
    lblMessagem->setText(texto);
    lblMessagem->repaint();
}

void TFrmTimer::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Showing the same toast again must not restart its fades.
    if (fase_ != Fase::Criado)
        return;
    // The constructor has already raised the counter, so a toast shown alone reads 2 and stays 2 *
    // 1000 + 500 = 2500 ms.
    FFormCount = g_contador;
    fase_ = Fase::Entrando;
    agenda(kIntervaloPasso);
}

void TFrmTimer::agenda(int ms)
{
    FTimer.start(int(std::lround(ms * g_escala)));
}

void TFrmTimer::passo()
{
    switch (fase_) {
    case Fase::Entrando:
        mudaOpacidade(opacidade_ + kPassoOpacidade);
        if (QWidget* principal = janelaPrincipalAplicacao())
            principal->raise();
        // From 0 in steps of 10, the limit of 200 is reached at the 20th tick, about one second at
        // scale 1.
        if (opacidade_ < kOpacidadeMaxima) {
            agenda(kIntervaloPasso);
        } else {
            fase_ = Fase::Permanecendo;
            agenda(permanenciaMs());
        }
        break;
    case Fase::Permanecendo:
        fase_ = Fase::Saindo;
        agenda(kIntervaloPasso);
        break;
    case Fase::Saindo:
        mudaOpacidade(opacidade_ - kPassoOpacidade);
        if (opacidade_ > 0)
            agenda(kIntervaloPasso);
        else
            close();
        break;
    case Fase::Criado:
        break;
    }
}

void TFrmTimer::mudaOpacidade(int valor)
{
    opacidade_ = qBound(0, valor, 255);
    setWindowOpacity(opacidade_ / 255.0);
    update();
    emit opacidadeMudou(opacidade_);
}

void TFrmTimer::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), cor_);
}

void TFrmTimer::mousePressEvent(QMouseEvent* e)
{
    e->accept();
    dispensa();
}

void TFrmTimer::dispensa()
{
    // Stopped first, so that no pending tick runs passo on a toast waiting to be deleted.
    FTimer.stop();
    FHided = true;
    hide();
    close();
}

int contadorToasts()
{
    return g_contador;
}

double definirEscalaTempoToasts(double escala)
{
    // After the swap the parameter holds the previous factor. A timer already running keeps the
    // delay it was started with.
    std::swap(g_escala, escala);
    return escala;
}

void mostraToastInformacao(const QString& texto)
{
    mostraToast(texto, Qt::black);
}

void mostraToastAviso(const QString& texto)
{
    mostraToast(texto, QColor(248, 148, 6));
}

} // namespace orvo
