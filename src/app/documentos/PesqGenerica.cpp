/*
 * Fills the picker's grid with one of two queries, chosen by FormVindo and shaped to the same
 * CodigoString and Descr columns, so one piece of display code serves both. FormVindo has to be
 * set before the list opens: with another value FormShow returns without touching the query.
 * Showing the window opens the list only if FormShow has not already got as far as running one.
 */
#include "app/documentos/PesqGenerica.h"

#include "app/shell/FormBase.h"
#include "data/BaseDados.h"
#include "toolkit/Aplicativo.h"
#include "toolkit/OrvoDBGridConsulta.h"

#include <QDate>
#include <QVBoxLayout>

namespace orvo {

TFrmPesqGenerica::TFrmPesqGenerica(QWidget* parent) : TFrmPesquisaBase(parent, QStringLiteral("Fecha&r"))
{
    setObjectName(QStringLiteral("FrmPesqGenerica"));
    PnTitulo = new TPainelGradiente(this);
    PnTitulo->setObjectName(QStringLiteral("PnTitulo"));
    PnTitulo->setCaption(QStringLiteral("  Tipos"));
    corpo()->addWidget(PnTitulo);
}

// The laws are those sent on or after the exercise's first day.
void TFrmPesqGenerica::FormShow()
{
    QString sql;
    if (FormVindo == QStringLiteral("DECRETO"))
        sql = QStringLiteral("SELECT DECRETO AS CodigoString , HISTORICO AS Descr, PK_CADDECRETO FROM CADDECRETO");
    else if (FormVindo == QStringLiteral("LEI"))
        sql = QStringLiteral("SELECT CODLEI AS CodigoString , LEI AS Descr, PK_PPA_CADASTRO FROM PPA_CADASTRO A "
                             "WHERE A.DTENVIO >= :INICIO");
    else
        return;
    carregado_ = true;
    Query& aux = dm()->sqlAux;
    // The grid lets go of the shared query while its SQL and columns change, and takes it back
    // once the fields are set.
    gridpesquisa->setDataSet(nullptr);
    aux.close();
    aux.setSQL(sql);
    if (FormVindo == QStringLiteral("LEI"))
        aux.paramByName(QStringLiteral("INICIO")).setValue(QDate(vExercicio.trimmed().toInt(), 1, 1));
    aux.open();
    for (int i = 0; i < aux.fieldCount(); ++i)
        aux.field(i).visible = false;
    aux.fieldByName(QStringLiteral("CodigoString")).visible = true;
    aux.fieldByName(QStringLiteral("CodigoString")).displayLabel = QStringLiteral("Número");
    aux.fieldByName(QStringLiteral("Descr")).visible = true;
    aux.fieldByName(QStringLiteral("Descr")).displayLabel = QStringLiteral("Descrição");
    gridpesquisa->setDataSet(&aux);
}

void TFrmPesqGenerica::setVisible(bool visible)
{
    TFrmPesquisaBase::setVisible(visible);
    // carregado_ is set before the query runs, so a list that failed to open is not tried again
    // here.
    if (!visible || carregado_ || !isVisible())
        return;
    pintaELe(this, [this] { FormShow(); });
}

} // namespace orvo
