// The previous-year import between two year databases made from the
// scripts, its worker window and its panel.
#include "ParametrosFixture.h"

#include "app/parametros/Importa.h"
#include "app/parametros/ImportaAnterior.h"
#include "app/parametros/PainelImporta.h"
#include "app/shell/Demo.h"
#include "app/shell/Sinais.h"
#include "data/EventosPendentes.h"
#include "toolkit/UConecta.h"
#include "toolkit/EGauge.h"

#include "support/janela_modal.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <csignal>
#include <map>

using namespace orvo;

namespace {

// Routine keys joined by commas, without spaces, in the order in which the panel lists its boxes:
// one test compares this string with rotinasMarcadas() exactly, so a change to a key or to the
// order shows there. AtualizarChaves comes last because it sets the generators from the keys that
// the copies before it leave behind.
const QString kTodas = QStringLiteral(
    "Parametros,Atos,BancosKavo,EquipeGoverno,Secretarias,Contratos,Convenios,Licitacoes,TerceiroSetor,AtualizarChaves");

// Binds a literal as bytes and not as text, for the ARQUIVO columns. Only a pointer is passed, so
// the content ends at the first NUL.
fbx::Value bytes(const char* s)
{
    return fbx::Value(fbx::Bytes{s});
}

// The portal tables as the import leaves them: every column but the
// database's own surrogate key, rows in key order.
const std::map<QString, QString> kTabelas = {
    {"TRANSP_PARAMETROS", "ID_PARAM"},          {"TRANSP_ATOS_PUBLICACOES", "ID_ATO"},
    {"TRANSP_BANCOS_KAVO", "ID_BANCO_KAVO"},    {"TRANSP_EQUIPE_GOVERNO", "ID_EQUIPE"},
    {"TRANSP_SECRETARIAS", "ID_SECRETARIA"},    {"TRANSP_CONTRATOS", "ID_CONTRATO"},
    {"TRANSP_CONVENIOS", "ID_CONVENIO"},        {"TRANSP_LICITACOES", "ID_LICITACAO"},
    {"TRANSP_TERCEIROSETOR", "ID_TERCEIROSETOR"},
};

} // namespace

class ImportaTest : public AnoCorrenteTest {
protected:
    // Leaves two databases ready: the current year's, which exec, select and d reach, and the 2024
    // one, reached through anterior. The import opens the 2024 one again through its own
    // connection, ConexaoAnt.
    void SetUp() override
    {
        AnoCorrenteTest::SetUp();
        // An ASSERT that fails in the base SetUp returns only from that function, so without this
        // check the 2024 database would be created on top of a half-built fixture.
        if (HasFatalFailure())
            return;
        createDatabase(2024);
        // This must be the path that ImportacaoAnterior::bancoDoAnoAnterior() works out for 2025,
        // otherwise the rows seeded here would not be the ones the import reads.
        anterior.setParam("Database", dataFolder() + "ARQ2024/ORVO2024.FDB");
        anterior.setParam("User_Name", "SYSDBA");
        anterior.connect();
        anterior.execSql("EXECUTE PROCEDURE SET_CONTEXTO('_DB', '1')");
    }
    // Goes in the reverse order of the setup: the panel is destroyed while the base fixture still
    // stands, then the second connection closes, and only then does the base clean up.
    void TearDown() override
    {
        painel.reset();
        anterior.disconnect();
        AnoCorrenteTest::TearDown();
    }
    // Runs a statement in the 2024 database. The import reads through another connection, so what
    // is written here has to be visible outside this one.
    void noAnterior(const QString& sql, const std::vector<fbx::Value>& valores = {}) { anterior.execSql(sql, valores); }

