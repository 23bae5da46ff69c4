// The data module's chains, keys and lookups on a real database.
#include "DataFixture.h"

#include "data/BaseDados.h"
#include "data/Espera.h"
#include "db/cp1252.h"

using namespace orvo;

// Holds a complete Tdm on a fresh database for each test, with entity "1", database number 1 and a
// named user, the values that new rows are stamped with. Helpers open a dataset by parameter,
// apply it in a transaction and read a single number straight from the tables.
class ChainsTest : public DataFixture {
protected:
    void SetUp() override
    {
        DataFixture::SetUp();
        createDatabase(2025);
        // The local ini must exist before Tdm is constructed, because the constructor itself opens
        // the connection, as the assertion right after it shows.
        writeLocalIni(2025);
        vEmpresa = "1";
        vUsuarioNome = "Operador Demo";
        d = std::make_unique<Tdm>();
        ASSERT_TRUE(d->Conexao.connected());
        c().execSql("INSERT INTO VERSAO (NROSCRIPT) VALUES (20135)");
        // The VERSAO row is written after Tdm has connected, so the register has to be refreshed
        // to take it into account. The assertion below stops the test early if the database number
        // isn't 1, since stamped rows and :DB filters rely on it.
        d->cadcli()->refreshConnection(-1);
        d->cadcli()->refreshConnection(1);
        ASSERT_EQ(d->cadcli()->DB(), 1);
    }
    // Destroys Tdm first, which ends its connection before the base fixture cleans up. The session
    // values and the random source are global; passing an empty function puts the default source
    // back for the next test.
    void TearDown() override
    {
        d.reset();
        limpaValoresSessao();
        definirGeradorAleatorio({});
        DataFixture::TearDown();
    }
    Connection& c() { return d->Conexao; }
    // Takes the first column of the first row. Both at() calls throw on an empty result, so a
    // missing row fails the test instead of reading out of range.
    qlonglong scalar(const QString& sql) { return c().select(sql).rows.at(0).at(0).toInt64(); }
    // As a screen applies: in its own transaction, rolled back on failure.
    bool applyAsScreen(ClientDataSet& cds)
    {
        c().startTransaction();
        try {
            cds.applyUpdates(-1);
            c().commit();
            // The exception ends here and becomes false, so a test learns the cause only from the
            // messages the fixture recorded or from the state of the tables.
            return true;
        } catch (const std::exception&) {
            c().rollback();
            return false;
        }
    }
    // The default -1 is meant to match no stored key, which gives a dataset with its fields but no
    // rows, ready for append(). Passing a real value loads existing rows instead. It closes first
    // so that the new parameter takes effect on opening.
    void openEmpty(ClientDataSet& cds, const char* param, const QVariant& value = -1)
    {
        cds.close();
        cds.params().add(param).setValue(value);
        cds.open();
    }
    std::unique_ptr<Tdm> d;
};

TEST_F(ChainsTest, TeamRowsTakeGeneratorKeysAndTheNextOrder)
{
    // The existing row sets both starting points apart: its ORDEM 7 makes the new rows 8 and 9,
    // while its key 500 has no influence, because keys come from the generator, which stands at 10
    // and gives 11 and 12.
    c().execSql("INSERT INTO TRANSP_EQUIPE_GOVERNO (ID_EQUIPE, ORDEM, EMPRESA, DB) VALUES (500, 7, 1, 1)");
    c().execSql("SET GENERATOR GEN_TRANSP_EQUIPE_GOVERNO TO 10");
    openEmpty(d->cdsEquipe, "ID");
    for (const char* nome : {"Prefeita", "Vice-prefeito"}) {
        d->cdsEquipe.append();
        // The key stays 0 until the apply, whereas entity and database number are filled in by
        // append().
        EXPECT_EQ(d->cdsEquipe.fieldByName("ID_EQUIPE").asInteger(), 0);
        EXPECT_EQ(d->cdsEquipe.fieldByName("EMPRESA").asInteger(), 1);
        EXPECT_EQ(d->cdsEquipe.fieldByName("DB").asInteger(), 1);
        d->cdsEquipe.fieldByName("NOME").setValue(nome);
        d->cdsEquipe.post();
    }
    ASSERT_TRUE(applyAsScreen(d->cdsEquipe));
    const ResultSet rs = c().select("SELECT ID_EQUIPE, ORDEM, NOME FROM TRANSP_EQUIPE_GOVERNO WHERE ID_EQUIPE <> 500 "
                                    "ORDER BY ORDEM");
    ASSERT_EQ(rs.rows.size(), 2u);
    EXPECT_EQ(rs.text(0, "NOME"), "Prefeita");
    EXPECT_EQ(rs.rows[0][0].toInt64(), 11);
    EXPECT_EQ(rs.rows[0][1].toInt64(), 8);
    EXPECT_EQ(rs.rows[1][0].toInt64(), 12);
    EXPECT_EQ(rs.rows[1][1].toInt64(), 9);
    // The dataset holds what was written, the database's PK_ included.
    EXPECT_TRUE(d->cdsEquipe.locate("ID_EQUIPE", 12));
    EXPECT_EQ(d->cdsEquipe.fieldByName("ORDEM").asInteger(), 9);
    EXPECT_EQ(d->cdsEquipe.fieldByName("PK_TRANSP_EQUIPE_GOVERNO").asLargeInt(),
              scalar("SELECT PK_TRANSP_EQUIPE_GOVERNO FROM TRANSP_EQUIPE_GOVERNO WHERE ID_EQUIPE = 12"));
}

