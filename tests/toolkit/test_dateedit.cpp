// The date edits and their month calendar: the date rules with a fixed
// "today", the plain edit, the data-aware edit on a real client dataset, and
// the calendar's grid, steps, choice and placement.
#include "data/Connection.h"
#include "support/qt_printers.h"
#include "data/DataSet.h"
#include "support/database_folder.h"
#include "toolkit/Calendario.h"
#include "toolkit/Dialogos.h"
#include "toolkit/EvDateEdit.h"
#include "toolkit/FieldLink.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <memory>
#include <ostream>

using namespace orvo;

// Stands outside the unnamed namespace because GoogleTest finds PrintTo through argument-dependent
// lookup, and QDate lives in the global namespace. A null date would print as an empty text in a
// failure message, hence "(vazia)".
void PrintTo(const QDate& d, std::ostream* os)
{
    *os << (d.isNull() ? std::string("(vazia)") : d.toString(Qt::ISODate).toStdString());
}
void PrintTo(const QPoint& p, std::ostream* os)
{
    *os << '(' << p.x() << ", " << p.y() << ')';
}

namespace {

// "Today" for every test here: the 31st, so that day limits show.
const QDate kHoje(2026, 3, 31);

// Installs a fixed clock for the date rules and puts the earlier one back when it goes out of
// scope. Two guards alive together must end in reverse order of creation, or the last to end
// reinstalls the other's fixed date.
class HojeFixo {
public:
    explicit HojeFixo(QDate d = kHoje) : anterior_(definirRelogioData([d] { return d; })) {}
    ~HojeFixo() { definirRelogioData(anterior_); }

private:
    RelogioData anterior_;
};

// ---------------------------------------------------------------- date rules

struct CasoData {
    const char* nome;
    const char* texto;
    // Pivot for two-digit years: with 50, year 75 becomes 1975, while 25 and 50 itself become 2025
    // and 2050. With 0 there is no pivot and 75 becomes 2075.
    int overCentury;
    const char* normalizado;
    bool vazia;
    bool valida;
    const char* completado; // "" for an empty text (it is never completed)
    bool century = true;
};

TEST(RegrasDeData, NormalizaAvaliaECompletaComHojeInjetado)
{
    HojeFixo hoje;
    // Normalizing pads and expands the parts but leaves blanks as zeros and impossible days as
    // typed; completing is what fills and limits them. With today at 31/03/2026, "00/02/2025"
    // stays the same when normalized, then takes day 31 and is cut to 28/02/2025.
    const CasoData casos[] = {
        {"dia e mes digitados, ano em branco", "5_/3_/____", 0, "05/03/0000", false, false, "05/03/2026"},
        {"so o dia", "07/__/____", 0, "07/00/0000", false, false, "07/03/2026"},
        {"partes de um digito", "1/2/3", 0, "01/02/2023", false, true, "01/02/2023"},
        {"ano de um digito", "01/01/5", 0, "01/01/2025", false, true, "01/01/2025"},
        {"ano curto sem pivo", "01/01/75", 0, "01/01/2075", false, true, "01/01/2075"},
        {"ano curto acima do pivo", "01/01/75", 50, "01/01/1975", false, true, "01/01/1975"},
        {"ano curto abaixo do pivo", "01/01/25", 50, "01/01/2025", false, true, "01/01/2025"},
        {"ano igual ao pivo", "01/01/50", 50, "01/01/2050", false, true, "01/01/2050"},
        {"tres digitos ignoram o pivo", "01/01/975", 50, "01/01/2975", false, true, "01/01/2975"},
        {"dia zero fica no dia de hoje limitado ao mes", "00/02/2025", 0, "00/02/2025", false, false, "28/02/2025"},
        {"dia em branco em fevereiro bissexto", "__/02/2024", 0, "00/02/2024", false, false, "29/02/2024"},
        {"mes zero vira o mes atual", "15/00/2025", 0, "15/00/2025", false, false, "15/03/2025"},
        {"ano zero vira o ano atual", "15/06/0000", 0, "15/06/0000", false, false, "15/06/2026"},
        {"mes acima de 12 vira 12", "15/13/2025", 0, "15/13/2025", false, false, "15/12/2025"},
        {"dia alem do fim do mes", "31/02/2025", 0, "31/02/2025", false, false, "28/02/2025"},
        {"31 de abril", "31/04/2025", 0, "31/04/2025", false, false, "30/04/2025"},
        {"29/02 em ano bissexto", "29/02/2024", 0, "29/02/2024", false, true, "29/02/2024"},
        {"29/02 fora de ano bissexto", "29/02/2023", 0, "29/02/2023", false, false, "28/02/2023"},
        {"1900 nao e bissexto", "29/02/1900", 0, "29/02/1900", false, false, "28/02/1900"},
        {"2000 e bissexto", "29/02/2000", 0, "29/02/2000", false, true, "29/02/2000"},
        {"ponto nao separa no texto", "05.03.2025", 0, "25/00/0000", false, false, "25/03/2026"},
        {"letras sao descartadas", "ab/cd/ef", 0, "00/00/0000", true, false, ""},
        {"texto vazio", "", 0, "00/00/0000", true, false, ""},
        {"mascara em branco", "__/__/____", 0, "00/00/0000", true, false, ""},
        {"texto de zeros", "00/00/0000", 0, "00/00/0000", true, false, ""},
        {"exibicao de dois digitos", "5/3/26", 0, "05/03/2026", false, true, "05/03/26", false},
    };
    for (const CasoData& c : casos) {
        SCOPED_TRACE(c.nome);
        const QString n = normalizaData(QString::fromUtf8(c.texto), c.overCentury);
        EXPECT_EQ(n, QString::fromUtf8(c.normalizado));
        EXPECT_EQ(dataVazia(n), c.vazia);
        EXPECT_EQ(dataValida(n), c.valida);
        // A text that still needs completing has no value: for "31/02/2025" valorData() gives
        // kDataVazia, although completaTextoData() gives 28/02/2025. For a valid text the value
        // and the completed date agree.
        if (c.valida)
            EXPECT_EQ(valorData(n), completaData(n));
        else
            EXPECT_EQ(valorData(n), kDataVazia);
        if (!c.vazia) {
            EXPECT_EQ(completaTextoData(n, c.century), QString::fromUtf8(c.completado));
        }
    }
}

// ---------------------------------------------------------------- shared helpers

void tecla(QWidget* w, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    QTest::keyClick(w, k, m);
}

// A form with the date edit and another field to move the focus to.
template <class Edit>
struct Formulario {
    // Must come before the widgets: members are initialized in declaration order and each widget
    // is created with the form as its parent. The form then owns them and deletes them in its
    // destructor.
    QDialog form;
    Edit* edit = new Edit(&form);
    QLineEdit* outro = new QLineEdit(&form);
    QPushButton* ok = new QPushButton(QStringLiteral("OK"), &form);

