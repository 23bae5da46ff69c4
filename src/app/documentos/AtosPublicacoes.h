#pragma once
// Acts and official publications: the portal's own register of laws,
// decrees, ordinances, notices and fiscal reports of the entity, each with
// at most one file. In service mode the file is uploaded before the act is
// saved; in the database large PDFs are compressed first.
#include "app/documentos/DocumentosAnexos.h"
#include "app/shell/FormBase.h"
#include "data/BaseDados.h"
#include "data/DataSet.h"

#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace orvo {

class TEvDBDateEdit;
class TOrvoDBGridConsulta;

class TFrmAtosPublicacoes : public TFormBaseCompras {
    Q_OBJECT
public:
    explicit TFrmAtosPublicacoes(QWidget* parent = nullptr);
    ~TFrmAtosPublicacoes() override;

    // The 45 act types, in the box's order.
    static const QStringList& tiposAto();
    // Files above this size are compressed before they are stored.
    static constexpr qint64 kLimiteCompactacao = 5120000;

    QStackedWidget* RzPageControl1;
    QWidget *tsLista, *tsDetalhe;
    TOrvoDBGridConsulta* DBGrid1;
    QLabel* pnStatus;
    // Detail page, bound to dm()->cdsAtos
    QComboBox* cbTipo;
    QLineEdit* DBEdit1; // NUMERO
    TEvDBDateEdit* edDataPublicacao;
    QLineEdit* edDescricao;
    QPlainTextEdit* mmAtribuicoes;
    QLineEdit* edUrl;
    QComboBox* cbMeioComunicacao;
    QLineEdit* edVeiculo;
    QLabel* lblTipoPublicidade;
    QComboBox* cbTipoPublicidade;
    QLabel *lblPdfA, *lblTipoTceObrigatorio, *lblNomeSimplificado;
    QGroupBox* gbDecreto;
    QLineEdit* edDecreto;
    QPushButton* btnDecretos;
    QGroupBox* gbCodLei;
    QLineEdit* edCodLei;
    QPushButton* btnCodlei;
    QGroupBox* gbBimestre;
    QComboBox* cbBimestre;
    QComboBox* cbTipoTce;
    QLineEdit* edArquivo;
    QPushButton* Button5;
    QLabel* lblArquivoAtual; // the stored file's description and type
    QCheckBox* cbCompactar;  // "Compactar PDF"

    // The entity's acts.
    Query sqlLista;
    Provider dspLista;
    ClientDataSet cdsLista;

    ServicoAnexos* servicoAnexos() const { return _dmSincAnexos.get(); }
    DocumentosAnexos& documentos() { return documentos_; }

    void FormShow();
    void BtnIncluirClick();
    void BtnAlterarClick();
    void BtnExcluirClick();
    void BtnOkClick();
    void BtnCancelClick();
    void AtivarBotoes();
    void cbTipoPublicidadeChange();
    void btnDecretosClick();
    void btnCodleiClick();
    void Button5Click();
    void spHelpFormClick();
    void BtnImprimirClick();

protected:
    void showEvent(QShowEvent* e) override;
    bool teclaPrevia(QKeyEvent* e) override;

private:
    void montaPaginaLista();
    void montaPaginaDetalhe();
    void ligaCampos();
    void ligaEventos();
    void abreLista(qlonglong posicionaEm = 0);
    void releListaAposDesfecho();
    void abreAto(qlonglong id);
    void editaAto(qlonglong id);
    void mostraPagina(QWidget* pagina);
    void mostraArquivoAtual();
    bool estadoMs() const;
    bool guardaArquivo(const ArquivoDocumento& arquivo, qlonglong& enviado);
    void defineTipoEDescricao(const ArquivoDocumento& arquivo);
    qlonglong enviaAoServico(const ArquivoDocumento& arquivo);
    std::optional<QByteArray> conteudoAceito(const ArquivoDocumento& arquivo);
    QByteArray compacta(const QString& caminho);
    // The file's columns of the act (content, type, description and the
    // service's identifiers), to put back after a save that failed.
    using ColunasDoArquivo = std::vector<QVariant>;
    ColunasDoArquivo colunasDoArquivo() const;
    void restauraColunasDoArquivo(const ColunasDoArquivo& valores);
    void salva();
    QString desfazEnvio(qlonglong enviado);
    void escolhe(const QString& formVindo, const QString& codigo, const QString& chave, const QString& chaveOrigem);

    DocumentosAnexos documentos_;
    std::unique_ptr<ServicoAnexos> _dmSincAnexos;
    TModoTrabalhoAnexo FModoAnexo = TModoTrabalhoAnexo::DocumentoAPIviaOrvo;
    bool mostrado_ = false;
    QString avisadoGrande_; // the large file the operator was told about
};

void abreAtosPublicacoes(QWidget* dono);

// The acts listing behind "Imprimir" (the button is hidden on this screen).
constexpr const char* kRelatorioAtos = "FrmListaAtosEPubl";

} // namespace orvo
