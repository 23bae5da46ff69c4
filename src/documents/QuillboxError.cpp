/*
 * Stores the message as UTF-8, which text() decodes, beside the HTTP status.
 */
#include "documents/QuillboxError.h"

namespace orvo {

QuillboxError::QuillboxError(const QString& text, int statusCode)
    : std::runtime_error(text.toStdString()), statusCode_(statusCode)
{
}

} // namespace orvo
