#pragma once
// The base windows of the register and document screens: a title panel, a
// tool bar (Inserir, Alterar, Excluir, Localizar, Imprimir), a body for the
// screen's own controls and a bottom bar (Confirmar, Cancelar, Sair).
// Descendants show or hide the panels and connect the buttons' clicked
// signals to their own work.
//
// Keys: Enter and Down move the focus to the next control, Up to the
// previous one (multi-line edits and grids keep those keys; Enter on a
// button presses it). Esc presses the first visible, enabled cancel button
// (Cancelar, then Sair) and never closes the window by itself. Alt and a
// letter that two captions share press the first enabled button in tab
// order that carries it.
#include "toolkit/InterceptForm.h"

#include <QWidget>

class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace orvo {

// A panel with a left-aligned caption on a horizontal gradient.
class TPainelGradiente : public QWidget {
    Q_OBJECT
public:
    explicit TPainelGradiente(QWidget* parent = nullptr);
    QString caption() const;
    void setCaption(const QString& texto);
    QColor corInicial() const { return inicial_; }
    QColor corFinal() const { return final_; }
    void setCores(const QColor& inicial, const QColor& final);
    QLabel* rotulo() const { return rotulo_; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QLabel* rotulo_;
    QColor inicial_, final_;
};

class TFormBase : public TForm {
    Q_OBJECT
public:
    explicit TFormBase(QWidget* parent = nullptr);
    ~TFormBase() override;

    // The colour of the window and of its panels ($D8E9EC).
    static QColor corDeFundo();
    // The title panel's teal (blue 128, green 128, red 64).
    static QColor corDoTitulo();

    void setTitulo(const QString& texto);
    QString titulo() const;

    TPainelGradiente* PnTitulo;
    QFrame* PnConf;
    QFrame* pnButton;
    QFrame* PnInc;
    QFrame *pnlBtnImprimir, *pnlBtnLocalizar, *pnlBtnExcluir, *pnlBtnAlterar, *pnlBtnIncluir;
    QFrame *pnlBtnOk, *pnlBtnSair, *pnlBtnCancel;
    QToolButton *BtnIncluir, *BtnAlterar, *BtnExcluir, *BtnLocalizar, *BtnImprimir;
    QPushButton *BtnOk, *BtnCancel, *BtnSair;
    // Where the screen puts its own controls.
    QWidget* PnCorpo;

public slots:
    // Closes the window with the result "cancel".
    void BtnSairClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* e) override;
    // Keys seen before the focused control (the form's key preview); true
    // when handled.
    virtual bool teclaPrevia(QKeyEvent* e);
    // The platform's cancel buttons: BtnCancel, then BtnSair.
    bool clicaBotaoCancelar();
    QHBoxLayout* barraInferior() const { return barraInferior_; }

private:
    void montaTitulo(QVBoxLayout* principal);
    void montaBarraDeFerramentas(QVBoxLayout* principal);
    void montaBarraInferior(QVBoxLayout* principal);
    bool navega(QKeyEvent* e);
    QHBoxLayout* barraInferior_ = nullptr;
};

class TFormBaseCompras : public TFormBase {
    Q_OBJECT
public:
    explicit TFormBaseCompras(QWidget* parent = nullptr);

    QToolButton* spHelpForm;

    // The window caption: the program's name with its version.
    void FormCreate();
    // F1 presses the help button when it is visible and enabled; true when
    // it did.
    bool FormKeyDown(int tecla);
    // Esc: see the source; true when a handler ran.
    bool FormKeyPress(QChar tecla);

protected:
    bool teclaPrevia(QKeyEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};

// A widget's own visible and enabled flags (not its parents').
bool visivelEHabilitado(const QWidget* w);

// Creates a screen with the main window as owner, shows it modally and
// releases it.
template <class Tela> void abreTela(QWidget* dono)
{
    auto* tela = new Tela(dono);
    tela->exec();
    delete tela;
}

} // namespace orvo
