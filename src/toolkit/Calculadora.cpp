/*
 * Computes for a numeric edit with three pieces of state: an accumulator, the text of the entry
 * being typed and a pending operator. Button clicks call the operation methods directly; keys pass
 * through the event filter, become one character and reach the same methods by way of tecla. abre
 * comes first, as it binds the edit and loads its value into the accumulator, and OK hands the
 * text on display back to that edit. The text "E" on the display is also the error state: later
 * results leave it alone and OK delivers nothing while it stands.
 */
#include "toolkit/Calculadora.h"

#include "toolkit/Aplicativo.h"
#include "toolkit/EvDBNumEdit.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

namespace orvo {

namespace {

// Longest entry Digita builds, separator included: a 15th character is refused.
constexpr int kTamanhoEntrada = 14;
// From this magnitude up, on either side of zero, mostraResultado shows "E" in place of the
// number.
constexpr double kLimiteCalculadora = 1e15;
const QChar kMultiplica = u'×';
const QChar kDivide = u'÷';

// Used twice: at construction, and again in abre, because changing a window's parent sets its
// flags anew.
constexpr Qt::WindowFlags kJanelaCalculadora = Qt::Tool | Qt::WindowStaysOnTopHint;

// Holds a guarded pointer because poeNaJanela makes the calculator a child of the edit's window
// and it can be destroyed with that window; the pointer then reads null and instancia makes
// another.
QPointer<TFrmDBNumEdCalc>& calculadora()
{
    static QPointer<TFrmDBNumEdCalc> c;
    return c;
}

} // namespace

double valorDoVisor(QString texto, QChar separador)
{
    texto.replace(separador, u'.');
    bool ok = false;
    const double v = texto.toDouble(&ok);
    return ok ? v : 0;
}

// The tests use the fixed reaches 137 and 205, the placement uses the real sizes. An edit 100 by
// 22 at (1800, 100) on a 1920 by 1040 area: 1920 < 1937, so a calculator 150 wide goes to 1800 +
// 100 - 150 - 2 = 1748; 1040 is not below 305, so the top is 100 + 22 - 3 = 119.
QPoint posicaoCalculadora(const QRect& edit, const QSize& calculadora, const QRect& area)
{
    const int x = edit.x(), y = edit.y();
    int esquerda = x - 2;
    if (area.x() + area.width() < x + 137)
        esquerda = x + edit.width() - calculadora.width() - 2;
    int topo = y + edit.height() - 3;
    if (area.y() + area.height() < y + 205)
        topo = y - calculadora.height() - 2;
    return {esquerda, topo};
}

// The quit connection has the calculator as receiver, so it vanishes with a calculator destroyed
// earlier, and each new one needs its own.
TFrmDBNumEdCalc& TFrmDBNumEdCalc::instancia()
{
    if (!calculadora()) {
        calculadora() = new TFrmDBNumEdCalc;
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, calculadora(), &QObject::deleteLater);
    }
    return *calculadora();
}

// Null before the first use and after the window was destroyed; unlike instancia, it creates
// nothing.
TFrmDBNumEdCalc* TFrmDBNumEdCalc::existente()
{
    return calculadora();
}

