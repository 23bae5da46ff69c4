// The portal parameters screen on a database made from the scripts.
#include "ParametrosFixture.h"

#include "app/parametros/PainelImporta.h"
#include "app/parametros/ParamKavo.h"
#include "app/shell/Aplicacao.h"
#include "app/shell/Principal.h"
#include "support/janela_modal.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

using namespace orvo;

namespace {

// One row of TRANSP_PARAMETROS as the tests compare it. A null EMPRESA marks a value shared by all
// entities; empresaNula records it, because empresa is then just 0.
struct Linha {
    QString descricao, valor;
    bool empresaNula;
    qlonglong empresa;
};

} // namespace

// The tests drive one screen, tela, and look at its effect through the database, the scripted
// boxes and the audit list that come from the base class. The current entity is 1; rows given to
// entity 2 show what a save or a deletion leaves alone.
class ParametrosTest : public AnoCorrenteTest {
protected:
    void TearDown() override
    {
        // The screen is destroyed while everything the base class set up for it still exists.
        tela.reset();
        AnoCorrenteTest::TearDown();
    }
    void abre(int tag = 0)
    {
        // The new screen is built before the assignment destroys the previous one, so for a moment
        // both exist. The tag selects the page and the title, hence it is set before show. A
        // second call in one test shows what the database holds, not what was typed before.
        tela = std::make_unique<TfrmParametros>();
        tela->setTag(tag);
        tela->show();
    }
    // Confirmar answered Yes, and Yes to the shared e-Sic question when it comes.
    void confirma(TMsgDlgBtn esicUnico = mbYes)
    {
        // Answers are queued in the order of the questions. With the e-Sic kept per entity the
        // second question does not come and its answer stays queued, so call limpar before the
        // next confirmation. BtnOkClick is called directly, which lets an exception reach the
        // test.
        caixas->responder(mbYes);
        caixas->responder(esicUnico);
        tela->BtnOkClick();
    }
    std::vector<Linha> linhas(const QString& chave)
    {
        // The shared row comes first and the entities follow in rising order, so the tests can
        // rely on index 0 and 1.
        const ResultSet rs = select("SELECT DESCRICAO, VALOR, EMPRESA FROM TRANSP_PARAMETROS WHERE CHAVE = ? "
                                    "ORDER BY EMPRESA NULLS FIRST, ID_PARAM",
                                    {fbx::Value(chave.toStdString())});
        std::vector<Linha> out;
        for (size_t i = 0; i < rs.rows.size(); ++i)
            out.push_back({rs.text(i, "DESCRICAO"), rs.text(i, "VALOR"), rs.rows[i][2].isNull(),
                           rs.rows[i][2].isNull() ? 0 : rs.rows[i][2].toInt64()});
        return out;
    }
    // Without the last argument EMPRESA is bound as null, which makes the row a shared one. No
    // DESCRICAO is given; the screen supplies it when it saves the key.
    void parametro(const QString& chave, const QString& valor, const fbx::Value& empresa = {})
    {
        exec("INSERT INTO TRANSP_PARAMETROS (ID_PARAM, CHAVE, VALOR, EMPRESA, DB) "
             "VALUES (NEXT VALUE FOR GEN_TRANSP_PARAMETROS, ?, ?, ?, 1)",
             {fbx::Value(chave.toStdString()), fbx::Value(valor.toStdString()), empresa});
    }
    void arquivoGuardado(const QString& chave, int empresa, const QByteArray& bytes, const QString& nome)
    {
        // The stored type is PDF whatever the name says. The content is bound as fbx::Bytes, so it
        // goes in as bytes and not as text.
        exec("INSERT INTO TRANSP_PARAMETROS (ID_PARAM, CHAVE, ARQUIVO, ARQUIVO_TIPO, ARQUIVO_DESCRICAO, EMPRESA, DB) "
             "VALUES (NEXT VALUE FOR GEN_TRANSP_PARAMETROS, ?, ?, 'PDF', ?, ?, 1)",
             {fbx::Value(chave.toStdString()), fbx::Value(fbx::Bytes{bytes.toStdString()}),
              fbx::Value(nome.toStdString()), fbx::Value(empresa)});
    }
    QString auditado(const QString& trecho) const
    {
        // Returns the first match in the order of the writes, or an empty text when there is none.
        // Pass a key together with its quotes: VEZOVODAROREDEZIZ without them would also match
        // VEZOVODAROREDEZIZURL.
        for (const auto& a : auditoria)
            if (a.texto.contains(trecho))
                return a.texto;
        return {};
    }

    std::unique_ptr<TfrmParametros> tela;
};

TEST_F(ParametrosTest, EachModeShowsItsPageAndTitle)
{
    // Tags 0 and 2 open the same page and differ by the title alone. The leading spaces belong to
    // the titles and are compared too.
    const struct {
        int tag;
        const char* pagina;
        const char* titulo;
    } casos[] = {
        {0, "tsArquivos", "  Parâmetros Gerais :."},
        {1, "tsESic", " Informações do eSic Físico :."},
        {2, "tsArquivos", " Definir Arquivos para o Portal :."},
        {3, "tsScript", " Script Externo :."},
    };
    for (const auto& c : casos) {
        abre(c.tag);
        EXPECT_EQ(tela->PageControl1->currentWidget()->objectName(), c.pagina) << c.tag;
        EXPECT_EQ(tela->titulo(), QString::fromUtf8(c.titulo)) << c.tag;
        EXPECT_FALSE(tela->PnInc->isVisible());
        // Opening the screen puts up a waiting window, which must be closed again once the screen
        // is there.
        EXPECT_TRUE(esperaFechada()) << c.tag;
        ASSERT_FALSE(esperas.empty());
        EXPECT_EQ(esperas.front().titulo, "Aguarde...");
        // Emptied so that front() in the next round is the window of that screen and not of an
        // earlier one.
        esperas.clear();
    }
}

