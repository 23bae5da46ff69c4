/*
 * Turns loosely typed day/month/year text into dates and runs two masked line edits on those
 * rules, one keeping its own date and one bound to a dataset field. Typed text is first normalised
 * to zero-padded parts, then tested for empty or valid, and its gaps are filled from today's date
 * when the edit is left or the field is written. The base class handles keys, clicks and focus and
 * calls saida on leaving, where each subclass stores, completes or refuses the text. focused_
 * stays true after a refusal, so the edit still counts as entered. settingMask_ marks text set by
 * the program, which change handlers must not take for typing.
 */
#include "toolkit/EvDateEdit.h"

#include "toolkit/Calendario.h"
#include "toolkit/BotaoNaEdicao.h"
#include "toolkit/FieldLink.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QToolButton>

namespace orvo {

// ---------------------------------------------------------------- date rules

namespace {

// A function-local static, so the clock exists at the first call whatever the order of static
// initialisation. An empty function means the system date.
RelogioData& relogio()
{
    static RelogioData r;
    return r;
}

// ASCII digits only; QChar::isDigit would also let through the digits of other scripts.
bool digito(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The number in a part of a normalised text; blanks and nothing count as 0.
int parte(const QString& normalizado, int inicio, int tamanho)
{
    QString p = normalizado.mid(inicio, tamanho);
    p.remove(u' ');
    return p.toInt();
}

struct Partes {
    int dia, mes, ano;
};

// Reads fixed positions, so the text must come from normalizaData: in "05/03/2024" the parts start
// at 0, 3 and 6. A year longer than four digits is cut to its first four.
Partes partes(const QString& normalizado)
{
    return {parte(normalizado, 0, 2), parte(normalizado, 3, 2), parte(normalizado, 6, 4)};
}

// QDate reports 0 days for an invalid year or month, so both should be in range before the result
// is used as a limit. February gives 29 for 2024 and 28 for 2023.
int diasNoMes(int ano, int mes)
{
    return QDate(ano, mes, 1).daysInMonth();
}

bool nulo(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

} // namespace

QDate hoje()
{
    return relogio() ? relogio()() : QDate::currentDate();
}

// The swap leaves the former clock in r, so the caller can hand it back later to restore it.
RelogioData definirRelogioData(RelogioData r)
{
    std::swap(relogio(), r);
    return r;
}

// In a Qt input mask the character after the semicolon fills the untyped positions, so the default
// call with century gives "00/00/0000;_".
QString mascaraData(bool century, QChar baseChar)
{
    const QString s(kSeparadorData);
    return QStringLiteral("00") + s + QStringLiteral("00") + s + (century ? QStringLiteral("0000") : QStringLiteral("00"))
           + u';' + baseChar;
}

QString formatoData(bool century)
{
    return century ? QStringLiteral("dd/MM/yyyy") : QStringLiteral("dd/MM/yy");
}

QString textoDataVazia(bool century)
{
    return century ? QStringLiteral("00/00/0000") : QStringLiteral("00/00/00");
}

// With 2024 as the current year and no pivot, "5/3/24" splits into 5, 3 and 24 and comes out as
// "05/03/2024". Characters other than digits and the separator are dropped, and day and month keep
// only their last two digits.
QString normalizaData(const QString& texto, int overCentury)
{
    QString mantido;
    for (const QChar c : texto)
        if (digito(c) || c == kSeparadorData)
            mantido += c;
    // Two extra separators guarantee at least three parts after the split, so p[0] to p[2] exist
    // even for an empty text.
    mantido += kSeparadorData;
    mantido += kSeparadorData;
    const QStringList p = mantido.split(kSeparadorData);
    const QString dia = (QStringLiteral("00") + p[0]).right(2);
    const QString mes = (QStringLiteral("00") + p[1]).right(2);
    // A missing year becomes four zeros, which leaves no room for leading digits below; it stays 0
    // and completaData can recognise it as missing.
    QString ano = p[2].isEmpty() ? QStringLiteral("0000") : p[2];
    // Short years take their leading digits from the current year, or from
    // the year a century before when they are above the pivot.
    int base = hoje().year();
    // With a pivot of 30 in 2024, 85 is above it, so the base becomes 1924 and the year 1985; 12
    // keeps the base 2024 and becomes 2012.
    if (overCentury != 0 && ano.toInt() > overCentury && ano.size() < 3)
        base -= 100;
    const QString digitosBase = QString::number(base).rightJustified(4, u'0');
    // Takes just as many leading digits as are lacking: 7 typed in 2024 gets "202" and becomes
    // 2027, while a year of four digits or more gets none.
    ano = digitosBase.left(qMax(0, 4 - int(ano.size()))) + ano;
    return dia + kSeparadorData + mes + kSeparadorData + ano;
}

bool dataVazia(const QString& normalizado)
{
    for (const QChar c : normalizado)
        if (c >= u'1' && c <= u'9')
            return false;
    return true;
}

bool dataValida(const QString& normalizado)
{
    const Partes d = partes(normalizado);
    return d.dia != 0 && d.mes >= 1 && d.mes <= 12 && d.ano != 0 && d.dia <= diasNoMes(d.ano, d.mes);
}

QDate valorData(const QString& normalizado)
{
    if (dataVazia(normalizado) || !dataValida(normalizado))
        return kDataVazia;
    const Partes d = partes(normalizado);
    return QDate(d.ano, d.mes, d.dia);
}

// Year, month and day are settled in that order, because the last day depends on the other two.
// With today in 2024, "31/02/0000" gets the year 2024 and is pulled back to 29/02/2024. An empty
// text would come out as today, so callers test dataVazia first.
QDate completaData(const QString& normalizado)
{
    const QDate h = hoje();
    Partes d = partes(normalizado);
    if (d.ano == 0)
        d.ano = h.year();
    if (d.mes == 0)
        d.mes = h.month();
    else if (d.mes > 12)
        d.mes = 12;
    // This limit also caps the day borrowed from today: on the 31st, a text with only month 04
    // gives the 30th.
    const int ultimo = diasNoMes(d.ano, d.mes);
    if (d.dia > ultimo)
        d.dia = ultimo;
    else if (d.dia == 0)
        d.dia = qMin(h.day(), ultimo);
    return QDate(d.ano, d.mes, d.dia);
}

QString completaTextoData(const QString& normalizado, bool century)
{
    return completaData(normalizado).toString(formatoData(century));
}

// ---------------------------------------------------------------- shared edit

TEvCustomDateEdit::TEvCustomDateEdit(QWidget* parent) : QLineEdit(parent)
{
    button_ = new QToolButton(this);
    button_->setObjectName(QStringLiteral("FButton"));
    // A button that cannot take the focus leaves it in the edit, so clicking it does not run saida
    // on a half-typed date.
    button_->setFocusPolicy(Qt::NoFocus);
    // A child widget otherwise inherits the text cursor of the line edit.
    button_->setCursor(Qt::ArrowCursor);
    button_->setAutoRaise(false);
    button_->hide();
    connect(button_, &QToolButton::clicked, this, &TEvCustomDateEdit::clicaBotao);
    setGlyph(glyphPadrao());
}

void TEvCustomDateEdit::setBaseChar(QChar c)
{
    if (c.isNull() || c == baseChar_)
        return;
    baseChar_ = c;
    mascaraMudou();
}

// Both subclasses answer mascaraMudou by showing their stored value again, so a partly typed text
// is lost when this changes during typing.
void TEvCustomDateEdit::setCentury(bool on)
{
    if (on == century_)
        return;
    century_ = on;
    mascaraMudou();
}

void TEvCustomDateEdit::setShowButton(bool on)
{
    showButton_ = on;
    button_->setVisible(on);
    posicionaBotao();
}

QString TEvCustomDateEdit::hintBtn() const
{
    return button_->toolTip();
}

void TEvCustomDateEdit::setHintBtn(const QString& hint)
{
    button_->setToolTip(hint);
}

bool TEvCustomDateEdit::enabledBtn() const
{
    return button_->isEnabled();
}

void TEvCustomDateEdit::setEnabledBtn(bool on)
{
    button_->setEnabled(on);
}

// The count comes from the shape: 32x16 holds two glyphs and 64x16 four. A width that is no whole
// multiple of the height, or more than four times it, counts as a single picture.
int TEvCustomDateEdit::numGlyphs() const
{
    const int w = glyph_.width(), h = glyph_.height();
    if (h > 0 && w % h == 0 && w / h >= 1 && w / h <= 4)
        return w / h;
    return 1;
}

// Only the first two glyphs reach the icon, as its normal and disabled pictures; further ones just
// stay in glyph_. A null pixmap clears the icon.
void TEvCustomDateEdit::setGlyph(const QPixmap& glyph)
{
    glyph_ = glyph;
    const int n = numGlyphs();
    QIcon icon;
    if (!glyph_.isNull()) {
        const int w = glyph_.width() / n;
        icon.addPixmap(glyph_.copy(0, 0, w, glyph_.height()), QIcon::Normal);
        if (n >= 2)
            icon.addPixmap(glyph_.copy(w, 0, w, glyph_.height()), QIcon::Disabled);
    }
    button_->setIcon(icon);
}

// The picture is square, so numGlyphs counts it as one glyph.
QPixmap TEvCustomDateEdit::glyphPadrao() const
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(64, 64, 64));
    p.setBrush(Qt::white);
    p.drawRect(1, 2, 13, 12);
    p.fillRect(2, 3, 12, 3, QColor(176, 32, 32));
    p.setPen(QColor(96, 96, 96));
    for (int y = 8; y <= 12; y += 2)
        for (int x = 3; x <= 12; x += 3)
            p.drawPoint(x, y);
    return pm;
}

void TEvCustomDateEdit::posicionaBotao()
{
    posicionaBotaoNaEdicao(this, button_, showButton_, 2);
}

// No layout manages the button, so it has to be placed again whenever the edit changes size.
void TEvCustomDateEdit::resizeEvent(QResizeEvent* e)
{
    QLineEdit::resizeEvent(e);
    posicionaBotao();
}

void TEvCustomDateEdit::clicaBotao()
{
    if (onBtnClick)
        onBtnClick(*this);
    else
        showCalendar();
}

// From saida the focus is already on its way elsewhere, and setFocus brings it back. As focused_
// is still true then, focusInEvent skips aoReceberFoco and the refused text stays as typed.
void TEvCustomDateEdit::erroData()
{
    if (onDateError)
        onDateError(*this);
    else
        QApplication::beep();
    selectAll();
    setFocus(Qt::OtherFocusReason);
}

void TEvCustomDateEdit::mostraTexto(const QString& texto, bool comMascara)
{
    // Changing the mask can emit textChanged just as setText can, so the flag covers both calls.
    // The mask goes first because the text is fitted into it.
    settingMask_ = true;
    setInputMask(comMascara ? mascaraData(century_, baseChar_) : QString());
    setText(texto);
    settingMask_ = false;
}

bool TEvCustomDateEdit::trocaDeControle(const QFocusEvent* e) const
{
    // Another window or a menu taking the focus is not leaving the edit.
    return e->reason() != Qt::PopupFocusReason && e->reason() != Qt::ActiveWindowFocusReason;
}

void TEvCustomDateEdit::teclaDoFormulario(QKeyEvent* e)
{
    // Posted, so that the form's default and cancel buttons react after
    // this edit has finished with the key.
    QWidget* form = window();
    // The event queue deletes what is posted, so the form gets a new event, not e, which belongs
    // to the caller. The test against this keeps an edit that is its own window from posting to
    // itself endlessly.
    if (form && form != this)
        QCoreApplication::postEvent(form, new QKeyEvent(QEvent::KeyPress, e->key(), e->modifiers(), e->text()));
    // Without this Qt would also pass the key up through the parents, and the form could see it
    // twice.
    e->accept();
}

void TEvCustomDateEdit::keyPressEvent(QKeyEvent* e)
{
    const int k = e->key();
    if (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Escape) {
        teclaDoFormulario(e);
        return;
    }
    // Combinations with Ctrl, Alt or Meta stay with QLineEdit, so Ctrl+C goes on copying.
    const bool semComando = !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    // The letter is swallowed even when the button is disabled. Only the enabled state is tested,
    // so the key also works while the button is hidden.
    if (semComando && e->text().compare(QStringLiteral("c"), Qt::CaseInsensitive) == 0) {
        if (button_->isEnabled())
            button_->click();
        e->accept();
        return;
    }
    if (semComando && e->text() == QStringLiteral(".")) {
        // The dot is replayed as the separator, on which Qt's input mask moves to the next part,
        // so 5.3.24 types like 5/3/24.
        QKeyEvent separador(e->type(), Qt::Key_Slash, e->modifiers(), QString(kSeparadorData));
        QLineEdit::keyPressEvent(&separador);
        // Copied back, because Qt looks at the original event to decide whether the parent gets
        // the key.
        e->setAccepted(separador.isAccepted());
        return;
    }
    QLineEdit::keyPressEvent(e);
}

// The mouse press that follows the focus places the cursor and clears the selection made on entry,
// so the selection is made again on release.
void TEvCustomDateEdit::mouseReleaseEvent(QMouseEvent* e)
{
    QLineEdit::mouseReleaseEvent(e);
    // A click that gave the edit the focus ends with all text selected.
    if (clickFocus_) {
        clickFocus_ = false;
        selectAll();
    }
}

// ---------------------------------------------------------------- plain edit

TEvDateEdit::TEvDateEdit(QWidget* parent) : TEvCustomDateEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, &TEvDateEdit::textoMudou);
}