    // A small previous year: a few rows of every table, files in some, one
    // row of another database number in the two filtered tables.
    void semeiaAnoAnterior()
    {
        // Parameter 1 has a value but no file, which lets a test check that a file already in the
        // current year gives way to none. Its EMPRESA is null and its description holds double
        // quotes.
        noAnterior("INSERT INTO TRANSP_PARAMETROS (ID_PARAM, CHAVE, DESCRICAO, VALOR, EMPRESA, DB) VALUES "
                   "(1, 'PAGINAESIC', 'URL do Item \"e-Sic\"', 'HomeESIC.ASPX', NULL, 1)");
        noAnterior("INSERT INTO TRANSP_PARAMETROS (ID_PARAM, CHAVE, ARQUIVO, ARQUIVO_TIPO, ARQUIVO_DESCRICAO, EMPRESA, "
                   "DB) VALUES (2, 'ARQDIARIAS', ?, 'PDF', 'diarias.pdf', 1, 1)",
                   {bytes("%PDF diarias")});
        noAnterior("INSERT INTO TRANSP_PARAMETROS (ID_PARAM, CHAVE, SCRIPTS, EMPRESA, DB) VALUES "
                   "(3, 'SCRIPTEXTERNO', '<script>1</script>', 1, 1)");
        // Belongs to database number 2, so the import leaves it out: of the four parameters seeded
        // here, three are counted.
        noAnterior("INSERT INTO TRANSP_PARAMETROS (ID_PARAM, CHAVE, VALOR, DB) VALUES (4, 'PAGINAFAQS', 'outra', 2)");
        // The three service identifiers are greater than 4294967295, so they only fit in a 64-bit
        // column and a 64-bit parameter.
        noAnterior("INSERT INTO TRANSP_ATOS_PUBLICACOES (ID_ATO, TIPO, NUMERO, DESCRICAO, DATA_PUBLICACAO, ARQUIVO, "
                   "ARQUIVO_TIPO, EMPRESA, USUARIO, ID_ANEXOS, ID_FX_ARQUIVO, ID_FX_PASTA, DB) VALUES (10, 'LEI', "
                   "'2.345/2024', 'Orçamento', '2024-12-18', ?, 'PDF', 1, 'Administrador', 5000000001, 7000000001, "
                   "9000000001, 1)",
                   {bytes("%PDF lei")});
        noAnterior("INSERT INTO TRANSP_BANCOS_KAVO (ID_BANCO_KAVO, DESCRICAO, DATASOURCEFIREBIRDKAVO, "
                   "PORTAFIREBIRDKAVO, PASTABASEKAVO, DB) VALUES (3, 'Câmara', 'folha', 3050, '/dados/K.FDB', 1)");
        noAnterior("INSERT INTO TRANSP_EQUIPE_GOVERNO (ID_EQUIPE, DE_EQUIPE, NOME, ORDEM, EMPRESA, SOBRE_EQUIPE, DB) "
                   "VALUES (20, 'Prefeito', 'Antônio', 1, 1, 'Professor', 1)");
        noAnterior("INSERT INTO TRANSP_SECRETARIAS (ID_SECRETARIA, DE_SECRETARIA, NOME, ORDEM, EMPRESA, "
                   "SOBRE_SECRETARIA, DB) VALUES (30, 'Saúde', 'Paulo', 1, 1, 'Atenção básica', 1)");
        noAnterior("INSERT INTO TRANSP_CONTRATOS (ID_CONTRATO, CODIGO, EMPRESA, PROCLIC, NUMLIC, ARQUIVO, ARQUIVO_TIPO, "
                   "ARQUIVO_DESCRICAO, LOGIN, LOGDTAINCLUI, SOBRE_COVID, DB) VALUES (40, '0001/24', 1, '000012/24', 12, "
                   "?, 'PDF', 'Extrato', 'Operador', '2024-02-05 10:00:00', 'N', 1)",
                   {bytes("%PDF contrato 40")});
        // Inserted before contract 41, so insertion order and key order differ. Contract 42 holds
        // the greatest contract key, the one the generator must end on. Contracts 40 and 41 share
        // the code 0001/24, so a code does not identify a single row.
        noAnterior("INSERT INTO TRANSP_CONTRATOS (ID_CONTRATO, CODIGO, EMPRESA, ARQUIVO, ARQUIVO_TIPO, DB) VALUES "
                   "(42, '0002/24', 1, ?, 'PDF', 1)",
                   {bytes("%PDF contrato 42")});
        // A document kept in the service: no file, only its identifiers.
        noAnterior("INSERT INTO TRANSP_CONTRATOS (ID_CONTRATO, CODIGO, EMPRESA, ARQUIVO_TIPO, ARQUIVO_DESCRICAO, "
                   "ID_ANEXOS, ID_FX_PASTA, ID_FX_ARQUIVO, DB) VALUES (41, '0001/24', 1, 'PDF', 'Aditivo', "
                   "5000000002, 9000000002, 7000000002, 1)");
        noAnterior("INSERT INTO TRANSP_CONVENIOS (ID_CONVENIO, NUMCONV, EXERCICIO, EMPRESA, PROCESSO, ARQUIVO, "
                   "ARQUIVO_TIPO, LINKPDF, DB) VALUES (50, '012/2024', '2024', 1, '2.310/2024', ?, 'PDF', NULL, 1)",
                   {bytes("%PDF convenio")});
        // The tender is told apart by its PROCLIC, 000012/24. Another test puts a different
        // PROCLIC under the same key 60 in the current year to force a new key.
        noAnterior("INSERT INTO TRANSP_LICITACOES (ID_LICITACAO, PROCLIC, EMPRESA, EXERCICIO, NUMLIC, ARQUIVO, "
                   "ARQUIVO_TIPO, ARQUIVO_DESCRICAO, DB) VALUES (60, '000012/24', 1, '2024', 12, ?, 'PDF', 'Edital', "
                   "1)",
                   {bytes("%PDF edital")});
        noAnterior("INSERT INTO TRANSP_TERCEIROSETOR (ID_TERCEIROSETOR, PKEMP, NUMSUB, EXERCICIO, EMPRESA, ARQUIVO, "
                   "ARQUIVO_TIPO, DB) VALUES (70, 5001, 1, '2024', 1, ?, 'PDF', 1)",
                   {bytes("%PDF prestacao")});
        // The second filtered table: row 71 is of database number 2, so one row is counted and the
        // generator ends on 70, not on 71.
        noAnterior("INSERT INTO TRANSP_TERCEIROSETOR (ID_TERCEIROSETOR, PKEMP, NUMSUB, EMPRESA, DB) VALUES "
                   "(71, 5001, 2, 1, 2)");
    }

    // Every table's rows (without the surrogate key) as text, per table.
    std::map<QString, QStringList> retrato()
    {
        // A table without rows gets no entry, since the map is only touched inside the row loop.
        // Two snapshots therefore also differ when a table is empty in just one of them.
        std::map<QString, QStringList> r;
        for (const auto& [tabela, chave] : kTabelas) {
            // The order is fixed by the import key: without it the same rows could come back in
            // another sequence and make equal contents look different.
            const ResultSet rs = select("SELECT * FROM " + tabela + " ORDER BY " + chave);
            for (const auto& linha : rs.rows) {
                QStringList valores;
                // Columns starting with PK_ are skipped because the database numbers them itself,
                // so a row written again may carry another value. Nulls become a visible mark,
                // which keeps them apart from empty text, and files are compared by content.
                for (size_t c = 0; c < rs.columns.size(); ++c)
                    if (!QString::fromStdString(rs.columns[c].name).startsWith("PK_"))
                        valores << QString::fromStdString(rs.columns[c].name) + "="
                                       + (linha[c].isNull() ? QString("<null>")
                                          : linha[c].is<fbx::Bytes>()
                                              ? QString::fromStdString(linha[c].as<fbx::Bytes>().data)
                                              : textoDe(linha[c]));
                r[tabela] << valores.join("|");
            }
        }
        return r;
    }
    // Reads a file from the current year's database. A missing row and a null file both give an
    // empty array, so a test that expects no file needs another check to show that the row is
    // there.
    QByteArray arquivoDe(const QString& tabela, const QString& chave, qlonglong id)
    {
        const ResultSet rs = select("SELECT ARQUIVO FROM " + tabela + " WHERE " + chave + " = ?", {fbx::Value(int64_t(id))});
        return rs.empty() || rs.rows[0][0].isNull() ? QByteArray()
                                                    : QByteArray::fromStdString(rs.rows[0][0].as<fbx::Bytes>().data);
    }
    // Runs one import with a fresh object, so no counter or summary is carried over from an
    // earlier run, and with whatever callbacks the test has put in progresso.
    bool importa(const QString& rotinas, ResumoImportacao* resumo = nullptr)
    {
        ImportacaoAnterior imp(*d, progresso);
        imp.RotinasImportar = rotinas;
        const bool ok = imp.ImportarAnexos();
        // The summary is copied even when the run failed, as it tells which routines had finished
        // by then. The copy is needed because the import object ends with this method.
        if (resumo)
            *resumo = imp.resumo();
        return ok;
    }

