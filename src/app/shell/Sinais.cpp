#include "app/shell/Sinais.h"

#include "data/EventosPendentes.h"
#include "net/Http.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace orvo {
namespace {

constexpr int kSinais[] = {SIGTERM, SIGINT, SIGHUP};
int g_pipe[2] = {-1, -1};
struct sigaction g_anteriores[std::size(kSinais)];

// Async-signal-safe: one byte into the pipe, errno kept.
void aoSinal(int sinal)
{
    const int erro = errno;
    const char c = char(sinal);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &c, 1);
    errno = erro;
}

struct sigaction nossaAcao()
{
    struct sigaction sa {};
    sa.sa_handler = aoSinal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    return sa;
}

bool g_emUso = false; // an EncerramentoPorSinal reads the channel

// The pipe and the handlers, once: early (antecipaSinais) or with the
// first EncerramentoPorSinal.
void abreCanal()
{
    if (g_pipe[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0)
        throw std::runtime_error("Não foi possível preparar o tratamento dos sinais de encerramento.");
    const struct sigaction sa = nossaAcao();
    for (size_t i = 0; i < std::size(kSinais); ++i)
        ::sigaction(kSinais[i], &sa, &g_anteriores[i]);
}

int modaisVisiveis()
{
    int n = 0;
    for (const QWidget* w : QApplication::topLevelWidgets())
        n += w->isVisible() && w->isModal();
    return n;
}

} // namespace

void antecipaSinais()
{
    abreCanal();
}

EncerramentoPorSinal::EncerramentoPorSinal(QObject* parent) : QObject(parent)
{
    if (g_emUso)
        throw std::logic_error("EncerramentoPorSinal: already installed");
    abreCanal(); // a signal that came before is in the pipe, read once the events run
    g_emUso = true;
    notificador_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notificador_, &QSocketNotifier::activated, this, &EncerramentoPorSinal::leSinais);
    nova_ = new QTimer(this);
    nova_->setInterval(100);
    connect(nova_, &QTimer::timeout, this, &EncerramentoPorSinal::encerra);
}

void EncerramentoPorSinal::reinstala()
{
    const struct sigaction sa = nossaAcao();
    for (size_t i = 0; i < std::size(kSinais); ++i) {
        struct sigaction atual {};
        ::sigaction(kSinais[i], &sa, &atual);
        if (atual.sa_handler != aoSinal)
            g_anteriores[i] = atual;
    }
}

EncerramentoPorSinal::~EncerramentoPorSinal()
{
    for (size_t i = 0; i < std::size(kSinais); ++i)
        ::sigaction(kSinais[i], &g_anteriores[i], nullptr);
    delete notificador_;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
    g_emUso = false;
    definirParadaPedida(false);
    net::resumeTransfers();
}

bool EncerramentoPorSinal::semTrabalhoPendente() const
{
    if (bombeandoEventos() || net::transferWaitingHere())
        return false;
    return QThread::currentThread()->loopLevel()
        <= (lacoPrincipal_ ? 1 : 0) + modaisVisiveis() + esperasPorOutraThread();
}

void EncerramentoPorSinal::leSinais()
{
    char c = 0;
    bool chegou = false;
    while (::read(g_pipe[0], &c, 1) == 1) {
        chegou = true;
        if (sinal_ == 0)
            sinal_ = c;
    }
    if (!chegou || nova_->isActive())
        return;
    // Long work in progress stops at its next row and leaves the rest to us;
    // a transfer in flight ends now, whatever the service does, and no
    // other begins: a held or trickling answer would hold the end back.
    definirParadaPedida(true);
    net::stopAllTransfers();
    emit encerramentoPedido(sinal_);
    encerra();
    nova_->start();
}

// One step at a time, each from an event loop with nothing half done: the
// open modal window is closed as the operator would close it; once none is
// left the main window goes, which ends the program.
void EncerramentoPorSinal::encerra()
{
    if (!semTrabalhoPendente())
        return;
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->close();
        return;
    }
    // The other thread's work ends first: its transfers are stopped.
    if (esperasPorOutraThread() > 0)
        return;
    // No work is left: the main window's close may send the session's end.
    net::resumeTransfers();
    QApplication::closeAllWindows();
    bool restam = false;
    for (const QWidget* w : QApplication::topLevelWidgets())
        restam = restam || w->isVisible();
    if (!restam && lacoPrincipal_)
        QCoreApplication::quit();
}

} // namespace orvo
