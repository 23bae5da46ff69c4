/*
 * Keeps one editor widget and one dataset field in step: refresh carries the field's value to the
 * widget, and updateRecord carries the user's change back. A change by the user first puts the
 * dataset in edit state and then sets modified_, without which updateRecord writes nothing. The
 * write is triggered by losing the focus, by Enter in a single-line editor and by the dataset's
 * post hook. loading_ silences the widget's signals while a value is being shown, and ownWrite_
 * the dataset's signals while the link itself edits or writes. A getter and setter can replace the
 * built-in handling, which picks its branch by widget class.
 */
#include "toolkit/FieldLink.h"

#include "toolkit/DataSetModel.h"
#include "toolkit/TextoDoMemo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTextEdit>

namespace orvo {

namespace {

bool semValor(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

bool isEditing(const DataSet* ds)
{
    return ds && (ds->state() == DataSetState::Edit || ds->state() == DataSetState::Insert);
}

bool isTextType(FieldType t)
{
    return t == FieldType::String || t == FieldType::Memo;
}

// QVariant has no built-in conversion for fbx::Decimal, so such a value goes through fbx::Value.
double toDouble(const QVariant& v)
{
    if (v.userType() == qMetaTypeId<fbx::Decimal>())
        return fbx::Value(v.value<fbx::Decimal>()).toDouble();
    return v.toDouble();
}

bool isMultiLine(const QWidget* w)
{
    return qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w);
}

// Spin boxes and date edits cannot be empty; with a special value text
// their minimum stands for null.
bool showsNull(const QAbstractSpinBox* box, bool atMinimum)
{
    return !box->specialValueText().isEmpty() && atMinimum;
}

} // namespace

FieldLink::FieldLink(QWidget* editor, DataSet* dataSet, const QString& fieldName, QObject* parent)
    : FieldLink(editor, nullptr, nullptr, dataSet, fieldName, parent)
{
}

// Without a parent the link belongs to the editor and is deleted with it.
FieldLink::FieldLink(QWidget* editor, Getter getter, Setter setter, DataSet* dataSet, const QString& fieldName,
                     QObject* parent)
    : QObject(parent ? parent : editor), editor_(editor), fieldName_(fieldName), getter_(std::move(getter)),
      setter_(std::move(setter))
{
    bindEditor();
    setDataSet(dataSet);
}

// Qt drops the signal connections by itself, but the post hook is a plain callback holding this
// and must be removed before the link goes.
FieldLink::~FieldLink()
{
    disconnectDataSet();
}

void FieldLink::bindEditor()
{
    if (!editor_)
        return;
    editor_->installEventFilter(this);
    // Spin boxes and editable combo boxes type into a line edit of their own.
    for (QLineEdit* inner : editor_->findChildren<QLineEdit*>())
        inner->installEventFilter(this);
    // With a getter, whoever owns the link has to report the user's changes by calling
    // editorChanged.
    if (!getter_)
        connectEditorSignals();
}

// textEdited fires for typing only. The signals used for the other widgets also fire when
// showValue fills them, which is why editorChanged tests loading_.
void FieldLink::connectEditorSignals()
{
    QWidget* w = editor_;
    if (auto* e = qobject_cast<QLineEdit*>(w))
        connect(e, &QLineEdit::textEdited, this, &FieldLink::editorChanged);
    else if (auto* p = qobject_cast<QPlainTextEdit*>(w))
        connect(p, &QPlainTextEdit::textChanged, this, &FieldLink::editorChanged);
    else if (auto* t = qobject_cast<QTextEdit*>(w))
        connect(t, &QTextEdit::textChanged, this, &FieldLink::editorChanged);
    else if (auto* c = qobject_cast<QCheckBox*>(w))
        connect(c, &QCheckBox::toggled, this, &FieldLink::editorChanged);
    else if (auto* b = qobject_cast<QComboBox*>(w)) {
        // A choice from the list and typing in an editable combo box arrive as different signals;
        // a second report of the same change does no harm.
        connect(b, &QComboBox::currentIndexChanged, this, &FieldLink::editorChanged);
        connect(b, &QComboBox::editTextChanged, this, &FieldLink::editorChanged);
    } else if (auto* s = qobject_cast<QSpinBox*>(w))
        connect(s, &QSpinBox::valueChanged, this, &FieldLink::editorChanged);
    else if (auto* d = qobject_cast<QDoubleSpinBox*>(w))
        connect(d, &QDoubleSpinBox::valueChanged, this, &FieldLink::editorChanged);
    else if (auto* dt = qobject_cast<QDateTimeEdit*>(w))
        connect(dt, &QDateTimeEdit::dateTimeChanged, this, &FieldLink::editorChanged);
}

// The old dataset is released first, because disconnectDataSet works on ds_. The final refresh
// drops a value still pending.
void FieldLink::setDataSet(DataSet* dataSet)
{
    disconnectDataSet();
    ds_ = dataSet;
    connectDataSet();
    refresh();
}

void FieldLink::setFieldName(const QString& name)
{
    fieldName_ = name;
    refresh();
}

void FieldLink::setCheckValues(const QVariant& checked, const QVariant& unchecked)
{
    checkedValue_ = checked;
    uncheckedValue_ = unchecked;
    refresh();
}

void FieldLink::connectDataSet()
{
    if (!ds_)
        return;
    // Shows the field again unless the editor holds the user's pending value.
    auto follow = [this] {
        if (!ownWrite_ && !(modified_ && isEditing(ds_)))
            refresh();
    };
    connect(ds_, &DataSet::dataReset, this, follow);
    connect(ds_, &DataSet::stateChanged, this, follow);
    // A pending value belongs to the record being left, so unlike follow this refreshes even
    // during an edit.
    connect(ds_, &DataSet::currentChanged, this, [this] {
        if (!ownWrite_)
            refresh();
    });
    // A value assigned to this field from elsewhere replaces what the user has pending. Field
    // names match without regard to case.
    connect(ds_, &DataSet::fieldChanged, this, [this](Field* f) {
        if (!ownWrite_ && f && f->fieldName().compare(fieldName_, Qt::CaseInsensitive) == 0)
            refresh();
    });
    // The hook calls updateRecord and not commitQuietly, so a refused value reaches the dataset as
    // an exception instead of being reported and forgotten.
    hookId_ = ds_->addPostHook([this] { updateRecord(); });
}

// hookId_ 0 stands for no hook, so a repeated call has none to remove.
void FieldLink::disconnectDataSet()
{
    if (!ds_)
        return;
    disconnect(ds_, nullptr, this, nullptr);
    if (hookId_)
        ds_->removePostHook(hookId_);
    hookId_ = 0;
}

// Looked up at each call and not kept, so the link holds no field pointer across a closing of the
// dataset or a change of name.
Field* FieldLink::field() const
{
    return ds_ && ds_->active() ? ds_->findField(fieldName_) : nullptr;
}

void FieldLink::refresh()
{
    modified_ = false;
    if (!editor_)
        return;
    // Runs before the value is shown, so the text meets the length limit of the current field and
    // not that of the one shown before.
    applyAccess();
    Field* f = field();
    loading_ = true;
    showValue(f ? f->value() : QVariant());
    loading_ = false;
}

void FieldLink::reset()
{
    refresh();
}

void FieldLink::applyAccess()
{
    Field* f = field();
    if (!f) {
        editor_->setEnabled(false);
        return;
    }
    setEditorReadOnly(ds_->readOnly || f->readOnly || f->kind() == FieldKind::Calculated);
    // Set in every case, also to 32767, QLineEdit's default; otherwise the limit of an earlier
    // String field would cut the values of the next one.
    const int maxLength = f->dataType() == FieldType::String && f->size() > 0 ? f->size() : 32767;
    if (auto* e = qobject_cast<QLineEdit*>(editor_.data()))
        e->setMaxLength(maxLength);
    else if (auto* b = qobject_cast<QComboBox*>(editor_.data()); b && b->lineEdit())
        b->lineEdit()->setMaxLength(maxLength);
}

void FieldLink::setEditorReadOnly(bool on)
{
    // Editors with a read-only mode keep it; the others are disabled.
    if (editor_->metaObject()->indexOfProperty("readOnly") >= 0) {
        // Undoes the disabling that applyAccess does while there is no field.
        editor_->setEnabled(true);
        editor_->setProperty("readOnly", on);
    } else {
        editor_->setEnabled(!on);
    }
}

void FieldLink::showValue(const QVariant& v)
{
    if (setter_) {
        setter_(v);
        return;
    }
    Field* f = field();
    const FieldDef def = f ? f->def() : FieldDef{};
    const QString text = fieldEditText(def, v);
    QWidget* w = editor_;
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->setText(text);
    } else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
        // Kept because editorValue hands it to textoComoGuardado along with the edited document.
        memoOriginal_ = text;
        p->setPlainText(text);
    } else if (auto* t = qobject_cast<QTextEdit*>(w)) {
        memoOriginal_ = text;
        t->setPlainText(text);
    } else if (auto* c = qobject_cast<QCheckBox*>(w)) {
        // With a checked value of "S", both "S" and "s" tick the box and null leaves it unticked.
        // Without a checked value the field's own boolean decides.
        const bool on = checkedValue_.isValid() ? !semValor(v) && text.compare(checkedValue_.toString(), Qt::CaseInsensitive) == 0
                                                : v.toBool();
        c->setChecked(on);
    } else if (auto* b = qobject_cast<QComboBox*>(w)) {
        if (comboMode_ == ComboMode::Index) {
            b->setCurrentIndex(semValor(v) ? -1 : v.toInt());
        } else {
            // A text that is not in the list gives index -1. An editable box still shows it,
            // because setEditText comes after the index change, which rewrites the edit text.
            b->setCurrentIndex(semValor(v) ? -1 : b->findText(text));
            if (b->isEditable())
                b->setEditText(text);
        }
    } else if (auto* s = qobject_cast<QSpinBox*>(w)) {
        // Null shows as the minimum. editorValue reads the minimum back as null only when the box
        // has a special value text.
        s->setValue(semValor(v) ? s->minimum() : int(toDouble(v)));
    } else if (auto* d = qobject_cast<QDoubleSpinBox*>(w)) {
        d->setValue(semValor(v) ? d->minimum() : toDouble(v));
    } else if (auto* dt = qobject_cast<QDateTimeEdit*>(w)) {
        if (semValor(v))
            dt->setDateTime(dt->minimumDateTime());
        else if (v.typeId() == QMetaType::QDate)
            dt->setDate(v.toDate());
        else
            dt->setDateTime(v.toDateTime());
    }
}

