/*
 * Lets the user pick one row of a caller's dataset, or tick several, in a dialog driven by a
 * fluent wrapper. Rows flow from the dataset through a table model and a filtering proxy to the
 * grid, so a grid row and a dataset row are different numbers once a search is on, and the form
 * translates between them. The caller sets the dataset and options first; Show() then prepares the
 * form, runs it and finishes it, in that order. The dataset's current record is shared state: it
 * follows the grid while the user browses, and each tick is written straight to it.
 */
#include "toolkit/RecordPicker.h"

#include "toolkit/DataSetModel.h"
#include "toolkit/Dialogos.h"

#include <QBoxLayout>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyle>

#include <stdexcept>

namespace orvo {
namespace {

// Width of the tick column and also the smallest width of any grid column, so the header never
// forces the tick column wider than this.
constexpr int kLarguraMarca = 25;

// An error of a step run from the event loop goes to an "Erro" box.
template <class F>
void semExcecao(F&& f)
{
    // EAbort ends the step without a message. Whatever is not a std::exception still leaves this
    // function. Callers that need to know whether the step finished must set a flag as its last
    // action, as setData() does.
    try {
        f();
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        dialogos().mensagemPadrao(QString::fromUtf8(e.what()), mtError, mbOK, QStringLiteral("Erro"));
    }
}

QPushButton* botao(QWidget* parent, const char* nome, const QString& texto, const QString& dica)
{
    auto* b = new QPushButton(texto, parent);
    b->setObjectName(QLatin1String(nome));
    b->setToolTip(dica);
    // Push buttons in a QDialog are auto-default unless told otherwise; Enter in the search edit
    // would then click one of them besides running the search.
    b->setAutoDefault(false);
    return b;
}

QPushButton* botaoNavegacao(QWidget* parent, const char* nome, QStyle::StandardPixmap icone, const QString& dica)
{
    QPushButton* b = botao(parent, nome, QString(), dica);
    b->setIcon(parent->style()->standardIcon(icone));
    b->setFixedWidth(32);
    return b;
}

} // namespace

// Walks both texts once and remembers only the latest %, which is enough because an earlier one
// never needs to take more characters. For "AAB" against "%AB": the first A matches, the second A
// fails against B, the % takes one character, and the match restarts at index 1 and succeeds. The
// % test comes before the literal one, so a % in the pattern is a wildcard even where the text has
// a % too.
bool correspondeLike(QStringView texto, QStringView padrao)
{
    qsizetype t = 0, p = 0, curinga = -1, marca = 0;
    while (t < texto.size()) {
        if (p < padrao.size() && padrao[p] == u'%') {
            curinga = p++;
            marca = t;
        } else if (p < padrao.size() && (padrao[p] == u'_' || padrao[p] == texto[t])) {
            ++t;
            ++p;
        } else if (curinga >= 0) {
            // Mismatch after a %: let that % swallow one more character and try the rest of the
            // pattern again from there.
            p = curinga + 1;
            t = ++marca;
        } else {
            return false;
        }
    }
    // The text is used up; what is left of the pattern can match only if it is all %, each
    // standing for an empty run.
    while (p < padrao.size() && padrao[p] == u'%')
        ++p;
    return p == padrao.size();
}

// ------------------------------------------------------------------ model

TDialogSelectModel::TDialogSelectModel(QObject* parent) : QAbstractTableModel(parent) {}

// The form calls this at each showing, often with the same dataset. Dropping the old connections
// first keeps its signals from being connected twice.
void TDialogSelectModel::setDataSet(DataSet* ds)
{
    beginResetModel();
    if (ds_)
        disconnect(ds_, nullptr, this, nullptr);
    ds_ = ds;
    if (ds_) {
        connect(ds_, &DataSet::dataReset, this, &TDialogSelectModel::reset);
        connect(ds_, &DataSet::rowChanged, this, [this](int row) {
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        });
        // A dataset destroyed while the model lives comes back here as null, and the reset makes
        // the views drop their rows.
        connect(ds_, &QObject::destroyed, this, [this] { setDataSet(nullptr); });
    }
    endResetModel();
}

void TDialogSelectModel::setColumns(std::vector<TDialogSelectColumn> columns)
{
    beginResetModel();
    columns_ = std::move(columns);
    endResetModel();
}

// Needs a full reset, not a data change: gaining or losing the tick column shifts the other
// columns by one.
void TDialogSelectModel::setTickField(const QString& fieldName)
{
    beginResetModel();
    tickField_ = fieldName;
    endResetModel();
}

void TDialogSelectModel::reset()
{
    beginResetModel();
    endResetModel();
}

// Maps a grid column to an added column, null for the tick column or out of range. With a tick
// column, 0 gives -1 and so null, and 1 gives columns_[0]. The pointer is into columns_ and lasts
// only until the next setColumns().
const TDialogSelectColumn* TDialogSelectModel::columnAt(int column) const
{
    const int i = column - (hasTickColumn() ? 1 : 0);
    return i >= 0 && i < int(columns_.size()) ? &columns_[size_t(i)] : nullptr;
}

// Looked up by name at each call, so nothing is kept that could go stale when the dataset is
// closed or reopened. -1 stands for no dataset, a closed one or an unknown name; data() then shows
// an empty or unticked cell.
int TDialogSelectModel::fieldIndex(const QString& name) const
{
    const Field* f = ds_ && ds_->active() ? ds_->findField(name) : nullptr;
    return f ? f->index() : -1;
}

int TDialogSelectModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !ds_ || !ds_->active() ? 0 : ds_->recordCount();
}

int TDialogSelectModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columns_.size()) + (hasTickColumn() ? 1 : 0);
}

QVariant TDialogSelectModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !ds_)
        return {};
    if (hasTickColumn() && index.column() == 0) {
        if (role == Qt::CheckStateRole) {
            const int f = fieldIndex(tickField_);
            const QVariant v = f >= 0 ? ds_->valueAt(index.row(), f) : QVariant();
            return v.toBool() ? Qt::Checked : Qt::Unchecked; // null shows unticked
        }
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        return {};
    }
    const TDialogSelectColumn* c = columnAt(index.column());
    if (!c || role != Qt::DisplayRole)
        return {};
    const int f = fieldIndex(c->fieldName);
    QString texto = f >= 0 ? fieldDisplayText(ds_->field(f).def(), ds_->valueAt(index.row(), f)) : QString();
    // Runs even when the field was not found, with an empty text, so a column can be filled wholly
    // by its callback. The row passed is the dataset's, whatever the filter hides.
    if (c->onGetDisplayText)
        c->onGetDisplayText(index.row(), texto);
    return texto;
}

QVariant TDialogSelectModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // An empty text here replaces the row numbers Qt would otherwise put in the vertical header.
    if (orientation == Qt::Vertical)
        return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
    const bool marca = hasTickColumn() && section == 0;
    const TDialogSelectColumn* c = columnAt(section);
    if (role == Qt::DisplayRole)
        return marca ? QStringLiteral("...") : c ? c->title : QString();
    // Titles of columns up to 100 wide are centred. That includes width 0, hence the columns
    // prepara() builds from the fields.
    if (role == Qt::TextAlignmentRole)
        return int(marca || (c && c->width <= 100) ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

// Takes only check-state changes of the tick column. The click makes its row the dataset's current
// one before editing; setRecNo() counts from 1, so model row 0 is record 1.
bool TDialogSelectModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || !ds_ || !hasTickColumn() || index.column() != 0 || role != Qt::CheckStateRole)
        return false;
    bool gravado = false;
    semExcecao([&] {
        Field& f = ds_->fieldByName(tickField_);
        ds_->checkBrowseMode();
        ds_->setRecNo(index.row() + 1);
        ds_->edit();
        f.setValue(value.toInt() == Qt::Checked);
        ds_->post(); // each click is posted at once
        // Reached only if the post went through; after an error, already shown in a box, the
        // result is false and no change is announced.
        gravado = true;
    });
    if (gravado)
        emit dataChanged(index, index);
    return gravado;
}