    Formulario()
    {
        edit->setObjectName(QStringLiteral("edtData"));
        outro->setObjectName(QStringLiteral("edtOutro"));
        ok->setDefault(true);
        auto* l = new QHBoxLayout(&form);
        l->addWidget(edit);
        l->addWidget(outro);
        l->addWidget(ok);
        form.show();
        // Qt gives the keyboard focus to widgets of the active window, so entra() and sai() need
        // the form active. Activation may arrive later, hence ativo(), which waits for it and
        // returns false on a timeout.
        QApplication::setActiveWindow(&form);
    }
    bool ativo() { return QTest::qWaitForWindowActive(&form); }
    void entra()
    {
        edit->setFocus(Qt::TabFocusReason);
    }
    void sai() { outro->setFocus(Qt::TabFocusReason); }
};

// ---------------------------------------------------------------- plain edit

class EvDateEditTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(f.ativo()); }
    // Declared before the form so that the fixed date is in place when the edit is built and lasts
    // until the edit is destroyed.
    HojeFixo hoje;
    Formulario<TEvDateEdit> f;
};

TEST_F(EvDateEditTest, DigitaComPontoComoSeparadorESaiComADataCompleta)
{
    f.entra();
    ASSERT_TRUE(f.edit->hasFocus());
    EXPECT_EQ(f.edit->displayText(), QStringLiteral("__/__/____")); // the mask while focused
    // A dot closes the current group, so "5." leaves the day as 5_ and moves on to the month. The
    // exit then pads both and takes the missing year from today: 05/03/2026.
    QTest::keyClicks(f.edit, QStringLiteral("5.3."));
    EXPECT_EQ(f.edit->displayText(), QStringLiteral("5_/3_/____"));
    f.sai();
    EXPECT_EQ(f.edit->text(), QStringLiteral("05/03/2026"));
    EXPECT_EQ(f.edit->dateValue(), QDate(2026, 3, 5));
    EXPECT_TRUE(f.edit->inputMask().isEmpty());
    // Entering again selects the whole date.
    f.entra();
    EXPECT_EQ(f.edit->selectedText(), QStringLiteral("05/03/2026"));
}

