// The numeric edit under pt_BR (the test main's locale) on an in-memory
// dataset, and its calculator.
#include "data/DataSet.h"
#include "support/qt_printers.h"
#include "toolkit/EvDBNumEdit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <ostream>

using namespace orvo;

TEST(NumEditTexts, ParsingKeepsDigitsAndTheFirstSeparator)
{
    // Everything but digits, a leading minus and the first comma is skipped. "1.234.567" loses its
    // points, "1,2,3" reads as 1.23 because the second comma is dropped, and the minus of " 5-"
    // comes too late to count.
    const struct {
        const char* texto;
        double valor;
    } casos[] = {
        {"-9.876,50", -9876.5}, {"9876,50", 9876.5}, {"", 0},        {"-", 0},          {"R$ 9.876,54", 9876.54},
        {"-0,00", 0},           {"12a3", 123},       {"1,2,3", 1.23}, {" 5-", 5},        {"1.234.567", 1234567},
    };
    for (const auto& c : casos)
        EXPECT_DOUBLE_EQ(valorNumEdit(QString::fromUtf8(c.texto), u','), c.valor) << c.texto;

    // textoDoValor writes only the digits a value needs and falls into an exponent for small ones;
    // textoFormatado fixes the number of decimals and groups on request.
    EXPECT_EQ(textoDoValor(3.5, u','), "3,5");
    EXPECT_EQ(textoDoValor(-16, u','), "-16");
    EXPECT_EQ(textoDoValor(0.00001, u','), "1E-5");
    EXPECT_EQ(textoFormatado(9876.5, 2, true), "9.876,50");
    EXPECT_EQ(textoFormatado(9876.5, 2, false), "9876,50");
}

TEST(NumEditTexts, CalculatorOpensUnderTheEditOrWhereItFits)
{
    const QRect area(0, 0, 1000, 800);
    const QSize calc(140, 200);
    // The usual place is 2 left of the edit and 3 above its lower end: x = 100 - 2 and y = 100 +
    // 22 - 3. From x = 900 the calculator would end at 898 + 140 = 1038, past 1000; from y = 700
    // at 719 + 200 = 919, past 800.
    EXPECT_EQ(posicaoCalculadora(QRect(100, 100, 80, 22), calc, area), QPoint(98, 119));
    // Too close to the right edge: it ends at the edit's right end.
    EXPECT_EQ(posicaoCalculadora(QRect(900, 100, 80, 22), calc, area), QPoint(900 + 80 - 140 - 2, 119));
    // Too close to the bottom: above the edit.
    EXPECT_EQ(posicaoCalculadora(QRect(100, 700, 80, 22), calc, area), QPoint(98, 700 - 200 - 2));
}

namespace {

// One posted row, an edit bound to its VALOR field and a second line edit to move the focus to.
// Typing, leaving and posting are different moments for the edit, so the tests drive real focus
// changes and keys.
class NumEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cds.createDataSet({{"VALOR", {}, {}, FieldType::Double, 0, 0, false},
                           {"SEQ", {}, {}, FieldType::Integer, 0, 0, false}});
        cds.open();
        cds.append();
        cds.fieldByName("VALOR").setValue(9876.5);
        cds.fieldByName("SEQ").setValue(3);
        // Posted, so that the dataset rests in Browse and a test can see typing move it to Edit.
        cds.post();

        edit = new TEvDBNumEdit(&form);
        edit->setObjectName("edValor");
        edit->setMinimumWidth(200);
        outro = new QLineEdit(&form);
        auto* l = new QHBoxLayout(&form);
        l->addWidget(edit);
        l->addWidget(outro);
        edit->setDataSet(&cds);
        edit->setDataField("VALOR");
        form.show();
        QApplication::setActiveWindow(&form);
        // Focus changes reach the edits only while their window is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        sai(); // the edit starts unfocused
    }
    void TearDown() override
    {
        // Null when no calculator was ever made. The window belongs to no test, so one left open
        // would stay up into the next.
        if (TFrmDBNumEdCalc* c = TFrmDBNumEdCalc::existente())
            c->hide();
    }

    // Focus by Tab selects the whole text, so the first key typed replaces it.
    void entra() { edit->setFocus(Qt::TabFocusReason); }
    void sai() { outro->setFocus(Qt::TabFocusReason); }
    // The form active again (after the calculator).
    void volta()
    {
        // A separate step because the calculator is a window of its own, and focus inside the form
        // counts only once the form is active again.
        QApplication::setActiveWindow(&form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    // Enters the edit (its whole text selected), types and returns the text.
    QString digita(const QString& teclas)
    {
        // An edit that already has the focus would get no new focus event and keep its caret, so
        // it is left first. Leaving also writes any text still pending from before.
        if (edit->hasFocus())
            sai();
        entra();
        // Four characters stand for editing keys and cannot be typed as themselves; the others go
        // in one at a time, so each passes the edit's rules in turn.
        for (QChar c : teclas) {
            if (c == u'<')
                QTest::keyClick(edit, Qt::Key_Backspace);
            else if (c == u'^')
                QTest::keyClick(edit, Qt::Key_Home);
            else if (c == u'{')
                QTest::keyClick(edit, Qt::Key_Left);
            else if (c == u'>')
                QTest::keyClick(edit, Qt::Key_Right);
            else
                QTest::keyClicks(edit, QString(c));
        }
        // Still the text being edited: the field gets it only on leaving or on a post.
        return edit->text();
    }
    Field& valor() { return cds.fieldByName("VALOR"); }

    // Declared before the form, so it is destroyed after it: the edit, a child of the form, goes
    // while its dataset still exists.
    ClientDataSet cds;
    QWidget form; // Enter and Esc reach it too
    TEvDBNumEdit* edit = nullptr;
    QLineEdit* outro = nullptr;
};

} // namespace

