/*
 * Keeps a number as the text of a line edit and moves it between that text and a dataset field.
 * Typed characters go through digita, which asks iniciaEdicao for a dataset in edit state before
 * it changes the text; pastes and drops are reduced by textoColado and then typed the same way.
 * The link reads the edit through valorParaCampo, which checks the range, and shows a field
 * through mostraCampo. focused_ chooses plain or grouped text and marks a visit to the box, which
 * ends only when focusOutEvent has passed the range check and written any pending value.
 */
#include "toolkit/EvDBNumEdit.h"

#include "toolkit/BotaoNaEdicao.h"
#include "toolkit/Calculadora.h"
#include "toolkit/FieldLink.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <qdrawutil.h>

#include <algorithm>
#include <cmath>

namespace orvo {

namespace {

bool nulo(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

bool digitoAscii(QChar c)
{
    return c >= u'0' && c <= u'9';
}

double paraDouble(const QVariant& v)
{
    // Decimal is not one of QVariant's built-in types, so it takes the way through fbx::Value; the
    // others convert directly.
    if (v.userType() == qMetaTypeId<fbx::Decimal>())
        return fbx::Value(v.value<fbx::Decimal>()).toDouble();
    return v.toDouble();
}

QLocale localSemGrupos()
{
    QLocale l;
    // Adds to the options already set, so that the locale's other number options stay in force.
    l.setNumberOptions(l.numberOptions() | QLocale::OmitGroupSeparator);
    return l;
}

bool campoInteiro(const Field* f)
{
    const FieldType t = f->dataType();
    return t == FieldType::SmallInt || t == FieldType::Integer || t == FieldType::BigInt;
}

bool campoNumerico(const Field* f)
{
    const FieldType t = f->dataType();
    return campoInteiro(f) || t == FieldType::Numeric || t == FieldType::Float || t == FieldType::Double;
}

QPixmap glyphCalculadora()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(64, 64, 64));
    p.setBrush(QColor(236, 236, 236));
    p.drawRect(2, 1, 11, 13);
    p.fillRect(4, 3, 8, 3, QColor(96, 140, 96));
    // Nine keys of 2 by 1 pixels, at x = 4, 7, 10 and y = 8, 10, 12.
    for (int y = 8; y <= 12; y += 2)
        for (int x = 4; x <= 11; x += 3)
            p.fillRect(x, y, 2, 1, QColor(64, 64, 64));
    return pm;
}

// Enter and Esc reach the form's own key handling too.
void avisaFormulario(QWidget* edit, const QKeyEvent* e)
{
    QWidget* form = edit->window();
    // The form gets a copy because the original event ends with its handler; the event queue owns
    // and deletes the copy. When the edit is itself the window nothing is posted, or the key would
    // come back to it without end.
    if (form && form != edit)
        QCoreApplication::postEvent(form, new QKeyEvent(QEvent::KeyPress, e->key(), e->modifiers(), e->text()));
}

// A popup or a change of window borrows the focus and gives it back, so it does not count as
// entering or leaving the edit.
bool trocaDeControle(const QFocusEvent* e)
{
    return e->reason() != Qt::PopupFocusReason && e->reason() != Qt::ActiveWindowFocusReason;
}

} // namespace

// ---------------------------------------------------------------- texts and values

double valorNumEdit(const QString& texto, QChar separador)
{
    // The leading "0" lets an empty text convert to 0 and ",5" to 0.5. With "," as separator,
    // "1.234,56" is collected as "01234.56".
    QString coletado = QStringLiteral("0");
    bool temSeparador = false;
    for (QChar c : texto) {
        if (digitoAscii(c)) {
            coletado += c;
        } else if (c == separador && !temSeparador) {
            // Later separators are dropped while their digits stay: "1,2,3" reads 1.23.
            coletado += u'.';
            temSeparador = true;
        }
    }
    const double v = coletado.toDouble();
    // Returns a plain 0 so that "-0,00" does not become a negative zero.
    if (v == 0)
        return 0;
    return texto.startsWith(u'-') ? -v : v;
}