TEST_F(EvDateEditTest, DataInvalidaECompletadaOuRecusadaFicandoNoCampo)
{
    f.entra();
    QTest::keyClicks(f.edit, QStringLiteral("31022025"));
    f.sai();
    EXPECT_EQ(f.edit->dateValue(), QDate(2025, 2, 28)) << "AssumeDefault completes it";

    int erros = 0;
    f.edit->onDateError = [&](TEvCustomDateEdit&) { ++erros; };
    // Without AssumeDefault the same text is refused instead of completed: onDateError runs, the
    // focus returns and the whole text is selected. Meanwhile dateValue() gives the empty date,
    // not the earlier 28/02/2025.
    f.edit->setAssumeDefault(false);
    f.entra();
    QTest::keyClicks(f.edit, QStringLiteral("31022025"));
    f.sai();
    EXPECT_EQ(erros, 1);
    EXPECT_TRUE(f.edit->hasFocus());
    EXPECT_EQ(f.edit->selectedText(), QStringLiteral("31/02/2025"));
    EXPECT_EQ(f.edit->dateValue(), kDataVazia);
    // Corrected, the exit goes on.
    QTest::keyClicks(f.edit, QStringLiteral("28022025"));
    f.sai();
    EXPECT_EQ(erros, 1);
    EXPECT_TRUE(f.outro->hasFocus());
    EXPECT_EQ(f.edit->dateValue(), QDate(2025, 2, 28));
}

TEST_F(EvDateEditTest, ZerosDeixamACaixaVaziaForaDoFoco)
{
    f.edit->setDateValue(QDate(2025, 5, 1));
    f.entra();
    // Typed over the selected 01/05/2025. A date of zeros counts as empty, not as invalid, so the
    // exit accepts it; text() is then blank while dateText() still gives the zeros.
    QTest::keyClicks(f.edit, QStringLiteral("00000000"));
    f.sai();
    EXPECT_TRUE(f.edit->dateEmpty());
    EXPECT_EQ(f.edit->text(), QString());
    EXPECT_EQ(f.edit->dateText(), QStringLiteral("00/00/0000"));
    f.edit->setDateText(QStringLiteral("7/8/25"));
    EXPECT_EQ(f.edit->dateValue(), QDate(2025, 8, 7));
}

TEST_F(EvDateEditTest, TeclaCUsaOBotaoSoQuandoHabilitadoMesmoEscondido)
{
    int cliques = 0;
    f.edit->onBtnClick = [&](TEvCustomDateEdit&) { ++cliques; };
    ASSERT_FALSE(f.edit->showButton());
    f.entra();
    // C works as a key for the button in either case, even with the button hidden, until the
    // button is disabled. The text stays "//" because a masked QLineEdit leaves the blanks out of
    // text() and keeps the separators.
    QTest::keyClicks(f.edit, QStringLiteral("c"));
    QTest::keyClicks(f.edit, QStringLiteral("C"));
    EXPECT_EQ(cliques, 2);
    EXPECT_EQ(f.edit->text(), QStringLiteral("//")) << "C is never typed";
    f.edit->setEnabledBtn(false);
    QTest::keyClicks(f.edit, QStringLiteral("c"));
    EXPECT_EQ(cliques, 2);
}

