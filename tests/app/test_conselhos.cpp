// The three council screens on the demo data: councils, members, meetings.
#include "ConselhosFixture.h"
#include "support/titulos_grade.h"

#include "app/conselhos/ConselhoMembros.h"
#include "app/conselhos/ConselhoMunicipal.h"
#include "app/conselhos/ConselhoReuniao.h"
#include "app/conselhos/FormConselho.h"
#include "app/shell/Principal.h"
#include "data/Configuracao.h"
#include "toolkit/EvDBNumEdit.h"
#include "toolkit/EvDateEdit.h"
#include "toolkit/OrvoDBGridConsulta.h"
#include "support/janela_modal.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QListWidget>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

using namespace orvo;

namespace {

// Gives null when no box was recorded, because back() on an empty container is undefined. The
// result points at the recorded call and is not a copy, so read it before another box is shown or
// the record is cleared.
const DialogosRoteirizados::Chamada* ultima(DialogosRoteirizados& c)
{
    return c.chamadas().empty() ? nullptr : &c.chamadas().back();
}

} // namespace

// Adds to the shared fixture the two checks that all three screens go through: which controls are
// usable in each state, and in what order Confirmar refuses an incomplete record. The tests lean
// on inherited state: caixas records the message boxes and replays scripted answers, listas
// records the searches that opened, and respostas holds the choices to make in them. A search with
// no queued choice ends as cancelled, so an answer has to be queued before the action that opens
// the search.
class ConselhosTest : public ConselhosFixture {
protected:
    // Compares the page control's current page, not visibility, so it also answers correctly when
    // the screen itself is hidden or inactive.
    bool naLista(TFormConselho* t) { return t->cadastro().RzPageControl1->currentWidget() == t->cadastro().tsLista; }
    // Browse: list page usable, data controls locked, Confirmar and Cancelar
    // off, the other buttons on. Edit: the reverse.
    void esperaEstado(TFormConselho* t, bool edicao, const char* onde)
    {
        // The checks here are EXPECTs, so a wrong state lists each control that disagrees in one
        // run; onde says at which moment of the test it happened.
        EXPECT_EQ(t->BtnOk->isEnabled(), edicao) << onde;
        EXPECT_EQ(t->BtnCancel->isEnabled(), edicao) << onde;
        EXPECT_EQ(t->BtnSair->isEnabled(), !edicao) << onde;
        for (QToolButton* b : {t->BtnIncluir, t->BtnAlterar, t->BtnExcluir})
            EXPECT_EQ(b->isEnabled(), !edicao) << onde << " " << b->objectName().toStdString();
        // The entity edit and its search button stand for the data controls because they belong to
        // the base form and so exist on all three screens.
        EXPECT_EQ(t->edEntidade->isEnabled(), edicao) << onde;
        EXPECT_EQ(t->locempresa->isEnabled(), edicao) << onde;
        // The grid runs opposite to the edits: moving to another row in the middle of an edit
        // would change the record under the operator, so it is locked while editing.
        EXPECT_EQ(t->cadastro().DBGrid1->isEnabled(), !edicao) << onde;
    }
    // Confirmar's checks in order: each row fills what the check before it
    // asked for; the first message must name the row's field and focus it.
    struct Passo {
        // UTF-8 bytes from the source, turned into a QString with fromUtf8 before the comparison;
        // the accents would be lost otherwise.
        const char* mensagem;
        // The control that must hold the focus once the refusal has been shown.
        QWidget* foco;
        // Runs after the refusal was checked, so that the next click gets past this field and
        // stops at the following one.
        std::function<void()> preenche;
    };
    // Clicks Confirmar once per row and expects exactly one warning each time. Nothing is clicked
    // after the last row's preenche, so the record is then complete but unsaved, and the caller
    // does the final click. The ASSERT in the loop leaves only this helper: the calling test goes
    // on after a failure here.
    void verificaNaOrdem(TFormConselho* t, const std::vector<Passo>& passos)
    {
        for (const Passo& p : passos) {
            SCOPED_TRACE(p.mensagem);
            // Clearing before each click makes the count of one apply to that click alone; two
            // fields reported at once, or none, would fail.
            caixas->limpar();
            t->BtnOk->click();
            // Has to be an ASSERT, since the lines below index the first recorded box.
            ASSERT_EQ(caixas->chamadas().size(), 1u) << textosDasCaixas().join("|").toStdString();
            EXPECT_EQ(caixas->chamadas()[0].texto, QString::fromUtf8(p.mensagem));
            EXPECT_EQ(caixas->chamadas()[0].tipoMensagem, mtWarning);
            EXPECT_EQ(caixas->chamadas()[0].botoes, TMsgDlgButtons(mbOK));
            // A programmatic click() does not move the focus to the button, so the focus found
            // here was put there by the check itself.
            EXPECT_EQ(QApplication::focusWidget(), p.foco);
            p.preenche();
        }
        // Drops the last refusal, so that a caller comparing the whole list of texts after its own
        // click sees only the boxes of the save.
        caixas->limpar();
    }
};

// ------------------------------------------------------------------ councils

TEST_F(ConselhosTest, CouncilsOpenInBrowseStateWithEveryEntitysCouncilAndThe39Types)
{
    auto* t = abre<TfrmCadConselhoMunicipal>();
    EXPECT_EQ(t->objectName(), "frmCadConselhoMunicipal");
    EXPECT_EQ(t->windowTitle(), "Cadastro Conselho Municipal");
    EXPECT_EQ(t->titulo(), QString::fromUtf8("Lançamento de Conselhos Municipais"));
    EXPECT_TRUE(naLista(t));
    EXPECT_EQ(t->dados().recordCount(), 5); // entities 1 and 2
    EXPECT_EQ(titulos(t->cadastro().DBGrid1),
              QStringList({QString::fromUtf8("Código"), "Entidade", "Tipo de Conselho", "Natureza", "Data Inicio",
                           QString::fromUtf8("Lei Número"), "Ano Lei"}));
    esperaEstado(t, false, "opened");
    // The code is assigned on saving and never typed, so its edit stays locked here and also
    // during an insert.
    EXPECT_FALSE(t->edCodigo->isEnabled());
    EXPECT_EQ(t->BtnSair->text(), "Sair (Esc)");
    EXPECT_TRUE(t->pnlBtnSair->isVisibleTo(t));

    // The type table lives in the data module, not in the screen, which is why it outlives one
    // screen and can be checked again after a second opening.
    ClientDataSet& tipos = d->CDSXML;
    ASSERT_EQ(tipos.recordCount(), 39);
    tipos.first();
    EXPECT_EQ(tipos.fieldByName("TCMUNIC_CODIGO").asString(), "01");
    EXPECT_EQ(tipos.fieldByName("TCMUNIC_DESCRICAO").asString(), QString::fromUtf8("Educação - CME"));
    tipos.last();
    EXPECT_EQ(tipos.fieldByName("TCMUNIC_CODIGO").asString(), "39");
    EXPECT_EQ(tipos.fieldByName("TCMUNIC_DESCRICAO").asString(), "FETHAB");
    // Walks the whole table, since checking only the first and last rows would miss a wrong year
    // in between.
    for (tipos.first(); !tipos.eof(); tipos.next())
        EXPECT_EQ(tipos.fieldByName("EXERCICIO").asInteger(), 2008);

    // The label describes the current council's type and follows the row.
    ASSERT_TRUE(t->dados().locate("CODIGO", 1));
    // Locating a row is enough to change the label; no edit is entered or left here, so the text
    // has to come from the row change.
    EXPECT_EQ(t->lblTipo->text(), QString::fromUtf8("Saúde"));
    ASSERT_TRUE(t->dados().locate("CODIGO", 3));
    EXPECT_EQ(t->lblTipo->text(), "FUNDEB");
    EXPECT_FALSE(t->edEntidade->isEnabled()); // still locked after the row changed

    // A second opening in the same run does not fill the table again.
    tipos.first();
    tipos.edit();
    // A marker that only survives if the table is left alone. Appending a second set would show in
    // the count of 39, and clearing and refilling would restore the original description, so the
    // two checks below cover both ways of loading it again.
    tipos.fieldByName("TCMUNIC_DESCRICAO").setValue("marcado");
    tipos.post();
    abre<TfrmCadConselhoMunicipal>();
    EXPECT_EQ(tipos.recordCount(), 39);
    ASSERT_TRUE(tipos.locate("TCMUNIC_CODIGO", "01"));
    EXPECT_EQ(tipos.fieldByName("TCMUNIC_DESCRICAO").asString(), "marcado");
    EXPECT_TRUE(caixas->chamadas().empty());
}

