/*
 * Builds and runs a modal message box that shows HTML beside an icon, with a single OK button.
 * Criar shortens the message, wraps it in a page, loads it into the view and sizes the dialog from
 * a line count estimated from the tags; Show runs the result. Whatever the page asks for goes from
 * the document to the view's loadResource, which answers data: URLs alone.
 */
#include "toolkit/MessageDlgHTML.h"

#include "toolkit/InterceptForm.h"

#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace orvo {

// Routes every resource the document asks for through its view; the base
// class would otherwise fall back on reading local files.
class DocumentoHtmlSeguro : public QTextDocument {
public:
    explicit DocumentoHtmlSeguro(TOrvoHtmlView* view) : QTextDocument(view), view_(view) {}

protected:
    QVariant loadResource(int type, const QUrl& name) override { return view_->loadResource(type, name); }

private:
    TOrvoHtmlView* view_;
};

namespace {

// Non-overlapping, case-sensitive occurrences.
int conta(const QString& texto, const QString& tag)
{
    int n = 0;
    for (qsizetype pos = texto.indexOf(tag); pos >= 0; pos = texto.indexOf(tag, pos + tag.size()))
        ++n;
    return n;
}

// Rounding to nearest, halves to even.
int arredondaLinhas(double x) { return int(std::nearbyint(x)); }

QByteArray conteudoDataUrl(const QUrl& url)
{
    QByteArray texto = url.toEncoded();
    // The caller has already checked the scheme, so five characters can be cut blindly. For
    // "data:text/plain;base64,SGk=" the header becomes "text/plain;base64" and the body decodes to
    // "Hi".
    texto.remove(0, 5); // "data:"
    const qsizetype virgula = texto.indexOf(',');
    if (virgula < 0)
        return {};
    const QByteArray cabecalho = texto.left(virgula);
    // Percent escapes are undone before base64, since characters such as "=" may arrive as %3D.
    const QByteArray corpo = QByteArray::fromPercentEncoding(texto.mid(virgula + 1));
    return cabecalho.endsWith(";base64") ? QByteArray::fromBase64(corpo) : corpo;
}

QStyle::StandardPixmap pixmapDoTipo(TMsgDlgType tipo)
{
    switch (tipo) {
    case mtWarning: return QStyle::SP_MessageBoxWarning;
    case mtError: return QStyle::SP_MessageBoxCritical;
    case mtInformation: return QStyle::SP_MessageBoxInformation;
    default: return QStyle::SP_MessageBoxQuestion;
    }
}

QWidget* painelIcone(TMsgDlgType tipo, QWidget* parent)
{
    auto* painel = new QWidget(parent);
    painel->setObjectName(QStringLiteral("PainelIcone"));
    painel->setFixedWidth(50);
    painel->setAutoFillBackground(true);
    QPalette pal = painel->palette();
    pal.setColor(QPalette::Window, Qt::white);
    painel->setPalette(pal);
    auto* imagem = new QLabel(painel);
    imagem->setObjectName(QStringLiteral("Imagem"));
    imagem->setGeometry(0, 0, 50, 50);
    imagem->setAlignment(Qt::AlignCenter);
    // A custom message keeps the white panel but gets no picture, so the question icon that
    // pixmapDoTipo falls back on is not used for it.
    if (tipo != mtCustom)
        imagem->setPixmap(painel->style()->standardIcon(pixmapDoTipo(tipo)).pixmap(32, 32));
    return painel;
}

QWidget* painelBotoes(QDialog* form)
{
    auto* painel = new QWidget(form);
    painel->setObjectName(QStringLiteral("PainelBotoes"));
    painel->setFixedHeight(40);
    auto* ok = new QPushButton(QStringLiteral("&OK"), painel);
    ok->setObjectName(QStringLiteral("BtnOK"));
    // As the default button, OK also answers Enter.
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, form, &QDialog::accept);
    auto* linha = new QHBoxLayout(painel);
    linha->setContentsMargins(0, 0, 0, 0);
    linha->addStretch();
    linha->addWidget(ok);
    linha->addStretch();
    return painel;
}

} // namespace