TEST_F(ChainsTest, ContractRowTakesItsKeyAtOnceAndKeepsIt)
{
    d->cdsContrato.params().add("CODIGO").setValue("0001/25");
    openEmpty(d->cdsContrato, "EMPRESA", 1);
    // Unlike the team rows, a contract draws its generator value during append(), and Tdm also
    // keeps it in NewId. Applying must not draw a second one, or the stored key would differ from
    // the one already handed out.
    d->cdsContrato.append();
    const int id = d->cdsContrato.fieldByName("ID_CONTRATO").asInteger();
    EXPECT_GT(id, 0);
    EXPECT_EQ(d->NewId, id);
    // A step of 0 reads the generator without moving it.
    EXPECT_EQ(scalar("SELECT GEN_ID(GEN_TRANSP_CONTRATOS, 0) FROM RDB$DATABASE"), id);
    const qlonglong pk = d->cdsContrato.fieldByName("PK_TRANSP_CONTRATOS").asLargeInt();
    // The technical key is only a placeholder between -1000 and -1 while the row is pending. After
    // the apply the dataset holds the positive key given by the database.
    EXPECT_LT(pk, 0);
    EXPECT_GE(pk, -1000);
    d->cdsContrato.fieldByName("CODIGO").setValue("0001/25");
    d->cdsContrato.fieldByName("ARQUIVO_DESCRICAO").setValue(QString::fromUtf8("Extrato de publicação"));
    d->cdsContrato.post();
    ASSERT_TRUE(applyAsScreen(d->cdsContrato));
    EXPECT_EQ(d->cdsContrato.fieldByName("ID_CONTRATO").asInteger(), id);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TRANSP_CONTRATOS WHERE ID_CONTRATO = " + QString::number(id)), 1);
    EXPECT_GT(d->cdsContrato.fieldByName("PK_TRANSP_CONTRATOS").asLargeInt(), 0);
}

