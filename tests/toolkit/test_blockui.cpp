// Interface blocking: the overlay over the main window or over a container,
// the controls a container lock disables and gives back, nested blockers,
// and a container that goes before its blocker.
#include "periphery_support.h"

#include "toolkit/BlockUI.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

using namespace orvo;
using namespace periphery;

namespace {

int tag(const QWidget* w)
{
    return w->property("Tag").toInt();
}

// A form with a panel at (100, 50) holding edits, a label, a group box and
// an inner panel with a button.
struct Tela {
    QWidget form;
    QFrame* painel;
    QLineEdit* livre;
    QLineEdit* desabilitada;
    QLineEdit* comTag;
    QLabel* rotulo;
    QGroupBox* grupo;
    QLineEdit* noGrupo;
    QFrame* interno;
    QPushButton* botao;

    Tela()
    {
        form.resize(600, 400);
        painel = new QFrame(&form);
        painel->setGeometry(100, 50, 300, 200);
        livre = new QLineEdit(painel);
        desabilitada = new QLineEdit(painel);
        desabilitada->setEnabled(false);
        comTag = new QLineEdit(painel);
        comTag->setProperty("Tag", 5);
        rotulo = new QLabel(QStringLiteral("Nome"), painel);
        grupo = new QGroupBox(painel);
        noGrupo = new QLineEdit(grupo);
        interno = new QFrame(painel);
        botao = new QPushButton(interno);
        form.show();
    }
    int overlays() const { return painel->findChildren<TBlockUIOverlay*>(Qt::FindDirectChildrenOnly).size(); }
};

} // namespace

TEST(TBlockUI, APanelGetsAnOverlayAndItsControlsAreDisabledAndGivenBack)
{
    Tela t;
    {
        TBlockUI bloqueio(t.painel);
        ASSERT_TRUE(bloqueio.locked());
        QWidget* o = bloqueio.overlay();
        EXPECT_EQ(o->parentWidget(), t.painel);
        EXPECT_EQ(o->geometry(), QRect(0, 0, 300, 200)) << "over the panel itself";
        EXPECT_TRUE(o->isVisible());

        for (QWidget* w : {static_cast<QWidget*>(t.livre), static_cast<QWidget*>(t.grupo),
                           static_cast<QWidget*>(t.botao)}) {
            EXPECT_FALSE(w->isEnabled()) << w->metaObject()->className();
            EXPECT_EQ(tag(w), TBlockUI::kMarca);
        }
        EXPECT_FALSE(t.noGrupo->isEnabled()) << "inside a disabled group box";
        EXPECT_TRUE(t.comTag->isEnabled()) << "a Tag other than 0 is left alone";
        EXPECT_TRUE(t.rotulo->isEnabled());
        EXPECT_TRUE(t.interno->isEnabled()) << "panels keep their state";
        EXPECT_TRUE(t.painel->isEnabled());

        t.painel->resize(350, 240);
        EXPECT_EQ(o->geometry(), QRect(0, 0, 350, 240)) << "follows the panel's size";
    }
    EXPECT_EQ(t.overlays(), 0);
    for (QWidget* w : {static_cast<QWidget*>(t.livre), static_cast<QWidget*>(t.noGrupo),
                       static_cast<QWidget*>(t.botao)}) {
        EXPECT_TRUE(w->isEnabled()) << w->metaObject()->className();
        EXPECT_EQ(tag(w), 0);
    }
    EXPECT_FALSE(t.desabilitada->isEnabled()) << "disabled before the lock, disabled after";
    EXPECT_EQ(tag(t.comTag), 5);
}

// The controls inside a container are walked before the container itself,
// so a container left alone (its Tag in use, disabled, a frame of another
// kind) does not leave its controls usable.
TEST(TBlockUI, ControlsInsideAContainerLeftAloneAreDisabledToo)
{
    QWidget form;
    auto* painel = new QFrame(&form);
    painel->setGeometry(0, 0, 300, 200);
    auto* comTag = new QGroupBox(painel);
    comTag->setProperty("Tag", 7);
    auto* noComTag = new QLineEdit(comTag);
    auto* desabilitado = new QGroupBox(painel);
    auto* noDesabilitado = new QPushButton(desabilitado);
    desabilitado->setEnabled(false);
    auto* moldura = new QWidget(painel); // a plain panel inside a group box
    auto* grupo = new QGroupBox(moldura);
    auto* fundo = new QFrame(grupo);
    auto* noFundo = new QLineEdit(fundo);
    form.show();
    {
        TBlockUI bloqueio(painel);
        EXPECT_TRUE(comTag->isEnabled());
        EXPECT_EQ(tag(comTag), 7);
        for (QWidget* w : {static_cast<QWidget*>(noComTag), static_cast<QWidget*>(noFundo),
                           static_cast<QWidget*>(grupo)}) {
            EXPECT_FALSE(w->isEnabled()) << w->metaObject()->className();
            EXPECT_EQ(tag(w), TBlockUI::kMarca) << w->metaObject()->className();
        }
        // Its own flag was on: it is marked like the others.
        EXPECT_FALSE(noDesabilitado->isEnabledTo(desabilitado));
        EXPECT_EQ(tag(noDesabilitado), TBlockUI::kMarca);
    }
    for (QWidget* w : {static_cast<QWidget*>(noComTag), static_cast<QWidget*>(noFundo),
                       static_cast<QWidget*>(grupo), static_cast<QWidget*>(noDesabilitado)}) {
        EXPECT_TRUE(w->isEnabledTo(w->parentWidget())) << w->metaObject()->className();
        EXPECT_EQ(tag(w), 0) << w->metaObject()->className();
    }
    EXPECT_FALSE(desabilitado->isEnabled());
    EXPECT_EQ(tag(comTag), 7);
}

