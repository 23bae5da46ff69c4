// The dataset engine on a real database: queries, client datasets and
// providers.
#include "data/Connection.h"
#include "data/DataSet.h"
#include "db/cp1252.h"
#include "support/database_folder.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace orvo;

class DataSetTest : public quorvane::test::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        if (HasFatalFailure())
            return;
        conn.setParam("Database", QString::fromStdString(databasePath()));
        conn.setParam("User_Name", "SYSDBA");
        conn.connect();
        conn.execSql("INSERT INTO TCEMT_CONSMUNIC (EMPRESA, CODIGO, TIPO_CONSELHO, NATUREZA, DATAINICIO, TELEFONE, DB) "
                     "VALUES (1, 1, 'SAUDE', 'DELIBERATIVO', DATE '2025-01-02', NULL, 1)");
        conn.execSql("INSERT INTO TCEMT_CONSMUNIC (EMPRESA, CODIGO, TIPO_CONSELHO, NATUREZA, DATAINICIO, TELEFONE, DB) "
                     "VALUES (1, 2, 'EDUCACAO', 'CONSULTIVO', DATE '2025-03-04', '3333', 1)");
        query.connection = &conn;
        provider.dataSet = &query;
        cds.provider = &provider;
        cds.setObjectName("cdsTeste");
    }
    void TearDown() override
    {
        cds.close();
        if (conn.inTransaction())
            conn.rollback();
        conn.disconnect();
    }
    qlonglong count(const QString& sql) { return conn.select(sql).rows[0][0].toInt64(); }
    void openCouncils()
    {
        query.setSQL("SELECT * FROM TCEMT_CONSMUNIC ORDER BY CODIGO");
        provider.updateMode = Provider::UpdateMode::WhereAll;
        cds.open();
    }
    void openTeam()
    {
        query.setSQL("SELECT * FROM TRANSP_EQUIPE_GOVERNO WHERE EMPRESA = :EMPRESA ORDER BY ID_EQUIPE");
        cds.params().add("EMPRESA").setValue(1);
        cds.open();
        cds.fieldByName("ID_EQUIPE").providerFlags.inKey = true;
    }
    Connection conn;
    Query query;
    Provider provider;
    ClientDataSet cds;
};

