/*
 * Lets the operator choose filters for a document listing and turns them into a banded A4 report,
 * all driven by one DescricaoListaDocumentos. The window creates the optional controls only when
 * the description asks for them, and on Imprimir it converts the filled ones into a FiltroLista:
 * SQL conditions plus the values to bind. The report module builds the statement from that filter,
 * opens it and, if there are rows, lays out the report over the still open query. Each :NAME in a
 * condition needs a value of the same name, so the two lists must grow together. Closing the
 * window drops the module; showing or printing makes it again.
 */
#include "app/relatorios/ListaDocumentosBase.h"

#include "app/shell/Funcoes.h"
#include "data/AppException.h"
#include "data/BaseDados.h"
#include "data/CadCli.h"
#include "toolkit/Dialogos.h"
#include "toolkit/EvDateEdit.h"

#include <algorithm>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvo {

namespace {

// A4 with the listing's margins; sizes below are millimetres of the
// printable width (about 197 mm).
constexpr double kMargem = 6.35;
constexpr double kLargura = 210 - 2 * kMargem;
// Heights in millimetres. The page header needs room for its lowest rule at 42.5; the group and
// detail bands hold one text row 5 high, the group's starting 0.5 down.
constexpr double kAlturaCabecalho = 44;
constexpr double kAlturaGrupo = 6;
constexpr double kAlturaDetalhe = 5;
// Where the three detail columns start.
constexpr double kColunasDocumentos[] = {2, 40, 95};

QFont fonte(int pontos, bool negrito = false)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSize(pontos);
    f.setBold(negrito);
    // No ligatures: the PDF's text reads back as it was written.
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

QString cadcliFiltro(const QString& alias, const QString& tipo)
{
    // Without a data module or its cadcli there is no database condition, and the caller's
    // statement simply goes on without one.
    Tdm* d = dm();
    return d && d->cadcli() ? d->cadcli()->FiltraDB(alias, tipo) : QString();
}

void vinculaValores(Query& q, const std::vector<std::pair<QString, QVariant>>& valores)
{
    // Names are stored without the colon: the value named DATAINICIAL serves :DATAINICIAL in the
    // statement.
    for (const auto& [nome, valor] : valores)
        q.params().add(nome).setValue(valor);
}

QListWidget* listaMarcavel(const QString& nome, QWidget* pai)
{
    auto* l = new QListWidget(pai);
    l->setObjectName(nome);
    return l;
}

void preencheMarcaveis(QListWidget* lista, const QStringList& itens)
{
    // Refilling deletes the old items, so whatever the operator had checked is lost and every new
    // item starts unchecked.
    lista->clear();
    for (const QString& t : itens) {
        auto* i = new QListWidgetItem(t, lista);
        i->setFlags(i->flags() | Qt::ItemIsUserCheckable);
        i->setCheckState(Qt::Unchecked);
    }
}

// Hands a failure to the program's handler (a box of its own when none).
void entregaFalha(QObject* origem)
{
    // Call this only from inside a catch block: both current_exception and the bare throw below
    // need an exception being handled, and a bare throw without one ends the program.
    if (TfrmAppException* h = frmAppException()) {
        h->AppException(origem, std::current_exception());
        return;
    }
    try {
        throw;
    } catch (const std::exception& e) {
        dialogos().mensagemPadrao(QString::fromUtf8(e.what()), mtError, mbOK, QStringLiteral("Erro"));
    } catch (...) {
        dialogos().mensagemPadrao(QStringLiteral("Erro desconhecido."), mtError, mbOK, QStringLiteral("Erro"));
    }
}

} // namespace

// ------------------------------------------------------------------ report module

TDMListaDocumentos::TDMListaDocumentos(const DescricaoListaDocumentos& descricao, Connection* conexao)
    : descricao_(descricao), _Qr(std::make_unique<Query>())
{
    consulta.setObjectName(QStringLiteral("SQLLista"));
    _Qr->setObjectName(QStringLiteral("_Qr"));
    if (!conexao && dm())
        conexao = &dm()->Conexao;
    // Two queries share the connection: consulta stays open as the report's row source while _Qr
    // reads the header data, so neither disturbs the other's rows.
    consulta.connection = conexao;
    _Qr->connection = conexao;
}

TDMListaDocumentos::~TDMListaDocumentos() = default;

