/*
 * Builds the one-field form by hand and runs it for TDialogsInput::Show, which fills in the
 * default text, hands the form to dialogos() and reads the edit afterwards. The buttons end the
 * dialog through QDialog's accept and reject. Blank text does not stop "Salvar"; Show turns it
 * into false.
 */
#include "documents/FileManagerInput.h"

#include "toolkit/BlockUI.h"
#include "toolkit/Dialogos.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvo {

TFrmInput::TFrmInput(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("FrmInput"));
    resize(420, 130);
    lblDescricao = new QLabel(QStringLiteral("Descrição"), this);
    lblDescricao->setObjectName(QStringLiteral("lblDescricao"));
    edtDescricao = new QLineEdit(this);
    edtDescricao->setObjectName(QStringLiteral("edtDescricao"));
    lblDescricao->setBuddy(edtDescricao);
    btnSalvar = new QPushButton(QStringLiteral("Salvar"), this);
    btnSalvar->setObjectName(QStringLiteral("btnSalvar"));
    btnCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
    // With no default button, Enter is left to keyPressEvent, so pressing it in the edit does not
    // save at once.
    for (QPushButton* b : {btnSalvar, btnCancelar}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    connect(btnSalvar, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancelar, &QPushButton::clicked, this, &QDialog::reject);

    auto* botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(btnSalvar);
    botoes->addWidget(btnCancelar);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblDescricao);
    layout->addWidget(edtDescricao);
    layout->addStretch();
    layout->addLayout(botoes);
}

void TFrmInput::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    edtDescricao->setFocus();
}

void TFrmInput::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // From the edit, the first Enter moves to "Salvar" and the second presses it.
        if (auto* botao = qobject_cast<QPushButton*>(focusWidget()))
            botao->click();
        else
            focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool TDialogsInput::Show(const QString& ATitle, QString& AOutput, const QString& ADefault, QWidget* AOwner)
{
    TFrmInput form(AOwner);
    form.setWindowTitle(ATitle);
    form.edtDescricao->setText(ADefault);
    bool salvou = false;
    {
        // The inner scope ends the block as soon as the form closes.
        TBlockUI bloqueio(AOwner);
        salvou = dialogos().execucaoFormulario(form);
    }
    AOutput = form.edtDescricao->text();
    // Only the test trims: "  Atas " is accepted and AOutput keeps its spaces.
    return salvou && !AOutput.trimmed().isEmpty();
}

} // namespace orvo
