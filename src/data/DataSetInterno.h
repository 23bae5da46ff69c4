#pragma once
// What the dataset engine's files share among themselves; not for callers.
#include "data/DataSet.h"

namespace orvo::interno {

// The value a field of that definition keeps for v; throws DataSetError for
// a value the field cannot take.
fbx::Value coerce(const FieldDef& def, const QVariant& v);
// Order of two stored values (null first).
int compareValues(const fbx::Value& a, const fbx::Value& b, bool caseInsensitive = false);
// A stored value as a variant, sharing the buffer of a long one.
QVariant variantAt(const PackedRow& row, size_t i);
// Writes v into value i of a row as a field of that definition keeps it.
void writeValue(PackedRow& row, size_t i, const FieldDef& def, const QVariant& v);
// A field's text (dates dd/MM/yyyy, exact decimals as written).
QString textOf(const QVariant& v);
// A column the dataset keeps for itself: a "PK_" key or the database number.
bool isTechnicalKey(const QString& name);

} // namespace orvo::interno
