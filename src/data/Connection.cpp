#include "data/Connection.h"

namespace orvo {

int ResultSet::indexOf(const QString& nameOrAlias) const
{
    const std::string n = nameOrAlias.toUpper().toStdString();
    for (size_t i = 0; i < columns.size(); ++i)
        if (QString::fromStdString(columns[i].alias).toUpper().toStdString() == n)
            return int(i);
    for (size_t i = 0; i < columns.size(); ++i)
        if (QString::fromStdString(columns[i].name).toUpper().toStdString() == n)
            return int(i);
    return -1;
}

const fbx::Value& ResultSet::value(size_t row, const QString& column) const
{
    const int i = indexOf(column);
    if (i < 0)
        throw fbx::UsageError("Field '" + column.toStdString() + "' not found");
    return rows.at(row).at(size_t(i));
}

QString ResultSet::text(size_t row, const QString& column) const
{
    return textoDe(value(row, column));
}

QString textoDe(const fbx::Value& v)
{
    return v.isNull() ? QString() : QString::fromStdString(v.toText());
}

Connection::Connection() = default;

Connection::~Connection()
{
    try {
        disconnect();
    } catch (...) {
        // Destruction must not throw; a lost link has nothing left to commit.
    }
}

QString Connection::param(const QString& name) const
{
    for (const QString& line : params_) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && line.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return {};
}

void Connection::setParam(const QString& name, const QString& value)
{
    for (QString& line : params_) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && line.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0) {
            line = name + QLatin1Char('=') + value;
            return;
        }
    }
    params_ << name + QLatin1Char('=') + value;
}

fbx::ConnectParams Connection::connectParams() const
{
    fbx::ConnectParams p;
    p.database = param(QStringLiteral("Database")).toStdString();
    p.user = param(QStringLiteral("User_Name")).toStdString();
    p.password = param(QStringLiteral("Password")).toStdString();
    p.role = param(QStringLiteral("RoleName")).toStdString();
    const QString cs = param(QStringLiteral("CharacterSet"));
    if (!cs.isEmpty())
        p.charset = cs.toStdString();
    return p;
}

void Connection::connect()
{
    if (connected())
        return;
    if (beforeConnect)
        beforeConnect(*this);
    att_ = fbx::Attachment::attach(connectParams());
    auto perdida = std::make_shared<std::atomic<bool>>(false);
    perdida_ = perdida;
    att_.onLost([perdida, aviso = aoPerder](const fbx::Error& e) {
        perdida->store(true);
        if (aviso)
            aviso(e);
    });
}

bool Connection::perdida() const
{
    return att_.attached() && perdida_ && perdida_->load();
}

void Connection::disconnect()
{
    if (!att_.attached())
        return;
    esquecePreparadas();
    perdida_.reset();
    try {
        if (tx_ && tx_->active())
            tx_->commit();
    } catch (const fbx::Error& e) {
        tx_.reset();
        att_.detach();
        if (!e.isConnectionLost()) // a lost link has nothing left to commit
            throw;
    } catch (...) {
        tx_.reset();
        att_.detach();
        throw;
    }
    tx_.reset();
    att_.detach();
}

bool Connection::connected() const
{
    return att_.attached();
}

fbx::Attachment& Connection::attachment()
{
    if (!att_.attached())
        throw fbx::UsageError("the connection is not open");
    return att_;
}

void Connection::startTransaction()
{
    if (inTransaction())
        throw fbx::UsageError("a transaction is already active");
    tx_ = attachment().startTransaction();
}

void Connection::commit()
{
    transaction().commit();
    tx_.reset();
}

void Connection::rollback()
{
    transaction().rollback();
    tx_.reset();
}

bool Connection::inTransaction() const
{
    return tx_ && tx_->active();
}

fbx::Transaction& Connection::transaction()
{
    if (!inTransaction())
        throw fbx::UsageError("no transaction is active");
    return *tx_;
}

void Connection::withTransaction(const std::function<void(fbx::Transaction&)>& work)
{
    connect();
    if (inTransaction()) {
        work(*tx_);
        return;
    }
    fbx::Transaction own = attachment().startTransaction();
    work(own); // an exception rolls the transaction back as it goes
    own.commit();
}

fbx::Statement& Connection::preparada(fbx::Transaction& tx, const QString& sql)
{
    auto it = preparadas_.find(sql);
    if (it == preparadas_.end())
        it = preparadas_.emplace(sql, fbx::Statement(tx, sql.toStdString())).first;
    return it->second;
}

void Connection::esquecePreparadas()
{
    preparadas_.clear();
}

template <class Bind> int64_t Connection::run(const QString& sql, Bind bind, ResultSet* out)
{
    int64_t affected = 0;
    withTransaction([&](fbx::Transaction& tx) {
        fbx::Statement st(tx, sql.toStdString());
        bind(st);
        st.execute(tx);
        if (out) {
            out->columns = st.columns();
            while (st.fetch()) {
                std::vector<fbx::Value> row;
                row.reserve(st.columnCount());
                for (size_t i = 0; i < st.columnCount(); ++i)
                    row.push_back(st.get(i));
                out->rows.push_back(std::move(row));
            }
        }
        affected = st.isSelect() ? 0 : st.affectedRows();
    });
    return affected;
}

namespace {
auto positional(const std::vector<fbx::Value>& values)
{
    return [&values](fbx::Statement& st) {
        for (size_t i = 0; i < values.size(); ++i)
            st.set(i, values[i]);
    };
}
auto named(const std::vector<std::pair<QString, fbx::Value>>& values)
{
    return [&values](fbx::Statement& st) {
        for (const auto& [name, v] : values)
            st.set(name.toStdString(), v);
    };
}
} // namespace

int64_t Connection::execSql(const QString& sql, const std::vector<fbx::Value>& values)
{
    return run(sql, positional(values), nullptr);
}

int64_t Connection::execSql(const QString& sql, const std::vector<std::pair<QString, fbx::Value>>& values)
{
    return run(sql, named(values), nullptr);
}

ResultSet Connection::select(const QString& sql, const std::vector<fbx::Value>& values)
{
    ResultSet rs;
    run(sql, positional(values), &rs);
    return rs;
}

ResultSet Connection::select(const QString& sql, const std::vector<std::pair<QString, fbx::Value>>& values)
{
    ResultSet rs;
    run(sql, named(values), &rs);
    return rs;
}

} // namespace orvo
