/*
 * Draws a dataset as a striped grid and writes the operator's ticks back to it. Rows arrive
 * through model_. A move in the view goes to the dataset in currentChanged, and a move of the
 * dataset comes back through followDataSet, with following_ stopping the echo between them.
 * Sorting rests on indexDefs_ and indexName_, which are checked against the dataset before the
 * titles show them. Both headers and the delegate hand their painting to the grid, so colours,
 * arrows and tick pictures are decided in one place. A click or key first moves the dataset and
 * then ticks, because cellClick works on the dataset's current record.
 */
#include "toolkit/OrvoDBGridConsulta.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cmath>

namespace orvo {

namespace {

// The comparison with this value is exact: a lower-case "s", an empty text or a null shows as not
// ticked.
const QString kTicked = QStringLiteral("S");
const QColor kMoneyGreen(192, 220, 192);
const QColor kHighlight(255, 255, 255);
const QColor kShadow(160, 160, 160);

// Rounds to the nearest integer and sends a tie to the even neighbour: 2.5 has floor 2, which is
// even, and gives 2; 3.5 has floor 3, which is odd, and gives 4. Taking the floor first keeps the
// fraction between 0 and 1 for negative values too, so -1.5 gives -2.
int roundHalfEven(double x)
{
    const double f = std::floor(x);
    const double d = x - f;
    if (d > 0.5 || (d == 0.5 && std::fmod(f, 2.0) != 0.0))
        return int(f) + 1;
    return int(f);
}

// The shadow lines come after the highlight ones, so the two shared corners, bottom left and top
// right, end up in the shadow colour. The corners of a QRect are its last inner pixels, so the
// frame stays inside r.
void raisedFrame(QPainter& p, const QRect& r)
{
    p.setPen(kHighlight);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(kShadow);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

QImage blankPicture()
{
    QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels; without this fill, noise would show around the
    // drawn shape.
    img.fill(Qt::transparent);
    return img;
}

QImage arrowPicture(bool up)
{
    QImage img = blankPicture();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(32, 32, 32));
    const QPolygonF tri = up ? QPolygonF({QPointF(4, 11), QPointF(12, 11), QPointF(8, 5)})
                             : QPolygonF({QPointF(4, 5), QPointF(12, 5), QPointF(8, 11)});
    p.drawPolygon(tri);
    return img;
}

QImage checkPicture(bool ticked)
{
    QImage img = blankPicture();
    QPainter p(&img);
    p.setPen(QColor(112, 112, 112));
    p.setBrush(Qt::white);
    // Without antialiasing a one-pixel pen makes this outline cover pixels 2 to 13 both ways.
    // Smoothing is switched on only afterwards, for the slanted lines of the mark, so the box
    // keeps sharp edges.
    p.drawRect(2, 2, 11, 11);
    if (ticked) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0, 0, 0), 2));
        QPainterPath mark;
        mark.moveTo(4.5, 7.5);
        mark.lineTo(7, 10.5);
        mark.lineTo(11.5, 4.5);
        p.setBrush(Qt::NoBrush);
        p.drawPath(mark);
    }
    return img;
}

QImage radioPicture(bool selected)
{
    QImage img = blankPicture();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(112, 112, 112));
    p.setBrush(Qt::white);
    // The half-pixel origin centres the ring in the image: 2.5 + 11 / 2 = 8. The dot has the same
    // centre, 5.5 + 5 / 2 = 8.
    p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    if (selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0));
        p.drawEllipse(QRectF(5.5, 5.5, 5, 5));
    }
    return img;
}

// Holds the one weak reference to the shared pictures. Being weak, it does not keep them alive:
// they go with the last grid's images_, and a later acquire builds them again.
std::weak_ptr<TdmBPL>& sharedModule()
{
    static std::weak_ptr<TdmBPL> module;
    return module;
}

// Only the horizontal part is kept, so paintTitle can compare the result with a single flag. A
// column that gives no alignment counts as left-aligned.
Qt::Alignment titleAlignment(const QAbstractItemModel& m, int column)
{
    const QVariant a = m.headerData(column, Qt::Horizontal, Qt::TextAlignmentRole);
    return a.isValid() ? Qt::Alignment(a.toInt()) & Qt::AlignHorizontal_Mask : Qt::AlignLeft;
}

