/*
 * Turns exceptions into message boxes for the operator and, when the database link is lost, into a
 * reconnection. classificaExcecao reduces an exception to an Excecao, respostaExcecao chooses the
 * boxes and the reconnection mode without showing anything, and trata shows the boxes and then
 * reconnects. Server errors that are not a lost link are looked up by code before the message
 * rules are tried. A lost link reported to agendaReconexao waits in g_pendente until the event
 * loop can handle it, then takes the same path. AtivaTratamentoExcecoes has to run first: without
 * a handler a queued reconnection is dropped.
 */
#include "data/AppException.h"

#include "data/BaseDados.h"
#include "data/CaixasAbertas.h"
#include "data/Configuracao.h"
#include "data/DataSet.h"
#include "data/EventosPendentes.h"
#include "data/TrataErroBanco.h"
#include "db/fbx.h"

#include <QCoreApplication>
#include <QPointer>
#include <algorithm>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace orvo {
namespace {

const QString kTituloAtencao = QStringLiteral("Atenção");
// Title of the boxes about a missing table or field, whose cure is to update the database
// structure.
const QString kEstrutura = QStringLiteral("ERRO DE ESTRUTURA");

// The tail of the structure messages.
const QString kT1 = QStringLiteral("\rAtualize a estrutura dos arquivos!!!\rComo: \"Módulo Principal\"- Menu "
                                   "\"Utilitarios\"-\"Atualização da Base de Dados\" !!!\r\r");

// Failed to establish a connection: the server does not answer (yet).
constexpr intptr_t kFalhaAoConectar = 335544722;

// Firebird's network and shutdown codes: the link to the server is gone.
constexpr intptr_t kCodigosConexaoPerdida[] = {fbx::code::network_error, kFalhaAoConectar,
                                               fbx::code::net_read_error, fbx::code::net_write_error,
                                               fbx::code::lost_db_connection, fbx::code::att_shutdown};

// The codes of the table below that mean a lost link: the reconnection's
// box gives their text rather than the engine's English.
constexpr intptr_t kPerdasDaTabela[] = {fbx::code::network_error, kFalhaAoConectar, fbx::code::net_read_error,
                                        fbx::code::lost_db_connection};

// The server's error codes the operator is told about in words of ours;
// with M the error's own message follows the text.
struct TextoCodigo {
    intptr_t codigo;
    // UTF-8 bytes, converted with QString::fromUtf8 wherever a row is used; "\r" breaks the line.
    const char* texto;
    bool comMensagem;
};

// Named because MensagemErroIB treats this code apart: its text ends in "contate " and the support
// contact is added there.
constexpr intptr_t kCorrupcao = 335544404;

// One row per code: textoDoCodigo stops at the first match, so a second row for the same code
// would never be used.
const TextoCodigo kTextosCodigo[] = {
    {335544321, "Expressão numérica inválida ou string truncada. Contate Suporte", false},
    {335544324, "Endereço inválido para o Banco de dados. Conexão não está Ativa", true},
    {335544346, "Tabelas de Sistema Corrompidas", false},
    {335544363, "Operação inválida. Transação inválida ou Nula. Reinicie o Computador ", false},
    {335544375, "O Serviço do Interbase está desligado.\rCausas prováveis:\r(*) O Interbase Server não foi instalado\r"
                "(*) O Interbase Server foi desinstalado do Servidor\r(*) O Serviço do Interbase Server não está sendo "
                "ativado na inicalização do Windows\rdigite CTRL+ALT+DEL Verifique se o serviço INTERBASE SERVER está ativo",
     false},
    {335544402, "Internal ERROR. ", true},
    {335544415, "Internal ERROR. ", true},
    {kCorrupcao, "Foi detecado corrupção no Banco de Dados.\r Anote o módulo que está operando e contate ", false},
    {335544451, "A atualização atual conflita com outro processo na rede\rO Registro pode estar sendo atualizado por "
                "outro Usuário",
     false},
    {335544466, "Este registro não pode ser excluído porque\rExistem outros que dependem dele e que não foram excluídos",
     false},
    {335544472, "Você não tem Acesso ao Banco de Dados. Erro de Acesso, contate o Administrador", true},
    {335544517, "Exceção encontrata no banco de dados. ", true},
    {335544531, "Voce não pode entrar com um Registro NULO.", false},
    {335544665, "Chave Primária já existente. Regitro não pode ser duplicado", false},
    {335544676, "Falta de Memória no Servidor Interbase", false},
    {335544706, "O Nome do Servidor não foi Encontrado ", true},
    {335544721, "O servidor de rede selecionado no SetupServer não foi encontrado ", true},
    {335544722, "Erro na Conexão de Rede Local ", true},
    {335544726, "Erro Lendo dados da Conexão. Contate o Adminstrador da Rede", false},
    {335544741, "Base de Dados está fora do ar. Favor entrar\rem contato com o responsável pela rede na \rlocalidade "
                "selecionada ou tente mais tarde.",
     false},
    {335544751, "O Protocolo de Rede informado na Conexão com o servidor Interbase é Inválido", false},
    {335544753, "Usuário Já Existente no Interbase", false},
    {335544754, "Erro Adicionando Usuário", false},
    {335544755, "Erro Modificando dados do Usuário", false},
    {335544756, "Erro deletando Usuário do Servidor Interbase", false},
};

// Returns a pointer into the static table, or null when the code has no row.
const TextoCodigo* textoDoCodigo(intptr_t codigo)
{
    for (const TextoCodigo& t : kTextosCodigo)
        if (t.codigo == codigo)
            return &t;
    return nullptr;
}

// What follows the reconnection's "FALHA DE CONEXÃO" prefix: the table's
// text of the first lost-link code the error holds, else its message.
QString textoDaPerda(const Excecao& e)
{
    // The error's own order of codes decides, not the table's. An error holding 335544722 gives
    // "Erro na Conexão de Rede Local " and then the engine's message, as that row asks for it.
    for (intptr_t c : e.codigos) {
        if (std::find(std::begin(kPerdasDaTabela), std::end(kPerdasDaTabela), c) == std::end(kPerdasDaTabela))
            continue;
        // Used without a null check, so every code in kPerdasDaTabela must also have a row in
        // kTextosCodigo.
        const TextoCodigo* t = textoDoCodigo(c);
        const QString texto = QString::fromUtf8(t->texto);
        return t->comMensagem ? texto + e.mensagem : texto;
    }
    return e.mensagem;
}

QString contatoSuporte()
{
    // The box about a corrupt database must still appear when the settings cannot be read, so the
    // contact then comes from a default-constructed Configuracao.
    try {
        return configuracao().contatoSuporte;
    } catch (...) {
        return Configuracao().contatoSuporte; // an unreadable settings file has its own message
    }
}

// Only describes a box; trata shows it later. Most callers need just the text and take the default
// title and information icon.
Aviso caixa(const QString& texto, const QString& titulo = kTituloAtencao, IconeAviso icone = IconeAviso::Informacao)
{
    return {texto, titulo, icone};
}

// Text between the first pair of quote marks after `depois` in m.
QString entreAspas(const QString& m, const QString& depois)
{
    const qsizetype p = m.indexOf(depois);
    if (p < 0)
        return {};
    // Either kind of quote may open the text, and the same kind has to close it: 'D"AGUA' gives
    // D"AGUA. Without a closing mark the rest of the message is returned.
    qsizetype abre = -1;
    for (qsizetype i = p + depois.size(); i < m.size(); ++i)
        if (m[i] == QLatin1Char('\'') || m[i] == QLatin1Char('"')) {
            abre = i;
            break;
        }
    if (abre < 0)
        return {};
    const qsizetype fecha = m.indexOf(m[abre], abre + 1);
    return fecha < 0 ? m.mid(abre + 1) : m.mid(abre + 1, fecha - abre - 1);
}

// From a position up to the next line feed.
QString ateQuebra(const QString& m, qsizetype inicio, qsizetype maximo = -1)
{
    // A start beyond the end gives an empty text, which lets callers pass fixed offsets without
    // checking the length.
    if (inicio >= m.size())
        return {};
    const qsizetype lf = m.indexOf(QLatin1Char('\n'), inicio);
    qsizetype n = lf < 0 ? m.size() - inicio : lf - inicio;
    // A negative maximo means no limit.
    if (maximo >= 0)
        n = std::min(n, maximo);
    return m.mid(inicio, n);
}

// Gives two fields a readable label for the operator; other names pass unchanged. The comparison
// is case-sensitive.
QString nomeDoCampo(const QString& campo)
{
    if (campo == QLatin1String("PercConsumo"))
        return QStringLiteral("Percentual de Consumo");
    if (campo == QLatin1String("PercPerda"))
        return QStringLiteral("Percentual da Perda");
    return campo;
}

// D20: the platform's range error of a numeric field.
QString foraDaFaixa(const QString& m)
{
    // The caller has already found this phrase, so f is not negative. "150 is not a valid value
    // for field 'PercPerda'. The allowed range is 0 to 100" gives v 150, campo "Percentual da
    // Perda", l 0 and h 100.
    const QString frase = QStringLiteral("is not a valid value for field");
    const qsizetype f = m.indexOf(frase);
    const QString v = m.left(f).trimmed();
    const QString campo = nomeDoCampo(entreAspas(m.mid(f + frase.size()), QString()).trimmed());
    const QString faixa = QStringLiteral("The allowed range is");
    const qsizetype a = m.indexOf(faixa);
    QString l, h;
    // Without the range phrase both limits stay empty; without "to" everything after the phrase
    // becomes the lower limit.
    if (a >= 0) {
        const qsizetype de = a + faixa.size();
        const qsizetype ate = m.indexOf(QLatin1String("to"), de);
        l = (ate < 0 ? m.mid(de) : m.mid(de, ate - de)).trimmed();
        h = ate < 0 ? QString() : m.mid(ate + 2).trimmed();
    }
    return QStringLiteral("O Valor Informado de: <") + v + QStringLiteral("%> é Inválido!!  O Valor do Campo  <")
           + campo + QStringLiteral(">  deve estar entre  <") + l + QStringLiteral(">  e  <") + h + QStringLiteral("%>");
}

// D10: the platform's text, also with the dataset's name that ours appends.
bool datasetFechado(const QString& m)
{
    const QString texto = QStringLiteral("Cannot perform this operation on a closed dataset");
    // Compared as a whole, or with a suffix such as " (CLIENTES)", so a longer message that merely
    // quotes the sentence goes on to the later rules.
    return m == texto || (m.startsWith(texto + QStringLiteral(" (")) && m.endsWith(QLatin1Char(')')));
}

// Either a box to show or a wish to reconnect. Neither is set when the error has an empty message
// and no lost link, and then nothing is shown.
struct ResultadoD {
    std::optional<Aviso> caixa;
    bool reconecta = false;
};

// The database-message rules D1 to D21; the first that matches decides.
ResultadoD regrasBanco(const Excecao& e)
{
    const QString& m = e.mensagem;
    // The upper-case copy serves the tests that ignore case; tem looks at the original text and is
    // case-sensitive. The order of the rules matters, since some phrases can occur together and
    // the first match returns.
    const QString u = maiusculasAscii(m);
    auto tem = [&m](const char* s) { return m.contains(QLatin1String(s)); };

    if (tem("Field") && u.contains(QLatin1String("NOT FOUND"))) {
        // The dataset's name stands before "Field", followed by a colon and a blank that are cut
        // off: "CLIENTES: Field 'NOME' not found" gives CLIENTES and NOME. A message starting with
        // "Field" gives an empty dataset name.
        const QString antes = m.left(m.indexOf(QLatin1String("Field")));
        const QString dataset = antes.left(std::max<qsizetype>(antes.size() - 2, 0));
        return {caixa(QStringLiteral("O Campo \"") + entreAspas(m, QStringLiteral("Field "))
                          + QStringLiteral("\" não foi encontrado na tabela ") + dataset + QStringLiteral("!! ") + kT1
                          + QStringLiteral("Caso a atualização não resolver o problema, atualize a \"Definição das "
                                           "tabelas\"-\"TABDEF\" pelo \"ATUALIZADOR AUTOMÁTICO\" ou pela internet no site."),
                      kEstrutura)};
    }
    if (tem("Field") && u.contains(QLatin1String("IS NOT OF THE EXPECTED TYPE")))
        return {caixa(QStringLiteral("O Tipo do Campo \"") + entreAspas(m, QStringLiteral("Field "))
                      + QStringLiteral("\" foi modificado !!  \rAtualize a estrutura dos arquivos!!!\rEntre no "
                                       "\"Módulo Principal\"- Menu \"Utilitarios\"-\"Correção da Base de Dados\" - "
                                       "\"Correção da Estrutura\"!!!\r\rCaso a atualização não resolver o problema, "
                                       "atualize a \"Definição das tabelas\" pela internet no site."))};
    // Only the bare message matches here and gets the warning icon; a longer one containing these
    // words reaches the later "Key violation" rule, which also shows the message itself.
    if (m == QLatin1String("Key violation"))
        return {caixa(QStringLiteral("Não foi possível inserir este Registro. Violação de Chave!!"), kTituloAtencao,
                      IconeAviso::Atencao)};
    if (m == QLatin1String("Master has detail records. Cannot delete or modify."))
        return {caixa(QStringLiteral("Não é possivel deletar este registro.\rEstá sendo utilizado em outro(s) "
                                     "cadastro(s).\r\rVerifique e tente novamente..."))};
    if (tem("a valid date"))
        return {caixa(QStringLiteral("Data inválida, favor redigitá-la."))};
    if (tem("must have a value")) {
        // Takes what stands between the six characters of "Field " and the blank before "must": in
        // "Field NOME must have a value" fim is 10, so four characters from position 6 give NOME.
        const qsizetype fim = m.indexOf(QLatin1String("must have a value")) - 1;
        return {caixa(QStringLiteral("O Campo ") + m.mid(6, std::max<qsizetype>(fim - 6, 0))
                      + QStringLiteral(" deve ser preenchido!!"))};
    }
    if (tem("Record locked by another user"))
        return {caixa(QStringLiteral("Acesso ao registro foi negado.\r\rO mesmo esta em uso por outro usuário.\r\r"
                                     "Verifique, ou tente mais tarde."))};
    if (m == QLatin1String("Record/Key deleted"))
        return {caixa(QStringLiteral("Este registro foi excluído por outro usuário!!"))};
    if (tem("Field value required")) {
        const qsizetype p = m.indexOf(QLatin1String("Field:"));
        const QString campo = p < 0 ? QString() : m.mid(p + 7, p + 28);
        return {caixa(QStringLiteral("O Campo ") + campo + QStringLiteral(" deve ser preenchido!!"))};
    }
    if (datasetFechado(m))
        return {caixa(QStringLiteral("Um Arquivo utilizado por esta janela não está Aberto!!"))};
    if (tem("There is no default printer currently selected"))
        return {caixa(QStringLiteral("ATENÇÃO! Não existe impressora instala ou definida como padrão."))};
    if (tem("Table does not exist")) {
        // Skips "File:" and one blank, so "File: CLIENTES.DB" yields CLIENTES.DB; without that
        // mark the name stays empty.
        const qsizetype p = m.indexOf(QLatin1String("File:"));
        return {caixa(QStringLiteral("O Arquivo não existe. -> ") + (p < 0 ? QString() : m.mid(p + 6)))};
    }
    if (tem("Dataset not in edit or insert mode"))
        return {caixa(QStringLiteral("O Arquivo não está em modo edição ou inserção!!"))};
    if (tem("Cannot focus a disable"))
        return {caixa(QStringLiteral("Não é possível focar uma janela invisível ou inexistente!!"))};
    if (tem("empty dataset"))
        return {caixa(QStringLiteral("Operação inválida em uma tabela vazia!!"))};
    if (tem("Circular datalinks are not"))
        return {caixa(QStringLiteral("Ocorreu um Circular Datalink!!"))};
    if (tem("is not a valid floating point"))
        return {caixa(QStringLiteral("Número inválido favor redigitá-lo!"))};
    if (tem("Key violation"))
        return {caixa(QStringLiteral("Violação de chave primária! Código já existe! Verifique! \r") + m)};
    if (tem("Invalid input value."))
        return {caixa(QStringLiteral("Conteúdo do campo informado Inválido!! Após [Ok], Pressione [Esc] para retornar "
                                     "o conteúdo anterior"))};
    if (tem("is not a valid value for field"))
        return {caixa(foraDaFaixa(m))};
    // Firebird 3 seldom says "unable to complete" once attached: its network
    // and shutdown codes mean the same.
    if (u.contains(QLatin1String("UNABLE TO COMPLETE")) || e.conexaoPerdida)
        return {std::nullopt, true};
    // No rule knows the message, so the operator sees it as it came.
    if (!m.isEmpty())
        return {caixa(m)};
    return {};
}

// Exceptions that are neither database nor conversion errors.
RespostaExcecao outraExcecao(const QString& m)
{
    const QString u = maiusculasAscii(m);
    if (u.contains(QLatin1String("TABLE UNKNOWN")))
        return {{caixa(QStringLiteral("A Tabela \"") + ateQuebra(m, 14) + QStringLiteral("\" não foi encontrada no banco "
                                                                                         "de dados !! ")
                           + kT1
                           + QStringLiteral("Caso a atualização não resolver o problema, atualize a \"Definição das "
                                            "tabelas\"-\"TABDEF\" pelo atualizador automático ou pela internet no site. "),
                       kEstrutura)}};
    // Skips the seven letters of UNKNOWN and one separator: in "Column unknown\nNOME\n" the word
    // starts at 7, so the name is read from 15 up to the next line feed. The position found in u
    // is applied to m, so both must have the same length.
    if (u.contains(QLatin1String("COLUMN UNKNOWN")))
        return {{caixa(QStringLiteral("O Campo \"") + ateQuebra(m, u.indexOf(QLatin1String("UNKNOWN")) + 8, 19999)
                           + QStringLiteral("\" não foi encontrado na tabela !! ") + kT1
                           + QStringLiteral("Caso a atualização não resolver o problema, atualize a \"Definição das "
                                            "tabelas\"-\"TABDEF\" através do módulo \"atualizador automático via "
                                            "internet\" ou pelo site."),
                       kEstrutura)}};
    // The text is the only sign of a lost link here, as exceptions of this class carry no server
    // codes.
    if (u.contains(QLatin1String("UNABLE TO COMPLETE")))
        return {{}, Reconexao::ComParametrosEMarca33};
    return {{caixa(QStringLiteral("O seguinte erro ocorreu...\rErro:") + m)}};
}

// Applies the message rules and turns their result into a response. The rules only say that a
// reconnection is needed; the caller chooses its mode through seReconecta.
RespostaExcecao comRegrasBanco(const Excecao& e, Reconexao seReconecta)
{
    const ResultadoD d = regrasBanco(e);
    if (d.reconecta)
        return {{}, seReconecta};
    if (d.caixa)
        return {{*d.caixa}};
    return {};
}

// The database access layer: a lost link reconnects, a code of the server
// table gets its text, the rest goes through the database-message rules.
RespostaExcecao erroDoServidor(const Excecao& e)
{
    // Has to come before the code table: the table also has rows for lost-link codes such as
    // 335544722, and a match there would only show a box and never reconnect.
    if (e.conexaoPerdida || maiusculasAscii(e.mensagem).contains(QLatin1String("UNABLE TO COMPLETE")))
        return {{}, Reconexao::SemParametros};
    const QString texto = MensagemErroIB(e.codigos, e.mensagem);
    if (!texto.isEmpty())
        return {{caixa(texto)}};
    return comRegrasBanco(e, Reconexao::SemParametros);
}

// The client library found is not the one the program was built for.
bool bibliotecaIncompativel(const QString& m)
{
    const QString l = m.toLower();
    return l.contains(QLatin1String("cannot load vendor library")) && l.contains(QLatin1String("architecture"));
}

// One code of the list anywhere in the error is enough; otherwise the library's own judgement
// counts.
bool perdeuConexao(const fbx::Error& e)
{
    for (intptr_t c : kCodigosConexaoPerdida)
        if (e.hasCode(c))
            return true;
    return e.isConnectionLost();
}

// The application object owns this handler as its parent; the QPointer turns null when the handler
// is destroyed with it, so no dangling pointer is returned.
QPointer<TfrmAppException> g_frm;
std::unique_ptr<TfrmAppException> g_semAplicacao; // only when there is no application object

// Rolls back what the lost link interrupted (nothing half done is committed)
// and closes; errors of a connection that is gone are expected here.
void fecha(Connection& c)
{
    // Two separate try blocks, so that a failed rollback does not skip the disconnect.
    try {
        if (c.inTransaction())
            c.rollback();
    } catch (...) {
    }
    try {
        c.disconnect();
    } catch (...) {
    }
}

} // namespace

