// The grid model and the data-aware edits over an in-memory dataset.
#include "toolkit/DataSetModel.h"
#include "support/qt_printers.h"
#include "toolkit/FieldLink.h"

#include "support/digitacao.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTextEdit>
#include <QTest>
#include <QVBoxLayout>

#include <ostream>

using namespace orvo;

namespace {

// Builds small in-memory datasets and drives them through a table model and through links that
// bind one widget to one field. The dataset is the shared state: it has a single cursor and a
// single edit state, so a cell edit or a keystroke moves it to Edit, and the model and the links
// follow what it does. Typed text stays in the widget until the editor is left, Return is pressed
// or the dataset posts; only then does it reach the field, and the post stores the row. The tests
// that type into linked editors need an active window before they move the focus.
FieldDef defCampo(const char* name, FieldType type, int size = 0, int scale = 0)
{
    FieldDef d;
    d.name = QString::fromLatin1(name);
    d.type = type;
    d.size = size;
    d.scale = scale;
    return d;
}

// The value is value times ten to the power of scale, so dec(123450, -2) is 1234.50. The sign is
// the reverse of defCampo's scale, where 2 means two decimals.
QVariant dec(int64_t value, int scale)
{
    return QVariant::fromValue(fbx::Decimal{value, scale});
}

// Values go to the fields by position. A list shorter than the field list leaves the remaining
// fields alone, which is how a row is added beside a calculated field. An empty QVariant stores
// null.
void appendRow(DataSet& ds, const QVariantList& values)
{
    ds.append();
    for (int i = 0; i < values.size(); ++i)
        ds.field(i).setValue(values[i]);
    ds.post();
}

// NOME, QTDE, VALOR, DATA, OBS, ATIVO with three rows, cursor on the first.
void fill(DataSet& ds)
{
    // The order of the fields matters: rows are given by position, and some tests read stored
    // values by index, such as valueAt(0, 2) for VALOR. The names are in neither ascending nor
    // descending order, so sorting by NOME visibly moves rows in both directions.
    ds.createDataSet({defCampo("NOME", FieldType::String, 20), defCampo("QTDE", FieldType::Integer),
                      defCampo("VALOR", FieldType::Numeric, 0, 2), defCampo("DATA", FieldType::Date),
                      defCampo("OBS", FieldType::Memo), defCampo("ATIVO", FieldType::String, 1)});
    appendRow(ds, {"Bravo", 3, dec(123450, -2), QDate(2024, 3, 5), "nota b", "S"});
    appendRow(ds, {"Alfa", 1, QVariant(), QVariant(), QVariant(), "N"});
    appendRow(ds, {"Charlie", 2, dec(1000, -2), QDate(2023, 12, 31), "nota c", "S"});
    ds.mergeChangeLog(); // as if read from the database
    // Each append leaves the cursor on the new row, so without this the tests would start on
    // Charlie.
    ds.first();
}

// Reads the display text in the model's present row order, so the result shows both the contents
// and the effect of a sort.
QStringList columnTexts(const DataSetModel& m, int column)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.data(m.index(r, column)).toString();
    return out;
}

void typeText(QWidget* w, const QString& text)
{
    digitaTexto(w, text);
}

// Goes through key events because QLineEdit emits textEdited for the user's typing but not for
// setText. With everything selected, the first key replaces the old text; an empty text has no key
// to type, so Backspace removes the selection.
void replaceText(QLineEdit* e, const QString& text)
{
    e->setFocus();
    e->selectAll();
    if (text.isEmpty())
        QTest::keyClick(e, Qt::Key_Backspace);
    else
        typeText(e, text);
}

class DataSetModelTest : public ::testing::Test {
protected:
    void SetUp() override { fill(ds); }
    DataSet ds;
};

