#pragma once
// The suite's audit trail: action entries (a free text with an action kind)
// and change entries (one row a provider has just applied, with its keys and
// its values before and after). The audit store decides where they go: a
// LOG_DB row on its own connection, or, when the database logs by its own
// triggers, nothing for changes and the database's log procedure for
// actions. Without an audit store nothing is written.
#include "data/DataSet.h"

#include <QString>

namespace orvo {

enum class TAcao { acIncluiu, acAlterou, acExcluiu, acExecutou, acEntrou, acSaiu, acSQL, acErro, acMsg, acLayout,
                   acImplanta, acTermo, acAutoriza, acBackup };
QString textoAcao(TAcao a); // "INCLUIU", ...

// Callers pass the operator's name (vUsuarioNome). Errors of the look-ups
// and of the insert reach the caller.
void GravaLogAcao(const QString& usuario, const QString& log, TAcao acao);
void GravaLogAcaoCpf(const QString& usuario, const QString& cpf, const QString& log, TAcao acao);
void GravaLogAlteracao(const QString& usuario, const QString& tabela, DeltaRow& delta, UpdateKind kind);
void GravaLogAlteracaoCpf(const QString& usuario, const QString& cpf, const QString& tabela, UpdateKind kind,
                          DeltaRow& delta);

// The text of a value in a change entry: "Em branco" for a null or empty
// value; else by the field's type (numbers "0" or "0.00" with a point,
// dates dd/mm/yyyy, times hh:mm:ss, booleans "True"/"False", texts as they
// are).
QString FormataValorLog(const QVariant& valor, FieldType tipo);

} // namespace orvo