Qt::ItemFlags TDialogSelectModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The check box answers a click only with this flag. The cell needs no editable flag, and the
    // grid's NoEditTriggers does not stop the click.
    if (hasTickColumn() && index.column() == 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

// ------------------------------------------------------------------ filter

TDialogSelectFilter::TDialogSelectFilter(QObject* parent) : QSortFilterProxyModel(parent) {}

// Blank is judged on the trimmed text, but the pattern keeps the spaces typed. A % or _ typed by
// the user works as a wildcard: "a_c" becomes "%A_C%" and finds "abc".
void TDialogSelectFilter::setPesquisa(const QString& texto)
{
    padrao_ = texto.trimmed().isEmpty() ? QString() : QStringLiteral("%") + QLocale().toUpper(texto) + u'%';
    invalidateFilter();
}

// Searches the dataset's fields, not the grid's columns, so a row can be kept for a value no
// column shows. It compares the field's edit text; text made by a column's callback is not
// searched.
bool TDialogSelectFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    if (padrao_.isEmpty())
        return true;
    const auto* modelo = qobject_cast<const TDialogSelectModel*>(sourceModel());
    DataSet* ds = modelo ? modelo->dataSet() : nullptr;
    if (!ds)
        return false;
    const QLocale local;
    for (int i = 0; i < ds->fieldCount(); ++i) {
        const FieldDef& def = ds->field(i).def();
        if (def.type == FieldType::Blob)
            continue;
        const QVariant v = ds->valueAt(sourceRow, i);
        // A null must not count as an empty text: typing just "%" gives the pattern "%%%", which
        // an empty text would match.
        if (!v.isValid() || v.isNull())
            continue;
        if (correspondeLike(local.toUpper(fieldEditText(def, v)), padrao_))
            return true;
    }
    return false;
}

QVariant TDialogSelectFilter::data(const QModelIndex& index, int role) const
{
    // The stripes follow the row's place in the filtered grid; taken from the dataset row, they
    // would stop alternating as soon as a search hid some rows.
    if (role == Qt::BackgroundRole && index.isValid())
        return index.row() % 2 == 0 ? QColor(221, 236, 232) : QColor(Qt::white);
    return QSortFilterProxyModel::data(index, role);
}

// ------------------------------------------------------------------ grid

TDialogSelectGrid::TDialogSelectGrid(QWidget* parent) : QTableView(parent)
{
    setObjectName(QStringLiteral("DBGridVisualizar"));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    verticalHeader()->setFixedWidth(12);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setMinimumSectionSize(kLarguraMarca);
    QPalette pal = palette();
    // Set for the inactive group too, so the current row looks the same when the window is not the
    // active one.
    pal.setColor(QPalette::Highlight, QColor(197, 218, 218));
    pal.setColor(QPalette::HighlightedText, Qt::black);
    pal.setColor(QPalette::Inactive, QPalette::Highlight, QColor(197, 218, 218));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
    setPalette(pal);
}

void TDialogSelectGrid::paintEvent(QPaintEvent* e)
{
    QTableView::paintEvent(e);
    // The count is that of the filtered rows, so the text also appears when a search finds
    // nothing.
    if (model() && model()->rowCount() > 0)
        return;
    // A scroll area's contents are painted on its viewport; a painter opened on the grid itself
    // would not draw there.
    QPainter p(viewport());
    p.setPen(palette().color(QPalette::PlaceholderText));
    p.drawText(viewport()->rect().adjusted(0, 8, 0, 0), Qt::AlignHCenter | Qt::AlignTop, textoVazio());
}

// ------------------------------------------------------------------ form

