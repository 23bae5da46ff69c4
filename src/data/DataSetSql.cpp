// The database side of the datasets: queries and the client dataset's own
// behaviour (key columns, temporary keys, database number).
#include "data/Avisos.h"
#include "data/BaseDados.h"
#include "data/Connection.h"
#include "data/ContagemDeLinhas.h"
#include "data/DataSet.h"

#include <QPointer>
#include "data/DataSetInterno.h"
#include "data/Espera.h"
#include "data/LeituraDeLinhas.h"
#include "data/SegundoPlano.h"

#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <optional>

namespace orvo {

// Opens, reads and writes back two kinds of dataset: one that runs its own SQL, and one that gets
// rows through a provider wrapped around such a query. A read is packed into a Leitura, run by a
// worker and waited for in readRows; adiantaLeitura starts the same read early, and open takes it
// over if connection, SQL and parameter values still match. Once loaded, the client side marks its
// key columns, gives new rows temporary negative keys, and sends changes to the provider, whose
// refused rows pass through reconcile. Parameter values must be in place before a read starts,
// because it works on copies.
quint32 aleatorio32();

// The test ignores case and takes a prefix for PK_ but the whole name for DB: "pk_cli" and "db"
// match, "DBX" does not.
bool interno::isTechnicalKey(const QString& name)
{
    const QString n = name.toUpper();
    return n.startsWith(QLatin1String("PK_")) || n == QLatin1String("DB");
}

namespace {

using interno::isTechnicalKey;

// Gives -1 when there is no register object, so callers always have a number to store.
int numeroDoBanco()
{
    TCadCli* c = Tdm::_CadCli();
    return c ? c->DB() : -1;
}

} // namespace

// ---------------------------------------------------------------- query

Query::Query(QObject* parent) : DataSet(parent)
{
    readOnly = true;
}

Query::~Query() = default;

// The two flags move together: a query can be edited only while its changes are cached.
void Query::setCachedUpdates(bool on)
{
    cachedUpdates_ = on;
    readOnly = !on;
}

// The provider is built on first use and then kept. It points back at this query, which owns it,
// and WhereAll is set once here.
Provider& Query::updater()
{
    if (!updater_) {
        updater_ = std::make_unique<Provider>();
        updater_->setObjectName(name());
        updater_->dataSet = this;
        updater_->updateMode = Provider::UpdateMode::WhereAll;
    }
    return *updater_;
}

int Query::applyUpdates(int maxErrors)
{
    requireActive();
    if (!cachedUpdates_)
        throw DataSetError(("Cached updates are not enabled (" + name() + ")").toStdString());
    // The count comes after checkBrowseMode, so whatever that call settles is included in it.
    checkBrowseMode();
    if (changeCount() == 0)
        return 0;
    return updater().applyUpdates(*this, maxErrors);
}

// Closes first, since the loaded rows belong to the old statement. Going from parameters A and B
// to B and C keeps B's value if it was bound, drops A and leaves C without a value.
void Query::setSQL(const QString& sql)
{
    close();
    sql_ = sql;
    // Keep the values of parameters that the new statement still has.
    Params next;
    for (const std::string& n : fbx::parameterNames(sql.toStdString())) {
        Param& p = next.add(QString::fromStdString(n));
        if (Param* old = params_.findParam(p.name()); old && old->bound)
            p.setValue(old->value);
    }
    params_ = std::move(next);
}

void Query::bindParams(fbx::Statement& st)
{
    for (const auto& p : params_.list())
        st.set(p->name().toStdString(), toFbx(p->value));
}

namespace {

// Turns statement columns into field definitions. The first column that has a relation decides the
// table taken as the updatable one, so column order in the SELECT matters: with CLI columns first,
// a NOT NULL column joined from CID is not required.
std::vector<FieldDef> defsOf(const std::vector<fbx::Column>& cols)
{
    QString updateTable;
    for (const auto& c : cols)
        if (!c.relation.empty()) {
            updateTable = QString::fromStdString(c.relation);
            break;
        }
    // Technical keys stay required only in design mode with ignoraPk off; otherwise they are
    // relaxed below, since they may still be empty in a row being typed.
    const bool keepRequired = modoDesign().design && !modoDesign().ignoraPk;
    std::vector<FieldDef> defs;
    defs.reserve(cols.size());
    for (const auto& c : cols) {
        FieldDef d;
        // The alias names the field, while originField keeps the real column name, so a renamed
        // column can still be traced to its table.
        d.name = QString::fromStdString(c.alias.empty() ? c.name : c.alias);
        d.originTable = QString::fromStdString(c.relation);
        d.originField = QString::fromStdString(c.name);
        d.type = fieldTypeOf(c);
        d.size = int(c.length);
        // The sign is turned round: a column scale of -2 becomes 2 decimal places.
        d.scale = -c.scale;
        // Joined and computed columns are never written, so never required.
        d.required = !c.nullable && d.originTable == updateTable;
        if (isTechnicalKey(d.name) && !keepRequired)
            d.required = false;
        defs.push_back(d);
    }
    return defs;
}

} // namespace

namespace {

Connection& connectionOf(Connection* connection, const QString& name)
{
    if (!connection)
        throw DataSetError(("Connection not assigned (" + name + ")").toStdString());
    return *connection;
}

} // namespace

// A read handed to the worker: the statement and its values as they were
// when it started (the query may change meanwhile), and its rows once read.
struct Query::Leitura {
    Connection* conexao = nullptr;
    QString sql;
    ContagemDeLinhas::Valores valores;
    fbx::ConnectParams params; // of the attachment, for a count
    QElapsedTimer relogio;
    // Written by the worker while the waiting side reads it for the progress, hence atomic.
    std::atomic<qint64> lidas{0};
    std::vector<FieldDef> defs;
    std::vector<PackedRow> rows;
    std::optional<TrabalhoAdiantado> trabalho; // the last member: its end waits for the work
};

// Fills in everything the worker needs before starting it, because from then on both sides hold
// the same object. The clock starts here, not in the wait, so time spent in an early read counts
// towards the delay before a row count is started.
std::unique_ptr<Query::Leitura> Query::iniciaLeitura()
{
    Connection& conn = connectionOf(connection, name());
    conn.connect(); // here: a reconnection may ask the operator
    auto l = std::make_unique<Leitura>();
    l->conexao = &conn;
    l->sql = sql_;
    l->valores = valoresDosParametros();
    l->params = conn.attachment().params();
    l->relogio.start();
    // The sort before the first row and the fetch block in the database:
    // they run off the paint path.
    Leitura* p = l.get();
    l->trabalho.emplace([p] {
        p->conexao->comLeitura(
            [p](fbx::Transaction& tx) {
                // Emptied inside the callback so that, if it is run again, rows of an unfinished
                // pass are not added to twice.
                p->rows.clear();
                p->lidas = 0;
                std::vector<fbx::Column> columns;
                leTodasAsLinhas(
                    tx, p->sql.toStdString(),
                    [p](fbx::Statement& st) {
                        for (const auto& [nome, valor] : p->valores)
                            st.set(nome, valor);
                    },
                    columns, p->rows, p->lidas);
                p->defs = defsOf(columns);
            },
            {}, Connection::leMonitoramento(p->sql));
    });
    return l;
}

// The progress follows the rows as they arrive.
void Query::aguardaLeitura(Leitura& l)
{
    const bool contar = esperaVisivel();
    // A read within a second or so (25 of the window's steps) needs no
    // total: a count beside it would slow it down by more than the gauge is
    // worth, since both read the same pages.
    const qint64 semContagemAte = qint64(intervaloEspera()) * 25;
    std::optional<ContagemDeLinhas> contagem;
    auto iniciaContagem = [&] { contagem.emplace(l.params, l.sql, l.valores); };
    if (contar && semContagemAte == 0)
        iniciaContagem();
    std::optional<PassoEspera> passo;
    // Called repeatedly during the wait. It passes through stages: nothing until the threshold,
    // then a count is started, then nothing until that count has a total (negative means not yet),
    // and only then a gauge that follows lidas. With an interval of 40 the threshold is 1000 ms.
    auto progresso = [&] {
        if (!contar)
            return;
        if (!contagem) {
            if (l.relogio.elapsed() < semContagemAte)
                return;
            iniciaContagem();
        }
        const qint64 t = contagem->total();
        if (t < 0)
            return;
        if (!passo)
            passo.emplace(t);
        passo->avanca(l.lidas.load());
    };
    l.trabalho->aguarda(progresso);
    // Without a count no gauge was ever made, so there is nothing to finish.
    if (!contagem)
        return;
    // The read has its total: a count still running is no longer needed,
    // and the window ends on the rows read.
    contagem.reset();
    // The count had not answered in time, so the rows read serve as the total and the gauge ends
    // full.
    if (!passo)
        passo.emplace(l.lidas.load());
    passo->avanca(l.lidas.load());
}

// Moving adiantada_ out leaves it null, so an early read is used at most once. It is accepted only
// if its connection, SQL and values equal the present ones; otherwise it is waited out and a new
// read begins. The rows are moved, not copied.
void Query::readRows(std::vector<FieldDef>& defs, std::vector<PackedRow>& rows)
{
    std::unique_ptr<Leitura> l = std::move(adiantada_);
    if (l && (l->conexao != connection || l->sql != sql_ || l->valores != valoresDosParametros()))
        descarta(l);
    if (!l)
        l = iniciaLeitura();
    aguardaLeitura(*l);
    defs = std::move(l->defs);
    rows = std::move(l->rows);
}

void Query::adiantaLeitura()
{
    if (active())
        return;
    // An earlier read ahead is ended before the new one starts, so a query holds one at a time.
    descarta(adiantada_);
    adiantada_ = iniciaLeitura();
}

// A read nobody takes: its rows go once it is over (the events run meanwhile).
void Query::descarta(std::unique_ptr<Leitura>& l)
{
    if (!l)
        return;
    try {
        l->trabalho->aguarda();
    } catch (...) {
        // Nobody asked for these rows, nor for their error.
    }
    l.reset();
}

// Builds the copy in parameter order, as both the worker's input and the value readRows compares
// with.
ContagemDeLinhas::Valores Query::valoresDosParametros() const
{
    ContagemDeLinhas::Valores valores;
    for (const auto& p : params_.list())
        valores.emplace_back(p->name().toStdString(), toFbx(p->value));
    return valores;
}

void Query::open()
{
    if (active())
        return;
    DataSet::open();
    std::vector<FieldDef> defs;
    std::vector<PackedRow> rows;
    readRows(defs, rows);
    load(std::move(defs), std::move(rows));
}

// Reads the first column of the first row. No row or a NULL gives a null array, while an empty
// blob gives an empty one that is not null, so callers can tell them apart. Values that are not
// blobs come back as their text.
QByteArray Query::readBlob()
{
    Connection& conn = connectionOf(connection, name());
    conn.connect();
    QByteArray out;
    conn.comLeitura(
        [&](fbx::Transaction& tx) {
            // Cleared on entry so that a repeated call of the callback does not append to earlier
            // bytes.
            out = QByteArray();
            fbx::Statement st(tx, sql_.toStdString());
            // Asks for the blob's id instead of its content, which lets the loop below append it
            // segment by segment into space reserved once.
            st.setBlobMode(fbx::BlobMode::Reference);
            bindParams(st);
            st.execute(tx);
            if (!st.fetch() || st.isNull(0))
                return;
            const fbx::Value v = st.get(size_t(0));
            if (!v.is<fbx::BlobId>()) {
                const std::string bytes = v.toText();
                out = QByteArray(bytes.data(), qsizetype(bytes.size()));
                return;
            }
            fbx::BlobReader r(tx, v.as<fbx::BlobId>());
            out.reserve(qsizetype(r.totalLength()));
            out.resize(0); // not null: an empty blob is an empty value
            std::string segmento;
            while (r.read(segmento))
                out.append(segmento.data(), qsizetype(segmento.size()));
            r.close();
            st.close();
        },
        [](const std::function<void()>& leitura) { emSegundoPlano(leitura); });
    return out;
}

qint64 Query::execSQL()
{
    std::vector<std::pair<QString, fbx::Value>> values;
    for (const auto& p : params_.list())
        values.emplace_back(p->name(), toFbx(p->value));
    return connectionOf(connection, name()).execSql(sql_, values);
}

// Takes the columns from the prepared statement without executing it, so no rows are read and the
// parameters need no values.
std::vector<FieldDef> Query::describe()
{
    std::vector<FieldDef> defs;
    connectionOf(connection, name()).comLeitura([&](fbx::Transaction& tx) {
        defs = defsOf(fbx::Statement(tx, sql_.toStdString()).columns());
    });
    return defs;
}

// ---------------------------------------------------------------- client dataset

ClientDataSet::ClientDataSet(QObject* parent) : DataSet(parent) {}

// Repeats the steps that settle the parameters before an open, then starts the query's read. If
// open later arrives with other values, readRows discards this read and makes a new one, so a
// wrong guess costs time but does not give wrong rows.
void ClientDataSet::adiantaLeitura()
{
    if (active() || !provider || !provider->dataSet)
        return;
    doBeforeOpen();
    // The parameters reach the query as the provider's read copies them.
    Query& q = *provider->dataSet;
    for (const auto& p : params_.list())
        if (Param* d = q.params().findParam(p->name()); d && p->bound)
            d->setValue(p->value);
    q.adiantaLeitura();
}

void ClientDataSet::open()
{
    if (active())
        return;
    DataSet::open();
    if (active())
        return; // an in-memory table with the rows it kept
    if (!provider)
        throw DataSetError(("Missing data provider or data packet (" + name() + ")").toStdString());
    std::vector<FieldDef> defs;
    std::vector<PackedRow> rows;
    provider->provide(params_, defs, rows);
    load(std::move(defs), std::move(rows));
}

// The number goes into both lists, the dataset's and the query's, overwriting any value set by the
// caller.
void ClientDataSet::doBeforeOpen()
{
    // The database-number parameter always follows the entity register.
    if (Param* p = params_.findParam(QStringLiteral("DB")))
        p->setValue(qlonglong(numeroDoBanco()));
    if (provider && provider->dataSet)
        if (Param* p = provider->dataSet->params().findParam(QStringLiteral("DB")))
            p->setValue(qlonglong(numeroDoBanco()));
}

void ClientDataSet::doAfterOpen()
{
    LocalizaPK();
    LocalizaDB();
}

// The name found is remembered and tried first on later opens. Otherwise the first PK_ column
// wins, skipping two names that are not this row's key: with PK_ORIGEM, PK_CLI and PK_CID in that
// order, PK_CLI is chosen.
QString ClientDataSet::LocalizaPK()
{
    if (!fpk_.isEmpty() && findField(fpk_)) {
        MarcaCampoChave(fpk_); // the fields are new on every open
        return fpk_;
    }
    for (const FieldDef& d : fieldDefs()) {
        const QString n = d.name.toUpper();
        if (n.startsWith(QLatin1String("PK_")) && n != QLatin1String("PK_AD_REQ") && n != QLatin1String("PK_ORIGEM")) {
            MarcaCampoChave(d.name);
            fpk_ = d.name;
            break;
        }
    }
    return fpk_;
}

QString ClientDataSet::LocalizaDB()
{
    if (!fdb_.isEmpty())
        MarcaCampoChave(fdb_);
    if (fdb_.isEmpty())
        for (const FieldDef& d : fieldDefs())
            if (d.name.toUpper() == QLatin1String("DB")) {
                MarcaCampoChave(d.name);
                fdb_ = d.name;
                break;
            }
    return fdb_;
}

// Puts the field in the updates, in their WHERE and in the key. A name with no matching field is
// ignored, so callers need not check.
void ClientDataSet::MarcaCampoChave(const QString& name)
{
    if (fieldCount() == 0)
        return;
    if (Field* f = findField(name)) {
        f->providerFlags.inUpdate = true;
        f->providerFlags.inWhere = true;
        f->providerFlags.inKey = true;
    }
}

void ClientDataSet::doNewRecord()
{
    // The base goes first, so values it sets are seen here: a filled DB or a positive key is left
    // as it is. A negative key still goes through GeraChaveNegativa, which checks it for
    // duplicates.
    DataSet::doNewRecord();
    try {
        if (Field* db = fdb_.isEmpty() ? nullptr : findField(fdb_); db && db->isNull())
            db->setValue(qlonglong(numeroDoBanco()));
        if (Field* pk = fpk_.isEmpty() ? nullptr : findField(fpk_); pk && (pk->isNull() || pk->asLargeInt() < 0))
            GeraChaveNegativa();
    } catch (const std::exception&) {
        // A new row never fails for want of its technical columns.
    }
}

// Settles on a negative key no stored row has. A key already present is kept if free; if taken, it
// is cleared and the next turn draws at random, repeating until one is free.
void ClientDataSet::GeraChaveNegativa()
{
    Field& pk = fieldByName(fpk_);
    const int col = pk.index();
    auto taken = [&](qlonglong candidate) {
        for (const auto& r : store().rows) {
            // Reads the stored values directly, so rows are checked without moving the cursor.
            const fbx::Value v = r->values[size_t(col)];
            if (!v.isNull() && v.is<int64_t>() && v.as<int64_t>() == candidate)
                return true;
        }
        return false;
    };
    for (;;) {
        qlonglong candidate;
        if (pk.isNull()) {
            // The sum is made in 64 bits, so the largest draw, 2147483647, gives 2147483648
            // without overflow and is then negated. A draw of 9 gives 10, then -10; a draw of -1
            // gives 0, which is not negative and is drawn again.
            candidate = qlonglong(qint32(aleatorio32())) + 1;
            if (candidate > 0)
                candidate = -candidate;
            if (candidate == 0)
                continue;
        } else {
            candidate = pk.asLargeInt();
        }
        if (taken(candidate)) {
            pk.clear();
            continue;
        }
        pk.setValue(candidate);
        return;
    }
}

void ClientDataSet::doBeforePost()
{
    DataSet::doBeforePost();
    ValidaCamposRequeridos();
}

// Only reports, and only in design mode: it lists the required data fields that are null and lets
// the post continue.
void ClientDataSet::ValidaCamposRequeridos()
{
    if (!modoDesign().design)
        return;
    try {
        QString linhas;
        for (int i = 0; i < fieldCount(); ++i) {
            Field& f = field(i);
            if (f.kind() == FieldKind::Data && f.def().required && f.isNull())
                linhas += f.fieldName() + QStringLiteral("()") + QLatin1Char('\r');
        }
        if (!linhas.isEmpty())
            mostraAviso(QStringLiteral("** ANALISE APENAS EM DESIGN        **\r** CAMPOS REQUERIDOS SEM PREENCHER **\r**")
                            + name() + QStringLiteral("**\r") + linhas,
                        QStringLiteral("Atenção"), IconeAviso::Informacao);
    } catch (...) {
        // The report is for developers; the post goes on.
    }
}

void ClientDataSet::setCommandText(const QString& sql)
{
    if (!provider || !provider->dataSet)
        throw DataSetError(("Missing data provider or data packet (" + name() + ")").toStdString());
    close();
    Query& q = *provider->dataSet;
    q.setSQL(sql);
    // Values of the old statement never reach the new one.
    q.params().clear();
    params_.clear();
    for (const std::string& n : fbx::parameterNames(sql.toStdString())) {
        q.params().add(QString::fromStdString(n));
        params_.add(QString::fromStdString(n));
    }
}

QString ClientDataSet::commandText() const
{
    return provider && provider->dataSet ? provider->dataSet->sql() : QString();
}

// The number returned is the provider's; rows cancelled afterwards in reconcile are still counted
// in it.
int ClientDataSet::applyUpdates(int maxErrors)
{
    requireActive();
    checkBrowseMode();
    if (changeCount() == 0)
        return 0;
    if (!provider)
        throw DataSetError(("Missing data provider or data packet (" + name() + ")").toStdString());
    std::vector<Provider::RefusedRow> refused;
    const int errors = provider->applyUpdates(*this, maxErrors, &refused);
    reconcile(refused);
    return errors;
}

// Offers each refused row to the handler. Skip, also used when the error is not a std::exception,
// leaves the change pending; Cancel undoes it; Abort stops at once, leaving this row and the
// remaining ones untouched.
void ClientDataSet::reconcile(std::vector<Provider::RefusedRow>& refused)
{
    if (!onReconcileError)
        return;
    for (Provider::RefusedRow& r : refused) {
        DeltaRow delta(*this, *r.row, r.kind);
        ReconcileAction action = ReconcileAction::Skip;
        try {
            // Rethrown only to reach the stored error as a std::exception. An exception from the
            // handler itself is not caught by the clause below and leaves this method.
            std::rethrow_exception(r.error);
        } catch (const std::exception& e) {
            action = onReconcileError(e, delta);
        } catch (...) {
        }
        if (action == ReconcileAction::Abort)
            return;
        if (action == ReconcileAction::Cancel)
            cancelRow(r.row);
    }
}

// Drops the changes of one row of the log: a new row goes, a changed or
// deleted one is as it was read.
void ClientDataSet::cancelRow(const std::shared_ptr<RowRecord>& row)
{
    auto& rows = store().rows;
    // The handler may already have removed or settled the row, so it is looked up again before
    // anything is changed.
    if (std::find(rows.begin(), rows.end(), row) == rows.end() || row->status == UpdateStatus::Unmodified)
        return;
    anchorViews();
    if (row->status == UpdateStatus::Inserted) {
        // The caller's pointer must not be a reference to an element of this vector, since
        // std::remove shifts elements while still comparing with it.
        rows.erase(std::remove(rows.begin(), rows.end(), row), rows.end());
    } else {
        if (!row->original.empty())
            row->values = row->original;
        row->status = UpdateStatus::Unmodified;
        row->original.clear();
        row->assigned.clear();
        row->changeOrder = 0;
        row->unconfirmed.reset();
        // Runs after the old values are back, because calculated fields depend on them.
        calculate(*row);
    }
    notifyViews(nullptr);
}

Connection* ClientDataSet::conexao() const
{
    return provider && provider->dataSet ? provider->dataSet->connection : nullptr;
}

// With no outcome pending, or nothing changed, it cancels straight away and depois is not called.
// Otherwise the decision waits for the transaction's end: a confirmed one keeps the changes from
// being cancelled here, any other end cancels them, and depois is told which it was.
void ClientDataSet::descartaFalhaDeGravacao(std::function<void(Connection::FimDaTransacao)> depois)
{
    Connection* c = conexao();
    if (!c || !c->temDesfechoPendente() || changeCount() == 0) {
        cancelUpdates();
        return;
    }
    // The callback may run after the dataset is gone; the QPointer is then null and only depois is
    // called.
    c->aposDesfechos([alvo = QPointer<ClientDataSet>(this), depois = std::move(depois)](Connection::FimDaTransacao fim) {
        if (fim != Connection::FimDaTransacao::Confirmada && alvo && alvo->active() && alvo->changeCount() > 0)
            alvo->cancelUpdates();
        if (depois)
            depois(fim);
    });
}

// Connects before changes are dropped, but only if an outcome is pending and at least one row is
// unconfirmed. One such row is enough, so the loop stops there.
void ClientDataSet::antesDeDescartarAlteracoes()
{
    Connection* c = conexao();
    if (!c || !c->temDesfechoPendente())
        return;
    for (const auto& r : store().rows)
        if (r->unconfirmed) {
            c->connect();
            return;
        }
}

// Reads everything again by closing and opening, hence the refusal while changes are pending. The
// position is restored by number, not by key: from record 7, a result of 5 rows stays where open
// left it, and other rows may now stand at that number.
void ClientDataSet::refresh()
{
    if (!active())
        return;
    checkBrowseMode();
    if (changeCount() > 0)
        throw DataSetError("Must apply updates before refreshing data");
    const int at = recNo();
    close();
    open();
    if (at > 0 && at <= recordCount())
        setRecNo(at);
}

} // namespace orvo
