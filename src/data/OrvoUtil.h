#pragma once
// Small shared routines: the program's version text and TOrvoUtil's class
// methods (GUIDs, file names, dates, digests, error texts).
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <stdexcept>

class QIODevice;

namespace orvo {

// A file that MD5 was asked to read could not be opened. The message is
// Portuguese and names the file.
class ErroAberturaArquivo : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The program's four version numbers (major.minor.release.build) as the
// build gives them; with a non-blank ATexto: ATexto + " (" + numbers + ")".
// Linux executables carry no version resource: the build's version stands in.
QString VersaoPrograma(const QString& ATexto = {});

class TOrvoUtil {
public:
    TOrvoUtil() = delete;

    // "[Unit] Metodo: Erro", leaving out whatever is blank.
    static QString FormatarUnitMetodoErro(const QString& AUnitName, const QString& AMetodo,
                                          const QString& AErro);
    // "00120" -> "120"; zeros only -> "".
    static QString RemoverZerosEsquerda(const QString& ANumeroStr);
    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case; no braces when asked.
    static QString GerarGUID(bool ARemoverChaves = false);
    // Blanks, control breaks and the characters " * + / : < > ? \ | become "_";
    // then trimmed.
    static QString NormalizarNomeArquivo(const QString& ANomeArquivo);
    // Empty above 32; else "Código do erro (N): <meaning>".
    static QString AnalisarCodigoRetornoShellExecute(quint32 ACodigoRetorno);
    // The date in ADataStr laid out as AFormato (letters D, M and Y; "DDMMYY",
    // "DD/MM/YYYY"...) at midnight, local time. Two-digit years: 00-50 are
    // 2000s, 51-99 are 1900s. Any failure (lengths differ, a letter missing
    // from the format, non-digits, no such date) gives a null QDateTime,
    // which stands for the zero date. Never throws.
    static QDateTime StrToDateTimeFmt(const QString& ADataStr, const QString& AFormato);
    // The bytes as text of the program's 8-bit code page (cp1252).
    static QString MemoryStreamToString(const QByteArray& MS);
    // MD5 (RFC 1321) as 32 upper-case hex digits.
    // Of a file, opened read-only; throws ErroAberturaArquivo when it cannot be opened.
    static QString MD5(const QString& nomeArquivo);
    // Of a device's whole content (a seekable device is read from its start).
    static QString MD5(QIODevice& stream);
    static QString MD5(const QByteArray& dados);
};

} // namespace orvo
