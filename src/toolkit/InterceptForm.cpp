/*
 * Runs one step whenever the program shows a window: TForm::showEvent hands the form to
 * aoMostrarFormulario, which reports a page view and then caps the length of an entity-code edit.
 * The page view goes through one hook shared by the whole process, kept in a function-local
 * static, so windows shown before it is installed report nothing. The lookup and the property
 * setter form a chain in which a null result from the first makes the second do nothing.
 */
#include "toolkit/InterceptForm.h"

#include <QMetaProperty>
#include <QShowEvent>

namespace orvo {
namespace {

PaginaVistaHook& hookPaginaVista()
{
    static PaginaVistaHook h;
    return h;
}

} // namespace

PaginaVistaHook definirPaginaVista(PaginaVistaHook hook)
{
    // After the swap the parameter holds the previous hook, which is what goes back to the caller.
    // An empty function turns reporting off, because the show step tests the hook before calling
    // it.
    std::swap(hookPaginaVista(), hook);
    return hook;
}

const QStringList& classesSemPaginaVista()
{
    static const QStringList lista{
        "TfrmAguardeVista", "TFrmFundo", "TFrmFundo2", "TFrmFundo3", "TFrmFundo4", "TFrmFundo5",
        "TFrmAguarde", "TFrmPesquisaEmpresa", "TFrmAlmoxarifado", "TFrmEspera", "TFrmSelecionaEntidade",
        "TFrmSelEntidade", "TfrmCarregando", "TFrmConectando", "TFrmAtuModulo", "TFrmDiretorio",
        "TFrmSenha", "TForm1",
        // Main windows of the suite's other modules.
        "TFrmPrincipalFolha", "TFrmPrincipalContabil", "TFrmPrincipalTributos",
        "TFrmPrincipalCompras", "TFrmPrincipalPatrimonio",
    };
    return lista;
}

QString nomeDaClasse(const QObject* objeto)
{
    const QString nome = QString::fromLatin1(objeto->metaObject()->className());
    // In "orvo::TFConecta" the last "::" is at index 4, so the name starts at index 6.
    const qsizetype fim = nome.lastIndexOf(QStringLiteral("::"));
    return fim < 0 ? nome : nome.mid(fim + 2);
}

QObject* LocalizaComponente(const QObject* form, const QStringList& nomes)
{
    if (!form)
        return nullptr;
    const QList<QObject*> filhos = form->findChildren<QObject*>();
    // The names form the outer loop, so an earlier name wins over a later one wherever the two
    // objects sit in the tree.
    for (const QString& nome : nomes)
        for (QObject* c : filhos)
            if (c->objectName().compare(nome, Qt::CaseInsensitive) == 0)
                return c;
    return nullptr;
}

bool DefinePropriedade(QObject* componente, const char* propriedade, const QVariant& valor)
{
    if (!componente)
        return false;
    const QMetaObject* meta = componente->metaObject();
    const QString procurado = QString::fromLatin1(propriedade);
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        // Qt's own lookup by name is case-sensitive; this scan lets "MaxLength" reach a line
        // edit's "maxLength". The first match decides, even when it is read-only.
        if (procurado.compare(QLatin1String(p.name()), Qt::CaseInsensitive) == 0)
            return p.isWritable() && p.write(componente, valor);
    }
    return false;
}

void aoMostrarFormulario(QWidget* form)
{
    const QString classe = nomeDaClasse(form);
    if (!classesSemPaginaVista().contains(classe) && hookPaginaVista())
        hookPaginaVista()(classe, classe);
    static const QStringList edicoesDeCodigo{"EDITVINCCOD", "EDTVC", "EDVINCOD", "EDVINCODIGO", "EDTVINCODIGO"};
    DefinePropriedade(LocalizaComponente(form, edicoesDeCodigo), "MaxLength", 4);
}

Qt::WindowFlags TForm::flagsDeDialogo(Qt::WindowFlags f)
{
    if ((f & Qt::WindowType_Mask) == 0)
        f |= Qt::Dialog;
    // Without the customise hint the window manager chooses the buttons and
    // may offer minimise and maximise; a minimised modal window would leave
    // the program waiting behind it.
    if (!f.testFlag(Qt::CustomizeWindowHint))
        f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    // Removed last, so that buttons passed in by the caller go too, even when the caller set the
    // customise hint.
    return f & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint);
}

TForm::TForm(QWidget* parent, Qt::WindowFlags f) : QDialog(parent, flagsDeDialogo(f)) {}

void TForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A spontaneous show comes from the window system, such as a restore after minimising, and is
    // not a new page view.
    if (!e->spontaneous())
        aoMostrarFormulario(this);
}

} // namespace orvo
