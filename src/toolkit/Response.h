#pragma once
// The result object that operations hand back instead of raising: a kind
// (success, error, warning, information), the accumulated message and the
// control or field on which the user should land. The response handler
// shows it and moves the focus. Fluent: every operation that changes the
// response returns it.
#include "data/DataSet.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <exception>
#include <memory>

class QObject;

namespace orvo {

enum class TResponseType { Success, Error, Warning, Info };

// A REST answer as the HTTP client received it.
struct RestReply {
    int statusCode = 0;
    QString statusText;
    QString contentType; // e.g. "application/json; charset=utf-8"
    QByteArray body;

    // The content type without its parameters, lower case.
    QString mediaType() const;
    // The "charset" parameter, lower case; empty when none.
    QString charset() const;
    // The body as text, decoded by its charset (UTF-8 when none is given).
    QString content() const;
};

// A text is blank when nothing but spaces and control characters remain.
bool isBlank(const QString& s);

class IResponse {
public:
    virtual ~IResponse() = default;

    virtual bool GetIniciouTransacao() const = 0;
    virtual QString GetComponenteFocus() const = 0;
    // A detached field holding only the name of the first field given.
    virtual const Field* GetFieldFocus() const = 0;
    virtual bool Failed() const = 0;
    virtual bool Succeeded() const = 0;
    virtual QString GetMensagem() const = 0;
    virtual TResponseType GetTipo() const = 0;

    virtual IResponse& ErrorIf(bool ACondition, const QString& AMessage) = 0;
    virtual IResponse& ErrorIfNot(bool ACondition, const QString& AMessage) = 0;
    virtual IResponse& ErrorIfAssigned(const void* AObject, const QString& AMessage) = 0;
    virtual IResponse& ErrorIfNotAssigned(const void* AObject, const QString& AMessage) = 0;
    virtual IResponse& ErrorIfEmpty(const QString& AValue, const QString& AMessage) = 0;
    virtual IResponse& ErrorIfNotEmpty(const QString& AValue, const QString& AMessage) = 0;

    // Smart pointers count as object references too.
    template <class T>
    IResponse& ErrorIfAssigned(const std::shared_ptr<T>& AObject, const QString& AMessage)
    {
        return ErrorIfAssigned(static_cast<const void*>(AObject.get()), AMessage);
    }
    template <class T>
    IResponse& ErrorIfNotAssigned(const std::shared_ptr<T>& AObject, const QString& AMessage)
    {
        return ErrorIfNotAssigned(static_cast<const void*>(AObject.get()), AMessage);
    }

    // With a component name or a component (its objectName): the kind is
    // set even for a blank message. With a field: a blank message changes
    // nothing. The format takes the Format rules (%s, %d, %.2f, %n, ...)
    // with pt_BR numbers.
    virtual IResponse& AddError(const QString& AMessage, const QString& AComponentName) = 0;
    virtual IResponse& AddError(const QString& AMessage, const QObject* AComponent) = 0;
    virtual IResponse& AddError(const QString& AMessage, const Field* AField) = 0;
    virtual IResponse& AddError(const QString& AFormat, const QVariantList& AArgs, const Field* AField) = 0;
    virtual IResponse& AsError() = 0;
    virtual IResponse& AddWarning(const QString& AMessage, const QString& AComponentName) = 0;
    virtual IResponse& AddWarning(const QString& AMessage, const QObject* AComponent) = 0;
    virtual IResponse& AddWarning(const QString& AMessage, const Field* AField) = 0;
    virtual IResponse& AddWarning(const QString& AFormat, const QVariantList& AArgs, const Field* AField) = 0;
    virtual IResponse& AsWarning() = 0;
    virtual IResponse& AddInfo(const QString& AMessage, const QString& AComponentName) = 0;
    virtual IResponse& AddInfo(const QString& AMessage, const QObject* AComponent) = 0;
    virtual IResponse& AddInfo(const QString& AMessage, const Field* AField) = 0;
    virtual IResponse& AddInfo(const QString& AFormat, const QVariantList& AArgs, const Field* AField) = 0;
    virtual IResponse& AsInfo() = 0;

    virtual bool GetShowMessageOnSucess() const = 0;
    // A REST answer other than 200, 201, 202 and 204 adds its messages:
    // from the error dataset when one is open (drained last to first), else
    // from a JSON body's "error", "warning" and "info" members. Malformed
    // JSON, or JSON nested past net::kMaxJsonDepth, raises net::JsonError;
    // a "field" value naming a column the dataset lacks raises DataSetError.
    virtual IResponse& FromRESTResponse(const RestReply& AResponse, DataSet* ADataSet = nullptr) = 0;
    virtual void SetShowMessageOnSucess(bool AValue) = 0;
    // Appends a line (CR LF between lines).
    virtual void SetMensagem(const QString& AValue) = 0;
    // Keeps the first field given.
    virtual void SetFieldFocus(const Field* AField) = 0;
    // Keeps the first non-blank name.
    virtual void SetComponenteFocus(const QString& AValue) = 0;
    virtual void SetIniciouTransacao(bool AValue) = 0;
};

using ResponsePtr = std::shared_ptr<IResponse>;

class TResponse final : public IResponse {
public:
    TResponse();
    ~TResponse() override;
    TResponse(const TResponse&) = delete;
    TResponse& operator=(const TResponse&) = delete;