TEST_F(DataSetModelTest, ColumnsAreTheVisibleFieldsUnderTheirLabels)
{
    DataSetModel m(&ds);
    EXPECT_EQ(m.rowCount(), 3);
    EXPECT_EQ(m.columnCount(), 6);

    // The label and the visibility are set directly on the fields, so the model is told to rebuild
    // its columns before they are read again.
    ds.fieldByName("QTDE").displayLabel = QStringLiteral("Quantidade");
    ds.fieldByName("DATA").visible = false;
    m.refreshColumns();
    QStringList headers;
    for (int c = 0; c < m.columnCount(); ++c)
        headers << m.headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, QStringList({"NOME", "Quantidade", "VALOR", "OBS", "ATIVO"}));
    // A hidden field has no column, hence -1. The lower-case names also show that the lookup
    // ignores case: "obs" finds OBS.
    EXPECT_EQ(m.columnOf("data"), -1);
    EXPECT_EQ(m.fieldAt(m.columnOf("obs"))->fieldName(), "OBS");

    QSignalSpy reset(&m, &QAbstractItemModel::modelReset);
    ds.close();
    EXPECT_GE(reset.count(), 1);
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_EQ(m.columnCount(), 0);
}

TEST(DataSetModelFormat, ShowsValuesInThePtBrForm)
{
    // A plain integer given to a numeric field counts as whole units, so 1234 shows as 1.234,00
    // and not 12,34. A decimal finer than the field is rounded for display: 12345 at scale -3 is
    // 12.345 and shows as 12,35. A timestamp drops its time part only at midnight.
    struct Case {
        const char* name;
        FieldDef field;
        QVariant value;
        QString shown;
    };
    const QString acao = QString::fromUtf8("ação");
    const Case cases[] = {
        {"numeric past double precision", defCampo("N", FieldType::Numeric, 0, 2), dec(123456789012345, -2),
         "1.234.567.890.123,45"},
        {"negative numeric below one", defCampo("N", FieldType::Numeric, 0, 2), dec(-5, -2), "-0,05"},
        {"numeric given as an integer", defCampo("N", FieldType::Numeric, 0, 2), 1234, "1.234,00"},
        {"numeric kept at the field's scale", defCampo("N", FieldType::Numeric, 0, 2), dec(12345, -3), "12,35"},
        {"integer without grouping", defCampo("I", FieldType::Integer), 1234567, "1234567"},
        {"double", defCampo("F", FieldType::Double), 1234.5, "1.234,5"},
        {"date", defCampo("D", FieldType::Date), QDate(2024, 3, 5), "05/03/2024"},
        {"timestamp", defCampo("T", FieldType::Timestamp), QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)),
         "05/03/2024 14:07:09"},
        {"timestamp at midnight", defCampo("T", FieldType::Timestamp), QDateTime(QDate(2024, 3, 5), QTime(0, 0)),
         "05/03/2024"},
        {"memo", defCampo("M", FieldType::Memo), "texto", "(MEMO)"},
        {"blob", defCampo("B", FieldType::Blob), QByteArray("\x01\x02"), "(BLOB)"},
        {"null numeric", defCampo("N", FieldType::Numeric, 0, 2), QVariant(), ""},
        {"null date", defCampo("D", FieldType::Date), QVariant(), ""},
        {"text", defCampo("S", FieldType::String, 10), acao, acao},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own dataset with a single field, so the cell under test is always row
        // 0, column 0.
        DataSet ds;
        ds.createDataSet({c.field});
        appendRow(ds, {c.value});
        DataSetModel m(&ds);
        const QModelIndex cell = m.index(0, 0);
        EXPECT_EQ(m.data(cell).toString(), c.shown);
        const bool right = m.data(cell, Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight;
        EXPECT_EQ(right, isNumericType(c.field.type));
    }

    DataSet ds;
    ds.createDataSet({defCampo("N", FieldType::Numeric, 0, 2), defCampo("L", FieldType::Boolean)});
    appendRow(ds, {dec(123456789012345, -2), true});
    DataSetModel m(&ds);
    // The edit role hands over the decimal itself, not the formatted text, so an editor or a
    // comparison loses no digits.
    EXPECT_TRUE(m.data(m.index(0, 0), Qt::EditRole).value<fbx::Decimal>() == (fbx::Decimal{123456789012345, -2}));
    EXPECT_EQ(m.data(m.index(0, 1), Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
    // A boolean is shown by its check state alone; a valid display value would put text beside the
    // tick.
    EXPECT_FALSE(m.data(m.index(0, 1)).isValid());
}

TEST_F(DataSetModelTest, SetDataEditsTheRowThroughTheCursor)
{
    DataSetModel m(&ds);
    const int valor = m.columnOf("VALOR"), qtde = m.columnOf("QTDE");
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);

    // Row 2 is not the current row, so setData has to move the cursor there before it writes.
    // recNo counts from 1 and model rows from 0, hence 3. The row stays in Edit, yet the model
    // already shows the pending 7,50.
    ASSERT_TRUE(m.setData(m.index(2, valor), "7,5")) << m.lastError().toStdString();
    EXPECT_EQ(ds.state(), DataSetState::Edit);
    EXPECT_EQ(ds.recNo(), 3);
    EXPECT_EQ(m.data(m.index(2, valor)).toString(), "7,50");
    ASSERT_GE(changed.count(), 1);
    EXPECT_EQ(changed.last().at(0).toModelIndex(), m.index(2, valor));

    // Moving to another row posts the pending one; the field refuses the text.
    EXPECT_FALSE(m.setData(m.index(0, qtde), "abc"));
    EXPECT_TRUE(m.lastError().contains(QString::fromUtf8("não é um valor inteiro válido"))) << m.lastError().toStdString();
    EXPECT_EQ(ds.recNo(), 1);
    // The one change is the row posted when the cursor left it. The refused text adds none, and
    // the cell still reads 3.
    EXPECT_EQ(ds.changeCount(), 1);
    EXPECT_EQ(m.data(m.index(2, valor)).toString(), "7,50");
    EXPECT_EQ(m.data(m.index(0, qtde)).toString(), "3");
    // Drops whatever edit the refused call left on the first row before the read-only checks
    // begin.
    ds.cancel();

    ds.fieldByName("NOME").readOnly = true;
    // The flag only keeps a view from opening an editor. setData is also called directly, since it
    // must refuse by itself when the flags are bypassed.
    EXPECT_FALSE(m.flags(m.index(0, m.columnOf("NOME"))) & Qt::ItemIsEditable);
    EXPECT_FALSE(m.setData(m.index(0, m.columnOf("NOME")), "Zulu"));
    EXPECT_EQ(ds.fieldByName("NOME").asString(), "Bravo");
    EXPECT_FALSE(m.flags(m.index(0, m.columnOf("OBS"))) & Qt::ItemIsEditable);
    // Setting the whole dataset read-only overrides a field that is itself writable.
    ds.readOnly = true;
    EXPECT_FALSE(m.flags(m.index(0, qtde)) & Qt::ItemIsEditable);
}

