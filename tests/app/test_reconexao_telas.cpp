// A lost server connection under the screens that show their errors in
// boxes of their own: the demo database through a Firebird server of the
// test's own, the server killed and started again under an open screen, and
// the screen's next action working after the handler's reconnection.
#include "ReconexaoTelasFixture.h"

#include "app/cadastros/Glossario.h"
#include "app/cadastros/PerguntasFrequentes.h"
#include "app/documentos/AtosPublicacoes.h"
#include "app/documentos/Contratos.h"
#include "data/AppException.h"
#include "data/BaseDados.h"
#include "data/Dados_Log.h"
#include "db/LoopbackServer.h"
#include "support/tcp_relay.h"
#include "toolkit/Dialogos.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <chrono>
#include <memory>
#include <thread>

using namespace orvo;

TEST_F(ReconexaoTelas, ContractsListarAfterTheServerCameBack)
{
    auto& t = abre<TFrmContratos>();
    const int contratos = t.cdsLista.recordCount();
    ASSERT_GT(contratos, 0);
    servidorReinicia();
    falhaUmaVezEDepoisFunciona([&] { t.btnListar->click(); },
                               [&] { return t.cdsLista.active() && t.cdsLista.recordCount() == contratos; },
                               Caixa::DoManipulador);
}

// The listing has no box of its own: a server error is the handler's, in
// the words of its table, and the closed list leaves no contract described.
TEST_F(ReconexaoTelas, AContractsListingRefusedByTheServerIsTheHandlersInPortuguese)
{
    auto& t = abre<TFrmContratos>();
    ASSERT_NE(t.lblFornecedor->text(), u8("Fornecedor: "));
    t.edExercicio->setText("99999999999");
    t.btnListar->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(caixas->chamadas().empty()) << caixas->chamadas()[0].texto.toStdString();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].texto, u8("Expressão numérica inválida ou string truncada. Contate Suporte"));
    EXPECT_FALSE(t.cdsLista.active());
    EXPECT_EQ(t.lblFornecedor->text(), u8("Fornecedor: "));
}

TEST_F(ReconexaoTelas, ARegistersAlterarAfterTheServerCameBack)
{
    d->Conexao.execSql("UPDATE TRANSP_GLOSSARIO SET TERMOFIXO = 'N'"); // the operator's terms may change
    auto& t = abre<TfrmGlossario>();
    ASSERT_GT(t.cadastro().cdsLista.recordCount(), 0);
    servidorReinicia();
    falhaUmaVezEDepoisFunciona([&] { t.BtnAlterar->click(); }, [&] {
        return t.cadastro().RzPageControl1->currentWidget() == t.cadastro().tsDetalhe
               && t.cadastro().detalhe()->active();
    });
}

TEST_F(ReconexaoTelas, TheActsAlterarAfterTheServerCameBack)
{
    auto& t = abre<TFrmAtosPublicacoes>();
    ASSERT_GT(t.cdsLista.recordCount(), 0);
    servidorReinicia();
    falhaUmaVezEDepoisFunciona([&] { t.BtnAlterar->click(); },
                               [&] { return t.RzPageControl1->currentWidget() == t.tsDetalhe && d->cdsAtos.active(); });
}

// Listar while the server is down: the handler's boxes, its reconnection
// failing with them; the server back, the very next Listar works.
TEST_F(ReconexaoTelas, ContractsListarWhileTheServerIsDownThenOnceItIsBack)
{
    auto& t = abre<TFrmContratos>();
    const int contratos = t.cdsLista.recordCount();
    ASSERT_GT(contratos, 0);
    servidor_.kill();
    t.btnListar->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(caixas->chamadas().empty()) << textosDasCaixas().join("\n--\n").toStdString();
    ASSERT_GE(messages.size(), 2u) << textosDosAvisos().join("\n--\n").toStdString();
    EXPECT_TRUE(messages[0].texto.startsWith(u8("FALHA DE CONEXÃO. TENTE NOVAMENTE!!")))
        << messages[0].texto.toStdString();
    EXPECT_EQ(messages[1].texto, u8("Base de Dados do sistema não encontrada !!! TENTE NOVAMENTE!!!"));
    EXPECT_FALSE(d->Conexao.connected());

    servidor_.restart();
    caixas->limpar();
    messages.clear();
    t.btnListar->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(caixas->chamadas().empty()) << textosDasCaixas().join("\n--\n").toStdString();
    EXPECT_TRUE(messages.empty()) << textosDosAvisos().join("\n--\n").toStdString();
    EXPECT_TRUE(t.cdsLista.active());
    EXPECT_EQ(t.cdsLista.recordCount(), contratos);
}

