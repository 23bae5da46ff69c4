#pragma once
// The window the document screens share (contracts, tenders, agreements,
// third sector): a list page with the suite's records, their documents and
// the preview, and a detail page with the document entry and the record's
// documents. A screen adds its list statement, its columns, its header,
// its searches and what its table differs in; adding, previewing and
// removing go through DocumentosAnexos.
#include "app/documentos/DocumentosAnexos.h"
#include "app/shell/FormBase.h"
#include "data/BaseDados.h"
#include "data/DataSet.h"

#include <functional>
#include <memory>
#include <vector>

class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPdfDocument;
class QPdfView;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace orvo {

class TOrvoDBGridConsulta;

// A grid column: the field, its title and width (0: the grid's own), and
// its title on a screen's detail page when that one differs.
struct ColunaGrade {
    const char* campo;
    const char* titulo;
    int largura = 0;
    const char* tituloDetalhe = nullptr;
};
// Marks exactly these fields of the dataset as shown, with their titles.
void marcaColunas(DataSet& ds, const std::vector<ColunaGrade>& colunas, bool detalhe = false);
// Shows exactly these fields of the grid's dataset, in this order.
void mostraColunas(TOrvoDBGridConsulta* grade, const std::vector<ColunaGrade>& colunas, bool detalhe = false);

// Two pages with hidden tabs, the list and the detail, filling a body.
void criaPaginas(QWidget* corpo, QStackedWidget*& controle, QWidget*& lista, QWidget*& detalhe);
// Names a screen's query, provider and client dataset ("sql", "dsp" and
// "cds" + sufixo) and chains them on the current year's connection.
void ligaCadeia(Query& sql, Provider& dsp, ClientDataSet& cds, const QString& sufixo, const QString& texto);

// The document-list reports behind "Imprimir", by their component name
// ("FrmListaDocContratos"...); the reports install them, and until one is
// there its button offers nothing.
using AbreListaDocumentos = std::function<void(QWidget* dono)>;
AbreListaDocumentos definirAbreListaDocumentos(const QString& relatorio, AbreListaDocumentos abre);
bool temListaDocumentos(const QString& relatorio);
void abreListaDocumentos(const QString& relatorio, QWidget* dono);

// The texts of a header label for the current record, or for none (null).
using TextoCabecalho = std::function<QString(const DataSet* registro)>;
TextoCabecalho campoTexto(const QString& prefixo, const QString& campo);
TextoCabecalho campoData(const QString& prefixo, const QString& campo);
TextoCabecalho campoValor(const QString& prefixo, const QString& campo);

// A search text in a numeric column: the number, or std::invalid_argument
// with the platform's conversion text.
qlonglong numeroDaPesquisa(const QString& texto);

class TFrmDocumentosBase : public TFormBaseCompras {
    Q_OBJECT
public:
    ~TFrmDocumentosBase() override;

    QStackedWidget* RzPageControl1;
    QWidget *tsLista, *tsDetalhe;
    // List page
    QLineEdit* edExercicio;
    QPushButton* btnListar;
    QWidget* Panel9; // the list's panel
    TOrvoDBGridConsulta* DBGrid1;
    TOrvoDBGridConsulta* DBGrid3;
    QLabel* pnStatus;
    QPdfView* verdoc;
    // Detail page
    QGroupBox* gbDocumento;
    QLabel* lblArquivo;
    QLineEdit* edArquivo;
    QPushButton* Button5;
    QLabel* lblDescricao;
    QLineEdit* edDescricao;
    QPushButton* RzBitBtn1;       // "&Incluir Documento"
    QPushButton* btnCancelarCota; // "&Excluir Documento"
    TOrvoDBGridConsulta* DBGrid2;

    // The screen's list of the suite's records.
    Query sqlLista;
    Provider dspLista;
    ClientDataSet cdsLista;

    QPdfDocument* documentoPdf() const { return pdf_; }
    DocumentosAnexos& documentos() { return documentos_; }
    ServicoAnexos* servicoAnexos() const { return _dmSincAnexos.get(); }
    TModoTrabalhoAnexo modoAnexo() const { return FModoAnexo; }

    virtual void FormShow();
    virtual void FormClose();
    void btnListarClick();
    void edExercicioChange();
    void AbreArquivos();
    void AtivarBotoes();
    void BtnAlterarClick();
    virtual void RzBitBtn1Click() = 0;
    virtual void btnCancelarCotaClick();
    void DBGrid3CellClick();
    void BtnOkClick();
    void BtnCancelClick();
    void BtnImprimirClick();
    void Button5Click();
    void spHelpFormClick();
    void verdocDocumentLoaded();

    // The entity's state, upper case ("RO", "PE"...).
    QString estadoEntidade();

protected:
    struct Textos {
        QString listaVazia;         // after a listing that found nothing
        QString nenhumSelecionado;  // Alterar without a record
        QString relatorio;          // component name of the document-list report
        bool relatorioTls = true;   // the help button shows the TLS report
        bool imprimirSegueEdicao = true; // Imprimir is disabled while editing
        bool removePastaAoFechar = false;
    };
    TFrmDocumentosBase(QWidget* parent, const DescricaoDocumentos& descricao, Textos textos);

