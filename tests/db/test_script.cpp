// The script runner.
#include "TempDb.h"

#include <fstream>

using namespace fbxtest;
using fbx::Value;

// The line expected for a statement is the one where its own text starts, counted from 1, after
// blank lines and leading comments.
TEST(SplitScript, StatementsAndTheirLines)
{
    struct Case {
        const char* name;
        const char* script;
        std::vector<fbx::ScriptStatement> expected;
    };
    const Case cases[] = {
        {"plain", "CREATE TABLE A (X INT);\nINSERT INTO A VALUES (1);", {{"CREATE TABLE A (X INT)", 1}, {"INSERT INTO A VALUES (1)", 2}}},
        {"last without terminator", "SELECT 1 FROM RDB$DATABASE;\n\n  SELECT 2 FROM RDB$DATABASE  \n", {{"SELECT 1 FROM RDB$DATABASE", 1}, {"SELECT 2 FROM RDB$DATABASE", 3}}},
        {"set term with a body holding ;",
         "SET TERM ^ ;\nCREATE PROCEDURE P AS\nBEGIN\n  EXIT;\nEND^\nSET TERM ; ^\nCOMMIT;",
         {{"CREATE PROCEDURE P AS\nBEGIN\n  EXIT;\nEND", 2}, {"COMMIT", 7}}},
        {"string with ; and --", "INSERT INTO A VALUES ('a;b -- c');\nSELECT 1 FROM RDB$DATABASE;",
         {{"INSERT INTO A VALUES ('a;b -- c')", 1}, {"SELECT 1 FROM RDB$DATABASE", 2}}},
        {"quote doubled", "INSERT INTO A VALUES ('it''s; ok');", {{"INSERT INTO A VALUES ('it''s; ok')", 1}}},
        {"comments", "-- first; line\n/* block; \n comment */ SELECT /* ; */ 1 FROM RDB$DATABASE; -- tail;\n",
         {{"SELECT /* ; */ 1 FROM RDB$DATABASE", 3}}},
        {"quoted identifier", "CREATE TABLE \"A;B\" (\"X;\" INT);", {{"CREATE TABLE \"A;B\" (\"X;\" INT)", 1}}},
        {"only comments", "-- nothing ;\n/* here; */\n", {}},
        {"terminator of two characters", "SET TERM !! ;\nSELECT 1 FROM RDB$DATABASE!!\nSET TERM ; !!\nSELECT 2 FROM RDB$DATABASE;",
         {{"SELECT 1 FROM RDB$DATABASE", 2}, {"SELECT 2 FROM RDB$DATABASE", 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = fbx::splitScript(c.script);
        // The size check must come first and end the test on a mismatch, since the loop below
        // indexes both lists with the same i.
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].sql, c.expected[i].sql);
            EXPECT_EQ(got[i].line, c.expected[i].line);
        }
    }
}

TEST_F(DbTest, RunScriptCreatesObjectsThatLaterStatementsUse)
{
    const char* script = R"(SET SQL DIALECT 3;
SET NAMES WIN1252;
CREATE TABLE ITEM (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(40));
CREATE GENERATOR GEN_ITEM;
SET TERM ^ ;
CREATE TRIGGER ITEM_BI FOR ITEM ACTIVE BEFORE INSERT AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(GEN_ITEM, 1); -- ; inside
END^
CREATE PROCEDURE ITENS RETURNS (NOME VARCHAR(40)) AS
BEGIN
  FOR SELECT NOME FROM ITEM ORDER BY ID INTO :NOME DO SUSPEND;
END^
SET TERM ; ^
INSERT INTO ITEM (NOME) VALUES ('Ação; um');
INSERT INTO ITEM (NOME) VALUES ('dois');
ROLLBACK;
INSERT INTO ITEM (NOME) VALUES ('três');
COMMIT;
)";
    // The semicolons inside the trigger, its comment and the string must not split statements. The
    // tables and the procedure must outlast the ROLLBACK, which undoes only the first two inserts.
    fbx::runScript(db_, script);
    EXPECT_EQ(column("SELECT NOME FROM ITENS"), (std::vector<Value>{"três"}));
    // A generator is not rolled back: the undone inserts used up 1 and 2, so the remaining row
    // gets 3.
    EXPECT_EQ(scalar("SELECT ID FROM ITEM").toInt64(), 3);
}

TEST_F(DbTest, RunScriptFileReportsTheFailingLine)
{
    const std::string file = dir_.file("script.sql");
    std::ofstream(file) << "CREATE TABLE A (X INTEGER);\n"
                           "INSERT INTO A VALUES (1);\n"
                           "\n"
                           "INSERT INTO NAO_HA\n  VALUES (2);\n";
    try {
        fbx::runScriptFile(db_, file);
        FAIL() << "no error";
    } catch (const fbx::Error& e) {
        EXPECT_TRUE(e.hasCode(fbx::code::no_such_table));
        // rfind at position 0 checks only the start of the operation, so more text may follow
        // "prepare".
        EXPECT_EQ(e.operation().rfind("script line 4: prepare", 0), 0u) << e.operation();
    }
    // The table was committed after its DDL; the insert before the error was not.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM A").toInt64(), 0);
    // A file that cannot be opened is reported as std::runtime_error.
    EXPECT_THROW(fbx::runScriptFile(db_, dir_.file("missing.sql")), std::runtime_error);
}
