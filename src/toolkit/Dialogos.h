#pragma once
// The seam every message box of the program goes through. The program uses
// the default implementation (QMessageBox and the HTML box); tests install a
// DialogosRoteirizados, which records each call and answers from a script,
// so that nothing blocks on a modal box.
#include <QFlags>
#include <QString>
#include <deque>
#include <memory>
#include <vector>

namespace orvo {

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

// The standard caption of a message type ("Aviso", "Erro", "Informação",
// "Confirme"; the application's display name for mtCustom).
QString tituloPadrao(TMsgDlgType tipo);
// The Portuguese text of a button ("&Sim", "Ok", "Cancelar"...).
QString textoBotao(TMsgDlgBtn botao);

class Dialogos {
public:
    virtual ~Dialogos() = default;
    // The standard message dialog. An empty titulo takes tituloPadrao(tipo);
    // padrao, when given, is the button Enter presses. Returns the button
    // pressed; closing the box without one gives the first of Cancel, No,
    // OK, Close present in botoes.
    virtual TMsgDlgBtn mensagemPadrao(const QString& texto, TMsgDlgType tipo, TMsgDlgButtons botoes,
                                      const QString& titulo = {}, TMsgDlgBtn padrao = TMsgDlgBtn(0)) = 0;
    // The HTML message box (TOrvoMsgDlgHTMLUtil::Show).
    virtual void mensagemHtml(const QString& corpoHtml, TMsgDlgType tipo) = 0;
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
    enum class Tipo { Padrao, Html };
    struct Chamada {
        Tipo tipo;
        QString texto;
        TMsgDlgType tipoMensagem;
        TMsgDlgButtons botoes;
        QString titulo; // empty for the HTML box
        TMsgDlgBtn padrao = TMsgDlgBtn(0);
    };

    // Answers taken in order; when none is left, OK when offered, else the
    // lowest button of the set.
    void responder(TMsgDlgBtn resposta) { respostas_.push_back(resposta); }

    const std::vector<Chamada>& chamadas() const { return chamadas_; }
    void limpar() { chamadas_.clear(); }

    TMsgDlgBtn mensagemPadrao(const QString& texto, TMsgDlgType tipo, TMsgDlgButtons botoes,
                              const QString& titulo = {}, TMsgDlgBtn padrao = TMsgDlgBtn(0)) override;
    void mensagemHtml(const QString& corpoHtml, TMsgDlgType tipo) override;

private:
    std::vector<Chamada> chamadas_;
    std::deque<TMsgDlgBtn> respostas_;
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
