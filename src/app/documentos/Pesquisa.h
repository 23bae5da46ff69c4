#pragma once
// The pickers' window: a read-only grid of rows, "&Confirmar" (OK) and a
// button that closes without a choice; a double click on a row confirms.
#include "toolkit/InterceptForm.h"

#include <functional>

class QPushButton;
class QVBoxLayout;

namespace orvo {

class DataSet;
class TOrvoDBGridConsulta;

class TFrmPesquisaBase : public TForm {
    Q_OBJECT
public:
    TOrvoDBGridConsulta* gridpesquisa;
    QPushButton* BtnOk;
    QPushButton* BtnCancel;

protected:
    // textoFechar: the caption of the button that closes without a choice.
    TFrmPesquisaBase(QWidget* parent, const QString& textoFechar);
    QVBoxLayout* corpo() const { return corpo_; }

private:
    QVBoxLayout* corpo_;
};

// Shows a picker modally and returns its result (QDialog::Accepted or
// Rejected); tests install one that answers without blocking.
using ExecutaDialogo = std::function<int(QDialog&)>;
ExecutaDialogo definirExecutaDialogo(ExecutaDialogo executa);
int executaDialogo(QDialog& dialogo);

} // namespace orvo