// The first confirmation on empty tables stores every key, its defaults
// and the built-in home text; a second one updates the same rows.
TEST_F(ParametrosTest, FirstConfirmationStoresEveryKeyWithItsDefault)
{
    // The e-Sic page is in view, yet keys from the other pages are checked below as well: a
    // confirmation saves the whole screen, not just the visible page.
    abre(1);
    // The defaults are in the edits before anything is stored, so the operator sees what the
    // confirmation will write.
    EXPECT_EQ(tela->edicao("PAGINAESIC")->text(), "HomeESIC.ASPX");
    EXPECT_EQ(tela->mmTextoTelaInicio->toPlainText(), textoTelaInicioPadrao());
    confirma();

    const auto& chamadas = caixas->chamadas();
    // The boxes are the confirmation, the shared e-Sic question and the success message. The
    // second one comes because nothing is stored per entity yet. Both questions have No as
    // default, so a stray Enter agrees to neither.
    ASSERT_EQ(chamadas.size(), 3u);
    EXPECT_EQ(chamadas[0].texto, QString::fromUtf8("Confirma alteração?"));
    EXPECT_EQ(chamadas[0].titulo, QString::fromUtf8("Atenção"));
    EXPECT_EQ(chamadas[0].padrao, mbNo);
    EXPECT_EQ(chamadas[1].titulo, QString::fromUtf8("Salvar e-SIC Único"));
    EXPECT_EQ(chamadas[1].padrao, mbNo);
    EXPECT_TRUE(chamadas[1].texto.startsWith("Ao Salvar sem marcar"));
    EXPECT_EQ(chamadas[2].texto, QString::fromUtf8("Informações Salvas com Sucesso!"));
    EXPECT_FALSE(d->Conexao.inTransaction());
    EXPECT_TRUE(esperaFechada());

    const QString inicio = select("SELECT TEXTO FROM TRANSP_TEXTOS WHERE CHAVE = 'TEXTOTELAINICIO'").text(0, "TEXTO");
    EXPECT_EQ(inicio, textoTelaInicioPadrao());
    EXPECT_TRUE(inicio.startsWith("&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;Aqui"));
    EXPECT_TRUE(inicio.endsWith(QString::fromUtf8("prorrogáveis por mais 10. ")));

    // In empresa, 0 stands for a null EMPRESA and 1 for the current entity. The local regulation
    // link and the e-mail of the LAI officer belong to the entity; the other keys in this table
    // are shared.
    const struct {
        const char* chave;
        const char* descricao;
        const char* valor;
        int empresa; // 0: shared
    } esperadas[] = {
        {"PAGINAINSTITUCIONAL", "URL do Item \"Institucional\"", "HomeInstitucional.ASPX", 0},
        {"PAGINADESPESAS", "URL do Item \"Despesas\"", "", 0},
        {"PAGINALICITACOESCONTRATOS", "URL do Item \"Licitações e Contratos\"", "InformacoesLicitacoes.ASPX", 0},
        {"PAGINAPROJETOSOBRAS", "URL do Item \"Ações e Programas\"", "HomeAcoesEProgramas.ASPX", 0},
        {"PAGINAFAQS", "URL do Item \"Perguntas Frequentes\"", "PerguntasFrequentes.ASPX", 0},
        {"PAGINAATOSEPUBLICACOES", "URL do Item \"Atos e Publicações\"", "HomeAtosEPublicacoesOficiais.ASPX", 0},
        {"PAGINAESIC", "URL do Item \"e-Sic\"", "HomeESIC.ASPX", 0},
        {"PAGINALEI12527", "URL da Lei 12527", "", 0},
        {"ACESSARVEZOVODAROREDEZIZ", "Acessa o Dizidevodever Erov", "N", 0},
        {"VEZOVODAROREDEZIZURL", "URL do Dizidevodever Erov", "", 0},
        {"PAGINAREGULAMENTACAOLOCAL", "URL Reg. Local", "", 1},
        {"USAGRUPODEPESSOAL", "Mostra Pessoal no Menu", "N", 0},
        {"CNX_SERVER_KAVO", "Servidor Kavo 7", "", 0},
        {"KAVO_LIQUIDO", "Mostra Líquido", "N", 0},
        {"INFO_EMAILUSASSL", "e-Sic Email usa SSL", "N", 0},
        {"INFO_DIASRESTURGENCIA", "e-Sic Prazo Urgência", "", 0},
        {"ESICORGAO", "e-Sic Nome Órgão/Departamento", "", 0},
        {"LAIEMAILRESPONSAVEL", "E-mail Responsável da LAI", "", 1},
    };
    for (const auto& e : esperadas) {
        const auto l = linhas(e.chave);
        // The count is asserted before l[0] is read, since indexing an empty vector is undefined.
        // It also shows that the key was not written twice.
        ASSERT_EQ(l.size(), 1u) << e.chave;
        EXPECT_EQ(l[0].descricao, QString::fromUtf8(e.descricao)) << e.chave;
        EXPECT_EQ(l[0].valor, QString::fromUtf8(e.valor)) << e.chave;
        EXPECT_EQ(l[0].empresaNula, e.empresa == 0) << e.chave;
        if (e.empresa) {
            EXPECT_EQ(l[0].empresa, e.empresa) << e.chave;
        }
    }
    // Blank accounting and document-database fields are not written; a blank
    // value is stored as an empty text, not as null.
    EXPECT_TRUE(linhas("CNX_SERVER_ORVO8").empty());
    EXPECT_TRUE(linhas("CNX_CAMINNHODB_DOVRA").empty());
    // SCRIPTEXTERNO is left out because its text is kept in SCRIPTS and not in VALOR.
    EXPECT_EQ(escalar("SELECT COUNT(*) FROM TRANSP_PARAMETROS WHERE VALOR IS NULL AND CHAVE <> 'SCRIPTEXTERNO'"), 0);
    // An empty script is stored as null, unlike an empty value, which is stored as an empty text.
    EXPECT_EQ(escalar("SELECT COUNT(*) FROM TRANSP_PARAMETROS WHERE CHAVE = 'SCRIPTEXTERNO' AND SCRIPTS IS NULL"), 1);
    EXPECT_EQ(escalar("SELECT COUNT(*) FROM TRANSP_PARAMETROS WHERE CHAVE STARTING WITH 'INFO_'"), 12);

    // Each key's own statement as the audit text, in the order of the writes.
    ASSERT_FALSE(auditoria.empty());
    // The home text is written before the parameters, so the first audit entry belongs to
    // TRANSP_TEXTOS.
    EXPECT_TRUE(auditoria.front().texto.startsWith("INSERT INTO TRANSP_TEXTOS (ID_TEXTO, CHAVE, DESCRICAO, TEXTO)"));
    // The statement for a shared key does not name EMPRESA, which leaves it null; the one for
    // LAINOMERESPONSAVEL names it and gives 1. The comparison is exact, so the space at the end of
    // the INSERT counts.
    EXPECT_EQ(auditado("'PAGINAINSTITUCIONAL'"),
              "INSERT INTO TRANSP_PARAMETROS (ID_PARAM, CHAVE, DESCRICAO, VALOR) VALUES (gen_id(GEN_TRANSP_PARAMETROS, "
              "1), 'PAGINAINSTITUCIONAL', 'URL do Item \"Institucional\"', 'HomeInstitucional.ASPX') ");
    EXPECT_EQ(auditado("'LAINOMERESPONSAVEL'"),
              QString::fromUtf8("INSERT INTO TRANSP_PARAMETROS (ID_PARAM, CHAVE, DESCRICAO, VALOR, EMPRESA) VALUES "
                                "(gen_id(GEN_TRANSP_PARAMETROS, 1), 'LAINOMERESPONSAVEL', 'Nome do Responsável da "
                                "LAI', '', 1) "));
    EXPECT_FALSE(auditado("delete from transp_parametros").isEmpty());
    for (const auto& a : auditoria) {
        // Inserts and deletes alike are logged as acSQL under the operator's full name.
        EXPECT_EQ(a.acao, TAcao::acSQL);
        EXPECT_EQ(a.usuario, "Maria das Dores");
    }

    const qlonglong linhasAntes = escalar("SELECT COUNT(*) FROM TRANSP_PARAMETROS");
    // Without this, auditado would return the INSERT of the first confirmation, which stands
    // before the UPDATE looked for below.
    auditoria.clear();
    tela->edicao("PAGINAFAQS")->setText("Faq.ASPX");
    confirma();
    // An unchanged row count shows that the second confirmation found the existing rows and
    // inserted no new ones.
    EXPECT_EQ(escalar("SELECT COUNT(*) FROM TRANSP_PARAMETROS"), linhasAntes);
    EXPECT_EQ(linhas("PAGINAFAQS")[0].valor, "Faq.ASPX");
    EXPECT_TRUE(auditado("'PAGINAFAQS'").startsWith("UPDATE TRANSP_PARAMETROS SET CHAVE = 'PAGINAFAQS', "));
    // The row is addressed by its ID, and the number ends the text: the UPDATE has no trailing
    // space, unlike the INSERT.
    EXPECT_TRUE(auditado("'PAGINAFAQS'").contains(QRegularExpression(" WHERE ID_PARAM = \\d+$")));
}