    // Used by the tests to seed the 2024 database; the import never receives it.
    Connection anterior;
    // The callbacks stay unset unless a test fills them, so most runs here also show that the
    // import works without them.
    ProgressoImportacao progresso;
    // Kept in the fixture and not in the tests, so that TearDown destroys the panel even when a
    // failed ASSERT leaves a test early.
    std::unique_ptr<TfrmPainelImportar> painel;
};

// Imports twice over a current year that already holds two of the keys. The first run is checked
// value by value, the second only against a snapshot of the first, which would show duplicated
// rows, changed keys or lost files.
TEST_F(ImportaTest, CopiesEveryTableAndARepeatedRunGivesTheSameRows)
{
    semeiaAnoAnterior();
    // Rows already in the current year take the previous year's file, or none.
    exec("INSERT INTO TRANSP_CONTRATOS (ID_CONTRATO, CODIGO, EMPRESA, ARQUIVO, DB) VALUES (41, '0001/24', 1, ?, 1)",
         {bytes("arquivo velho")});
    // The same key and CHAVE as the seeded parameter 1, which has no file, so the old content has
    // to become null and not survive the import.
    exec("INSERT INTO TRANSP_PARAMETROS (ID_PARAM, CHAVE, ARQUIVO, DB) VALUES (1, 'PAGINAESIC', ?, 1)",
         {bytes("arquivo velho")});
    ResumoImportacao r;
    ASSERT_TRUE(importa(kTodas, &r));
    EXPECT_EQ(r.Parametros, QString::fromUtf8("Parâmetros : 3")); // the other database's row is not taken
    EXPECT_EQ(r.Atos, QString::fromUtf8("Atos e Publicações : 1"));
    EXPECT_EQ(r.BancosKavo, "Bancos Kavo : 1");
    EXPECT_EQ(r.EquipeGoverno, "Equipe de Governo : 1");
    EXPECT_EQ(r.Secretarias, "Secretarias : 1");
    EXPECT_EQ(r.Contratos, "Contratos : 3");
    EXPECT_EQ(r.Convenios, QString::fromUtf8("Convênios : 1"));
    EXPECT_EQ(r.Licitacoes, QString::fromUtf8("Licitações : 1"));
    EXPECT_EQ(r.TerceiroSetor, "Terceiro Setor : 1");
    EXPECT_EQ(r.AtualizarChaves, "Atualizando Chaves: OK");
    // After the run no transaction may be left open in the current year and the connection to the
    // previous year must be closed.
    EXPECT_FALSE(d->Conexao.inTransaction());
    EXPECT_FALSE(d->ConexaoAnt.connected());

    // Old keys, the old database number, the files and the service's ids.
    EXPECT_EQ(arquivoDe("TRANSP_PARAMETROS", "ID_PARAM", 2), "%PDF diarias");
    // An empty result could also mean that the row is missing; the VALOR check that follows shows
    // the row is there and only its file is gone.
    EXPECT_EQ(arquivoDe("TRANSP_PARAMETROS", "ID_PARAM", 1), QByteArray());
    EXPECT_EQ(select("SELECT VALOR FROM TRANSP_PARAMETROS WHERE ID_PARAM = 1").text(0, "VALOR"), "HomeESIC.ASPX");
    EXPECT_EQ(select("SELECT SCRIPTS FROM TRANSP_PARAMETROS WHERE ID_PARAM = 3").text(0, "SCRIPTS"),
              "<script>1</script>");
    EXPECT_EQ(escalar("SELECT COUNT(*) FROM TRANSP_PARAMETROS WHERE ID_PARAM = 4"), 0);
    EXPECT_EQ(arquivoDe("TRANSP_ATOS_PUBLICACOES", "ID_ATO", 10), "%PDF lei");
    EXPECT_EQ(arquivoDe("TRANSP_CONTRATOS", "ID_CONTRATO", 40), "%PDF contrato 40");
    EXPECT_EQ(arquivoDe("TRANSP_CONTRATOS", "ID_CONTRATO", 41), QByteArray());
    EXPECT_EQ(arquivoDe("TRANSP_CONTRATOS", "ID_CONTRATO", 42), "%PDF contrato 42");
    EXPECT_EQ(arquivoDe("TRANSP_CONVENIOS", "ID_CONVENIO", 50), "%PDF convenio");
    EXPECT_EQ(arquivoDe("TRANSP_LICITACOES", "ID_LICITACAO", 60), "%PDF edital");
    EXPECT_EQ(arquivoDe("TRANSP_TERCEIROSETOR", "ID_TERCEIROSETOR", 70), "%PDF prestacao");
    const ResultSet servico = select("SELECT ID_ANEXOS, ID_FX_PASTA, ID_FX_ARQUIVO, DB, PK_TRANSP_CONTRATOS "
                                     "FROM TRANSP_CONTRATOS WHERE ID_CONTRATO = 41");
    ASSERT_EQ(servico.rows.size(), 1u);
    EXPECT_EQ(servico.rows[0][0].toInt64(), 5000000002);
    EXPECT_EQ(servico.rows[0][1].toInt64(), 9000000002);
    EXPECT_EQ(servico.rows[0][2].toInt64(), 7000000002);
    EXPECT_EQ(servico.rows[0][3].toInt64(), 1);
    EXPECT_GT(servico.rows[0][4].toInt64(), 0); // the database's own
    EXPECT_EQ(select("SELECT USUARIO FROM TRANSP_ATOS_PUBLICACOES").text(0, "USUARIO"), "Administrador");
    EXPECT_EQ(select("SELECT ORDEM FROM TRANSP_EQUIPE_GOVERNO").rows[0][0].toInt64(), 1);
    // The generators follow the greatest keys.
    EXPECT_EQ(escalar("SELECT GEN_ID(GEN_TRANSP_CONTRATOS, 0) FROM RDB$DATABASE"), 42);
    // It is 70 and not 71, as row 71 was filtered out and the generator follows the keys present
    // in the current year.
    EXPECT_EQ(escalar("SELECT GEN_ID(GEN_TRANSP_TERCEIROSETOR, 0) FROM RDB$DATABASE"), 70);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().texto, "Chaves atualizadas com sucesso!");

    // Now every key is taken by the very row that brought it. The second run must recognise these
    // rows as its own: tender 60 and third-sector document 70 keep their keys, and the counts are
    // the same as before.
    const auto primeira = retrato();
    ResumoImportacao outra;
    ASSERT_TRUE(importa(kTodas, &outra));
    EXPECT_EQ(retrato(), primeira);
    EXPECT_EQ(outra.Contratos, r.Contratos);
    EXPECT_EQ(outra.Parametros, r.Parametros);
    EXPECT_EQ(outra.TerceiroSetor, r.TerceiroSetor);
}