// Leaves the drawing of each section to the grid, because title colours and arrows depend on its
// sorting state. The save and restore keep pens, fonts and render hints from leaking into the next
// section.
class TitleHeader : public QHeaderView {
public:
    explicit TitleHeader(TOrvoDBGridConsulta* grid) : QHeaderView(Qt::Horizontal, grid), grid_(grid) {}

protected:
    void paintSection(QPainter* p, const QRect& rect, int logical) const override
    {
        p->save();
        grid_->paintTitle(*p, rect, logical);
        p->restore();
    }

private:
    TOrvoDBGridConsulta* grid_;
};

// The indicator column: a narrow band with an arrow at the current row.
class IndicatorHeader : public QHeaderView {
public:
    explicit IndicatorHeader(TOrvoDBGridConsulta* grid) : QHeaderView(Qt::Vertical, grid), grid_(grid) {}
    // Of a fixed width, and a row's height: the header's own hint measures
    // the first and last hundred rows' numbers after every reset of the
    // list, for a width never used.
    QSize sizeHint() const override { return {12, defaultSectionSize()}; }

protected:
    void paintSection(QPainter* p, const QRect& rect, int logical) const override
    {
        p->save();
        grid_->paintIndicator(*p, rect, logical);
        p->restore();
    }

private:
    TOrvoDBGridConsulta* grid_;
};

// Replaces the style's cell drawing with the grid's own. initStyleOption must run first: it fills
// in the text, font and alignment that paintCell reads from the option.
class GridDelegate : public QStyledItemDelegate {
public:
    explicit GridDelegate(TOrvoDBGridConsulta* grid) : QStyledItemDelegate(grid), grid_(grid) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        p->save();
        grid_->paintCell(*p, opt, index);
        p->restore();
    }

private:
    TOrvoDBGridConsulta* grid_;
};

} // namespace

// ---------------------------------------------------------------- pictures

TdmBPL::TdmBPL()
    : ImageListBPL{arrowPicture(true), arrowPicture(false), checkPicture(true),
                   checkPicture(false), radioPicture(true), radioPicture(false)}
{
}

// The new set is kept in a local shared_ptr while the weak reference is stored; assigned to the
// weak reference alone, it would be destroyed at once.
std::shared_ptr<TdmBPL> TdmBPL::acquire()
{
    std::shared_ptr<TdmBPL> module = sharedModule().lock();
    if (!module) {
        module = std::make_shared<TdmBPL>();
        sharedModule() = module;
    }
    return module;
}

std::shared_ptr<TdmBPL> TdmBPL::current()
{
    return sharedModule().lock();
}

// ---------------------------------------------------------------- grid

TOrvoDBGridConsulta::TOrvoDBGridConsulta(QWidget* parent)
    : QTableView(parent), model_(new DataSetModel(nullptr, this)), images_(TdmBPL::acquire())
{
    // Set before the row height is worked out below, which measures this font.
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setHorizontalHeader(new TitleHeader(this));
    setVerticalHeader(new IndicatorHeader(this));
    // The view and its headers connect to the model's reset signal here, before onModelReset is
    // connected further down. Qt runs slots in connection order, so the column widths and the
    // current cell are set after the view's own reset and are not undone by it.
    setModel(model_);
    setItemDelegate(new GridDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // paintCell draws the right and bottom edge of each cell itself.
    setShowGrid(false);
    setWordWrap(false);
    setTabKeyNavigation(true);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);

    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // A height of 18 is the least that holds a tick cell: one pixel above the picture, 16 for the
    // picture and one for the bottom edge.
    verticalHeader()->setDefaultSectionSize(std::max(18, fontMetrics().height() + 4));

    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &TOrvoDBGridConsulta::titleClick);
    connect(model_, &DataSetModel::currentRowChanged, this, &TOrvoDBGridConsulta::followDataSet);
    connect(model_, &QAbstractItemModel::modelReset, this, &TOrvoDBGridConsulta::onModelReset);
}

TOrvoDBGridConsulta::~TOrvoDBGridConsulta() = default;

