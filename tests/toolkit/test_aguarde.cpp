/*
 * Checks the wait window that ShowCarregando opens, updates and closes, with its caption, its "n
 * de total" text and its thin gauge. The window is one object shared by the whole process and
 * reached through FrmAguarde(), which is null while nothing is shown. The last test goes in
 * through the data layer's mostraEspera and expects the same window.
 */
#include "toolkit/Aguarde.h"
#include "toolkit/EGauge.h"

#include "data/Espera.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>

using namespace orvo;

namespace {

class ShowCarregandoTest : public ::testing::Test {
protected:
    // Closes the shared window even when an assertion ended the test early, so the next test
    // starts without one.
    void TearDown() override { ShowCarregando(false, QString(), 0, 0); }

    static int janelasDeEspera()
    {
        // Looks at the live widgets rather than at FrmAguarde(), so a second window or one not yet
        // destroyed is counted too.
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += qobject_cast<TFrmAguarde*>(w) != nullptr;
        return n;
    }
    // Pixels of the bar's colour along the gauge.
    static int colunasCheias(TEvGauge* g)
    {
        // Renders the gauge and counts matching pixels in its top row. These are image pixels, so
        // the expected counts hold at a display scale of 1.
        const QImage img = g->grab().toImage();
        int n = 0;
        for (int x = 0; x < img.width(); ++x)
            n += img.pixelColor(x, 0) == QColor(128, 255, 0);
        return n;
    }
};

} // namespace

TEST_F(ShowCarregandoTest, ShowsTheWindowWithoutGaugeThenWithTheCount)
{
    ShowCarregando(true, "Carregando contratos", 0, 0);
    TFrmAguarde* j = FrmAguarde();
    ASSERT_NE(j, nullptr);
    EXPECT_TRUE(j->isVisible());
    EXPECT_EQ(j->size(), QSize(352, 56));
    EXPECT_TRUE(j->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(j->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_NEAR(j->windowOpacity(), 220.0 / 255.0, 0.01);
    EXPECT_EQ(j->Label1->text(), "Carregando contratos");
    EXPECT_TRUE(j->progresso->isHidden());
    EXPECT_TRUE(j->LbRecNo->isHidden());
    EXPECT_TRUE(j->LbRecNo->text().isEmpty());

    ShowCarregando(true, "Carregando contratos", 5, 10);
    EXPECT_FALSE(j->progresso->isHidden());
    EXPECT_FALSE(j->LbRecNo->isHidden());
    EXPECT_EQ(j->LbRecNo->text(), "5 de 10");
    EXPECT_EQ(j->progresso->size(), QSize(349, 2));
    EXPECT_EQ(colunasCheias(j->progresso), 174); // 349 / 2 = 174.5, halves to even
}

TEST_F(ShowCarregandoTest, PartAboveTheTotalIsClamped)
{
    ShowCarregando(true, "Importando", 15, 10);
    TFrmAguarde* j = FrmAguarde();
    ASSERT_NE(j, nullptr);
    // The limit applies to the text and the bar alike: 15 of 10 reads as 10 of 10 and fills all
    // 349 columns.
    EXPECT_EQ(j->LbRecNo->text(), "10 de 10");
    EXPECT_EQ(colunasCheias(j->progresso), 349);
}

TEST_F(ShowCarregandoTest, OneWindowForTwoCallsAndNoneAfterClosing)
{
    ShowCarregando(true, "Primeiro", 0, 0);
    TFrmAguarde* primeira = FrmAguarde();
    ShowCarregando(true, "Segundo", 0, 0);
    EXPECT_EQ(FrmAguarde(), primeira);
    EXPECT_EQ(janelasDeEspera(), 1);
    EXPECT_EQ(primeira->Label1->text(), "Segundo");

    ShowCarregando(false, QString(), 0, 0);
    EXPECT_EQ(FrmAguarde(), nullptr);
    // Zero right after the call, with no events processed in between, means the window is
    // destroyed at once and not by a deferred delete.
    EXPECT_EQ(janelasDeEspera(), 0);
    ShowCarregando(false, QString(), 3, 10); // nothing to update: no error
    EXPECT_EQ(FrmAguarde(), nullptr);
}

TEST_F(ShowCarregandoTest, ResettingAfterACountHidesTheGauge)
{
    ShowCarregando(true, "Gravando", 5, 10);
    ShowCarregando(true, "Gravando", 0, 0);
    TFrmAguarde* j = FrmAguarde();
    ASSERT_NE(j, nullptr);
    EXPECT_TRUE(j->progresso->isHidden());
    EXPECT_TRUE(j->LbRecNo->text().isEmpty());
    EXPECT_EQ(j->progresso->progress(), 0);
    ShowCarregando(true, "Gravando", 2, 0); // a part without a total keeps the last maximum
    EXPECT_EQ(j->LbRecNo->text(), "2 de 10");
}

TEST(TFrmAguarde, TagTwoHidesTheGaugeOnShow)
{
    TFrmAguarde j;
    EXPECT_EQ(j.Label1->text(), "Aguarde...");
    // Set before show(), because the tag is acted on when the window appears.
    j.setTag(2);
    j.show();
    EXPECT_TRUE(j.progresso->isHidden());
    j.hide();
}

TEST_F(ShowCarregandoTest, TheDataLayersWaitWindowIsThisOne)
{
    // Clears the hook and keeps the previous one, so the window seen below can only come from
    // instalaJanelaEspera().
    const JanelaEspera anterior = definirJanelaEspera({});
    instalaJanelaEspera();
    mostraEspera(true, "Abrindo", 3, 4);
    TFrmAguarde* j = FrmAguarde();
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(j->LbRecNo->text(), "3 de 4");
    mostraEspera(false, QString(), 0, 0);
    EXPECT_EQ(FrmAguarde(), nullptr);
    definirJanelaEspera(anterior);
}
