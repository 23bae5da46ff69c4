// The count of a long read's rows on an attachment of its own (see
// ContagemDeLinhas.h).
#include "data/ContagemDeLinhas.h"

#include <QChar>

#include <algorithm>
#include <atomic>
#include <list>
#include <mutex>
#include <optional>
#include <thread>

#include <sys/resource.h>

namespace orvo {

namespace {

// A word of a statement outside parentheses, string literals and quoted
// names.
struct Palavra {
    QString texto; // upper case
    qsizetype inicio, fim;
    bool chamada; // "(" right after it
};

// The words outside parentheses, or nothing for a statement with comments.
std::optional<std::vector<Palavra>> palavrasDeFora(const QString& sql)
{
    std::vector<Palavra> out;
    int profundidade = 0;
    for (qsizetype i = 0; i < sql.size();) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype fim = sql.indexOf(c, i + 1);
            if (fim < 0)
                return std::nullopt;
            i = fim + 1;
            continue;
        }
        const QChar prox = i + 1 < sql.size() ? sql[i + 1] : QChar();
        if ((c == QLatin1Char('-') && prox == QLatin1Char('-')) || (c == QLatin1Char('/') && prox == QLatin1Char('*')))
            return std::nullopt;
        if (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$')) {
            qsizetype fim = i;
            while (fim < sql.size() && (sql[fim].isLetterOrNumber() || sql[fim] == QLatin1Char('_') || sql[fim] == QLatin1Char('$')))
                ++fim;
            if (profundidade == 0) {
                qsizetype k = fim;
                while (k < sql.size() && sql[k].isSpace())
                    ++k;
                out.push_back({sql.mid(i, fim - i).toUpper(), i, fim, k < sql.size() && sql[k] == QLatin1Char('(')});
            }
            i = fim;
            continue;
        }
        if (c == QLatin1Char('('))
            ++profundidade;
        else if (c == QLatin1Char(')'))
            --profundidade;
        ++i;
    }
    return out;
}

bool umaDe(const QString& w, std::initializer_list<const char*> lista)
{
    for (const char* x : lista)
        if (w == QLatin1String(x))
            return true;
    return false;
}

} // namespace

// What counts the rows of a select: its FROM onwards without the final
// ORDER BY when nothing else at its top needs the select list or the order
// (no DISTINCT, grouping, union, aggregate, FIRST/SKIP/ROWS...); otherwise
// the whole statement as a derived table, still without a final order when
// no row limit depends on it. Counting then evaluates no column and sorts
// nothing.
QString textoDaContagem(const QString& sql)
{
    const QString inteira = QStringLiteral("SELECT COUNT(*) FROM (") + sql + QStringLiteral("\n)");
    const std::optional<std::vector<Palavra>> ws = palavrasDeFora(sql);
    if (!ws || ws->empty() || ws->front().texto != QLatin1String("SELECT"))
        return inteira;
    bool limite = false, lista = false;
    qsizetype de = -1, ordem = -1;
    for (size_t k = 0; k < ws->size(); ++k) {
        const Palavra& w = (*ws)[k];
        if (umaDe(w.texto, {"FIRST", "SKIP", "ROWS", "FETCH", "OFFSET"}))
            limite = true;
        if (umaDe(w.texto, {"DISTINCT", "GROUP", "HAVING", "UNION", "WITH", "WINDOW", "PLAN", "FOR"}))
            lista = true;
        if (de < 0 && w.chamada && umaDe(w.texto, {"COUNT", "SUM", "MIN", "MAX", "AVG", "LIST"}))
            lista = true;
        if (de < 0 && w.texto == QLatin1String("FROM"))
            de = w.inicio;
        if (w.texto == QLatin1String("BY") && k > 0 && (*ws)[k - 1].texto == QLatin1String("ORDER"))
            ordem = (*ws)[k - 1].inicio;
    }
    if (limite)
        return inteira;
    const QString semOrdem = ordem < 0 ? sql : sql.left(ordem);
    if (lista || de < 0)
        return QStringLiteral("SELECT COUNT(*) FROM (") + semOrdem + QStringLiteral("\n)");
    return QStringLiteral("SELECT COUNT(*) ") + semOrdem.mid(de);
}

// ---------------------------------------------------------------- the count

struct ContagemDeLinhas::Estado {
    std::atomic<qint64> total{-1};
    std::mutex m;
    bool abandonada = false; // by its read
    std::optional<fbx::Attachment::Cancelamento> cancela; // while its attachment is open
    bool terminada = false;  // its attachment closed, its thread about to end

    // Stops the count: one not yet attached stops once it is.
    void abandona()
    {
        const std::lock_guard<std::mutex> l(m);
        abandonada = true;
        if (cancela)
            (*cancela)();
    }
};

