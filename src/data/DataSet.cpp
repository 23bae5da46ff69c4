/*
 * Holds rows in memory as an editable table with a cursor, sorting, filtering and a log of
 * changes. The rows live in a RowStore that several datasets may share as views; each view has its
 * own order_, a list of store indexes, and cur_, a position in that list. Field reads and writes
 * go through currentRecord, which prefers the edit buffer editing_ to the stored row. post copies
 * the buffer into the store and keeps the original values, which DeltaRow offers when changes are
 * applied. Code that shifts stored rows calls anchorViews before and notifyViews after, so that
 * each view finds its current row again.
 */
#include "data/DataSet.h"

#include "data/DataSetInterno.h"

#include "db/cp1252.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace orvo {

// ---------------------------------------------------------------- values

FieldType fieldTypeOf(const fbx::Column& c)
{
    // Character columns that hold raw bytes count as Blob, so they are not decoded as text. Of the
    // real blobs, subtype 1 is text and becomes Memo.
    switch (c.type) {
    case fbx::Type::SmallInt: return FieldType::SmallInt;
    case fbx::Type::Integer: return FieldType::Integer;
    case fbx::Type::BigInt: return FieldType::BigInt;
    case fbx::Type::Numeric: return FieldType::Numeric;
    case fbx::Type::Float: return FieldType::Float;
    case fbx::Type::Double: return FieldType::Double;
    case fbx::Type::Date: return FieldType::Date;
    case fbx::Type::Time: return FieldType::Time;
    case fbx::Type::Timestamp: return FieldType::Timestamp;
    case fbx::Type::Char:
    case fbx::Type::VarChar: return c.isBinary() ? FieldType::Blob : FieldType::String;
    case fbx::Type::Boolean: return FieldType::Boolean;
    case fbx::Type::Blob: return c.subType == 1 ? FieldType::Memo : FieldType::Blob;
    case fbx::Type::Unknown: break;
    }
    return FieldType::Unknown;
}

bool isBlobType(FieldType t)
{
    return t == FieldType::Memo || t == FieldType::Blob;
}

// Decimals travel as fbx::Decimal inside the variant, so no digits are lost to a double. A bare
// BlobId is not the blob's content and gives an invalid variant.
QVariant toVariant(const fbx::Value& v)
{
    struct Visitor {
        QVariant operator()(std::monostate) const { return {}; }
        QVariant operator()(bool b) const { return b; }
        QVariant operator()(int64_t i) const { return qlonglong(i); }
        QVariant operator()(const fbx::Decimal& d) const { return QVariant::fromValue(d); }
        QVariant operator()(double d) const { return d; }
        QVariant operator()(const fbx::Date& d) const { return QDate(d.year, d.month, d.day); }
        // The fraction counts ten-thousandths of a second: 1234 becomes 123 ms. fbxTime multiplies
        // by 10 on the way back and gives 1230, so the last digit does not survive a round trip.
        QVariant operator()(const fbx::Time& t) const { return QTime(t.hour, t.minute, t.second, t.fraction / 10); }
        QVariant operator()(const fbx::Timestamp& t) const
        {
            return QDateTime(QDate(t.date.year, t.date.month, t.date.day),
                             QTime(t.time.hour, t.time.minute, t.time.second, t.time.fraction / 10));
        }
        QVariant operator()(const std::string& s) const { return QString::fromStdString(s); }
        QVariant operator()(const fbx::Bytes& b) const { return QByteArray::fromStdString(b.data); }
        QVariant operator()(const fbx::BlobId&) const { return {}; }
    };
    return std::visit(Visitor{}, v.storage());
}

namespace {

fbx::Date fbxDate(const QDate& d)
{
    return {d.year(), d.month(), d.day()};
}

fbx::Time fbxTime(const QTime& t)
{
    return {t.hour(), t.minute(), t.second(), t.msec() * 10};
}

std::string storableText(const QString& s)
{
    // The converted bytes are dropped and the value stays UTF-8; the conversion is called for the
    // exception it throws.
    std::string utf8 = s.toStdString();
    (void)cp1252::fromUtf8(utf8); // refuses what the database cannot keep
    return utf8;
}

} // namespace

// An invalid variant becomes null, while an empty string goes out as an empty text. Types without
// a case of their own are sent as text.
fbx::Value toFbx(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return {};
    // The type id of Decimal is known only at run time, so it cannot be a case label and is tested
    // before the switch.
    if (v.userType() == qMetaTypeId<fbx::Decimal>())
        return v.value<fbx::Decimal>();
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long: return int64_t(v.toLongLong());
    case QMetaType::ULongLong: return int64_t(v.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float: return v.toDouble();
    case QMetaType::QDate: return fbxDate(v.toDate());
    case QMetaType::QTime: return fbxTime(v.toTime());
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return fbx::Timestamp{fbxDate(dt.date()), fbxTime(dt.time())};
    }
    case QMetaType::QByteArray: return fbx::Bytes{v.toByteArray().toStdString()};
    default: return storableText(v.toString());
    }
}

namespace {

DataSetError notFound(const QString& name)
{
    return DataSetError(("Field '" + name + "' not found").toStdString());
}

// scale counts the digits after the point, while Decimal uses a negative exponent: scale 2 is
// passed as -2, and the integer 5 becomes 5.00.
fbx::Decimal decimalFrom(const QVariant& v, int scale)
{
    if (v.userType() == qMetaTypeId<fbx::Decimal>())
        return v.value<fbx::Decimal>().rescaled(-scale);
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return fbx::Decimal::fromDouble(v.toDouble(), -scale); // rounded as the engine rounds
    case QMetaType::QString: {
        QString t = v.toString().trimmed();
        // "1.234,56" loses its dot and becomes 1234.56. Without a comma the dot is the decimal
        // point, so "1.234" is read as 1.234.
        if (t.contains(QLatin1Char(','))) // pt_BR text: "1.234,56"
            t = t.remove(QLatin1Char('.')).replace(QLatin1Char(','), QLatin1Char('.'));
        try {
            return fbx::Decimal::parse(t.toStdString()).rescaled(-scale);
        } catch (const fbx::UsageError&) {
            throw ErroConversao(("'" + v.toString() + "' não é um valor de ponto flutuante válido").toStdString());
        }
    }
    default: return fbx::Decimal{int64_t(v.toLongLong()), 0}.rescaled(-scale);
    }
}