// The last row is where an off-by-one hides: an edit posted there, and a
// row appended after it, must reach the views.
TEST_F(DataSetModelTest, APostOnTheLastRowReachesTheViews)
{
    DataSetModel m(&ds);
    const int nome = m.columnOf("NOME");
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&m, &QAbstractItemModel::modelReset);

    ds.last();
    ds.edit();
    ds.fieldByName("NOME").setValue(QStringLiteral("Charlie II"));
    ds.post();
    EXPECT_EQ(m.rowCount(), 3);
    EXPECT_EQ(columnTexts(m, nome), QStringList({"Bravo", "Alfa", "Charlie II"}));
    // Either signal will do: a reset makes a view read everything again, while dataChanged must
    // name the row. Its first two arguments are the top left and bottom right cells, so without a
    // reset one of them has to be on row 2.
    ASSERT_TRUE(changed.count() + reset.count() >= 1);
    if (reset.isEmpty()) {
        bool ultima = false;
        for (const auto& args : changed)
            ultima = ultima || args.at(0).toModelIndex().row() == 2 || args.at(1).toModelIndex().row() == 2;
        EXPECT_TRUE(ultima);
    }

    appendRow(ds, {"Delta", 4, QVariant(), QVariant(), QVariant(), "N"});
    EXPECT_EQ(m.rowCount(), 4);
    EXPECT_EQ(m.data(m.index(3, nome)).toString(), "Delta");
    // The cursor follows the appended row, and currentRow counts from 0, so the fourth row is 3.
    EXPECT_EQ(m.currentRow(), 3);
    EXPECT_EQ(columnTexts(m, nome).mid(0, 3), QStringList({"Bravo", "Alfa", "Charlie II"}));
}

