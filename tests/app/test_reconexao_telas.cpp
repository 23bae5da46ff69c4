// A lost server connection under the screens that show their errors in
// boxes of their own: the demo database through a Firebird server of the
// test's own, the server killed and started again under an open screen, and
// the screen's next action working after the handler's reconnection.
#include "data/DataFixture.h"
#include "support/utf8.h"

#include "app/cadastros/Glossario.h"
#include "app/documentos/AtosPublicacoes.h"
#include "app/documentos/Contratos.h"
#include "data/AppException.h"
#include "data/BaseDados.h"
#include "db/LoopbackServer.h"
#include "toolkit/Dialogos.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <memory>

using namespace orvo;

class ReconexaoTelas : public DataFixture {
protected:
    void SetUp() override
    {
        DataFixture::SetUp();
        ASSERT_TRUE(pastaServidor_.isValid());
        createDemoDatabase(2025); // built in-process and left detached for the server
        ASSERT_NO_THROW(servidor_.start(pastaServidor_.path().toStdString()));
        writeServerIni(2025, servidor_);
        AtivaTratamentoExcecoes();
        d = std::make_unique<Tdm>();
        ASSERT_TRUE(d->Conexao.connected());
        d->cadcli()->refreshConnection(1);
        vEmpresa = "1";
        vExercicio = "2025";
        vUsuarioNome = "Maria das Dores";
        vUsuarioLogin = "maria";
    }
    void TearDown() override
    {
        tela.reset();
        QCoreApplication::sendPostedEvents();
        d.reset();
        limpaValoresSessao();
        servidor_.stop();
        DataFixture::TearDown();
    }

    template <class Tela> Tela& abre()
    {
        auto* t = new Tela();
        tela.reset(t);
        t->show();
        QApplication::setActiveWindow(t);
        EXPECT_TRUE(QTest::qWaitForWindowActive(t));
        caixas->limpar();
        messages.clear();
        return *t;
    }

    // The old link dies under the open screen; the server answers again.
    void servidorReinicia()
    {
        servidor_.kill();
        servidor_.restart();
    }

    // An action that meets the dead link shows the screen's own box, where
    // it has one; the handler's reconnection follows it (with the handler's
    // box alone otherwise), so the same action then works.
    enum class Caixa { DaTela, DoManipulador };
    void falhaUmaVezEDepoisFunciona(const std::function<void()>& acao, const std::function<bool()>& funcionou,
                                    Caixa caixa = Caixa::DaTela)
    {
        acao();
        QString erro;
        if (caixa == Caixa::DaTela) {
            ASSERT_EQ(caixas->chamadas().size(), 1u);
            erro = caixas->chamadas()[0].texto;
            EXPECT_EQ(caixas->chamadas()[0].titulo, "Erro");
            EXPECT_FALSE(erro.isEmpty());
            EXPECT_TRUE(messages.empty());
        } else {
            EXPECT_TRUE(caixas->chamadas().empty()) << caixas->chamadas()[0].texto.toStdString();
        }
        QCoreApplication::processEvents();
        ASSERT_EQ(messages.size(), 1u);
        if (caixa == Caixa::DaTela)
            EXPECT_EQ(messages[0].texto, u8("FALHA DE CONEXÃO. TENTE NOVAMENTE!!") + erro);
        else
            EXPECT_TRUE(messages[0].texto.startsWith(u8("FALHA DE CONEXÃO. TENTE NOVAMENTE!!")))
                << messages[0].texto.toStdString();
        EXPECT_EQ(messages[0].titulo, u8("Atenção"));
        EXPECT_TRUE(d->Conexao.connected());
        EXPECT_FALSE(d->Conexao.perdida());

        caixas->limpar();
        messages.clear();
        acao();
        QCoreApplication::processEvents();
        EXPECT_TRUE(caixas->chamadas().empty()) << caixas->chamadas()[0].texto.toStdString();
        EXPECT_TRUE(messages.empty());
        EXPECT_TRUE(funcionou());
    }

    DialogosDeTeste caixas;
    std::unique_ptr<Tdm> d;
    std::unique_ptr<QWidget> tela;

private:
    fbxtest::LoopbackServer servidor_;
    QTemporaryDir pastaServidor_;
};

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
