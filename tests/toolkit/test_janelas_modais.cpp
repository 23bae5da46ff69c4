// The windows that open over a modal screen (the calendars, the calculator,
// the wait window) and the ways text and the focus reach the edits on one.
// Every screen of the program is application modal: the operator's clicks,
// keys and drops are sent through the windows' own event path (QTest on the
// QWindow, the window system's interface), where modality applies.
#include "data/DataSet.h"
#include "data/Espera.h"
#include "net/Http.h"
#include "support/qt_printers.h"
#include "toolkit/Aguarde.h"
#include "toolkit/Aplicativo.h"
#include "toolkit/Calendario.h"
#include "toolkit/EvDBNumEdit.h"
#include "toolkit/EvDateEdit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <qpa/qplatformdrag.h>
#include <qpa/qwindowsysteminterface.h>

#include <functional>
#include <memory>

using namespace orvo;

namespace {

using QWSI = QWindowSystemInterface;

// Today for the date rules here.
class HojeFixo {
public:
    HojeFixo() : anterior_(definirRelogioData([] { return QDate(2026, 3, 31); })) {}
    ~HojeFixo() { definirRelogioData(anterior_); }

private:
    RelogioData anterior_;
};

QWindow* janelaDe(QWidget* w)
{
    return w->window()->windowHandle();
}

QPoint naJanela(QWidget* w, QPoint p)
{
    return w->mapTo(w->window(), p);
}

// The operator's click, double click and key, as the window system brings
// them to the window under the mouse or to the window with the focus.
void clica(QWidget* alvo, Qt::MouseButton botao = Qt::LeftButton)
{
    QTest::mouseClick(janelaDe(alvo), botao, Qt::NoModifier, naJanela(alvo, alvo->rect().center()));
}

void clicaDuasVezes(QWidget* alvo, QPoint ponto)
{
    QTest::mouseDClick(janelaDe(alvo), Qt::LeftButton, Qt::NoModifier, naJanela(alvo, ponto));
}

void tecla(QWidget* janela, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    QTest::keyClick(janela->windowHandle(), k, m);
}

void digita(QWidget* janela, const char* texto)
{
    for (const char* c = texto; *c; ++c)
        QTest::keyClick(janela->windowHandle(), *c);
}

// The window manager giving the window the activation (a click on it, a
// box over it closing).
void ativa(QWidget* janela)
{
    QWSI::handleWindowActivated<QWSI::SynchronousDelivery>(janela->windowHandle());
    QCoreApplication::processEvents();
}

// A screen as the program shows its screens: application modal, over a
// main window, with the edits on an in-memory row.
class TelaModal : public ::testing::Test {
protected:
    void SetUp() override
    {
        principal.setObjectName("principal");
        principal.show();
        // Active before the screen opens: its activation must not come after
        // the screen's.
        ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == &principal; }));

        cds.createDataSet({{"DATA", {}, {}, FieldType::Date, 0, 0, false},
                           {"NUMSEQUENCIAL", {}, {}, FieldType::Integer, 0, 0, false}});
        cds.open();
        cds.append();
        cds.fieldByName("DATA").setValue(QDate(2025, 6, 30));
        cds.fieldByName("NUMSEQUENCIAL").setValue(3);
        cds.post();

        tela = new QDialog(&principal);
        tela->setObjectName("tela");
        tela->setWindowModality(Qt::ApplicationModal);
        edData = new TEvDBDateEdit(tela);
        edData->setObjectName("edData");
        edData->setDataSet(&cds);
        edData->setDataField("DATA");
        edFiltro = new TEvDateEdit(tela);
        edFiltro->setObjectName("edFiltro");
        edFiltro->setDateValue(QDate(2025, 6, 30));
        edNumero = new TEvDBNumEdit(tela);
        edNumero->setObjectName("edNumSequencial");
        edNumero->setDecimals(0);
        edNumero->setMinimumWidth(160);
        edNumero->setDataSet(&cds);
        edNumero->setDataField("NUMSEQUENCIAL");
        outro = new QLineEdit(tela);
        outro->setObjectName("edOutro");
        auto* l = new QHBoxLayout(tela);
        for (QWidget* w : std::initializer_list<QWidget*>{edData, edFiltro, edNumero, outro})
            l->addWidget(w);
        tela->show();
        ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == tela; }));
        ASSERT_EQ(QGuiApplication::modalWindow(), tela->windowHandle());
        outro->setFocus(Qt::TabFocusReason);
    }
    void TearDown() override
    {
        for (QWidget* p : std::initializer_list<QWidget*>{TFrmDBDateEdCal::existente(), TFrmDateEdCal::existente(),
                                                           TFrmDBNumEdCalc::existente()})
            if (p)
                p->hide();
        delete tela;
        cds.close();
    }

    // Enters the edit with Tab and presses C there.
    void abrePopup(QWidget* edit)
    {
        edit->setFocus(Qt::TabFocusReason);
        tecla(tela, Qt::Key_C);
    }

    HojeFixo hoje;
    QMainWindow principal;
    ClientDataSet cds;
    QDialog* tela = nullptr;
    TEvDBDateEdit* edData = nullptr;
    TEvDateEdit* edFiltro = nullptr;
    TEvDBNumEdit* edNumero = nullptr;
    QLineEdit* outro = nullptr;
};

