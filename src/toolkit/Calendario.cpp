/*
 * Runs the pop-up month calendar: a common window with a grid of days, and two single-instance
 * kinds that differ in the edit they serve and in modality. An edit opens its kind through abre,
 * which stores the edit and calls abrePara to place, fill and show the window. The active date is
 * the central state: preenche writes the grid and the caption from it, while cell moves and month
 * steps change it. Enter or a double click runs escolhe, which hides the window and passes the
 * date to the edit through the virtual entrega.
 */
#include "toolkit/Calendario.h"

#include "toolkit/Aplicativo.h"
#include "toolkit/EvDateEdit.h"

#include <QApplication>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>

namespace orvo {

namespace {

constexpr int kLarguraCelula = 25;
constexpr int kAlturaCelula = 15;
// Six rows hold any month: 31 days starting on a Saturday need 6 + 31 = 37 of the 42 cells.
constexpr int kSemanas = 6;
// Passed at construction and again to poeNaJanela, because a change of parent sets the window
// flags anew.
constexpr Qt::WindowFlags kJanelaCalendario = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;

// 1 for Sunday to 7 for Saturday.
int diaDaSemana(const QDate& d)
{
    // Qt counts Monday as 1 and Sunday as 7, so the remainder turns Sunday into 0 + 1 = 1 and
    // Saturday into 6 + 1 = 7.
    return d.dayOfWeek() % 7 + 1;
}

// The horizontal up/down control: its right half adds, its left half
// subtracts.
class UpDownMonth : public QWidget {
public:
    // Receives -1 or 1 and the modifier keys held; while it is unset, presses do nothing.
    std::function<void(int, Qt::KeyboardModifiers)> aoPasso;

    explicit UpDownMonth(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("UpDownMonth"));
        setCursor(Qt::ArrowCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const int meio = width() / 2;
        for (int lado = 0; lado < 2; ++lado) {
            const QRect r(lado * meio, 0, meio, height());
            p.fillRect(r, palette().button());
            p.setPen(palette().color(QPalette::Dark));
            p.setBrush(Qt::NoBrush); // the frame only: the arrow's brush would fill the half
            p.drawRect(r.adjusted(0, 0, -1, -1));
            const int cx = r.center().x(), cy = r.center().y();
            // The direction of the arrow: with -1 the tip lies at cx - 2 and the base at cx + 2,
            // so it points left.
            const int d = lado == 0 ? -1 : 1;
            const QPoint seta[3] = {{cx + 2 * d, cy}, {cx - 2 * d, cy - 3}, {cx - 2 * d, cy + 3}};
            p.setBrush(palette().buttonText());
            p.setPen(Qt::NoPen);
            p.drawPolygon(seta, 3);
        }
    }
    // One press is one step; holding the button does not repeat it.
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && aoPasso)
            aoPasso(e->position().x() < width() / 2.0 ? -1 : 1, e->modifiers());
    }
};

} // namespace

// Both tests measure the calendar from the edit's top left corner. For an edit 100 by 22 at (1800,
// 100), a calendar of 180 by 125 and an area of 1920 by 1040: 1980 passes the right side, so left
// is 1800 + 100 - 180 - 2 = 1718; 225 fits in the height, so top is 100 + 22 - 3 = 119.
QPoint posicaoCalendario(const QRect& edit, const QSize& calendario, const QRect& area)
{
    const int x = edit.x(), y = edit.y();
    const int direita = area.x() + area.width(), baixo = area.y() + area.height();
    const int left = x + calendario.width() > direita ? x + edit.width() - calendario.width() - 2 : x - 2;
    const int top = y + calendario.height() > baixo ? y - calendario.height() - 2 : y + edit.height() - 3;
    return {left, top};
}

// Counts months from year 0, then limits the day to the length of the month reached. 31 January
// 2024 plus one: 2024 * 12 + 0 + 1 = 24289, which is year 2024, remainder 1, so February, and the
// day becomes 29. Stepping back gives 29 January, not 31. QDate has no year 0, so a step into it
// gives an invalid date, which setActiveDate replaces with today.
QDate passoCalendario(const QDate& d, int meses)
{
    const int total = d.year() * 12 + (d.month() - 1) + meses;
    const int ano = total / 12, mes = total % 12 + 1;
    return QDate(ano, mes, qMin(d.day(), QDate(ano, mes, 1).daysInMonth()));
}

