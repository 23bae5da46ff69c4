/*
 * Converts file, folder and registration records to and from the service's JSON and normalises
 * file names. Reading goes through small helpers that treat a missing and a null member alike,
 * giving a default, while a value of the wrong kind is left to the net::json functions to reject.
 * Writing builds a flat object with the same member names, so a record read from the service can
 * be edited and sent back. The list functions at the end apply these conversions to whole arrays.
 */
#include "documents/FileServerModels.h"

#include <QFileInfo>
#include <QTimeZone>
#include <limits>

namespace orvo {

using net::toStd;

namespace {

// A missing or null member reads as empty or 0.
const Json* membro(const Json& j, const char* name)
{
    const auto it = j.find(name);
    return it == j.end() || it->is_null() ? nullptr : &*it;
}

// padrao applies only when the member is missing or null; an empty string in the answer is kept as
// empty.
QString texto(const Json& j, const char* name, const QString& padrao = {})
{
    const Json* v = membro(j, name);
    return v ? net::jsonText(*v, name) : padrao;
}

// The service numbers its records from 1: a negative identifier is as
// mistyped as a text.
qint64 id(const Json& j, const char* name)
{
    const Json* v = membro(j, name);
    return v ? idDoServico(*v, name) : 0;
}

qint32 inteiro(const Json& j, const char* name)
{
    const Json* v = membro(j, name);
    // The bounds handed over are those of qint32, the type the result is cast to.
    return v ? qint32(net::jsonInteger(*v, name, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()))
             : 0;
}

// Sizes start at 0, so a missing size and an empty file both read as 0.
qint64 tamanho(const Json& j, const char* name)
{
    const Json* v = membro(j, name);
    return v ? net::jsonInteger(*v, name, 0, std::numeric_limits<qint64>::max()) : 0;
}

// Accepts the service's text flags as well as real booleans. "s" and " true " are true; other
// strings, the empty one included, are false and do not fall back to padrao.
bool logico(const Json& j, const char* name, bool padrao)
{
    const Json* v = membro(j, name);
    if (!v)
        return padrao;
    if (v->is_string()) {
        const QString s = net::toQString(*v).trimmed().toUpper();
        return s == QLatin1String("S") || s == QLatin1String("TRUE");
    }
    return net::jsonBool(*v, name);
}

// ISO 8601 in UTC; an unset date is not written.
void data(Json& j, const char* name, const QDateTime& d)
{
    if (d.isValid())
        j[name] = toStd(d.toUTC().toString(Qt::ISODateWithMs));
}

// Text that neither format can read gives an invalid QDateTime instead of an exception, and data()
// then leaves the member out when the record is written.
QDateTime dataDe(const Json& j, const char* name)
{
    const QString s = texto(j, name);
    QDateTime d = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!d.isValid())
        d = QDateTime::fromString(s, Qt::ISODate);
    return d;
}

// The dot is part of the result: "a.tar.gz" gives ".gz" and "nota" gives an empty string. SetNome
// relies on this when it appends the extension.
QString extensaoDe(const QString& nome)
{
    const qsizetype ponto = nome.lastIndexOf(QLatin1Char('.'));
    return ponto < 0 ? QString() : nome.mid(ponto);
}

} // namespace

// Zero is accepted, so an answer of 0 looks the same as the 0 that id() returns for a missing
// member.
qint64 idDoServico(const Json& v, std::string_view membro)
{
    return net::jsonInteger(v, membro, 0, std::numeric_limits<qint64>::max());
}

// Stores the name as given, without the formatting and extension handling of SetNome.
TGrArquivo::TGrArquivo(qint64 id, const QString& nome) : Id(id), FNome(nome) {}

QString TGrArquivo::FormatFileName(const QString& value)
{
    // Decomposing first splits "ç" into "c" and a combining mark, which the loop drops. Without
    // this step accented letters would fail the ASCII test and become "?". "Ação 1/2.pdf" ends as
    // "acao_1_2.pdf".
    const QString decomposto = value.toLower().normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposto.size());
    for (const QChar c : decomposto) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        // Works on UTF-16 units, so a character outside the basic plane, such as an emoji, yields
        // two question marks.
        QChar a = c.unicode() < 0x80 ? c : QLatin1Char('?');
        if (a == QLatin1Char(' ') || a == QLatin1Char('\\') || a == QLatin1Char('/') || a == QLatin1Char(':')
            || a == QLatin1Char(','))
            a = QLatin1Char('_');
        out += a;
    }
    return out;
}