// A view reads a row again only when the model signals it: what a post on
// the last row writes (its handler's values, the calculated column) must be
// signalled once it is there, not left for the next row change.
TEST(DataSetModelPost, TheLastRowShowsWhatThePostWroteAndItsCalculatedColumn)
{
    DataSet ds;
    // The calculated field is declared before the dataset is created, yet its column comes last,
    // after NOME and QTDE.
    ds.addCalculatedField("ROTULO", FieldType::String, 30);
    ds.onCalcFields = [](DataSet& d) {
        d.fieldByName("ROTULO").setValue(d.fieldByName("NOME").asString() + "/" + d.fieldByName("QTDE").asString());
    };
    ds.createDataSet({defCampo("NOME", FieldType::String, 20), defCampo("QTDE", FieldType::Integer)});
    appendRow(ds, {"Alfa", 1});
    appendRow(ds, {"Bravo", 2});
    ds.mergeChangeLog();
    DataSetModel m(&ds);
    ASSERT_EQ(m.columnCount(), 3);

    // The last row's cells as a view would read them when told.
    QStringList mostrado(m.columnCount());
    // Copies only the cells of row 1 that lie inside the signalled range. A cell that is never
    // signalled keeps its empty string, and one signalled too early keeps the older value, so
    // mostrado holds what a view would really be showing.
    auto le = [&](int primeira, int ultima, int esquerda, int direita) {
        if (1 < primeira || 1 > ultima)
            return;
        for (int c = esquerda; c <= direita; ++c)
            mostrado[c] = m.data(m.index(1, c)).toString();
    };
    QObject::connect(&m, &QAbstractItemModel::dataChanged, [&](const QModelIndex& a, const QModelIndex& b) {
        le(a.row(), b.row(), a.column(), b.column());
    });
    QObject::connect(&m, &QAbstractItemModel::modelReset, [&] { le(0, m.rowCount() - 1, 0, m.columnCount() - 1); });

    // Installed only after the rows are in, otherwise it would multiply their quantities too. On
    // the post below, 2 becomes 20, and the label has to be worked out after that: taken earlier,
    // it would read Charlie/2.
    ds.beforePost = [](DataSet& d) { d.fieldByName("QTDE").setValue(d.fieldByName("QTDE").asInteger() * 10); };
    ds.last();
    ds.edit();
    ds.fieldByName("NOME").setValue(QStringLiteral("Charlie"));
    ds.post();
    EXPECT_EQ(mostrado, QStringList({"Charlie", "20", "Charlie/20"}));
}

TEST_F(DataSetModelTest, SortResetsTheModelExceptOnMemoColumns)
{
    DataSetModel m(&ds);
    const int nome = m.columnOf("NOME");
    QSignalSpy reset(&m, &QAbstractItemModel::modelReset);

    ASSERT_TRUE(m.sortByColumn(nome, Qt::DescendingOrder));
    EXPECT_GE(reset.count(), 1);
    EXPECT_EQ(columnTexts(m, nome), QStringList({"Charlie", "Bravo", "Alfa"}));
    // The amounts are null for Alfa, 10,00 for Charlie and 1.234,50 for Bravo, so the order is by
    // value with null below every number.
    ASSERT_TRUE(m.sortByColumn(m.columnOf("VALOR"), Qt::AscendingOrder));
    EXPECT_EQ(columnTexts(m, nome), QStringList({"Alfa", "Charlie", "Bravo"})); // null first

    // Clears the resets of the two accepted sorts, so the count below belongs to the refused one.
    // A refusal must also leave the earlier index on VALOR in force.
    reset.clear();
    EXPECT_FALSE(m.sortByColumn(m.columnOf("OBS"), Qt::AscendingOrder));
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(ds.indexFieldNames(), "VALOR");
    EXPECT_EQ(columnTexts(m, nome), QStringList({"Alfa", "Charlie", "Bravo"}));
}

