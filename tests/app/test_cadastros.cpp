// The portal registers (government team, secretariats, FAQ, glossary) and
// their shared machinery, on the demo data.
#include "SessaoDemoFixture.h"

#include "app/cadastros/Cadastro.h"
#include "app/cadastros/EquipeGoverno.h"
#include "app/cadastros/Glossario.h"
#include "app/cadastros/PerguntasFrequentes.h"
#include "app/shell/Principal.h"
#include "data/BaseDados.h"
#include "data/Dados_Log.h"
#include "toolkit/Dialogos.h"
#include "toolkit/OrvoDBGridConsulta.h"

#include "support/digitacao.h"
#include "support/janela_modal.h"
#include "support/leitura_marcada.h"
#include "support/primeira_pintura.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

using namespace orvo;

namespace {

// Types into an editor as the operator would, replacing what it holds.
void escreve(QWidget* editor, const QString& texto)
{
    // Select-all followed by typing replaces the old text in one go. Real key events are used so
    // that the editor sees the change as typed by a person, not as a value set by code.
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    // Typing an empty string sends no key and would leave the old text selected but intact, so
    // clearing needs its own Delete.
    if (texto.isEmpty()) {
        QTest::keyClick(editor, Qt::Key_Delete);
        return;
    }
    digitaTexto(editor, texto);
}

// Reads the text of a one-line edit or a memo. A widget of another class, or a null one, gives an
// empty string, so a failed comparison against "" may also mean that the wrong editor was passed.
QString conteudo(QWidget* editor)
{
    if (auto* e = qobject_cast<QLineEdit*>(editor))
        return e->text();
    if (auto* m = qobject_cast<QPlainTextEdit*>(editor))
        return m->toPlainText();
    return {};
}

// One row as the after-update handler saw it: what was done to it, and the value its key column
// had at that moment. For an insert this is the key the saved row really got, which the tests
// compare with the table.
struct Aplicada {
    UpdateKind tipo;
    QVariant chave;
};

} // namespace

// The fixture holds one screen at a time in tela. A test opens it with abre or mostra, drives its
// buttons and editors, and then checks four places: the list dataset, the table itself through
// inteiro and texto, the recorded message boxes in caixas, and the rows in aplicadas.
class CadastrosTest : public SessaoDemoFixture {
protected:
    void TearDown() override
    {
        // The screen works on datasets of the fixture's data module, so it has to go before the
        // base class tears down. Left to the destructor, it would be destroyed only after that
        // teardown.
        tela.reset();
        SessaoDemoFixture::TearDown();
    }

    // Builds a screen and hands it to mostra. The returned pointer is not an owner: it dangles as
    // soon as tela is reset or another screen is opened.
    template <class Tela> Tela* abre()
    {
        auto* t = new Tela;
        mostra(t);
        return t;
    }
    // Takes ownership of the screen. An earlier screen is destroyed here, after the new one was
    // constructed, so both exist for a moment; tests that switch the entity call tela.reset()
    // first to avoid that. Waiting for the window to be active matters because
    // QApplication::focusWidget() is checked in many tests and gives nothing useful without an
    // active window.
    void mostra(TFormCadastro* t)
    {
        tela.reset(t);
        t->show();
        QApplication::setActiveWindow(t);
        EXPECT_TRUE(QTest::qWaitForWindowActive(t));
    }
    // Needs an open screen; between tela.reset() and the next mostra there is nothing to refer to.
    TCadastro& c() { return tela->cadastro(); }
    void exec(const QString& sql, const std::vector<fbx::Value>& valores = {}) { d->Conexao.execSql(sql, valores); }
    // Returns the first column of the first row, so the query has to yield at least one row, as
    // COUNT and MAX do even on an empty table. A null becomes -1, which keeps it apart from a
    // stored 0.
    qlonglong inteiro(const QString& sql)
    {
        const fbx::Value v = d->Conexao.select(sql).rows.at(0).at(0);
        return v.isNull() ? -1 : v.toInt64();
    }
    QString texto(const QString& sql) { return textoDe(d->Conexao.select(sql).rows.at(0).at(0)); }

    // Each row the chain applies, as its audit entry sees it: the data
    // module's own after-update handler still runs.
    void registraAplicadas(Provider& p, const QString& chave)
    {
        // The old handler is copied before it is replaced, and the wrapper calls it after noting
        // the row. Call this once per provider in a test: a second call would wrap the wrapper and
        // record each row twice.
        auto original = p.afterUpdateRecord;
        // A failed ASSERT in a helper leaves just the helper, not the test, so the test would go
        // on with the handler unwrapped and aplicadas empty.
        ASSERT_TRUE(bool(original));
        p.afterUpdateRecord = [this, original, chave](DeltaRow& r) {
            aplicadas.push_back({r.kind(), r.currentValue(chave)});
            original(r);
        };
    }

    QStringList textosDasCaixas()
    {
        QStringList t;
        for (const auto& ch : caixas->chamadas())
            t << ch.texto;
        return t;
    }
    // Needs at least one recorded box, since back() on an empty container is undefined.
    const DialogosRoteirizados::Chamada& ultimaCaixa() { return caixas->chamadas().back(); }
    bool naLista() { return c().RzPageControl1->currentWidget() == c().tsLista; }
    // Confirmar and Cancelar against Inserir, Alterar and Excluir.
    void esperaGravando(bool gravando, const char* onde)
    {
        // The two groups are checked as exact opposites: while a row is being written Confirmar
        // and Cancelar are on and the other three off, and the reverse while browsing. The text in
        // onde tells which step of the test failed.
        EXPECT_EQ(tela->BtnOk->isEnabled(), gravando) << onde;
        EXPECT_EQ(tela->BtnCancel->isEnabled(), gravando) << onde;
        for (QToolButton* b : {tela->BtnIncluir, tela->BtnAlterar, tela->BtnExcluir})
            EXPECT_EQ(b->isEnabled(), !gravando) << onde << " " << b->objectName().toStdString();
    }
    // Walks the visual positions and maps each to its logical column, so the titles come out in
    // the order the header shows them, even if columns were moved. A hidden column would be listed
    // as well.
    QStringList titulosDaGrade()
    {
        QStringList t;
        auto* m = c().DBGrid1->model();
        auto* h = c().DBGrid1->horizontalHeader();
        for (int v = 0; v < m->columnCount(); ++v)
            t << m->headerData(h->logicalIndex(v), Qt::Horizontal).toString();
        return t;
    }

    // Holds the scripted answers and records each box. It is declared before tela, so it is also
    // destroyed after it.
    DialogosDeTeste caixas;
    std::unique_ptr<TFormCadastro> tela;
    // Filled through registraAplicadas, in the order the rows are applied. It grows over the whole
    // test, so a test that loops and counts per pass has to clear it itself.
    std::vector<Aplicada> aplicadas;
};

// ------------------------------------------------------------------ government team and secretariats

namespace {

// The twins, opened by their description.
struct Gemeo {
    // Labels the failing case in the trace.
    const char* nome;
    DescricaoOrgaos descricao;
    // A factory and not a screen, because each pass needs a fresh window that mostra can take
    // over.
    std::function<TFormCadastro*()> cria;
    // A pointer to member, so the table of twins can be built without a data module; the test
    // binds it to its own with d.get()->*g.provedor.
    Provider Tdm::*provedor;
};

std::vector<Gemeo> gemeos()
{
    return {{"equipe", TfrmEquipeGoverno::descricaoEquipe(), [] { return new TfrmEquipeGoverno; }, &Tdm::dspEquipe},
            {"secretarias", TfrmSecretaria::descricaoSecretarias(), [] { return new TfrmSecretaria; },
             &Tdm::dspSec}};
}

} // namespace

TEST_F(CadastrosTest, TeamListsTheEntitysOfficesInPortalOrderWithTheButtonRule)
{
    // The deputy gets 1 and the mayor 2, so the list must open with Vice-Prefeita. An order taken
    // from the rank of the offices would put them the other way round and fail below.
    exec("UPDATE TRANSP_EQUIPE_GOVERNO SET ORDEM = 1 WHERE DE_EQUIPE = 'Vice-Prefeita'");
    exec("UPDATE TRANSP_EQUIPE_GOVERNO SET ORDEM = 2 WHERE DE_EQUIPE = 'Prefeito Municipal'");
    abre<TfrmEquipeGoverno>();
    EXPECT_EQ(tela->objectName(), "frmEquipeGoverno");
    EXPECT_EQ(tela->titulo(), " Cadastro da Equipe de Governo :.");
    EXPECT_TRUE(tela->windowTitle().startsWith("Quorvane"));
    EXPECT_TRUE(naLista());
    ClientDataSet& lista = c().cdsLista;
    ASSERT_EQ(lista.recordCount(), 3); // the chamber's president belongs to entity 2
    // The column index is looked up once so that valueAt can read any row by number, without
    // moving the list's current row.
    const int descricao = lista.fieldByName("DE_EQUIPE").index();
    EXPECT_EQ(lista.valueAt(0, descricao).toString(), "Vice-Prefeita");
    EXPECT_EQ(lista.valueAt(1, descricao).toString(), "Prefeito Municipal");
    EXPECT_EQ(lista.valueAt(2, descricao).toString(), "Chefe de Gabinete");
    EXPECT_EQ(titulosDaGrade(), (QStringList{QString::fromUtf8("Código"), QString::fromUtf8("Descrição / Função / Cargo"),
                                             QString::fromUtf8("Nome / Responsável"), "Ordem"}));
    esperaGravando(false, "opened");
    // isVisibleTo asks whether the panel itself is hidden within the screen, whatever the state of
    // the window on the desktop.
    EXPECT_FALSE(tela->pnlBtnImprimir->isVisibleTo(tela.get()));
    EXPECT_FALSE(tela->pnlBtnLocalizar->isVisibleTo(tela.get()));
    EXPECT_EQ(c().btnCancelarCota->text(), "&Acima");
    EXPECT_EQ(c().RzBitBtn1->text(), "Abaixo");
    EXPECT_EQ(tela->findChild<QLabel*>("lblEMAIL")->text(), "Email para contato");
    EXPECT_EQ(tela->findChild<QLabel*>("lblSOBRE_EQUIPE")->text(), "Sobre");
    EXPECT_TRUE(caixas->chamadas().empty());

    // Another entity's list is its own.
    tela.reset();
    // The entity is switched while no screen is open, so the next screen reads its list under
    // entity 2 from the start. That entity has a single office, the chamber's president left out
    // of the first list.
    vEmpresa = "2";
    abre<TfrmEquipeGoverno>();
    ASSERT_EQ(c().cdsLista.recordCount(), 1);
    EXPECT_EQ(c().cdsLista.fieldByName("NOME").asString(), QString::fromUtf8("Márcia Regina Tavares"));
}

