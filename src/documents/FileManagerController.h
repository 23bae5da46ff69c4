#pragma once
// What the file manager's window browses: the registration, its folders
// and the files of the current folder, in three in-memory tables filled
// from the service's JSON answers (names matched without regard to case).
// Each table also has the hidden "error" and "field" fields that carry the
// service's error rows. Each operation answers with a new response that
// collects its errors.
//
// The tables are read and written by one thread at a time: the window's
// (main) thread, or a job it waits for.
#include "data/DataSet.h"
#include "documents/FileManagerConfig.h"
#include "documents/FileServerModels.h"
#include "toolkit/Response.h"

#include <QString>
#include <optional>
#include <vector>

namespace orvo {

// The current row as a JSON object with lower-case names: empty texts and
// nulls left out, the "error" and "field" fields too; dates in ISO 8601.
Json linhaComoJson(const DataSet& ds);

class TFileManagerController {
public:
    TFileManagerController() = default;
    virtual ~TFileManagerController() = default;
    TFileManagerController(const TFileManagerController&) = delete;
    TFileManagerController& operator=(const TFileManagerController&) = delete;

protected:
    // Opens the table empty with these fields and, when they are missing,
    // the hidden "error" (1000 characters) and "field" (100) fields.
    static void preparaTabela(DataSet& tabela, const QString& nome, std::vector<FieldDef> campos);
};

class TControllerFileManager : public TFileManagerController {
public:
    TControllerFileManager();

    DataSet mtCadastro;
    DataSet mtPastas;
    DataSet mtArquivos;

    // Creates the registration on the service and keeps it (identifiers,
    // origin, table, system, main folder) in mtCadastro.
    ResponsePtr CreateRegister(TGrCadastro ARegistro);
    // The registration into mtCadastro.
    ResponsePtr GetRegister(const QString& AIdRegistro);
    // The root folder of mtCadastro's registration into mtPastas.
    ResponsePtr GetMainFolder();
    // The folder's sub folders into mtPastas (none while sub folders are
    // not shown).
    ResponsePtr GetSubFolders(const QString& AIdPasta);
    // The folder's files into mtArquivos.
    ResponsePtr GetFiles(const QString& AIdPasta);
    // A sub folder of the father, of mtCadastro's registration, with the
    // size limit in megabytes and the permissions as "S"/"N". On success
    // it is a row of mtPastas with the identifier the service gave it.
    ResponsePtr CreateFolder(const QString& AIdPai, const QString& ANome, TFolderPermissions APermissoes,
                             int AMaxFileSizeMb);

    // mtPastas' first folder (the main folder after GetMainFolder); empty
    // when there is none.
    QString PrimeiraPasta();
    QString RegistroDaPasta();
    // The files of mtArquivos as records, and the one with an identifier.
    std::vector<TGrArquivo> ArquivosDaPasta(const QString& AIdPasta);
    std::optional<TGrArquivo> Arquivo(qint64 AId);
    // The folders of mtPastas as JSON objects (rows without an identifier,
    // such as an error row of an answer, left out).
    std::vector<Json> Pastas();

    // The tables follow what the window did on the service.
    void RemovePasta(const QString& AIdPasta);
    void AtualizaPasta(const Json& APasta);
    void RemoveArquivo(const QString& AIdArquivo);
    void DescreveArquivo(qint64 AIdArquivo, const QString& ADescricao);
};

} // namespace orvo
