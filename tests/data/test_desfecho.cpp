// A commit whose link went while it was made, under the provider: the rows
// wait, not shown as saved, until the outcome is found from the transaction
// itself; then what was committed is saved and what was not is written by
// the next apply, once. Cases on a table with a key and on one without
// (located by all its values), among them the ones that values cannot tell
// apart: a row equal to another, NULLs, trailing blanks, another row that
// holds the new value.
#include "DataFixture.h"

#include "data/DataSet.h"
#include "data/DesfechoDoCommit.h"
#include "db/LoopbackServer.h"
#include "support/loopback_firebird.h"
#include "support/queda_no_commit.h"
#include "support/tcp_relay.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>

using namespace orvo;
using quorvane::test::QuedaNoCommit;

namespace {

enum class Tabela { ComChave, SemChave };

struct Caso {
    const char* nome;
    Tabela tabela;
    // The operator's change, on the dataset opened over the table's rows.
    std::function<void(ClientDataSet&)> muda;
    // What the database holds once the change is saved, and only once.
    std::vector<std::pair<const char*, int64_t>> esperado;
};

void insere(ClientDataSet& cds, std::initializer_list<std::pair<const char*, QVariant>> valores)
{
    cds.append();
    for (const auto& [campo, valor] : valores)
        cds.fieldByName(campo).setValue(valor);
    cds.post();
}

void altera(ClientDataSet& cds, const char* campo, const QVariant& quem, const char* alvo, const QVariant& valor)
{
    ASSERT_TRUE(cds.locate(campo, quem));
    cds.edit();
    cds.fieldByName(alvo).setValue(valor);
    cds.post();
}

const char* kEquipe = "SELECT COUNT(*) FROM TRANSP_EQUIPE_GOVERNO";
const char* kMembros = "SELECT COUNT(*) FROM TCEMT_CONSMEMBRO";

std::vector<Caso> casos()
{
    using T = Tabela;
    return {
        {"InsereIgualAOutra", T::ComChave,
         [](ClientDataSet& c) { insere(c, {{"ID_EQUIPE", 3}, {"NOME", "Ana"}, {"EMPRESA", 1}, {"DB", 1}}); },
         {{kEquipe, 3}, {"SELECT COUNT(*) FROM TRANSP_EQUIPE_GOVERNO WHERE NOME = 'Ana'", 2}}},
        {"InsereComNulos", T::ComChave, [](ClientDataSet& c) { insere(c, {{"ID_EQUIPE", 3}, {"DB", 1}}); },
         {{kEquipe, 3}, {"SELECT COUNT(*) FROM TRANSP_EQUIPE_GOVERNO WHERE ID_EQUIPE = 3 AND NOME IS NULL", 1}}},
        {"AlteraParaONomeDeOutra", T::ComChave, [](ClientDataSet& c) { altera(c, "ID_EQUIPE", 2, "NOME", "Ana"); },
         {{kEquipe, 2}, {"SELECT COUNT(*) FROM TRANSP_EQUIPE_GOVERNO WHERE NOME = 'Ana'", 2}}},
        {"AlteraBrancosNoFim", T::ComChave, [](ClientDataSet& c) { altera(c, "ID_EQUIPE", 1, "NOME", "Ana   "); },
         {{"SELECT COUNT(*) FROM TRANSP_EQUIPE_GOVERNO WHERE ID_EQUIPE = 1 AND NOME = 'Ana   ' AND CHAR_LENGTH(NOME) = 6",
           1}}},
        {"Exclui", T::ComChave,
         [](ClientDataSet& c) {
             ASSERT_TRUE(c.locate("ID_EQUIPE", 2));
             c.deleteRecord();
         },
         {{kEquipe, 1}, {"SELECT COUNT(*) FROM TRANSP_EQUIPE_GOVERNO WHERE ID_EQUIPE = 2", 0}}},
        {"InsereIgualAOutra", T::SemChave,
         [](ClientDataSet& c) {
             insere(c, {{"EMPRESA", 1}, {"COD_CONSELHO", 1}, {"NUMDOCUMENTO", "1/2025"}, {"CPF", "1"}, {"NOME", "Ana"}, {"DB", 1}});
         },
         {{kMembros, 3}, {"SELECT COUNT(*) FROM TCEMT_CONSMEMBRO WHERE NOME = 'Ana'", 2}}},
        {"InsereComNulos", T::SemChave,
         [](ClientDataSet& c) {
             insere(c, {{"EMPRESA", 1}, {"COD_CONSELHO", 1}, {"NUMDOCUMENTO", "3/2025"}, {"CPF", "3"}, {"DB", 1}});
         },
         {{kMembros, 3}, {"SELECT COUNT(*) FROM TCEMT_CONSMEMBRO WHERE CPF = '3' AND NOME IS NULL", 1}}},
        {"AlteraParaONomeDeOutra", T::SemChave, [](ClientDataSet& c) { altera(c, "CPF", "2", "NOME", "Ana"); },
         {{kMembros, 2}, {"SELECT COUNT(*) FROM TCEMT_CONSMEMBRO WHERE NOME = 'Ana'", 2}}},
        {"AlteraBrancosNoFim", T::SemChave, [](ClientDataSet& c) { altera(c, "CPF", "1", "NOME", "Ana   "); },
         {{"SELECT COUNT(*) FROM TCEMT_CONSMEMBRO WHERE CPF = '1' AND CHAR_LENGTH(NOME) = 6", 1}}},
        {"Exclui", T::SemChave,
         [](ClientDataSet& c) {
             ASSERT_TRUE(c.locate("CPF", "2"));
             c.deleteRecord();
         },
         {{kMembros, 1}, {"SELECT COUNT(*) FROM TCEMT_CONSMEMBRO WHERE CPF = '2'", 0}}},
    };
}

// How the apply's commit is made: in the caller's transaction, or in the
// provider's own.
enum class Transacao { DoChamador, DoProvedor };

struct Parametro {
    Caso caso;
    QuedaNoCommit::Modo modo;
    Transacao transacao;
};

std::vector<Parametro> parametros()
{
    std::vector<Parametro> p;
    for (const Caso& c : casos())
        for (auto m : {QuedaNoCommit::Modo::RespostaPerdida, QuedaNoCommit::Modo::NuncaFeito})
            p.push_back({c, m, Transacao::DoChamador});
    // The provider's own commit: a new row, on both kinds of table.
    for (const Caso& c : casos())
        if (std::string(c.nome) == "InsereIgualAOutra")
            for (auto m : {QuedaNoCommit::Modo::RespostaPerdida, QuedaNoCommit::Modo::NuncaFeito})
                p.push_back({c, m, Transacao::DoProvedor});
    return p;
}

void PrintTo(const Parametro& p, std::ostream* os)
{
    *os << p.caso.nome << (p.caso.tabela == Tabela::ComChave ? "/ComChave/" : "/SemChave/")
        << QuedaNoCommit::nome(p.modo) << (p.transacao == Transacao::DoProvedor ? "/Provedor" : "");
}

} // namespace