TEST_F(NumEditTest, GroupedWhileUnfocusedAndPlainWhileEditing)
{
    EXPECT_EQ(edit->text(), "9.876,50");
    EXPECT_TRUE(edit->alignment() & Qt::AlignRight);
    entra();
    EXPECT_EQ(edit->text(), "9876,50");
    EXPECT_EQ(edit->selectedText(), edit->text());
    sai();
    EXPECT_EQ(edit->text(), "9.876,50");
    // Also drops the grouping of an edit without the focus, at once and without a new value.
    edit->setShowSeparator(false);
    EXPECT_EQ(edit->text(), "9876,50");

    TEvDBNumEdit solto;
    EXPECT_EQ(solto.text(), ""); // no field
}

// Each row starts from the focused edit with its whole text selected.
TEST_F(NumEditTest, TypingRules)
{
    // With two decimals, "12345^>>," puts a comma after 12, and 12,345 is cut to 12,34. "1,23{5"
    // types between 2 and 3: 1,253 loses its last digit. "1,23{<" removes the 2 there and the 3
    // with it, leaving "1,". In "98,7^,5" the second comma only moves the caret past the first, so
    // the 5 lands before the 7.
    const struct {
        const char* nome;
        int decimais;
        const char* teclas; // '<' Backspace, '^' Home, '{' Left, '>' Right
        const char* texto;
    } casos[] = {
        {"digits replace the selection", 2, "98", "98"},
        {"a third decimal is refused at the end", 2, "98,765", "98,76"},
        {"the point is the separator", 2, "98.7", "98,7"},
        {"a second separator moves the caret after the first", 2, "98,7^,5", "98,57"},
        {"a separator cuts what would pass the decimals", 2, "12345^>>,", "12,34"},
        {"a digit inside full decimals drops the last one", 2, "1,23{5", "1,25"},
        {"Backspace inside full decimals drops the last one too", 2, "1,23{<", "1,"},
        {"Backspace at the end", 2, "1,23<", "1,2"},
        {"minus toggles the sign", 2, "15-", "-15"},
        {"minus twice gives the value back", 2, "15--", "15"},
        {"minus on zero changes nothing", 2, "0-", "0"},
        {"minus replaces a whole selection", 2, "-", "-"},
        {"a digit before the sign is refused", 2, "15-^7", "-15"},
        {"letters are refused", 2, "1x2", "12"},
        {"no separator without decimals", 0, "1,5", "15"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // Out of the edit before its decimals change; digita() then enters it with the new
        // setting.
        sai();
        edit->setDecimals(c.decimais);
        EXPECT_EQ(digita(QString::fromUtf8(c.teclas)), QString::fromUtf8(c.texto));
        // Esc brings back the text, and the cancel ends the Edit state that typing began, so no
        // row inherits from the one before.
        QTest::keyClick(edit, Qt::Key_Escape); // the field's value again
        cds.cancel();
    }
}

TEST_F(NumEditTest, TypingEditsTheRowAndLeavingWritesIt)
{
    EXPECT_EQ(cds.state(), DataSetState::Browse);
    // Typing starts the edit of the row at once, but the value waits: it is written on leaving or
    // by a post.
    digita("1234,5");
    EXPECT_EQ(cds.state(), DataSetState::Edit);
    sai();
    EXPECT_DOUBLE_EQ(valor().asFloat(), 1234.5);
    EXPECT_EQ(edit->text(), "1.234,50");

    digita("77");
    // The focus never leaves the edit here, so the dataset itself has to collect the text.
    cds.post(); // the pending text goes with the post
    EXPECT_DOUBLE_EQ(valor().asFloat(), 77);

    digita("55");
    QTest::keyClick(edit, Qt::Key_Escape);
    // The value of the last post, 77, and not the 9876.5 of the set-up; without grouping, since
    // the edit still has the focus.
    EXPECT_EQ(edit->text(), "77,00");
    EXPECT_EQ(edit->selectedText(), edit->text());
}

TEST_F(NumEditTest, PasteIsTypedAgainThroughTheRules)
{
    // Small and large values are typed in fixed notation: the sign and the
    // decimal point stay where the text has them.
    const struct {
        // Decimals beyond the limit are cut, not rounded: "2,5" with none gives "2". A value that
        // comes to zero loses its sign, as "-0,001" does, and leading zeros go too.
        const char* recorte;
        const char* texto;
        // Rows that give no number here use two decimals.
        int decimais = 2;
    } casos[] = {{"R$ 9.876,54", "9876,54"},
                 {"-5,5", "-5,5"},
                 {"5-", "5"},
                 {"1,234", "1,23"},
                 {"0,000001", "0,000001", 6},
                 {"-0,000001", "-0,000001", 6},
                 {"2,5", "2", 0},
                 {"-0,001", "0,00"},
                 {"1.000.000.000.000.000,5", "1000000000000000,5"},
                 {"007,10", "7,10"}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.recorte);
        edit->setDecimals(c.decimais);
        QGuiApplication::clipboard()->setText(QString::fromUtf8(c.recorte));
        // Entering selects the whole text, so the paste replaces it.
        entra();
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.texto));
        EXPECT_EQ(edit->cursorPosition(), edit->text().size());
        // Undone before leaving, or sai() would write the pasted value into the field.
        QTest::keyClick(edit, Qt::Key_Escape);
        cds.cancel();
        sai();
    }
}