// The demo councils end at code 5, so the saved row must be found under 5 + 1 = 6, which is the
// code the queries at the end ask for.
TEST_F(ConselhosTest, CouncilInsertChecksInOrderAndTakesTheGreatestCodePlusOne)
{
    auto* t = abre<TfrmCadConselhoMunicipal>();
    t->BtnIncluir->click();
    EXPECT_FALSE(naLista(t));
    esperaEstado(t, true, "inserting");
    EXPECT_FALSE(t->edCodigo->isEnabled());
    EXPECT_TRUE(t->edEntidade->hasFocus());
    // A new row has no type yet, so the description of the row that was current before the insert
    // must be gone.
    EXPECT_TRUE(t->lblTipo->text().isEmpty());

    // Each fill is the least that satisfies its check. The date is typed as eight digits, day
    // first: 01022025 goes in as 01/02/2025. Moving on from the entity and type edits also runs
    // their look-ups, which is why both values must be codes that exist.
    verificaNaOrdem(t, {
        {"Campo Entidade Obrigatório!!!", t->edEntidade, [&] { digita(t->edEntidade, "2"); }},
        {"Campo Tipo de Conselho Obrigatório!!!", t->edTipo, [&] { digita(t->edTipo, "04"); }},
        {"Campo Natureza Obrigatório!!!", t->cbNatureza, [&] { t->cbNatureza->setCurrentIndex(2); }},
        // The empty mask of the focused date edit is blank.
        {"Campo Data Início Obrigatório!!!", t->edInicio, [&] { digita(t->edInicio, "01022025"); }},
        {"Campo Lei Número Obrigatório!!!", t->edLei, [&] { digita(t->edLei, "315"); }},
        {"Campo Ano Lei Obrigatório!!!", t->edAnoLei, [&] { digita(t->edAnoLei, "2020"); }},
    });
    EXPECT_EQ(t->lblTipo->text(), QString::fromUtf8("Saúde")); // the type edit was left
    EXPECT_TRUE(listas.empty()); // entity 2 and type 04 exist

    t->BtnOk->click();
    // Comparing the complete list proves two things at once: the save succeeded, and no further
    // warning or question came with it.
    EXPECT_EQ(textosDasCaixas(), QStringList{"Registro Gravado com Sucesso!!!"});
    EXPECT_EQ(ultima(*caixas)->tipoMensagem, mtInformation);
    EXPECT_TRUE(naLista(t));
    esperaEstado(t, false, "saved");
    // A save that left its transaction open would keep the row invisible to other connections, so
    // the end of the transaction is checked apart from the message.
    EXPECT_FALSE(d->Conexao.inTransaction());
    EXPECT_EQ(inteiro("SELECT EMPRESA FROM TCEMT_CONSMUNIC WHERE CODIGO = 6"), 2);
    EXPECT_EQ(texto("SELECT TIPO_CONSELHO FROM TCEMT_CONSMUNIC WHERE CODIGO = 6"), "04");
    // Index 2 chosen above is the third item of the box, and the column stores the item's whole
    // text, number included.
    EXPECT_EQ(texto("SELECT NATUREZA FROM TCEMT_CONSMUNIC WHERE CODIGO = 6"), "03-Administrativo");
    EXPECT_EQ(texto("SELECT ANOLEI FROM TCEMT_CONSMUNIC WHERE CODIGO = 6"), "2020");
    // Read back as a date, so that a swap of day and month shows: 01022025 must be 1 February and
    // not 2 January.
    EXPECT_EQ(toVariant(d->Conexao.select("SELECT DATAINICIO FROM TCEMT_CONSMUNIC WHERE CODIGO = 6").rows[0][0]).toDate(),
              QDate(2025, 2, 1));
}

TEST_F(ConselhosTest, AnEmptyRegisterRefusesChangesAndDeletesAndNumbersTheFirstCouncilOne)
{
    // Emptied before the screen is opened, because the screen loads its rows on opening.
    exec("DELETE FROM TCEMT_CONSMUNIC");
    auto* t = abre<TfrmCadConselhoMunicipal>();
    // Both buttons stay enabled with no rows, as esperaEstado confirms below. The refusal is
    // therefore a message given on the click, and the screen must remain on the list without
    // entering an edit.
    for (auto [botao, mensagem] : {std::pair{t->BtnAlterar, "Não existem registros para alterar!!!"},
                                   std::pair{t->BtnExcluir, "Não existem registros para excluir!!!"}}) {
        caixas->limpar();
        botao->click();
        ASSERT_EQ(caixas->chamadas().size(), 1u);
        EXPECT_EQ(caixas->chamadas()[0].texto, QString::fromUtf8(mensagem));
        EXPECT_EQ(caixas->chamadas()[0].titulo, QString::fromUtf8("Informação"));
        EXPECT_EQ(caixas->chamadas()[0].tipoMensagem, mtInformation);
        EXPECT_TRUE(naLista(t));
        esperaEstado(t, false, mensagem);
    }
    t->BtnIncluir->click();
    ClientDataSet& c = t->dados();
    // Values go straight into the row instead of through the edits, so no look-up on leaving an
    // edit takes part; this test is about the numbering only.
    c.fieldByName("EMPRESA").setValue(1);
    c.fieldByName("TIPO_CONSELHO").setValue("33");
    c.fieldByName("NATUREZA").setValue("02-Curador");
    c.fieldByName("DATAINICIO").setValue(QDate(2024, 1, 2));
    c.fieldByName("LEI_NUMERO").setValue(1812);
    c.fieldByName("ANOLEI").setValue("2019");
    caixas->limpar();
    t->BtnOk->click();
    EXPECT_EQ(textosDasCaixas(), QStringList{"Registro Gravado com Sucesso!!!"});
    // With no rows there is no greatest code to add one to, and the numbering has to start at 1.
    // The query needs no WHERE since the saved row is the only one in the table.
    EXPECT_EQ(inteiro("SELECT CODIGO FROM TCEMT_CONSMUNIC"), 1);
}

TEST_F(ConselhosTest, LeavingTheEntityAndTypeEditsLooksTheCodesUp)
{
    auto* t = abre<TfrmCadConselhoMunicipal>();
    t->BtnIncluir->click();

    // A known entity, an empty edit: no search.
    digita(t->edEntidade, "1");
    sai(t->edEntidade);
    digita(t->edEntidade, "");
    sai(t->edEntidade);
    EXPECT_TRUE(listas.empty());

    // An entity TABEMPRESA does not hold opens the entity search.
    respostas.push_back(escolhe("EMPRESA", 2));
    digita(t->edEntidade, "99");
    sai(t->edEntidade);
    ASSERT_EQ(listas.size(), 1u);
    EXPECT_EQ(listas[0].nome, "frmLocEmpresa");
    // The search offers both entities, not only those that resemble the typed 99.
    EXPECT_EQ(listas[0].linhas, 2);
    // The choice must arrive in the row as well as in the edit's text: the row is what gets saved,
    // the text is what the operator sees.
    EXPECT_EQ(t->dados().fieldByName("EMPRESA").asInteger(), 2);
    EXPECT_EQ(t->edEntidade->text(), "2");
    EXPECT_TRUE(t->edEntidade->hasFocus());

    // A cancelled search leaves the typed code, and the edit keeps asking.
    digita(t->edEntidade, "77");
    sai(t->edEntidade);
    EXPECT_EQ(listas.size(), 2u);
    // The unknown 77 really is in the row at this point. What holds the operator back is the focus
    // returning to the edit and the search that opens again on the next attempt to leave.
    EXPECT_EQ(t->dados().fieldByName("EMPRESA").asInteger(), 77);
    EXPECT_TRUE(t->edEntidade->hasFocus());
    sai(t->edEntidade);
    EXPECT_EQ(listas.size(), 3u);
    // Puts a known entity back before going on. Typing into the type edit leaves this one, and
    // with 77 still there another entity search would open and spoil the empty list expected
    // below.
    digita(t->edEntidade, "1");

    // Types: 04 is described; 45 opens the type search over the table.
    listas.clear();
    digita(t->edTipo, "04");
    sai(t->edTipo);
    EXPECT_EQ(t->lblTipo->text(), QString::fromUtf8("Saúde"));
    EXPECT_TRUE(listas.empty());
    // Code 16 is chosen although 45 was typed, so the row and the label can only have got FUNDEB
    // from the search's answer.
    respostas.push_back(escolhe("TCMUNIC_CODIGO", "16"));
    digita(t->edTipo, "45");
    sai(t->edTipo);
    ASSERT_EQ(listas.size(), 1u);
    EXPECT_EQ(listas[0].nome, "frmLocInterno");
    EXPECT_EQ(listas[0].cabecalho, "T.I. TIPO CONSELHO MUNICIPAL");
    EXPECT_EQ(listas[0].linhas, 39);
    EXPECT_EQ(t->dados().fieldByName("TIPO_CONSELHO").asString(), "16");
    EXPECT_EQ(t->lblTipo->text(), "FUNDEB");
    EXPECT_TRUE(t->edTipo->hasFocus());

    // The law search fills the number and the year.
    listas.clear();
    // Only the law's number is named in the choice; the year 2023 checked below has to come from
    // the same row of the search.
    respostas.push_back(escolhe("LEI_NUMERO", 2210));
    t->LocLEI->click();
    ASSERT_EQ(listas.size(), 1u);
    EXPECT_EQ(listas[0].nome, "FrmPesquisarLeis");
    EXPECT_EQ(listas[0].cabecalho, "Pesquisar Leis");
    EXPECT_EQ(listas[0].linhas, 4);
    EXPECT_EQ(t->edLei->text(), "2210");
    EXPECT_EQ(t->edAnoLei->text(), "2023");
    EXPECT_TRUE(t->edLei->hasFocus());

    // In browse state the search buttons are locked and nothing is looked up.
    t->BtnCancel->click();
    // A locked button cannot open its search, so a browsing operator has no way to write a chosen
    // code into the row.
    EXPECT_FALSE(t->LocLEI->isEnabled());
    EXPECT_FALSE(t->Loctipo->isEnabled());
    // Cancelling must also discard the values that the searches wrote, not just those typed into
    // edits.
    EXPECT_EQ(t->dados().changeCount(), 0);
}

