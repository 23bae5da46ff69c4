// The response handler: the box or toast for each kind, the focus moved to
// the control at fault (by name or by bound field, through tab and stack
// pages), the first editable control after a success, and responses
// handed over from another thread or after the owner went.
#include "periphery_support.h"

#include "toolkit/Dialogos.h"
#include "toolkit/FieldLink.h"
#include "toolkit/ResponseHandler.h"
#include "toolkit/Toasts.h"

#include <QFrame>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>

using namespace orvo;
using namespace periphery;
using Tipo = DialogosRoteirizados::Tipo;

namespace {

// A frame: a read-only edit, an editable one, a page control whose second
// tab holds an edit bound to Nome, and a stack whose second page holds an
// edit named edtValor.
struct Frame {
    // Declared before the two windows and so destroyed after them: the bound editor never outlives
    // its dataset.
    DataSet ds;
    QWidget owner;
    // These pointers only give access. Each widget belongs to its Qt parent and is deleted along
    // with it.
    QLineEdit* edtCodigo;  // read only, first in the tab order
    QLineEdit* edtBusca;   // the first editable
    QTabWidget* pagina;
    QLineEdit* edtNome;    // bound to Nome, on the second tab
    QStackedWidget* passos;
    QLineEdit* edtValor;   // on the second page of the stack
    QLineEdit* edtFora;    // in another window

    // A second top-level window, never shown. It lets edtFora exist under a valid name without
    // belonging to owner.
    QWidget outraJanela;

    Frame()
    {
        ds.createDataSet({def("Nome", FieldType::String, 40), def("Valor", FieldType::Double)});
        // One blank record, so the bound editor has a row to stand on.
        ds.append();
        ds.post();
        owner.resize(500, 400);
        // Qt chains the focus in order of creation, so the read-only edit has to be made before
        // edtBusca to come first.
        edtCodigo = new QLineEdit(&owner);
        edtCodigo->setObjectName("edtCodigo");
        edtCodigo->setReadOnly(true);
        edtBusca = new QLineEdit(&owner);
        edtBusca->setObjectName("edtBusca");
        pagina = new QTabWidget(&owner);
        pagina->setObjectName("pagina");
        pagina->addTab(new QWidget, "Lista");
        auto* detalhe = new QWidget;
        // The second page has index 1 and starts hidden, so edtNome can take the focus only after
        // the tab is changed.
        pagina->addTab(detalhe, "Detalhe");
        edtNome = new QLineEdit(detalhe);
        edtNome->setObjectName("edtNome");
        new FieldLink(edtNome, &ds, "Nome");
        passos = new QStackedWidget(&owner);
        passos->addWidget(new QWidget);
        auto* segundo = new QWidget;
        passos->addWidget(segundo);
        edtValor = new QLineEdit(segundo);
        edtValor->setObjectName("edtValor");
        edtFora = new QLineEdit(&outraJanela);
        edtFora->setObjectName("edtFora");
        owner.setGeometry(50, 50, 500, 400);
        pagina->setGeometry(0, 60, 500, 150);
        passos->setGeometry(0, 220, 500, 150);
        owner.show();
        owner.activateWindow();
        // Focus checks need an active window, and activation arrives through events. EXPECT is
        // used because an ASSERT returns from the function, which a constructor doesn't allow.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&owner));
    }
    // Asks the window and not the application, so the answer is the child that has or would get
    // the focus even if another window is active.
    QWidget* foco() const { return owner.focusWidget(); }
};

// deleteLater only queues the deletion, so the queue is flushed last; otherwise a toast from one
// case would be counted in the next.
void limpaToasts()
{
    for (QWidget* w : QApplication::allWidgets())
        if (auto* t = qobject_cast<TFrmTimer*>(w))
            t->deleteLater();
    flushDeletes();
}

// Counts the toasts among all widgets of the application. texto receives the message of the last
// one found, which is enough when at most one is expected.
int toastsAbertos(QString* texto = nullptr)
{
    int n = 0;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* t = qobject_cast<TFrmTimer*>(w)) {
            ++n;
            if (texto)
                *texto = t->mensagem();
        }
    return n;
}

} // namespace

