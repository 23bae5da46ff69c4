#pragma once
// Contracts screen: the suite's contracts of the entity and year with their
// suppliers, and the documents attached to each one for the portal.
#include "app/documentos/DocumentosAnexos.h"
#include "app/shell/FormBase.h"
#include "data/BaseDados.h"
#include "data/DataSet.h"

#include <functional>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPdfDocument;
class QPdfView;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace orvo {

class TEvDateEdit;
class TOrvoDBGridConsulta;

class TFrmContratos : public TFormBaseCompras {
    Q_OBJECT
public:
    explicit TFrmContratos(QWidget* parent = nullptr);
    ~TFrmContratos() override;

    // The document table of this screen, shared with the sister screens'
    // conventions.
    static DescricaoDocumentos descricaoDocumentos();

    QStackedWidget* RzPageControl1;
    QWidget *tsLista, *tsDetalhe;
    // List page
    QLineEdit* edExercicio;
    QPushButton* btnListar;
    QWidget* Panel9;
    QWidget* Panel10;
    QGroupBox* RadioGroup1;
    QRadioButton *rbNumero, *rbNumeroDetalhado;
    QLineEdit* edPesquisa;
    QPushButton* Button1;
    TOrvoDBGridConsulta* DBGrid1;
    TOrvoDBGridConsulta* DBGrid3;
    QLabel *lblFornecedor, *lblCnpj, *lblCidade, *lblAssinatura, *lblValor, *lblProcesso, *lblObjeto;
    QLabel* pnStatus;
    QPdfView* verdoc;
    // Detail page
    QLabel* lblContratoDetalhe;
    QGroupBox* gbDocumento;
    QLineEdit* edArquivo;
    QPushButton* Button5;
    QLineEdit* edDescricao;
    QCheckBox* cbCovid;
    QLabel* lblDtRefTce;
    TEvDateEdit* edDtRefTce;
    QLabel *lblAditamento, *lblApostilamento;
    QLineEdit *dbContratoAditamento, *dbContratoApostilamento;
    QPushButton *btnPesqAditamentos, *btnPesqApostilamento;
    QLabel *lblChaveContAditamento, *lblChaveContApostilamento;
    QPushButton* RzBitBtn1;       // "&Incluir Documento"
    QPushButton* btnCancelarCota; // "&Excluir Documento"
    TOrvoDBGridConsulta* DBGrid2;

    // The contract list.
    Query sqlLista;
    Provider dspLista;
    ClientDataSet cdsLista;

    QPdfDocument* documentoPdf() const { return pdf_; }
    DocumentosAnexos& documentos() { return documentos_; }
    ServicoAnexos* servicoAnexos() const { return _dmSincAnexos.get(); }
    TModoTrabalhoAnexo modoAnexo() const { return FModoAnexo; }

    void FormShow();
    void FormClose();
    void btnListarClick();
    void edExercicioChange();
    void AbreArquivos();
    void AtivarBotoes();
    void BtnAlterarClick();
    void RzBitBtn1Click();
    void btnCancelarCotaClick();
    void DBGrid3CellClick();
    void BtnOkClick();
    void BtnCancelClick();
    void BtnImprimirClick();
    void Button5Click();
    void Button1Click();
    void RadioGroup1Click();
    void btnPesqAditamentosClick();
    void btnPesqApostilamentoClick();
    void spHelpFormClick();
    void verdocDocumentLoaded();

    // The entity's state, upper case ("RO", "PE"...).
    QString estadoEntidade();

protected:
    void showEvent(QShowEvent* e) override;
    bool teclaPrevia(QKeyEvent* e) override;

private:
    void montaPaginaLista();
    void montaPaginaDetalhe();
    void ligaEventos();
    void configuraListaContratos();
    void configuraGradesDocumentos();
    void mostraCabecalho();
    void mostraPagina(QWidget* pagina);
    void escondeCamposRo();
    void preencheDocumento(DataSet& ds, const QString& estado);
    void pdfMudou();
    void mostraFalhaPdf();
    void limpaPrevia();
    void acompanhaDocumentoAtual();
    bool numeroDetalhado(const QString& estado) const;
    void escolhePesquisa(bool apostilamento);

    DocumentosAnexos documentos_;
    std::unique_ptr<ServicoAnexos> _dmSincAnexos;
    TModoTrabalhoAnexo FModoAnexo = TModoTrabalhoAnexo::DocumentoAPIviaOrvo;
    QPdfDocument* pdf_;
    ResultadoPrevia ultimaPrevia_;
    qlonglong idPrevia_ = 0; // the document row the preview shows; 0: none
    bool aguardandoPdf_ = false;
    bool mostrado_ = false;
    bool fechado_ = false;
    bool colunasRo_ = false;
    bool escondeNumeroDetalhado_ = false;
};

// The menu entry "Contratos": creates the screen with the main window as
// owner, shows it modally and releases it.
void abreContratos(QWidget* dono);

// The contracts document-list report behind "Imprimir"; the reports
// install it (nothing happens until then).
using AbreListaDocumentos = std::function<void(QWidget* dono)>;
AbreListaDocumentos definirAbreListaDocContratos(AbreListaDocumentos abre);

} // namespace orvo