TEST_F(EvDateEditTest, EnterEEscVaoParaOFormulario)
{
    int oks = 0;
    QObject::connect(f.ok, &QPushButton::clicked, [&] { ++oks; });
    f.entra();
    // The edit does not keep these keys for itself: Enter reaches the dialog and presses its
    // default button, and Esc rejects the dialog, which hides it.
    tecla(f.edit, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(oks, 1);
    tecla(f.edit, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.form.isVisible()) << "the form's cancel closed it";
}

// ---------------------------------------------------------------- data-aware edit

class DBDateEditTest : public quorvane::test::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // A fatal failure in the base SetUp() returns only from that function, so it is checked
        // here before the database is used.
        if (HasFatalFailure())
            return;
        conn.setParam("Database", QString::fromStdString(databasePath()));
        conn.setParam("User_Name", "SYSDBA");
        conn.connect();
        conn.execSql("INSERT INTO TCEMT_CONSMUNIC (EMPRESA, CODIGO, TIPO_CONSELHO, NATUREZA, DATAINICIO, DATA_VIGENCIA, DB) "
                     "VALUES (1, 1, 'SAUDE', 'DELIBERATIVO', DATE '2025-01-02', DATE '2025-06-30', 1)");
        if (conn.inTransaction())
            conn.commit();
        // The chain is built from the source up: connection, query, provider, client dataset. The
        // edit is bound last, to a dataset that is already open, and so shows the row's date from
        // the start.
        query.connection = &conn;
        query.setSQL("SELECT * FROM TCEMT_CONSMUNIC ORDER BY CODIGO");
        provider.dataSet = &query;
        cds.provider = &provider;
        cds.setObjectName("cdsConselho");
        cds.open();
        f = std::make_unique<Formulario<TEvDBDateEdit>>();
        f->edit->setDataSet(&cds);
        f->edit->setDataField("DATA_VIGENCIA");
        ASSERT_TRUE(f->ativo());
    }
    void TearDown() override
    {
        // The form goes first, so that the edit is gone before its dataset closes. Resetting an
        // empty pointer does nothing, which matters because GoogleTest runs TearDown() even after
        // a fatal failure in SetUp().
        f.reset();
        cds.close();
        if (conn.inTransaction())
            conn.rollback();
        conn.disconnect();
    }
    QVariant vigenciaNoBanco()
    {
        // Ends any transaction in progress, then reads the column past the client dataset, so the
        // answer comes from the table and not from rows held in memory. A null column gives an
        // invalid QVariant.
        if (conn.inTransaction())
            conn.commit();
        return toVariant(conn.select("SELECT DATA_VIGENCIA FROM TCEMT_CONSMUNIC WHERE CODIGO = 1").rows[0][0]);
    }
    // What a register screen's Confirmar does.
    void confirma()
    {
        // Has to come first: it asks the edit for its pending text, and if that date is refused it
        // throws EAbort, so no transaction is started here and neither applyUpdates() nor commit()
        // runs.
        cds.post();
        if (!conn.inTransaction())
            conn.startTransaction();
        cds.applyUpdates(0);
        conn.commit();
    }
    Field& vigencia() { return cds.fieldByName("DATA_VIGENCIA"); }

    HojeFixo hoje;
    DialogosDeTeste dialogos;
    Connection conn;
    Query query;
    Provider provider;
    ClientDataSet cds;
    std::unique_ptr<Formulario<TEvDBDateEdit>> f;
};

TEST_F(DBDateEditTest, DigitarPoeEmEdicaoEEscRestauraOValor)
{
    EXPECT_EQ(f->edit->text(), QStringLiteral("30/06/2025"));
    f->entra();
    EXPECT_EQ(cds.state(), DataSetState::Browse);
    EXPECT_EQ(f->edit->selectedText(), QStringLiteral("30/06/2025"));
    // Entering alone leaves the dataset browsing; typing puts it in edit. Esc then drops the
    // partial 15/08 and shows the field's own date again, selected for the next typing.
    QTest::keyClicks(f->edit, QStringLiteral("1508"));
    EXPECT_EQ(cds.state(), DataSetState::Edit);
    tecla(f->edit, Qt::Key_Escape);
    EXPECT_EQ(f->edit->text(), QStringLiteral("30/06/2025"));
    EXPECT_EQ(f->edit->selectedText(), QStringLiteral("30/06/2025"));
    EXPECT_EQ(vigencia().value(), QVariant(QDate(2025, 6, 30)));
}

