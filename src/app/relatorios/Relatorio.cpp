/*
 * Lays out a banded report over a dataset and paints it on a PDF file or a print preview. The
 * layout lives in diagrama alone, which walks the rows, places bands on pages and passes each
 * finished page to a callback. Counting, reading texts, searching and drawing all run through it,
 * so they agree on where pages break. Nothing is cached: desenha lays the report out once to learn
 * the page total and again to paint, so the rows and bands must not change in between. imprime
 * picks the output, and the preview opens through a replaceable hook shared by the whole program.
 */
#include "app/relatorios/Relatorio.h"

#include "data/DataSet.h"
#include "toolkit/DataSetModel.h"
#include "toolkit/Dialogos.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QToolBar>

#include <exception>
#include <utility>

namespace orvo {

namespace {

// Holds the one preview hook of the program, created on first use. An empty function means the
// default, a plain exec().
ExibePrevia& exibePreviaAtual()
{
    static ExibePrevia exibe;
    return exibe;
}

// Stores the content unresolved: a field name or template becomes printed text only in
// textoDoItem, when row and page are known.
ItemBanda item(ItemBanda::Tipo tipo, const QRectF& mm, const QString& texto, Qt::Alignment a, const QFont& f)
{
    ItemBanda i;
    i.tipo = tipo;
    i.area = mm;
    i.texto = texto;
    i.alinhamento = a;
    i.fonte = f;
    return i;
}

QString textoDoCampo(const Field& f, const QVariant& v)
{
    // A memo prints its text, not the grid's "(MEMO)".
    return f.dataType() == FieldType::Memo ? fieldEditText(f.def(), v) : fieldDisplayText(f.def(), v);
}

// The document's XMP, so that the PDF names its author (Qt's PDF writer
// has no author entry of its own).
QByteArray metadadosXmp(const ConfiguracaoPdf& pdf, const QString& produtor)
{
    // Titles and authors may hold characters that XML reserves. Escaped, "A & B" becomes "A &amp;
    // B" and the packet stays well formed.
    auto esc = [](const QString& s) { return s.toHtmlEscaped().toUtf8(); };
    const QDateTime local = QDateTime::currentDateTime();
    // A local time prints without an offset in ISO form. Converting it to an explicit offset first
    // gives, for example, 14:30:00-03:00.
    const QByteArray agora = local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate).toUtf8();
    QByteArray x;
    x += "<?xpacket begin='\xef\xbb\xbf' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
         "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n"
         "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
         "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>\n"
         "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>" + esc(pdf.titulo) + "</rdf:li></rdf:Alt></dc:title>\n"
         "<dc:creator><rdf:Seq><rdf:li>" + esc(pdf.autor) + "</rdf:li></rdf:Seq></dc:creator>\n"
         "</rdf:Description>\n"
         "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/'>\n"
         "<xmp:CreatorTool>" + esc(pdf.autor) + "</xmp:CreatorTool>\n"
         "<xmp:CreateDate>" + agora + "</xmp:CreateDate>\n"
         "</rdf:Description>\n"
         "<rdf:Description rdf:about='' xmlns:pdf='http://ns.adobe.com/pdf/1.3/'>\n"
         "<pdf:Producer>" + esc(produtor) + "</pdf:Producer>\n"
         "</rdf:Description>\n";
    // Declares PDF/A-1b, matching the PdfVersion_A1b that gravaPdf sets on the writer. The two
    // must change together, or the metadata would contradict the file.
    if (pdf.pdfA)
        x += "<rdf:Description rdf:about='' xmlns:pdfaid='http://www.aiim.org/pdfa/ns/id/'>\n"
             "<pdfaid:part>1</pdfaid:part>\n<pdfaid:conformance>B</pdfaid:conformance>\n"
             "</rdf:Description>\n";
    x += "</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end='w'?>\n";
    return x;
}

// Adds the search box to the toolbar that Qt builds inside its preview dialog. If the toolbar or
// preview widget is not found, the dialog simply opens without it. The report is captured by
// reference and so must outlive the dialog, which holds in mostraPrevia because the dialog is
// local to it.
void adicionaBusca(QPrintPreviewDialog& dlg, QPrintPreviewWidget* previa, Relatorio& relatorio)
{
    auto* barra = dlg.findChild<QToolBar*>();
    if (!barra || !previa)
        return;
    auto* busca = new QLineEdit(barra);
    busca->setObjectName(QStringLiteral("edtBuscaTexto"));
    busca->setPlaceholderText(QStringLiteral("Localizar texto"));
    busca->setMaximumWidth(200);
    busca->setEnabled(relatorio.previa.buscaHabilitada);
    barra->addSeparator();
    // A toolbar shows and hides its widgets through their actions, so visibility is set on the
    // action that addWidget returns, not on the line edit.
    barra->addWidget(busca)->setVisible(relatorio.previa.buscaVisivel);
    QObject::connect(busca, &QLineEdit::returnPressed, previa, [busca, previa, &relatorio] {
        // Passing the current page makes the search begin on the next one, so pressing Enter again
        // moves on to the following match.
        const int pagina = relatorio.buscaTexto(busca->text(), previa->currentPage());
        if (pagina > 0)
            previa->setCurrentPage(pagina);
        else
            QApplication::beep();
    });
}

} // namespace