    // The documents the grids show and the dataset Confirmar and Cancelar
    // work on (the same one unless given); called once by the screen's
    // constructor.
    void ligaDocumentos(ClientDataSet& lista, ClientDataSet* edicao = nullptr);
    // Closes the lists and lets go of them; a screen whose document list is
    // a member of its own calls it in its destructor.
    void desliga();
    ClientDataSet& documentosDaLista() const { return *lista_; }
    ClientDataSet& documentosEmEdicao() const { return *edicao_; }

    // The screen's search over its list.
    virtual void pesquisa() = 0;
    // The screen's parts of the list and its documents.
    virtual void parametrosDaLista() = 0;             // before the list opens
    virtual void abreDocumentosDoRegistro(ClientDataSet& docs) = 0; // parameters and open
    virtual void aposListar() {}
    // Before the screen's first paint: what the entity decides of its
    // layout, so that nothing of it moves once the screen is up. What the
    // screen reads before its list goes here too: the list's read starts
    // right after it, and other reads would wait behind it.
    virtual void antesDePintar() {}
    virtual void preparaDetalhe() {}
    virtual QString textoDetalhe() const { return {}; }
    // A row of the document list that has something to preview.
    virtual bool temPrevia(const DataSet&) const { return true; }

    // The columns of the list's grid and of the two document grids.
    std::vector<ColunaGrade> colunasLista, colunasDocumentos;

    bool temRegistro() const { return cdsLista.active() && !cdsLista.isEmpty(); }
    // Adds the document of the entry edits to the current record: novaLinha
    // gives the dataset with the new row, preenche fills the screen's
    // columns, apos runs once it is stored (by default: the documents are
    // reopened and the two edits cleared). False when it was not stored.
    bool incluiDocumento(std::function<ClientDataSet&()> novaLinha, std::function<void(DataSet&)> preenche,
                         std::function<void()> apos = {});
    // Copies these columns of the current record into the row.
    void copiaDoRegistro(DataSet& linha, std::initializer_list<const char*> campos) const;
    void limpaEntrada();
    // Tells the operator; false when there is no record.
    bool exigeRegistro();
    void informa(const QString& texto);
    void mostraErro(const std::exception& e);
    void rollbackAberto();
    void mostraPagina(QWidget* pagina);

    // The search edit with its label and its "..." button (which runs the
    // search) at the end of the search bar; with comEnter, Enter in the edit
    // searches too. The edit gets the focus after a listing.
    QLineEdit* adicionaPesquisa(const QString& texto, const QString& nomeBotao, QPushButton*& botao, bool comEnter);
    // Where a screen puts its own controls.
    QHBoxLayout* barraPesquisa() const { return barraPesquisa_; }
    QVBoxLayout* cabecalho() const { return cabecalho_; }
    QGridLayout* entrada() const { return entrada_; }
    int proximaLinhaEntrada() const;
    QLabel* lblDetalhe;
    // A header label of the list page, refreshed with the current record,
    // of a fixed height of that many lines (a memo's text takes several, a
    // long name two).
    QLabel* rotuloCabecalho(const QString& nome, TextoCabecalho texto, int linhas = 1);
    static constexpr int kLinhasMemo = 5;
    static constexpr int kLinhasNome = 2;
    void mostraCabecalho();
    // Enter in this edit runs the search; this one gets the focus after a
    // listing.
    QWidget* pesquisaComEnter = nullptr;
    QWidget* focoAposListar = nullptr;

    bool teclaPrevia(QKeyEvent* e) override;

public:
    // The first show puts the window on the screen and paints it, then lists
    // (FormShow): the wait window and the rows come over a window already
    // there.
    void setVisible(bool visible) override;

protected:

    DocumentosAnexos documentos_;
    std::unique_ptr<ServicoAnexos> _dmSincAnexos;
    TModoTrabalhoAnexo FModoAnexo = TModoTrabalhoAnexo::DocumentoAPIviaOrvo;

private:
    void adiantaLista();
    void montaPaginaLista();
    void montaPaginaDetalhe();
    void ligaEventos();
    void configuraGrades();
    void pdfMudou();
    void mostraFalhaPdf();
    void limpaPrevia();
    void acompanhaDocumentoAtual();

    Textos textos_;
    ClientDataSet* lista_ = nullptr;
    ClientDataSet* edicao_ = nullptr;
    QHBoxLayout* barraPesquisa_ = nullptr;
    QVBoxLayout* cabecalho_ = nullptr;
    QGridLayout* entrada_ = nullptr;
    std::vector<std::pair<QLabel*, TextoCabecalho>> rotulos_;
    QPdfDocument* pdf_;
    ResultadoPrevia ultimaPrevia_;
    qlonglong idPrevia_ = 0; // the document row the preview shows; 0: none
    bool aguardandoPdf_ = false;
    bool mostrado_ = false;
    bool fechado_ = false;
    bool desligado_ = false;
};

// F2 in an edit presses the enabled button of the form named for it.
void defineBotaoF2(QWidget* edit, const QString& botao);
bool teclaF2(QWidget* form, QKeyEvent* e); // true when a button was pressed

// Helpers for the screens' controls: a widget with its component name.
QLabel* rotulo(const QString& nome, const QString& texto, QWidget* pai);
QPushButton* botao(const QString& nome, const QString& texto, QWidget* pai);
QLineEdit* edicao(const QString& nome, QWidget* pai);
TOrvoDBGridConsulta* grade(const QString& nome, QWidget* pai);

} // namespace orvo