// The audit store connected before the server went away: once the screen's
// first action has met the dead link (its boxes, the reconnection), a save
// is written and audited, on a register and on the acts screen.
TEST_F(ReconexaoTelas, ASaveAfterTheServerCameBackIsWrittenAndAudited)
{
    d->Conexao.execSql("UPDATE TRANSP_GLOSSARIO SET TERMOFIXO = 'N'");
    auto& g = abre<TfrmGlossario>();
    ASSERT_GT(g.cadastro().cdsLista.recordCount(), 0);
    auto salvaGlossario = [&](const QString& termo) {
        g.BtnAlterar->click();
        QWidget* editor = g.cadastro().editor("TERMO");
        auto* linha = qobject_cast<QLineEdit*>(editor);
        ASSERT_TRUE(linha);
        linha->setFocus();
        linha->selectAll();
        QTest::keyClicks(linha, termo);
        g.BtnOk->click();
        QCoreApplication::processEvents();
    };
    const qlonglong antes = entradasDoLog();
    salvaGlossario("Antes da queda");
    ASSERT_EQ(entradasDoLog(), antes + 1) << "the audit store is connected";
    ASSERT_TRUE(auditoria->BDLog.connected());

    servidorReinicia();
    g.BtnAlterar->click(); // meets the dead link
    QCoreApplication::processEvents();
    ASSERT_FALSE(messages.empty());
    EXPECT_TRUE(messages.back().texto.startsWith(u8("FALHA DE CONEXÃO. TENTE NOVAMENTE!!")));
    g.BtnCancel->click();
    caixas->limpar();
    messages.clear();

    const qlonglong depoisDaQueda = entradasDoLog();
    salvaGlossario("Depois da queda");
    EXPECT_TRUE(messages.empty()) << textosDosAvisos().join("\n--\n").toStdString();
    EXPECT_EQ(textosDasCaixas(), QStringList{"Registro Salvo com Sucesso!"});
    EXPECT_EQ(entradasDoLog(), depoisDaQueda + 1);
    EXPECT_EQ(textoDe(d->Conexao
                          .select("SELECT FIRST 1 LOG FROM LOG_DB WHERE TABELA = 'TRANSP_GLOSSARIO' ORDER BY ID DESC")
                          .rows.at(0)
                          .at(0))
                  .contains("Depois da queda"),
              true);
    EXPECT_EQ(d->Conexao.select("SELECT COUNT(*) FROM TRANSP_GLOSSARIO WHERE TERMO = 'Depois da queda'").rows.at(0).at(0).toInt64(),
              1);

    // The acts screen, after one more loss.
    tela.reset();
    auto& a = abre<TFrmAtosPublicacoes>();
    ASSERT_GT(a.cdsLista.recordCount(), 0);
    servidorReinicia();
    a.BtnAlterar->click();
    QCoreApplication::processEvents();
    ASSERT_FALSE(messages.empty());
    caixas->limpar();
    messages.clear();
    const qlonglong antesDoAto = entradasDoLog();
    a.BtnAlterar->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(a.RzPageControl1->currentWidget(), a.tsDetalhe);
    a.edDescricao->setFocus();
    QTest::keyClicks(a.edDescricao, " Revisada.");
    a.BtnOk->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(messages.empty()) << textosDosAvisos().join("\n--\n").toStdString();
    EXPECT_EQ(entradasDoLog(), antesDoAto + 1) << textosDasCaixas().join("\n--\n").toStdString();
    EXPECT_EQ(d->Conexao.select("SELECT COUNT(*) FROM TRANSP_ATOS_PUBLICACOES WHERE DESCRICAO LIKE '% Revisada.'")
                  .rows.at(0)
                  .at(0)
                  .toInt64(),
              1);
}

