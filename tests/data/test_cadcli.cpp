/*
 * Exercises TCadCli, the register of the current database, against a real Firebird file that the
 * fixture creates and connects to for each test. A test usually writes the script number to VERSAO
 * first, because that number decides whether rows are told apart by their DB column, and then
 * inserts rows and constructs TCadCli on the shared connection. The object loads its values when
 * it is built or refreshed and keeps them, so several tests change a table behind its back and
 * check which reads still give the old value. Parameter lookups also depend on the global
 * vEmpresa, which the fixture empties afterwards.
 */
#include "DataFixture.h"

#include "data/BaseDados.h"
#include "data/CadCli.h"

using namespace orvo;

class CadCliTest : public DataFixture {
protected:
    // The order matters: the base fixture prepares the data folder, createDatabase(2025) puts the
    // file there, and the path and user must be set as parameters before connect() reads them.
    void SetUp() override
    {
        DataFixture::SetUp();
        createDatabase(2025);
        conn.setParam("Database", dataFolder() + "ARQ2025/ORVO2025.FDB");
        // The database's owner: embedded, a name left out is the system
        // user's, who may not change the tables unless he is root.
        conn.setParam("User_Name", "SYSDBA");
        conn.connect();
    }
    // Disconnects before the base fixture cleans up, so the database file is no longer held open.
    // vEmpresa is global and would otherwise carry one test's entity into the next one's parameter
    // lookups.
    void TearDown() override
    {
        conn.disconnect();
        vEmpresa.clear();
        DataFixture::TearDown();
    }
    // Deletes before inserting, so VERSAO holds exactly one row however often a test calls this. A
    // null Value is accepted and stands for a database with no script number.
    void setScript(const fbx::Value& n)
    {
        conn.execSql("DELETE FROM VERSAO");
        conn.execSql("INSERT INTO VERSAO (NROSCRIPT) VALUES (?)", {n});
    }
    // Looks in Firebird's system table, where unquoted names are stored in upper case, so both
    // arguments must be given in upper case. A lower-case name would give false even for an
    // existing column.
    bool hasColumn(const char* table, const char* column)
    {
        return !conn.select("SELECT 1 FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = ? AND RDB$FIELD_NAME = ?",
                            {fbx::Value(table), fbx::Value(column)})
                    .empty();
    }
    Connection conn;
};

struct FiltroCase {
    const char* alias;
    const char* tipo;
    int db;
    const char* expected;
};

TEST_F(CadCliTest, FiltraDB)
{
    setScript(20135);
    // The results are compared blank for blank, since callers splice them into SQL. Alias and word
    // are trimmed first: " cc " and " WHERE " give "  WHERE cc.DB = 1 ". Without an alias there is
    // no dot, and without a word a single leading blank remains. Zero is a usable database number
    // and still gives a filter, while -1 gives an empty text.
    for (const FiltroCase& c : {FiltroCase{"A", "AND", 3, "  AND A.DB = 3 "}, FiltroCase{"", "", 2, " DB = 2 "},
                                FiltroCase{" cc ", " WHERE ", 1, "  WHERE cc.DB = 1 "},
                                FiltroCase{"", "WHERE", 0, "  WHERE DB = 0 "}, FiltroCase{"A", "AND", -1, ""}}) {
        TCadCli cad(&conn, c.db);
        EXPECT_EQ(cad.FiltraDB(c.alias, c.tipo), c.expected) << c.alias << "|" << c.tipo << "|" << c.db;
    }
}