// Pages of 50 rows, the progress of each row, and routine keys matched as
// written ("Atos" is not part of "Contratos").
TEST_F(ImportaTest, ReadsPagesOfFiftyAndReportsEveryRow)
{
    semeiaAnoAnterior();
    // Adds 117 contracts, keys 100 to 216, to the three seeded ones, 120 in all. The code is
    // padded to four digits, so 100 gives 0100/24.
    for (int i = 100; i < 217; ++i)
        noAnterior("INSERT INTO TRANSP_CONTRATOS (ID_CONTRATO, CODIGO, EMPRESA, DB) VALUES (?, ?, 1, 1)",
                   {fbx::Value(i), fbx::Value(QString("%1/24").arg(i, 4, 10, QChar('0')).toStdString())});
    std::vector<QString> inicios;
    std::vector<int> totais, feitas;
    QStringList chaves;
    // The callbacks write to locals of this test by reference, so they must not be called after it
    // returns.
    progresso.inicio = [&](const QString& t) { inicios.push_back(t); };
    progresso.total = [&](int n) { totais.push_back(n); };
    progresso.linha = [&](int n, const QString& chave) {
        feitas.push_back(n);
        chaves << chave;
    };
    ImportacaoAnterior imp(*d, progresso);
    imp.RotinasImportar = "Contratos";
    ASSERT_TRUE(imp.ImportarAnexos());
    EXPECT_EQ(imp.resumo().Contratos, "Contratos : 120");
    EXPECT_TRUE(imp.resumo().Atos.isEmpty());
    EXPECT_EQ(escalar("SELECT COUNT(*) FROM TRANSP_ATOS_PUBLICACOES"), 0);
    EXPECT_EQ(escalar("SELECT COUNT(*) FROM TRANSP_CONTRATOS"), 120);
    // The caption is compared letter by letter, and the two signal tests recognise the contracts
    // routine by this same text: a change to it has to be made in all three.
    EXPECT_EQ(inicios, std::vector<QString>{"Aguarde... Importanto Contratos!"});
    EXPECT_EQ(totais, std::vector<int>{120});
    ASSERT_EQ(feitas.size(), 120u);
    EXPECT_EQ(feitas.front(), 1);
    EXPECT_EQ(feitas.back(), 120);
    // The rows come in key order, whatever the order of insertion: 40 is the smallest key and 216
    // the greatest.
    EXPECT_EQ(chaves.front(), "40");
    EXPECT_EQ(chaves.back(), "216");
    // The 120 rows fill pages of 50, 50 and 20. The bounds stay on those of the third page, 100
    // and 150, and are not cut down to the 120 rows that exist.
    EXPECT_EQ(imp.vAnterior, 100);
    EXPECT_EQ(imp.vSelecao, 150);
    EXPECT_EQ(imp.vQtdTot, 120);
}

// A tender or third-sector document whose key another one uses in the
// current year takes a new key; the other keeps its file.
TEST_F(ImportaTest, TenderKeyUsedByAnotherTakesANewKey)
{
    semeiaAnoAnterior();
    // Key 60 is taken here by tender 000001/25, while the previous year uses it for 000012/24. The
    // difference in PROCLIC is what makes it another document and not an earlier copy of the same
    // one.
    exec("INSERT INTO TRANSP_LICITACOES (ID_LICITACAO, PROCLIC, EMPRESA, ARQUIVO, DB) VALUES (60, '000001/25', 1, ?, 1)",
         {bytes("%PDF da licitacao de 2025")});
    // The same clash in the third sector: key 70 belongs to PKEMP 9001 here and to 5001 in the
    // previous year.
    exec("INSERT INTO TRANSP_TERCEIROSETOR (ID_TERCEIROSETOR, PKEMP, NUMSUB, EMPRESA, DB) VALUES (70, 9001, 1, 1, 1)");
    // The generators are set far above the seeded keys, so a key drawn from them cannot be
    // mistaken for one carried over: the next tender key after 500 is 501.
    exec("SET GENERATOR GEN_TRANSP_LICITACAO TO 500");
    exec("SET GENERATOR GEN_TRANSP_TERCEIROSETOR TO 800");
    ASSERT_TRUE(importa("Licitacoes,TerceiroSetor"));
    EXPECT_EQ(arquivoDe("TRANSP_LICITACOES", "ID_LICITACAO", 60), "%PDF da licitacao de 2025");
    // Looked up by PROCLIC, since the key is the very thing that changed. Exactly one row also
    // shows that the document was not stored under the old key as well.
    const ResultSet lic = select("SELECT ID_LICITACAO FROM TRANSP_LICITACOES WHERE PROCLIC = '000012/24'");
    ASSERT_EQ(lic.rows.size(), 1u);
    EXPECT_EQ(lic.rows[0][0].toInt64(), 501);
    EXPECT_EQ(arquivoDe("TRANSP_LICITACOES", "ID_LICITACAO", 501), "%PDF edital");
    const ResultSet ts = select("SELECT ID_TERCEIROSETOR FROM TRANSP_TERCEIROSETOR WHERE PKEMP = 5001");
    ASSERT_EQ(ts.rows.size(), 1u);
    // Only a key above 800 is required, so the test does not depend on how many generator values
    // the routine draws.
    EXPECT_GT(ts.rows[0][0].toInt64(), 800);
    EXPECT_EQ(arquivoDe("TRANSP_TERCEIROSETOR", "ID_TERCEIROSETOR", ts.rows[0][0].toInt64()), "%PDF prestacao");
}