void TOrvoDBGridConsulta::setDataSet(DataSet* dataSet)
{
    // Sorting and column state is dropped before the model changes. A reset raised by the new
    // dataset then finds shownFields_ empty and measures the columns afresh, even when the field
    // names are the same as before.
    indexDefs_.clear();
    indexName_.clear();
    shownFields_.clear();
    model_->setDataSet(dataSet);
}

void TOrvoDBGridConsulta::setCampoCK(const QString& fieldName)
{
    campoCK_ = fieldName;
    repaintAll();
}

// The two modes exclude each other, and each setter gives the other flag the opposite value:
// switching check boxes off switches radio buttons on. Both are off only until one of the setters
// is first called.
void TOrvoDBGridConsulta::setCheckBox(bool on)
{
    checkBox_ = on;
    radioButton_ = !on;
    repaintAll();
}

void TOrvoDBGridConsulta::setRadioButton(bool on)
{
    radioButton_ = on;
    checkBox_ = !on;
    repaintAll();
}

void TOrvoDBGridConsulta::setCorImpar(const QColor& c)
{
    corImpar_ = c;
    repaintAll();
}

void TOrvoDBGridConsulta::setCorPar(const QColor& c)
{
    corPar_ = c;
    repaintAll();
}

void TOrvoDBGridConsulta::setCorFoco(const QColor& c)
{
    corFoco_ = c;
    repaintAll();
}

void TOrvoDBGridConsulta::setCorLinha(const QColor& c)
{
    corLinha_ = c;
    repaintAll();
}

void TOrvoDBGridConsulta::setFixedColor(const QColor& c)
{
    fixedColor_ = c;
    repaintAll();
}

void TOrvoDBGridConsulta::setGradientStartColor(const QColor& c)
{
    gradientStart_ = c;
    repaintAll();
}

void TOrvoDBGridConsulta::setGradientEndColor(const QColor& c)
{
    gradientEnd_ = c;
    repaintAll();
}

// The headers paint on viewports of their own, so updating the grid's viewport alone would leave
// old title colours, arrows or row marker on screen.
void TOrvoDBGridConsulta::repaintAll()
{
    viewport()->update();
    horizontalHeader()->viewport()->update();
    verticalHeader()->viewport()->update();
}

// Gives null for an inactive dataset or one of another class. The sorting methods take that as
// "not sortable", so a title click then changes no order.
ClientDataSet* TOrvoDBGridConsulta::clientDataSet() const
{
    auto* cds = qobject_cast<ClientDataSet*>(dataSet());
    return cds && cds->active() ? cds : nullptr;
}

// Looked up by name on each call and not cached, because the Field objects do not outlast a
// reopening of the dataset.
Field* TOrvoDBGridConsulta::tickField() const
{
    DataSet* ds = dataSet();
    if (campoCK_.isEmpty() || !ds || !ds->active())
        return nullptr;
    return ds->findField(campoCK_);
}

bool TOrvoDBGridConsulta::isTickColumn(int column) const
{
    Field* tick = tickField();
    return tick && model_->fieldAt(column) == tick;
}

// ---------------------------------------------------------------- sorting

// The grid's index definitions stand while the dataset still uses them;
// an index set from elsewhere counts as none current.
const TOrvoDBGridConsulta::IndexDef* TOrvoDBGridConsulta::currentIndexDef() const
{
    const ClientDataSet* cds = clientDataSet();
    if (!cds)
        return nullptr;
    for (const IndexDef& d : indexDefs_)
        if (d.name == indexName_)
            return cds->indexFieldNames() == d.fields && cds->descending() == d.descending ? &d : nullptr;
    return nullptr;
}

// Empty as soon as the dataset's order no longer matches the grid's chosen definition, even though
// indexName_ still holds the old name.
QString TOrvoDBGridConsulta::indexName() const
{
    return currentIndexDef() ? indexName_ : QString();
}

