#include "toolkit/Dialogos.h"
#include "toolkit/Mensagem.h"

#include "data/Avisos.h"

#include <gtest/gtest.h>

using namespace orvo;

TEST(Mensagem, RoutesHtmlTextsWithTheOkButtonAloneToTheHtmlBox)
{
    using Tipo = DialogosRoteirizados::Tipo;
    struct Caso { const char* nome; const char* texto; TMsgDlgButtons botoes; Tipo esperado; };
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
        DialogosDeTeste fake;
        Mensagem(c.texto, mtWarning, c.botoes);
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
    fake->responder(mbNo);
    EXPECT_EQ(dialogos().mensagemPadrao("1", mtConfirmation, mbYes | mbNo), mbNo);
    EXPECT_EQ(dialogos().mensagemPadrao("2", mtConfirmation, mbYes | mbNo), mbYes);
    EXPECT_EQ(dialogos().mensagemPadrao("3", mtInformation, mbOK | mbCancel), mbOK);
    EXPECT_EQ(fake->chamadas().size(), 3u);
}

TEST(Dialogos, TheTestDialogsAreRemovedAgain)
{
    Dialogos* antes = &dialogos();
    {
        DialogosDeTeste fake;
        EXPECT_EQ(&dialogos(), &*fake);
    }
    EXPECT_EQ(&dialogos(), antes);
}

TEST(Dialogos, EscapeAnswerAndPortugueseTexts)
{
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
    const TratadorAvisos anterior = definirTratadorAvisos({});
    instalaAvisosDaInterface();
    mostraAviso("Linha 1\rLinha 2", "Erro na Base de Dados", IconeAviso::Erro);
    mostraAviso("Tente de novo?", "Falha de conexão", IconeAviso::Pergunta);
    definirTratadorAvisos(anterior);

    ASSERT_EQ(fake->chamadas().size(), 2u);
    const auto& a = fake->chamadas()[0];
    EXPECT_EQ(a.tipo, DialogosRoteirizados::Tipo::Padrao);
    EXPECT_EQ(a.texto, "Linha 1\nLinha 2");
    EXPECT_EQ(a.titulo, "Erro na Base de Dados");
    EXPECT_EQ(a.tipoMensagem, mtError);
    EXPECT_EQ(a.botoes, TMsgDlgButtons(mbOK));
    EXPECT_EQ(fake->chamadas()[1].tipoMensagem, mtConfirmation);
}
