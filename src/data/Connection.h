#pragma once
// The program's database connection: read-committed, record-version, wait
// transactions; an explicit transaction stays open until committed or rolled
// back, while a statement run outside one gets a transaction of its own that
// ends with the statement; disconnecting commits what is still open.
#include "db/fbx.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace orvo {

// Rows read by Connection::select, fully fetched.
struct ResultSet {
    std::vector<fbx::Column> columns;
    std::vector<std::vector<fbx::Value>> rows;

    int indexOf(const QString& nameOrAlias) const; // -1 when none
    bool empty() const { return rows.empty(); }
    // Value of a column of a row; throws fbx::UsageError for an unknown column.
    const fbx::Value& value(size_t row, const QString& column) const;
    QString text(size_t row, const QString& column) const; // null gives ""
};

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Parameters as "Name=Value" lines, in the order they were given. Read:
    // Database, User_Name, Password, CharacterSet (WIN1252 when absent),
    // RoleName, SQLDialect.
    QStringList& params() { return params_; }
    const QStringList& params() const { return params_; }
    QString param(const QString& name) const;
    void setParam(const QString& name, const QString& value);

    bool loginPrompt = false;
    // Free for the owner (the application exception handler marks a
    // reconnection with it).
    int tag = 0;
    // Runs before every connection attempt; may change the parameters or
    // throw to stop the attempt.
    std::function<void(Connection&)> beforeConnect;

    // Told once per attachment when the link to the server is found lost, on
    // the thread whose call found it, just before that call throws; it must
    // not use the connection. Read at each connect().
    std::function<void(const fbx::Error&)> aoPerder;

    void connect();    // runs beforeConnect, then attaches
    void disconnect(); // commits an open transaction, then detaches
    // Still attached (connected() is true) but its link to the server was
    // found lost: every call fails until it is closed and opened again.
    bool perdida() const;
    bool connected() const;
    void setConnected(bool on) { on ? connect() : disconnect(); }

    void startTransaction();
    void commit();
    void rollback();
    bool inTransaction() const;
    // The explicit transaction; throws fbx::UsageError when none is open.
    fbx::Transaction& transaction();

    // Runs a statement in the explicit transaction, or in one of its own that
    // is committed right after it (rolled back on error).
    int64_t execSql(const QString& sql, const std::vector<fbx::Value>& values = {});
    // Same with ":NAME" parameters.
    int64_t execSql(const QString& sql, const std::vector<std::pair<QString, fbx::Value>>& named);
    ResultSet select(const QString& sql, const std::vector<fbx::Value>& values = {});
    ResultSet select(const QString& sql, const std::vector<std::pair<QString, fbx::Value>>& named);

    fbx::Attachment& attachment(); // throws fbx::UsageError when not connected

    // Runs work in the explicit transaction, or in one of its own that is
    // committed afterwards (rolled back when work throws). Connects first.
    void withTransaction(const std::function<void(fbx::Transaction&)>& work);

    // A statement its caller runs again and again, prepared in tx the first
    // time and kept with the attachment; its parameters are as the last run
    // left them. Kept statements go when the connection closes or at
    // esquecePreparadas(): each holds its tables, whose structure cannot
    // change meanwhile.
    fbx::Statement& preparada(fbx::Transaction& tx, const QString& sql);
    void esquecePreparadas();

private:
    template <class Bind> int64_t run(const QString& sql, Bind bind, ResultSet* out);
    fbx::ConnectParams connectParams() const;

    QStringList params_;
    fbx::Attachment att_;
    std::shared_ptr<std::atomic<bool>> perdida_; // of att_; its hook may outlive this object
    std::optional<fbx::Transaction> tx_;
    std::map<QString, fbx::Statement> preparadas_; // of att_
};

// Text of a column value, decoded; null gives "".
QString textoDe(const fbx::Value& v);

} // namespace orvo
