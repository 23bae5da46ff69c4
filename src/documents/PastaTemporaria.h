#pragma once
// Files the program writes for the document service (downloads, compressed
// PDFs, files to open) go into one private folder of the process, readable
// only by its user and removed at exit. Names that come from the service
// are checked before they become a path.
#include <QString>

namespace orvo {

// The process's private temporary folder, with a final separator; created
// (mode 700) on first use. Throws QuillboxError when it cannot be created.
QString PastaTemporariaPrivada();

// Whether the file lies inside the private temporary folder: a copy the
// program made, which it may delete.
bool EhCopiaDoPrograma(const QString& caminho);

// The full path of `nome` inside `pasta`. A blank name, "." or "..", a
// name holding a path separator or a path that would leave the folder is
// refused (QuillboxError).
QString CaminhoSeguroEm(const QString& pasta, const QString& nome);

// The plain file name a name given by a service comes down to: what
// follows its last "/" or "\", without control characters, trimmed.
// Nothing usable left ("", ".", ".."): QuillboxError.
QString NomeSimplesDeArquivo(const QString& nome);

// Creates a new empty file for `nome` (reduced to its plain name) inside
// `pasta` and returns its path. A file of that name already there is never
// touched: the new one is "nome (2).ext", "nome (3).ext" and so on.
// QuillboxError when it cannot be created.
QString ReservaArquivoEm(const QString& pasta, const QString& nome);

} // namespace orvo
