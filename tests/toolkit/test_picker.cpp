// The record picker: the filter over every field (LIKE with % and _, case
// insensitive, in the grid, never on the dataset), confirming a row, the
// keys, the tick column; the user's part is played through the dialog seam.
#include "periphery_support.h"

#include "toolkit/DialogsFactory.h"
#include "toolkit/Dialogos.h"
#include "toolkit/RecordPicker.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <stdexcept>

using namespace orvo;
using namespace periphery;

namespace {

// Five records for the picker tests. "ana" occurs in two names, and the accents, apostrophe, % and
// _ give the filter something hard to match. MARCADO is never filled in here, so it stays null in
// all five, which the tick column test relies on.
struct Pessoas {
    DataSet ds;
    Pessoas()
    {
        ds.createDataSet({def("CODIGO", FieldType::Integer), def("NOME", FieldType::String, 60),
                          def("CIDADE", FieldType::String, 40), def("MARCADO", FieldType::Boolean)});
        adiciona(1, "Ana Maria", "Cuiabá");
        adiciona(2, "Mariana", "Sinop");
        adiciona(3, "O'Brien", "Várzea Grande");
        adiciona(4, "João", "Cáceres");
        adiciona(5, "Taxa 100%_fixa", "Sorriso");
        // The appends leave the cursor on the last record; going back to the first gives each test
        // the same known start.
        ds.first();
    }
    // Adds and posts one record. The literals hold UTF-8, so both texts go through fromUtf8 to
    // keep accents such as the one in "Cuiabá".
    void adiciona(int codigo, const char* nome, const char* cidade)
    {
        ds.append();
        ds.fieldByName("CODIGO").setValue(codigo);
        ds.fieldByName("NOME").setValue(QString::fromUtf8(nome));
        ds.fieldByName("CIDADE").setValue(QString::fromUtf8(cidade));
        ds.post();
    }
    QString nomeAtual() const { return ds.fieldByName("NOME").asString(); }
};

// The user types a search text and filters.
void filtra(TFrmDialogSelect& f, const QString& texto)
{
    // Setting the text stands for typing and Return for asking to filter. keyClick delivers the
    // key before it returns, so a caller can read the filtered grid on its next line.
    f.edtPesquisa->setText(texto);
    QTest::keyClick(f.edtPesquisa, Qt::Key_Return);
}

// Collects one column of the rows the filter left, in grid order. colunaNome counts grid columns,
// not dataset fields, so it is 0 for a picker made by seletor without a tick column.
QStringList nomesVisiveis(TFrmDialogSelect& f, int colunaNome)
{
    QStringList nomes;
    for (int r = 0; r < f.linhasVisiveis(); ++r)
        nomes << f.filtro()->index(r, colunaNome).data().toString();
    return nomes;
}

// Nome becomes grid column 0 and Cidade column 1. CODIGO is left out, which lets a search for "4"
// show that the filter also reads fields outside the grid. The picker is given the address of
// p.ds, so p has to outlive it.
std::shared_ptr<IDialogSelect> seletor(Pessoas& p)
{
    auto s = TDialogs::Select();
    s->SetDataSet(&p.ds).AddColumn("NOME", "Nome").AddColumn("CIDADE", "Cidade", 180, {});
    return s;
}

} // namespace