TEST_F(ParametrosTest, QuotesAreStoredAsTypedAndAuditedDoubled)
{
    abre(3);
    tela->edVezovodaroredEzizURL->setText("http://portal/?q='a'");
    tela->mmScriptExterno->setPlainText("<script>var s = 'x';</script>");
    tela->mmTextoTelaInicio->setPlainText("Texto d'água");
    confirma();
    EXPECT_EQ(linhas("VEZOVODAROREDEZIZURL")[0].valor, "http://portal/?q='a'");
    // Inside an SQL literal a quote is written twice, so q='a' becomes q=''a'' in the audit text.
    // The quote that closes the literal follows, which makes three in a row at the end.
    EXPECT_TRUE(auditado("'VEZOVODAROREDEZIZURL'").contains("'http://portal/?q=''a'''"));
    EXPECT_EQ(select("SELECT TEXTO FROM TRANSP_TEXTOS").text(0, "TEXTO"), QString::fromUtf8("Texto d'água"));
    EXPECT_TRUE(auditado("TRANSP_TEXTOS").contains(QString::fromUtf8("'Texto d''água'")));
    // Read with its own query because linhas looks at VALOR, and the script is in SCRIPTS.
    EXPECT_EQ(select("SELECT SCRIPTS FROM TRANSP_PARAMETROS WHERE CHAVE = 'SCRIPTEXTERNO'").text(0, "SCRIPTS"),
              "<script>var s = 'x';</script>");

    // A second screen shows what was stored.
    abre(3);
    EXPECT_EQ(tela->mmScriptExterno->toPlainText(), "<script>var s = 'x';</script>");
    EXPECT_EQ(tela->edVezovodaroredEzizURL->text(), "http://portal/?q='a'");
}

// Every confirmation writes the home text and the external script again:
// as the operator saw them, their no-break spaces and CR LF line ends
// included, whether he changed them or not.
TEST_F(ParametrosTest, TheMemosTextsGoBackWithTheirOwnCharacters)
{
    // These are single-byte texts in which \xA0 is the no-break space. A hex escape takes in all
    // the hex digits that follow it, so an edit that puts a digit or a letter from a to f right
    // after one needs the literal split in two.
    const QByteArray inicio("<p>Lei\xA0n\xBA 12.527</p>\r\n<p>Acesso\xA0\xE0 informa\xE7\xE3o</p>\r\n");
    const QByteArray script("<script>\r\n\tvar a = 1;\xA0\r\n</script>");
    // Bound as bytes so that no character conversion changes the texts on their way into the
    // table.
    const auto bytes = [](const QByteArray& b) { return fbx::Value(fbx::Bytes{b.toStdString()}); };
    exec("INSERT INTO TRANSP_TEXTOS (ID_TEXTO, CHAVE, TEXTO) VALUES (NEXT VALUE FOR GEN_TRANSP_TEXTOS, "
         "'TEXTOTELAINICIO', ?)",
         {bytes(inicio)});
    exec("INSERT INTO TRANSP_PARAMETROS (ID_PARAM, CHAVE, SCRIPTS, DB) VALUES (NEXT VALUE FOR GEN_TRANSP_PARAMETROS, "
         "'SCRIPTEXTERNO', ?, 1)",
         {bytes(script)});
    // Returns the stored bytes as spaced hex, so that a failed comparison prints the difference;
    // no-break spaces and line ends would not show in plain text. The queries must cast to a
    // binary blob for the value to be read as fbx::Bytes.
    const auto guardado = [this](const char* sql) {
        return QByteArray::fromStdString(select(sql).rows.at(0).at(0).as<fbx::Bytes>().data).toHex(' ').toStdString();
    };
    const char* sqlInicio = "SELECT CAST(TEXTO AS BLOB SUB_TYPE BINARY) FROM TRANSP_TEXTOS WHERE CHAVE = 'TEXTOTELAINICIO'";
    const char* sqlScript =
        "SELECT CAST(SCRIPTS AS BLOB SUB_TYPE BINARY) FROM TRANSP_PARAMETROS WHERE CHAVE = 'SCRIPTEXTERNO'";

    abre(3);
    confirma();
    EXPECT_EQ(guardado(sqlInicio), inicio.toHex(' ').toStdString()) << "untouched";
    EXPECT_EQ(guardado(sqlScript), script.toHex(' ').toStdString()) << "untouched";

    // The new screen loads the texts the first confirmation wrote back, so a change that creeps in
    // with each load and save would show here as well.
    abre(3);
    // The window has to be active before setFocus can give the memo the keyboard focus.
    QApplication::setActiveWindow(tela.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(tela.get()));
    tela->mmScriptExterno->setFocus();
    tela->mmScriptExterno->moveCursor(QTextCursor::End);
    // Return starts a new line in the memo, and it must reach the table as CR LF like the lines
    // already there. The expected bytes are therefore the old script, 0D 0A and the typed tag,
    // with the earlier no-break space kept.
    QTest::keyClick(tela->mmScriptExterno, Qt::Key_Return);
    QTest::keyClicks(tela->mmScriptExterno, "<br>");
    confirma();
    EXPECT_EQ(guardado(sqlInicio), inicio.toHex(' ').toStdString()) << "untouched";
    EXPECT_EQ(guardado(sqlScript), (script + "\r\n<br>").toHex(' ').toStdString()) << "a line added";
}