TEST_F(ConselhosTest, DeleteAsksWithNoAsDefaultAndLeavesMembersAndMeetings)
{
    // Counted before the delete, for comparison afterwards. The demo numbers are not written into
    // the test, so more demo members or meetings do not break it.
    const qlonglong membros = inteiro("SELECT COUNT(*) FROM TCEMT_CONSMEMBRO WHERE COD_CONSELHO = 1");
    const qlonglong reunioes = inteiro("SELECT COUNT(*) FROM TCEMT_CONSREUNIAO WHERE COD_CONSELHO = 1");
    // Without members to begin with, the comparison after the delete would be 0 with 0 and prove
    // nothing.
    ASSERT_GT(membros, 0);
    auto* t = abre<TfrmCadConselhoMunicipal>();
    ASSERT_TRUE(t->dados().locate("CODIGO", 1));
    QWidget* paginaNaPergunta = nullptr;
    // The page has to be noted while the question is up, because the screen is back on the list by
    // the time the click returns.
    caixas->aoMostrar = [&](const DialogosRoteirizados::Chamada&) {
        paginaNaPergunta = t->cadastro().RzPageControl1->currentWidget();
    };

    // The answer is scripted before the click: the question is asked and answered inside click().
    caixas->responder(mbNo);
    t->BtnExcluir->click();
    ASSERT_EQ(caixas->chamadas().size(), 1u);
    const auto& pergunta = caixas->chamadas()[0];
    EXPECT_EQ(pergunta.texto, "Deseja realmente Excluir o Registro?");
    EXPECT_EQ(pergunta.titulo, QString::fromUtf8("Atenção"));
    EXPECT_EQ(pergunta.tipoMensagem, mtCustom);
    EXPECT_EQ(pergunta.botoes, TMsgDlgButtons(mbYes) | mbNo);
    // With No as the default, an Enter pressed by habit does not delete.
    EXPECT_EQ(pergunta.padrao, mbNo);
    EXPECT_EQ(paginaNaPergunta, t->cadastro().tsDetalhe);
    EXPECT_TRUE(naLista(t));
    // Asked of the database and not of the screen's rows, which could differ if the delete had
    // been applied and only the display kept.
    EXPECT_EQ(inteiro("SELECT COUNT(*) FROM TCEMT_CONSMUNIC WHERE CODIGO = 1"), 1);

    // Starts a fresh record, so that the comparison below sees the second question and its
    // confirmation without the question already declined.
    caixas->limpar();
    caixas->responder(mbYes);
    t->BtnExcluir->click();
    EXPECT_EQ(textosDasCaixas(), (QStringList{"Deseja realmente Excluir o Registro?",
                                               QString::fromUtf8("Registro Excluído com Sucesso!!!")}));
    EXPECT_EQ(inteiro("SELECT COUNT(*) FROM TCEMT_CONSMUNIC WHERE CODIGO = 1"), 0);
    // The delete touches the council alone. Rows of members and meetings keep pointing at code 1,
    // which no longer exists; such a row is what makes the other screens open their council
    // search.
    EXPECT_EQ(inteiro("SELECT COUNT(*) FROM TCEMT_CONSMEMBRO WHERE COD_CONSELHO = 1"), membros);
    EXPECT_EQ(inteiro("SELECT COUNT(*) FROM TCEMT_CONSREUNIAO WHERE COD_CONSELHO = 1"), reunioes);
    EXPECT_EQ(t->dados().recordCount(), 4);
    esperaEstado(t, false, "deleted");
}

// A refused apply is rolled back and reported; the rows the database kept
// show again, and Cancelar drops what the failed save left pending.
TEST_F(ConselhosTest, RefusedDeletesAndSavesAreReportedAndLeaveNothingPending)
{
    exec("CREATE EXCEPTION E_CONSELHO_RECUSADO 'Conselho recusado'");
    // Refuses every delete in the table, so the failure comes from the database while the change
    // is being applied and not from a check in the screen.
    exec("CREATE TRIGGER T_CONSELHO_NAO_EXCLUI FOR TCEMT_CONSMUNIC BEFORE DELETE AS BEGIN "
         "EXCEPTION E_CONSELHO_RECUSADO; END");
    // Refuses one name only. The same steps with another name must succeed later in this test,
    // which shows that the earlier failure left nothing behind.
    exec("CREATE TRIGGER T_CONSELHO_RECUSADO FOR TCEMT_CONSMUNIC BEFORE INSERT AS BEGIN "
         "IF (NEW.NOME_CONSELHO = 'Recusado') THEN EXCEPTION E_CONSELHO_RECUSADO; END");
    auto* t = abre<TfrmCadConselhoMunicipal>();
    ClientDataSet& c = t->dados();
    ASSERT_TRUE(c.locate("CODIGO", 2));
    caixas->responder(mbYes);
    t->BtnExcluir->click();
    // Taken from the end of the list because the confirmation question comes first.
    EXPECT_EQ(caixas->chamadas().back().texto, "Erro ao Excluir o Regitro!!!");
    EXPECT_EQ(caixas->chamadas().back().tipoMensagem, mtError);
    // The row had already left the screen's data when the database refused, so 5 means it was
    // brought back.
    EXPECT_EQ(c.recordCount(), 5);
    EXPECT_EQ(c.changeCount(), 0);
    EXPECT_FALSE(d->Conexao.inTransaction());

    // Inserts a council that passes all the checks and clicks Confirmar. The boxes are cleared
    // just before the click, so after each call the record holds only what that save said.
    auto novo = [&](const char* nome) {
        t->BtnIncluir->click();
        c.fieldByName("EMPRESA").setValue(1);
        c.fieldByName("TIPO_CONSELHO").setValue("08");
        c.fieldByName("NOME_CONSELHO").setValue(nome);
        c.fieldByName("NATUREZA").setValue("04-Deliberativo");
        c.fieldByName("DATAINICIO").setValue(QDate(2025, 3, 1));
        c.fieldByName("LEI_NUMERO").setValue(2210);
        c.fieldByName("ANOLEI").setValue("2023");
        caixas->limpar();
        t->BtnOk->click();
    };
    novo("Recusado");
    EXPECT_EQ(textosDasCaixas(), QStringList{"Erro ao Gravar o Regitro!!!"});
    EXPECT_EQ(caixas->chamadas().back().tipoMensagem, mtError);
    EXPECT_TRUE(naLista(t)); // the councils screen shows the list after a failed save
    // The failed save leaves the screen still editing although the list page shows. Confirmar
    // stays on, and the operator has to choose between trying again and Cancelar.
    EXPECT_TRUE(t->BtnOk->isEnabled());
    EXPECT_FALSE(d->Conexao.inTransaction());

    t->BtnCancel->click();
    EXPECT_EQ(c.changeCount(), 0);
    // The refused insert was still among the rows until Cancelar dropped it: five again, not six.
    EXPECT_EQ(c.recordCount(), 5);
    novo("Conselho Municipal de Cultura");
    EXPECT_EQ(textosDasCaixas(), QStringList{"Registro Gravado com Sucesso!!!"});
    // Five demo councils plus the accepted one; the refused one must not have slipped in with the
    // second save.
    EXPECT_EQ(inteiro("SELECT COUNT(*) FROM TCEMT_CONSMUNIC"), 6);
}

TEST_F(ConselhosTest, EscCancelsAnEditAndClosesTheBrowsingScreen)
{
    auto* t = abre<TfrmCadConselhoMunicipal>();
    t->BtnAlterar->click();
    EXPECT_EQ(t->dados().state(), DataSetState::Edit);
    digita(t->edNome, "Outro nome");
    // The first Esc ends only the edit. If it went on to close the window too, the visibility
    // check below would fail.
    QTest::keyClick(t->edNome, Qt::Key_Escape);
    EXPECT_EQ(t->dados().state(), DataSetState::Browse);
    EXPECT_TRUE(naLista(t));
    EXPECT_TRUE(t->isVisible());
    // Sent to the grid, because the edits are locked again in browse state and the list is where
    // the keyboard is used.
    QTest::keyClick(t->cadastro().DBGrid1, Qt::Key_Escape);
    EXPECT_FALSE(t->isVisible());
    // The name typed before Esc must not have been saved by either cancelling or closing.
    EXPECT_EQ(texto("SELECT NOME_CONSELHO FROM TCEMT_CONSMUNIC WHERE CODIGO = 1"),
              QString::fromUtf8("Conselho Municipal de Saúde"));
}

// ------------------------------------------------------------------ members

