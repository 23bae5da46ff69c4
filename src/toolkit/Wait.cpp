/*
 * Runs work on a pool thread while a wait screen is up, and brings the steps that touch widgets
 * back to the main thread. Start shows the screen and queues executa, which runs the work, shows
 * what it threw, and then has the main thread run finaliza; that takes the screen down, runs the
 * finally process and ends the modal loop. The TWait holds itself through emExecucao_ from Start
 * until finaliza, so the caller may drop its handle meanwhile. The screen and the bar are held by
 * QPointer, so a call made after they are gone does nothing.
 */
#include "toolkit/Wait.h"

#include "data/DataSet.h"
#include "toolkit/AnelGiratorio.h"
#include "toolkit/Aplicativo.h"
#include "toolkit/BlockUI.h"
#include "toolkit/Dialogos.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>

namespace orvo {
namespace {

// The threads of the background work, apart from Qt's global pool: the work
// waits for the main thread (naThreadPrincipal), and the main thread may be
// waiting for Qt's own work on the global pool (the raster engine paints in
// parallel there). On two processors the global pool has two threads; with
// both of them ours, the painting would never end. The pool belongs to the
// application object, which outlives every wait screen.
// The works wait on the network and on the main thread, not on the
// processor: a pool sized to the processors would queue a row-by-row upload
// of more files than there are processors behind the first ones.
constexpr int kTrabalhosJuntos = 64;

QThreadPool& poolDoTrabalho()
{
    // The pool is a child of the application object and is deleted with it. The QPointer then
    // turns null, and a later call under a new application object makes a new pool.
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(std::max(kTrabalhosJuntos, QThread::idealThreadCount()));
    }
    return *pool;
}

QLabel* rotuloDaEspera(QWidget* parent, const char* nome)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(nome));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    l->setPalette(pal);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return l;
}

void fonteDoTitulo(QLabel* l, int pontos)
{
    QFont f(QStringLiteral("Segoe UI Semibold"));
    f.setPointSize(pontos);
    l->setFont(f);
}

// Lets the work drive the bar from its own thread: each call runs on the main thread and returns
// when it is done there. Once the bar is deleted, the setters do nothing and the getters return 0.
class TProgressBarDefault final : public IProgressBar {
public:
    explicit TProgressBarDefault(QProgressBar* bar) : bar_(bar)
    {
        // A new QProgressBar has the value -1; without this the first Step would count from there.
        naBarra([](QProgressBar& b) { b.setValue(0); });
    }

    int GetMax() override
    {
        int v = 0;
        naBarra([&](QProgressBar& b) { v = b.maximum(); });
        return v;
    }
    int GetPosition() override
    {
        int v = 0;
        naBarra([&](QProgressBar& b) { v = b.value(); });
        return v;
    }
    IProgressBar& SetMax(int Value) override
    {
        naBarra([=](QProgressBar& b) { b.setMaximum(Value); });
        return *this;
    }
    IProgressBar& Step(int Value) override
    {
        naBarra([=](QProgressBar& b) {
            b.show();
            // QProgressBar ignores a value above its maximum, so the sum is capped: at 95 of 100,
            // a step of 10 gives 100 instead of leaving the bar at 95.
            b.setValue(std::min(b.maximum(), b.value() + Value));
        });
        return *this;
    }
    IProgressBar& SetPosition(int Position) override
    {
        naBarra([=](QProgressBar& b) { b.setValue(Position); });
        return *this;
    }
    IProgressBar& Show() override
    {
        naBarra([](QProgressBar& b) { b.show(); });
        return *this;
    }
    IProgressBar& Hide() override
    {
        naBarra([](QProgressBar& b) { b.hide(); });
        return *this;
    }

private:
    // On the main thread, while the screen exists.
    void naBarra(const std::function<void(QProgressBar&)>& f)
    {
        // The pointer is tested on the main thread, where the bar is deleted, so it cannot go
        // between the test and the call.
        naThreadPrincipal([&] {
            if (bar_)
                f(*bar_);
        });
    }

    QPointer<QProgressBar> bar_;
};

} // namespace

// ------------------------------------------------------------------ screen

