#pragma once
// The plain Firebird OO API attachment the benchmarks measure against:
// the floor for any layer of ours (WIN1252, SYSDBA unless told, nothing
// else), and the plain fetch of a list.
#include <firebird/Interface.h>

#include "BenchComum.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace bench {

inline Firebird::IAttachment* attachPlain(Firebird::IMaster* master, Firebird::ThrowStatusWrapper& st,
                                          const std::string& path, const std::string& user = "SYSDBA",
                                          const std::string& password = {})
{
    using namespace Firebird;
    IXpbBuilder* dpb = master->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(&st, isc_dpb_lc_ctype, "WIN1252");
    dpb->insertString(&st, isc_dpb_user_name, user.c_str());
    if (!password.empty())
        dpb->insertString(&st, isc_dpb_password, password.c_str());
    IProvider* prov = master->getDispatcher();
    IAttachment* att = prov->attachDatabase(&st, path.c_str(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
    dpb->dispose();
    prov->release(); // the attachment keeps what it needs
    return att;
}

// The floor for any layer: one described message, the values kept as they
// arrive (numbers at their size, WIN1252 texts as bytes, text blobs read by
// segments), through a server when path names one. With textosNaLinha the
// text blobs come inside the rows, as a list reads them (each cast to a
// VARCHAR of textoNaLinha bytes when it fits, else read by its id), so that
// a fetch through a server pays no round trips per blob. Returns seconds
// (the attachment's own time left out); rows gets the count.
inline double plainFetch(const std::string& path, const std::string& sql, size_t& rows, const std::string& user = "SYSDBA",
                         const std::string& password = {}, bool textosNaLinha = false, int textoNaLinha = 2000)
{
    using namespace Firebird;
    IMaster* master = fb_get_master_interface();
    ThrowStatusWrapper st(master->getStatus());
    IAttachment* att = attachPlain(master, st, path, user, password);
    const auto t0 = Clock::now();
    // The kind of transaction the screens read in: read-only, read
    // committed (its start writes nothing to the database file).
    const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version,
                                 isc_tpb_wait};
    ITransaction* tra = att->startTransaction(&st, sizeof tpb, tpb);
    IStatement* stmt = att->prepare(&st, tra, 0, sql.c_str(), 3, IStatement::PREPARE_PREFETCH_METADATA);
    // Each column of the statement fetched: its place in the message, and
    // for a text that travels in the row, the place of its blob id.
    std::vector<int> idDoTexto; // per fetched column: the column of its id, or -1
    if (textosNaLinha) {
        IMessageMetadata* m = stmt->getOutputMetadata(&st);
        const unsigned n = m->getCount(&st);
        const std::string limite = std::to_string(textoNaLinha);
        std::string nomes, lista;
        bool algum = false;
        for (unsigned i = 0; i < n; ++i) {
            const std::string c = "C" + std::to_string(i + 1);
            const bool texto = (m->getType(&st, i) & ~1u) == SQL_BLOB && m->getSubType(&st, i) == 1;
            nomes += (i ? ", " : "") + c;
            lista += i ? ", " : "";
            if (texto) {
                algum = true;
                lista += "CASE WHEN OCTET_LENGTH(Q." + c + ") <= " + limite + " THEN CAST(Q." + c + " AS VARCHAR(" + limite
                    + ")) END, Q." + c;
                idDoTexto.push_back(int(idDoTexto.size()) + 1);
                idDoTexto.push_back(-2); // the id itself, read through its text
            } else {
                lista += "Q." + c;
                idDoTexto.push_back(-1);
            }
        }
        m->release();
        if (algum) {
            stmt->free(&st);
            const std::string derivado = "SELECT " + lista + " FROM (\n" + sql + "\n) Q (" + nomes + ")";
            stmt = att->prepare(&st, tra, 0, derivado.c_str(), 3, IStatement::PREPARE_PREFETCH_METADATA);
        } else {
            idDoTexto.clear();
        }
    }
    IMessageMetadata* meta = stmt->getOutputMetadata(&st);
    const unsigned n = meta->getCount(&st);
    std::vector<unsigned> type(n), offset(n), nullOffset(n), length(n);
    for (unsigned i = 0; i < n; ++i) {
        type[i] = meta->getType(&st, i) & ~1u;
        offset[i] = meta->getOffset(&st, i);
        nullOffset[i] = meta->getNullOffset(&st, i);
        length[i] = meta->getLength(&st, i);
    }
    std::vector<unsigned char> msg(meta->getMessageLength(&st));
    IResultSet* rs = stmt->openCursor(&st, tra, nullptr, nullptr, meta, 0);
    struct Row {
        std::vector<int64_t> numbers;
        std::vector<std::string> texts;
    };
    std::vector<Row> kept;
    char segment[32768];
    auto leBlob = [&](const unsigned char* p) {
        IBlob* blob = att->openBlob(&st, tra, reinterpret_cast<ISC_QUAD*>(const_cast<unsigned char*>(p)), 0, nullptr);
        std::string text;
        unsigned got = 0;
        for (;;) {
            const int r = blob->getSegment(&st, sizeof segment, segment, &got);
            if (r != IStatus::RESULT_OK && r != IStatus::RESULT_SEGMENT)
                break;
            text.append(segment, got);
        }
        blob->close(&st);
        return text;
    };
    auto nulo = [&](unsigned i) { return *reinterpret_cast<const short*>(&msg[nullOffset[i]]) != 0; };
    while (rs->fetchNext(&st, msg.data()) == IStatus::RESULT_OK) {
        Row row;
        row.numbers.reserve(n);
        for (unsigned i = 0; i < n; ++i) {
            const int id = i < idDoTexto.size() ? idDoTexto[i] : -1;
            if (id == -2)
                continue; // a text's id: read through its text
            if (nulo(i)) {
                if (id >= 0 && !nulo(unsigned(id)))
                    row.texts.push_back(leBlob(&msg[offset[unsigned(id)]])); // too long to travel in the row
                continue;
            }
            const unsigned char* p = &msg[offset[i]];
            switch (type[i]) {
            case SQL_VARYING:
                row.texts.emplace_back(reinterpret_cast<const char*>(p + 2), *reinterpret_cast<const unsigned short*>(p));
                break;
            case SQL_TEXT: row.texts.emplace_back(reinterpret_cast<const char*>(p), length[i]); break;
            case SQL_BLOB: row.texts.push_back(leBlob(p)); break;
            default: {
                int64_t v = 0;
                std::memcpy(&v, p, std::min<size_t>(length[i], 8));
                row.numbers.push_back(v);
                break;
            }
            }
        }
        kept.push_back(std::move(row));
    }
    rs->close(&st);
    stmt->free(&st);
    meta->release();
    tra->commit(&st);
    const double s = secondsSince(t0);
    rows = kept.size();
    att->detach(&st);
    return s;
}

} // namespace bench