QString escapaHtml(const QString& texto)
{
    // Qt's escaping leaves the apostrophe alone. It is replaced afterwards, so the "&" of its
    // entity is not escaped again.
    return texto.toHtmlEscaped().replace(QLatin1Char('\''), QStringLiteral("&#39;"));
}

QString htmlParaCaixa(const QString& html)
{
    // Counts characters as the reader sees them: tags count nothing, an entity or a surrogate pair
    // counts one. The cut therefore never splits any of these, though elements open at that point
    // stay unclosed.
    qsizetype visiveis = 0;
    for (qsizetype i = 0; i < html.size();) {
        if (html[i] == QLatin1Char('<')) {
            const qsizetype fecha = html.indexOf(QLatin1Char('>'), i);
            // A "<" without a closing ">" takes the rest of the text as a tag.
            i = fecha < 0 ? html.size() : fecha + 1;
            continue;
        }
        // Tested before the next character is counted, so a text of exactly the limit comes back
        // whole, closing tags included; one more character brings the dots.
        if (visiveis == kMaxCaracteresCaixa)
            return html.left(i) + QStringLiteral("...");
        qsizetype proximo = i + 1;
        if (html[i] == QLatin1Char('&')) {
            const qsizetype fim = html.indexOf(QLatin1Char(';'), i);
            // "&amp;" is taken as one character. An ampersand with no semicolon within ten places,
            // or with a space before it, is plain text and counts alone.
            if (fim > i && fim - i <= 10 && !html.mid(i, fim - i).contains(QLatin1Char(' ')))
                proximo = fim + 1;
        } else if (html[i].isHighSurrogate() && proximo < html.size()) {
            ++proximo;
        }
        ++visiveis;
        i = proximo;
    }
    return html;
}

TOrvoHtmlView::TOrvoHtmlView(QWidget* parent) : QTextBrowser(parent)
{
    // Has to be in place before any HTML is set, because it is the document that asks for images
    // and style sheets. The view is its parent and deletes it.
    setDocument(new DocumentoHtmlSeguro(this));
    // A click on a link leaves the message on screen instead of loading the link's target.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setSearchPaths({});
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::NoFrame);
}

QVariant TOrvoHtmlView::loadResource(int type, const QUrl& name)
{
    if (name.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) != 0) {
        ++recusados_;
        return {};
    }
    const QByteArray bytes = conteudoDataUrl(name);
    // Images go back as raw bytes, which Qt decodes itself; other resources, such as style sheets,
    // are expected as text.
    if (type == QTextDocument::ImageResource)
        return bytes;
    return QString::fromUtf8(bytes);
}

int TOrvoMsgDlgHTMLUtil::EstimativaLinhas(const QString& m)
{
    auto c = [&m](const char* tag) { return conta(m, QString::fromLatin1(tag)); };
    // Only tags and padding styles add lines, matched exactly as written; plain text counts
    // nothing, however far it wraps. A list of three items gives 2 for "</ul>" and 1.5 rounded to
    // 2 for the items, 4 in all; a single item adds 0.5, which rounds to 0.
    return c("<br/>") + c("<br>") + 2 * c("<hr/>") + 2 * c("<hr>") + 2 * c("</ul>") + 2 * c("</ol>")
           + 2 * c("</p>") + c("</tr>") + 2 * c("</table>") + arredondaLinhas(c("</li>") * 0.5)
           + arredondaLinhas(c("padding: 5") * 0.5) + arredondaLinhas(c("padding: 10") * 1.0)
           + arredondaLinhas(c("padding-top:") * 0.5) + arredondaLinhas(c("padding-bottom:") * 0.5)
           + arredondaLinhas(2 * c("</h1>") * 2.5) + arredondaLinhas(2 * c("</h2>") * 1.6)
           + arredondaLinhas(2 * c("</h3>") * 1.5) + arredondaLinhas(2 * c("</h4>") * 1.1)
           + arredondaLinhas(2 * c("</h5>") * 1.0);
}

