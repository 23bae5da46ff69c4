#pragma once
// The seam every message box, input box, file or folder choice and modal
// pick of the program goes through. The program uses the default
// implementation (QMessageBox, the HTML box, QInputDialog, QFileDialog, the
// check dialog and the record picker); tests install a DialogosRoteirizados,
// which records each call and answers from a script, so that nothing blocks
// on a modal box.
#include <QFileDialog>
#include <QFlags>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QDialog;

namespace orvo {

class TFrmDialogSelect;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn {
    mbYes = 0x0001,
    mbNo = 0x0002,
    mbOK = 0x0004,
    mbCancel = 0x0008,
    mbAbort = 0x0010,
    mbRetry = 0x0020,
    mbIgnore = 0x0040,
    mbAll = 0x0080,
    mbNoToAll = 0x0100,
    mbYesToAll = 0x0200,
    mbHelp = 0x0400,
    mbClose = 0x0800,
};
Q_DECLARE_FLAGS(TMsgDlgButtons, TMsgDlgBtn)
Q_DECLARE_OPERATORS_FOR_FLAGS(TMsgDlgButtons)

// The title of the screens' warnings and notices.
inline const QString kAtencao = QStringLiteral("Atenção");

// What a box shows of a text that may come from outside (a service, the
// database, an exception): at most kMaxCaracteresCaixa characters and
// kMaxLinhasCaixa - 1 line breaks; a longer text is cut and ends with "...".
// Secrets are masked where the text is made, on the whole text.
constexpr qsizetype kMaxCaracteresCaixa = 3000;
constexpr int kMaxLinhasCaixa = 40;
QString textoParaCaixa(const QString& texto);

// The standard caption of a message type ("Aviso", "Erro", "Informação",
// "Confirme"; the application's display name for mtCustom).
QString tituloPadrao(TMsgDlgType tipo);
// The Portuguese text of a button ("&Sim", "Ok", "Cancelar"...).
QString textoBotao(TMsgDlgBtn botao);

class Dialogos {
public:
    virtual ~Dialogos() = default;
    // The standard message dialog (the program's shows its text through
    // textoParaCaixa). An empty titulo takes tituloPadrao(tipo); padrao,
    // when given, is the button Enter presses. Returns the button
    // pressed; closing the box without one gives the first of Cancel, No,
    // OK, Close present in botoes.
    virtual TMsgDlgBtn mensagemPadrao(const QString& texto, TMsgDlgType tipo, TMsgDlgButtons botoes,
                                      const QString& titulo = {}, TMsgDlgBtn padrao = TMsgDlgBtn(0)) = 0;
    // The HTML message box (TOrvoMsgDlgHTMLUtil::Show).
    virtual void mensagemHtml(const QString& corpoHtml, TMsgDlgType tipo) = 0;

    // A one-line text input showing texto at first; true on OK, with the
    // text entered in texto; false on Cancel (texto unchanged).
    virtual bool entradaTexto(const QString& titulo, const QString& descricao, QString& texto) = 0;
    // An open or save file dialog with a Qt name filter ("Text file (*.txt);;...");
    // the chosen file's full path, empty when cancelled.
    enum class ModoArquivo { Abrir, Salvar };
    virtual QString escolhaArquivo(ModoArquivo modo, const QString& titulo, const QString& filtro) = 0;
    // A folder picker starting in pastaInicial; the first folder chosen,
    // empty when cancelled.
    virtual QString escolhaPasta(const QString& titulo, const QString& pastaInicial,
                                 QFileDialog::Options opcoes) = 0;
    // The check dialog: true when the box was ticked and Confirmar pressed.
    virtual bool confirmacaoCiente(const QString& texto) = 0;
    // Runs the record picker's form modally; true when it was accepted.
    virtual bool execucaoSelecao(TFrmDialogSelect& form) = 0;
    // Runs another form of the program's own modally (an input form, say);
    // true when it was accepted.
    virtual bool execucaoFormulario(QDialog& form);
    // An open dialog for several existing files, starting in pastaInicial;
    // the chosen files' full paths in order, none when cancelled.
    virtual QStringList escolhaArquivos(const QString& titulo, const QString& pastaInicial, const QString& filtro);
};

// The dialogs in force (the default implementation unless replaced).
Dialogos& dialogos();
// Installs an implementation (nullptr restores the default) and returns the
// one it replaces.
std::unique_ptr<Dialogos> definirDialogos(std::unique_ptr<Dialogos> d);

// The answer of a box closed without pressing a button: the first of Cancel,
// No, OK, Close in the set, else its lowest button.
TMsgDlgBtn botaoDeEscape(TMsgDlgButtons botoes);

// For tests: records every call and answers from a script.
class DialogosRoteirizados : public Dialogos {
public:
    enum class Tipo { Padrao, Html, Entrada, AbrirArquivo, SalvarArquivo, Pasta, Ciente, Selecao, Formulario,
                      AbrirArquivos };
    struct Chamada {
        Tipo tipo;
        QString texto;   // message, prompt or check text
        TMsgDlgType tipoMensagem;
        TMsgDlgButtons botoes;
        QString titulo;  // caption; empty for the HTML box
        TMsgDlgBtn padrao = TMsgDlgBtn(0);
        QString filtro;  // file dialogs: the Qt name filter
        QString inicial; // input: the text shown first; folder picker: the starting folder
    };

