#pragma once
// The register screens' machinery: a list page and a detail page with hidden
// tabs in the body of a base form, the list's own read-only chain, the detail
// on one of the data module's chains, the detail's labelled controls bound to
// its fields, and the actions over them.
//
// Two ways of working share it. The portal registers (government team,
// secretariats, FAQ, glossary) use the button rule (AtivarBotoes) and the
// actions Incluir, Alterar, Confirmar, Cancelar and Excluir below, which
// report any exception in an "Erro" box. The council registers put the form
// into browse or edit state with the shell routines (modoNavegacao,
// modoEdicao), check their required fields in a fixed order
// (verificaObrigatorios) and judge a save by the error count of its apply
// (gravaContandoErros).
//
// A FieldLink shows its field again whenever the dataset opens, scrolls or
// changes state, and so re-enables its editor: apply modoNavegacao after the
// dataset work of an action, not before.
//
// The council registers list the data module's chain itself
// (defineListaNoDetalhe) and add combo boxes, date and numeric edits,
// search buttons and description labels to the detail page.
#include "app/shell/FormBase.h"
#include "data/DataSet.h"

#include <QPlainTextEdit>
#include <QVariant>
#include <functional>
#include <map>
#include <vector>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QToolButton;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace orvo {

class TOrvoDBGridConsulta;
class TEvDBDateEdit;
class TEvDBNumEdit;

// A memo bound to a text field: at most limite() characters (0: no limit);
// with teclasNavegam, Enter and Down move the focus to the next control and
// Up to the previous one, as in the one-line edits, so the text holds no
// line breaks typed by the operator.
class TDBMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TDBMemo(QWidget* parent = nullptr);
    int limite() const { return limite_; }
    void setLimite(int caracteres);
    bool teclasNavegam() const { return teclasNavegam_; }
    void setTeclasNavegam(bool on) { teclasNavegam_ = on; }

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void corta();
    int limite_ = 0;
    bool teclasNavegam_ = false;
};

// A column of the list grid.
struct ColunaLista {
    QString campo;
    QString titulo;
    Qt::Alignment alinhamento = Qt::AlignLeft;
    int largura = 0; // pixels; 0: the grid's own
};

// A required control and its message, for verificaObrigatorios.
struct Obrigatorio {
    QString mensagem;          // "Campo Entidade Obrigatório!!!"
    QWidget* controle;         // focused when the check fails
    std::function<bool()> emBranco;
};

class TCadastro : public QObject {
    Q_OBJECT
public:
    // Builds the pages in the form's body and connects the form's buttons
    // (Inserir, Alterar, Excluir, Confirmar, Cancelar) to the portal actions
    // and the portal's button rule unless ligaBotoes is false.
    explicit TCadastro(TFormBase& tela, bool ligaBotoes = true);
    ~TCadastro() override;

    TFormBase& tela() const { return tela_; }

    // Pages; the list grid is DBGrid1.
    QStackedWidget* RzPageControl1;
    QWidget *tsLista, *tsDetalhe;
    TOrvoDBGridConsulta* DBGrid1;

    // The list: a read-only chain of the screen, fetched whole. parametros
    // sets its statement's parameters before each opening.
    Query sqlLista;
    Provider dspLista;
    ClientDataSet cdsLista;
    void defineLista(const QString& sql, const QString& chave, std::vector<ColunaLista> colunas);
    std::function<void(Params&)> parametros;
    QString chaveLista() const { return chaveLista_; }

    // The detail: a chain of the data module whose statement reads one row
    // by its key parameter ":ID".
    void defineDetalhe(ClientDataSet& cds, const QString& chave);
    ClientDataSet* detalhe() const { return detalhe_; }
    // The list grid shows the detail's chain itself, with these columns.
    void defineListaNoDetalhe(std::vector<ColunaLista> colunas);
    // Shows exactly the list's columns, in their order, with their titles
    // (the fields are made again on every opening).
    void configuraGrade();

    // Controls of the detail page, each under its label, in tab order. The
    // code is shown and never edited.
    QLineEdit* adicionaCodigo(const QString& campo, const QString& rotulo);
    QLineEdit* adicionaEdit(const QString& campo, const QString& rotulo);
    TDBMemo* adicionaMemo(const QString& campo, const QString& rotulo, int limite, bool teclasNavegam = false);
    // A check box that writes marcado or desmarcado.
    QCheckBox* adicionaCaixa(const QString& campo, const QString& texto, const QString& marcado,
                             const QString& desmarcado);
    QLabel* adicionaNota(const QString& nome, const QString& texto);
    // A box that writes the chosen item's text.
    QComboBox* adicionaCombo(const QString& campo, const QString& rotulo, const QStringList& itens);
    TEvDBDateEdit* adicionaData(const QString& campo, const QString& rotulo);
    TEvDBNumEdit* adicionaNumero(const QString& campo, const QString& rotulo, int decimais);
    // An editor the screen binds itself, placed like the others.
    void adicionaControle(const QString& campo, const QString& rotulo, QWidget* editor);
    // A search button (a speed button) beside a field's editor.
    QToolButton* adicionaBusca(QWidget* editor, const QString& nome, const QString& dica);
    // A label beside a field's editor (after its search button).
    QLabel* adicionaDescricao(QWidget* editor, const QString& nome);
    // The editor of a field, or nullptr; the label over it.
    QWidget* editor(const QString& campo) const;
    QLabel* rotulo(const QString& campo) const;
    // Runs acao when the editor is left while the form is in edit state
    // (Confirmar enabled), after the editor's value went to its field; a
    // value the field refuses runs nothing.
    void aoSair(QWidget* editor, std::function<void()> acao);
    // Exit actions stay quiet while an action of the screen moves the focus.
    class SemAcoesDeSaida {
    public:
        explicit SemAcoesDeSaida(TCadastro& c) : c_(c), antes_(c.acoesDeSaida_) { c.acoesDeSaida_ = false; }
        ~SemAcoesDeSaida() { c_.acoesDeSaida_ = antes_; }

