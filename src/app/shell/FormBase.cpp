/*
 * Builds the frame shared by the screens and decides what the keys do in it. The constructor
 * stacks title, tool bar, body and bottom bar in the order in which the mounting methods run. Keys
 * pass two stages: an event filter on the application offers them to teclaPrevia before the
 * focused control sees them, which is where the focus is moved; a plain Escape is left to
 * keyPressEvent, reached when the focused control did not use it. TFormBaseCompras puts its F1 and
 * Escape rules in front of the same two stages and falls back to the base.
 */
#include "app/shell/FormBase.h"

#include "app/shell/Aplicacao.h"
#include "data/BaseDados.h"
#include "data/OrvoUtil.h"
#include "toolkit/Aplicativo.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvo {

namespace {

void pintaFundo(QWidget* w, const QColor& cor)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, cor);
    w->setPalette(p);
    // Without this a child widget does not fill itself with the Window colour set above.
    w->setAutoFillBackground(true);
}

QFrame* painel(const char* nome, QWidget* pai)
{
    auto* f = new QFrame(pai);
    f->setObjectName(QString::fromLatin1(nome));
    pintaFundo(f, TFormBase::corDeFundo());
    return f;
}

// A panel holding one button, sized to it.
template <class Botao>
Botao* botaoEmPainel(QFrame* pnl, const char* nome, const QString& texto)
{
    // The panel must not have a layout yet, since a widget holds just one. Hiding the panel later
    // removes the button and its space from the bar together.
    auto* b = new Botao(pnl);
    b->setObjectName(QString::fromLatin1(nome));
    b->setText(texto);
    auto* l = new QHBoxLayout(pnl);
    l->setContentsMargins(2, 2, 2, 2);
    l->addWidget(b);
    return b;
}

QToolButton* botaoDeFerramenta(QFrame* pnl, const char* nome, const QString& texto, QStyle::StandardPixmap icone)
{
    auto* b = botaoEmPainel<QToolButton>(pnl, nome, texto);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setIcon(iconeDoEstilo(b->style(), icone));
    b->setIconSize(QSize(32, 32));
    b->setMinimumWidth(80);
    // A QToolButton takes the focus by Tab alone by default. With this a click takes it too, so
    // the field being edited loses the focus before the button's action runs.
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

QPushButton* botaoInferior(QFrame* pnl, const char* nome, const QString& texto, QStyle::StandardPixmap icone)
{
    auto* b = botaoEmPainel<QPushButton>(pnl, nome, texto);
    b->setIcon(iconeDoEstilo(b->style(), icone));
    b->setIconSize(QSize(26, 26));
    // Push buttons in a dialog are auto-default, and Enter in a field would press one; here Enter
    // has to stay free for moving the focus.
    b->setAutoDefault(false);
    return b;
}

// Controls that use Enter, Up and Down themselves.
bool usaSetas(const QWidget* w)
{
    // The focus can sit on an inner part, such as the editor open in a grid cell, so the parents
    // are tried up to the window.
    for (; w; w = w->parentWidget()) {
        if (qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w)
            || qobject_cast<const QAbstractItemView*>(w))
            return true;
        if (w->isWindow())
            break;
    }
    return false;
}