TEST_F(ChainsTest, JoinedAndComputedColumnsAreNeverWrittenBack)
{
    // The contract points to this addendum through FK_CONTRATOSADITAMENTO, so DTLAN and VALOR
    // reach the dataset by a join and don't belong to the row being edited.
    c().execSql("INSERT INTO CONTRATOSADITAMENTO (PK_CONTRATOSADITAMENTO, CONTRATO, DTLAN, VALOR, DB) "
                "VALUES (5, '0001/25', DATE '2025-02-01', 100.50, 1)");
    c().execSql("INSERT INTO TRANSP_CONTRATOS (ID_CONTRATO, CODIGO, EMPRESA, FK_CONTRATOSADITAMENTO, DB) "
                "VALUES (1, '0001/25', 1, 5, 1)");
    d->cdsContrato.params().add("CODIGO").setValue("0001/25");
    openEmpty(d->cdsContrato, "EMPRESA", 1);
    ASSERT_EQ(d->cdsContrato.recordCount(), 1);
    EXPECT_EQ(d->cdsContrato.fieldByName("VALOR").asDecimal().toString(), "100.50");
    d->cdsContrato.edit();
    d->cdsContrato.fieldByName("ARQUIVO_DESCRICAO").setValue("Termo");
    // Clearing the joined fields marks them as changed along with ARQUIVO_DESCRICAO. The update
    // must still write only the contract's own column, which is why the addendum keeps its 100.50
    // below.
    for (const char* joined : {"DTLAN", "VALOR", "DTLANAPOST", "VALORAPOST"})
        d->cdsContrato.fieldByName(joined).clear();
    d->cdsContrato.post();
    ASSERT_TRUE(applyAsScreen(d->cdsContrato));
    EXPECT_EQ(c().select("SELECT ARQUIVO_DESCRICAO FROM TRANSP_CONTRATOS").text(0, "ARQUIVO_DESCRICAO"), "Termo");
    EXPECT_EQ(c().select("SELECT VALOR FROM CONTRATOSADITAMENTO").text(0, "VALOR"), "100.50");

    c().execSql("INSERT INTO TRANSP_CONVENIOS (ID_CONVENIO, EMPRESA, LINKPDF, DB) VALUES (3, 1, 'http://x', 1)");
    openEmpty(d->cdsConv, "IDCONVENIO", 3);
    EXPECT_EQ(d->cdsConv.fieldByName("TIPOANEXO").asString().trimmed(), "LINK"); // CHAR(7), as the database gives it
    d->cdsConv.edit();
    // TIPOANEXO is worked out by the query from the stored link. Assigning to it is allowed in the
    // dataset, but the apply has to leave it out of the statement to succeed.
    d->cdsConv.fieldByName("TIPOANEXO").setValue("ARQUIVO");
    d->cdsConv.fieldByName("USUARIO").setValue("X");
    d->cdsConv.post();
    EXPECT_TRUE(applyAsScreen(d->cdsConv));
}

TEST_F(ChainsTest, TenderUpdateLeavesTheUnselectedFileAlone)
{
    // The file is bound as raw bytes through the attachment's own transaction, which must be
    // committed before the dataset opens so that the row is visible to it. 17 is the full length
    // of the text.
    fbx::Transaction tx = c().attachment().startTransaction();
    tx.execute("INSERT INTO TRANSP_LICITACOES (ID_LICITACAO, PROCLIC, EMPRESA, ARQUIVO, DB) VALUES (1, '000001/25', 1, ?, 1)",
               {fbx::Bytes{std::string("%PDF-1.4 conteudo", 17)}});
    tx.commit();
    d->cdsLic.params().add("PROCLIC").setValue("000001/25");
    openEmpty(d->cdsLic, "EMPRESA", 1);
    ASSERT_EQ(d->cdsLic.recordCount(), 1);
    // The query doesn't select ARQUIVO, so the dataset has no value for it. An update that wrote
    // this column anyway would wipe the stored file, which the byte comparison below would catch.
    EXPECT_EQ(d->cdsLic.findField("ARQUIVO"), nullptr);
    d->cdsLic.edit();
    d->cdsLic.fieldByName("ARQUIVO_DESCRICAO").setValue("Edital");
    d->cdsLic.post();
    ASSERT_TRUE(applyAsScreen(d->cdsLic));
    const ResultSet rs = c().select("SELECT ARQUIVO, ARQUIVO_DESCRICAO FROM TRANSP_LICITACOES");
    EXPECT_EQ(rs.text(0, "ARQUIVO_DESCRICAO"), "Edital");
    EXPECT_EQ(rs.value(0, "ARQUIVO").as<fbx::Bytes>().data, "%PDF-1.4 conteudo");

    // New tender rows count down from zero until the generator takes over.
    d->cdsLic.append();
    EXPECT_EQ(d->cdsLic.fieldByName("ID_LICITACAO").asInteger(), -1);
    d->cdsLic.cancel();
}