// Rethrows the exception to find its type, so e must not be null. The specific handlers stand
// before std::exception, which would otherwise take them all; a new exception type derived from it
// belongs above that handler too.
Excecao classificaExcecao(std::exception_ptr e)
{
    auto texto = [](const std::exception& x) { return QString::fromUtf8(x.what()); };
    try {
        std::rethrow_exception(e);
    } catch (const EAbort&) {
        return {ClasseExcecao::Silenciosa};
    } catch (const ProgramaFinalizado& x) {
        return {ClasseExcecao::Finalizacao, texto(x), false, x.codigo()};
    } catch (const fbx::Error& x) {
        // The only class that carries server codes and the lost-link flag; erroDoServidor and
        // textoDaPerda rely on them.
        return {ClasseExcecao::Conexao, texto(x), perdeuConexao(x), 0, x.codes()};
    } catch (const fbx::UsageError& x) {
        return {ClasseExcecao::Conexao, texto(x)};
    } catch (const ErroConversao& x) {
        return {ClasseExcecao::Conversao, texto(x)};
    } catch (const DataSetError& x) {
        // Database errors raised by the datasets have no codes, so only the message rules apply to
        // them.
        return {ClasseExcecao::BaseDados, texto(x)};
    } catch (const std::invalid_argument& x) {
        // Standard conversions such as std::stoi throw this for text that is no number. Their
        // std::out_of_range is not derived from it and ends up as Outra.
        return {ClasseExcecao::Conversao, texto(x)};
    } catch (const std::exception& x) {
        return {ClasseExcecao::Outra, texto(x)};
    } catch (...) {
        return {ClasseExcecao::Outra, QStringLiteral("Erro inesperado.")};
    }
}

