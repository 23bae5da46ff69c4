#pragma once
// A small banded report: page header, group headers, detail (one per row of
// the dataset, read without moving its cursor) and page footer, drawn with
// QPainter on a PDF writer or on the preview's printer. Sizes are in
// millimetres; band heights are fixed (no stretching).
//
// Texts of an item of kind Variavel may hold {PAGINA}, {PAGINAS}, {DATA}
// and {HORA}.
#include <QFont>
#include <QPageLayout>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <stdexcept>
#include <vector>

class QPagedPaintDevice;
class QPainter;
class QPrintPreviewDialog;

namespace orvo {

class DataSet;

// The report could not be produced (a file that cannot be written...).
class RelatorioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ItemBanda {
    enum class Tipo { Texto, Campo, Variavel, Linha };
    Tipo tipo = Tipo::Texto;
    QRectF area;  // mm from the band's top-left corner; a line goes along its top edge
    QString texto; // the text, the field's name, or the template
    Qt::Alignment alinhamento = Qt::AlignLeft | Qt::AlignVCenter;
    QFont fonte;
};

struct Banda {
    double altura = 0; // mm; a band of height 0 is not printed
    std::vector<ItemBanda> itens;
    // Drawn after the items: the band's rectangle in device units and the
    // dataset row (-1 outside the detail).
    std::function<void(QPainter&, const QRectF&, int linha)> aoDesenhar;

    Banda& texto(const QRectF& mm, const QString& texto, Qt::Alignment a = Qt::AlignLeft | Qt::AlignVCenter,
                 const QFont& f = {});
    Banda& campo(const QRectF& mm, const QString& nomeCampo, Qt::Alignment a = Qt::AlignLeft | Qt::AlignVCenter,
                 const QFont& f = {});
    Banda& variavel(const QRectF& mm, const QString& modelo, Qt::Alignment a = Qt::AlignLeft | Qt::AlignVCenter,
                    const QFont& f = {});
    Banda& linha(double x, double y, double largura);
};

// A header printed before the first row and whenever the field's value
// changes (or an outer group's does).
struct GrupoRelatorio {
    QString campo;
    Banda cabecalho;
};

enum class DispositivoRelatorio { Nenhum, Tela, PDF };
// What a report without rows does: one page with its headers and footers,
// or nothing at all.
enum class SemDados { EmBranco, Cancela };

struct ConfiguracaoPrevia {
    bool continua = false;    // every page in one scrolling column
    int zoomPercentual = 100;
    bool larguraPagina = false; // zoom to the page's width instead of the percentage
    bool maximizada = false;
    bool buscaHabilitada = false;
    bool buscaVisivel = false;
};

struct ConfiguracaoPdf {
    QString titulo;
    bool pdfA = false;
    QString autor;
};

// Kept for a spreadsheet export; the renderer itself writes no spreadsheet.
struct ConfiguracaoPlanilha {
    QString aplicacao;
    QString autor;
    QStringList componentes;
    bool abreAposExportar = false;
};

class Relatorio {
public:
    Relatorio();

    QString nome;
    DataSet* dados = nullptr; // may be null: a report of headers only
    QPageLayout pagina;       // A4 portrait, 10 mm margins
    Banda cabecalhoPagina, detalhe, rodapePagina;
    std::vector<GrupoRelatorio> grupos;

    DispositivoRelatorio dispositivo = DispositivoRelatorio::Nenhum;
    QString dispositivoArquivoPadrao;
    bool mostraDialogoImpressao = true;
    bool permiteImprimirEmArquivo = false;
    QString arquivoTexto; // the file the PDF device writes
    SemDados semDados = SemDados::Cancela;
    ConfiguracaoPrevia previa;
    ConfiguracaoPdf pdf;
    ConfiguracaoPlanilha planilha;

    // Runs the report on its device (nothing for Nenhum). Throws RelatorioError.
    void imprime();
    // Writes the PDF file; no file when there are no pages.
    void gravaPdf(const QString& arquivo);
    // Opens the preview window through the preview hook.
    void mostraPrevia();

    // The pages as laid out now, with the texts each one prints.
    int contaPaginas();
    QStringList textosDaPagina(int pagina); // 1-based
    // The first page after depois (1-based) printing a text that holds
    // procurado, ignoring case; wraps around; 0 when none.
    int buscaTexto(const QString& procurado, int depois = 0);
    // Draws every page on the device; returns the number of pages.
    int desenha(QPagedPaintDevice& dispositivo);

private:
    struct Colocacao {
        const Banda* banda;
        int linha;
        double y; // mm from the top of the printable area
    };
    struct Pagina {
        std::vector<Colocacao> bandas;
    };
    // Lays the pages out one by one, handing each finished page on;
    // returns the number of pages.
    int diagrama(const std::function<void(int numero, const Pagina&)>& aoFecharPagina);
    QString textoDoItem(const ItemBanda& item, int linha, int pagina, int total) const;
    std::vector<QVariant> valoresDosGrupos(int linha) const;
    void desenhaBanda(QPainter& p, const Colocacao& c, double pxPorMm, int pagina, int total) const;
    double alturaUtil() const;
};

// Shows the preview window; the program's runs exec(). Tests install one
// that inspects the window (and may ask its preview to paint) instead.
using ExibePrevia = std::function<void(QPrintPreviewDialog&)>;
// Installs a hook (nullptr restores the default) and returns the previous one.
ExibePrevia definirExibePrevia(ExibePrevia exibe);

} // namespace orvo
