#pragma once
// The suite's maintenance toolbox for a Firebird database: runs SQL scripts,
// validates and sweeps, backs up and restores, reads the server's and the
// database's versions, makes sure the working user exists on the server and
// lists the other processes attached to the database. Service work goes
// through the server's service manager (fbx::Services); scripts through our
// statement splitter on a connection of the toolbox's own.
#include "data/Connection.h"
#include "db/services.h"

#include <QString>
#include <QStringList>

namespace orvo {

// The settings; every text is used trimmed.
struct TParamsConfig {
    // "server/port:path", "server:path" or a path alone (opened in-process).
    QString Server_Port_Database;
    QString User_Name;
    QString Password;
    QString PageSize = QStringLiteral("8192"); // restores
    QString DefaultCharacter = QStringLiteral("WIN1252");
    QString Default_User_Name = QStringLiteral("SYSDBA"); // the server's administrator
    QString Default_Password; // the settings' administrator password; none is built in
};

// What the version readings found.
struct TGetParams {
    QString GetFD;                  // the server's version text
    QString GetDescFD;              // "FireBird 3.0"
    QString GetSiglaFD;             // "FB30"
    QString GetVrsFBClientRequired; // client library that goes with the server, or empty
    QString GetODS;                 // "12.0"
    QString GetDescODS;
    QString GetSiglaODS;
    QString GetPageSize;
    QString GetDescPageSize;        // "Pag. 8192"
};

class TFDScripts {
public:
    TFDScripts(); // the defaults, applied at once
    ~TFDScripts();
    TFDScripts(const TFDScripts&) = delete;
    TFDScripts& operator=(const TFDScripts&) = delete;

    TParamsConfig _paramsConfig;
    TGetParams _getParams;
    // Messages of the last run of each kind, lines separated by CR.
    QString pErrorScriptExec, pErrorValidateExec, pErrorBackupExec, pErrorRestoreExec;

    // The parts of Server_Port_Database (server "localhost" and port "3050"
    // until a setting names others).
    const QString& pDatabase() const { return vDatabase; }
    const QString& pServer() const { return vServer; }
    const QString& pPort() const { return vPort; }
    // True when the setting names a server; a path alone is opened in-process.
    bool pRemoto() const { return vRemoto; }
    int pNroScriptExec() const { return FNroScriptExec; }
    Connection& conexao() { return _FDConnection; }

    // Applies _paramsConfig; call again after changing it.
    void setParamsConfig();
    // True when the connection opens; a failure raises only when asked to.
    bool testCnx(bool vMsgError);
    void closeCnx();
    // Runs a script (SET TERM, comments, COMMIT...), going on after a failed
    // statement; false when any statement failed, with the engine's messages
    // in pErrorScriptExec. With usaTransaction everything is rolled back on a
    // failure; without, every statement commits by itself unless the script
    // has its own COMMIT. With logLigado false the database's log triggers are
    // switched off for the connection first. Never raises.
    bool execScripts(const QString& _sqls, int _nroScript, bool usaTransaction, bool logLigado);
    // Validation, backup and restore: the service's progress lines go to
    // vMemoLines (may be null) with the user names hidden unless asked to
    // show them; errors are collected in the operation's error text and
    // raised again. A blank backup path gives false.
    bool execSweep(bool showUserNameMsgProgress, QStringList* vMemoLines);
    bool execAnalyze(bool showUserNameMsgProgress, QStringList* vMemoLines);
    bool execBackup(const QString& pathBackupFile, bool showUserNameMsgProgress, QStringList* vMemoLines);
    bool execRestore(const QString& pathBackupFile, bool showUserNameMsgProgress, QStringList* vMemoLines);
    QString getCaminhoFD(); // the server's installation folder (administrator account)
    QString getVrsFD();     // the server's version text; fills the server results
    QString getVrsDB();     // the database's version description; fills the database results
    // Adds User_Name with Password to the server's users when missing
    // (administrator account); false when the list came back empty.
    bool verifFD_addUsrDB();
    // "address process" of the other attachments, a line each ending in CR,
    // "..." after the twentieth.
    QString getListaProcessosConectados();

    // Fills the description, short form and client version of a server
    // version text (the ODS stands in for an unknown server).
    static void descreveServidor(const QString& texto, TGetParams& p);
    // The same for an on-disk structure version such as "12.0".
    static void descreveODS(const QString& ods, TGetParams& p);

private:
    void preparaConexao(bool partesSeparadas);
    QString bancoDaConexao(bool partesSeparadas) const;
    fbx::Services servicos(bool administrador) const;
    fbx::ServiceLineSink progresso(QStringList* linhas, bool mostraUsuarios) const;
    template <class Work> bool servico(QString& erros, Work&& work);

    Connection _FDConnection;
    QString vServer = QStringLiteral("localhost");
    QString vPort = QStringLiteral("3050");
    QString vDatabase;
    bool vRemoto = false;
    bool autoCommit_ = true;
    int FNroScriptExec = -1;
    QString FScriptExec;
};

} // namespace orvo