// Once the grid has definitions of its own, only the current one counts, so an order set from
// elsewhere marks no column. Without definitions the dataset's own order is read directly, and a
// list sorted before the first title click already shows its arrow.
bool TOrvoDBGridConsulta::isSortedColumn(int column, bool* descending) const
{
    const ClientDataSet* cds = clientDataSet();
    const Field* f = model_->fieldAt(column);
    bool sorted = false;
    bool desc = false;
    if (cds && f) {
        if (!indexDefs_.empty()) {
            const IndexDef* d = currentIndexDef();
            sorted = d && d->fields == f->fieldName();
            desc = sorted && indexName_.contains(QLatin1String("Dec"));
        } else {
            sorted = cds->indexFieldNames() == f->fieldName();
            desc = sorted && cds->descending();
        }
    }
    if (descending)
        *descending = desc;
    return sorted;
}

// Green needs both a sorted column and the grid's own definitions. A list sorted only by the
// dataset gets the arrow but keeps the normal title. titleTextColor follows the same condition, so
// black text goes with green and white with the gradient.
QColor TOrvoDBGridConsulta::titleColor(int column) const
{
    return !indexDefs_.empty() && isSortedColumn(column) ? kMoneyGreen : fixedColor_;
}

QColor TOrvoDBGridConsulta::titleTextColor(int column) const
{
    return !indexDefs_.empty() && isSortedColumn(column) ? QColor(Qt::black) : QColor(Qt::white);
}

// Adds the ascending and descending definitions of one field and names the ascending one, second
// from the end, as current. For a field "Nome" the names are "idxNomeAsc" and "idxNomeDec". The
// name alone does not make a column sorted, since currentIndexDef also compares the dataset's
// order.
void TOrvoDBGridConsulta::createIndexPair(const QString& field)
{
    indexDefs_.push_back({QStringLiteral("idx") + field + QStringLiteral("Asc"), field, false});
    indexDefs_.push_back({QStringLiteral("idx") + field + QStringLiteral("Dec"), field, true});
    indexName_ = indexDefs_[indexDefs_.size() - 2].name;
}

// At most one field has definitions at a time. Clicking A, A, B, A on an unsorted list gives A
// ascending, A descending, B ascending, A ascending. Fields that are not plain data, and blobs,
// are ignored, but the click is still recorded in cliqueNoTitulo_.
void TOrvoDBGridConsulta::titleClick(int column)
{
    cliqueNoTitulo_ = true;
    const ClientDataSet* cds = clientDataSet();
    const Field* f = model_->fieldAt(column);
    if (!cds || !f || f->kind() != FieldKind::Data || isBlobType(f->dataType()))
        return;
    const QString name = f->fieldName();
    const QString asc = QStringLiteral("idx") + name + QStringLiteral("Asc");
    const QString dec = QStringLiteral("idx") + name + QStringLiteral("Dec");
    if (indexDefs_.empty()) {
        // A dataset already ordered by this field goes straight to descending, as if the title had
        // been clicked once before.
        const bool again = cds->indexFieldNames() == name;
        createIndexPair(name);
        selectIndex(column, again ? dec : asc);
        return;
    }
    const IndexDef* current = currentIndexDef();
    // An order set from elsewhere also lands here, since currentIndexDef then gives null; the
    // cycle starts again at ascending.
    if (!current || current->fields != name) {
        indexDefs_.clear();
        createIndexPair(name);
        selectIndex(column, asc);
    } else {
        selectIndex(column, current->descending ? asc : dec);
    }
}

void TOrvoDBGridConsulta::selectIndex(int column, const QString& name)
{
    const auto d = std::find_if(indexDefs_.begin(), indexDefs_.end(), [&](const IndexDef& i) { return i.name == name; });
    if (d == indexDefs_.end())
        return;
    const bool descending = d->descending;
    // The name changes only after the sort has succeeded. On refusal the column width also stays
    // as it was.
    if (!model_->sortByColumn(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder))
        return;
    indexName_ = name;
    growSortedTitle(column);
    repaintAll();
}

// Makes room for the 16-pixel arrow, one step per sort. With a title of 70 in a column of 80, 70
// >= 64 holds and the column becomes 96; at the next click 70 >= 80 fails and the width stays. A
// much longer title may take several clicks.
void TOrvoDBGridConsulta::growSortedTitle(int column)
{
    const QString title = model_->headerData(column, Qt::Horizontal).toString();
    const int textWidth = QFontMetrics(horizontalHeader()->font()).horizontalAdvance(title);
    if (textWidth >= columnWidth(column) - 16)
        setColumnWidth(column, columnWidth(column) + 16);
}