TFrmWait::TFrmWait() : QWidget(nullptr, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FrmWait"));
    // The widget is still hidden, so Qt holds the resize event back until it is shown;
    // arranjaRotulos therefore does not run before the children below exist.
    resize(400, 110);
    ActivityIndicator = new AnelGiratorio(this, QStringLiteral("ActivityIndicator"), {12, Qt::white, 20, 17, 3.5});
    lblTitle = rotuloDaEspera(this, "lblTitle");
    lblSubTitle = rotuloDaEspera(this, "lblSubTitle");
    lblSubTitle->hide();
    pbWait = new QProgressBar(this);
    pbWait->setObjectName(QStringLiteral("pbWait"));
    pbWait->setTextVisible(false);
    pbWait->setStyleSheet(QStringLiteral("QProgressBar { border: none; background: transparent; }"
                                         "QProgressBar::chunk { background: rgb(0, 96, 96); }"));
    pbWait->hide();
    btnCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
    btnCancelar->hide();
    // Sets the title's font and makes the first layout. It must follow the creation of all the
    // children, since arranjaRotulos places each of them.
    escondeSubtitulo();
    setAlphaBlendValue(kAlphaPadrao);
}

TFrmWait::~TFrmWait() = default;

// As a window of its own the screen fades as a whole through the window opacity (150 / 255 is
// about 0.59). As a child it has no window opacity, and paintEvent uses alpha_ in its fill colour
// instead.
void TFrmWait::setAlphaBlendValue(int value)
{
    alpha_ = qBound(0, value, 255);
    if (isWindow())
        setWindowOpacity(alpha_ / 255.0);
    update();
}

void TFrmWait::setTitulo(const QString& texto)
{
    lblTitle->setText(texto);
}

void TFrmWait::mostraSubtitulo(const QString& texto)
{
    lblSubTitle->setText(texto);
    lblSubTitle->show();
    fonteDoTitulo(lblTitle, 11);
    arranjaRotulos();
}

void TFrmWait::escondeSubtitulo()
{
    lblSubTitle->hide();
    fonteDoTitulo(lblTitle, 12);
    arranjaRotulos();
}

void TFrmWait::mostraCancelar(bool visivel)
{
    btnCancelar->setVisible(visivel);
    arranjaRotulos();
}

void TFrmWait::arranjaRotulos()
{
    constexpr int kBotao = 90;
    const int esquerda = 80;
    // At a width of 400 the labels get 400 - 80 - 16 = 304 pixels, or 206 beside the button.
    // isHidden() is asked because isVisible() would be false for every child until the screen
    // itself is shown.
    const int largura = width() - esquerda - 16 - (btnCancelar->isHidden() ? 0 : kBotao + 8);
    btnCancelar->setGeometry(width() - 16 - kBotao, (height() - 26) / 2, kBotao, 26);
    ActivityIndicator->move(16, (height() - ActivityIndicator->height()) / 2);
    if (lblSubTitle->isHidden()) {
        lblTitle->setGeometry(esquerda, (height() - 48) / 2, largura, 48);
    } else {
        lblTitle->setGeometry(esquerda, 24, largura, 20);
        lblSubTitle->setGeometry(esquerda, 46, largura, 40);
    }
    pbWait->setGeometry(0, height() - 5, width(), 5);
}

void TFrmWait::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    arranjaRotulos();
}

void TFrmWait::mudaLargura(int largura)
{
    const int diferenca = largura - width();
    // Half the difference goes to each side: from 400 to 500 the left edge moves 50 to the left.
    move(x() - diferenca / 2, y());
    resize(largura, height());
}

void TFrmWait::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), isWindow() ? QColor(Qt::black) : QColor(0, 0, 0, alpha_));
}

void TFrmWait::mostraEm(QWidget* controle)
{
    // The control is blocked before the screen joins it, so the screen
    // itself stays enabled.
    FBlockControl = controle;
    FBlockUI = std::make_unique<TBlockUI>(controle);
    // setParent turns the window into a plain child and hides it, so show() is needed again below.
    // From here on its position is relative to the control.
    setParent(controle, Qt::Widget);
    controle->installEventFilter(this);
    centraNoControle();
    show();
    raise();
}

void TFrmWait::mostraModal()
{
    QRect ref;
    if (QWidget* principal = janelaPrincipalAplicacao())
        ref = principal->frameGeometry();
    else if (const QScreen* tela = QGuiApplication::primaryScreen())
        ref = tela->availableGeometry();
    move(ref.center() - QPoint(width() / 2, height() / 2));
    // Modality takes effect only when set before the window is shown. show() does not wait; the
    // loop in Start does.
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
}

