// bench_dataset's lists (see ListasDataset.h and bench_dataset.cpp).
#include "ListasDataset.h"

#include "OoApiBench.h"
#include "app/cadastros/EquipeGoverno.h"
#include "app/conselhos/Localiza.h"
#include "app/documentos/Contratos.h"
#include "app/documentos/Convenios.h"
#include "app/documentos/Licitacoes.h"
#include "app/shell/Principal.h"
#include "data/BaseDados.h"
#include "data/DataSet.h"
#include "toolkit/OrvoDBGridConsulta.h"

#include <firebird/Interface.h>

#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace listas {
namespace {

using bench::secondsSince;

// ---------------------------------------------------------------- the plain fetch

// The statement with its parameters written in (numbers as numbers, the rest
// quoted), for the OO API side.
std::string withValues(const QString& sql, orvo::Params& params)
{
    QString out = sql;
    for (const auto& p : params.list()) {
        const QVariant& v = p->value;
        const bool number = v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong;
        const QString literal = number ? v.toString() : QLatin1Char('\'') + v.toString().replace("'", "''") + '\'';
        out.replace(QRegularExpression(QLatin1Char(':') + p->name() + QStringLiteral("\\b"),
                                       QRegularExpression::CaseInsensitiveOption),
                    literal);
    }
    return out.toStdString();
}

// ---------------------------------------------------------------- the screens

// Tells when a grid has painted rows of its list: the first paint of its
// viewport while the list is open with rows, once that paint is over.
class PinturaDasLinhas : public QObject {
public:
    PinturaDasLinhas(orvo::TOrvoDBGridConsulta* grade, orvo::DataSet& lista, Relogio& relogio,
                     std::function<void()> pintou)
        : lista_(lista), relogio_(relogio), pintou_(std::move(pintou))
    {
        grade->installEventFilter(this);
        grade->viewport()->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() != QEvent::Paint)
            return false;
        relogio_.volta(); // a paint is a turn of its own
        if (!avisado_ && lista_.active() && !lista_.isEmpty()) {
            avisado_ = true;
            QTimer::singleShot(0, this, [this] { pintou_(); });
        }
        return false;
    }

private:
    orvo::DataSet& lista_;
    Relogio& relogio_;
    std::function<void()> pintou_;
    bool avisado_ = false;
};

struct Abertura {
    double segundos = 1e300, maiorIntervalo = 1e300;
    double base = 1e300;
    int linhas = 0;
    size_t linhasBase = 0;
    std::vector<double> razoes; // of each run to the plain fetch run beside it
    std::vector<double> telas, buscas; // each run's screen and plain fetch
    double mediana() const
    {
        std::vector<double> r = razoes;
        std::sort(r.begin(), r.end());
        const size_t n = r.size();
        return n == 0 ? 0 : n % 2 ? r[n / 2] : (r[n / 2 - 1] + r[n / 2]) / 2;
    }
    double maior() const { return razoes.empty() ? 0 : *std::max_element(razoes.begin(), razoes.end()); }
};

// One opening: abre() starts it (a menu entry's click, a button's), and
// once the grid has painted the list's rows, fecha() ends the screen's
// modal run (when it has one). Returns the seconds from the click to the
// rows painted and the longest gap between event-loop turns meanwhile.
struct Medida {
    double segundos = 0, maiorIntervalo = 0;
    int linhas = 0;
    std::string sql;
};

// A screen as its menu entry opens it (created with its parts, shown
// modally, its own opening read), until its grid has painted the rows.
template <class Tela>
Medida abreComoOMenu(const std::function<orvo::TOrvoDBGridConsulta*(Tela&)>& grade,
                     const std::function<orvo::ClientDataSet&(Tela&)>& lista,
                     const std::function<std::string(Tela&)>& sql, const std::function<void(Tela&)>& prepara = {})
{
    Medida m;
    Relogio relogio;
    relogio.arma();
    const auto t0 = Clock::now();
    auto* t = new Tela;
    t->resize(1200, 800);
    if (prepara)
        prepara(*t);
    PinturaDasLinhas p(grade(*t), lista(*t), relogio, [&] {
        m.segundos = secondsSince(t0);
        m.maiorIntervalo = relogio.desarma();
        m.linhas = lista(*t).recordCount();
        m.sql = sql(*t);
        t->done(QDialog::Accepted);
    });
    t->exec();
    delete t;
    return m;
}