// ---------------------------------------------------------------- ticking

int TOrvoDBGridConsulta::tickPicture(const QVariant& value) const
{
    const bool ticked = value.toString() == kTicked;
    if (checkBox_)
        return ticked ? TdmBPL::CheckMarcado : TdmBPL::CheckVazio;
    if (radioButton_)
        return ticked ? TdmBPL::RadioMarcado : TdmBPL::RadioVazio;
    return -1;
}

// A width of 37 gives 18.5 - 8 = 10.5 and so 10; a width of 39 gives 11.5 and so 12. Below 16
// pixels the result can be negative, and the picture then starts left of the cell.
int TOrvoDBGridConsulta::tickLeft(int columnWidth)
{
    return roundHalfEven(columnWidth / 2.0 - 8);
}

// Acts on the dataset's current record, not on a row passed in, so the cursor must already stand
// on the clicked row. Nothing is written unless editing of the tick is enabled and a current
// record exists. With autoCheck_ a click in any column counts; otherwise only one in the tick
// column does.
void TOrvoDBGridConsulta::cellClick(int column)
{
    cliqueNoTitulo_ = false;
    DataSet* ds = dataSet();
    Field* tick = tickField();
    if (!tick || !editarCK_ || ds->isEmpty() || ds->currentRow() < 0)
        return;
    if (!autoCheck_ && model_->fieldAt(column) != tick)
        return;
    if (checkBox_)
        toggleCheckBox(*ds, *tick);
    else if (radioButton_)
        tickRadio(*ds, *tick);
}

void TOrvoDBGridConsulta::toggleCheckBox(DataSet& ds, Field& tick)
{
    ds.edit();
    // Whatever is not "S", an empty value included, becomes "S"; only "S" turns into "N".
    tick.setAsString(tick.asString() == kTicked ? QStringLiteral("N") : kTicked);
    ds.post();
}

// One ticked record: the rows holding the tick lose it and the current
// one gets it. Other pending changes of the dataset stay.
void TOrvoDBGridConsulta::tickRadio(DataSet& ds, Field& tick)
{
    // The name is copied and the field fetched again after untickOthers, so the reference passed
    // in is not relied on after the other rows have been posted.
    const QString name = tick.fieldName();
    untickOthers(ds, name);
    Field& f = ds.fieldByName(name);
    // A row that already holds the tick keeps it: clicking a selected radio button neither clears
    // it nor posts the record.
    if (f.asString() == kTicked)
        return;
    ds.edit();
    f.setAsString(kTicked);
    ds.post();
}

void TOrvoDBGridConsulta::untickOthers(DataSet& ds, const QString& tickName)
{
    ds.checkBrowseMode();
    const int column = ds.fieldByName(tickName).index();
    // Finds the first ticked row other than the current one, or -1. It is run again from the top
    // after each post, so a row that moved or left the list because of the write does not make a
    // remembered position wrong.
    auto otherTicked = [&]() {
        for (int r = 0; r < ds.recordCount(); ++r)
            if (r != ds.currentRow() && ds.valueAt(r, column).toString() == kTicked)
                return r;
        return -1;
    };
    int row = otherTicked();
    if (row < 0)
        return;
    // A second cursor in the same order writes the other rows, so this
    // cursor stays on its record and no scroll event runs.
    DataSet other;
    // Filter, order and direction must all match those of ds, because rows are handed over by
    // position: the row found as r in ds is reached in the clone as record r + 1. With a different
    // order the wrong records would lose their tick.
    other.cloneCursor(ds);
    other.filter = ds.filter;
    other.setFiltered(ds.filtered());
    other.setIndexFieldNames(ds.indexFieldNames());
    other.setDescending(ds.descending());
    for (; row >= 0; row = otherTicked()) {
        other.setRecNo(row + 1);
        other.edit();
        other.fieldByName(tickName).setAsString(QStringLiteral("N"));
        other.post();
    }
}

// ---------------------------------------------------------------- cursor

