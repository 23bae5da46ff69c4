#pragma once
// The numeric edit's calculator: a small stay-on-top window, one for the
// whole program, that opens under the edit (button or key C), computes with
// an accumulator, an entry and a pending operator, and hands its result
// back to the edit on OK.
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace orvo {

class TEvDBNumEdit;

// A text in the calculator's form ("3,5", "1E-5") as a number; 0 when it
// is not one (an entry of the separator alone, or "-").
double valorDoVisor(QString texto, QChar separador);

// The calculator window: one for the whole program, made on first use.
class TFrmDBNumEdCalc : public QWidget {
    Q_OBJECT
public:
    static TFrmDBNumEdCalc& instancia();
    static TFrmDBNumEdCalc* existente();

    // Binds to the edit, resets, loads its value, places and shows.
    void abre(TEvDBNumEdit* edit);
    TEvDBNumEdit* dono() const;

    // The keys as the window previews them.
    bool tecla(QChar c);
    void Digita(QChar c); // a digit, the separator or Backspace (character 8)
    void BtnBaseOpClick(QChar operador); // '+', '-', u'×', u'÷'
    void BtnResClick();
    void BtnSgnClick();
    void BtnPercClick();
    void BtnCClick();
    void BtnCEClick();
    void BtnOKClick();
    QString display() const;

    double acumulador() const { return FValBuffer; }
    QString entrada() const { return FLastEnter; }
    QChar operador() const { return FOperator; }

    QLabel* PanDisplay;
    QPushButton *Btn0, *Btn1, *Btn2, *Btn3, *Btn4, *Btn5, *Btn6, *Btn7, *Btn8, *Btn9;
    QPushButton *BtnSep, *BtnAdd, *BtnSub, *BtnMult, *BtnDiv, *BtnPerc, *BtnSgn;
    QPushButton *BtnC, *BtnCE, *BtnRes, *BtnOK, *BtnCancel;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* e) override;

private:
    TFrmDBNumEdCalc();
    void reinicia();
    void calcula();
    void mostraResultado();
    void mostra(const QString& texto);
    double valorDaEntrada() const;
    QChar separador() const;
    bool arrasta(QEvent* event);

    double FValBuffer = 0;
    QString FLastEnter;
    QChar FOperator;
    bool FEnterChanged = false;
    QPointer<TEvDBNumEdit> FOnwerEdt;
    QPoint last_;
};

// Where the calculator opens for an edit (screen coordinates): under the
// edit's left end; ending at its right end when the area is narrower than
// the edit's left + 137; above it when the area is lower than its top + 205.
QPoint posicaoCalculadora(const QRect& edit, const QSize& calculadora, const QRect& area);

} // namespace orvo
