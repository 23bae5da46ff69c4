/*
 * Gathers the outcome of an operation in one response: a kind, a text that grows line by line, and
 * a focus target. The ErrorIf checks and the AddError, AddWarning and AddInfo overloads end in
 * addWithName or addWithField, which set the kind and pass the text on to SetMensagem.
 * FromRESTResponse feeds the same two helpers from a failed HTTP answer, reading either an open
 * dataset, which it empties, or a JSON body. The last kind set wins, while texts accumulate and
 * the first focus target stays. formatText expands the placeholders for the overloads that take an
 * argument list.
 */
#include "toolkit/Response.h"

#include "db/cp1252.h"

#include <QLocale>
#include <QObject>
#include "net/Json.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <stdexcept>

namespace orvo {

namespace {

// In an error record, this column holds the name of another column, the one the user should land
// on.
const QString kFieldColumn = QStringLiteral("field");

// The result names both the dataset column read by drainErrorDataSet and the JSON member read by
// addFromJson, so a change here alters both inputs.
QString columnOf(TResponseType kind)
{
    switch (kind) {
    case TResponseType::Warning: return QStringLiteral("warning");
    case TResponseType::Info: return QStringLiteral("info");
    default: return QStringLiteral("error");
    }
}

QString undeclaredText(TResponseType kind)
{
    switch (kind) {
    case TResponseType::Warning:
        return QStringLiteral("An warning happened, but the warning field is not declared in the dataset!");
    case TResponseType::Info:
        return QStringLiteral("An info happened, but the info field is not declared in the dataset!");
    default: return QStringLiteral("An error happened, but the error field is not declared in the dataset!");
    }
}

bool isSuccessStatus(int status)
{
    // Other 2xx codes, such as 206, count as failures, so FromRESTResponse looks for messages in
    // them.
    return status == 200 || status == 201 || status == 202 || status == 204;
}


QString parameterOf(const QString& contentType, const QString& name)
{
    const QStringList parts = contentType.split(QLatin1Char(';'));
    // Part 0 is the media type itself, so the parameters start at 1.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString p = parts[i].trimmed();
        const qsizetype eq = p.indexOf(QLatin1Char('='));
        // An eq of -1 means no equals sign and 0 means an empty name; both are skipped.
        if (eq > 0 && p.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0) {
            QString v = p.mid(eq + 1).trimmed();
            // The size test keeps a lone quote from counting as both the opening and the closing
            // one. A parameter charset="UTF-8" yields utf-8.
            if (v.size() >= 2 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"')))
                v = v.mid(1, v.size() - 2);
            return v.toLower();
        }
    }
    return {};
}

} // namespace

// ---------------------------------------------------------------- REST answer

QString RestReply::mediaType() const
{
    return contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
}

QString RestReply::charset() const
{
    return parameterOf(contentType, QStringLiteral("charset"));
}

QString RestReply::content() const
{
    const QString cs = charset();
    // ASCII is a subset of Latin-1, so one decoder serves both.
    if (cs == QLatin1String("iso-8859-1") || cs == QLatin1String("latin1") || cs == QLatin1String("us-ascii"))
        return QString::fromLatin1(body);
    if (cs == QLatin1String("windows-1252") || cs == QLatin1String("cp1252"))
        return QString::fromStdString(cp1252::toUtf8(std::string_view(body.constData(), size_t(body.size()))));
    // A charset not listed above also ends here. Invalid sequences become replacement characters
    // instead of raising.
    return QString::fromUtf8(body);
}

bool isBlank(const QString& s)
{
    // An empty string is blank too, since all_of holds for an empty range. A no-break space,
    // U+00A0, lies above the limit and counts as text.
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() <= 0x20; });
}

// ---------------------------------------------------------------- response

TResponse::TResponse() = default;
TResponse::~TResponse() = default;

ResponsePtr TResponse::New()
{
    return std::make_shared<TResponse>();
}