// Decides the whole answer without side effects on the screen or the connection; trata carries it
// out. Silent and finishing exceptions give an empty response.
RespostaExcecao respostaExcecao(const Excecao& e)
{
    RespostaExcecao r;
    switch (e.classe) {
    case ClasseExcecao::Silenciosa:
    case ClasseExcecao::Finalizacao:
        return r;
    case ClasseExcecao::Conexao:
        // Tested before the server rules, so this failure ends in a single error box and starts no
        // reconnection.
        if (bibliotecaIncompativel(e.mensagem)) {
            r.caixas.push_back(caixa(QStringLiteral("Biblioteca de conexão “") + QString::fromLatin1(kBibliotecaCliente)
                                         + QStringLiteral("” do Firebird instalada no servidor deve ser de mesma versão "
                                                          "e 64 bits (x86-64).\r\r")
                                         + e.mensagem,
                                     kTituloAtencao, IconeAviso::Erro));
            return r;
        }
        r = erroDoServidor(e);
        break;
    case ClasseExcecao::BaseDados:
        r = comRegrasBanco(e, Reconexao::ComParametros);
        break;
    case ClasseExcecao::Conversao:
        r.caixas.push_back(caixa(QStringLiteral("Data ou Número Inválido.\r Verifique se os dados digitados estão dentro "
                                                "da faixa permitida! O seguinte Erro Ocorreu:")
                                 + e.mensagem));
        return r;
    case ClasseExcecao::Outra:
        r = outraExcecao(e.mensagem);
        break;
    }
    // The branches that ask for a reconnection return no boxes of their own, so this is the one
    // the operator reads before the attempt.
    if (r.reconexao != Reconexao::Nenhuma)
        r.caixas.insert(r.caixas.begin(), caixa(QStringLiteral("FALHA DE CONEXÃO. TENTE NOVAMENTE!!") + textoDaPerda(e)));
    return r;
}