// date_ follows the text before any completion, so listeners can see passing values: in 2024,
// "05/03/2" reads as 2022 and "05/03/20" as 2020. A text that is not yet a valid date gives the
// empty date.
void TEvDateEdit::textoMudou()
{
    if (settingMask_)
        return;
    date_ = valorData(textoNormalizado());
    emit changed();
}

// An invalid date is stored as the empty one. mostraValor raises no change event, so changed is
// emitted here, once and only for a different date.
void TEvDateEdit::setDateValue(const QDate& d)
{
    const QDate antes = date_;
    date_ = d.isValid() ? d : kDataVazia;
    mostraValor();
    if (date_ != antes)
        emit changed();
}

// The mask is on only while the edit is focused; otherwise an empty date would show the mask's
// separators instead of a blank edit.
void TEvDateEdit::mostraValor()
{
    // The text is set without re-reading it: a two-digit year would be
    // read back in the current century.
    if (date_.isNull())
        mostraTexto(QString(), focused_);
    else
        mostraTexto(date_.toString(formatoData(century())), focused_);
    if (focused_)
        selectAll();
}

QString TEvDateEdit::dateText() const
{
    return date_.isNull() ? textoDataVazia(century()) : date_.toString(formatoData(century()));
}

// Nothing is completed here: "05/03" has no year and gives the empty date, while leaving the edit
// with that text and AssumeDefault on would fill in the year.
void TEvDateEdit::setDateText(const QString& texto)
{
    setDateValue(valorData(normalizaData(texto, overCentury())));
}

