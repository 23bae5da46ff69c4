#pragma once
// Masked date edits with an optional calendar button: TEvDateEdit holds its
// own date; TEvDBDateEdit is bound to a date field of a dataset. Both share
// the typing mask, the completion of partly typed dates from today's date,
// the two-digit-year pivot, the validation and the pop-up month calendar.
//
// Dates are pt_BR: "dd/mm/yyyy" with "/" as the separator.
#include "data/DataSet.h"
#include "toolkit/EdicaoVinculada.h"

#include <QDate>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <functional>
#include <stdexcept>

class QToolButton;

namespace orvo {

class FieldLink;

// The empty date. The original program stores it as the day number
// -693594 (one day before 1 January 0001, counting from 30 December 1899);
// here it is a null QDate, and a null field value.
inline const QDate kDataVazia{};
constexpr double kDataVaziaDias = -693594.0;

constexpr QChar kSeparadorData = u'/';

// Today's date as the date rules see it; tests fix it.
using RelogioData = std::function<QDate()>;
QDate hoje();
// Installs a clock (nullptr restores the system's) and returns the previous one.
RelogioData definirRelogioData(RelogioData relogio);

// The date rules, on texts typed through the mask.
// The input mask: "00/00/0000" (or "00/00/00"), every digit optional.
QString mascaraData(bool century, QChar baseChar = u'_');
// The display format: "dd/MM/yyyy" or "dd/MM/yy".
QString formatoData(bool century);
// "00/00/0000" or "00/00/00".
QString textoDataVazia(bool century);
// "dd/mm/yyyy" from any typed text: missing parts become zeros, short years
// take their leading digits from the current year (or the year a century
// before when the year is above a non-zero pivot).
QString normalizaData(const QString& texto, int overCentury = 0);
// A normalised text without any digit from 1 to 9.
bool dataVazia(const QString& normalizado);
// Day, month and year all present and the day within the month.
bool dataValida(const QString& normalizado);
// The date of a valid, non-empty text; else kDataVazia.
QDate valorData(const QString& normalizado);
// Fills the missing parts from today and pulls parts out of range back in.
QDate completaData(const QString& normalizado);
QString completaTextoData(const QString& normalizado, bool century = true);


// What the two edits share: properties, the button, keys and focus entry.
class TEvCustomDateEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(bool AssumeDefault READ assumeDefault WRITE setAssumeDefault)
    Q_PROPERTY(bool AutoHideCalendar READ autoHideCalendar WRITE setAutoHideCalendar)
    Q_PROPERTY(QChar BaseChar READ baseChar WRITE setBaseChar)
    Q_PROPERTY(bool Century READ century WRITE setCentury)
    Q_PROPERTY(int OverCentury READ overCentury WRITE setOverCentury)
    Q_PROPERTY(bool ShowButton READ showButton WRITE setShowButton)
    Q_PROPERTY(QString HintBtn READ hintBtn WRITE setHintBtn)
    Q_PROPERTY(bool EnabledBtn READ enabledBtn WRITE setEnabledBtn)
    Q_PROPERTY(QDate DateValue READ dateValue)
    Q_PROPERTY(bool DateEmpty READ dateEmpty)
public:
    using Evento = std::function<void(TEvCustomDateEdit&)>;

    bool assumeDefault() const { return assumeDefault_; }
    void setAssumeDefault(bool on) { assumeDefault_ = on; }
    bool autoHideCalendar() const { return autoHideCalendar_; }
    void setAutoHideCalendar(bool on) { autoHideCalendar_ = on; }
    QChar baseChar() const { return baseChar_; }
    void setBaseChar(QChar c);
    bool century() const { return century_; }
    void setCentury(bool on);
    int overCentury() const { return overCentury_; }
    void setOverCentury(int pivot) { overCentury_ = qBound(0, pivot, 99); }
    bool showButton() const { return showButton_; }
    void setShowButton(bool on);
    QString hintBtn() const;
    void setHintBtn(const QString& hint);
    bool enabledBtn() const;
    void setEnabledBtn(bool on);
    // The button's picture: a strip of 1 to 4 square glyphs (normal first).
    void setGlyph(const QPixmap& glyph);
    QPixmap glyph() const { return glyph_; }
    int numGlyphs() const;
    QToolButton* button() const { return button_; }

