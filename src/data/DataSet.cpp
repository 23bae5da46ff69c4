#include "data/DataSet.h"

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

QVariant toVariant(const fbx::Value& v)
{
    struct Visitor {
        QVariant operator()(std::monostate) const { return {}; }
        QVariant operator()(bool b) const { return b; }
        QVariant operator()(int64_t i) const { return qlonglong(i); }
        QVariant operator()(const fbx::Decimal& d) const { return QVariant::fromValue(d); }
        QVariant operator()(double d) const { return d; }
        QVariant operator()(const fbx::Date& d) const { return QDate(d.year, d.month, d.day); }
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
    std::string utf8 = s.toStdString();
    (void)cp1252::fromUtf8(utf8); // refuses what the database cannot keep
    return utf8;
}

} // namespace

fbx::Value toFbx(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return {};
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

fbx::Decimal decimalFrom(const QVariant& v, int scale)
{
    if (v.userType() == qMetaTypeId<fbx::Decimal>())
        return v.value<fbx::Decimal>().rescaled(-scale);
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double factor = std::pow(10.0, scale);
        return fbx::Decimal{int64_t(std::llround(v.toDouble() * factor)), -scale};
    }
    case QMetaType::QString: {
        QString t = v.toString().trimmed();
        if (t.contains(QLatin1Char(','))) // pt_BR text: "1.234,56"
            t = t.remove(QLatin1Char('.')).replace(QLatin1Char(','), QLatin1Char('.'));
        try {
            return fbx::Decimal::parse(t.toStdString()).rescaled(-scale);
        } catch (const fbx::UsageError&) {
            throw DataSetError(("'" + v.toString() + "' is not a valid floating point value").toStdString());
        }
    }
    default: return fbx::Decimal{int64_t(v.toLongLong()), 0}.rescaled(-scale);
    }
}

qlonglong integerFrom(const QVariant& v)
{
    if (v.userType() == qMetaTypeId<fbx::Decimal>())
        return fbx::Value(v.value<fbx::Decimal>()).toInt64();
    bool ok = false;
    const qlonglong n = v.typeId() == QMetaType::QString ? v.toString().trimmed().toLongLong(&ok) : v.toLongLong(&ok);
    if (!ok && v.typeId() != QMetaType::Bool)
        throw DataSetError(("'" + v.toString() + "' is not a valid integer value").toStdString());
    return v.typeId() == QMetaType::Bool ? (v.toBool() ? 1 : 0) : n;
}

QDate dateFrom(const QVariant& v)
{
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().date();
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        for (const char* f : {"dd/MM/yyyy", "yyyy-MM-dd", "dd/MM/yy"}) {
            const QDate d = QDate::fromString(s, QString::fromLatin1(f));
            if (d.isValid())
                return d;
        }
        throw DataSetError(("'" + s + "' is not a valid date").toStdString());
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
        throw DataSetError(("'" + v.toString() + "' is not a valid floating point value").toStdString());
    return d;
}

QTime timeFrom(const QVariant& v)
{
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().time();
    QTime t = v.toTime();
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        for (const char* f : {"hh:mm:ss", "hh:mm", "hh:mm:ss.zzz"})
            if ((t = QTime::fromString(s, QString::fromLatin1(f))).isValid())
                break;
    }
    if (!t.isValid())
        throw DataSetError(("'" + v.toString() + "' is not a valid time").toStdString());
    return t;
}

// The value a field of type t keeps for v.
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

int compareValues(const fbx::Value& a, const fbx::Value& b, bool caseInsensitive = false)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    if (a.is<std::string>() && b.is<std::string>()) {
        const QString x = QString::fromStdString(a.as<std::string>());
        const QString y = QString::fromStdString(b.as<std::string>());
        return x.compare(y, caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
    }
    if (a.is<fbx::Decimal>() || b.is<fbx::Decimal>() || a.is<double>() || b.is<double>()) {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.is<int64_t>() && b.is<int64_t>())
        return a.as<int64_t>() < b.as<int64_t>() ? -1 : (a.as<int64_t>() > b.as<int64_t>() ? 1 : 0);
    const QVariant x = toVariant(a), y = toVariant(b);
    const auto c = QVariant::compare(x, y);
    return c == QPartialOrdering::Less ? -1 : (c == QPartialOrdering::Greater ? 1 : 0);
}