// Calls the matcher directly, with text and pattern both in capitals, so letter case plays no part
// here. An underscore stands for exactly one character: J_AO fits JOAO, but JAO has nothing left
// for it.
TEST(CorrespondeLike, PercentAndUnderscoreAreWildcards)
{
    struct Caso { const char* texto; const char* padrao; bool casa; };
    // The two ABCABD rows need the % to be stretched correctly. For %ABD the try at position 0
    // fails on the C, and the match is found at position 3. For %ABC the text is found at position
    // 0, but ABD is left over and the pattern has no closing %, so the row fails.
    const Caso casos[] = {
        {"MARIANA", "%ANA%", true},
        {"ANA", "%ANA%", true},
        {"AN", "%ANA%", false},
        {"", "%%", true},
        {"JOAO", "J_AO", true},
        {"JAO", "J_AO", false},
        {"TAXA 100%_FIXA", "%100%%", true},
        {"10000", "%100%%", true}, // the user's % is a wildcard too
        {"O'BRIEN", "%O'B%", true},
        {"ABCABD", "%ABD", true},
        {"ABCABD", "%ABC", false},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(correspondeLike(QString::fromUtf8(c.texto), QString::fromUtf8(c.padrao)), c.casa)
            << c.texto << " LIKE " << c.padrao;
}

// Runs six searches in one dialog. Each replaces the one before: if filters piled up, "o'b" after
// "ana" would find nothing.
TEST(TDialogSelect, FilterSearchesEveryFieldCaseInsensitivelyWithoutFilteringTheDataSet)
{
    Pessoas p;
    auto s = seletor(p);
    // The lists live outside the handler because it fills them by reference while Show runs, and
    // they are compared once Show has returned.
    QStringList ana, brien, codigo4, cidade, espacos, nada;
    DialogosDeTeste fake;
    fake->responderSelecao([&](TFrmDialogSelect& f) {
        filtra(f, "ana");
        ana = nomesVisiveis(f, 0);
        filtra(f, "o'b");
        brien = nomesVisiveis(f, 0);
        filtra(f, "4");     // CODIGO is not a column of the grid
        codigo4 = nomesVisiveis(f, 0);
        filtra(f, "várzea"); // accented, lower case
        cidade = nomesVisiveis(f, 0);
        // Blanks alone count as no search text, so all five rows come back.
        filtra(f, "   ");
        espacos = nomesVisiveis(f, 0);
        filtra(f, "zzz");
        nada = nomesVisiveis(f, 0);
        // The label counts the rows in the grid, not the dataset's records, hence 0 of 0 while the
        // dataset still has 5.
        EXPECT_EQ(f.lblRegistro->text(), "Registro 0 de 0");
        // Checked while "zzz" is still in force, when a filter set on the dataset itself would
        // show up as filtered or as a lower count.
        EXPECT_FALSE(p.ds.filtered());
        EXPECT_EQ(p.ds.recordCount(), 5);
        // The handler's answer becomes the result of Show; false plays a user who gives up.
        return false;
    });
    EXPECT_FALSE(s->Show("Pessoas", true));
    EXPECT_EQ(ana, QStringList({"Ana Maria", "Mariana"}));
    EXPECT_EQ(brien, QStringList({"O'Brien"}));
    EXPECT_EQ(codigo4, QStringList({"João"}));
    EXPECT_EQ(cidade, QStringList({"O'Brien"}));
    EXPECT_EQ(espacos.size(), 5);
    EXPECT_TRUE(nada.isEmpty());
    // An ASSERT, since the next lines index the first call and must not run on an empty list.
    ASSERT_EQ(fake->chamadas().size(), 1u);
    EXPECT_EQ(fake->chamadas()[0].tipo, DialogosRoteirizados::Tipo::Selecao);
    EXPECT_EQ(fake->chamadas()[0].titulo, "Pessoas");
}

// Tries three ways to confirm. A grid row is not a record number once a filter is on, so the
// chosen row has to be mapped back to its record.
TEST(TDialogSelect, TheConfirmedRowIsTheDataSetsCurrentRowAfterClosing)
{
    struct Caso {
        const char* nome;
        std::function<void(TFrmDialogSelect&)> confirma;
        const char* escolhido;
    };
    const Caso casos[] = {
        {"F2 after a filter", [](TFrmDialogSelect& f) {
             // One row is left, grid row 0, which is record 3 of the dataset.
             filtra(f, "brien");
             QTest::keyClick(f.DBGridVisualizar, Qt::Key_F2);
         }, "O'Brien"},
        {"second of two filtered rows, Confirmar", [](TFrmDialogSelect& f) {
             filtra(f, "ana");
             // "ana" leaves records 1 and 2 with the first one current, so one step forward lands
             // on Mariana.
             f.btnProximo->click();
             f.btnConfirmar->click();
         }, "Mariana"},
        {"last row, double click", [](TFrmDialogSelect& f) {
             f.btnUltimo->click();
             // Emitting the signal spares the test from working out mouse coordinates. The last
             // row was made current just before, so currentIndex names it.
             emit f.DBGridVisualizar->doubleClicked(f.DBGridVisualizar->currentIndex());
         }, "Taxa 100%_fixa"},
    };
    for (const Caso& c : casos) {
        // Data, picker and script are built anew for each case, so a cursor left by one case can't
        // make the next one pass.
        Pessoas p;
        auto s = seletor(p);
        DialogosDeTeste fake;
        fake->responderSelecao([&](TFrmDialogSelect& f) {
            c.confirma(f);
            // Hands back what the dialog itself decided: if the action did not accept it, Show
            // returns false and the case fails.
            return f.result() == QDialog::Accepted;
        });
        EXPECT_TRUE(s->Show("Pessoas", false)) << c.nome;
        EXPECT_EQ(p.nomeAtual(), c.escolhido) << c.nome;
        EXPECT_FALSE(p.ds.filtered()) << c.nome;
        EXPECT_EQ(p.ds.recordCount(), 5) << c.nome;
    }
}

TEST(TDialogSelect, ConfirmarRefusesWhenTheFilterShowsNothing)
{
    Pessoas p;
    // Record 4 and not the first, so a cursor that jumped back to the start would be noticed.
    p.ds.setRecNo(4);
    auto s = seletor(p);
    DialogosDeTeste fake;
    // Starts as true so that the later check also fails when the handler never ran.
    bool aceitoAposConfirmar = true;
    fake->responderSelecao([&](TFrmDialogSelect& f) {
        filtra(f, "ninguém");
        // With no row showing, neither F2 nor the button may accept the dialog. F4 then closes it
        // from the search box.
        QTest::keyClick(f.DBGridVisualizar, Qt::Key_F2);
        f.btnConfirmar->click();
        aceitoAposConfirmar = f.result() == QDialog::Accepted;
        QTest::keyClick(f.edtPesquisa, Qt::Key_F4);
        return f.result() == QDialog::Accepted;
    });
    EXPECT_FALSE(s->Show("Pessoas", true));
    EXPECT_FALSE(aceitoAposConfirmar);
    EXPECT_EQ(p.nomeAtual(), "João") << "the cursor stays where it was";
}

TEST(TDialogSelect, AnEmptyDataSetHidesConfirmarAndOnlyCancels)
{
    DataSet vazio;
    vazio.createDataSet({def("NOME", FieldType::String, 10)});
    auto s = TDialogs::Select();
    s->SetDataSet(&vazio);
    DialogosDeTeste fake;
    bool confirmarOculto = false;
    fake->responderSelecao([&](TFrmDialogSelect& f) {
        // isHidden tells whether the button itself was hidden, whatever the visibility of its
        // parents.
        confirmarOculto = f.btnConfirmar->isHidden();
        QTest::keyClick(f.DBGridVisualizar, Qt::Key_F2);
        EXPECT_EQ(f.result(), QDialog::Rejected) << "F2 does nothing";
        QTest::keyClick(f.DBGridVisualizar, Qt::Key_F4);
        return f.result() == QDialog::Accepted;
    });
    EXPECT_FALSE(s->Show("Vazio", true));
    EXPECT_TRUE(confirmarOculto);
}

TEST(TDialogSelect, WithoutDataSetShowRaises)
{
    DialogosDeTeste fake;
    // A try block instead of EXPECT_THROW, because the text of the exception is checked too. The
    // error comes before a dialog is opened, so the script has recorded no call.
    try {
        TDialogs::Select()->AddColumn("NOME", "Nome").Show("Pesquisa", true);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "DataSet not assigned!");
    }
    EXPECT_TRUE(fake->chamadas().empty());
}