TEST_F(DataSetModelTest, GridSortsAndEditsThroughTheModel)
{
    DataSetModel m(&ds);
    QTableView view;
    view.setModel(&m);
    view.setSortingEnabled(true);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const int nome = m.columnOf("NOME");

    view.sortByColumn(nome, Qt::DescendingOrder);
    EXPECT_EQ(columnTexts(m, nome), QStringList({"Charlie", "Bravo", "Alfa"}));

    // After the descending sort, row 2 is Alfa and no longer the third row stored.
    const QModelIndex cell = m.index(2, nome);
    view.setCurrentIndex(cell);
    view.edit(cell);
    // The view creates the cell editor as a child of its viewport, so that is where it can be
    // found.
    auto* editor = view.viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "Delta");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the delegate commits through a queued call
    EXPECT_EQ(ds.state(), DataSetState::Edit) << m.lastError().toStdString();
    EXPECT_EQ(ds.fieldByName("NOME").asString(), "Delta");
    // Committing the cell only fills the field and leaves the row in Edit; the row moves when it
    // is posted. Delta sorts above Charlie in descending order, so it goes from row 2 to row 0,
    // and cell no longer points at it.
    ds.post(); // the index puts the row in its place
    EXPECT_EQ(columnTexts(m, nome), QStringList({"Delta", "Charlie", "Bravo"}));
    EXPECT_EQ(view.model()->rowCount(), 3);
}

// A form with one editor per field of the fixture's dataset.
class FieldLinkTest : public ::testing::Test {
protected:
    // The editors are created without a parent; adding them to the layout gives them to form,
    // which frees them. The wait for activation matters because leaving an editor is what writes
    // its value, and focus changes count only in an active window.
    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&form);
        for (QWidget* w : std::initializer_list<QWidget*>{nome, qtde, valor, obs, ativo})
            layout->addWidget(w);
        form.show();
        QApplication::setActiveWindow(&form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    void fillAndLink()
    {
        fill(ds);
        link(nome, "NOME");
        link(qtde, "QTDE");
        link(valor, "VALOR");
        link(obs, "OBS");
        link(ativo, "ATIVO")->setCheckValues("S", "N");
    }
    // The pointer need not be kept: the link is a child of its widget, can be found there with
    // findChild, and goes when the widget does.
    FieldLink* link(QWidget* w, const char* field) { return new FieldLink(w, &ds, QString::fromLatin1(field)); }

    // Declared before form so that it is destroyed after it: the editors and their links go while
    // the dataset still exists.
    DataSet ds;
    QWidget form;
    QLineEdit* nome = new QLineEdit;
    QLineEdit* qtde = new QLineEdit;
    QLineEdit* valor = new QLineEdit;
    QPlainTextEdit* obs = new QPlainTextEdit;
    QCheckBox* ativo = new QCheckBox;
};

TEST_F(FieldLinkTest, TypingEditsAndLeavingTheEditorWrites)
{
    fillAndLink();
    auto* l = nome->findChild<FieldLink*>();
    // The limit comes from the size of 20 declared for the field. Further down, thirty typed
    // characters leave twenty.
    EXPECT_EQ(nome->maxLength(), 20);
    nome->setFocus();
    // Puts the caret at the end without selecting, so the typing adds to Bravo instead of
    // replacing it.
    nome->end(false);
    typeText(nome, QString::fromUtf8(" Jr ç"));
    EXPECT_EQ(ds.state(), DataSetState::Edit);
    EXPECT_TRUE(l->modified());
    // Typing has opened the edit but not touched the field; the new text is still only in the
    // widget.
    EXPECT_EQ(ds.fieldByName("NOME").asString(), "Bravo");

    qtde->setFocus();
    EXPECT_FALSE(l->modified());
    EXPECT_EQ(ds.fieldByName("NOME").asString(), QString::fromUtf8("Bravo Jr ç"));
    ds.post();
    EXPECT_EQ(ds.valueAt(0, 0).toString(), QString::fromUtf8("Bravo Jr ç"));

    replaceText(nome, QString(30, QLatin1Char('x')));
    EXPECT_EQ(nome->text(), QString(20, QLatin1Char('x')));
}

// The first Esc undoes only the editor's text, from 39 back to 3, and leaves the row in Edit. The
// second finds nothing to undo in the editor and cancels the row, so no change is recorded.
TEST_F(FieldLinkTest, EscRestoresTheFieldThenCancelsTheEdit)
{
    fillAndLink();
    qtde->setFocus();
    qtde->end(false);
    QTest::keyClicks(qtde, "9");
    EXPECT_EQ(qtde->text(), "39");
    QTest::keyClick(qtde, Qt::Key_Escape);
    EXPECT_EQ(qtde->text(), "3");
    EXPECT_FALSE(qtde->findChild<FieldLink*>()->modified());
    EXPECT_EQ(ds.state(), DataSetState::Edit);
    QTest::keyClick(qtde, Qt::Key_Escape);
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    EXPECT_EQ(ds.changeCount(), 0);
}