// The database condition is asked for with AND, so sqlUsuarios must already carry a WHERE of its
// own. Names are kept in the order they are read.
std::unique_ptr<QStringList> TDMListaDocumentos::PreencheLista()
{
    auto nomes = std::make_unique<QStringList>();
    _Qr->close();
    _Qr->setSQL(descricao_.sqlUsuarios + cadcliFiltro(descricao_.aliasUsuariosDB, QStringLiteral("AND")));
    _Qr->open();
    for (int r = 0; r < _Qr->recordCount(); ++r) {
        const QString nome = _Qr->valueAt(r, 0).toString();
        // The blank test trims but the stored name does not, so a name goes into the list, and
        // from there into the filter, exactly as it was read. The comparison is case-sensitive.
        if (!nome.trimmed().isEmpty() && !nomes->contains(nome))
            nomes->append(nome);
    }
    _Qr->close();
    return nomes;
}

// Puts the statement together as selection, filter conditions, database condition and order, with
// a single WHERE. For conditions A and B on a selection without its own WHERE, the result is "...
// WHERE A AND B", then the database condition joined with AND, then the order. With no conditions,
// the database condition is asked to bring the WHERE itself.
QString TDMListaDocumentos::textoConsulta(const FiltroLista& filtro) const
{
    const DescricaoListaDocumentos& d = descricao_;
    // An INNER join leaves out rows with no match in the joined table, a LEFT join keeps them. The
    // test for %1 avoids calling arg on a text with no place for it, which makes Qt log a warning.
    QString sql = d.selecao.contains(QLatin1String("%1"))
                      ? d.selecao.arg(filtro.comAnexos ? QStringLiteral("INNER") : QStringLiteral("LEFT"))
                      : d.selecao;
    const QString condicoes = filtro.condicoes.join(QStringLiteral(" AND "));
    if (d.selecaoTemWhere) {
        if (!condicoes.isEmpty())
            sql += QStringLiteral(" AND ") + condicoes;
        sql += cadcliFiltro(d.aliasDB, QStringLiteral("AND"));
    } else if (!condicoes.isEmpty()) {
        sql += QStringLiteral(" WHERE ") + condicoes + cadcliFiltro(d.aliasDB, QStringLiteral("AND"));
    } else {
        sql += cadcliFiltro(d.aliasDB, QStringLiteral("WHERE"));
    }
    return sql + d.ordem;
}

bool TDMListaDocumentos::_Imprime(const FiltroLista& filtro, const QString& arquivo)
{
    consulta.close();
    // The parameters differ from one filter to the next, so those of the previous run are removed
    // before the new statement is bound.
    consulta.params().clear();
    consulta.setSQL(textoConsulta(filtro));
    vinculaValores(consulta, filtro.valores);
    consulta.open();
    // Closes the listing on every way out from here: the empty return, the normal end and an
    // exception. It is declared before the report, so the report, which points at the query, is
    // destroyed first.
    struct Fecha {
        Query& q;
        ~Fecha() { q.close(); }
    } fecha{consulta};

    if (consulta.isEmpty()) {
        dialogos().mensagemPadrao(QStringLiteral("Nada para Imprimir!"), mtInformation, mbOK,
                                  QStringLiteral("Informativo"));
        return false;
    }
    Relatorio relatorio;
    montaRelatorio(relatorio);
    ImprimeRelatorio(relatorio, arquivo, descricao_.tituloRelatorio, true);
    return true;
}

void TDMListaDocumentos::leCabecalho()
{
    // Cleared first so that an entity that is not found leaves blank header lines instead of those
    // of an earlier print.
    nomeEntidade_.clear();
    enderecoEntidade_.clear();
    cnpjEntidade_.clear();
    _Qr->close();
    _Qr->params().clear();
    _Qr->setSQL(QStringLiteral("SELECT NOME, ENDERECO, CGC FROM TABEMPRESA WHERE EMPRESA = :EMPRESA")
                + cadcliFiltro(QString(), QStringLiteral("AND")));
    // toInt gives 0 for a text that is not a number, so such a company code looks for EMPRESA 0.
    _Qr->params().add(QStringLiteral("EMPRESA")).setValue(vEmpresa.trimmed().toInt());
    _Qr->open();
    if (!_Qr->isEmpty()) {
        nomeEntidade_ = _Qr->valueAt(0, 0).toString();
        enderecoEntidade_ = _Qr->valueAt(0, 1).toString();
        cnpjEntidade_ = _Qr->valueAt(0, 2).toString();
    }
    _Qr->close();
}

