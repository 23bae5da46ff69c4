// The application exception handler: which branch our exception classes
// take, the messages of its rules, and the reconnection of the data module's
// connection on a database opened in this process.
#include "DataFixture.h"
#include "support/utf8.h"

#include "data/AppException.h"
#include "data/BaseDados.h"
#include "data/DataSet.h"
#include "data/EvCriptografa.h"
#include "db/cp1252.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <functional>
#include <tuple>

using namespace orvo;

namespace {


// Advice that the expected texts for a missing field, table or column share, between their first
// sentence and their closing one. The \r characters belong to the compared text, so a change here
// alters several expectations at once.
const QString kT1 = u8("\rAtualize a estrutura dos arquivos!!!\rComo: \"Módulo Principal\"- Menu \"Utilitarios\"-"
                       "\"Atualização da Base de Dados\" !!!\r\r");

// Builds a Firebird error with a single status code. The second argument stays -902 whatever the
// code, so the cases made with this helper differ only in code and text.
fbx::Error erroFb(intptr_t codigo, const char* texto)
{
    return fbx::Error({codigo}, -902, {texto}, "execute");
}

// Takes the exception by its static type, because make_exception_ptr copies an E. Passing a
// reference to a base class would slice the object, and the classification would see the base.
template <class E> Excecao de(const E& e) { return classificaExcecao(std::make_exception_ptr(e)); }

} // namespace

