#pragma once
// Tenders screen: the suite's tender processes of the entity and year, and
// the documents attached to each one for the portal.
#include "app/documentos/TelaDocumentos.h"

class QCheckBox;

namespace orvo {

class TfrmLicitacoes : public TFrmDocumentosBase {
    Q_OBJECT
public:
    explicit TfrmLicitacoes(QWidget* parent = nullptr);

    // The modality's name for a code of CADLICITACAO.MODLIC (any case);
    // empty for a code outside the table.
    static QString nomeModalidade(const QString& codigo);

    QLineEdit* edPesquisaModalidade; // modality number
    QLineEdit* edPesqNomeModalidade; // modality name
    QLineEdit* edPesquisa;           // process, 999999/99
    QLineEdit* edProcAdm;            // administrative process (MS)
    QPushButton* Button1;
    QLabel *lblProcesso, *lblModalidade, *lblNumeroModalidade, *lblObjeto;
    QCheckBox* cbCovid;

    void RzBitBtn1Click() override;
    void Button1Click();

protected:
    void pesquisa() override { Button1Click(); }
    void parametrosDaLista() override;
    void abreDocumentosDoRegistro(ClientDataSet& docs) override;
    QString textoDetalhe() const override;
    void antesDePintar() override;

private:
    void montaPesquisa();
};

void abreLicitacoes(QWidget* dono);

} // namespace orvo
