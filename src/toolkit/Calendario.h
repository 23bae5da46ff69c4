#pragma once
// The small borderless month calendar that the date edits open from their
// button or with the key C. There is one per edit kind, made on first use
// and kept for the rest of the run; each opening rebinds it to the edit
// that opened it and makes it a window of the edit's window (a modal
// screen takes input for its own windows only; one that goes takes the
// calendar with it, and the next opening makes another). It shows six
// weeks starting on Sunday, steps by month, year or decade, and hands the
// chosen day back to its edit.
#include <QDate>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

class QLabel;
class QTableWidget;
class QToolButton;

namespace orvo {

class TEvDateEdit;
class TEvDBDateEdit;

constexpr int kLarguraCalendario = 179;
constexpr int kAlturaCalendario = 131;

// Where the calendar opens for an edit (both in screen coordinates): under
// the edit's left end, or ending at its right end when it would pass the
// area's right edge, or above the edit when it would pass the bottom.
QPoint posicaoCalendario(const QRect& edit, const QSize& calendario, const QRect& area);
// The date some months away; the day is kept unless that month is shorter.
QDate passoCalendario(const QDate& d, int meses);
// The Sunday on or before the first day of d's month.
QDate inicioGradeCalendario(const QDate& d);

class TFrmCalendario : public QWidget {
    Q_OBJECT
public:
    QDate activeDate() const { return activeDate_; }
    // Shows d's month with d chosen.
    void setActiveDate(const QDate& d);

    // Rows 1 to 6 are the weeks; row 0 holds the weekday names.
    QDate dataDaCelula(int linha, int coluna) const;
    QString textoDaCelula(int linha, int coluna) const;
    // A day of another month than the active date's.
    bool celulaCinza(int linha, int coluna) const;
    // The grid's current cell as (column, row).
    QPoint celulaAtual() const;
    QString legendaMes() const;

    // One step of the month stepper: sentido +1 or -1; Shift steps a year,
    // Ctrl ten years.
    void passo(int sentido, Qt::KeyboardModifiers mods);
    // Hands the active date to the edit and closes.
    void escolhe();
    QWidget* dono() const { return dono_; }

protected:
    explicit TFrmCalendario(const QString& nome);
    // Binds to the edit, places, fills and shows.
    void abrePara(QWidget* edit, const QDate& data);
    virtual void entrega(const QDate& d) = 0;
    virtual bool ocultaAoDesativar() const = 0;

    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* e) override;

private:
    void montaGrade();
    void preenche();
    void celulaSelecionada(int linha, int coluna);
    void pintaMes(bool ativo);
    bool arrasta(QEvent* event);

    QDate activeDate_;
    QDate inicio_;
    bool changingCel_ = false;
    QPoint last_;
    QPointer<QWidget> dono_;
    QMetaObject::Connection donoSumiu_;
    QLabel* panMonth_ = nullptr;
    QToolButton* btnClose_ = nullptr;
    QWidget* upDownMonth_ = nullptr;
    QTableWidget* grid_ = nullptr;
};

// The calendar of TEvDateEdit (application-modal).
class TFrmDateEdCal : public TFrmCalendario {
    Q_OBJECT
public:
    static TFrmDateEdCal& instancia();
    // The instance when it was already made.
    static TFrmDateEdCal* existente();
    void abre(TEvDateEdit* edit);

protected:
    void entrega(const QDate& d) override;
    bool ocultaAoDesativar() const override;

private:
    TFrmDateEdCal();
    QPointer<TEvDateEdit> edit_;
};

// The calendar of TEvDBDateEdit (not modal).
class TFrmDBDateEdCal : public TFrmCalendario {
    Q_OBJECT
public:
    static TFrmDBDateEdCal& instancia();
    static TFrmDBDateEdCal* existente();
    void abre(TEvDBDateEdit* edit);

protected:
    void entrega(const QDate& d) override;
    bool ocultaAoDesativar() const override;

private:
    TFrmDBDateEdCal();
    QPointer<TEvDBDateEdit> edit_;
};

} // namespace orvo