void TDMListaDocumentos::leLogo()
{
    logo_.clear();
    Tdm* d = dm();
    if (!d)
        return;
    Query& q = d->qrLogo;
    q.close();
    q.open();
    if (!q.isEmpty()) {
        const Field* mostra = q.findField(QStringLiteral("MOSTRA"));
        const Field* logo = q.findField(QStringLiteral("LOGO"));
        // The logo is used only when MOSTRA is S, in either case and with spaces around it
        // ignored. Otherwise logo_ stays empty and montaRelatorio gives its space to the entity's
        // texts.
        if (mostra && logo && q.valueAt(0, mostra->index()).toString().trimmed().compare(QLatin1String("S"), Qt::CaseInsensitive) == 0)
            logo_ = q.valueAt(0, logo->index()).toByteArray();
    }
    q.close();
}

void TDMListaDocumentos::montaRelatorio(Relatorio& r)
{
    // Both reads come before the layout because the texts below take the values at once, and the
    // left edge depends on whether there is a logo.
    leCabecalho();
    leLogo();
    const DescricaoListaDocumentos& d = descricao_;
    r.nome = QStringLiteral("RELATORIO");
    // The report keeps a pointer, not a copy: this module and its open query must outlast the
    // report's use.
    r.dados = &consulta;
    r.previa.maximizada = true;
    r.previa.larguraPagina = true;
    r.pagina = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                           QMarginsF(kMargem, kMargem, kMargem, kMargem), QPageLayout::Millimeter);

    Banda& c = r.cabecalhoPagina;
    c.altura = kAlturaCabecalho;
    // A logo takes the first 28 mm: a box 25 wide and a gap of 3. The entity's texts then run from
    // 28 to 150, and the page number starts at 150.
    const double x = logo_.isEmpty() ? 0 : 28;
    c.texto({x, 0, 150 - x, 6}, nomeEntidade_, Qt::AlignLeft | Qt::AlignVCenter, fonte(11, true));
    c.texto({x, 6, 150 - x, 5}, enderecoEntidade_, Qt::AlignLeft | Qt::AlignVCenter, fonte(8));
    c.texto({x, 11, 150 - x, 5}, QStringLiteral("CNPJ: ") + cnpjEntidade_, Qt::AlignLeft | Qt::AlignVCenter, fonte(8));
    c.variavel({150, 0, kLargura - 150, 5}, QStringLiteral("pag {PAGINA}"), Qt::AlignRight | Qt::AlignVCenter, fonte(8));
    c.texto({0, 22, kLargura, 7}, d.rotuloRelatorio, Qt::AlignHCenter | Qt::AlignVCenter, fonte(12, true));
    c.texto({0, 29, kLargura, 5}, QStringLiteral("Exercício: ") + vExercicio, Qt::AlignHCenter | Qt::AlignVCenter,
            fonte(9));
    for (int i = 0; i < d.titulosColunas.size() && i < 3; ++i) {
        // A column ends 2 mm before the next one starts, and the last runs to the right margin.
        // The first goes from 2 to 38 (36 wide), the second from 40 to 93 (53 wide), the third
        // from 95 to 197.3. The detail fields below repeat this sum so that they stay under their
        // titles.
        const double fim = i < 2 ? kColunasDocumentos[i + 1] - 2 : kLargura;
        c.texto({kColunasDocumentos[i], 37, fim - kColunasDocumentos[i], 5}, d.titulosColunas[i], Qt::AlignLeft | Qt::AlignVCenter,
                fonte(8, true));
    }
    c.linha(0, 36.5, kLargura);
    c.linha(0, 42.5, kLargura);
    if (!logo_.isEmpty()) {
        const QImage imagem = QImage::fromData(logo_);
        // The image is captured by value because the drawing happens later, when this method's
        // locals are gone. Bytes that do not decode give a null image, and nothing is drawn.
        c.aoDesenhar = [imagem](QPainter& p, const QRectF& area, int) {
            if (imagem.isNull())
                return;
            // Millimetres are converted from the band's drawn width, which keeps the logo in
            // proportion at any resolution. A band 1973 pixels wide gives 10 pixels per mm and a
            // box of 250 by 200; an image of 400 by 200 is then drawn at 250 by 125.
            const double pxPorMm = area.width() / kLargura;
            const QRectF caixa(area.topLeft(), QSizeF(25, 20) * pxPorMm);
            const QSizeF tamanho = QSizeF(imagem.size()).scaled(caixa.size(), Qt::KeepAspectRatio);
            p.drawImage(QRectF(caixa.topLeft(), tamanho), imagem);
        };
    }

    r.grupos.clear();
    for (const QString& chave : d.chavesGrupo)
        r.grupos.push_back({chave, Banda()});
    // Every key gets a group, but only the innermost one receives the header band, so the header
    // is laid out once however many keys there are.
    if (!r.grupos.empty()) {
        Banda& g = r.grupos.back().cabecalho;
        g.altura = kAlturaGrupo;
        double gx = 0;
        // Fields run left to right: 22 mm for a label if there is one, 28 for the field, 2 of gap,
        // and the last field takes the rest. With two labelled fields, the first lies at 22 to 50,
        // the second label at 52 and its field from 74 to 197.3.
        for (size_t i = 0; i < d.cabecalhoGrupo.size(); ++i) {
            const RotuloCampo& rc = d.cabecalhoGrupo[i];
            if (!rc.rotulo.isEmpty()) {
                g.texto({gx, 0.5, 22, 5}, rc.rotulo, Qt::AlignLeft | Qt::AlignVCenter, fonte(8, true));
                gx += 22;
            }
            const bool ultimo = i + 1 == d.cabecalhoGrupo.size();
            const double largura = ultimo ? kLargura - gx : 28;
            g.campo({gx, 0.5, largura, 5}, rc.campo, Qt::AlignLeft | Qt::AlignVCenter, fonte(8, true));
            gx += largura + 2;
        }
    }

    Banda& det = r.detalhe;
    det.altura = kAlturaDetalhe;
    for (int i = 0; i < d.camposDetalhe.size() && i < 3; ++i) {
        const double fim = i < 2 ? kColunasDocumentos[i + 1] - 2 : kLargura;
        det.campo({kColunasDocumentos[i], 0, fim - kColunasDocumentos[i], kAlturaDetalhe}, d.camposDetalhe[i],
                  Qt::AlignLeft | Qt::AlignVCenter, fonte(8));
    }
}