// The Sunday on or before the first of the month. 1 May 2024 is a Wednesday (4), so the grid
// starts 3 days earlier, on 28 April; a month that begins on a Sunday starts in the first cell.
QDate inicioGradeCalendario(const QDate& d)
{
    const QDate primeiro(d.year(), d.month(), 1);
    return primeiro.addDays(-(diaDaSemana(primeiro) - 1));
}

// Builds the window once; the dates and the real caption come with the first setActiveDate. The
// close button and the month control are children of the caption label at fixed positions, which
// works because the window's size is fixed.
TFrmCalendario::TFrmCalendario(const QString& nome)
    : QWidget(nullptr, kJanelaCalendario)
{
    setObjectName(nome);
    setFixedSize(kLarguraCalendario, kAlturaCalendario);
    QPalette fundo = palette();
    fundo.setColor(QPalette::Window, QColor(0, 0, 64));
    setPalette(fundo);
    setAutoFillBackground(true);

    auto* panBack = new QFrame(this);
    panBack->setObjectName(QStringLiteral("PanBack"));
    panBack->setFrameShape(QFrame::Box);
    panBack->setLineWidth(1);
    // rect() already has the fixed size set above, so the frame needs no handling of later
    // resizes.
    panBack->setGeometry(rect());
    auto* layout = new QVBoxLayout(panBack);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);

    panMonth_ = new QLabel(QStringLiteral("Janeiro/2000"), panBack);
    panMonth_->setObjectName(QStringLiteral("PanMonth"));
    panMonth_->setFixedHeight(16);
    panMonth_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    panMonth_->setIndent(3);
    panMonth_->setAutoFillBackground(true);
    panMonth_->installEventFilter(this);
    layout->addWidget(panMonth_);

    btnClose_ = new QToolButton(panMonth_);
    btnClose_->setObjectName(QStringLiteral("BtnClose"));
    btnClose_->setGeometry(159, 2, 15, 13);
    btnClose_->setText(QStringLiteral("x"));
    // The focus stays on the grid, where the arrow keys, Enter and Escape are handled.
    btnClose_->setFocusPolicy(Qt::NoFocus);
    connect(btnClose_, &QToolButton::clicked, this, &QWidget::hide);

    auto* upDown = new UpDownMonth(panMonth_);
    upDown->setGeometry(127, 2, 30, 13);
    upDown->aoPasso = [this](int sentido, Qt::KeyboardModifiers mods) { passo(sentido, mods); };
    upDownMonth_ = upDown;

    grid_ = new QTableWidget(kSemanas, 7, panBack);
    grid_->setObjectName(QStringLiteral("StrGrid"));
    layout->addWidget(grid_);
    montaGrade();
    pintaMes(false);
}

