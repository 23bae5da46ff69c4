// The platform's texts in Portuguese, the standard box showing outside texts
// as they are, and escaped exceptions reaching the application handler.
#include "app/shell/Aplicacao.h"
#include "support/utf8.h"
#include "data/AppException.h"
#include "data/Avisos.h"
#include "data/DataSet.h"
#include "data/MsgPTBR.h"
#include "support/qt_printers.h"
#include "toolkit/Dialogos.h"
#include "toolkit/Mensagem.h"
#include "toolkit/MessageDlgHTML.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace orvo;

// This test program runs on the program's own application object.
QApplication* quorvaneTestApplication(int& argc, char** argv)
{
    // QApplication keeps the reference to argc, so argc and argv must outlive the object. Using
    // TAplicacao here is what lets the last test see an exception from an event handler reach the
    // application's handler.
    return new TAplicacao(argc, argv);
}

namespace {


// Installs the texts before each test and removes them afterwards, so the plain TEST cases in
// between do not depend on them being installed.
class TextosPlataforma : public ::testing::Test {
protected:
    // A false result does not stop the set-up; FileAndPrintDialogs asserts it, because its labels
    // come from Qt's own translation.
    void SetUp() override { instalado = instalaTextosPlataforma(); }
    // KeyNamesInShortcuts has already removed the texts when this runs, so removing them twice
    // must be harmless.
    void TearDown() override { removeTextosPlataforma(); }
    bool instalado = false;
};

// Collects the format placeholders of a text in the order they appear: "O valor deve estar entre
// %d e %d" gives "%d", "%d". Width, precision and argument index stay part of the captured text,
// so "%0:s" and "%1:s" count as different.
QStringList marcadores(const char* texto)
{
    static const QRegularExpression marca(QStringLiteral("%[-0-9.:*]*[a-zA-Z]"));
    QStringList m;
    for (auto it = marca.globalMatch(QString::fromUtf8(texto)); it.hasNext();)
        m << it.next().captured();
    return m;
}

} // namespace

TEST(TabelaTextosPlataforma, EveryEntryInOrderWithItsPlaceholders)
{
    const auto& tabela = textosPlataforma();
    // The size is fixed on purpose: adding or dropping an entry has to be matched here.
    ASSERT_EQ(tabela.size(), 323u);
    for (size_t i = 0; i < tabela.size(); ++i) {
        // Numbers run from 1 without gaps, so entry i carries number i + 1.
        EXPECT_EQ(tabela[i].numero, int(i + 1));
        // The lists are compared in order, so a translation that swaps "%s" and "%d" fails even
        // though it has the same placeholders.
        EXPECT_EQ(marcadores(tabela[i].portugues), marcadores(tabela[i].ingles)) << tabela[i].numero;
        EXPECT_EQ(QString::fromUtf8(tabela[i].portugues).isEmpty(), QString::fromUtf8(tabela[i].ingles).isEmpty())
            << tabela[i].numero;
    }
    // The same English text serves the message dialogs and the standard buttons.
    EXPECT_EQ(textoPlataforma(2), "Ok");
    EXPECT_EQ(textoPlataforma(75), "OK");
    EXPECT_EQ(textoPlataforma(138), "O valor deve estar entre %d e %d");
    // Number 0 lies before the first entry and yields an empty text.
    EXPECT_EQ(textoPlataforma(0), QString());
    // Each Qt text tied to the table must lead to an entry with some text; a number outside the
    // table, such as 0, would come back empty and fail here.
    for (const ContraparteQt& c : contrapartesQt())
        EXPECT_FALSE(textoPlataforma(c.numero).isEmpty()) << c.contexto << " " << c.texto;
}