TEST(TDialogSelect, TheTickColumnWritesTheMultiSelectFieldAtOnce)
{
    Pessoas p;
    p.ds.first();
    // Only record 1 gets a real false. The others keep their null, so the grid is seen with both
    // values.
    p.ds.edit();
    p.ds.fieldByName("MARCADO").setValue(false);
    p.ds.post();
    auto s = seletor(p);
    s->SetMultiSelect(true).SetMultiSelectField(&p.ds.fieldByName("MARCADO"));
    DialogosDeTeste fake;
    fake->responderSelecao([&](TFrmDialogSelect& f) {
        QAbstractItemModel* m = f.DBGridVisualizar->model();
        // The tick column is put in front as column 0, which moves Nome to 1 and Cidade to 2.
        EXPECT_EQ(m->columnCount(), 3);
        EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), "...");
        EXPECT_EQ(f.DBGridVisualizar->horizontalHeader()->sectionSize(0), 25);
        EXPECT_EQ(m->index(1, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked) << "null shows unticked";
        EXPECT_TRUE(m->flags(m->index(0, 0)).testFlag(Qt::ItemIsUserCheckable));
        EXPECT_FALSE(m->flags(m->index(0, 1)).testFlag(Qt::ItemIsUserCheckable));
        EXPECT_FALSE(m->flags(m->index(0, 1)).testFlag(Qt::ItemIsEditable));

        filtra(f, "mari"); // Ana Maria, Mariana
        EXPECT_TRUE(m->setData(m->index(1, 0), Qt::Checked, Qt::CheckStateRole));
        EXPECT_EQ(p.ds.state(), DataSetState::Browse) << "posted at once";
        filtra(f, "");
        // João is ticked and then unticked, so his absence from the final list shows that clearing
        // a tick is written as well.
        EXPECT_TRUE(m->setData(m->index(3, 0), Qt::Checked, Qt::CheckStateRole));
        EXPECT_TRUE(m->setData(m->index(3, 0), Qt::Unchecked, Qt::CheckStateRole));
        EXPECT_TRUE(m->setData(m->index(4, 0), Qt::Checked, Qt::CheckStateRole));
        // The dialog ends without being confirmed, yet the ticks stay, because each was posted
        // when it was made.
        return false;
    });
    s->Show("Marque", true);
    QStringList marcados;
    for (p.ds.first(); !p.ds.eof(); p.ds.next())
        if (p.ds.fieldByName("MARCADO").value().toBool())
            marcados << p.nomeAtual();
    EXPECT_EQ(marcados, QStringList({"Mariana", "Taxa 100%_fixa"}));
}

