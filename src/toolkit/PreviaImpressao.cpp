#include "toolkit/PreviaImpressao.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>

#include <algorithm>
#include <optional>

namespace orvo {
namespace {

constexpr char kLocalizado[] = "orvoZoomNoLocal";

QComboBox* caixaDoZoom(QPrintPreviewDialog& previa)
{
    for (QComboBox* c : previa.findChildren<QComboBox*>())
        if (c->isEditable() && c->lineEdit())
            return c;
    return nullptr;
}

// Qt writes its numbers with a ".": the locale's separator in its place.
QString noLocal(QString texto)
{
    return texto.replace(u'.', QLocale().decimalPoint());
}

// What the operator typed or chose, in percent: the locale's separator or a
// "."; nothing when it is no number.
std::optional<double> percentual(QString texto)
{
    texto.remove(u'%');
    texto = texto.trimmed();
    bool ok = false;
    double v = QLocale().toDouble(texto, &ok);
    if (!ok)
        v = QLocale::c().toDouble(texto, &ok);
    if (!ok)
        return std::nullopt;
    return std::clamp(v, 1.0, 1000.0);
}

// A zoom typed or chosen ends the fitting to the width or the page, as in
// Qt's own box.
void semAjuste(QPrintPreviewDialog& previa)
{
    for (const char* nome : {"fitWidthAction", "fitPageAction"})
        if (auto* a = previa.findChild<QAction*>(QLatin1String(nome))) {
            if (QActionGroup* g = a->actionGroup())
                g->setExclusive(false);
            a->setChecked(false);
        }
}

class ZoomDasPrevias : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Show)
            if (auto* previa = qobject_cast<QPrintPreviewDialog*>(o))
                localizaZoomDaPrevia(*previa);
        return false;
    }
};

QPointer<ZoomDasPrevias> g_zoom;

} // namespace

void localizaZoomDaPrevia(QPrintPreviewDialog& previa)
{
    QComboBox* caixa = caixaDoZoom(previa);
    auto* widget = previa.findChild<QPrintPreviewWidget*>();
    if (!caixa || !widget || caixa->property(kLocalizado).toBool())
        return;
    caixa->setProperty(kLocalizado, true);
    QLineEdit* edicao = caixa->lineEdit();
    // Renaming the current item would write its text over the zoom shown.
    const QString mostrado = edicao->text();
    for (int i = 0; i < caixa->count(); ++i)
        caixa->setItemText(i, noLocal(caixa->itemText(i)));
    edicao->setText(mostrado);
    // Qt's reading of the box takes a "." only: ours in its place.
    QObject::disconnect(caixa, SIGNAL(currentIndexChanged(int)), &previa, SLOT(_q_zoomFactorChanged()));
    QObject::disconnect(edicao, SIGNAL(editingFinished()), &previa, SLOT(_q_zoomFactorChanged()));
    const auto aplica = [&previa, widget, caixa, edicao] {
        if (const std::optional<double> v = percentual(edicao->text())) {
            widget->setZoomFactor(*v / 100.0);
            caixa->setEditText(QLocale().toString(*v, 'g', QLocale::FloatingPointShortest) + u'%');
            semAjuste(previa);
        }
    };
    QObject::connect(edicao, &QLineEdit::editingFinished, &previa, aplica);
    QObject::connect(caixa, &QComboBox::currentIndexChanged, &previa, aplica);
    // Also an item chosen again: the box then shows it, the zoom follows.
    QObject::connect(caixa, &QComboBox::activated, &previa, aplica);
    // Qt writes the zoom after every change of the preview.
    QObject::connect(edicao, &QLineEdit::textChanged, edicao, [edicao](const QString& texto) {
        if (texto.contains(u'.'))
            edicao->setText(noLocal(texto));
    });
    edicao->setText(noLocal(edicao->text()));
}

void instalaZoomDaPreviaNoLocal()
{
    if (!g_zoom && qApp) {
        g_zoom = new ZoomDasPrevias(qApp);
        qApp->installEventFilter(g_zoom);
    }
}

} // namespace orvo