TFrmDialogSelect::TFrmDialogSelect(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmDialogSelect"));
    setWindowTitle(QStringLiteral("Pesquisa"));
    resize(784, 561);

    auto* topo = new QFrame(this);
    topo->setObjectName(QStringLiteral("pnlTopo"));
    topo->setFixedHeight(57);
    lblPesquisa = new QLabel(QStringLiteral("Informe o conteúdo a ser pesquisado:"), topo);
    lblPesquisa->setObjectName(QStringLiteral("lblPesquisa"));
    edtPesquisa = new QLineEdit(topo);
    edtPesquisa->setObjectName(QStringLiteral("edtPesquisa"));
    edtPesquisa->setToolTip(QStringLiteral("Informe o conteúdo a ser pesquisado"));
    edtPesquisa->setPlaceholderText(
        QStringLiteral("Será feita uma busca em todos os registros exibidos na grade abaixo..."));
    btnFiltrar = botao(topo, "btnFiltrar", QStringLiteral("Filtrar"), QStringLiteral("Aplicar filtro de busca"));
    auto* linhaPesquisa = new QHBoxLayout;
    linhaPesquisa->addWidget(edtPesquisa, 1);
    linhaPesquisa->addWidget(btnFiltrar);
    auto* layoutTopo = new QVBoxLayout(topo);
    layoutTopo->setContentsMargins(8, 4, 8, 4);
    layoutTopo->setSpacing(2);
    layoutTopo->addWidget(lblPesquisa);
    layoutTopo->addLayout(linhaPesquisa);

    model_ = new TDialogSelectModel(this);
    filter_ = new TDialogSelectFilter(this);
    filter_->setSourceModel(model_);
    DBGridVisualizar = new TDialogSelectGrid(this);
    DBGridVisualizar->setModel(filter_);

    auto* rodape = new QFrame(this);
    rodape->setObjectName(QStringLiteral("pnlRodape"));
    rodape->setFixedHeight(30);
    rodape->setAutoFillBackground(true);
    QPalette cinza = rodape->palette();
    cinza.setColor(QPalette::Window, QColor(247, 247, 247));
    rodape->setPalette(cinza);
    btnPrimeiro = botaoNavegacao(rodape, "btnPrimeiro", QStyle::SP_MediaSkipBackward, QStringLiteral("Primeiro registro"));
    btnAnterior = botaoNavegacao(rodape, "btnAnterior", QStyle::SP_MediaSeekBackward, QStringLiteral("Registro anterior"));
    btnProximo = botaoNavegacao(rodape, "btnProximo", QStyle::SP_MediaSeekForward, QStringLiteral("Próximo registro"));
    btnUltimo = botaoNavegacao(rodape, "btnUltimo", QStyle::SP_MediaSkipForward, QStringLiteral("Último registro"));
    lblRegistro = new QLabel(rodape);
    lblRegistro->setObjectName(QStringLiteral("lblRegistro"));
    btnCancelar = botao(rodape, "btnCancelar", QStringLiteral("Cancelar (F4)"), QStringLiteral("Cancelar operação"));
    btnConfirmar = botao(rodape, "btnConfirmar", QStringLiteral("Confirmar (F2)"), QStringLiteral("Confirmar operação"));
    auto* layoutRodape = new QHBoxLayout(rodape);
    layoutRodape->setContentsMargins(4, 2, 4, 2);
    for (QWidget* w : {static_cast<QWidget*>(btnPrimeiro), static_cast<QWidget*>(btnAnterior),
                       static_cast<QWidget*>(btnProximo), static_cast<QWidget*>(btnUltimo)})
        layoutRodape->addWidget(w);
    layoutRodape->addSpacing(8);
    layoutRodape->addWidget(lblRegistro, 1);
    layoutRodape->addWidget(btnCancelar);
    layoutRodape->addWidget(btnConfirmar);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(topo);
    layout->addWidget(DBGridVisualizar, 1);
    layout->addWidget(rodape);

    connect(btnFiltrar, &QPushButton::clicked, this, [this] { Filtrar(); });
    connect(edtPesquisa, &QLineEdit::returnPressed, this, [this] { Filtrar(); });
    connect(btnPrimeiro, &QPushButton::clicked, this, [this] { vaiPara(0); });
    // With no current row, row() is -1 and both this button and the next one go to row 0. On an
    // empty grid the targets past this one come out as -1, which vaiPara() ignores.
    connect(btnAnterior, &QPushButton::clicked, this,
            [this] { vaiPara(std::max(0, DBGridVisualizar->currentIndex().row() - 1)); });
    connect(btnProximo, &QPushButton::clicked, this, [this] {
        const int atual = DBGridVisualizar->currentIndex().row();
        vaiPara(std::min(linhasVisiveis() - 1, atual + 1));
    });
    connect(btnUltimo, &QPushButton::clicked, this, [this] { vaiPara(linhasVisiveis() - 1); });
    connect(btnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnConfirmar, &QPushButton::clicked, this, [this] { confirmar(); });
    connect(DBGridVisualizar, &QAbstractItemView::doubleClicked, this, [this] {
        // isHidden() gives the button's own state as set by prepara(), even while the form is not
        // on screen, where isVisible() would be false.
        if (!btnConfirmar->isHidden())
            btnConfirmar->click();
    });
    // Must come after setModel(), which gives the grid a new selection model; a connection to the
    // earlier one would never fire for these rows.
    connect(DBGridVisualizar->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { aoMudarLinha(); });
    // A search can change the number of rows without changing the current one, so the "Registro N
    // de M" label needs these signals as well.
    connect(filter_, &QAbstractItemModel::modelReset, this, [this] { aoMudarLinha(); });
    connect(filter_, &QAbstractItemModel::rowsRemoved, this, [this] { aoMudarLinha(); });
    connect(filter_, &QAbstractItemModel::rowsInserted, this, [this] { aoMudarLinha(); });

    // Stays after the controls are built: it reaches only the widgets that exist at this moment,
    // and one added later would not pass its keys through the form.
    instalaTeclas(this);
    aoMudarLinha();
}

