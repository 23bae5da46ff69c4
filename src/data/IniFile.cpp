/*
 * Loads an INI file into a list of lines and answers reads from that list, not from the disk. The
 * constructor checks the encoding, decodes the bytes and hands them to parse, which tags each line
 * with its section and, where it has one, its key and value. Lookups go through findKey.
 * writeString changes or adds a line in the same list and then writes the whole list back, so
 * comments, blank lines and odd lines survive a rewrite. Changes that others make to the file
 * after loading are not seen.
 */
#include "data/IniFile.h"

#include "db/cp1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringConverter>

namespace orvo {
namespace {

// True when the bytes only make sense as UTF-8: a BOM, or at least one
// multi-byte sequence and no invalid one. Real cp1252 text with accents is
// practically never valid UTF-8.
bool looksLikeUtf8(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return true;
    // Pure ASCII reads the same in both encodings, so it counts as not UTF-8 and a cp1252 file
    // without accents is accepted.
    bool multiByte = false;
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) {
            multiByte = true;
            break;
        }
    if (!multiByte)
        return false;
    // Stateless makes the decoder treat the array as a complete text. The decoded string is
    // dropped; only the error flag matters.
    auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)QString(decoder.decode(bytes));
    return !decoder.hasError();
}

QString fileNameOf(const QString& path)
{
    return QFileInfo(path).fileName();
}

} // namespace

IniFile::IniFile(const QString& path, Encoding encoding) : path_(path), encoding_(encoding)
{
    // A missing file leaves exists_ false and the list empty; a later writeString then creates the
    // file.
    QFile file(path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly))
        throw IniError(QStringLiteral("Não foi possível ler o arquivo de configuração %1 (%2): %3.")
                           .arg(fileNameOf(path), path, file.errorString())
                           .toStdString());
    const QByteArray bytes = file.readAll();
    exists_ = true;
    // The check comes before decoding because cp1252 would turn each byte of a UTF-8 sequence into
    // a character of its own: "ã" (C3 A3) would read as "Ã£".
    if (encoding_ == Encoding::Cp1252) {
        if (looksLikeUtf8(bytes))
            throw IniError(QStringLiteral("O arquivo de configuração %1 (%2) está gravado em UTF-8. "
                                          "Salve-o com a codificação Windows-1252 (ANSI), a mesma dos "
                                          "demais módulos do sistema, e tente novamente.")
                               .arg(fileNameOf(path), path)
                               .toStdString());
        parse(QString::fromStdString(cp1252::toUtf8(bytes.toStdString())));
    } else {
        // A leading byte order mark is cut so that it cannot become part of the first line; a
        // rewrite stores the file without it.
        QByteArray content = bytes;
        if (content.startsWith("\xEF\xBB\xBF"))
            content.remove(0, 3);
        parse(QString::fromUtf8(content));
    }
}

void IniFile::parse(const QString& content)
{
    QString section;
    QStringList texts = content.split(QLatin1Char('\n'));
    // Splitting "a\nb\n" gives "a", "b" and an empty piece. That piece only shows that the last
    // line was terminated, so it is dropped; otherwise each rewrite would add a line. Empty
    // content ends up with no lines at all.
    const bool lastHasEnd = !texts.isEmpty() && texts.last().isEmpty();
    if (lastHasEnd)
        texts.removeLast();
    for (qsizetype n = 0; n < texts.size(); ++n) {
        QString text = texts[n];
        QByteArray end = "\n";
        if (text.endsWith(QLatin1Char('\r'))) {
            text.chop(1);
            end = "\r\n";
        }
        // An unterminated last line keeps an empty terminator, so rewriting does not add one by
        // itself.
        if (n == texts.size() - 1 && !lastHasEnd)
            end.clear();
        // The first line decides the terminator of lines added later; a file with no terminated
        // first line keeps the default CRLF.
        if (n == 0 && !end.isEmpty())
            lineEnd_ = end;
        Line line{text, section, {}, {}, end};
        const QString t = text.trimmed();
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
            // The new section applies from this line on. The header carries its own section too,
            // which lets writeString find a section that has no keys yet.
            section = t.mid(1, t.size() - 2).trimmed().toUpper();
            line.section = section;
        } else if (!t.isEmpty() && !t.startsWith(QLatin1Char(';'))) {
            const int eq = t.indexOf(QLatin1Char('='));
            // Only the first "=" separates, so "A=b=c" gives key "A" and value "b=c". A line that
            // starts with "=" has no key.
            if (eq > 0) {
                line.key = t.left(eq).trimmed().toUpper();
                line.value = t.mid(eq + 1).trimmed();
            }
            if (eq <= 0 || section.isEmpty()) {
                // The line is appended to the list only below, so its size plus one is this line's
                // number counted from 1.
                if (!t.startsWith(QLatin1Char('#')))
                    notUnderstood_.append(int(lines_.size()) + 1);
            }
        }
        lines_.append(line);
    }
}