namespace {

// The counts' threads: each ends by itself once its attachment is closed;
// one that has ended is joined when the next count starts, or at the end,
// which comes before the engine's (a thread still attaching when the engine
// ends would crash inside it).
class Contagens {
public:
    Contagens()
    {
        fbx::beforeShutdown([this] { encerra(); });
    }
    ~Contagens() { encerra(); }

    void inicia(const std::shared_ptr<ContagemDeLinhas::Estado>& e, std::function<void()> corpo)
    {
        const std::lock_guard<std::mutex> l(m_);
        recolheTerminadas();
        threads_.push_back({e, std::thread(std::move(corpo))});
    }

    // Its attachment is closed (and its cancel dropped) by then.
    void terminou(ContagemDeLinhas::Estado& e)
    {
        const std::lock_guard<std::mutex> le(e.m);
        e.terminada = true;
    }

    int abertas()
    {
        const std::lock_guard<std::mutex> l(m_);
        recolheTerminadas();
        return int(threads_.size());
    }

    void encerra()
    {
        std::list<Linha> todas;
        {
            const std::lock_guard<std::mutex> l(m_);
            todas.swap(threads_);
        }
        for (Linha& t : todas)
            t.estado->abandona();
        for (Linha& t : todas)
            t.thread.join();
    }

private:
    struct Linha {
        std::shared_ptr<ContagemDeLinhas::Estado> estado;
        std::thread thread;
    };

    // Joins the threads past their work (m_ held): nothing to wait for.
    void recolheTerminadas()
    {
        for (auto it = threads_.begin(); it != threads_.end();) {
            bool terminada;
            {
                const std::lock_guard<std::mutex> le(it->estado->m);
                terminada = it->estado->terminada;
            }
            if (!terminada) {
                ++it;
                continue;
            }
            it->thread.join();
            it = threads_.erase(it);
        }
    }

    std::mutex m_;
    std::list<Linha> threads_;
};

Contagens& contagens()
{
    static Contagens c;
    return c;
}

qint64 conta(fbx::Attachment& a, const std::string& sql, const ContagemDeLinhas::Valores& valores)
{
    fbx::Transaction tx = a.startTransaction(fbx::TxOptions::readOnlyCommitted());
    fbx::Statement st(tx, sql);
    // A parameter of the select list alone is not in the count.
    const std::vector<std::string>& nomes = st.paramNames();
    for (const auto& [nome, valor] : valores)
        if (std::find(nomes.begin(), nomes.end(), nome) != nomes.end())
            st.set(nome, valor);
    st.execute(tx);
    const qint64 n = st.fetch() ? st.get(size_t(0)).toInt64() : 0;
    st.close();
    tx.commit();
    return n;
}

// The count's thread: gives the processor to the read and the painting
// first, and closes its attachment however it ends.
void contaAParte(ContagemDeLinhas::Estado& e, const fbx::ConnectParams& params, const std::string& sql,
                 const ContagemDeLinhas::Valores& valores)
{
    setpriority(PRIO_PROCESS, 0, 19); // this thread only, on Linux
    qint64 total = 0; // a count that fails: the progress goes without a total
    try {
        fbx::Attachment a = fbx::Attachment::attach(params);
        bool abandonada;
        {
            const std::lock_guard<std::mutex> l(e.m);
            abandonada = e.abandonada;
            if (!abandonada)
                e.cancela = a.cancelamento();
        }
        try {
            if (!abandonada)
                total = conta(a, sql, valores);
        } catch (const std::exception&) {
        }
        {
            const std::lock_guard<std::mutex> l(e.m);
            e.cancela.reset();
        }
        a.detach();
    } catch (const std::exception&) {
    }
    e.total = total;
}

} // namespace

ContagemDeLinhas::ContagemDeLinhas(const fbx::ConnectParams& params, const QString& sql, Valores valores)
    : estado_(std::make_shared<Estado>())
{
    if (!sql.trimmed().startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive)) {
        estado_->total = 0; // only a select is counted
        return;
    }
    std::shared_ptr<Estado> e = estado_;
    std::string texto = textoDaContagem(sql).toStdString();
    for (auto& v : valores)
        v.first = QString::fromStdString(v.first).toUpper().toStdString();
    contagens().inicia(e, [e, params, texto = std::move(texto), valores = std::move(valores)] {
        contaAParte(*e, params, texto, valores);
        contagens().terminou(*e);
    });
}

ContagemDeLinhas::~ContagemDeLinhas()
{
    estado_->abandona();
}

qint64 ContagemDeLinhas::total() const
{
    return estado_->total.load();
}

int contagensAbertas()
{
    return contagens().abertas();
}

void encerraContagens()
{
    contagens().encerra();
}

} // namespace orvo