TEST_F(CadCliTest, MultiDatabaseStructureFollowsTheScriptNumber)
{
    struct {
        fbx::Value script;
        bool estrutura;
        // The structure starts exactly at script 15344: one less, or a null number, leaves it off.
        // DB() is then -1 although 4 was passed to the constructor, and FiltraDB gives an empty
        // text, so queries on such databases go unfiltered.
        int db;
    } cases[] = {{15343, false, -1}, {15344, true, 4}, {fbx::Value(), false, -1}};
    for (const auto& c : cases) {
        setScript(c.script);
        TCadCli cad(&conn, 4);
        EXPECT_EQ(cad.EstruturaDB(), c.estrutura) << c.script.toText();
        EXPECT_EQ(cad.DB(), c.db);
        EXPECT_EQ(cad.FiltraDB("A", "AND").isEmpty(), !c.estrutura);
    }
}

TEST_F(CadCliTest, AddsTheMissingRegisterColumnsAndLoads)
{
    ASSERT_FALSE(hasColumn("CADCLI", "EST"));
    ASSERT_FALSE(hasColumn("TABEMPRESA", "TIPO"));
    setScript(20135);
    conn.execSql("INSERT INTO CADCLI (DB, ENDERE, ORDCRE) VALUES (1, ?, 'S')", {fbx::Value("Rua da Matriz, 10")});
    {
        // Constructing the object is what adds the columns; nothing else runs between the two sets
        // of hasColumn checks. The row inserted above already exists at that point, so its address
        // and ORDCRE must survive the change of structure.
        TCadCli cad(&conn, -1);
        EXPECT_TRUE(cad.carregado());
        for (const char* c : {"EST", "MEXER", "CGC", "CLNT1", "CONTROLE_RESERVA", "CID", "SEMXML", "CICLO_PPA",
                              "PCASP", "CIDADE_IBGE", "CARREGA_XML", "EMPRESA"})
            EXPECT_TRUE(hasColumn("CADCLI", c)) << c;
        EXPECT_TRUE(hasColumn("TABEMPRESA", "TIPO"));
        EXPECT_EQ(cad.ENDERECO(), "Rua da Matriz, 10");
        EXPECT_TRUE(cad.GeraOrdemCreditoAutomatico());
    }
    conn.execSql("UPDATE CADCLI SET EST = 'MT', MEXER = '2025', CID = ?, CICLO_PPA = 2022, PCASP = 'S', "
                 "SEMXML = 'N', EMPRESA = 1",
                 {fbx::Value(QString::fromUtf8("Várzea Grande").toStdString())});
    conn.execSql("INSERT INTO CADCLI (DB, EST, MEXER, EMPRESA) VALUES (2, 'SP', '2025', 2)");
    TCadCli cad(&conn, -1);
    // Reads database 2 before database 1, so each refresh has to replace values already loaded. If
    // a refresh kept the old row, Estado() would still be "SP" after the second call.
    cad.refreshConnection(2);
    EXPECT_EQ(cad.Estado(), "SP");
    EXPECT_EQ(cad.Empresa(), "2");
    cad.refreshConnection(1);
    EXPECT_EQ(cad.Estado(), "MT");
    EXPECT_EQ(cad.Exercicio(), "2025");
    EXPECT_EQ(cad.CIDADE(), QString::fromUtf8("Várzea Grande"));
    EXPECT_EQ(cad.CICLO_PPA(), 2022);
    EXPECT_TRUE(cad.PCASP());
    EXPECT_FALSE(cad.SEMXML());
    EXPECT_EQ(cad.Empresa(), "1");

    // A database number without a register row has none of the previous one's values.
    cad.refreshConnection(3);
    EXPECT_EQ(cad.Estado(), "");
    EXPECT_EQ(cad.CIDADE(), "");
    EXPECT_EQ(cad.Exercicio(), "");
    EXPECT_EQ(cad.CICLO_PPA(), 0);
    EXPECT_FALSE(cad.PCASP());
    // Row 1 was inserted with ORDCRE 'S', so a leftover value would show as true here. Texts go
    // back to empty, numbers to 0 and flags to false.
    EXPECT_FALSE(cad.GeraOrdemCreditoAutomatico());
}