TEST(TDialogSelect, ColumnsHeadersNavigationAndDisplayText)
{
    Pessoas p;
    auto s = TDialogs::Select();
    // The CODIGO callback changes only the text shown: 1 is padded to "001", while the field keeps
    // its integer.
    s->SetDataSet(&p.ds)
        .AddColumn("CODIGO", "Código", 60, [](int, QString& texto) { texto = texto.rightJustified(3, u'0'); })
        .AddColumn("NOME", "Nome", 300, {})
        .SetWidth(900);
    DialogosDeTeste fake;
    bool mostrado = false;
    fake->responderSelecao([&](TFrmDialogSelect& f) {
        mostrado = true;
        EXPECT_EQ(f.width(), 900);
        QAbstractItemModel* m = f.DBGridVisualizar->model();
        EXPECT_EQ(m->index(0, 0).data().toString(), "001");
        EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), "Código");
        EXPECT_EQ(m->headerData(0, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
        EXPECT_NE(m->headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
        EXPECT_EQ(f.DBGridVisualizar->horizontalHeader()->sectionSize(1), 300);
        EXPECT_EQ(m->index(0, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(221, 236, 232));
        EXPECT_EQ(m->index(1, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::white));

        EXPECT_EQ(f.lblRegistro->text(), "Registro 3 de 5") << "starts on the dataset's current row";
        f.btnPrimeiro->click();
        EXPECT_EQ(p.nomeAtual(), "Ana Maria");
        f.btnAnterior->click();
        EXPECT_EQ(p.nomeAtual(), "Ana Maria");
        // From record 5 one step back gives record 4. Before that, stepping back on the first row
        // stayed where it was.
        f.btnUltimo->click();
        f.btnAnterior->click();
        EXPECT_EQ(p.nomeAtual(), "João") << "the dataset follows the grid";
        EXPECT_EQ(f.lblRegistro->text(), "Registro 4 de 5");
        return false;
    });
    // The handler above has not run yet; it runs inside Show. Moving to record 3 here is what
    // makes the label start at 3 of 5.
    p.ds.setRecNo(3);
    EXPECT_FALSE(s->Show("Pessoas", false));
    // Every check above ran only if the picker was shown.
    ASSERT_TRUE(mostrado);
    ASSERT_EQ(fake->chamadas().size(), 1u);
    EXPECT_EQ(fake->chamadas()[0].tipo, DialogosRoteirizados::Tipo::Selecao);
    EXPECT_EQ(fake->chamadas()[0].titulo, "Pessoas");
}