QString textoDoValor(double valor, QChar separador)
{
    if (valor == 0)
        return QStringLiteral("0");
    QString t = QString::number(valor, 'g', 15);
    const qsizetype e = t.indexOf(u'e');
    // Going through toInt drops the plus sign and the leading zeros of the exponent: "1e-05"
    // becomes "1E-5" and "1e+20" becomes "1E20".
    if (e >= 0)
        t = t.left(e) + u'E' + QString::number(t.mid(e + 1).toInt());
    t.replace(u'.', separador);
    return t;
}

QString textoColado(const QString& texto, QChar separador, int decimais)
{
    // With "," and 2 decimals, "-0012,345" splits into "0012" and "345", which shrink to "12" and
    // "34" and give "-12,34".
    QString inteiros, fracao;
    bool temSeparador = false;
    for (QChar c : texto) {
        if (digitoAscii(c))
            (temSeparador ? fracao : inteiros) += c;
        else if (c == separador && !temSeparador)
            temSeparador = true;
    }
    while (inteiros.size() > 1 && inteiros.startsWith(u'0'))
        inteiros.remove(0, 1);
    if (inteiros.isEmpty())
        inteiros = QStringLiteral("0");
    fracao.truncate(decimais);
    QString numero = inteiros;
    // The separator is written only when decimals follow it, so "12," gives "12".
    if (temSeparador && decimais > 0 && !fracao.isEmpty())
        numero += separador + fracao;
    // Tested after the cut, since the cut can leave only zeros: "-0,004" with 2 decimals becomes
    // "0,00", without the sign.
    const bool zero = std::all_of(numero.cbegin(), numero.cend(), [](QChar c) { return !digitoAscii(c) || c == u'0'; });
    return texto.startsWith(u'-') && !zero ? u'-' + numero : numero;
}

QString textoFormatado(double valor, int decimais, bool agrupado)
{
    // Both choices start from the default locale, where separador() also looks, so valorNumEdit
    // can read the result back. Under pt_BR 1234.5 with 2 decimals gives "1.234,50" grouped and
    // "1234,50" plain.
    const QLocale l = agrupado ? QLocale() : localSemGrupos();
    return l.toString(valor, 'f', decimais);
}

// ---------------------------------------------------------------- button

TEvBtnDBNumEdit::TEvBtnDBNumEdit(QWidget* parent) : QToolButton(parent)
{
    setObjectName(QStringLiteral("FButton"));
    // A click on the button must leave the focus in the edit; otherwise it would set off the range
    // check and the write of focusOutEvent.
    setFocusPolicy(Qt::NoFocus);
    // Without its own cursor the button would inherit the text cursor of the line edit.
    setCursor(Qt::ArrowCursor);
    setAutoRaise(false);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
}

void TEvBtnDBNumEdit::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QBrush face = palette().brush(QPalette::Button);
    // Window frame and face outside, highlight and shadow inside.
    qDrawWinButton(&p, rect(), palette(), isDown(), &face);
    const QIcon::Mode modo = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    const QPixmap pm = icon().pixmap(iconSize(), modo);
    // The centre of an even size is rounded down, which the added pixel makes up for: in a
    // 16-pixel button with a 16-pixel picture, 7 - 8 + 1 = 0. A pressed button moves the picture
    // one pixel further.
    QPoint canto = rect().center() - QPoint(pm.width() / 2, pm.height() / 2) + QPoint(1, 1);
    if (isDown())
        canto += QPoint(1, 1);
    p.drawPixmap(canto, pm);
}

// ---------------------------------------------------------------- edit