Banda& Banda::texto(const QRectF& mm, const QString& t, Qt::Alignment a, const QFont& f)
{
    itens.push_back(item(ItemBanda::Tipo::Texto, mm, t, a, f));
    return *this;
}

Banda& Banda::campo(const QRectF& mm, const QString& nomeCampo, Qt::Alignment a, const QFont& f)
{
    itens.push_back(item(ItemBanda::Tipo::Campo, mm, nomeCampo, a, f));
    return *this;
}

Banda& Banda::variavel(const QRectF& mm, const QString& modelo, Qt::Alignment a, const QFont& f)
{
    itens.push_back(item(ItemBanda::Tipo::Variavel, mm, modelo, a, f));
    return *this;
}

Banda& Banda::linha(double x, double y, double largura)
{
    itens.push_back(item(ItemBanda::Tipo::Linha, QRectF(x, y, largura, 0), {}, {}, {}));
    return *this;
}

Relatorio::Relatorio()
    : pagina(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter)
{
}

// Page height less the margins: for the default A4 page, 297 - 10 - 10 = 277 mm.
double Relatorio::alturaUtil() const
{
    return pagina.paintRect(QPageLayout::Millimeter).height();
}

// Returns one value per group, in the order of grupos, so diagrama can compare two rows position
// by position. It needs a dataset; diagrama calls it only for existing rows, and there are none
// when dados is null.
std::vector<QVariant> Relatorio::valoresDosGrupos(int linha) const
{
    std::vector<QVariant> v;
    for (const auto& g : grupos)
        v.push_back(dados->valueAt(linha, dados->fieldByName(g.campo).index()));
    return v;
}