TEST_F(TextosPlataforma, StandardButtonsAndConfirmation)
{
    QMessageBox confirma(QMessageBox::Question, u8("Confirme"), u8("Deseja continuar?"),
                         QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(confirma.windowTitle(), u8("Confirme"));
    EXPECT_EQ(confirma.button(QMessageBox::Yes)->text(), "&Sim");
    EXPECT_EQ(confirma.button(QMessageBox::No)->text(), u8("&Não"));

    using B = QDialogButtonBox;
    // The "&" marks the shortcut letter and is part of the comparison, so a moved or lost mnemonic
    // fails too.
    const std::pair<B::StandardButton, const char*> botoes[] = {
        {B::Ok, "OK"},          {B::Cancel, "Cancelar"},   {B::Close, "&Fechar"},
        {B::Abort, "Abortar"},  {B::Retry, "&Repetir"},    {B::Ignore, "&Ignorar"},
        {B::Help, "Ajuda"},     {B::Open, "Abrir"},        {B::YesToAll, "Sim para &Todos"},
        {B::NoToAll, "N&ão para Todos"},
        {B::Save, "Salvar"}, // not in our table: Qt's own translation
    };
    for (const auto& [botao, texto] : botoes) {
        // A box with a single button is built for each case, so the lookup by standard button
        // always finds it.
        QDialogButtonBox caixa(botao);
        EXPECT_EQ(caixa.button(botao)->text(), u8(texto)) << texto;
    }
}

// Qt's own message boxes (the file dialog's warnings, say) take the message
// dialogs' "Ok"; the standard buttons elsewhere keep "OK".
TEST_F(TextosPlataforma, QtsOwnMessageBoxesSayOk)
{
    QMessageBox aviso(QMessageBox::Warning, u8("Aviso"), u8("O arquivo não existe."), QMessageBox::Ok);
    // The box is shown before its text is read, unlike the confirmation box in the test above,
    // whose texts are read without showing it.
    aviso.show();
    EXPECT_EQ(aviso.button(QMessageBox::Ok)->text(), "Ok");
    aviso.hide();

    QString textoDoBotao;
    QTimer operador; // answers the box as soon as it is up
    // QMessageBox::information builds its own box and returns only when that is closed, so the
    // timer is started beforehand and fires inside the box's event loop, looking for it among the
    // top-level windows.
    QObject::connect(&operador, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* caixa = qobject_cast<QMessageBox*>(w); caixa && caixa->isVisible()) {
                // An interval of 0 fires on every pass of the loop, so the timer stops before the
                // click that ends the box.
                operador.stop();
                // The text is copied now because the box no longer exists once the static call
                // returns.
                textoDoBotao = caixa->button(QMessageBox::Ok)->text();
                caixa->button(QMessageBox::Ok)->click();
            }
    });
    operador.start(0);
    QMessageBox::information(nullptr, u8("Informação"), u8("Gravado."));
    EXPECT_EQ(textoDoBotao, "Ok");

    // The same standard button outside a message box must stay as the table has it.
    QDialogButtonBox botoes(QDialogButtonBox::Ok);
    botoes.show();
    EXPECT_EQ(botoes.button(QDialogButtonBox::Ok)->text(), "OK");
}

TEST_F(TextosPlataforma, KeyNamesInShortcuts)
{
    const std::pair<QKeyCombination, const char*> atalhos[] = {
        {Qt::CTRL | Qt::Key_Space, "Ctrl+Espaço"},
        {Qt::SHIFT | Qt::Key_End, "Shift+Fim"},
        {Qt::ALT | Qt::Key_Home, "Alt+Início"},
        {Qt::CTRL | Qt::Key_Left, "Ctrl+Esquerda"},
        {QKeyCombination(Qt::Key_Right), "Direita"},
        {QKeyCombination(Qt::Key_Up), "Cima"},
        {QKeyCombination(Qt::Key_Down), "Baixo"},
        {QKeyCombination(Qt::Key_Backspace), "BkSp"},
        {QKeyCombination(Qt::Key_PageDown), "PgDn"},
        {QKeyCombination(Qt::Key_PageUp), "PgUp"},
        {QKeyCombination(Qt::Key_Return), "Enter"},
        {QKeyCombination(Qt::Key_Escape), "Esc"},
        {QKeyCombination(Qt::Key_Delete), "Del"},
        {Qt::CTRL | Qt::Key_Insert, "Ctrl+Ins"},
    };
    // NativeText is the form shown to the user and the one Qt translates; PortableText would stay
    // in English.
    for (const auto& [tecla, texto] : atalhos)
        EXPECT_EQ(QKeySequence(tecla).toString(QKeySequence::NativeText), u8(texto)) << texto;

    // Back to "Space" once the texts are gone: the Portuguese names come from the installed texts
    // and are looked up at each conversion.
    removeTextosPlataforma();
    EXPECT_EQ(QKeySequence(Qt::CTRL | Qt::Key_Space).toString(QKeySequence::NativeText), "Ctrl+Space");
}

// Qt's own Portuguese translation serves the file and print dialogs.
TEST_F(TextosPlataforma, FileAndPrintDialogs)
{
    ASSERT_TRUE(instalado) << "qtbase_pt_BR.qm was not found (package qt6-translations-l10n)";
    QFileDialog arquivo;
    // Only Qt's own dialog has the child labels searched for below; a native one would not provide
    // them.
    arquivo.setOption(QFileDialog::DontUseNativeDialog);
    const QLabel* procurar = arquivo.findChild<QLabel*>("lookInLabel");
    ASSERT_NE(procurar, nullptr);
    EXPECT_EQ(procurar->text(), "Procurar em:");
    const QLabel* nome = arquivo.findChild<QLabel*>("fileNameLabel");
    ASSERT_NE(nome, nullptr);
    EXPECT_EQ(nome->text(), "&Nome do arquivo:");

    QPrinter impressora;
    QPrintPreviewDialog previa(&impressora);
    // The preview is never opened: its actions exist once it is built, and their texts are
    // gathered so that a failure can print them all.
    QStringList acoes;
    for (const QAction* a : previa.findChildren<QAction*>())
        acoes << a->text();
    EXPECT_TRUE(acoes.contains("Imprimir")) << qPrintable(acoes.join(", "));
    EXPECT_TRUE(acoes.contains(u8("Próxima página"))) << qPrintable(acoes.join(", "));
}

