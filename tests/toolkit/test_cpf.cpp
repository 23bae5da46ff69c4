// The CPF validator: the rule on a table of numbers, and the guarded box.
#include "toolkit/EvCheckCPF.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTest>

using namespace orvo;

// Runs the CPF validator in two ways: as a static rule over a table of texts, and as an object
// that holds a number or guards a line edit. Once a box is associated, leaving it triggers the
// check: a failing number calls OnError and brings the focus back, a passing one calls OnExit and
// lets the focus go. The guard tests wait for an active window first, because the check hangs on
// real focus changes.
TEST(CpfRule, ValidAndInvalidNumbers)
{
    // The digits 529982247 weighted 10 down to 2 sum to 295, which is 9 modulo 11, so the first
    // check digit is 11 - 9 = 2. For 100000001 the sum is 12, the remainder 1, and 11 - 1 = 10 is
    // written as 0. Repeated digits such as 111.111.111-11 satisfy this arithmetic, so they need a
    // refusal of their own.
    const struct {
        const char* nome;
        const char* texto;
        bool valido;
    } casos[] = {
        {"punctuated", "529.982.247-25", true},
        {"digits only", "52998224725", true},
        {"with blanks", " 529 982 247 25 ", true},
        {"slash and underscore are mask characters", "529/982/247_25", true},
        {"first check digit from a remainder of 10", "100.000.001-08", true},
        {"empty", "", true},
        {"empty mask with blanks", "   .   .   -  ", true},
        {"empty mask with underscores", "___.___.___-__", true},
        {"eleven equal digits", "111.111.111-11", false},
        {"eleven zeros", "000.000.000-00", false},
        {"eleven equal digits unpunctuated", "99999999999", false},
        {"wrong second check digit", "529.982.247-24", false},
        {"wrong first check digit", "529.982.247-15", false},
        {"remainder of 10 taken as 10", "100.000.001-18", false},
        {"ten digits", "5299822472", false},
        {"twelve digits", "529982247250", false},
        {"a letter", "529.982.247-2a", false},
        {"commas", "529,982,247-25", false},
        {"Arabic-Indic digits", "\xD9\xA5\xD9\xA2\xD9\xA9\xD9\xA9\xD9\xA8\xD9\xA2\xD9\xA2\xD9\xA4\xD9\xA7\xD9\xA2\xD9\xA5", false},
        {"fullwidth digits", "\xEF\xBC\x95\xEF\xBC\x92\xEF\xBC\x99\xEF\xBC\x99\xEF\xBC\x98\xEF\xBC\x92\xEF\xBC\x92\xEF\xBC\x94"
                             "\xEF\xBC\x97\xEF\xBC\x92\xEF\xBC\x95", false},
    };
    for (const auto& c : casos)
        EXPECT_EQ(TEvCheckCPF::IsValid(QString::fromUtf8(c.texto)), c.valido) << c.nome;
}

TEST(CpfRule, ValidFollowsTheHeldNumber)
{
    TEvCheckCPF v;
    EXPECT_TRUE(v.valid()); // nothing held
    v.setCpf("529.982.247-24");
    EXPECT_FALSE(v.valid());
    v.setValid(true); // recomputed, whatever the value given
    EXPECT_FALSE(v.valid());
    v.setCpf("529.982.247-25");
    EXPECT_TRUE(v.valid());
    EXPECT_TRUE(TEvCheckCPF::IsValid("52998224725")); // IsValid leaves the held number alone
    EXPECT_EQ(v.cpf(), "529.982.247-25");
}

namespace {

// The boxes are children of form, so form is declared before them and frees them. Deleting one by
// hand also takes it out of the form's children, so it is not freed twice.
struct Caixas {
    QDialog form;
    QLineEdit* cpf = new QLineEdit(&form);
    QLineEdit* outra = new QLineEdit(&form);
    Caixas()
    {
        auto* l = new QHBoxLayout(&form);
        l->addWidget(cpf);
        l->addWidget(outra);
        form.show();
        QApplication::setActiveWindow(&form);
    }
};

} // namespace

TEST(CpfGuard, AnInvalidNumberKeepsTheFocusAndAValidOneRunsTheBoxsOwnExit)
{
    Caixas c;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&c.form));
    TEvCheckCPF v;
    int erros = 0, saidas = 0;
    v.OnError = [&] { ++erros; };
    v.OnExit = [&] { ++saidas; };
    v.setAssociate(c.cpf);

    c.cpf->setText("529.982.247-24");
    c.cpf->setFocus(Qt::TabFocusReason);
    // The refusal is complete when setFocus returns: no events are processed before the focus and
    // the selection are checked.
    c.outra->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(erros, 1);
    EXPECT_EQ(saidas, 0);
    EXPECT_TRUE(c.cpf->hasFocus());
    EXPECT_EQ(c.cpf->selectedText(), c.cpf->text());

    c.cpf->setText("529.982.247-25");
    c.outra->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(erros, 1);
    EXPECT_EQ(saidas, 1);
    EXPECT_TRUE(c.outra->hasFocus());

    // Another box guarded: the first one is left alone.
    v.setAssociate(c.outra);
    // 123 fails the rule but must go unnoticed here. The box now guarded is empty, which the rule
    // accepts, so leaving it raises no error either.
    c.cpf->setText("123");
    c.cpf->setFocus(Qt::TabFocusReason);
    c.outra->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(c.outra->hasFocus());
    EXPECT_EQ(erros, 1);

    // A guarded box that goes is forgotten.
    delete c.outra;
    EXPECT_EQ(v.associate(), nullptr);
}

// A focused box destroyed while guarded loses the focus as it goes: neither
// the check nor the box's own exit runs on it, and the guard forgets it.
TEST(CpfGuard, AFocusedGuardedBoxThatIsDestroyedIsNotChecked)
{
    // The failing text would show up in erros and the passing one in saidas, so the pair covers
    // both callbacks.
    for (const char* texto : {"123", "529.982.247-25"}) {
        SCOPED_TRACE(texto);
        Caixas c;
        ASSERT_TRUE(QTest::qWaitForWindowActive(&c.form));
        TEvCheckCPF v;
        int erros = 0, saidas = 0;
        v.OnError = [&] { ++erros; };
        v.OnExit = [&] { ++saidas; };
        v.setAssociate(c.cpf);
        c.cpf->setText(QString::fromUtf8(texto));
        c.cpf->setFocus(Qt::TabFocusReason);
        // Without the focus, the deletion would cause no exit and the checks below would prove
        // nothing.
        ASSERT_TRUE(c.cpf->hasFocus());
        delete c.cpf;
        EXPECT_EQ(erros, 0);
        EXPECT_EQ(saidas, 0);
        EXPECT_EQ(v.associate(), nullptr);
    }
}