void TOrvoDBGridConsulta::followDataSet()
{
    DataSet* ds = dataSet();
    if (!ds || !ds->active() || model_->columnCount() == 0)
        return;
    const int row = ds->currentRow();
    if (row >= 0 && row < model_->rowCount()) {
        const int column = std::clamp(selectedColumn_, 0, model_->columnCount() - 1);
        const QModelIndex idx = model_->index(row, column);
        if (currentIndex() != idx) {
            // setCurrentIndex calls currentChanged before it returns; the flag tells it that this
            // move came from the dataset and must not be sent back.
            following_ = true;
            selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect);
            following_ = false;
        }
    }
    repaintAll();
}

void TOrvoDBGridConsulta::onModelReset()
{
    QStringList names;
    for (int c = 0; c < model_->columnCount(); ++c)
        names << model_->fieldAt(c)->fieldName();
    // Columns are measured only when the list of fields changes, so widths set by the operator
    // survive a refresh or a sort.
    if (names != shownFields_) {
        shownFields_ = names;
        sizeColumnsFromSample();
    }
    followDataSet();
}

// A column is as wide as its title or the widest of the first rows: a long
// list is not read whole to size its columns. The texts are measured as
// paintCell draws them (the grid's font, two pixels each side and the
// edge), not through the style's item layout, which costs far more per cell
// on every opening of a list.
void TOrvoDBGridConsulta::sizeColumnsFromSample()
{
    const int rows = std::min(model_->rowCount(), kSampleRows);
    const QFontMetrics fm(font());
    // Five pixels as the grid is set up: two on each side and one for the edge. A widest text of
    // 90 thus needs a column of 95, unless the title asks for more.
    const int margens = 2 + 2 + 1 + (showGrid() ? 1 : 0);
    for (int c = 0; c < model_->columnCount(); ++c) {
        int width = horizontalHeader()->sectionSizeHint(c);
        for (int r = 0; r < rows; ++r)
            width = std::max(width, fm.horizontalAdvance(model_->data(model_->index(r, c)).toString()) + margens);
        setColumnWidth(c, std::max(width, horizontalHeader()->minimumSectionSize()));
    }
}

// Passes a move made in the view on to the dataset. Rows count from 0 and record numbers from 1,
// hence the + 1. If the dataset throws, the exception is kept in pending_ and the view returns to
// the dataset's row, so the two stay in step.
void TOrvoDBGridConsulta::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    if (current.isValid())
        selectedColumn_ = current.column();
    DataSet* ds = dataSet();
    if (!following_ && current.isValid() && ds && ds->active() && current.row() != ds->currentRow()) {
        // A refused post keeps the cursor; the error reaches the event
        // handler, not the selection model's signal.
        try {
            ds->setRecNo(current.row() + 1);
        } catch (...) {
            pending_ = std::current_exception();
            followDataSet();
        }
    }
    repaintAll();
}

void TOrvoDBGridConsulta::rethrowPending()
{
    // The exchange empties pending_ before throwing, so an error is reported once.
    if (pending_)
        std::rethrow_exception(std::exchange(pending_, nullptr));
}

void TOrvoDBGridConsulta::keyPressEvent(QKeyEvent* e)
{
    // The base class moves the current cell first, which moves the dataset through currentChanged.
    // A refused move then throws in rethrowPending, before cellClick could tick the record that
    // stayed current.
    QTableView::keyPressEvent(e);
    rethrowPending();
    switch (e->key()) {
    // These keys count as a click on the cell they lead to: with autoCheck_ on, Down ticks or
    // unticks the row just reached. Left and Right only move.
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Up:
    case Qt::Key_Down: cellClick(currentIndex().isValid() ? currentIndex().column() : selectedColumn_); break;
    default: break;
    }
}

void TOrvoDBGridConsulta::mousePressEvent(QMouseEvent* e)
{
    // Taken before the base class handles the press, so it is the cell under the mouse at that
    // moment.
    pressed_ = indexAt(e->position().toPoint());
    QTableView::mousePressEvent(e);
    rethrowPending();
}

void TOrvoDBGridConsulta::mouseReleaseEvent(QMouseEvent* e)
{
    QTableView::mouseReleaseEvent(e);
    const QModelIndex idx = indexAt(e->position().toPoint());
    // A click needs the left button and a release on the cell where the press began; dragging to
    // another cell ticks nothing. An invalid index, as over the empty area, never counts.
    const bool click = e->button() == Qt::LeftButton && idx.isValid() && idx == pressed_;
    pressed_ = QModelIndex();
    if (click)
        cellClick(idx.column());
}

