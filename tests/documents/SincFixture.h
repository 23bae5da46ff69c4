#pragma once
// Three years' databases in the ARQ<year> layout (2024, 2025 the current
// year, 2026), the data module on 2025 with its audit store and the
// integration object signed in to the fake service, and the document rows
// of the five tables as the attachment module reads them.
//
// A test may run the program's side in a process of its own (a death
// test): that process is the test run again, and it works on this
// process's installation and fake service. It is told so by
// kCaDoProcessoPai (the CA file of this process's fake), and then makes
// nothing of its own.
#include "FluxoFixture.h"

#include "data/BaseDados.h"
#include "data/Dados_Log.h"
#include "documents/FluxoOrvo.h"
#include "documents/SincAnexos.h"

#include <QDir>
#include <QFile>
#include <cstdlib>
#include <map>
#include <memory>

namespace orvo::test {

inline constexpr const char* kCaDoProcessoPai = "QUORVANE_TESTE_SINC_CA";

class SincFixture : public FluxoFixture {
protected:
    static bool processoFilho() { return std::getenv(kCaDoProcessoPai) != nullptr; }

    void SetUp() override
    {
        if (processoFilho())
            return;
        FluxoFixture::SetUp();
        if (HasFatalFailure())
            return;
        createDatabase(2024);
        createDatabase(2026);
        writeLocalIni(2025);
        fluxoLigado();
        setenv("XDG_DATA_HOME", qPrintable(dadosUsuario.path()), 1);
        abreModuloDeDados();
        fake.clearRequests();
    }

    // The data module on the current year with its audit store, and the
    // operator signed in to the service.
    void abreModuloDeDados()
    {
        vUsuarioNome = QStringLiteral("Maria das Dores");
        vUsuarioLogin = kLogin;
        vEmpresa = QStringLiteral("1");
        vExercicio = QStringLiteral("2025");
        d = std::make_unique<Tdm>();
        ASSERT_TRUE(d->Conexao.connected());
        d->cadcli()->refreshConnection(1);
        log = std::make_unique<TdmLog>();
        const QString base = banco.isEmpty() ? d->Conexao.param(QStringLiteral("Database")) : banco;
        d->FluxoOrvo = std::make_shared<TFluxoOrvo>(base, kLogin, kSenha, QStringLiteral("1"), 1);
        ASSERT_TRUE(d->FluxoOrvo->LoginEfetuado()) << d->FluxoOrvo->MsgErroLogin().toStdString();
        d->AnexosAPI = true;
        d->definirModoAnexo(TModoTrabalhoAnexo::DocumentoAPIviaQuillbox);
    }

    // Every attachment of this process to the years' databases closed, so
    // that another process may open them.
    void fechaBases()
    {
        outros.clear();
        log.reset();
        d.reset();
        conexao.disconnect();
    }

    // In the process of a death test: the parent's installation (its
    // folders are in the environment the process inherited) and the
    // parent's fake service; this process's own empty folders go at once,
    // since the process may be killed.
    void assumeInstalacaoDoPai()
    {
        home_.remove();
        dir.remove();
        dadosUsuario.remove();
        QDir(dataFolder()).removeRecursively();
        QDir(QString::fromStdString(TestCa::shared().folder())).removeRecursively();
        Configuracao c;
        c.usuarioBanco = QStringLiteral("SYSDBA");
        c.chaveCriptografia = QStringLiteral("K3y!");
        c.arquivoCAExtra = QString::fromLocal8Bit(std::getenv(kCaDoProcessoPai));
        definirConfiguracao(c);
        abreModuloDeDados();
    }

    void TearDown() override
    {
        if (processoFilho())
            return;
        outros.clear();
        log.reset();
        d.reset();
        limpaValoresSessao();
        unsetenv("XDG_DATA_HOME");
        FluxoFixture::TearDown();
    }

    // Another year's database, as SYSDBA.
    Connection& ano(int y)
    {
        auto& c = outros[y];
        if (!c) {
            c = std::make_unique<Connection>();
            c->setParam("Database", dataFolder() + QStringLiteral("ARQ%1/ORVO%1.FDB").arg(y));
            c->setParam("User_Name", "SYSDBA");
        }
        c->connect();
        return *c;
    }
    Connection& base(int y) { return y == 2025 ? conexao : ano(y); }

    static const TipoAnexo& tipo(const QString& anexo) { return *tipoAnexo(anexo); }