IResponse& TResponse::ErrorIf(bool ACondition, const QString& AMessage)
{
    // The empty QString selects the overload that takes a component name, so a failed check
    // records no focus target.
    return ACondition ? AddError(AMessage, QString()) : *this;
}

IResponse& TResponse::ErrorIfNot(bool ACondition, const QString& AMessage)
{
    return ErrorIf(!ACondition, AMessage);
}

IResponse& TResponse::ErrorIfAssigned(const void* AObject, const QString& AMessage)
{
    return ErrorIf(AObject != nullptr, AMessage);
}

IResponse& TResponse::ErrorIfNotAssigned(const void* AObject, const QString& AMessage)
{
    return ErrorIf(AObject == nullptr, AMessage);
}

IResponse& TResponse::ErrorIfEmpty(const QString& AValue, const QString& AMessage)
{
    return ErrorIf(isBlank(AValue), AMessage);
}

IResponse& TResponse::ErrorIfNotEmpty(const QString& AValue, const QString& AMessage)
{
    return ErrorIf(!isBlank(AValue), AMessage);
}

IResponse& TResponse::addWithName(TResponseType kind, const QString& message, const QString& componentName)
{
    FTipo = kind;
    // A blank message also discards the component name: a focus target is not recorded without a
    // text.
    if (!isBlank(message)) {
        SetMensagem(message);
        SetComponenteFocus(componentName);
    }
    return *this;
}

IResponse& TResponse::addWithField(TResponseType kind, const QString& message, const Field* field)
{
    // This test comes before the kind is set, so blank message columns in a record that names a
    // focus field leave an earlier kind in place.
    if (isBlank(message))
        return *this;
    FTipo = kind;
    SetMensagem(message);
    SetFieldFocus(field);
    return *this;
}

// A null component and one without an object name both give an empty name, which
// SetComponenteFocus treats as no target.
static QString nameOf(const QObject* component)
{
    return component ? component->objectName() : QString();
}

IResponse& TResponse::AddError(const QString& AMessage, const QString& AComponentName)
{
    return addWithName(TResponseType::Error, AMessage, AComponentName);
}

IResponse& TResponse::AddError(const QString& AMessage, const QObject* AComponent)
{
    return addWithName(TResponseType::Error, AMessage, nameOf(AComponent));
}

IResponse& TResponse::AddError(const QString& AMessage, const Field* AField)
{
    return addWithField(TResponseType::Error, AMessage, AField);
}

IResponse& TResponse::AddError(const QString& AFormat, const QVariantList& AArgs, const Field* AField)
{
    // The text is formatted before addWithField runs, so a format that raises leaves the response
    // unchanged.
    return addWithField(TResponseType::Error, formatText(AFormat, AArgs), AField);
}

// Changes the kind alone; the text and focus target gathered so far stay.
IResponse& TResponse::AsError()
{
    FTipo = TResponseType::Error;
    return *this;
}

IResponse& TResponse::AddWarning(const QString& AMessage, const QString& AComponentName)
{
    return addWithName(TResponseType::Warning, AMessage, AComponentName);
}

IResponse& TResponse::AddWarning(const QString& AMessage, const QObject* AComponent)
{
    return addWithName(TResponseType::Warning, AMessage, nameOf(AComponent));
}

IResponse& TResponse::AddWarning(const QString& AMessage, const Field* AField)
{
    return addWithField(TResponseType::Warning, AMessage, AField);
}

IResponse& TResponse::AddWarning(const QString& AFormat, const QVariantList& AArgs, const Field* AField)
{
    return addWithField(TResponseType::Warning, formatText(AFormat, AArgs), AField);
}

IResponse& TResponse::AsWarning()
{
    FTipo = TResponseType::Warning;
    return *this;
}

IResponse& TResponse::AddInfo(const QString& AMessage, const QString& AComponentName)
{
    return addWithName(TResponseType::Info, AMessage, AComponentName);
}

IResponse& TResponse::AddInfo(const QString& AMessage, const QObject* AComponent)
{
    return addWithName(TResponseType::Info, AMessage, nameOf(AComponent));
}