// Each register is on the screen and painted, with the buttons of browsing,
// before its list is read: it opens at once, and the rows fill it (read as
// before, within its show).
TEST_F(CadastrosTest, EachRegisterPaintsBeforeItsListIsRead)
{
    // Counts the paint events that reach the window it is installed on; those of child widgets do
    // not pass through it. Returning false lets the event go on, so the window is still painted.
    struct Pinturas : QObject {
        int n = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            n += e->type() == QEvent::Paint;
            return false;
        }
    };
    const std::vector<std::pair<const char*, std::function<TFormCadastro*()>>> telas = {
        {"government team", [] { return new TfrmEquipeGoverno; }},
        {"secretariats", [] { return new TfrmSecretaria; }},
        {"FAQ", [] { return new TfrmPerguntasFrequentes; }},
        {"glossary", [] { return new TfrmGlossario; }},
    };
    for (const auto& [nome, cria] : telas) {
        SCOPED_TRACE(nome);
        TFormCadastro* t = cria();
        Pinturas pinturas;
        t->installEventFilter(&pinturas);
        // Both start with values that fail the checks below. If the list were opened in the
        // constructor, before the hook is set, or not at all, -1 and true would remain and the
        // test would report it.
        int pinturasAntesDaLeitura = -1;
        bool confirmaAntesDaLeitura = true;
        // The hook runs just before the list opens and takes a snapshot of the paint count and of
        // Confirmar at that instant. It has to be set between construction and show, since the
        // opening happens during the show.
        t->cadastro().cdsLista.beforeOpen = [&](DataSet&) {
            pinturasAntesDaLeitura = pinturas.n;
            confirmaAntesDaLeitura = t->BtnOk->isEnabled();
        };
        mostra(t);
        EXPECT_GT(pinturasAntesDaLeitura, 0);
        EXPECT_FALSE(confirmaAntesDaLeitura); // painted with the buttons of browsing
        EXPECT_TRUE(c().cdsLista.active());
        // The hook on the list refers to locals of this pass, so the screen is destroyed before
        // they go out of scope.
        t->removeEventFilter(&pinturas);
        tela.reset();
    }
}

// A register's list is read while its window is shown and painted: the
// read begins before the first paint, the rows come after it, and the list
// is read once (see the contracts screen's twin test).
TEST_F(CadastrosTest, TheListIsReadOnceWhileTheScreenIsPainted)
{
    LeituraMarcada marcada(d->Conexao);
    auto* t = new TfrmEquipeGoverno;
    // The list's SQL is wrapped before the window is shown, because the read starts during the
    // show. From then on marcada can tell how many reads have begun, and the first paint lets them
    // go on with solta().
    t->cadastro().sqlLista.setSQL(LeituraMarcada::envolve(t->cadastro().sqlLista.sql()));
    // Starting values that fail: if the first paint never ran the callback, the read would count
    // as late and the list as already open.
    bool comecouAntes = false, listaNaPintura = true;
    PrimeiraPintura pintura(t, [&] {
        // The wait is bounded to 20 seconds, so a read that does not start fails an expectation
        // and does not hang the run. The loop sleeps in the thread that paints and handles no
        // events meanwhile, so a read can begin during the wait only on another thread.
        const QDeadlineTimer guarda(20000);
        while (!(comecouAntes = marcada.leituras() > 0) && !guarda.hasExpired())
            QThread::msleep(5);
        // Sampled before solta(), because once the read is released the rows may arrive at any
        // time and the answer would prove nothing.
        listaNaPintura = t->cadastro().cdsLista.active();
        marcada.solta();
    });
    mostra(t);
    EXPECT_TRUE(comecouAntes) << "the read began after the first paint";
    EXPECT_FALSE(listaNaPintura);
    ASSERT_TRUE(c().cdsLista.active());
    EXPECT_EQ(c().cdsLista.recordCount(), inteiro("SELECT COUNT(*) FROM TRANSP_EQUIPE_GOVERNO WHERE EMPRESA = 1"));
    // Guards the comparison above, which would also hold for 0 rows against 0.
    EXPECT_GT(c().cdsLista.recordCount(), 0);
    EXPECT_EQ(marcada.leituras(), 1);
}

// A new row can start as a copy of the current one (never its key, order,
// entity or about text) and is saved last in the order of the whole table,
// even when another entity holds the greatest order.
TEST_F(CadastrosTest, InsertOffersACopyAndPlacesTheRowLastInTheWholeTable)
{
    // The handlers are wrapped once per provider, outside the loop over the cases; wrapping them
    // again on each pass would record each insert several times.
    for (const Gemeo& g : gemeos())
        registraAplicadas(d.get()->*g.provedor, g.descricao.chave);
    for (const Gemeo& g : gemeos()) {
        for (const bool copia : {true, false}) {
            SCOPED_TRACE(std::string(g.nome) + (copia ? " copied" : " blank"));
            const DescricaoOrgaos& ds = g.descricao;
            // Gives entity 2 a row with order 40. If 40 is the greatest in the table, the row
            // saved later for entity 1 must get 41; an order counted within entity 1 alone would
            // give a smaller number. The maximum is read after this insert, so it takes the
            // foreign row into account.
            exec(QString("INSERT INTO %1 (%2, %3, NOME, ORDEM, EMPRESA, DB) VALUES (NEXT VALUE FOR %4, "
                         "'Outra entidade', 'Fulano', 40, 2, 1)")
                     .arg(ds.tabela, ds.chave, ds.descricao,
                          ds.tabela == "TRANSP_SECRETARIAS" ? "GEN_TRANSP_SECRETARIAS" : "GEN_TRANSP_EQUIPE_GOVERNO"));
            const qlonglong maiorOrdem = inteiro("SELECT MAX(ORDEM) FROM " + ds.tabela);
            const qlonglong maiorChave = inteiro("SELECT MAX(" + ds.chave + ") FROM " + ds.tabela);
            caixas->limpar();
            aplicadas.clear();
            mostra(g.cria());
            ClientDataSet& lista = c().cdsLista;
            ClientDataSet& det = *c().detalhe();
            ASSERT_GE(lista.recordCount(), 2);
            // Row numbers count from 1. The second row is chosen so that a copy made from the
            // first one would show up as different values.
            lista.setRecNo(2);
            const QVariant sobreAtual = lista.fieldByName(ds.sobre).value();

            // The answer is scripted before the click because the box opens and is answered inside
            // it.
            caixas->responder(copia ? mbYes : mbNo);
            tela->BtnIncluir->click();
            ASSERT_EQ(caixas->chamadas().size(), 1u);
            const auto& pergunta = caixas->chamadas()[0];
            EXPECT_EQ(pergunta.texto, "Deseja copiar os dados do registro atual?");
            EXPECT_EQ(pergunta.titulo, QString::fromUtf8("Atenção"));
            EXPECT_EQ(pergunta.tipoMensagem, mtConfirmation);
            EXPECT_EQ(pergunta.botoes, TMsgDlgButtons(mbYes) | mbNo);
            EXPECT_EQ(c().RzPageControl1->currentWidget(), c().tsDetalhe);
            EXPECT_EQ(QApplication::focusWidget(), c().editor(ds.descricao));
            esperaGravando(true, "inserting");
            ASSERT_EQ(det.state(), DataSetState::Insert);
            // The list of copied columns comes from the screen's own description. Pinning its size
            // makes a column added to or dropped from it a deliberate change here too.
            const QStringList copiadas = TFormOrgaos::colunasCopiadas(ds);
            EXPECT_EQ(copiadas.size(), 13);
            // The list still stands on the row that was current at the click, so it serves as the
            // source to compare with. Without a copy each of these fields must hold an invalid
            // QVariant, not an empty string or a zero.
            for (const QString& campo : copiadas)
                EXPECT_EQ(det.fieldByName(campo).value(), copia ? lista.fieldByName(campo).value() : QVariant())
                    << campo.toStdString();
            // Key and order still read 0 while the row is being typed. The final values are
            // checked in the table after Confirmar, so code that needs the key cannot rely on it
            // before the save.
            EXPECT_EQ(det.fieldByName(ds.chave).asInteger(), 0);
            EXPECT_EQ(det.fieldByName("ORDEM").asInteger(), 0);
            EXPECT_EQ(det.fieldByName("EMPRESA").asInteger(), 1);
            EXPECT_TRUE(det.fieldByName(ds.sobre).isNull());
            // Makes the check above meaningful: the source row does have an about text, so its
            // absence in the new row shows that it was left out on purpose.
            EXPECT_FALSE(sobreAtual.isNull());
            EXPECT_TRUE(qobject_cast<QLineEdit*>(c().editor(ds.chave))->isReadOnly());

            escreve(c().editor(ds.descricao), QString::fromUtf8("Ouvidoria Geral"));
            // The apostrophe and the accent check that the name reaches the table as a value;
            // pasted into a statement as it is, the apostrophe would end the string early.
            escreve(c().editor("NOME"), QString::fromUtf8("Joana D'Ávila"));
            tela->BtnOk->click();
            EXPECT_EQ(ultimaCaixa().texto, "Registro Salvo com Sucesso!");
            EXPECT_EQ(ultimaCaixa().titulo, QString::fromUtf8("Atenção"));
            EXPECT_EQ(ultimaCaixa().tipoMensagem, mtInformation);
            EXPECT_TRUE(naLista());
            esperaGravando(false, "saved");
            EXPECT_FALSE(d->Conexao.inTransaction());

            const QString onde = " FROM " + ds.tabela + " WHERE " + ds.descricao + " = 'Ouvidoria Geral'";
            const qlonglong chave = inteiro("SELECT " + ds.chave + onde);
            // A key above the former maximum shows that the row got a new one and not that of the
            // copied row.
            EXPECT_GT(chave, maiorChave);
            EXPECT_EQ(inteiro("SELECT ORDEM" + onde), maiorOrdem + 1);
            EXPECT_EQ(inteiro("SELECT EMPRESA" + onde), 1);
            EXPECT_EQ(texto("SELECT NOME" + onde), QString::fromUtf8("Joana D'Ávila"));
            EXPECT_EQ(texto("SELECT BAIRRO" + onde), copia ? lista.fieldByName("BAIRRO").asString() : QString());
            ASSERT_EQ(aplicadas.size(), 1u);
            EXPECT_EQ(aplicadas[0].tipo, UpdateKind::Insert);
            // The key recorded by the handler equals the one in the table, so the audit can point
            // at the row even for an insert whose key was 0 in the editor.
            EXPECT_EQ(aplicadas[0].chave.toLongLong(), chave);
            // The list was read again and shows the new row.
            EXPECT_EQ(lista.fieldByName(ds.chave).asLargeInt(), chave);
            EXPECT_EQ(lista.fieldByName("ORDEM").asLargeInt(), maiorOrdem + 1);
            // The next pass saves a row with the same description, and the queries above find it
            // by that text, so this one has to go first. It also brings the greatest order down
            // again.
            exec("DELETE" + onde);
        }
    }
}

