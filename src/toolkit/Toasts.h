#pragma once
// Timed toasts: a small borderless translucent window at the top right of
// the main window that fades in, stays a few seconds, fades out and closes
// by itself; a click dismisses it at once. Toasts shown together stack
// downwards, one row each.
//
// Each toast runs its fades on a timer of its own (main thread). The toast
// counter (the 1-based row of the next toast) is touched on the main thread
// only; each toast gives its row back once, when it is destroyed.
#include <QColor>
#include <QString>
#include <QTimer>
#include <QWidget>

class QLabel;

namespace orvo {

class TFrmTimer : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Mensagem READ mensagem WRITE setMensagem)
public:
    enum class Fase { Criado, Entrando, Permanecendo, Saindo };

    static constexpr int kLargura = 400;
    static constexpr int kAltura = 110;
    static constexpr int kOpacidadeMaxima = 200; // of 255
    static constexpr int kPassoOpacidade = 10;
    static constexpr int kIntervaloPasso = 50;   // ms

    explicit TFrmTimer(const QColor& cor = Qt::black);
    ~TFrmTimer() override;

    QString mensagem() const;
    void setMensagem(const QString& texto);

    QColor cor() const { return cor_; }
    // Opacity 0 to 255 (the window's opacity times 255).
    int opacidade() const { return opacidade_; }
    Fase fase() const { return fase_; }
    // The counter value when the toast was shown (0 before).
    int contagemAoMostrar() const { return FFormCount; }
    // How long the toast stays at full opacity, before the time scale.
    int permanenciaMs() const { return FFormCount * 1000 + 500; }
    bool dispensado() const { return FHided; }

    QLabel* lblMessagem;
    QLabel* imgLogoVantrell;

signals:
    void opacidadeMudou(int opacidade);

protected:
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void posiciona();
    void passo();
    void mudaOpacidade(int valor);
    void agenda(int ms);
    void dispensa();

    QColor cor_;
    QTimer FTimer;
    Fase fase_ = Fase::Criado;
    int opacidade_ = 0;
    int FFormCount = 0;
    bool FHided = false;
};

// The row of the next toast (1 when none is up).
int contadorToasts();

// Multiplies every toast delay (1 by default; tests use 0 so that a toast
// runs through its steps as fast as events are processed). Returns the
// previous factor.
double definirEscalaTempoToasts(double escala);

// Shows a black (information) or orange (warning) toast and returns at once.
// Callable from any thread: the window is made on the main thread, the
// caller waiting for that.
void mostraToastInformacao(const QString& texto);
void mostraToastAviso(const QString& texto);

} // namespace orvo
