/*
 * Turns the text of a database error into Portuguese message boxes and shows them. TrataErroBanco
 * passes the error text and the look-ups from consultasDaBaseDoAno to caixasErroBanco, then shows
 * the boxes that come back. The rules search an upper-cased copy of the text and append to one
 * list, so a text that meets several conditions gives several boxes. A look-up opens its
 * connection when a rule calls it, and its failure is caught inside that rule.
 */
#include "data/TrataErroBanco.h"

#include "data/BaseDados.h"
#include "data/Configuracao.h"
#include "data/Connection.h"
#include "data/EventosPendentes.h"
#include "data/IniFile.h"
#include "data/TrataErros.h"

#include <QCoreApplication>
#include <optional>

namespace orvo {
namespace {

const QString kErro = QStringLiteral("Erro");
const QString kAtencao = QStringLiteral("Atenção");

// The search is case-sensitive, so the parts must be written in capitals to match the copy made by
// maiusculasAscii. An empty list of parts gives true.
bool contemTodos(const QString& u, std::initializer_list<const char*> partes)
{
    for (const char* p : partes)
        if (!u.contains(QLatin1String(p)))
            return false;
    return true;
}

// Rule 1: the suite's unique key of the discount details, explained when the
// suite is set to control the discount balance by the revenue detail.
bool regraDesconto(const QString& erro, const ConsultasErroBanco& c, std::vector<CaixaErroBanco>& caixas)
{
    try {
        // Calling an empty std::function would throw; a missing look-up just leaves the rule
        // undecided.
        if (!c.parametrosDesconto)
            return false;
        const ParametrosDesconto p = c.parametrosDesconto();
        // The box is given when receitaDetalhe is N or ME, or when ctaPagDesco is N. The pair "S"
        // and "N" gives it; "S" and "S" does not, nor do two missing rows, which read as empty.
        if (p.receitaDetalhe != QLatin1String("N") && p.receitaDetalhe != QLatin1String("ME")
            && p.ctaPagDesco != QLatin1String("N"))
            return false;
        caixas.push_back({1,
                          {QStringLiteral("Violação de Chave Única de Detalhamento ao inserir descontos de pagamento!\r\r"
                                          "Conforme parametrizado, o sistema está controlando o saldo financeiro do "
                                          "desconto pelo Detalhamento da Ficha de Receita. \r\rVerifique se existe "
                                          "Detalhamento da Conta Corrente igual o Detalhamento da Ficha de Receita. \r\r"
                                          "OBS: Esta verificação ocorre independente do Detalhamento da Conta Corrente "
                                          "possuir data de encerramento. \r\rDescrição do problema: \r")
                               + erro,
                           kAtencao, IconeAviso::Atencao}});
        return true;
    } catch (...) {
        // A failed look-up must not hide the original error: false leaves the text to the later
        // rules, and to rule 9 if none of them takes it.
        return false;
    }
}

// Rule 8: the database blocked for maintenance; the register says by whom.
// nullopt when the register cannot be read.
std::optional<CaixaErroBanco> regraBloqueio(const QString& erro, const ConsultasErroBanco& c)
{
    try {
        if (!c.bloqueio)
            return std::nullopt;
        const BloqueioBanco b = c.bloqueio();
        // Without the S flag the error still belongs to rule 8: it is shown as it came, and rule 9
        // adds no second box.
        if (b.bloqBanco.trimmed() != QLatin1String("S"))
            return CaixaErroBanco{8, {erro, kErro, IconeAviso::Erro}};
        return CaixaErroBanco{
            8,
            {QStringLiteral("Atenção!!! \r\rOperação não permitida, banco de dados bloqueado para manutenção!\r\r"
                            "A Operação será cancelada.\r\rUsuário responsável pelo bloqueio: ")
                 + b.bloqNome + QStringLiteral("\rMensagem do usuário: ") + b.bloqMsg + QStringLiteral("\r\rErro:")
                 + erro,
             kErro, IconeAviso::Erro}};
    } catch (...) {
        return std::nullopt;
    }
}

CaixaErroBanco caixaErro(int regra, const QString& texto)
{
    return {regra, {texto, kErro, IconeAviso::Erro}};
}

// A connection of its own to the year's database, as the database test
// makes it.
void abreConexaoDoAno(Connection& c)
{
    // The year goes into both the folder and the file name. With Ano 2024, server srv on Windows
    // and Caminho_Base_Dados C:\ORVO_8\, the database is srv:C:\ORVO_8\ARQ2024\ORVO2024.FDB.
    const IniFile ini(CaminhoOrvoIni());
    const QString ano = ini.readString(QStringLiteral("ORVO"), QStringLiteral("Ano")).trimmed();
    c.setParam(QStringLiteral("Database"), CaminhoPorTipo(QStringLiteral("B")) + QStringLiteral("ORVO") + ano
                                               + QStringLiteral(".FDB"));
    c.setParam(QStringLiteral("User_Name"), configuracao().usuarioBanco);
    c.setParam(QStringLiteral("Password"), configuracao().senhaBanco);
    // Takes the database and the account from the parameters set above, so it has to come last.
    c.connect();
}

QString valorDoParametro(Connection& c, const QString& parametro)
{
    // FiltroDB is given AND because its condition is appended to a WHERE that already has two
    // tests; when it returns an empty text the statement is complete without it.
    const ResultSet rs = c.select(QStringLiteral("SELECT A.VALOR FROM CONFIG_ORVO A WHERE A.MODULO = ? AND A.PARAMETRO = ? ")
                                      + FiltroDB(QStringLiteral("A"), QStringLiteral("AND")),
                                  std::vector<fbx::Value>{"CONTAS", parametro.toStdString()});
    return rs.empty() ? QString() : rs.text(0, QStringLiteral("VALOR")).trimmed();
}

} // namespace

// Characters are replaced one for one, so a position found in the copy is also valid in the
// original text. caixasErroBanco depends on this when it calls TrechoAteAspas. As an example,
// "ação" becomes "AçãO".
QString maiusculasAscii(const QString& texto)
{
    QString u = texto;
    for (QChar& ch : u)
        if (ch >= QLatin1Char('a') && ch <= QLatin1Char('z'))
            ch = QChar(ch.unicode() - 'a' + 'A');
    return u;
}

// With posicao 5 and the text abc FK_X" on T, inicio is 4 and the quote is at 8, so five
// characters are taken: FK_X". A posicao of 0 or less is treated as 1.
QString TrechoAteAspas(int posicao, const QString& erro)
{
    const qsizetype inicio = std::max(posicao, 1) - 1;
    const qsizetype aspas = erro.indexOf(QLatin1Char('"'), inicio);
    return QStringLiteral("\n") + (aspas < 0 ? erro.mid(inicio) : erro.mid(inicio, aspas - inicio + 1));
}

// The tests are separate ifs, not a chain, and their order is the order of the boxes: a text with
// both FK_ and PK_ gives box 4 and then box 5.
std::vector<CaixaErroBanco> caixasErroBanco(const QString& erro, const ConsultasErroBanco& consultas)
{
    const QString u = maiusculasAscii(erro);
    std::vector<CaixaErroBanco> caixas;
    bool tratado = false;
    // Counts from 1, as TrechoAteAspas expects. It is called where the word is already known to be
    // present, so the result is at least 1.
    auto posicao = [&u](const char* palavra) { return int(u.indexOf(QLatin1String(palavra))) + 1; };

    // All four parts must be present before the database is asked, so the violation of another key
    // does not cost a connection.
    if (contemTodos(u, {"UNQ1_DESCON_DETALHE", "_RECEIT_DESCON_DETALHE", "_DESCSUB", "_SUBORD"}))
        tratado = regraDesconto(erro, consultas, caixas);
    if (u.contains(QLatin1String("DEADLOCK"))) {
        caixas.push_back({2,
                          {QStringLiteral("Ocorreram Problemas com conflito de transação! \r\rTente novamente! Se "
                                          "persistir o problema entre em contato com seu representante ou suporte "
                                          "técnico, informando o problema abaixo.\r\rDescrição do problema: \r")
                               + erro,
                           kAtencao, IconeAviso::Atencao}});
        tratado = true;
    }
    if (u.contains(QLatin1String("VALOR_MENOR_ANULADO"))) {
        caixas.push_back(caixaErro(3, QStringLiteral("Atenção!!! \r\rErro de checagem! Com essa alteração o valor poderá "
                                                     "ficar negativo devido já existir uma anulação! \rA Operação será "
                                                     "cancelada.\r\r Checagem:")
                                          + TrechoAteAspas(posicao("VALOR_MENOR_ANULADO"), erro)));
        tratado = true;
    }
    if (u.contains(QLatin1String("FK_"))) {
        caixas.push_back(caixaErro(4, QStringLiteral("Atenção!!! \r\rExistem Registros que dependem do Registro que você "
                                                     "está tentando alterar ou excluir...\rA Operação será cancelada.\r\r"
                                                     " Erro de chave estrangeira:")
                                          + TrechoAteAspas(posicao("FK_"), erro)));
        tratado = true;
    }
    if (u.contains(QLatin1String("UNIQUE INDEX")) || u.contains(QLatin1String("PK_"))) {
        caixas.push_back(caixaErro(5, QStringLiteral("Atenção!!! \r\rViolação de Chave Primária! Registro já Existe...\r\r"
                                                     "A Operação será cancelada.\r")
                                          + u));
        tratado = true;
    }
    if (u.contains(QLatin1String("MUST HAVE A VALUE"))) {
        caixas.push_back(caixaErro(6, QStringLiteral("Atenção!!! \r\rCampo de Preenchimento Obrigatório!!!\r\r"
                                                     "Favor Informar um Valor")));
        tratado = true;
    }
    if (u.contains(QLatin1String("COLUMN UNKNOWN"))) {
        caixas.push_back(caixaErro(7, QStringLiteral("Atenção!!! \r\rCampo não encontrado na Tabela do Banco de Dados...\r"
                                                     "Efetuar Atualização do TABDEF...\r\rPode ser Necessário Atualizar "
                                                     "o Banco do Exercicio Anterior\r\rErro Campo Não Encontrado:")
                                          + u));
        tratado = true;
    }
    // u keeps accented letters as they came, so these texts match only when Ç, Ã and Ó are already
    // capitals in the error.
    if (u.contains(QStringLiteral("OPERAÇÃO NÃO PERMITIDA, BANCO DE DADOS BLOQUEADO!"))
        || u.contains(QStringLiteral("FALHA CATASTRÓFICA"))) {
        const std::optional<CaixaErroBanco> bloqueio = regraBloqueio(erro, consultas);
        if (bloqueio)
            caixas.push_back(*bloqueio);
        tratado = bloqueio.has_value();
    }
    // The fallback gives an unrecognised error one box with its full text, so the user is still
    // told something.
    if (!tratado)
        caixas.push_back(caixaErro(9, QStringLiteral("Ocorreram Problemas...\r") + erro));
    return caixas;
}

QString FiltroDB(const QString& alias, const QString& filtro)
{
    // Without a register no condition is added, and the caller's query runs unfiltered.
    TCadCli* cadcli = Tdm::_CadCli();
    return cadcli ? cadcli->FiltraDB(alias, filtro) : QString();
}

// The lambdas capture nothing and open their Connection when called, so building this object
// touches no database. The Connection is local to the call, so it is destroyed on an exception as
// well as on a normal return.
ConsultasErroBanco consultasDaBaseDoAno()
{
    ConsultasErroBanco c;
    c.parametrosDesconto = [] {
        Connection conexao;
        abreConexaoDoAno(conexao);
        return ParametrosDesconto{valorDoParametro(conexao, QStringLiteral("RECEITA_DETALHE")),
                                  valorDoParametro(conexao, QStringLiteral("CTA_PAG_DESCO"))};
    };
    c.bloqueio = [] {
        Connection conexao;
        abreConexaoDoAno(conexao);
        const ResultSet rs = conexao.select(QStringLiteral("SELECT BLOQBANCO, BLOQNOME, BLOQMSG FROM CADCLI"));
        // Blank fields make regraBloqueio find no S, so it shows the plain error.
        if (rs.empty())
            return BloqueioBanco{};
        return BloqueioBanco{rs.text(0, QStringLiteral("BLOQBANCO")), rs.text(0, QStringLiteral("BLOQNOME")),
                             rs.text(0, QStringLiteral("BLOQMSG"))};
    };
    return c;
}

bool TrataErroBanco(const QString& erro)
{
    try {
        for (const CaixaErroBanco& caixa : caixasErroBanco(erro, consultasDaBaseDoAno())) {
            // Events are processed only when an application object exists; the box is requested in
            // both cases.
            if (QCoreApplication::instance())
                processaEventosPendentes();
            mostraAviso(caixa.aviso.texto, caixa.aviso.titulo, caixa.aviso.icone);
        }
    } catch (...) {
        // The caller aborts the update whatever happened here.
    }
    return true;
}

} // namespace orvo