// Gives the text of the first code, in the error's order, that has a row: {335544466, 335544517}
// yields the text about a record others depend on. An empty result means no code is known, and
// erroDoServidor then turns to the message rules.
QString MensagemErroIB(const std::vector<intptr_t>& codigos, const QString& m)
{
    for (intptr_t c : codigos)
        if (const TextoCodigo* t = textoDoCodigo(c)) {
            QString texto = QString::fromUtf8(t->texto);
            if (c == kCorrupcao)
                texto += contatoSuporte();
            return t->comMensagem ? texto + m : texto;
        }
    return {};
}

QString MensagemErroIB(const fbx::Error& e)
{
    return MensagemErroIB(e.codes(), QString::fromUtf8(e.what()));
}

// Prepares the connection parameters for a box, one per line. The values of User_Name and
// Password, in any letter case, become a fixed run of asterisks that does not show their length:
// "Password = abc" becomes "Password =***********". Lines without "=" stay as they are.
QString parametrosMascarados(const QStringList& parametros)
{
    QStringList linhas;
    for (const QString& linha : parametros) {
        const qsizetype igual = linha.indexOf(QLatin1Char('='));
        const QString nome = igual < 0 ? linha : linha.left(igual).trimmed();
        if (igual >= 0
            && (nome.compare(QLatin1String("User_Name"), Qt::CaseInsensitive) == 0
                || nome.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0))
            linhas << linha.left(igual + 1) + QStringLiteral("***********");
        else
            linhas << linha;
    }
    return linhas.join(QLatin1Char('\r'));
}

