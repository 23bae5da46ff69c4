/*
 * Turns query filters into the text of the service's query parameters. The New overloads build on
 * the shortest one and differ in what they add: values, which pass through AddValue and its check,
 * or a parameter name other than the constructor's "fields". FiltrosToParams then walks a
 * TFiltros, calls ToParams on the filters it keeps and gathers the results by parameter name.
 */
#include "documents/Filter.h"

#include "documents/QuillboxError.h"

#include <QLocale>

namespace orvo {

QString CondicaoFiltroToStr(TCondicaoFiltro c)
{
    // The position in this table is the enum's value, so both lists must keep the same order:
    // MENOR_IGUAL is 4 and gives "le". ANO_IGUAL is 19, one past the 19 entries, and falls to
    // "yeq" below.
    static const char* const tokens[] = {"eq",  "gt", "ge",   "lt",    "le",     "ne",  "gap",
                                         "begin", "c", "eeq", "nnull", "null",   "seq", "ngap",
                                         "nbegin", "nc", "neeq", "nseq", "meq"};
    const int i = int(c);
    if (i < 0 || i >= int(std::size(tokens)))
        return QStringLiteral("yeq");
    return QString::fromLatin1(tokens[i]);
}

void validarValorFiltro(const QString& value)
{
    if (value.contains(QLatin1Char(',')) || value.contains(QLatin1Char(';')))
        throw QuillboxError(QStringLiteral("O valor \"%1\" não pode ser usado como filtro de consulta: "
                                           "os caracteres \",\" e \";\" não são permitidos.")
                                .arg(value));
}

TFilter::TFilter() : FParamName(QStringLiteral("fields")) {}

TFilter& TFilter::AddValue(const QString& value)
{
    validarValorFiltro(value);
    FValues.append(value);
    return *this;
}

QString TFilter::GetValues() const
{
    // Joined with a blank after the comma, unlike ToParams, which writes the bare commas of the
    // query syntax.
    return FValues.join(QStringLiteral(", "));
}

QString TFilter::ToParams() const
{
    // A filter on field "Status" with IGUAL and the values "1" and "2" gives "status,eq,1,2";
    // without values it ends after the token. Under the parameter "commands" the numeric field id
    // stands in place of the name.
    QString out = FParamName.trimmed() == QLatin1String("commands") ? QString::number(FFieldId)
                                                                   : QLocale().toLower(FFieldName);
    out += QLatin1Char(',') + CondicaoFiltroToStr(FCondition);
    for (const QString& v : FValues)
        out += QLatin1Char(',') + v;
    return out;
}

std::unique_ptr<TFilter> TFilter::New(const QString& AFieldName, TCondicaoFiltro ACondition)
{
    auto f = std::make_unique<TFilter>();
    f->FFieldName = AFieldName;
    f->FCondition = ACondition;
    return f;
}

std::unique_ptr<TFilter> TFilter::New(const QString& AFieldName, TCondicaoFiltro ACondition,
                                      const QStringList& AValues)
{
    auto f = New(AFieldName, ACondition);
    // A refused value throws out of here, and the unique_ptr frees the half-built filter.
    for (const QString& v : AValues)
        f->AddValue(v);
    return f;
}

std::unique_ptr<TFilter> TFilter::New(const QString& AFieldName, TCondicaoFiltro ACondition, const QString& AValue)
{
    return New(AFieldName, ACondition, QStringList{AValue});
}

std::unique_ptr<TFilter> TFilter::New(const QString& AFieldName, TCondicaoFiltro ACondition, qint64 AValue)
{
    return New(AFieldName, ACondition, QString::number(AValue));
}

std::unique_ptr<TFilter> TFilter::New(const QString& AParamName, const QString& AFieldName,
                                      TCondicaoFiltro ACondition)
{
    auto f = New(AFieldName, ACondition);
    f->FParamName = AParamName;
    return f;
}

std::unique_ptr<TFilter> TFilter::New(const QString& AParamName, const QString& AFieldName,
                                      TCondicaoFiltro ACondition, const QStringList& AValues)
{
    auto f = New(AFieldName, ACondition, AValues);
    f->FParamName = AParamName;
    return f;
}

std::unique_ptr<TFilter> TFilter::New(const QString& AParamName, const QString& AFieldName,
                                      TCondicaoFiltro ACondition, const QString& AValue)
{
    return New(AParamName, AFieldName, ACondition, QStringList{AValue});
}

std::unique_ptr<TFilter> TFilter::NewCommand(const QString& ACommand, TCondicaoFiltro ACondition,
                                             const QStringList& AValues)
{
    return New(QStringLiteral("commands"), ACommand, ACondition, AValues);
}

TParametrosFiltro FiltrosToParams(const TFiltros& filtros, const QStringList& camposIgnorados)
{
    const QLocale locale;
    QStringList ignorados;
    for (const QString& c : camposIgnorados)
        ignorados.append(locale.toLower(c));
    TParametrosFiltro out;
    for (const auto& f : filtros.Filtros) {
        // A null entry is passed over here, since everything below dereferences f.
        if (!f || ignorados.contains(locale.toLower(f->FieldName())))
            continue;
        // A linear search keeps the names in order of first appearance. "a,eq,1" and "b,gt,2"
        // under "fields" end as one pair, "fields" with "a,eq,1;b,gt,2".
        auto it = std::find_if(out.begin(), out.end(), [&](const auto& e) { return e.first == f->ParamName(); });
        if (it == out.end())
            out.emplace_back(f->ParamName(), f->ToParams());
        else
            it->second += QLatin1Char(';') + f->ToParams();
    }
    return out;
}

} // namespace orvo