TEST(TResponseHandler, AFieldErrorShowsTheBoxThenOpensTheTabAndFocusesTheBoundEditor)
{
    AppTitle titulo;
    Frame f;
    DialogosDeTeste fake;
    // -1 is no valid tab, so it would show that the box never appeared. The hook notes the tab at
    // the moment the box is shown.
    int abaDuranteCaixa = -1;
    fake->aoMostrar = [&](const auto&) { abaDuranteCaixa = f.pagina->currentIndex(); };
    ResponsePtr r = TResponse::New();
    r->AddError("Informe o nome.", &f.ds.fieldByName("Nome"));
    // The response names the field in capitals; the editor is bound to Nome.
    ResponsePtr maiusculas = TResponse::New();
    // This dataset has no editor. It only supplies a field called NOME, so the match with Nome has
    // to go by name, ignoring case, and not by the field object.
    DataSet outro;
    outro.createDataSet({def("NOME", FieldType::String, 40)});
    maiusculas->AddError("Informe o nome.", &outro.fieldByName("NOME"));

    for (const ResponsePtr& resposta : {r, maiusculas}) {
        // Tab, focus and recorded calls are put back so that the second response has to do all the
        // work again.
        f.pagina->setCurrentIndex(0);
        f.edtBusca->setFocus();
        fake->limpar();
        EXPECT_FALSE(TResponseHandler::New(&f.owner)->HandleResponse(resposta));
        ASSERT_EQ(fake->chamadas().size(), 1u);
        EXPECT_EQ(fake->chamadas()[0].tipoMensagem, mtError);
        EXPECT_EQ(fake->chamadas()[0].texto, "Informe o nome.");
        EXPECT_EQ(fake->chamadas()[0].titulo, "QUORVANE");
        EXPECT_EQ(abaDuranteCaixa, 0) << "the box comes first";
        EXPECT_EQ(f.pagina->currentIndex(), 1);
        EXPECT_EQ(f.foco(), f.edtNome);
        // Only a field was given, so the handler must have written the name of the editor it found
        // back into the response.
        EXPECT_EQ(resposta->GetComponenteFocus(), "edtNome");
    }
}

TEST(TResponseHandler, EachKindHasItsBoxAndANamedComponentIsFocusedThroughAStack)
{
    struct Caso {
        const char* nome;
        std::function<void(IResponse&)> monta;
        TMsgDlgType tipo;
    };
    // EDTVALOR finds edtValor whatever the case, and the later edtBusca does not replace it. In
    // the other two rows SetMensagem adds to the message instead of replacing it, so all three
    // show both lines.
    const Caso casos[] = {
        {"error", [](IResponse& r) { r.AddError("a", "EDTVALOR").AddError("b", "edtBusca"); }, mtError},
        {"warning", [](IResponse& r) { r.AddWarning("a", "edtValor"); r.SetMensagem("b"); }, mtWarning},
        {"info", [](IResponse& r) { r.AddInfo("a", "edtValor"); r.SetMensagem("b"); }, mtInformation},
    };
    for (const Caso& c : casos) {
        Frame f;
        DialogosDeTeste fake;
        f.edtBusca->setFocus();
        ResponsePtr r = TResponse::New();
        c.monta(*r);
        EXPECT_FALSE(TResponseHandler::New(&f.owner)->HandleResponse(r)) << c.nome;
        ASSERT_EQ(fake->chamadas().size(), 1u) << c.nome;
        EXPECT_EQ(fake->chamadas()[0].tipoMensagem, c.tipo) << c.nome;
        EXPECT_EQ(fake->chamadas()[0].texto, "a\r\nb") << c.nome << ": the whole message";
        // edtValor is on page 1 of the stack and page 0 was showing, so the page has to be turned
        // before the focus can move.
        EXPECT_EQ(f.passos->currentIndex(), 1) << c.nome;
        EXPECT_EQ(f.foco(), f.edtValor) << c.nome;
    }
}

TEST(TResponseHandler, NothingToShowOrNothingOwnedMovesNothing)
{
    DataSet semEditor;
    semEditor.createDataSet({def("OUTRO", FieldType::String, 5)});
    struct Caso {
        const char* nome;
        std::function<void(IResponse&)> monta;
        // How many boxes are expected. The blank error has neither text nor component and shows
        // none; the other two still show their message although no control can be found.
        size_t caixas;
    };
    const Caso casos[] = {
        {"blank error, no component, no field", [](IResponse& r) { r.AddError("   ", "edtValor"); }, 0},
        {"a component the owner does not own", [](IResponse& r) { r.AddError("x", "edtFora"); }, 1},
        {"a field no editor is bound to", [&](IResponse& r) { r.AddError("x", &semEditor.fieldByName("OUTRO")); }, 1},
    };
    for (const Caso& c : casos) {
        Frame f;
        DialogosDeTeste fake;
        f.edtBusca->setFocus();
        ResponsePtr r = TResponse::New();
        c.monta(*r);
        EXPECT_FALSE(TResponseHandler::New(&f.owner)->HandleResponse(r)) << c.nome;
        EXPECT_EQ(fake->chamadas().size(), c.caixas) << c.nome;
        // The focus stays where the test put it, and neither the tabs nor the stack move.
        EXPECT_EQ(f.foco(), f.edtBusca) << c.nome;
        EXPECT_EQ(f.pagina->currentIndex(), 0) << c.nome;
        EXPECT_EQ(f.passos->currentIndex(), 0) << c.nome;
    }
}