// Text fields take the text as it stands, so an empty one stays an empty string; for other types
// blanks mean null. Types other than floats go on as text, without being checked here.
QVariant FieldLink::textValue(const QString& text) const
{
    Field* f = field();
    if (!f || isTextType(f->dataType()))
        return text;
    if (text.trimmed().isEmpty())
        return {};
    if (f->dataType() == FieldType::Float || f->dataType() == FieldType::Double) {
        // The dataset reads floats in C form; the user types them in the locale's.
        bool ok = false;
        // With pt_BR as the default locale, "1.234,5" is read as 1234.5.
        const double d = QLocale().toDouble(text.trimmed(), &ok);
        if (!ok)
            throw ErroConversao(("'" + text + "' não é um valor de ponto flutuante válido").toStdString());
        return d;
    }
    return text;
}

QVariant FieldLink::editorValue() const
{
    if (getter_)
        return getter_();
    QWidget* w = editor_;
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return textValue(e->text());
    if (auto* p = qobject_cast<QPlainTextEdit*>(w))
        return textValue(textoComoGuardado(*p->document(), memoOriginal_));
    if (auto* t = qobject_cast<QTextEdit*>(w))
        return textValue(textoComoGuardado(*t->document(), memoOriginal_));
    if (auto* c = qobject_cast<QCheckBox*>(w)) {
        // The box has no null state: once changed and left unticked it gives the unchecked value,
        // or false when none was set.
        if (c->isChecked())
            return checkedValue_.isValid() ? checkedValue_ : QVariant(true);
        return uncheckedValue_.isValid() ? uncheckedValue_ : QVariant(false);
    }
    if (auto* b = qobject_cast<QComboBox*>(w)) {
        if (comboMode_ == ComboMode::Index)
            return b->currentIndex() < 0 ? QVariant() : QVariant(b->currentIndex());
        return textValue(b->currentText());
    }
    if (auto* s = qobject_cast<QSpinBox*>(w))
        return showsNull(s, s->value() == s->minimum()) ? QVariant() : QVariant(qlonglong(s->value()));
    if (auto* d = qobject_cast<QDoubleSpinBox*>(w))
        return showsNull(d, d->value() == d->minimum()) ? QVariant() : QVariant(d->value());
    if (auto* dt = qobject_cast<QDateTimeEdit*>(w)) {
        if (showsNull(dt, dt->dateTime() == dt->minimumDateTime()))
            return {};
        // An editor that displays no time sections gives a plain QDate, so its hidden time does
        // not reach the field.
        const bool dateOnly = !(dt->displayedSections() & QDateTimeEdit::TimeSections_Mask);
        return dateOnly ? QVariant(dt->date()) : QVariant(dt->dateTime());
    }
    return {};
}

