/*
 * Reads registrations, folders and files from the file service into three in-memory tables, and
 * keeps those tables in step with later changes. Reads go through busca, which works on a response
 * of its own, so the calling method copies a failure's message into the one it returns. Creating a
 * folder runs the other way: a local row is posted first, sent as JSON, and then completed or
 * deleted according to the answer. GetMainFolder and CreateFolder take the registration from
 * mtCadastro, so that table has to be filled first. Readers and updaters move the table's cursor,
 * so no row position survives a call to them.
 */
#include "documents/FileManagerController.h"

#include "documents/FileManagerRequest.h"
#include "documents/FileServer.h"
#include "documents/QuillboxError.h"

namespace orvo {

namespace {

FieldDef campo(const char* nome, FieldType tipo, int tamanho = 0)
{
    FieldDef d;
    d.name = QLatin1String(nome);
    d.type = tipo;
    d.size = tamanho;
    return d;
}

FieldDef texto(const char* nome, int tamanho = 255)
{
    return campo(nome, FieldType::String, tamanho);
}

// One character, enough for the "S" or "N" that PermissaoSN gives.
FieldDef sn(const char* nome)
{
    return campo(nome, FieldType::String, 1);
}

FieldDef inteiro(const char* nome)
{
    return campo(nome, FieldType::Integer);
}

// 64 bits wide, as identifiers are handled as qint64 throughout.
FieldDef id(const char* nome)
{
    return campo(nome, FieldType::BigInt);
}

FieldDef data(const char* nome)
{
    return campo(nome, FieldType::Timestamp);
}

// Identifiers go into paths: only decimal digits pass.
QString idParaCaminho(const QString& valor)
{
    // The path gets the parsed number printed again, not the text received: " 042 " becomes "42".
    // An empty text, "12/3" or "-1" throws before a request is made, while 0 passes.
    bool ok = false;
    const qint64 n = valor.trimmed().toLongLong(&ok);
    if (!ok || n < 0)
        throw QuillboxError(QStringLiteral("Identificador inválido: \"%1\".").arg(valor));
    return QString::number(n);
}

// A refusal the answer did not explain (no JSON error) is an error too.
void recusaSemTexto(bool ok, const IFileManagerRequest& req, IResponse& r)
{
    // A response that already holds an error is left alone, so the general text with the status
    // code never follows a more exact one.
    if (!ok && r.Succeeded())
        r.AddError(QStringLiteral("O servidor de arquivos recusou a operação (código %1).").arg(req.StatusCode()),
                   QString());
}

// Runs one GET whose rows go into the table, and answers with a separate response. The folder and
// file lists are asked for with ignora404 on; GetRegister, which wants one given registration, has
// it off.
ResponsePtr busca(DataSet& tabela, const QString& recurso, bool ignora404,
                  const std::vector<std::pair<QString, QString>>& consulta = {})
{
    return comResposta([&](const ResponsePtr& r) {
        FileManagerRequestPtr req = TFileManagerRequest::New(r);
        // Resource, table and query parameters must all be set before Get sends the request.
        req->Resource(recurso).DataSet(&tabela);
        for (const auto& [nome, valor] : consulta)
            req->AddQueryParam(nome, valor);
        recusaSemTexto(req->Get(ignora404), *req, *r);
    });
}

// These two columns carry the service's errors, not data: they are hidden on screen, left out of
// the JSON sent and never filled by completaLinha.
bool ehMeta(const QString& nome)
{
    return nome.compare(QLatin1String("error"), Qt::CaseInsensitive) == 0
           || nome.compare(QLatin1String("field"), Qt::CaseInsensitive) == 0;
}

// A plain look-up in the object would be exact about case, so the members are walked: "cod_pas" is
// found for COD_PAS. The first match wins. The pointer leads into the object and is good only
// while that lives unchanged.
const Json* membroSemCaixa(const Json& obj, const QString& nome)
{
    for (auto it = obj.begin(); it != obj.end(); ++it)
        if (QString::fromStdString(it.key()).compare(nome, Qt::CaseInsensitive) == 0)
            return &it.value();
    return nullptr;
}

// The row's fields that the answer names take its values.
void completaLinha(DataSet& ds, const Json& resposta)
{
    // An array, a text or null leaves the row as it is, with no edit begun.
    if (!resposta.is_object())
        return;
    ds.edit();
    for (int i = 0; i < ds.fieldCount(); ++i) {
        Field& f = ds.field(i);
        const Json* v = ehMeta(f.fieldName()) ? nullptr : membroSemCaixa(resposta, f.fieldName());
        // A member that is absent or null keeps the row's present value, so a partial answer does
        // not wipe what was posted.
        if (!v || v->is_null())
            continue;
        // Whole numbers stay 64-bit integers. Strings are taken without their JSON quotes, which
        // dump would leave in; other values use their JSON text, so true is stored as "true".
        if (v->is_number_integer())
            f.setValue(qlonglong(net::jsonId(*v, net::toStd(f.fieldName()))));
        else
            f.setValue(v->is_string() ? net::toQString(*v) : QString::fromStdString(v->dump()));
    }
    ds.post();
}

// Reads the row under the cursor, so the caller has to place the cursor first.
TGrArquivo arquivoDaLinha(DataSet& ds)
{
    auto f = [&](const char* nome) -> Field& { return ds.fieldByName(QLatin1String(nome)); };
    TGrArquivo a;
    a.Id = f("COD_ARQ").asLargeInt();
    a.IdPasta = f("COD_PAS_ARQ").asLargeInt();
    a.ContentType = f("CONTENT_TYPE_ARQ").asString();
    a.SetNome(f("NOME_ARQ").asString());
    a.Descricao = f("DESCRICAO_ARQ").asString();
    a.Tamanho = f("TAMANHO_ARQ").asLargeInt();
    a.Download = f("DOWNLOAD_ARQ").asString();
    a.Alterar = f("ALTERAR_ARQ").asString();
    a.Excluir = f("EXCLUIR_ARQ").asString();
    // A null date becomes an invalid QDateTime, which the file's row shows as an empty text.
    a.DataInclusao = f("DTA_INC_ARQ").isNull() ? QDateTime() : f("DTA_INC_ARQ").asDateTime();
    return a;
}

} // namespace

Json linhaComoJson(const DataSet& ds)
{
    Json j = Json::object();
    // With no current row the answer is an empty object, not null, so callers can use it as an
    // object without a check.
    if (!ds.active() || ds.isEmpty())
        return j;
    for (int i = 0; i < ds.fieldCount(); ++i) {
        Field& f = const_cast<DataSet&>(ds).field(i);
        // Leaving nulls out matters to CreateFolder: the new row has no COD_PAS yet, so the body
        // carries no cod_pas.
        if (f.kind() != FieldKind::Data || ehMeta(f.fieldName()) || f.isNull())
            continue;
        const std::string nome = net::toStd(f.fieldName().toLower());
        switch (f.dataType()) {
        case FieldType::SmallInt:
        case FieldType::Integer:
        case FieldType::BigInt: j[nome] = f.asLargeInt(); break;
        case FieldType::Float:
        case FieldType::Double: j[nome] = f.asFloat(); break;
        case FieldType::Boolean: j[nome] = f.asBoolean(); break;
        case FieldType::Date:
        // Written as yyyy-MM-ddTHH:mm:ss. A Date field has the time part too, because it is read
        // through asDateTime.
        case FieldType::Timestamp: j[nome] = net::toStd(f.asDateTime().toString(Qt::ISODate)); break;
        default: {
            const QString t = f.asString();
            if (!t.isEmpty()) // empty texts count as null
                j[nome] = net::toStd(t);
        }
        }
    }
    return j;
}

// ------------------------------------------------------------ base

void TFileManagerController::preparaTabela(DataSet& tabela, const QString& nome, std::vector<FieldDef> campos)
{
    tabela.setObjectName(nome);
    // The table may already be open, as when GetSubFolders empties it. The definitions came by
    // value, so closing the table cannot disturb them even when they were its own.
    tabela.close();
    // Definitions taken from a table prepared earlier already include the two error columns; this
    // check keeps them from being added twice.
    auto tem = [&](const char* n) {
        return std::any_of(campos.begin(), campos.end(),
                           [&](const FieldDef& d) { return d.name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0; });
    };
    if (!tem("error"))
        campos.push_back(texto("error", 1000));
    if (!tem("field"))
        campos.push_back(texto("field", 100));
    tabela.createDataSet(campos);
    // Visibility belongs to the created field and not to its definition, so it is set again after
    // every createDataSet.
    for (int i = 0; i < tabela.fieldCount(); ++i)
        if (ehMeta(tabela.field(i).fieldName()))
            tabela.field(i).visible = false;
}

// ------------------------------------------------------------ file manager's

TControllerFileManager::TControllerFileManager()
{
    // The tables are opened empty here so that CreateRegister and CreateFolder can append to them
    // without an earlier query.
    preparaTabela(mtCadastro, QStringLiteral("mtCadastro"),
                  {id("COD_CAD"), texto("ORIGEM_CAD"), texto("TABELA_CAD"), texto("SISTEMA_CAD"), texto("LOGIN_INC_CAD"),
                   data("DTA_INC_CAD"), texto("LOGIN_ALT_CAD"), data("DTA_ALT_CAD"), id("COD_PAS"), texto("DESCR_PAS")});
    // These names are also the wire format: in lower case they are the members CreateFolder sends
    // and the ones completaLinha looks for in the answer. Renaming a column changes both.
    preparaTabela(mtPastas, QStringLiteral("mtPastas"),
                  {id("COD_PAS"), texto("DESCR_PAS"), id("COD_CAD_PAS"), sn("RAIZ_PAS"), sn("ALTERAR_PAS"),
                   sn("EXCLUIR_PAS"), sn("ABRIR_PAS"), sn("CRIAR_PAS"), sn("UPLOAD_PAS"), inteiro("FILE_SIZE_PAS"),
                   texto("LOGIN_INC_PAS"), data("DTA_INC_PAS"), texto("LOGIN_ALT_PAS"), data("DTA_ALT_PAS")});
    mtPastas.fieldByName(QStringLiteral("DESCR_PAS")).displayLabel = QStringLiteral("Descrição da Pasta");
    mtPastas.fieldByName(QStringLiteral("COD_CAD_PAS")).displayLabel = QStringLiteral("Código do Cadastro");
    preparaTabela(mtArquivos, QStringLiteral("mtArquivos"),
                  {id("COD_ARQ"), id("COD_PAS_ARQ"), texto("CONTENT_TYPE_ARQ"), texto("NOME_ARQ"), texto("DESCRICAO_ARQ", 1000),
                   inteiro("TAMANHO_ARQ"), sn("DOWNLOAD_ARQ"), sn("ALTERAR_ARQ"), sn("EXCLUIR_ARQ"), texto("LOGIN_INC_ARQ"),
                   data("DTA_INC_ARQ"), texto("LOGIN_ALT_ARQ"), data("DTA_ALT_ARQ")});
}

// The record is a copy, so the caller's own keeps its values; the identifiers are to be read from
// mtCadastro afterwards.
ResponsePtr TControllerFileManager::CreateRegister(TGrCadastro ARegistro)
{
    return comResposta([&](const ResponsePtr& r) {
        TServer::GetInstance()->Cadastro()->CreateRegister(ARegistro);
        // The identifier is the proof of success: zero or less adds an error and leaves the table
        // without a row.
        if (ARegistro.Id <= 0) {
            r->AddError(QStringLiteral("Não foi possível criar o cadastro no servidor de arquivos."), QString());
            return;
        }
        mtCadastro.append();
        mtCadastro.fieldByName(QStringLiteral("COD_CAD")).setValue(ARegistro.Id);
        mtCadastro.fieldByName(QStringLiteral("ORIGEM_CAD")).setValue(ARegistro.Origem);
        mtCadastro.fieldByName(QStringLiteral("TABELA_CAD")).setValue(ARegistro.Tabela);
        mtCadastro.fieldByName(QStringLiteral("SISTEMA_CAD")).setValue(ARegistro.Sistema);
        mtCadastro.fieldByName(QStringLiteral("COD_PAS")).setValue(ARegistro.MainFolder.Id);
        mtCadastro.fieldByName(QStringLiteral("DESCR_PAS")).setValue(ARegistro.MainFolder.Descricao);
        mtCadastro.post();
        // The row mirrors what the service already holds, so it is not left as a pending change.
        mtCadastro.mergeChangeLog();
    });
}

ResponsePtr TControllerFileManager::GetRegister(const QString& AIdRegistro)
{
    return comResposta([&](const ResponsePtr& r) {
        const ResponsePtr b = busca(mtCadastro, QStringLiteral("cadastros/") + idParaCaminho(AIdRegistro), false);
        // Without this copy a failed read would reach the caller as a success.
        if (b->Failed())
            r->AddError(b->GetMensagem(), QString());
    });
}

ResponsePtr TControllerFileManager::GetMainFolder()
{
    return comResposta([&](const ResponsePtr& r) {
        mtCadastro.first();
        // An empty table gives an empty identifier, which idParaCaminho refuses, so nothing is
        // sent. For registration 12 the path is "cadastros/12/pastas", narrowed by raiz=S.
        const QString cad = mtCadastro.isEmpty() ? QString() : mtCadastro.fieldByName(QStringLiteral("COD_CAD")).asString();
        const ResponsePtr b = busca(mtPastas, QStringLiteral("cadastros/") + idParaCaminho(cad) + QStringLiteral("/pastas"),
                                    true, {{QStringLiteral("raiz"), QStringLiteral("S")}});
        if (b->Failed())
            r->AddError(b->GetMensagem(), QString());
    });
}

ResponsePtr TControllerFileManager::GetSubFolders(const QString& AIdPasta)
{
    return comResposta([&](const ResponsePtr& r) {
        // Emptied before the switch is looked at, so the rows of the previous folder do not stay
        // when sub folders are hidden or the request fails.
        preparaTabela(mtPastas, mtPastas.objectName(), mtPastas.fieldDefs());
        if (!TFileManagerConfig::GetInstance().ShowSubPastas())
            return;
        const ResponsePtr b = busca(mtPastas, QStringLiteral("pastas/") + idParaCaminho(AIdPasta) + QStringLiteral("/subpastas"), true);
        if (b->Failed())
            r->AddError(b->GetMensagem(), QString());
    });
}

ResponsePtr TControllerFileManager::GetFiles(const QString& AIdPasta)
{
    return comResposta([&](const ResponsePtr& r) {
        const ResponsePtr b = busca(mtArquivos, QStringLiteral("pastas/") + idParaCaminho(AIdPasta) + QStringLiteral("/arquivos"), true);
        if (b->Failed())
            r->AddError(b->GetMensagem(), QString());
    });
}

ResponsePtr TControllerFileManager::CreateFolder(const QString& AIdPai, const QString& ANome,
                                                 TFolderPermissions APermissoes, int AMaxFileSizeMb)
{
    auto perm = [&](TFolderPermission p) { return PermissaoSN(APermissoes.testFlag(p)); };
    // Tells whether the last row is this call's own. Without it, a refusal before the post would
    // delete a folder that was already listed.
    bool postada = false;
    ResponsePtr r = comResposta([&](const ResponsePtr& r) {
        // Checked before append, so a bad identifier leaves the table untouched.
        const QString pai = idParaCaminho(AIdPai);
        mtCadastro.first();
        // With no registration at hand the column stays null and is therefore left out of the
        // body.
        const QVariant cad = mtCadastro.isEmpty() ? QVariant() : mtCadastro.fieldByName(QStringLiteral("COD_CAD")).value();
        mtPastas.append();
        mtPastas.fieldByName(QStringLiteral("COD_CAD_PAS")).setValue(cad);
        mtPastas.fieldByName(QStringLiteral("DESCR_PAS")).setValue(ANome);
        mtPastas.fieldByName(QStringLiteral("FILE_SIZE_PAS")).setValue(AMaxFileSizeMb);
        mtPastas.fieldByName(QStringLiteral("ALTERAR_PAS")).setValue(perm(TFolderPermission::UPDATE));
        mtPastas.fieldByName(QStringLiteral("EXCLUIR_PAS")).setValue(perm(TFolderPermission::DELETE));
        mtPastas.fieldByName(QStringLiteral("ABRIR_PAS")).setValue(perm(TFolderPermission::OPEN));
        mtPastas.fieldByName(QStringLiteral("CRIAR_PAS")).setValue(perm(TFolderPermission::CREATE));
        mtPastas.fieldByName(QStringLiteral("UPLOAD_PAS")).setValue(perm(TFolderPermission::UPLOAD));
        mtPastas.post();
        postada = true;

        FileManagerRequestPtr req = TFileManagerRequest::New(r);
        // The body is read from the current row, which is why the row has to be posted before the
        // request is built.
        req->Resource(QStringLiteral("pastas/") + pai).AddBody(linhaComoJson(mtPastas));
        recusaSemTexto(req->Post(), *req, *r);
        // A blank answer has no JSON to read; the row then has no identifier and is removed below.
        if (r->Failed() || req->Return().trimmed().isEmpty())
            return;
        // The answer names the new folder: it completes the row posted here,
        // so the folder shows once.
        completaLinha(mtPastas, req->JSONValue());
    });
    // An edit cut short between append or edit and its post is dropped first, so that the deletion
    // below and the merge work on a settled table.
    if (mtPastas.state() != DataSetState::Browse)
        mtPastas.cancel();
    // The cursor is still on the new row. An answer with "cod_pas": 57 keeps it as folder 57; an
    // answer of {} leaves COD_PAS null and the row is deleted.
    if (postada && (r->Failed() || mtPastas.fieldByName(QStringLiteral("COD_PAS")).isNull()))
        mtPastas.deleteRecord(); // refused, or no identifier came back: the local row goes
    mtPastas.mergeChangeLog();
    return r;
}

// The loop returns on its first pass. Because Pastas skips rows without an identifier, an error
// row is never taken for the main folder.
QString TControllerFileManager::PrimeiraPasta()
{
    for (const Json& p : Pastas())
        return QString::number(p.value("cod_pas", qint64(0)));
    return {};
}

// A folder whose COD_CAD_PAS is null has no such member in its JSON, so the first folder that has
// one decides.
QString TControllerFileManager::RegistroDaPasta()
{
    for (const Json& p : Pastas())
        if (p.contains("cod_cad_pas"))
            return QString::number(p["cod_cad_pas"].get<qint64>());
    return {};
}

std::vector<Json> TControllerFileManager::Pastas()
{
    std::vector<Json> pastas;
    if (!mtPastas.active())
        return pastas;
    // Leaves the cursor past the last row. The objects are copies and stay valid when the table is
    // filled again.
    for (mtPastas.first(); !mtPastas.eof(); mtPastas.next())
        if (!mtPastas.fieldByName(QStringLiteral("COD_PAS")).isNull())
            pastas.push_back(linhaComoJson(mtPastas));
    return pastas;
}

std::vector<TGrArquivo> TControllerFileManager::ArquivosDaPasta(const QString& AIdPasta)
{
    std::vector<TGrArquivo> arquivos;
    if (!mtArquivos.active())
        return arquivos;
    // The folder is compared as trimmed text: " 12 " matches 12, but "012" does not.
    for (mtArquivos.first(); !mtArquivos.eof(); mtArquivos.next())
        if (!mtArquivos.fieldByName(QStringLiteral("COD_ARQ")).isNull()
            && mtArquivos.fieldByName(QStringLiteral("COD_PAS_ARQ")).asString() == AIdPasta.trimmed())
            arquivos.push_back(arquivoDaLinha(mtArquivos));
    return arquivos;
}

std::optional<TGrArquivo> TControllerFileManager::Arquivo(qint64 AId)
{
    if (!mtArquivos.active())
        return std::nullopt;
    for (mtArquivos.first(); !mtArquivos.eof(); mtArquivos.next()) {
        // Rows without an identifier are passed over, so an error row is not offered as a file.
        const Field& f = mtArquivos.fieldByName(QStringLiteral("COD_ARQ"));
        if (!f.isNull() && f.asLargeInt() == AId)
            return arquivoDaLinha(mtArquivos);
    }
    return std::nullopt;
}

namespace {

// Moves the cursor to the row whose key field holds the identifier.
bool localiza(DataSet& ds, const char* chave, const QString& id)
{
    // The key columns are 64-bit numbers, so the text is parsed first. Text that is no number, a
    // closed table or an unknown identifier gives false, and the methods below then do nothing.
    bool ok = false;
    const qlonglong n = id.trimmed().toLongLong(&ok);
    return ok && ds.active() && ds.locate(QLatin1String(chave), n);
}

} // namespace

// Changes the table only; no request is sent.
void TControllerFileManager::RemovePasta(const QString& AIdPasta)
{
    if (localiza(mtPastas, "COD_PAS", AIdPasta)) {
        mtPastas.deleteRecord();
        mtPastas.mergeChangeLog();
    }
}

void TControllerFileManager::AtualizaPasta(const Json& APasta)
{
    const auto id = APasta.find("cod_pas");
    // The identifier must be a JSON integer: 57 is accepted, the string "57" is ignored.
    if (id == APasta.end() || !id->is_number_integer())
        return;
    if (localiza(mtPastas, "COD_PAS", QString::number(id->get<qint64>()))) {
        // Only the named members change: {"cod_pas": 57, "descr_pas": "Notas"} renames folder 57
        // and keeps its permissions.
        completaLinha(mtPastas, APasta);
        mtPastas.mergeChangeLog();
    }
}

void TControllerFileManager::RemoveArquivo(const QString& AIdArquivo)
{
    if (localiza(mtArquivos, "COD_ARQ", AIdArquivo)) {
        mtArquivos.deleteRecord();
        mtArquivos.mergeChangeLog();
    }
}

void TControllerFileManager::DescreveArquivo(qint64 AIdArquivo, const QString& ADescricao)
{
    if (localiza(mtArquivos, "COD_ARQ", QString::number(AIdArquivo))) {
        mtArquivos.edit();
        // An empty description is stored too; the file's row then falls back to its name.
        mtArquivos.fieldByName(QStringLiteral("DESCRICAO_ARQ")).setValue(ADescricao);
        mtArquivos.post();
        mtArquivos.mergeChangeLog();
    }
}

} // namespace orvo