    // Replaces the calendar when set.
    Evento onBtnClick;
    // Called for a rejected date instead of the beep.
    Evento onDateError;

    virtual QDate dateValue() const = 0;
    bool dateEmpty() const { return dateValue().isNull(); }
    virtual void showCalendar() = 0;

    // The text as the date rules read it.
    QString textoNormalizado() const { return normalizaData(text(), overCentury_); }
    // The focused state: between entering and a completed exit.
    bool focado() const { return focused_; }

signals:
    // The user or the program changed the date's text.
    void changed();

protected:
    explicit TEvCustomDateEdit(QWidget* parent);

    void keyPressEvent(QKeyEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    bool event(QEvent* e) override;

    // What each kind shows when the focus first arrives.
    virtual void aoReceberFoco() = 0;
    // Leaving the edit: the text completed or refused, the value taken.
    virtual void saida() = 0;
    // Enter and Esc go to the form (its default and cancel buttons).
    virtual void teclaDoFormulario(QKeyEvent* e);
    // The calendar button or the key C.
    void clicaBotao();
    // OnDateError or a beep; the text is selected and the focus stays here.
    void erroData();
    // Sets mask and text without raising the change event.
    void mostraTexto(const QString& texto, bool comMascara);
    // The focus moves between controls (not to a menu or another window).
    bool trocaDeControle(const QFocusEvent* e) const;
    virtual void mascaraMudou() = 0;

    bool focused_ = false;
    bool clickFocus_ = false;
    bool settingMask_ = false;

private:
    void posicionaBotao();
    QPixmap glyphPadrao() const;

    bool assumeDefault_ = true;
    bool autoHideCalendar_ = true;
    QChar baseChar_ = u'_';
    bool century_ = true;
    int overCentury_ = 0;
    bool showButton_ = false;
    QPixmap glyph_;
    QToolButton* button_ = nullptr;
};

// A date edit holding its own value.
class TEvDateEdit : public TEvCustomDateEdit {
    Q_OBJECT
    Q_PROPERTY(QString DateText READ dateText WRITE setDateText)
public:
    explicit TEvDateEdit(QWidget* parent = nullptr);

    QDate dateValue() const override { return date_; }
    void setDateValue(const QDate& d);
    // The date in the display format, "00/00/0000" for the empty date;
    // writing evaluates a typed text.
    QString dateText() const;
    void setDateText(const QString& texto);

    void showCalendar() override;
    // The calendar's choice: the date, the focus and the text selected.
    void escolheData(const QDate& d);

protected:
    void aoReceberFoco() override;
    void saida() override;
    void mascaraMudou() override { mostraValor(); }

private:
    void mostraValor();
    void textoMudou();

    QDate date_;
};

// A date edit bound to a date field: typing puts the dataset in edit state,
// the date is written to the field on exit and before a post, Esc shows the
// field's value again. An invalid date refuses the post (EAbort).
class TEvDBDateEdit : public TEvCustomDateEdit, public EdicaoVinculada {
    Q_OBJECT
public:
    explicit TEvDBDateEdit(QWidget* parent = nullptr);
    ~TEvDBDateEdit() override;


    QDate dateValue() const override { return valorData(textoNormalizado()); }

    // The calendar opens only while the dataset can be edited.
    void showCalendar() override;
    // The calendar's choice: edit state, the focus, the date's text selected.
    void escolheData(const QDate& d);

    // Writes the text to the field: null when empty, the completed date when
    // valid or AssumeDefault; otherwise the date error and EAbort.
    QVariant valorParaCampo();

protected:
    void aoReceberFoco() override;
    void saida() override;
    void teclaDoFormulario(QKeyEvent* e) override;
    void mascaraMudou() override;

private:
    void mostraCampo(const QVariant& v);
    bool podeModificar() const;
    bool editando() const;

};

} // namespace orvo
