/*
 * Presents a dataset as a Qt table: the model keeps only the field indexes of the visible fields
 * and reads each cell from the dataset when asked. Dataset signals drive the refreshes: a reset
 * rebuilds the columns, while row and field changes become dataChanged ranges. Edits take the
 * opposite path, moving the dataset's cursor to the row and writing through the field. The helpers
 * at the top turn values into text, in one form for display and another for editing.
 */
#include "toolkit/DataSetModel.h"

#include <QDateTime>
#include <algorithm>

namespace orvo {

namespace {

bool isNull(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

// Exact: NUMERIC never goes through double.
QString decimalText(const fbx::Decimal& d, int scale, const QLocale& locale, bool grouped)
{
    // The integer and fractional parts are split with integer arithmetic. With two digits, a
    // stored 1234505 gives 12345 and 5, the 5 is padded to "05", and a grouped pt_BR text reads
    // "12.345,05".
    fbx::Decimal r = d;
    try {
        r = d.rescaled(-scale);
    } catch (const fbx::UsageError&) {
        // keeps the value's own scale when the field's would overflow
    }
    const int digits = std::max(0, -r.scale);
    const bool negative = r.value < 0;
    // Negating in unsigned arithmetic also holds for the smallest 64-bit value, whose positive
    // counterpart does not fit a signed integer.
    const quint64 mag = negative ? quint64(0) - quint64(r.value) : quint64(r.value);
    quint64 unit = 1;
    for (int i = 0; i < digits; ++i)
        unit *= 10;
    QString s = grouped ? locale.toString(qulonglong(mag / unit)) : QString::number(mag / unit);
    if (digits > 0)
        s += locale.decimalPoint() + QString::number(mag % unit).rightJustified(digits, QLatin1Char('0'));
    return negative ? locale.negativeSign() + s : s;
}

QString floatText(double d, int scale, const QLocale& locale)
{
    // Without a declared scale, 15 significant digits hide binary rounding noise: 0.1 + 0.2 shows
    // as 0.3.
    return scale > 0 ? locale.toString(d, 'f', scale) : locale.toString(d, 'g', 15);
}

QLocale ungrouped(QLocale locale)
{
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale;
}

QString fieldText(const FieldDef& def, const QVariant& v, const QLocale& locale, bool forEdit)
{
    // The order of the tests matters: null comes first, then the Decimal value type, then the
    // field's declared type, and only then the type the variant happens to hold.
    if (isNull(v))
        return {};
    if (v.userType() == qMetaTypeId<fbx::Decimal>()) {
        const fbx::Decimal d = v.value<fbx::Decimal>();
        // A positive scale declared on a Numeric field wins; otherwise the value's own scale sets
        // the digits, so a value scale of -3 shows three decimals.
        const int scale = def.type == FieldType::Numeric && def.scale > 0 ? def.scale : std::max(0, -d.scale);
        return decimalText(d, scale, locale, !forEdit);
    }
    switch (def.type) {
    case FieldType::Memo: return forEdit ? v.toString() : QStringLiteral("(MEMO)");
    case FieldType::Blob: return QStringLiteral("(BLOB)");
    case FieldType::Float:
    case FieldType::Double: return floatText(v.toDouble(), def.scale, forEdit ? ungrouped(locale) : locale);
    case FieldType::SmallInt:
    case FieldType::Integer:
    // Integers are not grouped in either form, unlike decimals and floating values on display.
    case FieldType::BigInt: return QString::number(v.toLongLong());
    default: break;
    }
    switch (v.typeId()) {
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QDateTime: {
        // As the platform shows a moment: the time is left out at exactly midnight.
        const QDateTime dt = v.toDateTime();
        return dt.time() == QTime(0, 0) ? dt.date().toString(QStringLiteral("dd/MM/yyyy"))
                                        : dt.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    }
    case QMetaType::QTime: return v.toTime().toString(QStringLiteral("hh:mm:ss"));
    // Reached when a double arrives in a field whose declared type is not one of the cases above,
    // such as a calculated value in a Numeric field.
    case QMetaType::Double: return floatText(v.toDouble(), def.scale, forEdit ? ungrouped(locale) : locale);
    case QMetaType::QByteArray: return QStringLiteral("(BLOB)");
    default: return v.toString();
    }
}

} // namespace

bool isNumericType(FieldType t)
{
    switch (t) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::BigInt:
    case FieldType::Numeric:
    case FieldType::Float:
    case FieldType::Double: return true;
    default: return false;
    }
}

QString fieldDisplayText(const FieldDef& def, const QVariant& v, const QLocale& locale)
{
    return fieldText(def, v, locale, false);
}

QString fieldEditText(const FieldDef& def, const QVariant& v, const QLocale& locale)
{
    return fieldText(def, v, locale, true);
}

DataSetModel::DataSetModel(DataSet* dataSet, QObject* parent) : QAbstractTableModel(parent)
{
    setDataSet(dataSet);
}

void DataSetModel::setDataSet(DataSet* dataSet)
{
    // The dataset and the column list change inside one reset, so views do not see indexes that
    // belong to the previous dataset.
    beginResetModel();
    if (ds_)
        disconnect(ds_, nullptr, this, nullptr);
    ds_ = dataSet;
    connectDataSet();
    rebuildColumns();
    endResetModel();
}

void DataSetModel::connectDataSet()
{
    if (!ds_)
        return;
    connect(ds_, &DataSet::dataReset, this, &DataSetModel::onDataReset);
    connect(ds_, &DataSet::rowChanged, this, &DataSetModel::onRowChanged);
    connect(ds_, &DataSet::fieldChanged, this, &DataSetModel::onFieldChanged);
    connect(ds_, &DataSet::currentChanged, this, &DataSetModel::currentRowChanged);
    // Qt clears QPointers before it emits destroyed, so ds_ is already null here and setDataSet
    // skips the disconnect; what remains is dropping the columns and resetting the views.
    connect(ds_, &QObject::destroyed, this, [this] { setDataSet(nullptr); });
}

void DataSetModel::refreshColumns()
{
    beginResetModel();
    rebuildColumns();
    endResetModel();
}

void DataSetModel::rebuildColumns()
{
    // columns_ maps a model column to a field index: with fields 0, 1, 2 and field 1 hidden it
    // holds {0, 2}, so column 1 is field 2. Call this only inside a model reset, since the column
    // count may change.
    columns_.clear();
    if (!ds_ || !ds_->active())
        return;
    for (int i = 0; i < ds_->fieldCount(); ++i)
        if (ds_->field(i).visible)
            columns_.push_back(i);
}

void DataSetModel::onDataReset()
{
    // The hook has to run before the columns are taken, because it may change the visible flags.
    // It is skipped when the dataset is not active, and the refresh then leaves no columns.
    if (preparaCampos && ds_->active())
        preparaCampos(*ds_);
    refreshColumns();
}

void DataSetModel::onRowChanged(int row)
{
    if (row >= 0 && row < rowCount() && !columns_.empty())
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void DataSetModel::onFieldChanged(Field* field)
{
    // The signal carries no row, so the change is taken to belong to the cursor's row.
    const int row = currentRow();
    if (!field || row < 0 || row >= rowCount())
        return;
    // Calculated fields follow every write of the row.
    const bool calculated = std::any_of(columns_.begin(), columns_.end(), [this](int i) {
        return ds_->field(i).kind() == FieldKind::Calculated;
    });
    // With a calculated column shown, the whole row is refreshed even if the written field itself
    // is hidden; without one, a hidden field gives -1 and nothing is emitted.
    const int col = columnOf(field->fieldName());
    if (calculated)
        onRowChanged(row);
    else if (col >= 0)
        emit dataChanged(index(row, col), index(row, col));
}

Field* DataSetModel::fieldAt(int column) const
{
    if (!ds_ || !ds_->active() || column < 0 || column >= int(columns_.size()))
        return nullptr;
    return &ds_->field(columns_[size_t(column)]);
}

int DataSetModel::columnOf(const QString& fieldName) const
{
    for (size_t c = 0; c < columns_.size(); ++c)
        if (ds_->field(columns_[c]).fieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return int(c);
    return -1;
}

int DataSetModel::rowCount(const QModelIndex& parent) const
{
    // Table cells have no children, so a valid parent has no rows; views rely on this to tell a
    // table from a tree.
    if (parent.isValid() || !ds_ || !ds_->active())
        return 0;
    return ds_->recordCount();
}

int DataSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const
{
    Field* f = fieldAt(index.column());
    if (!f || index.row() < 0 || index.row() >= rowCount())
        return {};
    const FieldType t = f->dataType();
    switch (role) {
    case Qt::DisplayRole: {
        // Booleans show as a check box through CheckStateRole, so their text stays empty. A null
        // boolean appears unticked.
        if (t == FieldType::Boolean)
            return {};
        return fieldDisplayText(f->def(), ds_->valueAt(index.row(), f->index()));
    }
    // This is the raw value, not formatted text; fieldEditText is the text form for editors.
    case Qt::EditRole: return ds_->valueAt(index.row(), f->index());
    case Qt::CheckStateRole:
        if (t != FieldType::Boolean)
            return {};
        return ds_->valueAt(index.row(), f->index()).toBool() ? Qt::Checked : Qt::Unchecked;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignVCenter | (isNumericType(t) ? Qt::AlignRight : Qt::AlignLeft));
    default: return {};
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        if (Field* f = fieldAt(section))
            return f->label();
        return {};
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool DataSetModel::editable(const Field& f) const
{
    // Both the dataset and the field can forbid writing, and calculated and blob-type fields are
    // refused regardless. flags and writeCell share this test, so what a view offers matches what
    // a write accepts.
    return !ds_->readOnly && !f.readOnly && f.kind() == FieldKind::Data && !isBlobType(f.dataType());
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const
{
    Field* f = fieldAt(index.column());
    if (!f)
        return Qt::NoItemFlags;
    Qt::ItemFlags fl = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (editable(*f))
        fl |= f->dataType() == FieldType::Boolean ? Qt::ItemIsUserCheckable | Qt::ItemIsEditable : Qt::ItemIsEditable;
    return fl;
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    Field* f = fieldAt(index.column());
    if (!f || index.row() < 0 || index.row() >= rowCount())
        return false;
    // A click on a boolean's check box arrives with CheckStateRole and a Qt::CheckState, which is
    // turned into a plain bool here.
    if (role == Qt::CheckStateRole && f->dataType() == FieldType::Boolean)
        return writeCell(index.row(), *f, value.toInt() == Qt::Checked);
    if (role != Qt::EditRole)
        return false;
    return writeCell(index.row(), *f, value);
}

bool DataSetModel::writeCell(int row, Field& f, const QVariant& value)
{
    if (!editable(f)) {
        lastError_ = QStringLiteral("Field '%1' cannot be modified").arg(f.label());
        return false;
    }
    const QString name = f.fieldName(); // fields may be rebuilt by the moves below
    try {
        // Model rows count from 0 and record numbers from 1, so row 0 is record 1. The move is
        // skipped when the cursor is already there, which keeps an edit in progress on that row
        // undisturbed.
        if (ds_->currentRow() != row)
            ds_->setRecNo(row + 1);
        ds_->edit();
        // The field is looked up again by name after the move. No post is made here, so the caller
        // or a later cursor operation decides when the row is saved.
        ds_->fieldByName(name).setValue(value);
    } catch (const std::exception& e) {
        // A false return does not mean the cursor stayed put: the move may have succeeded before
        // edit or setValue threw.
        lastError_ = QString::fromUtf8(e.what());
        return false;
    }
    lastError_.clear();
    return true;
}

bool DataSetModel::sortByColumn(int column, Qt::SortOrder order)
{
    Field* f = fieldAt(column);
    if (!f || isBlobType(f->dataType()) || f->kind() != FieldKind::Data)
        return false;
    const QString name = f->fieldName();
    try {
        // The name is copied out first, so nothing here depends on the Field object once the
        // dataset starts reordering.
        ds_->setIndexFieldNames(name);
        ds_->setDescending(order == Qt::DescendingOrder);
    } catch (const std::exception& e) {
        lastError_ = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

} // namespace orvo