TEST_F(NumEditTest, OutOfRangeKeepsTheFocusAndWritesNothing)
{
    edit->setMinValue(1);
    edit->setMaxValue(10);
    int foraDaFaixa = 0;
    edit->onOutOfRange = [&](TEvDBNumEdit&) { ++foraDaFaixa; };
    digita("11");
    // The other edit asks for the focus, but 11 is above 10: the edit reports it, takes the focus
    // back and leaves the field alone.
    sai();
    EXPECT_EQ(foraDaFaixa, 1);
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_DOUBLE_EQ(valor().asFloat(), 9876.5);
    // The callback runs at each attempt, on leaving as on posting, so the count goes to 2.
    EXPECT_THROW(cds.post(), EAbort); // the post is refused too
    EXPECT_EQ(foraDaFaixa, 2);

    // digita() will not do here: it would leave the edit first, with 11 still in it, and raise the
    // count again.
    edit->selectAll();
    QTest::keyClicks(edit, "5");
    sai();
    EXPECT_EQ(foraDaFaixa, 2);
    EXPECT_TRUE(outro->hasFocus());
    EXPECT_DOUBLE_EQ(valor().asFloat(), 5);

    // A range of 5 to 0 admits nothing.
    edit->setMinValue(5);
    edit->setMaxValue(0);
    // 3 lies between the two numbers and is still refused, being below the minimum of 5; the
    // bounds are not swapped.
    digita("3");
    sai();
    EXPECT_TRUE(edit->hasFocus());
}

TEST_F(NumEditTest, DigitsThatDoNotFitAreDropped)
{
    edit->setMinimumWidth(0);
    // Narrow enough that 25 digits cannot all show.
    edit->setFixedWidth(60);
    entra();
    QTest::keyClicks(edit, "1234567890123456789012345");
    const QString texto = edit->text();
    // How many digits fit depends on the font, so only two things are checked: some were dropped,
    // and those kept are the first ones typed, in order.
    EXPECT_LT(texto.size(), 25);
    EXPECT_TRUE(QString("1234567890123456789012345").startsWith(texto));
}

TEST_F(NumEditTest, KeyCOpensTheCalculatorWhenTheButtonIsEnabled)
{
    // Hiding the button does not turn the key off; only setEnabledBtn(false), further down, does.
    edit->setShowButton(false);
    entra();
    QTest::keyClick(edit, Qt::Key_C);
    TFrmDBNumEdCalc* calc = TFrmDBNumEdCalc::existente();
    ASSERT_NE(calc, nullptr);
    EXPECT_TRUE(calc->isVisible());
    EXPECT_EQ(calc->dono(), edit);
    // Opened with the value, not the edit's text, hence no trailing zero.
    EXPECT_EQ(calc->display(), "9876,5");
    EXPECT_EQ(edit->text(), "9876,50"); // the key is not typed
    calc->hide();

    edit->setEnabledBtn(false);
    QTest::keyClick(edit, Qt::Key_C);
    EXPECT_FALSE(calc->isVisible());
}