// The standard box of the dialog facade shows an error text as it is, even
// when the text looks like markup.
TEST(CaixaPadrao, ShowsOutsideTextsAsPlainText)
{
    const QString texto = u8("validation error for column \"OBS\", value \"<b>negrito</b> <img src=x>\"");
    QString mostrado;
    // Starts at a value other than the expected one, so the final check cannot pass unless the
    // timer really read a box.
    Qt::TextFormat formato = Qt::AutoText;
    QTimer espera; // until the box is up
    espera.setInterval(10);
    // mensagemPadrao blocks while its box is open, so the box is read from inside its event loop.
    // Ticks that find no active message box simply wait for the next one.
    QObject::connect(&espera, &QTimer::timeout, [&] {
        auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!caixa)
            return;
        espera.stop();
        mostrado = caixa->text();
        formato = caixa->textFormat();
        // Pressing the button closes the box and lets the blocked call return.
        caixa->buttons().front()->click();
    });
    espera.start();
    dialogos().mensagemPadrao(texto, mtError, mbOK, u8("Erro"));
    EXPECT_EQ(mostrado, texto);
    EXPECT_EQ(formato, Qt::PlainText);
}

// An error text that looks like markup goes into the HTML box escaped and
// reads there as it is; a plain one still goes to the standard box.
TEST(CaixaHtml, OutsideTextsAreEscaped)
{
    const QString erro = u8("Falha ao recuperar arquivo: \"<html><b>502</b> <a href='x'>gateway</a></html>\"\nTente de novo");
    DialogosDeTeste fake;
    // The choice of box follows the content: the escaped markup sends the first message to the
    // HTML box, while the second has nothing to escape and goes to the standard one.
    Mensagem(QStringLiteral("Erro: ") + textoExterno(erro), mtInformation, mbOK);
    Mensagem(QStringLiteral("Erro: ") + textoExterno(u8("Conexão recusada")), mtInformation, mbOK);
    ASSERT_EQ(fake->chamadas().size(), 2u);
    EXPECT_EQ(fake->chamadas()[0].tipo, DialogosRoteirizados::Tipo::Html);
    EXPECT_FALSE(fake->chamadas()[0].texto.contains("<b>"));
    EXPECT_EQ(fake->chamadas()[1].tipo, DialogosRoteirizados::Tipo::Padrao);
    EXPECT_EQ(fake->chamadas()[1].texto, u8("Erro: Conexão recusada"));

    // The real box is built from the text the fake recorded. Its plain text must equal the
    // original error, tags and line break included, which proves that the escaping is undone
    // exactly once on display.
    const auto caixa = TOrvoMsgDlgHTMLUtil::Criar(fake->chamadas()[0].texto, mtInformation);
    const auto* navegador = caixa->findChild<TOrvoHtmlView*>("Navegador");
    ASSERT_NE(navegador, nullptr);
    EXPECT_EQ(navegador->toPlainText().trimmed(), QStringLiteral("Erro: ") + erro);
}

namespace {
// Fails on one of the program's own events (see test_principal.cpp).
class FalhaDeCampo : public QWidget {
protected:
    bool event(QEvent* e) override
    {
        // Only QEvent::User throws; other events keep their normal handling. The handler's message
        // takes both the dataset name and the quoted field name from this text.
        if (e->type() == QEvent::User)
            throw DataSetError("sqlEquipe: Field 'NOME' not found");
        return QWidget::event(e);
    }
};
} // namespace

TEST(AplicacaoComTratamento, AnEscapedExceptionReachesTheApplicationHandler)
{
    AtivaTratamentoExcecoes();
    ASSERT_NE(frmAppException(), nullptr);
    EXPECT_EQ(frmAppException()->objectName(), "frmAppException");
    // As a child of the application object, the handler is destroyed together with it.
    EXPECT_EQ(frmAppException()->parent(), QCoreApplication::instance());

    std::vector<Aviso> caixas;
    // Warnings are recorded instead of shown, so no box waits for an answer.
    const TratadorAvisos anterior = definirTratadorAvisos([&](const Aviso& a) { caixas.push_back(a); });
    FalhaDeCampo falha;
    QEvent evento(QEvent::User);
    // sendEvent delivers the event before returning, so the exception has been caught and turned
    // into a warning by the next line.
    QCoreApplication::sendEvent(&falha, &evento);
    // The previous handler goes back before the checks: a failed ASSERT leaves the test at once,
    // and the lambda must not outlive the vector it fills.
    definirTratadorAvisos(anterior);
    ASSERT_EQ(caixas.size(), 1u);
    EXPECT_EQ(caixas[0].titulo, "ERRO DE ESTRUTURA");
    EXPECT_TRUE(caixas[0].texto.startsWith(u8("O Campo \"NOME\" não foi encontrado na tabela sqlEquipe!! ")))
        << qPrintable(caixas[0].texto);
}
