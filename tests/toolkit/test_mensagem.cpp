/*
 * Checks the way from a message to the box that shows it: which kind of box a text and its buttons
 * choose, what answer comes back, and what caption and text appear. Several tests put a
 * DialogosDeTeste in scope, which takes the place of what dialogos() returns and records the
 * calls, so no window opens. Notices of the data layer reach the same dialogs through a handler
 * that is swapped in and put back. Long texts are checked first as plain strings and then in a
 * real QMessageBox, which a timer answers from inside its modal loop.
 */
#include "toolkit/Dialogos.h"
#include "toolkit/Mensagem.h"

#include "data/Avisos.h"
#include "data/CaixasAbertas.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

using namespace orvo;

TEST(Mensagem, RoutesHtmlTextsWithTheOkButtonAloneToTheHtmlBox)
{
    using Tipo = DialogosRoteirizados::Tipo;
    struct Caso { const char* nome; const char* texto; TMsgDlgButtons botoes; Tipo esperado; };
    // The HTML box takes a text only when OK is the sole button and the text has both a tag start
    // and a closing mark, "</" or "/>". So "<br>" alone stays in the standard box for want of a
    // closing mark, and "a /> b" for want of a tag start.
    const Caso casos[] = {
        {"bold pair, OK", "Arquivo <b>x.pdf</b> enviado", mbOK, Tipo::Html},
        {"bold pair, Yes and No", "Arquivo <b>x.pdf</b> enviado?", mbYes | mbNo, Tipo::Padrao},
        {"bold pair, OK and Cancel", "Arquivo <b>x.pdf</b>", mbOK | mbCancel, Tipo::Padrao},
        {"lone less-than, OK", "Valor < 10", mbOK, Tipo::Padrao},
        {"self-closing break, OK", "linha 1<br/>linha 2", mbOK, Tipo::Html},
        {"open break only, OK", "linha 1<br>linha 2", mbOK, Tipo::Padrao},
        {"closing mark without tag start", "a /> b", mbOK, Tipo::Padrao},
        {"plain text, OK", "Registro gravado", mbOK, Tipo::Padrao},
    };
    for (const Caso& c : casos) {
        // A new fake for each case, so that the list of calls starts empty and the count of 1
        // belongs to this case.
        DialogosDeTeste fake;
        Mensagem(c.texto, mtWarning, c.botoes);
        // Fatal, because front() on an empty list is undefined.
        ASSERT_EQ(fake->chamadas().size(), 1u) << c.nome;
        const auto& chamada = fake->chamadas().front();
        EXPECT_EQ(chamada.tipo, c.esperado) << c.nome;
        EXPECT_EQ(chamada.texto, QString::fromUtf8(c.texto)) << c.nome;
        EXPECT_EQ(chamada.tipoMensagem, mtWarning) << c.nome;
        if (c.esperado == Tipo::Padrao) {
            EXPECT_EQ(chamada.botoes, c.botoes) << c.nome;
            EXPECT_TRUE(chamada.titulo.isEmpty()) << c.nome; // the type's own caption
        }
    }
}

TEST(Dialogos, ScriptedAnswersThenOkOrTheFirstButton)
{
    DialogosDeTeste fake;
    // One answer for three calls: the first uses up mbNo. The second finds none left and no OK
    // among its buttons, so it gets the first button, Yes; the third gets OK.
    fake->responder(mbNo);
    EXPECT_EQ(dialogos().mensagemPadrao("1", mtConfirmation, mbYes | mbNo), mbNo);
    EXPECT_EQ(dialogos().mensagemPadrao("2", mtConfirmation, mbYes | mbNo), mbYes);
    EXPECT_EQ(dialogos().mensagemPadrao("3", mtInformation, mbOK | mbCancel), mbOK);
    EXPECT_EQ(fake->chamadas().size(), 3u);
}

TEST(Dialogos, TheTestDialogsAreRemovedAgain)
{
    // Compared by address, so the very same object must be back once the fake leaves its scope.
    Dialogos* antes = &dialogos();
    {
        DialogosDeTeste fake;
        EXPECT_EQ(&dialogos(), &*fake);
    }
    EXPECT_EQ(&dialogos(), antes);
}

TEST(Dialogos, EscapeAnswerAndPortugueseTexts)
{
    // Cancel goes before No, and No before Yes; a box with a single button answers Esc with that
    // button.
    EXPECT_EQ(botaoDeEscape(mbYes | mbNo | mbCancel), mbCancel);
    EXPECT_EQ(botaoDeEscape(mbYes | mbNo), mbNo);
    EXPECT_EQ(botaoDeEscape(mbOK), mbOK);
    EXPECT_EQ(botaoDeEscape(mbAbort | mbRetry | mbIgnore), mbAbort);
    EXPECT_EQ(textoBotao(mbNoToAll), QString::fromUtf8("N&ão para Todos"));
    EXPECT_EQ(tituloPadrao(mtWarning), "Aviso");
    EXPECT_EQ(tituloPadrao(mtConfirmation), "Confirme");
    EXPECT_EQ(tituloPadrao(mtInformation), QString::fromUtf8("Informação"));
}