TEST_F(CadastrosTest, InsertIntoAnEmptyListAsksNothing)
{
    // No secretariat belongs to entity 9, so there is no current row to copy and the question has
    // no sense.
    vEmpresa = "9";
    abre<TfrmSecretaria>();
    EXPECT_TRUE(c().cdsLista.isEmpty());
    tela->BtnIncluir->click();
    EXPECT_TRUE(caixas->chamadas().empty());
    ClientDataSet& det = *c().detalhe();
    ASSERT_EQ(det.state(), DataSetState::Insert);
    EXPECT_TRUE(det.fieldByName("NOME").isNull());
    EXPECT_EQ(det.fieldByName("EMPRESA").asInteger(), 9);
    // Alterar, Excluir, Acima and Abaixo have nothing to work on.
    tela->BtnCancel->click();
    // The list names the common base class, so the buttons need not be of one class. Each click
    // must do nothing at all: no box, no change of page, no failure for want of a current row.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{tela->BtnAlterar, tela->BtnExcluir,
                                                                      c().btnCancelarCota, c().RzBitBtn1})
        b->click();
    EXPECT_TRUE(caixas->chamadas().empty());
    EXPECT_TRUE(naLista());
}

TEST_F(CadastrosTest, EditCancelAndConfirmGoThroughTheChain)
{
    abre<TfrmEquipeGoverno>();
    registraAplicadas(d->dspEquipe, "ID_EQUIPE");
    ClientDataSet& lista = c().cdsLista;
    ClientDataSet& det = *c().detalhe();
    lista.setRecNo(2);
    const qlonglong chave = lista.fieldByName("ID_EQUIPE").asLargeInt();
    const QString onde = QString(" FROM TRANSP_EQUIPE_GOVERNO WHERE ID_EQUIPE = %1").arg(chave);
    // The editors live as long as the screen, so this pointer stays good through the three edits
    // below, including the rereads of the list.
    QWidget* nome = c().editor("NOME");

    // Cancelar (or Esc) drops the edit.
    tela->BtnAlterar->click();
    EXPECT_EQ(det.state(), DataSetState::Edit);
    EXPECT_EQ(c().RzPageControl1->currentWidget(), c().tsDetalhe);
    EXPECT_EQ(QApplication::focusWidget(), c().editor("DE_EQUIPE"));
    EXPECT_EQ(conteudo(c().editor("ID_EQUIPE")), QString::number(chave));
    EXPECT_EQ(conteudo(nome), QString::fromUtf8("Luíza Helena Prado"));
    esperaGravando(true, "editing");
    escreve(nome, "Outra Pessoa");
    QTest::keyClick(nome, Qt::Key_Escape); // Cancelar, as the cancel button
    EXPECT_TRUE(naLista());
    esperaGravando(false, "cancelled");
    EXPECT_EQ(texto("SELECT NOME" + onde), QString::fromUtf8("Luíza Helena Prado"));
    EXPECT_TRUE(caixas->chamadas().empty());

    // Confirmar with nothing changed still reports the save and reads the list again.
    tela->BtnAlterar->click();
    tela->BtnOk->click();
    EXPECT_EQ(textosDasCaixas(), QStringList{"Registro Salvo com Sucesso!"});
    // The save is reported although no row went through the provider: an edit without changes
    // makes no update and no audit entry.
    EXPECT_TRUE(aplicadas.empty());
    EXPECT_TRUE(naLista());
    // The list was read again, yet it stands on the edited row and not on the first one.
    EXPECT_EQ(lista.fieldByName("ID_EQUIPE").asLargeInt(), chave);

    // A change is applied, committed and reaches the audit.
    tela->BtnAlterar->click();
    escreve(nome, "Luiza Prado Campos");
    escreve(c().editor("FONE2"), "(15) 3344-9002");
    tela->BtnOk->click();
    EXPECT_EQ(texto("SELECT NOME" + onde), "Luiza Prado Campos");
    EXPECT_EQ(texto("SELECT FONE2" + onde), "(15) 3344-9002");
    // Two fields were changed but they belong to one row, so the provider applies one update.
    ASSERT_EQ(aplicadas.size(), 1u);
    EXPECT_EQ(aplicadas[0].tipo, UpdateKind::Modify);
    EXPECT_EQ(aplicadas[0].chave.toLongLong(), chave);
    EXPECT_EQ(lista.fieldByName("NOME").asString(), "Luiza Prado Campos");
    EXPECT_FALSE(d->Conexao.inTransaction());
}

// The detail's chain belongs to the data module and outlives the screen: an
// edit left open when the window closes must not greet the next screen.
TEST_F(CadastrosTest, ClosingTheScreenDropsAnUnfinishedEdit)
{
    abre<TfrmEquipeGoverno>();
    const qlonglong chave = c().cdsLista.fieldByName("ID_EQUIPE").asLargeInt();
    tela->BtnAlterar->click();
    escreve(c().editor("NOME"), "Deixado pela metade");
    // Closes the window without destroying it. The checks that follow look at the data module's
    // dataset directly, since that is what the next screen would inherit.
    tela->reject();
    EXPECT_FALSE(d->cdsEquipe.state() == DataSetState::Edit);
    EXPECT_EQ(d->cdsEquipe.changeCount(), 0);
    EXPECT_FALSE(d->Conexao.inTransaction());
    abre<TfrmEquipeGoverno>();
    esperaGravando(false, "opened again");
    EXPECT_NE(texto(QString("SELECT NOME FROM TRANSP_EQUIPE_GOVERNO WHERE ID_EQUIPE = %1").arg(chave)),
              "Deixado pela metade");
}

