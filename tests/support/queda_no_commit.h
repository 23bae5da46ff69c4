#pragma once
// A commit whose link goes while it is made, the two ways a link can go:
// its answer lost (the server committed, the program never hears it) or the
// server killed while the commit waits (it never happens). The tables named
// mark every transaction that writes them; such a transaction, when it
// commits, first says so (a row in an autonomous transaction), then takes a
// row another session may hold, and commits a row of its own with the rest.
#include "db/LoopbackServer.h"
#include "db/fbx.h"
#include "support/tcp_relay.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace quorvane::test {

class QuedaNoCommit {
public:
    enum class Modo {
        RespostaPerdida, // committed, the answer cut by the relay
        NuncaFeito,      // the server killed (and started again) while the commit waits
        // The relay cuts the link while the commit waits: the server goes on
        // running the transaction until its attachment is ended.
        LigacaoCortada,
    };
    static const char* nome(Modo m)
    {
        return m == Modo::RespostaPerdida ? "RespostaPerdida" : m == Modo::NuncaFeito ? "NuncaFeito" : "LigacaoCortada";
    }
    // Whether the commit happened.
    static bool confirma(Modo m) { return m == Modo::RespostaPerdida; }

    QuedaNoCommit(fbxtest::LoopbackServer& servidor, TcpRelay* ponte, fbx::ConnectParams direto)
        : servidor_(servidor), ponte_(ponte), direto_(std::move(direto))
    {
    }

    // Once per database, before the tables are marked.
    void prepara()
    {
        fbx::Attachment a = fbx::Attachment::attach(direto_);
        for (const char* sql : {"CREATE TABLE MARCA_COMMIT (N INTEGER)", "CREATE TABLE COMMIT_ESPERANDO (N INTEGER)",
                                "CREATE TABLE TRAVA_DO_COMMIT (N INTEGER)"})
            a.execute(sql);
        a.execute("INSERT INTO TRAVA_DO_COMMIT VALUES (0)");
        a.execute("CREATE TRIGGER MARCA_NO_COMMIT ACTIVE ON TRANSACTION COMMIT AS BEGIN "
                  "IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'ESCREVEU_MARCADA') = 'S') THEN BEGIN "
                  "IN AUTONOMOUS TRANSACTION DO INSERT INTO COMMIT_ESPERANDO VALUES (1); "
                  "UPDATE TRAVA_DO_COMMIT SET N = N + 1; "
                  "INSERT INTO MARCA_COMMIT VALUES (1); END END");
        a.detach();
    }
    void marca(const std::string& tabela)
    {
        fbx::Attachment a = fbx::Attachment::attach(direto_);
        a.execute("CREATE TRIGGER MARCA_" + std::to_string(++marcadas_) + " FOR " + tabela
                  + " ACTIVE AFTER INSERT OR UPDATE OR DELETE AS DECLARE VARIABLE I INTEGER; BEGIN "
                    "I = RDB$SET_CONTEXT('USER_TRANSACTION', 'ESCREVEU_MARCADA', 'S'); END");
        a.detach();
    }

    // Runs acao, whose commit of a marked table's rows ends as modo says;
    // false when no such commit came.
    bool durante(Modo modo, const std::function<void()>& acao)
    {
        return modo == Modo::RespostaPerdida ? comRespostaPerdida(acao) : nuncaFeito(acao, modo == Modo::NuncaFeito);
    }

    // Commits that wrote a marked table so far.
    int64_t confirmados() { return conta("SELECT COUNT(*) FROM MARCA_COMMIT"); }

private:
    static int64_t conta(fbx::Attachment& a, const std::string& sql)
    {
        fbx::Transaction tx = a.startTransaction(fbx::TxOptions::readOnlyCommitted());
        fbx::Statement st(tx, sql);
        st.execute(tx);
        const int64_t n = st.fetch() ? st.get(size_t(0)).toInt64() : 0;
        st.close();
        tx.commit();
        return n;
    }
    int64_t conta(const std::string& sql)
    {
        fbx::Attachment a = fbx::Attachment::attach(direto_);
        return conta(a, sql);
    }

    bool comRespostaPerdida(const std::function<void()>& acao)
    {
        const int64_t antes = confirmados();
        // Asked before each chunk the server sends: one attachment for all.
        auto olho = std::make_shared<fbx::Attachment>(fbx::Attachment::attach(direto_));
        ponte_->cutAnswerWhen([olho, antes] { return conta(*olho, "SELECT COUNT(*) FROM MARCA_COMMIT") > antes; });
        acao();
        return ponte_->cut() && confirmados() == antes + 1;
    }

    bool nuncaFeito(const std::function<void()>& acao, bool mataOServidor)
    {
        const int64_t antes = conta("SELECT COUNT(*) FROM COMMIT_ESPERANDO");
        fbx::Attachment trava = fbx::Attachment::attach(direto_);
        fbx::Transaction travada = trava.startTransaction();
        travada.execute("UPDATE TRAVA_DO_COMMIT SET N = N + 1");
        bool esperou = false;
        std::thread queda([&] {
            const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!esperou && std::chrono::steady_clock::now() < limite) {
                esperou = conta("SELECT COUNT(*) FROM COMMIT_ESPERANDO") > antes;
                if (!esperou)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (mataOServidor) {
                servidor_.kill();
                servidor_.restart();
            } else {
                ponte_->cutEveryLinkNow();
            }
        });
        acao();
        queda.join();
        return esperou;
    }

    fbxtest::LoopbackServer& servidor_;
    TcpRelay* ponte_;
    fbx::ConnectParams direto_;
    int marcadas_ = 0;
};

} // namespace quorvane::test