TEST_F(ConselhosTest, MembersListEveryEntityAndDescribeTheRowsCouncil)
{
    auto* t = abre<TfrmCadConselhoMembros>();
    EXPECT_EQ(t->windowTitle(), "Cadastro de Membros do Conselho");
    EXPECT_EQ(t->titulo(), QString::fromUtf8("Lançamento de Membros do Conselho Municipal"));
    EXPECT_EQ(t->dados().recordCount(), 4);
    // isVisibleTo asks whether the panel would show if the screen did, so the result does not
    // depend on the window being on display.
    EXPECT_FALSE(t->pnlBtnImprimir->isVisibleTo(t));
    EXPECT_FALSE(t->pnlBtnLocalizar->isVisibleTo(t));
    esperaEstado(t, false, "opened");
    // A caption for both kinds, used while browsing. An insert narrows it to the registration or
    // to the CPF, depending on the kind of member.
    EXPECT_EQ(t->lblCPF->text(), QString::fromUtf8("Matrícula/CPF"));
    ASSERT_TRUE(t->dados().locate("NOME", "Ana Paula Ferreira"));
    // The label is put together from three columns of the council the row points at, with the date
    // written day first.
    EXPECT_EQ(t->lblConselho->text(), "Tipo Conselho: 04 - Natureza: 04-Deliberativo - Data Inicio: 01/06/2019");
    ASSERT_TRUE(t->dados().locate("NOME", "Rafael Augusto Pinheiro"));
    EXPECT_EQ(t->lblConselho->text(), "Tipo Conselho: 27 - Natureza: 03-Administrativo - Data Inicio: 01/10/2020");
    EXPECT_TRUE(listas.empty());
}

TEST_F(ConselhosTest, MemberChecksRunInOrderAndTheCpfOnlyForNonServants)
{
    auto* t = abre<TfrmCadConselhoMembros>();
    t->BtnIncluir->click();
    // A new member starts as a servant, so the box, the caption and the missing mask checked next
    // all have to agree with "1" before anything is chosen.
    EXPECT_EQ(t->dados().fieldByName("SERVIDOR").asString(), "1");
    EXPECT_EQ(t->CbServidor->currentText(), "SERVIDOR");
    EXPECT_EQ(t->lblCPF->text(), "Matricula");
    EXPECT_TRUE(t->edCPF->inputMask().isEmpty());

    // A non-servant: the CPF edit takes the mask when the box is left.
    t->CbServidor->setFocus(Qt::TabFocusReason);
    t->CbServidor->setCurrentIndex(1);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the
    // signal is sent by hand to stand for the operator's choice.
    emit t->CbServidor->activated(1);
    sai(t->CbServidor);
    EXPECT_EQ(t->dados().fieldByName("SERVIDOR").asString(), "2");
    EXPECT_EQ(t->lblCPF->text(), "CPF");
    EXPECT_EQ(t->edCPF->inputMask(), TfrmCadConselhoMembros::mascaraCPF());

    // The order follows the checks, not the layout. The CPF row appears because the member was
    // made a non-servant above. Its number has correct check digits (29 for 207384965), as leaving
    // the edit would otherwise raise a box of its own and break the count of one.
    verificaNaOrdem(t, {
        {"Campo Entidade Obrigatório!!!", t->edEntidade, [&] { digita(t->edEntidade, "1"); }},
        {"Campo Código do Conselho Obrigatório!!!", t->edConselho, [&] { digita(t->edConselho, "2"); }},
        {"Campo Documento Obrigatório!!!", t->edDocumento, [&] { digita(t->edDocumento, "7/2025"); }},
        {"Campo CPF Obrigatório!!!", t->edCPF, [&] { digita(t->edCPF, "20738496529"); }},
        {"Campo Nome Obrigatório!!!", t->edNome, [&] { digita(t->edNome, "Helena Duarte"); }},
        {"Campo Tipo de Membro Obrigatório!!!", t->cbTipoMembro, [&] { t->cbTipoMembro->setCurrentIndex(1); }},
        {"Campo Data de Vigência Obrigatório!!!", t->edVigencia, [&] { digita(t->edVigencia, "31122026"); }},
        {"Campo Representatividade Obrigatório!!!", t->edRepresentatividade,
         [&] { digita(t->edRepresentatividade, "Sociedade civil"); }},
        {"Campo Tipo de Documento Obrigatório!!!", t->cbTipoDocumento, [&] { t->cbTipoDocumento->setCurrentIndex(0); }},
        {"Campo Data do Documento Obrigatório!!!", t->edDataDocumento, [&] { digita(t->edDataDocumento, "05022025"); }},
    });
    EXPECT_EQ(t->edDocumento->text(), "00000000007/2025"); // padded when it was left
    // Council 2, typed during the checks, was looked up when its edit was left, so the label
    // already describes it before the save.
    EXPECT_TRUE(t->lblConselho->text().startsWith("Tipo Conselho: 01 -"));
    t->BtnOk->click();
    EXPECT_EQ(textosDasCaixas(), QStringList{"Registro Gravado com Sucesso!!!"});
    // The mask belongs to the edit in progress. Kept after the save, it would also be applied to
    // the registration numbers of servants shown while browsing.
    EXPECT_TRUE(t->edCPF->inputMask().isEmpty());
    // Stored with its punctuation: the eleven digits 20738496529 become 207.384.965-29, fourteen
    // characters.
    EXPECT_EQ(texto("SELECT CPF FROM TCEMT_CONSMEMBRO WHERE NOME = 'Helena Duarte'"), "207.384.965-29");
    EXPECT_EQ(texto("SELECT NUMDOCUMENTO FROM TCEMT_CONSMEMBRO WHERE NOME = 'Helena Duarte'"), "00000000007/2025");
    EXPECT_EQ(texto("SELECT SERVIDOR FROM TCEMT_CONSMEMBRO WHERE NOME = 'Helena Duarte'"), "2");

    // A servant is saved with the registration number and no CPF check.
    t->BtnIncluir->click();
    ClientDataSet& c = t->dados();
    // SERVIDOR is absent from the list on purpose: the row keeps the "1" that the insert gave it.
    // The pair type is spelled out because the values are of different types and could not be
    // deduced from the braces.
    for (auto [campo, valor] : std::initializer_list<std::pair<const char*, QVariant>>{
             {"EMPRESA", 1}, {"COD_CONSELHO", 1}, {"NUMDOCUMENTO", "00000000003/2025"}, {"CPF", "004512"},
             {"NOME", "Pedro Lopes"}, {"TIPO_MEMBRO", "1-Membro Designado"}, {"DATAVIGENCIA", QDate(2026, 1, 1)},
             {"REPRESENTATIVIDADE", "Governo"}, {"TIPODOCUMENTO", "2-Portaria"}, {"DATADOCUMENTO", QDate(2025, 1, 1)}})
        c.fieldByName(campo).setValue(valor);
    caixas->limpar();
    t->BtnOk->click();
    EXPECT_EQ(textosDasCaixas(), QStringList{"Registro Gravado com Sucesso!!!"});
    // The registration is text, and its leading zeros must survive the save.
    EXPECT_EQ(texto("SELECT CPF FROM TCEMT_CONSMEMBRO WHERE NOME = 'Pedro Lopes'"), "004512");
}

TEST_F(ConselhosTest, LeavingTheCpfEditChecksItsDigitsButConfirmarDoesNot)
{
    auto* t = abre<TfrmCadConselhoMembros>();
    t->BtnIncluir->click();
    t->dados().fieldByName("SERVIDOR").setValue("2");
    // Writing the field directly skips the box's own handling, so the caption and the mask are
    // switched by hand to match the "2" just set.
    t->mostraComoServidor(false);
    // The check digits of 529982247 are 25, so the ending 24 is refused and 25 accepted. Eleven
    // ones satisfy the arithmetic (54 and 65 both leave 10 when divided by 11, giving 1 and 1) and
    // are refused as a repeated digit. Eleven zeros and an empty edit raise no box.
    const struct {
        const char* digitos;
        bool invalido;
    } casos[] = {{"52998224724", true}, {"11111111111", true}, {"52998224725", false}, {"00000000000", false},
                 {"", false}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.digitos);
        caixas->limpar();
        digita(t->edCPF, c.digitos);
        sai(t->edCPF);
        if (c.invalido) {
            ASSERT_EQ(caixas->chamadas().size(), 1u);
            EXPECT_EQ(caixas->chamadas()[0].texto, QString::fromUtf8("CPF Inválido!!!"));
            EXPECT_EQ(caixas->chamadas()[0].tipoMensagem, mtCustom);
            // The refusal keeps the operator in the edit with the mask still on, ready to correct
            // the digits.
            EXPECT_TRUE(t->edCPF->hasFocus());
            EXPECT_EQ(t->edCPF->inputMask(), TfrmCadConselhoMembros::mascaraCPF());
        } else {
            EXPECT_TRUE(caixas->chamadas().empty());
            EXPECT_FALSE(t->edCPF->hasFocus());
        }
    }
    // A servant's registration is never checked as a CPF.
    caixas->limpar();
    t->dados().fieldByName("SERVIDOR").setValue("1");
    // Takes the mask off again, without which the three digits typed next would be laid out as the
    // start of a CPF.
    t->mostraComoServidor(true);
    digita(t->edCPF, "123");
    sai(t->edCPF);
    EXPECT_TRUE(caixas->chamadas().empty());

    // Confirmar takes an invalid CPF written to the row without looking at it.
    t->BtnCancel->click();
    t->BtnIncluir->click();
    ClientDataSet& c = t->dados();
    // The CPF is the one with the wrong last digit from the table above, now written to the row
    // with punctuation. As the edit is never entered, the check made on leaving it does not run,
    // and only Confirmar's own checks are left.
    for (auto [campo, valor] : std::initializer_list<std::pair<const char*, QVariant>>{
             {"EMPRESA", 1}, {"COD_CONSELHO", 1}, {"NUMDOCUMENTO", "00000000003/2025"}, {"SERVIDOR", "2"},
             {"CPF", "529.982.247-24"}, {"NOME", "Sem Conferir"}, {"TIPO_MEMBRO", "1-Membro Designado"},
             {"DATAVIGENCIA", QDate(2026, 1, 1)}, {"REPRESENTATIVIDADE", "Governo"}, {"TIPODOCUMENTO", "2-Portaria"},
             {"DATADOCUMENTO", QDate(2025, 1, 1)}})
        c.fieldByName(campo).setValue(valor);
    caixas->limpar();
    t->BtnOk->click();
    EXPECT_EQ(textosDasCaixas(), QStringList{"Registro Gravado com Sucesso!!!"});
}