void TFrmWait::liberaBloqueio()
{
    // The control may have been destroyed during the work, in which case the pointer is null.
    if (FBlockControl)
        FBlockControl->removeEventFilter(this);
    FBlockUI.reset();
}

void TFrmWait::centraNoControle()
{
    if (FBlockControl)
        move((FBlockControl->width() - width()) / 2, (FBlockControl->height() - height()) / 2);
}

bool TFrmWait::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == FBlockControl && e->type() == QEvent::Resize)
        centraNoControle();
    // The event is only observed, so the control still handles its own resize.
    return QWidget::eventFilter(watched, e);
}

// ------------------------------------------------------------------ TWait

std::shared_ptr<TWait> TWait::Create(const QString& ATitle)
{
    // The constructor is private, which rules out std::make_shared. The handle must be a
    // shared_ptr from the beginning, because Start calls shared_from_this().
    std::shared_ptr<TWait> w(new TWait);
    naThreadPrincipal([&] {
        w->FWaitForm = new TFrmWait;
        w->FWaitForm->setTitulo(ATitle);
        w->FProgressBar = std::make_unique<TProgressBarDefault>(w->FWaitForm->pbWait);
    });
    return w;
}

TWait::~TWait()
{
    // A screen that was never started, or outlived the work.
    if (FWaitForm)
        FWaitForm->deleteLater();
}

void TWait::naTela(const std::function<void(TFrmWait&)>& f)
{
    // Waits for the main thread, so callers may pass lambdas that refer to their own locals. With
    // the screen gone, f is not called.
    naThreadPrincipal([&] {
        if (FWaitForm)
            f(*FWaitForm);
    });
}

TWait& TWait::SetTitle(const QString& ATitle)
{
    naTela([&](TFrmWait& t) { t.setTitulo(ATitle); });
    return *this;
}

TWait& TWait::SetSubTitle(const QString& ASubTitle)
{
    naTela([&](TFrmWait& t) { t.mostraSubtitulo(ASubTitle); });
    return *this;
}

TWait& TWait::HideSubTitle()
{
    naTela([](TFrmWait& t) { t.escondeSubtitulo(); });
    return *this;
}

TWait& TWait::SetWidth(int AWidth)
{
    naTela([=](TFrmWait& t) { t.mudaLargura(AWidth); });
    return *this;
}

TWait& TWait::SetAlphaBlendValue(int AValue)
{
    naTela([=](TFrmWait& t) { t.setAlphaBlendValue(AValue); });
    return *this;
}

TWait& TWait::SetBlockControl(QWidget* AWinControl)
{
    // Only stored: Start reads it once to choose between the blocked control and the modal screen,
    // so it must be set before.
    FBlockControl = AWinControl;
    return *this;
}

TWait& TWait::SetMainProcess(std::function<void()> AMainProcedure)
{
    FMainProcess = std::move(AMainProcedure);
    return *this;
}

TWait& TWait::SetFinallyProcess(std::function<void()> AFinnalyProcedure)
{
    FFinnalyProcess = std::move(AFinnalyProcedure);
    return *this;
}

TWait& TWait::SetShowScreen(bool AValue)
{
    FShowScreen = AValue;
    return *this;
}

TWait& TWait::SetCancel(std::function<void()> ACancel)
{
    FCancel = std::move(ACancel);
    naTela([this](TFrmWait& t) {
        // The earlier handler is removed first, so a second SetCancel replaces the action instead
        // of adding one. An empty function leaves the button without an action.
        QObject::disconnect(t.btnCancelar, &QPushButton::clicked, nullptr, nullptr);
        if (!FCancel)
            return;
        // The lambda keeps its own copy of the function, since finaliza clears FCancel. The button
        // is disabled before the call, so a second click cannot call it again.
        QObject::connect(t.btnCancelar, &QPushButton::clicked, &t, [&t, cancela = FCancel] {
            t.btnCancelar->setEnabled(false);
            t.setTitulo(QStringLiteral("Cancelando..."));
            cancela();
        });
    });
    return *this;
}

IProgressBar& TWait::ProgressBar()
{
    return *FProgressBar;
}

QString TWait::Content()
{
    QString texto;
    // The text stays empty when the screen no longer exists.
    naTela([&](TFrmWait& t) { texto = t.lblTitle->text(); });
    return texto;
}

void TWait::Synchronize(const std::function<void()>& AProcess)
{
    naThreadPrincipal(AProcess);
}