QPoint pontoDaData(TFrmCalendario* cal, const QDate& d)
{
    auto* grade = cal->findChild<QTableWidget*>("StrGrid");
    for (int linha = 1; linha <= 6; ++linha)
        for (int coluna = 0; coluna < 7; ++coluna)
            if (cal->dataDaCelula(linha, coluna) == d)
                return grade->viewport()->mapTo(cal, grade->visualItemRect(grade->item(linha - 1, coluna)).center());
    ADD_FAILURE() << "no cell for the date";
    return {};
}

} // namespace

// The calendar takes the operator's double click, keys and its "x" over the
// modal screen, and closes when the operator goes back to the screen.
TEST_F(TelaModal, TheCalendarsTakeClicksAndKeysOverTheScreen)
{
    struct Caso {
        const char* nome;
        TEvCustomDateEdit* edit;
        std::function<TFrmCalendario*()> janela;
        // What the edit holds once the date is chosen.
        std::function<QString()> texto;
    };
    const Caso casos[] = {
        {"TEvDBDateEdit", edData, [] { return static_cast<TFrmCalendario*>(TFrmDBDateEdCal::existente()); },
         [this] { return edData->text(); }},
        {"TEvDateEdit", edFiltro, [] { return static_cast<TFrmCalendario*>(TFrmDateEdCal::existente()); },
         [this] { return edFiltro->dateText(); }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        abrePopup(c.edit);
        TFrmCalendario* cal = c.janela();
        ASSERT_NE(cal, nullptr);
        ASSERT_TRUE(cal->isVisible());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(cal));

        clicaDuasVezes(cal, pontoDaData(cal, QDate(2025, 6, 10)));
        EXPECT_FALSE(cal->isVisible()) << "the double click chose nothing";
        EXPECT_EQ(c.texto(), "10/06/2025");

        // Keys go to the calendar, not to the edit under it.
        abrePopup(c.edit);
        ASSERT_TRUE(cal->isVisible());
        tecla(cal, Qt::Key_Right);
        tecla(cal, Qt::Key_Return);
        EXPECT_FALSE(cal->isVisible());
        EXPECT_EQ(c.texto(), "11/06/2025");

        abrePopup(c.edit);
        tecla(cal, Qt::Key_Right);
        tecla(cal, Qt::Key_Escape);
        EXPECT_FALSE(cal->isVisible());
        abrePopup(c.edit);
        clica(cal->findChild<QToolButton*>("BtnClose"));
        EXPECT_FALSE(cal->isVisible()) << "the x closed nothing";
        EXPECT_EQ(c.texto(), "11/06/2025");
        EXPECT_EQ(cal->legendaMes(), "Junho/2025");
    }
    if (cds.state() != DataSetState::Browse)
        cds.cancel();

    // Opened, then the operator goes back to the screen (its Cancelar, its
    // list): the calendar goes.
    abrePopup(edData);
    TFrmCalendario* cal = TFrmDBDateEdCal::existente();
    ASSERT_TRUE(cal->isVisible());
    ativa(cal);
    ASSERT_EQ(QApplication::activeWindow(), cal);
    ativa(tela);
    EXPECT_FALSE(cal->isVisible());
}

