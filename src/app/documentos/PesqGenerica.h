#pragma once
// The generic code and description picker: the suite's decrees ("DECRETO")
// or the multi-year plan laws of the exercise ("LEI"), listed on the data
// module's sqlAux. On OK sqlAux stays open on the chosen row, with the
// columns CODIGOSTRING, DESCR and the row's key (PK_CADDECRETO or
// PK_PPA_CADASTRO); the caller reads them at once.
#include "app/documentos/Pesquisa.h"

namespace orvo {

class TPainelGradiente;

class TFrmPesqGenerica : public TFrmPesquisaBase {
    Q_OBJECT
public:
    explicit TFrmPesqGenerica(QWidget* parent = nullptr);

    QString FormVindo; // "DECRETO" or "LEI"
    TPainelGradiente* PnTitulo;

    // Opens the list (also done on show when it was not, once the window is
    // on the screen and painted). A failing query is not caught: it reaches
    // the caller, and no choice is made.
    void FormShow();
    void setVisible(bool visible) override;

private:
    bool carregado_ = false;
};

} // namespace orvo