TEST_F(FieldLinkTest, EmptyTextWritesNullExceptForText)
{
    fillAndLink();
    // Return writes the value without leaving the editor. Emptied numbers become null, while an
    // emptied text field holds an empty string, which is not null.
    for (QLineEdit* e : {qtde, valor, nome}) {
        replaceText(e, QString());
        QTest::keyClick(e, Qt::Key_Return);
    }
    EXPECT_TRUE(ds.fieldByName("QTDE").isNull());
    EXPECT_TRUE(ds.fieldByName("VALOR").isNull());
    EXPECT_FALSE(ds.fieldByName("NOME").isNull());
    EXPECT_EQ(ds.fieldByName("NOME").asString(), "");

    // The thousands separator is accepted on input: 1.234,5 is stored as 123450 at scale -2. The
    // editor then shows 1234,50 without the separator, unlike the grid.
    replaceText(valor, "1.234,5");
    ds.post();
    EXPECT_TRUE(ds.valueAt(0, 2).value<fbx::Decimal>() == (fbx::Decimal{123450, -2}));
    EXPECT_EQ(valor->text(), "1234,50");
}

TEST_F(FieldLinkTest, ARefusedValueRefusesThePost)
{
    fillAndLink();
    auto* l = qtde->findChild<FieldLink*>();
    QSignalSpy refused(l, &FieldLink::writeRefused);
    replaceText(qtde, "abc");
    // The editor still has the focus and its text is unwritten, so the post itself has to collect
    // it. When the field refuses, the post fails as a whole, and both the edit and the typed text
    // are kept for correction.
    EXPECT_THROW(ds.post(), DataSetError);
    EXPECT_EQ(ds.state(), DataSetState::Edit);
    EXPECT_EQ(qtde->text(), "abc");
    EXPECT_TRUE(l->modified());

    QTest::keyClick(qtde, Qt::Key_Return);
    // The spy has been watching since before the failed post, so this is the total for the post
    // and the Return together.
    EXPECT_EQ(refused.count(), 1);
    EXPECT_TRUE(l->lastError().contains("abc"));

    replaceText(qtde, "12");
    ds.post();
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    EXPECT_EQ(ds.fieldByName("QTDE").asInteger(), 12);

    delete qtde; // its link and post hook go with it
    qtde = nullptr;
    ds.edit();
    ds.fieldByName("QTDE").setValue(5);
    EXPECT_NO_THROW(ds.post());
}

TEST_F(FieldLinkTest, EditorsFollowTheCursorAndTheDataSetsLife)
{
    link(nome, "NOME"); // the fields appear only when the dataset opens
    link(valor, "VALOR");
    link(obs, "OBS");
    link(ativo, "ATIVO")->setCheckValues("S", "N");
    for (QWidget* w : std::initializer_list<QWidget*>{nome, valor, obs, ativo})
        EXPECT_FALSE(w->isEnabled());

    // fill opens the dataset and ends on the first row, so the links made earlier must pick up
    // both their fields and Bravo's values.
    fill(ds);
    EXPECT_TRUE(nome->isEnabled());
    EXPECT_EQ(nome->text(), "Bravo");
    EXPECT_EQ(valor->text(), "1234,50");
    EXPECT_EQ(obs->toPlainText(), "nota b");
    EXPECT_TRUE(ativo->isChecked());

    // The second row has nulls in VALOR and OBS, so the texts of the row before must be cleared
    // and not left standing.
    ds.next();
    EXPECT_EQ(nome->text(), "Alfa");
    EXPECT_EQ(valor->text(), "");
    EXPECT_EQ(obs->toPlainText(), "");
    EXPECT_FALSE(ativo->isChecked());

    // The flag is set directly on the field, and the editor is checked after the cursor has moved.
    // Only the editor of that field becomes read-only.
    ds.fieldByName("NOME").readOnly = true;
    ds.next();
    EXPECT_TRUE(nome->isReadOnly());
    EXPECT_FALSE(valor->isReadOnly());

    ds.close();
    for (QWidget* w : std::initializer_list<QWidget*>{nome, valor, obs, ativo})
        EXPECT_FALSE(w->isEnabled());
    EXPECT_EQ(nome->text(), "");
    EXPECT_EQ(obs->toPlainText(), "");
}