// Focused while another window is active (the box of a required-field
// check over the form) with the row being edited: when the form is active
// again the edit is entered as by Tab, so what is typed goes into the date.
TEST_F(DBDateEditTest, FocadoComOutraJanelaAtivaEntraComoPeloTab)
{
    QWidget caixa;
    caixa.resize(200, 80);
    cds.edit();
    for (const QVariant& antes : {QVariant(), QVariant(QDate(2025, 6, 30))}) {
        SCOPED_TRACE(antes.toString().toStdString());
        vigencia().setValue(antes);
        f->sai();
        caixa.show();
        QApplication::setActiveWindow(&caixa);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&caixa));
        // With the form inactive this only marks the edit as the form's focus widget; the focus
        // event comes when the form is activated again, with a reason other than Tab. The eight
        // digits must still fill the whole date.
        f->edit->setFocus(Qt::OtherFocusReason);
        caixa.hide();
        QApplication::setActiveWindow(&f->form);
        ASSERT_TRUE(f->ativo());
        ASSERT_TRUE(f->edit->hasFocus());
        QTest::keyClicks(f->edit, QStringLiteral("15082025"));
        EXPECT_EQ(f->edit->displayText(), QStringLiteral("15/08/2025"));
        f->sai();
        EXPECT_EQ(vigencia().value(), QVariant(QDate(2025, 8, 15)));
    }
}

TEST_F(DBDateEditTest, SairGravaADataCompletadaQueChegaAoBanco)
{
    f->entra();
    // Gives day 1 and month 8 but no year, which comes from today and not from the replaced
    // 30/06/2025: 01/08/2026.
    QTest::keyClicks(f->edit, QStringLiteral("1.8"));
    f->sai();
    EXPECT_EQ(f->edit->text(), QStringLiteral("01/08/2026"));
    EXPECT_EQ(vigencia().value(), QVariant(QDate(2026, 8, 1)));
    confirma();
    EXPECT_EQ(vigenciaNoBanco(), QVariant(QDate(2026, 8, 1)));
}

TEST_F(DBDateEditTest, DataVaziaGravaNulo)
{
    f->entra();
    tecla(f->edit, Qt::Key_Delete); // the whole text is selected
    EXPECT_EQ(cds.state(), DataSetState::Edit);
    f->sai();
    EXPECT_TRUE(vigencia().isNull());
    EXPECT_EQ(f->edit->text(), QString());
    confirma();
    EXPECT_FALSE(vigenciaNoBanco().isValid());
}

TEST_F(DBDateEditTest, DataInvalidaFicaNoCampoERecusaOPostEOCommit)
{
    int erros = 0;
    f->edit->onDateError = [&](TEvCustomDateEdit&) { ++erros; };
    f->edit->setAssumeDefault(false);
    f->entra();
    QTest::keyClicks(f->edit, QStringLiteral("31022025"));
    f->sai();
    EXPECT_EQ(erros, 1);
    EXPECT_TRUE(f->edit->hasFocus());
    EXPECT_EQ(vigencia().value(), QVariant(QDate(2025, 6, 30)));

    // The post asks the edit for its text: refused, nothing after it runs.
    EXPECT_THROW(confirma(), EAbort);
    // The exit made the first call and the post the second. The dataset stays in edit with no
    // change recorded, so the date can still be corrected.
    EXPECT_EQ(erros, 2);
    EXPECT_EQ(cds.state(), DataSetState::Edit);
    EXPECT_EQ(cds.changeCount(), 0);
    EXPECT_EQ(vigenciaNoBanco(), QVariant(QDate(2025, 6, 30)));
    EXPECT_TRUE(dialogos->chamadas().empty()) << "a silent abort shows no box";
}

TEST_F(DBDateEditTest, CalendarioEscolheComEnterEPoeEmEdicao)
{
    f->entra();
    tecla(f->edit, Qt::Key_C);
    TFrmDBDateEdCal* cal = TFrmDBDateEdCal::existente();
    ASSERT_NE(cal, nullptr);
    ASSERT_TRUE(cal->isVisible());
    EXPECT_NE(static_cast<QWidget*>(cal), static_cast<QWidget*>(TFrmDateEdCal::existente()));
    EXPECT_EQ(cal->activeDate(), QDate(2025, 6, 30));
    EXPECT_EQ(cal->dono(), f->edit);
    auto* grade = cal->findChild<QTableWidget*>("StrGrid");
    // Left goes back one day, from the 30th to the 29th. Return hands the date to the edit and
    // puts the dataset in edit; the field is checked once the edit has been left.
    tecla(grade, Qt::Key_Left);
    EXPECT_EQ(cal->activeDate(), QDate(2025, 6, 29));
    tecla(grade, Qt::Key_Return);
    EXPECT_FALSE(cal->isVisible());
    EXPECT_EQ(cds.state(), DataSetState::Edit);
    EXPECT_EQ(f->edit->text(), QStringLiteral("29/06/2025"));
    f->sai();
    EXPECT_EQ(vigencia().value(), QVariant(QDate(2025, 6, 29)));
}