TEST_F(ChainsTest, NegativeKeysStayUniqueWhenTheRandomSourceRepeats)
{
    // A draw n becomes the key -n - 1, so 41 gives -42 and 99 gives -100. The first row uses the
    // first 41; the second row meets -42 twice more, rejects it and takes 99. The index is capped
    // at the last entry, so extra draws repeat 99 instead of running past the vector, and the
    // final count would reveal them.
    std::vector<quint32> draws{41, 41, 41, 99};
    size_t next = 0;
    definirGeradorAleatorio([&] { return draws[std::min(next++, draws.size() - 1)]; });
    openEmpty(d->cdsGlossario, "ID");
    d->cdsGlossario.append();
    d->cdsGlossario.post();
    d->cdsGlossario.append();
    d->cdsGlossario.post();
    d->cdsGlossario.first();
    const qlonglong a = d->cdsGlossario.fieldByName("PK_TRANSP_GLOSSARIO").asLargeInt();
    d->cdsGlossario.next();
    const qlonglong b = d->cdsGlossario.fieldByName("PK_TRANSP_GLOSSARIO").asLargeInt();
    EXPECT_EQ(a, -42);
    EXPECT_EQ(b, -100);
    EXPECT_EQ(next, 4u); // the two repeats were drawn again
}

TEST_F(ChainsTest, RefusedRowStopsTheApplyAndTheRollbackLeavesTheTable)
{
    c().execSql("INSERT INTO TRANSP_PARAMETROS (ID_PARAM, CHAVE, EMPRESA, DB) VALUES (900, 'EXISTENTE', 1, 1)");
    c().execSql("SET GENERATOR GEN_TRANSP_PARAMETROS TO 100");
    // Three rows are queued: one that can be stored, one with the taken key 900, and one after it.
    // The refusal in the middle must end the whole apply, not just skip its row.
    openEmpty(d->cdsParam, "ID_PARAM");
    d->cdsParam.append();
    d->cdsParam.fieldByName("CHAVE").setValue("NOVO");
    d->cdsParam.post();
    d->cdsParam.append();
    d->cdsParam.fieldByName("ID_PARAM").setValue(900); // taken: the database refuses this row
    d->cdsParam.post();
    d->cdsParam.append();
    d->cdsParam.fieldByName("CHAVE").setValue("OUTRO");
    d->cdsParam.post();

    EXPECT_FALSE(applyAsScreen(d->cdsParam));
    ASSERT_EQ(messages.size(), 1u); // the translator's primary-key box
    EXPECT_EQ(messages[0].titulo, "Erro");
    EXPECT_TRUE(messages[0].texto.startsWith(QString::fromUtf8("Atenção!!! \r\rViolação de Chave Primária!")))
        << qPrintable(messages[0].texto);
    EXPECT_TRUE(messages[0].texto.contains("PK_TRANSP_PARAMETROS")) << qPrintable(messages[0].texto);
    // Only EXISTENTE remains, so nothing of NOVO survived the rollback. All three changes stay
    // pending in the dataset, which lets the user correct the row and apply again.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TRANSP_PARAMETROS"), 1);
    EXPECT_EQ(d->cdsParam.changeCount(), 3);
    d->cdsParam.first();
    EXPECT_EQ(d->cdsParam.fieldByName("ID_PARAM").asInteger(), -1); // as before the attempt
}

TEST_F(ChainsTest, CouncilChainsLocateRowsByAllColumns)
{
    // These rows have no single key, so update and delete compare every column. The NULL in EMAIL
    // is deliberate: in SQL, EMAIL = NULL is never true, so the statement has to test for null or
    // the edit of row 1 would find nothing. The two rows differ only in CODIGO and EMAIL.
    c().execSql("INSERT INTO TCEMT_CONSMUNIC (EMPRESA, CODIGO, TIPO_CONSELHO, NATUREZA, DATAINICIO, EMAIL, DB) "
                "VALUES (1, 1, 'SAUDE', 'DELIBERATIVO', DATE '2025-01-02', NULL, 1)");
    c().execSql("INSERT INTO TCEMT_CONSMUNIC (EMPRESA, CODIGO, TIPO_CONSELHO, NATUREZA, DATAINICIO, EMAIL, DB) "
                "VALUES (1, 2, 'SAUDE', 'DELIBERATIVO', DATE '2025-01-02', 'x@y', 1)");
    d->cdsConselho.open();
    ASSERT_TRUE(d->cdsConselho.locate("CODIGO", 1));
    d->cdsConselho.edit();
    d->cdsConselho.fieldByName("TELEFONE").setValue("3333-0000");
    d->cdsConselho.post();
    ASSERT_TRUE(d->cdsConselho.locate("CODIGO", 2));
    d->cdsConselho.deleteRecord();
    ASSERT_TRUE(applyAsScreen(d->cdsConselho));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TCEMT_CONSMUNIC"), 1);
    EXPECT_EQ(c().select("SELECT TELEFONE FROM TCEMT_CONSMUNIC").text(0, "TELEFONE"), "3333-0000");
}