// A check box bound to S/N shows the suite's lower-case "s" ticked; its
// own writes are the upper-case values.
TEST_F(FieldLinkTest, CheckBoxTakesTheTickValueInAnyCase)
{
    fillAndLink();
    // Only the tick value ticks the box, in either case. Everything else, including an empty or
    // unknown text, shows as unticked.
    const struct {
        const char* valor;
        bool marcado;
    } casos[] = {{"S", true}, {"s", true}, {"N", false}, {"n", false}, {"", false}, {"X", false}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.valor);
        ds.edit();
        ds.fieldByName("ATIVO").setValue(QString::fromLatin1(c.valor));
        ds.post();
        EXPECT_EQ(ativo->isChecked(), c.marcado);
    }
    ds.edit();
    ds.fieldByName("ATIVO").setValue(QStringLiteral("s"));
    ds.post();
    // The box starts ticked from the lower-case s, so the first Space writes N and the second S.
    // Each Space opens the edit by itself, and the post collects the value.
    QTest::keyClick(ativo, Qt::Key_Space);
    ds.post();
    EXPECT_EQ(ds.fieldByName("ATIVO").asString(), "N");
    QTest::keyClick(ativo, Qt::Key_Space);
    ds.post();
    EXPECT_EQ(ds.fieldByName("ATIVO").asString(), "S");
}

TEST_F(FieldLinkTest, OtherEditorsWriteTheirValueBeforeThePost)
{
    fill(ds);
    auto* spin = new QSpinBox;
    auto* data = new QDateEdit;
    // A QDateEdit has no empty state, so its minimum date with a special text stands in for null.
    // The minimum must be set for the text to replace that one date.
    data->setMinimumDate(QDate(1900, 1, 1));
    data->setSpecialValueText(QStringLiteral(" "));
    auto* tipo = new QComboBox;
    tipo->addItems({"zero", "um", "dois", "tres", "quatro"});
    auto* custom = new QLineEdit;
    for (QWidget* w : std::initializer_list<QWidget*>{spin, data, tipo, custom})
        form.layout()->addWidget(w);
    link(ativo, "ATIVO")->setCheckValues("S", "N");
    link(spin, "QTDE");
    link(data, "DATA");
    // In this mode the field holds the position of the item, so 3 selects the fourth one. QTDE is
    // also bound to the spin box, which lets one field be watched through two editors.
    link(tipo, "QTDE")->setComboMode(FieldLink::ComboMode::Index);
    // A link for a widget of any kind takes a getter and a setter. The getter's upper case and the
    // setter's lower case show which one ran: Bravo is shown as bravo, and delta is stored as
    // DELTA.
    auto* generic = new FieldLink(
        custom, [custom] { return QVariant(custom->text().toUpper()); },
        [custom](const QVariant& v) { custom->setText(v.toString().toLower()); }, &ds, "NOME");
    // This link is told of edits by hand. textEdited leaves out setText, so the setter showing a
    // new value does not count as an edit by the user.
    QObject::connect(custom, &QLineEdit::textEdited, generic, &FieldLink::editorChanged);

    EXPECT_TRUE(ativo->isChecked());
    EXPECT_EQ(spin->value(), 3);
    EXPECT_EQ(data->date(), QDate(2024, 3, 5));
    EXPECT_EQ(tipo->currentIndex(), 3);
    EXPECT_EQ(custom->text(), "bravo");

    QTest::keyClick(ativo, Qt::Key_Space);
    EXPECT_EQ(ds.state(), DataSetState::Edit);
    data->setDate(data->minimumDate()); // shown as empty: null
    replaceText(custom, "delta");
    ds.post();
    EXPECT_EQ(ds.fieldByName("ATIVO").asString(), "N");
    EXPECT_TRUE(ds.fieldByName("DATA").isNull());
    EXPECT_EQ(ds.fieldByName("NOME").asString(), "DELTA");
    EXPECT_EQ(data->text(), " ");

    spin->setFocus();
    QTest::keyClick(spin, Qt::Key_Up);
    EXPECT_EQ(ds.state(), DataSetState::Edit);
    ds.post();
    EXPECT_EQ(ds.fieldByName("QTDE").asInteger(), 4);
    // The combo was never touched; it moves to 4 because the post refreshes the other editor of
    // the same field.
    EXPECT_EQ(tipo->currentIndex(), 4);
}