void TGrArquivo::SetNome(const QString& value)
{
    FNome = FormatFileName(value);
    const QString ext = extensaoDe(value);
    // A new name without an extension keeps the current one: with Extension ".pdf", "contrato"
    // becomes "contrato.pdf". A name that brings its own, such as "nota.txt", replaces it.
    if (Extension.trimmed().isEmpty() || (ext != Extension && !ext.trimmed().isEmpty()))
        Extension = ext;
    if (!FNome.endsWith(Extension, Qt::CaseSensitive))
        FNome += Extension;
}

// Extension has no member of its own; fromJson derives it again from "nome_arq". The two dates are
// left out when unset, while empty texts are still written.
Json TGrArquivo::toJson() const
{
    Json j = Json::object();
    j["cod_arq"] = Id;
    j["cod_pas_arq"] = IdPasta;
    j["content_type_arq"] = toStd(ContentType);
    j["nome_arq"] = toStd(FNome);
    j["descricao_arq"] = toStd(Descricao);
    j["tamanho_arq"] = Tamanho;
    j["download_arq"] = toStd(Download);
    j["alterar_arq"] = toStd(Alterar);
    j["excluir_arq"] = toStd(Excluir);
    data(j, "dta_inc_arq", DataInclusao);
    j["status_arq"] = Status;
    j["ocerizar_arq"] = toStd(Ocerizar);
    j["ocerizado_arq"] = toStd(Ocerizado);
    j["assinar_arq"] = toStd(Assinar);
    j["validar_duplicado_arq"] = ValidarDuplicado;
    j["oculto_arq"] = toStd(Oculto);
    j["cod_prc_arq"] = Processo;
    j["ordem_arq"] = Ordem;
    j["temporario_arq"] = toStd(Temporario);
    data(j, "data_expiracao_arq", DataExpiracao);
    j["assinar_vertical_arq"] = toStd(AssinarVertical);
    j["eh_pades_arq"] = toStd(EhPades);
    return net::TJSONHelpers::ObjectToJSONObject(std::move(j));
}

TGrArquivo TGrArquivo::fromJson(const Json& j)
{
    TGrArquivo a;
    a.Id = id(j, "cod_arq");
    a.IdPasta = id(j, "cod_pas_arq");
    a.ContentType = texto(j, "content_type_arq");
    // Assigned directly rather than through SetNome, so the service's name keeps its capitals and
    // accents.
    a.FNome = texto(j, "nome_arq");
    a.Extension = extensaoDe(a.FNome);
    a.Descricao = texto(j, "descricao_arq");
    a.Tamanho = tamanho(j, "tamanho_arq");
    // Passing the field's own initial value as the default means that a missing member leaves the
    // class default in place; the same pattern recurs below.
    a.Download = texto(j, "download_arq", a.Download);
    a.Alterar = texto(j, "alterar_arq", a.Alterar);
    a.Excluir = texto(j, "excluir_arq", a.Excluir);
    a.DataInclusao = dataDe(j, "dta_inc_arq");
    a.Status = inteiro(j, "status_arq");
    a.Ocerizar = texto(j, "ocerizar_arq", a.Ocerizar);
    a.Ocerizado = texto(j, "ocerizado_arq", a.Ocerizado);
    a.Assinar = texto(j, "assinar_arq", a.Assinar);
    a.ValidarDuplicado = logico(j, "validar_duplicado_arq", a.ValidarDuplicado);
    a.Oculto = texto(j, "oculto_arq", a.Oculto);
    a.Processo = id(j, "cod_prc_arq");
    a.Ordem = inteiro(j, "ordem_arq");
    a.Temporario = texto(j, "temporario_arq");
    a.DataExpiracao = dataDe(j, "data_expiracao_arq");
    a.AssinarVertical = texto(j, "assinar_vertical_arq", a.AssinarVertical);
    a.EhPades = texto(j, "eh_pades_arq", a.EhPades);
    return a;
}