IResponse& TResponse::AddInfo(const QString& AMessage, const Field* AField)
{
    return addWithField(TResponseType::Info, AMessage, AField);
}

IResponse& TResponse::AddInfo(const QString& AFormat, const QVariantList& AArgs, const Field* AField)
{
    return addWithField(TResponseType::Info, formatText(AFormat, AArgs), AField);
}

IResponse& TResponse::AsInfo()
{
    FTipo = TResponseType::Info;
    return *this;
}

void TResponse::SetMensagem(const QString& AValue)
{
    // The test looks at the text held so far, so the first line gets no leading break: "A" then
    // "B" gives "A", CR LF, "B". AValue itself is not tested here; the add helpers filter blank
    // messages, but a direct call with an empty value appends an empty line.
    if (isBlank(FMensagem))
        FMensagem = AValue;
    else
        FMensagem += QStringLiteral("\r\n") + AValue;
}

void TResponse::SetFieldFocus(const Field* AField)
{
    // A null field does not use up the slot, so a later call can still set it.
    if (FFieldFocus || !AField)
        return;
    // Only the name matters: the handler finds the edit bound to it.
    FieldDef def;
    def.name = AField->fieldName();
    // The response owns this field and does not keep the AField pointer, so it does not depend on
    // how long the caller's dataset lives.
    FFieldFocus = std::make_unique<Field>(nullptr, def, -1);
}

void TResponse::SetComponenteFocus(const QString& AValue)
{
    // A blank name leaves the slot open, which lets the response handler fill it in later from the
    // focus field.
    if (isBlank(FComponenteFocus))
        FComponenteFocus = AValue;
}

// ---------------------------------------------------------------- REST answers

IResponse& TResponse::FromRESTResponse(const RestReply& AResponse, DataSet* ADataSet)
{
    // On success the dataset is left as it is, rows included.
    if (isSuccessStatus(AResponse.statusCode))
        return *this;
    // An active dataset takes precedence even when it has no rows; the body is then not read. With
    // status 404 its rows are deleted without adding messages. Without such a dataset, a JSON body
    // is read for 404 as well, recoded from its declared charset to the UTF-8 the parser takes.
    // Other media types add nothing and leave the kind as it was.
    if (ADataSet && ADataSet->active())
        drainErrorDataSet(*ADataSet, AResponse.statusCode == 404);
    else if (AResponse.mediaType() == QLatin1String("application/json"))
        addFromJson(AResponse.content().toUtf8());
    return *this;
}

void TResponse::drainErrorDataSet(DataSet& ds, bool onlyDelete)
{
    // A plain in-memory table keeps no change log of the drain, as if its
    // cached updates were off; a dataset with pending changes keeps them.
    const bool memoryTable = ds.metaObject() == &DataSet::staticMetaObject && ds.changeCount() == 0;
    // Working from the end makes the messages come out in reverse: records 1, 2, 3 add the texts
    // of 3, then 2, then 1.
    ds.last();
    while (!ds.isEmpty()) {
        if (!onlyDelete)
            for (TResponseType kind : {TResponseType::Error, TResponseType::Warning, TResponseType::Info})
                addFromRecord(ds, kind, columnOf(kind));
        // The deletion is what ends the loop. If addFromRecord raises, this record and those
        // before it remain in the dataset.
        ds.deleteRecord();
    }
    // The flag had to be taken before the loop, because it depends on there being no changes
    // before the drain began.
    if (memoryTable)
        ds.mergeChangeLog();
}

void TResponse::addFromRecord(DataSet& ds, TResponseType kind, const QString& column)
{
    const Field* focus = ds.findField(kFieldColumn);
    if (focus && !isBlank(focus->asString())) {
        const QString text = ds.fieldByName(column).asString();
        // The focus column is looked up before addWithField tests the text, so an unknown name
        // raises even when the message is blank.
        addWithField(kind, text, &ds.fieldByName(focus->asString()));
    } else if (const Field* f = ds.findField(column)) {
        addWithName(kind, f->asString(), QString());
    } else {
        // The notice about a missing column is an error whatever kind was being read.
        addWithName(TResponseType::Error, undeclaredText(kind), QString());
    }
}

