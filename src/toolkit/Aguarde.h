#pragma once
// The wait window: a small borderless box telling the operator that long
// work is running and, optionally, how far it has got.
#include <QWidget>
#include <functional>
#include <vector>

class QLabel;
class QPushButton;

namespace orvo {

class TEvGauge;

class TFrmAguarde : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int Tag READ tag WRITE setTag)
public:
    explicit TFrmAguarde(QWidget* parent = nullptr);

    // Placement on show: 0 = bottom right of the window it waits for (the
    // main window when it has none), 2 = centred without the gauge, any
    // other value = centred.
    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }

    QLabel* Label1;      // title, "Aguarde..." by default
    QLabel* LbRecNo;     // "5 de 10", hidden by default
    TEvGauge* progresso; // thin bar along the bottom edge
    QPushButton* btnCancelar; // shown while a transfer may be cancelled

    // While a transfer runs under the window: "Cancelar" calls aoCancelar,
    // and user input reaches this window only. Returns what withdraws the
    // offer (the window may be gone by then).
    std::function<void()> ofereceCancelar(std::function<void()> aoCancelar);

protected:
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void posicionaNaJanela();
    void ficaNaTela();
    void cancela();
    void mostraCancelar(bool visivel);
    static constexpr int kColunaCancelar = 92;
    int tag_ = 0;
    int proximaOferta_ = 0;
    std::vector<std::pair<int, std::function<void()>>> ofertas_;
};

// The window ShowCarregando keeps (nullptr when none).
TFrmAguarde* FrmAguarde();

// Shows (Visible true), updates or closes (Visible false) the one wait
// window: Titulo in Label1, and with Parte or Total above 0 the gauge and
// the counter "Parte de Total". Lets pending events but the operator's input
// run, so that the window paints while the caller keeps the main thread
// busy. Never throws.
void ShowCarregando(bool Visible, const QString& Titulo, int Parte = 0, int Total = 0);

// Makes ShowCarregando the data layer's wait window (definirJanelaEspera),
// so that Tdm::ShowCarregando shows this window, and the place where a
// download on the main thread may be cancelled while the window is up.
void instalaJanelaEspera();

} // namespace orvo