TEST(Dialogos, DataLayerBoxesGoThroughTheDialogs)
{
    DialogosDeTeste fake;
    // Setting an empty handler is the way to get the current one out, so that it can be put back
    // below.
    const TratadorAvisos anterior = definirTratadorAvisos({});
    instalaAvisosDaInterface();
    mostraAviso("Linha 1\rLinha 2", "Erro na Base de Dados", IconeAviso::Erro);
    mostraAviso("Tente de novo?", "Falha de conexão", IconeAviso::Pergunta);
    // Put back before the fatal check, which would otherwise leave this test's handler in place
    // for later tests.
    definirTratadorAvisos(anterior);

    ASSERT_EQ(fake->chamadas().size(), 2u);
    const auto& a = fake->chamadas()[0];
    EXPECT_EQ(a.tipo, DialogosRoteirizados::Tipo::Padrao);
    // A lone CR from the data layer arrives as a line feed.
    EXPECT_EQ(a.texto, "Linha 1\nLinha 2");
    EXPECT_EQ(a.titulo, "Erro na Base de Dados");
    EXPECT_EQ(a.tipoMensagem, mtError);
    EXPECT_EQ(a.botoes, TMsgDlgButtons(mbOK));
    EXPECT_EQ(fake->chamadas()[1].tipoMensagem, mtConfirmation);
}

TEST(TextoParaCaixa, LongTextsAreCutToAReadableLength)
{
    // Exactly as long as the limit, so it must come back untouched; one character more brings the
    // "...", which is added on top of the limit.
    const QString a = QString(kMaxCaracteresCaixa, QLatin1Char('a'));
    // Past the line limit, the last line kept loses its own break and takes the "..." directly.
    const QString linhas = QStringLiteral("linha\n").repeated(100);
    // Two UTF-16 units in a QString. Placed after kMaxCaracteresCaixa - 1 letters, its second unit
    // falls past the limit, so the whole character goes and the text ends one unit short.
    const QString emoji = QString::fromUtf8("\U0001F600");
    struct Caso {
        const char* nome;
        QString texto;
        QString esperado;
    };
    const Caso casos[] = {
        {"short", QStringLiteral("Registro gravado"), QStringLiteral("Registro gravado")},
        {"at the limit", a, a},
        {"one past the limit", a + QLatin1Char('b'), a + QStringLiteral("...")},
        {"8 MB", QString(8 << 20, QLatin1Char('a')), a + QStringLiteral("...")},
        {"many lines", linhas, QStringLiteral("linha\n").repeated(kMaxLinhasCaixa - 1) + QStringLiteral("linha...")},
        {"CR LF is one line break", QStringLiteral("l\r\n").repeated(100),
         QStringLiteral("l\r\n").repeated(kMaxLinhasCaixa - 1) + QStringLiteral("l...")},
        {"a lone CR is one too", QStringLiteral("l\r").repeated(100),
         QStringLiteral("l\r").repeated(kMaxLinhasCaixa - 1) + QStringLiteral("l...")},
        {"never half a character", a.left(kMaxCaracteresCaixa - 1) + emoji + QStringLiteral("b"),
         a.left(kMaxCaracteresCaixa - 1) + QStringLiteral("...")},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(textoParaCaixa(c.texto), c.esperado) << c.nome;
}

// The program's own box, driven offscreen: what it shows of a 1 MB text,
// and that it counts as up while the operator reads it.
TEST(Dialogos, TheProgramsBoxShowsACutTextAndHoldsWhatWaitsForIt)
{
    const QString segredo = QStringLiteral("Bearer eyJhbGciOiJIUzI1NiJ9");
    QString longo = QString(kMaxCaracteresCaixa - 10, QLatin1Char('x')) + segredo + QString(1 << 20, QLatin1Char('y'));
    // Masking comes before the cut. The other way round, the first 10 characters of segredo would
    // still fit under the limit and be shown.
    longo.replace(segredo, QStringLiteral("***")); // the service's text is masked where it is made
    QString mostrado;
    bool abertaDurante = false;
    int esperou = 0;
    // mensagemPadrao() below does not return until the box is answered, so the answer must come
    // from the box's own event loop.
    QTimer operador; // answers the box as soon as it is up
    QObject::connect(&operador, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* caixa = qobject_cast<QMessageBox*>(w); caixa && caixa->isVisible()) {
                // Stopped first: processEvents() below would otherwise fire the timer again and
                // enter this function a second time.
                operador.stop();
                mostrado = caixa->text();
                abertaDurante = haCaixaAberta();
                aposAsCaixas([&] { ++esperou; });
                // Gives the waiting function every chance to run; that it does not shows it is
                // held by the open box and not merely by a lack of events.
                QCoreApplication::processEvents();
                EXPECT_EQ(esperou, 0) << "nothing runs while the box is up";
                for (QAbstractButton* b : caixa->buttons())
                    if (b->text() == QStringLiteral("Ok"))
                        b->click();
            }
    });
    operador.start(0);
    EXPECT_EQ(dialogos().mensagemPadrao(longo, mtError, mbOK, QStringLiteral("Erro")), mbOK);
    EXPECT_TRUE(abertaDurante);
    // The mask takes 3 of the last 10 places, which leaves 7 for the y's before the "...".
    EXPECT_EQ(mostrado, QString(kMaxCaracteresCaixa - 10, QLatin1Char('x')) + QStringLiteral("***")
                            + QString(7, QLatin1Char('y')) + QStringLiteral("..."));
    EXPECT_FALSE(haCaixaAberta());
    // Closing the box does not run the waiting function on the spot; it needs a turn of the event
    // loop, which the next line gives.
    EXPECT_EQ(esperou, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(esperou, 1);
}
