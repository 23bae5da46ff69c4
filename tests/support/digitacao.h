#pragma once
// Types text into a widget as the operator would: ASCII through key clicks,
// any other character as a key event that carries it (QTest has no key
// code for "ç" or "ã").
#include <QString>
#include <QTest>
#include <QWidget>

inline void digitaTexto(QWidget* w, const QString& texto)
{
    for (const QChar c : texto) {
        if (c.unicode() < 128)
            QTest::keyClick(w, c.toLatin1());
        else {
            QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
}
