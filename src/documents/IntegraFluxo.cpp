/*
 * Finds the SENHA user that a login names and prepares the flow client for that person's sign-in.
 * The constructor opens the database connection and then loads the integration settings, so the
 * other methods can count on both. identificaCPF and AtivarUsuarioIdentificadoAPI leave a CPF and
 * status in fields that the getters and the flag form of montaLinkCadastro read later. Queries on
 * SENHA take the register's condition from MontaFiltroDB, while service addresses go to the shared
 * TQuillboxConfig instance. The checks turn errors into a result, whereas the methods that write
 * to SENHA let them reach the caller.
 */
#include "documents/IntegraFluxo.h"

#include "data/Configuracao.h"
#include "data/EvCriptografa.h"
#include "documents/FileManagerRequest.h"
#include "documents/QuillboxConfig.h"
#include "documents/QuillboxError.h"
#include "net/Http.h"

namespace orvo {

namespace {

fbx::Value texto(const QString& s)
{
    return fbx::Value(s.toStdString());
}

// The suite's scrambled form of a password, as SENHA stores it.
QString senhaGuardada(const QString& senha)
{
    // A password with no storable form raises here, before the caller's statement runs, so
    // atualizaSenha leaves the old password in place.
    const std::optional<QString> forma = TEvCriptografa::formaArmazenada(TEvCriptografa().TextToCriptoBin(senha));
    if (!forma)
        throw QuillboxError(QStringLiteral("A senha tem um caractere que a tabela SENHA não guarda."));
    return *forma;
}

// Alternatives of identificaCPF's WHERE: CPF, e-mail, personal e-mail or login. The outer
// parentheses keep the ORs together, so the conditions appended after them apply to each
// alternative. CPFs are compared as BIGINT, which makes 01234567890 equal 1234567890; the '0' put
// in front lets a blank one cast to 0. The "<> 0" and "<> ''" tests stop a blank input from
// matching users whose own field is blank.
const char* const kAlternativas[] = {
    "    (((CAST((TRIM('0' || TRIM((SELECT X.NUMERO FROM PEGA_NUMERO(COALESCE(S.CPF, F.INSMF, '0')) X)))) AS BIGINT) = "
    "CAST((TRIM((SELECT X.NUMERO FROM PEGA_NUMERO(COALESCE(TRIM('0' || CAST(:CPF AS VARCHAR(100))), '0')) X))) AS "
    "BIGINT)) ",
    "      AND (CAST((TRIM('0' || TRIM((SELECT X.NUMERO FROM PEGA_NUMERO(COALESCE(S.CPF, F.INSMF, '0')) X)))) AS "
    "BIGINT) <> 0)) ",
    "     OR ",
    "     ((TRIM(LOWER(COALESCE(F.EMAIL, ''))) = TRIM(LOWER(COALESCE(CAST(:EMAIL AS VARCHAR(100)), '')))) ",
    "      AND (TRIM(LOWER(COALESCE(F.EMAIL, ''))) <> '')) ",
    "     OR ",
    "     ((TRIM(LOWER(COALESCE(F.EMAIL_PESSOAL, ''))) = TRIM(LOWER(COALESCE(CAST(:EMAIL_PESSOAL AS VARCHAR(100)), "
    "'')))) ",
    "      AND (TRIM(LOWER(COALESCE(F.EMAIL_PESSOAL, ''))) <> '')) ",
    "     OR ",
    "     ((TRIM(UPPER(COALESCE(S.LOGIN, ''))) = TRIM(UPPER(COALESCE(CAST(:LOGIN AS VARCHAR(100)), '')))) ",
    "      AND (TRIM(UPPER(COALESCE(S.LOGIN, ''))) <> '')) ",
    "    ) ",
};

} // namespace

void exigeHttps(const QString& url, const QString& configuracao)
{
    if (url.trimmed().startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return;
    throw EnderecoSemHttps(QStringLiteral("O endereço \"%1\" da configuração %2 (tabela INTEGRACAO) não usa https. "
                                       "O sistema só fala com o Quillbox por conexão segura: informe um endereço "
                                       "https:// nessa configuração. Nada foi enviado.")
                            .arg(url.trimmed(), configuracao));
}

TIntegraFluxo::TIntegraFluxo(const QString& StringCon, int DB) : FDB(DB)
{
    const Configuracao& c = configuracao();
    FDConnection.params() = QStringList{QStringLiteral("DriverName=FB"), QStringLiteral("User_Name=") + c.usuarioBanco,
                                        QStringLiteral("Password=") + c.senhaBanco, QStringLiteral("Database=") + StringCon,
                                        QStringLiteral("CharacterSet=WIN1252"), QStringLiteral("SqlDialect=3")};
    FDConnection.connect();
    FDConnection.defineContexto(QStringLiteral("_DB"), QString::number(FDB));
    // Without a number MontaFiltroDB adds no condition, and queries would mix the users of several
    // registers. Hence -1 passes with a count of 0 or 1 and raises from 2 up; count(CGC) leaves
    // out rows whose CGC is null.
    if (FDB < 0) {
        const ResultSet rs = FDConnection.select(QStringLiteral("select count(CGC) from cadcli "));
        if (!rs.empty() && rs.rows[0][0].toInt64() > 1)
            throw QuillboxError(
                QStringLiteral("Necessário informar o DB no construtor da classe “TIntegraFluxo” do Projeto!"));
    }
    CarregaIntegracao();
}

TIntegraFluxo::~TIntegraFluxo()
{
    try {
        // An exception leaving a destructor would end the program, so a failed disconnect is
        // dropped.
        FDConnection.disconnect();
    } catch (...) {
    }
}

// Builds the register's condition with its own leading and trailing blanks, so it can be appended
// to any statement here. With FDB 3, alias "S" and word "AND" it gives "AND S.DB = 3"; with a
// negative FDB it gives nothing and the statement stays valid without it.
QString TIntegraFluxo::MontaFiltroDB(const QString& alias, const QString& palavra) const
{
    if (FDB < 0)
        return {};
    QString s = QStringLiteral(" ");
    if (!palavra.trimmed().isEmpty())
        s += QLatin1Char(' ') + palavra.trimmed() + QLatin1Char(' ');
    if (!alias.trimmed().isEmpty())
        s += alias.trimmed() + QLatin1Char('.');
    return s + QStringLiteral("DB = ") + QString::number(FDB) + QLatin1Char(' ');
}

void TIntegraFluxo::CarregaIntegracao()
{
    // Created before the settings are read, so the link methods have a client even when the
    // integration turns out to be off.
    LQuillbox = TQuillbox::New();
    QtdFluxoNaoLido = 0;
    vSiglaSistema = QStringLiteral("ORVO");
    try {
        const ResultSet rs = FDConnection.select(QStringLiteral("select * from integracao where sistema = 'FLUXO' ")
                                                 + MontaFiltroDB(QString(), QStringLiteral("AND")));
        // Gives the first row's value for a field, or nullopt when the field has no row; the
        // address checks below treat that the same as a blank value.
        auto valor = [&](const char* campo) -> std::optional<QString> {
            for (size_t i = 0; i < rs.rows.size(); ++i)
                if (rs.text(i, QStringLiteral("CAMPO")) == QLatin1String(campo))
                    return rs.text(i, QStringLiteral("VALOR"));
            return std::nullopt;
        };
        // Only an exact "S" turns the integration on; a missing row or a lower-case "s" leaves it
        // off, and the addresses in force are then not touched.
        VIntegraFluxo = valor("INTEGRADO").value_or(QString()) == QLatin1String("S");
        if (!VIntegraFluxo)
            return;
        TQuillboxConfig& config = TQuillboxConfig::GetInstance();
        // A blank address keeps the one in force; a plain http one is refused.
        if (const auto base = valor("URLBASE"); base && !base->trimmed().isEmpty()) {
            exigeHttps(*base, QStringLiteral("FLUXO/URLBASE"));
            config.SetQuillboxUrl(base->trimmed());
        }
        if (const auto api = valor("URLAPI"); api && !api->trimmed().isEmpty()) {
            exigeHttps(*api, QStringLiteral("FLUXO/URLAPI"));
            config.SetQuillboxApiUrl(api->trimmed());
        }
    } catch (const std::exception&) {
        // An error caught while reading or checking the settings switches the integration off
        // instead of failing the constructor.
        VIntegraFluxo = false;
    }
}

QString TIntegraFluxo::identificaCPF(const QString& pLogin)
{
    QString sql = QStringLiteral("SELECT DISTINCT (select pega_numero.numero from pega_numero(S.cpf)) as cpf, "
                                 "CASE S.BLOQUEADO WHEN 'F' THEN 'ATIVO' WHEN 'T' THEN 'BLOQUEADO' ELSE 'BLOQUEADO' "
                                 "END AS status FROM SENHA S LEFT JOIN DESFOR F ON ");
    // The supplier is joined by its key when a register number is in use, and by the CODIF code
    // otherwise.
    sql += FDB >= 0 ? QStringLiteral("F.PK_DESFOR = S.FK_DESFOR") : QStringLiteral("F.CODIF = S.CODIF");
    sql += QStringLiteral(" WHERE ");
    for (const char* parte : kAlternativas)
        sql += QString::fromLatin1(parte);
    sql += QStringLiteral("AND (TRIM(COALESCE(S.LOGIN, '')) <> '') ") + MontaFiltroDB(QStringLiteral("S"), QStringLiteral("AND"));

    QString cpf = pLogin;
    // Only the underscores of an unfilled input mask go here; the query passes the rest through
    // PEGA_NUMERO before comparing.
    cpf.remove(QLatin1Char('_'));
    const ResultSet rs = FDConnection.select(sql, std::vector<std::pair<QString, fbx::Value>>{
                                                      {QStringLiteral("CPF"), texto(cpf)},
                                                      {QStringLiteral("EMAIL"), texto(pLogin)},
                                                      {QStringLiteral("EMAIL_PESSOAL"), texto(pLogin)},
                                                      {QStringLiteral("LOGIN"), texto(pLogin)}});
    if (rs.empty()) {
        // Clears the CPF of an earlier lookup, so getCPF can't return another user's after a miss.
        vCpfUsuario.clear();
        vStatusUsuario = QStringLiteral("BLOQUEADO");
    } else {
        // The CASE gives a blank-padded CHAR.
        vCpfUsuario = rs.text(0, QStringLiteral("CPF")).trimmed();
        // ATIVO is padded to the length of BLOQUEADO, nine characters, and would not compare equal
        // without the trim.
        vStatusUsuario = rs.text(0, QStringLiteral("STATUS")).trimmed();
    }
    return vCpfUsuario;
}

// Takes the CPF as given, without a query, and marks the user active. Dots and hyphens are
// removed, so 111.222.333-44 is kept as 11122233344.
void TIntegraFluxo::AtivarUsuarioIdentificadoAPI(const QString& ACpf)
{
    QString cpf = ACpf.trimmed();
    cpf.remove(QLatin1Char('.')).remove(QLatin1Char('-'));
    vCpfUsuario = cpf;
    vStatusUsuario = QStringLiteral("ATIVO");
}

bool TIntegraFluxo::ValidaUsuarioOrvo(const QString& pLogin, const QString& PSenha)
{
    try {
        // The password is turned into its stored form inside the try, so one that SENHA can't hold
        // counts as a wrong password.
        const ResultSet rs = FDConnection.select(
            QStringLiteral("SELECT LOGIN FROM SENHA WHERE UPPER(LOGIN) = :login and SENHA = :SENHA ")
                + MontaFiltroDB(QString(), QStringLiteral("AND")),
            std::vector<std::pair<QString, fbx::Value>>{{QStringLiteral("login"), texto(pLogin.toUpper())},
                                                        {QStringLiteral("SENHA"), texto(senhaGuardada(PSenha))}});
        return !rs.empty();
    } catch (const std::exception&) {
        return false;
    }
}

bool TIntegraFluxo::CPFExiste(const QString& PCpf, QString& pMsg)
{
    try {
        // The stored CPF goes through pega_numero but PCpf is compared as given, so the caller
        // must pass it without the mask.
        const ResultSet rs = FDConnection.select(
            QStringLiteral("SELECT FIRST 1 CPF, NOME FROM SENHA where (select pega_numero.numero from "
                           "pega_numero(senha.cpf)) = :cpf ")
                + MontaFiltroDB(QString(), QStringLiteral("AND")),
            std::vector<std::pair<QString, fbx::Value>>{{QStringLiteral("cpf"), texto(PCpf)}});
        if (rs.empty()) {
            pMsg.clear();
            return false;
        }
        pMsg = QStringLiteral("CPF ") + PCpf + QStringLiteral(" já existe para o usuário ") + rs.text(0, QStringLiteral("NOME"));
        return true;
    } catch (const std::exception& e) {
        pMsg = QStringLiteral("Erro: ") + QString::fromUtf8(e.what());
        // A failed check answers as if the CPF were taken, so a caller that goes by the result
        // won't save an unchecked one.
        return true;
    }
}

// Changes the table only: vCpfUsuario keeps its value until the next identificaCPF or
// AtivarUsuarioIdentificadoAPI.
void TIntegraFluxo::salvaCPF(const QString& pLogin, const QString& pCpf)
{
    FDConnection.execSql(QStringLiteral("UPDATE SENHA SET CPF = :cpf WHERE UPPER(LOGIN) = :login ")
                             + MontaFiltroDB(QString(), QStringLiteral("AND")),
                         std::vector<std::pair<QString, fbx::Value>>{{QStringLiteral("cpf"), texto(pCpf)},
                                                                     {QStringLiteral("login"), texto(pLogin.toUpper())}});
}

void TIntegraFluxo::atualizaSenha(const QString& plogin, const QString& pNovaSenha)
{
    FDConnection.execSql(
        QStringLiteral("UPDATE SENHA SET SENHA = :senha WHERE UPPER(LOGIN) = :login ")
            + MontaFiltroDB(QString(), QStringLiteral("AND")),
        std::vector<std::pair<QString, fbx::Value>>{{QStringLiteral("senha"), texto(senhaGuardada(pNovaSenha))},
                                                    {QStringLiteral("login"), texto(plogin.toUpper())}});
}

bool TIntegraFluxo::conexaoServidor()
{
    try {
        net::HttpRequest r;
        r.url = juntaUrl(TQuillboxConfig::GetInstance().QuillboxApiUrl(), QStringLiteral("api/auth/ping"));
        r.connectTimeoutMs = TQuillboxConfig::GetInstance().RequestTimeout();
        // The same limit covers connecting and the whole exchange, so a server that accepts the
        // connection but answers too slowly counts as unreachable.
        r.totalTimeoutMs = r.connectTimeoutMs;
        r.extraCaFile = configuracao().arquivoCAExtra;
        r.maxBodyBytes = limiteRespostaJson();
        return net::perform(r).statusCode == 200;
    } catch (const std::exception&) {
        return false;
    }
}

QString TIntegraFluxo::montaLinkCadastro(const QString& pLogin, const QString& pSenha, bool envCPF)
{
    // With envCPF the link carries the CPF of the last identification, so one of the methods that
    // set it has to run first; otherwise it is empty.
    return LQuillbox->LinkSolicitarAcessoFormulario(pLogin, pSenha, envCPF ? vCpfUsuario : QString());
}

QString TIntegraFluxo::montaLinkCadastro(const QString& pLogin, const QString& pSenha, const QString& pCpf)
{
    return LQuillbox->LinkSolicitarAcessoFormulario(pLogin, pSenha, pCpf);
}

QString TIntegraFluxo::montaLinkLoginFluxo(const QString& aLoginFlow, const QString& aSenhaFlow)
{
    // The key is made from the flow credentials only when both are filled in; if either is blank,
    // the client's own access key is used.
    const QString chave = aLoginFlow.trimmed().isEmpty() || aSenhaFlow.trimmed().isEmpty()
                              ? LQuillbox->GerarChaveAcesso()
                              : LQuillbox->GerarChaveUsuarioSenha(aLoginFlow, aSenhaFlow);
    return LQuillbox->LinkCaixaEntrada(false, chave);
}

} // namespace orvo