TEST_F(ConselhosTest, TheDocumentIsPaddedWithinItsColumn)
{
    // The text is split at the first slash; the number is padded with zeros to 11 places and the
    // rest to 4. So 15/19/7 gives 00000000015 and 19/7, which already has four characters. Without
    // a slash the text counts as the year: 2019 becomes 00000000000/2019. A full result is 11 + 1
    // + 4 = 16 characters.
    const struct {
        const char* digitado;
        const char* gravado;
    } casos[] = {{"1/2019", "00000000001/2019"}, {"2019", "00000000000/2019"}, {"", "00000000000/0000"},
                 {"12345678901/2019", "12345678901/2019"}, {"15/19/7", "00000000015/19/7"}};
    for (const auto& c : casos)
        EXPECT_EQ(TfrmCadConselhoMembros::normalizaDocumento(c.digitado), c.gravado) << c.digitado;

    auto* t = abre<TfrmCadConselhoMembros>();
    t->BtnIncluir->click();
    digita(t->edDocumento, "1/2019");
    sai(t->edDocumento);
    EXPECT_EQ(t->dados().fieldByName("NUMDOCUMENTO").asString(), "00000000001/2019");
    EXPECT_TRUE(caixas->chamadas().empty());

    // Parts too long for 11 digits and a 4-digit year would not fit the
    // column: the operator is shown the form asked for and stays there.
    digita(t->edDocumento, "12345/201999");
    // The year part has six characters, and padding only the number would give 11 + 1 + 6 = 18,
    // two more than the column holds.
    sai(t->edDocumento);
    ASSERT_EQ(caixas->chamadas().size(), 1u);
    EXPECT_EQ(caixas->chamadas()[0].texto, QString::fromUtf8("Exemplo formatação exigida: 00000000001/2019"));
    EXPECT_EQ(caixas->chamadas()[0].tipoMensagem, mtWarning);
    EXPECT_TRUE(t->edDocumento->hasFocus());
    EXPECT_LE(t->dados().fieldByName("NUMDOCUMENTO").asString().size(), 16);
    // What was typed stays in the row unpadded, so the operator corrects his own text instead of
    // typing it again.
    EXPECT_EQ(t->dados().fieldByName("NUMDOCUMENTO").asString(), "12345/201999");
}

TEST_F(ConselhosTest, ThePersonSearchFillsTheMemberByKind)
{
    auto* t = abre<TfrmCadConselhoMembros>();
    t->BtnIncluir->click();
    ClientDataSet& c = t->dados();

    // A servant: registration, name, address, telephone and e-mail.
    respostas.push_back(escolhe("NOME", QString::fromUtf8("José Carlos de Souza")));
    t->LocPessoa->click();
    ASSERT_EQ(listas.size(), 1u);
    // The blank at the end is part of the heading and of the comparison.
    EXPECT_EQ(listas[0].cabecalho, "Pesquisar Servidor ");
    EXPECT_EQ(listas[0].linhas, 4);
    // The CPF column serves both kinds of member: for a servant it takes the registration number.
    EXPECT_EQ(c.fieldByName("CPF").asString(), "001318");
    EXPECT_EQ(c.fieldByName("NOME").asString(), QString::fromUtf8("José Carlos de Souza"));
    EXPECT_EQ(c.fieldByName("ENDERECO").asString(), QString::fromUtf8("Rua Ipê Amarelo, 12"));
    EXPECT_EQ(c.fieldByName("TELEFONE").asString(), "(15) 3344-7788");
    EXPECT_EQ(c.fieldByName("EMAIL").asString(), "jose.souza@email.com.br");
    EXPECT_TRUE(t->edCPF->hasFocus());

    // Cancelled: the name was cleared before the search opened.
    t->LocPessoa->click();
    // No answer was queued this time, so the search ends as cancelled. Clearing affects the name
    // alone; the registration from the first search remains.
    EXPECT_TRUE(c.fieldByName("NOME").isNull());
    EXPECT_EQ(c.fieldByName("CPF").asString(), "001318");

    // A non-servant: the CPF and the name only.
    t->BtnCancel->click();
    // A new row, so that the empty address checked at the end shows that this search does not fill
    // it. In the old row the servant's address would still be there.
    t->BtnIncluir->click();
    c.fieldByName("SERVIDOR").setValue("2");
    t->mostraComoServidor(false);
    listas.clear();
    respostas.push_back(escolhe("NOME", "Marta Regina Alves"));
    t->LocPessoa->click();
    ASSERT_EQ(listas.size(), 1u);
    EXPECT_EQ(listas[0].cabecalho, QString::fromUtf8("Pesquisar Não Servidor "));
    EXPECT_EQ(c.fieldByName("CPF").asString(), "348.276.159-00");
    EXPECT_EQ(t->edCPF->text(), "348.276.159-00");
    EXPECT_EQ(c.fieldByName("NOME").asString(), "Marta Regina Alves");
    EXPECT_TRUE(c.fieldByName("ENDERECO").isNull());
}

