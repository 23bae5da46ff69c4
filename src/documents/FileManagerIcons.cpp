/*
 * Draws the file manager's pictures with QPainter and hands them out as pixmaps. The module's
 * constructor fills two vectors, one of file-type icons and one of window images, and the getters
 * copy from them. A file name goes through extensaoDoNome to its extension, through
 * FileTypeIconIndex to an index and through icone to its picture. That path rests on two tables
 * agreeing: an index in the hash is a position in kTipos, and so in FIcones. The one instance sits
 * in g_modulo, and a reference from instancia() holds only until libera() or the owner destroys
 * it.
 */
#include "documents/FileManagerIcons.h"

#include "toolkit/Aplicativo.h"

#include <QCoreApplication>
#include <QWidget>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <functional>

namespace orvo {

namespace {

// A QPointer goes back to null when the module is destroyed, be it by libera() or by its owner, so
// instancia() can tell that it must build a new one.
QPointer<TDMImagens> g_modulo;

// The text on an icon's band and the band's colour. An empty rotulo, as at position 20, gives a
// plain band.
struct Tipo {
    const char* rotulo;
    QRgb cor;
};

// In icon order.
constexpr Tipo kTipos[TDMImagens::kIcones] = {
    {"AI", 0xFFE8770E},   {"AVI", 0xFF7B3FA0},  {"CSS", 0xFF2965F1},  {"CSV", 0xFF1E8E3E},
    {"DOC", 0xFF2B579A},  {"EXE", 0xFF5F6368},  {"HTML", 0xFFE44D26}, {"ISO", 0xFF455A64},
    {"JPG", 0xFF00897B},  {"JS", 0xFFC9A700},   {"JSON", 0xFF8D6E00}, {"MP3", 0xFFD81B60},
    {"MP4", 0xFF6A1B9A},  {"PDF", 0xFFD32F2F},  {"PNG", 0xFF00796B},  {"PPT", 0xFFD24726},
    {"PSD", 0xFF0D47A1},  {"RTF", 0xFF546E7A},  {"SVG", 0xFFF57C00},  {"TXT", 0xFF757575},
    {"", 0xFF9E9E9E},     {"XLS", 0xFF217346},  {"XML", 0xFF795548},  {"ZIP", 0xFFFFA000},
};

// Keys are upper case and keep the dot, as FileTypeIconIndex looks them up. Several keys may share
// an icon (".DOC" and ".DOCX" are both 4), and 20 has no key because it is the fallback. Moving an
// entry of kTipos means changing the numbers here too.
const QHash<QString, int>& indices()
{
    static const QHash<QString, int> h = {
        {QStringLiteral(".AI"), 0},   {QStringLiteral(".AVI"), 1},  {QStringLiteral(".CSS"), 2},
        {QStringLiteral(".CSV"), 3},  {QStringLiteral(".DOC"), 4},  {QStringLiteral(".DOCX"), 4},
        {QStringLiteral(".EXE"), 5},  {QStringLiteral(".HTML"), 6}, {QStringLiteral(".ISO"), 7},
        {QStringLiteral(".JPG"), 8},  {QStringLiteral(".JPEG"), 8}, {QStringLiteral(".JS"), 9},
        {QStringLiteral(".JSON"), 10}, {QStringLiteral(".MP3"), 11}, {QStringLiteral(".MP4"), 12},
        {QStringLiteral(".PDF"), 13}, {QStringLiteral(".PNG"), 14}, {QStringLiteral(".PPT"), 15},
        {QStringLiteral(".PPTX"), 15}, {QStringLiteral(".PSD"), 16}, {QStringLiteral(".RTF"), 17},
        {QStringLiteral(".SVG"), 18}, {QStringLiteral(".TXT"), 19}, {QStringLiteral(".XLS"), 21},
        {QStringLiteral(".XLSX"), 21}, {QStringLiteral(".XML"), 22}, {QStringLiteral(".ZIP"), 23},
        {QStringLiteral(".RAR"), 23},
    };
    return h;
}

// A new QImage holds uninitialised pixels, so the fill is needed for the parts that the drawing
// leaves uncovered to be transparent.
QImage tela(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// A page with a folded corner and the type's band.
QPixmap desenhaIcone(const Tipo& t)
{
    QImage img = tela(32, 32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath folha;
    folha.moveTo(6, 1.5);
    folha.lineTo(21, 1.5);
    folha.lineTo(27, 7.5);
    folha.lineTo(27, 30.5);
    folha.lineTo(6, 30.5);
    folha.closeSubpath();
    p.setPen(QPen(QColor(0xB0, 0xB0, 0xB0), 1));
    p.setBrush(Qt::white);
    p.drawPath(folha);
    p.setBrush(QColor(0xE0, 0xE0, 0xE0));
    // The fold covers the corner cut by the outline, between (21, 1.5) and (27, 7.5).
    p.drawPolygon(QPolygonF({QPointF(21, 1.5), QPointF(21, 7.5), QPointF(27, 7.5)}));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(t.cor));
    p.drawRoundedRect(QRectF(1, 15, 26, 11), 2, 2);
    p.setPen(Qt::white);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setBold(true);
    // Four-letter labels such as "HTML" and "JSON" take the smaller size to fit the 26-pixel band;
    // "PDF", with three, gets 8.
    f.setPixelSize(qstrlen(t.rotulo) > 3 ? 6 : 8);
    p.setFont(f);
    p.drawText(QRectF(1, 15, 26, 11), Qt::AlignCenter, QString::fromLatin1(t.rotulo));
    return QPixmap::fromImage(img);
}

QPixmap desenhaPasta()
{
    QImage img = tela(32, 32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xC8, 0x8A, 0x00), 1));
    p.setBrush(QColor(0xF6, 0xB4, 0x00));
    p.drawRoundedRect(QRectF(2, 6, 12, 6), 1.5, 1.5);
    p.setBrush(QColor(0xFF, 0xCA, 0x28));
    p.drawRoundedRect(QRectF(2, 9, 28, 19), 2, 2);
    return QPixmap::fromImage(img);
}

// The callback draws in a 20 by 20 grid whatever the image's side. At the default side the scale
// is 1 and the pen is 2 pixels wide.
QPixmap desenhaTraco(const std::function<void(QPainter&)>& traco, const QColor& cor, int lado = 20)
{
    QImage img = tela(lado, lado);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(cor, lado / 10.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.scale(lado / 20.0, lado / 20.0);
    traco(p);
    return QPixmap::fromImage(img);
}

QPixmap desenhaArrastar()
{
    QImage img = tela(160, 110);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor cor(0x00, 0x60, 0x60);
    p.setPen(QPen(cor, 3, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(4, 4, 152, 102), 10, 10);
    p.setPen(QPen(cor, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(80, 80), QPointF(80, 30));
    p.drawPolyline(QPolygonF({QPointF(62, 48), QPointF(80, 30), QPointF(98, 48)}));
    p.drawLine(QPointF(56, 88), QPointF(104, 88));
    return QPixmap::fromImage(img);
}

// The order of the pushes is the order of TDMImagens::Imagem, since imagem() uses the enum's value
// as the index: Pasta is 0 and Arrastar is 7. A new picture must take the same place in both.
std::vector<QPixmap> desenhaImagens()
{
    const QColor cinza(0x60, 0x60, 0x60), vermelho(0xC6, 0x28, 0x28), verde(0x2E, 0x7D, 0x32);
    std::vector<QPixmap> v;
    v.push_back(desenhaPasta());
    v.push_back(desenhaTraco([](QPainter& p) {
        p.drawLine(QPointF(5, 5), QPointF(15, 15));
        p.drawLine(QPointF(15, 5), QPointF(5, 15));
    }, cinza));
    v.push_back(desenhaTraco([](QPainter& p) {
        p.drawLine(QPointF(16, 10), QPointF(4, 10));
        p.drawPolyline(QPolygonF({QPointF(9, 5), QPointF(4, 10), QPointF(9, 15)}));
    }, cinza));
    v.push_back(desenhaTraco([](QPainter& p) {
        p.drawPolygon(QPolygonF({QPointF(4, 16), QPointF(5, 12), QPointF(13, 4), QPointF(16, 7), QPointF(8, 15)}));
    }, cinza));
    v.push_back(desenhaTraco([](QPainter& p) {
        p.drawLine(QPointF(4, 5), QPointF(16, 5));
        p.drawRect(QRectF(6, 5, 8, 11));
        p.drawLine(QPointF(8, 3), QPointF(12, 3));
    }, vermelho));
    v.push_back(desenhaTraco([](QPainter& p) {
        p.drawEllipse(QPointF(10, 10), 7, 7);
        p.drawLine(QPointF(6.5, 10), QPointF(13.5, 10));
    }, vermelho));
    v.push_back(desenhaTraco([](QPainter& p) { p.drawPolyline(QPolygonF({QPointF(4, 10), QPointF(8, 14), QPointF(16, 6)})); },
                            verde));
    v.push_back(desenhaArrastar());
    return v;
}

} // namespace

// Trimmed and upper-cased to match the keys: " .pdf" becomes ".PDF" and gives 13. An empty
// extension or one without its dot is not found and gives kOutro.
int FileTypeIconIndex(const QString& extension)
{
    return indices().value(extension.trimmed().toUpper(), TDMImagens::kOutro);
}

// Only the last dot counts: "ata.2024.docx" gives ".docx", and a name ending in a dot gives just
// ".".
QString extensaoDoNome(const QString& nome)
{
    const qsizetype ponto = nome.lastIndexOf(QLatin1Char('.'));
    return ponto < 0 ? QString() : nome.mid(ponto);
}

TDMImagens::TDMImagens(QObject* owner) : QObject(owner)
{
    setObjectName(QStringLiteral("DMImagens"));
    for (const Tipo& t : kTipos)
        FIcones.push_back(desenhaIcone(t));
    FImagens = desenhaImagens();
}

// Being a child of the main window, the module dies with it; a later call finds the pointer null
// and draws everything again under the owner of that moment.
TDMImagens& TDMImagens::instancia()
{
    if (!g_modulo) {
        QObject* dono = janelaPrincipalAplicacao();
        g_modulo = new TDMImagens(dono ? dono : static_cast<QObject*>(QCoreApplication::instance()));
    }
    return *g_modulo;
}

// Deleting null does nothing, so this may be called before first use or twice.
void TDMImagens::libera()
{
    delete g_modulo.data();
}

bool TDMImagens::existe()
{
    return !g_modulo.isNull();
}

// An index outside the vector, negative ones included, falls back to the kOutro icon.
QPixmap TDMImagens::icone(int index) const
{
    return index >= 0 && index < int(FIcones.size()) ? FIcones[size_t(index)] : FIcones[kOutro];
}

QPixmap TDMImagens::iconeDoArquivo(const QString& nomeArquivo) const
{
    return icone(FileTypeIconIndex(extensaoDoNome(nomeArquivo)));
}

QPixmap TDMImagens::imagem(Imagem qual) const
{
    return FImagens.at(size_t(qual));
}

} // namespace orvo
