#include "toolkit/TextoDoMemo.h"

#include <QTextDocument>

#include <algorithm>
#include <vector>

namespace orvo {

namespace {

constexpr QChar kInicioDeQuadro(0xFDD0); // a rich document's frame marks
constexpr QChar kFimDeQuadro(0xFDD1);

// A stored text as a memo shows it: each CR LF, CR or LF one "\n"; and
// where each character shown starts in the stored text (one entry more:
// its end).
struct TextoMostrado {
    QString texto;
    std::vector<qsizetype> inicio;
};

TextoMostrado comoMostrado(const QString& original)
{
    TextoMostrado m;
    m.texto.reserve(original.size());
    m.inicio.reserve(size_t(original.size()) + 1);
    for (qsizetype i = 0; i < original.size(); ++i) {
        m.inicio.push_back(i);
        const QChar c = original.at(i);
        if (c != u'\r') {
            m.texto += c;
            continue;
        }
        m.texto += u'\n';
        if (i + 1 < original.size() && original.at(i + 1) == u'\n')
            ++i;
    }
    m.inicio.push_back(original.size());
    return m;
}

QString primeiraQuebra(const QString& original)
{
    for (qsizetype i = 0; i < original.size(); ++i) {
        if (original.at(i) == u'\n')
            return QStringLiteral("\n");
        if (original.at(i) == u'\r')
            return i + 1 < original.size() && original.at(i + 1) == u'\n' ? QStringLiteral("\r\n")
                                                                           : QStringLiteral("\r");
    }
    return QStringLiteral("\n");
}

// The document's characters as they are, each line break "\n".
QString textoDoDocumento(const QTextDocument& documento)
{
    QString t = documento.toRawText();
    for (QChar& c : t)
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator || c == kInicioDeQuadro || c == kFimDeQuadro)
            c = u'\n';
    return t;
}

} // namespace

QString textoComoGuardado(const QTextDocument& memo, const QString& original)
{
    const QString doMemo = textoDoDocumento(memo);
    const TextoMostrado o = comoMostrado(original);
    if (doMemo == o.texto)
        return original;
    const qsizetype menor = std::min(doMemo.size(), o.texto.size());
    qsizetype antes = 0;
    while (antes < menor && doMemo.at(antes) == o.texto.at(antes))
        ++antes;
    qsizetype depois = 0;
    while (depois < menor - antes && doMemo.at(doMemo.size() - 1 - depois) == o.texto.at(o.texto.size() - 1 - depois))
        ++depois;
    QString mudado = doMemo.mid(antes, doMemo.size() - antes - depois);
    mudado.replace(u'\n', primeiraQuebra(original));
    return original.left(o.inicio[size_t(antes)]) + mudado + original.mid(o.inicio[size_t(o.texto.size() - depois)]);
}

} // namespace orvo