class CommitInterrompido : public DataFixture, public ::testing::WithParamInterface<Parametro> {
protected:
    void SetUp() override
    {
        DataFixture::SetUp();
        ASSERT_TRUE(pasta_.isValid());
        ASSERT_NO_THROW(servidor_.start(pasta_.path().toStdString()));
        createDatabase(2025);
        banco_ = dataFolder().toStdString() + "ARQ2025/ORVO2025.FDB";
        direto_.database = servidor_.databaseUrl(banco_);
        direto_.user = servidor_.user();
        direto_.password = servidor_.password();
        ASSERT_TRUE(quorvane::test::waitUntilAttachWorks(direto_));
        ponte_ = std::make_unique<quorvane::test::TcpRelay>(servidor_.port());
        queda_ = std::make_unique<QuedaNoCommit>(servidor_, ponte_.get(), direto_);
        queda_->prepara();
        queda_->marca("TRANSP_EQUIPE_GOVERNO");
        queda_->marca("TCEMT_CONSMEMBRO");
        c_.setParam("Database", QString::fromStdString("127.0.0.1/" + std::to_string(ponte_->port()) + ":" + banco_));
        c_.setParam("User_Name", QString::fromStdString(servidor_.user()));
        c_.setParam("Password", QString::fromStdString(servidor_.password()));
        c_.execSql("INSERT INTO TRANSP_EQUIPE_GOVERNO (ID_EQUIPE, NOME, EMPRESA, DB) VALUES (1, 'Ana', 1, 1)");
        c_.execSql("INSERT INTO TRANSP_EQUIPE_GOVERNO (ID_EQUIPE, NOME, EMPRESA, DB) VALUES (2, 'Bruno', 1, 1)");
        c_.execSql("INSERT INTO TCEMT_CONSMEMBRO (EMPRESA, COD_CONSELHO, NUMDOCUMENTO, CPF, NOME, DB) "
                   "VALUES (1, 1, '1/2025', '1', 'Ana', 1)");
        c_.execSql("INSERT INTO TCEMT_CONSMEMBRO (EMPRESA, COD_CONSELHO, NUMDOCUMENTO, CPF, NOME, DB) "
                   "VALUES (1, 1, '2/2025', '2', 'Bruno', 1)");
    }
    void TearDown() override
    {
        cds_.close();
        c_.disconnect();
        ponte_.reset();
        servidor_.kill(); // nothing of it is needed, and a link the relay cut may hold a stop back

        DataFixture::TearDown();
    }

    // The dataset over the case's table, as the screens' chains have it.
    void abre(Tabela t)
    {
        q_.connection = &c_;
        p_.dataSet = &q_;
        cds_.provider = &p_;
        if (t == Tabela::ComChave) {
            q_.setSQL("SELECT * FROM TRANSP_EQUIPE_GOVERNO ORDER BY ID_EQUIPE");
            p_.keyFields = "ID_EQUIPE";
        } else {
            q_.setSQL("SELECT * FROM TCEMT_CONSMEMBRO ORDER BY CPF");
            p_.updateMode = Provider::UpdateMode::WhereAll;
        }
        cds_.open();
        p_.afterUpdateRecord = [this](DeltaRow&) { ++escritas_; };
    }