// ---------------------------------------------------------------- drawing

QColor TOrvoDBGridConsulta::cellBackground(const QModelIndex& index) const
{
    const bool focusCell = index == currentIndex() || selectionModel()->isSelected(index);
    if (focusCell)
        return corFoco_;
    if (index.row() == model_->currentRow())
        return corLinha_;
    return (index.row() + 1) % 2 == 1 ? corImpar_ : corPar_;
}

// Order matters: background and text, then the form's own drawing, then the tick picture, then the
// edges. The edges come last, so neither the form's drawing nor the picture covers them.
void TOrvoDBGridConsulta::paintCell(QPainter& p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QRect r = option.rect;
    const QColor bg = cellBackground(index);
    const bool tick = isTickColumn(index.column());
    p.fillRect(r, bg);
    if (!tick) {
        p.setFont(option.font);
        p.setPen(QColor(Qt::black));
        const QRect textRect = r.adjusted(2, 0, -2, 0);
        const QString text = option.fontMetrics.elidedText(option.text, option.textElideMode, textRect.width());
        p.drawText(textRect, int(option.displayAlignment | Qt::AlignVCenter), text);
    }
    if (onDrawColumnCell)
        onDrawColumnCell(p, option, index);
    if (tick) {
        // Filled a second time to clear whatever the form's drawing left here, so the tick picture
        // stands on a plain background.
        p.fillRect(r, bg);
        const int picture = tickPicture(index.data(Qt::EditRole));
        if (picture >= 0)
            p.drawImage(QPoint(r.left() + tickLeft(columnWidth(index.column())), r.top() + 1), images_->image(picture));
    }
    p.setPen(kShadow);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

void TOrvoDBGridConsulta::paintTitle(QPainter& p, const QRect& rect, int column) const
{
    const QColor bg = titleColor(column);
    // fixedColor_ acts as the sign for "not highlighted": such a title is painted with the
    // gradient, not with that colour.
    if (bg == fixedColor_) {
        QLinearGradient g(rect.topLeft(), rect.bottomLeft());
        g.setColorAt(0, gradientStart_);
        g.setColorAt(1, gradientEnd_);
        p.fillRect(rect, g);
    } else {
        p.fillRect(rect, bg);
    }
    raisedFrame(p, rect);
    const QString title = model_->headerData(column, Qt::Horizontal).toString();
    const Qt::Alignment align = titleAlignment(*model_, column);
    p.setFont(horizontalHeader()->font());
    p.setPen(titleTextColor(column));
    p.drawText(rect.adjusted(2, 0, -2, 0), int(align | Qt::AlignVCenter), title);
    bool descending = false;
    // A centred title gets no arrow, even when its column is sorted.
    if (!isSortedColumn(column, &descending) || align == Qt::AlignHCenter)
        return;
    const int textWidth = QFontMetrics(horizontalHeader()->font()).horizontalAdvance(title);
    // The arrow stands on the inner side of the text. In a title 100 wide with a text of 40, it
    // starts 44 from the left edge when right-aligned, just before the text, and 45 when
    // left-aligned, just after it.
    const int left = align == Qt::AlignRight ? rect.left() + rect.width() - textWidth - 16 : rect.left() + textWidth + 5;
    p.drawImage(QPoint(left, rect.top()), images_->image(descending ? TdmBPL::SetaDec : TdmBPL::SetaAsc));
}

void TOrvoDBGridConsulta::paintIndicator(QPainter& p, const QRect& rect, int row) const
{
    QLinearGradient g(rect.topLeft(), rect.topRight());
    g.setColorAt(0, gradientStart_);
    g.setColorAt(1, gradientEnd_);
    p.fillRect(rect, g);
    raisedFrame(p, rect);
    // Only the current row gets the marker. It therefore moves only when the header is repainted,
    // which followDataSet and currentChanged ask for through repaintAll.
    if (row != model_->currentRow())
        return;
    const QPointF c = QRectF(rect).center();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawPolygon(QPolygonF({c + QPointF(-2, -4), c + QPointF(-2, 4), c + QPointF(3, 0)}));
}

} // namespace orvo