// The mailbox's password is kept because the portal sends mail with it, but
// it is never shown, audited or put in a message.
TEST_F(ParametrosTest, EmailPasswordIsStoredButNeverShownNorAudited)
{
    // The key has a row before the screen opens, so the confirmation updates it; that is why the
    // expected audit text begins with UPDATE.
    parametro("INFO_EMAILSENHA", "antiga-s3nha");
    abre(1);
    QLineEdit* senha = tela->edicao("INFO_EMAILSENHA");
    ASSERT_NE(senha, nullptr);
    EXPECT_EQ(senha->echoMode(), QLineEdit::Password);
    // text() gives the real content whatever the echo mode is; the mode affects the display alone.
    EXPECT_EQ(senha->text(), "antiga-s3nha");
    senha->setText("n0va'S3nha");
    confirma();
    EXPECT_EQ(linhas("INFO_EMAILSENHA")[0].valor, "n0va'S3nha");
    const QString texto = auditado("'INFO_EMAILSENHA'");
    EXPECT_TRUE(texto.startsWith("UPDATE TRANSP_PARAMETROS SET CHAVE = 'INFO_EMAILSENHA', DESCRICAO = 'e-Sic Senha "
                                 "Email', VALOR = '********' WHERE ID_PARAM = "));
    // The searched part comes after the quote in the new password, so it would be found even if
    // the audit text had doubled that quote. The two spellings cover the new password and the one
    // stored before.
    for (const auto& a : auditoria)
        EXPECT_FALSE(a.texto.contains("S3nha") || a.texto.contains("s3nha")) << a.texto.toStdString();
    for (const QString& t : textos())
        EXPECT_FALSE(t.contains("S3nha"));
}

// A key the database refuses stops the confirmation there: the keys before
// it are written, the ones after are not, and nothing is left open.
TEST_F(ParametrosTest, FailingKeyStopsTheConfirmationWithTheKeysBeforeItWritten)
{
    // The trigger fires on an insert, so the test depends on CNX_SO_KAVO having no row yet; an
    // update of an existing row would pass.
    exec("CREATE EXCEPTION E_TESTE 'chave recusada'");
    exec("CREATE TRIGGER T_TESTE FOR TRANSP_PARAMETROS BEFORE INSERT AS BEGIN "
         "IF (NEW.CHAVE = 'CNX_SO_KAVO') THEN EXCEPTION E_TESTE; END");
    abre(1);
    caixas->responder(mbYes);
    EXPECT_THROW(tela->BtnOkClick(), fbx::Error);
    EXPECT_FALSE(d->Conexao.inTransaction());
    EXPECT_TRUE(esperaFechada());
    // A partial save is the expected outcome: keys written before the refusal stay in the table.
    // The two lists therefore also fix the order of writing around CNX_SO_KAVO, and moving a key
    // across it breaks this test.
    for (const char* escrita : {"PAGINAESIC", "USAGRUPODEPESSOAL", "DESCRICAORELATORIOINTEGRACAOPESSOAL"})
        EXPECT_EQ(linhas(escrita).size(), 1u) << escrita;
    for (const char* naoEscrita : {"CNX_SO_KAVO", "CNX_SERVER_KAVO", "INFO_EMAILFROM", "LAINOMERESPONSAVEL"})
        EXPECT_TRUE(linhas(naoEscrita).empty()) << naoEscrita;
    EXPECT_TRUE(auditado("'CNX_SO_KAVO'").isEmpty());
    EXPECT_FALSE(textos().contains(QString::fromUtf8("Informações Salvas com Sucesso!")));

    // Pressed as the operator does, the error reaches the application's handler.
    std::vector<QString> tratadas;
    // The handler gets the exception as a pointer and rethrows it to read its message. It holds
    // tratadas by reference, so the previous handler is put back right after the click, before
    // that list goes away.
    const TratadorExcecao anterior = definirTratadorExcecao([&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            tratadas.push_back(QString::fromUtf8(x.what()));
        }
    });
    caixas->responder(mbYes);
    // On this second attempt the earlier keys already have rows. The refused key still has none,
    // so it is inserted again and meets the trigger once more.
    tela->BtnOk->click();
    definirTratadorExcecao(anterior);
    ASSERT_EQ(tratadas.size(), 1u);
    EXPECT_TRUE(tratadas[0].contains("chave recusada"));
}

TEST_F(ParametrosTest, BlankAccountingAndDocumentFieldsKeepTheStoredValuesBlankPayrollFieldsDoNot)
{
    parametro("CNX_SERVER_ORVO8", "contabil.local");
    parametro("CNX_SERVER_DOVRA", "documentos.local");
    parametro("CNX_SERVER_KAVO", "folha.local");
    abre(2);
    EXPECT_EQ(tela->edicao("CNX_SERVER_ORVO8")->text(), "contabil.local");
    for (const char* chave : {"CNX_SERVER_ORVO8", "CNX_SERVER_DOVRA", "CNX_SERVER_KAVO"})
        tela->edicao(chave)->setText("  ");
    confirma();
    // Two spaces count as blank for the accounting and document fields, and a blank one is
    // skipped, so the stored server stays.
    EXPECT_EQ(linhas("CNX_SERVER_ORVO8")[0].valor, "contabil.local");
    EXPECT_EQ(linhas("CNX_SERVER_DOVRA")[0].valor, "documentos.local");
    // The payroll field is written just as typed: the two spaces replace the old server and are
    // not trimmed.
    EXPECT_EQ(linhas("CNX_SERVER_KAVO")[0].valor, "  ");
}