// The form sees F2 and F4 before any of its controls.
void TFrmDialogSelect::instalaTeclas(QObject* o)
{
    o->installEventFilter(this);
    for (QWidget* w : o->findChildren<QWidget*>())
        w->installEventFilter(this);
}

bool TFrmDialogSelect::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress && trataTecla(static_cast<QKeyEvent*>(e)->key()))
        return true;
    return QDialog::eventFilter(watched, e);
}

// True means the key is used up. F2 is used up even while the confirm button is hidden, so no
// control reacts to it.
bool TFrmDialogSelect::trataTecla(int key)
{
    if (key == Qt::Key_F2) {
        if (!btnConfirmar->isHidden())
            btnConfirmar->click();
        return true;
    }
    if (key == Qt::Key_F4) {
        btnCancelar->click();
        return true;
    }
    return false;
}

void TFrmDialogSelect::prepara(const QString& caption, bool columnAutoWidth)
{
    if (!FDataSet)
        throw std::runtime_error("DataSet not assigned!");
    setWindowTitle(caption);
    // Forgets the choice of an earlier showing, which finaliza() could otherwise take for a new
    // one.
    escolhida_ = -1;

    // Works on a copy: columns built from the visible fields are not stored, so the next showing
    // builds them again from the dataset it then has.
    std::vector<TDialogSelectColumn> colunas = columns_;
    if (colunas.empty() && FDataSet->active())
        for (int i = 0; i < FDataSet->fieldCount(); ++i)
            if (const Field& f = FDataSet->field(i); f.visible)
                colunas.push_back({f.fieldName(), f.label(), 0, {}});
    filter_->setPesquisa(QString());
    model_->setDataSet(FDataSet);
    model_->setColumns(std::move(colunas));
    model_->setTickField(FMultiSelect ? FMultiSelectField : QString());

    // Sizing waits until the model has its dataset, columns and tick field, because the header has
    // sections only for columns that exist. A null column here is the tick column.
    QHeaderView* h = DBGridVisualizar->horizontalHeader();
    for (int c = 0; c < model_->columnCount(); ++c) {
        const TDialogSelectColumn* col = model_->columnAt(c);
        if (!col) {
            h->setSectionResizeMode(c, QHeaderView::Fixed);
            h->resizeSection(c, kLarguraMarca);
        } else if (columnAutoWidth) {
            h->setSectionResizeMode(c, QHeaderView::Stretch);
        } else {
            h->setSectionResizeMode(c, QHeaderView::Interactive);
            // Width 0 means the header's default. With automatic widths the columns share the
            // space and their own width is not used.
            h->resizeSection(c, col->width > 0 ? col->width : h->defaultSectionSize());
        }
    }

    // Hiding the button also turns off F2 and the double click, which both check it before
    // confirming.
    btnConfirmar->setVisible(FDataSet->active() && !FDataSet->isEmpty());
    // The resets above left the grid with no current row, and aoMudarLinha() does not move the
    // dataset in that case, so its record is still the one to select here.
    selecionaLinha(FDataSet->currentRow());
    aoMudarLinha();
}

// Has to run after a cancel too, to lift the filter and post a pending edit. A cancel does not put
// the dataset back on the record it had at the start.
bool TFrmDialogSelect::finaliza(bool accepted)
{
    filter_->setPesquisa(QString());
    if (!FDataSet)
        return false;
    if (FMultiSelect && (FDataSet->state() == DataSetState::Edit || FDataSet->state() == DataSetState::Insert))
        FDataSet->post();
    // The row is checked against the present record count, since the dataset may have fewer rows
    // than when it was confirmed.
    if (!accepted || escolhida_ < 0 || escolhida_ >= FDataSet->recordCount())
        return false;
    FDataSet->setRecNo(escolhida_ + 1);
    return true;
}

void TFrmDialogSelect::Filtrar()
{
    filter_->setPesquisa(edtPesquisa->text());
    // A search without matches leaves no current row; the next one that finds something starts at
    // its first match.
    if (!DBGridVisualizar->currentIndex().isValid())
        vaiPara(0);
    aoMudarLinha();
}