TEST_F(DBDateEditTest, SemAutoEditNemEdicaoOCalendarioNaoAbre)
{
    f->edit->link()->setAutoEdit(false);
    // The calendar may outlive the test that opened it, so it is hidden first to make the next
    // check speak of this call alone.
    if (TFrmDBDateEdCal* cal = TFrmDBDateEdCal::existente())
        cal->hide();
    // The dataset is browsing and may not go into edit by itself, so the calendar stays closed.
    // Once edit() has been called, the same call opens it.
    f->edit->showCalendar();
    EXPECT_TRUE(!TFrmDBDateEdCal::existente() || !TFrmDBDateEdCal::existente()->isVisible());
    cds.edit();
    f->edit->showCalendar();
    ASSERT_NE(TFrmDBDateEdCal::existente(), nullptr);
    EXPECT_TRUE(TFrmDBDateEdCal::existente()->isVisible());
    TFrmDBDateEdCal::existente()->hide();
}

TEST_F(DBDateEditTest, CalendarioFechaAoPerderAAtivacaoSoComAutoHide)
{
    for (const bool autoHide : {true, false}) {
        SCOPED_TRACE(autoHide ? "AutoHideCalendar" : "sem AutoHideCalendar");
        f->edit->setAutoHideCalendar(autoHide);
        f->edit->showCalendar();
        TFrmDBDateEdCal* cal = TFrmDBDateEdCal::existente();
        ASSERT_NE(cal, nullptr);
        // The calendar must be active first, or activating the form would take nothing away from
        // it. With AutoHideCalendar that loss closes it; without, it stays open and is hidden by
        // hand before the next pass.
        QApplication::setActiveWindow(cal);
        ASSERT_TRUE(QTest::qWaitForWindowActive(cal));
        QApplication::setActiveWindow(&f->form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f->form));
        EXPECT_EQ(cal->isVisible(), !autoHide);
        cal->hide();
    }
}

// ---------------------------------------------------------------- calendar

class CalendarioTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(f.ativo());
        f.edit->setDateValue(QDate(2025, 6, 15));
        f.edit->showCalendar();
        cal = &TFrmDateEdCal::instancia();
        ASSERT_TRUE(cal->isVisible());
    }
    void TearDown() override { cal->hide(); }
    QWidget* upDown() { return cal->findChild<QWidget*>("UpDownMonth"); }
    void clicaPasso(int sentido, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        // The control is hit 4 pixels from its left edge for a step back and 4 from its right edge
        // for a step forward. The modifiers choose the step: none a month, Shift a year, Ctrl ten
        // years.
        QWidget* u = upDown();
        QTest::mouseClick(u, Qt::LeftButton, m, QPoint(sentido < 0 ? 4 : u->width() - 4, u->height() / 2));
    }

    HojeFixo hoje;
    Formulario<TEvDateEdit> f;
    TFrmDateEdCal* cal = nullptr;
};