// ------------------------------------------------------------------ filter window

TFrmListaDocumentos::TFrmListaDocumentos(QWidget* parent, const DescricaoListaDocumentos& descricao)
    : TForm(parent), descricao_(descricao)
{
    setObjectName(descricao_.nomeJanela);
    setWindowTitle(descricao_.tituloJanela);
    montaTela();
    // Wide enough for the title bar to show the whole title.
    setMinimumWidth(std::max(minimumSizeHint().width(), fontMetrics().horizontalAdvance(windowTitle()) + 160));
    modulo_ = std::make_unique<TDMListaDocumentos>(descricao_);
}

TFrmListaDocumentos::~TFrmListaDocumentos() = default;

void TFrmListaDocumentos::montaTela()
{
    auto* layout = new QVBoxLayout(this);

    gbData = new QGroupBox(descricao_.grupoData, this);
    gbData->setObjectName(QStringLiteral("gbData"));
    auto* datas = new QHBoxLayout(gbData);
    DATAINICIAL = new TEvDateEdit(gbData);
    DATAINICIAL->setObjectName(QStringLiteral("DATAINICIAL"));
    DATAFINAL = new TEvDateEdit(gbData);
    DATAFINAL->setObjectName(QStringLiteral("DATAFINAL"));
    datas->addWidget(new QLabel(QStringLiteral("De:"), gbData));
    datas->addWidget(DATAINICIAL);
    datas->addWidget(new QLabel(QStringLiteral("Até:"), gbData));
    datas->addWidget(DATAFINAL);
    layout->addWidget(gbData);

    auto* listas = new QHBoxLayout;
    auto* usuarios = new QVBoxLayout;
    usuarios->addWidget(new QLabel(QStringLiteral("Usuários"), this));
    CkUsuarios = listaMarcavel(QStringLiteral("CkUsuarios"), this);
    usuarios->addWidget(CkUsuarios);
    listas->addLayout(usuarios);
    // Controls the description does not ask for stay null, and montaFiltro and the event filter
    // loop rely on that to skip them.
    if (!descricao_.rotuloTipos.isEmpty()) {
        auto* tipos = new QVBoxLayout;
        tipos->addWidget(new QLabel(descricao_.rotuloTipos, this));
        CkTipos = listaMarcavel(QStringLiteral("CkTipos"), this);
        preencheMarcaveis(CkTipos, descricao_.tipos);
        tipos->addWidget(CkTipos);
        listas->addLayout(tipos);
    }
    layout->addLayout(listas);

    auto* campos = new QGridLayout;
    int linha = 0;
    if (!descricao_.rotuloNumero.isEmpty()) {
        campos->addWidget(new QLabel(descricao_.rotuloNumero, this), linha, 0);
        edNumero = new QLineEdit(this);
        edNumero->setObjectName(descricao_.nomeEdicaoNumero);
        campos->addWidget(edNumero, linha++, 1);
    }
    if (!descricao_.colunaExercicio.isEmpty()) {
        campos->addWidget(new QLabel(QStringLiteral("Exercício"), this), linha, 0);
        edExercicio = new QLineEdit(this);
        edExercicio->setObjectName(QStringLiteral("edExercicio"));
        edExercicio->setMaxLength(4);
        campos->addWidget(edExercicio, linha++, 1);
    }
    layout->addLayout(campos);
    if (!descricao_.rotuloComAnexos.isEmpty()) {
        CkComAnexos = new QCheckBox(descricao_.rotuloComAnexos, this);
        CkComAnexos->setObjectName(QStringLiteral("CkComAnexos"));
        CkComAnexos->setChecked(true);
        layout->addWidget(CkComAnexos);
    }

    auto* botoes = new QHBoxLayout;
    BtnLayout = new QPushButton(QStringLiteral("&Layout "), this);
    BtnLayout->setObjectName(QStringLiteral("BtnLayout"));
    BtnImprimir = new QPushButton(QStringLiteral("&Imprimir"), this);
    BtnImprimir->setObjectName(QStringLiteral("BtnImprimir"));
    BtnCancelar = new QPushButton(QStringLiteral("Cancela&r"), this);
    BtnCancelar->setObjectName(QStringLiteral("BtnCancelar"));
    botoes->addWidget(BtnLayout);
    botoes->addStretch();
    botoes->addWidget(BtnImprimir);
    botoes->addWidget(BtnCancelar);
    layout->addLayout(botoes);
    // Push buttons in a QDialog are auto-default, so Enter on a control such as the check box
    // would press one of them.
    BtnImprimir->setAutoDefault(false);
    BtnCancelar->setAutoDefault(false);
    BtnLayout->setAutoDefault(false);

    connect(BtnImprimir, &QPushButton::clicked, this, &TFrmListaDocumentos::BtnImprimirClick);
    connect(BtnCancelar, &QPushButton::clicked, this, &QDialog::reject);

    for (QWidget* w : std::initializer_list<QWidget*>{DATAINICIAL, DATAFINAL, CkUsuarios, CkTipos, edNumero, edExercicio})
        if (w)
            w->installEventFilter(this);
}