void TResponse::addFromJson(const QByteArray& utf8)
{
    // A reply without a body carries no messages.
    if (isBlank(QString::fromUtf8(utf8)))
        return;
    // Bounded: an answer nested past the limit is refused before anything walks it.
    const net::Json value = net::parseAnswer(utf8);
    // The kinds form the outer loop, so messages are grouped by kind and not by element. For
    // [{"error":"A","info":"C"},{"error":"B"}] the lines are A, B, C and the final kind is Info.
    for (TResponseType kind : {TResponseType::Error, TResponseType::Warning, TResponseType::Info}) {
        const std::string member = columnOf(kind).toStdString();
        auto add = [&](const net::Json& obj) {
            // The contains test must come before at, which throws for an absent key. Elements that
            // are not objects are skipped.
            if (obj.is_object() && obj.contains(member))
                addWithName(kind, net::toQString(obj.at(member)), QString());
        };
        // Iterating over a single object would visit its member values instead of the object
        // itself, hence the separate branch.
        if (value.is_array())
            for (const auto& element : value)
                add(element);
        else
            add(value);
    }
}

// ---------------------------------------------------------------- Format

namespace {

// In the numeric parts, -1 means the part was not written, which differs from a written 0.
struct Placeholder {
    int index = -1;
    bool left = false;
    int width = -1;
    int precision = -1;
    QChar type;
};

// Being noreturn lets callers use it as a final branch without returning a value.
[[noreturn]] void badFormat(const QString& format)
{
    throw std::invalid_argument(
        QStringLiteral("Format '%1' invalid or incompatible with argument").arg(format).toStdString());
}

// Moves i past the digits. Without digits it returns -1 and leaves i alone, so callers can tell an
// absent number from 0.
int readNumber(const QString& f, qsizetype& i)
{
    int n = 0;
    bool any = false;
    while (i < f.size() && f[i].isDigit()) {
        n = n * 10 + f[i].digitValue();
        ++i;
        any = true;
    }
    return any ? n : -1;
}

// Reads the placeholder after a '%'; i ends after the type letter.
Placeholder readPlaceholder(const QString& f, qsizetype& i)
{
    Placeholder s;
    const qsizetype start = i;
    // A leading number is an index only if a colon follows; otherwise i goes back and the same
    // digits are read as the width. So "2:-8.3f" gives index 2, left, width 8 and precision 3,
    // while "8d" gives width 8 alone.
    const int n = readNumber(f, i);
    if (n >= 0 && i < f.size() && f[i] == QLatin1Char(':')) {
        s.index = n;
        ++i;
    } else {
        i = start;
    }
    if (i < f.size() && f[i] == QLatin1Char('-')) {
        s.left = true;
        ++i;
    }
    s.width = readNumber(f, i);
    if (i < f.size() && f[i] == QLatin1Char('.')) {
        ++i;
        // A dot without digits means precision 0, not the type's default: "%.f" prints no
        // decimals.
        s.precision = std::max(0, readNumber(f, i));
    }
    if (i >= f.size())
        badFormat(f);
    // Lower-casing makes %D and %d equal; reading the letter also moves i to the text after the
    // placeholder.
    s.type = f[i++].toLower();
    return s;
}

// Bool is not in the list, so passing one to %d raises.
bool isIntegral(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong: return true;
    default: return false;
    }
}

// Integers are accepted for the floating types, but numeric text is not, although QVariant could
// convert it.
bool isFloating(const QVariant& v)
{
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float || isIntegral(v);
}

// The precision counts digits without the sign, so -7 with precision 3 becomes -007. An absent
// precision of -1 pads nothing.
QString zeroPadded(QString digits, int precision)
{
    const bool negative = digits.startsWith(QLatin1Char('-'));
    if (negative)
        digits.remove(0, 1);
    if (precision > digits.size())
        digits = digits.rightJustified(precision, QLatin1Char('0'));
    return negative ? QLatin1Char('-') + digits : digits;
}