TEvDBNumEdit::TEvDBNumEdit(QWidget* parent) : QLineEdit(parent)
{
    // The button comes before the link and the first display, because mostraCampo uses it.
    button_ = new TEvBtnDBNumEdit(this);
    button_->hide();
    setGlyph(glyphCalculadora());
    connect(button_, &QToolButton::clicked, this, &TEvDBNumEdit::clicaBotao);

    // The first hook hands over the value to write, the second shows a field's value. Both capture
    // this edit, so the link must not outlive it.
    link_ = new FieldLink(
        this, [this] { return valorParaCampo(); }, [this](const QVariant& v) { mostraCampo(v); }, nullptr, QString(),
        this);
    // Keys and focus follow this edit's own rules; the link keeps the binding.
    removeEventFilter(link_);
    // Catches the changes QLineEdit makes by itself, such as Delete or a cut. setText does not
    // emit textEdited, which is why the code that uses it calls marcaModificado.
    connect(this, &QLineEdit::textEdited, this, [this] {
        if (!carregando_)
            link_->editorChanged();
    });
    // With no field bound yet, this leaves the text empty and the button disabled.
    mostraCampo(QVariant());
}

TEvDBNumEdit::~TEvDBNumEdit()
{
    // Before this edit goes: the link's post hook calls back into it.
    apagaVinculo();
}

void TEvDBNumEdit::setDecimals(int d)
{
    decimals_ = qBound(0, d, 255);
    link_->reset();
}

void TEvDBNumEdit::setShowSeparator(bool on)
{
    showSeparator_ = on;
    // A pending text is left as typed, since reset would show the field's value over it; the new
    // grouping then appears at a later display.
    if (!link_->modified())
        link_->reset();
}

void TEvDBNumEdit::setShowButton(bool on)
{
    showButton_ = on;
    button_->setVisible(on);
    posicionaBotao();
}

void TEvDBNumEdit::setEnabledBtn(bool on)
{
    enabledBtn_ = on;
    button_->setEnabled(botaoHabilitado());
}

QString TEvDBNumEdit::hintBtn() const
{
    return button_->toolTip();
}

void TEvDBNumEdit::setHintBtn(const QString& hint)
{
    button_->setToolTip(hint);
}

void TEvDBNumEdit::setGlyph(const QPixmap& glyph)
{
    button_->setIcon(QIcon(glyph));
}

bool TEvDBNumEdit::botaoHabilitado() const
{
    return field() != nullptr && enabledBtn_;
}

QChar TEvDBNumEdit::separador() const
{
    const QString s = QLocale().decimalPoint();
    // Parsing and typing compare single characters, so only the first one of the locale's string
    // is used, or "," if it is empty.
    return s.isEmpty() ? QChar(u',') : s.at(0);
}

double TEvDBNumEdit::value() const
{
    return valorNumEdit(text(), separador());
}

bool TEvDBNumEdit::editando() const
{
    const DataSet* ds = link_ ? link_->dataSet() : nullptr;
    return ds && (ds->state() == DataSetState::Edit || ds->state() == DataSetState::Insert);
}

// Tells whether the field may be written at all, whatever state the dataset is in; podeEditar adds
// the state. Read-only on the edit, the field or the dataset is enough to refuse.
bool TEvDBNumEdit::podeModificar() const
{
    const Field* f = field();
    return f && !dataReadOnly_ && !f->readOnly && f->kind() == FieldKind::Data && !f->dataSet()->readOnly;
}

bool TEvDBNumEdit::podeEditar() const
{
    return podeModificar() && (editando() || link_->autoEdit());
}

bool TEvDBNumEdit::iniciaEdicao()
{
    // Checked before the link is told, so that a key on a read-only field does not mark it as
    // modified.
    if (!podeModificar())
        return false;
    // The link puts the dataset in edit state without showing the field
    // again, so the caret and the selection stay where the operator left them.
    link_->editorChanged();
    // The state is read again after the call, since asking for edit state does not prove that the
    // dataset entered it.
    return editando();
}

void TEvDBNumEdit::marcaModificado()
{
    link_->editorChanged();
}

