#pragma once
// A memo's text as the field it shows stores it. A memo (QPlainTextEdit,
// QTextEdit) keeps its text in a document of blocks, one per line: CR LF,
// CR and LF all come back from it as one line break, and its toPlainText()
// also turns every no-break space into a plain one.
#include <QString>

class QTextDocument;

namespace orvo {

// The document's characters as they are (no-break spaces kept), each line
// break "\n".
QString textoDoDocumento(const QTextDocument& documento);

// What the memo shows (line breaks "\n") with the line ends of the text it
// was filled from: that text itself when the characters are the same;
// otherwise what comes before and after the operator's change keeps its own
// line ends, and a line break within the change takes the first line end of
// that text ("\n" when it had none).
QString comQuebrasDoOriginal(const QString& doMemo, const QString& original);

} // namespace orvo