    // Answers taken in order; when none is left, OK when offered, else the
    // lowest button of the set.
    void responder(TMsgDlgBtn resposta) { respostas_.push_back(resposta); }
    // Answers of input boxes and file and folder choices, in order: a text
    // is OK with it, nullopt is Cancel. When none is left: Cancel.
    void responderTexto(const std::optional<QString>& resposta)
    {
        textos_.emplace_back(resposta.has_value(), resposta.value_or(QString()));
    }
    // Answers of the check dialog, in order; when none is left: false.
    void responderCiente(bool resposta) { cientes_.push_back(resposta); }
    // The user's part in a record picker: gets the form (not shown) and
    // returns whether it was accepted. When none is left: Cancel.
    using Selecao = std::function<bool(TFrmDialogSelect&)>;
    void responderSelecao(Selecao resposta) { selecoes_.push_back(std::move(resposta)); }
    // The same for the program's other forms (execucaoFormulario).
    using Formulario = std::function<bool(QDialog&)>;
    void responderFormulario(Formulario resposta) { formularios_.push_back(std::move(resposta)); }
    // Answers of the several-files dialog, in order; when none is left:
    // Cancel (no file).
    void responderArquivos(const QStringList& arquivos) { arquivos_.push_back(arquivos); }

    // Called at every call while its box would be up (e.g. to look at the
    // window it blocks).
    std::function<void(const Chamada&)> aoMostrar;

    const std::vector<Chamada>& chamadas() const { return chamadas_; }
    void limpar() { chamadas_.clear(); }

    TMsgDlgBtn mensagemPadrao(const QString& texto, TMsgDlgType tipo, TMsgDlgButtons botoes,
                              const QString& titulo = {}, TMsgDlgBtn padrao = TMsgDlgBtn(0)) override;
    void mensagemHtml(const QString& corpoHtml, TMsgDlgType tipo) override;
    bool entradaTexto(const QString& titulo, const QString& descricao, QString& texto) override;
    QString escolhaArquivo(ModoArquivo modo, const QString& titulo, const QString& filtro) override;
    QString escolhaPasta(const QString& titulo, const QString& pastaInicial, QFileDialog::Options opcoes) override;
    bool confirmacaoCiente(const QString& texto) override;
    bool execucaoSelecao(TFrmDialogSelect& form) override;
    bool execucaoFormulario(QDialog& form) override;
    QStringList escolhaArquivos(const QString& titulo, const QString& pastaInicial, const QString& filtro) override;

private:
    void registra(const Chamada& c);
    bool proximoTexto(QString& texto); // false for Cancel

    std::vector<Chamada> chamadas_;
    std::deque<TMsgDlgBtn> respostas_;
    std::deque<std::pair<bool, QString>> textos_;
    std::deque<bool> cientes_;
    std::deque<Selecao> selecoes_;
    std::deque<Formulario> formularios_;
    std::deque<QStringList> arquivos_;
};

// Installs a DialogosRoteirizados for its lifetime and restores the previous
// dialogs afterwards.
class DialogosDeTeste {
public:
    DialogosDeTeste();
    ~DialogosDeTeste();
    DialogosDeTeste(const DialogosDeTeste&) = delete;
    DialogosDeTeste& operator=(const DialogosDeTeste&) = delete;

    DialogosRoteirizados& operator*() { return *atual_; }
    DialogosRoteirizados* operator->() { return atual_; }

private:
    DialogosRoteirizados* atual_;
    std::unique_ptr<Dialogos> anterior_;
};

// Routes the data layer's boxes (orvo::mostraAviso) to dialogos(): its
// caption, the icon's type, "\r" as a line break, one OK button.
void instalaAvisosDaInterface();

} // namespace orvo