TEST_F(ChainsTest, ActsChainCalculatesItsDescriptionsAndSignsNewRows)
{
    openEmpty(d->cdsAtos, "ID");
    struct {
        int publicidade, meio;
        const char* textoPublicidade;
        const char* textoMeio;
    } cases[] = {{1, 1, "PPA", "Jornal de Circulação Nacional"},
                 {3, 14, "LOA", "Portal Siconfi"},
                 {4, 15, "", ""},
                 {0, 9, "", "Internet"}};
    for (const auto& k : cases) {
        d->cdsAtos.append();
        d->cdsAtos.fieldByName("TIPO_PUBLICIDADE").setValue(k.publicidade);
        d->cdsAtos.fieldByName("TIPO_MEIO_COMUNICACAO").setValue(k.meio);
        d->cdsAtos.post();
        EXPECT_EQ(d->cdsAtos.fieldByName("TIPO_PUBLICIDADE_DESCRICAO").asString(), QString::fromUtf8(k.textoPublicidade));
        EXPECT_EQ(d->cdsAtos.fieldByName("TIPO_MEIO_COMUNICACAO_DESCRICAO").asString(), QString::fromUtf8(k.textoMeio));
        EXPECT_EQ(d->cdsAtos.fieldByName("USUARIO").asString(), "Operador Demo");
    }
    // Argument 0 returns the descriptions and 1 the matching codes in the same order, so index 3
    // pairs this text with "4". Other arguments give an empty list.
    EXPECT_EQ(Tdm::AudienciaTipo(0).at(3), QString::fromUtf8("Alterações Orçamentarias"));
    EXPECT_EQ(Tdm::AudienciaTipo(1), QStringList({"1", "2", "3", "4", "5", "6", "7"}));
    EXPECT_TRUE(Tdm::AudienciaTipo(2).isEmpty());
    EXPECT_EQ(Tdm::TipoMeioComunicacao(1).size(), 14);
}

TEST_F(ChainsTest, AtualizarChavesMovesTheGeneratorsToTheGreatestKeys)
{
    c().execSql("INSERT INTO TRANSP_PARAMETROS (ID_PARAM, EMPRESA, DB) VALUES (40, 1, 1)");
    c().execSql("INSERT INTO TRANSP_CONTRATOS (ID_CONTRATO, EMPRESA, DB) VALUES (7, 1, 1)");
    c().execSql("INSERT INTO TRANSP_TERCEIROSETOR (ID_TERCEIROSETOR, PKEMP, EMPRESA, DB) VALUES (12, 1, 1, 1)");
    c().execSql("SET GENERATOR GEN_TRANSP_CONTRATOS TO 500"); // above the table: moves back down
    std::vector<std::tuple<bool, QString, int, int>> waits;
    // Records each call to the waiting window instead of showing it. The lambda refers to the
    // local waits, so the previous handler has to be put back before the test ends.
    auto previous = definirJanelaEspera([&](bool v, const QString& t, int p, int n) { waits.emplace_back(v, t, p, n); });
    d->AtualizarChaves();
    definirJanelaEspera(previous);
    EXPECT_EQ(scalar("SELECT GEN_ID(GEN_TRANSP_PARAMETROS, 0) FROM RDB$DATABASE"), 40);
    EXPECT_EQ(scalar("SELECT GEN_ID(GEN_TRANSP_CONTRATOS, 0) FROM RDB$DATABASE"), 7);
    EXPECT_EQ(scalar("SELECT GEN_ID(GEN_TRANSP_TERCEIROSETOR, 0) FROM RDB$DATABASE"), 12);
    // Exactly two calls are expected, one that shows the window and one that hides it again.
    ASSERT_EQ(waits.size(), 2u);
    EXPECT_EQ(waits[0], std::make_tuple(true, QString("Aguarde..."), 0, 0));
    EXPECT_FALSE(std::get<0>(waits[1]));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].texto, "Chaves atualizadas com sucesso!");
}

