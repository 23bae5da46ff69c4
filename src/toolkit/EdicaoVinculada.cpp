/*
 * Passes the edit's binding calls on to its own FieldLink; after apagaVinculo the pointer is null,
 * which field() answers with null, while dataSet(), dataField() and the setters need a live link.
 */
#include "toolkit/EdicaoVinculada.h"

#include "toolkit/FieldLink.h"

namespace orvo {

DataSet* EdicaoVinculada::dataSet() const
{
    return link_->dataSet();
}

void EdicaoVinculada::setDataSet(DataSet* ds)
{
    link_->setDataSet(ds);
}

QString EdicaoVinculada::dataField() const
{
    return link_->fieldName();
}

void EdicaoVinculada::setDataField(const QString& name)
{
    link_->setFieldName(name);
}

Field* EdicaoVinculada::field() const
{
    return link_ ? link_->field() : nullptr;
}

void EdicaoVinculada::setDataReadOnly(bool on)
{
    dataReadOnly_ = on;
    link_->reset();
}

void EdicaoVinculada::apagaVinculo()
{
    delete link_;
    link_ = nullptr;
}

} // namespace orvo
