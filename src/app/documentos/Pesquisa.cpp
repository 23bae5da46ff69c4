/*
 * Builds the window the pickers share and runs dialogs modally through a replaceable function. The
 * buttons end the dialog with accept or reject, which gives the result that executaDialogo
 * returns.
 */
#include "app/documentos/Pesquisa.h"

#include "toolkit/OrvoDBGridConsulta.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace orvo {

namespace {

int executaDialogoPadrao(QDialog& dialogo)
{
    return dialogo.exec();
}

ExecutaDialogo& executaDialogoAtual()
{
    static ExecutaDialogo executa = executaDialogoPadrao;
    return executa;
}

} // namespace

ExecutaDialogo definirExecutaDialogo(ExecutaDialogo executa)
{
    // An empty function puts the default back, so the stored one can be called unchecked; the
    // previous one is returned for the caller to restore.
    return std::exchange(executaDialogoAtual(), executa ? std::move(executa) : ExecutaDialogo(executaDialogoPadrao));
}

int executaDialogo(QDialog& dialogo)
{
    return executaDialogoAtual()(dialogo);
}

TFrmPesquisaBase::TFrmPesquisaBase(QWidget* parent, const QString& textoFechar) : TForm(parent)
{
    resize(640, 360);
    auto* layout = new QVBoxLayout(this);
    // Empty until a derived window adds its own widgets above the grid through corpo().
    corpo_ = new QVBoxLayout;
    layout->addLayout(corpo_);
    gridpesquisa = new TOrvoDBGridConsulta(this);
    gridpesquisa->setObjectName(QStringLiteral("gridpesquisa"));
    gridpesquisa->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(gridpesquisa, 1);

    auto* botoes = new QHBoxLayout;
    botoes->addStretch(1);
    BtnOk = new QPushButton(QStringLiteral("&Confirmar"), this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnCancel = new QPushButton(textoFechar, this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    botoes->addWidget(BtnOk);
    botoes->addWidget(BtnCancel);
    layout->addLayout(botoes);

    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Goes through the button, so a double click does nothing while BtnOk is disabled.
    connect(gridpesquisa, &QAbstractItemView::doubleClicked, BtnOk, &QPushButton::click);
}

} // namespace orvo