// Prepares the look, the cells and the signals of the grid; preenche later changes only the
// contents of the cells.
void TFrmCalendario::montaGrade()
{
    QFont fonte = font();
    fonte.setPixelSize(10);
    grid_->setFont(fonte);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid_->setShowGrid(false);
    grid_->setFrameShape(QFrame::NoFrame);
    grid_->setTabKeyNavigation(true);
    grid_->setWordWrap(false);
    grid_->verticalHeader()->hide();
    // The style's minimum may be larger than a cell of 15 pixels, so the limit is lowered before
    // the size is set.
    grid_->verticalHeader()->setMinimumSectionSize(1);
    grid_->verticalHeader()->setDefaultSectionSize(kAlturaCelula);
    grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The fixed row of weekday names, with a line under it.
    QHeaderView* dias = grid_->horizontalHeader();
    dias->setMinimumSectionSize(1);
    dias->setDefaultSectionSize(kLarguraCelula);
    dias->setSectionResizeMode(QHeaderView::Fixed);
    dias->setFixedHeight(kAlturaCelula);
    dias->setSectionsClickable(false);
    dias->setHighlightSections(false);
    dias->setFont(fonte);
    dias->setStyleSheet(QStringLiteral("QHeaderView::section { background-color: palette(button); "
                                       "color: palette(highlight); border: none; "
                                       "border-bottom: 1px solid palette(dark); padding: 0px; }"));
    QStringList nomes;
    const QLocale local;
    for (int coluna = 0; coluna < 7; ++coluna)
        nomes << local.dayName(coluna == 0 ? 7 : coluna, QLocale::ShortFormat); // Sunday first
    grid_->setHorizontalHeaderLabels(nomes);
    // Every cell gets its item here, which is why preenche can use them without a null check.
    // Index 9 is row 1, column 2. The table owns the items.
    for (int i = 0; i < kSemanas * 7; ++i) {
        auto* item = new QTableWidgetItem;
        item->setTextAlignment(Qt::AlignCenter);
        grid_->setItem(i / 7, i % 7, item);
    }
    // The table counts its rows from 0 below the header; the class's cell methods count the
    // weekday header as row 0, hence the + 1.
    connect(grid_, &QTableWidget::currentCellChanged, this,
            [this](int linha, int coluna) { celulaSelecionada(linha + 1, coluna); });
    connect(grid_, &QTableWidget::cellDoubleClicked, this, [this] { escolhe(); });
    // Keys arrive at the grid itself but mouse events at its viewport, so both are watched.
    grid_->installEventFilter(this);
    grid_->viewport()->installEventFilter(this);
}

// Fills the grid again even when the month stays the same; an invalid date becomes today.
void TFrmCalendario::setActiveDate(const QDate& d)
{
    activeDate_ = d.isValid() ? d : hoje();
    preenche();
}

void TFrmCalendario::preenche()
{
    inicio_ = inicioGradeCalendario(activeDate_);
    for (int i = 0; i < kSemanas * 7; ++i) {
        const QDate d = inicio_.addDays(i);
        QTableWidgetItem* item = grid_->item(i / 7, i % 7);
        item->setText(QString::number(d.day()));
        // The full date is kept with the cell, since the day number alone does not tell which
        // month it belongs to; dataDaCelula reads it back.
        item->setData(Qt::UserRole, d);
        const bool outroMes = d.month() != activeDate_.month() || d.year() != activeDate_.year();
        // The empty value matters: it removes the gray left by the month shown before, and
        // celulaCinza takes any foreground set here as a day outside the month.
        item->setData(Qt::ForegroundRole, outroMes ? QVariant(QBrush(Qt::gray)) : QVariant());
    }
    QString legenda = QLocale().monthName(activeDate_.month(), QLocale::LongFormat) + u'/'
                      + QString::number(activeDate_.year());
    // Locales such as Portuguese write months in lower case, so "maio/2024" becomes "Maio/2024".
    // Only a to z are raised.
    if (!legenda.isEmpty() && legenda[0] >= u'a' && legenda[0] <= u'z')
        legenda[0] = legenda[0].toUpper();
    panMonth_->setText(legenda);
    // The grid's current cell follows the active date.
    const qint64 deslocamento = inicio_.daysTo(activeDate_);
    // setCurrentCell emits currentCellChanged before it returns, and the flag makes
    // celulaSelecionada ignore that move as not the user's. For 15 May 2024 the grid starts on 28
    // April, so the offset is 17: row 17 / 7 = 2, column 17 % 7 = 3.
    changingCel_ = true;
    grid_->setCurrentCell(int(deslocamento / 7), int(deslocamento % 7));
    changingCel_ = false;
}

// The active date changes at once, so Enter pressed straight after a move chooses the new day even
// if the refill for another month is still waiting.
void TFrmCalendario::celulaSelecionada(int linha, int coluna)
{
    if (changingCel_)
        return;
    const QDate d = dataDaCelula(linha, coluna);
    if (!d.isValid())
        return;
    const bool outroMes = d.month() != activeDate_.month() || d.year() != activeDate_.year();
    activeDate_ = d;
    // Filled again once the grid has finished with the click or the key.
    if (outroMes)
        QTimer::singleShot(0, this, [this] { preenche(); });
}

// Rows 1 to 6 are weeks; row 0, the header, gives an invalid date, as does a cell outside the
// grid.
QDate TFrmCalendario::dataDaCelula(int linha, int coluna) const
{
    const QTableWidgetItem* item = linha >= 1 ? grid_->item(linha - 1, coluna) : nullptr;
    return item ? item->data(Qt::UserRole).toDate() : QDate();
}