void TEvDateEdit::showCalendar()
{
    TFrmDateEdCal::instancia().abre(this);
}

void TEvDateEdit::escolheData(const QDate& d)
{
    setDateValue(d);
    activateWindow();
    setFocus(Qt::OtherFocusReason);
    selectAll();
}

void TEvCustomDateEdit::focusInEvent(QFocusEvent* e)
{
    // Entering: also when the focus was set while another window was active
    // (a box over the form) and comes with the form's activation.
    const bool entrando = !focused_;
    if (entrando) {
        // Set before aoReceberFoco, which reads it to decide whether the text is shown through the
        // mask.
        focused_ = true;
        aoReceberFoco();
    }
    QLineEdit::focusInEvent(e);
    if (e->reason() == Qt::MouseFocusReason)
        clickFocus_ = true;
    // Coming back from a menu or another window leaves the cursor and selection alone, unless this
    // is a new entry.
    if (entrando || trocaDeControle(e))
        selectAll();
    update();
}

void TEvDateEdit::aoReceberFoco()
{
    mostraValor();
}

// When a menu or another window takes the focus, focused_ stays true and the unfinished text waits
// with its mask.
void TEvCustomDateEdit::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    if (trocaDeControle(e) && focused_)
        saida();
}

bool TEvCustomDateEdit::event(QEvent* e)
{
    // The program moved the focus on while the window was inactive (after a
    // box): no focus event came, the focus is elsewhere once the window is
    // active again, and the edit leaves as when the operator leaves it.
    if (e->type() == QEvent::WindowActivate && focused_ && !hasFocus() && window()->focusWidget() != this)
        saida();
    return QLineEdit::event(e);
}