    // An apply and its commit, as the parameter has it made.
    void salva(Transacao t)
    {
        if (t == Transacao::DoProvedor) {
            ASSERT_EQ(cds_.applyUpdates(-1), 0);
            return;
        }
        c_.connect();
        c_.startTransaction();
        ASSERT_EQ(cds_.applyUpdates(-1), 0);
        c_.commit();
    }

    int64_t conta(const char* sql)
    {
        fbx::Attachment a = fbx::Attachment::attach(direto_);
        fbx::Transaction tx = a.startTransaction(fbx::TxOptions::readOnlyCommitted());
        fbx::Statement st(tx, sql);
        st.execute(tx);
        st.fetch();
        const int64_t n = st.get(size_t(0)).toInt64();
        st.close();
        tx.commit();
        return n;
    }

    fbxtest::LoopbackServer servidor_;
    std::unique_ptr<quorvane::test::TcpRelay> ponte_;
    std::unique_ptr<QuedaNoCommit> queda_;
    std::string banco_;
    fbx::ConnectParams direto_;
    Connection c_;
    Query q_;
    Provider p_;
    ClientDataSet cds_;
    int escritas_ = 0;

private:
    QTemporaryDir pasta_;
};

TEST_P(CommitInterrompido, TheNextApplyFindsTheOutcomeAndSavesTheChangeOnce)
{
    const Parametro& par = GetParam();
    abre(par.caso.tabela);
    par.caso.muda(cds_);
    ASSERT_EQ(cds_.changeCount(), 1);

    bool falhou = false;
    ASSERT_TRUE(queda_->durante(par.modo, [&] {
        try {
            salva(par.transacao);
        } catch (const fbx::Error& e) {
            EXPECT_TRUE(e.isConnectionLost()) << e.what();
            falhou = true;
        }
    }));
    ASSERT_TRUE(falhou) << "the commit's answer arrived";
    EXPECT_EQ(cds_.changeCount(), 1) << "not known to be saved";
    EXPECT_TRUE(c_.temDesfechoPendente());

    escritas_ = 0;
    salva(par.transacao); // reopens the connection, which finds the outcome first
    EXPECT_FALSE(c_.temDesfechoPendente());
    EXPECT_EQ(cds_.changeCount(), 0);
    EXPECT_EQ(escritas_, par.modo == QuedaNoCommit::Modo::RespostaPerdida ? 0 : 1)
        << "written again only when it was not committed";
    for (const auto& [sql, n] : par.caso.esperado)
        EXPECT_EQ(conta(sql), n) << sql;
}

INSTANTIATE_TEST_SUITE_P(Casos, CommitInterrompido, ::testing::ValuesIn(parametros()),
                         [](const ::testing::TestParamInfo<Parametro>& i) {
                             return std::string(i.param.caso.nome)
                                 + (i.param.caso.tabela == Tabela::ComChave ? "ComChave" : "SemChave")
                                 + QuedaNoCommit::nome(i.param.modo)
                                 + (i.param.transacao == Transacao::DoProvedor ? "Provedor" : "");
                         });

// A transaction still running on the server when its outcome is looked for
// (its link cut while its commit waited, say): the look ends its attachment,
// so that the answer it gives cannot turn false afterwards.
TEST_F(CommitInterrompido, ATransactionStillRunningIsEndedBeforeItsOutcomeIsTold)
{
    const int espera = definirEsperaDoDesfecho(100);
    fbx::Attachment dono = fbx::Attachment::attach(direto_);
    fbx::Transaction tx = dono.startTransaction();
    EscritaTestemunha t;
    t.tipo = EscritaTestemunha::Tipo::Alteracao;
    t.tabela = "TRANSP_EQUIPE_GOVERNO";
    {
        fbx::Statement st(tx, "SELECT RDB$DB_KEY, RDB$RECORD_VERSION FROM TRANSP_EQUIPE_GOVERNO WHERE ID_EQUIPE = 1");
        st.execute(tx);
        ASSERT_TRUE(st.fetch());
        t.dbKey = st.get(size_t(0)).as<fbx::Bytes>();
        t.versaoAntes = st.get(size_t(1)).toInt64();
        st.close();
    }
    tx.execute("UPDATE TRANSP_EQUIPE_GOVERNO SET NOME = 'Ana Maria' WHERE ID_EQUIPE = 1");

    fbx::Attachment olho = fbx::Attachment::attach(direto_);
    EXPECT_EQ(apuraDesfecho(olho, tx.id(), {t}), Desfecho::Desfeita);
    EXPECT_THROW(tx.commit(), fbx::Error) << "its attachment was ended";
    EXPECT_EQ(conta("SELECT COUNT(*) FROM TRANSP_EQUIPE_GOVERNO WHERE NOME = 'Ana Maria'"), 0);
    definirEsperaDoDesfecho(espera);
}
