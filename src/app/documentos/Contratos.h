#pragma once
// Contracts screen: the suite's contracts of the entity and year with their
// suppliers, and the documents attached to each one for the portal.
#include "app/documentos/TelaDocumentos.h"

class QCheckBox;
class QRadioButton;

namespace orvo {

class TEvDateEdit;

class TFrmContratos : public TFrmDocumentosBase {
    Q_OBJECT
public:
    explicit TFrmContratos(QWidget* parent = nullptr);

    // The document table of this screen.
    static DescricaoDocumentos descricaoDocumentos();

    // List page
    QWidget* Panel10;
    QGroupBox* RadioGroup1;
    QRadioButton *rbNumero, *rbNumeroDetalhado;
    QLineEdit* edPesquisa;
    QPushButton* Button1;
    QLabel *lblFornecedor, *lblCnpj, *lblCidade, *lblAssinatura, *lblValor, *lblProcesso, *lblObjeto;
    // Detail page
    QLabel* lblContratoDetalhe;
    QCheckBox* cbCovid;
    QLabel* lblDtRefTce;
    TEvDateEdit* edDtRefTce;
    QLabel *lblAditamento, *lblApostilamento;
    QLineEdit *dbContratoAditamento, *dbContratoApostilamento;
    QPushButton *btnPesqAditamentos, *btnPesqApostilamento;
    QLabel *lblChaveContAditamento, *lblChaveContApostilamento;

    void FormShow() override;
    void RzBitBtn1Click() override;
    void Button1Click();
    void RadioGroup1Click();
    void btnPesqAditamentosClick();
    void btnPesqApostilamentoClick();

protected:
    void pesquisa() override { Button1Click(); }
    void parametrosDaLista() override;
    void abreDocumentosDoRegistro(ClientDataSet& docs) override;
    void aposListar() override;
    void antesDePintar() override;
    void preparaDetalhe() override;
    QString textoDetalhe() const override;

private:
    void montaPesquisa();
    void montaCabecalho();
    void montaEntrada();
    void escondeCamposRo();
    void preencheDocumento(DataSet& ds, const QString& estado);
    bool numeroDetalhado(const QString& estado) const;
    void escondeNumeroDetalhado();
    void escolhePesquisa(bool apostilamento);

    bool escondeNumeroDetalhado_ = false;
    QString estadoNaAbertura_; // read before the first paint
};

// The menu entry "Contratos": creates the screen with the main window as
// owner, shows it modally and releases it.
void abreContratos(QWidget* dono);

// The contracts document-list report behind "Imprimir".
AbreListaDocumentos definirAbreListaDocContratos(AbreListaDocumentos abre);

} // namespace orvo