// With AssumeDefault an impossible date is corrected instead of refused: "31/02/2024" is stored as
// 29/02/2024.
void TEvDateEdit::saida()
{
    const QString n = textoNormalizado();
    if (!dataVazia(n) && !dataValida(n) && !assumeDefault()) {
        erroData();
        return;
    }
    // textoMudou has stored a complete valid date already while it was typed, so changed follows
    // here only when completion alters the value.
    const QDate antes = date_;
    date_ = dataVazia(n) ? kDataVazia : completaData(n);
    // Cleared before mostraValor, so that the text is shown without the mask.
    focused_ = false;
    mostraValor();
    if (date_ != antes)
        emit changed();
    update();
}

// ---------------------------------------------------------------- data-aware edit

TEvDBDateEdit::TEvDBDateEdit(QWidget* parent) : TEvCustomDateEdit(parent)
{
    // The FieldLink constructor already calls mostraCampo through its first refresh, at a time
    // when link_ has not been assigned yet.
    link_ = new FieldLink(
        this, [this] { return valorParaCampo(); }, [this](const QVariant& v) { mostraCampo(v); }, nullptr, QString(),
        this);
    // Keys and focus follow this edit's own rules; the link keeps the binding.
    removeEventFilter(link_);
    // A link given a getter does not listen to the editor, so typing is reported to it here.
    // textEdited ignores setText, so text shown by the program is not marked as pending.
    connect(this, &QLineEdit::textEdited, link_, &FieldLink::editorChanged);
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!settingMask_)
            emit changed();
    });
    mostraCampo(QVariant());
}