TEST_F(CadCliTest, ParametersWithAndWithoutAnEntity)
{
    setScript(20135);
    // PARAMETROPOR 'E' lets parameter 10 have a value per entity. Parameter 11 leaves it NULL, so
    // its general value wins even though entity 5 has a row for it. Parameter 12 has the same name
    // as 10 but belongs to database 2 and must not be found through database 1.
    conn.execSql("INSERT INTO CONFIG_ORVO (PK_CONFIG_ORVO, DB, MODULO, PARAMETRO, VALOR, PARAMETROPOR) "
                 "VALUES (10, 1, 'TRANSP', 'URL', ' geral ', 'E')");
    conn.execSql("INSERT INTO CONFIG_ORVO (PK_CONFIG_ORVO, DB, MODULO, PARAMETRO, VALOR, PARAMETROPOR) "
                 "VALUES (11, 1, 'TRANSP', 'SO_GERAL', 'x', NULL)");
    conn.execSql("INSERT INTO CONFIG_ORVO (PK_CONFIG_ORVO, DB, MODULO, PARAMETRO, VALOR) "
                 "VALUES (12, 2, 'TRANSP', 'URL', 'outro banco')");
    // A row without an entity comes first: it is no entity's value.
    conn.execSql("INSERT INTO CONFIG_ORVO_EMPRESA (PK_CONFIG_ORVO_EMPRESA, DB, FK_CONFIG_ORVO, EMPRESA, VALOR) "
                 "VALUES (3, 1, 10, NULL, 'sem entidade')");
    conn.execSql("INSERT INTO CONFIG_ORVO_EMPRESA (PK_CONFIG_ORVO_EMPRESA, DB, FK_CONFIG_ORVO, EMPRESA, VALOR) "
                 "VALUES (1, 1, 10, 5, ' da entidade 5 ')");
    conn.execSql("INSERT INTO CONFIG_ORVO_EMPRESA (PK_CONFIG_ORVO_EMPRESA, DB, FK_CONFIG_ORVO, EMPRESA, VALOR) "
                 "VALUES (2, 1, 11, 5, 'ignorado: parametro geral')");
    TCadCli cad(&conn, 1);

    // An empty entity, or one without a row such as "6", falls back to the general value. Values
    // come back trimmed, so ' geral ' gives "geral". An unknown parameter gives an empty text, and
    // so does "url", because names are matched with their case.
    struct {
        const char* empresa;
        const char* parametro;
        const char* expected;
    } cases[] = {{"5", "URL", "da entidade 5"}, {"", "URL", "geral"},      {"6", "URL", "geral"},
                 {"5", "SO_GERAL", "x"},        {"5", "NADA", ""},         {" 5 ", "url", ""}};
    for (const auto& c : cases) {
        vEmpresa = c.empresa;
        EXPECT_EQ(cad.RETORNA_PARAMETRO("TRANSP", c.parametro), c.expected) << c.empresa << "|" << c.parametro;
    }

    // The cache holds until it is closed.
    conn.execSql("UPDATE CONFIG_ORVO SET VALOR = 'novo' WHERE PK_CONFIG_ORVO = 11");
    EXPECT_EQ(cad.RETORNA_PARAMETRO("TRANSP", "SO_GERAL"), "x");
    // Closing the cached rows makes the next lookup read the table again; until then a change made
    // by another statement stays unseen.
    cad.FECHA_CDS_PARAMETRO();
    EXPECT_EQ(cad.RETORNA_PARAMETRO("TRANSP", "SO_GERAL"), "novo");
}

