#pragma once
// A fake document-flow service per test, the client pointed at it and
// trusting the test CA, and the tokens and settings reset afterwards.
#include "FakeQuillbox.h"
#include "data/Configuracao.h"
#include "documents/QuillboxConfig.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace orvo::test {

class QuillboxFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings.arquivoCAExtra = QString::fromStdString(TestCa::shared().caFile());
        definirConfiguracao(settings);
        config().Clear();
        config().SetQuillboxApiUrl(QString::fromStdString(fake.apiUrl()));
        config().SetQuillboxUrl(QStringLiteral("https://portal.exemplo.gov.br"));
    }

    void TearDown() override
    {
        config().Clear();
        recarregarConfiguracao();
    }

    static TQuillboxConfig& config() { return TQuillboxConfig::GetInstance(); }

    // Signed in as the service would sign in user 1; gives the raw access token.
    std::string signIn(const std::string& idPhoto = {})
    {
        auto [access, refresh] = fake.issueTokens(1, idPhoto);
        config().SetAccessToken(QStringLiteral("Bearer ") + QString::fromStdString(access));
        config().SetRefreshToken(QStringLiteral("Bearer ") + QString::fromStdString(refresh));
        return access;
    }

    void useFallbackAccount(const QString& user, const QString& password)
    {
        settings.quillboxUsuarioReserva = user;
        settings.quillboxSenhaReserva = password;
        definirConfiguracao(settings);
        fake.setContaReserva(user.toStdString(), password.toStdString());
    }

    QString writeFile(const QString& name, const QByteArray& content)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }

    FakeQuillbox fake;
    Configuracao settings;
    QTemporaryDir dir;
};

} // namespace orvo::test
