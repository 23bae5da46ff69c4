#pragma once
// The count of a long read's rows, for the wait window's total: it runs on
// an attachment of its own beside the read, so the total arrives while the
// rows do. Nobody ever waits for it: a count no longer needed is cancelled
// and ends by itself, closing its attachment.
#include "db/fbx.h"

#include <QString>
#include <QtGlobal>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orvo {

// What counts the rows of a select: its FROM onwards without the final
// ORDER BY when nothing else at its top needs the select list or the order;
// otherwise the whole statement as a derived table.
QString textoDaContagem(const QString& sql);

class ContagemDeLinhas {
public:
    using Valores = std::vector<std::pair<std::string, fbx::Value>>;
    // Starts counting the rows of the select sql with these parameter
    // values (those the count does not use are left out) on a new
    // attachment with params.
    ContagemDeLinhas(const fbx::ConnectParams& params, const QString& sql, Valores valores);
    // Cancels a count still running; never waits for it.
    ~ContagemDeLinhas();
    ContagemDeLinhas(const ContagemDeLinhas&) = delete;
    ContagemDeLinhas& operator=(const ContagemDeLinhas&) = delete;

    // The rows, once counted; 0 when the statement is no select or could
    // not be counted, -1 while counting.
    qint64 total() const;

    struct Estado;

private:
    std::shared_ptr<Estado> estado_;
};

// The counts whose attachment is still open (cancelled ones included).
int contagensAbertas();
// At the data module's end (the program's): cancels the counts still
// running and returns once their attachments are closed. fbx::shutdown()
// runs it too, before the engine ends.
void encerraContagens();

} // namespace orvo
