/*
 * Lists a contract's rows from the table and key that the derived picker passes to the base
 * constructor; the two pickers differ only in those arguments, title and object name. The rows are
 * read into the dialog's own cdsPesquisa, so strContrato has to be set before the window is shown
 * or carrega is called.
 */
#include "app/documentos/PesquisaApostilamentos.h"

#include "data/BaseDados.h"
#include "toolkit/Aplicativo.h"
#include "toolkit/OrvoDBGridConsulta.h"

#include <utility>

namespace orvo {

namespace {

ExecutaPesquisa& executaPesquisaAtual()
{
    static ExecutaPesquisa executa;
    return executa;
}

} // namespace

ExecutaPesquisa definirExecutaPesquisa(ExecutaPesquisa executa)
{
    // Installing an empty function brings back the plain modal run through executaDialogo.
    return std::exchange(executaPesquisaAtual(), std::move(executa));
}

int executaPesquisa(TFrmPesquisaContratoBase& pesquisa)
{
    return executaPesquisaAtual() ? executaPesquisaAtual()(pesquisa) : executaDialogo(pesquisa);
}

TFrmPesquisaContratoBase::TFrmPesquisaContratoBase(QWidget* parent, const QString& tabela, const QString& chave,
                                                   const QString& titulo)
    : TFrmPesquisaBase(parent, QStringLiteral("Cancela&r")), tabela_(tabela), chave_(chave)
{
    setWindowTitle(titulo);
    cdsPesquisa.setObjectName(QStringLiteral("cdsPesquisa"));
    gridpesquisa->setDataSet(&cdsPesquisa);
}

void TFrmPesquisaContratoBase::carrega()
{
    Tdm* d = dm();
    cdsPesquisa.close();
    cdsPesquisa.connection = &d->Conexao;
    // Table and key names cannot be bound as parameters, so they are put into the text; the
    // contract number is bound below.
    QString sql = QStringLiteral("SELECT CONTRATO, DTLAN, VALOR, CAST(SUBSTRING(DESCRICAO FROM 1 FOR 50) AS "
                                 "VARCHAR(50)) AS DESCRICAO, %1 FROM %2")
                      .arg(chave_, tabela_);
    const bool todos = strContrato.isEmpty();
    if (!todos)
        sql += QStringLiteral(" WHERE CONTRATO = :CONTRATO");
    // The database filter continues the clause: with a contract it follows the first condition
    // with AND, without one it has to open the clause with WHERE.
    if (d->cadcli())
        sql += d->cadcli()->FiltraDB(QString(), todos ? QStringLiteral("WHERE") : QStringLiteral("AND"));
    sql += QStringLiteral(" ORDER BY DTLAN");
    cdsPesquisa.setSQL(sql);
    if (!todos)
        cdsPesquisa.paramByName(QStringLiteral("CONTRATO")).setValue(strContrato);
    cdsPesquisa.open();
    // The key is hidden from the grid but stays in the dataset, where campoChave() names it for
    // the caller.
    if (Field* k = cdsPesquisa.findField(chave_))
        k->visible = false;
    gridpesquisa->dataSetModel()->refreshColumns();
}

void TFrmPesquisaContratoBase::setVisible(bool visible)
{
    // Taken before the base call changes it, so showing a window that is already visible does not
    // reload the list.
    const bool jaVisivel = isVisible();
    TFrmPesquisaBase::setVisible(visible);
    if (!visible || jaVisivel || !isVisible())
        return;
    pintaELe(this, [this] { carrega(); });
}

TFrmPesquisaAditamentosContrato::TFrmPesquisaAditamentosContrato(QWidget* parent)
    : TFrmPesquisaContratoBase(parent, QStringLiteral("CONTRATOSADITAMENTO"), QStringLiteral("PK_CONTRATOSADITAMENTO"),
                               QStringLiteral("Pesquisa Aditamentos de Contrato"))
{
    setObjectName(QStringLiteral("FrmPesquisaAditamentosContrato"));
}

TFrmPesquisaApostilamentosContrato::TFrmPesquisaApostilamentosContrato(QWidget* parent)
    : TFrmPesquisaContratoBase(parent, QStringLiteral("CONTRATOSAPOSTILAMENTO"),
                               QStringLiteral("PK_CONTRATOSAPOSTILAMENTO"),
                               QStringLiteral("Pesquisa Apostilamentos de Contrato"))
{
    setObjectName(QStringLiteral("FrmPesquisaApostilamentosContrato"));
}

} // namespace orvo
