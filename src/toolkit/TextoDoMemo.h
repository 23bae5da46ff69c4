#pragma once
// A memo's text as the field it shows stores it. A memo (QPlainTextEdit,
// QTextEdit) keeps its text in a document of blocks, one per line: CR LF,
// CR and LF all come back from it as one line break, and its toPlainText()
// also turns every no-break space into a plain one.
#include <QString>

class QTextDocument;

namespace orvo {

// The text a memo's document holds, as it goes back to where the memo was
// filled from (the original): no-break spaces kept; the original itself
// when the characters are the same; otherwise what comes before and after
// the operator's change keeps its own line ends, and a line break within
// the change takes the original's first line end ("\n" when it had none).
QString textoComoGuardado(const QTextDocument& memo, const QString& original);

} // namespace orvo
