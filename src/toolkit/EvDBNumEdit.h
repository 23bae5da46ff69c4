#pragma once
// A data-aware edit for one numeric field, with a fixed number of decimals,
// grouped in thousands while it is not being edited. It lets the operator
// type only what makes a number of that shape (sign, one decimal separator,
// at most Decimals decimals, no more digits than fit in the box), checks an
// optional range, and writes the value to the field. A small calculator
// opens from a button inside the box or with the key C and can hand its
// result back (the calculator: Calculadora.h, included with the edit).
//
// The decimal separator is the default locale's ("," under pt_BR, with "."
// grouping thousands).
#include "data/DataSet.h"
#include "toolkit/Calculadora.h"
#include "toolkit/EdicaoVinculada.h"

#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QToolButton>
#include <functional>

class QMimeData;

namespace orvo {

class FieldLink;
class TEvDBNumEdit;

// The value a text stands for: every digit and the first decimal separator
// kept, everything else dropped (grouping, signs, blanks, letters);
// negative when the text begins with "-" and the digits are not just zeros.
// An empty text, or "-" alone, reads 0.
double valorNumEdit(const QString& texto, QChar separador);
// A value as the calculator shows it: up to 15 significant digits, the
// given decimal separator, no grouping ("1E-5" for small values).
QString textoDoValor(double valor, QChar separador);
// What a paste types: the value of the text (as valorNumEdit reads it) in
// fixed notation, at most `decimais` decimals (the others cut, as typing
// refuses them), no leading zeros and no grouping.
QString textoColado(const QString& texto, QChar separador, int decimais);
// A value with a fixed number of decimals, grouped or not.
QString textoFormatado(double valor, int decimais, bool agrupado);

// The calculator's button inside the edit: its picture right of the text,
// a double 3-D frame while it is not pressed.
class TEvBtnDBNumEdit : public QToolButton {
    Q_OBJECT
public:
    explicit TEvBtnDBNumEdit(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* e) override;
};

class TEvDBNumEdit : public QLineEdit, public EdicaoVinculada {
    Q_OBJECT
    Q_PROPERTY(bool AutoHideCalculator READ autoHideCalculator WRITE setAutoHideCalculator)
    Q_PROPERTY(int Decimals READ decimals WRITE setDecimals)
    Q_PROPERTY(bool EnabledBtn READ enabledBtn WRITE setEnabledBtn)
    Q_PROPERTY(QString HintBtn READ hintBtn WRITE setHintBtn)
    Q_PROPERTY(double MaxValue READ maxValue WRITE setMaxValue)
    Q_PROPERTY(double MinValue READ minValue WRITE setMinValue)
    Q_PROPERTY(bool ShowButton READ showButton WRITE setShowButton)
    Q_PROPERTY(bool ShowSeparator READ showSeparator WRITE setShowSeparator)
public:
    using Evento = std::function<void(TEvDBNumEdit&)>;

    explicit TEvDBNumEdit(QWidget* parent = nullptr);
    ~TEvDBNumEdit() override;


    int decimals() const { return decimals_; }
    void setDecimals(int d);
    double minValue() const { return minValue_; }
    void setMinValue(double v) { minValue_ = v; }
    double maxValue() const { return maxValue_; }
    void setMaxValue(double v) { maxValue_ = v; }
    bool showSeparator() const { return showSeparator_; }
    void setShowSeparator(bool on);
    bool showButton() const { return showButton_; }
    void setShowButton(bool on);
    bool enabledBtn() const { return enabledBtn_; }
    void setEnabledBtn(bool on);
    QString hintBtn() const;
    void setHintBtn(const QString& hint);
    bool autoHideCalculator() const { return autoHideCalculator_; }
    void setAutoHideCalculator(bool on) { autoHideCalculator_ = on; }
    void setGlyph(const QPixmap& glyph);
    TEvBtnDBNumEdit* button() const { return button_; }
    // Enabled exactly when a field is bound and EnabledBtn is on.
    bool botaoHabilitado() const;

    // Replaces the calculator when set.
    Evento onBtnClick;
    // Raised when the value leaves the range (a beep when unset).
    Evento onOutOfRange;

    // The number the current text stands for.
    double value() const;
    bool focado() const { return focused_; }
    // The range is in force (dataset active, MinValue or MaxValue not 0)
    // and the value outside it.
    bool foraDaFaixa() const;
    // The range check of exits and posts: outside the range raises
    // OnOutOfRange, selects the text and takes the focus back; false then.
    bool verificaFaixa();

    void showCalculator();
    // The calculator's OK with the display's text: its value, rounded to
    // Decimals, goes into the edit when the dataset can be edited; the
    // focus and the text selected.
    void recebeCalculadora(const QString& visor);
    // Whether the dataset is in edit or insert state, or can be put there.
    bool podeEditar() const;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    QChar separador() const;
    bool podeModificar() const;
    bool editando() const;
    // Puts the dataset in edit state (automatic edit); false when it cannot.
    bool iniciaEdicao();
    void marcaModificado();
    void mostraCampo(const QVariant& v);
    void mostraValor(double v);
    QVariant valorParaCampo();
    void posicionaBotao();
    int larguraBotao() const;
    bool cabe(QChar c) const;
    bool todoSelecionado() const;
    void clicaBotao();
    void recusa(bool silencioso = false);
    // One character through the typing rules; false when it was refused.
    bool digita(QChar c);
    void apaga();
    void alternaSinal();
    void cola();
    // A pasted text (the clipboard, the X selection, a drop): its value
    // typed character by character through the rules, in place of the text.
    void colaTexto(const QString& recorte);
    bool aceitaArrasto(const QMimeData* dados) const;

    TEvBtnDBNumEdit* button_ = nullptr;
    int decimals_ = 2;
    double minValue_ = 0, maxValue_ = 0;
    bool showSeparator_ = true;
    bool showButton_ = false;
    bool enabledBtn_ = true;
    bool autoHideCalculator_ = true;
    bool focused_ = false;
    bool clickFocus_ = false;
    bool carregando_ = false;
};

} // namespace orvo