TEST(TResponseHandler, ASuccessShowsAToastWhenAskedAndFocusesTheFirstEditable)
{
    // The call returns the scale in force before it. That value is put back at the end so that
    // later tests keep their timing.
    const double escala = definirEscalaTempoToasts(1000);
    struct Caso {
        const char* nome;
        const char* mensagem;
        bool mostrar;
        int toasts;
    };
    const Caso casos[] = {
        {"message, shown", "Pasta criada.", true, 1},
        {"message, not shown", "Pasta criada.", false, 0},
        {"blank message", "  ", true, 0},
    };
    for (const Caso& c : casos) {
        Frame f;
        DialogosDeTeste fake;
        // The focus starts away from edtBusca, so finding it there later is the handler's doing.
        f.edtValor->setFocus();
        ResponsePtr r = TResponse::New();
        r->SetMensagem(c.mensagem);
        r->SetShowMessageOnSucess(c.mostrar);
        EXPECT_TRUE(TResponseHandler::New(&f.owner)->HandleResponse(r)) << c.nome;
        EXPECT_TRUE(fake->chamadas().empty()) << c.nome << ": no box for a success";
        QString texto;
        EXPECT_EQ(toastsAbertos(&texto), c.toasts) << c.nome;
        if (c.toasts) {
            EXPECT_EQ(texto, c.mensagem);
        }
        EXPECT_EQ(f.foco(), f.edtBusca) << c.nome << ": the read-only edit is passed over";
        limpaToasts();
    }
    definirEscalaTempoToasts(escala);
}

TEST(TResponseHandler, ASuccessOverPanelsOnlyFocusesNothing)
{
    QWidget owner;
    auto* painel = new QFrame(&owner);
    // The edit sits inside a panel and not directly on the owner, so it does not count as the
    // first editable control.
    auto* edit = new QLineEdit(painel);
    new QFrame(&owner);
    owner.show();
    owner.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
    edit->clearFocus(); // the window gave it the focus when it became active
    auto handler = std::make_shared<TResponseHandler>(&owner);
    EXPECT_EQ(handler->primeiroEditavel(), nullptr);
    EXPECT_TRUE(handler->HandleResponse(TResponse::New()));
    EXPECT_FALSE(edit->hasFocus());
}

// The handler is called on a worker thread, but widgets may be touched only on the main one, so
// the box has to be passed over to it.
TEST(TResponseHandler, AResponseFromAnotherThreadIsShownOnTheMainThread)
{
    Frame f;
    DialogosDeTeste fake;
    bool caixaNaPrincipal = false;
    fake->aoMostrar = [&](const auto&) {
        caixaNaPrincipal = QThread::currentThread() == QCoreApplication::instance()->thread();
    };
    auto handler = TResponseHandler::New(&f.owner);
    // Starts as true, so a false afterwards must have come from HandleResponse.
    bool resultado = true;
    QThread* tarefa = QThread::create([&] {
        ResponsePtr r = TResponse::New();
        r->AddWarning("Arquivo não encontrado.", "edtValor");
        resultado = handler->HandleResponse(r);
    });
    tarefa->start();
    // Events are processed while waiting. Blocking in QThread::wait would stop the main thread
    // from showing the box.
    ASSERT_TRUE(pumpUntil([&] { return tarefa->isFinished(); }));
    // A QThread must not be destroyed while it runs, so it is deleted only once isFinished has
    // been seen.
    delete tarefa;
    EXPECT_FALSE(resultado);
    ASSERT_EQ(fake->chamadas().size(), 1u);
    EXPECT_TRUE(caixaNaPrincipal);
    EXPECT_EQ(f.foco(), f.edtValor);
}

TEST(TResponseHandler, AnOwnerThatWentStillGetsTheMessageShown)
{
    DialogosDeTeste fake;
    auto owner = std::make_unique<QWidget>();
    new QLineEdit(owner.get());
    auto handler = TResponseHandler::New(owner.get());
    // The owner and its edit are destroyed while the handler still exists, so the handler must
    // notice this and skip the search for a control. The message itself is still shown.
    owner.reset();
    ResponsePtr r = TResponse::New();
    r->AddError("Falha no envio.", "edtValor");
    EXPECT_FALSE(handler->HandleResponse(r));
    ASSERT_EQ(fake->chamadas().size(), 1u);
    // A success needs no owner either: there is nothing to focus, and the result is still true.
    EXPECT_TRUE(handler->HandleResponse(TResponse::New()));
}