TEST(AppException, OurExceptionClassesTakeTheirBranches)
{
    // Each exception is already classified when the table is built, so a classification that
    // throws ends the test before the first comparison.
    struct Caso {
        const char* nome;
        Excecao e;
        ClasseExcecao classe;
    };
    // The last row holds an int. The classification therefore has to cope with something that has
    // no what(), and it puts it in the same class as an unknown std::exception.
    const Caso casos[] = {
        {"silent abort", de(EAbort()), ClasseExcecao::Silenciosa},
        {"end of the program", de(ProgramaFinalizado("fim", 3)), ClasseExcecao::Finalizacao},
        {"Firebird status", de(erroFb(fbx::code::dsql_error, "Dynamic SQL Error")), ClasseExcecao::Conexao},
        {"misuse of the database layer", de(fbx::UsageError("the connection is not open")), ClasseExcecao::Conexao},
        {"dataset", de(DataSetError("Field 'X' not found")), ClasseExcecao::BaseDados},
        {"scrambler conversion", de(ErroConversao("'$zz' não é um valor inteiro válido")), ClasseExcecao::Conversao},
        {"character outside cp1252", de(cp1252::EncodeError(U'€', "caractere")), ClasseExcecao::Outra},
        {"anything else", de(std::runtime_error("x")), ClasseExcecao::Outra},
        {"not a std::exception", classificaExcecao(std::make_exception_ptr(42)), ClasseExcecao::Outra},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(c.e.classe, c.classe) << c.nome;
    // The exit code travels with the classification: 3 goes in and 3 must come out. The event loop
    // test further down relies on the same path.
    EXPECT_EQ(de(ProgramaFinalizado("fim", 3)).codigoSaida, 3);
    // The dataset's text must arrive unchanged, because respostaExcecao picks its rule by matching
    // that text.
    EXPECT_EQ(de(DataSetError("Field 'X' not found")).mensagem, "Field 'X' not found");
}

// The reconnection's box speaks the table's words for the lost-link codes
// the table holds (M where the table adds it), the engine's otherwise.
TEST(AppException, LostConnectionCodesReconnectWhateverTheText)
{
    // The engine's sentence, the same one the loop passes to erroFb. Where an expected text ends
    // in m the table's words come first and the engine's follow; where it is m alone the table
    // adds nothing.
    const QString m = "Error reading data from the connection.";
    // Three outcomes are covered: 335544721 and 335544722 put their own words before the engine's,
    // 335544726 and 335544741 replace them, and 335544727 and 335544856 have no words of their
    // own.
    const std::pair<intptr_t, QString> perdidos[] = {
        {335544721, u8("O servidor de rede selecionado no SetupServer não foi encontrado ") + m},
        {335544722, u8("Erro na Conexão de Rede Local ") + m},
        {335544726, u8("Erro Lendo dados da Conexão. Contate o Adminstrador da Rede")},
        {335544727, m},
        {335544741, u8("Base de Dados está fora do ar. Favor entrar\rem contato com o responsável pela rede na "
                       "\rlocalidade selecionada ou tente mais tarde.")},
        {335544856, m},
    };
    for (const auto& [codigo, texto] : perdidos) {
        const Excecao e = de(erroFb(codigo, "Error reading data from the connection."));
        // The text has none of the words of the "unable to complete" rule, so only the code can
        // have set this flag.
        EXPECT_TRUE(e.conexaoPerdida) << codigo;
        const RespostaExcecao r = respostaExcecao(e);
        EXPECT_EQ(r.reconexao, Reconexao::SemParametros) << codigo;
        // An assertion, since the lines after it index the first box and an empty list would be
        // read out of bounds.
        ASSERT_EQ(r.caixas.size(), 1u) << codigo;
        EXPECT_EQ(r.caixas[0].texto, u8("FALHA DE CONEXÃO. TENTE NOVAMENTE!!") + texto) << codigo;
        EXPECT_EQ(r.caixas[0].titulo, u8("Atenção"));
    }
    // The first code of the table that the error holds decides.
    const RespostaExcecao r = respostaExcecao(
        de(fbx::Error({335544741, 335544721, 335544722}, -902, {"Connection lost to database", "Unable to complete"})));
    ASSERT_EQ(r.caixas.size(), 1u);
    // 335544741 comes first in the vector, so its text is shown although the two codes after it
    // have texts as well. The message lines do not influence the choice.
    EXPECT_TRUE(r.caixas[0].texto.startsWith(u8("FALHA DE CONEXÃO. TENTE NOVAMENTE!!Base de Dados está fora do ar.")))
        << r.caixas[0].texto.toStdString();
    // The counterpart: a database error that says nothing about the link must leave the connection
    // alone, although it is an fbx::Error like the others.
    const Excecao outro = de(erroFb(fbx::code::unique_key_violation, "violation of PRIMARY or UNIQUE KEY constraint"));
    EXPECT_FALSE(outro.conexaoPerdida);
    EXPECT_EQ(respostaExcecao(outro).reconexao, Reconexao::Nenhuma);
}

TEST(AppException, MessagesOfTheRules)
{
    using C = ClasseExcecao;
    using R = Reconexao;
    // Title of the ordinary boxes; the boxes about a missing field, table or column carry the
    // other title.
    const QString atencao = u8("Atenção");
    const QString estrutura = u8("ERRO DE ESTRUTURA");
    struct Caso {
        const char* nome;
        // The class matters as much as the text. "Key violation" gives the duplicate key box under
        // BaseDados, the conversion text under Conversao and the general error text under Outra.
        C classe;
        // The message is handed to the rules directly, without an exception object, so a row can
        // pair a class with a text freely.
        QString m;
        // For "unable to complete" the class decides the kind of reconnection: Conexao gives
        // SemParametros, BaseDados gives ComParametros and Outra gives ComParametrosEMarca33. The
        // dataset row writes the words in lower case, so matching must ignore case.
        R reconexao;
        QString texto; // of the last box; empty: no box
        QString titulo;
        // The default lets a row leave the icon out. Only the exact "Key violation" row and the
        // vendor library row name another one.
        IconeAviso icone = IconeAviso::Informacao;
    };
    // The range rows show how a message is taken apart. "150 ... 'PercConsumo' ... 0 to 100"
    // becomes value <150%>, a readable field label, and bounds <0> and <100%>, with the percent
    // sign on the value and the upper bound only. The field 'Custo' contains "to" itself, so
    // cutting at the first "to" would give wrong bounds instead of 1 and 9.
    const Caso casos[] = {
        {"field not found, with the dataset", C::BaseDados, "sqlEquipe: Field 'NOME' not found", R::Nenhuma,
         u8("O Campo \"NOME\" não foi encontrado na tabela sqlEquipe!! ") + kT1
             + u8("Caso a atualização não resolver o problema, atualize a \"Definição das tabelas\"-\"TABDEF\" pelo "
                  "\"ATUALIZADOR AUTOMÁTICO\" ou pela internet no site."),
         estrutura},
        {"field not found, our dataset text", C::BaseDados, "Field 'NOME' not found", R::Nenhuma,
         u8("O Campo \"NOME\" não foi encontrado na tabela !! ") + kT1
             + u8("Caso a atualização não resolver o problema, atualize a \"Definição das tabelas\"-\"TABDEF\" pelo "
                  "\"ATUALIZADOR AUTOMÁTICO\" ou pela internet no site."),
         estrutura},
        {"field of another type", C::BaseDados, "Field 'VALOR' is not of the expected type", R::Nenhuma,
         u8("O Tipo do Campo \"VALOR\" foi modificado !!  \rAtualize a estrutura dos arquivos!!!\rEntre no \"Módulo "
            "Principal\"- Menu \"Utilitarios\"-\"Correção da Base de Dados\" - \"Correção da Estrutura\"!!!\r\rCaso a "
            "atualização não resolver o problema, atualize a \"Definição das tabelas\" pela internet no site."),
         atencao},
        {"exactly Key violation", C::BaseDados, "Key violation", R::Nenhuma,
         u8("Não foi possível inserir este Registro. Violação de Chave!!"), atencao, IconeAviso::Atencao},
        {"longer text with Key violation", C::Conexao, "Key violation.\nDuplicate", R::Nenhuma,
         u8("Violação de chave primária! Código já existe! Verifique! \rKey violation.\nDuplicate"), atencao},
        {"master with details", C::BaseDados, "Master has detail records. Cannot delete or modify.", R::Nenhuma,
         u8("Não é possivel deletar este registro.\rEstá sendo utilizado em outro(s) cadastro(s).\r\rVerifique e "
            "tente novamente..."),
         atencao},
        {"invalid date", C::BaseDados, "'31/02/2025' is not a valid date", R::Nenhuma,
         u8("Data inválida, favor redigitá-la."), atencao},
        {"required field", C::BaseDados, "Field 'NOME' must have a value", R::Nenhuma,
         u8("O Campo 'NOME' deve ser preenchido!!"), atencao},
        {"field value required", C::BaseDados, "Field value required. Field: NOME", R::Nenhuma,
         u8("O Campo NOME deve ser preenchido!!"), atencao},
        {"table does not exist", C::BaseDados, "Table does not exist. File: CADX.DB", R::Nenhuma,
         u8("O Arquivo não existe. -> CADX.DB"), atencao},
        {"not in edit mode", C::BaseDados, "Dataset not in edit or insert mode (cdsEquipe)", R::Nenhuma,
         u8("O Arquivo não está em modo edição ou inserção!!"), atencao},
        {"invalid float", C::BaseDados, "'1,2,3' is not a valid floating point value", R::Nenhuma,
         u8("Número inválido favor redigitá-lo!"), atencao},
        {"range of a field", C::BaseDados,
         "150 is not a valid value for field 'PercConsumo'. The allowed range is 0 to 100", R::Nenhuma,
         u8("O Valor Informado de: <150%> é Inválido!!  O Valor do Campo  <Percentual de Consumo>  deve estar "
            "entre  <0>  e  <100%>"),
         atencao},
        {"range of a field named with 'to'", C::BaseDados,
         "-1 is not a valid value for field 'Custo'. The allowed range is 1 to 9", R::Nenhuma,
         u8("O Valor Informado de: <-1%> é Inválido!!  O Valor do Campo  <Custo>  deve estar entre  <1>  e  <9%>"),
         atencao},
        {"unable to complete, database access layer", C::Conexao,
         "Unable to complete network request to host \"srv\".", R::SemParametros,
         u8("FALHA DE CONEXÃO. TENTE NOVAMENTE!!Unable to complete network request to host \"srv\"."), atencao},
        {"unable to complete, dataset layer", C::BaseDados, "unable to complete the request", R::ComParametros,
         u8("FALHA DE CONEXÃO. TENTE NOVAMENTE!!unable to complete the request"), atencao},
        {"unable to complete, other", C::Outra, "Unable to complete", R::ComParametrosEMarca33,
         u8("FALHA DE CONEXÃO. TENTE NOVAMENTE!!Unable to complete"), atencao},
        {"no rule: the message", C::Conexao, "Dynamic SQL Error\nToken unknown", R::Nenhuma,
         "Dynamic SQL Error\nToken unknown", atencao},
        {"no rule, empty message", C::BaseDados, "", R::Nenhuma, QString(), QString()},
        {"vendor library", C::Conexao, "Cannot load vendor library [x]: wrong ARCHITECTURE", R::Nenhuma,
         u8("Biblioteca de conexão “libfbclient.so.2” do Firebird instalada no servidor deve ser de mesma versão e 64 "
            "bits (x86-64).\r\rCannot load vendor library [x]: wrong ARCHITECTURE"),
         atencao, IconeAviso::Erro},
        {"conversion", C::Conversao, "'$zz' não é um valor inteiro válido", R::Nenhuma,
         u8("Data ou Número Inválido.\r Verifique se os dados digitados estão dentro da faixa permitida! O seguinte "
            "Erro Ocorreu:'$zz' não é um valor inteiro válido"),
         atencao},
        {"conversion rules are not the database rules", C::Conversao, "Key violation", R::Nenhuma,
         u8("Data ou Número Inválido.\r Verifique se os dados digitados estão dentro da faixa permitida! O seguinte "
            "Erro Ocorreu:Key violation"),
         atencao},
        {"other: table unknown", C::Outra, "Table unknown\nCADXYZ\nAt line 1", R::Nenhuma,
         u8("A Tabela \"CADXYZ\" não foi encontrada no banco de dados !! ") + kT1
             + u8("Caso a atualização não resolver o problema, atualize a \"Definição das tabelas\"-\"TABDEF\" pelo "
                  "atualizador automático ou pela internet no site. "),
         estrutura},
        {"other: column unknown", C::Outra, "Column unknown\nNOME_X\nAt line 1, column 8", R::Nenhuma,
         u8("O Campo \"NOME_X\" não foi encontrado na tabela !! ") + kT1
             + u8("Caso a atualização não resolver o problema, atualize a \"Definição das tabelas\"-\"TABDEF\" através "
                  "do módulo \"atualizador automático via internet\" ou pelo site."),
         estrutura},
        {"other: the rest", C::Outra, "Arquivo em uso", R::Nenhuma, u8("O seguinte erro ocorreu...\rErro:Arquivo em uso"),
         atencao},
        {"other: database rules do not apply", C::Outra, "Key violation", R::Nenhuma,
         u8("O seguinte erro ocorreu...\rErro:Key violation"), atencao},
        {"silent abort", C::Silenciosa, "Operation aborted", R::Nenhuma, QString(), QString()},
    };
    for (const Caso& c : casos) {
        // Only class and message are given, with no lost-link flag set, so a reconnection expected
        // in this table has to come from the text rules.
        const RespostaExcecao r = respostaExcecao({c.classe, c.m});
        EXPECT_EQ(r.reconexao, c.reconexao) << c.nome;
        // An empty expected text stands for no box at all. The case ends here because there is no
        // first box to look at.
        if (c.texto.isEmpty()) {
            EXPECT_TRUE(r.caixas.empty()) << c.nome;
            continue;
        }
        // A failed assertion leaves the whole test, not just this case, so the rows after it are
        // not checked.
        ASSERT_EQ(r.caixas.size(), 1u) << c.nome;
        EXPECT_EQ(r.caixas[0].texto, c.texto) << c.nome;
        EXPECT_EQ(r.caixas[0].titulo, c.titulo) << c.nome;
        EXPECT_EQ(r.caixas[0].icone, c.icone) << c.nome;
    }
}

namespace {

// Beginning of the conversion message. The exception's own text follows the colon without a space,
// which is why the tests simply append it.
const QString kConversao = u8("Data ou Número Inválido.\r Verifique se os dados digitados estão dentro da faixa "
                              "permitida! O seguinte Erro Ocorreu:");

// The one box the handler shows for an exception, empty when none or more.
QString caixaDe(std::exception_ptr e)
{
    const RespostaExcecao r = respostaExcecao(classificaExcecao(e));
    // A reconnection also gives the empty string, even with exactly one box. A test that expects a
    // text therefore also proves that the error was not taken for a lost link.
    return r.caixas.size() == 1 && r.reconexao == Reconexao::Nenhuma ? r.caixas[0].texto : QString();
}

// Runs a status vector through classification and rules together. The codes are taken by value so
// that they can be moved into the error while the caller's table stays intact.
QString caixaDoServidor(std::vector<intptr_t> codigos, const char* m)
{
    return caixaDe(std::make_exception_ptr(fbx::Error(std::move(codigos), -902, {m}, "execute")));
}

} // namespace

// Firebird's status vectors as the server sends them; only the table's
// codes count, the first one the table holds wins.
TEST(AppException, ServerCodesOfTheTableShowTheirTexts)
{
    // The text for a damaged database ends with the support contact from the settings, so the
    // contact is fixed here before any box is built.
    Configuracao c;
    c.contatoSuporte = u8("a Central de Atendimento (0800 000 0000).");
    // These settings outlive the test unless they are put back, which happens after the loop.
    definirConfiguracao(c);
    // The table's sentence for a refused login is followed by the engine's message with nothing in
    // between, so the expected text joins the two directly.
    const char* const login = "Your user name and password are not defined. Ask your database administrator to set up "
                              "a Firebird login.";
    // Shared by two rows. The no-wait vector has 335544345 in front and the other begins with
    // 335544336, yet both must lead to this text.
    const QString conflito = u8("A atualização atual conflita com outro processo na rede\rO Registro pode estar sendo "
                                "atualizado por outro Usuário");
    struct Caso {
        const char* nome;
        // Order is significant: the codes stand as in the status vector, the primary one first and
        // the more specific ones after it.
        std::vector<intptr_t> codigos;
        const char* m;
        QString texto;
    };
    // The last two rows show the fallbacks. 335544569 has no text in the table, so the message is
    // matched against the rules and "Key violation" is found. 335544349 has no text either and its
    // message fits no rule, so the message itself is shown.
    const Caso casos[] = {
        {"login refused", {335544472}, login,
         u8("Você não tem Acesso ao Banco de Dados. Erro de Acesso, contate o Administrador") + login},
        {"lock conflict, no wait", {335544345, 335544336, 335544451, 335545096}, "lock conflict on no wait transaction",
         conflito},
        {"update conflict", {335544336, 335544451, 335545096}, "deadlock", conflito},
        {"foreign key", {335544466}, "violation of FOREIGN KEY constraint \"FK_X\" on table \"T\"",
         u8("Este registro não pode ser excluído porque\rExistem outros que dependem dele e que não foram excluídos")},
        {"primary key", {335544665}, "violation of PRIMARY or UNIQUE KEY constraint \"PK_T\" on table \"T\"",
         u8("Chave Primária já existente. Regitro não pode ser duplicado")},
        {"string truncation", {335544321, 335544914, 335545033}, "arithmetic exception, numeric overflow, or string truncation",
         u8("Expressão numérica inválida ou string truncada. Contate Suporte")},
        {"damaged database: the contact is a setting", {335544404}, "database file appears corrupt ()",
         u8("Foi detecado corrupção no Banco de Dados.\r Anote o módulo que está operando e contate a Central de "
            "Atendimento (0800 000 0000).")},
        {"internal error with the message", {335544415}, "database corrupted", u8("Internal ERROR. database corrupted")},
        {"user exception with the message", {335544517, 335544848}, "exception 1\nE_X\nMensagem",
         u8("Exceção encontrata no banco de dados. exception 1\nE_X\nMensagem")},
        {"no code of the table: the rules", {335544569}, "Key violation.\nDuplicate",
         u8("Violação de chave primária! Código já existe! Verifique! \rKey violation.\nDuplicate")},
        {"no code and no rule: the message", {335544349}, "attempt to store duplicate value",
         "attempt to store duplicate value"},
    };
    for (const Caso& k : casos)
        EXPECT_EQ(caixaDoServidor(k.codigos, k.m), k.texto) << k.nome;
    // Back to the default settings, so that later tests in this process do not see the contact
    // given above.
    definirConfiguracao(Configuracao());
    // With the default settings the same text must end in the default contact, which shows that
    // the contact is read when the message is built and is not fixed in the table.
    EXPECT_TRUE(caixaDoServidor({335544404}, "corrupt").endsWith(Configuracao().contatoSuporte));
    // An empty result is how the table reports that it has no text for a code. Qt compares a null
    // and an empty QString as equal, so either would pass.
    EXPECT_EQ(MensagemErroIB(fbx::Error({335544569}, -104, {"Dynamic SQL Error"})), QString());

    // A lost link reconnects even where the table has a text for its code,
    // and the reconnection's box gives that text.
    for (const auto& [codigos, m, texto] : std::vector<std::tuple<std::vector<intptr_t>, const char*, QString>>{
             {{335544721}, "Unable to complete network request to host \"srv\".",
              u8("O servidor de rede selecionado no SetupServer não foi encontrado Unable to complete network request "
                 "to host \"srv\".")},
             {{335544741}, "Connection lost to database",
              u8("Base de Dados está fora do ar. Favor entrar\rem contato com o responsável pela rede na \rlocalidade "
                 "selecionada ou tente mais tarde.")},
             {{335544722}, "Failed to establish a connection.",
              u8("Erro na Conexão de Rede Local Failed to establish a connection.")},
             // A lost-link code the table has no text for, before one it has.
             {{fbx::code::net_write_error, fbx::code::net_read_error}, "Error writing data to the connection.",
              u8("Erro Lendo dados da Conexão. Contate o Adminstrador da Rede")},
             {{fbx::code::att_shutdown, fbx::code::lost_db_connection}, "connection shutdown",
              u8("Base de Dados está fora do ar. Favor entrar\rem contato com o responsável pela rede na \rlocalidade "
                 "selecionada ou tente mais tarde.")}}) {
        // respostaExcecao is called directly here, because caixaDe would return an empty string
        // for an answer that asks for a reconnection.
        const RespostaExcecao r = respostaExcecao(de(fbx::Error(codigos, -902, {m})));
        // Only the first case has a message that the text rule would also catch. In the others the
        // reconnection can come from the code alone.
        EXPECT_EQ(r.reconexao, Reconexao::SemParametros) << m;
        ASSERT_EQ(r.caixas.size(), 1u) << m;
        EXPECT_EQ(r.caixas[0].texto, u8("FALHA DE CONEXÃO. TENTE NOVAMENTE!!") + texto);
    }
}

// Gives this test the home folder and the file writer of IniFixture, which the plain tests above
// do not have.
class ContatoSuporte : public IniFixture {};

TEST_F(ContatoSuporte, TheDamagedDatabasesContactComesFromTheSettingsFile)
{
    // The contact is the setting's whole value, final stop included, and it appears unchanged at
    // the end of the expected message.
    writeRaw(QByteArray("[instalacao]\ncontato_suporte=a Central de Atendimento (0800 000 0000).\n"), home(),
             "quorvane.conf");
    // The file must be complete and have its permissions before the settings are loaded again. If
    // they cannot be set, the test stops here instead of failing later on the text.
    ASSERT_TRUE(QFile::setPermissions(home() + "quorvane.conf", QFile::ReadOwner | QFile::WriteOwner));
    recarregarConfiguracao();
    // Asks the table directly with a list of codes and a message. The message "corrupt" is absent
    // from the result because this entry replaces the engine's words.
    EXPECT_EQ(MensagemErroIB({335544404}, "corrupt"),
              u8("Foi detecado corrupção no Banco de Dados.\r Anote o módulo que está operando e contate a Central de "
                 "Atendimento (0800 000 0000)."));
}

// The dataset's own texts: conversions get the conversion message in
// Portuguese, and the closed-dataset rule knows the name we append.
TEST(AppException, ConversionsAndTheClosedDatasetOfOurDataSets)
{
    // Never opened at this point, so moving to the next record has to throw.
    DataSet ds;
    ds.setObjectName("cdsEquipe");
    std::exception_ptr fechado;
    try {
        ds.next();
    } catch (...) {
        // current_exception keeps the exception alive after the catch block ends, so it can be
        // classified outside it.
        fechado = std::current_exception();
    }
    // Without this check a call that did not throw would hand a null pointer to the
    // classification.
    ASSERT_TRUE(fechado);
    EXPECT_EQ(caixaDe(fechado), u8("Um Arquivo utilizado por esta janela não está Aberto!!"));

    // An in-memory structure with one field for each conversion tested below; no database takes
    // part.
    ds.createDataSet({{"CODIGO", {}, {}, FieldType::Integer},
                      {"HORA", {}, {}, FieldType::Time},
                      {"DIA", {}, {}, FieldType::Date},
                      {"VALOR", {}, {}, FieldType::Double}});
    ds.append();
    // Each text is wrong for its field's type: letters in an integer, an hour past 23, a 31st of
    // February and a number with two commas.
    const std::pair<const char*, const char*> casos[] = {
        {"CODIGO", "abc"}, {"HORA", "25:99"}, {"DIA", "31/02/2025"}, {"VALOR", "1,2,3"}};
    // Matched to the cases by index, so the two arrays must keep the same order and length.
    const char* const esperados[] = {"'abc' não é um valor inteiro válido", "'25:99' não é uma hora válida",
                                     "'31/02/2025' não é uma data válida",
                                     "'1,2,3' não é um valor de ponto flutuante válido"};
    for (size_t i = 0; i < std::size(casos); ++i) {
        std::exception_ptr erro;
        try {
            // Assignment and post are both inside the try, so the test holds whether the text is
            // refused when it is set or when the row is posted.
            ds.fieldByName(casos[i].first).setValue(QString::fromUtf8(casos[i].second));
            ds.post();
        } catch (...) {
            erro = std::current_exception();
        }
        ASSERT_TRUE(erro) << casos[i].first;
        EXPECT_EQ(classificaExcecao(erro).classe, ClasseExcecao::Conversao) << casos[i].first;
        EXPECT_EQ(caixaDe(erro), kConversao + u8(esperados[i])) << casos[i].first;
        // A refused value can leave the dataset in insert state. Cancelling drops that row, so the
        // next append starts without the bad value; in Browse there is nothing to cancel.
        if (ds.state() != DataSetState::Browse)
            ds.cancel();
        ds.append();
    }
}

// The table's codes as a test database gives them.
class ErrosDoServidorReais : public quorvane::test::DatabaseTest {
protected:
    // Runs an action that must fail in the database and returns the text of its box. Exceptions of
    // other types are not caught and fail the test by themselves.
    QString caixaDoErro(const std::function<void()>& acao)
    {
        try {
            acao();
        } catch (const fbx::Error&) {
            // The exception caught is passed on as it is, so its status vector comes from the
            // engine and not from a list written in the test.
            return caixaDe(std::current_exception());
        }
        // Reached only when the action succeeded. The empty text returned then makes the caller's
        // comparison fail too.
        ADD_FAILURE() << "no database error";
        return {};
    }
};

TEST_F(ErrosDoServidorReais, TheEnginesErrorsInTheTablesWords)
{
    fbx::Attachment db = attach();
    // Prepares what the failing statements need: a used key 900, a CONFIG_ORVO row 1 with a
    // dependent row, a text row for the lock conflict and a named exception.
    for (const char* sql : {
             "INSERT INTO TRANSP_PARAMETROS (ID_PARAM, CHAVE, EMPRESA, DB) VALUES (900, 'X', 1, 1)",
             "INSERT INTO CONFIG_ORVO (PK_CONFIG_ORVO, MODULO, PARAMETRO, VALOR, DB) VALUES (1, 'GERAL', 'A', 'B', 1)",
             "INSERT INTO CONFIG_ORVO_EMPRESA (FK_CONFIG_ORVO, EMPRESA, VALOR, DB) VALUES (1, 1, 'x', 1)",
             "INSERT INTO TRANSP_TEXTOS (ID_TEXTO, CHAVE) VALUES (1, 'A')",
             "CREATE EXCEPTION E_TESTE 'Mensagem do gatilho'",
         })
        db.execute(sql);
    // Expected both for a child whose parent 999 does not exist and for changing the key of parent
    // 1 while a child refers to it. The wording speaks of deletion in both cases.
    const QString estrangeira =
        u8("Este registro não pode ser excluído porque\rExistem outros que dependem dele e que não foram excluídos");
    // Covers two different failures: a text of 70 characters that is too long for its column, and
    // 100000 assigned to a SMALLINT, whose largest value is 32767.
    const QString aritmetica = u8("Expressão numérica inválida ou string truncada. Contate Suporte");
    const std::pair<std::string, QString> casos[] = {
        {"INSERT INTO TRANSP_PARAMETROS (ID_PARAM, CHAVE, EMPRESA, DB) VALUES (900, 'Y', 1, 1)",
         u8("Chave Primária já existente. Regitro não pode ser duplicado")},
        {"INSERT INTO CONFIG_ORVO_EMPRESA (FK_CONFIG_ORVO, EMPRESA, VALOR, DB) VALUES (999, 1, 'x', 1)", estrangeira},
        {"UPDATE CONFIG_ORVO SET PK_CONFIG_ORVO = 2 WHERE PK_CONFIG_ORVO = 1", estrangeira},
        {"INSERT INTO TRANSP_TEXTOS (ID_TEXTO, CHAVE) VALUES (3, '" + std::string(70, 'A') + "')", aritmetica},
        {"EXECUTE BLOCK AS DECLARE I SMALLINT; BEGIN I = 100000; END", aritmetica},
        {"EXECUTE BLOCK AS BEGIN EXCEPTION E_TESTE; END",
         u8("Exceção encontrata no banco de dados. exception 1\nE_TESTE\nMensagem do gatilho")},
    };
    for (const auto& [sql, texto] : casos) {
        // The init capture copies the statement under its own name, because C++17 does not let a
        // lambda capture a structured binding directly.
        const QString caixa = caixaDoErro([&, sql = sql] { db.execute(sql); });
        // Only the beginning is compared, since the engine may add lines of its own after the
        // message, such as the place in a block where it was raised.
        EXPECT_TRUE(caixa.startsWith(texto)) << sql << "\n" << qPrintable(caixa);
    }

    // This transaction stays open with its update uncommitted, which keeps the row locked for the
    // second one.
    fbx::Transaction primeira = db.startTransaction();
    primeira.execute("UPDATE TRANSP_TEXTOS SET CHAVE = 'C' WHERE ID_TEXTO = 1");
    fbx::TxOptions semEspera;
    // Without this the second update would wait for the first transaction. Both belong to this
    // thread, so the wait would never end.
    semEspera.wait = false;
    fbx::Transaction segunda = db.startTransaction(semEspera);
    EXPECT_EQ(caixaDoErro([&] { segunda.execute("UPDATE TRANSP_TEXTOS SET CHAVE = 'D' WHERE ID_TEXTO = 1"); }),
              u8("A atualização atual conflita com outro processo na rede\rO Registro pode estar sendo atualizado por "
                 "outro Usuário"));
}

TEST(AppException, ParametersShownWithTheAccountMasked)
{
    // Two spellings of the account's parameter names are used, so the masking cannot depend on one
    // style of capitals.
    const QString texto = parametrosMascarados(
        {"DriverName=Firebird", "Database=srv:/dados/ORVO2025.FDB", "Password=s3gr3d0", "user_name=ZelqOrvo8", "RoleName=R"});
    // Values of seven and nine characters turn into the same run of asterisks, so their length
    // does not show either. Entries are joined with \r and none follows the last.
    EXPECT_EQ(texto, "DriverName=Firebird\rDatabase=srv:/dados/ORVO2025.FDB\rPassword=***********\r"
                     "user_name=***********\rRoleName=R");
}

TEST(AppException, TheEndOfTheProgramLeavesTheEventLoopWithItsCode)
{
    TfrmAppException handler;
    // The zero timer delays the call until exec() is running. QCoreApplication::exit has no effect
    // before the loop starts, so a direct call would leave exec() waiting.
    QTimer::singleShot(0, [&] { handler.AppException(nullptr, std::make_exception_ptr(ProgramaFinalizado("fim", 7))); });
    QTimer guarda; // only if the handler failed to end the loop
    guarda.setSingleShot(true);
    QObject::connect(&guarda, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    // After 30 seconds the guard leaves with -1, which differs from 7, so a handler that does
    // nothing makes the test fail instead of hang.
    guarda.start(30000);
    EXPECT_EQ(QCoreApplication::exec(), 7);
}

// ---------------------------------------------------------------- reconnection

class ReconexaoLocal : public DataFixture {
protected:
    // The order matters: the database and the ini that points to it, then the account, and only
    // then the data module, which must be connected as soon as it is constructed.
    void SetUp() override
    {
        DataFixture::SetUp();
        createDatabase(2025);
        writeLocalIni(2025);
        // The password is a distinctive value so that a later test can search every box for it.
        Configuracao c;
        c.usuarioBanco = "SYSDBA";
        c.senhaBanco = "s3gr3d0-local";
        definirConfiguracao(c);
        d = std::make_unique<Tdm>();
        ASSERT_TRUE(d->Conexao.connected());
        // Boxes shown during the preparation are dropped, so the tests can count from zero.
        messages.clear();
    }
    void TearDown() override
    {
        // The data module goes first, so its connection is gone before the base fixture clears up.
        d.reset();
        DataFixture::TearDown();
    }
    std::unique_ptr<Tdm> d;
    // Constructed before SetUp creates the data module and never given it, so the handler has to
    // find the module itself when an exception arrives. The test without a data module depends on
    // this.
    TfrmAppException handler;
};

TEST_F(ReconexaoLocal, LostLinkReopensTheConnectionWithoutShowingItsParameters)
{
    // Left open on purpose: the row inserted next must disappear when the handler reopens the
    // connection.
    d->Conexao.startTransaction();
    d->Conexao.execSql("INSERT INTO TRANSP_PARAMETROS (ID_PARAM, CHAVE, EMPRESA, DB) VALUES (1, 'MEIO', 1, 1)");
    // The error is only constructed and the link itself still works. The handler acts on the code
    // alone.
    handler.AppException(nullptr, std::make_exception_ptr(erroFb(335544726, "Error reading data from the connection.")));
    // Comparing the whole list also proves that no second box with the connection parameters was
    // shown.
    EXPECT_EQ(textosDosAvisos(), QStringList{u8("FALHA DE CONEXÃO. TENTE NOVAMENTE!!Erro Lendo dados da Conexão. Contate o "
                                       "Adminstrador da Rede")});
    EXPECT_TRUE(d->Conexao.connected());
    // The mark left by this reconnection. The next test shows that an error of the other class
    // leaves 33 instead.
    EXPECT_EQ(d->Conexao.tag, 1);
    // What the interrupted transaction held is not committed.
    EXPECT_EQ(d->Conexao.select("SELECT COUNT(*) FROM TRANSP_PARAMETROS").rows[0][0].toInt64(), 0);
}

TEST_F(ReconexaoLocal, OtherBranchesShowTheMaskedParametersAndMarkTheConnection)
{
    // A dataset error with these words asks for ComParametros, so a second box with the parameters
    // follows the failure message.
    handler.AppException(nullptr, std::make_exception_ptr(DataSetError("unable to complete the request")));
    ASSERT_EQ(messages.size(), 2u);
    // The key must be present together with its mask. Checking only that the secret is absent
    // would also pass if the parameters were not listed at all.
    EXPECT_TRUE(messages[1].texto.contains("Password=***********")) << qPrintable(messages[1].texto);
    EXPECT_TRUE(messages[1].texto.contains("User_Name=***********")) << qPrintable(messages[1].texto);
    EXPECT_TRUE(messages[1].texto.contains("Database=" + dataFolder()));
    // Goes over both boxes, since the account must not slip into the failure message either.
    for (const Aviso& a : messages)
        EXPECT_FALSE(a.texto.contains("s3gr3d0-local") || a.texto.contains("SYSDBA")) << qPrintable(a.texto);
    EXPECT_EQ(d->Conexao.tag, 1);
    EXPECT_TRUE(d->Conexao.connected());

    messages.clear();
    // A plain runtime_error belongs to the class Outra, whose reconnection replaces the mark 1
    // left by the first half of the test.
    handler.AppException(nullptr, std::make_exception_ptr(std::runtime_error("Unable to complete the operation")));
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_EQ(d->Conexao.tag, 33);
    EXPECT_TRUE(d->Conexao.connected());
}

TEST_F(ReconexaoLocal, AFailedReopeningGetsOneMoreMessageAndTheNextActionTriesAgain)
{
    const QString banco = dataFolder() + "ARQ2025/ORVO2025.FDB";
    // Disconnected before the rename, so the file is not moved under an open attachment and the
    // reopening has to look for it by name.
    d->Conexao.disconnect();
    ASSERT_TRUE(QFile::rename(banco, banco + ".fora"));
    handler.AppException(nullptr, std::make_exception_ptr(erroFb(335544721, "Unable to complete network request")));
    // The first box reports the lost link and the second that the database was not found. Both
    // texts are fixed, so they are compared in full.
    const QStringList esperado{u8("FALHA DE CONEXÃO. TENTE NOVAMENTE!!O servidor de rede selecionado no SetupServer "
                                  "não foi encontrado Unable to complete network request"),
                               u8("Base de Dados do sistema não encontrada !!! TENTE NOVAMENTE!!!")};
    // The reopening's own error, and no new attempt from inside the handler.
    ASSERT_EQ(messages.size(), 3u) << qPrintable(textosDosAvisos().join("\n--\n"));
    EXPECT_EQ(textosDosAvisos().mid(0, 2), esperado);
    // The third box is only searched for the file name, which leaves its exact wording free.
    EXPECT_TRUE(messages[2].texto.contains("ORVO2025.FDB")) << qPrintable(messages[2].texto);
    EXPECT_FALSE(d->Conexao.connected());

    ASSERT_TRUE(QFile::rename(banco + ".fora", banco));
    // No explicit connect is made. The select itself has to reopen the connection that the handler
    // left closed.
    EXPECT_NO_THROW(d->Conexao.select("SELECT 1 FROM RDB$DATABASE"));
    EXPECT_TRUE(d->Conexao.connected());
}

TEST_F(ReconexaoLocal, WithoutTheDataModuleOnlyTheMessage)
{
    // Destroyed before the exception arrives, so there is no connection to reopen, and the handler
    // must neither fail nor show a second box.
    d.reset();
    handler.AppException(nullptr, std::make_exception_ptr(erroFb(335544726, "Error reading data from the connection.")));
    EXPECT_EQ(messages.size(), 1u);
}