GeradorAleatorio g_aleatorio;
ModoDesign g_modoDesign;

} // namespace

quint32 aleatorio32();

// ---------------------------------------------------------------- packed rows

namespace {

// Block layout: u32 count, u32 text bytes, count type bytes (padded to 8),
// count u64 payloads, then the texts.
enum Tag : unsigned char { tNull, tBool, tInt, tDouble, tDate, tTime, tTimestamp, tText, tBytes, tBlob, tDecimal = 32 };

struct Layout {
    uint32_t count, textBytes;
    static size_t tagsSize(uint32_t n) { return (n + 7) & ~size_t(7); }
    size_t payloadOffset() const { return 8 + tagsSize(count); }
    size_t textOffset() const { return payloadOffset() + size_t(count) * 8; }
    size_t total() const { return textOffset() + textBytes; }
};

Layout layoutOf(const unsigned char* b)
{
    Layout l;
    std::memcpy(&l.count, b, 4);
    std::memcpy(&l.textBytes, b + 4, 4);
    return l;
}

uint64_t packDate(const fbx::Date& d)
{
    return (uint64_t(uint32_t(d.year)) << 9) | (uint64_t(d.month) << 5) | uint64_t(d.day);
}

fbx::Date unpackDate(uint64_t p)
{
    return {int(p >> 9), int((p >> 5) & 15), int(p & 31)};
}

uint64_t packTime(const fbx::Time& t)
{
    return uint64_t(((t.hour * 60 + t.minute) * 60 + t.second)) * 10000 + uint64_t(t.fraction);
}

fbx::Time unpackTime(uint64_t p)
{
    const int fraction = int(p % 10000);
    int s = int(p / 10000);
    return {s / 3600, (s / 60) % 60, s % 60, fraction};
}

const std::string* textOf(const fbx::Value& v)
{
    if (auto* s = std::get_if<std::string>(&v.storage()))
        return s;
    if (auto* b = std::get_if<fbx::Bytes>(&v.storage()))
        return &b->data;
    return nullptr;
}

// The type byte and payload of a value that has no text part.
std::pair<unsigned char, uint64_t> encodeFixed(const fbx::Value& v)
{
    struct Visitor {
        std::pair<unsigned char, uint64_t> operator()(std::monostate) const { return {tNull, 0}; }
        std::pair<unsigned char, uint64_t> operator()(bool b) const { return {tBool, b ? 1u : 0u}; }
        std::pair<unsigned char, uint64_t> operator()(int64_t i) const { return {tInt, uint64_t(i)}; }
        std::pair<unsigned char, uint64_t> operator()(const fbx::Decimal& d) const
        {
            return {static_cast<unsigned char>(tDecimal - d.scale), uint64_t(d.value)};
        }
        std::pair<unsigned char, uint64_t> operator()(double d) const
        {
            uint64_t u;
            std::memcpy(&u, &d, 8);
            return {tDouble, u};
        }
        std::pair<unsigned char, uint64_t> operator()(const fbx::Date& d) const { return {tDate, packDate(d)}; }
        std::pair<unsigned char, uint64_t> operator()(const fbx::Time& t) const { return {tTime, packTime(t)}; }
        std::pair<unsigned char, uint64_t> operator()(const fbx::Timestamp& t) const
        {
            return {tTimestamp, (packDate(t.date) << 32) | packTime(t.time)};
        }
        std::pair<unsigned char, uint64_t> operator()(const std::string&) const { return {tText, 0}; }
        std::pair<unsigned char, uint64_t> operator()(const fbx::Bytes&) const { return {tBytes, 0}; }
        std::pair<unsigned char, uint64_t> operator()(const fbx::BlobId& b) const
        {
            return {tBlob, (uint64_t(b.high) << 32) | b.low};
        }
    };
    return std::visit(Visitor{}, v.storage());
}

} // namespace

