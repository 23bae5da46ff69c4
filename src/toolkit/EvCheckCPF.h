#pragma once
// The CPF validator: tells whether a text is a valid CPF (the individual
// taxpayer number: 11 digits, the last two check digits modulo 11), and can
// guard an edit box, sending the focus back to it when it is left holding
// an invalid number. CPF only, not company numbers.
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QLineEdit;

namespace orvo {

class TEvCheckCPF : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString CPF READ cpf WRITE setCpf)
    Q_PROPERTY(bool Valid READ valid WRITE setValid)
public:
    explicit TEvCheckCPF(QObject* parent = nullptr);
    ~TEvCheckCPF() override;

    // Only blanks, "-", ".", "/", "_" and the digits 0 to 9 may appear (the
    // digits of other scripts are refused). No digit at all (an empty text,
    // an empty mask) is valid; otherwise exactly 11 digits, not all equal,
    // whose check digits match.
    static bool IsValid(const QString& texto);

    QString cpf() const { return FCPF; }
    // A different value recomputes Valid.
    void setCpf(const QString& valor);
    bool valid() const { return FValid; }
    // Recomputes Valid from CPF, whatever the value given.
    void setValid(bool);

    // The guarded box (nullptr: none). Guarding a new box stops guarding
    // the previous one; a box that is destroyed is forgotten.
    QLineEdit* associate() const { return FAssociate; }
    void setAssociate(QLineEdit* caixa);

    // Raised when the guarded box is left holding an invalid number (a beep
    // when unset).
    std::function<void()> OnError;
    // The guarded box's own exit handler: run when the box is left holding
    // a valid number.
    std::function<void()> OnExit;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool caixaSaiu(); // false when the box took the focus back
    void esquece();

    QString FCPF;
    bool FValid = true;
    QPointer<QLineEdit> FAssociate;
    // The guarded box as a plain object, compared while it is destroyed
    // (when it is no longer a line edit).
    const QObject* caixaVigiada_ = nullptr;
};

// The program's validator, with no box attached (the data module's
// CheckCPF).
TEvCheckCPF& CheckCPF();

} // namespace orvo
