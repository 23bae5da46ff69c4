// The user integration: finding the suite's user for a login, the
// password and CPF routines, the settings and the ping.
#include "FluxoFixture.h"

#include "documents/IntegraFluxo.h"
#include "documents/QuillboxError.h"

using namespace orvo;
using namespace orvo::test;

class IntegraFluxoTest : public FluxoFixture {
protected:
    void SetUp() override
    {
        FluxoFixture::SetUp();
        // A supplier's user without a CPF of its own, and a blocked user.
        exec("INSERT INTO DESFOR (PK_DESFOR, CODIF, NOME, INSMF, EMAIL, EMAIL_PESSOAL, DB) VALUES "
             "(10, 301, 'Ana Paula Ferreira', '123.456.780-62', 'Ana.Ferreira@Email.com.br', 'ana@casa.com', 1)");
        usuario("2", "ana", "Ana Paula Ferreira", "ana-senha", nullptr);
        exec("UPDATE SENHA SET FK_DESFOR = 10, CODIF = 301 WHERE LOGIN = 'ana'");
        usuario("3", "jose", "José Carlos", "jose-senha", "987.654.321-00", "T");
    }
};

TEST_F(IntegraFluxoTest, FindsTheUserByLoginCpfOrEmail)
{
    struct Case {
        const char* login;
        const char* cpf;
        const char* status;
    } cases[] = {
        {"maria", kCpf, "ATIVO"},
        {"MARIA ", kCpf, "ATIVO"},
        {"123.456.789-00", kCpf, "ATIVO"},
        {"12345678900", kCpf, "ATIVO"},
        {"___.___.___-__", "", "BLOQUEADO"},           // only the mask: nobody
        {"123.456.780-62", "", "ATIVO"},               // the supplier's INSMF; the user has no CPF of its own
        {"  ANA.FERREIRA@email.com.br ", "", "ATIVO"}, // the supplier's e-mail, any case and blanks
        {"ana@casa.com", "", "ATIVO"},
        {"jose", "98765432100", "BLOQUEADO"},
        {"ninguem", "", "BLOQUEADO"},
    };
    // The supplier is joined by its key with a database number, by its
    // code without one.
    for (int db : {1, -1}) {
        TIntegraFluxo integra(banco, db);
        for (const Case& c : cases) {
            EXPECT_EQ(integra.identificaCPF(QString::fromUtf8(c.login)), QString::fromUtf8(c.cpf)) << c.login << " db " << db;
            EXPECT_EQ(integra.getCPF(), QString::fromUtf8(c.cpf)) << c.login;
            EXPECT_EQ(integra.statusUsuario(), QString::fromUtf8(c.status)) << c.login << " db " << db;
        }
    }
}

TEST_F(IntegraFluxoTest, SeveralEntitiesNeedTheDatabaseNumber)
{
    exec("INSERT INTO CADCLI (DB, EST, MEXER, CGC, EMPRESA) VALUES (2, 'SP', '2025', '46.123.457/0001-94', 2)");
    try {
        TIntegraFluxo semNumero(banco, -1);
        FAIL() << "no error";
    } catch (const QuillboxError& e) {
        EXPECT_EQ(e.text(), QString::fromUtf8("Necessário informar o DB no construtor da classe “TIntegraFluxo” do Projeto!"));
    }
    TIntegraFluxo comNumero(banco, 1);
    EXPECT_EQ(comNumero.identificaCPF("maria"), kCpf);
    EXPECT_EQ(comNumero.siglaSistema(), "ORVO");
}

TEST_F(IntegraFluxoTest, PasswordAndCpfOfTheSuitesUsers)
{
    TIntegraFluxo integra(banco, 1);
    EXPECT_TRUE(integra.ValidaUsuarioOrvo("Maria", kSenha));
    EXPECT_FALSE(integra.ValidaUsuarioOrvo("maria", "errada"));
    integra.atualizaSenha("maria", "nova-senha");
    EXPECT_TRUE(integra.ValidaUsuarioOrvo("maria", "nova-senha"));
    EXPECT_FALSE(integra.ValidaUsuarioOrvo("maria", kSenha));
    // Stored in the suite's scrambled form, never in the clear.
    EXPECT_TRUE(select("SELECT 1 FROM SENHA WHERE SENHA = 'nova-senha'").empty());

    // The same login in another database number keeps its own CPF.
    usuario("2", "ana", "Ana Paula Ferreira", "ana-senha", "999.888.777-66", "F", 2);
    QString msg;
    integra.salvaCPF("ana", "111.222.333-44");
    EXPECT_EQ(select("SELECT CPF FROM SENHA WHERE LOGIN = 'ana' ORDER BY DB").text(1, "CPF"), "999.888.777-66");
    EXPECT_TRUE(integra.CPFExiste("11122233344", msg));
    EXPECT_EQ(msg, QString::fromUtf8("CPF 11122233344 já existe para o usuário Ana Paula Ferreira"));
    EXPECT_FALSE(integra.CPFExiste("55566677788", msg));
    EXPECT_FALSE(integra.CPFExiste("99988877766", msg));
    EXPECT_TRUE(msg.isEmpty());

    integra.AtivarUsuarioIdentificadoAPI(" 555.666.777-88 ");
    EXPECT_EQ(integra.getCPF(), "55566677788");
    EXPECT_EQ(integra.statusUsuario(), "ATIVO");
}

TEST_F(IntegraFluxoTest, ServiceAddressesAndPing)
{
    TQuillboxConfig& config = TQuillboxConfig::GetInstance();
    fluxoLigado();
    {
        TIntegraFluxo integra(banco, 1);
        EXPECT_TRUE(integra.integraFluxo());
        EXPECT_EQ(config.QuillboxApiUrl(), QString::fromStdString(fake.apiUrl()));
        EXPECT_EQ(config.QuillboxUrl(), "https://portal.exemplo.gov.br/");
        EXPECT_TRUE(integra.conexaoServidor());
        EXPECT_FALSE(fake.last("GET", "api/auth/ping").hasHeader("Authorization"));
        fake.respondOnce("GET", "api/auth/ping", 503, "text/html", "<html>manutenção</html>");
        EXPECT_FALSE(integra.conexaoServidor());
        integra.identificaCPF("maria");
        EXPECT_EQ(integra.montaLinkCadastro("maria", "x", true),
                  "https://portal.exemplo.gov.br/credentials/solicitar-acesso-form?internal=S&user=bWFyaWE=&password=eA=="
                  "&document=12345678900");
    }
    // A plain http address is not taken: the one in force stays.
    exec("UPDATE INTEGRACAO SET VALOR = 'http://quillbox.exemplo.gov.br/' WHERE CAMPO = 'URLAPI'");
    TIntegraFluxo inseguro(banco, 1);
    EXPECT_FALSE(inseguro.integraFluxo());
    EXPECT_EQ(config.QuillboxApiUrl(), QString::fromStdString(fake.apiUrl()));
}