bool semModificadores(const QKeyEvent* e)
{
    // Keys of the numeric pad carry KeypadModifier; without the mask its Enter would count as a
    // modified key and not move the focus.
    return (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

bool visivelEHabilitado(const QWidget* w)
{
    if (!w)
        return false;
    // Visibility is asked relative to the parent, so a button inside a hidden panel still counts
    // as visible and callers test the panel separately. A widget without a parent answers by its
    // own flags, and null gives false.
    const QWidget* pai = w->parentWidget();
    return pai ? w->isVisibleTo(pai) && w->isEnabledTo(pai) : !w->isHidden() && w->isEnabled();
}

// ------------------------------------------------------------------ gradient panel

TPainelGradiente::TPainelGradiente(QWidget* parent)
    : QWidget(parent), rotulo_(new QLabel(this)), inicial_(TFormBase::corDoTitulo()), final_(TFormBase::corDeFundo())
{
    rotulo_->setObjectName(QStringLiteral("lblTitulo"));
    QFont f = rotulo_->font();
    f.setBold(true);
    // A 10-point font becomes 14 points.
    f.setPointSizeF(f.pointSizeF() * 1.4);
    rotulo_->setFont(f);
    QPalette p = rotulo_->palette();
    p.setColor(QPalette::WindowText, Qt::white);
    rotulo_->setPalette(p);
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(10, 6, 10, 6);
    l->addWidget(rotulo_);
    l->addStretch();
    setMinimumHeight(36);
}

QString TPainelGradiente::caption() const
{
    return rotulo_->text();
}

void TPainelGradiente::setCaption(const QString& texto)
{
    rotulo_->setText(texto);
}

void TPainelGradiente::setCores(const QColor& inicial, const QColor& final)
{
    inicial_ = inicial;
    final_ = final;
    // Asks for a repaint; paintEvent reads the new colours then.
    update();
}

void TPainelGradiente::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The ends come from the current rectangle at each paint, so the gradient follows a resize.
    QLinearGradient g(rect().topLeft(), rect().topRight());
    g.setColorAt(0, inicial_);
    g.setColorAt(1, final_);
    p.fillRect(rect(), g);
}

// ------------------------------------------------------------------ TFormBase

QColor TFormBase::corDeFundo()
{
    // Written as red, green, blue: the header's $D8E9EC holds the same bytes in the opposite
    // order.
    return QColor(0xEC, 0xE9, 0xD8);
}

QColor TFormBase::corDoTitulo()
{
    return QColor(64, 128, 128);
}

TFormBase::TFormBase(QWidget* parent) : TForm(parent)
{
    setObjectName(QStringLiteral("FormBase"));
    pintaFundo(this, corDeFundo());
    resize(800, 560);

    auto* principal = new QVBoxLayout(this);
    principal->setContentsMargins(0, 0, 0, 0);
    principal->setSpacing(0);
    montaTitulo(principal);
    montaBarraDeFerramentas(principal);
    PnCorpo = new QWidget(this);
    PnCorpo->setObjectName(QStringLiteral("PnCorpo"));
    // The stretch of 1 gives the body the spare height; the title and the bars have none.
    principal->addWidget(PnCorpo, 1);
    montaBarraInferior(principal);

    // Has to follow montaBarraInferior, which creates BtnSair.
    ligaAoManipulador(BtnSair, &QPushButton::clicked, this, &TFormBase::BtnSairClick);
    // Installed on the application, so the filter also receives events of other windows; this is
    // why eventFilter compares window() with this.
    qApp->installEventFilter(this);
}

TFormBase::~TFormBase()
{
    // Removed while the object is still a TFormBase, so that events sent while its base classes
    // are destroyed no longer come through here.
    qApp->removeEventFilter(this);
}

void TFormBase::montaTitulo(QVBoxLayout* principal)
{
    PnTitulo = new TPainelGradiente(this);
    PnTitulo->setObjectName(QStringLiteral("PnTitulo"));
    principal->addWidget(PnTitulo);
}

void TFormBase::montaBarraDeFerramentas(QVBoxLayout* principal)
{
    PnInc = painel("PnInc", this);
    auto* l = new QHBoxLayout(PnInc);
    l->setContentsMargins(4, 2, 4, 2);
    l->setSpacing(0);
    pnlBtnIncluir = painel("pnlBtnIncluir", PnInc);
    pnlBtnAlterar = painel("pnlBtnAlterar", PnInc);
    pnlBtnExcluir = painel("pnlBtnExcluir", PnInc);
    pnlBtnLocalizar = painel("pnlBtnLocalizar", PnInc);
    pnlBtnImprimir = painel("pnlBtnImprimir", PnInc);
    // The letters marked in this bar, I, A, E, L and P, differ from one another and from the C and
    // R of the bottom bar. A descendant that changes a caption should keep them apart.
    BtnIncluir = botaoDeFerramenta(pnlBtnIncluir, "BtnIncluir", QStringLiteral("&Inserir"), QStyle::SP_FileIcon);
    BtnAlterar = botaoDeFerramenta(pnlBtnAlterar, "BtnAlterar", QStringLiteral("&Alterar"),
                                   QStyle::SP_FileDialogContentsView);
    BtnExcluir = botaoDeFerramenta(pnlBtnExcluir, "BtnExcluir", QStringLiteral("&Excluir"), QStyle::SP_TrashIcon);
    BtnLocalizar = botaoDeFerramenta(pnlBtnLocalizar, "BtnLocalizar", QStringLiteral("&Localizar"),
                                     QStyle::SP_FileDialogDetailedView);
    BtnImprimir = botaoDeFerramenta(pnlBtnImprimir, "BtnImprimir", QStringLiteral("Im&primir"),
                                    QStyle::SP_DialogSaveButton);
    // This list sets the order on screen, while Tab follows the order of creation above; moving a
    // button means changing both.
    for (QFrame* p : {pnlBtnIncluir, pnlBtnAlterar, pnlBtnExcluir, pnlBtnLocalizar, pnlBtnImprimir})
        l->addWidget(p);
    l->addStretch();
    principal->addWidget(PnInc);
}

void TFormBase::montaBarraInferior(QVBoxLayout* principal)
{
    PnConf = painel("PnConf", this);
    barraInferior_ = new QHBoxLayout(PnConf);
    barraInferior_->setContentsMargins(4, 2, 4, 2);
    // The stretch pushes pnButton to the right; whatever is inserted before it, such as the help
    // button at index 0, stays on the left.
    barraInferior_->addStretch();
    pnButton = painel("pnButton", PnConf);
    auto* l = new QHBoxLayout(pnButton);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    pnlBtnOk = painel("pnlBtnOk", pnButton);
    pnlBtnCancel = painel("pnlBtnCancel", pnButton);
    pnlBtnSair = painel("pnlBtnSair", pnButton);
    BtnOk = botaoInferior(pnlBtnOk, "BtnOk", QStringLiteral("&Confirmar"), QStyle::SP_DialogApplyButton);
    BtnCancel = botaoInferior(pnlBtnCancel, "BtnCancel", QStringLiteral("Cancela&r"), QStyle::SP_DialogCancelButton);
    BtnSair = botaoInferior(pnlBtnSair, "BtnSair", QStringLiteral("Sair (Esc)"), QStyle::SP_DialogCloseButton);
    for (QFrame* p : {pnlBtnOk, pnlBtnCancel, pnlBtnSair})
        l->addWidget(p);
    // While this panel is hidden, clicaBotaoCancelar passes over BtnSair; a descendant that wants
    // Sair shows the panel.
    pnlBtnSair->hide();
    barraInferior_->addWidget(pnButton);
    principal->addWidget(PnConf);
}

void TFormBase::setTitulo(const QString& texto)
{
    PnTitulo->setCaption(texto);
}

QString TFormBase::titulo() const
{
    return PnTitulo->caption();
}

void TFormBase::BtnSairClick()
{
    done(QDialog::Rejected);
}

bool TFormBase::clicaBotaoCancelar()
{
    // isVisibleTo(this) takes hidden panels in between into account, unlike visivelEHabilitado. If
    // neither button can be pressed the result is false and nothing happens.
    for (QPushButton* b : {BtnCancel, BtnSair})
        if (b->isVisibleTo(this) && b->isEnabled()) {
            b->click();
            return true;
        }
    return false;
}

bool TFormBase::navega(QKeyEvent* e)
{
    if (!semModificadores(e))
        return false;
    const int k = e->key();
    const bool enter = k == Qt::Key_Return || k == Qt::Key_Enter;
    if (!enter && k != Qt::Key_Down && k != Qt::Key_Up)
        return false;
    QWidget* foco = QApplication::focusWidget();
    // The window test comes first because the application's focus may be in another window.
    if (foco && foco->window() == this && usaSetas(foco))
        return false;
    // Leaves Enter to the focused button; the cast gives null when nothing has the focus.
    if (enter && qobject_cast<QAbstractButton*>(foco))
        return false;
    // Forward for Enter and Down, back for Up. The key counts as handled even if there was no
    // other control to go to.
    focusNextPrevChild(k != Qt::Key_Up);
    return true;
}

bool TFormBase::teclaPrevia(QKeyEvent* e)
{
    return navega(e);
}

bool TFormBase::eventFilter(QObject* watched, QEvent* event)
{
    // For a letter shared by several captions Qt sends an ambiguous shortcut event, which by
    // itself moves the focus without clicking.
    if (event->type() == QEvent::Shortcut && watched->isWidgetType()
        && static_cast<QWidget*>(watched)->window() == this
        && pressionaAceleradorRepetido(this, *static_cast<QShortcutEvent*>(event)))
        return true;
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        // A key the form leaves alone travels up to the parents and comes
        // by again; the answer depends only on the key and the focus, so
        // it stays the same.
        if (static_cast<QWidget*>(watched)->window() == this && teclaPrevia(static_cast<QKeyEvent*>(event)))
            return true;
    }
    return TForm::eventFilter(watched, event);
}