    static ResponsePtr New();

    using IResponse::ErrorIfAssigned;
    using IResponse::ErrorIfNotAssigned;

    bool GetIniciouTransacao() const override { return FIniciouTransacao; }
    QString GetComponenteFocus() const override { return FComponenteFocus; }
    const Field* GetFieldFocus() const override { return FFieldFocus.get(); }
    bool Failed() const override { return FTipo != TResponseType::Success; }
    bool Succeeded() const override { return FTipo == TResponseType::Success; }
    QString GetMensagem() const override { return FMensagem; }
    TResponseType GetTipo() const override { return FTipo; }

    IResponse& ErrorIf(bool ACondition, const QString& AMessage) override;
    IResponse& ErrorIfNot(bool ACondition, const QString& AMessage) override;
    IResponse& ErrorIfAssigned(const void* AObject, const QString& AMessage) override;
    IResponse& ErrorIfNotAssigned(const void* AObject, const QString& AMessage) override;
    IResponse& ErrorIfEmpty(const QString& AValue, const QString& AMessage) override;
    IResponse& ErrorIfNotEmpty(const QString& AValue, const QString& AMessage) override;

    IResponse& AddError(const QString& AMessage, const QString& AComponentName) override;
    IResponse& AddError(const QString& AMessage, const QObject* AComponent) override;
    IResponse& AddError(const QString& AMessage, const Field* AField) override;
    IResponse& AddError(const QString& AFormat, const QVariantList& AArgs, const Field* AField) override;
    IResponse& AsError() override;
    IResponse& AddWarning(const QString& AMessage, const QString& AComponentName) override;
    IResponse& AddWarning(const QString& AMessage, const QObject* AComponent) override;
    IResponse& AddWarning(const QString& AMessage, const Field* AField) override;
    IResponse& AddWarning(const QString& AFormat, const QVariantList& AArgs, const Field* AField) override;
    IResponse& AsWarning() override;
    IResponse& AddInfo(const QString& AMessage, const QString& AComponentName) override;
    IResponse& AddInfo(const QString& AMessage, const QObject* AComponent) override;
    IResponse& AddInfo(const QString& AMessage, const Field* AField) override;
    IResponse& AddInfo(const QString& AFormat, const QVariantList& AArgs, const Field* AField) override;
    IResponse& AsInfo() override;

    bool GetShowMessageOnSucess() const override { return FShowMessageOnSucess; }
    IResponse& FromRESTResponse(const RestReply& AResponse, DataSet* ADataSet = nullptr) override;
    void SetShowMessageOnSucess(bool AValue) override { FShowMessageOnSucess = AValue; }
    void SetMensagem(const QString& AValue) override;
    void SetFieldFocus(const Field* AField) override;
    void SetComponenteFocus(const QString& AValue) override;
    void SetIniciouTransacao(bool AValue) override { FIniciouTransacao = AValue; }

private:
    IResponse& addWithName(TResponseType kind, const QString& message, const QString& componentName);
    IResponse& addWithField(TResponseType kind, const QString& message, const Field* field);
    void drainErrorDataSet(DataSet& ds, bool onlyDelete);
    void addFromRecord(DataSet& ds, TResponseType kind, const QString& column);
    void addFromJson(const QByteArray& utf8);

    bool FIniciouTransacao = false;
    QString FComponenteFocus;
    std::unique_ptr<Field> FFieldFocus;
    QString FMensagem;
    TResponseType FTipo = TResponseType::Success;
    bool FShowMessageOnSucess = true;
};

// Runs fn(response) on a new response; an exception it raises becomes the
// response's error, so that a call reports, never throws.
template <class Fn>
ResponsePtr comResposta(Fn fn)
{
    ResponsePtr r = TResponse::New();
    try {
        fn(r);
    } catch (const std::exception& e) {
        r->AddError(QString::fromUtf8(e.what()), QString());
    }
    return r;
}

// The Format rules: %[index:][-][width][.precision]type with the types
// d, u, x, e, f, g, n, s and %% ; numbers in the default locale. A missing
// or unsuitable argument raises std::invalid_argument.
QString formatText(const QString& format, const QVariantList& args);

} // namespace orvo