TEST_F(ParametrosTest, PhysicalESicPerEntityOrShared)
{
    // The starting point is four shared rows and one row of entity 2. That single row is enough to
    // open the screen in per-entity mode, and entity 1 then sees an empty edit instead of the
    // shared value.
    for (const char* chave : {"ESICORGAO", "ESICENDERECO", "ESICTELEFONE", "ESICHORARIOFUNCIONAMENTO"})
        parametro(chave, QString("geral ") + chave);
    parametro("ESICORGAO", "da camara", 2);

    // Per entity after a shared one: the shared rows go, the entity's are written.
    abre(1);
    EXPECT_TRUE(tela->chkEsicFisicoPorEntidade->isChecked()); // entity 2 has rows of its own
    EXPECT_EQ(tela->edicao("ESICORGAO")->text(), ""); // entity 1 has none
    tela->edicao("ESICORGAO")->setText(QString::fromUtf8("Paço Municipal"));
    confirma();
    // The two boxes are the confirmation and the success message. The Yes queued for the shared
    // question has not been used.
    EXPECT_EQ(caixas->chamadas().size(), 2u); // no shared question
    auto orgao = linhas("ESICORGAO");
    ASSERT_EQ(orgao.size(), 2u);
    // Index 0 is entity 1 because the shared row, which would sort before it, is gone.
    EXPECT_EQ(orgao[0].empresa, 1);
    EXPECT_EQ(orgao[0].valor, QString::fromUtf8("Paço Municipal"));
    EXPECT_EQ(orgao[1].empresa, 2);
    EXPECT_EQ(escalar("SELECT COUNT(*) FROM TRANSP_PARAMETROS WHERE CHAVE STARTING WITH 'ESIC' AND EMPRESA IS NULL"),
              0);

    // Shared, answered No: every e-Sic row stays; the officer's keys are saved.
    tela->chkEsicFisicoPorEntidade->setChecked(false);
    tela->edicao("ESICORGAO")->setText("outro");
    tela->edicao("LAINOMERESPONSAVEL")->setText("Roberto");
    // Drops the Yes left over from the first confirmation. Otherwise it would be taken for the
    // next question, each later answer would move back by one, and the No would come too late for
    // the e-Sic question.
    caixas->limpar();
    confirma(mbNo);
    EXPECT_TRUE(textos().contains(QString::fromUtf8("Gravação do e-SIC cancelada! Atualizando os demais dados!")));
    EXPECT_EQ(linhas("ESICORGAO").size(), 2u);
    EXPECT_EQ(linhas("ESICORGAO")[0].valor, QString::fromUtf8("Paço Municipal"));
    ASSERT_EQ(linhas("LAINOMERESPONSAVEL").size(), 1u);
    EXPECT_EQ(linhas("LAINOMERESPONSAVEL")[0].valor, "Roberto");

    // Shared, answered Yes: one row per key for everybody.
    confirma(mbYes);
    // The edit still holds the text typed before the refused save. Saving it as shared removes the
    // rows of entities 1 and 2 and leaves one row with a null EMPRESA.
    orgao = linhas("ESICORGAO");
    ASSERT_EQ(orgao.size(), 1u);
    EXPECT_TRUE(orgao[0].empresaNula);
    EXPECT_EQ(orgao[0].valor, "outro");
}

TEST_F(ParametrosTest, ChosenFilesAreStoredForTheEntity)
{
    // The contents differ so that a mix-up between the keys would show, and the extensions test
    // the stored type: pdf and PDF both give PDF, while jsonld gives JSON.
    const QByteArray diaria("%PDF-1.4 diarias"), ficha("{\"ficha\": 1}"), regulamento("%PDF-1.4 regulamento");
    const QString caminhoDiaria = arquivo("Diarias 2025.pdf", diaria);
    const QString caminhoFicha = arquivo("ficha.jsonld", ficha);
    const QString caminhoReg = arquivo("Regulamento.PDF", regulamento);
    abre(2);
    // Queues the path that the file dialog will return, so it has to come before the click that
    // opens the dialog.
    caixas->responderTexto(caminhoDiaria);
    tela->btnCarregarArqDiaria->click();
    EXPECT_EQ(tela->edArquivoDiaria->text(), QDir::toNativeSeparators(caminhoDiaria));
    // marca is 1 while a chosen file waits to be stored and 0 when there is none waiting.
    EXPECT_EQ(TfrmParametros::marca(tela->edArquivoDiaria), 1);
    caixas->responderTexto(caminhoFicha);
    tela->Button6->click();
    caixas->responderTexto(caminhoReg);
    tela->btnPastaArqRegLocal12527->click();
    EXPECT_EQ(tela->edArquivoRegulamentacaoLocal->text(), "Regulamento.PDF"); // the name alone
    caixas->responderTexto(std::nullopt); // a choice cancelled changes nothing
    tela->btnCarregarArqAdiantamento->click();
    EXPECT_EQ(TfrmParametros::marca(tela->edArquivoAdiantamento), 0);
    confirma();

    // The expected name is the text the edit showed at the time of the choice: the whole path for
    // the first two, the bare file name for the regulation.
    const struct {
        const char* chave;
        QByteArray bytes;
        const char* tipo;
        QString nome;
    } esperados[] = {
        {"ARQDIARIAS", diaria, "PDF", QDir::toNativeSeparators(caminhoDiaria)},
        {"ARQFICHAESIC", ficha, "JSON", QDir::toNativeSeparators(caminhoFicha)},
        {"ARQREGULAMENTACAOLOCAL", regulamento, "PDF", "Regulamento.PDF"},
    };
    for (const auto& e : esperados) {
        const ResultSet rs = select("SELECT ARQUIVO, ARQUIVO_TIPO, ARQUIVO_DESCRICAO, EMPRESA FROM TRANSP_PARAMETROS "
                                    "WHERE CHAVE = ?",
                                    {fbx::Value(e.chave)});
        ASSERT_EQ(rs.rows.size(), 1u) << e.chave;
        EXPECT_EQ(QByteArray::fromStdString(rs.rows[0][0].as<fbx::Bytes>().data), e.bytes) << e.chave;
        EXPECT_EQ(rs.text(0, "ARQUIVO_TIPO"), e.tipo) << e.chave;
        EXPECT_EQ(rs.text(0, "ARQUIVO_DESCRICAO"), e.nome) << e.chave;
        EXPECT_EQ(rs.rows[0][3].toInt64(), 1) << e.chave;
    }
    // The cancelled choice leaves no row behind, not even an empty one.
    EXPECT_TRUE(linhas("ARQADIANTAMENTOS").empty());
    // Once the file is stored the mark goes back to 0, so the edit no longer counts as holding a
    // new choice.
    EXPECT_EQ(TfrmParametros::marca(tela->edArquivoDiaria), 0);

    // Shown again: the stored names, the e-Sic form's edit empty, "Arquivo" chosen.
    abre(2);
    EXPECT_EQ(tela->edArquivoDiaria->text(), QDir::toNativeSeparators(caminhoDiaria));
    EXPECT_EQ(tela->edArquivoRegulamentacaoLocal->text(), "Regulamento.PDF");
    EXPECT_TRUE(tela->edArquivoFichaeSIC->text().isEmpty());
    EXPECT_TRUE(tela->rbArquivoRegLei12527->isChecked());
    EXPECT_TRUE(tela->btnPastaArqRegLocal12527->isEnabled());
}