void TFormBase::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape && semModificadores(e)) {
        clicaBotaoCancelar();
        // Accepted even when no button was pressed: passed on to a QDialog, a plain Escape would
        // reject the dialog.
        e->accept();
        return;
    }
    TForm::keyPressEvent(e);
}

// ------------------------------------------------------------------ TFormBaseCompras

TFormBaseCompras::TFormBaseCompras(QWidget* parent) : TFormBase(parent)
{
    setObjectName(QStringLiteral("FormBaseCompras"));
    spHelpForm = new QToolButton(PnConf);
    spHelpForm->setObjectName(QStringLiteral("spHelpForm"));
    spHelpForm->setAutoRaise(true);
    spHelpForm->setToolTip(QStringLiteral("Arquivo de Ajuda da Janela"));
    spHelpForm->setIcon(spHelpForm->style()->standardIcon(QStyle::SP_DialogHelpButton));
    spHelpForm->setIconSize(QSize(24, 24));
    // Keeps the help button out of the sequence that Tab and Enter walk through, and a click on it
    // leaves the focus in the field.
    spHelpForm->setFocusPolicy(Qt::NoFocus);
    barraInferior()->insertWidget(0, spHelpForm);
    FormCreate();
}

void TFormBaseCompras::FormCreate()
{
    // Without a data module the caption is set here from the program's name.
    if (Tdm* d = dm())
        d->CaptionForm(this);
    else
        setWindowTitle(VersaoPrograma(QStringLiteral("Quorvane")));
}