// Text has to be a whole number: "12,5" and an empty text both throw. Field::setAsString therefore
// turns an empty text into null before it gets here.
qlonglong integerFrom(const QVariant& v)
{
    if (v.userType() == qMetaTypeId<fbx::Decimal>())
        return fbx::Value(v.value<fbx::Decimal>()).toInt64();
    bool ok = false;
    const qlonglong n = v.typeId() == QMetaType::QString ? v.toString().trimmed().toLongLong(&ok) : v.toLongLong(&ok);
    if (!ok && v.typeId() != QMetaType::Bool)
        throw ErroConversao(("'" + v.toString() + "' não é um valor inteiro válido").toStdString());
    return v.typeId() == QMetaType::Bool ? (v.toBool() ? 1 : 0) : n;
}

QDate dateFrom(const QVariant& v)
{
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().date();
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        // The formats are tried in this order and the first valid date wins. "31/02/2024" is valid
        // in none of them and throws.
        for (const char* f : {"dd/MM/yyyy", "yyyy-MM-dd", "dd/MM/yy"}) {
            const QDate d = QDate::fromString(s, QString::fromLatin1(f));
            if (d.isValid())
                return d;
        }
        throw ErroConversao(("'" + s + "' não é uma data válida").toStdString());
    }
    return v.toDate();
}

double doubleFrom(const QVariant& v)
{
    if (v.userType() == qMetaTypeId<fbx::Decimal>())
        return fbx::Value(v.value<fbx::Decimal>()).toDouble();
    bool ok = false;
    double d = 0;
    if (v.typeId() == QMetaType::QString) {
        QString t = v.toString().trimmed();
        if (t.contains(QLatin1Char(','))) // pt_BR text: "1.234,56"
            t = t.remove(QLatin1Char('.')).replace(QLatin1Char(','), QLatin1Char('.'));
        d = t.toDouble(&ok);
    } else {
        d = v.toDouble(&ok);
    }
    if (!ok)
        throw ErroConversao(("'" + v.toString() + "' não é um valor de ponto flutuante válido").toStdString());
    return d;
}

QTime timeFrom(const QVariant& v)
{
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().time();
    QTime t = v.toTime();
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        // The loop stops with t at the first format that fits; if none does, t is left invalid and
        // the test below throws.
        for (const char* f : {"hh:mm:ss", "hh:mm", "hh:mm:ss.zzz"})
            if ((t = QTime::fromString(s, QString::fromLatin1(f))).isValid())
                break;
    }
    if (!t.isValid())
        throw ErroConversao(("'" + v.toString() + "' não é uma hora válida").toStdString());
    return t;
}

} // namespace

namespace interno {

// Brings a value to its column's own type before it is stored or compared: the text "12" becomes
// the integer 12 in an Integer column. Null stays null for each type, and a value that does not
// convert throws.
fbx::Value coerce(const FieldDef& def, const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return {};
    switch (def.type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::BigInt: return int64_t(integerFrom(v));
    case FieldType::Numeric: return decimalFrom(v, def.scale);
    case FieldType::Float:
    case FieldType::Double: return doubleFrom(v);
    case FieldType::Date: return fbxDate(dateFrom(v));
    case FieldType::Time: return fbxTime(timeFrom(v));
    case FieldType::Timestamp: {
        // A plain date in a timestamp column gets midnight as its time.
        const QDateTime dt = v.typeId() == QMetaType::QDate ? QDateTime(v.toDate(), QTime(0, 0)) : v.toDateTime();
        return fbx::Timestamp{fbxDate(dt.date()), fbxTime(dt.time())};
    }
    case FieldType::Boolean: return v.toBool();
    case FieldType::Blob: return fbx::Bytes{v.toByteArray().toStdString()};
    case FieldType::String:
    case FieldType::Memo:
    case FieldType::Unknown: break;
    }
    return storableText(v.toString());
}

// Returns a negative, zero or positive number. Two nulls are equal and a null sorts before any
// value, which locate() and the sort both rely on.
int compareValues(const fbx::Value& a, const fbx::Value& b, bool caseInsensitive)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    if (a.is<std::string>() && b.is<std::string>()) {
        const QString x = QString::fromStdString(a.as<std::string>());
        const QString y = QString::fromStdString(b.as<std::string>());
        return x.compare(y, caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
    }
    // As soon as one side is a Decimal or a double, both are compared as doubles, so 1.50 with two
    // decimals equals 1.5.
    if (a.is<fbx::Decimal>() || b.is<fbx::Decimal>() || a.is<double>() || b.is<double>()) {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.is<int64_t>() && b.is<int64_t>())
        return a.as<int64_t>() < b.as<int64_t>() ? -1 : (a.as<int64_t>() > b.as<int64_t>() ? 1 : 0);
    const QVariant x = toVariant(a), y = toVariant(b);
    const auto c = QVariant::compare(x, y);
    // Values that QVariant cannot put in order count as equal.
    return c == QPartialOrdering::Less ? -1 : (c == QPartialOrdering::Greater ? 1 : 0);
}

// A cell kept as a shared byte array is read without going through an fbx::Value; the flag tells a
// document from UTF-8 text.
QVariant variantAt(const PackedRow& row, size_t i)
{
    bool binary = false;
    if (const QByteArray* shared = row.sharedAt(i, &binary))
        return binary ? QVariant(*shared) : QVariant(QString::fromUtf8(*shared));
    return toVariant(row.at(i));
}

void writeValue(PackedRow& row, size_t i, const FieldDef& def, const QVariant& v)
{
    if (def.type == FieldType::Blob && v.typeId() == QMetaType::QByteArray)
        row.setShared(i, v.toByteArray()); // a document is kept without a copy
    else
        row.set(i, coerce(def, v));
}

// The text form shown to the user. Dates are written dd/MM/yyyy, which is also the first format
// dateFrom tries when it reads one back.
QString textOf(const QVariant& v)
{
    if (v.userType() == qMetaTypeId<fbx::Decimal>())
        return QString::fromStdString(v.value<fbx::Decimal>().toString());
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return v.toString();
}

} // namespace interno

