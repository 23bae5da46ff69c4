#pragma once
// A list's statement that tells how often it ran and holds its rows until
// they are let go (the screens' tests let them go at the first paint): the
// list's own statement joined to a selectable procedure that counts its
// runs in a generator and then waits for another generator to move. The
// procedure comes first in an outer join, so it runs once per read.
#include "data/Connection.h"
#include "db/fbx.h"

#include <QString>

class LeituraMarcada {
public:
    explicit LeituraMarcada(orvo::Connection& c)
    {
        c.execSql("CREATE GENERATOR G_LEITURAS_LISTA");
        c.execSql("CREATE GENERATOR G_PINTOU");
        c.execSql("CREATE PROCEDURE P_MARCA_LEITURA RETURNS (M INTEGER) AS DECLARE I BIGINT; BEGIN "
                  "I = GEN_ID(G_LEITURAS_LISTA, 1); WHILE (GEN_ID(G_PINTOU, 0) = 0) DO I = I + 1; "
                  "M = 1; SUSPEND; END");
        outra_ = fbx::Attachment::attach(c.attachment().params());
    }
    ~LeituraMarcada()
    {
        solta();
        outra_.detach();
    }
    LeituraMarcada(const LeituraMarcada&) = delete;
    LeituraMarcada& operator=(const LeituraMarcada&) = delete;

    static QString envolve(const QString& sql)
    {
        return QStringLiteral("SELECT Q.* FROM P_MARCA_LEITURA M LEFT JOIN (") + sql + QStringLiteral(") Q ON 1 = 1");
    }
    // How often the statement has begun to run, read beside the screen's
    // own connection.
    qint64 leituras()
    {
        fbx::Transaction tx = outra_.startTransaction(fbx::TxOptions::readOnlyCommitted());
        fbx::Statement st(tx, "SELECT GEN_ID(G_LEITURAS_LISTA, 0) FROM RDB$DATABASE");
        st.execute(tx);
        st.fetch();
        const qint64 n = st.get(size_t(0)).toInt64();
        st.close();
        tx.commit();
        return n;
    }
    // Lets the rows go, of this read and of every later one.
    void solta()
    {
        if (marcada_)
            return;
        marcada_ = true;
        outra_.execute("EXECUTE BLOCK AS DECLARE I BIGINT; BEGIN I = GEN_ID(G_PINTOU, 1); END");
    }

private:
    fbx::Attachment outra_;
    bool marcada_ = false;
};