// A search whose list cannot be read is explained in the "Erro" box, and
// the screen goes on with the record as it was; the operator's click comes
// through the screen's window.
TEST_F(ConselhosTest, ASearchThatCannotReadItsListIsExplainedAndTheScreenGoesOn)
{
    struct Caso {
        const char* nome;
        const char* tabela; // the table the list misses
        // Builds the screen as the base type, which lets one loop run over screens of three
        // classes; botao then casts back to reach a button that only one of them has.
        std::function<TFormConselho*()> cria;
        std::function<QToolButton*(TFormConselho*)> botao;
        const char* campo; // unchanged by the failed search
    };
    // The order matters, because a dropped table stays dropped for the later cases.
    // TCEMT_CONSMUNIC goes last: the councils screen of the second case reads it on opening and
    // could not load without it.
    const Caso casos[] = {
        {"the meeting's entity search", "TABEMPRESA", [] { return new TfrmCadConselhoReuniao; },
         [](TFormConselho* t) { return t->locempresa; }, "EMPRESA"},
        {"the council's law search", "TCEMT_LEI", [] { return new TfrmCadConselhoMunicipal; },
         [](TFormConselho* t) { return static_cast<TfrmCadConselhoMunicipal*>(t)->LocLEI; }, "LEI_NUMERO"},
        {"the member's person search", "DESFOR", [] { return new TfrmCadConselhoMembros; },
         [](TFormConselho* t) { return static_cast<TfrmCadConselhoMembros*>(t)->LocPessoa; }, "CPF"},
        {"the member's council search", "TCEMT_CONSMUNIC", [] { return new TfrmCadConselhoMembros; },
         [](TFormConselho* t) { return t->Loctipo; }, "COD_CONSELHO"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        TFormConselho* t = c.cria();
        // Hands the screen to the fixture's pointer, which destroys the one from the case before.
        tela.reset(t);
        t->show();
        QApplication::setActiveWindow(t);
        ASSERT_TRUE(QTest::qWaitForWindowActive(t));
        t->BtnIncluir->click();
        // A known value in the field that the search would have filled, so that clearing or
        // replacing it would show.
        t->dados().fieldByName(c.campo).setValue("123");
        // Dropped only after the screen is open and inserting, so the search's own read is the one
        // that fails.
        exec(QString("DROP TABLE %1").arg(c.tabela));
        caixas->limpar();
        QToolButton* b = c.botao(t);
        // A disabled button would swallow the click, and the missing box would then look like a
        // failure of the error handling.
        ASSERT_TRUE(b->isEnabled());
        // The event goes to the window, which finds the button under the point; hence the button's
        // centre is converted to the window's coordinates.
        QTest::mouseClick(t->windowHandle(), Qt::LeftButton, {}, b->mapTo(t, b->rect().center()));
        ASSERT_EQ(caixas->chamadas().size(), 1u);
        EXPECT_EQ(caixas->chamadas()[0].titulo, "Erro");
        // The table's name can only come from the database's own message, so the operator is told
        // the cause and not just that something failed.
        EXPECT_TRUE(caixas->chamadas()[0].texto.contains(c.tabela)) << caixas->chamadas()[0].texto.toStdString();
        EXPECT_TRUE(listas.empty());
        EXPECT_TRUE(t->emEdicao());
        EXPECT_EQ(t->dados().fieldByName(c.campo).asString(), "123");
    }
}

// The same when the read is the one made on leaving a code's edit.
TEST_F(ConselhosTest, ACodeThatCannotBeLookedUpOnLeavingItsEditIsExplained)
{
    auto* t = abre<TfrmCadConselhoMembros>();
    t->BtnIncluir->click();
    digita(t->edEntidade, "1");
    digita(t->edConselho, "12");
    // The council code is typed but not yet looked up at this point; the read happens when the
    // focus leaves the edit.
    exec("DROP TABLE TCEMT_CONSMUNIC");
    caixas->limpar();
    // A real Tab sent to the window, so the look-up runs from within the focus change that the key
    // causes, as it does for the operator.
    QTest::keyClick(t->windowHandle(), Qt::Key_Tab);
    ASSERT_EQ(caixas->chamadas().size(), 1u);
    EXPECT_EQ(caixas->chamadas()[0].titulo, "Erro");
    EXPECT_TRUE(caixas->chamadas()[0].texto.contains("TCEMT_CONSMUNIC")) << caixas->chamadas()[0].texto.toStdString();
    // A failed read is not the same as a code not found: the council search must not open after
    // the error.
    EXPECT_TRUE(listas.empty());
    EXPECT_TRUE(t->emEdicao());
}

// The council of the row that becomes current is read for its label, then
// looked for again from the screen's own queued event: a read that fails in
// either is explained in one "Erro" box.
TEST_F(ConselhosTest, ARowsCouncilThatCannotBeReadIsExplainedOnce)
{
    auto* t = abre<TfrmCadConselhoMembros>();
    // Lets the look-up queued by the opening run while the table still exists; otherwise it would
    // run later and be counted with the first row change.
    QCoreApplication::processEvents();
    caixas->limpar();
    // Runs the queued events, then expects one box in total since the last clearing, whether it
    // came during the row change or from the queue. It clears the record for the next round. The
    // ASSERT leaves only the lambda.
    auto umaCaixa = [&](const char* quando) {
        SCOPED_TRACE(quando);
        QCoreApplication::processEvents();
        ASSERT_EQ(caixas->chamadas().size(), 1u) << textosDasCaixas().join("\n--\n").toStdString();
        EXPECT_EQ(caixas->chamadas()[0].titulo, "Erro");
        EXPECT_TRUE(caixas->chamadas()[0].texto.contains("TCEMT_CONSMUNIC"));
        EXPECT_TRUE(listas.empty());
        EXPECT_EQ(t->dados().state(), DataSetState::Browse);
        caixas->limpar();
    };
    ASSERT_TRUE(t->dados().locate("NOME", "Rafael Augusto Pinheiro")); // the label read, the look-up queued
    // Dropped between the two reads: the label has already been read, and the queued look-up meets
    // the missing table when umaCaixa processes the events.
    exec("DROP TABLE TCEMT_CONSMUNIC");
    umaCaixa("the queued look-up");
    // This time the label's read fails at once, during locate. The look-up for the same row must
    // not add a second box when the queue runs.
    ASSERT_TRUE(t->dados().locate("NOME", "Ana Paula Ferreira"));
    umaCaixa("the label's read");
}

TEST_F(ConselhosTest, TheCouncilCodeTakesTwoCharactersAndAnUnknownOneOpensTheSearch)
{
    // A code of three digits, which the two-character edit cannot take, so the search is the only
    // way to it.
    exec("INSERT INTO TCEMT_CONSMUNIC (EMPRESA, CODIGO, TIPO_CONSELHO, NATUREZA, DATAINICIO, DB) "
         "VALUES (1, 120, '09', '03-Administrativo', DATE '2024-04-01', 1)");
    auto* t = abre<TfrmCadConselhoMembros>();
    t->BtnIncluir->click();
    digita(t->edEntidade, "1");
    digita(t->edConselho, "123");
    EXPECT_EQ(t->edConselho->text(), "12");

    respostas.push_back(escolhe("CODIGO", 120));
    sai(t->edConselho);
    ASSERT_EQ(listas.size(), 1u);
    EXPECT_EQ(listas[0].nome, "frmLocConselho");
    // The five demo councils and the one inserted above; the search lists the councils of both
    // entities although entity 1 was typed.
    EXPECT_EQ(listas[0].linhas, 6);
    EXPECT_EQ(t->dados().fieldByName("COD_CONSELHO").asInteger(), 120); // only the search sets it
    EXPECT_EQ(t->edConselho->text(), "120");
    EXPECT_EQ(t->lblConselho->text(), "Tipo Conselho: 09 - Natureza: 03-Administrativo - Data Inicio: 01/04/2024");
    EXPECT_TRUE(t->edConselho->hasFocus());

    digita(t->edConselho, "5");
    sai(t->edConselho);
    // Council 5 exists, so the count stays at the single search made for 12.
    EXPECT_EQ(listas.size(), 1u);
    EXPECT_TRUE(t->lblConselho->text().startsWith("Tipo Conselho: 27"));
}

// ------------------------------------------------------------------ meetings

TEST_F(ConselhosTest, MeetingChecksRunInOrderAndRefuseASequenceOfZero)
{
    auto* t = abre<TfrmCadConselhoReuniao>();
    EXPECT_EQ(t->windowTitle(), QString::fromUtf8("Cadastro de Reunião de Conselho"));
    EXPECT_EQ(t->titulo(), QString::fromUtf8("Lançamento de Reunião de Conselho Municipal"));
    EXPECT_EQ(t->dados().recordCount(), 4); // both entities
    for (QWidget* oculto : std::initializer_list<QWidget*>{t->DBARQDIGITAL, t->DBNOME_ARQDIGITAL_TCE, t->lblArquivo,
                                                            t->btnCarregarArquivo, t->btnVisualizarArquivo})
        EXPECT_FALSE(oculto->isVisibleTo(t)) << oculto->objectName().toStdString();
    // The sequence is a whole number, and the calculator's result is brought to this number of
    // decimals when it is handed back.
    EXPECT_EQ(t->edSequencial->decimals(), 0);
    EXPECT_FALSE(t->edSequencial->autoHideCalculator());
    EXPECT_FALSE(t->edSequencial->isEnabled());

    t->BtnIncluir->click();
    EXPECT_TRUE(t->edSequencial->isEnabled());
    // The sequence appears twice because a blank and a 0 are refused with the same message. The 2
    // typed by the last row is put to the test by the save further down.
    verificaNaOrdem(t, {
        {"Campo Entidade Obrigatório!!!", t->edEntidade, [&] { digita(t->edEntidade, "2"); }},
        {"Campo Código do Conselho Obrigatório!!!", t->edConselho, [&] { digita(t->edConselho, "5"); }},
        {"Campo Data da Reunião Obrigatório!!!", t->edData, [&] { digita(t->edData, "10092025"); }},
        {"Campo Tipo da Reunião Obrigatório!!!", t->cbTipo, [&] { t->cbTipo->setCurrentIndex(0); }},
        {"Número sequencial da Reunião é Obrigatório!!!", t->edSequencial, [&] { digita(t->edSequencial, "0"); }},
        {"Número sequencial da Reunião é Obrigatório!!!", t->edSequencial, [&] { digita(t->edSequencial, "2"); }},
    });
    // Hour and place are filled after the checks have all passed, so neither is required.
    digita(t->edHora, "18:30");
    digita(t->edLocal, QString::fromUtf8("Plenário"));
    t->BtnOk->click();
    EXPECT_EQ(textosDasCaixas(), QStringList{"Registro Gravado com Sucesso!!!"});
    // 10092025 is day first, so the row has to be found under 2025-09-10.
    EXPECT_EQ(inteiro("SELECT NUMSEQUENCIAL FROM TCEMT_CONSREUNIAO WHERE EMPRESA = 2 AND DATAREUNIAO = '2025-09-10'"), 2);
    EXPECT_EQ(texto("SELECT TIPOREUNIAO FROM TCEMT_CONSREUNIAO WHERE EMPRESA = 2 AND DATAREUNIAO = '2025-09-10'"),
              QString::fromUtf8("1-Extraordinária"));
    EXPECT_TRUE(listas.empty());
}

TEST_F(ConselhosTest, LeavingTheHourOrPlaceWithAnUnknownEntityOpensTheEntitySearch)
{
    auto* t = abre<TfrmCadConselhoReuniao>();
    t->BtnAlterar->click();
    digita(t->edHora, "20:00");
    sai(t->edHora);
    EXPECT_TRUE(listas.empty()); // the meeting's entity exists
    for (QLineEdit* e : {t->edHora, t->edLocal}) {
        SCOPED_TRACE(e->objectName().toStdString());
        // After the first round the focus is in the entity edit. It is moved away while the row
        // still holds a known entity; with 98 already set, leaving that edit could open a search
        // of its own.
        t->edData->setFocus(Qt::TabFocusReason);
        // Written to the row directly, so the unknown entity is first noticed when the hour or the
        // place is left.
        t->dados().fieldByName("EMPRESA").setValue(98);
        listas.clear();
        respostas.push_back(escolhe("EMPRESA", 1));
        digita(e, "x");
        sai(e);
        ASSERT_EQ(listas.size(), 1u);
        EXPECT_EQ(listas[0].nome, "frmLocEmpresa");
        EXPECT_EQ(t->dados().fieldByName("EMPRESA").asInteger(), 1);
        EXPECT_TRUE(t->edEntidade->hasFocus());
    }
}

TEST_F(ConselhosTest, EditingAMeetingKeepsItsFileAndAFailedSaveStaysOnTheDetail)
{
    // The hex bytes are the text %PDF-1.4. They are set by SQL before the screen opens, so the
    // rows it loads already carry a file.
    exec("UPDATE TCEMT_CONSREUNIAO SET ARQDIGITAL = x'255044462D312E34', TPARQDIGITAL = 'PDF ', "
         "NOME_ARQDIGITAL_TCE = 'RCMUNIC_202503_00001.PDF' WHERE DATAREUNIAO = '2025-03-12'");
    auto* t = abre<TfrmCadConselhoReuniao>();
    ClientDataSet& c = t->dados();
    ASSERT_TRUE(c.locate("DATAREUNIAO", QDate(2025, 3, 12)));
    t->BtnAlterar->click();
    digita(t->edLocal, "Sala 2");
    t->BtnOk->click();
    EXPECT_EQ(textosDasCaixas(), QStringList{"Registro Gravado com Sucesso!!!"});
    // Read again from the table, because the screen's own copy would still show the file even if
    // the update had blanked the column.
    const auto r = d->Conexao.select("SELECT LOCALREUNIAO, ARQDIGITAL, TPARQDIGITAL, NOME_ARQDIGITAL_TCE "
                                     "FROM TCEMT_CONSREUNIAO WHERE DATAREUNIAO = '2025-03-12'");
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(toVariant(r.rows[0][0]).toString(), "Sala 2");
    EXPECT_EQ(toVariant(r.rows[0][1]).toByteArray(), QByteArray("%PDF-1.4"));
    EXPECT_EQ(toVariant(r.rows[0][2]).toString(), "PDF ");
    EXPECT_EQ(toVariant(r.rows[0][3]).toString(), "RCMUNIC_202503_00001.PDF");

    // The file goes where the caller says, named by its type only.
    QTemporaryDir pasta;
    c.edit();
    // Joined to the name as it stands, ../x would lead out of the chosen folder. Only the x may be
    // left in the extension, and the file must land directly in pasta.
    c.fieldByName("TPARQDIGITAL").setValue("../x");
    c.post();
    const QString salvo = t->VisualizarDocumento(pasta.path());
    EXPECT_EQ(salvo, QDir(pasta.path()).filePath("ORVO_TCEMT_ARQLICDIGITAL_TEMP.x"));
    QFile f(salvo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("%PDF-1.4"));
    // Discards the altered type, which would otherwise be saved along with the next edit.
    c.cancelUpdates();

    exec("CREATE EXCEPTION E_REUNIAO_RECUSADA 'Reunião recusada'");
    // Refuses the update for one place name only, and is created after the first save so that it
    // plays no part in it.
    exec("CREATE TRIGGER T_REUNIAO_RECUSADA FOR TCEMT_CONSREUNIAO BEFORE UPDATE AS BEGIN "
         "IF (NEW.LOCALREUNIAO = 'Recusado') THEN EXCEPTION E_REUNIAO_RECUSADA; END");
    caixas->limpar();
    t->BtnAlterar->click();
    digita(t->edLocal, "Recusado");
    t->BtnOk->click();
    EXPECT_EQ(textosDasCaixas(), QStringList{"Erro ao Gravar o Regitro!!!"});
    // Unlike the councils screen, which goes back to the list, this one keeps the detail page with
    // the refused values in view.
    EXPECT_FALSE(naLista(t));
    EXPECT_TRUE(t->BtnOk->isEnabled());

    // Moves to the first meeting without a stored file; with one, VisualizarDocumento would write
    // it and return a path instead of the empty string expected here.
    c.first();
    while (!c.eof() && !c.fieldByName("ARQDIGITAL").isNull())
        c.next();
    caixas->limpar();
    EXPECT_TRUE(t->VisualizarDocumento(pasta.path()).isEmpty());
    EXPECT_EQ(textosDasCaixas(), QStringList{"Nenhum arquivo encontrado para ser visualizado!"});
}

TEST_F(ConselhosTest, KeyCInTheSequenceEditOpensTheCalculatorThatHandsBackWholeNumbers)
{
    auto* t = abre<TfrmCadConselhoReuniao>();
    t->BtnAlterar->click();
    t->edSequencial->setFocus(Qt::TabFocusReason);
    QTest::keyClick(t->edSequencial, Qt::Key_C);
    // Returns the calculator only if there is one, so the null check shows that the key created
    // it.
    TFrmDBNumEdCalc* calc = TFrmDBNumEdCalc::existente();
    ASSERT_NE(calc, nullptr);
    EXPECT_TRUE(calc->isVisible());
    EXPECT_EQ(calc->dono(), t->edSequencial);
    // Starts the sum from a cleared display, whatever number the meeting already had.
    calc->BtnCEClick();
    QTest::keyClicks(calc, "7/2=");
    EXPECT_EQ(calc->display(), "3,5");
    calc->BtnOKClick();
    // The calculator is a window of its own and took the activation; the screen needs it back
    // before its edit can hold and lose the focus.
    QApplication::setActiveWindow(t);
    ASSERT_TRUE(QTest::qWaitForWindowActive(t));
    // 7/2 is 3,5 on the display and 4 in the edit, which has no decimals. Rounding halves up or to
    // the even number both give 4, so the test does not tell those two apart.
    EXPECT_EQ(t->edSequencial->text(), "4");
    sai(t->edSequencial);
    // The row receives the number when the edit is left, not when the calculator closes.
    EXPECT_EQ(t->dados().fieldByName("NUMSEQUENCIAL").asInteger(), 4);
}

// ------------------------------------------------------------------ the main window

TEST_F(ConselhosTest, MenuEntriesAndGroupBarItemsOpenTheThreeScreens)
{
    Configuracao conf = configuracao();
    conf.chaveCriptografia = "K3y!";
    definirConfiguracao(conf);
    TfrmTranspPrincipal janela(*d, SessaoOperador{"00042", "maria", "Maria das Dores", "segredo", "1"});
    janela.show();
    const struct {
        const char* acao;
        int item;
        const char* tela;
        int linhas;
    } entradas[] = {{"ConselhosMunicipais2", 11, "frmCadConselhoMunicipal", 5},
                    {"Membros1", 12, "frmCadConselhoMembros", 4},
                    {"Reunio1", 13, "frmCadConselhoReuniao", 4}};
    for (const auto& e : entradas) {
        SCOPED_TRACE(e.acao);
        // Triggering a disabled action does nothing, which would look the same as a screen that
        // failed to open.
        ASSERT_TRUE(janela.action(e.acao)->isEnabled());
        EXPECT_TRUE(janela.itemDoGrupo(e.item)->flags() & Qt::ItemIsEnabled);
        for (const bool pelaBarra : {false, true}) {
            // Neither the empty name nor the -1 below matches an expected value, so a screen that
            // never opens is reported and cannot pass by chance.
            QString aberta;
            int linhas = -1;
            // Set up before the screen is opened: the screen is modal, so trigger() or the mouse
            // click returns only once it has closed. The callback reads what it needs first and
            // then closes it with Sair; without that the test would wait forever.
            quandoModal<TFormConselho>([&](TFormConselho* t) {
                aberta = t->objectName();
                linhas = t->dados().recordCount();
                t->BtnSair->click();
            });
            if (pelaBarra) {
                QListWidget* lista = janela.cadastros;
                // A list's mouse events arrive at its viewport, and visualItemRect gives the
                // item's place in the viewport's coordinates.
                QTest::mouseClick(lista->viewport(), Qt::LeftButton, {},
                                  lista->visualItemRect(janela.itemDoGrupo(e.item)).center());
            } else {
                janela.action(e.acao)->trigger();
            }
            EXPECT_EQ(aberta, e.tela);
            EXPECT_EQ(linhas, e.linhas);
        }
    }
    // Closing a screen must clear its global pointer, or other code could go on using a destroyed
    // screen.
    EXPECT_EQ(frmCadConselhoMunicipal, nullptr);
    EXPECT_EQ(frmCadConselhoMembros, nullptr);
    EXPECT_EQ(frmCadConselhoReuniao, nullptr);
}

// ------------------------------------------------------------------ keys, focus and the council lookup

// A required date refused while the box has the focus: the edit gets it back
// when the box goes, and what the operator types goes into the date.
TEST_F(ConselhosTest, ARequiredDateFocusedByTheCheckTakesWhatIsTyped)
{
    auto* t = abre<TfrmCadConselhoMunicipal>();
    t->BtnIncluir->click();
    digita(t->edEntidade, "2");
    digita(t->edTipo, "04");
    t->cbNatureza->setCurrentIndex(2);
    QWidget caixa; // the box's own window, active while it is up
    caixa.resize(200, 80);
    // Takes the activation away while the box is up, as a real message box does, so the check asks
    // for the focus in a window that is not active.
    caixas->aoMostrar = [&](const DialogosRoteirizados::Chamada&) {
        caixa.show();
        QApplication::setActiveWindow(&caixa);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&caixa));
    };
    t->BtnOk->click();
    // The hook refers to the local caixa and would show it again at the next box, so it is removed
    // before the test goes on.
    caixas->aoMostrar = {};
    EXPECT_EQ(textosDasCaixas(), QStringList{QString::fromUtf8("Campo Data Início Obrigatório!!!")});
    caixa.hide();
    QApplication::setActiveWindow(t);
    ASSERT_TRUE(QTest::qWaitForWindowActive(t));
    ASSERT_EQ(QApplication::focusWidget(), t->edInicio);
    // Typing right away shows that the edit accepts digits as it got the focus back, with no click
    // or cursor movement first.
    QTest::keyClicks(t->edInicio, "01022025");
    EXPECT_EQ(t->edInicio->text(), "01/02/2025");
    sai(t->edInicio);
    // The date reaches the row only when the edit is left, which is why sai() comes before this
    // check.
    EXPECT_EQ(t->dados().fieldByName("DATAINICIO").asDate(), QDate(2025, 2, 1));
}