// The first match wins when a key is repeated. Both names are trimmed and upper-cased here to
// match the form that parse stores.
int IniFile::findKey(const QString& section, const QString& key) const
{
    const QString s = section.trimmed().toUpper();
    const QString k = key.trimmed().toUpper();
    for (int i = 0; i < lines_.size(); ++i)
        if (lines_[i].section == s && lines_[i].key == k)
            return i;
    return -1;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const
{
    const int i = findKey(section, key);
    // The default stands in only for an absent key; a key with nothing after "=" gives an empty
    // text.
    return i < 0 ? def : lines_[i].value;
}

bool IniFile::hasKey(const QString& section, const QString& key) const
{
    return findKey(section, key) >= 0;
}

QStringList IniFile::sections() const
{
    QStringList out;
    // Names come out in upper case, in file order, and a section that appears twice is listed
    // once.
    for (const Line& l : lines_)
        if (!l.section.isEmpty() && !out.contains(l.section))
            out << l.section;
    return out;
}

QByteArray IniFile::encode(const QString& text) const
{
    if (encoding_ == Encoding::Utf8)
        return text.toUtf8();
    try {
        return QByteArray::fromStdString(cp1252::fromUtf8(text.toStdString()));
    } catch (const cp1252::EncodeError& e) {
        throw IniError(e.what());
    }
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    const QString s = section.trimmed().toUpper();
    const QString k = key.trimmed().toUpper();
    const QString text = key.trimmed() + QLatin1Char('=') + value;
    int i = findKey(section, key);
    if (i >= 0) {
        // The whole line is rebuilt with the caller's spelling of the key, while its terminator
        // stays. Memory holds the trimmed value, the same as a reload would give.
        lines_[i].text = text;
        lines_[i].value = value.trimmed();
    } else {
        // After the section's last non-blank line, so that the blank line
        // closing a section stays below it.
        int insertAt = -1;
        // With the lines "[A]", "X=1", "" and "[B]", a new key of A gets index 2, above the blank
        // line. If a section appears twice, the key goes into its last occurrence.
        for (int j = 0; j < lines_.size(); ++j)
            if (lines_[j].section == s && !lines_[j].text.trimmed().isEmpty())
                insertAt = j + 1;
        // A last line without its terminator gets one when a line follows it.
        const auto terminate = [this](qsizetype j) {
            if (j >= 0 && lines_[j].end.isEmpty())
                lines_[j].end = lineEnd_;
        };
        // No line of the section was found, so its header goes at the end of the file and the key
        // right after it.
        if (insertAt < 0) {
            terminate(lines_.size() - 1);
            lines_.append(Line{QLatin1Char('[') + section.trimmed() + QLatin1Char(']'), s, {}, {}, lineEnd_});
            insertAt = lines_.size();
        }
        // Without a terminator on the line above, the new key would run on in the same line.
        terminate(insertAt - 1);
        lines_.insert(insertAt, Line{text, s, k, value.trimmed(), lineEnd_});
    }

    // Everything is encoded before the file is opened, so a character that cp1252 lacks raises
    // while the file on disk is still untouched.
    QByteArray out;
    for (const Line& l : lines_)
        out += encode(l.text) + l.end;

    // The mode is read before commit replaces the file, and put back afterwards.
    const QFile::Permissions mode = exists_ ? QFile::permissions(path_) : QFile::Permissions();
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit())
        throw IniError(QStringLiteral("Não foi possível gravar o arquivo de configuração %1 (%2): %3.")
                           .arg(fileNameOf(path_), path_, file.errorString())
                           .toStdString());
    if (exists_)
        QFile::setPermissions(path_, mode);
    exists_ = true;
}

QString IniFile::locate(const QString& folder, const QString& fileName)
{
    // The exact name is tried first, so it wins over a variant that differs only in case. With no
    // match the exact path is returned, usable for creating the file.
    const QDir dir(folder);
    const QString exact = dir.filePath(fileName);
    if (QFileInfo::exists(exact))
        return exact;
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden);
    for (const QString& e : entries)
        if (e.compare(fileName, Qt::CaseInsensitive) == 0)
            return dir.filePath(e);
    return exact;
}

} // namespace orvo
