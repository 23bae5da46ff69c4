#pragma once
// A data module on a year's database with the multi-database structure
// (database number 1), the audit store, and a small fixture table applied
// through a provider chain whose after-update hook writes the change entry,
// as the data module's chains do.
#include "DataFixture.h"

#include "data/BaseDados.h"
#include "data/Dados_Log.h"
#include "data/System_log.h"

#include <memory>

class AuditFixture : public DataFixture {
protected:
    void SetUp() override
    {
        DataFixture::SetUp();
        orvo::Configuracao cfg = orvo::configuracao();
        cfg.chaveCriptografia = QStringLiteral("K3y!");
        orvo::definirConfiguracao(cfg);
        createDatabase(2025);
        writeIni({{"Ano", "2025"}, {"Caminho_Base_Dados", dataFolder().toStdString()}, {"Tipo", "REDE"}});
        orvo::vEmpresa = "1";
        orvo::vUsuarioNome = "Operador Demo";
        d = std::make_unique<orvo::Tdm>();
        ASSERT_TRUE(d->Conexao.connected());
        c().execSql("INSERT INTO VERSAO (NROSCRIPT) VALUES (20135)");
        d->cadcli()->refreshConnection(-1);
        d->cadcli()->refreshConnection(1);
        ASSERT_EQ(d->cadcli()->DB(), 1);
        c().execSql("CREATE TABLE AUD_FIX (ID_X INTEGER NOT NULL PRIMARY KEY, COD VARCHAR(10), "
                    "DESCRICAO VARCHAR(60), NOTA VARCHAR(20), VALOR NUMERIC(15,2), TAXA DOUBLE PRECISION, "
                    "DATA DATE, ATIVO BOOLEAN, FOTO BLOB SUB_TYPE 0, CONSTRAINT IXU_AUD_FIX UNIQUE (COD))");
        log = std::make_unique<orvo::TdmLog>();
        chain("SELECT * FROM AUD_FIX", "ID_X", "aud_fix");
    }
    void TearDown() override
    {
        cds.reset();
        dsp.reset();
        sql.reset();
        log.reset();
        d.reset();
        orvo::limpaValoresSessao();
        DataFixture::TearDown();
    }

    orvo::Connection& c() { return d->Conexao; }
    qlonglong scalar(const QString& q) { return c().select(q).rows.at(0).at(0).toInt64(); }
    qlonglong entries() { return scalar("SELECT COUNT(*) FROM LOG_DB"); }

    // The chain of a table; its provider logs under the given table name.
    void chain(const QString& select, const QString& key, const QString& table)
    {
        cds.reset();
        dsp.reset();
        sql = std::make_unique<orvo::Query>();
        sql->connection = &c();
        sql->setSQL(select);
        dsp = std::make_unique<orvo::Provider>();
        dsp->dataSet = sql.get();
        dsp->keyFields = key;
        dsp->afterUpdateRecord = [table](orvo::DeltaRow& delta) {
            orvo::GravaLogAlteracao(orvo::vUsuarioNome, table, delta, delta.kind());
        };
        cds = std::make_unique<orvo::ClientDataSet>();
        cds->provider = dsp.get();
        cds->open();
    }
    // As a screen applies: in its own transaction, committed.
    void apply()
    {
        c().startTransaction();
        cds->applyUpdates(-1);
        c().commit();
    }
    orvo::Field& f(const char* name) { return cds->fieldByName(name); }

    // The newest audit row.
    orvo::ResultSet last()
    {
        return c().select("SELECT FIRST 1 USUARIO, CPF, ACAO, TABELA, LOG, SQL, CAMINHOARQ, NOMEARQ, VERSAOARQ, "
                          "PK_LOG_DB, DB FROM LOG_DB ORDER BY ID DESC");
    }
    QString lastLog() { return last().text(0, "LOG"); }

    std::unique_ptr<orvo::Tdm> d;
    std::unique_ptr<orvo::TdmLog> log;
    std::unique_ptr<orvo::Query> sql;
    std::unique_ptr<orvo::Provider> dsp;
    std::unique_ptr<orvo::ClientDataSet> cds;
};
