#pragma once
// The suite's audit trail: action entries and change entries of the rows the
// providers apply. Until the audit store exists these write nothing.
#include "data/DataSet.h"

#include <QString>

namespace orvo {

enum class TAcao { acIncluiu, acAlterou, acExcluiu, acExecutou, acEntrou, acSaiu, acSQL, acErro, acMsg, acLayout,
                   acImplanta, acTermo, acAutoriza, acBackup };
QString textoAcao(TAcao a); // "INCLUIU", ...

void GravaLogAcao(const QString& usuario, const QString& log, TAcao acao);
void GravaLogAlteracao(const QString& usuario, const QString& tabela, DeltaRow& delta, UpdateKind kind);

} // namespace orvo
