#pragma once
// The audit store: its own connection to the year's database (BDLog), on
// which every audit row is inserted into LOG_DB and committed by itself, so
// an entry stays when the caller's transaction is rolled back later; the
// test whether the database logs by its own triggers; and the operator's
// CPF, looked up once per operator.
#include "data/Connection.h"
#include "data/DataSet.h"
#include "data/EvCriptografa.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <utility>
#include <vector>

namespace orvo {

// The LOG_DB insert: its text and its parameters, rebuilt for every entry.
class InsercaoLog {
public:
    const QString& sql() const { return sql_; }
    void set(const QString& nome, const QVariant& valor); // the parameter must exist
    QVariant value(const QString& nome) const;
    const std::vector<std::pair<QString, QVariant>>& params() const { return params_; }

private:
    friend class TdmLog;
    QString sql_;
    std::vector<std::pair<QString, QVariant>> params_;
};

class TdmLog {
public:
    TdmLog();  // prepares the insert; the global store until destroyed
    ~TdmLog(); // disconnects BDLog
    TdmLog(const TdmLog&) = delete;
    TdmLog& operator=(const TdmLog&) = delete;

    Connection BDLog;
    InsercaoLog sqlLog;
    // A read-only browser of LOG_DB on BDLog; its text is set when it opens.
    Query cdsPesq;
    TEvCriptografa Crip; // decodes stored permission strings
    QString CaminhoLOG;

    // Rebuilds the insert for the database's structure, every parameter null.
    void logEstruturaDB();
    // True when the database logs by its triggers (TLOG_CADCLI); then the
    // session context of the data module's connection has just been set.
    bool logPorTriggers();
    // The CPF to write for the user, or null.
    QVariant getUsuarioCPF(const QString& _Usuario, const QString& _CPF);
    void setUsuarioCPF(const QString& login, const QString& nome, const QString& cpf);
    QString FiltraDB(const QString& ALIAS, const QString& TPFILTRO);
    static QString GetEnvVarValue(const QString& VarName);

    // Where the catalogue queries run: the data module's connection unless
    // another is set.
    void setConexaoProjeto(Connection* conexao) { conexaoProjeto_ = conexao; }
    Connection* conexaoProjeto() const;
    Connection* dmConexaoLogPorTriggers() const { return conexaoTriggers_; }

    // Column names (trimmed) of the table's primary key, and of its unique
    // constraints named like "IXU_%" in index and position order.
    QStringList camposChavePrimaria(const QString& tabela);
    QStringList camposChavesUnicas(const QString& tabela);
    // LOGIN of the SENHA row of a user code; nothing when there is no row.
    std::optional<QString> loginDoCodigo(const QString& codigo);
    // Executes the insert with the parameters as set; commits by itself.
    void executaLog();
    // BDLog connected (reopened when the server's going away took its
    // link), with the register's database number in its context.
    Connection& conexaoLog();

    // The cached user and CPF, and how many SENHA look-ups were made.
    const QString& usuarioAtivo() const { return vUsuarioAtivo; }
    const QString& usuarioCPF() const { return vUsuarioCPF; }
    int consultasSenha() const { return consultasSenha_; }
    // How many times the trigger test ran on the database.
    int testesTrigger() const { return testesTrigger_; }

private:
    void BDLogBeforeConnect(Connection& conexao);
    void BDLogAfterConnect();
    void desconectaBDLog();
    std::optional<QString> primeiroTexto(const QString& sql, const std::vector<std::pair<QString, fbx::Value>>& valores,
                                         const QString& coluna);
    QStringList campos(const QString& sql, const QString& tabela);
    bool cacheCpf(const QString& nome, const QString& cpf);

    Connection* conexaoProjeto_ = nullptr;
    Connection* conexaoTriggers_ = nullptr;
    QString vUsuarioAtivo;
    QString vUsuarioCPF;
    QString vCamCnxDataBase;
    bool vLogPorTriggers = false;
    int consultasSenha_ = 0;
    int testesTrigger_ = 0;
};

// The program's audit store; null before it is created.
TdmLog* dmLog();

} // namespace orvo