// A row the database refuses is explained, and the detail keeps it for a
// correction or for Cancelar.
TEST_F(CadastrosTest, ARefusedChangeStaysOnTheDetailPage)
{
    exec("CREATE EXCEPTION E_NOME_RECUSADO 'Nome recusado'");
    // The trigger refuses exactly one name, so the correction to another name passes the same
    // trigger and can be saved.
    exec("CREATE TRIGGER T_NOME_RECUSADO FOR TRANSP_EQUIPE_GOVERNO BEFORE UPDATE AS BEGIN "
         "IF (NEW.NOME = 'Recusado') THEN EXCEPTION E_NOME_RECUSADO; END");
    abre<TfrmEquipeGoverno>();
    ClientDataSet& det = *c().detalhe();
    const qlonglong chave = c().cdsLista.fieldByName("ID_EQUIPE").asLargeInt();
    const QString onde = QString(" FROM TRANSP_EQUIPE_GOVERNO WHERE ID_EQUIPE = %1").arg(chave);

    // The order of the two passes matters: the first one stores "Aceito", and the second expects
    // to find that name untouched after Cancelar.
    for (const bool corrige : {true, false}) {
        SCOPED_TRACE(corrige ? "corrected" : "cancelled");
        caixas->limpar();
        messages.clear();
        tela->BtnAlterar->click();
        escreve(c().editor("NOME"), "Recusado");
        tela->BtnOk->click();
        ASSERT_EQ(caixas->chamadas().size(), 1u);
        // The same failure is seen twice, once as the translator's message and once as the box
        // shown to the operator. Both records are cleared at the start of the pass so that each
        // count stands for this save alone.
        ASSERT_EQ(messages.size(), 1u); // the translator's explanation
        EXPECT_TRUE(messages[0].texto.startsWith("Ocorreram Problemas..."));
        EXPECT_EQ(ultimaCaixa().titulo, "Erro");
        EXPECT_EQ(ultimaCaixa().tipoMensagem, mtError);
        EXPECT_TRUE(ultimaCaixa().texto.contains("Nome recusado"));
        EXPECT_EQ(c().RzPageControl1->currentWidget(), c().tsDetalhe);
        // The refused row is still pending in the dataset while the transaction is already closed.
        // That is what lets the operator correct it or drop it without losing the other fields or
        // holding locks.
        EXPECT_EQ(det.changeCount(), 1);
        esperaGravando(true, "refused");
        EXPECT_FALSE(d->Conexao.inTransaction());
        if (corrige) {
            // Typed straight into the editor, without Alterar, because the refused save left the
            // screen in editing mode.
            escreve(c().editor("NOME"), "Aceito");
            tela->BtnOk->click();
            EXPECT_EQ(ultimaCaixa().texto, "Registro Salvo com Sucesso!");
            EXPECT_EQ(texto("SELECT NOME" + onde), "Aceito");
        } else {
            tela->BtnCancel->click();
            // Cancelar has to drop the pending change as well as leave the page; otherwise the
            // next save would send the refused name again.
            EXPECT_EQ(det.changeCount(), 0);
            EXPECT_EQ(texto("SELECT NOME" + onde), "Aceito");
        }
        EXPECT_TRUE(naLista());
        esperaGravando(false, "after");
    }
}

TEST_F(CadastrosTest, DeleteAsksWithNoAsTheDefault)
{
    abre<TfrmSecretaria>();
    registraAplicadas(d->dspSec, "ID_SECRETARIA");
    ClientDataSet& lista = c().cdsLista;
    lista.setRecNo(3);
    const qlonglong chave = lista.fieldByName("ID_SECRETARIA").asLargeInt();
    const QString conta = QString("SELECT COUNT(*) FROM TRANSP_SECRETARIAS WHERE ID_SECRETARIA = %1").arg(chave);

    QWidget* paginaDuranteAPergunta = nullptr;
    // Runs while a box is on the screen. Only the first page seen is kept, because the report
    // after the confirmed deletion calls it again.
    caixas->aoMostrar = [&](const DialogosRoteirizados::Chamada&) {
        if (!paginaDuranteAPergunta)
            paginaDuranteAPergunta = c().RzPageControl1->currentWidget();
    };
    caixas->responder(mbNo);
    tela->BtnExcluir->click();
    ASSERT_EQ(caixas->chamadas().size(), 1u);
    EXPECT_EQ(caixas->chamadas()[0].texto, "Deseja realmente excluir o registro?");
    EXPECT_EQ(caixas->chamadas()[0].titulo, QString::fromUtf8("Atenção"));
    EXPECT_EQ(caixas->chamadas()[0].tipoMensagem, mtConfirmation);
    EXPECT_EQ(caixas->chamadas()[0].botoes, TMsgDlgButtons(mbYes) | mbNo);
    // With No as the default, a stray Enter does not delete the row.
    EXPECT_EQ(caixas->chamadas()[0].padrao, mbNo);
    // The operator is shown the row's details while being asked. After No the screen goes back to
    // the list and closes the detail dataset, which the next lines check.
    EXPECT_EQ(paginaDuranteAPergunta, c().tsDetalhe);
    EXPECT_TRUE(naLista());
    EXPECT_FALSE(c().detalhe()->active());
    EXPECT_EQ(inteiro(conta), 1);
    EXPECT_TRUE(aplicadas.empty());

    caixas->responder(mbYes);
    tela->BtnExcluir->click();
    EXPECT_EQ(ultimaCaixa().texto, "Registro Salvo com Sucesso!");
    EXPECT_EQ(inteiro(conta), 0);
    ASSERT_EQ(aplicadas.size(), 1u);
    EXPECT_EQ(aplicadas[0].tipo, UpdateKind::Delete);
    EXPECT_EQ(aplicadas[0].chave.toLongLong(), chave);
    // Four secretariats less the deleted one; the list was read again after the deletion.
    EXPECT_EQ(lista.recordCount(), 3);
    EXPECT_FALSE(lista.locate("ID_SECRETARIA", chave));
    EXPECT_TRUE(naLista());
    EXPECT_FALSE(c().detalhe()->active());
    esperaGravando(false, "deleted");
}

// Acima and Abaixo exchange the two rows' ORDEM straight in the table,
// without an audit entry, and keep the moved row selected.
TEST_F(CadastrosTest, AcimaAndAbaixoSwapTheOrderAndKeepTheMovedRowSelected)
{
    abre<TfrmSecretaria>();
    registraAplicadas(d->dspSec, "ID_SECRETARIA");
    ClientDataSet& lista = c().cdsLista;
    ASSERT_EQ(lista.recordCount(), 4);
    // Shortens each description to its last word, so one ending in "Saúde" becomes "Saúde", and
    // joins them in list order. It reads by row number and so leaves the current row alone, which
    // the checks of recNo() depend on.
    auto ordens = [&] {
        QStringList t;
        for (int i = 0; i < lista.recordCount(); ++i)
            t << lista.valueAt(i, lista.fieldByName("DE_SECRETARIA").index()).toString().section(' ', -1);
        return t.join(",");
    };
    // Asks the table and not the list, to show that the swap was really stored.
    auto ordemNoBanco = [&](qlonglong chave) {
        return inteiro(QString("SELECT ORDEM FROM TRANSP_SECRETARIAS WHERE ID_SECRETARIA = %1").arg(chave));
    };
    const QString inicio = ordens();
    EXPECT_EQ(inicio, QString::fromUtf8("Administração,Cultura,Saúde,Social"));

    lista.first();
    const qlonglong primeiro = lista.fieldByName("ID_SECRETARIA").asLargeInt();
    c().btnCancelarCota->click(); // already at the start
    lista.last();
    c().RzBitBtn1->click();       // already at the end
    EXPECT_EQ(ordens(), inicio);

    // The first row has order 1 and the second 2. After Abaixo the moved row holds 2 and stands
    // second: recNo() counts from 1 and gives 2, while the grid's row index counts from 0 and
    // gives 1.
    lista.first();
    c().RzBitBtn1->click();
    EXPECT_EQ(ordens(), QString::fromUtf8("Cultura,Administração,Saúde,Social"));
    EXPECT_EQ(lista.recNo(), 2);
    EXPECT_EQ(lista.fieldByName("ID_SECRETARIA").asLargeInt(), primeiro);
    EXPECT_EQ(ordemNoBanco(primeiro), 2);
    EXPECT_EQ(c().DBGrid1->currentIndex().row(), 1);
    // One more step down and two up: Administração goes from place 2 to 3, then to 2 and 1, so
    // both the sequence and the stored order end as they began. This works only if each click
    // leaves the moved row selected.
    c().RzBitBtn1->click();
    c().btnCancelarCota->click();
    c().btnCancelarCota->click();
    EXPECT_EQ(ordens(), inicio);
    EXPECT_EQ(lista.recNo(), 1);
    EXPECT_EQ(ordemNoBanco(primeiro), 1);
    EXPECT_TRUE(aplicadas.empty());
    EXPECT_FALSE(d->Conexao.inTransaction());
    EXPECT_TRUE(caixas->chamadas().empty());

    // Equal orders exchange equal values; a single row moves nowhere.
    exec("UPDATE TRANSP_SECRETARIAS SET ORDEM = 7");
    // The orders were changed behind the list's back, so it has to be read again before the swap.
    // Exchanging 7 with 7 changes nothing, and the expected sequence is the one from the start.
    c().AbreLista();
    c().RzBitBtn1->click();
    EXPECT_EQ(ordens(), inicio);
    tela.reset();
    vEmpresa = "2";
    abre<TfrmEquipeGoverno>();
    ASSERT_EQ(c().cdsLista.recordCount(), 1);
    // With one row there is no neighbour on either side, so both buttons leave its order at 3.
    c().btnCancelarCota->click();
    c().RzBitBtn1->click();
    EXPECT_EQ(inteiro("SELECT ORDEM FROM TRANSP_EQUIPE_GOVERNO WHERE EMPRESA = 2"), 3);
}