    // A document row: the kind's own columns from `codigo` (CODIGO,
    // PROCLIC, NUMCONV, NUMERO; PKEMP and NUMLIC from the key).
    void insere(int y, const QString& anexo, int id, const QByteArray& conteudo,
                const QString& descricao = QStringLiteral("Contrato assinado"), const QString& tipoArquivo = QStringLiteral("PDF"),
                const QString& codigo = QStringLiteral("0001/25"))
    {
        const TipoAnexo& t = tipo(anexo);
        std::map<QString, fbx::Value> extra;
        const std::string cod = codigo.toStdString();
        if (anexo == "CONTRATO")
            extra = {{"CODIGO", cod}, {"PROCLIC", "000001/25"}};
        else if (anexo == "LICITACAO")
            extra = {{"PROCLIC", cod}, {"NUMLIC", id}, {"EXERCICIO", "2025"}};
        else if (anexo == "CONVENIO")
            extra = {{"NUMCONV", cod}, {"PROCESSO", "P-1"}};
        else if (anexo == "TERCEIROSETOR")
            extra = {{"PKEMP", id * 10}, {"NUMSUB", 1}};
        else
            extra = {{"TIPO", "Decreto"}, {"NUMERO", cod}};
        QStringList colunas{t.chave, "ARQUIVO", "ARQUIVO_TIPO", "ARQUIVO_DESCRICAO", "PK_" + t.tabela, "DB"};
        std::vector<fbx::Value> valores{id,
                                        conteudo.isNull() ? fbx::Value() : fbx::Value(fbx::Bytes{conteudo.toStdString()}),
                                        tipoArquivo.toStdString(), descricao.toStdString(), -1, 1};
        for (const auto& [c, v] : extra) {
            colunas << c;
            valores.push_back(v);
        }
        QStringList marcas;
        for (int i = 0; i < colunas.size(); ++i)
            marcas << "?";
        base(y).execSql(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(t.tabela, colunas.join(", "), marcas.join(", ")),
                        valores);
    }

    // The document columns of a row; an empty result when it is not there.
    ResultSet linha(int y, const QString& anexo, int id)
    {
        const TipoAnexo& t = tipo(anexo);
        return base(y).select(QStringLiteral("SELECT ID_ANEXOS, ID_FX_PASTA, ID_FX_ARQUIVO, SINC_ARQ, EXC_ARQ, ARQUIVO "
                                             "FROM %1 WHERE %2 = ?")
                                  .arg(t.tabela, t.chave),
                              std::vector<fbx::Value>{id});
    }
    qint64 idDe(int y, const QString& anexo, int id, const char* coluna)
    {
        const ResultSet rs = linha(y, anexo, id);
        const fbx::Value& v = rs.value(0, QString::fromLatin1(coluna));
        return v.isNull() ? -1 : v.toInt64();
    }
    QByteArray conteudoDe(int y, const QString& anexo, int id)
    {
        const ResultSet rs = linha(y, anexo, id);
        const fbx::Value& v = rs.value(0, "ARQUIVO");
        return v.isNull() ? QByteArray() : QByteArray::fromStdString(v.as<fbx::Bytes>().data);
    }

    // A failure the database raises when a statement changes `condicao`.
    void falhaAoAlterar(int y, const QString& tabela, const QString& condicao)
    {
        Connection& c = base(y);
        if (c.select("SELECT 1 FROM RDB$EXCEPTIONS WHERE RDB$EXCEPTION_NAME = 'E_FALHA_TESTE'").empty())
            c.execSql("CREATE EXCEPTION E_FALHA_TESTE 'falha injetada'");
        c.execSql(QStringLiteral("CREATE TRIGGER T_FALHA_%1 FOR %2 BEFORE UPDATE AS BEGIN IF (%3) THEN EXCEPTION "
                                 "E_FALHA_TESTE; END")
                      .arg(++gatilhos)
                      .arg(tabela, condicao));
    }

    static QByteArray documento(int tamanho, char c = 'x')
    {
        QByteArray b = "%PDF-1.4 ";
        b += QByteArray(std::max(0, tamanho - int(b.size())), c);
        return b.left(tamanho);
    }

    QString arquivo(const QString& nome, const QByteArray& conteudo)
    {
        const QString caminho = QDir(dir.path()).filePath(nome);
        QFile f(caminho);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(conteudo);
        return caminho;
    }

    qlonglong entradasDeAuditoria(const QString& acao = QStringLiteral("SQL"))
    {
        return select("SELECT COUNT(*) FROM LOG_DB WHERE ACAO = ?", {acao.toStdString()}).rows.at(0).at(0).toInt64();
    }

    std::unique_ptr<Tdm> d;
    std::unique_ptr<TdmLog> log;
    std::map<int, std::unique_ptr<Connection>> outros;
    QTemporaryDir dadosUsuario; // XDG_DATA_HOME
    int gatilhos = 0;
};

} // namespace orvo::test