// The calculator opens the same way over the screen and hands its result.
TEST_F(TelaModal, TheCalculatorTakesClicksOverTheScreen)
{
    abrePopup(edNumero);
    TFrmDBNumEdCalc* calc = TFrmDBNumEdCalc::existente();
    ASSERT_NE(calc, nullptr);
    ASSERT_TRUE(calc->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(calc));
    for (QPushButton* b : {calc->Btn4, calc->Btn2, calc->BtnOK})
        clica(b);
    EXPECT_FALSE(calc->isVisible());
    EXPECT_EQ(edNumero->text(), "42");
}

// The month stepper paints both arrows on the button face.
TEST(CalendarioPasso, BothHalvesOfTheStepperShowTheirArrow)
{
    QDialog tela;
    auto* edit = new TEvDateEdit(&tela);
    tela.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tela));
    edit->setFocus();
    edit->showCalendar();
    TFrmDateEdCal* cal = TFrmDateEdCal::existente();
    ASSERT_NE(cal, nullptr);
    QWidget* passo = cal->findChild<QWidget*>("UpDownMonth");
    ASSERT_NE(passo, nullptr);
    const QImage img = passo->grab().toImage();
    const QColor face = passo->palette().color(QPalette::Button), seta = passo->palette().color(QPalette::ButtonText);
    ASSERT_NE(face, seta);
    const int meio = passo->width() / 2;
    int setaPorLado[2] = {0, 0}, facePorLado[2] = {0, 0};
    for (int y = 1; y < img.height() - 1; ++y)
        for (int x = 1; x < img.width() - 1; ++x) {
            const QColor c = img.pixelColor(x, y);
            setaPorLado[x >= meio] += c == seta;
            facePorLado[x >= meio] += c == face;
        }
    EXPECT_GT(setaPorLado[0], 0);
    EXPECT_EQ(setaPorLado[1], setaPorLado[0]) << "the right half is painted with the arrow's colour";
    EXPECT_GT(facePorLado[1], setaPorLado[1]);
    cal->hide();
}

// ---------------------------------------------------------------- wait window

namespace {

// A server that takes the request and never answers: a stalled download.
class ServidorMudo {
public:
    ServidorMudo() { servidor_.listen(QHostAddress::LocalHost, 0); }
    QString endereco() const { return QStringLiteral("http://127.0.0.1:%1/api/files/arquivos/7/download").arg(servidor_.serverPort()); }

private:
    QTcpServer servidor_;
};

} // namespace

