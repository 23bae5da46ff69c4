#pragma once
// Whether a transaction whose commit lost its answer was committed. A
// transaction commits all or nothing, so one row it wrote answers for all:
// a row version it made is visible exactly when it committed
// (RDB$RECORD_VERSION holds the number of the transaction that wrote the
// row's current version). The rows' values never answer it: another row
// may hold the same ones, a table may have no key, and Firebird compares
// texts blank-padded.
#include "db/fbx.h"

#include <QString>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace orvo {

// A row a transaction wrote, found again by its place in the table.
struct EscritaTestemunha {
    enum class Tipo { Inclusao, Alteracao, Exclusao };
    Tipo tipo = Tipo::Inclusao;
    QString tabela;
    fbx::Bytes dbKey;         // RDB$DB_KEY
    int64_t versaoAntes = 0;  // RDB$RECORD_VERSION before the change (not for an insert)
};

enum class Desfecho {
    Confirmada,    // the transaction committed: its rows are in the database
    Desfeita,      // it never committed, and never will
    Indeterminada, // nothing tells (no row of it to look at, or others changed them since)
};

// Waits until the transaction has ended on the server (an attachment whose
// link was cut may still run it there for a moment; past a short wait that
// attachment is ended, which rolls back what it had not committed), then
// reads its rows. Indeterminada when the transaction is still running after
// that, or when its rows tell nothing.
Desfecho apuraDesfecho(fbx::Attachment& att, int64_t transacao, const std::vector<EscritaTestemunha>& testemunhas);

// Milliseconds apuraDesfecho waits for the transaction to end by itself
// before it ends its attachment (1000 by default); returns the previous value.
int definirEsperaDoDesfecho(int ms);

// Raised where a commit's outcome could not be found: its rows are read again.
class DesfechoIndeterminado : public std::runtime_error {
public:
    DesfechoIndeterminado();
};

} // namespace orvo
