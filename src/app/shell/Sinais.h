#pragma once
// SIGTERM, SIGINT and SIGHUP (a desktop log-out, Ctrl+C in a terminal, the
// terminal closed) end the program through its normal path instead of
// killing it or, as the embedded database engine's own handlers do, taking
// its connection down under it: the handler only writes to a pipe; the
// main thread reads it, asks long work to stop at its next row
// (paradaPedida), ends every transfer to a service in flight (and refuses
// new ones until only the main window is left to close), and closes the
// windows, the open screen first, once no work is half done. A box may
// close inside a wait for another thread's work (the start-up's), the
// windows only once that work is over.
#include <QObject>

class QSocketNotifier;
class QTimer;

namespace orvo {

// Installs the handlers at the very start of the process, before the
// application object: a signal that comes before EncerramentoPorSinal is
// made is kept, and that end then makes it. Optional; once per process.
void antecipaSinais();

class EncerramentoPorSinal : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; the destructor puts the previous ones back and
    // lifts the stop (paradaPedida, the transfers). One instance at a time.
    explicit EncerramentoPorSinal(QObject* parent = nullptr);
    ~EncerramentoPorSinal() override;

    // Puts the handlers back over those the database engine installs at its
    // first attachment (which would end its attachments on a signal, then
    // call ours); the destructor then restores the engine's.
    void reinstala();

    // Tells whether the application's main loop runs: before it, the
    // start-up's dialogs are the only event loops of the program.
    void setLacoPrincipal(bool rodando) { lacoPrincipal_ = rodando; }

    // The signal that asked for the end; 0 while none did.
    int sinal() const { return sinal_; }

    // True when nothing further up the stack is half done on this thread:
    // no pump of pending events or transfer waiting, and no event loop
    // other than the modal windows', the main one and the waits for
    // another thread's work.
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
