#pragma once
// The entity's frequently asked questions, published on the portal as they
// are written (the answer may hold HTML markup).
#include "app/cadastros/Cadastro.h"

namespace orvo {

class TfrmPerguntasFrequentes : public TFormCadastro {
    Q_OBJECT
public:
    explicit TfrmPerguntasFrequentes(QWidget* parent = nullptr);
};

// The menu entry "Perguntas Frequentes".
void abrePerguntasFrequentes(QWidget* dono);

} // namespace orvo
