#include "data/LeituraDeLinhas.h"

#include "db/cp1252.h"

#include <algorithm>
#include <optional>

namespace orvo {
namespace {

bool blobDeTexto(const fbx::Column& c)
{
    return c.type == fbx::Type::Blob && !c.isBinary();
}

// A text blob's value as load mode gives it (a text of OCTETS too).
fbx::Value comoTexto(fbx::Value v)
{
    if (v.is<fbx::Bytes>())
        return cp1252::toUtf8(v.as<fbx::Bytes>().data);
    return v;
}

fbx::Value blobInteiro(fbx::Transaction& tx, const fbx::Value& id, const fbx::Column& c)
{
    if (id.isNull())
        return {};
    fbx::BlobReader r(tx, id.as<fbx::BlobId>());
    std::string bytes = r.readAll();
    r.close();
    if (c.isBinary())
        return fbx::Bytes{std::move(bytes)};
    return cp1252::toUtf8(bytes);
}

void lePlano(fbx::Transaction& tx, fbx::Statement& st, const std::function<void(fbx::Statement&)>& vincula,
             std::vector<PackedRow>& rows, std::atomic<qint64>& lidas)
{
    vincula(st);
    st.execute(tx);
    const size_t n = st.columnCount();
    std::vector<fbx::Value> row(n);
    while (st.fetch()) {
        for (size_t i = 0; i < n; ++i)
            row[i] = st.take(i);
        rows.emplace_back(row);
        lidas.store(qint64(rows.size()), std::memory_order_relaxed);
    }
}

// The derived statement's rows put back into the select's columns: a text
// that did not travel in the row (a long one) is read whole by its id,
// binary blobs (which travel as ids here) whole too.
void leDerivado(fbx::Transaction& tx, fbx::Statement& d, const std::vector<fbx::Column>& columns,
                const std::function<void(fbx::Statement&)>& vincula, std::vector<PackedRow>& rows,
                std::atomic<qint64>& lidas)
{
    std::vector<size_t> pos(columns.size());
    for (size_t i = 0, k = 0; i < columns.size(); ++i) {
        pos[i] = k;
        k += blobDeTexto(columns[i]) ? 2 : 1;
    }
    vincula(d);
    d.setBlobMode(fbx::BlobMode::Reference);
    d.execute(tx);
    std::vector<fbx::Value> row(columns.size());
    while (d.fetch()) {
        for (size_t i = 0; i < columns.size(); ++i) {
            const fbx::Column& c = columns[i];
            if (blobDeTexto(c)) {
                fbx::Value v = d.take(pos[i]);
                row[i] = v.isNull() ? blobInteiro(tx, d.get(pos[i] + 1), c) : comoTexto(std::move(v));
            } else if (c.type == fbx::Type::Blob) {
                row[i] = blobInteiro(tx, d.get(pos[i]), c);
            } else {
                row[i] = d.take(pos[i]);
            }
        }
        rows.emplace_back(row);
        lidas.store(qint64(rows.size()), std::memory_order_relaxed);
    }
}

// The statement that reads the text blobs of sql inside its rows; empty
// when it has none.
std::string comTextosNaLinha(const std::string& sql, const std::vector<fbx::Column>& columns)
{
    if (std::none_of(columns.begin(), columns.end(), blobDeTexto))
        return {};
    // A text of a few bytes per character (UTF8) may hold fewer characters
    // than the limit: it is read by its id all the same.
    const std::string n = std::to_string(kTextoNaLinha);
    std::string nomes, lista;
    for (size_t i = 0; i < columns.size(); ++i) {
        const std::string c = "C" + std::to_string(i + 1);
        const char* virgula = i ? ", " : "";
        nomes += virgula + c;
        lista += virgula;
        if (blobDeTexto(columns[i]))
            lista += "CASE WHEN OCTET_LENGTH(Q." + c + ") <= " + n + " THEN CAST(Q." + c + " AS VARCHAR(" + n
                + ")) END, Q." + c;
        else
            lista += "Q." + c;
    }
    // The select's own order stands: the outer select only projects.
    return "SELECT " + lista + " FROM (\n" + sql + "\n) Q (" + nomes + ")";
}

} // namespace

void leTodasAsLinhas(fbx::Transaction& tx, const std::string& sql, const std::function<void(fbx::Statement&)>& vincula,
                     std::vector<fbx::Column>& columns, std::vector<PackedRow>& rows, std::atomic<qint64>& lidas)
{
    fbx::Statement st(tx, sql);
    columns = st.columns();
    std::optional<fbx::Statement> derivado;
    if (const std::string d = st.isSelect() ? comTextosNaLinha(sql, columns) : std::string(); !d.empty()) {
        try {
            derivado.emplace(tx, d);
        } catch (const fbx::Error&) {
            // Not every select can be a derived table; this one reads its blobs one by one.
        } catch (const fbx::UsageError&) {
        }
    }
    if (derivado)
        leDerivado(tx, *derivado, columns, vincula, rows, lidas);
    else
        lePlano(tx, st, vincula, rows, lidas);
}

} // namespace orvo