void TFrmListaDocumentos::showEvent(QShowEvent* e)
{
    TForm::showEvent(e);
    FormShow();
}

void TFrmListaDocumentos::closeEvent(QCloseEvent* e)
{
    FormClose();
    TForm::closeEvent(e);
}

void TFrmListaDocumentos::FormShow()
{
    // FormClose released the module, so a window shown again needs a new one.
    if (!modulo_)
        modulo_ = std::make_unique<TDMListaDocumentos>(descricao_);
    try {
        // The users are read again at each show, which clears their checks. The types are filled
        // once in montaTela and keep theirs.
        preencheMarcaveis(CkUsuarios, *modulo_->PreencheLista());
    } catch (...) {
        entregaFalha(this);
    }
}

void TFrmListaDocumentos::FormClose()
{
    modulo_.reset();
}

// Enter or Down goes to the next control, Up to the previous one.
bool TFrmListaDocumentos::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent*>(e)->key();
        // Returning true stops the key here: Enter does not reach the dialog, and in the two lists
        // Up and Down change the control, not the current item.
        if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter || tecla == Qt::Key_Down) {
            focusNextChild();
            return true;
        }
        if (tecla == Qt::Key_Up) {
            focusPreviousChild();
            return true;
        }
    }
    return TForm::eventFilter(o, e);
}

// An empty date returns an invalid QDate, which montaFiltro takes as no limit on that side. Text
// that is not a date throws, carrying the edit so that the focus can go back to it.
QDate TFrmListaDocumentos::dataDoFiltro(TEvDateEdit* edit, const QString& nome) const
{
    const QString n = edit->textoNormalizado();
    if (dataVazia(n))
        return {};
    if (!dataValida(n))
        throw FiltroInvalido(QStringLiteral("A data \"%1\" informada em \"%2\" não é uma data válida.")
                                 .arg(edit->text(), nome),
                             edit);
    return valorData(n);
}

