/*
 * Checks the HTML message box from its text arithmetic up to the finished dialog. The first tests
 * call static helpers that work on plain values: a line count estimated from the tags feeds the
 * client size, which the height of the work area can cut, and a fragment is wrapped into a page.
 * Later tests build a box with Criar and find its children by object name, so renaming
 * "Navegador", "Imagem" or "BtnOK" breaks them. The escaping and the cutting of long fragments are
 * tested on strings first and then through a box. The tests share no state.
 */
#include "toolkit/MessageDlgHTML.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDialog>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextDocument>

using namespace orvo;

namespace {
QString vezes(const QString& s, int n) { return s.repeated(n); }
} // namespace

TEST(TOrvoMsgDlgHTMLUtil, LineEstimateAndClientSize)
{
    struct Caso { const char* nome; QString texto; int linhas; QSize cliente; };
    // The estimate counts tags, not words: a br adds 1, a paragraph 2, a rule 2 in either
    // spelling, an h2 3 and an h1 5. List items and paddings of 5 give one less than their number,
    // so one item gives 0 and three give 2. Tags match in lower case, which is why the capital
    // ones give 0.
    const Caso casos[] = {
        {"empty", "", 0, {470, 150}},
        {"three breaks", vezes("a<br>", 3), 3, {470, 150}},
        {"four breaks", vezes("a<br>", 4), 4, {520, 150}},
        {"one paragraph", "<p>a</p>", 2, {470, 150}},
        {"ten paragraphs", vezes("<p>a</p>", 10), 20, {700, 550}},
        {"one list item", "<ul><li>a</li>", 0, {470, 150}},
        {"two list items", vezes("<li>a</li>", 2), 1, {470, 150}},
        {"three list items", vezes("<li>a</li>", 3), 2, {470, 150}},
        {"list closed", "<ul><li>a</li></ul>", 2, {470, 150}},
        {"h2 heading", "<h2>T</h2>", 3, {470, 150}},
        {"h1 heading", "<h1>T</h1>", 5, {520, 175}},
        {"capital breaks count nothing", "<BR><BR/><P>a</P>", 0, {470, 150}},
        {"padding 50 matches padding 5", "<div style=\"padding: 50px\">", 0, {470, 150}},
        {"three paddings of 5", vezes("<td style=\"padding: 5px\">", 3), 2, {470, 150}},
        {"padding 10", "<div style=\"padding: 10px\">", 1, {470, 150}},
        {"rules", vezes("<hr/>", 2) + "<hr>", 6, {570, 200}},
        {"nine lines", vezes("<p>a</p>", 4) + "<br/>", 9, {570, 275}},
        {"table rows", vezes("<tr><td>a</td></tr>", 8) + "</table>", 10, {700, 300}},
    };
    for (const Caso& c : casos) {
        const int n = TOrvoMsgDlgHTMLUtil::EstimativaLinhas(c.texto);
        EXPECT_EQ(n, c.linhas) << c.nome;
        // A work area of 2000 is tall enough that nothing is clipped here. The height is 25 per
        // line plus 50, and at least 150: 4 lines give 150, 5 give 175 and 20 give 550. The width
        // grows in steps: 470 at 3 lines, 520 at 4, 570 at 6 and 700 at 10.
        EXPECT_EQ(TOrvoMsgDlgHTMLUtil::TamanhoCliente(n, 2000, 30), c.cliente) << c.nome;
    }
}