TEvDBDateEdit::~TEvDBDateEdit()
{
    // Before this edit goes: the link's post hook calls back into it.
    apagaVinculo();
}

bool TEvDBDateEdit::editando() const
{
    const DataSet* ds = link_ ? link_->dataSet() : nullptr;
    return ds && (ds->state() == DataSetState::Edit || ds->state() == DataSetState::Insert);
}

// Decides whether the mask is used. The dataset's state plays no part, because typing is what
// starts the edit.
bool TEvDBDateEdit::podeModificar() const
{
    const Field* f = field();
    return f && !dataReadOnly_ && !f->readOnly && f->kind() == FieldKind::Data && !f->dataSet()->readOnly;
}

void TEvDBDateEdit::mostraCampo(const QVariant& v)
{
    Field* f = field();
    button()->setEnabled(f != nullptr);
    if (!f) {
        mostraTexto(QString(), false);
        return;
    }
    const QString texto = nulo(v) ? QString() : v.toDate().toString(formatoData(century()));
    mostraTexto(texto, focused_ && podeModificar());
    // refresh has just set the read-only state from the dataset and the field, so this edit's own
    // setting is put on top again.
    if (dataReadOnly_)
        QLineEdit::setReadOnly(true);
    if (focused_ && !editando())
        selectAll();
}

void TEvDBDateEdit::mascaraMudou()
{
    if (link_)
        link_->reset();
}

QVariant TEvDBDateEdit::valorParaCampo()
{
    const QString n = textoNormalizado();
    if (dataVazia(n))
        return {};
    if (dataValida(n) || assumeDefault())
        return completaData(n);
    // saida refuses such a date before asking the link to write, so this serves mainly the post
    // hook. The exception leaves updateRecord before modified_ is cleared, and the text stays
    // pending.
    erroData();
    throw EAbort();
}

void TEvDBDateEdit::showCalendar()
{
    if (!field())
        return;
    if (!link_->autoEdit() && !editando())
        return;
    TFrmDBDateEdCal::instancia().abre(this);
}

void TEvDBDateEdit::escolheData(const QDate& d)
{
    if (!field())
        return;
    // The focus comes before the text: entering the edit with nothing pending runs link_->reset(),
    // which would replace the chosen date with the field's old value.
    activateWindow();
    setFocus(Qt::OtherFocusReason);
    mostraTexto(d.toString(formatoData(century())), focused_ && podeModificar());
    // Puts the dataset in edit state and marks the text as pending; when the
    // dataset cannot be edited the link shows the field again.
    link_->editorChanged();
    selectAll();
}

// Esc drops the pending text but leaves the dataset in its edit state. The form receives both keys
// afterwards.
void TEvDBDateEdit::teclaDoFormulario(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        link_->reset();
        selectAll();
    } else {
        QLineEdit::keyPressEvent(e); // returnPressed for whoever listens
    }
    TEvCustomDateEdit::teclaDoFormulario(e);
}

void TEvDBDateEdit::aoReceberFoco()
{
    // A pending text stays (the focus came back from another window);
    // otherwise the field is shown again, through the mask.
    if (link_->modified())
        mostraTexto(text(), podeModificar());
    else
        link_->reset();
}

void TEvDBDateEdit::saida()
{
    if (field() && link_->modified()) {
        const QString n = textoNormalizado();
        if (!dataVazia(n)) {
            if (!dataValida(n) && !assumeDefault()) {
                erroData();
                return;
            }
            // Completed before the write, so that valorParaCampo reads a full date. mostraTexto
            // does not touch the link's modified state.
            mostraTexto(completaTextoData(n, century()), podeModificar());
        }
        try {
            link_->updateRecord();
        } catch (...) {
            // The failed write left the text pending and focused_ true, so the returning focus
            // shows it unchanged for correction.
            selectAll();
            setFocus(Qt::OtherFocusReason);
            throw;
        }
    }
    // Cleared before the reset, because mostraCampo reads it and would otherwise keep the mask on.
    focused_ = false;
    link_->reset();
    update();
}

} // namespace orvo