using interno::coerce;
using interno::compareValues;

namespace {
GeradorAleatorio g_aleatorio;
ModoDesign g_modoDesign;
} // namespace

quint32 aleatorio32();

// ---------------------------------------------------------------- fields

Field::Field(DataSet* owner, FieldDef def, int index) : owner_(owner), def_(std::move(def)), index_(index)
{
    // A copy, so a caller can change required on the field without touching the column's
    // definition. checkRequired looks at this one.
    required = def_.required;
}

QVariant Field::value() const
{
    const RowRecord* r = owner_->currentRecord();
    return r ? owner_->readField(*r, index_) : QVariant();
}

void Field::setValue(const QVariant& v)
{
    owner_->writeField(index_, v);
}

bool Field::isNull() const
{
    const QVariant v = value();
    return !v.isValid() || v.isNull();
}

// A calculated field and a row not yet in the database have no earlier value, so both give null.
QVariant Field::oldValue() const
{
    const RowRecord* r = owner_->currentRecord();
    if (!r || def_.kind != FieldKind::Data || r->status == UpdateStatus::Inserted)
        return {};
    const auto& src = r->original.empty() ? r->values : r->original;
    return interno::variantAt(src, size_t(index_));
}

// Both sides are brought to the column's type first, so the text "12" matches a stored 12. A value
// that cannot be converted is simply not held.
bool Field::holds(const QVariant& v) const
{
    try {
        return interno::compareValues(interno::coerce(def_, value()), interno::coerce(def_, v)) == 0;
    } catch (const std::exception&) {
        return false;
    }
}

QString Field::asString() const
{
    return interno::textOf(value());
}

void Field::setAsString(const QString& s)
{
    // In a column that is not text an empty string means null, because the conversions reject it.
    // Text columns keep the empty string, distinct from null.
    setValue(s.isEmpty() && def_.type != FieldType::String && def_.type != FieldType::Memo ? QVariant() : QVariant(s));
}

qlonglong Field::asLargeInt() const
{
    const QVariant v = value();
    return v.isValid() ? integerFrom(v) : 0;
}

// Unlike asLargeInt, this does not throw: null and text that is no number give 0.
double Field::asFloat() const
{
    const QVariant v = value();
    if (v.userType() == qMetaTypeId<fbx::Decimal>())
        return fbx::Value(v.value<fbx::Decimal>()).toDouble();
    return v.toDouble();
}

fbx::Decimal Field::asDecimal() const
{
    const QVariant v = value();
    // A Numeric field keeps its own scale; other types are brought to four decimals, so the double
    // 1.23456 gives 1.2346.
    return v.isValid() ? decimalFrom(v, def_.type == FieldType::Numeric ? def_.scale : 4) : fbx::Decimal{};
}

bool Field::asBoolean() const
{
    return value().toBool();
}

QDate Field::asDate() const
{
    const QVariant v = value();
    return v.isValid() ? dateFrom(v) : QDate();
}

QDateTime Field::asDateTime() const
{
    const QVariant v = value();
    return v.typeId() == QMetaType::QDate ? QDateTime(v.toDate(), QTime(0, 0)) : v.toDateTime();
}

QByteArray Field::asBytes() const
{
    const QVariant v = value();
    return v.typeId() == QMetaType::QString ? v.toString().toUtf8() : v.toByteArray();
}

// ---------------------------------------------------------------- params

Param* Params::findParam(const QString& name)
{
    for (auto& p : params_)
        if (p->name().compare(name, Qt::CaseInsensitive) == 0)
            return p.get();
    return nullptr;
}

Param& Params::paramByName(const QString& name)
{
    if (Param* p = findParam(name))
        return *p;
    throw DataSetError(("Parameter '" + name + "' not found").toStdString());
}

// Adding an existing name returns the parameter already there, value included. Each Param is
// allocated by itself, so references stay valid while the list grows.
Param& Params::add(const QString& name)
{
    if (Param* p = findParam(name))
        return *p;
    params_.push_back(std::make_unique<Param>(name.toUpper()));
    return *params_.back();
}

// ---------------------------------------------------------------- delta

fbx::Transaction& DeltaRow::transaction() const
{
    if (!tx_)
        throw DataSetError("The row is not being applied");
    return *tx_;
}

int DeltaRow::fieldCount() const
{
    return int(ds_.store().defs.size());
}