// A contract whose key another contract uses stops the run there: what was
// committed before stays, the routines after it do not run.
TEST_F(ImportaTest, KeyClashStopsTheRunKeepingWhatWasCommitted)
{
    semeiaAnoAnterior();
    // The previous year's contract 41 has code 0001/24 and this one 0099/25, so the key belongs to
    // another contract. In key order 40 is written first, 41 stops the run and 42 is not reached.
    exec("INSERT INTO TRANSP_CONTRATOS (ID_CONTRATO, CODIGO, EMPRESA, DB) VALUES (41, '0099/25', 1, 1)");
    ResumoImportacao r;
    EXPECT_FALSE(importa(kTodas, &r));
    EXPECT_FALSE(d->Conexao.inTransaction());
    // The failure must also leave the contracts dataset closed, not still open on the row that
    // clashed.
    EXPECT_FALSE(d->cdsContrato.active());
    EXPECT_EQ(r.Secretarias, "Secretarias : 1");
    // A routine fills its summary only when it finishes, so the text stays empty even though
    // contract 40 was committed.
    EXPECT_TRUE(r.Contratos.isEmpty());
    EXPECT_TRUE(r.Convenios.isEmpty());
    EXPECT_TRUE(r.AtualizarChaves.isEmpty());
    EXPECT_EQ(escalar("SELECT COUNT(*) FROM TRANSP_SECRETARIAS"), 1);
    EXPECT_EQ(escalar("SELECT COUNT(*) FROM TRANSP_CONTRATOS WHERE ID_CONTRATO = 40"), 1); // before the clash
    EXPECT_EQ(escalar("SELECT COUNT(*) FROM TRANSP_CONVENIOS"), 0);
    // Checked with ASSERT because back() on an empty list is undefined.
    ASSERT_FALSE(caixas->chamadas().empty());
    const auto& erro = caixas->chamadas().back();
    EXPECT_TRUE(erro.texto.startsWith("Erro: "));
    EXPECT_EQ(erro.titulo, "Erro");
    EXPECT_EQ(erro.tipoMensagem, mtError);
}

// The current year has one secretariat, key 12, and a generator at 90, which must come down to 12:
// the realignment lowers a generator as well as raising it. The previous year's secretariat 30
// must not appear, so the count stays at one.
TEST_F(ImportaTest, OnlyAtualizarChavesRealignsTheGeneratorsAndCopiesNothing)
{
    semeiaAnoAnterior();
    exec("INSERT INTO TRANSP_SECRETARIAS (ID_SECRETARIA, DB) VALUES (12, 1)");
    exec("SET GENERATOR GEN_TRANSP_SECRETARIAS TO 90");
    ResumoImportacao r;
    ASSERT_TRUE(importa("AtualizarChaves", &r));
    EXPECT_EQ(escalar("SELECT GEN_ID(GEN_TRANSP_SECRETARIAS, 0) FROM RDB$DATABASE"), 12);
    EXPECT_EQ(escalar("SELECT COUNT(*) FROM TRANSP_SECRETARIAS"), 1);
    EXPECT_EQ(escalar("SELECT COUNT(*) FROM TRANSP_CONTRATOS"), 0);
    EXPECT_TRUE(r.Parametros.isEmpty());
    EXPECT_EQ(r.AtualizarChaves, "Atualizando Chaves: OK");
}

TEST_F(ImportaTest, PreviousYearComesFromTheSettingsAndAMissingOneCopiesNothing)
{
    EXPECT_EQ(ImportacaoAnterior::bancoDoAnoAnterior(), dataFolder() + "ARQ2024/ORVO2024.FDB");
    // With a server and a Linux base folder in the settings, the path takes the server as a prefix
    // and the configured folder, while the ARQ2024/ORVO2024.FDB ending stays the same.
    writeIni({{"Ano", "2025"}, {"Servidor", "srv"}, {"SO_Servidor", "LINUX"}, {"Caminho_Base_Dados", "/dados/"}});
    EXPECT_EQ(ImportacaoAnterior::bancoDoAnoAnterior(), "srv:/dados/ARQ2024/ORVO2024.FDB");
    // The local settings have to come back before the import below; with the server ones still in
    // place it would look for the database on srv.
    writeLocalIni(2025);

    semeiaAnoAnterior();
    // The settings still say 2025, so a run that took its year from them would find the 2024
    // database and copy its rows. The failure shows that the session's exercise decides: 2024 asks
    // for 2023, which was not created.
    vExercicio = "2024"; // its previous year has no database
    EXPECT_FALSE(importa(kTodas));
    ASSERT_EQ(caixas->chamadas().size(), 1u);
    EXPECT_EQ(caixas->chamadas()[0].texto, "Base de Dados do ano anterior não encontrada !!!");
    EXPECT_EQ(caixas->chamadas()[0].titulo, QString::fromUtf8("Atenção"));
    EXPECT_EQ(caixas->chamadas()[0].tipoMensagem, mtError);
    EXPECT_EQ(escalar("SELECT COUNT(*) FROM TRANSP_CONTRATOS"), 0);
}

// The panel builds the routine list from its boxes, runs the worker window
// and shows each routine's summary beside its box.
TEST_F(ImportaTest, PanelRunsTheWorkerWindowAndShowsTheSummary)
{
    semeiaAnoAnterior();
    painel = std::make_unique<TfrmPainelImportar>();
    painel->show();
    // Every box starts checked, and the list comes out in the same order as kTodas.
    EXPECT_EQ(painel->rotinasMarcadas(), kTodas);
    EXPECT_FALSE(painel->PnInc->isVisible());
    EXPECT_FALSE(painel->pnlBtnOk->isVisible());
    EXPECT_FALSE(painel->pnlBtnCancel->isVisible());

    // While the run is on the button is off; the worker window is up with its
    // gauge at the end of the last routine when the result box comes.
    bool botaoLigado = true, visivel = false;
    // The starting values are the opposite of what is expected, or out of range, so the checks
    // below fail if the result box never appears.
    int posicao = -1, maximo = -1;
    // The worker has to be looked at from inside this callback: it exists while the result box is
    // up, and is already gone when btnImportarClick() returns.
    caixas->aoMostrar = [&](const DialogosRoteirizados::Chamada& c) {
        if (c.texto != QString::fromUtf8("Importação Realizada Com Sucesso!"))
            return;
        botaoLigado = painel->btnImportar->isEnabled();
        TfrmImporta* w = frmImporta();
        if (!w)
            return;
        visivel = w->isVisible();
        posicao = w->Gauge1->progress();
        maximo = w->Gauge1->maxValue();
    };
    // The answer is prepared before the click, because the click returns only after the question,
    // the whole run and the result box.
    caixas->responder(mbYes);
    painel->btnImportarClick();
    EXPECT_FALSE(botaoLigado);
    EXPECT_TRUE(visivel);
    EXPECT_EQ(posicao, 1); // the last routine with rows: one third-sector row
    // The maximum is one above the single third-sector row, so the gauge stands at 1 of 2 at the
    // end.
    EXPECT_EQ(maximo, 2);
    EXPECT_TRUE(painel->btnImportar->isEnabled());
    EXPECT_EQ(frmImporta(), nullptr);
    const auto& c = caixas->chamadas();
    ASSERT_GE(c.size(), 2u);
    EXPECT_EQ(c.front().texto, QString::fromUtf8("Confirma Importação dos dados do Exercício anterior?"));
    EXPECT_EQ(c.back().texto, QString::fromUtf8("Importação Realizada Com Sucesso!"));
    EXPECT_EQ(painel->lContratos->text(), "Contratos : 3");
    EXPECT_EQ(painel->lParam->text(), QString::fromUtf8("Parâmetros : 3"));
    EXPECT_EQ(painel->lAtuChaves->text(), "Atualizando Chaves: OK");
    EXPECT_EQ(escalar("SELECT COUNT(*) FROM TRANSP_CONTRATOS"), 3);
}

