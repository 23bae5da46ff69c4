#include "toolkit/EvCheckCPF.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>

namespace orvo {

namespace {

bool caractereAceito(QChar c)
{
    return (c >= u'0' && c <= u'9') || c == u' ' || c == u'-' || c == u'.' || c == u'/' || c == u'_';
}

// (1*d[i] + 2*d[i+1] + ... + 9*d[i+8]) mod 11, then mod 10.
int digitoVerificador(const int* d)
{
    int soma = 0;
    for (int peso = 1; peso <= 9; ++peso)
        soma += peso * d[peso - 1];
    return soma % 11 % 10;
}

} // namespace

TEvCheckCPF::TEvCheckCPF(QObject* parent) : QObject(parent) {}

TEvCheckCPF::~TEvCheckCPF()
{
    setAssociate(nullptr);
}

bool TEvCheckCPF::IsValid(const QString& texto)
{
    int digitos[11];
    int n = 0;
    for (QChar c : texto) {
        if (!caractereAceito(c))
            return false;
        if (c >= u'0' && c <= u'9') {
            if (n == 11)
                return false; // more than eleven digits
            digitos[n++] = c.unicode() - u'0';
        }
    }
    if (n == 0)
        return true;
    if (n != 11)
        return false;
    bool iguais = true;
    for (int i = 1; i < 11; ++i)
        iguais = iguais && digitos[i] == digitos[0];
    if (iguais)
        return false;
    return digitoVerificador(digitos) == digitos[9] && digitoVerificador(digitos + 1) == digitos[10];
}

void TEvCheckCPF::setCpf(const QString& valor)
{
    if (valor == FCPF)
        return;
    FCPF = valor;
    FValid = IsValid(FCPF);
}

void TEvCheckCPF::setValid(bool)
{
    FValid = IsValid(FCPF);
}

void TEvCheckCPF::setAssociate(QLineEdit* caixa)
{
    if (FAssociate == caixa)
        return;
    if (FAssociate) {
        FAssociate->removeEventFilter(this);
        disconnect(FAssociate, nullptr, this, nullptr);
    }
    FAssociate = caixa;
    if (!caixa)
        return;
    caixa->installEventFilter(this);
    connect(caixa, &QObject::destroyed, this, [this] { FAssociate = nullptr; });
}

bool TEvCheckCPF::eventFilter(QObject* watched, QEvent* event)
{
    // A box being destroyed is no longer a line edit (it gives up the focus
    // as it goes): there is nothing left to guard, nor to compare with.
    auto* caixa = event->type() == QEvent::FocusOut ? qobject_cast<QLineEdit*>(watched) : nullptr;
    if (caixa && caixa == FAssociate) {
        const Qt::FocusReason motivo = static_cast<QFocusEvent*>(event)->reason();
        // A menu or another window taking the focus is not leaving the box.
        // The box keeps the focus: its own exit does not happen.
        if (motivo != Qt::PopupFocusReason && motivo != Qt::ActiveWindowFocusReason && !caixaSaiu())
            return true;
    }
    return QObject::eventFilter(watched, event);
}

bool TEvCheckCPF::caixaSaiu()
{
    QLineEdit* caixa = FAssociate;
    if (IsValid(caixa->text())) {
        if (OnExit)
            OnExit();
        return true;
    }
    if (OnError)
        OnError();
    else
        QApplication::beep();
    if (!FAssociate)
        return true;
    FAssociate->setFocus(Qt::OtherFocusReason);
    FAssociate->selectAll();
    return false;
}

TEvCheckCPF& CheckCPF()
{
    static TEvCheckCPF validador;
    return validador;
}

} // namespace orvo
