#include "app/documentos/PesquisaApostilamentos.h"

#include "data/BaseDados.h"
#include "toolkit/OrvoDBGridConsulta.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace orvo {

namespace {

int executaPadrao(TFrmPesquisaContratoBase& pesquisa)
{
    return pesquisa.exec();
}

ExecutaPesquisa& executaAtual()
{
    static ExecutaPesquisa executa = executaPadrao;
    return executa;
}

} // namespace

ExecutaPesquisa definirExecutaPesquisa(ExecutaPesquisa executa)
{
    return std::exchange(executaAtual(), executa ? std::move(executa) : ExecutaPesquisa(executaPadrao));
}

int executaPesquisa(TFrmPesquisaContratoBase& pesquisa)
{
    return executaAtual()(pesquisa);
}

TFrmPesquisaContratoBase::TFrmPesquisaContratoBase(QWidget* parent, const QString& tabela, const QString& chave,
                                                   const QString& titulo)
    : TForm(parent), tabela_(tabela), chave_(chave)
{
    setWindowTitle(titulo);
    resize(640, 360);
    cdsPesquisa.setObjectName(QStringLiteral("cdsPesquisa"));

    auto* layout = new QVBoxLayout(this);
    gridpesquisa = new TOrvoDBGridConsulta(this);
    gridpesquisa->setObjectName(QStringLiteral("gridpesquisa"));
    gridpesquisa->setDataSet(&cdsPesquisa);
    layout->addWidget(gridpesquisa, 1);

    auto* botoes = new QHBoxLayout;
    botoes->addStretch(1);
    BtnOk = new QPushButton(QStringLiteral("&Confirmar"), this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnCancel = new QPushButton(QStringLiteral("Cancela&r"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    botoes->addWidget(BtnOk);
    botoes->addWidget(BtnCancel);
    layout->addLayout(botoes);

    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(gridpesquisa, &QAbstractItemView::doubleClicked, BtnOk, &QPushButton::click);
}

void TFrmPesquisaContratoBase::carrega()
{
    Tdm* d = dm();
    cdsPesquisa.close();
    cdsPesquisa.connection = &d->Conexao;
    QString sql = QStringLiteral("SELECT CONTRATO, DTLAN, VALOR, CAST(SUBSTRING(DESCRICAO FROM 1 FOR 50) AS "
                                 "VARCHAR(50)) AS DESCRICAO, %1 FROM %2")
                      .arg(chave_, tabela_);
    const bool todos = strContrato.isEmpty();
    if (!todos)
        sql += QStringLiteral(" WHERE CONTRATO = :CONTRATO");
    if (d->cadcli())
        sql += d->cadcli()->FiltraDB(QString(), todos ? QStringLiteral("WHERE") : QStringLiteral("AND"));
    sql += QStringLiteral(" ORDER BY DTLAN");
    cdsPesquisa.setSQL(sql);
    if (!todos)
        cdsPesquisa.paramByName(QStringLiteral("CONTRATO")).setValue(strContrato);
    cdsPesquisa.open();
    if (Field* k = cdsPesquisa.findField(chave_))
        k->visible = false;
    gridpesquisa->dataSetModel()->refreshColumns();
}

void TFrmPesquisaContratoBase::showEvent(QShowEvent* e)
{
    TForm::showEvent(e);
    carrega();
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