// The panel as the menu shows it (modal), its Importar clicked through its
// window: the worker opens modal over the panel, so every box of the run
// opens over the worker, a click on the panel meanwhile reaches nothing,
// and window managers keep the worker above the panel.
TEST_F(ImportaTest, TheWorkerAndTheBoxesOfTheRunStayAboveThePanel)
{
    semeiaAnoAnterior();
    painel = std::make_unique<TfrmPainelImportar>();
    QStringList caixasDaExecucao;
    // Counts the boxes for which the worker was in its proper place; it is compared at the end
    // with the number of boxes seen, so a single wrong one is enough to fail.
    int acimaDoPainel = 0;
    bool painelIntocado = true;
    // A box of the run (the dialog facade's or the data layer's).
    const auto naCaixa = [&](const QString& texto) {
        TfrmImporta* w = frmImporta();
        if (!w || !w->isVisible())
            return; // the question before the run
        caixasDaExecucao << texto;
        QWindow* janela = w->windowHandle();
        // Adds one only when the worker has a native window, that window is the top modal one and
        // its transient parent is the panel, the relation window managers use to keep one window
        // above another.
        acimaDoPainel += janela && QGuiApplication::modalWindow() == janela
                         && janela->transientParent() == painel->windowHandle();
        // The operator clicks a box of the panel meanwhile.
        QCheckBox* caixa = painel->chkParametros;
        // The click goes to the panel's native window and not straight to the widget, so it passes
        // through Qt's blocking by modal windows as a real one would. The point is 8 pixels from
        // the left edge, on the check mark and not on empty space to the right of the text.
        QTest::mouseClick(painel->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          caixa->mapTo(painel.get(), QPoint(8, caixa->height() / 2)));
        // The result is accumulated at each box: two clicks that got through would check the box
        // again, and a single look at the end would miss them.
        painelIntocado = painelIntocado && caixa->isChecked();
    };
    caixas->aoMostrar = [&](const DialogosRoteirizados::Chamada& c) { naCaixa(c.texto); };
    // Notices from the data layer do not pass through the dialog facade, so they are routed to the
    // same check. The earlier handler is kept and put back after the run, since this one refers to
    // locals of the test.
    const TratadorAvisos avisosAnteriores = definirTratadorAvisos([&](const Aviso& a) { naCaixa(a.texto); });
    caixas->responder(mbYes);
    // Registered before exec(), which blocks. Once the panel is modal the click runs the whole
    // import inside this function, and done() then lets exec() return.
    quandoModal<TfrmPainelImportar>([&](TfrmPainelImportar* p) {
        QTest::mouseClick(p->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          p->btnImportar->mapTo(p, p->btnImportar->rect().center()));
        p->done(QDialog::Accepted);
    });
    painel->exec();
    definirTratadorAvisos(avisosAnteriores);
    // The order matters: the data layer's notice about the keys comes before the panel's result
    // box.
    EXPECT_EQ(caixasDaExecucao, (QStringList{"Chaves atualizadas com sucesso!",
                                             QString::fromUtf8("Importação Realizada Com Sucesso!")}));
    EXPECT_EQ(acimaDoPainel, caixasDaExecucao.size());
    EXPECT_TRUE(painelIntocado) << "the panel took the click during the run";
    EXPECT_EQ(painel->lContratos->text(), "Contratos : 3");
    EXPECT_EQ(frmImporta(), nullptr);
}

// The worker has no title bar, so no window manager's buttons (its title in
// a band of its own), opens in the middle of the screen whatever the
// panel's place, and a minimise asked all the same (the window manager's
// keys, wmctrl) is undone at once: a minimised worker would take the
// panel and the main window with it for the rest of the run.
TEST_F(ImportaTest, TheWorkerHasNoTitleBarOpensCentredAndDoesNotStayMinimised)
{
    semeiaAnoAnterior();
    painel = std::make_unique<TfrmPainelImportar>();
    // With the panel in the corner, a worker centred on the panel would be far from the middle of
    // the screen, so the two cases cannot be confused.
    painel->move(0, 0);
    painel->show();
    bool visto = false, semBotoes = false, restaurada = false;
    QString titulo;
    QSize tamanho;
    // A starting offset far beyond the tolerance of one pixel, so the test cannot pass without a
    // real measurement.
    QPoint desvio(-1000, -1000);
    caixas->aoMostrar = [&](const DialogosRoteirizados::Chamada& c) {
        TfrmImporta* w = frmImporta();
        if (visto || !w || !w->isVisible() || c.texto != QString::fromUtf8("Importação Realizada Com Sucesso!"))
            return;
        visto = true;
        const Qt::WindowFlags f = w->windowFlags();
        // True only when none of these flags is set; one of them left on is enough to make it
        // false.
        semBotoes = !(f & (Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                           | Qt::WindowCloseButtonHint));
        if (auto* faixa = w->findChild<QLabel*>(QStringLiteral("lblTituloJanela"))) {
            titulo = faixa->text();
            // The title band adds to the window's height, so it is taken off before the comparison
            // with 460 by 110.
            tamanho = w->size() - QSize(0, faixa->height());
        }
        // Measured against the area left free by desktop bars, not the full screen. The one pixel
        // allowed later covers the rounding of centres to whole pixels.
        desvio = w->frameGeometry().center() - w->screen()->availableGeometry().center();
        // Reports the minimised state as the platform would, without needing a window manager.
        // Synchronous delivery means that Qt has already handled it when the wait below begins; a
        // queued one could let the wait see the old normal state and pass too soon.
        QWindowSystemInterface::handleWindowStateChanged<QWindowSystemInterface::SynchronousDelivery>(
            w->windowHandle(), Qt::WindowMinimized);
        // Keeps events running until the worker is back to normal and visible, for up to 30
        // seconds; the result box's callback does not return before that.
        restaurada = QTest::qWaitFor([w] { return w->windowState() == Qt::WindowNoState && w->isVisible(); }, 30000);
    };
    caixas->responder(mbYes);
    painel->btnImportarClick();
    ASSERT_TRUE(visto) << "the worker was not up at the run's boxes";
    EXPECT_TRUE(semBotoes);
    EXPECT_EQ(titulo, QString::fromUtf8("Importar Exercício Anterior"));
    EXPECT_EQ(tamanho, QSize(460, 110));
    EXPECT_LE(std::abs(desvio.x()), 1);
    EXPECT_LE(std::abs(desvio.y()), 1);
    EXPECT_TRUE(restaurada);
    EXPECT_EQ(painel->lContratos->text(), "Contratos : 3");
}