TEST_F(ChainsTest, ParameterAndTextLookups)
{
    // The same key exists for entities 2 and 1, with entity 2 stored first, so a lookup that
    // ignored the entity could return the wrong text for "1".
    c().execSql("INSERT INTO TRANSP_PARAMETROS (ID_PARAM, CHAVE, VALOR, EMPRESA, ARQUIVO_DESCRICAO, DB) "
                "VALUES (1, 'URL', 'da entidade 2', 2, 'doc 2', 1)");
    c().execSql("INSERT INTO TRANSP_PARAMETROS (ID_PARAM, CHAVE, VALOR, EMPRESA, ARQUIVO_DESCRICAO, DB) "
                "VALUES (2, 'URL', 'da entidade 1', 1, 'doc 1', 1)");
    c().execSql("INSERT INTO TRANSP_TEXTOS (ID_TEXTO, CHAVE, TEXTO) VALUES (1, 'BOAS_VINDAS', ?)",
                {fbx::Value(QString::fromUtf8("Olá, cidadão").toStdString())});
    EXPECT_EQ(d->BuscaParametro("URL", "1"), "da entidade 1");
    EXPECT_EQ(d->BuscaParametro("URL", "2"), "da entidade 2");
    // An empty entity means no entity filter. Either row may then be found, so the check asks only
    // for some value.
    EXPECT_FALSE(d->BuscaParametro("URL", "").isEmpty());
    EXPECT_EQ(d->BuscaParametro("URL", "3"), "");
    // The quote must be treated as part of the key. Were it placed into the SQL text, the
    // condition would match rows and the result would not be empty.
    EXPECT_EQ(d->BuscaParametro("' OR 1=1 --", ""), "");
    EXPECT_EQ(d->BuscaParametroArquivoDescricao("URL", "2"), "doc 2");
    EXPECT_EQ(d->BuscaTexto("BOAS_VINDAS"), QString::fromUtf8("Olá, cidadão"));
    // The lookups share sqlAux with other code and have to leave it closed.
    EXPECT_FALSE(d->sqlAux.active());

    EXPECT_FALSE(d->ESicPorEntidade());
    // This row has no EMPRESA and so doesn't switch the answer; the next one, tied to entity 1,
    // does.
    c().execSql("INSERT INTO TRANSP_PARAMETROS (ID_PARAM, CHAVE, VALOR, DB) VALUES (3, 'ESICORGAO', 'Ouvidoria', 1)");
    EXPECT_FALSE(d->ESicPorEntidade());
    c().execSql("INSERT INTO TRANSP_PARAMETROS (ID_PARAM, CHAVE, VALOR, EMPRESA, DB) VALUES (4, 'ESICTELEFONE', '1', 1, 1)");
    EXPECT_TRUE(d->ESicPorEntidade());
}

TEST_F(ChainsTest, TextOutsideCp1252IsRefusedBeforeAnythingIsStored)
{
    openEmpty(d->cdsPergFr, "ID");
    d->cdsPergFr.append();
    EXPECT_EQ(d->cdsPergFr.fieldByName("MOSTRAR").asString(), "S");
    // The emoji has no cp1252 code, and the error comes from setValue itself, before post() or any
    // statement. Cancelling then leaves no pending change behind.
    EXPECT_THROW(d->cdsPergFr.fieldByName("PERGUNTA").setValue(QString::fromUtf8("Como pedir? 🙂")), cp1252::EncodeError);
    d->cdsPergFr.cancel();
    EXPECT_EQ(d->cdsPergFr.changeCount(), 0);
}

