#pragma once
// A program folder with ORVO.INI (IniFixture) plus a data folder holding the
// years' databases; message boxes of the data layer are recorded.
#include "IniFixture.h"

#include "data/Avisos.h"
#include "data/CadCli.h"
#include "data/Configuracao.h"
#include "support/database_folder.h"
#include "support/loopback_firebird.h"

#include <QStringList>

#include <unistd.h>
#include <vector>

class DataFixture : public IniFixture {
protected:
    void SetUp() override
    {
        IniFixture::SetUp();
        previous_ = orvo::definirTratadorAvisos([this](const orvo::Aviso& a) { messages.push_back(a); });
    }
    void TearDown() override
    {
        orvo::definirTratadorAvisos(previous_);
        IniFixture::TearDown();
    }

    // "<data folder>/", which holds ARQ<year>/ORVO<year>.FDB.
    QString dataFolder() const { return QString::fromStdString(data_.path()) + "/"; }
    void createDatabase(int year) { data_.createDatabase(year); }
    // The schema, the register's own columns and the demo data.
    void createDemoDatabase(int year)
    {
        data_.createDatabase(
            year, true,
            [](fbx::Attachment& att) {
                // A second attachment of this process to the database being built.
                orvo::Connection c;
                c.setParam("Database", QString::fromStdString(att.params().database));
                c.setParam("User_Name", "SYSDBA");
                c.connect();
                orvo::TCadCli(&c, -1);
                c.disconnect();
            },
            "register-columns");
    }

    void writeLocalIni(int year)
    {
        writeIni({{"Ano", std::to_string(year)}, {"Caminho_Base_Dados", dataFolder().toStdString()}});
    }

    // Settings that reach the databases through the loopback server, with
    // the server's account as the program's database account.
    void writeServerIni(int year) { writeServerIni(year, quorvane::test::LoopbackFirebird::fromEnvironment()); }
    // The same through a server of the test's own.
    template <class Servidor> void writeServerIni(int year, const Servidor& s)
    {
        writeIni({{"Ano", std::to_string(year)},
                  {"Servidor", s.host() + "/" + std::to_string(s.port())},
                  {"SO_Servidor", "LINUX"},
                  {"Caminho_Base_Dados", dataFolder().toStdString()},
                  {"Diretorio_Servidor", dataFolder().toStdString()}});
        orvo::Configuracao c;
        c.usuarioBanco = QString::fromStdString(s.user());
        c.senhaBanco = QString::fromStdString(s.password());
        orvo::definirConfiguracao(c);
    }
    QString serverPrefix() const
    {
        const auto s = quorvane::test::LoopbackFirebird::fromEnvironment();
        return QString::fromStdString(s.host() + "/" + std::to_string(s.port()) + ":");
    }
    std::string serverUser() const { return quorvane::test::LoopbackFirebird::fromEnvironment().user(); }
    void requireServer() { ASSERT_TRUE(quorvane::test::checkServer()); }

    std::vector<orvo::Aviso> messages;
    // The texts of the notices shown so far.
    QStringList textosDosAvisos() const
    {
        QStringList t;
        for (const orvo::Aviso& a : messages)
            t << a.texto;
        return t;
    }

private:
    quorvane::test::TestDatabaseFolder data_;
    orvo::TratadorAvisos previous_;
};
