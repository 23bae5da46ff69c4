#pragma once
// Presents a response to the user on behalf of an owner window or frame:
// the message in the box that matches the response's kind (a toast for a
// success), then the keyboard focus on the control the response names
// (by name, or by the field an editor is bound to), bringing the tab or
// stack pages that hold it to the front. A success focuses the first
// editable control of the owner.
//
// Callable from any thread: the window work runs on the main thread, the
// caller waiting for it.
#include "toolkit/Response.h"

#include <QPointer>
#include <QWidget>
#include <memory>

namespace orvo {

class IResponseHandler {
public:
    virtual ~IResponseHandler() = default;
    // True exactly when the response is a success. Never throws.
    virtual bool HandleResponse(const ResponsePtr& AResponse) = 0;
};

using ResponseHandlerPtr = std::shared_ptr<IResponseHandler>;

class TResponseHandler final : public IResponseHandler {
public:
    explicit TResponseHandler(QWidget* AOwner);
    static ResponseHandlerPtr New(QWidget* AOwner);

    bool HandleResponse(const ResponsePtr& AResponse) override;

    // The name of the first editor under the owner (depth first, a
    // control's children before the control) bound to the field, compared
    // without regard to case; empty when none.
    QString controleDoCampo(const QString& fieldName) const;
    // The first editable control among the owner's direct children (the
    // earliest in the focus chain); nullptr when none. Editable: line,
    // spin, date and text edits that are not read only, and bound check
    // and combo boxes that are enabled; nothing else.
    QWidget* primeiroEditavel() const;

private:
    bool handle(IResponse& r);
    void mostra(IResponse& r);
    void focaComponente(IResponse& r);

    QPointer<QWidget> FOwner;
};

// Brings the tab pages and stack pages that hold w to the front, from the
// outermost inwards, then gives w the focus when it can take it.
void focaControle(QWidget* w);

} // namespace orvo
