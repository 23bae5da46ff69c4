// The base forms: the browse/edit switch over every kind of control, the
// layout, the caption and the keys.
#include "app/shell/FormBase.h"
#include "app/shell/Funcoes.h"
#include "data/DataSet.h"
#include "data/OrvoUtil.h"
#include "support/qt_printers.h"
#include "toolkit/EvDateEdit.h"
#include "toolkit/FieldLink.h"
#include "toolkit/OrvoDBGridConsulta.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include <map>

using namespace orvo;

// Checks the base forms by putting real controls into a known state, acting on them and comparing
// what is left. For the browse/edit switch, TelaCompleta holds the controls, and ChaveamentoTest
// sets them to the opposite state with a probe colour, runs DesabilitaCampos or HabilitaCampos,
// and compares the result with a table; prepara() has to come before the switch and confere()
// after it. For the keys, TelaDeTeclas counts button clicks while TeclasTest sends key presses to
// the focused edit. Plain form cases cover the layout, the caption, Sair and Esc. The stream
// operator prints a colour as its name when a comparison fails.
std::ostream& operator<<(std::ostream& os, const QColor& c)
{
    return os << c.name().toStdString();
}

namespace {

// The probe has to differ from each colour the switch can set, or an untouched control could not
// be told from a coloured one.
const QColor kSonda(0xFF, 0x00, 0xFF); // marks a colour the switch did not set

// The size matters for the text fields, which pass one; the integer, date and memo fields leave it
// at 0.
FieldDef campo(const char* nome, FieldType tipo, int tamanho = 0)
{
    FieldDef d;
    d.name = QString::fromLatin1(nome);
    d.type = tipo;
    d.size = tamanho;
    return d;
}

// A screen holding every kind of control the switch knows, and some it must
// leave alone.
class TelaCompleta : public TFormBase {
public:
    TelaCompleta()
    {
        ds.createDataSet({campo("NOME", FieldType::String, 40), campo("QTD", FieldType::Integer),
                          campo("DATA", FieldType::Date), campo("OBS", FieldType::Memo),
                          campo("TIPO", FieldType::String, 10), campo("ATIVO", FieldType::String, 1)});
        // One posted record gives the bound controls something to show. QTD, DATA, TIPO and ATIVO
        // receive no value here, so just the edits on NOME and OBS have a text to lose.
        ds.append();
        ds.fieldByName("NOME").setValue(QStringLiteral("Maria"));
        ds.fieldByName("OBS").setValue(QStringLiteral("nota"));
        ds.post();

        auto* l = new QVBoxLayout(PnCorpo);
        vinculado<QLineEdit>("edtDB", "NOME");
        vinculado<QLineEdit>("edtDB99", "NOME", 99);
        vinculado<QSpinBox>("spnDB99", "QTD", 99);
        // This control has its own data set and field properties, so it is bound through them
        // instead of through a FieldLink as vinculado() does.
        auto* data = new TEvDBDateEdit(PnCorpo);
        data->setObjectName("dtDB99");
        data->setDataSet(&ds);
        data->setDataField("DATA");
        DefineTag(data, 99);
        vinculado<QPlainTextEdit>("memoDB", "OBS");
        vinculado<QComboBox>("cbxDB", "TIPO");
        vinculado<QCheckBox>("chkDB", "ATIVO");
        simples<QDateEdit>("dtpData");
        simples<QDateEdit>("dtpData99", 99);
        simples<QPlainTextEdit>("memo");
        simples<QPlainTextEdit>("memo99", 99);
        simples<QLineEdit>("edt");
        simples<QLineEdit>("edt99", 99);
        simples<QLineEdit>("edtMascara99", 99)->setInputMask("99/99;_");
        auto* cbx = simples<QComboBox>("cbx");
        cbx->addItems({"A", "B"});
        // Selecting the second entry makes the two states distinguishable later: browsing must
        // clear the index to -1, while editing must leave it at 1.
        cbx->setCurrentIndex(1);
        simples<QCheckBox>("chk");
        simples<QToolButton>("spdRapido")->setAutoRaise(true);
        simples<QTableView>("grd");
        simples<QTableView>("grd2", 2);
        auto* consulta = new TOrvoDBGridConsulta(PnCorpo);
        consulta->setObjectName("grd55");
        consulta->setTag(55);
        simples<QTableView>("grd77", 77);
        simples<TEvDateEdit>("edtPeriodo");
        simples<QRadioButton>("rdb");
        simples<QListWidget>("lstChecks");
        simples<QSpinBox>("spnSimples");
        // Tag 2 turns a control's rule around. In browse state BtnOk is locked but BtnCancel is
        // free, and BtnIncluir is free but BtnAlterar is locked.
        DefineTag(BtnAlterar, 2);
        DefineTag(BtnCancel, 2);
        // The search stops at direct children. A recursive one would also return inner parts, such
        // as the line edit of a spin box, and adding those to the layout would take them out of
        // their control.
        for (QWidget* w : PnCorpo->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            l->addWidget(w);
    }

    // The panel becomes the parent and so owns the control, and the object name is what widget()
    // later searches for. With tag 0 DefineTag is not called, so the control carries no explicit
    // tag.
    template <class W>
    W* simples(const char* nome, int tag = 0)
    {
        auto* w = new W(PnCorpo);
        w->setObjectName(nome);
        if (tag)
            DefineTag(w, tag);
        return w;
    }
    // The control is made exactly as simples() makes it, and the FieldLink then ties it to a field
    // of ds. That link is the difference between a bound and a plain control in the tables below.
    template <class W>
    W* vinculado(const char* nome, const char* campoDados, int tag = 0)
    {
        W* w = simples<W>(nome, tag);
        new FieldLink(w, &ds, campoDados);
        return w;
    }

    DataSet ds;
};

// Controls that are neither a line edit nor a plain text edit give a null string, which compares
// equal to an empty one.
QString textoDe(QWidget* w)
{
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* m = qobject_cast<QPlainTextEdit*>(w))
        return m->toPlainText();
    return {};
}

void defineTexto(QWidget* w, const QString& t)
{
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(t);
    else if (auto* m = qobject_cast<QPlainTextEdit*>(w))
        m->setPlainText(t);
}

// What the switch is expected to leave: enabled or not, the Base colour
// (kSonda: not set), and whether a plain edit was emptied.
struct Esperado {
    const char* nome;
    bool habilitado;
    QColor cor;
    // This is read for plain edits alone. A bound edit is compared with the text saved by
    // prepara(), whatever this flag says.
    bool limpo = false;
};

class ChaveamentoTest : public ::testing::Test {
protected:
    // Every control starts in the state opposite to the one asked, with the
    // probe colour, and plain edits hold a text.
    void prepara(bool habilitado)
    {
        // The search is recursive here, so inner parts receive the state and the probe colour too.
        // Just the Active group's Base role is written, as that is the one confere() reads.
        for (QWidget* w : tela.PnCorpo->findChildren<QWidget*>()) {
            w->setEnabled(habilitado);
            QPalette p = w->palette();
            p.setColor(QPalette::Active, QPalette::Base, kSonda);
            w->setPalette(p);
        }
        // The four buttons are prepared by name, apart from the children of PnCorpo. The casts
        // give the braced list a single element type, which the loop needs.
        for (QWidget* w : {static_cast<QWidget*>(tela.BtnOk), static_cast<QWidget*>(tela.BtnCancel),
                           static_cast<QWidget*>(tela.BtnIncluir), static_cast<QWidget*>(tela.BtnAlterar)}) {
            w->setEnabled(habilitado);
            QPalette p = w->palette();
            p.setColor(QPalette::Active, QPalette::Base, kSonda);
            w->setPalette(p);
        }
        // The text "12" also fits the mask 99/99. Both tables expect the masked edit to be
        // emptied, so its filled form is never compared with "12".
        for (const char* nome : {"memo", "memo99", "edt", "edt99", "edtMascara99"})
            defineTexto(widget(nome), QStringLiteral("12"));
        textosVinculados.clear();
        // The texts are read back from the controls instead of being written out here, so the
        // comparison follows whatever the bound fields display at this point.
        for (const char* nome : {"edtDB", "edtDB99", "memoDB"})
            textosVinculados[nome] = textoDe(widget(nome));
    }

