#pragma once
// The glossary of terms that every entity of the database shares: the fixed
// terms can be read but neither changed nor deleted here, beside the
// operator's own terms.
#include "app/cadastros/Cadastro.h"

namespace orvo {

class TfrmGlossario : public TFormCadastro {
    Q_OBJECT
public:
    explicit TfrmGlossario(QWidget* parent = nullptr);

    // "N" marks an operator's term; any other value, blank included, a fixed one.
    static bool termoFixo(const QVariant& termoFixo);

private:
    bool recusaTermoFixo(const QString& mensagem);
};

// The menu entry "Glossário".
void abreGlossario(QWidget* dono);

} // namespace orvo