// A swap whose second update fails leaves both rows as they were, at once
// and after a later Confirmar.
TEST_F(CadastrosTest, ARefusedSwapIsRolledBackAndNeverCommittedLater)
{
    abre<TfrmSecretaria>();
    ClientDataSet& lista = c().cdsLista;
    // The second key is read first, then the list returns to the first row, which is the one
    // MoveAbaixo has to start from.
    lista.setRecNo(2);
    const qlonglong segundo = lista.fieldByName("ID_SECRETARIA").asLargeInt();
    lista.first();
    const qlonglong primeiro = lista.fieldByName("ID_SECRETARIA").asLargeInt();
    exec("CREATE EXCEPTION E_ORDEM_RECUSADA 'Ordem recusada'");
    // The trigger fires for the second row alone, and only when its ORDEM changes. The update of
    // the first row succeeds, so there is half a swap to undo.
    exec(QString("CREATE TRIGGER T_ORDEM_RECUSADA FOR TRANSP_SECRETARIAS BEFORE UPDATE AS BEGIN "
                 "IF (NEW.ID_SECRETARIA = %1 AND NEW.ORDEM <> OLD.ORDEM) THEN EXCEPTION E_ORDEM_RECUSADA; END")
             .arg(segundo));
    auto ordem = [&](qlonglong chave) {
        return inteiro(QString("SELECT ORDEM FROM TRANSP_SECRETARIAS WHERE ID_SECRETARIA = %1").arg(chave));
    };

    // Called directly, the method lets the exception out to the caller. By then it must have
    // rolled back: no transaction is open, the orders are 1 and 2 again, and the list still stands
    // on the first row.
    EXPECT_ANY_THROW(c().MoveAbaixo()); // for the application's handler
    EXPECT_FALSE(d->Conexao.inTransaction());
    EXPECT_EQ(ordem(primeiro), 1);
    EXPECT_EQ(ordem(segundo), 2);
    EXPECT_EQ(lista.fieldByName("ID_SECRETARIA").asLargeInt(), primeiro);
    // The button hands it to the handler, which explains it in a box.
    caixas->limpar();
    // A simulated mouse click travels through Qt's event delivery, so here the exception ends in
    // the application's handler and not in the test.
    QTest::mouseClick(c().RzBitBtn1, Qt::LeftButton);
    ASSERT_EQ(caixas->chamadas().size(), 1u);
    EXPECT_EQ(caixas->chamadas()[0].titulo, "Erro");
    EXPECT_TRUE(caixas->chamadas()[0].texto.contains("Ordem recusada")) << caixas->chamadas()[0].texto.toStdString();
    EXPECT_FALSE(d->Conexao.inTransaction());
    EXPECT_EQ(ordem(primeiro), 1);

    // The next save commits only its own change.
    lista.last();
    // Edits the last row, which the trigger does not concern. If the first half of the failed swap
    // were still waiting in an open transaction, this save would commit it and the first row would
    // turn up with order 2.
    tela->BtnAlterar->click();
    escreve(c().editor("NOME"), "Nova Secretaria");
    tela->BtnOk->click();
    EXPECT_EQ(ultimaCaixa().texto, "Registro Salvo com Sucesso!");
    EXPECT_EQ(ordem(primeiro), 1);
    EXPECT_EQ(ordem(segundo), 2);
}

// With the audit store in place each applied insert, change and delete of
// every register leaves its entry under its table; the order swap leaves none.
TEST_F(CadastrosTest, EveryAppliedChangeIsAuditedAndTheSwapIsNot)
{
    // Stays alive until the end of the test, since the entries counted below depend on it.
    TdmLog auditoria;
    auto entradas = [&] { return inteiro("SELECT COUNT(*) FROM LOG_DB"); };
    // Takes the entry with the highest ID. The list holds action, table, user and log text in that
    // order, which the indexes 0 to 3 below rely on.
    auto ultima = [&] {
        const ResultSet r =
            d->Conexao.select("SELECT FIRST 1 ACAO, TABELA, USUARIO, LOG FROM LOG_DB ORDER BY ID DESC");
        return QStringList{r.text(0, "ACAO"), r.text(0, "TABELA"), r.text(0, "USUARIO"), r.text(0, "LOG")};
    };
    struct {
        std::function<TFormCadastro*()> cria;
        const char* tabela;
        const char* campo; // typed on insert
    } telas[] = {{[] { return new TfrmEquipeGoverno; }, "TRANSP_EQUIPE_GOVERNO", "DE_EQUIPE"},
                 {[] { return new TfrmSecretaria; }, "TRANSP_SECRETARIAS", "DE_SECRETARIA"},
                 {[] { return new TfrmPerguntasFrequentes; }, "TRANSP_PERGUNTAS_FREQUENTES", "PERGUNTA"},
                 {[] { return new TfrmGlossario; }, "TRANSP_GLOSSARIO", "TERMO"}};
    for (const auto& t : telas) {
        SCOPED_TRACE(t.tabela);
        mostra(t.cria());
        const qlonglong antes = entradas();
        // The Abaixo button exists on the twins alone, so the pointer being set tells them from
        // the FAQ and the glossary, whose insert asks nothing.
        if (c().RzBitBtn1)
            caixas->responder(mbNo); // the twins ask whether to copy
        tela->BtnIncluir->click();
        escreve(c().editor(t.campo), "Registro auditado");
        tela->BtnOk->click();
        // Stops the test if no entry was added, because ultima() would then return that of an
        // earlier change and mislead the checks below.
        ASSERT_EQ(entradas(), antes + 1);
        QStringList e = ultima();
        EXPECT_EQ(e[0], "INCLUIU");
        EXPECT_EQ(e[1], t.tabela);
        EXPECT_EQ(e[2], "Maria das Dores");
        EXPECT_TRUE(e[3].contains(QString(t.campo) + "=Registro auditado")) << e[3].toStdString();

        tela->BtnAlterar->click();
        escreve(c().editor(t.campo), "Registro revisto");
        tela->BtnOk->click();
        e = ultima();
        EXPECT_EQ(e[0], "ALTEROU");
        // A change is logged as the field name with its old and new value, whereas an insert logs
        // the field with its value alone.
        EXPECT_TRUE(e[3].contains(QString(t.campo) + " -> Old=Registro auditado -> New=Registro revisto"))
            << e[3].toStdString();

        // The count must stay at two, one for the insert and one for the change. The swap leaves
        // another row selected, so the list is brought back to the test's own row; the deletion
        // below acts on the current one.
        if (c().RzBitBtn1) {
            c().cdsLista.first();
            c().RzBitBtn1->click();
            EXPECT_EQ(entradas(), antes + 2);
            ASSERT_TRUE(c().cdsLista.locate(t.campo, "Registro revisto"));
        }
        caixas->responder(mbYes);
        tela->BtnExcluir->click();
        ASSERT_EQ(entradas(), antes + 3);
        e = ultima();
        EXPECT_EQ(e[0], "EXCLUIU");
        EXPECT_EQ(e[1], t.tabela);
    }
}

// ------------------------------------------------------------------ FAQ

TEST_F(CadastrosTest, FaqListsTheEntitysEntriesWithTheAnswerCutToItsBeginning)
{
    QString longa;
    // The text is built past 3000 characters and cut to exactly 3000, well over the 2048 the list
    // shows. Its accented letters take two bytes each in UTF-8, so a cut made by bytes would come
    // out shorter than one made by characters.
    while (longa.size() < 3000)
        longa += QString::fromUtf8("Informação pública, ");
    longa.truncate(3000);
    exec("INSERT INTO TRANSP_PERGUNTAS_FREQUENTES (ID_PERGUNTAS_FREQ, EMPRESA, PERGUNTA, RESPOSTA, MOSTRAR, DB) "
         "VALUES (NEXT VALUE FOR GEN_TRANSP_PERGUNTAS_FREQUENTES, 1, 'Resposta longa?', ?, 'S', 1)",
         {fbx::Value(longa.toStdString())});
    abre<TfrmPerguntasFrequentes>();
    EXPECT_EQ(tela->titulo(), "  Cadastros de Perguntas Frequentes :.");
    ClientDataSet& lista = c().cdsLista;
    EXPECT_EQ(lista.recordCount(), inteiro("SELECT COUNT(*) FROM TRANSP_PERGUNTAS_FREQUENTES WHERE EMPRESA = 1"));
    // Shows that other entities have entries too, so the equality above really tests the filter by
    // entity.
    EXPECT_LT(lista.recordCount(), inteiro("SELECT COUNT(*) FROM TRANSP_PERGUNTAS_FREQUENTES"));
    EXPECT_EQ(titulosDaGrade(), (QStringList{"Pergunta", "Resposta", "Mostrar"}));
    EXPECT_FALSE(tela->pnlBtnImprimir->isVisibleTo(tela.get()));
    EXPECT_FALSE(tela->pnlBtnLocalizar->isVisibleTo(tela.get()));
    ASSERT_TRUE(lista.locate("PERGUNTA", "Resposta longa?"));
    EXPECT_EQ(lista.fieldByName("RESPOSTA").asString(), longa.left(2048));

    tela->BtnAlterar->click();
    // The list holds the shortened answer, but the editor must get all 3000 characters. Editing
    // the shortened one would lose the rest on saving.
    EXPECT_EQ(conteudo(c().editor("RESPOSTA")), longa);
    EXPECT_EQ(QApplication::focusWidget(), c().editor("PERGUNTA"));
    EXPECT_TRUE(qobject_cast<QCheckBox*>(c().editor("MOSTRAR"))->isChecked());
    EXPECT_EQ(tela->findChild<QLabel*>("lblObs")->text(),
              QString::fromUtf8("Obs.: Este campo aceita formatação html, para pular linha substitua o enter "
                                "escrevendo <br>"));
    tela->BtnCancel->click();
    EXPECT_TRUE(caixas->chamadas().empty());
}