// A download over the modal screen under the wait window: the window lies
// on the screen, over the screen, and its Cancelar, clicked by the
// operator, stops the transfer.
TEST_F(TelaModal, TheWaitWindowsCancelarStopsTheDownload)
{
    const QRect area = principal.screen()->availableGeometry();
    principal.setGeometry(area); // as large as the screen: its corner is the screen's
    const JanelaEspera anterior = definirJanelaEspera({});
    const net::CancelOffer ofertaAnterior = net::setCancelOffer({});
    instalaJanelaEspera();

    ServidorMudo servidor;
    net::HttpRequest pedido;
    pedido.url = servidor.endereco();
    pedido.totalTimeoutMs = 60000; // a click that does not arrive fails the test, not the run
    pedido.cancel = std::make_shared<net::HttpCancel>();

    QRect antes, depois;
    QWidget* dono = nullptr;
    bool clicou = false;
    QTimer operador;
    operador.setInterval(10);
    QObject::connect(&operador, &QTimer::timeout, [&] {
        TFrmAguarde* j = FrmAguarde();
        if (!j || !j->btnCancelar->isVisible() || !j->windowHandle() || !j->windowHandle()->isExposed())
            return;
        operador.stop();
        depois = j->frameGeometry();
        dono = j->parentWidget();
        clica(j->btnCancelar);
        clicou = true;
    });

    mostraEspera(true, "Baixando anexo da API...", 0, 0);
    ASSERT_NE(FrmAguarde(), nullptr);
    antes = FrmAguarde()->frameGeometry();
    operador.start();
    QElapsedTimer relogio;
    relogio.start();
    net::HttpError::Kind falha = net::HttpError::Kind::Other;
    try {
        net::perform(pedido);
        ADD_FAILURE() << "the stalled download ended by itself";
    } catch (const net::HttpError& e) {
        falha = e.kind();
    }
    mostraEspera(false, QString(), 0, 0);
    EXPECT_TRUE(clicou);
    EXPECT_EQ(falha, net::HttpError::Kind::Cancelled) << "waited " << relogio.elapsed() << " ms";
    EXPECT_EQ(dono, tela);
    EXPECT_TRUE(area.contains(antes)) << antes.x() << "," << antes.y() << " " << antes.width() << "x" << antes.height();
    EXPECT_TRUE(area.contains(depois)) << depois.x() << "," << depois.y() << " " << depois.width() << "x" << depois.height();

    net::setCancelOffer(ofertaAnterior);
    definirJanelaEspera(anterior);
}

// The wait window of work under a modal screen lies over that screen, by
// its bottom right corner, wherever the screen is on the main window; with
// no screen up it is by the main window's corner.
TEST_F(TelaModal, TheWaitWindowLiesOverTheScreenItWaitsFor)
{
    const QRect area = principal.screen()->availableGeometry();
    principal.setGeometry(area);
    const JanelaEspera anterior = definirJanelaEspera({});
    instalaJanelaEspera();
    const struct {
        const char* nome;
        QRect tela;
    } casos[] = {{"a screen smaller than the window", {area.left() + 60, area.top() + 40, 700, 500}},
                 {"a screen narrower than the wait window", {area.left() + 200, area.top() + 100, 300, 400}}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        tela->setGeometry(c.tela);
        QCoreApplication::processEvents();
        const QRect quadro = tela->frameGeometry();
        mostraEspera(true, "Aguarde...", 0, 0);
        ASSERT_NE(FrmAguarde(), nullptr);
        const QRect espera = FrmAguarde()->frameGeometry();
        mostraEspera(false, QString(), 0, 0);
        EXPECT_EQ(FrmAguarde(), nullptr);
        const auto texto = [](const QRect& r) {
            return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x"
                   + std::to_string(r.height());
        };
        if (quadro.width() >= espera.width()) {
            EXPECT_TRUE(quadro.contains(espera)) << texto(espera) << " over " << texto(quadro);
            EXPECT_EQ(espera.right(), quadro.right()) << texto(espera) << " over " << texto(quadro);
        } else {
            EXPECT_EQ(espera.left(), quadro.left()) << texto(espera) << " over " << texto(quadro);
        }
        EXPECT_EQ(espera.top(), quadro.top() + quadro.height() - 80) << texto(espera) << " over " << texto(quadro);
    }
    // No screen: the main window's corner, on the screen.
    tela->hide();
    QCoreApplication::processEvents();
    mostraEspera(true, "Aguarde...", 0, 0);
    ASSERT_NE(FrmAguarde(), nullptr);
    const QRect espera = FrmAguarde()->frameGeometry();
    mostraEspera(false, QString(), 0, 0);
    EXPECT_TRUE(principal.frameGeometry().contains(espera));
    EXPECT_EQ(espera.top(), principal.frameGeometry().top() + principal.frameGeometry().height() - 80);
    definirJanelaEspera(anterior);
}

// ---------------------------------------------------------------- text into the numeric edit

