#pragma once
// Query filters of the document-flow service: a field, a comparison and
// values, written as "field,op,value[,value...]" into a query parameter;
// several filters of one parameter are joined by ";".
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

namespace orvo {

enum TCondicaoFiltro {
    IGUAL,
    MAIOR,
    MAIOR_IGUAL,
    MENOR,
    MENOR_IGUAL,
    DIFERENTE,
    INTERVALO,
    COMECE,
    CONTENHA,
    TERMINE,
    NAO_NULO,
    NULO,
    SEQUENCIA,
    INTERVALO_NAO,
    COMECE_NAO,
    CONTENHA_NAO,
    TERMINE_NAO,
    SEQUENCIA_NAO,
    MES_IGUAL,
    ANO_IGUAL,
};

// The comparison's token ("eq", "gt", ...); anything past MES_IGUAL is "yeq".
QString CondicaoFiltroToStr(TCondicaoFiltro c);

// The service's syntax has no escape: a value holding "," or ";" would be
// read as more values or another filter, so it is refused (QuillboxError).
void validarValorFiltro(const QString& value);

class TFilter {
public:
    TFilter();

    TCondicaoFiltro Condition() const { return FCondition; }
    void SetCondition(TCondicaoFiltro c) { FCondition = c; }
    const QStringList& Values() const { return FValues; }
    QString FieldName() const { return FFieldName; }
    void SetFieldName(const QString& n) { FFieldName = n; }
    QString ParamName() const { return FParamName; }
    void SetParamName(const QString& n) { FParamName = n; }
    int FieldId() const { return FFieldId; }
    void SetFieldId(int id) { FFieldId = id; }

    TFilter& AddValue(const QString& value);
    QString GetValues() const;
    QString ToParams() const;

    static std::unique_ptr<TFilter> New(const QString& AFieldName, TCondicaoFiltro ACondition);
    static std::unique_ptr<TFilter> New(const QString& AFieldName, TCondicaoFiltro ACondition,
                                        const QStringList& AValues);
    static std::unique_ptr<TFilter> New(const QString& AFieldName, TCondicaoFiltro ACondition,
                                        const QString& AValue);
    static std::unique_ptr<TFilter> New(const QString& AFieldName, TCondicaoFiltro ACondition, qint64 AValue);
    static std::unique_ptr<TFilter> New(const QString& AParamName, const QString& AFieldName,
                                        TCondicaoFiltro ACondition);
    static std::unique_ptr<TFilter> New(const QString& AParamName, const QString& AFieldName,
                                        TCondicaoFiltro ACondition, const QStringList& AValues);
    static std::unique_ptr<TFilter> New(const QString& AParamName, const QString& AFieldName,
                                        TCondicaoFiltro ACondition, const QString& AValue);
    static std::unique_ptr<TFilter> NewCommand(const QString& ACommand, TCondicaoFiltro ACondition,
                                               const QStringList& AValues);

private:
    TCondicaoFiltro FCondition = IGUAL;
    QStringList FValues;
    QString FFieldName;
    QString FParamName;
    int FFieldId = 0;
};

// A set of filters, in order.
struct TFiltros {
    std::vector<std::unique_ptr<TFilter>> Filtros;
    TFiltros& Add(std::unique_ptr<TFilter> f)
    {
        Filtros.push_back(std::move(f));
        return *this;
    }
};

// Parameter name and value, in the order the names first appear.
using TParametrosFiltro = std::vector<std::pair<QString, QString>>;

// One entry per parameter name with its filters joined by ";"; filters on
// the left-out fields (compared case-blind) are skipped.
TParametrosFiltro FiltrosToParams(const TFiltros& filtros, const QStringList& camposIgnorados = {});

} // namespace orvo