TFrmDBNumEdCalc::TFrmDBNumEdCalc() : QWidget(nullptr, kJanelaCalculadora)
{
    setObjectName(QStringLiteral("FrmDBNumEdCalc"));
    setWindowTitle(QStringLiteral("Calculadora"));

    PanDisplay = new QLabel(QStringLiteral("0"), this);
    PanDisplay->setObjectName(QStringLiteral("PanDisplay"));
    PanDisplay->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    PanDisplay->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    PanDisplay->setMinimumHeight(24);
    // Without the automatic fill the label would not paint the white set in its palette.
    PanDisplay->setAutoFillBackground(true);
    QPalette p = PanDisplay->palette();
    p.setColor(QPalette::Window, Qt::white);
    PanDisplay->setPalette(p);

    // Makes a button that never takes the focus, so clicking it leaves the keyboard where it was.
    auto botao = [this](const char* nome, const QString& texto, auto acao) {
        auto* b = new QPushButton(texto, this);
        b->setObjectName(QLatin1String(nome));
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoDefault(false);
        b->setMinimumWidth(24);
        connect(b, &QPushButton::clicked, this, acao);
        return b;
    };
    // Addresses of the members, so that the loop can assign each button by its digit; the
    // character is captured by value because it changes with each turn.
    QPushButton** digitos[] = {&Btn0, &Btn1, &Btn2, &Btn3, &Btn4, &Btn5, &Btn6, &Btn7, &Btn8, &Btn9};
    for (int i = 0; i < 10; ++i) {
        const QByteArray nome = "Btn" + QByteArray::number(i);
        const QChar c(u'0' + i);
        *digitos[i] = botao(nome.constData(), QString(c), [this, c] { Digita(c); });
    }
    BtnSep = botao("BtnSep", QString(separador()), [this] { Digita(separador()); });
    BtnAdd = botao("BtnAdd", QStringLiteral("+"), [this] { BtnBaseOpClick(u'+'); });
    BtnSub = botao("BtnSub", QStringLiteral("-"), [this] { BtnBaseOpClick(u'-'); });
    BtnMult = botao("BtnMult", QString(kMultiplica), [this] { BtnBaseOpClick(kMultiplica); });
    BtnDiv = botao("BtnDiv", QString(kDivide), [this] { BtnBaseOpClick(kDivide); });
    BtnPerc = botao("BtnPerc", QStringLiteral("%"), [this] { BtnPercClick(); });
    BtnSgn = botao("BtnSgn", QStringLiteral("±"), [this] { BtnSgnClick(); });
    BtnC = botao("BtnC", QStringLiteral("C"), [this] { BtnCClick(); });
    BtnCE = botao("BtnCE", QStringLiteral("CE"), [this] { BtnCEClick(); });
    BtnRes = botao("BtnRes", QStringLiteral("="), [this] { BtnResClick(); });
    BtnOK = botao("BtnOK", QStringLiteral("&OK"), [this] { BtnOKClick(); });
    BtnCancel = botao("BtnCancel", QStringLiteral("&Cancelar"), [this] { hide(); });

    auto* grade = new QGridLayout;
    grade->setSpacing(2);
    QPushButton* const linhas[4][5] = {{Btn7, Btn8, Btn9, BtnDiv, BtnC},
                                       {Btn4, Btn5, Btn6, BtnMult, BtnCE},
                                       {Btn1, Btn2, Btn3, BtnSub, BtnPerc},
                                       {Btn0, BtnSep, BtnSgn, BtnAdd, BtnRes}};
    for (int l = 0; l < 4; ++l)
        for (int c = 0; c < 5; ++c)
            grade->addWidget(linhas[l][c], l, c);
    grade->addWidget(BtnOK, 4, 0, 1, 2);
    grade->addWidget(BtnCancel, 4, 2, 1, 3);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    layout->addWidget(PanDisplay);
    layout->addLayout(grade);

    // The window sees every key before its buttons.
    installEventFilter(this);
    // findChildren returns only what exists now, so this has to follow the creation of the display
    // and the buttons.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
}

// Only the first character of the locale's decimal point is used, as entries are built and
// compared one character at a time.
QChar TFrmDBNumEdCalc::separador() const
{
    const QString s = QLocale().decimalPoint();
    return s.isEmpty() ? QChar(u',') : s.at(0);
}

QString TFrmDBNumEdCalc::display() const
{
    return PanDisplay->text();
}

void TFrmDBNumEdCalc::mostra(const QString& texto)
{
    PanDisplay->setText(texto);
}

// Leaves the display as it is: each caller writes its own text afterwards. FEnterChanged tells
// whether a digit or separator was typed since the last operator or result, which is what allows a
// pending operation to run.
void TFrmDBNumEdCalc::reinicia()
{
    FValBuffer = 0;
    FLastEnter.clear();
    FOperator = QChar();
    FEnterChanged = false;
}

double TFrmDBNumEdCalc::valorDaEntrada() const
{
    return FLastEnter.isEmpty() ? 0 : valorDoVisor(FLastEnter, separador());
}

