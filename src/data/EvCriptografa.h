#pragma once
// The suite's reversible text scrambler: user codes, passwords and
// module-permission strings are stored in its form. It only hides values from
// casual reading; it is not a cipher. The algorithm and the key are fixed by
// the values the suite has already stored.
#include "data/DataSet.h" // ErroConversao: a salted form that is not hexadecimal

#include <QString>
#include <optional>
#include <stdexcept>

namespace orvo {

// A scramble was asked for while the key setting is empty.
class ChaveCriptografiaAusente : public std::runtime_error {
public:
    ChaveCriptografiaAusente();
};

class TEvCriptografa {
public:
    TEvCriptografa(); // key: the configured scrambler key
    explicit TEvCriptografa(const QString& chave);

    // Setting one value recomputes the other two; a different key clears
    // all three.
    const QString& Key() const { return key_; }
    void setKey(const QString& chave);
    const QString& Text() const { return text_; }
    void setText(const QString& texto);
    const QString& CriptoBin() const { return criptoBin_; }
    void setCriptoBin(const QString& criptoBin);
    const QString& CriptoHex() const { return criptoHex_; }
    void setCriptoHex(const QString& criptoHex);

    // Characters are 16-bit code units; only their low eight bits change.
    // A non-empty text with an empty key throws ChaveCriptografiaAusente.
    QString TextToCriptoBin(const QString& S) const;
    QString CriptoBinToText(const QString& B) const;
    QString TextToCriptoHex(const QString& S) const;  // two digits per character (low eight bits)
    QString CriptoHexToText(const QString& H) const;  // never fails; a wrong input gives a wrong text
    QString TextToCripto128(const QString& S) const;  // salted: differs from call to call
    QString Cripto128ToText(const QString& H) const;  // throws ErroConversao

    // The database keeps a scrambled value as bytes (one per character) in a
    // WIN1252 column, while the connection hands texts over decoded. These
    // two turn a CriptoBin form into the text to bind so that the column
    // receives exactly those bytes (nullopt when a character has no byte,
    // i.e. is above 255), and a text read from such a column back into its
    // CriptoBin form.
    static std::optional<QString> formaArmazenada(const QString& criptoBin);
    static QString formaLida(const QString& valorDoBanco);

private:
    QString aplicaChave(const QString& R) const;

    QString key_;
    QString text_, criptoBin_, criptoHex_;
};

// The key the scrambler takes when none is given: the settings' value.
QString chaveCriptografiaConfigurada();

} // namespace orvo