// Enter and Down move to the next control and Up to the previous one: on
// the councils screen from the entity and type edits only (so Down changes
// the nature's item), on the members and meetings screens from every edit,
// box and date edit.
TEST_F(ConselhosTest, EnterAndTheArrowsMoveTheFocusFromTheControlsEachScreenNames)
{
    struct Caso {
        const char* nome;
        // Receives the screen as an argument because the control does not exist until the screen
        // has been opened.
        std::function<QWidget*(TFormConselho*)> controle;
        Qt::Key tecla;
        bool move;
    };
    // These casts are unchecked; they hold because each case is listed under the screen whose
    // class it casts to.
    const auto municipal = [](TFormConselho* t) { return static_cast<TfrmCadConselhoMunicipal*>(t); };
    const auto membros = [](TFormConselho* t) { return static_cast<TfrmCadConselhoMembros*>(t); };
    const auto reuniao = [](TFormConselho* t) { return static_cast<TfrmCadConselhoReuniao*>(t); };
    const struct {
        std::function<TFormConselho*()> abreTela;
        std::vector<Caso> casos;
    } telas[] = {
        {[&] { return abre<TfrmCadConselhoMunicipal>(); },
         {{"councils: entity, Down", [](TFormConselho* t) { return t->edEntidade; }, Qt::Key_Down, true},
          {"councils: entity, Enter", [](TFormConselho* t) { return t->edEntidade; }, Qt::Key_Return, true},
          {"councils: type, Up", [&](TFormConselho* t) { return municipal(t)->edTipo; }, Qt::Key_Up, true},
          {"councils: nature, Down", [&](TFormConselho* t) { return municipal(t)->cbNatureza; }, Qt::Key_Down, false},
          {"councils: name, Enter", [&](TFormConselho* t) { return municipal(t)->edNome; }, Qt::Key_Return, false},
          {"councils: start date, Enter", [&](TFormConselho* t) { return municipal(t)->edInicio; }, Qt::Key_Return,
           false}}},
        {[&] { return abre<TfrmCadConselhoMembros>(); },
         {{"members: servant box, Down", [&](TFormConselho* t) { return membros(t)->CbServidor; }, Qt::Key_Down, true},
          {"members: name, Enter", [&](TFormConselho* t) { return membros(t)->edNome; }, Qt::Key_Return, true},
          {"members: validity, Up", [&](TFormConselho* t) { return membros(t)->edVigencia; }, Qt::Key_Up, true}}},
        {[&] { return abre<TfrmCadConselhoReuniao>(); },
         {{"meetings: kind box, Down", [&](TFormConselho* t) { return reuniao(t)->cbTipo; }, Qt::Key_Down, true},
          {"meetings: place, Enter", [&](TFormConselho* t) { return reuniao(t)->edLocal; }, Qt::Key_Return, true}}},
    };
    for (const auto& tela : telas) {
        TFormConselho* t = tela.abreTela();
        t->BtnIncluir->click();
        for (const Caso& c : tela.casos) {
            SCOPED_TRACE(c.nome);
            QWidget* w = c.controle(t);
            w->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(w->hasFocus());
            auto* caixa = qobject_cast<QComboBox*>(w);
            // Noted before the key, for the boxes that are expected to stay: there Down has to
            // choose an item instead of moving the focus.
            const int item = caixa ? caixa->currentIndex() : 0;
            QTest::keyClick(w, c.tecla);
            QCoreApplication::processEvents(); // keys the edits post to the form
            EXPECT_EQ(QApplication::focusWidget() != w, c.move);
            if (caixa && !c.move) {
                // One step down from the noted item. With nothing chosen in a new row the index
                // goes from -1 to 0.
                EXPECT_EQ(caixa->currentIndex(), item + 1);
            }
        }
        // The entity, council and type edits were passed through while empty, and an empty code
        // must not open a search.
        EXPECT_TRUE(listas.empty());
        t->BtnCancel->click();
    }
}