    // The whole form is searched, so the buttons outside the list of test controls are found by
    // the same call. An unknown name gives null, which confere() asserts against.
    QWidget* widget(const char* nome) { return tela.findChild<QWidget*>(QString::fromLatin1(nome)); }

    // Each row is checked for enabled state, colour and then text. A failed ASSERT leaves this
    // function, so the rows after an unknown name are not checked, though the calling test goes
    // on.
    void confere(const std::vector<Esperado>& esperados)
    {
        for (const Esperado& e : esperados) {
            SCOPED_TRACE(e.nome);
            QWidget* w = widget(e.nome);
            ASSERT_TRUE(w);
            EXPECT_EQ(w->isEnabled(), e.habilitado);
            EXPECT_EQ(w->palette().color(QPalette::Active, QPalette::Base), e.cor);
            // The key is looked up with count() first, because operator[] alone would insert an
            // empty entry for a control that is not bound. Date edits are left out of the text
            // check below since prepara() gives them no "12".
            if (textosVinculados.count(e.nome))
                EXPECT_EQ(textoDe(w), textosVinculados[e.nome]) << "a bound edit keeps its field's value";
            else if ((qobject_cast<QLineEdit*>(w) && !qobject_cast<TEvCustomDateEdit*>(w))
                     || qobject_cast<QPlainTextEdit*>(w)) {
                // QLineEdit::text() drops the mask's blank characters but keeps its separators, so
                // an emptied edit with the mask "99/99;_" reads "/" and not an empty string.
                const QString vazio = qobject_cast<QLineEdit*>(w) && !static_cast<QLineEdit*>(w)->inputMask().isEmpty()
                    ? QStringLiteral("/")
                    : QString();
                EXPECT_EQ(textoDe(w), e.limpo ? vazio : QStringLiteral("12"));
            }
        }
    }