// A list opened again on a screen that is up (its "Listar").
Medida listaDeNovo(orvo::TOrvoDBGridConsulta* grade, orvo::ClientDataSet& lista, const std::function<void()>& clica,
                   const std::function<std::string()>& sql)
{
    Medida m;
    Relogio relogio;
    bool pronto = false;
    PinturaDasLinhas p(grade, lista, relogio, [&] { pronto = true; });
    relogio.arma();
    const auto t0 = Clock::now();
    clica();
    while (!pronto)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    m.segundos = secondsSince(t0);
    m.maiorIntervalo = relogio.desarma();
    m.linhas = lista.recordCount();
    m.sql = sql();
    return m;
}

// Runs aoMostrar once for the first screen of class Tela shown meanwhile,
// before its first paint.
template <class Tela> class AoMostrar : public QObject {
public:
    explicit AoMostrar(std::function<void(Tela*)> f) : f_(std::move(f)) { qApp->installEventFilter(this); }
    ~AoMostrar() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Show && f_)
            if (auto* t = qobject_cast<Tela*>(o))
                std::exchange(f_, {})(t);
        return false;
    }

private:
    std::function<void(Tela*)> f_;
};

// A screen as the operator opens it: a click on its item of the main
// window's group bar (the screen made, shown modally, its opening read),
// until its grid has painted the rows.
template <class Tela>
Medida abrePeloGrupo(orvo::TfrmTranspPrincipal& janela, const QString& item,
                     const std::function<orvo::TOrvoDBGridConsulta*(Tela&)>& grade,
                     const std::function<orvo::ClientDataSet&(Tela&)>& lista,
                     const std::function<std::string(Tela&)>& sql)
{
    Medida m;
    Relogio relogio;
    std::unique_ptr<PinturaDasLinhas> pintura;
    Clock::time_point t0;
    AoMostrar<Tela> aoMostrar([&](Tela* t) {
        pintura = std::make_unique<PinturaDasLinhas>(grade(*t), lista(*t), relogio, [&, t] {
            m.segundos = secondsSince(t0);
            m.maiorIntervalo = relogio.desarma();
            m.linhas = lista(*t).recordCount();
            m.sql = sql(*t);
            t->done(QDialog::Accepted);
        });
    });
    QListWidget* grupo = janela.cadastros;
    const QList<QListWidgetItem*> itens = grupo->findItems(item, Qt::MatchExactly);
    if (itens.isEmpty())
        return m;
    grupo->scrollToItem(itens.front());
    const QPoint onde = grupo->visualItemRect(itens.front()).center();
    relogio.arma();
    t0 = Clock::now();
    QTest::mouseClick(grupo->viewport(), Qt::LeftButton, {}, onde);
    return m;
}

// rounds openings beside the plain fetch of the same statement, interleaved;
// with aquece, after an opening that is not measured.
Abertura mede(int rodadas, const std::string& banco, const std::function<Medida()>& abre, bool aquece = false)
{
    Abertura a;
    std::string sql = aquece ? abre().sql : std::string();
    for (int r = 0; r < rodadas; ++r) {
        double segundos = 0, base = 0;
        auto tela = [&] {
            const Medida m = abre();
            segundos = m.segundos;
            a.segundos = std::min(a.segundos, m.segundos);
            a.maiorIntervalo = std::min(a.maiorIntervalo, m.maiorIntervalo);
            a.linhas = m.linhas;
            sql = m.sql;
        };
        auto busca = [&] { a.base = std::min(a.base, base = bench::plainFetch(banco, sql, a.linhasBase)); };
        // The statement is known once the screen has run it.
        if (r % 2 == 0 || sql.empty()) {
            tela();
            busca();
        } else {
            busca();
            tela();
        }
        a.razoes.push_back(segundos / base);
        a.telas.push_back(segundos);
        a.buscas.push_back(base);
    }
    return a;
}