// Returns 0 only when there are no rows and semDados is Cancela; with EmBranco the result is one
// page of header and footer. An empty callback just counts. The page passed to the callback is
// reused for the next one and points at this report's own bands, so the callback must not keep it.
int Relatorio::diagrama(const std::function<void(int, const Pagina&)>& aoFecharPagina)
{
    const int linhas = dados ? dados->recordCount() : 0;
    if (linhas == 0 && semDados == SemDados::Cancela)
        return 0;

    // One page at a time: a finished page is handed on and let go, so that
    // a long report does not keep every page.
    const double topo = cabecalhoPagina.altura;
    // Where the footer starts and rows must end: with 277 mm usable and a 10 mm footer, 267.
    const double limite = alturaUtil() - rodapePagina.altura;
    Pagina atual;
    int numero = 0;
    auto novaPagina = [&] {
        // On the first call there is no finished page to hand on. The last page is never followed
        // by another call, so it is delivered after the loop.
        if (numero > 0 && aoFecharPagina)
            aoFecharPagina(numero, atual);
        ++numero;
        atual.bandas.clear();
        // Row -1 marks a band that belongs to no row; a field item placed in it prints as empty.
        if (cabecalhoPagina.altura > 0)
            atual.bandas.push_back({&cabecalhoPagina, -1, 0});
        if (rodapePagina.altura > 0)
            atual.bandas.push_back({&rodapePagina, -1, limite});
    };
    novaPagina();

    double y = topo;
    bool paginaComLinhas = false;
    std::vector<QVariant> anteriores;
    std::vector<const Banda*> bloco;
    for (int r = 0; r < linhas; ++r) {
        const std::vector<QVariant> atuais = valoresDosGrupos(r);
        bloco.clear();
        // The first row counts as a change, which prints all the headers and also keeps the
        // comparison below from indexing the still empty anteriores.
        bool mudou = r == 0;
        for (size_t g = 0; g < grupos.size(); ++g) {
            // Once an outer group changes, the flag stays set for the inner ones. With groups
            // NEMPG and NUMSUB, going from (120, 1) to (121, 1) prints both headers although the
            // instalment is the same.
            mudou = mudou || atuais[g] != anteriores[g];
            if (mudou && grupos[g].cabecalho.altura > 0)
                bloco.push_back(&grupos[g].cabecalho);
        }
        anteriores = atuais;
        if (detalhe.altura > 0)
            bloco.push_back(&detalhe);

        // Headers and their detail row are measured as one block, so a header is not left alone at
        // the foot of a page.
        double altura = 0;
        for (const Banda* b : bloco)
            altura += b->altura;
        // With a top at 20, a limit at 267 and rows of 5 mm, 49 rows end at 265 and the fiftieth
        // opens a page. The small tolerance absorbs rounding in the summed heights. A block taller
        // than the page is still placed on the first page, since paginaComLinhas is false there.
        // Group headers are not repeated after a break.
        if (paginaComLinhas && y + altura > limite + 1e-6) {
            novaPagina();
            y = topo;
        }
        for (const Banda* b : bloco) {
            // Group headers carry the row too, so their fields show the values of the row that
            // opened the group.
            atual.bandas.push_back({b, r, y});
            y += b->altura;
        }
        paginaComLinhas = true;
    }
    if (aoFecharPagina)
        aoFecharPagina(numero, atual);
    return numero;
}

QString Relatorio::textoDoItem(const ItemBanda& item, int linha, int numero, int total) const
{
    switch (item.tipo) {
    case ItemBanda::Tipo::Texto: return item.texto;
    case ItemBanda::Tipo::Linha: return {};
    case ItemBanda::Tipo::Campo: {
        // Page header and footer have no row, and a report may have no dataset; both cases print
        // blank.
        if (!dados || linha < 0)
            return {};
        const Field& f = dados->fieldByName(item.texto);
        return textoDoCampo(f, dados->valueAt(linha, f.index()));
    }
    case ItemBanda::Tipo::Variavel: {
        const QDateTime agora = QDateTime::currentDateTime();
        QString t = item.texto;
        // The closing brace is part of each marker, so replacing {PAGINA} does not touch
        // {PAGINAS}.
        t.replace(QLatin1String("{PAGINA}"), QString::number(numero));
        t.replace(QLatin1String("{PAGINAS}"), QString::number(total));
        t.replace(QLatin1String("{DATA}"), QLocale().toString(agora.date(), QStringLiteral("dd/MM/yyyy")));
        t.replace(QLatin1String("{HORA}"), QLocale().toString(agora.time(), QStringLiteral("HH:mm")));
        return t;
    }
    }
    return {};
}

int Relatorio::contaPaginas()
{
    return diagrama({});
}