void TEvDBNumEdit::mostraCampo(const QVariant& v)
{
    // While this is set the textEdited handler stays quiet, so showing a value is not reported to
    // the link as typing.
    carregando_ = true;
    Field* f = field();
    // The field may have been bound or released since the last display, and the button depends on
    // it.
    button_->setEnabled(botaoHabilitado());
    if (!f) {
        setText(QString());
    } else {
        const Qt::Alignment a = campoNumerico(f) ? Qt::AlignRight : Qt::AlignLeft;
        // Only the horizontal part is compared, and an alignment that already fits is not set
        // again.
        if ((alignment() & Qt::AlignHorizontal_Mask) != a)
            setAlignment(a | Qt::AlignVCenter);
        // A null field is shown as zero, "0,00" with 2 decimals, and not as an empty box.
        mostraValor(nulo(v) ? 0.0 : paraDouble(v));
    }
    if (dataReadOnly_)
        QLineEdit::setReadOnly(true);
    carregando_ = false;
}

void TEvDBNumEdit::mostraValor(double v)
{
    // Group separators would upset the caret positions and the count of characters that typing
    // relies on, so an editable field loses them while it has the focus. A field that cannot be
    // modified keeps them.
    if (focused_ && podeModificar())
        setText(textoFormatado(v, decimals_, false));
    else
        setText(textoFormatado(v, decimals_, showSeparator_));
}

bool TEvDBNumEdit::foraDaFaixa() const
{
    const DataSet* ds = link_->dataSet();
    // Both limits at 0 mean no range. As soon as one differs both apply: with 0 and 10, -1 is
    // refused as well as 11.
    if (!ds || !ds->active() || (minValue_ == 0 && maxValue_ == 0))
        return false;
    const double v = value();
    return !(minValue_ <= v && v <= maxValue_);
}

bool TEvDBNumEdit::verificaFaixa()
{
    if (!foraDaFaixa())
        return true;
    if (onOutOfRange)
        onOutOfRange(*this);
    else
        QApplication::beep();
    // Done after the handler, so that a message box opened there does not end up with the focus.
    selectAll();
    setFocus(Qt::OtherFocusReason);
    return false;
}

QVariant TEvDBNumEdit::valorParaCampo()
{
    // The exception leaves before a value is returned, so an out-of-range number does not reach
    // the field.
    if (!verificaFaixa())
        throw EAbort();
    const double v = value();
    const Field* f = field();
    if (!f)
        return v;
    // Rounds to the nearest integer, halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    if (campoInteiro(f))
        return qlonglong(std::llround(v));
    // Text fields receive the short notation without fixed decimals: "12,50" is stored as "12,5".
    if (f->dataType() == FieldType::String || f->dataType() == FieldType::Memo)
        return textoDoValor(v, separador());
    return v;
}

// ---------------------------------------------------------------- layout

int TEvDBNumEdit::larguraBotao() const
{
    // Goes by the flag and not by isVisible(), which is false as long as the window has not been
    // shown.
    return showButton_ ? button_->width() : 0;
}

void TEvDBNumEdit::posicionaBotao()
{
    posicionaBotaoNaEdicao(this, button_, showButton_, 3);
}

void TEvDBNumEdit::resizeEvent(QResizeEvent* e)
{
    QLineEdit::resizeEvent(e);
    posicionaBotao();
}

// The text plus the character fits in the text area: the client width less
// the button, twice the edit's margin and 3 pixels.
bool TEvDBNumEdit::cabe(QChar c) const
{
    const int quadro = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    const int margem = quadro + 2;
    // With a width of 100, a button of 20 and a frame of 2, the margin is 4 and the area 100 - 20
    // - 8 - 3 = 69 pixels.
    const int area = width() - larguraBotao() - 2 * margem - 3;
    return fontMetrics().horizontalAdvance(text() + c) <= area;
}

// ---------------------------------------------------------------- typing

bool TEvDBNumEdit::todoSelecionado() const
{
    // An empty text counts as selected, because in both cases the next character starts a new
    // number.
    return text().isEmpty() || (hasSelectedText() && selectedText().size() == text().size());
}

void TEvDBNumEdit::recusa(bool silencioso)
{
    if (!silencioso)
        QApplication::beep();
}

