#pragma once
// The screens on the demo database through a Firebird server of the test's
// own, which a test kills and starts again under an open screen, or reaches
// through a relay that can cut one link.
#include "data/CaixaDaReconexao.h"
#include "data/DataFixture.h"
#include "support/utf8.h"

#include "data/AppException.h"
#include "data/BaseDados.h"
#include "data/Dados_Log.h"
#include "db/LoopbackServer.h"
#include "support/queda_no_commit.h"
#include "support/tcp_relay.h"
#include "toolkit/Dialogos.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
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
        if (pelaPonte_) {
            ponte = std::make_unique<quorvane::test::TcpRelay>(servidor_.port());
            writeServerIni(2025, quorvane::test::RelayedServer{servidor_.host(), servidor_.user(), servidor_.password(),
                                                              ponte->port()});
        } else {
            writeServerIni(2025, servidor_);
        }
        ASSERT_TRUE(quorvane::test::waitUntilAttachWorks(direto())) << "the test's server never signed anyone in";
        queda = std::make_unique<quorvane::test::QuedaNoCommit>(servidor_, ponte.get(), direto());
        AtivaTratamentoExcecoes();
        d = std::make_unique<Tdm>();
        ASSERT_TRUE(d->Conexao.connected());
        d->cadcli()->refreshConnection(1);
        auditoria = std::make_unique<TdmLog>(); // as the program makes it, after the data module
        vEmpresa = "1";
        vExercicio = "2025";
        vUsuarioNome = "Maria das Dores";
        vUsuarioLogin = "maria";
    }
    void TearDown() override
    {
        tela.reset();
        queda.reset();
        ponte.reset();
        QCoreApplication::sendPostedEvents();
        auditoria.reset();
        d.reset();
        limpaValoresSessao();
        servidor_.kill(); // a throwaway server; a link the relay cut may hold a stop back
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
        if (caixa == Caixa::DaTela) {
            // The screen's box has the engine's words; the reconnection's
            // gives the table's for the lost link.
            EXPECT_EQ(messages[0].texto, caixaDaReconexao(erro));
        } else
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

    qlonglong entradasDoLog() { return d->Conexao.select("SELECT COUNT(*) FROM LOG_DB").rows.at(0).at(0).toInt64(); }

    // The year's database straight through the server, not as the program
    // reaches it.
    fbx::ConnectParams direto() const
    {
        fbx::ConnectParams p;
        p.database = servidor_.databaseUrl(dataFolder().toStdString() + "ARQ2025/ORVO2025.FDB");
        p.user = servidor_.user();
        p.password = servidor_.password();
        return p;
    }
    // The first column of the first row, read in a transaction of its own.
    static qlonglong umValor(fbx::Attachment& a, const std::string& sql)
    {
        fbx::Transaction tx = a.startTransaction(fbx::TxOptions::readOnlyCommitted());
        fbx::Statement st(tx, sql);
        st.execute(tx);
        const qlonglong n = st.fetch() ? st.get(size_t(0)).toInt64() : 0;
        st.close();
        tx.commit();
        return n;
    }
    QStringList textosDasCaixas()
    {
        QStringList t;
        for (const auto& ch : caixas->chamadas())
            t << ch.texto;
        return t;
    }

    DialogosDeTeste caixas;
    std::unique_ptr<Tdm> d;
    std::unique_ptr<TdmLog> auditoria;
    std::unique_ptr<QWidget> tela;
    fbxtest::LoopbackServer servidor_;
    // The program reaches the server through a relay that can cut its link.
    bool pelaPonte_ = false;
    std::unique_ptr<quorvane::test::TcpRelay> ponte;
    // A commit whose link goes while it is made (the relay's cut needs pelaPonte_).
    std::unique_ptr<quorvane::test::QuedaNoCommit> queda;

private:
    QTemporaryDir pastaServidor_;
};