// The edit's value goes into the accumulator, not the entry: with 10 in the edit, "+", "5", "="
// gives 15, while a digit typed first starts a new number. adjustSize must precede the placement,
// which depends on the size, and show comes after poeNaJanela because a change of parent hides the
// window.
void TFrmDBNumEdCalc::abre(TEvDBNumEdit* edit)
{
    FOnwerEdt = edit;
    poeNaJanela(this, edit->window(), kJanelaCalculadora);
    reinicia();
    FValBuffer = edit->value();
    mostra(textoDoValor(FValBuffer, separador()));
    adjustSize();
    const QRect r(edit->mapToGlobal(QPoint(0, 0)), edit->size());
    const QScreen* tela = edit->screen() ? edit->screen() : QGuiApplication::primaryScreen();
    if (tela)
        move(posicaoCalculadora(r, size(), tela->availableGeometry()));
    show();
    raise();
    activateWindow();
}

// Backspace on an empty entry just shows "0". An entry may begin with the separator (",5" reads as
// 0.5), but a second separator is ignored.
void TFrmDBNumEdCalc::Digita(QChar c)
{
    if (c == QChar(8)) {
        FLastEnter.chop(1);
        mostra(FLastEnter.isEmpty() ? QStringLiteral("0") : FLastEnter);
        return;
    }
    if (c == separador() && FLastEnter.contains(c))
        return;
    if (FLastEnter.size() >= kTamanhoEntrada)
        return;
    FLastEnter += c;
    FEnterChanged = true;
    mostra(FLastEnter);
}

// Applies the pending operator with the accumulator as left operand. Clearing the entry and the
// operator is left to the callers, which do it after showing the result.
void TFrmDBNumEdCalc::calcula()
{
    const double x = valorDaEntrada();
    if (FOperator == u'+') {
        FValBuffer += x;
    } else if (FOperator == u'-') {
        FValBuffer -= x;
    } else if (FOperator == kMultiplica) {
        FValBuffer *= x;
    } else if (FOperator == kDivide) {
        if (x == 0) {
            // The reset empties the accumulator, so the "E" written next is what tells
            // mostraResultado that the division failed.
            reinicia();
            mostra(QStringLiteral("E"));
            return;
        }
        FValBuffer /= x;
    }
}

void TFrmDBNumEdCalc::mostraResultado()
{
    // Keeps the "E" of a division by zero, which the reset accumulator would otherwise replace
    // with 0.
    if (display() == QLatin1String("E"))
        return;
    if (std::fabs(FValBuffer) >= kLimiteCalculadora)
        mostra(QStringLiteral("E"));
    else
        mostra(textoDoValor(FValBuffer, separador()));
}

// Works strictly left to right, without precedence: 2 + 3 × 4 = gives 20, since "×" first
// completes 2 + 3 and shows 5. An operator pressed right after another, with nothing typed
// between, only replaces it.
void TFrmDBNumEdCalc::BtnBaseOpClick(QChar operador)
{
    if (FEnterChanged && !FOperator.isNull()) {
        calcula();
        mostraResultado();
        FLastEnter.clear();
    } else if (FValBuffer == 0 || !FLastEnter.isEmpty()) {
        FValBuffer = valorDaEntrada();
        FLastEnter.clear();
    }
    FOperator = operador;
    FEnterChanged = false;
}

// The result stays in the accumulator with an empty entry, so a following operator carries on from
// it: after 2 + 3 =, typing × 4 = gives 20.
void TFrmDBNumEdCalc::BtnResClick()
{
    if (!FEnterChanged || FOperator.isNull())
        return;
    calcula();
    mostraResultado();
    FLastEnter.clear();
    FOperator = QChar();
    FEnterChanged = false;
}

// Changes the sign of the entry as text if there is one, else that of a nonzero accumulator. The
// added minus is not checked against the entry's length limit.
void TFrmDBNumEdCalc::BtnSgnClick()
{
    if (FValBuffer == 0 || !FLastEnter.isEmpty()) {
        if (FLastEnter.isEmpty())
            return;
        if (FLastEnter.startsWith(u'-'))
            FLastEnter.remove(0, 1);
        else
            FLastEnter.prepend(u'-');
        mostra(FLastEnter);
        return;
    }
    FValBuffer = -FValBuffer;
    mostraResultado();
}

