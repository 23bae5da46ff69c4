/*
 * Builds a 2025 database for each test, opens the data module on it under a fixed operator
 * session, and swaps the audit and wait-window hooks for recorders. Tests then run SQL through the
 * module's own connection and compare the recorded entries and boxes. The hooks go in last, so
 * what the set-up itself does is not recorded, and they come out first at the end.
 */
#pragma once
// The current year's database made from the scripts (entity 1, database
// number 1), the data module on it, the session of an operator, and the
// dialogs, wait windows and audit entries recorded.
#include "data/DataFixture.h"

#include "app/parametros/Parametros.h"
#include "data/BaseDados.h"
#include "data/Espera.h"
#include "toolkit/Dialogos.h"

#include <QFile>
#include <memory>
#include <vector>

class AnoCorrenteTest : public DataFixture {
protected:
    struct Auditoria {
        QString usuario, texto;
        orvo::TAcao acao;
    };
    struct Espera {
        bool visivel;
        QString titulo;
    };

    void SetUp() override
    {
        DataFixture::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so it is checked
        // here before a database is built on a failed set-up.
        if (HasFatalFailure())
            return;
        createDatabase(2025);
        writeLocalIni(2025);
        orvo::vEmpresa = "1";
        orvo::vExercicio = "2025";
        orvo::vUsuarioNome = "Maria das Dores";
        orvo::vUsuarioLogin = "maria";
        d = std::make_unique<orvo::Tdm>();
        ASSERT_TRUE(d->Conexao.connected());
        exec("INSERT INTO VERSAO (NROSCRIPT) VALUES (20135)");
        d->cadcli()->refreshConnection(-1);
        d->cadcli()->refreshConnection(1);
        ASSERT_EQ(d->cadcli()->DB(), 1);
        gravaAnterior_ = orvo::definirGravaAcaoSql(
            [this](const QString& u, const QString& t, orvo::TAcao a) { auditoria.push_back({u, t, a}); });
        esperaAnterior_ = orvo::definirJanelaEspera(
            [this](bool v, const QString& t, int, int) { esperas.push_back({v, t}); });
    }
    void TearDown() override
    {
        // Both recorders capture this fixture, so the earlier hooks go back before the data module
        // closes and the recorded lists die.
        orvo::definirGravaAcaoSql(gravaAnterior_);
        orvo::definirJanelaEspera(esperaAnterior_);
        d.reset();
        orvo::limpaValoresSessao();
        DataFixture::TearDown();
    }

    void exec(const QString& sql, const std::vector<fbx::Value>& valores = {}) { d->Conexao.execSql(sql, valores); }
    orvo::ResultSet select(const QString& sql, const std::vector<fbx::Value>& valores = {})
    {
        return d->Conexao.select(sql, valores);
    }
    qlonglong escalar(const QString& sql, const std::vector<fbx::Value>& valores = {})
    {
        const orvo::ResultSet rs = select(sql, valores);
        // No row and a NULL both give 0, so a 0 here does not prove that a row exists.
        return rs.empty() || rs.rows[0][0].isNull() ? 0 : rs.rows[0][0].toInt64();
    }
    QString arquivo(const QString& nome, const QByteArray& conteudo)
    {
        // The name is appended as it is, so home() has to end with a separator.
        const QString caminho = home() + nome;
        QFile f(caminho);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(conteudo);
        return caminho;
    }
    // The texts of the boxes shown so far.
    QStringList textos()
    {
        QStringList t;
        for (const auto& c : caixas->chamadas())
            t << c.texto;
        return t;
    }
    // Every wait window shown was closed again.
    bool esperaFechada() const { return !esperas.empty() && !esperas.back().visivel; }

    orvo::DialogosDeTeste caixas;
    std::unique_ptr<orvo::Tdm> d;
    std::vector<Auditoria> auditoria;
    std::vector<Espera> esperas;

private:
    orvo::GravaAcaoSql gravaAnterior_;
    orvo::JanelaEspera esperaAnterior_;
};