// Counts first, so that texts with {PAGINAS} read as they do when printed. Returns an empty list
// for a page out of range. Texts come back whole, even where drawing would shorten them, and
// whatever aoDesenhar paints is not included.
QStringList Relatorio::textosDaPagina(int numero)
{
    const int total = contaPaginas();
    QStringList textos;
    if (numero < 1 || numero > total)
        return textos;
    diagrama([&](int n, const Pagina& pagina) {
        if (n != numero)
            return;
        for (const Colocacao& c : pagina.bandas)
            for (const ItemBanda& i : c.banda->itens)
                if (i.tipo != ItemBanda::Tipo::Linha)
                    textos << textoDoItem(i, c.linha, numero, total);
    });
    return textos;
}

int Relatorio::buscaTexto(const QString& procurado, int depois)
{
    if (procurado.trimmed().isEmpty())
        return 0;
    const int total = contaPaginas();
    for (int k = 1; k <= total; ++k) {
        // Walks the pages as a ring that ends on the starting page: with 5 pages and depois 3, the
        // order is 4, 5, 1, 2, 3. With no pages the loop does not run, so there is no division by
        // zero.
        const int n = (depois + k - 1) % total + 1;
        for (const QString& t : textosDaPagina(n))
            if (t.contains(procurado, Qt::CaseInsensitive))
                return n;
    }
    return 0;
}

void Relatorio::desenhaBanda(QPainter& p, const Colocacao& c, double pxPorMm, int numero, int total) const
{
    // Millimetres are measured from the printable area, which is also where the painter's origin
    // lies, so no margin is added.
    const QPointF origem(0, c.y * pxPorMm);
    for (const ItemBanda& i : c.banda->itens) {
        const QRectF r(origem + i.area.topLeft() * pxPorMm, i.area.size() * pxPorMm);
        if (i.tipo == ItemBanda::Tipo::Linha) {
            // The width is given in millimetres so that a rule looks alike at any resolution; at
            // 600 dpi, 0.2 mm is about 4.7 pixels.
            p.setPen(QPen(Qt::black, 0.2 * pxPorMm));
            p.drawLine(r.topLeft(), r.topRight());
            continue;
        }
        p.setPen(Qt::black);
        p.setFont(i.fonte);
        QString texto = textoDoItem(i, c.linha, numero, total);
        // A single-line text stays within its box instead of running over its neighbours.
        if (!(i.alinhamento & Qt::TextWordWrap) && !texto.contains(QLatin1Char('\n')))
            texto = p.fontMetrics().elidedText(texto, Qt::ElideRight, int(r.width()));
        p.drawText(r, int(i.alinhamento), texto);
    }
    if (c.banda->aoDesenhar) {
        // The callback gets the full printable width, 190 mm on the default page, however far the
        // items reach.
        const double largura = pagina.paintRect(QPageLayout::Millimeter).width();
        c.banda->aoDesenhar(p, QRectF(origem, QSizeF(largura, c.banda->altura) * pxPorMm), c.linha);
    }
}

int Relatorio::desenha(QPagedPaintDevice& dispositivoDePintura)
{
    const int total = contaPaginas(); // {PAGINAS} is known before the first page
    // Returns before the painter starts, so the device stays untouched when there is nothing to
    // print.
    if (total == 0)
        return 0;
    QPainter p;
    if (!p.begin(&dispositivoDePintura))
        throw RelatorioError("Não foi possível iniciar a impressão do relatório.");
    // Device pixels per millimetre: at 600 dpi, 600 / 25.4 is about 23.6.
    const double pxPorMm = dispositivoDePintura.logicalDpiY() / 25.4;
    diagrama([&](int n, const Pagina& pagina) {
        // The painter starts on a first page of its own, so only the later pages ask for one.
        if (n > 1)
            dispositivoDePintura.newPage();
        for (const Colocacao& c : pagina.bandas)
            desenhaBanda(p, c, pxPorMm, n, total);
    });
    p.end();
    return total;
}