    TelaCompleta tela;
    std::map<std::string, QString> textosVinculados;
};

} // namespace

TEST_F(ChaveamentoTest, BrowseStateLocksDataControlsAndFreesGridsAndTools)
{
    // Everything starts enabled, so a row with true and kSonda was left as it was, and a row with
    // false was locked by the call.
    prepara(true);
    DesabilitaCampos(&tela);
    const QColor cinza = corCinza(), face = corFaceBotao(), grade = corGrade();
    // Tag 99 does not exempt a control from locking, except for the plain memo: memo99 keeps its
    // state and colour while edt99 is greyed and emptied. Among the grids, tag 2 reverses the
    // state, and tag 55 keeps the grid enabled but gives it the button-face colour.
    confere({
        {"edtDB", false, cinza},
        {"edtDB99", false, cinza},
        {"spnDB99", false, cinza},
        {"dtDB99", false, cinza},
        {"memoDB", false, cinza},
        {"cbxDB", false, cinza},
        {"chkDB", false, kSonda},
        {"dtpData", false, cinza},
        {"dtpData99", false, cinza},
        {"memo", false, cinza, true},
        {"memo99", true, kSonda},
        {"edt", false, cinza, true},
        {"edt99", false, cinza, true},
        {"edtMascara99", false, cinza, true},
        {"cbx", false, cinza},
        {"chk", false, kSonda},
        {"spdRapido", false, kSonda},
        {"grd", true, grade},
        {"grd2", false, face},
        {"grd55", true, face},
        {"grd77", true, grade},
        {"BtnOk", false, kSonda},
        {"BtnCancel", true, kSonda}, // Tag 2
        {"BtnIncluir", true, kSonda},
        {"BtnAlterar", false, kSonda}, // Tag 2
        // Not the switch's: a plain date edit (a filter), radio buttons,
        // lists and plain numeric edits.
        {"edtPeriodo", true, kSonda},
        {"rdb", true, kSonda},
        {"lstChecks", true, kSonda},
        {"spnSimples", true, kSonda},
    });
    // The box started on index 1, so -1 shows that locking an unbound combo box also clears its
    // selection.
    EXPECT_EQ(static_cast<QComboBox*>(widget("cbx"))->currentIndex(), -1);
}