// The ratio held to the target is the median of the runs' own ratios, each
// run beside the plain fetch run next to it: a busy moment of a shared
// machine slows one run of either side, not the median. The largest is
// printed beside it, and with porRodada every run. With comRazao false the
// ratio is printed, not held (a pick list's read takes a few tens of
// milliseconds, beside which the window's own fixed cost is the ratio).
void linha(bench::Alvos& alvos, const std::string& nome, const Abertura& a, bool comRazao = true,
           bool porRodada = false)
{
    std::printf("%-44s %6d rows  screen %7.3f s  plain fetch %7.3f s (%zu rows)  ratio per run: median %.2fx, "
                "largest %.2fx (%zu runs)  longest gap %5.0f ms\n",
                nome.c_str(), a.linhas, a.segundos, a.base, a.linhasBase, a.mediana(), a.maior(), a.razoes.size(),
                a.maiorIntervalo * 1000);
    if (porRodada)
        for (size_t i = 0; i < a.razoes.size(); ++i)
            std::printf("    run %2zu: screen %7.3f s  plain fetch %7.3f s  %.2fx\n", i + 1, a.telas[i], a.buscas[i],
                        a.razoes[i]);
    if (comRazao)
        alvos.noMaximo((nome + ": median beside the plain fetch").c_str(), a.mediana(), 1.5);
    alvos.noMaximo((nome + ": longest gap").c_str(), a.maiorIntervalo * 1000, 100, "ms");
    alvos.verdade((nome + ": the same rows").c_str(), size_t(a.linhas) == a.linhasBase);
}

template <class Tela> std::function<Medida()> menuDocumentos()
{
    return [] {
        return abreComoOMenu<Tela>([](Tela& t) { return t.DBGrid1; }, [](Tela& t) -> orvo::ClientDataSet& {
            return t.cdsLista;
        }, [](Tela& t) { return withValues(t.sqlLista.sql(), t.cdsLista.params()); });
    };
}

template <class Tela> std::function<Medida()> menuCadastro()
{
    return [] {
        return abreComoOMenu<Tela>([](Tela& t) { return t.cadastro().DBGrid1; },
                                   [](Tela& t) -> orvo::ClientDataSet& { return t.cadastro().cdsLista; },
                                   [](Tela& t) {
                                       return withValues(t.cadastro().sqlLista.sql(), t.cadastro().cdsLista.params());
                                   });
    };
}

// The councils' search for a person (a pick list over the suite's people,
// filtered as the operator types) as its button opens it.
Medida abreListaDeEscolha()
{
    return abreComoOMenu<orvo::TFrmPesquisarLeis>(
        [](orvo::TFrmPesquisarLeis& t) { return t.grade; },
        [](orvo::TFrmPesquisarLeis& t) -> orvo::ClientDataSet& { return t.CdsPesquisa; },
        [](orvo::TFrmPesquisarLeis& t) { return t.VarPesqSQL.toStdString(); },
        [](orvo::TFrmPesquisarLeis& t) {
            t.LabTitulo->setText(QStringLiteral("Pesquisar Não Servidor "));
            t.VarPesqSQL = QStringLiteral(
                "select d.NOME, d.insmf as CPF, d.ender as ENDERECO, d.email_pessoal as EMAIL, "
                "coalesce(d.telef,d.celular) as TELEFONE from desfor d where codtip = '02' ORDER BY 1");
        });
}


} // namespace