void TEvDBNumEdit::clicaBotao()
{
    if (onBtnClick)
        onBtnClick(*this);
    else
        showCalculator();
}

bool TEvDBNumEdit::digita(QChar c)
{
    // C is a command and not text, so it is handled before the typing rules and returns false. It
    // also works while the button is hidden, as long as botaoHabilitado() holds.
    if (c == u'C' || c == u'c') {
        if (botaoHabilitado())
            clicaBotao();
        return false;
    }
    const bool nadaSelecionado = !hasSelectedText();
    const bool numerico = digitoAscii(c) || c == u',' || c == u'-' || c == u'.';
    // A selection is about to be replaced, so the width is tested only without one. A minus on a
    // negative value removes the sign and shortens the text, so it always passes. This refusal
    // makes no sound.
    if (numerico && nadaSelecionado && !cabe(c) && !(c == u'-' && value() < 0))
        return false;

    const QChar sep = separador();
    // Either key stands for the locale's separator, so the keypad's point works under a locale
    // that uses a comma.
    if (c == u',' || c == u'.')
        c = sep;
    if (!digitoAscii(c) && c != sep && c != u'-') {
        recusa();
        return false;
    }
    // With the caret before the sign, a digit would land in front of it, as in "5-12".
    if (c != u'-' && nadaSelecionado && cursorPosition() == 0 && text().startsWith(u'-')) {
        recusa();
        return false;
    }
    if (c == sep && decimals_ == 0) {
        recusa();
        return false;
    }
    // The refusals above come first, so those keys do not put the dataset in edit state.
    if (!iniciaEdicao())
        return false;

    if (c == u'-') {
        // Inside a number the minus flips the sign wherever the caret is; on an empty or fully
        // selected text it begins a new negative number.
        if (!todoSelecionado()) {
            alternaSinal();
            return true;
        }
        insert(QString(c));
        marcaModificado();
        return true;
    }
    if (c == sep && !todoSelecionado()) {
        const qsizetype existente = text().indexOf(sep);
        // A second separator only moves the caret past the existing one: from "12|,50" to
        // "12,|50".
        if (existente >= 0) {
            setCursorPosition(int(existente) + 1);
            return true;
        }
        const int pos = cursorPosition();
        // The digits after the caret become the decimals, and those beyond the limit are cut
        // first. With 2 decimals and the caret after "12" in "12345", the text becomes "1234" and
        // then "12,34".
        if (!hasSelectedText() && text().size() - pos > decimals_) {
            setText(text().left(pos + decimals_));
            setCursorPosition(pos);
        }
        insert(QString(c));
        marcaModificado();
        return true;
    }
    // Full decimals: the last character makes room, or at the end the key
    // is refused.
    const qsizetype s = text().indexOf(sep);
    // With 2 decimals, a 9 typed in "1,|23" first shortens the text to "1,2" and then gives
    // "1,92".
    if (s >= 0 && nadaSelecionado && cursorPosition() > s && text().size() - s - 1 >= decimals_) {
        const int pos = cursorPosition();
        if (pos >= text().size()) {
            recusa();
            return false;
        }
        setText(text().chopped(1));
        setCursorPosition(pos);
    }
    insert(QString(c));
    marcaModificado();
    return true;
}

void TEvDBNumEdit::apaga()
{
    if (!iniciaEdicao())
        return;
    const QChar sep = separador();
    const qsizetype s = text().indexOf(sep);
    const int pos = cursorPosition();
    if (s >= 0 && !hasSelectedText() && pos > s && text().size() - s - 1 >= decimals_ && pos < text().size()) {
        setText(text().chopped(1));
        setCursorPosition(pos);
    }
    backspace();
    marcaModificado();
}

