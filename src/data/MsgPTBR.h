#pragma once
// The platform's own texts in Portuguese: captions and buttons of the
// standard dialogs, key names in shortcuts, the texts of the file and print
// dialogs and the platform's error messages.
//
// The table holds the 323 texts the program speaks in Portuguese, each with
// the English text it stands for. A translator of ours gives Qt's
// counterparts of those texts (the standard buttons, the key and modifier
// names, the font styles) and sits above Qt's own Portuguese translation
// (qtbase_pt_BR), which serves the rest of Qt's dialogs; it also gives the
// few texts of Qt's file dialog that Qt's translation lacks. Entries that
// have no Qt counterpart stay in the table as data.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QTranslator>
#include <vector>

namespace orvo {

struct TextoPlataforma {
    int numero;            // 1 to 323, in table order
    const char* ingles;    // the text it stands for
    const char* portugues;
};

// The whole table, in order.
const std::vector<TextoPlataforma>& textosPlataforma();
// The Portuguese text of an entry; empty for a number outside the table.
QString textoPlataforma(int numero);

// A text Qt shows (its translation context and English text) that is an
// entry of the table.
struct ContraparteQt {
    const char* contexto;
    const char* texto;
    int numero;
};
const std::vector<ContraparteQt>& contrapartesQt();

class TTradutorPlataforma : public QTranslator {
public:
    explicit TTradutorPlataforma(QObject* parent = nullptr);

    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return false; }

private:
    QHash<QByteArray, QString> textos_;
};

// Installs Qt's Portuguese translation and, above it, ours on the
// application object (once), and has Qt's own message boxes say "Ok";
// call it before the first window. False when
// Qt's own translation was not found (ours is installed all the same).
bool instalaTextosPlataforma();
// Removes both again (tests).
void removeTextosPlataforma();

// The program's locale, Brazilian Portuguese, whatever the machine's: the
// default locale, and the one Qt's own dialogs take for the system's (the
// file dialog's sizes and dates). Call it before the first window.
void instalaLocalidadeBrasileira();
// The machine's locale back as the system's (tests).
void removeLocalidadeBrasileira();

} // namespace orvo