TEST_F(ChaveamentoTest, EditStateIsTheReverseAndTag99Exempts)
{
    // Everything starts disabled, so a row with false and kSonda cannot be told from an untouched
    // control. That is the result wanted for the tag 99 edits, which must stay closed while the
    // user edits.
    prepara(false);
    HabilitaCampos(&tela);
    const QColor janela = corJanela(), face = corFaceBotao(), grade = corGrade();
    confere({
        {"edtDB", true, janela},
        {"edtDB99", false, kSonda},
        {"spnDB99", true, janela}, // the numeric edit has no exemption
        {"dtDB99", false, kSonda},
        {"memoDB", true, janela},
        {"cbxDB", true, janela},
        {"chkDB", true, kSonda},
        {"dtpData", true, janela},
        {"dtpData99", false, kSonda},
        {"memo", true, janela, true},
        {"memo99", false, kSonda},
        {"edt", true, janela, true},
        {"edt99", false, kSonda},
        {"edtMascara99", true, janela, true}, // nor the mask edit
        {"cbx", true, janela},
        {"chk", true, kSonda},
        {"spdRapido", true, kSonda},
        {"grd", false, face},
        {"grd2", true, grade},
        {"grd55", false, grade},
        {"grd77", false, kSonda},
        {"BtnOk", true, kSonda},
        {"BtnCancel", false, kSonda},
        {"BtnIncluir", false, kSonda},
        {"BtnAlterar", true, kSonda},
        {"edtPeriodo", false, kSonda},
        {"rdb", false, kSonda},
        {"lstChecks", false, kSonda},
        {"spnSimples", false, kSonda},
    });
    // Opening the box for editing must not clear it as browsing does, so the index set by the
    // constructor is still there.
    EXPECT_EQ(static_cast<QComboBox*>(widget("cbx"))->currentIndex(), 1);
}

TEST_F(ChaveamentoTest, InnerPartsOfCompositeControlsAreLeftAlone)
{
    auto* spin = static_cast<QSpinBox*>(widget("spnDB99"));
    auto* interno = spin->findChild<QLineEdit*>();
    ASSERT_TRUE(interno);
    // A role set explicitly on a widget is not replaced by the palette of its parent. The probe
    // would therefore disappear only if the switch wrote to the inner edit itself.
    QPalette p = interno->palette();
    p.setColor(QPalette::Active, QPalette::Base, kSonda);
    interno->setPalette(p);
    spin->setProperty("Tag", 0);
    DesabilitaCampos(&tela);
    EXPECT_EQ(interno->palette().color(QPalette::Active, QPalette::Base), kSonda);
    auto* botaoData = static_cast<TEvDBDateEdit*>(widget("dtDB99"))->button();
    ASSERT_TRUE(botaoData);
    // The date edit is locked, so isEnabled() on its button would be false in either case.
    // isEnabledTo() stops at the date edit and tells whether the button itself was disabled.
    EXPECT_TRUE(botaoData->isEnabledTo(widget("dtDB99")));
}

// ------------------------------------------------------------------ layout and caption

