// The query grid driven like the operator does: title clicks, cell clicks
// and keys on the offscreen platform.
#include "toolkit/OrvoDBGridConsulta.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <iostream>
#include <memory>
#include <ostream>

using namespace orvo;

// Has to sit in the global namespace, where QColor is declared: gtest finds PrintTo by
// argument-dependent lookup, which would not see one in the unnamed namespace below.
inline void PrintTo(const QColor& c, std::ostream* os)
{
    *os << "rgb(" << c.red() << ", " << c.green() << ", " << c.blue() << ")";
}

namespace {

FieldDef defGrade(const char* name, FieldType type, int size = 0, int scale = 0)
{
    FieldDef d;
    d.name = QString::fromLatin1(name);
    d.type = type;
    d.size = size;
    d.scale = scale;
    return d;
}

// Columns: CODIGO, NOME, VALOR, OBS (memo), FOTO (blob), MARCA_ITEM.
void fill(DataSet& ds)
{
    ds.createDataSet({defGrade("CODIGO", FieldType::Integer), defGrade("NOME", FieldType::String, 30),
                      defGrade("VALOR", FieldType::Numeric, 0, 2), defGrade("OBS", FieldType::Memo),
                      defGrade("FOTO", FieldType::Blob), defGrade("MARCA_ITEM", FieldType::String, 1)});
    struct Row {
        int codigo;
        const char* nome;
        qint64 centavos;
        const char* marca;
    };
    // Codes, names and values all start out of order, so a sort shows in the texts. The tests
    // address rows by these positions: 0 Carlos, 1 Ana, 2 Beatriz, who is ticked, and 3 Daniel,
    // whose mark is empty and not "N".
    const Row rows[] = {{3, "Carlos", 150050, "N"}, {1, "Ana", 99, "N"}, {4, "Beatriz", 1234567, "S"},
                        {2, "Daniel", 0, ""}};
    for (const Row& r : rows) {
        ds.append();
        ds.fieldByName("CODIGO").setValue(r.codigo);
        ds.fieldByName("NOME").setValue(QString::fromLatin1(r.nome));
        ds.fieldByName("VALOR").setValue(QVariant::fromValue(fbx::Decimal{r.centavos, -2}));
        ds.fieldByName("OBS").setValue(QStringLiteral("nota"));
        ds.fieldByName("FOTO").setValue(QByteArray("\x89PNG", 4));
        ds.fieldByName("MARCA_ITEM").setValue(QString::fromLatin1(r.marca));
        ds.post();
    }
    // Without it the rows would stay pending insertions, and the radio test could not tell Ana's
    // later edit by its Modified status.
    ds.mergeChangeLog(); // as if read from the database
    ds.first();
}

class Grid : public ::testing::Test {
protected:
    void SetUp() override
    {
        cds.setObjectName(QStringLiteral("cdsConsulta"));
        fill(cds);
        grid = std::make_unique<TOrvoDBGridConsulta>();
        grid->setObjectName(QStringLiteral("dbgConsulta"));
        grid->setDataSet(&cds);
        grid->resize(640, 260);
        grid->show();
        // A fatal failure in SetUp keeps the test body from running, so no test clicks on a grid
        // that has no real geometry yet.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    }

    int col(const char* field) const { return grid->dataSetModel()->columnOf(QString::fromLatin1(field)); }
    // Reads the display text through the model in row order, so after a sort the list comes back
    // in the new order, formatted as the operator sees it.
    QStringList texts(const char* field) const
    {
        const DataSetModel* m = grid->dataSetModel();
        QStringList out;
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->data(m->index(r, col(field))).toString();
        return out;
    }
    QStringList marks() const { return texts("MARCA_ITEM"); }

    // Aims at the middle of the section in header viewport coordinates, which
    // sectionViewportPosition already corrects for horizontal scrolling.
    void clickTitle(const char* field)
    {
        QHeaderView* h = grid->horizontalHeader();
        const int c = col(field);
        const QPoint at(h->sectionViewportPosition(c) + h->sectionSize(c) / 2, h->height() / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, at);
    }
    // The row is the displayed one, not the order of insertion, and the cell has to be in view:
    // for a cell scrolled away the rectangle lies outside the viewport and the click would miss
    // it.
    void clickCell(int row, const char* field)
    {
        const QRect r = grid->visualRect(grid->dataSetModel()->index(row, col(field)));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
    }
    void tickMode(bool checkBox)
    {
        grid->setCampoCK(QStringLiteral("MARCA_ITEM"));
        if (checkBox)
            grid->setCheckBox(true);
        else
            grid->setRadioButton(true);
        grid->setCampoCKEditar(true);
    }

    // Declared before the grid so that it is destroyed after it: the grid is given a pointer to
    // this data set.
    ClientDataSet cds;
    std::unique_ptr<TOrvoDBGridConsulta> grid;
};

TEST_F(Grid, TitleClicksSortAscendingThenDescendingThenAnotherColumn)
{
    const int nome = col("NOME");
    clickTitle("NOME");
    EXPECT_EQ(texts("NOME"), QStringList({"Ana", "Beatriz", "Carlos", "Daniel"}));
    bool descending = true;
    EXPECT_TRUE(grid->isSortedColumn(nome, &descending));
    EXPECT_FALSE(descending);
    EXPECT_EQ(grid->indexName(), "idxNOMEAsc");
    EXPECT_EQ(grid->titleColor(nome), QColor(192, 220, 192));
    EXPECT_EQ(grid->titleTextColor(nome), QColor(Qt::black));

    clickTitle("NOME");
    EXPECT_EQ(texts("NOME"), QStringList({"Daniel", "Carlos", "Beatriz", "Ana"}));
    EXPECT_TRUE(grid->isSortedColumn(nome, &descending));
    EXPECT_TRUE(descending);
    EXPECT_EQ(grid->indexName(), "idxNOMEDec");

    clickTitle("NOME");
    EXPECT_EQ(grid->indexName(), "idxNOMEAsc");

    // The codes 2, 1, 3, 4 show that whole records moved with their values, and NOME must lose
    // both of its sorted colours.
    clickTitle("VALOR");
    EXPECT_EQ(texts("VALOR"), QStringList({"0,00", "0,99", "1.500,50", "12.345,67"}));
    EXPECT_EQ(texts("CODIGO"), QStringList({"2", "1", "3", "4"}));
    EXPECT_EQ(grid->indexName(), "idxVALORAsc");
    EXPECT_FALSE(grid->isSortedColumn(nome));
    EXPECT_EQ(grid->titleColor(nome), grid->fixedColor());
    EXPECT_EQ(grid->titleTextColor(nome), QColor(Qt::white));
    EXPECT_EQ(cds.indexFieldNames(), "VALOR");
}

TEST_F(Grid, SortedTitleIsPaintedGreenWithItsArrow)
{
    clickTitle("CODIGO");
    QHeaderView* h = grid->horizontalHeader();
    const int c = col("CODIGO");
    const QImage img = h->viewport()->grab().toImage();
    const int right = h->sectionViewportPosition(c) + h->sectionSize(c) - 3;
    EXPECT_EQ(img.pixelColor(right, h->height() - 3), QColor(192, 220, 192));
    // The arrow sits after the title text, at the top of the cell.
    const int textWidth = QFontMetrics(h->font()).horizontalAdvance(QStringLiteral("CODIGO"));
    const QPoint arrowTip(h->sectionViewportPosition(c) + textWidth + 5 + 8, 8);
    EXPECT_EQ(img.pixelColor(arrowTip), QColor(32, 32, 32));
}

TEST_F(Grid, MemoAndBlobTitlesNeverSort)
{
    // An existing sort comes first so that the checks can tell a click that changes nothing from
    // one that clears the index. The click itself is still reported by cliqueNoTitulo.
    clickTitle("CODIGO");
    for (const char* field : {"OBS", "FOTO"}) {
        SCOPED_TRACE(field);
        clickTitle(field);
        EXPECT_TRUE(grid->cliqueNoTitulo());
        EXPECT_EQ(cds.indexFieldNames(), "CODIGO");
        EXPECT_EQ(grid->indexName(), "idxCODIGOAsc");
        EXPECT_FALSE(grid->isSortedColumn(col(field)));
    }
}

TEST_F(Grid, DoubleClickOnATitleSortsOnce)
{
    QHeaderView* h = grid->horizontalHeader();
    const int c = col("NOME");
    const QPoint at(h->sectionViewportPosition(c) + h->sectionSize(c) / 2, h->height() / 2);
    // What the window system sends for a double click.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(h->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(h->viewport(), Qt::LeftButton, {}, at);
    // A second sort would have flipped the index to idxNOMEDec, so the ascending name shows that
    // the second press did not sort again.
    EXPECT_EQ(grid->indexName(), "idxNOMEAsc");
}

TEST_F(Grid, AnIndexSetElsewhereIsTheFirstClickOfItsColumn)
{
    // Goes straight to the data set, past the grid. The column counts as sorted ascending, so the
    // next click turns it descending, but the title keeps its plain colour until the grid makes
    // its own index.
    cds.setIndexFieldNames(QStringLiteral("NOME"));
    EXPECT_TRUE(grid->isSortedColumn(col("NOME")));
    EXPECT_EQ(grid->titleColor(col("NOME")), grid->fixedColor()); // no definitions of the grid yet
    clickTitle("NOME");
    EXPECT_EQ(grid->indexName(), "idxNOMEDec");
    EXPECT_EQ(texts("NOME").first(), "Daniel");
}

TEST(GridPlainDataSet, ADataSetThatIsNotAClientDataSetIsNeverSorted)
{
    DataSet ds;
    fill(ds);
    TOrvoDBGridConsulta grid;
    grid.setDataSet(&ds);
    // Called directly, with no window shown; column 1 is NOME, which does sort in a ClientDataSet,
    // so the type of the data set is what stops it here.
    grid.titleClick(1);
    EXPECT_EQ(ds.indexFieldNames(), "");
    EXPECT_FALSE(grid.isSortedColumn(1));
    EXPECT_EQ(grid.indexName(), "");
}

TEST_F(Grid, CheckBoxModeTogglesOnlyOnTheTickColumn)
{
    tickMode(true);
    clickCell(0, "MARCA_ITEM");
    EXPECT_EQ(marks(), QStringList({"S", "N", "S", ""}));
    clickCell(0, "MARCA_ITEM");
    EXPECT_EQ(marks(), QStringList({"N", "N", "S", ""}));
    clickCell(3, "MARCA_ITEM"); // anything but "S" becomes "S"
    EXPECT_EQ(marks(), QStringList({"N", "N", "S", "S"}));
    clickCell(1, "NOME"); // another column, no AutoCheck
    EXPECT_EQ(marks(), QStringList({"N", "N", "S", "S"}));
    EXPECT_EQ(cds.currentRow(), 1);
    EXPECT_EQ(cds.state(), DataSetState::Browse);

    grid->setCampoCKEditar(false);
    clickCell(0, "MARCA_ITEM");
    EXPECT_EQ(marks(), QStringList({"N", "N", "S", "S"}));
}

TEST_F(Grid, RadioModeMovesTheTickAndKeepsUnrelatedChanges)
{
    tickMode(false);
    // A pending change of another column on a row that is never ticked.
    cds.setRecNo(2);
    // Record numbers count from one: record 2 is row 1, Ana, the row that statusAt(1) and
    // texts("NOME")[1] look at below.
    cds.edit();
    cds.fieldByName("NOME").setValue(QStringLiteral("Ana Maria"));
    cds.post();

    // Ticking Carlos must clear Beatriz without touching Ana. Dropping all pending changes to
    // remove the old tick would also lose her new name.
    clickCell(0, "MARCA_ITEM");
    EXPECT_EQ(marks(), QStringList({"S", "N", "N", ""}));
    clickCell(3, "MARCA_ITEM");
    EXPECT_EQ(marks(), QStringList({"N", "N", "N", "S"}));
    clickCell(3, "MARCA_ITEM"); // already ticked: stays
    EXPECT_EQ(marks(), QStringList({"N", "N", "N", "S"}));

    EXPECT_EQ(cds.currentRow(), 3);
    EXPECT_EQ(texts("NOME")[1], "Ana Maria");
    EXPECT_EQ(cds.statusAt(1), UpdateStatus::Modified);
}

TEST_F(Grid, RadioModeLeavesOneTickWhenTheDataHeldTwo)
{
    cds.first();
    cds.edit();
    cds.fieldByName("MARCA_ITEM").setValue(QStringLiteral("S"));
    cds.post();
    cds.mergeChangeLog(); // Carlos and Beatriz come ticked from the database
    ASSERT_EQ(marks(), QStringList({"S", "N", "S", ""}));
    tickMode(false);

    // Both old ticks have to be cleared, not just the first one found. When the next click unticks
    // row 3, its mark becomes "N" and not the empty text it began with.
    clickCell(3, "MARCA_ITEM");
    EXPECT_EQ(marks(), QStringList({"N", "N", "N", "S"}));
    clickCell(1, "MARCA_ITEM");
    EXPECT_EQ(marks(), QStringList({"N", "S", "N", "N"}));
    EXPECT_EQ(cds.currentRow(), 1);
}

TEST_F(Grid, RadioModeOnASortedTickColumnStaysOnTheClickedRecord)
{
    tickMode(false);
    clickTitle("MARCA_ITEM"); // "", N, N, S
    EXPECT_EQ(texts("NOME").last(), "Beatriz");
    // Marking Carlos changes the very key the rows are sorted by, so his row can move during the
    // click. The checks therefore read the current record and count the marks instead of using row
    // numbers.
    clickCell(1, "MARCA_ITEM"); // Carlos
    EXPECT_EQ(cds.fieldByName("NOME").asString(), "Carlos");
    EXPECT_EQ(cds.fieldByName("MARCA_ITEM").asString(), "S");
    EXPECT_EQ(marks().count("S"), 1);
}

TEST_F(Grid, AutoCheckTogglesTheRowReachedByTheDownKey)
{
    tickMode(true);
    grid->setAutoCheck(true);
    clickCell(0, "NOME"); // a click on any column ticks
    EXPECT_EQ(marks(), QStringList({"S", "N", "S", ""}));
    grid->setFocus();
    // The toggle goes to the row the key arrives at, in either direction: the second Down turns
    // the "S" of row 2 into "N", and Up onto row 1 takes off the tick set a moment before.
    QTest::keyClick(grid.get(), Qt::Key_Down);
    EXPECT_EQ(cds.currentRow(), 1);
    EXPECT_EQ(marks(), QStringList({"S", "S", "S", ""}));
    QTest::keyClick(grid.get(), Qt::Key_Down);
    EXPECT_EQ(marks(), QStringList({"S", "S", "N", ""}));
    QTest::keyClick(grid.get(), Qt::Key_Up);
    EXPECT_EQ(marks(), QStringList({"S", "N", "N", ""}));
    QTest::keyClick(grid.get(), Qt::Key_Left); // not a ticking key
    EXPECT_EQ(marks(), QStringList({"S", "N", "N", ""}));

    // In radio mode the next Down, from row 1, ticks row 2 and takes away the tick row 0 still
    // held.
    grid->setRadioButton(true);
    QTest::keyClick(grid.get(), Qt::Key_Down);
    EXPECT_EQ(marks(), QStringList({"N", "N", "S", ""}));
}

TEST_F(Grid, WithoutAutoCheckKeysTickOnlyFromTheTickColumn)
{
    tickMode(true);
    clickCell(0, "NOME");
    grid->setFocus();
    // Without AutoCheck the current column decides: this Down starts in NOME and just moves, while
    // the later one starts in the tick column and toggles row 2 from "S" to "N".
    QTest::keyClick(grid.get(), Qt::Key_Down);
    EXPECT_EQ(marks(), QStringList({"N", "N", "S", ""}));
    clickCell(1, "MARCA_ITEM");
    EXPECT_EQ(marks(), QStringList({"N", "S", "S", ""}));
    QTest::keyClick(grid.get(), Qt::Key_Down);
    EXPECT_EQ(marks(), QStringList({"N", "S", "N", ""}));
}

TEST(GridEmpty, NothingIsToggledWithoutRecords)
{
    ClientDataSet cds;
    cds.createDataSet({defGrade("MARCA_ITEM", FieldType::String, 1)});
    TOrvoDBGridConsulta grid;
    grid.setDataSet(&cds);
    grid.setCampoCK(QStringLiteral("MARCA_ITEM"));
    grid.setCheckBox(true);
    grid.setCampoCKEditar(true);
    grid.setAutoCheck(true);
    // The switches for ticking are all on, so the lack of a record is what stops the toggle; no
    // row may be inserted and no edit left open.
    EXPECT_NO_THROW(grid.cellClick(0));
    EXPECT_TRUE(cds.isEmpty());
    EXPECT_EQ(cds.state(), DataSetState::Browse);
}

TEST(GridTickPicture, LeftIsHalfTheWidthLessEightRoundedHalfToEven)
{
    // Half the width is rounded to even before 8 is taken off: 41 gives 20.5, then 20 and 12,
    // while 43 gives 21.5, then 22 and 14. A column narrower than the 16 pixel picture gets a
    // negative left, as 9 gives 4 - 8 = -4.
    const std::pair<int, int> cases[] = {{40, 12}, {41, 12}, {43, 14}, {45, 14}, {47, 16}, {16, 0}, {9, -4}};
    for (const auto& [width, left] : cases)
        EXPECT_EQ(TOrvoDBGridConsulta::tickLeft(width), left) << "width " << width;
}

TEST(GridImages, OneSetServesAllGridsWhileOneLives)
{
    auto first = std::make_unique<TOrvoDBGridConsulta>();
    auto second = std::make_unique<TOrvoDBGridConsulta>();
    // Taken while both grids live; a count of one at the end then proves that neither the grids
    // nor current() itself keeps a hold on the set.
    const std::shared_ptr<TdmBPL> shared = TdmBPL::current();
    ASSERT_TRUE(shared);
    first.reset();
    EXPECT_EQ(TdmBPL::current(), shared);
    EXPECT_FALSE(second->grab().isNull());
    second.reset();
    // Only this test's copy keeps it now.
    EXPECT_EQ(shared.use_count(), 1);
}

// The picture as it must appear on a cell's background.
QImage onBackground(const QImage& picture, const QColor& bg)
{
    // Blends transparent pixels over the cell colour in the same format that pictureAt converts
    // to, so the two images can be compared exactly.
    QImage out(picture.size(), QImage::Format_RGB32);
    out.fill(bg);
    QPainter p(&out);
    p.drawImage(0, 0, picture);
    return out;
}

TEST_F(Grid, StripedGridWithATickedRowIsDrawnAndSaved)
{
    tickMode(true);
    grid->setCorLinha(QColor(200, 230, 255)); // apart from CorFoco here
    clickCell(1, "NOME");                     // current row 1, current cell NOME
    QApplication::processEvents();

    const QImage img = grid->viewport()->grab().toImage();
    const DataSetModel* m = grid->dataSetModel();
    auto sample = [&](int row, const char* field) {
        const QRect r = grid->visualRect(m->index(row, col(field)));
        return img.pixelColor(r.right() - 3, r.top() + 2);
    };
    // Rows are striped by record number counted from one, so rows 0 and 2 are odd. The current row
    // takes CorLinha over its stripe, and the current cell takes CorFoco over that.
    EXPECT_EQ(sample(0, "CODIGO"), grid->corImpar()); // record 1
    EXPECT_EQ(sample(2, "CODIGO"), grid->corImpar()); // record 3
    EXPECT_EQ(sample(3, "CODIGO"), grid->corPar());   // record 4
    EXPECT_EQ(sample(1, "CODIGO"), QColor(200, 230, 255));
    EXPECT_EQ(sample(1, "NOME"), grid->corFoco());

    // Row 2 holds "S": a ticked box; row 0 an empty one.
    const int c = col("MARCA_ITEM");
    // Cuts out 16 by 16 pixels where the grid is expected to paint: tickLeft from the cell's left
    // edge and one pixel below its top.
    const auto pictureAt = [&](int row) {
        const QRect r = grid->visualRect(m->index(row, c));
        return img.copy(r.left() + TOrvoDBGridConsulta::tickLeft(grid->columnWidth(c)), r.top() + 1, 16, 16)
            .convertToFormat(QImage::Format_RGB32);
    };
    const TdmBPL& images = *TdmBPL::current();
    EXPECT_EQ(pictureAt(2), onBackground(images.image(TdmBPL::CheckMarcado), grid->corImpar()));
    EXPECT_EQ(pictureAt(0), onBackground(images.image(TdmBPL::CheckVazio), grid->corImpar()));
    EXPECT_EQ(pictureAt(3), onBackground(images.image(TdmBPL::CheckVazio), grid->corPar()));

    QTemporaryDir dir(QDir(QString::fromStdString(::testing::TempDir())).filePath("quorvane-grid-XXXXXX"));
    dir.setAutoRemove(false);
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("grade-listrada.png"));
    ASSERT_TRUE(grid->grab().save(path));
    std::cout << "grid image: " << path.toStdString() << std::endl;
    RecordProperty("grid_image", path.toStdString());
}

} // namespace