// A council the lookup does not find opens the council search when the
// members or meetings screen opens and when another row becomes current; a
// council chosen there goes into the row, which is then being changed.
TEST_F(ConselhosTest, AnUnknownCouncilOfTheCurrentRowOpensTheCouncilSearch)
{
    // Council 77 does not exist. Changed before the opening, so one of the two rows is current at
    // once and the other is met later by a move.
    exec("UPDATE TCEMT_CONSMEMBRO SET COD_CONSELHO = 77 "
         "WHERE NOME IN ('Ana Paula Ferreira', 'José Carlos de Souza')");
    auto* t = abre<TfrmCadConselhoMembros>();
    QCoreApplication::processEvents();
    // The test depends on this member being the first row. If the order changed, the search count
    // below would fail for a misleading reason, so it stops here.
    ASSERT_EQ(t->dados().fieldByName("NOME").asString(), "Ana Paula Ferreira");
    ASSERT_EQ(listas.size(), 1u); // cancelled: the row stays as it was
    EXPECT_EQ(listas[0].nome, "frmLocConselho");
    EXPECT_EQ(t->dados().fieldByName("COD_CONSELHO").asInteger(), 77);
    // A cancelled search must not start an edit, or the operator would be asked to save or cancel
    // a change never made.
    EXPECT_EQ(t->dados().state(), DataSetState::Browse);
    EXPECT_TRUE(t->lblConselho->text().isEmpty());
    esperaEstado(t, false, "search cancelled");

    ASSERT_TRUE(t->dados().locate("NOME", "Marta Regina Alves"));
    QCoreApplication::processEvents();
    EXPECT_EQ(listas.size(), 1u); // a council that exists
    // Queued before the move, as the search opens when the events are processed two lines down.
    respostas.push_back(escolhe("CODIGO", 2));
    ASSERT_TRUE(t->dados().locate("NOME", QString::fromUtf8("José Carlos de Souza")));
    QCoreApplication::processEvents();
    ASSERT_EQ(listas.size(), 2u);
    EXPECT_EQ(t->dados().fieldByName("COD_CONSELHO").asInteger(), 2);
    // Writing the chosen council puts the row into edit, so the screen must go to the detail page
    // and switch its buttons, as if Alterar had been clicked.
    EXPECT_FALSE(naLista(t));
    esperaEstado(t, true, "council chosen");
    EXPECT_TRUE(t->lblConselho->text().startsWith("Tipo Conselho: "));
    t->BtnOk->click();
    // value(0) gives an empty string when no box was shown, so the check fails cleanly instead of
    // reading past the end of the list.
    EXPECT_EQ(textosDasCaixas().value(0), "Registro Gravado com Sucesso!!!");
    EXPECT_EQ(inteiro("SELECT COD_CONSELHO FROM TCEMT_CONSMEMBRO WHERE NOME = 'José Carlos de Souza'"), 2);
    QCoreApplication::processEvents();
    // The saved row now points at council 2, which exists, so looking it up again after the save
    // opens no third search.
    EXPECT_EQ(listas.size(), 2u);

    // The meetings screen does the same on opening.
    exec("UPDATE TCEMT_CONSREUNIAO SET COD_CONSELHO = 77 WHERE DATAREUNIAO = '2025-03-12'");
    respostas.push_back(escolhe("CODIGO", 1));
    auto* r = abre<TfrmCadConselhoReuniao>();
    QCoreApplication::processEvents();
    ASSERT_EQ(listas.size(), 3u);
    EXPECT_EQ(r->dados().fieldByName("COD_CONSELHO").asInteger(), 1);
    esperaEstado(r, true, "meeting's council chosen");
    r->BtnCancel->click();
    // The choice was only pending in the screen: after Cancelar the table still holds 77.
    EXPECT_EQ(inteiro("SELECT COD_CONSELHO FROM TCEMT_CONSREUNIAO WHERE DATAREUNIAO = '2025-03-12'"), 77);
}
