#pragma once
// The program's window base: each time a window is shown it reports an
// analytics page view (unless its class is one of the suite's own helper
// windows) and limits the suite's entity-code edits to four characters.
#include <QDialog>
#include <QStringList>
#include <QVariant>
#include <functional>

namespace orvo {

// Receives the page views (page, title); set by the analytics client. Does
// nothing until then.
using PaginaVistaHook = std::function<void(const QString& pagina, const QString& titulo)>;
// Installs the hook and returns the previous one.
PaginaVistaHook definirPaginaVista(PaginaVistaHook hook);

// The 23 window classes that send no page view (compared exactly).
const QStringList& classesSemPaginaVista();

// The window's class name without its namespace ("orvo::TFConecta" -> "TFConecta").
QString nomeDaClasse(const QObject* objeto);

// The show step of every interposed window, usable by any widget: the page
// view, then MaxLength 4 on the first of the entity-code edits found.
void aoMostrarFormulario(QWidget* form);

// The first object under form named (case-insensitively) by one of the
// names, tried in the order given; nullptr when none.
QObject* LocalizaComponente(const QObject* form, const QStringList& nomes);

// Sets a property of the component through Qt's property system when the
// component exists and has a writable property of that name (compared
// without regard to case); otherwise nothing. True when set.
bool DefinePropriedade(QObject* componente, const char* propriedade, const QVariant& valor);

class TForm : public QDialog {
    Q_OBJECT
public:
    // The window is a dialog with a title and a close button and never
    // minimise or maximise buttons, whatever the flags ask.
    explicit TForm(QWidget* parent = nullptr, Qt::WindowFlags f = {});
    static Qt::WindowFlags flagsDeDialogo(Qt::WindowFlags f);

    QObject* LocalizaComponente(const QStringList& nomes) const { return orvo::LocalizaComponente(this, nomes); }
    static bool DefinePropriedade(QObject* c, const char* p, const QVariant& v) { return orvo::DefinePropriedade(c, p, v); }

protected:
    void showEvent(QShowEvent* e) override;
};

} // namespace orvo
