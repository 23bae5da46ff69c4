#pragma once
// One change of each kind on a government team list opened over rows 1 and
// 2: row 1 renamed "Ana Maria", the last row deleted, row 3 "Carla" added
// (entity 1, database number 1).
#include "data/DataSet.h"

inline void mudaUmaDeCadaTipo(orvo::ClientDataSet& cds)
{
    cds.first();
    cds.edit();
    cds.fieldByName("NOME").setValue("Ana Maria");
    cds.post();
    cds.last();
    cds.deleteRecord();
    cds.append();
    cds.fieldByName("ID_EQUIPE").setValue(3);
    cds.fieldByName("NOME").setValue("Carla");
    cds.fieldByName("EMPRESA").setValue(1);
    cds.fieldByName("DB").setValue(1);
    cds.post();
}