TfrmAppException::TfrmAppException(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("frmAppException"));
}

// Entry point for exceptions; the sender is not used. The method is noexcept, so an exception
// leaving it would end the program through std::terminate, which is why everything is caught.
void TfrmAppException::AppException(QObject*, std::exception_ptr e) noexcept
{
    try {
        trata(classificaExcecao(e));
    } catch (...) {
        // A failing handler must not take the program down.
    }
}

void TfrmAppException::trata(const Excecao& e)
{
    if (e.classe == ClasseExcecao::Finalizacao) {
        // Asks the event loop to end with the exception's exit code; no box is shown.
        QCoreApplication::exit(e.codigoSaida);
        return;
    }
    const RespostaExcecao r = respostaExcecao(e);
    for (const Aviso& a : r.caixas)
        mostraAviso(a.texto, a.titulo, a.icone);
    // While an attempt is running, a further failure only shows its boxes. Without this test trata
    // and reconecta would call each other for as long as the server stays away.
    if (r.reconexao != Reconexao::Nenhuma && !reconectando_)
        reconecta(r.reconexao);
}

void TfrmAppException::reconecta(Reconexao modo)
{
    Tdm* d = dm();
    if (!d)
        return;
    Connection& c = d->Conexao;
    // The operator sees the masked parameters before the link is closed; SemParametros leaves this
    // box out.
    if (modo != Reconexao::SemParametros)
        mostraAviso(parametrosMascarados(c.params()), kTituloAtencao, IconeAviso::Informacao);
    c.tag = 1; // a failed database test now asks to try again
    fecha(c);
    // Set after closing and replacing the 1 above, so in this mode connect runs with 33.
    if (modo == Reconexao::ComParametrosEMarca33)
        c.tag = 33;
    // Marks the attempt as running and clears the mark on leaving the function, even when trata
    // throws. It is declared outside the try block, so the mark is still set while the catch
    // handles a failed connect.
    struct Reconectando {
        bool& marca;
        explicit Reconectando(bool& m) : marca(m) { marca = true; }
        ~Reconectando() { marca = false; }
    } reconectando(reconectando_);
    try {
        c.connect();
    } catch (...) {
        // The failure is reported like any other exception, but with reconectando_ set it cannot
        // start a second attempt.
        trata(classificaExcecao(std::current_exception()));
    }
}