// Reads the inputs from top to bottom and stops at the first bad one, so the operator is told of
// one problem at a time. With nothing filled in, the filter has no conditions and the listing is
// limited only by the database condition.
FiltroLista TFrmListaDocumentos::montaFiltro() const
{
    FiltroLista f;
    const QDate inicio = dataDoFiltro(DATAINICIAL, QStringLiteral("De:"));
    const QDate fim = dataDoFiltro(DATAFINAL, QStringLiteral("Até:"));
    if (inicio.isValid()) {
        f.condicoes << descricao_.colunaData + QStringLiteral(" >= :DATAINICIAL");
        f.valores.emplace_back(QStringLiteral("DATAINICIAL"), inicio);
    }
    if (fim.isValid()) {
        // The whole final day: the column may hold the time of inclusion.
        f.condicoes << descricao_.colunaData + QStringLiteral(" < :DATAFINAL");
        // With a final date of 31/03 the bound value is 01/04, so a row of 31/03 at 23:59 is still
        // listed and one of 01/04 at 00:00 is not.
        f.valores.emplace_back(QStringLiteral("DATAFINAL"), fim.addDays(1));
    }
    // A list with more items checked than a filter takes is refused: the
    // listing would leave some of them out.
    const auto acrescenta = [&f](const FiltroSql& s, QListWidget* lista, const QString& rotulo) {
        if (s.deixados > 0)
            throw FiltroInvalido(
                QStringLiteral("Marque no máximo %1 itens em \"%2\".").arg(kMaximoItensFiltro).arg(rotulo), lista);
        // No condition is added for a list that yields no filter, so it does not restrict the
        // listing.
        if (s.vazio())
            return;
        f.condicoes << s.sql;
        f.valores.insert(f.valores.end(), s.valores.begin(), s.valores.end());
    };
    acrescenta(FiltroCheckList(CkUsuarios, descricao_.colunaUsuario, QStringLiteral("USUARIO")), CkUsuarios,
               QStringLiteral("Usuários"));
    if (CkTipos)
        acrescenta(FiltroCheckList(CkTipos, descricao_.colunaTipos, QStringLiteral("TIPO")), CkTipos,
                   descricao_.rotuloTipos);
    if (edNumero && !edNumero->text().trimmed().isEmpty()) {
        const QString numero = edNumero->text().trimmed();
        QVariant valor = numero;
        if (descricao_.tipoNumero == TipoNumero::Inteiro) {
            bool ok = false;
            // As Inteiro, "0012" is bound as 12 and "12a" is refused; as Texto, "0012" is bound as
            // typed.
            valor = numero.toLongLong(&ok);
            if (!ok)
                throw FiltroInvalido(QStringLiteral("\"%1\" não é um número válido.").arg(numero), edNumero);
        }
        f.condicoes << descricao_.colunaNumero + QStringLiteral(" = :NUMERO");
        f.valores.emplace_back(QStringLiteral("NUMERO"), valor);
    }
    if (edExercicio && !edExercicio->text().trimmed().isEmpty()) {
        f.condicoes << descricao_.colunaExercicio + QStringLiteral(" = :EXERCICIO");
        f.valores.emplace_back(QStringLiteral("EXERCICIO"), edExercicio->text().trimmed());
    }
    // A listing that does not offer the box counts as checked, so its %1 join, if it has one, is
    // INNER.
    f.comAnexos = CkComAnexos ? CkComAnexos->isChecked() : true;
    return f;
}

void TFrmListaDocumentos::BtnImprimirClick()
{
    FiltroLista filtro;
    try {
        filtro = montaFiltro();
    } catch (const FiltroInvalido& e) {
        // An input error is the operator's to correct: it gets a warning and the focus returns to
        // the control, and no query is run. Failures while printing go to the program's handler
        // further down.
        dialogos().mensagemPadrao(QString::fromStdString(e.what()), mtWarning, mbOK, QStringLiteral("Atenção"));
        if (e.controle)
            e.controle->setFocus(Qt::OtherFocusReason);
        return;
    }
    try {
        // The module may be gone if the window was closed before this call, for instance when the
        // method is called directly.
        if (!modulo_)
            modulo_ = std::make_unique<TDMListaDocumentos>(descricao_);
        modulo_->_Imprime(filtro, arquivoSaida);
    } catch (...) {
        entregaFalha(this);
    }
}

} // namespace orvo
