/*
 * Builds small texts and values for the rest of the program: version, error messages, file names,
 * GUIDs, dates and MD5 digests. No state passes from one call to the next; the static tables are
 * constant. One blank test decides which parts of a text are left out, and one digit reader
 * signals failure with -1, which the date parser turns into a null result. The file digest opens
 * its file and hands it to the device digest.
 */
#include "data/OrvoUtil.h"

#include "db/cp1252.h"

#include <QCryptographicHash>
#include <QFile>
#include <QIODevice>
#include <QStringList>
#include <QUuid>

#include <array>
#include <utility>

#ifndef QUORVANE_VERSION
// Used when the build defines no version, so the program then reports 0.0.0.0.
#define QUORVANE_VERSION "0.0.0.0"
#endif

namespace orvo {
namespace {

// Trim as the suite's texts are trimmed: every character up to the blank.
QString aparado(const QString& s)
{
    // Unlike QString::trimmed, this also strips control characters such as NUL and keeps a
    // no-break space (0xA0).
    qsizetype ini = 0, fim = s.size();
    while (ini < fim && s.at(ini).unicode() <= 0x20)
        ++ini;
    while (fim > ini && s.at(fim - 1).unicode() <= 0x20)
        --fim;
    return s.mid(ini, fim - ini);
}

bool emBranco(const QString& s) { return aparado(s).isEmpty(); }

QString quatroNumeros()
{
    QStringList partes = QString::fromLatin1(QUORVANE_VERSION).split(QLatin1Char('.'));
    QStringList numeros;
    for (int i = 0; i < 4; ++i)
        numeros << QString::number(i < partes.size() ? partes.at(i).toUInt() : 0u);
    return numeros.join(QLatin1Char('.'));
}

// Two or four decimal digits at a position; -1 when they are not there.
int digitos(const QString& texto, qsizetype pos, qsizetype quantos)
{
    // Checked before any at(), which must not be called outside the text.
    if (pos < 0 || pos + quantos > texto.size())
        return -1;
    int valor = 0;
    for (qsizetype i = pos; i < pos + quantos; ++i) {
        const QChar c = texto.at(i);
        // ASCII digits only; QChar::isDigit would also accept digits of other scripts, for which
        // the subtraction below gives wrong values.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        valor = valor * 10 + (c.unicode() - '0');
    }
    return valor;
}

QString hexMaiusculo(const QByteArray& digest) { return QString::fromLatin1(digest.toHex().toUpper()); }

} // namespace

QString VersaoPrograma(const QString& ATexto)
{
    const QString numeros = quatroNumeros();
    if (emBranco(ATexto))
        return numeros;
    // The blank test trims a copy, so ATexto appears here with its own spacing.
    return ATexto + QStringLiteral(" (") + numeros + QLatin1Char(')');
}

QString TOrvoUtil::FormatarUnitMetodoErro(const QString& AUnitName, const QString& AMetodo,
                                          const QString& AErro)
{
    QString r;
    if (!emBranco(AUnitName))
        r += QLatin1Char('[') + AUnitName + QStringLiteral("] ");
    // The colon needs both a method and an error: "M" with no error stays "M", and unit "U" with
    // only the error "e" gives "[U] e".
    if (!emBranco(AMetodo)) {
        r += AMetodo;
        if (!emBranco(AErro))
            r += QStringLiteral(": ");
    }
    if (!emBranco(AErro))
        r += AErro;
    return r;
}

QString TOrvoUtil::RemoverZerosEsquerda(const QString& ANumeroStr)
{
    qsizetype i = 0;
    while (i < ANumeroStr.size() && ANumeroStr.at(i) == QLatin1Char('0'))
        ++i;
    return ANumeroStr.mid(i);
}

QString TOrvoUtil::GerarGUID(bool ARemoverChaves)
{
    const QUuid id = QUuid::createUuid();
    // QUuid writes its hex digits in lower case, hence the conversion.
    return id.toString(ARemoverChaves ? QUuid::WithoutBraces : QUuid::WithBraces).toUpper();
}

QString TOrvoUtil::NormalizarNomeArquivo(const QString& ANomeArquivo)
{
    // Path separators are in the set, so pass a bare name: "a/b c" becomes "a_b_c".
    static const QString proibidos = QStringLiteral("\t\n\r \"*+/:<>?\\|");
    QString r = ANomeArquivo;
    for (QChar& c : r)
        if (proibidos.contains(c))
            c = QLatin1Char('_');
    // Spaces, tabs and line breaks at the ends are already "_" and stay; this strips the other
    // control characters.
    return aparado(r);
}

QString TOrvoUtil::AnalisarCodigoRetornoShellExecute(quint32 ACodigoRetorno)
{
    // ShellExecute reports success with a value above 32.
    if (ACodigoRetorno > 32)
        return {};
    static const std::array<std::pair<quint32, const char*>, 20> textos{{
        {0, "Sistema operacional com falta de memória ou recursos"},
        {2, "Arquivo especificado não foi encontrado"},
        {3, "Caminho do arquivo/diretório especificado não foi encontrado"},
        {5, "Windows 95: sistema operacional negou acesso ao arquivo especificado"},
        {8, "Windows 95: não há memória suficiente para completar operação"},
        {10, "Versão incorreta do sistema operacional Windows"},
        {11, "O arquivo .EXE é inválido (não-Win32 .EXE ou .EXE corrompido)"},
        {12, "Aplicação foi desenvolvida para um sistema operacional diferente"},
        {13, "Aplicação foi desenvolvida para MS-DOS 4.0"},
        {15, "Tentativa de carregar um programa \"real-mode\""},
        {16, "Tentativa de carregar uma segunda instância da aplicação com segmentos de dados \"non-readonly\""},
        {19, "Tentativa de carregar um arquivo de aplicativo compactado"},
        {20, "Falha em alguma DLL requerida"},
        {26, "Uma violação de compartilhamento ocorreu"},
        {27, "A associação do nome do arquivo está incompleta ou inválida"},
        {28, "The DDE transaction could not be completed because the request timed out"},
        {29, "The DDE transaction failed"},
        {30, "The DDE transaction could not be completed because other DDE transactions were being processed"},
        {31, "Nenhuma aplicação associada à extensão no nome do arquivo fornecido"},
        {32, "Windows 95: DLL especificada não encontrada"},
    }};
    // Stays for codes absent from the table, such as 1.
    QString texto = QStringLiteral("não documentado");
    for (const auto& [codigo, significado] : textos)
        if (codigo == ACodigoRetorno)
            texto = QString::fromUtf8(significado);
    return QStringLiteral("Código do erro (%1): %2").arg(ACodigoRetorno).arg(texto);
}

QDateTime TOrvoUtil::StrToDateTimeFmt(const QString& ADataStr, const QString& AFormato)
{
    // Positions found in the format are used directly on the data, so both must have the same
    // length.
    if (ADataStr.size() != AFormato.size())
        return {};
    const QString formato = AFormato.toUpper();
    // The first D, M and Y mark where each number starts: in "DD/MM/YYYY" they are 0, 3 and 6.
    const qsizetype posD = formato.indexOf(QLatin1Char('D'));
    const qsizetype posM = formato.indexOf(QLatin1Char('M'));
    const qsizetype posY = formato.indexOf(QLatin1Char('Y'));
    if (posD < 0 || posM < 0 || posY < 0)
        return {};
    const int dia = digitos(ADataStr, posD, 2);
    const int mes = digitos(ADataStr, posM, 2);
    int ano;
    // Only a six-character text has a two-digit year; other lengths need four digits from the
    // first Y.
    if (ADataStr.size() == 6) {
        ano = digitos(ADataStr, posY, 2);
        // Without this test a failed read would pass as a year: -1 + 2000 = 1999. Valid input
        // gives 50 -> 2050 and 51 -> 1951.
        if (ano >= 0)
            ano += ano <= 50 ? 2000 : 1900;
    } else {
        ano = digitos(ADataStr, posY, 4);
    }
    if (dia < 0 || mes < 0 || ano < 0)
        return {};
    // QDate refuses dates that do not exist, such as 31 February.
    const QDate data(ano, mes, dia);
    if (!data.isValid())
        return {};
    return QDateTime(data, QTime(0, 0));
}

QString TOrvoUtil::MemoryStreamToString(const QByteArray& MS)
{
    // The length is passed explicitly, so a zero byte does not end the text.
    return QString::fromStdString(cp1252::toUtf8(std::string_view(MS.constData(), size_t(MS.size()))));
}

QString TOrvoUtil::MD5(const QString& nomeArquivo)
{
    QFile arquivo(nomeArquivo);
    if (!arquivo.open(QIODevice::ReadOnly))
        throw ErroAberturaArquivo(
            QStringLiteral("Não foi possível abrir o arquivo \"%1\". %2")
                .arg(nomeArquivo, arquivo.errorString())
                .toStdString());
    // The file is closed when arquivo goes out of scope, also if hashing throws.
    return MD5(static_cast<QIODevice&>(arquivo));
}

QString TOrvoUtil::MD5(QIODevice& stream)
{
    // Sequential devices such as sockets cannot seek and are read from where they stand.
    if (!stream.isSequential())
        stream.seek(0);
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(&stream);
    return hexMaiusculo(hash.result());
}

QString TOrvoUtil::MD5(const QByteArray& dados)
{
    return hexMaiusculo(QCryptographicHash::hash(dados, QCryptographicHash::Md5));
}

} // namespace orvo