// A chosen file that is gone by the time of the confirmation is refused
// before the stored row's file, type or name change; the other keys are saved.
TEST_F(ParametrosTest, ChosenFileThatNoLongerExistsIsRefused)
{
    // The old row differs from the new file in content, type and name, so a write of any one of
    // the three would show.
    arquivoGuardado("ARQADIANTAMENTOS", 1, "antigo", "antigo.pdf");
    const QString caminho = arquivo("novo.docx", "novo");
    abre(2);
    caixas->responderTexto(caminho);
    tela->btnCarregarArqAdiantamento->click();
    // Removed between the choice and the confirmation: the file has to be there when it is stored,
    // not just when it is picked.
    QFile::remove(caminho);
    tela->edicao("PAGINAFAQS")->setText("Faq2.ASPX");
    confirma();

    const ResultSet rs = select("SELECT ARQUIVO, ARQUIVO_TIPO, ARQUIVO_DESCRICAO FROM TRANSP_PARAMETROS "
                                "WHERE CHAVE = 'ARQADIANTAMENTOS'");
    ASSERT_EQ(rs.rows.size(), 1u);
    EXPECT_EQ(rs.rows[0][0].as<fbx::Bytes>().data, "antigo");
    EXPECT_EQ(rs.text(0, "ARQUIVO_TIPO"), "PDF");
    EXPECT_EQ(rs.text(0, "ARQUIVO_DESCRICAO"), "antigo.pdf");
    const auto& c = caixas->chamadas();
    // The box is looked up by its title, since its position among the others is not part of the
    // rule. The iterator is asserted before it is used, because end() must not be dereferenced.
    const auto erro = std::find_if(c.begin(), c.end(), [](const auto& x) { return x.titulo == "Erro"; });
    ASSERT_NE(erro, c.end());
    EXPECT_EQ(erro->tipoMensagem, mtError);
    EXPECT_TRUE(erro->texto.contains("novo.docx"));
    // The refused file does not stop the confirmation: the success message still comes after the
    // error.
    EXPECT_TRUE(textos().contains(QString::fromUtf8("Informações Salvas com Sucesso!")));
    EXPECT_EQ(linhas("PAGINAFAQS")[0].valor, "Faq2.ASPX");
    EXPECT_FALSE(d->Conexao.inTransaction());
}

TEST_F(ParametrosTest, DeletingAFileRemovesTheCurrentEntitysRowOnly)
{
    // Pointers to members let one loop drive four different buttons and edits. A further file key
    // needs a new line with its button, its edit and the exact question.
    const struct {
        const char* chave;
        QPushButton* TfrmParametros::*botao;
        QLineEdit* TfrmParametros::*edit;
        const char* pergunta;
    } casos[] = {
        {"ARQREGULAMENTACAOLOCAL", &TfrmParametros::btnExcluirArqRegLocal12527,
         &TfrmParametros::edArquivoRegulamentacaoLocal, "Confirma Exclusão do Arquivo?"},
        {"ARQDIARIAS", &TfrmParametros::btnExcluirArqDiaria, &TfrmParametros::edArquivoDiaria,
         "Confirma Exclusão do Arquivo da Diária?"},
        {"ARQADIANTAMENTOS", &TfrmParametros::btnExcluirArqAdiantamento, &TfrmParametros::edArquivoAdiantamento,
         "Confirma Exclusão do Arquivo do Adiantamento?"},
        {"ARQFICHAESIC", &TfrmParametros::btnExcluirFichaeSIC, &TfrmParametros::edArquivoFichaeSIC,
         "Confirma Exclusão da Ficha do e-SIC?"},
    };
    for (const auto& c : casos) {
        // Each key gets a row for entity 1, the current one, and a row for entity 2, which must
        // still be there after the deletion.
        arquivoGuardado(c.chave, 1, "da prefeitura", "p.pdf");
        arquivoGuardado(c.chave, 2, "da camara", "c.pdf");
    }
    abre(2);
    for (const auto& c : casos) {
        // Starts the count of boxes at zero for each key. The click answered No gives one question
        // and the click answered Yes another; a deletion shows no closing message, so two is the
        // exact number.
        caixas->limpar();
        caixas->responder(mbNo);
        (tela.get()->*c.botao)->click();
        EXPECT_EQ(linhas(c.chave).size(), 2u) << c.chave;
        caixas->responder(mbYes);
        (tela.get()->*c.botao)->click();
        ASSERT_EQ(caixas->chamadas().size(), 2u) << c.chave;
        EXPECT_EQ(caixas->chamadas()[0].texto, QString::fromUtf8(c.pergunta));
        EXPECT_EQ(caixas->chamadas()[0].titulo, QString::fromUtf8("Atenção"));
        const auto l = linhas(c.chave);
        ASSERT_EQ(l.size(), 1u) << c.chave;
        EXPECT_EQ(l[0].empresa, 2) << c.chave;
        EXPECT_TRUE((tela.get()->*c.edit)->text().isEmpty()) << c.chave;
        EXPECT_EQ(TfrmParametros::marca(tela.get()->*c.edit), 0) << c.chave;
    }
}