namespace {

QString respostaEditada(TfrmPerguntasFrequentes& t)
{
    auto* memo = qobject_cast<QPlainTextEdit*>(t.cadastro().editor("RESPOSTA"));
    return memo ? memo->toPlainText() : QString();
}

} // namespace

// A Confirmar that met the lost link: the screen's box, the handler's
// reconnection, and Confirmar still offered; the change stays to be saved
// (pendentes) unless the commit turned out to have happened.
#define ESPERA_FALHA(t, pendentes)                                                                                \
    do {                                                                                                         \
        ASSERT_EQ(caixas->chamadas().size(), 1u) << textosDasCaixas().join("\n--\n").toStdString();              \
        EXPECT_EQ(caixas->chamadas()[0].titulo, "Erro");                                                         \
        ASSERT_EQ(messages.size(), 1u) << textosDosAvisos().join("\n--\n").toStdString();                        \
        EXPECT_TRUE(messages[0].texto.startsWith(u8("FALHA DE CONEXÃO. TENTE NOVAMENTE!!")));                    \
        EXPECT_TRUE(d->Conexao.connected());                                                                     \
        EXPECT_EQ((t).cadastro().RzPageControl1->currentWidget(), (t).cadastro().tsDetalhe);                     \
        EXPECT_TRUE((t).BtnOk->isEnabled());                                                                     \
        EXPECT_EQ((t).cadastro().detalhe()->changeCount(), pendentes);                                           \
    } while (false)

// The operator's next Confirmar, which saves.
#define SALVA_DE_NOVO(t)                                                                                          \
    do {                                                                                                         \
        caixas->limpar();                                                                                        \
        messages.clear();                                                                                        \
        (t).BtnOk->click();                                                                                      \
        QCoreApplication::processEvents();                                                                       \
        EXPECT_EQ(textosDasCaixas(), QStringList{"Registro Salvo com Sucesso!"});                                \
        EXPECT_TRUE(messages.empty()) << textosDosAvisos().join("\n--\n").toStdString();                         \
        EXPECT_EQ((t).cadastro().RzPageControl1->currentWidget(), (t).cadastro().tsLista);                       \
    } while (false)

