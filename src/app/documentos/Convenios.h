#pragma once
// Agreements screen: the suite's agreements, grants and transfers of the
// entity (every year), and the files or links attached to each one for the
// portal.
#include "app/documentos/TelaDocumentos.h"

class QComboBox;
class QRadioButton;

namespace orvo {

class TFrmConvenios : public TFrmDocumentosBase {
    Q_OBJECT
public:
    explicit TFrmConvenios(QWidget* parent = nullptr);
    ~TFrmConvenios() override;

    // The text of CADCONV.TIPO (1 to 8), empty for any other value.
    static QString textoTipo(int tipo);
    // The audit court's document types: code and text, in the box's order.
    static const std::vector<std::pair<int, QString>>& tiposTce();

    QRadioButton *rbTodos, *rbRecebidos, *rbRepasses;
    QLineEdit* edPesquisa;
    QPushButton* Button1;
    QLabel *lblNumero, *lblAno, *lblProcesso, *lblTipo, *lblValor, *lblContrapartida, *lblConcessor,
        *lblFavorecido, *lblValorAditamento, *lblInicio, *lblFim, *lblObjeto;
    QRadioButton *rbArquivoAnexo, *rbLinkAnexo;
    QLabel* lblTipoTce;
    QComboBox* cbTipoTCE;
    QPushButton* btnSelecionarArquivo; // the file button (Button5)

    // The attachments of the current agreement.
    Query sqlListaConv;
    Provider dspListaConv;
    ClientDataSet cdsListaConv;

    void FormShow() override;
    void RzBitBtn1Click() override;
    void btnCancelarCotaClick() override;
    void Button1Click();
    void FiltraTipoConvenio(const QString& tipo);
    void rbArquivoAnexoClick();
    void rbLinkAnexoClick();

protected:
    void pesquisa() override { Button1Click(); }
    void parametrosDaLista() override;
    void abreDocumentosDoRegistro(ClientDataSet& docs) override;
    void preparaDetalhe() override;
    QString textoDetalhe() const override;
    bool temPrevia(const DataSet& linha) const override;

private:
    void montaPesquisa();
    void montaCabecalho();
    void montaEntrada();
    void incluiLink();
    void preencheAnexo(DataSet& ds);
    QString textoDaLista() const;

    QString condicaoTipo_;
};

void abreConvenios(QWidget* dono);

} // namespace orvo