TEST_F(ParametrosTest, RegulationLinkReplacesTheStoredFile)
{
    arquivoGuardado("ARQREGULAMENTACAOLOCAL", 1, "arquivo", "reg.pdf");
    arquivoGuardado("ARQREGULAMENTACAOLOCAL", 2, "arquivo da camara", "reg.pdf");
    abre(2);
    EXPECT_TRUE(tela->rbArquivoRegLei12527->isChecked());
    EXPECT_EQ(tela->edArquivoRegulamentacaoLocal->text(), "reg.pdf");
    // click() sends the same signal as the operator's press. In Link mode the file buttons are off
    // and the edit can be typed in.
    tela->rbLinkRegLei12527->click();
    EXPECT_FALSE(tela->btnPastaArqRegLocal12527->isEnabled());
    EXPECT_FALSE(tela->btnExcluirArqRegLocal12527->isEnabled());
    EXPECT_FALSE(tela->edArquivoRegulamentacaoLocal->isReadOnly());
    tela->edArquivoRegulamentacaoLocal->setText("https://vilaserena.sp.gov.br/lei-local");
    confirma();
    ASSERT_EQ(linhas("PAGINAREGULAMENTACAOLOCAL").size(), 1u);
    EXPECT_EQ(linhas("PAGINAREGULAMENTACAOLOCAL")[0].valor, "https://vilaserena.sp.gov.br/lei-local");
    EXPECT_EQ(linhas("PAGINAREGULAMENTACAOLOCAL")[0].empresa, 1);
    // Storing the link removed the file of entity 1; the row of entity 2 has the same key and the
    // same file name and must remain.
    const auto arquivos = linhas("ARQREGULAMENTACAOLOCAL");
    ASSERT_EQ(arquivos.size(), 1u);
    EXPECT_EQ(arquivos[0].empresa, 2);

    // Shown again: the link, in "Link" mode.
    abre(2);
    EXPECT_TRUE(tela->rbLinkRegLei12527->isChecked());
    EXPECT_EQ(tela->edArquivoRegulamentacaoLocal->text(), "https://vilaserena.sp.gov.br/lei-local");
    EXPECT_FALSE(tela->btnPastaArqRegLocal12527->isEnabled());

    // Back to "Arquivo": the link is emptied.
    tela->rbArquivoRegLei12527->click();
    confirma();
    // The row of the link stays and its value becomes empty; it is not deleted, so index 0 still
    // exists.
    EXPECT_EQ(linhas("PAGINAREGULAMENTACAOLOCAL")[0].valor, "");
}

TEST_F(ParametrosTest, LinkMustBeginWithHttp)
{
    abre(2);
    // A blank text passes in Link mode, so an entity may have no link. In file mode the text is
    // not checked as a link, or regulamento.pdf would be refused.
    const struct {
        bool link;
        const char* texto;
        bool aceito;
    } casos[] = {
        {true, "ftp://vilaserena.sp.gov.br/lei", false}, {true, "vilaserena.sp.gov.br", false},
        {true, "https://vilaserena.sp.gov.br/lei", true}, {true, "http://x", true},
        {true, "   ", true},                              {false, "regulamento.pdf", true},
    };
    for (const auto& c : casos) {
        caixas->limpar();
        (c.link ? tela->rbLinkRegLei12527 : tela->rbArquivoRegLei12527)->click();
        tela->edArquivoRegulamentacaoLocal->setText(c.texto);
        // The exit check is called directly, so no focus change is needed. It returns whether the
        // text is acceptable.
        EXPECT_EQ(tela->edArquivoRegulamentacaoLocalExit(), c.aceito) << c.texto;
        // A refused link gives exactly one warning and an accepted one gives no box at all.
        ASSERT_EQ(caixas->chamadas().size(), c.aceito ? 0u : 1u) << c.texto;
        if (!c.aceito) {
            EXPECT_EQ(caixas->chamadas()[0].texto,
                      QString::fromUtf8("Não é uma url válida! Informe uma url válida iniciando com http ou https"));
            EXPECT_EQ(caixas->chamadas()[0].tipoMensagem, mtInformation);
        }
    }
}

// Leaving the edit as the operator does: one warning, and the focus back.
TEST_F(ParametrosTest, LeavingTheLinkEditWithAWrongLinkWarnsOnceAndKeepsTheFocus)
{
    abre(2);
    // Focus moves between edits only in an active window, and this test depends on the edit really
    // losing the focus.
    QApplication::setActiveWindow(tela.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(tela.get()));
    tela->rbLinkRegLei12527->click();
    // Choosing Link puts the focus in the edit. Without that there would be nothing to leave, and
    // the next steps would prove nothing.
    ASSERT_TRUE(tela->edArquivoRegulamentacaoLocal->hasFocus());
    tela->edArquivoRegulamentacaoLocal->setText("ftp://vilaserena.sp.gov.br/lei");
    tela->edArquivoDiaria->setFocus();
    // Lets anything queued by the focus change run before the boxes are counted and the focus is
    // read.
    QCoreApplication::processEvents();
    EXPECT_EQ(caixas->chamadas().size(), 1u);
    EXPECT_TRUE(tela->edArquivoRegulamentacaoLocal->hasFocus());
}

// Confirmar pressed without leaving the edit (a mnemonic, say): the link is
// checked again and nothing is written.
TEST_F(ParametrosTest, ConfirmarChecksTheLinkThatWasNeverLeft)
{
    abre(2);
    QApplication::setActiveWindow(tela.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(tela.get()));
    tela->rbLinkRegLei12527->click();
    ASSERT_TRUE(tela->edArquivoRegulamentacaoLocal->hasFocus());
    tela->edArquivoRegulamentacaoLocal->setText("ftp://servidor/lei.pdf");
    const qlonglong antes = escalar("SELECT COUNT(*) FROM TRANSP_PARAMETROS");
    caixas->limpar();
    // A Yes is waiting, so if the general question were asked the whole screen would be saved. The
    // single box below is the warning, which shows that the link is checked before that question.
    caixas->responder(mbYes);
    // click() does not move the focus to the button, so the exit check of the edit has not run at
    // this point.
    tela->BtnOk->click();
    ASSERT_EQ(caixas->chamadas().size(), 1u);
    EXPECT_EQ(caixas->chamadas()[0].texto,
              QString::fromUtf8("Não é uma url válida! Informe uma url válida iniciando com http ou https"));
    EXPECT_TRUE(linhas("PAGINAREGULAMENTACAOLOCAL").empty());
    EXPECT_EQ(escalar("SELECT COUNT(*) FROM TRANSP_PARAMETROS"), antes);
    QCoreApplication::processEvents();
    EXPECT_TRUE(tela->edArquivoRegulamentacaoLocal->hasFocus());

    // Corrected, it is stored.
    tela->edArquivoRegulamentacaoLocal->setText("https://servidor/lei.pdf");
    // Drops the unused Yes along with the recorded warning, so that confirma starts with its own
    // answers.
    caixas->limpar();
    confirma();
    EXPECT_EQ(caixas->chamadas().back().texto, QString::fromUtf8("Informações Salvas com Sucesso!"));
    ASSERT_EQ(linhas("PAGINAREGULAMENTACAOLOCAL").size(), 1u);
    EXPECT_EQ(linhas("PAGINAREGULAMENTACAOLOCAL")[0].valor, "https://servidor/lei.pdf");
}