void Relatorio::gravaPdf(const QString& arquivo)
{
    if (arquivo.trimmed().isEmpty())
        throw RelatorioError("Nome do arquivo do relatório não informado.");
    // Checked before the file is opened, because opening it would create an empty file or wipe an
    // existing one.
    if (contaPaginas() == 0)
        return;
    {
        // Fails early, naming the file, instead of a painter that cannot begin.
        QFile teste(arquivo);
        if (!teste.open(QIODevice::WriteOnly))
            throw RelatorioError(QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2")
                                     .arg(QDir::toNativeSeparators(arquivo), teste.errorString())
                                     .toStdString());
    }
    // The exception is held until the writer's scope ends. The writer has then closed the file,
    // which Windows requires before it can be removed.
    std::exception_ptr falha;
    {
        QPdfWriter escritor(arquivo);
        escritor.setPageLayout(pagina);
        escritor.setResolution(600);
        escritor.setTitle(pdf.titulo);
        escritor.setCreator(pdf.autor);
        if (pdf.pdfA)
            escritor.setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);
        escritor.setDocumentXmpMetadata(metadadosXmp(pdf, QStringLiteral("Qt ") + QString::fromLatin1(qVersion())));
        try {
            desenha(escritor);
        } catch (...) {
            falha = std::current_exception();
        }
    }
    if (falha) {
        QFile::remove(arquivo); // no half-written report stays behind
        std::rethrow_exception(falha);
    }
}

void Relatorio::mostraPrevia()
{
    QPrinter impressora(QPrinter::HighResolution);
    impressora.setPageLayout(pagina);
    // Falls back to the report's name, so that a print job without a title can still be
    // recognised.
    impressora.setDocName(pdf.titulo.isEmpty() ? nome : pdf.titulo);
    impressora.setCreator(pdf.autor);
    QPrintPreviewDialog dlg(&impressora, QApplication::activeWindow());
    dlg.setObjectName(QStringLiteral("ppVisualizacao"));
    dlg.setWindowTitle(pdf.titulo.isEmpty() ? QStringLiteral("Visualização") : pdf.titulo);
    // Painting runs inside Qt's event handling: no exception may leave it.
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg, [this](QPrinter* p) {
        try {
            desenha(*p);
        } catch (const std::exception& e) {
            dialogos().mensagemPadrao(QString::fromUtf8(e.what()), mtError, mbOK, QStringLiteral("Erro"));
        }
    });

    auto* widget = dlg.findChild<QPrintPreviewWidget*>();
    if (widget) {
        if (previa.continua)
            widget->setViewMode(QPrintPreviewWidget::SinglePageView);
        // Fitting to the width takes precedence over zoomPercentual. Otherwise the percentage
        // becomes a factor, 150 giving 1.5.
        if (previa.larguraPagina) {
            widget->setZoomMode(QPrintPreviewWidget::FitToWidth);
        } else {
            widget->setZoomMode(QPrintPreviewWidget::CustomZoom);
            widget->setZoomFactor(previa.zoomPercentual / 100.0);
        }
    }
    if (previa.maximizada)
        dlg.setWindowState(dlg.windowState() | Qt::WindowMaximized);
    adicionaBusca(dlg, widget, *this);

    // The hook replaces exec() entirely. The dialog is destroyed when this method returns, so a
    // hook must not keep a reference to it.
    if (const ExibePrevia& exibe = exibePreviaAtual())
        exibe(dlg);
    else
        dlg.exec();
}

// A RelatorioError from the PDF branch reaches the caller, whereas an error while painting the
// preview is shown as a message inside it.
void Relatorio::imprime()
{
    switch (dispositivo) {
    case DispositivoRelatorio::Nenhum: return;
    case DispositivoRelatorio::Tela: mostraPrevia(); return;
    case DispositivoRelatorio::PDF: gravaPdf(arquivoTexto); return;
    }
}

// Returning the previous hook lets a caller put it back afterwards.
ExibePrevia definirExibePrevia(ExibePrevia exibe)
{
    return std::exchange(exibePreviaAtual(), std::move(exibe));
}

} // namespace orvo