// The link lost while the database was still committing a change (a commit
// that waits, as on a busy server; the server killed meanwhile): the box,
// the reconnection, and the change still on the screen to be saved, which
// the next Confirmar stores.
TEST_F(ReconexaoTelas, AConfirmarWhoseCommitTheServerNeverFinishedStaysToBeSaved)
{
    d->Conexao.execSql("CREATE TABLE TRAVA_DO_COMMIT (N INTEGER)");
    d->Conexao.execSql("INSERT INTO TRAVA_DO_COMMIT VALUES (0)");
    d->Conexao.execSql("CREATE TRIGGER MARCA_PERGUNTA FOR TRANSP_PERGUNTAS_FREQUENTES ACTIVE AFTER UPDATE AS "
                       "DECLARE VARIABLE I INTEGER; BEGIN I = RDB$SET_CONTEXT('USER_TRANSACTION', 'PERGUNTA', 'S'); END");
    d->Conexao.execSql("CREATE TABLE COMMIT_ESPERANDO (N INTEGER)");
    // The commit says it has begun (in a transaction of its own, seen at
    // once), then waits for a row another session holds.
    d->Conexao.execSql("CREATE TRIGGER ESPERA_NO_COMMIT ACTIVE ON TRANSACTION COMMIT AS BEGIN "
                       "IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'PERGUNTA') = 'S') THEN BEGIN "
                       "IN AUTONOMOUS TRANSACTION DO INSERT INTO COMMIT_ESPERANDO VALUES (1); "
                       "UPDATE TRAVA_DO_COMMIT SET N = N + 1; END END");
    auto& t = abre<TfrmPerguntasFrequentes>();
    ASSERT_GT(t.cadastro().cdsLista.recordCount(), 0);
    const QString id = t.cadastro().cdsLista.fieldByName("ID_PERGUNTAS_FREQ").asString();
    const std::string resposta = "SELECT COUNT(*) FROM TRANSP_PERGUNTAS_FREQUENTES WHERE ID_PERGUNTAS_FREQ = "
        + id.toStdString() + " AND RESPOSTA LIKE '%Revisada.'";
    t.BtnAlterar->click();
    auto* memo = qobject_cast<QPlainTextEdit*>(t.cadastro().editor("RESPOSTA"));
    ASSERT_TRUE(memo);
    memo->setFocus();
    memo->moveCursor(QTextCursor::End);
    QTest::keyClicks(memo, " Revisada.");
    const QString editada = respostaEditada(t);

    // Another session holds the row the commit waits for; once the commit
    // waits, the server is killed and started again.
    fbx::Attachment trava = fbx::Attachment::attach(direto());
    fbx::Transaction travada = trava.startTransaction();
    travada.execute("UPDATE TRAVA_DO_COMMIT SET N = N + 1");
    bool esperou = false;
    std::thread queda([&] {
        fbx::Attachment olho = fbx::Attachment::attach(direto());
        const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!esperou && std::chrono::steady_clock::now() < limite) {
            esperou = umValor(olho, "SELECT COUNT(*) FROM COMMIT_ESPERANDO") > 0;
            if (!esperou)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        servidor_.kill();
        servidor_.restart();
    });
    t.BtnOk->click();
    queda.join();
    ASSERT_TRUE(esperou) << "the commit never waited";
    QCoreApplication::processEvents();
    ESPERA_FALHA(t, 1);
    EXPECT_EQ(respostaEditada(t), editada);
    fbx::Attachment olho = fbx::Attachment::attach(direto());
    EXPECT_EQ(umValor(olho, resposta), 0);

    SALVA_DE_NOVO(t);
    EXPECT_EQ(umValor(olho, resposta), 1);
    olho.detach();
}

class ReconexaoTelasPelaPonte : public ReconexaoTelas {
protected:
    ReconexaoTelasPelaPonte() { pelaPonte_ = true; }
};

// The link lost with the answer to a commit the database had done: the
// screen cannot know, so the new question stays to be saved; the next
// Confirmar finds it stored and stores nothing more: one row, one audit
// entry.
TEST_F(ReconexaoTelasPelaPonte, AConfirmarWhoseCommitAnswerWasLostStoresTheRowOnce)
{
    auto& t = abre<TfrmPerguntasFrequentes>();
    fbx::Attachment olho = fbx::Attachment::attach(direto());
    const std::string linhas = "SELECT COUNT(*) FROM TRANSP_PERGUNTAS_FREQUENTES WHERE PERGUNTA = 'Nova pergunta'";
    const std::string entradas = "SELECT COUNT(*) FROM LOG_DB WHERE TABELA = 'TRANSP_PERGUNTAS_FREQUENTES'";
    const qlonglong entradasAntes = umValor(olho, entradas);
    t.BtnIncluir->click();
    auto* pergunta = qobject_cast<QLineEdit*>(t.cadastro().editor("PERGUNTA"));
    ASSERT_TRUE(pergunta);
    pergunta->setFocus();
    QTest::keyClicks(pergunta, "Nova pergunta");

    ponte->cutAnswerWhen([&] { return umValor(olho, linhas) > 0; });
    t.BtnOk->click();
    QCoreApplication::processEvents();
    ASSERT_TRUE(ponte->cut());
    ESPERA_FALHA(t, 0);
    EXPECT_EQ(umValor(olho, linhas), 1);
    EXPECT_EQ(umValor(olho, entradas), entradasAntes + 1);

    SALVA_DE_NOVO(t);
    EXPECT_EQ(umValor(olho, linhas), 1);
    EXPECT_EQ(umValor(olho, entradas), entradasAntes + 1);
    EXPECT_TRUE(t.cadastro().cdsLista.locate("PERGUNTA", "Nova pergunta"));
    olho.detach();
}
