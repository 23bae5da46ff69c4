/*
 * Checks the text, date, encoding, digest and identifier helpers of the utility header, mostly
 * through tables that pair an input with its exact expected output. The tests share no state and
 * depend on no order among themselves. Each table loop streams its input into the failure message,
 * so a broken row can be told from its neighbours. Only the digest test touches the disk, inside a
 * temporary folder that is removed when the test ends.
 */
#include "data/OrvoUtil.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace orvo;

TEST(VersaoPrograma, TheBuildsFourNumbersWithAndWithoutAText)
{
    // The bare version is read once and reused below, so the expectations hold for whatever
    // numbers the build carries.
    const QString numeros = VersaoPrograma(QString());
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+\\.\\d+\\.\\d+$").match(numeros).hasMatch()) << qPrintable(numeros);
    // A text of blanks only counts as no text, so neither the blanks nor the parentheses appear.
    EXPECT_EQ(VersaoPrograma("   "), numeros);
    EXPECT_EQ(VersaoPrograma("Quorvane"), "Quorvane (" + numeros + ")");
    EXPECT_EQ(VersaoPrograma(" Quorvane "), " Quorvane  (" + numeros + ")"); // kept untrimmed
}

TEST(TOrvoUtil, FormatarUnitMetodoErro)
{
    struct Caso { const char* unit; const char* metodo; const char* erro; const char* esperado; };
    // A part that is empty or blank takes its punctuation with it: without a unit the brackets go,
    // and without a method the colon goes, so U1 with only an error gives "[U1] falhou".
    const Caso casos[] = {
        {"U1", "Gravar", "", "[U1] Gravar"},
        {"U1", "Gravar", "falhou", "[U1] Gravar: falhou"},
        {"", "Gravar", "falhou", "Gravar: falhou"},
        {"U1", "", "falhou", "[U1] falhou"},
        {"  ", " ", "falhou", "falhou"},
        {"", "", "", ""},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(TOrvoUtil::FormatarUnitMetodoErro(c.unit, c.metodo, c.erro), QString::fromUtf8(c.esperado))
            << c.unit << "|" << c.metodo << "|" << c.erro;
}

TEST(TOrvoUtil, RemoverZerosEsquerda)
{
    // Removal stops at the first character that is not a zero, so "0 1" keeps its blank. A text
    // made only of zeros ends up empty instead of keeping one digit.
    const std::pair<const char*, const char*> casos[] = {
        {"00120", "120"}, {"120", "120"}, {"000", ""}, {"", ""}, {"0 1", " 1"}, {"1000", "1000"}};
    for (const auto& [entrada, esperado] : casos)
        EXPECT_EQ(TOrvoUtil::RemoverZerosEsquerda(entrada), esperado) << entrada;
}

TEST(TOrvoUtil, GerarGUIDInBothForms)
{
    // The argument asks for the braces to be left out: false keeps them, true drops them. Both
    // forms use upper-case hexadecimal, which the patterns enforce.
    const QString comChaves = TOrvoUtil::GerarGUID(false);
    const QString semChaves = TOrvoUtil::GerarGUID(true);
    EXPECT_TRUE(QRegularExpression("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$")
                    .match(comChaves).hasMatch()) << qPrintable(comChaves);
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                    .match(semChaves).hasMatch()) << qPrintable(semChaves);
    EXPECT_NE(TOrvoUtil::GerarGUID(true), TOrvoUtil::GerarGUID(true));
}

TEST(TOrvoUtil, NormalizarNomeArquivo)
{
    // Each refused character becomes one underscore, so the length is kept. Tab, line feed and
    // carriage return are replaced like a blank rather than trimmed, while the hyphen, the dot and
    // accented letters stay.
    const std::pair<const char*, const char*> casos[] = {
        {"a/b:c<d>e?f\\g|h", "a_b_c_d_e_f_g_h"},
        {"a\"b*c+d", "a_b_c_d"},
        {"a b\tc\nd\re", "a_b_c_d_e"},
        {" nome.pdf ", "_nome.pdf_"},          // blanks become "_" before the trim
        {"contrato-1.pdf", "contrato-1.pdf"},
        {"\x01nome\x02", "nome"},              // other control characters are trimmed
        {"ação.pdf", "ação.pdf"},
    };
    for (const auto& [entrada, esperado] : casos)
        EXPECT_EQ(TOrvoUtil::NormalizarNomeArquivo(QString::fromUtf8(entrada)), QString::fromUtf8(esperado)) << entrada;
}

