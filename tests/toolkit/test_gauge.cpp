/*
 * Checks TEvGauge first through its numbers and then through its pixels. The table tests give each
 * case a new gauge, run its setters and compare the state left behind, which shows where a value
 * is clamped, where it is refused and what else moves with it. The drawing tests fix size and
 * colours, grab the widget into an image, and count or sample pixels at positions worked out from
 * the range, box and inset sizes. Each grabbed image is also saved, so a failure can be looked at.
 */
#include "toolkit/EGauge.h"

#include <gtest/gtest.h>

#include <QImage>
#include <functional>
#include <iostream>

using namespace orvo;

namespace {

struct Estado { int minimo, maximo, progresso; };

// Saves a drawing where the test run can be looked at afterwards.
void guarda(const QImage& imagem, const char* nome)
{
    const std::string caminho = ::testing::TempDir() + nome;
    imagem.save(QString::fromStdString(caminho));
    std::cout << "gauge drawing: " << caminho << std::endl;
}

int colunasDaCor(const QImage& imagem, int linha, QColor cor)
{
    int n = 0;
    for (int x = 0; x < imagem.width(); ++x)
        n += imagem.pixelColor(x, linha) == cor;
    return n;
}

} // namespace

TEST(TEvGauge, RangeAndProgressSetters)
{
    struct Caso { const char* nome; std::function<void(TEvGauge&)> faz; Estado esperado; };
    // Progress is clamped, but a bound that would empty the range is refused and the old one
    // stays. Adding 30 to the default 20 gives 50, and a progress of 80 drops to 50 when the
    // maximum does. In both Initialize rows the progress ends at the minimum in force, 10 and 0.
    const Caso casos[] = {
        {"defaults", [](TEvGauge&) {}, {0, 100, 20}},
        {"maximum 0 with minimum 0 is ignored", [](TEvGauge& g) { g.setMaxValue(0); }, {0, 100, 20}},
        {"maximum equal to the minimum is ignored", [](TEvGauge& g) { g.setMinValue(10); g.setMaxValue(10); }, {10, 100, 20}},
        {"minimum not below the maximum is ignored", [](TEvGauge& g) { g.setMinValue(100); g.setMinValue(150); }, {0, 100, 20}},
        {"progress above the range", [](TEvGauge& g) { g.setProgress(150); }, {0, 100, 100}},
        {"progress below the range", [](TEvGauge& g) { g.setProgress(-5); }, {0, 100, 0}},
        {"lower maximum pulls progress down", [](TEvGauge& g) { g.setProgress(80); g.setMaxValue(50); }, {0, 50, 50}},
        {"higher minimum pushes progress up", [](TEvGauge& g) { g.setMinValue(30); }, {30, 100, 30}},
        {"Add", [](TEvGauge& g) { g.Add(30); }, {0, 100, 50}},
        {"Add past the maximum", [](TEvGauge& g) { g.Add(200); }, {0, 100, 100}},
        {"Add below the minimum", [](TEvGauge& g) { g.Add(-500); }, {0, 100, 0}},
        {"Initialize", [](TEvGauge& g) { g.Initialize(10, 40); }, {10, 40, 10}},
        // The minimum goes first and is refused while the old maximum stands.
        {"Initialize above the old maximum", [](TEvGauge& g) { g.Initialize(200, 300); }, {0, 300, 0}},
    };
    for (const Caso& c : casos) {
        TEvGauge g;
        c.faz(g);
        EXPECT_EQ(g.minValue(), c.esperado.minimo) << c.nome;
        EXPECT_EQ(g.maxValue(), c.esperado.maximo) << c.nome;
        EXPECT_EQ(g.progress(), c.esperado.progresso) << c.nome;
    }
}

TEST(TEvGauge, BoxSpaceAndMarginSettersKeepTheirRanges)
{
    struct Caso { const char* nome; std::function<void(TEvGauge&)> faz; int caixas, espaco, margem; };
    // Unlike progress, these values are not clamped: asking for 101 boxes leaves the default 20,
    // not 100. Both sides of a limit are tried, such as space 10 accepted and 11 refused.
    const Caso casos[] = {
        {"box number 1", [](TEvGauge& g) { g.setBoxNumber(1); }, 20, 1, 1},
        {"box number 101", [](TEvGauge& g) { g.setBoxNumber(101); }, 20, 1, 1},
        {"box number 50", [](TEvGauge& g) { g.setBoxNumber(50); }, 50, 1, 1},
        {"box space 0 and 11", [](TEvGauge& g) { g.setBoxSpace(0); g.setBoxSpace(11); }, 20, 1, 1},
        {"box space 10", [](TEvGauge& g) { g.setBoxSpace(10); }, 20, 10, 1},
        {"margin 10 and -1", [](TEvGauge& g) { g.setMargin(10); g.setMargin(-1); }, 20, 1, 1},
        {"margin 0 and 9", [](TEvGauge& g) { g.setMargin(0); g.setMargin(9); }, 20, 1, 9},
    };
    for (const Caso& c : casos) {
        TEvGauge g;
        c.faz(g);
        EXPECT_EQ(g.boxNumber(), c.caixas) << c.nome;
        EXPECT_EQ(g.boxSpace(), c.espaco) << c.nome;
        EXPECT_EQ(g.margin(), c.margem) << c.nome;
    }
}