TEST_F(CadCliTest, ParametersWithoutTheKeyColumnFallBackToGeneralValues)
{
    setScript(20135);
    // An older database: no key column and no per-entity table.
    conn.execSql("DROP TABLE CONFIG_ORVO_EMPRESA");
    conn.execSql("DROP TABLE CONFIG_ORVO");
    conn.execSql("CREATE TABLE CONFIG_ORVO (DB INTEGER, MODULO VARCHAR(30), PARAMETRO VARCHAR(60), VALOR VARCHAR(255))");
    conn.execSql("INSERT INTO CONFIG_ORVO (DB, MODULO, PARAMETRO, VALOR) VALUES (1, 'TRANSP', 'URL', 'geral')");
    TCadCli cad(&conn, 1);
    // An entity is set on purpose: the lookup must manage without PARAMETROPOR and the entity
    // table instead of failing on them, and return the general value.
    vEmpresa = "5";
    EXPECT_EQ(cad.RETORNA_PARAMETRO("TRANSP", "URL"), "geral");
}

TEST_F(CadCliTest, FieldsOfTheRegister)
{
    setScript(20135);
    conn.execSql("INSERT INTO CADCLI (DB, TRAVA) VALUES (1, '31/01/2025')");
    TCadCli cad(&conn, 1);
    EXPECT_EQ(cad.TRAVA(), "31/01/2025");
    cad.setTRAVA("28/02/2025");
    EXPECT_EQ(cad.TRAVA(), "31/01/2025"); // the kept value stays
    // GetCampo reads the row from the database on each call, unlike TRAVA(), which returns what
    // was loaded at construction. That is how the write by setTRAVA becomes visible here.
    EXPECT_EQ(cad.GetCampo("TRAVA"), "28/02/2025");
    cad.setTRAVA("");
    // An empty text is stored as NULL, not as a zero-length string.
    EXPECT_TRUE(conn.select("SELECT TRAVA FROM CADCLI").rows[0][0].isNull());
    // EXPECT_THROW can't look at the message, hence the try block. FAIL() leaves the test if
    // GetCampo returns normally.
    try {
        cad.GetCampo("NAO_EXISTE");
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QString::fromUtf8("Campo: NAO_EXISTE não encontrado na tabela cadcli.\r\nPor favor atualizar o "
                                    "sistema ou entra em contato com o nosso suporte"));
    }
    // The field argument must be a single column name. Put into an UPDATE as it stands, this one
    // would set TRAVA to NULL and CHAVE to 'x' in one statement.
    EXPECT_THROW(cad.SetCampo("TRAVA = NULL, CHAVE", "x"), std::exception);
}

TEST_F(CadCliTest, LawsOfTheCurrentDatabase)
{
    conn.execSql("INSERT INTO AUTORCAM (PK_AUTORCAM, DB, TIPOLEI, LEI) VALUES (1, 1, 'PPA', '100/2021')");
    conn.execSql("INSERT INTO AUTORCAM (PK_AUTORCAM, DB, TIPOLEI, LEI) VALUES (2, 2, 'PPA', '200/2021')");
    conn.execSql("INSERT INTO AUTORCAM (PK_AUTORCAM, DB, TIPOLEI, LEI) VALUES (3, 2, 'LOA', '300/2024')");
    setScript(20135);
    TCadCli cad(&conn, 2);
    EXPECT_EQ(cad.LeiPPAInicial(), "200/2021");
    EXPECT_EQ(cad.LeiLOAInicial(), "300/2024");
    EXPECT_EQ(cad.LeiLDOInicial(), "");
    EXPECT_EQ(cad.PKLeiPPAInicial(), "2");

    setScript(15000); // without the structure: the first row of the kind
    TCadCli antigo(&conn, 2);
    // The constructor gets 2 again, but 15000 is below 15344, so no database filter applies and
    // the PPA law of database 1 is found first.
    EXPECT_EQ(antigo.PKLeiPPAInicial(), "1");
}

TEST_F(CadCliTest, SetsTheDatabaseContext)
{
    setScript(20135);
    // Construction alone sets the variable. USER_SESSION variables belong to one connection, so
    // the check has to read it through conn as well.
    TCadCli cad(&conn, 3);
    EXPECT_EQ(conn.select("SELECT RDB$GET_CONTEXT('USER_SESSION', '_DB') FROM RDB$DATABASE").rows[0][0].toText(), "3");
}