// Turns the entry into that percentage of the accumulator: in 200 + 10 %, 10 / 100 * 200 makes the
// entry 20, and "=" then gives 220.
void TFrmDBNumEdCalc::BtnPercClick()
{
    if (FLastEnter.isEmpty())
        return;
    FLastEnter = textoDoValor(valorDaEntrada() / 100 * FValBuffer, separador()).left(kTamanhoEntrada);
    mostra(FLastEnter);
}

// Drops the entry only; accumulator and operator stay, so 2 + 3 C 4 = gives 6.
void TFrmDBNumEdCalc::BtnCClick()
{
    FLastEnter.clear();
    mostra(QStringLiteral("0"));
}

// Drops the accumulator and the operator too, unlike BtnCClick.
void TFrmDBNumEdCalc::BtnCEClick()
{
    reinicia();
    mostra(QStringLiteral("0"));
}

// Delivers what the display shows, without running a pending operation: 2 + 3 followed by OK hands
// over "3". The window closes even on "E", and an edit destroyed meanwhile gets nothing.
void TFrmDBNumEdCalc::BtnOKClick()
{
    const QString texto = display();
    hide();
    if (texto != QLatin1String("E") && FOnwerEdt)
        FOnwerEdt->recebeCalculadora(texto);
}

// False means the key is not the calculator's, and the event filter lets it go on. Comma, point
// and character 183 all enter the locale's separator; Escape (27) clears everything and does not
// close the window.
bool TFrmDBNumEdCalc::tecla(QChar c)
{
    if ((c >= u'0' && c <= u'9') || c == QChar(8))
        Digita(c);
    else if (c == u',' || c == u'.' || c == QChar(183))
        Digita(separador());
    else if (c == u'\r' || c == u'\n' || c == u'=')
        BtnResClick();
    else if (c == QChar(27))
        BtnCEClick();
    else if (c == u'%')
        BtnPercClick();
    else if (c == u'*')
        BtnBaseOpClick(kMultiplica);
    else if (c == u'+' || c == u'-')
        BtnBaseOpClick(c);
    else if (c == u'/')
        BtnBaseOpClick(kDivide);
    else if (c == u'C' || c == u'c')
        BtnCClick();
    else if (c == u'O' || c == u'o')
        BtnOKClick();
    else if (c == u'T' || c == u't')
        BtnSgnClick();
    else
        return false;
    return true;
}

// Works in global coordinates, since local ones shift as the window moves. From (100, 100) to
// (104, 97) the window moves by 4 and -3. False lets the event go on to the widget.
bool TFrmDBNumEdCalc::arrasta(QEvent* event)
{
    auto* m = static_cast<QMouseEvent*>(event);
    const QPoint global = m->globalPosition().toPoint();
    if (event->type() == QEvent::MouseButtonPress && m->button() == Qt::LeftButton)
        last_ = global;
    else if (event->type() == QEvent::MouseMove && (m->buttons() & Qt::LeftButton)) {
        move(pos() + global - last_);
        last_ = global;
    }
    return false;
}

// Reduces a key to one character, by key code where two keys must act alike (Return and Enter).
// Keys that produce no text leave the character null and pass through, as do those tecla refuses.
bool TFrmDBNumEdCalc::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        QChar c;
        if (k->key() == Qt::Key_Backspace)
            c = QChar(8);
        else if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)
            c = u'\r';
        else if (k->key() == Qt::Key_Escape)
            c = QChar(27);
        else if (k->text().size() == 1)
            c = k->text().at(0);
        if (!c.isNull() && tecla(c))
            return true;
    }
    // Only the display and the window's own surface drag it; a press on a button must remain a
    // click.
    if ((watched == PanDisplay || watched == this)
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove))
        return arrasta(event);
    return QWidget::eventFilter(watched, event);
}

// Hides on loss of activation only when the bound edit asks for it; with no edit left the window
// stays open.
void TFrmDBNumEdCalc::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible() && FOnwerEdt
        && FOnwerEdt->autoHideCalculator())
        hide();
}

// Null before the first abre and once the edit has been destroyed.
TEvDBNumEdit* TFrmDBNumEdCalc::dono() const
{
    return FOnwerEdt;
}

} // namespace orvo
