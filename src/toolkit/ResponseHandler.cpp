/*
 * Shows a response to the user and then places the keyboard focus. HandleResponse runs handle on
 * the main thread and swallows what it raises. A success may show a timed notice and focuses the
 * first editable control; other kinds show a box and then look for their target by component name
 * or, without one, through the field names that FieldLink objects tie to editors. The map of
 * linked editors is rebuilt for each lookup, so it follows changes in the window. focaControle
 * does the last step on each path.
 */
#include "toolkit/ResponseHandler.h"

#include "toolkit/Aplicativo.h"
#include "toolkit/Dialogos.h"
#include "toolkit/DialogsFactory.h"
#include "toolkit/FieldLink.h"
#include "toolkit/InterceptForm.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QHash>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextEdit>

#include <vector>

namespace orvo {
namespace {

using CamposLigados = QHash<const QWidget*, QString>;

// The editors bound to a field under the owner, with their field names.
CamposLigados camposLigados(const QWidget* owner)
{
    CamposLigados campos;
    if (!owner)
        return campos;
    // The search covers links at any depth under the owner. Since insert replaces, an editor with
    // several links keeps a single field name.
    for (const FieldLink* l : owner->findChildren<FieldLink*>())
        if (l->editor())
            campos.insert(l->editor(), l->fieldName());
    return campos;
}

// The answer true also stands for "cannot be edited", so labels, buttons and unlinked check or
// combo boxes are passed over by primeiroEditavel.
bool somenteLeitura(const QWidget* w, const CamposLigados& campos)
{
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->isReadOnly();
    // Date and time edits derive from this class and are covered here.
    if (auto* s = qobject_cast<const QAbstractSpinBox*>(w))
        return s->isReadOnly();
    if (auto* p = qobject_cast<const QPlainTextEdit*>(w))
        return p->isReadOnly();
    if (auto* t = qobject_cast<const QTextEdit*>(w))
        return t->isReadOnly();
    // Bound check and combo boxes are disabled while read only.
    if ((qobject_cast<const QCheckBox*>(w) || qobject_cast<const QComboBox*>(w)) && campos.contains(w))
        return !w->isEnabled();
    return true; // not an editor
}

QWidget* buscaLigado(QWidget* pai, const CamposLigados& campos, const QString& campo)
{
    for (QObject* o : pai->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w)
            continue;
        // Descending before testing w makes an inner linked editor win over a linked container
        // around it. The starting widget itself is not tested.
        if (QWidget* achado = buscaLigado(w, campos, campo))
            return achado;
        const auto it = campos.constFind(w);
        if (it != campos.constEnd() && it->compare(campo, Qt::CaseInsensitive) == 0)
            return w;
    }
    return nullptr;
}

} // namespace

void focaControle(QWidget* w)
{
    if (!w)
        return;
    std::vector<QWidget*> pais;
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        pais.push_back(p);
    // The list runs from the inside out, so it is walked backwards. Pages must be switched before
    // the final test, because isVisible is false while a page around w is hidden.
    for (auto it = pais.rbegin(); it != pais.rend(); ++it) {
        QWidget* pagina = *it;
        // A QTabWidget keeps its pages in an inner QStackedWidget, so the stack is the page's
        // parent in both cases.
        auto* pilha = qobject_cast<QStackedWidget*>(pagina->parentWidget());
        if (!pilha)
            continue;
        // Switching through the tab widget keeps its tab bar in step with the page shown.
        if (auto* abas = qobject_cast<QTabWidget*>(pilha->parentWidget()))
            abas->setCurrentWidget(pagina);
        else
            pilha->setCurrentWidget(pagina);
    }
    // If w cannot take the focus, the pages stay switched and the focus stays where it was.
    if (w->isEnabled() && w->isVisible() && w->focusPolicy() != Qt::NoFocus)
        w->setFocus(Qt::OtherFocusReason);
}