TEST(FormBase, PanelsButtonsAndDefaults)
{
    TFormBaseCompras f;
    f.setTitulo(QStringLiteral("Contratos"));
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));

    EXPECT_EQ(f.windowTitle(), QStringLiteral("Quorvane (") + VersaoPrograma() + QLatin1Char(')'));
    EXPECT_EQ(f.PnTitulo->caption(), QStringLiteral("Contratos"));
    EXPECT_EQ(f.PnTitulo->corInicial(), QColor(64, 128, 128));
    EXPECT_EQ(f.palette().color(QPalette::Window), QColor(0xEC, 0xE9, 0xD8));
    EXPECT_EQ(f.spHelpForm->toolTip(), QStringLiteral("Arquivo de Ajuda da Janela"));

    const std::vector<std::pair<QAbstractButton*, QString>> textos = {
        {f.BtnIncluir, "&Inserir"}, {f.BtnAlterar, "&Alterar"},  {f.BtnExcluir, "&Excluir"},
        {f.BtnLocalizar, "&Localizar"}, {f.BtnImprimir, "Im&primir"}, {f.BtnOk, "&Confirmar"},
        {f.BtnCancel, "Cancela&r"}, {f.BtnSair, "Sair (Esc)"}};
    for (const auto& [b, t] : textos)
        EXPECT_EQ(b->text(), t) << b->objectName().toStdString();
    EXPECT_FALSE(f.pnlBtnSair->isVisible());

    // The exit panel starts hidden. It is shown and the events are processed so that the layout
    // has placed BtnSair before positions are compared.
    f.pnlBtnSair->show();
    QCoreApplication::processEvents();
    // The buttons can sit in different panels, where their own x() values would not be comparable,
    // so each position is converted to the form's coordinates.
    auto x = [&](QWidget* w) { return w->mapTo(&f, QPoint(0, 0)).x(); };
    const std::vector<QWidget*> ferramentas = {f.BtnIncluir, f.BtnAlterar, f.BtnExcluir, f.BtnLocalizar, f.BtnImprimir};
    for (size_t i = 1; i < ferramentas.size(); ++i)
        EXPECT_LT(x(ferramentas[i - 1]), x(ferramentas[i])) << i;
    EXPECT_LT(x(f.spHelpForm), x(f.BtnOk));
    EXPECT_LT(x(f.BtnOk), x(f.BtnCancel));
    EXPECT_LT(x(f.BtnCancel), x(f.BtnSair));
    EXPECT_LT(f.PnTitulo->mapTo(&f, QPoint(0, 0)).y(), f.PnInc->mapTo(&f, QPoint(0, 0)).y());
    EXPECT_LT(f.PnInc->mapTo(&f, QPoint(0, 0)).y(), f.PnConf->mapTo(&f, QPoint(0, 0)).y());
}

TEST(FormBase, SairClosesWithCancel)
{
    TFormBase f;
    f.pnlBtnSair->show();
    f.show();
    // A new dialog's result already equals Rejected. Setting Accepted first proves that the value
    // read at the end came from the click.
    f.setResult(QDialog::Accepted);
    f.BtnSair->click();
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(f.result(), QDialog::Rejected);
}

// ------------------------------------------------------------------ keys

namespace {

// The values are listed in the order cancelar, sair, ajuda, so {0, 1, 0} in a table means one
// click on Sair. Assigning {} sets the three back to zero.
struct Contagem {
    int cancelar = 0, sair = 0, ajuda = 0;
};

// A screen with three edits and a memo, its buttons counted.
class TelaDeTeclas : public TFormBaseCompras {
public:
    TelaDeTeclas()
    {
        auto* l = new QVBoxLayout(PnCorpo);
        // Qt's tab order follows the order of creation, so edt1, edt2, edt3 and then the memo is
        // the path that the Enter and arrow cases walk.
        for (const char* n : {"edt1", "edt2", "edt3"}) {
            auto* e = new QLineEdit(PnCorpo);
            e->setObjectName(n);
            l->addWidget(e);
        }
        memo = new QPlainTextEdit(PnCorpo);
        memo->setObjectName("memo");
        l->addWidget(memo);
        connect(BtnCancel, &QPushButton::clicked, this, [this] { ++conta.cancelar; });
        connect(BtnSair, &QPushButton::clicked, this, [this] { ++conta.sair; });
        connect(spHelpForm, &QToolButton::clicked, this, [this] { ++conta.ajuda; });
    }
    QLineEdit* edit(const char* n) { return findChild<QLineEdit*>(n); }
    QPlainTextEdit* memo;
    Contagem conta;
};

class TeclasTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tela.show();
        tela.activateWindow();
        // focusWidget() is null while no window of the program is active, so the keys sent to
        // foco() need an active window first.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&tela));
        tela.edit("edt1")->setFocus();
    }
    QWidget* foco() const { return QApplication::focusWidget(); }
    // A click on Sair closes the window, so the cases that send Esc call this to bring it back
    // before they go on. A window still shown is left alone.
    void mostra()
    {
        if (!tela.isVisible()) {
            tela.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&tela));
        }
    }
    TelaDeTeclas tela;
};

} // namespace