TEST_F(CalendarioTest, JunhoComecaNoDomingoEMarcoDeixaSeisDiasCinza)
{
    for (const char* nome : {"PanBack", "PanMonth", "BtnClose", "UpDownMonth", "StrGrid"})
        EXPECT_NE(cal->findChild<QWidget*>(nome), nullptr) << nome;
    EXPECT_EQ(cal->size(), QSize(kLarguraCalendario, kAlturaCalendario));
    EXPECT_EQ(cal->textoDaCelula(0, 0), QLocale().dayName(7, QLocale::ShortFormat));
    EXPECT_EQ(cal->textoDaCelula(0, 6), QLocale().dayName(6, QLocale::ShortFormat));

    EXPECT_EQ(cal->legendaMes(), QStringLiteral("Junho/2025"));
    EXPECT_EQ(cal->dataDaCelula(1, 0), QDate(2025, 6, 1));
    EXPECT_EQ(cal->textoDaCelula(1, 0), QStringLiteral("1"));
    EXPECT_FALSE(cal->celulaCinza(1, 0));
    // Cells count on from the first Sunday shown: row 5, column 1 is 4 * 7 + 1 = 29 days after 1
    // June, the 30th, and row 6, column 6 is 41 days after it, 12 July.
    EXPECT_EQ(cal->dataDaCelula(5, 1), QDate(2025, 6, 30));
    EXPECT_TRUE(cal->celulaCinza(5, 2));
    EXPECT_EQ(cal->dataDaCelula(6, 6), QDate(2025, 7, 12));
    EXPECT_EQ(cal->celulaAtual(), QPoint(0, 3)); // Sunday 15 June

    cal->setActiveDate(QDate(2025, 3, 10));
    EXPECT_EQ(cal->legendaMes(), QString::fromUtf8("Março/2025"));
    for (int coluna = 0; coluna < 6; ++coluna) {
        EXPECT_EQ(cal->dataDaCelula(1, coluna), QDate(2025, 2, 23 + coluna));
        EXPECT_TRUE(cal->celulaCinza(1, coluna));
    }
    EXPECT_EQ(cal->dataDaCelula(1, 6), QDate(2025, 3, 1));
    EXPECT_FALSE(cal->celulaCinza(1, 6));
    EXPECT_EQ(cal->celulaAtual(), QPoint(1, 3));
}

TEST_F(CalendarioTest, PassosDeMesAnoEDecadaAjustamODia)
{
    struct Passo {
        const char* nome;
        QDate de;
        int sentido;
        Qt::KeyboardModifiers mods;
        QDate para;
    };
    // A step keeps the day where the new month has it and otherwise takes that month's last:
    // 31/01/2025 goes to 28/02/2025, and ten years back from 29/02/2024 gives 28/02/2014.
    const Passo passos[] = {
        {"31 de janeiro, mes seguinte", QDate(2025, 1, 31), 1, Qt::NoModifier, QDate(2025, 2, 28)},
        {"31 de janeiro bissexto", QDate(2024, 1, 31), 1, Qt::NoModifier, QDate(2024, 2, 29)},
        {"janeiro para dezembro", QDate(2025, 1, 15), -1, Qt::NoModifier, QDate(2024, 12, 15)},
        {"dezembro para janeiro", QDate(2025, 12, 31), 1, Qt::NoModifier, QDate(2026, 1, 31)},
        {"Shift: ano seguinte", QDate(2025, 3, 31), 1, Qt::ShiftModifier, QDate(2026, 3, 31)},
        {"Shift: 29/02 sem bissexto", QDate(2024, 2, 29), -1, Qt::ShiftModifier, QDate(2023, 2, 28)},
        {"Ctrl: dez anos", QDate(2025, 3, 31), 1, Qt::ControlModifier, QDate(2035, 3, 31)},
        {"Ctrl: dez anos atras", QDate(2024, 2, 29), -1, Qt::ControlModifier, QDate(2014, 2, 28)},
    };
    for (const Passo& p : passos) {
        SCOPED_TRACE(p.nome);
        cal->setActiveDate(p.de);
        clicaPasso(p.sentido, p.mods);
        EXPECT_EQ(cal->activeDate(), p.para);
        // celulaAtual() gives the column as x and the row as y, so they are swapped for
        // dataDaCelula(), which takes the row first. This ties the marked cell to the active date
        // after each step.
        EXPECT_EQ(cal->dataDaCelula(cal->celulaAtual().y(), cal->celulaAtual().x()), p.para);
    }
}

