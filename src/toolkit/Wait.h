#pragma once
// Background work behind a wait screen. TWait runs one piece of work on the
// application's thread pool while a small translucent screen tells the user
// what is going on: modally over the application (Start returns once the
// work has finished) or inside a control, which is blocked meanwhile
// (Start returns at once). When the work ends, the finishing step runs on
// the main thread: the screen goes, the finally process runs, and the TWait
// is released.
//
// A TWait is shared: the caller's handle and the running work each hold it,
// so nothing uses it after the finishing step. Every operation that changes
// the screen runs on the main thread, the caller waiting, so the work may
// call them. Closing the screen does not stop the work.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QEventLoop;
class QLabel;
class QProgressBar;
class QPushButton;

namespace orvo {

class TBlockUI;

// The thin bar at the bottom of the wait screen.
class IProgressBar {
public:
    virtual ~IProgressBar() = default;
    virtual int GetMax() = 0;
    virtual int GetPosition() = 0;
    virtual IProgressBar& SetMax(int Value) = 0;
    // Shows the bar when hidden, then adds Value to its position.
    virtual IProgressBar& Step(int Value) = 0;
    virtual IProgressBar& SetPosition(int Position) = 0;
    virtual IProgressBar& Show() = 0;
    virtual IProgressBar& Hide() = 0;
};

class TFrmWait : public QWidget {
    Q_OBJECT
public:
    TFrmWait();
    ~TFrmWait() override;

    static constexpr int kAlphaPadrao = 150;

    int alphaBlendValue() const { return alpha_; }
    void setAlphaBlendValue(int value);
    void setTitulo(const QString& texto);
    void mostraSubtitulo(const QString& texto);
    void escondeSubtitulo();
    void mudaLargura(int largura);
    // The "Cancelar" button, shown while the work may be cancelled.
    void mostraCancelar(bool visivel);

    // Inside a control: becomes its child, blocks it and stays centred in it.
    void mostraEm(QWidget* controle);
    // Over the application: centred on the main window, application modal.
    void mostraModal();
    // The block over the control is released (the control is usable again).
    void liberaBloqueio();

    QWidget* blockControl() const { return FBlockControl; }
    bool bloqueando() const { return FBlockUI != nullptr; }

    QWidget* ActivityIndicator;
    QLabel* lblTitle;
    QLabel* lblSubTitle;
    QProgressBar* pbWait;
    QPushButton* btnCancelar;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void centraNoControle();
    void arranjaRotulos();

    QPointer<QWidget> FBlockControl;
    std::unique_ptr<TBlockUI> FBlockUI;
    int alpha_ = kAlphaPadrao;
};

class TWait : public std::enable_shared_from_this<TWait> {
public:
    // Makes the hidden screen with the title.
    static std::shared_ptr<TWait> Create(const QString& ATitle);
    ~TWait();
    TWait(const TWait&) = delete;
    TWait& operator=(const TWait&) = delete;

    TWait& SetTitle(const QString& ATitle);
    // Shows the subtitle under the title.
    TWait& SetSubTitle(const QString& ASubTitle);
    TWait& HideSubTitle();
    // A new width keeping the screen's centre.
    TWait& SetWidth(int AWidth);
    TWait& SetAlphaBlendValue(int AValue);
    TWait& SetBlockControl(QWidget* AWinControl);
    // The work; it wins over the argument of Start.
    TWait& SetMainProcess(std::function<void()> AMainProcedure);
    TWait& SetFinallyProcess(std::function<void()> AFinnalyProcedure);
    TWait& SetShowScreen(bool AValue);
    // Offers a "Cancelar" button on the screen; a click calls ACancel on the
    // main thread, once (it asks the work to stop: a cancelled transfer
    // raises in the work).
    TWait& SetCancel(std::function<void()> ACancel);
    // Starts the work (main thread). With the screen and no block control it
    // returns after the work and the finishing step; otherwise at once. A
    // TWait starts once.
    TWait& Start(std::function<void()> AProcess = {});
    IProgressBar& ProgressBar();
    QString Content();

    // Runs AProcess on the main thread and waits for it.
    static void Synchronize(const std::function<void()>& AProcess);

    // The screen while it exists.
    TFrmWait* screen() const { return FWaitForm; }
    bool finished() const { return finished_; }

private:
    TWait() = default;
    void executa(std::function<void()> trabalho);
    void finaliza();
    void naTela(const std::function<void(TFrmWait&)>& f);

    std::unique_ptr<IProgressBar> FProgressBar;
    QPointer<TFrmWait> FWaitForm;
    std::function<void()> FMainProcess;
    std::function<void()> FFinnalyProcess;
    std::function<void()> FCancel;
    bool FShowScreen = true;
    QPointer<QWidget> FBlockControl;
    bool started_ = false;
    bool finished_ = false;
    QEventLoop* loop_ = nullptr;
    std::shared_ptr<TWait> emExecucao_; // the running work's hold
};

// How an exception that ended the work is shown: the application's standard
// exception box (its message, the application's title, the error icon). A
// silent abort shows nothing; objects that are not exceptions are ignored.
void mostraExcecaoPadrao(std::exception_ptr e);

} // namespace orvo