TEST_F(TeclasTest, EnterAndDownGoForwardUpGoesBack)
{
    QTest::keyClick(foco(), Qt::Key_Return);
    EXPECT_EQ(foco(), tela.edit("edt2"));
    QTest::keyClick(foco(), Qt::Key_Down);
    EXPECT_EQ(foco(), tela.edit("edt3"));
    QTest::keyClick(foco(), Qt::Key_Up);
    EXPECT_EQ(foco(), tela.edit("edt2"));
    // The keypad's Enter has a key code of its own, separate from Key_Return, so it is tested as
    // another way forward.
    QTest::keyClick(foco(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(foco(), tela.edit("edt3"));
    QTest::keyClick(foco(), Qt::Key_Down);
    EXPECT_EQ(foco(), tela.memo);
    // The memo keeps Enter and the arrows for itself.
    QTest::keyClick(foco(), Qt::Key_Return);
    QTest::keyClick(foco(), Qt::Key_Up);
    EXPECT_EQ(foco(), tela.memo);
    // Return inserted one line break and Up merely moved the caret inside the memo, which leaves
    // exactly "\n".
    EXPECT_EQ(tela.memo->toPlainText(), QStringLiteral("\n"));
}

TEST_F(TeclasTest, EscFollowsTheExitPanelThenTheCancelButtons)
{
    const struct {
        const char* nome;
        bool painelSair, sairHabilitado, cancelarHabilitado;
        bool peloManipulador; // FormKeyPress ran a handler
        Contagem esperado;
    } casos[] = {
        // Exit panel hidden: this handler does nothing; the cancel button still answers Esc.
        {"only Cancelar shown", false, true, true, false, {1, 0, 0}},
        {"exit panel and Sair", true, true, true, true, {0, 1, 0}},
        {"exit panel, Sair disabled", true, false, true, true, {1, 0, 0}},
        {"nothing enabled", true, false, false, false, {0, 0, 0}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // With the panel shown, Sair is preferred, and Cancelar answers when Sair is disabled: the
        // third case gives one cancel click and no exit click. With both disabled nothing is
        // clicked and FormKeyPress returns false.
        tela.pnlBtnSair->setVisible(c.painelSair);
        tela.BtnSair->setEnabled(c.sairHabilitado);
        tela.BtnCancel->setEnabled(c.cancelarHabilitado);
        mostra();
        tela.conta = {};
        tela.edit("edt1")->setFocus();
        QTest::keyClick(tela.edit("edt1"), Qt::Key_Escape);
        EXPECT_EQ(tela.conta.cancelar, c.esperado.cancelar);
        EXPECT_EQ(tela.conta.sair, c.esperado.sair);
        EXPECT_EQ(tela.isVisible(), c.esperado.sair == 0) << "only Sair closes the window";
        mostra();
        // Character 27 is Esc. This direct call can click a button again, so it comes after the
        // counters are checked, and they are reset at the start of the next round.
        EXPECT_EQ(tela.FormKeyPress(QChar(27)), c.peloManipulador);
    }
}

TEST_F(TeclasTest, F1PressesOnlyAVisibleEnabledHelpButton)
{
    const struct {
        const char* nome;
        bool visivel, habilitado;
        int ajuda;
    } casos[] = {
        {"visible and enabled", true, true, 1},
        {"hidden", false, true, 0},
        {"disabled", true, false, 0},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        tela.spHelpForm->setVisible(c.visivel);
        tela.spHelpForm->setEnabled(c.habilitado);
        tela.conta = {};
        // The key goes to an edit and not to the help button, so the form must pick up F1 while a
        // child has the focus.
        QTest::keyClick(tela.edit("edt2"), Qt::Key_F1);
        EXPECT_EQ(tela.conta.ajuda, c.ajuda);
    }
}

TEST(FormBase, EscOnThePlainBaseNeverClosesByItself)
{
    TFormBase f;
    int cancelar = 0;
    QObject::connect(f.BtnCancel, &QPushButton::clicked, [&] { ++cancelar; });
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    QTest::keyClick(&f, Qt::Key_Escape);
    EXPECT_EQ(cancelar, 1);
    // QDialog by default rejects and hides itself on Esc. With Cancelar disabled the count must
    // stay at 1 and the window must remain visible, so the base form has to stop that default.
    f.BtnCancel->setEnabled(false);
    QTest::keyClick(&f, Qt::Key_Escape);
    EXPECT_EQ(cancelar, 1);
    EXPECT_TRUE(f.isVisible());
}