// A text dropped on the sequence number goes through the typing rules, as
// Ctrl+V does: "R$ 1.250,75" in an edit of 0 decimals is 1250.
TEST_F(TelaModal, TextDroppedOnTheNumericEditFollowsTheRules)
{
    const QString colado = QString::fromUtf8("R$ 1.250,75");
    QGuiApplication::clipboard()->setText(colado);
    edNumero->setFocus(Qt::TabFocusReason);
    tecla(tela, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edNumero->text(), "1250");
    cds.cancel();
    outro->setFocus(Qt::TabFocusReason);

    QMimeData dados;
    dados.setText(colado);
    const QPoint ponto = naJanela(edNumero, edNumero->rect().center());
    QWSI::handleDrag(janelaDe(edNumero), &dados, ponto, Qt::CopyAction, Qt::LeftButton, Qt::NoModifier);
    const QPlatformDropQtResponse r =
        QWSI::handleDrop(janelaDe(edNumero), &dados, ponto, Qt::CopyAction, Qt::LeftButton, Qt::NoModifier);
    EXPECT_TRUE(r.isAccepted());
    EXPECT_EQ(edNumero->text(), "1250");
    EXPECT_EQ(cds.state(), DataSetState::Edit);
    edNumero->setFocus(Qt::TabFocusReason);
    outro->setFocus(Qt::TabFocusReason);
    cds.post();
    EXPECT_EQ(cds.fieldByName("NUMSEQUENCIAL").value(), QVariant(1250));
}

// The X selection pasted with the middle button, where the platform has
// one (run it under X: QT_QPA_PLATFORM=xcb).
TEST_F(TelaModal, TheSelectionPastedWithTheMiddleButtonFollowsTheRules)
{
    if (!QGuiApplication::clipboard()->supportsSelection())
        GTEST_SKIP() << "the platform has no X selection";
    QGuiApplication::clipboard()->setText(QString::fromUtf8("R$ 1.250,75"), QClipboard::Selection);
    edNumero->setFocus(Qt::TabFocusReason);
    clica(edNumero, Qt::MiddleButton);
    EXPECT_EQ(edNumero->text(), "1250");
    outro->setFocus(Qt::TabFocusReason);
    cds.post();
    EXPECT_EQ(cds.fieldByName("NUMSEQUENCIAL").value(), QVariant(1250));
}

// ---------------------------------------------------------------- the date edit's exit

// The program moves the focus while the screen is inactive (a box of a
// required field over it): once the screen is active again the date edit
// has left, as when the operator leaves it.
TEST_F(TelaModal, TheDateEditLeavesWhenTheProgramMovesTheFocusMeanwhile)
{
    edData->setFocus(Qt::TabFocusReason);
    digita(tela, "2005");
    ASSERT_EQ(edData->displayText(), "20/05/____");

    QDialog caixa(tela);
    caixa.setWindowModality(Qt::ApplicationModal);
    caixa.show();
    ativa(&caixa);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&caixa));
    outro->setFocus(); // what the screen does about the empty field
    caixa.hide();
    ativa(tela);
    ASSERT_TRUE(outro->hasFocus());
    EXPECT_EQ(edData->text(), "20/05/2026");
    EXPECT_FALSE(edData->focado());
    EXPECT_EQ(cds.fieldByName("DATA").value(), QVariant(QDate(2026, 5, 20)));

    // The plain edit leaves as well; the focus coming back to the edit
    // (the box closed over it) is no exit.
    edFiltro->setFocus(Qt::TabFocusReason);
    digita(tela, "07");
    caixa.show();
    ativa(&caixa);
    caixa.hide();
    ativa(tela);
    EXPECT_TRUE(edFiltro->focado());
    EXPECT_EQ(edFiltro->displayText(), "07/__/____");
    caixa.show();
    ativa(&caixa);
    outro->setFocus();
    caixa.hide();
    ativa(tela);
    EXPECT_EQ(edFiltro->dateText(), "07/03/2026");
}
