// The suite's text scrambler: known values, round trips and the stored form.
#include "data/Configuracao.h"
#include "data/EvCriptografa.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace orvo;

namespace {

QString u(const char16_t* s) { return QString::fromUtf16(s); }

// Values worked out by hand from the suite's rule: reverse the text, then
// position p takes key character (p mod k) + 1 and XORs (code + p) AND 255
// into the low eight bits.
struct Caso {
    const char* nome;
    QString chave, texto, criptoBin, criptoHex;
    bool hexVolta; // the hexadecimal form gives the text back
};

std::vector<Caso> casos()
{
    return {
        {"ChaveDeUmCaractere", "K", "1234", "x~|~", "787E7C7E", true},
        {"ChaveDeQuatro", "Ab3x", "MASTER", u(u"1p/\u0016&t"), "31702F162674", true},
        {"ChaveUsadaDoSegundoCaractere", "XY", "ab", "8;", "383B", true},
        {"AcimaDe255MantemByteAlto", "Ab3x", u(u"a\u20ac\u00e7\u00e3o\u2014"),
         u(u"\u2077Z\u0098\u00a2\u20cbX"), "775A98A2CB58", false},
        {"BytesIndefinidosNoTexto", "Ab3x", u(u"\u0081\u008d\u008f\u0090\u009d"),
         u(u"\u00fe\u00a5\u00f4\u00c8\u00e6"), "FEA5F4C8E6", true},
        {"BytesIndefinidosNoResultado", "Ab3x", u(u"\u00b9\u00fa\u00d5\u00f4\u00b8\u00e2"),
         u(u"\u0081\u008d\u008f\u0090\u009d\u0080"), "818D8F909D80", true},
        {"LatinoAlto", "Qz", u(u"senha\u00ff"), u(u"\u00842\u0015;\u001a$"), "8432153B1A24", true},
    };
}

} // namespace

TEST(Criptografa, FormasConhecidasEIdaEVolta)
{
    for (const Caso& c : casos()) {
        SCOPED_TRACE(c.nome);
        TEvCriptografa crip(c.chave);
        crip.setText(c.texto);
        EXPECT_EQ(crip.CriptoBin(), c.criptoBin);
        EXPECT_EQ(crip.CriptoHex(), c.criptoHex);
        EXPECT_EQ(crip.CriptoBinToText(c.criptoBin), c.texto);

        TEvCriptografa leitor(c.chave);
        leitor.setCriptoBin(c.criptoBin);
        EXPECT_EQ(leitor.Text(), c.texto);
        EXPECT_EQ(leitor.CriptoHex(), c.criptoHex);

        TEvCriptografa pelaHex(c.chave);
        pelaHex.setCriptoHex(c.criptoHex);
        EXPECT_EQ(pelaHex.Text() == c.texto, c.hexVolta) << qPrintable(pelaHex.Text());
    }
}

TEST(Criptografa, ValoresConcordamEChaveNovaLimpa)
{
    TEvCriptografa crip("Ab3x");
    crip.setText("");
    EXPECT_TRUE(crip.CriptoBin().isEmpty());
    EXPECT_TRUE(crip.CriptoHex().isEmpty());

    crip.setText("MASTER");
    crip.setKey("Ab3x");
    EXPECT_EQ(crip.Text(), "MASTER") << "the same key keeps the values";
    crip.setKey("K");
    EXPECT_TRUE(crip.Text().isEmpty());
    EXPECT_TRUE(crip.CriptoBin().isEmpty());
    EXPECT_TRUE(crip.CriptoHex().isEmpty());
}

TEST(Criptografa, HexadecimalForaDoPadrao)
{
    TEvCriptografa crip("K");
    // A final single digit is ignored; lower-case digits count.
    EXPECT_EQ(crip.CriptoHexToText("787e7c7e7"), "1234");
    // A non-digit counts as -1: (16 x -1 + 1) mod 256 = -15, a 16-bit unit
    // 0xFFF1, whose low eight bits are then unscrambled (0xF1 ^ 0x4C).
    EXPECT_EQ(crip.CriptoHexToText("G1"), QString(QChar(char16_t(0xFFBD))));
}

TEST(Criptografa, ChaveDasConfiguracoes)
{
    const Configuracao anterior = configuracao();
    Configuracao c = anterior;
    c.chaveCriptografia = "Ab3x";
    definirConfiguracao(c);
    EXPECT_EQ(TEvCriptografa().Key(), "Ab3x");

    c.chaveCriptografia.clear();
    definirConfiguracao(c);
    TEvCriptografa semChave;
    EXPECT_TRUE(semChave.TextToCriptoBin("").isEmpty());
    EXPECT_THROW(semChave.setText("MASTER"), ChaveCriptografiaAusente);
    EXPECT_TRUE(semChave.TextToCripto128("MASTER").isEmpty());
    definirConfiguracao(anterior);
}

TEST(Criptografa, FormaSalgada)
{
    TEvCriptografa crip("Ab3x");
    // Seed 0x3C: ((0x3C + 'O') mod 255) ^ 'A' = 0xCA, then ^ 'b', ^ '3'.
    EXPECT_EQ(crip.Cripto128ToText("3CCA5644"), "Oi!");
    EXPECT_EQ(TEvCriptografa("K").Cripto128ToText("C8518DB7619CB66E98"), "Quorvane");
    EXPECT_EQ(crip.Cripto128ToText("3cca5644"), "Oi!");

    const QString a = crip.TextToCripto128("Transparência");
    const QString b = crip.TextToCripto128("Transparência");
    EXPECT_EQ(a.size(), 2 + 2 * QString("Transparência").size());
    EXPECT_EQ(crip.Cripto128ToText(a), "Transparência");
    EXPECT_EQ(crip.Cripto128ToText(b), "Transparência");

    EXPECT_TRUE(crip.TextToCripto128("   ").isEmpty());
    EXPECT_TRUE(TEvCriptografa(" ").Cripto128ToText("3CCA").isEmpty());
    EXPECT_THROW(crip.Cripto128ToText("3C"), ErroConversao);
    EXPECT_THROW(crip.Cripto128ToText("3CZZ"), ErroConversao);
}

TEST(Criptografa, FormaArmazenadaGuardaCadaByte)
{
    // 0x80 is the euro sign in cp1252; the five undefined bytes stand for
    // themselves.
    const QString bin = u(u"\u0081\u008d\u008f\u0090\u009d\u0080A\u00ff");
    const auto guardado = TEvCriptografa::formaArmazenada(bin);
    ASSERT_TRUE(guardado.has_value());
    EXPECT_EQ(*guardado, u(u"\u0081\u008d\u008f\u0090\u009d\u20acA\u00ff"));
    EXPECT_EQ(TEvCriptografa::formaLida(*guardado), bin);
    EXPECT_FALSE(TEvCriptografa::formaArmazenada(u(u"\u2077Z")).has_value());
}