TEST_F(DataSetTest, UpdateAndDeleteLocateRowsByAllColumnsIncludingNulls)
{
    openCouncils();
    ASSERT_EQ(cds.recordCount(), 2);
    EXPECT_TRUE(cds.fieldByName("TELEFONE").isNull());
    cds.edit();
    cds.fieldByName("NOME_CONSELHO").setValue(QString::fromUtf8("Conselho de Saúde"));
    cds.post();
    EXPECT_EQ(cds.changeCount(), 1);
    cds.next();
    cds.deleteRecord();
    EXPECT_EQ(cds.recordCount(), 1);

    conn.startTransaction();
    EXPECT_EQ(cds.applyUpdates(-1), 0);
    conn.commit();
    EXPECT_EQ(cds.changeCount(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TCEMT_CONSMUNIC"), 1);
    EXPECT_EQ(conn.select("SELECT NOME_CONSELHO FROM TCEMT_CONSMUNIC WHERE CODIGO = 1").text(0, "NOME_CONSELHO"),
              QString::fromUtf8("Conselho de Saúde"));
}

TEST_F(DataSetTest, RowChangedByAnotherUserIsRefused)
{
    openCouncils();
    conn.execSql("UPDATE TCEMT_CONSMUNIC SET TELEFONE = '9999' WHERE CODIGO = 1");
    cds.edit();
    cds.fieldByName("EMAIL").setValue("a@b.c");
    cds.post();
    EXPECT_THROW(cds.applyUpdates(-1), DataSetError);
    EXPECT_EQ(cds.changeCount(), 1); // kept for another try
}

TEST_F(DataSetTest, InsertTakesTheValuesTheDatabaseFilled)
{
    openTeam();
    cds.append();
    EXPECT_LT(cds.fieldByName("PK_TRANSP_EQUIPE_GOVERNO").asLargeInt(), 0); // temporary key
    cds.fieldByName("ID_EQUIPE").setValue(7);
    cds.fieldByName("NOME").setValue(QString::fromUtf8("Secretaria de Educação"));
    cds.fieldByName("EMPRESA").setValue(1);
    cds.fieldByName("DB").setValue(1);
    cds.post();
    EXPECT_EQ(cds.applyUpdates(-1), 0);
    const qlonglong pk = cds.fieldByName("PK_TRANSP_EQUIPE_GOVERNO").asLargeInt();
    EXPECT_GT(pk, 0);
    EXPECT_EQ(count("SELECT PK_TRANSP_EQUIPE_GOVERNO FROM TRANSP_EQUIPE_GOVERNO WHERE ID_EQUIPE = 7"), pk);

    // Updates locate the row by its key and the marked technical columns.
    cds.edit();
    cds.fieldByName("ORDEM").setValue(3);
    cds.post();
    EXPECT_EQ(cds.applyUpdates(-1), 0);
    EXPECT_EQ(count("SELECT ORDEM FROM TRANSP_EQUIPE_GOVERNO WHERE ID_EQUIPE = 7"), 3);
}

TEST_F(DataSetTest, AbortedApplyKeepsTheChangeLogAndWritesNothing)
{
    openTeam();
    int applied = 0;
    provider.afterUpdateRecord = [&](DeltaRow&) { ++applied; };
    for (int id : {1, 1}) { // the second row repeats the key: the database refuses it
        cds.append();
        cds.fieldByName("ID_EQUIPE").setValue(id);
        cds.fieldByName("DB").setValue(1);
        cds.fieldByName("EMPRESA").setValue(1);
        cds.post();
    }
    int refused = 0;
    provider.onUpdateError = [&](const std::exception& e, DeltaRow&) {
        ++refused;
        EXPECT_TRUE(dynamic_cast<const fbx::Error*>(&e));
        return Provider::ErrorResponse::Abort;
    };
    conn.startTransaction();
    EXPECT_THROW(cds.applyUpdates(-1), fbx::Error);
    conn.rollback();
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(cds.changeCount(), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TRANSP_EQUIPE_GOVERNO"), 0);
    cds.first();
    EXPECT_LT(cds.fieldByName("PK_TRANSP_EQUIPE_GOVERNO").asLargeInt(), 0); // as before the attempt
}

TEST_F(DataSetTest, HandlersSeeOldAndNewValuesAndMaySetKeys)
{
    openCouncils();
    std::vector<std::tuple<UpdateKind, QVariant, QVariant, bool>> seen;
    provider.beforeUpdateRecord = [&](DeltaRow& d, bool&) {
        if (d.kind() == UpdateKind::Insert)
            d.setNewValue("CODIGO", 50);
    };
    provider.afterUpdateRecord = [&](DeltaRow& d) {
        seen.emplace_back(d.kind(), d.oldValue("TIPO_CONSELHO"), d.newValue("TIPO_CONSELHO"), d.isAssigned(d.indexOf("EMAIL")));
    };
    cds.edit();
    cds.fieldByName("TIPO_CONSELHO").setValue("SAUDE MENTAL");
    cds.post();
    cds.append();
    cds.fieldByName("EMPRESA").setValue(1);
    cds.fieldByName("CODIGO").setValue(0);
    cds.fieldByName("TIPO_CONSELHO").setValue("IDOSO");
    cds.fieldByName("NATUREZA").setValue("X");
    cds.fieldByName("DATAINICIO").setValue(QDate(2025, 5, 6));
    cds.post();
    ASSERT_EQ(cds.applyUpdates(-1), 0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(std::get<0>(seen[0]), UpdateKind::Modify);
    EXPECT_EQ(std::get<1>(seen[0]).toString(), "SAUDE");
    EXPECT_EQ(std::get<2>(seen[0]).toString(), "SAUDE MENTAL");
    EXPECT_FALSE(std::get<3>(seen[0]));
    EXPECT_EQ(std::get<0>(seen[1]), UpdateKind::Insert);
    EXPECT_FALSE(std::get<1>(seen[1]).isValid());
    EXPECT_EQ(count("SELECT COUNT(*) FROM TCEMT_CONSMUNIC WHERE CODIGO = 50"), 1);
    EXPECT_TRUE(cds.locate("CODIGO", 50));
}

TEST_F(DataSetTest, JoinedAndComputedColumnsAreNeverWritten)
{
    conn.execSql("INSERT INTO TRANSP_EQUIPE_GOVERNO (ID_EQUIPE, NOME, EMPRESA, DB) VALUES (1, 'A', 1, 1)");
    query.setSQL("SELECT E.*, C.TIPO_CONSELHO, 'X' || E.NOME AS CALC FROM TRANSP_EQUIPE_GOVERNO E "
                 "LEFT JOIN TCEMT_CONSMUNIC C ON C.CODIGO = E.ID_EQUIPE");
    cds.open();
    cds.fieldByName("ID_EQUIPE").providerFlags.inKey = true;
    EXPECT_FALSE(cds.fieldByName("TIPO_CONSELHO").required);
    cds.edit();
    cds.fieldByName("NOME").setValue("B");
    cds.fieldByName("TIPO_CONSELHO").setValue("OUTRO");
    cds.fieldByName("CALC").setValue("Y");
    cds.post();
    EXPECT_EQ(cds.applyUpdates(-1), 0);
    EXPECT_EQ(conn.select("SELECT NOME FROM TRANSP_EQUIPE_GOVERNO").text(0, "NOME"), "B");
    EXPECT_EQ(conn.select("SELECT TIPO_CONSELHO FROM TCEMT_CONSMUNIC WHERE CODIGO = 1").text(0, "TIPO_CONSELHO"), "SAUDE");
}

TEST_F(DataSetTest, ExactNumbersDatesAndTextOutsideCp1252)
{
    openCouncils();
    cds.edit();
    EXPECT_THROW(cds.fieldByName("NOME_CONSELHO").setValue(QString::fromUtf8("Saúde ✓")), cp1252::EncodeError);
    cds.fieldByName("DATA_VIGENCIA").setAsString("31/12/2025");
    EXPECT_EQ(cds.fieldByName("DATA_VIGENCIA").asDate(), QDate(2025, 12, 31));
    EXPECT_THROW(cds.fieldByName("LEI_NUMERO").setAsString("doze"), DataSetError);
    cds.fieldByName("LEI_NUMERO").setAsString("");
    EXPECT_TRUE(cds.fieldByName("LEI_NUMERO").isNull());
    cds.cancel();
    EXPECT_EQ(cds.changeCount(), 0);
}

TEST_F(DataSetTest, FieldNotFoundUsesThePlatformText)
{
    openCouncils();
    try {
        cds.fieldByName("NAO_HA");
        FAIL();
    } catch (const DataSetError& e) {
        EXPECT_STREQ(e.what(), "Field 'NAO_HA' not found");
    }
}

TEST_F(DataSetTest, RequiredFieldsStopThePost)
{
    openCouncils();
    cds.append();
    cds.fieldByName("CODIGO").setValue(9);
    try {
        cds.post();
        FAIL();
    } catch (const DataSetError& e) {
        EXPECT_NE(std::string(e.what()).find("must have a value"), std::string::npos) << e.what();
    }
    EXPECT_EQ(cds.state(), DataSetState::Insert);
}

TEST_F(DataSetTest, CursorIndexFilterCloneAndLocate)
{
    openCouncils();
    cds.setIndexFieldNames("TIPO_CONSELHO");
    cds.first();
    EXPECT_EQ(cds.fieldByName("TIPO_CONSELHO").asString(), "EDUCACAO");
    cds.setDescending(true);
    cds.first();
    EXPECT_EQ(cds.fieldByName("TIPO_CONSELHO").asString(), "SAUDE");
    EXPECT_THROW(cds.setIndexFieldNames("NAO_HA"), DataSetError);

    ClientDataSet clone;
    clone.cloneCursor(cds);
    EXPECT_EQ(clone.recordCount(), 2);
    cds.edit();
    cds.fieldByName("TELEFONE").setValue("1234");
    cds.post();
    ASSERT_TRUE(clone.locate("TELEFONE", "1234"));
    EXPECT_EQ(clone.fieldByName("CODIGO").asInteger(), 1);
    EXPECT_TRUE(clone.locate("tipo_conselho", "educ", {true, true}));

    cds.filter = [](DataSet& d) { return d.fieldByName("CODIGO").asInteger() == 2; };
    cds.setFiltered(true);
    EXPECT_EQ(cds.recordCount(), 1);
    EXPECT_EQ(clone.recordCount(), 2);
}

TEST_F(DataSetTest, CancelUpdatesRestoresTheRows)
{
    openCouncils();
    cds.edit();
    cds.fieldByName("TIPO_CONSELHO").setValue("OUTRO");
    cds.post();
    cds.last();
    cds.deleteRecord();
    cds.append();
    cds.cancel();
    cds.cancelUpdates();
    EXPECT_EQ(cds.recordCount(), 2);
    cds.first();
    EXPECT_EQ(cds.fieldByName("TIPO_CONSELHO").asString(), "SAUDE");
}

TEST_F(DataSetTest, CalculatedFieldsFollowTheRow)
{
    query.setSQL("SELECT * FROM TCEMT_CONSMUNIC ORDER BY CODIGO");
    cds.addCalculatedField("ROTULO", FieldType::String, 40);
    cds.onCalcFields = [](DataSet& d) {
        d.fieldByName("ROTULO").setValue(d.fieldByName("CODIGO").asString() + "-" + d.fieldByName("TIPO_CONSELHO").asString());
    };
    cds.open();
    EXPECT_EQ(cds.fieldByName("ROTULO").asString(), "1-SAUDE");
    cds.edit();
    cds.fieldByName("TIPO_CONSELHO").setValue("IDOSO");
    EXPECT_EQ(cds.fieldByName("ROTULO").asString(), "1-IDOSO");
    cds.post();
    EXPECT_EQ(cds.valueAt(0, cds.fieldByName("ROTULO").index()).toString(), "1-IDOSO");
}

TEST(DataSetMemory, PendingEditorTextIsKeptWhenTheCursorMoves)
{
    DataSet ds;
    FieldDef nome;
    nome.name = "NOME";
    nome.type = FieldType::String;
    nome.size = 20;
    ds.createDataSet({nome});
    for (const char* n : {"Alfa", "Bravo"}) {
        ds.append();
        ds.fieldByName("NOME").setValue(n);
        ds.post();
    }
    ds.first();
    // An editor that has typed text but not yet written it.
    QString pending = "Charlie";
    ds.addPostHook([&] {
        if (!pending.isEmpty())
            ds.fieldByName("NOME").setValue(std::exchange(pending, QString()));
    });
    ds.edit();
    ds.next();
    EXPECT_EQ(ds.valueAt(0, 0).toString(), "Charlie");
    EXPECT_EQ(ds.changeCount(), 2); // both appended rows, the first one now changed again
}

TEST(DataSetMemory, NumbersAndTimesRefuseText)
{
    DataSet ds;
    FieldDef valor{"VALOR", {}, {}, FieldType::Double};
    FieldDef hora{"HORA", {}, {}, FieldType::Time};
    ds.createDataSet({valor, hora});
    ds.append();
    ds.fieldByName("VALOR").setValue(QString("1,5"));
    EXPECT_DOUBLE_EQ(ds.fieldByName("VALOR").asFloat(), 1.5);
    EXPECT_THROW(ds.fieldByName("VALOR").setValue(QString("abc")), DataSetError);
    ds.fieldByName("HORA").setValue(QString("10:30"));
    EXPECT_EQ(ds.fieldByName("HORA").value().toTime(), QTime(10, 30));
    EXPECT_THROW(ds.fieldByName("HORA").setValue(QString("xx")), DataSetError);
}

TEST(PackedRowTest, EveryKindOfValueRoundTrips)
{
    const std::vector<fbx::Value> values{
        fbx::Value(),
        fbx::Value(true),
        fbx::Value(int64_t(-9007199254740993)),
        fbx::Value(fbx::Decimal{123456789012345, -2}),
        fbx::Value(fbx::Decimal{-5, -18}),
        fbx::Value(2.5),
        fbx::Value(fbx::Date{2024, 2, 29}),
        fbx::Value(fbx::Time{23, 59, 58, 9999}),
        fbx::Value(fbx::Timestamp{{1, 1, 1}, {0, 0, 0, 1}}),
        fbx::Value(std::string("Licitação nº 1")),
        fbx::Value(fbx::Bytes{std::string("\0\x81\xff", 3)}),
        fbx::Value(std::string()),
        fbx::Value(fbx::BlobId{7, 9}),
    };
    PackedRow row(values);
    ASSERT_EQ(row.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(row[i], values[i]) << i;
    EXPECT_EQ(row.unpack(), values);

    // Writes in place and ones that change the texts.
    row.set(2, fbx::Value(int64_t(5)));
    row.set(9, fbx::Value(std::string("outro texto, mais longo")));
    row.set(10, fbx::Value());
    row.set(0, fbx::Value(std::string("era nulo")));
    EXPECT_EQ(row[2].toInt64(), 5);
    EXPECT_EQ(row[9].as<std::string>(), "outro texto, mais longo");
    EXPECT_TRUE(row[10].isNull());
    EXPECT_EQ(row[0].as<std::string>(), "era nulo");
    EXPECT_EQ(row[3], values[3]);
    EXPECT_EQ(row[11], values[11]);

    const PackedRow copy = row;
    EXPECT_EQ(copy.unpack(), row.unpack());
    EXPECT_THROW(row.set(99, fbx::Value()), std::out_of_range);
}