bool FieldLink::startEdit()
{
    if (isEditing(ds_))
        return true;
    if (!autoEdit_)
        return false;
    // edit() makes the dataset signal its new state. Without the flag the link would refresh at
    // that moment and wipe out the character just typed.
    ownWrite_ = true;
    try {
        ds_->edit();
    } catch (const std::exception& e) {
        ownWrite_ = false;
        lastError_ = QString::fromUtf8(e.what());
        return false;
    }
    ownWrite_ = false;
    // Asked again, because edit() returning without an exception is not taken as proof of the edit
    // state.
    return isEditing(ds_);
}

void FieldLink::editorChanged()
{
    if (loading_ || !editor_ || !field())
        return;
    if (!startEdit()) {
        refresh(); // the dataset cannot be edited: the editor keeps the field's value
        return;
    }
    // Set only once the dataset is in edit state, so a refused change never becomes a pending one.
    modified_ = true;
}

void FieldLink::updateRecord()
{
    if (!modified_ || !editor_)
        return;
    Field* f = field();
    if (!f) {
        modified_ = false;
        return;
    }
    // May throw, for example on a malformed number. Nothing has been changed by then and modified_
    // is still set, so the user's text remains.
    const QVariant v = editorValue();
    if (f->holds(v)) {
        // Retyped as it was: the field stays unassigned, so the row's
        // update and its audit entry leave it out.
        refresh();
        return;
    }
    // Assigning the value makes the dataset report the change, which would refresh the editor in
    // the middle of the write.
    ownWrite_ = true;
    try {
        if (!isEditing(ds_))
            ds_->edit();
        f->setValue(v);
    } catch (...) {
        // Lowered before rethrowing, or the link would ignore the dataset's signals from then on.
        // modified_ stays set, so the write can be tried again.
        ownWrite_ = false;
        throw;
    }
    ownWrite_ = false;
    refresh(); // the value as the field keeps it
}