// A new entry is shown on the portal unless the operator clears the box;
// Enter in the answer moves on instead of breaking the line.
TEST_F(CadastrosTest, FaqInsertStartsShownAndEnterLeavesTheAnswer)
{
    abre<TfrmPerguntasFrequentes>();
    registraAplicadas(d->dspPergFr, "ID_PERGUNTAS_FREQ");
    // The two cases differ in whether the box is cleared: left alone it stores "S", clicked once
    // it stores "N".
    struct {
        const char* pergunta;
        bool desmarca;
        const char* mostrar;
    } casos[] = {{"Quem responde?", false, "S"}, {"Fica oculta?", true, "N"}};
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.pergunta);
        caixas->limpar();
        tela->BtnIncluir->click();
        EXPECT_TRUE(caixas->chamadas().empty()); // no copy question here
        EXPECT_EQ(QApplication::focusWidget(), c().editor("PERGUNTA"));
        auto* mostrar = qobject_cast<QCheckBox*>(c().editor("MOSTRAR"));
        // Checked right after Incluir and before any click, so the value comes from the insert
        // itself.
        EXPECT_TRUE(mostrar->isChecked());
        escreve(c().editor("PERGUNTA"), caso.pergunta);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ASSERT_EQ(QApplication::focusWidget(), c().editor("RESPOSTA"));
        escreve(c().editor("RESPOSTA"), "A <b>Ouvidoria</b>.");
        // Enter goes to the check box and the answer keeps its text without a line break; the next
        // lines check both. Up then leads back to the answer, against the order of entry.
        QTest::keyClick(c().editor("RESPOSTA"), Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), mostrar);
        EXPECT_EQ(conteudo(c().editor("RESPOSTA")), "A <b>Ouvidoria</b>.");
        QTest::keyClick(mostrar, Qt::Key_Up);
        EXPECT_EQ(QApplication::focusWidget(), c().editor("RESPOSTA"));
        // The click toggles the box, which is checked at this point, so a single one clears it.
        if (caso.desmarca)
            mostrar->click();
        tela->BtnOk->click();
        EXPECT_EQ(ultimaCaixa().texto, "Registro Salvo com Sucesso!");
        const QString onde = QString(" FROM TRANSP_PERGUNTAS_FREQUENTES WHERE PERGUNTA = '%1'").arg(caso.pergunta);
        EXPECT_EQ(texto("SELECT MOSTRAR" + onde), caso.mostrar);
        EXPECT_EQ(texto("SELECT RESPOSTA" + onde), "A <b>Ouvidoria</b>.");
        EXPECT_EQ(inteiro("SELECT EMPRESA" + onde), 1);
        EXPECT_GT(inteiro("SELECT ID_PERGUNTAS_FREQ" + onde), 0);
        // After the save the list stands on the new entry.
        EXPECT_EQ(c().cdsLista.fieldByName("PERGUNTA").asString(), caso.pergunta);
    }
    ASSERT_EQ(aplicadas.size(), 2u);
    EXPECT_EQ(aplicadas[0].tipo, UpdateKind::Insert);
}

// ------------------------------------------------------------------ glossary

TEST_F(CadastrosTest, GlossaryRefusesToChangeOrDeleteFixedTerms)
{
    // These three rows have a mark that is null, blank or a small "n". All must be treated as
    // fixed: just a capital "N", as the screen itself stores for new terms, leaves a term open to
    // change.
    exec("INSERT INTO TRANSP_GLOSSARIO (ID_GLOSSARIO, TERMO, TERMOFIXO, DB) VALUES (NEXT VALUE FOR GEN_ID_GLOSSARIO, "
         "'Sem marca', NULL, 1)");
    exec("INSERT INTO TRANSP_GLOSSARIO (ID_GLOSSARIO, TERMO, TERMOFIXO, DB) VALUES (NEXT VALUE FOR GEN_ID_GLOSSARIO, "
         "'Marca em branco', ' ', 1)");
    exec("INSERT INTO TRANSP_GLOSSARIO (ID_GLOSSARIO, TERMO, TERMOFIXO, DB) VALUES (NEXT VALUE FOR GEN_ID_GLOSSARIO, "
         "'Marca minúscula', 'n', 1)");
    abre<TfrmGlossario>();
    EXPECT_EQ(tela->titulo(), "Menu Glossario");
    ClientDataSet& lista = c().cdsLista;
    EXPECT_EQ(lista.recordCount(), inteiro("SELECT COUNT(*) FROM TRANSP_GLOSSARIO"));
    EXPECT_EQ(titulosDaGrade(), (QStringList{"Termo", QString::fromUtf8("Descrição"), "Termo Fixo"}));

    for (const char* termo : {"Empenho", "Sem marca", "Marca em branco", "Marca minúscula"}) {
        SCOPED_TRACE(termo);
        caixas->limpar();
        ASSERT_TRUE(lista.locate("TERMO", QString::fromUtf8(termo)));
        // Both buttons are tried on the same row and each shows one box, so the two calls are
        // recorded in the order of the clicks.
        tela->BtnAlterar->click();
        tela->BtnExcluir->click();
        ASSERT_EQ(caixas->chamadas().size(), 2u);
        EXPECT_EQ(caixas->chamadas()[0].texto, QString::fromUtf8("Não é possivel alterar o resgistro!"));
        EXPECT_EQ(caixas->chamadas()[1].texto, QString::fromUtf8("Não é possivel excluir o resgistro!"));
        for (const auto& ch : caixas->chamadas()) {
            EXPECT_EQ(ch.titulo, "Erro");
            EXPECT_EQ(ch.tipoMensagem, mtInformation);
        }
        EXPECT_TRUE(naLista());
        // The refusal comes before the detail is put into editing, so there is nothing to cancel
        // afterwards.
        EXPECT_FALSE(c().emEdicao());
    }
    EXPECT_EQ(lista.recordCount(), inteiro("SELECT COUNT(*) FROM TRANSP_GLOSSARIO"));

    // The operator's own term can be changed and deleted.
    caixas->limpar();
    // Registered after the refused attempts, so aplicadas will hold the change and the deletion of
    // the operator's term and nothing more.
    registraAplicadas(d->dspGlossario, "ID_GLOSSARIO");
    ASSERT_TRUE(lista.locate("TERMO", "Merenda escolar"));
    const qlonglong chave = lista.fieldByName("ID_GLOSSARIO").asLargeInt();
    tela->BtnAlterar->click();
    EXPECT_EQ(QApplication::focusWidget(), c().editor("TERMO"));
    escreve(c().editor("DESCRICAO"), "Refeição servida na escola.");
    tela->BtnOk->click();
    EXPECT_EQ(texto(QString("SELECT DESCRICAO FROM TRANSP_GLOSSARIO WHERE ID_GLOSSARIO = %1").arg(chave)),
              QString::fromUtf8("Refeição servida na escola."));
    // The list was read again by the save; the row is sought by its key so that the deletion is
    // sure to hit this term.
    ASSERT_TRUE(lista.locate("ID_GLOSSARIO", chave));
    caixas->responder(mbYes);
    tela->BtnExcluir->click();
    EXPECT_EQ(inteiro(QString("SELECT COUNT(*) FROM TRANSP_GLOSSARIO WHERE ID_GLOSSARIO = %1").arg(chave)), 0);
    ASSERT_EQ(aplicadas.size(), 2u);
    EXPECT_EQ(aplicadas[0].tipo, UpdateKind::Modify);
    EXPECT_EQ(aplicadas[1].tipo, UpdateKind::Delete);
}

TEST_F(CadastrosTest, GlossaryTermsEnteredHereAreTheOperators)
{
    // GEN_ID with a step of 0 reads the generator without advancing it. The saved term must then
    // have the next number, which also shows that one insert draws one number.
    const qlonglong gerador = inteiro("SELECT GEN_ID(GEN_ID_GLOSSARIO, 0) FROM RDB$DATABASE");
    vEmpresa = "2"; // the glossary is every entity's
    abre<TfrmGlossario>();
    tela->BtnIncluir->click();
    EXPECT_TRUE(caixas->chamadas().empty());
    ClientDataSet& det = *c().detalhe();
    EXPECT_EQ(det.fieldByName("DB").asInteger(), 1);
    // Plants the mark of a fixed term in the pending row. The save has to overwrite it, since the
    // table must show "N" below; otherwise the operator could not change the term again.
    det.fieldByName("TERMOFIXO").setValue("S"); // whatever was there before
    EXPECT_EQ(QApplication::focusWidget(), c().editor("TERMO"));
    escreve(c().editor("TERMO"), "Dotação");
    auto* descricao = qobject_cast<TDBMemo*>(c().editor("DESCRICAO"));
    ASSERT_NE(descricao, nullptr);
    EXPECT_EQ(descricao->limite(), 1024);
    // Text set by code is cut as well: of 1100 characters 76 are dropped and 1024 stay.
    descricao->setPlainText(QString(1100, QChar('x')));
    EXPECT_EQ(descricao->toPlainText().size(), 1024);
    escreve(descricao, "Valor do orçamento reservado a uma despesa.");
    tela->BtnOk->click();
    EXPECT_EQ(ultimaCaixa().texto, "Registro Salvo com Sucesso!");
    const QString onde = QString::fromUtf8(" FROM TRANSP_GLOSSARIO WHERE TERMO = 'Dotação'");
    EXPECT_EQ(texto("SELECT TERMOFIXO" + onde), "N");
    EXPECT_EQ(inteiro("SELECT ID_GLOSSARIO" + onde), gerador + 1);
    // The table has a second key besides ID_GLOSSARIO. Nothing here types it, yet it has to be
    // filled by the time the row is stored.
    EXPECT_GT(inteiro("SELECT PK_TRANSP_GLOSSARIO" + onde), 0);
    EXPECT_EQ(inteiro("SELECT DB" + onde), 1);
    EXPECT_EQ(c().cdsLista.recordCount(), inteiro("SELECT COUNT(*) FROM TRANSP_GLOSSARIO"));
    EXPECT_EQ(c().cdsLista.fieldByName("TERMO").asString(), QString::fromUtf8("Dotação"));
}

// ------------------------------------------------------------------ texts as stored