TEST(TOrvoMsgDlgHTMLUtil, TallBoxesAreClippedToTheWorkArea)
{
    struct Caso { int linhas, areaUtil, moldura; QSize cliente; };
    // Once the client height plus the frame exceeds the work area less 50, the width becomes 900
    // and the height is what remains. 20 lines need 550 + 30 = 580 outside; a work area of 629
    // allows 579, so the client gets 579 - 30 = 549. The last row shows the minimum of 150 giving
    // way as well: 180 - 50 = 130.
    const Caso casos[] = {
        {20, 630, 30, {700, 550}}, // outer 580 = work area - 50: not above it
        {20, 629, 30, {900, 549}},
        {20, 600, 30, {900, 520}},
        {2, 180, 0, {900, 130}},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(TOrvoMsgDlgHTMLUtil::TamanhoCliente(c.linhas, c.areaUtil, c.moldura), c.cliente)
            << c.linhas << " lines, work area " << c.areaUtil;
}

TEST(TOrvoMsgDlgHTMLUtil, PageTextWrapsFragmentsOnly)
{
    // The match is exact, so the CR LF line ends and the indentation are part of the expected
    // page.
    const QString esperado = QStringLiteral(
        "<!DOCTYPE html>\r\n<html lang=\"pt-br\">\r\n<head>\r\n"
        "    <meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">\r\n"
        "    <meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\r\n"
        "    <title>Mensagem</title>\r\n    <style>\r\n        * {\r\n"
        "            font-family: 'Segoe UI', Tahoma, Geneva, Verdana, sans-serif;\r\n"
        "            font-size: small\r\n        }\r\n    </style>\r\n</head>\r\n<body>\r\n"
        "<b>x</b></body>\r\n</html>");
    EXPECT_EQ(TOrvoMsgDlgHTMLUtil::TextoPagina("<b>x</b>"), esperado);
    const QString pagina = "<html><body><p>x</p></body></html>";
    EXPECT_EQ(TOrvoMsgDlgHTMLUtil::TextoPagina(pagina), pagina);
    // The test for an existing page is case sensitive: a capital BODY is taken for a fragment and
    // wrapped.
    EXPECT_TRUE(TOrvoMsgDlgHTMLUtil::TextoPagina("<BODY>x</BODY>").startsWith("<!DOCTYPE html>"));
    EXPECT_TRUE(TOrvoMsgDlgHTMLUtil::TextoPagina("").endsWith("<body>\r\n</body>\r\n</html>"));
}

TEST(TOrvoMsgDlgHTMLUtil, TheBoxHasTheSizeCaptionIconAndOkButton)
{
    const auto box = TOrvoMsgDlgHTMLUtil::Criar("<p>Contrato <b>12/2025</b> gravado.</p>", mtError);
    // One paragraph is estimated at 2 lines; 2 * 25 + 50 = 100 is raised to the minimum height of
    // 150.
    EXPECT_EQ(box->size(), QSize(470, 150));
    EXPECT_EQ(box->windowTitle(), "Erro");
    EXPECT_TRUE(box->windowFlags().testFlag(Qt::CustomizeWindowHint)); // no minimise or maximise
    EXPECT_FALSE(box->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    auto* navegador = box->findChild<TOrvoHtmlView*>("Navegador");
    ASSERT_NE(navegador, nullptr);
    EXPECT_TRUE(navegador->toPlainText().contains("Contrato 12/2025 gravado."));
    auto* imagem = box->findChild<QLabel*>("Imagem");
    ASSERT_NE(imagem, nullptr);
    EXPECT_FALSE(imagem->pixmap().isNull());
    auto* ok = box->findChild<QPushButton*>("BtnOK");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), "&OK");
    // The box was never executed, so result() can become Accepted only through what the click
    // triggers.
    ok->click();
    EXPECT_EQ(box->result(), QDialog::Accepted);

    const auto custom = TOrvoMsgDlgHTMLUtil::Criar("<p>x</p>", mtCustom);
    EXPECT_EQ(custom->windowTitle(), QGuiApplication::applicationDisplayName());
    EXPECT_TRUE(custom->findChild<QLabel*>("Imagem")->pixmap().isNull());
}

TEST(TOrvoMsgDlgHTMLUtil, ATallBoxFitsTheScreen)
{
    const auto box = TOrvoMsgDlgHTMLUtil::Criar(QString("<p>a</p>").repeated(30), mtInformation);
    const int area = QGuiApplication::primaryScreen()->availableGeometry().height();
    const int moldura = box->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    // 30 paragraphs make 60 lines, or 1550 pixels before the frame. On a screen with room for that
    // the box would not be clipped and the size below would not apply, hence the assertion first.
    ASSERT_GT(60 * 25 + 50 + moldura, area - 50) << "the screen is taller than this test assumes";
    EXPECT_EQ(box->size(), QSize(900, area - 50 - moldura));
}