// Serves the event filter, since Qt does not support exceptions passing out of event handlers. A
// std::exception becomes lastError_ and the writeRefused signal, and the pending value stays in
// the editor.
void FieldLink::commitQuietly()
{
    try {
        updateRecord();
    } catch (const std::exception& e) {
        lastError_ = QString::fromUtf8(e.what());
        emit writeRefused(lastError_);
    }
}

// Esc works in steps: the first press drops the pending text, the next cancels the dataset's edit,
// and with neither left the key goes on to the widget. True means the key has been used up.
bool FieldLink::handleKey(int key)
{
    if (key == Qt::Key_Escape) {
        if (modified_) {
            reset();
            return true;
        }
        if (isEditing(ds_)) {
            ds_->cancel();
            return true;
        }
        return false;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !isMultiLine(editor_))
        commitQuietly(); // the key goes on (a form may move to the next control)
    return false;
}

// The same filter serves the editor and its inner line edits. If both report losing the focus, the
// second commit finds modified_ cleared by a successful first one and does nothing. Focus events
// are passed on, because the widget needs them for its own state.
bool FieldLink::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        if (handleKey(static_cast<QKeyEvent*>(event)->key()))
            return true;
    } else if (event->type() == QEvent::FocusOut) {
        const Qt::FocusReason why = static_cast<QFocusEvent*>(event)->reason();
        // A menu or another window taking focus is not leaving the editor.
        if (why != Qt::PopupFocusReason && why != Qt::ActiveWindowFocusReason)
            commitQuietly();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace orvo
