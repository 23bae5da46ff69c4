#pragma once
// How a query reads its rows. A text blob read as a blob costs round trips
// of its own to a server (open, read, close) for every row; a list reads
// its text blobs inside its rows instead, so the round trips of its read do
// not grow with them (Firebird 3's wire protocol has no inline blobs).
#include "data/DataSet.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace orvo {

// Bytes of a text blob that travel inside its row; a longer text is read
// whole by its blob id. A server sends as many rows per round trip as fit
// its buffers at the widest the row can be, so a wider limit means more
// round trips for every list, long texts or not.
constexpr int kTextoNaLinha = 2000;

// Reads every row of the select sql in tx, its parameters set by vincula
// (also for the statement run in its place): columns gets the statement's
// own columns, rows its values as a blob column in load mode gives them
// (text blobs as text, binary ones as bytes), lidas the rows read so far.
// A select with text blobs runs as a derived table whose select list casts
// each text that fits to a VARCHAR; when that statement cannot be prepared
// (FOR UPDATE, say) the select runs as it is.
void leTodasAsLinhas(fbx::Transaction& tx, const std::string& sql, const std::function<void(fbx::Statement&)>& vincula,
                     std::vector<fbx::Column>& columns, std::vector<PackedRow>& rows, std::atomic<qint64>& lidas);

} // namespace orvo
