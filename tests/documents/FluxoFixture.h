#pragma once
// A year's database with the suite's users and integration settings, the
// fake document-flow service, and the boxes recorded: what the integration
// object and the user integration work on.
#include "FakeQuillbox.h"
#include "data/DataFixture.h"

#include "data/CadCli.h"
#include "data/Configuracao.h"
#include "data/Connection.h"
#include "data/EvCriptografa.h"
#include "documents/FileManagerConfig.h"
#include "documents/FileServer.h"
#include "documents/QuillboxConfig.h"
#include "toolkit/Dialogos.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

namespace orvo::test {

// The operator of most tests, as the suite and the service know her.
constexpr const char* kLogin = "maria";
constexpr const char* kSenha = "segredo-da-maria";
constexpr const char* kCpf = "12345678900";
constexpr const char* kLoginServico = "maria.souza";

class FluxoFixture : public DataFixture {
protected:
    void SetUp() override
    {
        DataFixture::SetUp();
        settings = configuracao();
        settings.chaveCriptografia = QStringLiteral("K3y!");
        settings.arquivoCAExtra = QString::fromStdString(TestCa::shared().caFile());
        definirConfiguracao(settings);
        TQuillboxConfig::GetInstance().Clear();
        TFileManagerConfig::GetInstance().Clear();

        createDatabase(2025);
        banco = dataFolder() + QStringLiteral("ARQ2025/ORVO2025.FDB");
        conexao.setParam(QStringLiteral("Database"), banco);
        conexao.setParam(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
        conexao.connect();
        TCadCli(&conexao, -1); // the register's own columns
        exec("INSERT INTO VERSAO (NROSCRIPT) VALUES (20135)");
        exec("INSERT INTO CADCLI (DB, EST, MEXER, CGC, EMPRESA) VALUES (1, 'SP', '2025', '46.123.456/0001-40', 1)");
        usuario("1", kLogin, "Maria das Dores", kSenha, "123.456.789-00");
        fake.addPessoa(5, kCpf, "Maria das Dores");
        fake.addUsuario(8, kLoginServico, kSenha, 5, 0);
    }

    void TearDown() override
    {
        conexao.disconnect();
        TServer::Release();
        TQuillboxConfig::GetInstance().Clear();
        TFileManagerConfig::GetInstance().Clear();
        DataFixture::TearDown();
    }

    void exec(const QString& sql, const std::vector<fbx::Value>& values = {}) { conexao.execSql(sql, values); }
    ResultSet select(const QString& sql, const std::vector<fbx::Value>& values = {}) { return conexao.select(sql, values); }

    void usuario(const char* codigo, const char* login, const char* nome, const char* senha, const char* cpf,
                 const char* bloqueado = "F", int db = 1)
    {
        const QString guardada = *TEvCriptografa::formaArmazenada(TEvCriptografa().TextToCriptoBin(QString::fromUtf8(senha)));
        exec("INSERT INTO SENHA (CODIGO, LOGIN, NOME, SENHA, CPF, BLOQUEADO, DB) VALUES (?, ?, ?, ?, ?, ?, ?)",
             {codigo, login, nome, guardada.toStdString(), cpf ? fbx::Value(cpf) : fbx::Value(), bloqueado, db});
    }

    void integracao(const char* sistema, const char* campo, const QString& valor, int empresa = 1)
    {
        exec("INSERT INTO INTEGRACAO (SISTEMA, CAMPO, VALOR, FK_EMPRESA, DB) VALUES (?, ?, ?, ?, 1)",
             {sistema, campo, valor.toStdString(), empresa});
    }

    // The flow service switched on for the entity, at the fake's address.
    void fluxoLigado(int empresa = 1)
    {
        integracao("FLUXO", "INTEGRADO", "S", empresa);
        integracao("FLUXO", "URLAPI", QString::fromStdString(fake.apiUrl()), empresa);
        integracao("FLUXO", "URLBASE", "https://portal.exemplo.gov.br/", empresa);
    }

    // VALOR of a setting row of the entity; "<none>" when absent.
    QString valor(const char* sistema, const char* campo, int empresa = 1)
    {
        const ResultSet rs = select("SELECT VALOR FROM INTEGRACAO WHERE SISTEMA = ? AND CAMPO = ? AND FK_EMPRESA = ?",
                                    {sistema, campo, empresa});
        if (rs.rows.size() > 1)
            return QStringLiteral("<several>");
        return rs.empty() ? QStringLiteral("<none>") : textoDe(rs.rows[0][0]);
    }

    void useFallbackAccount(const QString& user, const QString& password)
    {
        settings.quillboxUsuarioReserva = user;
        settings.quillboxSenhaReserva = password;
        definirConfiguracao(settings);
        fake.setContaReserva(user.toStdString(), password.toStdString());
    }

    // "METHOD path" of every request the fake received.
    std::vector<std::string> sequencia() const
    {
        std::vector<std::string> out;
        for (const RecordedRequest& r : fake.requests())
            out.push_back(r.method + " " + r.path);
        return out;
    }

    // The boxes queued to the main thread have been shown.
    static void mostraFila()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    FakeQuillbox fake;
    Configuracao settings;
    Connection conexao;
    QString banco;
    DialogosDeTeste caixas;
    QTemporaryDir dir; // the operator's own files
};

} // namespace orvo::test