// Covers three ways for a run not to complete: the question refused, no routine checked, and a
// clash in the contracts. In each the panel must stay usable.
TEST_F(ImportaTest, PanelWithoutRoutinesOrAfterAFailure)
{
    semeiaAnoAnterior();
    painel = std::make_unique<TfrmPainelImportar>();
    QCheckBox* caixasDoPainel[] = {painel->chkParametros, painel->chkAtosEPublicacoes, painel->chkBancosKavo,
                                   painel->chkEquipeGoverno, painel->chkSecretarias, painel->chkContratos,
                                   painel->chkConvenios, painel->chkLicitacoes, painel->chkTerceiroSetor,
                                   painel->chkAtualizandoChaves};
    for (QCheckBox* c : caixasDoPainel)
        c->setChecked(false);
    EXPECT_FALSE(painel->RotinaMarcada());

    // Not confirmed: nothing; nothing checked: the warning and no worker.
    caixas->responder(mbNo);
    painel->btnImportarClick();
    caixas->responder(mbYes);
    painel->btnImportarClick();
    // The three boxes are the question answered No, the question answered Yes and the warning, so
    // the confirmation is asked before the routine list is examined.
    ASSERT_EQ(caixas->chamadas().size(), 3u);
    EXPECT_EQ(caixas->chamadas()[2].texto,
              "Nenhuma rotina marcada para Importar! Escolha uma rotina e tente novamente!");
    EXPECT_EQ(frmImporta(), nullptr);

    painel->chkAtualizandoChaves->setChecked(true);
    EXPECT_EQ(painel->rotinasMarcadas(), "AtualizarChaves");

    // A clash in the contracts: the routines that finished show their counts,
    // the others keep their captions.
    exec("INSERT INTO TRANSP_CONTRATOS (ID_CONTRATO, CODIGO, EMPRESA, DB) VALUES (40, '0099/25', 1, 1)");
    for (QCheckBox* c : caixasDoPainel)
        c->setChecked(true);
    caixas->limpar();
    caixas->responder(mbYes);
    painel->btnImportarClick();
    // The import shows its own error box when a key clashes; the panel's box comes after it, which
    // is why the last one is checked.
    EXPECT_EQ(caixas->chamadas().back().texto, QString::fromUtf8("Erros ao realizar a importação!"));
    EXPECT_EQ(caixas->chamadas().back().titulo, "Erro");
    EXPECT_EQ(painel->lSecr->text(), "Secretarias : 1");
    // The clash is on contract 40, the first one, so the label keeps its plain caption and gains
    // no count.
    EXPECT_EQ(painel->lContratos->text(), "Contratos");
    EXPECT_EQ(painel->lLicita->text(), QString::fromUtf8("Licitações"));
    EXPECT_EQ(painel->lAtuChaves->text(), "Atualizando Chaves");
    EXPECT_TRUE(painel->btnImportar->isEnabled());
}

// SIGTERM in the middle of the contracts: the row it came before is not
// begun, every row before it is committed, nothing else runs and no box
// is shown.
TEST_F(ImportaTest, ASignalStopsTheImportAtTheNextRowWithoutABox)
{
    semeiaAnoAnterior();
    // Must exist before the signal is raised: without a handler the default action of SIGTERM
    // would end the whole test program.
    EncerramentoPorSinal encerramento;
    QString rotina;
    progresso.inicio = [&](const QString& texto) {
        // Row numbers start again in each routine and the parameters also reach row 2, so the
        // caption is remembered to tell the contracts apart.
        rotina = texto;
        processaEventosPendentes();
    };
    progresso.linha = [&](int feitas, const QString&) {
        // The callback comes before the row is written: at 2 the first contract is already
        // committed and the second, 41, has not begun. Events are processed right after the raise,
        // so the request to stop is known before the import goes on to that row.
        if (rotina == "Aguarde... Importanto Contratos!" && feitas == 2)
            std::raise(SIGTERM);
        processaEventosPendentes();
    };
    ImportacaoAnterior imp(*d, progresso);
    imp.RotinasImportar = kTodas;
    EXPECT_FALSE(imp.ImportarAnexos());
    EXPECT_TRUE(imp.interrompida());
    EXPECT_TRUE(caixas->chamadas().empty());
    EXPECT_TRUE(messages.empty()); // the keys' closing message neither
    EXPECT_EQ(imp.resumo().Secretarias, "Secretarias : 1");
    EXPECT_TRUE(imp.resumo().Contratos.isEmpty());
    EXPECT_TRUE(imp.resumo().Convenios.isEmpty());
    EXPECT_TRUE(imp.resumo().AtualizarChaves.isEmpty());
    EXPECT_EQ(arquivoDe("TRANSP_CONTRATOS", "ID_CONTRATO", 40), "%PDF contrato 40"); // row and file whole
    // Only contract 40 arrived, out of the three in the previous year; the summary stays empty
    // because the routine did not finish.
    EXPECT_EQ(escalar("SELECT COUNT(*) FROM TRANSP_CONTRATOS"), 1);
    EXPECT_EQ(escalar("SELECT COUNT(*) FROM TRANSP_CONVENIOS"), 0);
    EXPECT_FALSE(d->Conexao.inTransaction());
    EXPECT_FALSE(d->ConexaoAnt.connected());
}

