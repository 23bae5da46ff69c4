/*
 * Shows the program's messages, text prompts, file choosers and forms, either as real Qt dialogs
 * or as scripted answers for tests. Callers go through dialogos(), which returns the installed
 * implementation or, when there is none, a default made on first use. The default runs modal
 * boxes; the scripted one records each request and then answers from queues filled beforehand.
 * DialogosDeTeste swaps the scripted one in for its own lifetime, and instalaAvisosDaInterface
 * sends the notices raised by the data code down the same path.
 */
#include "toolkit/Dialogos.h"

#include "data/Avisos.h"
#include "data/CaixasAbertas.h"
#include "toolkit/Aplicativo.h"
#include "toolkit/CheckDialog.h"
#include "toolkit/MessageDlgHTML.h"
#include "toolkit/RecordPicker.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <array>

namespace orvo {
namespace {

// The order here matters beyond listing: buttons are added to the box in this order, and both
// botaoDeEscape and the scripted answers fall back to the first offered button in it.
constexpr std::array<TMsgDlgBtn, 12> kBotoes{mbYes,   mbNo,  mbOK,     mbCancel,   mbAbort, mbRetry,
                                             mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp,  mbClose};

// The role guides where the platform's layout puts the button. It does not decide the answer,
// which is found by the button's pointer.
QMessageBox::ButtonRole papel(TMsgDlgBtn b)
{
    switch (b) {
    case mbYes: case mbYesToAll: case mbAll: return QMessageBox::YesRole;
    case mbNo: case mbNoToAll: return QMessageBox::NoRole;
    case mbOK: return QMessageBox::AcceptRole;
    case mbCancel: case mbClose: return QMessageBox::RejectRole;
    case mbAbort: return QMessageBox::DestructiveRole;
    case mbHelp: return QMessageBox::HelpRole;
    default: return QMessageBox::ActionRole;
    }
}

QMessageBox::Icon icone(TMsgDlgType tipo)
{
    switch (tipo) {
    case mtWarning: return QMessageBox::Warning;
    case mtError: return QMessageBox::Critical;
    case mtInformation: return QMessageBox::Information;
    case mtConfirmation: return QMessageBox::Question;
    default: return QMessageBox::NoIcon;
    }
}

class DialogosPadrao : public Dialogos {
public:
    TMsgDlgBtn mensagemPadrao(const QString& texto, TMsgDlgType tipo, TMsgDlgButtons botoes,
                              const QString& titulo, TMsgDlgBtn padrao) override
    {
        // An empty set becomes a lone Ok, so the user has a button to close the box with.
        if (botoes == TMsgDlgButtons())
            botoes = mbOK;
        // The text is shortened before its line ends are converted, so the limits apply to the
        // text as received.
        QString linhas = textoParaCaixa(texto);
        linhas.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QMessageBox caixa(icone(tipo), titulo.isEmpty() ? tituloPadrao(tipo) : titulo, linhas);
        caixa.setTextFormat(Qt::PlainText); // texts from the database or an exception are never markup
        // Buttons added with custom text give exec a result that does not identify them, so each
        // one is paired with its own code and compared with clickedButton afterwards.
        std::vector<std::pair<QAbstractButton*, TMsgDlgBtn>> mapa;
        for (TMsgDlgBtn b : kBotoes)
            if (botoes.testFlag(b))
                mapa.emplace_back(caixa.addButton(textoBotao(b), papel(b)), b);
        const TMsgDlgBtn escape = botaoDeEscape(botoes);
        for (const auto& [botao, b] : mapa) {
            if (b == escape)
                caixa.setEscapeButton(botao);
            // When padrao is not among the offered buttons nothing matches, and Qt chooses the
            // default itself.
            if (b == padrao)
                caixa.setDefaultButton(qobject_cast<QPushButton*>(botao));
        }
        {
            // The inner block ends aberta as soon as the box closes, before the answer is looked
            // up.
            const CaixaAberta aberta;
            caixa.exec();
        }
        for (const auto& [botao, b] : mapa)
            if (botao == caixa.clickedButton())
                return b;
        // Reached when no mapped button was clicked; the box then counts as answered with its
        // escape button.
        return escape;
    }

    void mensagemHtml(const QString& corpoHtml, TMsgDlgType tipo) override
    {
        const CaixaAberta aberta;
        TOrvoMsgDlgHTMLUtil::Show(corpoHtml, tipo);
    }

