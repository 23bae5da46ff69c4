#pragma once
// A temporary program folder holding an ORVO.INI, set as the executable's
// folder for the test (QUORVANE_HOME).
#include "data/Configuracao.h"
#include "support/qt_printers.h"
#include "db/cp1252.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <utility>

class IniFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home_.isValid());
        home_.setAutoRemove(qEnvironmentVariableIsEmpty("QUORVANE_KEEP_TEST_DIRS"));
        setenv("QUORVANE_HOME", qPrintable(home_.path()), 1);
        setenv("QUORVANE_SETTINGS", qPrintable(home_.filePath("quorvane.conf")), 1);
        unsetenv("APPDATA");
        unsetenv("USERDOMAIN");
        // The test databases belong to SYSDBA; embedded access checks the
        // privileges of the user name it is given.
        orvo::Configuracao c;
        c.usuarioBanco = QStringLiteral("SYSDBA");
        orvo::definirConfiguracao(c);
    }
    void TearDown() override
    {
        unsetenv("QUORVANE_HOME");
        unsetenv("QUORVANE_SETTINGS");
        orvo::recarregarConfiguracao();
    }

    QString home() const { return home_.path() + QDir::separator(); }

    // Writes an ORVO.INI of section ORVO with the given keys, in cp1252.
    void writeIni(std::initializer_list<std::pair<const char*, std::string>> keys,
                  const QString& folder = {}, const QString& name = QStringLiteral("ORVO.INI"))
    {
        std::string text = "[ORVO]\r\n";
        for (const auto& [k, v] : keys)
            text += std::string(k) + "=" + v + "\r\n";
        writeRaw(QByteArray::fromStdString(cp1252::fromUtf8(text)), folder, name);
    }

    void writeRaw(const QByteArray& bytes, const QString& folder = {}, const QString& name = QStringLiteral("ORVO.INI"))
    {
        const QString dir = folder.isEmpty() ? home_.path() : folder;
        QDir().mkpath(dir);
        QFile f(QDir(dir).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QTemporaryDir home_;
};