// Row 0 answers with the weekday name, the rows below with the day number; outside the grid the
// text is empty.
QString TFrmCalendario::textoDaCelula(int linha, int coluna) const
{
    if (linha == 0) {
        const QTableWidgetItem* h = grid_->horizontalHeaderItem(coluna);
        return h ? h->text() : QString();
    }
    const QTableWidgetItem* item = grid_->item(linha - 1, coluna);
    return item ? item->text() : QString();
}

bool TFrmCalendario::celulaCinza(int linha, int coluna) const
{
    const QTableWidgetItem* item = linha >= 1 ? grid_->item(linha - 1, coluna) : nullptr;
    return item && item->data(Qt::ForegroundRole).isValid();
}

// The column is x and the row is y, counted from 1 as in dataDaCelula, so the result fits its
// arguments swapped.
QPoint TFrmCalendario::celulaAtual() const
{
    return {grid_->currentColumn(), grid_->currentRow() + 1};
}

QString TFrmCalendario::legendaMes() const
{
    return panMonth_->text();
}

// A step is one month, with Shift 12 (a year), with Ctrl 120 (ten years); Shift wins when both are
// held.
void TFrmCalendario::passo(int sentido, Qt::KeyboardModifiers mods)
{
    const int meses = (mods & Qt::ShiftModifier) ? 12 : (mods & Qt::ControlModifier) ? 120 : 1;
    setActiveDate(passoCalendario(activeDate_, sentido * meses));
}

// The date is copied and the window hidden before delivery, so whatever the edit does on receiving
// it happens with the calendar already closed.
void TFrmCalendario::escolhe()
{
    const QDate d = activeDate_;
    hide();
    if (dono_)
        entrega(d);
}

// The old edit's connection is dropped first; otherwise its destruction would hide a calendar now
// serving another edit. poeNaJanela may hide the window, so show follows it, and the date is set
// before show so that the old month never appears. The focus goes to the grid last, because its
// key filter works only there.
void TFrmCalendario::abrePara(QWidget* edit, const QDate& data)
{
    if (dono_ != edit) {
        disconnect(donoSumiu_);
        dono_ = edit;
        // An edit that goes away closes its calendar.
        donoSumiu_ = connect(edit, &QObject::destroyed, this, &QWidget::hide);
    }
    poeNaJanela(this, edit->window(), kJanelaCalendario);
    const QRect r(edit->mapToGlobal(QPoint(0, 0)), edit->size());
    const QScreen* tela = edit->screen() ? edit->screen() : QGuiApplication::primaryScreen();
    if (tela)
        move(posicaoCalendario(r, size(), tela->availableGeometry()));
    setActiveDate(data);
    show();
    raise();
    activateWindow();
    grid_->setFocus(Qt::OtherFocusReason);
}

// Colors the caption like a title bar: dark with white text while the window is active, light with
// dark text otherwise.
void TFrmCalendario::pintaMes(bool ativo)
{
    QPalette p = panMonth_->palette();
    p.setColor(QPalette::Window, ativo ? QColor(43, 68, 83) : QColor(191, 205, 219));
    p.setColor(QPalette::WindowText, ativo ? QColor(Qt::white) : QColor(67, 78, 84));
    panMonth_->setPalette(p);
}

void TFrmCalendario::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    // Other changes must stop here: setting the palette in the constructor already raises one,
    // before the caption label exists.
    if (e->type() != QEvent::ActivationChange)
        return;
    const bool ativo = isActiveWindow();
    pintaMes(ativo);
    // The order of the tests keeps the virtual question to the derived kind for a window that is
    // on screen and has just lost activation.
    if (!ativo && isVisible() && ocultaAoDesativar())
        hide();
}

// Moves the window by the distance from the last global position, then stores the new one; local
// positions would shift along with the window. It returns false so that a press on the grid still
// selects its day.
bool TFrmCalendario::arrasta(QEvent* event)
{
    auto* m = static_cast<QMouseEvent*>(event);
    const QPoint global = m->globalPosition().toPoint();
    if (event->type() == QEvent::MouseButtonPress && m->button() == Qt::LeftButton) {
        last_ = global;
    } else if (event->type() == QEvent::MouseMove && (m->buttons() & Qt::LeftButton)) {
        move(pos() + global - last_);
        last_ = global;
    }
    return false;
}