void TEvDBNumEdit::alternaSinal()
{
    const double v = value();
    // Zero carries no sign, so "0,00" stays as it is and is not marked as modified.
    if (v == 0)
        return;
    const int pos = cursorPosition();
    if (v > 0) {
        setText(QStringLiteral("-") + text());
        // setText moves the caret to the end; this puts it back beside the same digit, one place
        // on because of the sign.
        setCursorPosition(pos + 1);
    } else {
        // value() is negative only when the text begins with "-", so dropping the first character
        // removes exactly the sign.
        setText(text().mid(1));
        setCursorPosition(qMax(0, pos - 1));
    }
    marcaModificado();
}

void TEvDBNumEdit::cola()
{
    colaTexto(QGuiApplication::clipboard()->text());
}

void TEvDBNumEdit::colaTexto(const QString& recorte)
{
    // podeEditar comes first, so a paste that cannot be accepted leaves both the text and the
    // dataset alone.
    if (recorte.isEmpty() || !podeEditar() || !iniciaEdicao())
        return;
    // Typed in fixed notation: an exponent would be typed as a sign and
    // digits.
    const QString texto = textoColado(recorte, separador(), decimals_);
    // Emptied first, so that the paste replaces the text and a leading "-" is inserted instead of
    // flipping the sign of the old number.
    clear();
    // digita still applies the width rule, so digits that do not fit in the box are dropped.
    for (QChar c : texto)
        digita(c);
    setCursorPosition(text().size());
    marcaModificado();
}