    private:
        TCadastro& c_;
        bool antes_;
    };
    bool acoesDeSaidaAtivas() const;
    // Focused when Incluir or Alterar shows the detail page.
    QWidget* focoInicial = nullptr;

    // "Acima" and "Abaixo" beside the list, swapping the ORDEM column of
    // the table's rows (the list's key locates them).
    void defineOrdem(const QString& tabela);
    QPushButton* btnCancelarCota = nullptr; // "&Acima"
    QPushButton* RzBitBtn1 = nullptr;       // "Abaixo"

    // The screen's differences.
    std::function<bool()> podeAlterar;              // false: refused, the screen said why
    std::function<bool()> podeExcluir;
    std::function<void(DataSet& novo)> aposIncluir; // after the new row is appended
    std::function<void(DataSet& detalhe)> antesDeGravar; // Confirmar, before the post

    // The portal registers' actions.
    void FormShow();
    void FormClose(); // an unfinished insert or edit is dropped
    void AbreLista();
    // Starts the list's read before the window is shown (see
    // ClientDataSet::adiantaLeitura): AbreLista takes its rows.
    void adiantaLista();
    void AtivarBotoes();
    void Incluir();
    void Alterar();
    void Confirmar();
    void Cancelar();
    void Excluir();
    void MoveAcima();
    void MoveAbaixo();

    // Shared with the council registers.
    void mostraPagina(QWidget* pagina);
    bool emEdicao() const; // the detail is open and in insert or edit state
    // Browse state: the form's data controls locked (DesabilitaCampos),
    // Sair enabled. Edit state: unlocked (HabilitaCampos), Cancelar enabled
    // and Sair disabled; the controls exempt by Tag 99 stay locked.
    void modoNavegacao();
    void modoEdicao();
    // Runs the checks in order; the first blank one shows its message in a
    // warning box with OK, focuses its control and gives false.
    static bool verificaObrigatorios(const std::vector<Obrigatorio>& verificacoes);
    // Blank as the council screens see it: empty or only blanks; a date
    // also when it is the empty mask "/  /".
    static bool textoEmBranco(const QString& texto);
    static bool dataEmBranco(const QString& texto);
    // A date edit's text as the blank check reads it: "  /  /    " when it
    // holds no date (the mask's empty text), else its text.
    static QString textoDeData(const TEvDBDateEdit* edit);
    // Posts a pending edit, applies the changes in the transaction of the
    // data module's connection (started unless one is active) and commits
    // when that apply gave no error (nothing pending counts as success);
    // otherwise rolls back. The rows refused stay in the change log.
    static bool gravaContandoErros(ClientDataSet& cds);

    // Esc without modifiers presses the form's first visible, enabled cancel
    // button (Cancelar, then Sair) before an edit's own use of the key;
    // true when it did. For the form's key preview.
    bool escPressionaCancelar(const QKeyEvent* e);

    // The key of the list's current row; invalid when there is none.
    QVariant chaveAtual() const;

private:
    void montaPaginas();
    QLabel* rotuloDe(const QString& campo, const QString& texto, Qt::Alignment alinhamento = Qt::AlignVCenter);
    void liga(QWidget* editor, const QString& campo);
    void posiciona(QWidget* editor, const QString& campo);
    int linhaDe(QWidget* editor) const;
    QHBoxLayout* linhaDoEditor(QWidget* editor);
    void abreDetalhe(const QVariant& id);
    void marcaSomenteLeitura();
    void trocaOrdem(bool acima);
    void focaInicial();
    bool listaComLinha() const;

    TFormBase& tela_;
    bool portal_;
    bool acoesDeSaida_ = true;
    QGridLayout* campos_;
    QVBoxLayout* ladoLista_;
    int linhas_ = 0;
    ClientDataSet* detalhe_ = nullptr;
    // A save failed since the list was read: the database may hold what the
    // list does not show (a commit whose answer was lost).
    bool gravacaoFalhou_ = false;
    void releListaAposFalha(const QVariant& chave);
    void releListaAposDesfecho();
    QString chaveDetalhe_;
    QString chaveLista_;
    QString tabelaOrdem_;
    std::vector<ColunaLista> colunas_;
    std::vector<std::pair<QString, QWidget*>> editores_;
    std::map<QWidget*, QHBoxLayout*> linhasDeEditor_;
    QStringList somenteLeitura_;
};

// Where a register screen reports what an action could not do: the
// exception's text in an "Erro" box (a silent abort shows nothing).
void mostraErroCadastro(const std::exception& e);

// A portal register screen: the base form with the help button and the
// keys, the machinery in its body, the printing and search buttons hidden.
class TFormCadastro : public TFormBaseCompras {
    Q_OBJECT
public:
    explicit TFormCadastro(QWidget* parent = nullptr);
    ~TFormCadastro() override;
    TCadastro& cadastro() { return cadastro_; }
    // Closing drops an unfinished insert or edit.
    void done(int r) override;
    // The first show puts the window on the screen and paints it, then
    // opens the list (FormShow): the rows arrive in a window already there.
    void setVisible(bool visible) override;

protected:
    bool teclaPrevia(QKeyEvent* e) override;

private:
    TCadastro cadastro_;
    bool mostrado_ = false;
};

} // namespace orvo
