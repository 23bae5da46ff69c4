#pragma once
// Shows a database error that a provider met while applying a row. Until the
// Portuguese explanations exist, the database's own text is shown.
#include <QString>

namespace orvo {

void TrataErroBanco(const QString& erro);

} // namespace orvo