// A memo shows CR LF, CR and LF alike, and its document a no-break space as
// one: what the operator did not touch goes back with its own characters
// and line ends, a line break he types takes the text's first line end.
TEST_F(FieldLinkTest, AMemoKeepsTheLineEndsAndNoBreakSpacesOfItsText)
{
    const QString guardado = QString::fromUtf8("um\u00A0dois\r\ntrês\rquatro\nfim");
    // Positions count a CR LF pair as one character: in guardado the first break is at 7 and the
    // second at 12, so typing at 12 lands right after três, and Backspace at 8 removes both CR and
    // LF. Deleting a letter of carro leaves caro, which shares car at the start and ro at the end
    // with the old text, five characters in a text of four.
    struct Caso {
        const char* nome;
        QString antes;
        int posicao;    // the caret, in the memo's characters (a line break is one)
        bool tudo;      // the whole text selected first
        const char* teclas;
        QString depois;
    } casos[] = {
        {"left alone", guardado, 0, false, "", guardado},
        {"a character typed inside the text", guardado, 12, false, "!",
         QString::fromUtf8("um\u00A0dois\r\ntrês!\rquatro\nfim")},
        {"a line break removed", guardado, 8, false, "\b", QString::fromUtf8("um\u00A0doistrês\rquatro\nfim")},
        {"a line break typed takes the first line end", guardado, 3, false, "\r",
         QString::fromUtf8("um\u00A0\r\ndois\r\ntrês\rquatro\nfim")},
        {"a line break typed in a text without one", "sem\u00A0quebra", 3, false, "\r", "sem\n\u00A0quebra"},
        {"the whole text typed over", guardado, 0, true, "novo\rtexto", "novo\r\ntexto"},
        // The unchanged start and end overlap where a letter of a pair goes.
        {"one of a doubled letter deleted", "carro", 3, false, "\b", "caro"},
        {"one of two equal letters deleted", "aa", 1, false, "\b", "a"},
        {"a line break typed where the line ends are lone CRs", "um\rdois", 2, false, "\r", "um\r\rdois"},
    };
    fill(ds);
    auto* rico = new QTextEdit;
    form.layout()->addWidget(rico);
    for (QWidget* memo : {static_cast<QWidget*>(obs), static_cast<QWidget*>(rico)}) {
        FieldLink* l = link(memo, "OBS");
        for (const Caso& c : casos) {
            SCOPED_TRACE(std::string(memo->metaObject()->className()) + ": " + c.nome);
            ds.edit();
            ds.fieldByName("OBS").setValue(c.antes);
            ds.post();
            memo->setFocus();
            // A QTextCursor made on the document is separate from the editor's own caret, so it
            // has to be handed back with setTextCursor before any key is sent.
            QTextCursor cursor(memo == obs ? obs->document() : rico->document());
            cursor.setPosition(c.posicao);
            if (c.tudo)
                cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            if (memo == obs)
                obs->setTextCursor(cursor);
            else
                rico->setTextCursor(cursor);
            // In teclas, a CR stands for the Return key and a backspace character for the
            // Backspace key; neither is typed as text.
            for (const char* t = c.teclas; *t; ++t) {
                if (*t == '\r')
                    QTest::keyClick(memo, Qt::Key_Return);
                else if (*t == '\b')
                    QTest::keyClick(memo, Qt::Key_Backspace);
                else
                    QTest::keyClick(memo, *t);
            }
            // Writes the editor's text to the field without moving the focus. The case that types
            // nothing leaves the dataset out of Edit, so there is nothing to post.
            l->updateRecord();
            if (ds.state() == DataSetState::Edit)
                ds.post();
            EXPECT_EQ(ds.fieldByName("OBS").asString(), c.depois);
        }
        // Unbinds the first memo before the second is linked to the same field, so each kind of
        // editor is tested alone.
        delete l;
    }
}

} // namespace