TEST(TOrvoUtil, AnalisarCodigoRetornoShellExecute)
{
    // The rows on both sides of the limit matter: 32 still yields an error text, while 33 yields
    // the empty string that means success. Codes without a text of their own, such as 1 and 4,
    // still report their number.
    const std::pair<quint32, const char*> casos[] = {
        {33, ""},
        {42, ""},
        {0, "Código do erro (0): Sistema operacional com falta de memória ou recursos"},
        {2, "Código do erro (2): Arquivo especificado não foi encontrado"},
        {15, "Código do erro (15): Tentativa de carregar um programa \"real-mode\""},
        {29, "Código do erro (29): The DDE transaction failed"},
        {32, "Código do erro (32): Windows 95: DLL especificada não encontrada"},
        {1, "Código do erro (1): não documentado"},
        {4, "Código do erro (4): não documentado"},
    };
    for (const auto& [codigo, esperado] : casos)
        EXPECT_EQ(TOrvoUtil::AnalisarCodigoRetornoShellExecute(codigo), QString::fromUtf8(esperado)) << codigo;
}

TEST(TOrvoUtil, StrToDateTimeFmt)
{
    struct Caso { const char* texto; const char* formato; QDate esperada; };
    // Two-digit years turn between 50 and 51: "010150" is 2050 and "010151" is 1951. The format
    // letters are accepted in either case and set where each part is read. An invalid QDate marks
    // input that must be refused.
    const Caso casos[] = {
        {"311224", "DDMMYY", QDate(2024, 12, 31)},
        {"311299", "DDMMYY", QDate(1999, 12, 31)},
        {"010150", "ddmmyy", QDate(2050, 1, 1)},
        {"010151", "DDMMYY", QDate(1951, 1, 1)},
        {"31/12/2024", "DD/MM/YYYY", QDate(2024, 12, 31)},
        {"2024-12-31", "YYYY-MM-DD", QDate(2024, 12, 31)},
        {"12312024", "MMDDYYYY", QDate(2024, 12, 31)},
        {"3112202", "DDMMYYYY", QDate()},      // length differs
        {"31022024", "DDMMYYYY", QDate()},     // no such date
        {"3a122024", "DDMMYYYY", QDate()},     // not a number
        {"31122024", "XXMMYYYY", QDate()},     // no day position
        {"", "", QDate()},
    };
    for (const Caso& c : casos) {
        const QDateTime r = TOrvoUtil::StrToDateTimeFmt(c.texto, c.formato);
        // Refusal has to give a null QDateTime, not merely an invalid one, so this is checked
        // before any date is compared.
        if (!c.esperada.isValid()) {
            EXPECT_TRUE(r.isNull()) << c.texto << " " << c.formato;
            continue;
        }
        EXPECT_EQ(r.date(), c.esperada) << c.texto << " " << c.formato;
        EXPECT_EQ(r.time(), QTime(0, 0)) << c.texto;
    }
}

TEST(TOrvoUtil, MemoryStreamToStringDecodesCp1252)
{
    // The length counts raw bytes, one for each character. Byte 0x80 decodes to the euro sign, and
    // 0x81, which has no printable character in the code page, comes through as U+0081.
    const QByteArray bytes("A\xE7\xE3o \x80 \x81", 8);
    EXPECT_EQ(TOrvoUtil::MemoryStreamToString(bytes), QString::fromUtf8("Ação € \u0081"));
    EXPECT_EQ(TOrvoUtil::MemoryStreamToString(QByteArray()), QString());
}

TEST(TOrvoUtil, MD5OfBytesDeviceAndFile)
{
    // RFC 1321 test suite values.
    EXPECT_EQ(TOrvoUtil::MD5(QByteArray()), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(TOrvoUtil::MD5(QByteArray("abc")), "900150983CD24FB0D6963F7D28E17F72");

    QByteArray dados("message digest");
    QBuffer buffer(&dados);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    buffer.seek(5); // the whole content counts, wherever the device stands
    EXPECT_EQ(TOrvoUtil::MD5(static_cast<QIODevice&>(buffer)), "F96B697D7CB7938D525A2F31AAF161D0");

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The path is a QString, which selects the overload that reads a file; a QByteArray would have
    // its own bytes hashed.
    const QString caminho = dir.filePath("a.txt");
    QFile f(caminho);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("abcdefghijklmnopqrstuvwxyz");
    // Closing flushes the buffered write; hashing by path before that could read an empty file.
    f.close();
    EXPECT_EQ(TOrvoUtil::MD5(caminho), "C3FCD3D76192E4007DFB496CCA67E13B");

    // A missing file must throw, since the digest of no bytes is itself a valid result and would
    // hide the failure.
    EXPECT_THROW(TOrvoUtil::MD5(dir.filePath("nao-existe.txt")), ErroAberturaArquivo);
}
