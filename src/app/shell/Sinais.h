#pragma once
// SIGTERM and SIGINT (a desktop log-out, Ctrl+C in a terminal) end the
// program through its normal path instead of killing it or, as the embedded
// database engine's own handlers do, taking its connection down under it:
// the handler only writes to a pipe; the main thread reads it, asks long
// work to stop at its next row (paradaPedida), ends every transfer to a
// service in flight (and refuses new ones until only the main window is
// left to close), and closes the windows, the open screen first, once no
// work is half done.
#include <QObject>

class QSocketNotifier;
class QTimer;

namespace orvo {

class EncerramentoPorSinal : public QObject {
    Q_OBJECT
public:
    // Installs the handlers (after the database engine has installed its
    // own, which they replace); the destructor puts the previous ones back.
    // One instance at a time.
    explicit EncerramentoPorSinal(QObject* parent = nullptr);
    ~EncerramentoPorSinal() override;

    // Tells whether the application's main loop runs: before it, the
    // start-up's dialogs are the only event loops of the program.
    void setLacoPrincipal(bool rodando) { lacoPrincipal_ = rodando; }

    // The signal that asked for the end; 0 while none did.
    int sinal() const { return sinal_; }

    // True when no work is half done: no pump of pending events or
    // transfer waiting further up the stack, and no event loop other than
    // the modal windows' and the main one.
    bool semTrabalhoPendente() const;

signals:
    void encerramentoPedido(int sinal);

private:
    void leSinais();
    void encerra();

    QSocketNotifier* notificador_ = nullptr;
    QTimer* nova_ = nullptr;
    bool lacoPrincipal_ = false;
    int sinal_ = 0;
};

} // namespace orvo