// Null until AtivaTratamentoExcecoes has run. The caller does not own the result.
TfrmAppException* frmAppException()
{
    return g_frm ? g_frm.data() : g_semAplicacao.get();
}

// Further calls change nothing while a handler exists. One created without an application object
// stays in use even if an application appears later.
void AtivaTratamentoExcecoes()
{
    if (frmAppException())
        return;
    if (QCoreApplication* app = QCoreApplication::instance())
        g_frm = new TfrmAppException(app);
    else
        g_semAplicacao = std::make_unique<TfrmAppException>();
}

namespace {

// Guards g_pendente, which agendaReconexao fills and reconectaPendente empties, possibly on
// different threads.
std::mutex g_pendenteMutex;
std::optional<fbx::Error> g_pendente; // the lost link whose reconnection is queued

// Runs from the event loop in the application object's thread. While it has to wait, the error
// stays in g_pendente, so further reports of the same loss are not queued again.
void reconectaPendente()
{
    // Not inside a box the operator still reads, nor inside a short pump of
    // events of some step that is still running.
    if (haCaixaAberta()) {
        aposAsCaixas(reconectaPendente);
        return;
    }
    if (bombeandoEventos()) {
        // Goes to the back of the event queue and tests everything again on its next turn.
        QMetaObject::invokeMethod(QCoreApplication::instance(), reconectaPendente, Qt::QueuedConnection);
        return;
    }
    std::optional<fbx::Error> erro;
    {
        std::lock_guard lock(g_pendenteMutex);
        // Taking the error out lets a later loss be queued, even if nothing is done with this one.
        // The lock ends here because the handler below may show boxes and lead back to
        // agendaReconexao, which takes the same mutex.
        erro.swap(g_pendente);
    }
    TfrmAppException* f = frmAppException();
    Tdm* d = dm();
    // The link may have been restored, or another attempt begun, since the error was queued; then
    // there is nothing left to do.
    if (!erro || !f || f->reconectando() || !d || !d->Conexao.perdida())
        return;
    // Wrapped as an fbx::Error again, so that classificaExcecao recognises it and the usual boxes
    // and reconnection follow.
    f->AppException(nullptr, std::make_exception_ptr(*erro));
}

} // namespace

// Queues one reconnection and returns at once, so the code that met the error can unwind first.
// Without an application object there is no event loop to run it, and nothing happens.
void agendaReconexao(const fbx::Error& e)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    {
        std::lock_guard lock(g_pendenteMutex);
        // The first error stands for the whole loss: ten failing statements in a row still give
        // one reconnection.
        if (g_pendente)
            return;
        g_pendente = e;
    }
    // Queued after the lock is released, and run in the application object's thread whichever
    // thread reported the error.
    QMetaObject::invokeMethod(app, reconectaPendente, Qt::QueuedConnection);
}

} // namespace orvo