int TFrmDialogSelect::linhasVisiveis() const
{
    return filter_->rowCount();
}

// Example: if the search keeps dataset rows 2 and 5 and the second grid row is current, grid row 1
// maps to 5.
int TFrmDialogSelect::linhaAtual() const
{
    const QModelIndex atual = DBGridVisualizar->currentIndex();
    return atual.isValid() ? filter_->mapToSource(atual).row() : -1;
}

void TFrmDialogSelect::selecionaLinha(int datasetRow)
{
    // A row that is out of range or hidden by the filter maps to an invalid index, and the grid
    // then keeps its current row.
    const QModelIndex i = filter_->mapFromSource(model_->index(datasetRow, 0));
    if (i.isValid())
        DBGridVisualizar->setCurrentIndex(i);
}

void TFrmDialogSelect::vaiPara(int proxyRow)
{
    if (proxyRow >= 0 && proxyRow < linhasVisiveis())
        DBGridVisualizar->setCurrentIndex(filter_->index(proxyRow, 0));
}

// Brings the label and the dataset in line with the grid. The label counts filtered rows from 1,
// while the dataset moves to the unfiltered row. It returns early when the dataset is already
// there, so a mere refresh of the label does not touch it.
void TFrmDialogSelect::aoMudarLinha()
{
    const QModelIndex atual = DBGridVisualizar->currentIndex();
    lblRegistro->setText(QStringLiteral("Registro %1 de %2").arg(atual.isValid() ? atual.row() + 1 : 0).arg(linhasVisiveis()));
    const int linha = linhaAtual();
    if (linha < 0 || !FDataSet || FDataSet->currentRow() == linha)
        return;
    semExcecao([&] {
        FDataSet->checkBrowseMode();
        FDataSet->setRecNo(linha + 1);
    });
}

void TFrmDialogSelect::confirmar()
{
    const int linha = linhaAtual();
    if (linha < 0)
        return; // nothing shown, nothing to confirm
    // Kept as a dataset row, because finaliza() lifts the filter before using it and a grid row
    // would then mean another record.
    escolhida_ = linha;
    accept();
}

// ------------------------------------------------------------------ fluent picker

TDialogSelect::TDialogSelect() : FFormSelect(std::make_unique<TFrmDialogSelect>()) {}

TDialogSelect::~TDialogSelect() = default;

std::shared_ptr<IDialogSelect> TDialogSelect::New()
{
    return std::make_shared<TDialogSelect>();
}

IDialogSelect& TDialogSelect::AddColumn(const QString& AFieldName, const QString& ATitle)
{
    return AddColumn(AFieldName, ATitle, 0, {});
}

IDialogSelect& TDialogSelect::AddColumn(const QString& AFieldName, const QString& ATitle, int AWidth,
                                        TGetDisplayText AOnGetDisplayText)
{
    // Once a column is added, prepara() shows only the added ones and no longer builds them from
    // the dataset's fields.
    FFormSelect->addColumn({AFieldName, ATitle, AWidth, std::move(AOnGetDisplayText)});
    return *this;
}

IDialogSelect& TDialogSelect::SetWidth(int Value)
{
    // Sets the width of the whole form, not of a column, and keeps its height.
    FFormSelect->resize(Value, FFormSelect->height());
    return *this;
}

IDialogSelect& TDialogSelect::SetMultiSelect(bool Value)
{
    FFormSelect->setMultiSelect(Value);
    return *this;
}

IDialogSelect& TDialogSelect::SetMultiSelectField(const Field* AField)
{
    // Only the field's name is kept. A null field clears it, and without a name there is no tick
    // column even in multi-select mode.
    FFormSelect->setMultiSelectField(AField);
    return *this;
}

IDialogSelect& TDialogSelect::SetDataSet(DataSet* ADataSet)
{
    FFormSelect->setDataSet(ADataSet);
    return *this;
}

bool TDialogSelect::Show(const QString& ACaption, bool AColumnAutoWidth)
{
    // Throws when no dataset was set, before any dialog opens.
    FFormSelect->prepara(ACaption, AColumnAutoWidth);
    const bool aceito = dialogos().execucaoSelecao(*FFormSelect);
    return FFormSelect->finaliza(aceito);
}

} // namespace orvo