// d.ddd...E+ddd with the locale's decimal point.
QString scientific(double v, int precision, const QLocale& locale)
{
    // Here precision counts significant digits, while the 'e' format counts those after the point,
    // hence the minus one. With precision 3, 1234.5 becomes 1.23e+03 and finally 1,23E+003 in a
    // comma locale.
    const QString s = QString::number(v, 'e', std::max(0, precision - 1));
    const qsizetype e = s.indexOf(QLatin1Char('e'));
    QString mantissa = s.left(e);
    mantissa.replace(QLatin1Char('.'), locale.decimalPoint());
    const QString exp = s.mid(e + 1);
    const QChar sign = exp[0];
    return mantissa + QLatin1Char('E') + sign + exp.mid(1).rightJustified(3, QLatin1Char('0'));
}

QString formatOne(const Placeholder& s, const QVariant& v, const QString& format)
{
    QLocale locale;
    QLocale plain = locale;
    // Only %n keeps the group separators: in pt_BR, 1234.5 prints as 1.234,50 with %n and as
    // 1234,50 with %f.
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    const char t = char(s.type.unicode());
    if (t == 's') {
        // Numbers are refused for %s instead of being converted. The precision then acts as a
        // maximum length: "%.3s" cuts "abcdef" to "abc".
        if (v.typeId() != QMetaType::QString && v.typeId() != QMetaType::QChar && v.typeId() != QMetaType::QByteArray)
            badFormat(format);
        const QString text = v.toString();
        return s.precision >= 0 ? text.left(s.precision) : text;
    }
    if (t == 'd' || t == 'u' || t == 'x') {
        if (!isIntegral(v))
            badFormat(format);
        // For integers, precision is a minimum digit count: 255 gives FF with %x and 00FF with
        // %.4x.
        if (t == 'x')
            return zeroPadded(QString::number(v.toULongLong(), 16).toUpper(), s.precision);
        const QString digits = t == 'u' ? QString::number(v.toULongLong()) : QString::number(v.toLongLong());
        return zeroPadded(digits, s.precision);
    }
    if (!isFloating(v))
        badFormat(format);
    const double d = v.toDouble();
    switch (t) {
    case 'f': return plain.toString(d, 'f', s.precision < 0 ? 2 : s.precision);
    case 'n': return locale.toString(d, 'f', s.precision < 0 ? 2 : s.precision);
    // At least one significant digit is needed, so a precision of 0 is raised to 1.
    case 'g': return plain.toString(d, 'g', s.precision < 0 ? 15 : std::max(1, s.precision));
    case 'e': return scientific(d, s.precision < 0 ? 15 : s.precision, locale);
    // An unknown type letter gets here only with a numeric argument; for others the isFloating
    // test has already raised the same error.
    default: badFormat(format);
    }
}

} // namespace

QString formatText(const QString& format, const QVariantList& args)
{
    QString out;
    int next = 0;
    // The loop header has no increment because a placeholder consumes a varying number of
    // characters; each path in the body advances i itself.
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i++];
        if (c != QLatin1Char('%')) {
            out += c;
            continue;
        }
        if (i < format.size() && format[i] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        const Placeholder ph = readPlaceholder(format, i);
        const int arg = ph.index >= 0 ? ph.index : next;
        // Too few arguments raise, whereas surplus ones are ignored.
        if (arg >= args.size())
            badFormat(format);
        // An explicit index also moves the sequence: "%1:s %s" with a, b, c prints "b c".
        next = arg + 1;
        QString text = formatOne(ph, args[arg], format);
        // The width pads but does not cut: 42 becomes "   42" with %5d and "42   " with %-5d, and
        // a longer text stays whole.
        if (ph.width > text.size())
            text = ph.left ? text.leftJustified(ph.width) : text.rightJustified(ph.width);
        out += text;
    }
    return out;
}

} // namespace orvo