QString TOrvoMsgDlgHTMLUtil::TextoPagina(const QString& m)
{
    // Only a bare "<body>" marks a complete page; a body tag with attributes is wrapped like a
    // fragment.
    if (m.contains(QStringLiteral("<body>")))
        return m;
    static const char* const cabecalho[] = {
        "<!DOCTYPE html>",
        "<html lang=\"pt-br\">",
        "<head>",
        "    <meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">",
        "    <meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">",
        "    <title>Mensagem</title>",
        "    <style>",
        "        * {",
        "            font-family: 'Segoe UI', Tahoma, Geneva, Verdana, sans-serif;",
        "            font-size: small",
        "        }",
        "    </style>",
        "</head>",
        "<body>",
    };
    QString pagina;
    for (const char* linha : cabecalho)
        pagina += QString::fromLatin1(linha) + QStringLiteral("\r\n");
    return pagina + m + QStringLiteral("</body>\r\n</html>");
}

QSize TOrvoMsgDlgHTMLUtil::TamanhoCliente(int n, int alturaAreaUtil, int alturaMoldura)
{
    // Up to 4 lines the minimum of 150 holds (4 * 25 + 50 = 150); 5 lines give 175.
    int altura = std::max(n * 25 + 50, 150);
    int largura = 470;
    if (n >= 10)
        largura = 700;
    else if (n >= 6)
        largura = 570;
    else if (n >= 4)
        largura = 520;
    // Too tall for the work area less 50 pixels: the box turns wide and takes the height that is
    // left, even below the minimum. With an area of 768 and a frame of 30, 30 lines ask for 800
    // and get 900 by 688.
    if (altura + alturaMoldura > alturaAreaUtil - 50) {
        largura = 900;
        altura = alturaAreaUtil - 50 - alturaMoldura;
    }
    return {largura, altura};
}

QString TOrvoMsgDlgHTMLUtil::PalavraTipo(TMsgDlgType tipo)
{
    switch (tipo) {
    case mtWarning: return QStringLiteral("Atenção");
    case mtError: return QStringLiteral("Erro");
    case mtInformation: return QStringLiteral("Informação");
    case mtConfirmation: return QStringLiteral("Confirme");
    default: return QStringLiteral("Mensagem");
    }
}

std::unique_ptr<QDialog> TOrvoMsgDlgHTMLUtil::Criar(const QString& ACorpoMsg, TMsgDlgType ATipo)
{
    // A plain QDialog that borrows only TForm's flags, so showing a message does not run the page
    // view step.
    auto form = std::make_unique<QDialog>(nullptr, TForm::flagsDeDialogo({}));
    form->setObjectName(QStringLiteral("TOrvoMsgDlgHTML"));
    form->setWindowTitle(tituloPadrao(ATipo));
    form->setAccessibleDescription(PalavraTipo(ATipo));

    auto* navegador = new TOrvoHtmlView(form.get());
    navegador->setObjectName(QStringLiteral("Navegador"));
    // Shortened before the page header is added, so the limit applies to the message alone, and
    // the size below is estimated from the text really shown.
    const QString corpo = htmlParaCaixa(ACorpoMsg);
    navegador->setHtml(TextoPagina(corpo));

    auto* meio = new QHBoxLayout;
    meio->setContentsMargins(0, 0, 0, 0);
    meio->setSpacing(0);
    meio->addWidget(painelIcone(ATipo, form.get()));
    meio->addWidget(navegador, 1);
    auto* coluna = new QVBoxLayout(form.get());
    coluna->setContentsMargins(0, 0, 0, 0);
    coluna->setSpacing(0);
    coluna->addLayout(meio, 1);
    coluna->addWidget(painelBotoes(form.get()));

    const QScreen* tela = QGuiApplication::primaryScreen();
    const QRect area = tela ? tela->availableGeometry() : QRect(0, 0, 1024, 768);
    // The dialog has no real frame to measure before it is shown, so the style's title bar height
    // stands in for it.
    const int moldura = form->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    const QSize cliente = TamanhoCliente(EstimativaLinhas(corpo), area.height(), moldura);
    form->setFixedSize(cliente);
    form->move(area.center() - QPoint(cliente.width() / 2, cliente.height() / 2));
    return form;
}

int TOrvoMsgDlgHTMLUtil::Show(const QString& ACorpoMsg, TMsgDlgType ATipo)
{
    const std::unique_ptr<QDialog> form = Criar(ACorpoMsg, ATipo);
    // Blocks until the box is closed. The result is 0 whether by OK, Esc or the close button, and
    // the dialog is destroyed on return.
    form->exec();
    return 0;
}

} // namespace orvo