TEST(TOrvoMsgDlgHTMLUtil, NothingIsLoadedFromOutsideTheMessage)
{
    QTcpServer servidor;
    // Port 0 lets the system choose a free port. The server is there to notice a connection, not
    // to answer one.
    ASSERT_TRUE(servidor.listen(QHostAddress::LocalHost, 0));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage vermelho(4, 4, QImage::Format_RGB32);
    vermelho.fill(Qt::red);
    const QString local = dir.filePath("local.png");
    ASSERT_TRUE(vermelho.save(local));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    vermelho.save(&buffer, "PNG");

    const QString http = QStringLiteral("http://127.0.0.1:%1/x.png").arg(servidor.serverPort());
    const QString data = "data:image/png;base64," + QString::fromLatin1(png.toBase64());
    const QString corpo = "<p>x</p><img src=\"" + http + "\"><img src=\"" + QUrl::fromLocalFile(local).toString()
                          + "\"><img src=\"local.png\"><img src=\"" + data + "\">"
                          + "<a href=\"" + http + "\">link</a>";
    const auto box = TOrvoMsgDlgHTMLUtil::Criar(corpo, mtWarning);
    box->show();
    QCoreApplication::processEvents();
    auto* navegador = box->findChild<TOrvoHtmlView*>("Navegador");
    ASSERT_NE(navegador, nullptr);
    navegador->document()->adjustSize(); // lays the images out

    // The remote, the file and the relative image are refused; the embedded one is not. The bound
    // is a minimum, so asking twice for the same image does not break the test.
    EXPECT_GE(navegador->recursosRecusados(), 3);
    EXPECT_FALSE(servidor.waitForNewConnection(200));
    EXPECT_TRUE(navegador->loadResource(QTextDocument::ImageResource, QUrl(http)).isNull());
    EXPECT_TRUE(navegador->loadResource(QTextDocument::ImageResource, QUrl::fromLocalFile(local)).isNull());
    EXPECT_TRUE(navegador->loadResource(QTextDocument::ImageResource, QUrl("local.png")).isNull());
    // An embedded image comes back as its decoded bytes, still in PNG format, which is why it
    // equals the buffer.
    EXPECT_EQ(navegador->loadResource(QTextDocument::ImageResource, QUrl(data)).toByteArray(), png);
    // The document itself does not fall back on reading local files.
    EXPECT_TRUE(navegador->document()->resource(QTextDocument::ImageResource, QUrl::fromLocalFile(local)).isNull());
    EXPECT_FALSE(navegador->document()->resource(QTextDocument::ImageResource, QUrl(data)).isNull());
    EXPECT_FALSE(navegador->openLinks());
    EXPECT_FALSE(navegador->openExternalLinks());
    box->hide();
}

TEST(EscapaHtml, MarkupCharactersAreEscaped)
{
    EXPECT_EQ(escapaHtml("<b>\"O'Brien\" & cia</b>"), "&lt;b&gt;&quot;O&#39;Brien&quot; &amp; cia&lt;/b&gt;");
    EXPECT_EQ(escapaHtml(QString::fromUtf8("Ação")), QString::fromUtf8("Ação"));
}

TEST(HtmlParaCaixa, LongFragmentsAreCutBetweenCharactersOfText)
{
    // Exactly as much text as the limit allows; one more character has to cause a cut.
    const QString a = QString(kMaxCaracteresCaixa, QLatin1Char('a'));
    struct Caso {
        const char* nome;
        QString html;
        QString esperado;
    };
    // The limit counts text as the reader sees it. In the third case the text already fills it, so
    // the closing b tag is still copied, and the cut comes at the next letter, dropping the i
    // element too. In the last case each repeat shows three characters, so the limit divided by 3
    // repeats fit; that expectation is exact only while the limit is a multiple of 3.
    const Caso casos[] = {
        {"short", QStringLiteral("<p>Contrato <b>12/2025</b> gravado.</p>"),
         QStringLiteral("<p>Contrato <b>12/2025</b> gravado.</p>")},
        {"tags do not count", QStringLiteral("<p style=\"x\">") + a + QStringLiteral("</p>"),
         QStringLiteral("<p style=\"x\">") + a + QStringLiteral("</p>")},
        {"cut after the text, before the next tag", QStringLiteral("<b>") + a + QStringLiteral("</b>b<i>c</i>"),
         QStringLiteral("<b>") + a + QStringLiteral("</b>...")},
        {"an entity is one character and stays whole", a.left(kMaxCaracteresCaixa - 1) + QStringLiteral("&amp;&lt;x"),
         a.left(kMaxCaracteresCaixa - 1) + QStringLiteral("&amp;...")},
        {"megabytes of escaped text", QStringLiteral("<span>") + QStringLiteral("&lt;x&gt;").repeated(1 << 20),
         QStringLiteral("<span>") + QStringLiteral("&lt;x&gt;").repeated(kMaxCaracteresCaixa / 3) + QStringLiteral("...")},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(htmlParaCaixa(c.html), c.esperado) << c.nome;
}

TEST(TOrvoMsgDlgHTMLUtil, AMegabyteOfOutsideTextShowsItsBeginning)
{
    // 1 << 18 is 262144 characters, and each becomes the four of its entity: 1048576 in all.
    const QString corpo = QStringLiteral("<span>Falha: ") + escapaHtml(QString(1 << 18, QLatin1Char('<'))) // 1 MB escaped
                          + QStringLiteral("</span>");
    const auto box = TOrvoMsgDlgHTMLUtil::Criar(corpo, mtError);
    auto* navegador = box->findChild<TOrvoHtmlView*>("Navegador");
    ASSERT_NE(navegador, nullptr);
    const QString texto = navegador->toPlainText().trimmed();
    // The prefix takes 7 characters of the limit, and the rest goes to the escaped signs. This
    // shows that Criar cuts the message itself, without the caller doing so.
    EXPECT_EQ(texto, QStringLiteral("Falha: ") + QString(kMaxCaracteresCaixa - 7, QLatin1Char('<')) + QStringLiteral("..."));
}