PackedRow::PackedRow(const std::vector<fbx::Value>& values)
{
    if (values.empty())
        return;
    Layout l{uint32_t(values.size()), 0};
    for (const fbx::Value& v : values)
        if (const std::string* t = textOf(v))
            l.textBytes += uint32_t(t->size());
    block_ = std::make_unique<unsigned char[]>(l.total());
    unsigned char* b = block_.get();
    std::memcpy(b, &l.count, 4);
    std::memcpy(b + 4, &l.textBytes, 4);
    uint32_t offset = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        auto [tag, payload] = encodeFixed(values[i]);
        if (const std::string* t = textOf(values[i])) {
            std::memcpy(b + l.textOffset() + offset, t->data(), t->size());
            payload = (uint64_t(offset) << 32) | uint64_t(t->size());
            offset += uint32_t(t->size());
        }
        b[8 + i] = tag;
        std::memcpy(b + l.payloadOffset() + i * 8, &payload, 8);
    }
}

PackedRow::PackedRow(const PackedRow& o)
{
    *this = o;
}

PackedRow& PackedRow::operator=(const PackedRow& o)
{
    if (this == &o)
        return *this;
    if (!o.block_) {
        block_.reset();
        return *this;
    }
    const size_t n = o.bytes();
    block_ = std::make_unique<unsigned char[]>(n);
    std::memcpy(block_.get(), o.block_.get(), n);
    return *this;
}

size_t PackedRow::size() const
{
    return block_ ? layoutOf(block_.get()).count : 0;
}

size_t PackedRow::bytes() const
{
    return block_ ? layoutOf(block_.get()).total() : 0;
}

bool PackedRow::isNull(size_t i) const
{
    return at(i).isNull();
}

fbx::Value PackedRow::at(size_t i) const
{
    if (i >= size())
        throw std::out_of_range("PackedRow::at");
    return (*this)[i];
}

fbx::Value PackedRow::operator[](size_t i) const
{
    const unsigned char* b = block_.get();
    const Layout l = layoutOf(b);
    const unsigned char tag = b[8 + i];
    uint64_t p;
    std::memcpy(&p, b + l.payloadOffset() + i * 8, 8);
    switch (tag) {
    case tNull: return {};
    case tBool: return p != 0;
    case tInt: return int64_t(p);
    case tDouble: {
        double d;
        std::memcpy(&d, &p, 8);
        return d;
    }
    case tDate: return unpackDate(p);
    case tTime: return unpackTime(p);
    case tTimestamp: return fbx::Timestamp{unpackDate(p >> 32), unpackTime(p & 0xFFFFFFFFu)};
    case tText:
    case tBytes: {
        std::string text(reinterpret_cast<const char*>(b + l.textOffset() + (p >> 32)), size_t(p & 0xFFFFFFFFu));
        return tag == tText ? fbx::Value(std::move(text)) : fbx::Value(fbx::Bytes{std::move(text)});
    }
    case tBlob: return fbx::BlobId{uint32_t(p >> 32), uint32_t(p)};
    default: return fbx::Decimal{int64_t(p), -(int(tag) - tDecimal)};
    }
}

void PackedRow::set(size_t i, const fbx::Value& v)
{
    if (!block_)
        throw std::out_of_range("PackedRow::set");
    unsigned char* b = block_.get();
    const Layout l = layoutOf(b);
    if (i >= l.count)
        throw std::out_of_range("PackedRow::set");
    const unsigned char old = b[8 + i];
    if (!textOf(v) && old != tText && old != tBytes) {
        const auto [tag, payload] = encodeFixed(v);
        b[8 + i] = tag;
        std::memcpy(b + l.payloadOffset() + i * 8, &payload, 8);
        return;
    }
    std::vector<fbx::Value> all = unpack();
    all[i] = v;
    *this = PackedRow(all);
}

std::vector<fbx::Value> PackedRow::unpack() const
{
    std::vector<fbx::Value> out;
    out.reserve(size());
    for (size_t i = 0; i < size(); ++i)
        out.push_back((*this)[i]);
    return out;
}