void benchLists(int rodadas, const std::string& banco, bench::Alvos& alvos)
{
    std::printf("1. Lists as their screens open them, from the click to the rows painted (%d interleaved "
                "runs)\n\n",
                rodadas);
    {
        // The main window as the operator has it, the screens not yet made.
        orvo::vEmpresa = QStringLiteral("1");
        orvo::TfrmTranspPrincipal janela(*orvo::dm(), orvo::SessaoOperador{"0001", "bench", "Bench", "", "1"});
        janela.resize(1366, 768);
        janela.show();
        QApplication::processEvents();
        linha(alvos, "contracts, 5,000: group bar",
              mede(rodadas, banco,
                   [&] {
                       return abrePeloGrupo<orvo::TFrmContratos>(
                           janela, QStringLiteral("Contratos"), [](orvo::TFrmContratos& t) { return t.DBGrid1; },
                           [](orvo::TFrmContratos& t) -> orvo::ClientDataSet& { return t.cdsLista; },
                           [](orvo::TFrmContratos& t) { return withValues(t.sqlLista.sql(), t.cdsLista.params()); });
                   },
                   true),
              true, true);
        linha(alvos, "government team, 10,000: group bar",
              mede(rodadas, banco,
                   [&] {
                       return abrePeloGrupo<orvo::TfrmEquipeGoverno>(
                           janela, QStringLiteral("Equipe Governo"),
                           [](orvo::TfrmEquipeGoverno& t) { return t.cadastro().DBGrid1; },
                           [](orvo::TfrmEquipeGoverno& t) -> orvo::ClientDataSet& { return t.cadastro().cdsLista; },
                           [](orvo::TfrmEquipeGoverno& t) {
                               return withValues(t.cadastro().sqlLista.sql(), t.cadastro().cdsLista.params());
                           });
                   },
                   true),
              true, true);
    }
    for (const auto& [empresa, nome] : {std::pair{"1", "contracts, 5,000"}, std::pair{"2", "contracts, 20,000"},
                                       std::pair{"3", "contracts, 50,000"}}) {
        orvo::vEmpresa = QString::fromLatin1(empresa);
        linha(alvos, std::string(nome) + ": menu", mede(rodadas, banco, menuDocumentos<orvo::TFrmContratos>()));
        orvo::TFrmContratos t;
        mostra(t);
        linha(alvos, std::string(nome) + ": Listar",
              mede(rodadas, banco, [&] {
                  return listaDeNovo(t.DBGrid1, t.cdsLista, [&] { t.btnListar->click(); },
                                     [&] { return withValues(t.sqlLista.sql(), t.cdsLista.params()); });
              }));
    }
    orvo::vEmpresa = QStringLiteral("1");
    linha(alvos, "tenders, 30,000: menu", mede(rodadas, banco, menuDocumentos<orvo::TfrmLicitacoes>()));
    linha(alvos, "agreements, 20,000: menu", mede(rodadas, banco, menuDocumentos<orvo::TFrmConvenios>()));
    {
        orvo::TfrmLicitacoes t;
        mostra(t);
        linha(alvos, "tenders, 30,000: Listar", mede(rodadas, banco, [&] {
                  return listaDeNovo(t.DBGrid1, t.cdsLista, [&] { t.btnListar->click(); },
                                     [&] { return withValues(t.sqlLista.sql(), t.cdsLista.params()); });
              }));
    }
    {
        orvo::TFrmConvenios t;
        mostra(t);
        linha(alvos, "agreements, 20,000: Listar", mede(rodadas, banco, [&] {
                  return listaDeNovo(t.DBGrid1, t.cdsLista, [&] { t.btnListar->click(); },
                                     [&] { return withValues(t.sqlLista.sql(), t.cdsLista.params()); });
              }));
    }
    linha(alvos, "government team, 10,000: menu", mede(rodadas, banco, menuCadastro<orvo::TfrmEquipeGoverno>()));
    linha(alvos, "people's pick list, 10,000: search button", mede(rodadas, banco, abreListaDeEscolha), false);
    std::printf("\n");
}

} // namespace listas
