#pragma once
// Pickers of a contract's amendments and apostilles: a grid of the suite's
// rows of the contract (strContrato; every row of the current database when
// empty), with Confirmar (OK) and Cancelar. A double click confirms.
#include "app/documentos/Pesquisa.h"
#include "data/DataSet.h"

#include <functional>

namespace orvo {

class TFrmPesquisaContratoBase : public TFrmPesquisaBase {
    Q_OBJECT
public:
    QString strContrato;

    Query cdsPesquisa; // CONTRATO, DTLAN, VALOR, DESCRICAO (50), the key

    // Reloads the list (also done on every show, once the window is on the
    // screen and painted).
    void carrega();
    QString campoChave() const { return chave_; }
    void setVisible(bool visible) override;

protected:
    TFrmPesquisaContratoBase(QWidget* parent, const QString& tabela, const QString& chave, const QString& titulo);

private:
    QString tabela_, chave_;
};

class TFrmPesquisaAditamentosContrato : public TFrmPesquisaContratoBase {
    Q_OBJECT
public:
    explicit TFrmPesquisaAditamentosContrato(QWidget* parent = nullptr);
};

class TFrmPesquisaApostilamentosContrato : public TFrmPesquisaContratoBase {
    Q_OBJECT
public:
    explicit TFrmPesquisaApostilamentosContrato(QWidget* parent = nullptr);
};

// Shows a picker modally and returns its result (QDialog::Accepted or
// Rejected); tests install one that picks a row without blocking.
using ExecutaPesquisa = std::function<int(TFrmPesquisaContratoBase&)>;
ExecutaPesquisa definirExecutaPesquisa(ExecutaPesquisa executa);
int executaPesquisa(TFrmPesquisaContratoBase& pesquisa);

} // namespace orvo