namespace {

// Keys pressed in the calculator, one character each ('B' Backspace,
// 'E' Enter, 'X' Esc).
QString calcula(TFrmDBNumEdCalc& c, const char* teclas)
{
    // The rows share one calculator, so the entry and pending operation of the last one are
    // cleared first.
    c.BtnCEClick();
    for (const char* p = teclas; *p; ++p) {
        // Capitals are codes for special keys; the small c and t in the scripts are typed as they
        // are.
        if (*p == 'B')
            QTest::keyClick(&c, Qt::Key_Backspace);
        else if (*p == 'E')
            QTest::keyClick(&c, Qt::Key_Return);
        else if (*p == 'X')
            QTest::keyClick(&c, Qt::Key_Escape);
        else
            QTest::keyClicks(&c, QString(QChar(*p)));
    }
    return c.display();
}

} // namespace

TEST_F(NumEditTest, CalculatorOperations)
{
    edit->showCalculator();
    TFrmDBNumEdCalc& c = *TFrmDBNumEdCalc::existente();
    // Operations run left to right: 1+2*3 is 3*3 = 9. A percent is taken of the left operand, so
    // 200+10% shows 20 and "=" then adds it. 99999999 squared has 16 digits, more than the 14 an
    // entry accepts, and shows "E", as a division by zero does.
    const struct {
        const char* teclas;
        const char* mostra;
    } casos[] = {
        {"12+3E", "15"},
        {"12+3c4=", "16"}, // c: only the entry 3 goes
        {"1+2*3=", "9"},   // the pending operator is computed first
        {"7/2=", "3,5"},
        {"7.5-0,25=", "7,25"},
        {"1,,5", "1,5"}, // one separator per entry
        {"7/0=", "E"},
        {"99999999*99999999=", "E"},
        {"200+10%", "20"},
        {"200+10%=", "220"},
        {"5t", "-5"},
        {"5tt", "5"},
        {"123BB", "1"},
        {"1B", "0"},
        {"123456789012345678", "12345678901234"},
        {"12+3X", "0"},
    };
    for (const auto& caso : casos)
        EXPECT_EQ(calcula(c, caso.teclas), QString::fromUtf8(caso.mostra)) << caso.teclas;

    // "E" and then OK leave the edit as it was.
    calcula(c, "7/0=");
    // Closes the calculator without starting an edit: the dataset is still in Browse.
    c.BtnOKClick();
    EXPECT_FALSE(c.isVisible());
    EXPECT_EQ(cds.state(), DataSetState::Browse);
    EXPECT_DOUBLE_EQ(valor().asFloat(), 9876.5);
}

TEST_F(NumEditTest, CalculatorOkRoundsToTheEditsDecimals)
{
    // The result is rounded before the range is checked: 3/5 = 0.6 lies below the minimum of 1 but
    // becomes 1 and is accepted, and 3.5 becomes 4. A paste would cut instead.
    edit->setDecimals(0);
    edit->setMinValue(1);
    edit->setMaxValue(10);
    int foraDaFaixa = 0;
    edit->onOutOfRange = [&](TEvDBNumEdit&) { ++foraDaFaixa; };
    const struct {
        const char* teclas;
        const char* texto;
        double gravado;
    } casos[] = {{"7/2=", "4", 4}, {"3/5=", "1", 1}};
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.teclas);
        entra();
        edit->showCalculator();
        TFrmDBNumEdCalc& c = *TFrmDBNumEdCalc::existente();
        calcula(c, caso.teclas);
        QTest::keyClick(&c, Qt::Key_O);
        EXPECT_FALSE(c.isVisible());
        // The edit's focus can be checked only after its window is active again.
        volta();
        EXPECT_TRUE(edit->hasFocus());
        EXPECT_EQ(edit->text(), caso.texto);
        EXPECT_EQ(edit->selectedText(), edit->text());
        // OK puts the result in the edit as text; leaving takes it through the range check and
        // into the field.
        sai();
        EXPECT_EQ(foraDaFaixa, 0);
        EXPECT_DOUBLE_EQ(valor().asFloat(), caso.gravado);
    }
}

TEST_F(NumEditTest, CalculatorClosesOnDeactivationOnlyWithAutoHide)
{
    for (const bool autoHide : {true, false}) {
        SCOPED_TRACE(autoHide ? "AutoHideCalculator" : "without AutoHideCalculator");
        edit->setAutoHideCalculator(autoHide);
        edit->showCalculator();
        TFrmDBNumEdCalc* c = TFrmDBNumEdCalc::existente();
        // The calculator must be active first, or activating the form would not deactivate it.
        QApplication::setActiveWindow(c);
        ASSERT_TRUE(QTest::qWaitForWindowActive(c));
        QApplication::setActiveWindow(&form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        // Gone with AutoHide, still up without it.
        EXPECT_EQ(c->isVisible(), !autoHide);
        c->hide();
    }
}