TWait& TWait::Start(std::function<void()> AProcess)
{
    if (started_)
        return *this;
    started_ = true;
    const std::shared_ptr<TWait> guarda = shared_from_this(); // *this lives to the end of Start
    // The object now holds itself; the cycle is broken at the end of finaliza. Without it, a
    // caller that drops its handle would leave the pool thread with a dangling this.
    emExecucao_ = guarda;

    bool modal = false;
    if (FShowScreen && FWaitForm) {
        // A subtitle set before Start is hidden here; the work can show one while it runs.
        FWaitForm->escondeSubtitulo();
        FWaitForm->mostraCancelar(bool(FCancel));
        if (FBlockControl) {
            FWaitForm->mostraEm(FBlockControl);
        } else {
            FWaitForm->mostraModal();
            modal = true;
        }
    }

    // FMainProcess is copied and not moved; the member is cleared later, on the main thread, by
    // finaliza.
    std::function<void()> trabalho = FMainProcess ? FMainProcess : std::move(AProcess);
    poolDoTrabalho().start([this, trabalho = std::move(trabalho)]() mutable { executa(std::move(trabalho)); });

    if (modal) {
        // Closing the screen does not end this wait: only the finishing step does.
        QEventLoop espera;
        // finaliza reaches the local loop through loop_ to end it, so the pointer is set before
        // exec() and cleared before the loop is destroyed.
        loop_ = &espera;
        // With the finishing step already done nobody would call quit(), and exec() would not
        // return.
        if (!finished_)
            espera.exec();
        loop_ = nullptr;
    } else if (FShowScreen && FBlockControl) {
        // Lets the screen paint before control returns to the caller. The finishing step may run
        // in here as well, and guarda keeps the object alive through it.
        QCoreApplication::processEvents();
    }
    return *this;
}

// Runs on a pool thread. No exception may leave it, as the pool has nowhere to pass one on, so
// each step has its own handler. An error box is shown before finaliza, while the wait screen is
// still up.
void TWait::executa(std::function<void()> trabalho)
{
    try {
        if (trabalho)
            trabalho();
    } catch (...) {
        const std::exception_ptr erro = std::current_exception();
        try {
            naThreadPrincipal([&] { mostraExcecaoPadrao(erro); });
        } catch (...) {
        }
    }
    trabalho = nullptr; // what the work holds goes here, before the finishing step
    try {
        // Nothing may touch the object after this call: finaliza can release its last hold.
        naThreadPrincipal([this] { finaliza(); });
    } catch (...) {
    }
}

// Runs on the main thread, once for each started wait. The screen goes first, so the finally
// process finds the control usable again.
void TWait::finaliza()
{
    finished_ = true;
    if (FWaitForm) {
        FWaitForm->liberaBloqueio();
        FWaitForm->hide();
        FWaitForm->deleteLater();
        // Cleared at once and not left to deleteLater, so that a screen call made from the finally
        // process is already ignored.
        FWaitForm = nullptr;
    }
    std::exception_ptr erro;
    if (FFinnalyProcess) {
        try {
            FFinnalyProcess();
        } catch (...) {
            // Kept for later, so that a failing finally process still lets the loop end and the
            // functions be released before the box is shown.
            erro = std::current_exception();
        }
    }
    // quit() only marks the loop; exec() returns once this method has ended, so Start resumes
    // after the error box too.
    if (loop_)
        loop_->quit();
    // Frees what the functions captured. One that holds a handle to this same TWait would
    // otherwise keep it alive for good.
    FMainProcess = nullptr;
    FFinnalyProcess = nullptr;
    FCancel = nullptr;
    if (erro)
        mostraExcecaoPadrao(erro);
    // Last: the work's hold; *this may go with it.
    const std::shared_ptr<TWait> fim = std::move(emExecucao_);
}

// Must be given a non-null exception, since rethrowing a null one is undefined; the callers here
// pass what they have just caught. It opens a box, so both call it on the main thread.
void mostraExcecaoPadrao(std::exception_ptr e)
{
    // Rethrowing lets the handlers sort the exception by type. The abort comes before the general
    // case, so that it never reaches the box.
    try {
        std::rethrow_exception(e);
    } catch (const EAbort&) {
        // The user has been told already.
    } catch (const std::exception& x) {
        dialogos().mensagemPadrao(QString::fromUtf8(x.what()), mtError, mbOK, tituloAplicacao());
    } catch (...) {
        // Not an exception: the work ends silently.
    }
}

} // namespace orvo