bool TFormBaseCompras::FormKeyDown(int tecla)
{
    if (tecla != Qt::Key_F1 || !visivelEHabilitado(spHelpForm))
        return false;
    spHelpForm->click();
    return true;
}

bool TFormBaseCompras::FormKeyPress(QChar tecla)
{
    // Applies just when the Sair panel is shown. Then Sair goes before Cancelar, the reverse of
    // clicaBotaoCancelar: with Sair disabled and Cancelar available, Cancelar is clicked. The
    // panels are tested on their own because visivelEHabilitado ignores parents.
    if (tecla != QChar(27) || !visivelEHabilitado(pnlBtnSair))
        return false;
    if (visivelEHabilitado(BtnSair)) {
        BtnSair->click();
        return true;
    }
    if (visivelEHabilitado(pnlBtnCancel) && visivelEHabilitado(BtnCancel)) {
        BtnCancel->click();
        return true;
    }
    return false;
}

bool TFormBaseCompras::teclaPrevia(QKeyEvent* e)
{
    // When the help button cannot be pressed this returns false, and F1 goes on to the focused
    // control.
    if (e->key() == Qt::Key_F1 && semModificadores(e))
        return FormKeyDown(Qt::Key_F1);
    return TFormBase::teclaPrevia(e);
}

void TFormBaseCompras::keyPressEvent(QKeyEvent* e)
{
    // If FormKeyPress finds nothing to click, the base handles the same Escape and tries Cancelar,
    // then Sair.
    if (e->key() == Qt::Key_Escape && semModificadores(e) && FormKeyPress(QChar(27))) {
        e->accept();
        return;
    }
    TFormBase::keyPressEvent(e);
}

} // namespace orvo
