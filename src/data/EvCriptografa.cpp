/*
 * Scrambles text reversibly with a key, in two forms that share no format. The plain form reverses
 * the text and XORs each character with a mask made from the key and the position, kept either as
 * characters or as hexadecimal pairs; the salted form starts from a random number and chains each
 * code to the one before. An object holds one value as text, characters and digits, and each
 * setter derives the other two from the one given. Two static functions convert the character form
 * to and from what a WIN1252 column holds.
 */
#include "data/EvCriptografa.h"

#include "data/Configuracao.h"
#include "db/cp1252.h"

#include <QRandomGenerator>
#include <algorithm>

namespace orvo {
namespace {

const QString kDigitosHex = QStringLiteral("0123456789ABCDEF");

QString InverteTexto(const QString& S)
{
    QString R = S;
    std::reverse(R.begin(), R.end());
    return R;
}

// Two upper-case digits of the character's low eight bits.
QString ByteParaHex(char16_t ch)
{
    const int b = ch & 0xFF;
    return QString(kDigitosHex.at(b >> 4)) + kDigitosHex.at(b & 0x0F);
}

// Index in "0123456789ABCDEF" after upper-casing; -1 for any other character.
int valorDigito(QChar ch)
{
    const char16_t u = ch.unicode();
    const QChar maiusculo = (u >= 'a' && u <= 'z') ? QChar(char16_t(u - 'a' + 'A')) : ch;
    return int(kDigitosHex.indexOf(maiusculo));
}

// (16 x first + second) mod 256, with the remainder's sign of the dividend
// (so a non-digit gives a negative code, which wraps as a 16-bit unit).
char16_t HexParaByte(QChar alto, QChar baixo)
{
    // Two non-digits give 16 x -1 - 1 = -17, which becomes the code 0xFFEF; no exception is
    // raised, unlike in valorPar.
    return char16_t((16 * valorDigito(alto) + valorDigito(baixo)) % 256);
}

// "%1.2x": at least two upper-case digits.
QString hexMinimoDois(int valor)
{
    return QString::number(valor, 16).toUpper().rightJustified(2, QLatin1Char('0'));
}

// The value of one or two hexadecimal digits, as the platform's StrToInt of
// "$" + digits reads it.
int valorPar(const QString& par)
{
    bool ok = !par.isEmpty();
    int valor = 0;
    for (QChar ch : par) {
        const int d = valorDigito(ch);
        ok = ok && d >= 0;
        valor = valor * 16 + d;
    }
    // An empty pair or a non-digit ends here: the loop runs on after a bad digit, but ok stays
    // false, so the value computed from -1 is never returned.
    if (!ok)
        throw ErroConversao(("'$" + par + "' não é um valor inteiro válido").toStdString());
    return valor;
}

} // namespace

ChaveCriptografiaAusente::ChaveCriptografiaAusente()
    : std::runtime_error("A chave de criptografia não está configurada (chave_criptografia nas "
                         "configurações do programa).")
{
}

QString chaveCriptografiaConfigurada()
{
    return configuracao().chaveCriptografia;
}

// The key is copied when the object is made; a later change of the setting reaches it only through
// setKey.
TEvCriptografa::TEvCriptografa() : key_(chaveCriptografiaConfigurada()) {}

TEvCriptografa::TEvCriptografa(const QString& chave) : key_(chave) {}

void TEvCriptografa::setKey(const QString& chave)
{
    if (chave == key_)
        return;
    key_ = chave;
    // The values must go with the old key: otherwise setText with the same text would return early
    // and keep forms made with that key.
    text_.clear();
    criptoBin_.clear();
    criptoHex_.clear();
}

void TEvCriptografa::setText(const QString& texto)
{
    if (texto == text_)
        return;
    text_ = texto;
    criptoBin_ = TextToCriptoBin(text_);
    criptoHex_ = TextToCriptoHex(text_);
}

void TEvCriptografa::setCriptoBin(const QString& criptoBin)
{
    if (criptoBin == criptoBin_)
        return;
    criptoBin_ = criptoBin;
    text_ = CriptoBinToText(criptoBin_);
    // The digits are rebuilt from the recovered text, not from the characters given; both paths
    // meet in TextToCriptoBin, so all three values follow the same key.
    criptoHex_ = TextToCriptoHex(text_);
}

void TEvCriptografa::setCriptoHex(const QString& criptoHex)
{
    if (criptoHex == criptoHex_)
        return;
    criptoHex_ = criptoHex;
    text_ = CriptoHexToText(criptoHex_);
    criptoBin_ = TextToCriptoBin(text_);
}

// Position p (from 1) takes the key character at (p mod k) + 1, so the key
// is used from its second character on, wrapping to the first.
QString TEvCriptografa::aplicaChave(const QString& R) const
{
    if (R.isEmpty())
        return R;
    if (key_.isEmpty())
        throw ChaveCriptografiaAusente();
    const qsizetype k = key_.size();
    QString out = R;
    for (qsizetype p = 1; p <= R.size(); ++p) {
        const char16_t c = key_.at(p % k).unicode();
        // The mask depends only on key and position, so a second pass restores the input. With the
        // key "AB", position 1 takes "B" (66): the mask is 66 + 1 = 67, and "a" (97) becomes 34.
        out[p - 1] = QChar(char16_t(R.at(p - 1).unicode() ^ ((c + p) & 0xFF)));
    }
    return out;
}

QString TEvCriptografa::TextToCriptoBin(const QString& S) const
{
    return aplicaChave(InverteTexto(S));
}

QString TEvCriptografa::CriptoBinToText(const QString& B) const
{
    // The steps of TextToCriptoBin in the opposite order: the mask goes by position in the
    // reversed text, so it must come off before the text is turned round.
    return InverteTexto(aplicaChave(B));
}

QString TEvCriptografa::TextToCriptoHex(const QString& S) const
{
    QString H;
    for (QChar ch : TextToCriptoBin(S))
        H += ByteParaHex(ch.unicode());
    return H;
}

QString TEvCriptografa::CriptoHexToText(const QString& H) const
{
    QString B;
    // A last digit without a partner is ignored.
    for (qsizetype i = 0; i + 1 < H.size(); i += 2)
        B += QChar(HexParaByte(H.at(i), H.at(i + 1)));
    return CriptoBinToText(B);
}

QString TEvCriptografa::TextToCripto128(const QString& S) const
{
    // A blank text or key gives an empty result here, not ChaveCriptografiaAusente.
    if (S.trimmed().isEmpty() || key_.trimmed().isEmpty())
        return {};
    int a = int(QRandomGenerator::global()->bounded(256));
    QString out = hexMinimoDois(a);
    qsizetype i = 0;
    for (QChar c : S) {
        // The key starts at its first character here, unlike in aplicaChave. With salt 10, "a"
        // (97) and key character "B" (66): (10 + 97) mod 255 = 107, and 107 XOR 66 = 41, so the
        // output is "0A29".
        a = ((a + c.unicode()) % 255) ^ key_.at(i).unicode();
        out += hexMinimoDois(a);
        i = (i + 1) % key_.size();
    }
    return out;
}

QString TEvCriptografa::Cripto128ToText(const QString& H) const
{
    if (H.trimmed().isEmpty() || key_.trimmed().isEmpty())
        return {};
    int a = valorPar(H.left(2));
    QString out;
    qsizetype i = 0;
    qsizetype p = 2; // start of the next pair, from 0
    do {
        // The first pair is read before any length check, so a salt with nothing after it raises
        // ErroConversao.
        const int c = valorPar(H.mid(p, 2));
        const int e = c ^ key_.at(i).unicode();
        // Undoes the sum modulo 255. From "0A29": 41 XOR 66 = 107, and 107 - 10 = 97. Where the
        // sum wrapped, as with 200 + 97 = 297, giving 42, the second branch adds the 255 back: 42
        // - 200 + 255 = 97.
        out += QChar(char16_t(a < e ? e - a : e - a + 255));
        a = c;
        i = (i + 1) % key_.size();
        p += 2;
    } while (p + 1 < H.size());
    return out;
}

std::optional<QString> TEvCriptografa::formaArmazenada(const QString& criptoBin)
{
    QString out;
    out.reserve(criptoBin.size());
    for (QChar ch : criptoBin) {
        if (ch.unicode() > 0xFF)
            return std::nullopt;
        const char32_t u = cp1252::toUnicode(static_cast<unsigned char>(ch.unicode()));
        out += QChar(char16_t(u));
    }
    return out;
}

QString TEvCriptografa::formaLida(const QString& valorDoBanco)
{
    QString out;
    out.reserve(valorDoBanco.size());
    for (QChar ch : valorDoBanco) {
        const int b = cp1252::fromUnicode(ch.unicode());
        // A character without a WIN1252 byte is kept as it is, so reading does not fail on it.
        out += b >= 0 ? QChar(char16_t(b)) : ch;
    }
    return out;
}

} // namespace orvo
