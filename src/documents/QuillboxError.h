#pragma once
// The document-flow client's exceptions. The text is what the user reads:
// the service's own error text or one of ours, never a token, a password or
// the fallback account.
#include <QString>
#include <stdexcept>

namespace orvo {

class QuillboxError : public std::runtime_error {
public:
    explicit QuillboxError(const QString& text, int statusCode = 0);
    QString text() const { return QString::fromUtf8(what()); }
    // The HTTP status of the answer that caused it; 0 when none did.
    int statusCode() const { return statusCode_; }
    // The service refused because the item exists or changed meanwhile.
    bool isConflict() const { return statusCode_ == 409; }

private:
    int statusCode_;
};

} // namespace orvo