// FOwner is a QPointer and turns null when the owner is destroyed, which is why the methods test
// it before use.
TResponseHandler::TResponseHandler(QWidget* AOwner) : FOwner(AOwner) {}

ResponseHandlerPtr TResponseHandler::New(QWidget* AOwner)
{
    return std::make_shared<TResponseHandler>(AOwner);
}

QString TResponseHandler::controleDoCampo(const QString& fieldName) const
{
    if (!FOwner)
        return {};
    const QWidget* w = buscaLigado(FOwner, camposLigados(FOwner), fieldName);
    // The result is also empty when the editor found has no object name.
    return w ? w->objectName() : QString();
}

QWidget* TResponseHandler::primeiroEditavel() const
{
    if (!FOwner)
        return nullptr;
    const CamposLigados campos = camposLigados(FOwner);
    std::vector<QWidget*> candidatos;
    // Child dialogs are children as well; isWindow leaves them out.
    for (QObject* o : FOwner->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow() && !somenteLeitura(w, campos))
            candidatos.push_back(w);
    if (candidatos.empty())
        return nullptr;
    // The lowest tab order: the earliest in the focus chain.
    for (QWidget* w = FOwner->nextInFocusChain(); w && w != FOwner; w = w->nextInFocusChain())
        for (QWidget* c : candidatos)
            if (c == w)
                return c;
    // Reached when the focus chain holds none of the candidates; the first in child order is taken
    // then.
    return candidatos.front();
}

bool TResponseHandler::HandleResponse(const ResponsePtr& AResponse)
{
    if (!AResponse)
        return false;
    // Set before the call, so that the kind still decides the result if handle raises midway.
    bool resultado = AResponse->Succeeded();
    try {
        naThreadPrincipal([&] { resultado = handle(*AResponse); });
    } catch (...) {
        // A failing box or focus change leaves the answer as it is.
    }
    return resultado;
}

bool TResponseHandler::handle(IResponse& r)
{
    if (r.GetTipo() == TResponseType::Success) {
        if (!isBlank(r.GetMensagem()) && r.GetShowMessageOnSucess())
            TDialogs::TimerInfo(textoParaCaixa(r.GetMensagem())); // a service's text, laid out whole
        if (QWidget* w = primeiroEditavel())
            focaControle(w);
        return true;
    }
    mostra(r);
    // A component name takes precedence over a field. The field is used only when no name was
    // given.
    if (isBlank(r.GetComponenteFocus()) && r.GetFieldFocus() && FOwner) {
        const CamposLigados campos = camposLigados(FOwner);
        QWidget* ligado = buscaLigado(FOwner, campos, r.GetFieldFocus()->fieldName());
        if (ligado && ligado->objectName().isEmpty()) {
            focaControle(ligado); // a control without a name cannot be named
            return false;
        }
        // The name found is written back into the response, where focaComponente and the caller
        // can read it. Without a linked editor it stays blank and no focus is moved.
        r.SetComponenteFocus(ligado ? ligado->objectName() : QString());
    }
    if (!isBlank(r.GetComponenteFocus()))
        focaComponente(r);
    return false;
}

void TResponseHandler::mostra(IResponse& r)
{
    const QString texto = r.GetMensagem();
    // A blank text suppresses only the box; handle still goes on to move the focus.
    if (isBlank(texto))
        return;
    switch (r.GetTipo()) {
    case TResponseType::Warning: TDialogs::Warning(texto); break;
    case TResponseType::Info: TDialogs::Info(texto); break;
    default: TDialogs::Error(texto); break;
    }
}

void TResponseHandler::focaComponente(IResponse& r)
{
    if (!FOwner)
        return;
    // A component that is not a widget casts to null, which focaControle ignores.
    focaControle(qobject_cast<QWidget*>(LocalizaComponente(FOwner, {r.GetComponenteFocus()})));
}

} // namespace orvo