// Columns are sized from their title and the first rows: a long text far
// down the list does not widen its column, one among the first rows does,
// and a long title keeps its column at least as wide as itself.
TEST(GridColumnWidths, TakenFromTheTitleAndTheFirstRows)
{
    const QString longo = QStringLiteral("Fornecedor de nome muito comprido para caber em qualquer coluna estreita");
    struct Case {
        const char* name;
        int longRow; // row holding the long text, -1 for none
        bool widened;
    };
    const Case cases[] = {
        {"long text among the first rows", 2, true},
        {"long text past the sample", TOrvoDBGridConsulta::kSampleRows + 5, false},
    };
    for (const Case& c : cases) {
        ClientDataSet cds;
        cds.createDataSet({defGrade("NOME", FieldType::String, 80), defGrade("TITULO_COMPRIDO_DA_COLUNA", FieldType::Integer)});
        // Ten rows past the sample make room for the second case, whose long text sits at
        // kSampleRows + 5, beyond the rows the widths are taken from.
        for (int r = 0; r < TOrvoDBGridConsulta::kSampleRows + 10; ++r) {
            cds.append();
            cds.fieldByName("NOME").setValue(r == c.longRow ? longo : QStringLiteral("Ana"));
            cds.fieldByName("TITULO_COMPRIDO_DA_COLUNA").setValue(r);
            cds.post();
        }
        cds.mergeChangeLog();
        TOrvoDBGridConsulta grid;
        grid.setDataSet(&cds);
        grid.resize(400, 200);
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
        const DataSetModel* m = grid.dataSetModel();
        const int nome = m->columnOf(QStringLiteral("NOME"));
        const int numero = m->columnOf(QStringLiteral("TITULO_COMPRIDO_DA_COLUNA"));
        const int larguraTexto = grid.fontMetrics().horizontalAdvance(longo);
        // Checks both outcomes: the first case needs a column at least as wide as the text, and
        // the second fails if it is that wide.
        EXPECT_EQ(grid.columnWidth(nome) >= larguraTexto, c.widened) << c.name << ": " << grid.columnWidth(nome);
        EXPECT_GE(grid.columnWidth(numero), grid.horizontalHeader()->sectionSizeHint(numero)) << c.name;
    }
}
