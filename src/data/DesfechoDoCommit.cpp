#include "data/DesfechoDoCommit.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace orvo {

namespace {

using Relogio = std::chrono::steady_clock;

std::atomic<int> g_esperaMs{1000};
// After its attachment was ended, the server rolls the transaction back at
// once; a server that takes longer leaves the outcome unknown.
constexpr auto kAposEncerrar = std::chrono::milliseconds(2500);
constexpr auto kPasso = std::chrono::milliseconds(50);

// The attachment that still runs the transaction on the server; 0 once it
// has ended. Each look is a snapshot of its own: the monitoring tables keep
// theirs for the transaction that read them.
int64_t anexoQueRoda(fbx::Attachment& att, int64_t transacao)
{
    fbx::Transaction leitura = att.startTransaction(fbx::TxOptions::readOnlyCommitted());
    fbx::Statement st(leitura, "SELECT MON$ATTACHMENT_ID FROM MON$TRANSACTIONS WHERE MON$TRANSACTION_ID = ?");
    st.set(0, fbx::Value(transacao));
    st.execute(leitura);
    const int64_t anexo = st.fetch() ? st.get(0).toInt64() : 0;
    st.close();
    leitura.commit();
    return anexo;
}

// Whether the transaction ended within the time given.
bool terminou(fbx::Attachment& att, int64_t transacao, Relogio::duration prazo, int64_t* anexo)
{
    const auto limite = Relogio::now() + prazo;
    for (;;) {
        *anexo = anexoQueRoda(att, transacao);
        if (*anexo == 0)
            return true;
        if (Relogio::now() >= limite)
            return false;
        std::this_thread::sleep_for(kPasso);
    }
}

// The attachment whose link was cut: ending it rolls back what it had not
// committed. A user may end his own attachments.
void encerraAnexo(fbx::Attachment& att, int64_t anexo)
{
    try {
        att.execute("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = ? AND MON$ATTACHMENT_ID <> CURRENT_CONNECTION",
                    {fbx::Value(anexo)});
    } catch (const fbx::Error& e) {
        if (e.isConnectionLost())
            throw;
        // Not allowed: the wait below tells whether it ended all the same.
    }
}

struct Leitura {
    bool achada = false;
    int64_t versao = 0;
};

Leitura leVersao(fbx::Attachment& att, const EscritaTestemunha& t)
{
    fbx::Transaction leitura = att.startTransaction(fbx::TxOptions::readOnlyCommitted());
    const QString tabela = QLatin1Char('"') + QString(t.tabela).replace(QLatin1Char('"'), QLatin1String("\"\""))
        + QLatin1Char('"');
    fbx::Statement st(leitura, ("SELECT RDB$RECORD_VERSION FROM " + tabela + " WHERE RDB$DB_KEY = ?").toStdString());
    st.set(0, fbx::Value(t.dbKey));
    st.execute(leitura);
    Leitura l;
    if (st.fetch()) {
        l.achada = true;
        l.versao = st.get(0).toInt64();
    }
    st.close();
    leitura.commit();
    return l;
}

// A version the transaction made, or the version it replaced still there,
// answers for certain; a row missing only says what is most likely (another
// user may have deleted it since).
struct Resposta {
    Desfecho desfecho = Desfecho::Indeterminada;
    bool certa = false;
};

Resposta respostaDe(const EscritaTestemunha& t, int64_t transacao, bool achada, int64_t versao)
{
    using Tipo = EscritaTestemunha::Tipo;
    const bool anteriorAlheia = t.tipo != Tipo::Inclusao && t.versaoAntes != transacao;
    if (achada && versao == transacao && t.tipo != Tipo::Exclusao)
        return {Desfecho::Confirmada, true};
    if (achada && anteriorAlheia && versao == t.versaoAntes)
        return {Desfecho::Desfeita, true};
    if (!achada && t.tipo == Tipo::Inclusao)
        return {Desfecho::Desfeita, false};
    if (!achada && t.tipo == Tipo::Exclusao && anteriorAlheia)
        return {Desfecho::Confirmada, false};
    return {};
}

} // namespace

DesfechoIndeterminado::DesfechoIndeterminado()
    : std::runtime_error("Não foi possível saber se a última gravação foi concluída no banco de dados. Os registros "
                         "foram lidos novamente: confira-os antes de gravar outra vez.")
{
}

int definirEsperaDoDesfecho(int ms)
{
    return g_esperaMs.exchange(ms);
}

Desfecho apuraDesfecho(fbx::Attachment& att, int64_t transacao, const std::vector<EscritaTestemunha>& testemunhas)
{
    if (transacao <= 0)
        return Desfecho::Indeterminada;
    int64_t anexo = 0;
    if (!terminou(att, transacao, std::chrono::milliseconds(g_esperaMs.load()), &anexo)) {
        encerraAnexo(att, anexo);
        if (!terminou(att, transacao, kAposEncerrar, &anexo))
            return Desfecho::Indeterminada;
    }
    std::optional<Desfecho> provavel;
    bool divergem = false;
    for (const EscritaTestemunha& t : testemunhas) {
        const Leitura l = leVersao(att, t);
        const Resposta r = respostaDe(t, transacao, l.achada, l.versao);
        if (r.certa)
            return r.desfecho;
        if (r.desfecho == Desfecho::Indeterminada)
            continue;
        divergem = divergem || (provavel && *provavel != r.desfecho);
        provavel = r.desfecho;
    }
    return provavel && !divergem ? *provavel : Desfecho::Indeterminada;
}

} // namespace orvo
