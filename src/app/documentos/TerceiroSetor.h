#pragma once
// Third-sector screen: the paid instalments of the commitments of expense
// modality 50 (transfers to third-sector bodies), and the documents attached
// to each instalment for the portal.
#include "app/documentos/TelaDocumentos.h"

class QRadioButton;

namespace orvo {

class TfrmTerceiroSetor : public TFrmDocumentosBase {
    Q_OBJECT
public:
    explicit TfrmTerceiroSetor(QWidget* parent = nullptr);


    QLineEdit* SpinEdit1; // the year, hidden: it does not narrow the list
    QGroupBox* RadioGroup1;
    QRadioButton *rbEmpenho, *rbParcela;
    QLineEdit* edPesquisa;
    QPushButton* Button2;
    QLabel *lblEmpenho, *lblData, *lblConvenio, *lblEntidade;

    void RzBitBtn1Click() override;
    void btnCancelarCotaClick() override;
    // A text that is not a number is the operator's error: it reaches the
    // application's handler.
    void Button2Click();
    void RadioGroup1Click();

protected:
    void pesquisa() override { Button2Click(); }
    void parametrosDaLista() override {}
    void abreDocumentosDoRegistro(ClientDataSet& docs) override;
    void aposListar() override;
    QString textoDetalhe() const override;

private:
    void montaPesquisa();
};

void abreTerceiroSetor(QWidget* dono);

} // namespace orvo
