/*
 * Turns the document-flow service's records into JSON and reads people and token pairs back.
 * Writing starts from an empty object and sets one member per field that travels. Reading goes
 * through small helpers that give a default for an absent member and raise for an unusable one, so
 * a caller gets either a whole record or an exception. The records hold plain values and share no
 * state.
 */
#include "documents/QuillboxRecords.h"

#include <QLocale>

#include <cstdint>

namespace orvo {

using net::toStd;

namespace {

// A missing member reads as empty or 0; one of the wrong type or out of
// range raises net::JsonError.
QString textOf(const Json& j, const char* name)
{
    const auto it = j.find(name);
    return it == j.end() ? QString() : net::jsonText(*it, name);
}

qint64 integerOf(const Json& j, const char* name)
{
    const auto it = j.find(name);
    return it == j.end() ? 0 : net::jsonId(*it, name);
}

qint16 smallOf(const Json& j, const char* name)
{
    const auto it = j.find(name);
    // The bounds are checked before the cast, so 40000 raises instead of wrapping to -25536.
    return it == j.end() ? 0 : qint16(net::jsonInteger(*it, name, INT16_MIN, INT16_MAX));
}

// Tokens are texts; a number or anything else is no token.
QString tokenOf(const Json& j, const char* name)
{
    const auto it = j.find(name);
    // An explicit null counts as a missing token and reads as empty; a non-null value that is no
    // text raises.
    if (it == j.end() || it->is_null())
        return {};
    if (!it->is_string())
        throw net::JsonError(QStringLiteral("O valor de \"%1\" na resposta do serviço deveria ser um texto.")
                                 .arg(QLatin1String(name)));
    return net::toQString(*it);
}

} // namespace

Json TQuillboxFilesArquivo::toJson() const
{
    Json j = Json::object();
    j["download_arq"] = toStd(Download);
    j["alterar_arq"] = toStd(Alterar);
    j["excluir_arq"] = toStd(Excluir);
    j["status_arq"] = Status;
    j["content_type_arq"] = toStd(ContentType);
    j["cod_pas_arq"] = Pasta;
    j["descricao_arq"] = toStd(Descricao);
    j["ocerizar_arq"] = toStd(Ocerizar);
    j["assinar_arq"] = toStd(Assinar);
    j["id_arq"] = Id;
    return j;
}

TQuillboxFilesPasta::TQuillboxFilesPasta(const QDateTime& criadaEm)
{
    const QLocale locale;
    Descricao = locale.toString(criadaEm.date(), QLocale::ShortFormat) + QStringLiteral(" - ")
                + locale.toString(criadaEm.time(), QLocale::ShortFormat);
}

Json TQuillboxFilesPasta::toJson() const
{
    Json j = Json::object();
    j["descr_pas"] = toStd(Descricao);
    j["cod_cad_pas"] = Cadastro;
    j["raiz_pas"] = toStd(Raiz);
    j["alterar_pas"] = toStd(Alterar);
    j["excluir_pas"] = toStd(Excluir);
    j["abrir_pas"] = toStd(Abrir);
    j["criar_pas"] = toStd(Criar);
    j["upload_pas"] = toStd(Upload);
    return j;
}

Json TQuillboxFilesCadastro::toJson() const
{
    Json j = Json::object();
    j["tabela_cad"] = toStd(Tabela);
    j["sistema_cad"] = toStd(Sistema);
    j["origem_cad"] = toStd(Origem);
    return j;
}

TQuillboxPessoa TQuillboxPessoa::fromJson(const Json& j)
{
    TQuillboxPessoa p;
    // An answer that is no object, null included, gives the default person with Id 0 instead of
    // raising.
    if (!j.is_object())
        return p;
    p.Id = integerOf(j, "id_pes");
    p.Tipo = smallOf(j, "tipo_pes");
    p.Documento = textOf(j, "documento_pes");
    p.Nome = textOf(j, "nome_pes");
    p.Status = smallOf(j, "status_pes");
    return p;
}

Json TQuillboxPessoa::toJson() const
{
    Json j = Json::object();
    j["id_pes"] = Id;
    j["tipo_pes"] = Tipo;
    j["documento_pes"] = toStd(Documento);
    j["nome_pes"] = toStd(Nome);
    j["status_pes"] = Status;
    return j;
}

TQuillboxToken TQuillboxToken::fromJson(const Json& j)
{
    TQuillboxToken t;
    // The fields are filled directly because the setters would put "Bearer " before the value. A
    // pair read here and written by toJson therefore keeps the same texts, while one stored by the
    // setters is written with the prefix.
    if (j.is_object()) {
        t.FAccess = tokenOf(j, "access");
        t.FRefresh = tokenOf(j, "refresh");
    }
    return t;
}

Json TQuillboxToken::toJson() const
{
    Json j = Json::object();
    j["access"] = toStd(FAccess);
    j["refresh"] = toStd(FRefresh);
    return j;
}

} // namespace orvo