// ---------------------------------------------------------------- fields

Field::Field(DataSet* owner, FieldDef def, int index) : owner_(owner), def_(std::move(def)), index_(index)
{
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

QVariant Field::oldValue() const
{
    const RowRecord* r = owner_->currentRecord();
    if (!r || def_.kind != FieldKind::Data || r->status == UpdateStatus::Inserted)
        return {};
    const auto& src = r->original.empty() ? r->values : r->original;
    return toVariant(src[size_t(index_)]);
}

QString Field::asString() const
{
    const QVariant v = value();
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

void Field::setAsString(const QString& s)
{
    setValue(s.isEmpty() && def_.type != FieldType::String && def_.type != FieldType::Memo ? QVariant() : QVariant(s));
}

qlonglong Field::asLargeInt() const
{
    const QVariant v = value();
    return v.isValid() ? integerFrom(v) : 0;
}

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

ProviderFlags& DeltaRow::flags(int i)
{
    return ds_.field(i).providerFlags;
}

QVariant DeltaRow::oldValue(int i) const
{
    if (row_.status == UpdateStatus::Inserted)
        return {};
    const auto& src = row_.original.empty() ? row_.values : row_.original;
    return toVariant(src.at(size_t(i)));
}

bool DeltaRow::isAssigned(int i) const
{
    if (kind_ == UpdateKind::Delete)
        return false;
    return row_.assigned.at(size_t(i));
}

QVariant DeltaRow::newValue(int i) const
{
    return isAssigned(i) ? toVariant(row_.values.at(size_t(i))) : QVariant();
}

QVariant DeltaRow::currentValue(int i) const
{
    return toVariant(row_.values.at(size_t(i)));
}

void DeltaRow::setNewValue(int i, const QVariant& v)
{
    if (row_.assigned.empty())
        row_.assigned.assign(row_.values.size(), false);
    row_.values.set(size_t(i), coerce(def(i), v));
    row_.assigned.set(size_t(i), true);
}

// ---------------------------------------------------------------- dataset

DataSet::DataSet(QObject* parent) : QObject(parent) {}

DataSet::~DataSet()
{
    detachStore();
}

void DataSet::attachStore(std::shared_ptr<RowStore> s)
{
    detachStore();
    store_ = std::move(s);
    store_->views.push_back(this);
}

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

void DataSet::addCalculatedField(const QString& name, FieldType type, int size)
{
    FieldDef d;
    d.name = name;
    d.type = type;
    d.size = size;
    d.kind = FieldKind::Calculated;
    calcDefs_.push_back(d);
}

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
    attachStore(std::move(s));
    buildFieldsFromDefs();
    if (!calcDefs_.empty())
        for (auto& r : store_->rows)
            calculate(*r);
    rebuildOrder();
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
}

void DataSet::close()
{
    if (!active())
        return;
    if (beforeClose)
        beforeClose(*this);
    editing_.reset();
    modified_ = false;
    fields_.clear();
    order_.clear();
    detachStore();
    cur_ = -1;
    eof_ = bof_ = true;
    setState(DataSetState::Inactive);
    emit dataReset();
}

void DataSet::cloneCursor(DataSet& source)
{
    source.requireActive();
    close();
    attachStore(source.store_);
    calcDefs_ = source.calcDefs_;
    buildFieldsFromDefs();
    rebuildOrder();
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
        return toVariant(r.values[size_t(index)]);
    const size_t c = size_t(index - data);
    return c < r.calc.size() ? r.calc[c] : QVariant();
}

void DataSet::writeField(int index, const QVariant& v)
{
    requireActive();
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
        throw DataSetError(("Dataset not in edit or insert mode (" + name() + ")").toStdString());
    RowRecord& r = *editing_;
    const int data = int(store_->defs.size());
    if (index >= data) {
        r.calc.resize(calcDefs_.size());
        r.calc.set(size_t(index - data), v);
    } else {
        r.values.set(size_t(index), coerce(store_->defs[size_t(index)], v));
        if (r.assigned.empty())
            r.assigned.assign(r.values.size(), false);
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
    r.calc.assign(calcDefs_.size(), QVariant());
    // The handler reads and writes the fields of this row.
    auto saved = editing_;
    auto probe = std::shared_ptr<RowRecord>(&r, [](RowRecord*) {});
    editing_ = probe;
    const DataSetState s = state_;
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

int DataSet::compareRows(const RowRecord& a, const RowRecord& b) const
{
    for (int c : indexCols_) {
        const int k = compareValues(a.values[size_t(c)], b.values[size_t(c)]);
        if (k != 0)
            return descending_ ? -k : k;
    }
    return 0;
}

void DataSet::rebuildOrder()
{
    const RowRecord* current = (cur_ >= 0 && cur_ < int(order_.size())) ? store_->rows[size_t(order_[size_t(cur_)])].get()
                                                                        : nullptr;
    order_.clear();
    for (size_t i = 0; i < store_->rows.size(); ++i) {
        const RowRecord& r = *store_->rows[i];
        if (r.status == UpdateStatus::Deleted)
            continue;
        if (filtered_ && filter) {
            auto saved = editing_;
            editing_ = std::shared_ptr<RowRecord>(store_->rows[i].get(), [](RowRecord*) {});
            const bool keep = filter(*this);
            editing_ = saved;
            if (!keep)
                continue;
        }
        order_.push_back(int(i));
    }
    if (!indexCols_.empty())
        std::stable_sort(order_.begin(), order_.end(), [this](int a, int b) {
            return compareRows(*store_->rows[size_t(a)], *store_->rows[size_t(b)]) < 0;
        });
    cur_ = -1;
    if (current)
        for (size_t i = 0; i < order_.size(); ++i)
            if (store_->rows[size_t(order_[i])].get() == current)
                cur_ = int(i);
    if (cur_ < 0 && !order_.empty())
        cur_ = 0;
    eof_ = bof_ = order_.empty();
}

void DataSet::moveTo(int row)
{
    cur_ = row;
    eof_ = bof_ = order_.empty();
    emit currentChanged(cur_);
    if (afterScroll && active())
        afterScroll(*this);
}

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
        wanted.push_back(coerce(f.def(), k < values.size() ? values[k] : QVariant()));
    }
    for (size_t i = 0; i < order_.size(); ++i) {
        const RowRecord& r = *store_->rows[size_t(order_[i])];
        bool all = true;
        for (size_t k = 0; k < cols.size() && all; ++k) {
            const int col = cols[k];
            const fbx::Value have = col < int(r.values.size()) ? r.values[size_t(col)] : fbx::Value();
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
    if (order_.empty()) {
        insert();
        return;
    }
    if (beforeEdit)
        beforeEdit(*this);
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
    auto r = std::make_shared<RowRecord>();
    r->values.assign(store_->defs.size(), fbx::Value());
    r->status = UpdateStatus::Inserted;
    editing_ = r;
    editingIsNew_ = true;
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
    for (const auto& hook : std::vector(postHooks_))
        hook.second();
    doBeforePost();
    checkRequired();
    std::shared_ptr<RowRecord> r = editing_;
    const bool isNew = editingIsNew_;
    const bool plain = indexCols_.empty() && !filtered_;
    RowRecord* posted = nullptr;
    int postedRow = cur_;
    if (isNew) {
        r->changeOrder = store_->nextChange++;
        posted = r.get();
        if (plain && insertAt_ >= int(order_.size())) {
            // Appending: no other row moves.
            store_->rows.push_back(r);
            order_.push_back(int(store_->rows.size()) - 1);
            postedRow = int(order_.size()) - 1;
        } else {
            // Rows added at the cursor go before the current row in the store's order.
            size_t at = store_->rows.size();
            if (insertAt_ >= 0 && insertAt_ < int(order_.size()))
                at = size_t(order_[size_t(insertAt_)]);
            store_->rows.insert(store_->rows.begin() + std::ptrdiff_t(at), r);
            postedRow = -1;
        }
    } else {
        RowRecord& target = *store_->rows[size_t(order_[size_t(cur_)])];
        if (modified_) {
            if (target.status == UpdateStatus::Unmodified) {
                target.original = target.values;
                target.status = UpdateStatus::Modified;
                target.changeOrder = store_->nextChange++;
            }
            target.values = r->values;
            if (target.assigned.empty())
                target.assigned.assign(target.values.size(), false);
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
    for (DataSet* v : store_->views)
        if (v != this || postedRow < 0)
            v->storeChanged();
    if (postedRow < 0) {
        for (size_t i = 0; i < order_.size(); ++i)
            if (store_->rows[size_t(order_[i])].get() == posted)
                postedRow = int(i);
    } else if (isNew) {
        emit dataReset();
    } else {
        emit rowChanged(postedRow);
    }
    if (postedRow >= 0)
        moveTo(postedRow);
    if (afterPost)
        afterPost(*this);
}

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
    rebuildOrder();
    emit dataReset();
}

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

void DataSet::checkBrowseMode()
{
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) {
        // Text typed in a data-aware edit counts as a change of the row.
        for (const auto& hook : std::vector(postHooks_))
            hook.second();
        if (modified_ || state_ == DataSetState::Insert)
            post();
        else
            cancel();
    }
}

void DataSet::deleteRecord()
{
    requireActive();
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
    if (r.status == UpdateStatus::Inserted) {
        store_->rows.erase(store_->rows.begin() + std::ptrdiff_t(storeIndex));
    } else {
        if (r.status == UpdateStatus::Unmodified)
            r.changeOrder = store_->nextChange++;
        if (r.original.empty())
            r.original = r.values;
        r.status = UpdateStatus::Deleted;
    }
    for (DataSet* v : store_->views)
        if (v != this)
            v->storeChanged();
    rebuildOrder();
    emit dataReset();
    moveTo(order_.empty() ? -1 : std::min(keep, int(order_.size()) - 1));
    if (afterDelete)
        afterDelete(*this);
}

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

void DataSet::mergeChangeLog()
{
    requireActive();
    auto& rows = store_->rows;
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [](const auto& r) { return r->status == UpdateStatus::Deleted; }),
               rows.end());
    for (auto& r : rows) {
        r->status = UpdateStatus::Unmodified;
        r->original.clear();
        r->assigned.clear();
        r->changeOrder = 0;
    }
    for (DataSet* v : store_->views)
        v->storeChanged();
}

void DataSet::cancelUpdates()
{
    requireActive();
    cancel();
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
        if (!calcDefs_.empty())
            calculate(*r);
    }
    for (DataSet* v : store_->views)
        v->storeChanged();
}