TEST(TBlockUI, NestedBlockersReleaseAControlOnlyWithTheLastOfThem)
{
    struct Caso {
        const char* nome;
        QWidget* (*segundo)(Tela&);
        QWidget* (*controle)(Tela&);
    };
    const Caso casos[] = {
        {"same panel twice", [](Tela& t) -> QWidget* { return t.painel; },
         [](Tela& t) -> QWidget* { return t.livre; }},
        {"inner panel inside a blocked one", [](Tela& t) -> QWidget* { return t.interno; },
         [](Tela& t) -> QWidget* { return t.botao; }},
        {"the form around a blocked panel", [](Tela& t) -> QWidget* { return &t.form; },
         [](Tela& t) -> QWidget* { return t.livre; }},
    };
    for (const Caso& c : casos) {
        Tela t;
        QWidget* controle = c.controle(t);
        auto primeiro = std::make_unique<TBlockUI>(t.painel);
        auto segundo = std::make_unique<TBlockUI>(c.segundo(t));
        EXPECT_EQ(TBlockUI::bloqueiosDe(controle), 2) << c.nome;
        primeiro.reset();
        EXPECT_FALSE(controle->isEnabled()) << c.nome << ": still held by the other blocker";
        segundo.reset();
        EXPECT_TRUE(controle->isEnabled()) << c.nome;
        EXPECT_EQ(tag(controle), 0) << c.nome;
        EXPECT_TRUE(t.livre->isEnabled() && t.botao->isEnabled()) << c.nome;
    }
}

// The panel goes while the lock holds, and its controls and the overlay
// with it: the blocker lets go of all of them (the sanitizer build also
// sees any touch of the gone widgets) and still gives back a control that
// left the panel before it went.
TEST(TBlockUI, AContainerDestroyedBeforeTheReleaseIsNotTouched)
{
    Tela t;
    auto* aoLado = new QLineEdit(&t.form); // beside the panel, never blocked
    auto bloqueio = std::make_unique<TBlockUI>(t.painel);
    ASSERT_TRUE(bloqueio->locked());
    const QPointer<QWidget> overlay = bloqueio->overlay();
    const QPointer<QLineEdit> saiu = t.livre;
    saiu->setParent(&t.form);
    EXPECT_FALSE(saiu->isEnabled());

    delete t.painel;
    EXPECT_TRUE(overlay.isNull()) << "the overlay went with its panel";
    EXPECT_FALSE(bloqueio->locked());
    EXPECT_EQ(bloqueio->component(), nullptr);
    EXPECT_EQ(bloqueio->overlay(), nullptr);
    bloqueio->Lock();
    EXPECT_FALSE(bloqueio->locked()) << "nothing is left to lock";

    bloqueio.reset();
    ASSERT_FALSE(saiu.isNull());
    EXPECT_TRUE(saiu->isEnabled());
    EXPECT_EQ(tag(saiu), 0);
    EXPECT_EQ(TBlockUI::bloqueiosDe(saiu), 0);
    EXPECT_TRUE(aoLado->isEnabled());
    EXPECT_TRUE(t.form.findChildren<TBlockUIOverlay*>().isEmpty());
}

TEST(TBlockUI, LockTwiceMakesOneOverlayAndLockAfterUnlockLocksAgain)
{
    Tela t;
    TBlockUI bloqueio(t.painel);
    bloqueio.Lock();
    EXPECT_EQ(t.overlays(), 1);
    EXPECT_EQ(TBlockUI::bloqueiosDe(t.livre), 1);
    bloqueio.Unlock();
    EXPECT_EQ(t.overlays(), 0);
    EXPECT_TRUE(t.livre->isEnabled());
    bloqueio.Lock();
    EXPECT_EQ(t.overlays(), 1);
    EXPECT_FALSE(t.livre->isEnabled());
}

TEST(TBlockUI, TheMainWindowGetsAWindowOverItAndKeepsItsControls)
{
    {
        TBlockUI semJanela; // no main window: nothing at all
        EXPECT_FALSE(semJanela.locked());
        EXPECT_EQ(semJanela.component(), nullptr);
    }
    auto principal = showMainWindow();
    auto* edit = new QLineEdit(principal.get());
    principal->setCentralWidget(edit);
    {
        TBlockUI bloqueio;
        ASSERT_TRUE(bloqueio.locked());
        QWidget* o = bloqueio.overlay();
        EXPECT_TRUE(o->isWindow());
        EXPECT_TRUE(o->isVisible());
        EXPECT_EQ(o->geometry(), principal->frameGeometry());
        EXPECT_NEAR(o->windowOpacity(), 110 / 255.0, 0.01);
        EXPECT_TRUE(edit->isEnabled()) << "the overlay keeps the mouse away; nothing is disabled";
    }
    EXPECT_TRUE(principal->findChildren<TBlockUIOverlay*>().isEmpty());
}
