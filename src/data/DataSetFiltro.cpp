// Filter texts of the datasets: read once into a predicate over the fields
// of the row being tested.
#include "data/DataSet.h"

#include "data/DataSetInterno.h"

#include <memory>
#include <optional>

namespace orvo {
namespace {

// Turns a filter text into a callable test in three stages: the text is cut into tokens, a
// recursive-descent parser consumes them from left to right, and nested lambdas built by the
// parser evaluate a row. Syntax errors are thrown while compiling, but field names are looked up
// only when the predicate runs against a dataset. Comparisons and field operands keep caches
// behind shared pointers, so copies of one predicate share that state.
DataSetError filterError(const QString& message)
{
    return DataSetError(message.toStdString());
}

// ---------------------------------------------------------------- tokens

struct Token {
    // End is the default, so a value-initialised token serves as the terminator.
    enum Kind { End, LParen, RParen, Equals, Name, Text, Number } kind = End;
    QString text; // a name as written, a text without its quotes, a number
    // Only a Name can be a keyword: or and OR both match, while the quoted text 'OR' stays a
    // constant.
    bool is(const char* keyword) const
    {
        return kind == Name && text.compare(QLatin1String(keyword), Qt::CaseInsensitive) == 0;
    }
    QString shown() const
    {
        switch (kind) {
        case End: return QStringLiteral("end of expression");
        case Text: return QLatin1Char('\'') + text + QLatin1Char('\'');
        default: return text;
        }
    }
};

std::vector<Token> tokenize(const QString& s)
{
    std::vector<Token> out;
    int i = 0;
    const int n = int(s.size());
    auto isNameChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); };
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('(')) {
            out.push_back({Token::LParen, QStringLiteral("(")});
            ++i;
        } else if (c == QLatin1Char(')')) {
            out.push_back({Token::RParen, QStringLiteral(")")});
            ++i;
        } else if (c == QLatin1Char('=')) {
            out.push_back({Token::Equals, QStringLiteral("=")});
            ++i;
        } else if (c == QLatin1Char('\'')) {
            QString text;
            // A doubled quote stands for one quote inside the text, so 'it''s' gives it's. A
            // single quote ends the text.
            for (++i;; ++i) {
                if (i >= n)
                    throw filterError(QStringLiteral("Unterminated string constant"));
                if (s[i] == QLatin1Char('\'')) {
                    if (i + 1 < n && s[i + 1] == QLatin1Char('\'')) {
                        text += QLatin1Char('\'');
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                text += s[i];
            }
            out.push_back({Token::Text, text});
        } else if (c.isDigit() || (c == QLatin1Char('-') && i + 1 < n && s[i + 1].isDigit())) {
            // Digits must be tested before names, since isNameChar accepts them too: 12ab becomes
            // the number 12 and then the name ab. The increment steps over a leading minus.
            const int start = i++;
            // Dots are not counted here; numberValue interprets the whole run.
            while (i < n && (s[i].isDigit() || s[i] == QLatin1Char('.')))
                ++i;
            out.push_back({Token::Number, s.mid(start, i - start)});
        } else if (isNameChar(c)) {
            const int start = i;
            while (i < n && isNameChar(s[i]))
                ++i;
            out.push_back({Token::Name, s.mid(start, i - start)});
        } else {
            throw filterError(QStringLiteral("Invalid filter expression character: '%1'").arg(c));
        }
    }
    // The closing End token lets the parser peek without a bounds check.
    out.push_back({});
    return out;
}

// ---------------------------------------------------------------- evaluation

// What an operand gives for the row: a value, and the field it came from.
struct Operand {
    QVariant value;
    // Null for constants and UPPER results; Comparison uses it to decide which side is converted.
    const FieldDef* def = nullptr;
};
using OperandFn = std::function<Operand(DataSet&)>;
using Predicate = std::function<bool(DataSet&)>;