int DeltaRow::indexOf(const QString& name) const
{
    const auto& defs = ds_.store().defs;
    for (size_t i = 0; i < defs.size(); ++i)
        if (defs[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

int DeltaRow::indexOfOrThrow(const QString& name) const
{
    const int i = indexOf(name);
    if (i < 0)
        throw notFound(name);
    return i;
}

const FieldDef& DeltaRow::def(int i) const
{
    return ds_.store().defs.at(size_t(i));
}

// Refers to the dataset's own field, so a change made here lasts beyond this row.
ProviderFlags& DeltaRow::flags(int i)
{
    return ds_.field(i).providerFlags;
}

QVariant DeltaRow::oldValue(int i) const
{
    if (row_.status == UpdateStatus::Inserted)
        return {};
    // original is filled at the first posted change or the delete; while it is empty, values still
    // holds what was loaded.
    const auto& src = row_.original.empty() ? row_.values : row_.original;
    return interno::variantAt(src, size_t(i));
}

bool DeltaRow::isAssigned(int i) const
{
    // A row being deleted has no new values, even if it was modified before.
    if (kind_ == UpdateKind::Delete)
        return false;
    return row_.assigned.at(size_t(i));
}

QVariant DeltaRow::newValue(int i) const
{
    return isAssigned(i) ? interno::variantAt(row_.values, size_t(i)) : QVariant();
}

QVariant DeltaRow::currentValue(int i) const
{
    return interno::variantAt(row_.values, size_t(i));
}

// The value is converted like a field write and marked as assigned, so newValue returns it from
// then on.
void DeltaRow::setNewValue(int i, const QVariant& v)
{
    if (row_.assigned.empty())
        row_.assigned.assign(row_.values.size(), false);
    interno::writeValue(row_.values, size_t(i), def(i), v);
    row_.assigned.set(size_t(i), true);
}

// ---------------------------------------------------------------- dataset

DataSet::DataSet(QObject* parent) : QObject(parent) {}

DataSet::~DataSet()
{
    detachStore();
}

// s is held by value, so detaching from the old store cannot free the one about to be attached.
void DataSet::attachStore(std::shared_ptr<RowStore> s)
{
    detachStore();
    store_ = std::move(s);
    store_->views.push_back(this);
}

// Takes this dataset off the store's list of views, so later notifications do not reach it. The
// store itself lives on while another view or keptRows_ holds it.
void DataSet::detachStore()
{
    if (!store_)
        return;
    auto& v = store_->views;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    store_.reset();
}

const std::vector<FieldDef>& DataSet::fieldDefs() const
{
    static const std::vector<FieldDef> none;
    return store_ ? store_->defs : none;
}

Field* DataSet::findField(const QString& name) const
{
    for (const auto& f : fields_)
        if (f->fieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

Field& DataSet::fieldByName(const QString& name) const
{
    if (Field* f = findField(name))
        return *f;
    throw notFound(name);
}

// Takes effect when the fields are next built, that is, on the next open; fields already built do
// not change.
void DataSet::addCalculatedField(const QString& name, FieldType type, int size)
{
    FieldDef d;
    d.name = name;
    d.type = type;
    d.size = size;
    d.kind = FieldKind::Calculated;
    calcDefs_.push_back(d);
}

// Data fields come first and calculated ones follow: with five columns and two calculated fields
// the indexes are 0 to 4 and 5 to 6. readField and writeField depend on this split. Field pointers
// obtained earlier are invalid afterwards.
void DataSet::buildFieldsFromDefs()
{
    fields_.clear();
    int i = 0;
    for (const FieldDef& d : store_->defs)
        fields_.push_back(std::make_unique<Field>(this, d, i++));
    for (const FieldDef& d : calcDefs_)
        fields_.push_back(std::make_unique<Field>(this, d, i++));
}

void DataSet::open()
{
    if (active())
        return;
    if (beforeOpen)
        beforeOpen(*this);
    doBeforeOpen();
    // An in-memory dataset closed earlier gets its rows back here. load() drops keptRows_, so rows
    // loaded during doBeforeOpen are not replaced by the old ones.
    if (keptRows_ && reopensKeptRows()) {
        attachStore(keptRows_);
        finishOpen(); // on failure the rows stay kept
        keptRows_.reset();
    }
}

void DataSet::load(std::vector<FieldDef> defs, std::vector<PackedRow> rows)
{
    auto s = std::make_shared<RowStore>();
    s->defs = std::move(defs);
    s->rows.reserve(rows.size());
    for (auto& values : rows) {
        auto r = std::make_shared<RowRecord>();
        r->values = std::move(values);
        s->rows.push_back(std::move(r));
    }
    inMemory_ = false;
    keptRows_.reset();
    attachStore(std::move(s));
    finishOpen();
}

// The rows are attached: fields, order and events of an open.
void DataSet::finishOpen()
{
    try {
        buildFieldsFromDefs();
        // Calculated before the order is built, because the filter may read calculated fields.
        if (!calcDefs_.empty())
            for (auto& r : store_->rows)
                calculate(*r);
        // The old cursor position means nothing in the new store, so rebuildOrder must not look
        // for a current row.
        cur_ = -1;
        rebuildOrder(OnFilterError::KeepOrder);
    } catch (...) {
        // A failing handler or filter leaves the dataset without fields, order and store, as if it
        // had not been opened.
        fields_.clear();
        order_.clear();
        detachStore();
        throw;
    }
    setState(DataSetState::Browse);
    moveTo(order_.empty() ? -1 : 0);
    doAfterOpen();
    emit dataReset();
    if (afterOpen)
        afterOpen(*this);
}

void DataSet::createDataSet(const std::vector<FieldDef>& defs)
{
    close();
    load(defs, {});
    // Set after load(), which resets the flag. It makes close() keep the rows for the next open.
    inMemory_ = true;
}

void DataSet::close()
{
    if (!active())
        return;
    if (beforeClose)
        beforeClose(*this);
    // An edit in progress is dropped here without being posted; a caller who wants it kept posts
    // first.
    editing_.reset();
    modified_ = false;
    fields_.clear();
    order_.clear();
    // Taken before detachStore, which would otherwise release the last reference to the rows.
    if (inMemory_)
        keptRows_ = store_;
    detachStore();
    cur_ = -1;
    eof_ = bof_ = true;
    setState(DataSetState::Inactive);
    emit dataReset();
    if (afterClose)
        afterClose(*this);
}

// Both datasets then work on the same rows, so a post or delete in one shows in the other, while
// order, cursor and filter stay separate. A closed source throws before this dataset is touched.
void DataSet::cloneCursor(DataSet& source)
{
    source.requireActive();
    close();
    inMemory_ = false;
    keptRows_.reset();
    attachStore(source.store_);
    calcDefs_ = source.calcDefs_;
    buildFieldsFromDefs();
    cur_ = -1;
    rebuildOrder(OnFilterError::ShowAll);
    setState(DataSetState::Browse);
    moveTo(order_.empty() ? -1 : 0);
    emit dataReset();
}

void DataSet::requireActive() const
{
    if (!active())
        throw DataSetError(("Cannot perform this operation on a closed dataset (" + name() + ")").toStdString());
}

void DataSet::setState(DataSetState s)
{
    if (state_ == s)
        return;
    state_ = s;
    emit stateChanged(s);
}

RowRecord* DataSet::currentRecord() const
{
    // The buffer comes first, so fields show an edit before it is posted. calculate and
    // visibleRows also use this to point the fields at another row for a moment.
    if (editing_)
        return editing_.get();
    if (cur_ < 0 || cur_ >= int(order_.size()))
        return nullptr;
    return store_->rows[size_t(order_[size_t(cur_)])].get();
}

QVariant DataSet::readField(const RowRecord& r, int index) const
{
    const int data = int(store_->defs.size());
    if (index < data)
        return interno::variantAt(r.values, size_t(index));
    const size_t c = size_t(index - data);
    // A row whose calculated values were not computed reads as null.
    return c < r.calc.size() ? r.calc[c] : QVariant();
}

void DataSet::writeField(int index, const QVariant& v)
{
    requireActive();
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
        throw DataSetError(("Dataset not in edit or insert mode (" + name() + ")").toStdString());
    RowRecord& r = *editing_;
    const int data = int(store_->defs.size());
    // A write to a calculated field does not set modified_, so it alone does not make the row
    // worth posting. It also does not run calculate again, so the handler can write here without
    // recursion.
    if (index >= data) {
        r.calc.resize(calcDefs_.size());
        r.calc.set(size_t(index - data), v);
    } else {
        interno::writeValue(r.values, size_t(index), store_->defs[size_t(index)], v);
        if (r.assigned.empty())
            r.assigned.assign(r.values.size(), false);
        // Marked even if the new value equals the old one: assigned records that a write took
        // place, not that something differs.
        r.assigned.set(size_t(index), true);
        modified_ = true;
        if (!calcDefs_.empty())
            calculate(r);
    }
    emit fieldChanged(fields_[size_t(index)].get());
}

void DataSet::calculate(RowRecord& r)
{
    if (calcDefs_.empty() || !onCalcFields)
        return;
    // Starts from nulls, so a field the handler does not fill is null instead of keeping an old
    // result.
    r.calc.assign(calcDefs_.size(), QVariant());
    // The handler reads and writes the fields of this row.
    auto saved = editing_;
    // The empty deleter is needed because r belongs to the store or to the caller; this pointer
    // must not free it.
    auto probe = std::shared_ptr<RowRecord>(&r, [](RowRecord*) {});
    editing_ = probe;
    const DataSetState s = state_;
    // state_ is set directly rather than with setState, so no stateChanged is emitted for each row
    // calculated.
    state_ = DataSetState::Edit; // calculated fields may be written
    try {
        onCalcFields(*this);
    } catch (...) {
        state_ = s;
        editing_ = saved;
        throw;
    }
    state_ = s;
    editing_ = saved;
}

// The first sort column that differs decides. Descending turns the result round for all the
// columns alike.
int DataSet::compareRows(const RowRecord& a, const RowRecord& b) const
{
    for (int c : indexCols_) {
        const int k = compareValues(a.values[size_t(c)], b.values[size_t(c)]);
        if (k != 0)
            return descending_ ? -k : k;
    }
    return 0;
}

std::vector<int> DataSet::visibleRows()
{
    std::vector<int> rows;
    rows.reserve(store_->rows.size());
    const bool filtering = filtered_ && filter;
    // The predicate reads the fields of each row through the edit buffer,
    // which is given back however it ends.
    auto saved = editing_;
    struct Restore {
        std::shared_ptr<RowRecord>& target;
        std::shared_ptr<RowRecord>& value;
        ~Restore() { target = std::move(value); }
    } restore{editing_, saved};
    for (size_t i = 0; i < store_->rows.size(); ++i) {
        const auto& r = store_->rows[i];
        // Deleted rows stay in the store so that the delete can be applied or undone, but no view
        // lists them.
        if (r->status == UpdateStatus::Deleted)
            continue;
        if (filtering) {
            editing_ = std::shared_ptr<RowRecord>(r.get(), [](RowRecord*) {});
            if (!filter(*this))
                continue;
        }
        rows.push_back(int(i));
    }
    // The sort is stable, so rows with equal keys keep the store's order.
    if (!indexCols_.empty())
        std::stable_sort(rows.begin(), rows.end(), [this](int a, int b) {
            return compareRows(*store_->rows[size_t(a)], *store_->rows[size_t(b)]) < 0;
        });
    return rows;
}

// KeepOrder: a filter that throws leaves order and cursor untouched (nothing
// in the store moved). ShowAll: the rows changed, so the old order means
// nothing; the filter is switched off before the error goes on.
void DataSet::rebuildOrder(OnFilterError onError)
{
    // The current row is remembered by address, not by position, so it can be found in the new
    // order. The anchor wins, because after an insert or erase the indexes in order_ may point at
    // other rows. The address is only compared, never followed.
    const RowRecord* current = anchor_ ? anchor_.get()
        : (cur_ >= 0 && cur_ < int(order_.size()) && size_t(order_[size_t(cur_)]) < store_->rows.size())
        ? store_->rows[size_t(order_[size_t(cur_)])].get()
        : nullptr;
    anchor_.reset();
    std::vector<int> rows;
    std::exception_ptr error;
    try {
        rows = visibleRows();
    } catch (...) {
        if (onError == OnFilterError::KeepOrder)
            throw;
        error = std::current_exception();
        filtered_ = false;
        rows = visibleRows();
    }
    order_ = std::move(rows);
    cur_ = -1;
    if (current)
        for (size_t i = 0; i < order_.size(); ++i)
            if (store_->rows[size_t(order_[i])].get() == current)
                cur_ = int(i);
    // The current row is gone or hidden by the filter, so the cursor falls back to the first
    // visible one.
    if (cur_ < 0 && !order_.empty())
        cur_ = 0;
    eof_ = bof_ = order_.empty();
    if (error)
        std::rethrow_exception(error);
}

// Must run before rows are inserted or erased. If a row is inserted at store index 2, the one at 4
// moves to 5 while each view's order_ still says 4; the anchor holds the record itself. An anchor
// not yet used up is kept.
void DataSet::anchorViews()
{
    for (DataSet* v : store_->views)
        if (!v->anchor_ && v->cur_ >= 0 && v->cur_ < int(v->order_.size()))
            v->anchor_ = store_->rows[size_t(v->order_[size_t(v->cur_)])];
}

void DataSet::notifyViews(DataSet* except)
{
    std::exception_ptr first;
    // Works on a copy, since a view's handlers may attach or detach datasets during the loop. An
    // exception does not stop it: each view is told, and the first error is thrown at the end.
    for (DataSet* v : std::vector<DataSet*>(store_->views)) {
        if (v == except)
            continue;
        try {
            v->storeChanged();
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

// Clears bof_ and eof_ unless there are no rows, so first, last, next and prior set their flag
// after calling it. The afterScroll handler has already run by then.
void DataSet::moveTo(int row)
{
    cur_ = row;
    eof_ = bof_ = order_.empty();
    emit currentChanged(cur_);
    if (afterScroll && active())
        afterScroll(*this);
}

// Moving off a row being edited posts it if something was written and cancels it if not. When that
// post throws, the move does not happen.
void DataSet::requireBrowse()
{
    requireActive();
    checkBrowseMode();
}

void DataSet::first()
{
    requireBrowse();
    moveTo(order_.empty() ? -1 : 0);
    bof_ = true;
}

void DataSet::last()
{
    requireBrowse();
    moveTo(int(order_.size()) - 1);
    eof_ = true;
}

// On the last row the cursor stays and eof_ is set. With three rows, a loop from first() until eof
// sees each one once and ends at the third next().
void DataSet::next()
{
    requireBrowse();
    if (cur_ + 1 < int(order_.size())) {
        moveTo(cur_ + 1);
        bof_ = false;
    } else {
        eof_ = true;
    }
}

void DataSet::prior()
{
    requireBrowse();
    if (cur_ > 0) {
        moveTo(cur_ - 1);
        eof_ = false;
    } else {
        bof_ = true;
    }
}

// n counts from 1. A number out of range leaves the cursor where it is, though a pending edit has
// already been posted or cancelled.
void DataSet::setRecNo(int n)
{
    requireBrowse();
    if (n >= 1 && n <= int(order_.size()))
        moveTo(n - 1);
}

bool DataSet::locate(const QStringList& fields, const QVariantList& values, LocateOptions o)
{
    requireBrowse();
    std::vector<int> cols;
    std::vector<fbx::Value> wanted;
    for (int k = 0; k < fields.size(); ++k) {
        const Field& f = fieldByName(fields[k]);
        cols.push_back(f.index());
        // Converted once to the column's type, so each row needs just a comparison. A field
        // without a value in the list is searched for as null.
        wanted.push_back(coerce(f.def(), k < values.size() ? values[k] : QVariant()));
    }
    for (size_t i = 0; i < order_.size(); ++i) {
        const RowRecord& r = *store_->rows[size_t(order_[i])];
        bool all = true;
        for (size_t k = 0; k < cols.size() && all; ++k) {
            const int col = cols[k];
            // Calculated fields lie beyond the stored values and compare as null.
            const fbx::Value have = col < int(r.values.size()) ? r.values[size_t(col)] : fbx::Value();
            // With partialKey, "SIL" finds "SILVA". Values that are not text are still compared
            // whole.
            if (o.partialKey && have.is<std::string>() && wanted[k].is<std::string>()) {
                all = QString::fromStdString(have.as<std::string>())
                          .startsWith(QString::fromStdString(wanted[k].as<std::string>()),
                                      o.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
            } else {
                all = compareValues(have, wanted[k], o.caseInsensitive) == 0;
            }
        }
        if (all) {
            moveTo(int(i));
            return true;
        }
    }
    return false;
}

void DataSet::edit()
{
    requireActive();
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert)
        return;
    if (readOnly)
        throw DataSetError(("Cannot modify a read-only dataset (" + name() + ")").toStdString());
    // There is no row to change, so editing an empty dataset starts a new one.
    if (order_.empty()) {
        insert();
        return;
    }
    if (beforeEdit)
        beforeEdit(*this);
    // The edit works on a copy; the stored row stays as it is until post, so cancel has just to
    // drop the copy.
    editing_ = std::make_shared<RowRecord>(*store_->rows[size_t(order_[size_t(cur_)])]);
    editingIsNew_ = false;
    modified_ = false;
    setState(DataSetState::Edit);
    if (afterEdit)
        afterEdit(*this);
}

void DataSet::startInsert(bool atEnd)
{
    requireBrowse();
    if (readOnly)
        throw DataSetError(("Cannot modify a read-only dataset (" + name() + ")").toStdString());
    if (beforeInsert)
        beforeInsert(*this);
    // The new row lives in the edit buffer alone and enters the store in post.
    auto r = std::make_shared<RowRecord>();
    r->values.assign(store_->defs.size(), fbx::Value());
    r->status = UpdateStatus::Inserted;
    editing_ = r;
    editingIsNew_ = true;
    // With the cursor at 2 of five visible rows, insert gives 2 and append gives 5. On an empty
    // dataset both give 0.
    insertAt_ = atEnd || cur_ < 0 ? int(order_.size()) : cur_;
    modified_ = false;
    setState(DataSetState::Insert);
    try {
        doNewRecord();
    } catch (...) {
        editing_.reset();
        setState(DataSetState::Browse);
        throw;
    }
    // Defaults written by onNewRecord do not count as a change, so a new row nobody typed into is
    // dropped when the cursor leaves it.
    modified_ = false;
    if (afterInsert)
        afterInsert(*this);
}

void DataSet::insert()
{
    startInsert(false);
}

void DataSet::append()
{
    startInsert(true);
}

void DataSet::doNewRecord()
{
    if (onNewRecord)
        onNewRecord(*this);
}

void DataSet::doBeforePost()
{
    if (beforePost)
        beforePost(*this);
}

// Calculated fields are exempt. An empty text is not null and passes.
void DataSet::checkRequired()
{
    for (const auto& f : fields_)
        if (f->kind() == FieldKind::Data && f->required && f->isNull())
            throw DataSetError(("Field '" + f->label() + "' must have a value").toStdString());
}

void DataSet::post()
{
    requireActive();
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
        return;
    // Runs first, so that text still in an edit control reaches the buffer before the checks. The
    // copy of the list allows a hook to remove itself.
    for (const auto& hook : std::vector(postHooks_))
        hook.second();
    // Comes before checkRequired so the handler can still fill required fields. If either throws,
    // the buffer is intact and the dataset stays in edit or insert.
    doBeforePost();
    checkRequired();
    std::shared_ptr<RowRecord> r = editing_;
    const bool isNew = editingIsNew_;
    // Without sort or filter the place of the posted row is known in advance, and this view need
    // not rebuild its order.
    const bool plain = indexCols_.empty() && !filtered_;
    RowRecord* posted = nullptr;
    int postedRow = cur_;
    if (isNew) {
        r->changeOrder = store_->nextChange++;
        posted = r.get();
        if (plain && insertAt_ >= int(order_.size())) {
            // Appending: no other row moves.
            store_->rows.push_back(r);
            // Store index and position can differ: with four stored rows, one of them deleted,
            // order_ holds three, so the new row has index 4 and position 3.
            order_.push_back(int(store_->rows.size()) - 1);
            postedRow = int(order_.size()) - 1;
        } else {
            // Rows added at the cursor go before the current row in the store's order.
            size_t at = store_->rows.size();
            if (insertAt_ >= 0 && insertAt_ < int(order_.size()))
                at = size_t(order_[size_t(insertAt_)]);
            anchorViews();
            store_->rows.insert(store_->rows.begin() + std::ptrdiff_t(at), r);
            // -1 means the place is not known yet; it is looked up after the views have rebuilt
            // their order.
            postedRow = -1;
        }
    } else {
        RowRecord& target = *store_->rows[size_t(order_[size_t(cur_)])];
        if (modified_) {
            // The original is saved at the first change alone, so a second post still compares
            // with the loaded values. An inserted row stays Inserted and gets no original.
            if (target.status == UpdateStatus::Unmodified) {
                target.original = target.values;
                target.status = UpdateStatus::Modified;
                target.changeOrder = store_->nextChange++;
            }
            target.values = std::move(r->values);
            if (target.assigned.empty())
                target.assigned.assign(target.values.size(), false);
            // Flags add up over several posts: a column written in the first one stays assigned
            // when the second writes another.
            for (size_t i = 0; i < r->assigned.size(); ++i)
                if (r->assigned[i])
                    target.assigned.set(i, true);
        }
        target.calc = r->calc;
        posted = &target;
        if (!plain)
            postedRow = -1;
    }
    editing_.reset();
    modified_ = false;
    setState(DataSetState::Browse);
    if (!calcDefs_.empty())
        calculate(*posted);
    // With -1 this view is rebuilt along with the others; otherwise its order is already right and
    // it is left out.
    notifyViews(postedRow < 0 ? nullptr : this);
    if (postedRow < 0) {
        for (size_t i = 0; i < order_.size(); ++i)
            if (store_->rows[size_t(order_[i])].get() == posted)
                postedRow = int(i);
    } else if (isNew) {
        emit dataReset();
    } else {
        emit rowChanged(postedRow);
    }
    // Still -1 if the filter hides the posted row; the cursor then stays where rebuildOrder put
    // it.
    if (postedRow >= 0)
        moveTo(postedRow);
    if (afterPost)
        afterPost(*this);
}

// The id returned is the one to pass to removePostHook. Ids count up and are not given out again
// after a removal.
int DataSet::addPostHook(std::function<void()> hook)
{
    postHooks_.emplace_back(nextHook_, std::move(hook));
    return nextHook_++;
}

void DataSet::removePostHook(int id)
{
    postHooks_.erase(std::remove_if(postHooks_.begin(), postHooks_.end(), [id](const auto& h) { return h.first == id; }),
                     postHooks_.end());
}

void DataSet::storeChanged()
{
    try {
        rebuildOrder();
    } catch (...) {
        // Even after an error the order has changed, so listeners are told before the exception
        // goes on.
        emit dataReset();
        throw;
    }
    emit dataReset();
}

// The store was not touched by the edit, so dropping the buffer undoes it all. cur_ did not move
// during an insert, so the former row is current again.
void DataSet::cancel()
{
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
        return;
    if (beforeCancel)
        beforeCancel(*this);
    editing_.reset();
    modified_ = false;
    setState(DataSetState::Browse);
    emit dataReset();
    if (afterCancel)
        afterCancel(*this);
}

// Called before moves, deletes and changes of sort or filter, because those would pull the row
// from under the edit buffer. An exception from post stops the caller's operation.
void DataSet::checkBrowseMode()
{
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) {
        // Text typed in a data-aware edit counts as a change of the row.
        for (const auto& hook : std::vector(postHooks_))
            hook.second();
        // A row nothing was written into, new or not, is dropped.
        if (modified_)
            post();
        else
            cancel();
    }
}

void DataSet::deleteRecord()
{
    requireActive();
    // A row not yet posted is in no store; deleting it is the same as giving it up.
    if (state_ == DataSetState::Insert) {
        cancel();
        return;
    }
    checkBrowseMode();
    if (order_.empty())
        throw DataSetError(("Cannot perform this operation on an empty dataset (" + name() + ")").toStdString());
    if (readOnly)
        throw DataSetError(("Cannot modify a read-only dataset (" + name() + ")").toStdString());
    if (beforeDelete)
        beforeDelete(*this);
    const size_t storeIndex = size_t(order_[size_t(cur_)]);
    RowRecord& r = *store_->rows[storeIndex];
    const int keep = cur_;
    // The database knows nothing of an inserted row, so it is erased and leaves no change behind.
    // Other rows stay, marked Deleted, with their original values.
    if (r.status == UpdateStatus::Inserted) {
        anchorViews();
        anchor_.reset();
        store_->rows.erase(store_->rows.begin() + std::ptrdiff_t(storeIndex));
    } else {
        // A row modified before keeps the number of its first change.
        if (r.status == UpdateStatus::Unmodified)
            r.changeOrder = store_->nextChange++;
        if (r.original.empty())
            r.original = r.values;
        r.status = UpdateStatus::Deleted;
    }
    std::exception_ptr error;
    try {
        // An error in another view is held back until this one has a valid order and cursor.
        notifyViews(this);
    } catch (...) {
        error = std::current_exception();
    }
    rebuildOrder();
    emit dataReset();
    // The cursor takes the row that follows the deleted one, or the new last row: deleting
    // position 4 of five leaves it at 3.
    moveTo(order_.empty() ? -1 : std::min(keep, int(order_.size()) - 1));
    if (error)
        std::rethrow_exception(error);
    if (afterDelete)
        afterDelete(*this);
}

// Deleted rows count although no view shows them; a row inserted and deleted again does not, since
// it was erased.
int DataSet::changeCount() const
{
    if (!store_)
        return 0;
    return int(std::count_if(store_->rows.begin(), store_->rows.end(),
                             [](const auto& r) { return r->status != UpdateStatus::Unmodified; }));
}

UpdateStatus DataSet::updateStatus() const
{
    const RowRecord* r = currentRecord();
    return r ? r->status : UpdateStatus::Unmodified;
}

// Makes the present values the new baseline. Deleted rows leave the store for good and the
// originals are cleared, so cancelUpdates can no longer bring them back.
void DataSet::mergeChangeLog()
{
    requireActive();
    anchorViews();
    auto& rows = store_->rows;
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [](const auto& r) { return r->status == UpdateStatus::Deleted; }),
               rows.end());
    for (auto& r : rows) {
        r->status = UpdateStatus::Unmodified;
        r->original.clear();
        r->assigned.clear();
        r->changeOrder = 0;
        r->unconfirmed.reset();
    }
    ++store_->generation;
    notifyViews(nullptr);
}

// Puts the store back to its last baseline for all its views: inserted rows vanish, modified ones
// get their original values and deleted ones become visible again.
void DataSet::cancelUpdates()
{
    requireActive();
    cancel();
    antesDeDescartarAlteracoes();
    anchorViews();
    auto& rows = store_->rows;
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [](const auto& r) { return r->status == UpdateStatus::Inserted; }),
               rows.end());
    for (auto& r : rows) {
        if (!r->original.empty())
            r->values = r->original;
        r->status = UpdateStatus::Unmodified;
        r->original.clear();
        r->assigned.clear();
        r->unconfirmed.reset();
        // The calculated values came from the discarded ones and must be computed again.
        if (!calcDefs_.empty())
            calculate(*r);
    }
    ++store_->generation;
    notifyViews(nullptr);
}

void DataSet::setIndexFieldNames(const QString& fields)
{
    if (!active()) {
        indexFields_ = fields;
        indexCols_.clear();
        return;
    }
    checkBrowseMode();
    // The names are collected and checked before anything is changed, so an unknown or blob field
    // throws with the old sort intact. "NOME; DATA" gives two columns, blanks trimmed.
    std::vector<int> cols;
    for (const QString& n : fields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const Field& f = fieldByName(n.trimmed());
        if (f.kind() != FieldKind::Data || isBlobType(f.dataType()))
            throw DataSetError(("Cannot sort on the field '" + f.fieldName() + "'").toStdString());
        cols.push_back(f.index());
    }
    const QString oldFields = std::exchange(indexFields_, fields);
    std::vector<int> oldCols = std::exchange(indexCols_, cols);
    // The filter runs again during the rebuild and may throw; fields and columns then go back
    // together.
    try {
        rebuildOrder(OnFilterError::KeepOrder);
    } catch (...) {
        indexFields_ = oldFields;
        indexCols_ = std::move(oldCols);
        throw;
    }
    emit dataReset();
}

void DataSet::setDescending(bool on)
{
    const bool old = std::exchange(descending_, on);
    // With no sort columns the flag is just remembered, since it changes nothing in the order.
    if (active() && !indexCols_.empty()) {
        checkBrowseMode();
        try {
            rebuildOrder(OnFilterError::KeepOrder);
        } catch (...) {
            descending_ = old;
            throw;
        }
        emit dataReset();
    }
}

void DataSet::setFiltered(bool on)
{
    const bool old = std::exchange(filtered_, on);
    if (active()) {
        checkBrowseMode();
        try {
            rebuildOrder(OnFilterError::KeepOrder);
        } catch (...) {
            filtered_ = old;
            throw;
        }
        emit dataReset();
        // A change of the filter starts at the first visible row, whereas a change of the sort
        // keeps the current one.
        moveTo(order_.empty() ? -1 : 0);
    }
}

void DataSet::setFilterText(const QString& text, FilterOptions options)
{
    // Compiled first, so an invalid text throws before the present filter is touched. A blank text
    // gives no predicate, and visibleRows then shows the rows even with filtered_ on.
    std::function<bool(DataSet&)> next = text.trimmed().isEmpty() ? nullptr : compileFilter(text, options);
    if (!active() || !filtered_) {
        filter = std::move(next);
        filterText_ = text;
        return;
    }
    checkBrowseMode();
    std::function<bool(DataSet&)> old = std::exchange(filter, std::move(next));
    try {
        rebuildOrder(OnFilterError::KeepOrder);
    } catch (...) {
        filter = std::move(old);
        throw;
    }
    // Stored once the rebuild has succeeded, so text and predicate stay in step.
    filterText_ = text;
    emit dataReset();
    moveTo(order_.empty() ? -1 : 0);
}

QVariant DataSet::valueAt(int row, int field) const
{
    if (!store_ || row < 0 || row >= int(order_.size()))
        return {};
    // row is a position in this view. The row being edited shows its buffer; a new one has no
    // position yet, so its buffer must not appear in place of the row at cur_.
    const RowRecord& r = (editing_ && !editingIsNew_ && row == cur_) ? *editing_ : *store_->rows[size_t(order_[size_t(row)])];
    return readField(r, field);
}

UpdateStatus DataSet::statusAt(int row) const
{
    if (!store_ || row < 0 || row >= int(order_.size()))
        return UpdateStatus::Unmodified;
    return store_->rows[size_t(order_[size_t(row)])]->status;
}

// ---------------------------------------------------------------- design mode and keys

ModoDesign ModoDesign::fromArguments(const QStringList& args)
{
    ModoDesign m;
    m.design = args.size() > 2 && args[2] == QLatin1String("design");
    m.ignoraPk = m.design && args.size() > 3 && args[3] == QLatin1String("ignorapk");
    return m;
}

const ModoDesign& modoDesign()
{
    return g_modoDesign;
}

void definirModoDesign(const ModoDesign& m)
{
    g_modoDesign = m;
}

// Returns the generator replaced, so a caller can put it back. An empty one restores the built-in
// source.
GeradorAleatorio definirGeradorAleatorio(GeradorAleatorio g)
{
    std::swap(g_aleatorio, g);
    return g;
}

quint32 aleatorio32()
{
    if (g_aleatorio)
        return g_aleatorio();
    // Seeded once, at the first use, and shared by later calls.
    static std::mt19937 gen{std::random_device{}()};
    return quint32(gen());
}

// Quotes inside the name are doubled, as SQL requires: a"b becomes "a""b".
QString quoteIdentifier(const QString& name)
{
    QString n = name;
    return QLatin1Char('"') + n.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

} // namespace orvo