void DataSet::setIndexFieldNames(const QString& fields)
{
    indexFields_ = fields;
    indexCols_.clear();
    if (!active())
        return;
    checkBrowseMode();
    for (const QString& n : fields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const Field& f = fieldByName(n.trimmed());
        if (f.kind() != FieldKind::Data || isBlobType(f.dataType()))
            throw DataSetError(("Cannot sort on the field '" + f.fieldName() + "'").toStdString());
        indexCols_.push_back(f.index());
    }
    rebuildOrder();
    emit dataReset();
}

void DataSet::setDescending(bool on)
{
    descending_ = on;
    if (active() && !indexCols_.empty()) {
        checkBrowseMode();
        rebuildOrder();
        emit dataReset();
    }
}

void DataSet::setFiltered(bool on)
{
    filtered_ = on;
    if (active()) {
        checkBrowseMode();
        rebuildOrder();
        emit dataReset();
        moveTo(order_.empty() ? -1 : 0);
    }
}

QVariant DataSet::valueAt(int row, int field) const
{
    if (!store_ || row < 0 || row >= int(order_.size()))
        return {};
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

GeradorAleatorio definirGeradorAleatorio(GeradorAleatorio g)
{
    std::swap(g_aleatorio, g);
    return g;
}

quint32 aleatorio32()
{
    if (g_aleatorio)
        return g_aleatorio();
    static std::mt19937 gen{std::random_device{}()};
    return quint32(gen());
}

QString quoteIdentifier(const QString& name)
{
    QString n = name;
    return QLatin1Char('"') + n.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

} // namespace orvo