// Takes only Enter and Escape from the grid. Arrow keys go on to the table, which moves the
// current cell and so reaches celulaSelecionada.
bool TFrmCalendario::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == grid_ && event->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent*>(event)->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            escolhe();
            return true;
        }
        if (k == Qt::Key_Escape) {
            hide();
            return true;
        }
    }
    // The viewport is included, so holding the left button over the days drags the window just as
    // the caption does.
    if ((watched == panMonth_ || watched == grid_->viewport())
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove))
        return arrasta(event);
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- the two kinds

namespace {

// A guarded pointer, because the calendar becomes a child of the edit's window and can be
// destroyed with it; instancia then finds null and builds a new one.
QPointer<TFrmDateEdCal>& calendarioSimples()
{
    static QPointer<TFrmDateEdCal> c;
    return c;
}

// Separate from the simple kind's pointer, so one calendar of each kind can exist at the same
// time.
QPointer<TFrmDBDateEdCal>& calendarioDados()
{
    static QPointer<TFrmDBDateEdCal> c;
    return c;
}

// Kept for the rest of the run; goes with the event loop.
void ficaAteOFim(QWidget* calendario)
{
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, calendario, &QObject::deleteLater);
}

} // namespace

TFrmDateEdCal::TFrmDateEdCal() : TFrmCalendario(QStringLiteral("TFrmDateEdCal"))
{
    // While this kind is open the application's other windows take no input; TFrmDBDateEdCal sets
    // no modality.
    setWindowModality(Qt::ApplicationModal);
}

TFrmDateEdCal& TFrmDateEdCal::instancia()
{
    if (!calendarioSimples()) {
        calendarioSimples() = new TFrmDateEdCal;
        ficaAteOFim(calendarioSimples());
    }
    return *calendarioSimples();
}

// Never creates the calendar: null when there is none at the moment.
TFrmDateEdCal* TFrmDateEdCal::existente()
{
    return calendarioSimples();
}

// edit_ is set before abrePara, because activation changes while the window is shown may already
// ask ocultaAoDesativar, which reads it. An empty edit opens on today.
void TFrmDateEdCal::abre(TEvDateEdit* edit)
{
    edit_ = edit;
    abrePara(edit, edit->dateEmpty() ? hoje() : edit->dateValue());
}

void TFrmDateEdCal::entrega(const QDate& d)
{
    if (edit_)
        edit_->escolheData(d);
}

// Without an edit the answer is false, and losing activation leaves the calendar open.
bool TFrmDateEdCal::ocultaAoDesativar() const
{
    return edit_ && edit_->autoHideCalendar();
}

TFrmDBDateEdCal::TFrmDBDateEdCal() : TFrmCalendario(QStringLiteral("TFrmDBDateEdCal")) {}

// Makes the calendar again if the previous one went with its parent window, and ties each new one
// to the end of the event loop.
TFrmDBDateEdCal& TFrmDBDateEdCal::instancia()
{
    if (!calendarioDados()) {
        calendarioDados() = new TFrmDBDateEdCal;
        ficaAteOFim(calendarioDados());
    }
    return *calendarioDados();
}

TFrmDBDateEdCal* TFrmDBDateEdCal::existente()
{
    return calendarioDados();
}

// Same order as in TFrmDateEdCal::abre: the edit first, then the window that asks about it.
void TFrmDBDateEdCal::abre(TEvDBDateEdit* edit)
{
    edit_ = edit;
    abrePara(edit, edit->dateEmpty() ? hoje() : edit->dateValue());
}

// The date goes to the edit's own escolheData; nothing happens if the edit is gone.
void TFrmDBDateEdCal::entrega(const QDate& d)
{
    if (edit_)
        edit_->escolheData(d);
}

bool TFrmDBDateEdCal::ocultaAoDesativar() const
{
    return edit_ && edit_->autoHideCalendar();
}

} // namespace orvo