TEST(DesignMode, CommandLineWords)
{
    // "design" counts only at index 2 and only in lower case, and "ignorapk" only at index 3. The
    // third case shows that "ignorapk" has no effect unless "design" was accepted before it.
    struct {
        QStringList args;
        bool design, ignora;
    } cases[] = {{{"quorvane", "x", "design"}, true, false},
                 {{"quorvane", "x", "design", "ignorapk"}, true, true},
                 {{"quorvane", "x", "Design", "ignorapk"}, false, false},
                 {{"quorvane", "design"}, false, false},
                 {{"quorvane", "x", "design", "IGNORAPK"}, true, false},
                 {{"quorvane"}, false, false}};
    for (const auto& c : cases) {
        const ModoDesign m = ModoDesign::fromArguments(c.args);
        EXPECT_EQ(m.design, c.design) << qPrintable(c.args.join(' '));
        EXPECT_EQ(m.ignoraPk, c.ignora) << qPrintable(c.args.join(' '));
    }
}

TEST_F(ChainsTest, DatabaseNumberParameterAndNewRowTechnicalColumns)
{
    c().execSql("INSERT INTO TRANSP_GLOSSARIO (ID_GLOSSARIO, TERMO, DB) VALUES (1, 'Empenho', 1)");
    c().execSql("INSERT INTO TRANSP_GLOSSARIO (ID_GLOSSARIO, TERMO, DB) VALUES (2, 'Outro banco', 2)");
    d->sqlAux.setSQL("SELECT * FROM TRANSP_GLOSSARIO WHERE DB = :DB");
    // Declared before cds, which keeps a pointer to it, so it is destroyed after cds.
    Provider p;
    p.dataSet = &d->sqlAux;
    ClientDataSet cds;
    cds.provider = &p;
    cds.params().add("DB").setValue(99); // always replaced by the register's number
    cds.open();
    ASSERT_EQ(cds.recordCount(), 1);
    EXPECT_EQ(cds.fieldByName("TERMO").asString(), "Empenho");
    // The dataset finds its key and database columns from the opened query by itself. The key
    // isn't required in normal mode, since the database supplies the final value.
    EXPECT_EQ(cds.pkField(), "PK_TRANSP_GLOSSARIO");
    EXPECT_EQ(cds.dbField(), "DB");
    EXPECT_FALSE(cds.fieldByName("PK_TRANSP_GLOSSARIO").required);
    cds.append();
    EXPECT_EQ(cds.fieldByName("DB").asInteger(), 1);
    EXPECT_LT(cds.fieldByName("PK_TRANSP_GLOSSARIO").asLargeInt(), 0);
    cds.cancel();
    cds.close();
}

TEST_F(ChainsTest, DesignModeReportsEmptyRequiredColumns)
{
    // The mode is global and must be set before the dataset opens, because opening decides whether
    // the key field is required.
    definirModoDesign(ModoDesign::fromArguments({"quorvane", "x", "design"}));
    openEmpty(d->cdsGlossario, "ID");
    EXPECT_TRUE(d->cdsGlossario.fieldByName("PK_TRANSP_GLOSSARIO").required);
    d->cdsGlossario.append();
    // append() has already put a temporary negative key here, so it is cleared to make a required
    // column empty. post() first reports the column in a message and then throws.
    d->cdsGlossario.fieldByName("PK_TRANSP_GLOSSARIO").clear();
    EXPECT_THROW(d->cdsGlossario.post(), DataSetError); // the required key is still checked
    // Switched off before the first ASSERT, since a failing ASSERT leaves the test at once and
    // would keep design mode on for the tests that follow.
    definirModoDesign({});
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].texto.startsWith("** ANALISE APENAS EM DESIGN        **\r** CAMPOS REQUERIDOS SEM PREENCHER "
                                             "**\r**cdsGlossario**\r"))
        << qPrintable(messages[0].texto);
    EXPECT_TRUE(messages[0].texto.contains("PK_TRANSP_GLOSSARIO()\r"));
    d->cdsGlossario.cancel();
}

TEST_F(ChainsTest, CouncilRowsTakeTheDatabaseNumberButNoTemporaryKey)
{
    d->cdsConselho.open();
    // Without a key column there is nothing to hold a temporary number, which is why these rows
    // are located by all their columns. The DB column is recognised separately and still filled
    // in.
    EXPECT_TRUE(d->cdsConselho.pkField().isEmpty());
    d->cdsConselho.append();
    EXPECT_EQ(d->cdsConselho.fieldByName("DB").asInteger(), 1);
    d->cdsConselho.cancel();
}