TEST_F(CalendarioTest, CliqueNumDiaCinzaMudaOMesComEsseDiaEscolhido)
{
    cal->setActiveDate(QDate(2025, 3, 10));
    auto* grade = cal->findChild<QTableWidget*>("StrGrid");
    ASSERT_EQ(cal->dataDaCelula(6, 6), QDate(2025, 4, 5));
    // The table's items do not count the row of weekday names, so item row 5 is row 6 of
    // dataDaCelula(). visualItemRect() answers in viewport coordinates, so the click goes to the
    // viewport.
    const QRect r = grade->visualItemRect(grade->item(5, 6));
    QTest::mouseClick(grade->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    QCoreApplication::processEvents();
    EXPECT_EQ(cal->activeDate(), QDate(2025, 4, 5));
    EXPECT_EQ(cal->legendaMes(), QStringLiteral("Abril/2025"));
    EXPECT_EQ(cal->celulaAtual(), QPoint(6, 1));
    EXPECT_FALSE(cal->celulaCinza(1, 6));
}

TEST_F(CalendarioTest, EnterEntregaADataAoEditEEscFechaSemMudar)
{
    auto* grade = cal->findChild<QTableWidget*>("StrGrid");
    // Down moves a week, from 15 to 22 June. Esc drops that choice, so the calendar opens again on
    // the edit's 15 June, and one Down with the keypad Enter delivers the 22nd.
    tecla(grade, Qt::Key_Down);
    EXPECT_EQ(cal->activeDate(), QDate(2025, 6, 22));
    tecla(grade, Qt::Key_Escape);
    EXPECT_FALSE(cal->isVisible());
    EXPECT_EQ(f.edit->dateValue(), QDate(2025, 6, 15));

    f.edit->showCalendar();
    tecla(grade, Qt::Key_Down);
    tecla(grade, Qt::Key_Enter);
    EXPECT_FALSE(cal->isVisible());
    EXPECT_EQ(f.edit->dateValue(), QDate(2025, 6, 22));
    EXPECT_EQ(f.edit->text(), QStringLiteral("22/06/2025"));

    // The empty date opens on today.
    f.edit->setDateValue(kDataVazia);
    f.edit->showCalendar();
    EXPECT_EQ(cal->activeDate(), kHoje);
}

TEST_F(CalendarioTest, UmPorTipoReligadoAQuemAbreEFechadoQuandoOEditSome)
{
    TEvDateEdit* segundo = new TEvDateEdit(&f.form);
    // Plain edits share one calendar, so opening it from a second edit moves dono() instead of
    // creating another. Deleting that edit must close the calendar and clear dono(), or a later
    // choice would reach a deleted widget.
    segundo->showCalendar();
    EXPECT_EQ(&TFrmDateEdCal::instancia(), cal);
    EXPECT_EQ(cal->dono(), segundo);
    EXPECT_TRUE(cal->isVisible());
    delete segundo;
    EXPECT_FALSE(cal->isVisible());
    EXPECT_EQ(cal->dono(), nullptr);
    cal->escolhe(); // nobody to hand the date to
    EXPECT_EQ(f.edit->dateValue(), QDate(2025, 6, 15));
}

TEST(PosicaoCalendario, AbreAbaixoOuAcimaEAEsquerdaNasBordas)
{
    struct Caso {
        const char* nome;
        QRect edit;
        QRect area;
        QPoint esperado;
    };
    const QSize cal(kLarguraCalendario, kAlturaCalendario);
    const QRect tela(0, 0, 1024, 768);
    // Normally the top is 3 above the edit's lower edge: 100 + 22 - 3 = 119. Where the width of
    // 179 would pass the right edge, the edit's right side counts: 900 + 80 - 179 - 2 = 799. A
    // left of 845 still fits, as 845 + 179 = 1024. Near the bottom the calendar goes above, at 700
    // - 131 - 2 = 567.
    const Caso casos[] = {
        {"longe das bordas", QRect(100, 100, 120, 22), tela, QPoint(98, 119)},
        {"perto da direita", QRect(900, 100, 80, 22), tela, QPoint(900 + 80 - 179 - 2, 119)},
        {"cabe exatamente na direita", QRect(1024 - 179, 100, 80, 22), tela, QPoint(1024 - 179 - 2, 119)},
        {"perto do fundo", QRect(100, 700, 120, 22), tela, QPoint(98, 700 - 131 - 2)},
        {"no canto", QRect(950, 700, 70, 22), tela, QPoint(950 + 70 - 179 - 2, 700 - 131 - 2)},
        {"segunda tela", QRect(1700, 100, 80, 22), QRect(1024, 0, 800, 600), QPoint(1700 + 80 - 179 - 2, 119)},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(posicaoCalendario(c.edit, cal, c.area), c.esperado);
    }
}

} // namespace