Json TGrPasta::toJson() const
{
    Json j = Json::object();
    j["cod_pas"] = Id;
    j["descr_pas"] = toStd(Descricao);
    j["cod_cad_pas"] = IdCadastro;
    j["raiz_pas"] = toStd(Raiz);
    j["alterar_pas"] = toStd(Alterar);
    j["excluir_pas"] = toStd(Excluir);
    j["abrir_pas"] = toStd(Abrir);
    j["criar_pas"] = toStd(Criar);
    j["upload_pas"] = toStd(Upload);
    j["file_size_pas"] = MaxFileSize;
    data(j, "dta_inc_pas", DataInclusao);
    j["oculto_pas"] = toStd(Oculto);
    return net::TJSONHelpers::ObjectToJSONObject(std::move(j));
}

// A missing permission keeps the class default here, whereas TPasta::GetFolderPermisions reads the
// same missing member as denied.
TGrPasta TGrPasta::fromJson(const Json& j)
{
    TGrPasta p;
    p.Id = id(j, "cod_pas");
    p.Descricao = texto(j, "descr_pas");
    p.IdCadastro = id(j, "cod_cad_pas");
    p.Raiz = texto(j, "raiz_pas", p.Raiz);
    p.Alterar = texto(j, "alterar_pas", p.Alterar);
    p.Excluir = texto(j, "excluir_pas", p.Excluir);
    p.Abrir = texto(j, "abrir_pas", p.Abrir);
    p.Criar = texto(j, "criar_pas", p.Criar);
    p.Upload = texto(j, "upload_pas", p.Upload);
    p.MaxFileSize = inteiro(j, "file_size_pas");
    p.DataInclusao = dataDe(j, "dta_inc_pas");
    p.Oculto = texto(j, "oculto_pas", p.Oculto);
    return p;
}

// Returns the object so that calls can be chained. The list stays local: toJson does not write
// FatherRegisters.
TGrCadastro& TGrCadastro::AddFatherId(const QString& idPai)
{
    FatherRegisters.append(idPai);
    return *this;
}

Json TGrCadastro::toJson() const
{
    Json j = Json::object();
    j["cod_cad"] = Id;
    j["tabela_cad"] = toStd(Tabela);
    j["sistema_cad"] = toStd(Sistema);
    j["origem_cad"] = toStd(Origem);
    j["descr_pas"] = toStd(DescricaoPasta);
    return net::TJSONHelpers::ObjectToJSONObject(std::move(j));
}

TGrCadastro TGrCadastro::fromJson(const Json& j)
{
    TGrCadastro c;
    c.Id = id(j, "cod_cad");
    c.Tabela = texto(j, "tabela_cad");
    c.Sistema = texto(j, "sistema_cad");
    c.Origem = texto(j, "origem_cad");
    c.DescricaoPasta = texto(j, "descr_pas");
    // The answer is flat, so the main folder is put together from the registration's own members:
    // "cod_pas" for its Id, "descr_pas" for its description and "cod_cad" for its owner.
    // TCadastro::CreateRegister copies from these fields.
    c.MainFolder.Id = id(j, "cod_pas");
    c.MainFolder.Descricao = c.DescricaoPasta;
    c.MainFolder.IdCadastro = c.Id;
    return c;
}

// Something other than an array gives an empty list and elements that are not objects are skipped,
// but an exception while reading one record abandons the whole list.
std::vector<TGrArquivo> arquivosDoJson(const Json& array)
{
    std::vector<TGrArquivo> out;
    if (array.is_array())
        for (const Json& e : array)
            if (e.is_object())
                out.push_back(TGrArquivo::fromJson(e));
    return out;
}

std::vector<TGrCadastro> cadastrosDoJson(const Json& array)
{
    std::vector<TGrCadastro> out;
    if (array.is_array())
        for (const Json& e : array)
            if (e.is_object())
                out.push_back(TGrCadastro::fromJson(e));
    return out;
}

Json cadastrosParaJson(const std::vector<TGrCadastro>& cadastros)
{
    // Created explicitly as an array so that an empty list is sent as [] and not as null.
    Json arr = Json::array();
    for (const TGrCadastro& c : cadastros)
        arr.push_back(c.toJson());
    return arr;
}

} // namespace orvo
