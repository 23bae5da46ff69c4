/*
 * Builds a fixed-size confirmation box with a warning icon, a text and a check box that unlocks
 * the confirm button. The constructor places every widget by pixel and makes the connections, and
 * setTexto fills the label afterwards. The outcome leaves through QDialog's accept and reject, so
 * callers read it from exec.
 */
#include "toolkit/CheckDialog.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace orvo {

TFrmCheckDialog::TFrmCheckDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FrmCheckDialog"));
    setWindowTitle(QStringLiteral("Confirmação"));
    setFixedSize(484, 161);

    auto* conteudo = new QFrame(this);
    conteudo->setObjectName(QStringLiteral("pnlConteudo"));
    conteudo->setGeometry(0, 0, 484, 120);
    // A child widget does not paint its own background by default, so the white palette below
    // would not show without this.
    conteudo->setAutoFillBackground(true);
    QPalette branco = conteudo->palette();
    branco.setColor(QPalette::Window, Qt::white);
    conteudo->setPalette(branco);

    imgAviso = new QLabel(conteudo);
    imgAviso->setObjectName(QStringLiteral("imgAviso"));
    imgAviso->setGeometry(10, 10, 64, 64);
    imgAviso->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(64, 64));

    lblTexto = new QLabel(conteudo);
    lblTexto->setObjectName(QStringLiteral("lblTexto"));
    lblTexto->setGeometry(90, 10, 390, 64);
    lblTexto->setWordWrap(true);
    // QLabel otherwise detects rich text by itself and would render tags found in the text as
    // markup.
    lblTexto->setTextFormat(Qt::PlainText);
    lblTexto->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    cbxCiente = new QCheckBox(QStringLiteral("Declaro estar ciente dos termos e condições."), conteudo);
    cbxCiente->setObjectName(QStringLiteral("cbxCiente"));
    cbxCiente->move(10, 88);
    cbxCiente->adjustSize();

    auto* rodape = new QFrame(this);
    rodape->setObjectName(QStringLiteral("pnlRodape"));
    rodape->setGeometry(0, 120, 484, 41);
    btnCancelar = new QPushButton(QStringLiteral("Cancelar"), rodape);
    btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
    // Laid out from the right edge: Cancelar starts at 484 - 8 - 90 = 386, and Confirmar at 290,
    // six pixels to its left.
    btnCancelar->setGeometry(484 - 8 - 90, 8, 90, 25);
    btnConfirmar = new QPushButton(QStringLiteral("Confirmar"), rodape);
    btnConfirmar->setObjectName(QStringLiteral("btnConfirmar"));
    btnConfirmar->setGeometry(484 - 8 - 90 - 6 - 90, 8, 90, 25);
    // toggled fires only on a change, so the starting state has to be set by hand to match the
    // unticked box.
    btnConfirmar->setEnabled(false);

    connect(cbxCiente, &QCheckBox::toggled, btnConfirmar, &QPushButton::setEnabled);
    connect(btnConfirmar, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancelar, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrmCheckDialog::setTexto(const QString& texto)
{
    lblTexto->setText(texto);
}

} // namespace orvo
