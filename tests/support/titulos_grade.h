#pragma once
// The column titles of a grid in the order the operator sees them.
#include "toolkit/OrvoDBGridConsulta.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QStringList>

inline QStringList titulos(const orvo::TOrvoDBGridConsulta* g)
{
    QStringList t;
    const QAbstractItemModel* m = g->model();
    for (int v = 0; v < m->columnCount(); ++v)
        t << m->headerData(g->horizontalHeader()->logicalIndex(v), Qt::Horizontal).toString();
    return t;
}
