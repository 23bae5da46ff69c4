#pragma once
// INI files as the suite writes them: sections and keys compare without
// regard to case, and a write changes only its own line (atomic replace,
// file mode kept). The suite's ORVO.INI is cp1252; our own settings file is
// UTF-8.
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace orvo {

// A settings file that cannot be used; the message is Portuguese and meant
// for the operator.
class IniError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class IniFile {
public:
    enum class Encoding { Cp1252, Utf8 };

    // Loads the file when it exists; a missing file reads as empty (as the
    // platform's INI reader does). Throws IniError when it exists but cannot
    // be read, or when a cp1252 file is in fact UTF-8.
    explicit IniFile(const QString& path, Encoding encoding = Encoding::Cp1252);

    const QString& path() const { return path_; }
    bool exists() const { return exists_; }

    QString readString(const QString& section, const QString& key, const QString& def = {}) const;
    bool hasKey(const QString& section, const QString& key) const;
    QStringList sections() const;
    // Numbers (from 1) of the lines that are neither blank, a comment (";"
    // or "#"), a section nor a key of a section.
    const QList<int>& linesNotUnderstood() const { return notUnderstood_; }

    // Writes one value: replaces that key's line, or adds it at the end of
    // its section (the section is added when missing). Throws IniError.
    void writeString(const QString& section, const QString& key, const QString& value);

    // Finds a file in a folder by name without regard to case; returns the
    // path of the existing file, or folder + name when there is none.
    static QString locate(const QString& folder, const QString& fileName);

private:
    struct Line {
        QString text;
        QString section; // the section this line belongs to (upper case)
        QString key;     // upper-case key, empty for other lines
        QString value;
        QByteArray end = "\r\n"; // the line's own terminator, kept on rewrite
    };
    void parse(const QString& content);
    QByteArray encode(const QString& text) const;
    int findKey(const QString& section, const QString& key) const;

    QString path_;
    Encoding encoding_;
    bool exists_ = false;
    QList<Line> lines_;
    QByteArray lineEnd_ = "\r\n"; // for new lines: the file's first terminator
    QList<int> notUnderstood_;
};

} // namespace orvo
