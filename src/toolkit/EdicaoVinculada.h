#pragma once
// The binding half of an edit that shows one field of a dataset through a
// FieldLink of its own: the data source and field, the bound field, and the
// link's read-only flag. The edit creates the link and deletes it in its
// own destructor, before its members go (the link's hooks call back into it).
#include "data/DataSet.h"

#include <QString>

namespace orvo {

class FieldLink;

class EdicaoVinculada {
public:
    DataSet* dataSet() const;
    void setDataSet(DataSet* ds);
    QString dataField() const;
    void setDataField(const QString& name);
    Field* field() const;
    FieldLink* link() const { return link_; }
    // The link's read-only flag: the field is shown, never written.
    bool dataReadOnly() const { return dataReadOnly_; }
    void setDataReadOnly(bool on);

protected:
    EdicaoVinculada() = default;
    ~EdicaoVinculada() = default;
    // The edit's own link, deleted before the edit's members go.
    void apagaVinculo();

    FieldLink* link_ = nullptr;
    bool dataReadOnly_ = false;
};

} // namespace orvo