namespace {

// Gives the 128 bytes from 0x80 to 0xFF in ascending order. The counter is an int because a char
// could not pass 0xFF, and the loop would not end.
QByteArray bytesDe0x80a0xFF()
{
    QByteArray b;
    for (int c = 0x80; c <= 0xFF; ++c)
        b += char(c);
    return b;
}

// Where two byte strings part, with the bytes around it; empty when equal.
std::string diferenca(const QByteArray& obtido, const QByteArray& esperado)
{
    if (obtido == esperado)
        return {};
    // Finds the first differing position, or the length of the shorter string when one is the
    // beginning of the other. The report starts up to four bytes earlier and shows twelve: for a
    // difference at byte 10 it prints bytes 6 to 17. Hexadecimal is used because blanks, tabs and
    // line ends would be invisible.
    qsizetype i = 0;
    while (i < obtido.size() && i < esperado.size() && obtido[i] == esperado[i])
        ++i;
    const qsizetype de = std::max<qsizetype>(0, i - 4);
    return QString("%1 bytes against %2; from byte %3: %4 against %5")
        .arg(obtido.size())
        .arg(esperado.size())
        .arg(de)
        .arg(QString::fromLatin1(obtido.mid(de, 12).toHex(' ')), QString::fromLatin1(esperado.mid(de, 12).toHex(' ')))
        .toStdString();
}

// What the operator types into the editor once Alterar let him.
enum class Digitacao { XNoFim, XNoInicio, LinhaNova, ApagaOPenultimo };

// Unlike escreve, this keeps the text already there and types at one place in it, because the
// tests are about what happens to the untouched rest.
void digitaNoEditor(QWidget* editor, Digitacao d)
{
    editor->setFocus();
    const bool inicio = d == Digitacao::XNoInicio;
    if (auto* e = qobject_cast<QLineEdit*>(editor))
        e->setCursorPosition(inicio ? 0 : int(e->text().size()));
    else if (auto* m = qobject_cast<QPlainTextEdit*>(editor))
        m->moveCursor(inicio ? QTextCursor::Start : QTextCursor::End);
    if (d == Digitacao::LinhaNova) {
        // Adds a line below the last one. The new break must take the form of those already in the
        // text, CR LF in one case and a lone CR in the other.
        QTest::keyClick(editor, Qt::Key_Return);
        digitaTexto(editor, "Linha 3");
    } else if (d == Digitacao::ApagaOPenultimo) {
        // From the end, Left steps before the last character and Backspace removes the one
        // preceding it: "carro" becomes "caro" and "aa" becomes "a". With equal neighbours a
        // comparison of old and new text cannot tell which of them went, but the result must still
        // be right.
        QTest::keyClick(editor, Qt::Key_Left);
        QTest::keyClick(editor, Qt::Key_Backspace);
    } else {
        digitaTexto(editor, "X");
    }
}

} // namespace

// What the database keeps of a text is what the operator saw in its edit or
// memo, byte for byte: no-break spaces (pasted from office documents), tabs,
// trailing blanks, each line's own end (CR LF, CR or LF) and every
// Windows-1252 byte from 0x80, in the text he changed and in the one he left
// alone.
TEST_F(CadastrosTest, ATextIsStoredAsTheOperatorSawIt)
{
    // The row's other text, never touched: it must come back as it was.
    const QByteArray intocado("Outro\xA0texto\r\ncom\ttabula\xE7\xE3o  ");
    QByteArray cheio; // the glossary memo's 1024 characters
    // The repeated piece is 14 bytes long, so 74 of them make 1036 and are cut to 1024. In its
    // escapes the letter c is written as \x63, because a plain c after \xE9 would be read as one
    // more hexadecimal digit.
    while (cheio.size() < 1024)
        cheio += "Termo\xA0t\xE9\x63nico ";
    cheio.truncate(1024);
    // A case stores the bytes of antes in one column, types into its editor and expects depois.
    // The other text column of the row is filled with intocado and must come back unchanged.
    struct Caso {
        const char* nome;
        bool glossario; // else the FAQ
        bool memo;      // the text typed into: the memo, else the one-line edit
        QByteArray antes;
        Digitacao digitacao;
        QByteArray depois;
    } casos[] = {
        {"FAQ answer with no-break spaces", false, true, "Acesse\xA0o\xA0Portal\xA0" "da\xA0Transpar\xEAncia.",
         Digitacao::XNoFim, "Acesse\xA0o\xA0Portal\xA0" "da\xA0Transpar\xEAncia.X"},
        {"FAQ answer with CR LF line ends", false, true, "Primeira linha\r\nSegunda linha\r\n\r\nFim",
         Digitacao::XNoFim, "Primeira linha\r\nSegunda linha\r\n\r\nFimX"},
        {"FAQ answer with tabs, trailing blanks, a lone CR and a lone LF", false, true,
         "\tRecuo\t duplo  \rS\xF3 CR\nS\xF3 LF   ", Digitacao::XNoInicio, "X\tRecuo\t duplo  \rS\xF3 CR\nS\xF3 LF   "},
        {"FAQ answer with every byte from 0x80", false, true, bytesDe0x80a0xFF(), Digitacao::XNoFim,
         bytesDe0x80a0xFF() + "X"},
        {"FAQ question with every byte from 0x80, a tab and trailing blanks", false, false,
         bytesDe0x80a0xFF() + "\tfim  ", Digitacao::XNoFim, bytesDe0x80a0xFF() + "\tfim  X"},
        {"glossary description: a line typed under CR LF lines", true, true, "Linha 1\r\nLinha 2",
         Digitacao::LinhaNova, "Linha 1\r\nLinha 2\r\nLinha 3"},
        {"glossary description full: the character typed past the limit is dropped", true, true, cheio,
         Digitacao::XNoFim, cheio},
        {"glossary description: a line typed under lone CR lines", true, true, "Linha 1\rLinha 2",
         Digitacao::LinhaNova, "Linha 1\rLinha 2\rLinha 3"},
        {"FAQ answer: one of a doubled letter deleted", false, true, "carro", Digitacao::ApagaOPenultimo, "caro"},
        {"FAQ answer: one of two equal letters deleted", false, true, "aa", Digitacao::ApagaOPenultimo, "a"},
    };
    int chave = 900;
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        // Raised before use, so each case has its own key, from 901 on, and finds its row by it
        // even though the earlier rows remain in the table.
        ++chave;
        const QString tabela = caso.glossario ? "TRANSP_GLOSSARIO" : "TRANSP_PERGUNTAS_FREQUENTES";
        const QString campoChave = caso.glossario ? "ID_GLOSSARIO" : "ID_PERGUNTAS_FREQ";
        const QString edit = caso.glossario ? "TERMO" : "PERGUNTA";
        const QString memo = caso.glossario ? "DESCRICAO" : "RESPOSTA";
        const QByteArray& textoEdit = caso.memo ? intocado : caso.antes;
        const QByteArray& textoMemo = caso.memo ? caso.antes : intocado;
        // Wraps the text as raw bytes, so the row starts out with exactly the bytes listed in the
        // case.
        const auto bytes = [](const QByteArray& b) { return fbx::Value(fbx::Bytes{b.toStdString()}); };
        if (caso.glossario)
            exec("INSERT INTO TRANSP_GLOSSARIO (ID_GLOSSARIO, TERMO, DESCRICAO, TERMOFIXO, DB) VALUES (?, ?, ?, 'N', 1)",
                 {int64_t(chave), bytes(textoEdit), bytes(textoMemo)});
        else
            exec("INSERT INTO TRANSP_PERGUNTAS_FREQUENTES (ID_PERGUNTAS_FREQ, EMPRESA, PERGUNTA, RESPOSTA, MOSTRAR, DB) "
                 "VALUES (?, 1, ?, ?, 'S', 1)",
                 {int64_t(chave), bytes(textoEdit), bytes(textoMemo)});
        if (caso.glossario)
            abre<TfrmGlossario>();
        else
            abre<TfrmPerguntasFrequentes>();
        ASSERT_TRUE(c().cdsLista.locate(campoChave, chave));
        caixas->limpar();
        tela->BtnAlterar->click();
        digitaNoEditor(c().editor(caso.memo ? memo : edit), caso.digitacao);
        tela->BtnOk->click();
        EXPECT_EQ(textosDasCaixas(), QStringList{"Registro Salvo com Sucesso!"});

        // Reads a column back through a cast to a binary type. Without it the text would be
        // converted between character sets on the way, and the comparison would be about the
        // conversion and not about what is stored.
        const auto guardado = [&](const QString& campo, const QString& tipo) {
            const fbx::Value v = d->Conexao
                                     .select(QString("SELECT CAST(%1 AS %2) FROM %3 WHERE %4 = %5")
                                                 .arg(campo, tipo, tabela, campoChave)
                                                 .arg(chave))
                                     .rows.at(0)
                                     .at(0);
            return QByteArray::fromStdString(v.as<fbx::Bytes>().data);
        };
        // The binary type follows the column: the glossary description fits a VARCHAR of 1024
        // bytes, while the FAQ answer is read as a BLOB.
        const QString memoBinario = caso.glossario ? "VARCHAR(1024) CHARACTER SET OCTETS" : "BLOB SUB_TYPE BINARY";
        const QByteArray esperadoEdit = caso.memo ? intocado : caso.depois;
        const QByteArray esperadoMemo = caso.memo ? caso.depois : intocado;
        EXPECT_EQ(diferenca(guardado(edit, "VARCHAR(1024) CHARACTER SET OCTETS"), esperadoEdit), "") << "the edit";
        EXPECT_EQ(diferenca(guardado(memo, memoBinario), esperadoMemo), "") << "the memo";
    }
}