TEST(TEvGauge, BoxGeometryWithAndWithoutAutoSize)
{
    TEvGauge ajustado; // 200 wide, inset 2: boxes of ceil((200 - 4 - 9) / 10) = 19
    ajustado.setBoxNumber(10);
    // Rounding the box up to 19 makes the ten boxes and nine gaps wider than the control, so
    // AutoSize grows it from 200 to 203.
    EXPECT_EQ(ajustado.width(), 19 * 10 + 4 + 9);

    TEvGauge fixo;
    // With AutoSize off the width is fixed and the box count gives way: seven boxes of 6 with gaps
    // of 10 need 102 pixels where 96 are free, so one is dropped.
    fixo.setAutoSize(false);
    fixo.resize(100, 18);
    fixo.setBoxSpace(10);
    fixo.setBoxNumber(7); // boxes of ceil((96 - 60) / 7) = 6; ceil(96 / 16) = 6 fill the width
    EXPECT_EQ(fixo.boxNumber(), 6);
    EXPECT_EQ(fixo.width(), 100);
}

TEST(TEvGauge, PercentOfARangeNotStartingAtZero)
{
    TEvGauge g;
    g.setMaxValue(100);
    g.setMinValue(50);
    g.setProgress(75);
    EXPECT_DOUBLE_EQ(g.Fraction(), 0.5);
    EXPECT_EQ(g.PercentText(), "50%");
    // The minimum goes down first, because a maximum of 8 would lie below the minimum of 50.
    g.setMinValue(0);
    g.setMaxValue(8);
    g.setProgress(1); // 12.5% rounds to the even 12
    EXPECT_EQ(g.PercentText(), "12%");
    g.setProgress(3); // 37.5% to 38
    EXPECT_EQ(g.PercentText(), "38%");
}

TEST(TEvGauge, BarDrawsHalfItsWidthAtFiftyPercent)
{
    const QColor verde(0, 200, 0), preto(0, 0, 0);
    TEvGauge g;
    g.setGaugeStyle(TEvGauge::gsBar);
    // No bevel and no margin leave all 200 columns to the bar, so half the range, (75 - 50) / (100
    // - 50), must fill columns 0 to 99.
    g.setBevelStyle(TEvGauge::bvNone);
    g.setMargin(0);
    g.resize(200, 18);
    g.setColor(preto);
    g.setBoxColor(verde);
    g.setMinValue(50);
    g.setProgress(75);

    const QImage semTexto = g.grab().toImage();
    guarda(semTexto, "gauge_bar_50.png");
    ASSERT_EQ(semTexto.size(), QSize(200, 18));
    EXPECT_EQ(semTexto.pixelColor(0, 9), verde);
    EXPECT_EQ(semTexto.pixelColor(99, 9), verde);
    EXPECT_EQ(semTexto.pixelColor(100, 9), preto);
    EXPECT_EQ(semTexto.pixelColor(199, 9), preto);
    EXPECT_EQ(colunasDaCor(semTexto, 0, verde), 100);

    g.setShowPercent(true);
    g.setFontColor(Qt::white);
    const QImage comTexto = g.grab().toImage();
    guarda(comTexto, "gauge_bar_50_percent.png");
    int brancos = 0;
    for (int y = 0; y < comTexto.height(); ++y)
        brancos += colunasDaCor(comTexto, y, Qt::white);
    EXPECT_GT(brancos, 0) << "the percentage was not written";
    EXPECT_EQ(comTexto.pixelColor(2, 9), verde); // the text stays in the middle
}

TEST(TEvGauge, BoxesRoundTheirCountAndSitInsideTheBevel)
{
    // azul is not handed to the gauge in this test: it is the box colour expected by default.
    const QColor azul(0, 0, 128), fundo(200, 200, 200);
    TEvGauge g;
    g.setAutoSize(false);
    g.resize(203, 18); // inset 2: boxes of ceil((203 - 4 - 19) / 20) = 9, every 10 pixels
    g.setColor(fundo);
    g.setProgress(37);  // 7.4 of 20 boxes -> 7
    ASSERT_EQ(g.BoxWidth(), 9);

    const QImage img = g.grab().toImage();
    guarda(img, "gauge_boxes_37.png");
    EXPECT_EQ(colunasDaCor(img, 9, azul), 7 * 9);
    // Boxes start every 10 columns from the inset, so the seventh covers columns 62 to 70, column
    // 71 is its gap and an eighth would begin at 72.
    EXPECT_EQ(img.pixelColor(2 + 60, 9), azul);  // seventh box
    EXPECT_EQ(img.pixelColor(2 + 69, 9), fundo); // gap after it
    EXPECT_EQ(img.pixelColor(2 + 70, 9), fundo); // no eighth box
    EXPECT_EQ(img.pixelColor(0, 0).rgb(), g.palette().color(QPalette::Dark).rgb());             // lowered: shadow top left
    EXPECT_EQ(img.pixelColor(202, 17).rgb(), g.palette().color(QPalette::Light).rgb());         // light bottom right
}