void TEvDBNumEdit::keyPressEvent(QKeyEvent* e)
{
    const int k = e->key();
    // Keys of the numeric keypad carry an extra modifier; without it they compare equal to the
    // main ones.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    const bool ctrl = mods == Qt::ControlModifier;
    // The key stops here, so QLineEdit does not emit returnPressed; the form acts on its posted
    // copy.
    if (k == Qt::Key_Return || k == Qt::Key_Enter) {
        avisaFormulario(this, e);
        e->accept();
        return;
    }
    if (k == Qt::Key_Escape) {
        avisaFormulario(this, e);
        // Shows the field's value again in place of whatever was typed.
        link_->reset();
        selectAll();
        e->accept();
        return;
    }
    if ((k == Qt::Key_Insert && mods == Qt::ShiftModifier) || (ctrl && k == Qt::Key_V)) {
        cola();
        e->accept();
        return;
    }
    if (k == Qt::Key_Delete || (ctrl && k == Qt::Key_X)) {
        // Only the edit state is secured here; QLineEdit does the deleting, and its textEdited
        // signal tells the link.
        if (iniciaEdicao())
            QLineEdit::keyPressEvent(e);
        e->accept();
        return;
    }
    if (k == Qt::Key_Backspace && mods == Qt::NoModifier) {
        apaga();
        e->accept();
        return;
    }
    const QString t = e->text();
    // Control characters and combinations with Ctrl, Alt or Meta are left to QLineEdit. A
    // printable key is accepted even when digita refuses it, so it does not travel on to the
    // parent.
    if (t.size() == 1 && t.at(0).isPrint() && !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        digita(t.at(0));
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void TEvDBNumEdit::contextMenuEvent(QContextMenuEvent* e)
{
    QMenu* menu = createStandardContextMenu();
    // Cutting and pasting follow the typing rules.
    for (QAction* a : menu->actions()) {
        // Qt gives its standard actions these object names. The built-in connection is removed
        // first, or the text would be pasted twice, once without the rules.
        if (a->objectName() == QLatin1String("edit-paste")) {
            disconnect(a, &QAction::triggered, nullptr, nullptr);
            connect(a, &QAction::triggered, this, &TEvDBNumEdit::cola);
        } else if (a->objectName() == QLatin1String("edit-cut")) {
            disconnect(a, &QAction::triggered, nullptr, nullptr);
            connect(a, &QAction::triggered, this, [this] {
                if (iniciaEdicao())
                    cut();
            });
        }
    }
    menu->exec(e->globalPos());
    // createStandardContextMenu hands the menu over to the caller, and exec returns only once it
    // has closed.
    delete menu;
}

// A text dropped on the edit is pasted: typed through the rules, as a
// paste, whenever the dataset can be edited (also from browse, as Ctrl+V).
bool TEvDBNumEdit::aceitaArrasto(const QMimeData* dados) const
{
    return dados && dados->hasText() && podeEditar();
}

void TEvDBNumEdit::dragEnterEvent(QDragEnterEvent* e)
{
    dragMoveEvent(e); // an entering drag is a moving one
}

void TEvDBNumEdit::dragMoveEvent(QDragMoveEvent* e)
{
    if (aceitaArrasto(e->mimeData()))
        e->acceptProposedAction();
    else
        e->ignore();
}

void TEvDBNumEdit::dropEvent(QDropEvent* e)
{
    if (!aceitaArrasto(e->mimeData())) {
        e->ignore();
        return;
    }
    // The dropped text replaces the whole content; the position of the drop plays no part.
    colaTexto(e->mimeData()->text());
    e->acceptProposedAction();
}

// ---------------------------------------------------------------- focus

void TEvDBNumEdit::focusInEvent(QFocusEvent* e)
{
    // Still true after a popup, a change of window or a refused exit, so coming back does not
    // reset the text.
    if (!focused_) {
        focused_ = true;
        // A pending value stays (the focus came back from the calculator).
        if (!link_->modified())
            link_->reset();
    }
    QLineEdit::focusInEvent(e);
    // The mouse press that gave the focus goes on to place the caret and so loses the selection
    // below; mouseReleaseEvent selects again.
    if (e->reason() == Qt::MouseFocusReason)
        clickFocus_ = true;
    if (trocaDeControle(e))
        selectAll();
}

void TEvDBNumEdit::mouseReleaseEvent(QMouseEvent* e)
{
    // The X selection pasted with the middle button goes through the rules
    // as Ctrl+V does; the line edit would insert it as it is.
    QClipboard* area = QGuiApplication::clipboard();
    if (e->button() == Qt::MiddleButton && area->supportsSelection()) {
        clickFocus_ = false;
        colaTexto(area->text(QClipboard::Selection));
        e->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(e);
    // Only the click that brought the focus selects everything; later clicks place the caret as
    // usual.
    if (clickFocus_) {
        clickFocus_ = false;
        selectAll();
    }
}

void TEvDBNumEdit::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    if (!trocaDeControle(e) || !focused_)
        return;
    // Leaves focused_ set, so the text being corrected survives when the focus returns.
    if (!verificaFaixa())
        return;
    if (field() && link_->modified()) {
        try {
            // If the write fails the operator is kept in the box with the text selected, and the
            // exception goes on to the caller.
            link_->updateRecord();
        } catch (...) {
            selectAll();
            setFocus(Qt::OtherFocusReason);
            throw;
        }
    }
    // Cleared before the reset, so that mostraValor already shows the grouped form.
    focused_ = false;
    link_->reset();
}

// ---------------------------------------------------------------- calculator

void TEvDBNumEdit::showCalculator()
{
    // The calculator opens only if there is a field and the dataset is in edit state or the link
    // may put it there.
    if (!field() || !(link_->autoEdit() || editando()))
        return;
    TFrmDBNumEdCalc::instancia().abre(this);
}

void TEvDBNumEdit::recebeCalculadora(const QString& visor)
{
    // The display's value rounded to the edit's decimals, not the display
    // itself: the value checked against the range and written is the one
    // the edit can show (a 0-decimal edit never gets a fraction).
    const double escala = std::pow(10.0, decimals_);
    // With 2 decimals, a display of "2,346" gives 234.6, rounded to 235 and so 2.35.
    const double arredondado = std::round(valorDoVisor(visor, separador()) * escala) / escala;
    if (podeEditar() && iniciaEdicao()) {
        setText(textoFormatado(arredondado, decimals_, false));
        marcaModificado();
    }
    // The window is activated first, because a widget receives the keyboard focus only in the
    // active window. This happens even when the result could not be taken over.
    activateWindow();
    setFocus(Qt::OtherFocusReason);
    selectAll();
}

} // namespace orvo