    bool entradaTexto(const QString& titulo, const QString& descricao, QString& texto) override
    {
        QInputDialog caixa;
        caixa.setWindowTitle(titulo);
        caixa.setLabelText(descricao);
        caixa.setTextValue(texto);
        caixa.setOkButtonText(textoBotao(mbOK));
        caixa.setCancelButtonText(textoBotao(mbCancel));
        const CaixaAberta aberta;
        // On cancel the caller's texto keeps its value; it is replaced only after Ok.
        if (caixa.exec() != QDialog::Accepted)
            return false;
        texto = caixa.textValue();
        return true;
    }

    QString escolhaArquivo(ModoArquivo modo, const QString& titulo, const QString& filtro) override
    {
        QFileDialog caixa(nullptr, titulo, QString(), filtro);
        caixa.setAcceptMode(modo == ModoArquivo::Salvar ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // Saving must accept a name that does not exist yet, while opening requires an existing
        // file.
        caixa.setFileMode(modo == ModoArquivo::Salvar ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        if (caixa.exec() != QDialog::Accepted)
            return {};
        // value(0) gives an empty string for an empty list, the same result as a cancelled choice.
        return caixa.selectedFiles().value(0);
    }

    QString escolhaPasta(const QString& titulo, const QString& pastaInicial, QFileDialog::Options opcoes) override
    {
        QFileDialog caixa(nullptr, titulo, pastaInicial);
        caixa.setFileMode(QFileDialog::Directory);
        // ShowDirsOnly is added to whatever options the caller passes, so it cannot be left out.
        caixa.setOptions(opcoes | QFileDialog::ShowDirsOnly);
        if (caixa.exec() != QDialog::Accepted)
            return {};
        return caixa.selectedFiles().value(0);
    }

    bool confirmacaoCiente(const QString& texto) override
    {
        TFrmCheckDialog caixa(janelaPrincipalAplicacao());
        caixa.setTexto(texto);
        const CaixaAberta aberta;
        return caixa.exec() == QDialog::Accepted;
    }

    bool execucaoSelecao(TFrmDialogSelect& form) override { return form.exec() == QDialog::Accepted; }
};

DialogosPadrao& padrao()
{
    static DialogosPadrao d;
    return d;
}

std::unique_ptr<Dialogos>& instalado()
{
    // Stays null until definirDialogos installs something, and null is what makes dialogos() fall
    // back to the default.
    static std::unique_ptr<Dialogos> d;
    return d;
}

TMsgDlgType tipoDoIcone(IconeAviso i)
{
    switch (i) {
    case IconeAviso::Erro: return mtError;
    case IconeAviso::Atencao: return mtWarning;
    case IconeAviso::Pergunta: return mtConfirmation;
    default: return mtInformation;
    }
}

} // namespace

bool Dialogos::execucaoFormulario(QDialog& form)
{
    return form.exec() == QDialog::Accepted;
}

QStringList Dialogos::escolhaArquivos(const QString& titulo, const QString& pastaInicial, const QString& filtro)
{
    QFileDialog caixa(nullptr, titulo, pastaInicial, filtro);
    caixa.setAcceptMode(QFileDialog::AcceptOpen);
    caixa.setFileMode(QFileDialog::ExistingFiles);
    if (caixa.exec() != QDialog::Accepted)
        return {};
    return caixa.selectedFiles();
}

QString textoParaCaixa(const QString& texto)
{
    // Two limits apply, characters and lines, and the earlier one decides the cut. The three dots
    // are added after it, so a shortened text may be slightly longer than the character limit.
    qsizetype fim = std::min(texto.size(), kMaxCaracteresCaixa);
    int quebras = 0;
    for (qsizetype i = 0; i < fim; ++i) {
        const QChar c = texto[i];
        // A CR followed by LF is not counted here, because the LF is counted on the next step;
        // CRLF is thus one break, and a lone CR is one as well.
        const bool crSozinho = c == QLatin1Char('\r') && (i + 1 == texto.size() || texto[i + 1] != QLatin1Char('\n'));
        if ((c == QLatin1Char('\n') || crSozinho) && ++quebras == kMaxLinhasCaixa) {
            // The cut falls before the whole break, leaving exactly kMaxLinhasCaixa lines. If the
            // limit were 2, "a\r\nb\r\nc" would reach its second break at index 5, step back to 4
            // over the CR, and give "a\r\nb...".
            fim = i > 0 && c == QLatin1Char('\n') && texto[i - 1] == QLatin1Char('\r') ? i - 1 : i;
            break;
        }
    }
    if (fim == texto.size())
        return texto;
    if (fim > 0 && texto[fim - 1].isHighSurrogate())
        --fim; // never half a character
    return texto.left(fim) + QStringLiteral("...");
}

QString tituloPadrao(TMsgDlgType tipo)
{
    switch (tipo) {
    case mtWarning: return QStringLiteral("Aviso");
    case mtError: return QStringLiteral("Erro");
    case mtInformation: return QStringLiteral("Informação");
    case mtConfirmation: return QStringLiteral("Confirme");
    default: return QGuiApplication::applicationDisplayName();
    }
}

QString textoBotao(TMsgDlgBtn botao)
{
    // The ampersand marks the letter that works as the keyboard shortcut. There is no default
    // case, so a compiler can warn when a new button lacks a caption; a value outside the list
    // gives an empty text.
    switch (botao) {
    case mbYes: return QStringLiteral("&Sim");
    case mbNo: return QStringLiteral("&Não");
    case mbOK: return QStringLiteral("Ok");
    case mbCancel: return QStringLiteral("Cancelar");
    case mbAbort: return QStringLiteral("&Abortar");
    case mbRetry: return QStringLiteral("&Repetir");
    case mbIgnore: return QStringLiteral("&Ignorar");
    case mbAll: return QStringLiteral("&Todos");
    case mbNoToAll: return QStringLiteral("N&ão para Todos");
    case mbYesToAll: return QStringLiteral("Sim para &Todos");
    case mbHelp: return QStringLiteral("&Ajuda");
    case mbClose: return QStringLiteral("&Fechar");
    }
    return {};
}

TMsgDlgBtn botaoDeEscape(TMsgDlgButtons botoes)
{
    // The least committing answers come first: Yes, No and Cancel give Cancel, and Yes with No
    // gives No. A set with none of these four, such as Abort with Retry, takes the first in
    // kBotoes order, here Abort.
    for (TMsgDlgBtn b : {mbCancel, mbNo, mbOK, mbClose})
        if (botoes.testFlag(b))
            return b;
    for (TMsgDlgBtn b : kBotoes)
        if (botoes.testFlag(b))
            return b;
    return mbOK;
}

Dialogos& dialogos()
{
    // The reference stays valid only while the same object is installed, so fetch it anew for each
    // use instead of keeping it.
    if (auto& d = instalado())
        return *d;
    return padrao();
}

std::unique_ptr<Dialogos> definirDialogos(std::unique_ptr<Dialogos> d)
{
    // After the swap, d holds the previous implementation and the caller owns it; ignoring the
    // result destroys it. Passing null brings back the default.
    std::swap(instalado(), d);
    return d;
}

void DialogosRoteirizados::registra(const Chamada& c)
{
    // The call is stored before aoMostrar runs, so the callback already finds it in chamadas_. The
    // methods below take their answer after this returns.
    chamadas_.push_back(c);
    if (aoMostrar)
        aoMostrar(c);
}

bool DialogosRoteirizados::proximoTexto(QString& texto)
{
    // An empty queue acts like a cancelled dialog, and so does a queued entry whose flag is false;
    // in both cases texto is left alone.
    if (textos_.empty())
        return false;
    const auto [ok, resposta] = textos_.front();
    textos_.pop_front();
    if (ok)
        texto = resposta;
    return ok;
}

TMsgDlgBtn DialogosRoteirizados::mensagemPadrao(const QString& texto, TMsgDlgType tipo,
                                                TMsgDlgButtons botoes, const QString& titulo, TMsgDlgBtn padrao)
{
    registra({Tipo::Padrao, texto, tipo, botoes, titulo, padrao});
    // A queued answer is returned as it is, without checking that its button was among those
    // offered.
    if (!respostas_.empty()) {
        const TMsgDlgBtn r = respostas_.front();
        respostas_.pop_front();
        return r;
    }
    // With nothing queued the script agrees where it can: Ok if offered or if the set is empty,
    // otherwise the first in kBotoes order. Yes with No therefore gives Yes, while escaping the
    // real box gives No.
    if (botoes.testFlag(mbOK) || botoes == TMsgDlgButtons())
        return mbOK;
    for (TMsgDlgBtn b : kBotoes)
        if (botoes.testFlag(b))
            return b;
    return mbOK;
}

void DialogosRoteirizados::mensagemHtml(const QString& corpoHtml, TMsgDlgType tipo)
{
    registra({Tipo::Html, corpoHtml, tipo, mbOK, QString()});
}

bool DialogosRoteirizados::entradaTexto(const QString& titulo, const QString& descricao, QString& texto)
{
    // The last value records the text the prompt would have opened with, before an answer replaces
    // it.
    registra({Tipo::Entrada, descricao, mtCustom, {}, titulo, TMsgDlgBtn(0), {}, texto});
    return proximoTexto(texto);
}

QString DialogosRoteirizados::escolhaArquivo(ModoArquivo modo, const QString& titulo, const QString& filtro)
{
    registra({modo == ModoArquivo::Salvar ? Tipo::SalvarArquivo : Tipo::AbrirArquivo, {}, mtCustom, {}, titulo,
              TMsgDlgBtn(0), filtro, {}});
    QString escolhido;
    return proximoTexto(escolhido) ? escolhido : QString();
}

QString DialogosRoteirizados::escolhaPasta(const QString& titulo, const QString& pastaInicial,
                                           QFileDialog::Options)
{
    registra({Tipo::Pasta, {}, mtCustom, {}, titulo, TMsgDlgBtn(0), {}, pastaInicial});
    QString escolhida;
    return proximoTexto(escolhida) ? escolhida : QString();
}

bool DialogosRoteirizados::confirmacaoCiente(const QString& texto)
{
    registra({Tipo::Ciente, texto, mtWarning, {}, QString()});
    // Without a queued answer the statement counts as not confirmed, so a test has to queue the
    // consent explicitly.
    if (cientes_.empty())
        return false;
    const bool r = cientes_.front();
    cientes_.pop_front();
    return r;
}

bool DialogosRoteirizados::execucaoSelecao(TFrmDialogSelect& form)
{
    registra({Tipo::Selecao, {}, mtCustom, {}, form.windowTitle()});
    if (selecoes_.empty())
        return false;
    // The step leaves the queue before it runs, so a selection opened from inside it takes the
    // next entry and not the same one again.
    const Selecao usuario = std::move(selecoes_.front());
    selecoes_.pop_front();
    return usuario(form);
}

bool DialogosRoteirizados::execucaoFormulario(QDialog& form)
{
    registra({Tipo::Formulario, {}, mtCustom, {}, form.windowTitle()});
    if (formularios_.empty())
        return false;
    // Taken off the queue before it runs, as for selections, so nested forms consume their steps
    // in order.
    const Formulario usuario = std::move(formularios_.front());
    formularios_.pop_front();
    return usuario(form);
}

QStringList DialogosRoteirizados::escolhaArquivos(const QString& titulo, const QString& pastaInicial,
                                                 const QString& filtro)
{
    registra({Tipo::AbrirArquivos, {}, mtCustom, {}, titulo, TMsgDlgBtn(0), filtro, pastaInicial});
    if (arquivos_.empty())
        return {};
    const QStringList escolhidos = arquivos_.front();
    arquivos_.pop_front();
    return escolhidos;
}

DialogosDeTeste::DialogosDeTeste()
{
    auto fake = std::make_unique<DialogosRoteirizados>();
    // The raw pointer has to be taken before the move, which leaves fake empty. Ownership passes
    // to the installed slot; atual_ only observes.
    atual_ = fake.get();
    anterior_ = definirDialogos(std::move(fake));
}

// Puts back what was installed before, and the discarded result destroys the scripted object, so
// atual_ must not be used afterwards. Nested instances have to end in reverse order of creation
// for each to restore the right one.
DialogosDeTeste::~DialogosDeTeste() { definirDialogos(std::move(anterior_)); }

void instalaAvisosDaInterface()
{
    definirTratadorAvisos([](const Aviso& a) {
        QString texto = a.texto;
        // CRLF pairs go first; replacing lone CRs first would turn each pair into two line breaks.
        texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        texto.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        // dialogos() is called for each notice and not captured once, so an implementation
        // installed later, such as a test's, receives the notices too.
        dialogos().mensagemPadrao(texto, tipoDoIcone(a.icone), mbOK, a.titulo);
    });
}

} // namespace orvo