bool isNull(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

QString withoutTrailingBlanks(QString s)
{
    int n = int(s.size());
    while (n > 0 && s[n - 1] == QLatin1Char(' '))
        --n;
    s.truncate(n);
    return s;
}

// '%' matches any run of characters, '_' exactly one.
bool likeMatch(const QString& text, const QString& pattern)
{
    // Greedy matching that remembers only the last '%'. With text abcbc and pattern %bc, the first
    // bc matches at 1 but leaves text over, so the start moves on until the bc at 3 ends both.
    int t = 0, p = 0, starP = -1, starT = 0;
    const int tn = int(text.size()), pn = int(pattern.size());
    while (t < tn) {
        if (p < pn && pattern[p] == QLatin1Char('%')) {
            starP = p++;
            starT = t;
        } else if (p < pn && (pattern[p] == QLatin1Char('_') || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (starP >= 0) {
            // Let the last '%' swallow one more character and retry the pattern after it.
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    // A '%' also matches nothing, so the pattern ab% accepts the text ab.
    while (p < pn && pattern[p] == QLatin1Char('%'))
        ++p;
    return p == pn;
}

// A value compared with a field takes the field's type once, as a value
// written into the field would.
class Comparison {
public:
    Comparison(OperandFn left, OperandFn right, bool like, bool caseInsensitive)
        : left_(std::move(left)), right_(std::move(right)), like_(like), ci_(caseInsensitive)
    {
    }

    // A null on either side makes the result false, even when both sides are null.
    bool operator()(DataSet& ds)
    {
        Operand a = left_(ds);
        Operand b = right_(ds);
        if (isNull(a.value) || isNull(b.value))
            return false;
        // LIKE works on the text of both operands, without type conversion or trimming of trailing
        // blanks.
        if (like_) {
            QString text = interno::textOf(a.value), pattern = interno::textOf(b.value);
            if (ci_) {
                text = text.toUpper();
                pattern = pattern.toUpper();
            }
            return likeMatch(text, pattern);
        }
        // Conversion happens only when exactly one side is a field. Two fields, or two operands
        // without a field, are compared as they are.
        if (a.def && !b.def)
            b.value = converted(b.value, *a.def, rightCache_);
        else if (b.def && !a.def)
            a.value = converted(a.value, *b.def, leftCache_);
        // Trailing blanks do not count for equality, so a padded 'AB  ' equals 'AB'; leading
        // blanks do count.
        if (a.value.typeId() == QMetaType::QString && b.value.typeId() == QMetaType::QString)
            return withoutTrailingBlanks(a.value.toString())
                       .compare(withoutTrailingBlanks(b.value.toString()), ci_ ? Qt::CaseInsensitive : Qt::CaseSensitive)
                == 0;
        return interno::compareValues(toFbx(a.value), toFbx(b.value), ci_) == 0;
    }

private:
    struct Cache {
        FieldType type = FieldType::Unknown;
        int scale = 0;
        QVariant source, value;
        bool set = false;
    };
    static QVariant converted(const QVariant& v, const FieldDef& def, Cache& cache)
    {
        // The source value is part of the key because an operand such as UPPER(A) changes from row
        // to row. Type and scale are checked because the field's definition may change between
        // calls.
        if (!cache.set || cache.type != def.type || cache.scale != def.scale || cache.source != v) {
            cache.value = toVariant(interno::coerce(def, v));
            cache.type = def.type;
            cache.scale = def.scale;
            cache.source = v;
            cache.set = true;
        }
        return cache.value;
    }

    OperandFn left_, right_;
    bool like_, ci_;
    Cache leftCache_, rightCache_;
};

// A field by name, looked up again when the dataset's fields change.
OperandFn fieldOperand(const QString& name)
{
    // Shared so that the const lambda can update the index and copies of the operand reuse it.
    auto index = std::make_shared<int>(-1);
    return [name, index](DataSet& ds) {
        // A remembered index is trusted only while the field there still bears the name; otherwise
        // the name is looked up again.
        if (*index < 0 || *index >= ds.fieldCount()
            || ds.field(*index).fieldName().compare(name, Qt::CaseInsensitive) != 0)
            *index = ds.fieldByName(name).index();
        const Field& f = ds.field(*index);
        return Operand{f.value(), &f.def()};
    };
}

OperandFn constant(const QVariant& v)
{
    return [v](DataSet&) { return Operand{v, nullptr}; };
}

QVariant numberValue(const QString& text)
{
    bool ok = false;
    // Whole numbers that fit 64 bits stay integers. Others, such as 12.50, go on to Decimal.
    const qlonglong n = text.toLongLong(&ok);
    if (ok)
        return n;
    try {
        return QVariant::fromValue(fbx::Decimal::parse(text.toStdString()));
    } catch (const fbx::UsageError&) {
        throw filterError(QStringLiteral("Invalid filter expression character: '%1'").arg(text));
    }
}

// ---------------------------------------------------------------- parser

class Parser {
public:
    Parser(const QString& text, FilterOptions o) : tokens_(tokenize(text)), options_(o) {}

    Predicate parse()
    {
        // Tokens left after a complete expression, such as a second closing parenthesis, are an
        // error.
        Predicate p = expression();
        if (peek().kind != Token::End)
            throw filterError(QStringLiteral("Filter expression incorrectly terminated"));
        return p;
    }

private:
    const Token& peek() const { return tokens_[pos_]; }
    // The position never passes the End token, so taking at the end returns End again.
    const Token& take() { return tokens_[pos_ < tokens_.size() - 1 ? pos_++ : pos_]; }
    void expect(Token::Kind kind, const char* shown)
    {
        if (peek().kind != kind)
            throw filterError(QStringLiteral("'%1' expected but %2 found").arg(QLatin1String(shown), peek().shown()));
        take();
    }

    Predicate expression()
    {
        Predicate p = conjunction();
        while (peek().is("OR")) {
            take();
            // Chains group to the left, and the right side is not evaluated when the left is true.
            // The lambda owns both parts and does not refer to the parser.
            p = [a = std::move(p), b = conjunction()](DataSet& ds) { return a(ds) || b(ds); };
        }
        return p;
    }

    // Sitting below expression() makes AND bind tighter: A = 1 OR B = 2 AND C = 3 reads as A = 1
    // OR (B = 2 AND C = 3).
    Predicate conjunction()
    {
        Predicate p = factor();
        while (peek().is("AND")) {
            take();
            p = [a = std::move(p), b = factor()](DataSet& ds) { return a(ds) && b(ds); };
        }
        return p;
    }

    // Parentheses group whole conditions, not operands, so (A) = 1 is rejected at the closing
    // parenthesis.
    Predicate factor()
    {
        if (peek().kind == Token::LParen) {
            take();
            Predicate p = expression();
            expect(Token::RParen, ")");
            return p;
        }
        OperandFn left = operand();
        bool like = false;
        if (peek().is("LIKE"))
            like = true;
        else if (peek().kind != Token::Equals)
            throw filterError(QStringLiteral("Incorrectly formed filter expression"));
        take();
        // std::function needs a copyable target, and the shared pointer lets its copies use the
        // same conversion caches. Calling the predicate writes to them, so concurrent calls need
        // outside locking.
        auto cmp = std::make_shared<Comparison>(std::move(left), operand(), like, options_.caseInsensitive);
        return [cmp](DataSet& ds) { return (*cmp)(ds); };
    }

    OperandFn operand()
    {
        const Token t = take();
        switch (t.kind) {
        case Token::Text: return constant(t.text);
        case Token::Number: return constant(numberValue(t.text));
        case Token::Name:
            // UPPER is always read as a function and may be nested; without a following
            // parenthesis it is an error.
            if (t.is("UPPER")) {
                expect(Token::LParen, "(");
                OperandFn inner = operand();
                expect(Token::RParen, ")");
                return [inner](DataSet& ds) {
                    const Operand o = inner(ds);
                    // Null stays null rather than becoming empty text, so the comparison is still
                    // false.
                    return Operand{isNull(o.value) ? QVariant() : QVariant(interno::textOf(o.value).toUpper()), nullptr};
                };
            }
            // These words cannot serve as field names; as operands they lead to the error below.
            if (t.is("AND") || t.is("OR") || t.is("LIKE"))
                break;
            return fieldOperand(t.text);
        default: break;
        }
        throw filterError(QStringLiteral("Expression expected but %1 found").arg(t.shown()));
    }

    std::vector<Token> tokens_;
    size_t pos_ = 0;
    FilterOptions options_;
};

} // namespace

// An empty or blank text throws, because an operand is expected. The result captures its parts by
// value and outlives the temporary parser.
std::function<bool(DataSet&)> compileFilter(const QString& text, FilterOptions options)
{
    return Parser(text, options).parse();
}

} // namespace orvo