TEST_F(ParametrosTest, CancelAsksAndReloadsDroppingTheChoices)
{
    parametro("PAGINAFAQS", "Faq.ASPX");
    abre(2);
    tela->edicao("PAGINAFAQS")->setText("outra");
    caixas->responderTexto(arquivo("d.pdf", "x"));
    tela->btnCarregarArqDiaria->click();
    // Answered No, the cancel does nothing and the typed text stays in the edit.
    caixas->responder(mbNo);
    tela->BtnCancelClick();
    EXPECT_EQ(tela->edicao("PAGINAFAQS")->text(), "outra");
    // Answered Yes, the screen loads the stored values again and forgets the chosen file: its edit
    // is empty and its mark is 0, so nothing waits to be stored.
    caixas->responder(mbYes);
    tela->BtnCancelClick();
    EXPECT_EQ(tela->edicao("PAGINAFAQS")->text(), "Faq.ASPX");
    EXPECT_TRUE(tela->edArquivoDiaria->text().isEmpty());
    EXPECT_EQ(TfrmParametros::marca(tela->edArquivoDiaria), 0);
    // Index 0 is the file dialog of the choice above, so the first cancel question is at 1.
    const auto& pergunta = caixas->chamadas()[1];
    EXPECT_EQ(pergunta.texto, QString::fromUtf8("Tem certeza que deseja cancelar as alterações?"));
    EXPECT_EQ(pergunta.padrao, mbNo);
}

TEST_F(ParametrosTest, F2InAFileEditPressesItsButton)
{
    abre(2);
    QApplication::setActiveWindow(tela.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(tela.get()));
    tela->edArquivoDiaria->setFocus();
    caixas->responderTexto(arquivo("f2.pdf", "x"));
    QTest::keyClick(tela->edArquivoDiaria, Qt::Key_F2);
    ASSERT_EQ(caixas->chamadas().size(), 1u);
    // The kind of box shows that the key pressed the button of this edit and opened a file dialog;
    // the chosen path then lands in the same edit.
    EXPECT_EQ(caixas->chamadas()[0].tipo, DialogosRoteirizados::Tipo::AbrirArquivo);
    EXPECT_TRUE(tela->edArquivoDiaria->text().endsWith("f2.pdf"));
}

// The menu entries and the group-bar items open the screens, which clear
// their global reference when they close.
TEST_F(ParametrosTest, MenuEntriesOpenTheScreens)
{
    Configuracao cfg = configuracao();
    // The main window scrambles the operator's code, so a key is configured before the window is
    // built.
    cfg.chaveCriptografia = "K3y!";
    definirConfiguracao(cfg);
    // This state lives outside the fixture. It is reset before the window is built and again at
    // the end, so that nothing passes from one test to another.
    integracaoPrincipal() = {};
    TfrmTranspPrincipal janela(*d, SessaoOperador{"00042", "maria", "Maria das Dores", "segredo", "1"});

    // The item is the position in the group bar; entries with -1 are checked through their menu
    // action alone. Three of the actions open the same screen class and are told apart by the
    // title.
    const struct {
        const char* acao;
        int item; // in the group bar; -1 none
        const char* tela;
        const char* titulo;
    } casos[] = {
        {"eSicFsico1", 6, "frmParametros", " Informações do eSic Físico :."},
        {"DefinirArquivodaRegulamentaoLocalsobreaLei125271", 7, "frmParametros", " Definir Arquivos para o Portal :."},
        {"ScriptExterno1", 8, "frmParametros", " Script Externo :."},
        {"ConexoKavo1", -1, "frmParamKavo", " Parâmetros Kavo - Entidades em Bases de Dados Separadas"},
        {"ImportarAnexosdoExerccioAnterior1", -1, "frmPainelImportar", "Importar Exercício Anterior"},
    };
    for (const auto& c : casos) {
        QAction* a = janela.action(c.acao);
        ASSERT_NE(a, nullptr) << c.acao;
        EXPECT_TRUE(a->isEnabled()) << c.acao;
        if (c.item >= 0) {
            EXPECT_TRUE(janela.itemDoGrupo(c.item)->flags() & Qt::ItemIsEnabled) << c.acao;
        }
        QString aberta, titulo;
        bool global = false;
        // trigger() returns after the modal screen has closed, so the callback is set up
        // beforehand; it notes what it sees and closes the screen. If no screen came up, aberta
        // would stay empty and the comparison after the trigger would fail.
        quandoModal<TFormBase>([&](TFormBase* f) {
            aberta = f->objectName();
            titulo = f->titulo();
            // The reference is checked while the screen is open, since it is cleared on closing.
            // Comparing with all three keeps one callback for every case.
            global = frmParametros() == f || frmParamKavo() == f || frmPainelImportar() == f;
            f->close();
        });
        a->trigger();
        EXPECT_EQ(aberta, c.tela) << c.acao;
        EXPECT_EQ(titulo, QString::fromUtf8(c.titulo)) << c.acao;
        EXPECT_TRUE(global) << c.acao;
    }
    // The entry for the general parameters is hidden, which is why that mode is not among the
    // cases above.
    EXPECT_FALSE(janela.action("ParmetrosGerais1")->isVisible());
    EXPECT_EQ(frmParametros(), nullptr);
    EXPECT_EQ(frmParamKavo(), nullptr);
    EXPECT_EQ(frmPainelImportar(), nullptr);
    integracaoPrincipal() = {};
}