// ------------------------------------------------------------------ the council screens' part of the machinery

namespace {

// A council-like screen: the machinery without the portal's buttons.
class TelaDeConselho : public TFormBase {
public:
    // The detail dataset is named first and the edits for its columns are added after it. The date
    // field is a plain line edit, tied to no column; the detail page is its parent and frees it.
    TelaDeConselho() : cadastro(*this, false)
    {
        cadastro.defineDetalhe(dm()->cdsConselho, "CODIGO");
        entidade = cadastro.adicionaEdit("EMPRESA", "Entidade");
        tipo = cadastro.adicionaEdit("TIPO_CONSELHO", "Tipo de Conselho");
        inicio = new QLineEdit(cadastro.tsDetalhe);
    }
    // Each entry joins a message, the control to focus and a test for being blank. Their order
    // decides which fault is reported first. The tests read the controls when they run, so the
    // list may be built before the fields are filled, but not outlive the screen.
    std::vector<Obrigatorio> verificacoes()
    {
        return {{QString::fromUtf8("Campo Entidade Obrigatório!!!"), entidade,
                 [this] { return TCadastro::textoEmBranco(entidade->text()); }},
                {QString::fromUtf8("Campo Tipo de Conselho Obrigatório!!!"), tipo,
                 [this] { return TCadastro::textoEmBranco(tipo->text()); }},
                {QString::fromUtf8("Campo Data Início Obrigatório!!!"), inicio,
                 [this] { return TCadastro::dataEmBranco(inicio->text()); }}};
    }
    TCadastro cadastro;
    QLineEdit *entidade, *tipo, *inicio;
};

} // namespace

TEST_F(CadastrosTest, RequiredChecksRunInOrderAndFocusTheControlAtFault)
{
    TelaDeConselho t;
    t.show();
    QApplication::setActiveWindow(&t);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&t));
    // A widget on a hidden page cannot take the focus, so the detail page has to be in front
    // before the checks can move it.
    t.cadastro.mostraPagina(t.cadastro.tsDetalhe);
    ClientDataSet& cds = dm()->cdsConselho;
    cds.open();
    // Opens a new row so that the edits tied to the dataset have something to write to. It is not
    // saved; cancel() drops it at the end.
    cds.append();
    t.cadastro.modoEdicao();
    EXPECT_TRUE(t.BtnCancel->isEnabled());
    EXPECT_FALSE(t.BtnSair->isEnabled());

    struct {
        const char* entidade;
        const char* tipo;
        const char* data;
        const char* mensagem; // nullptr: every check passes
        // A pointer to member, so the table names the control without being tied to one screen
        // object. It is null in the case that passes, which leaves the loop before using it.
        QLineEdit* TelaDeConselho::*foco;
    } casos[] = {
        {"", "04", "01/02/2025", "Campo Entidade Obrigatório!!!", &TelaDeConselho::entidade},
        {"   ", "", "", "Campo Entidade Obrigatório!!!", &TelaDeConselho::entidade},
        {"1", "  ", "01/02/2025", "Campo Tipo de Conselho Obrigatório!!!", &TelaDeConselho::tipo},
        {"1", "04", "/  /", "Campo Data Início Obrigatório!!!", &TelaDeConselho::inicio},
        {"1", "04", "01/02/2025", nullptr, nullptr},
    };
    // Spaces count as blank, and so does a date holding nothing but its separators. In the second
    // case all three fields are blank, yet a single box for the first one is expected, so checking
    // stops at the first fault.
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.mensagem ? caso.mensagem : "all filled");
        caixas->limpar();
        t.entidade->setText(caso.entidade);
        t.tipo->setText(caso.tipo);
        t.inicio->setText(caso.data);
        // Takes the focus away from the fields first. Otherwise a field still focused from the
        // previous case would satisfy the check without having been focused now.
        t.BtnOk->setFocus();
        const bool passou = TCadastro::verificaObrigatorios(t.verificacoes());
        if (!caso.mensagem) {
            EXPECT_TRUE(passou);
            EXPECT_TRUE(caixas->chamadas().empty());
            continue;
        }
        EXPECT_FALSE(passou);
        ASSERT_EQ(caixas->chamadas().size(), 1u);
        EXPECT_EQ(caixas->chamadas()[0].texto, QString::fromUtf8(caso.mensagem));
        EXPECT_EQ(caixas->chamadas()[0].tipoMensagem, mtWarning);
        EXPECT_EQ(caixas->chamadas()[0].botoes, TMsgDlgButtons(mbOK));
        EXPECT_EQ(QApplication::focusWidget(), t.*caso.foco);
    }
    // The dataset belongs to the data module and outlives this screen, so the unsaved row is
    // dropped before the screen goes back to browsing.
    cds.cancel();
    t.cadastro.modoNavegacao();
    EXPECT_FALSE(t.BtnOk->isEnabled());
    EXPECT_TRUE(t.BtnSair->isEnabled());
    EXPECT_FALSE(t.entidade->isEnabled());
}

// The council screens judge a save by the error count of its apply.
TEST_F(CadastrosTest, SaveIsJudgedByTheErrorCountOfItsApply)
{
    ClientDataSet& cds = d->cdsConselho;
    cds.open();
    const int antes = cds.recordCount();
    const qlonglong existente = cds.isEmpty() ? -1 : cds.fieldByName("CODIGO").asLargeInt();
    // The test needs a council that already exists, as its code is used again to provoke the
    // duplicate.
    ASSERT_GT(existente, 0);
    // Fills a new row but does not post it; the save has to take in the insert that is still open.
    auto novo = [&](qlonglong codigo) {
        cds.append();
        cds.fieldByName("EMPRESA").setValue(1);
        cds.fieldByName("CODIGO").setValue(codigo);
        cds.fieldByName("TIPO_CONSELHO").setValue("04");
        cds.fieldByName("NATUREZA").setValue("01-Fiscal");
        cds.fieldByName("DATAINICIO").setValue(QDate(2025, 2, 1));
    };

    // Nothing to apply means no errors, so this counts as a successful save.
    EXPECT_TRUE(TCadastro::gravaContandoErros(cds)); // nothing pending

    novo(existente); // a duplicate code
    // The duplicate is reported through the result and not as a box or an exception. The
    // transaction is closed, the table has the same number of rows as before, and the refused row
    // stays pending.
    EXPECT_FALSE(TCadastro::gravaContandoErros(cds));
    EXPECT_FALSE(d->Conexao.inTransaction());
    EXPECT_EQ(cds.changeCount(), 1);
    EXPECT_EQ(inteiro("SELECT COUNT(*) FROM TCEMT_CONSMUNIC"), antes);
    // Drops the refused row; left in place it would be applied again along with the next one and
    // make that save fail too.
    cds.cancelUpdates();

    novo(900);
    EXPECT_TRUE(TCadastro::gravaContandoErros(cds));
    EXPECT_FALSE(d->Conexao.inTransaction());
    EXPECT_EQ(cds.changeCount(), 0);
    EXPECT_EQ(inteiro("SELECT COUNT(*) FROM TCEMT_CONSMUNIC WHERE CODIGO = 900"), 1);

    EXPECT_TRUE(TCadastro::dataEmBranco(" /  / "));
    EXPECT_FALSE(TCadastro::dataEmBranco("01/02/2025"));
    EXPECT_TRUE(caixas->chamadas().empty());
}

// ------------------------------------------------------------------ the main window

TEST_F(CadastrosTest, MenuEntriesAndGroupBarItemsOpenTheRegisters)
{
    Configuracao conf = configuracao();
    conf.chaveCriptografia = "K3y!";
    definirConfiguracao(conf);
    TfrmTranspPrincipal janela(*d, SessaoOperador{"00042", "maria", "Maria das Dores", "segredo", "1"});
    janela.show();
    // Ties a menu action and a position in the group bar to the name of the screen that both must
    // open.
    struct {
        const char* acao;
        int item;
        const char* tela;
    } entradas[] = {{"EquipedeGoverno1", 0, "frmEquipeGoverno"},
                    {"Secretariasergos1", 1, "frmSecretaria"},
                    {"PerguntasFrequentes1", 9, "frmPerguntasFrequentes"},
                    {"Glossario1", 14, "frmGlossario"}};
    for (const auto& e : entradas) {
        SCOPED_TRACE(e.acao);
        ASSERT_TRUE(janela.action(e.acao)->isEnabled());
        EXPECT_TRUE(janela.itemDoGrupo(e.item)->flags() & Qt::ItemIsEnabled);
        for (const bool pelaBarra : {false, true}) {
            // An empty name and -1 rows fail the checks below, so an entry that opens no window is
            // noticed.
            QString aberta;
            int linhas = -1;
            // Has to be set before the click or trigger: the register opens as a modal window, and
            // the call that opens it does not return until the window is closed, which the
            // callback does. The row count is taken while the window is still open.
            quandoModal<TFormCadastro>([&](TFormCadastro* t) {
                aberta = t->objectName();
                linhas = t->cadastro().cdsLista.recordCount();
                t->close();
            });
            if (pelaBarra) {
                QListWidget* lista = janela.cadastros;
                // The item's rectangle is given in the coordinates of the viewport, which is also
                // the widget that receives the list's mouse events, so the click is sent there and
                // not to the list itself.
                QTest::mouseClick(lista->viewport(), Qt::LeftButton, {},
                                  lista->visualItemRect(janela.itemDoGrupo(e.item)).center());
            } else {
                janela.action(e.acao)->trigger();
            }
            EXPECT_EQ(aberta, e.tela);
            EXPECT_GT(linhas, 0);
        }
    }
}