// The same from the panel as the menu opens it: the worker ends without its
// result box, and the panel and the main window close.
TEST_F(ImportaTest, ASignalDuringThePanelsImportEndsTheProgram)
{
    semeiaAnoAnterior();
    // Plays the part of the main window, to show that the signal closes more than the panel and
    // the worker.
    QWidget principal;
    principal.show();
    EncerramentoPorSinal encerramento;
    painel = std::make_unique<TfrmPainelImportar>();
    // The worker's gauge repaints as each row begins: SIGTERM as the second
    // contract begins.
    struct NoSegundoContrato : QObject {
        bool eventFilter(QObject*, QEvent* e) override
        {
            TfrmImporta* w = frmImporta();
            // The caption is needed besides the position, since the parameters pass through row 2
            // as well. The enviado flag keeps a second repaint of the same row from raising the
            // signal again.
            if (e->type() == QEvent::Paint && w && !enviado && w->Gauge1->progress() == 2
                && w->Label1->text() == "Aguarde... Importanto Contratos!") {
                enviado = true;
                std::raise(SIGTERM);
            }
            // The event is only observed; returning true would keep the gauge from painting.
            return false;
        }
        bool enviado = false;
    } filtro;
    caixas->aoMostrar = [&](const DialogosRoteirizados::Chamada&) {
        // The confirmation box appears before the worker exists, so the filter is installed by a
        // timer that fires once events run again, when the worker is up.
        QTimer::singleShot(0, [&] {
            if (TfrmImporta* w = frmImporta())
                w->Gauge1->installEventFilter(&filtro);
        });
    };
    caixas->responder(mbYes);
    // Queued before exec() so that the click runs inside the panel's own modal loop, as it does
    // when the menu opens the panel.
    QTimer::singleShot(0, painel.get(), [&] { painel->btnImportarClick(); });
    painel->exec();
    // Shows that the signal was really sent, so the checks below speak of an interrupted run.
    EXPECT_TRUE(filtro.enviado);
    // The only box is the initial question: neither a result nor an error may appear after the
    // signal.
    ASSERT_EQ(caixas->chamadas().size(), 1u);
    EXPECT_EQ(caixas->chamadas()[0].texto, QString::fromUtf8("Confirma Importação dos dados do Exercício anterior?"));
    EXPECT_FALSE(painel->isVisible());
    EXPECT_EQ(frmImporta(), nullptr);
    EXPECT_EQ(painel->lSecr->text(), "Secretarias : 1");
    EXPECT_EQ(painel->lContratos->text(), "Contratos");
    EXPECT_EQ(escalar("SELECT COUNT(*) FROM TRANSP_CONTRATOS"), 1);
    // The main window may close only after exec() has returned, so the check is repeated while
    // events keep being processed.
    QTRY_VERIFY(!principal.isVisible());
}

// The demo installation holds a previous exercise to import and a payroll
// database that the connection test opens in-process.
class DemoTest : public DataFixture {
protected:
    // The data module is released first, while the session values and the fixture's folder still
    // exist.
    void TearDown() override
    {
        d.reset();
        limpaValoresSessao();
        DataFixture::TearDown();
    }
    std::unique_ptr<Tdm> d;
};

TEST_F(DemoTest, PreviousExerciseImportsAndThePayrollDatabaseOpens)
{
    OpcoesDemo o;
    o.pasta = home() + "demo";
    // The environment variable takes precedence over the folder fixed at build time, so the
    // scripts can be read from elsewhere without building again.
    o.pastaSql = qEnvironmentVariable("QUORVANE_SQL_DIR", QUORVANE_SQL_DIR);
    criaInstalacaoDemo(o);
    // Has to come before the Tdm is created, because its constructor already connects, as the
    // check right after it requires. The final 1 replaces a value that is already set.
    setenv("QUORVANE_HOME", qPrintable(o.pasta), 1);
    d = std::make_unique<Tdm>();
    ASSERT_TRUE(d->Conexao.connected());
    d->cadcli()->refreshConnection(1);
    vEmpresa = "1";
    vExercicio = "2025";
    vUsuarioNome = "Operador Demo";
    DialogosDeTeste caixas;

    ImportacaoAnterior imp(*d);
    imp.RotinasImportar = kTodas;
    ASSERT_TRUE(imp.ImportarAnexos());
    const ResumoImportacao& r = imp.resumo();
    // AtualizarChaves is left out because its summary has no count. The space before the zero
    // matters: " : 10" does not end with " : 0", so only a count of exactly zero fails.
    for (const QString& resumo : {r.Parametros, r.Atos, r.BancosKavo, r.EquipeGoverno, r.Secretarias, r.Contratos,
                                  r.Convenios, r.Licitacoes, r.TerceiroSetor})
        EXPECT_FALSE(resumo.endsWith(" : 0")) << resumo.toStdString();
    const ResultSet docs = d->Conexao.select("SELECT ARQUIVO FROM TRANSP_CONTRATOS WHERE ID_CONTRATO = 901");
    ASSERT_EQ(docs.rows.size(), 1u);
    // Searching backwards from position 0 tries only the start of the content, so this tests for a
    // prefix.
    EXPECT_TRUE(docs.rows[0][0].as<fbx::Bytes>().data.rfind("%PDF", 0) == 0);

    const ResultSet folha = d->Conexao.select("SELECT DATASOURCEFIREBIRDKAVO, PASTABASEKAVO FROM TRANSP_BANCOS_KAVO "
                                              "WHERE ID_BANCO_KAVO = 2");
    ASSERT_EQ(folha.rows.size(), 1u);
    // The connection test takes its target from these session variables, filled here from the
    // imported row, so the check also depends on the import having brought usable values.
    vServidorConexao = folha.text(0, "DATASOURCEFIREBIRDKAVO");
    vPortaConexao.clear();
    vPastaBaseConexao = folha.text(0, "PASTABASEKAVO");
    EXPECT_EQ(TFConecta().TestaConexao(), 1);
    // These variables are global and would otherwise carry the payroll database into later tests.
    vServidorConexao.clear();
    vPastaBaseConexao.clear();
}
