// The document screens from the main window, on the program's own
// application object.
#include "DocumentosFixture.h"

#include "app/documentos/AtosPublicacoes.h"
#include "app/documentos/Contratos.h"
#include "app/documentos/Convenios.h"
#include "app/documentos/Licitacoes.h"
#include "app/documentos/TerceiroSetor.h"
#include "app/shell/Aplicacao.h"
#include "app/shell/Principal.h"
#include "support/janela_modal.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QPdfDocument>
#include <QPdfView>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <iostream>

using namespace orvo;

// Opens the document screens through their real widgets and checks what they show on the demo
// data. One case goes through the main window's menu and group bar, one creates the screens
// directly to count paint events and list readings, and one previews stored documents and saves
// images of the screens. Every case ends by expecting that caixas recorded no call, so an
// unexpected message box fails the case and prints its text. The function at the end supplies the
// TAplicacao object these cases run on.
class DocumentosMenuTest : public DocumentosFixture {};

// Each entry and its group-bar item open their screen on the demo data,
// which lists something there.
TEST_F(DocumentosMenuTest, MenuEntriesAndGroupBarItemsOpenTheDocumentScreens)
{
    // The settings are copied, changed and put back before the main window is built, so the window
    // is created with this key already in place.
    Configuracao c = configuracao();
    c.chaveCriptografia = "K3y!";
    definirConfiguracao(c);
    // Assigning an empty value here, before the window exists, keeps anything set earlier in the
    // process from carrying over into this case.
    integracaoPrincipal() = {};
    TfrmTranspPrincipal janela(*d, SessaoOperador{"0001", "maria", "Maria das Dores", "segredo", "1"});
    janela.show();
    struct {
        const char* acao;
        int item;
        const char* tela;
    } entradas[] = {
        {"Licitaes1", 3, "frmLicitacoes"},
        {"RepasseseTransferncias1", 2, "FrmConvenios"},
        {"erceiroSetor1", 10, "frmTerceiroSetor"},
        {"AtosePublicaesOficiais1", 5, "FrmAtosPublicacoes"},
    };
    for (const auto& e : entradas) {
        SCOPED_TRACE(e.acao);
        for (bool peloGrupo : {false, true}) {
            QString aberta, status;
            // The callback is registered before the entry is used, because the screen runs modally
            // and the trigger or click does not return until the callback closes it. The name and
            // status are copied out while the window still exists.
            quandoModal([&](QWidget* w) {
                aberta = w->objectName();
                if (auto* s = w->findChild<QLabel*>("pnStatus"))
                    status = s->text();
                w->close();
            });
            QListWidgetItem* item = janela.itemDoGrupo(e.item);
            ASSERT_TRUE(item->flags() & Qt::ItemIsEnabled);
            if (peloGrupo)
                QTest::mouseClick(janela.cadastros->viewport(), Qt::LeftButton, {},
                                  janela.cadastros->visualItemRect(item).center());
            else
                janela.action(e.acao)->trigger();
            EXPECT_EQ(aberta, e.tela);
            // The blank after the zero matters: a status beginning with "10 " passes and one
            // beginning with "0 " fails. A screen without a pnStatus label leaves the text empty
            // and fails the next check.
            EXPECT_FALSE(status.startsWith("0 ")) << status.toStdString();
            EXPECT_FALSE(status.isEmpty());
        }
    }
    EXPECT_TRUE(caixas->chamadas().empty()) << textosDasCaixas().join("|").toStdString();
}

// Each document screen is on the screen and painted before its list is
// read; hidden and shown again, it keeps its list and reads nothing.
TEST_F(DocumentosMenuTest, TheScreensPaintBeforeTheyReadTheirListAndReadItOnce)
{
    struct Pinturas : QObject {
        QWidget* janela = nullptr;
        int n = 0;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            auto* w = qobject_cast<QWidget*>(o);
            // The comparison uses window(), so paints of child widgets count as well as those of
            // the form itself. The condition adds 1 or 0, and w is tested because the filter also
            // sees objects that are not widgets.
            n += e->type() == QEvent::Paint && w && w->window() == janela;
            return false;
        }
    };
    const struct {
        const char* nome;
        std::function<TFrmDocumentosBase*()> cria;
    } telas[] = {
        {"contratos", [] { return new TFrmContratos; }},
        {"licitacoes", [] { return new TfrmLicitacoes; }},
        {"convenios", [] { return new TFrmConvenios; }},
        {"terceiro setor", [] { return new TfrmTerceiroSetor; }},
    };
    for (const auto& c : telas) {
        SCOPED_TRACE(c.nome);
        std::unique_ptr<TFrmDocumentosBase> t(c.cria());
        Pinturas pinturas;
        pinturas.janela = t.get();
        // A filter on the application object sees the events of other objects too, and it is
        // installed before show() so that the first paint is counted.
        qApp->installEventFilter(&pinturas);
        int leituras = 0, pinturasAntes = -1;
        // Just the first reading stores the paint count. The initial -1 means the list was never
        // read, and it fails the check below just as 0 paints would.
        t->cdsLista.beforeOpen = [&](DataSet&) {
            if (++leituras == 1)
                pinturasAntes = pinturas.n;
        };
        t->show();
        // No events are processed between show() and this check, so both the painting and the
        // reading have to happen inside show() itself.
        EXPECT_EQ(leituras, 1);
        EXPECT_GT(pinturasAntes, 0);
        const int linhas = t->cdsLista.recordCount();
        t->hide();
        // Running the event loop after hiding and after showing again lets queued work finish, so
        // a postponed second reading would also be counted.
        QCoreApplication::processEvents();
        t->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(leituras, 1);
        EXPECT_TRUE(t->cdsLista.active());
        EXPECT_EQ(t->cdsLista.recordCount(), linhas);
        qApp->removeEventFilter(&pinturas);
        // The lambda refers to locals that are destroyed before the screen t, so it is taken off
        // while they still exist.
        t->cdsLista.beforeOpen = nullptr;
    }
    EXPECT_TRUE(caixas->chamadas().empty()) << textosDasCaixas().join("|").toStdString();
}

// The demo data gives each screen something to show: a list, and a stored
// document that previews on the document screens.
TEST_F(DocumentosMenuTest, TheDemoDataShowsEachScreen)
{
    const auto guarda = [this](QWidget& tela, const QString& nome) {
        tela.resize(1100, 700);
        const QString imagem = home() + nome + ".png";
        ASSERT_TRUE(tela.grab().save(imagem));
        std::cout << "screen image: " << imagem.toStdString() << std::endl;
    };
    const auto previa = [&](TFrmDocumentosBase& tela, const QString& nome) {
        ASSERT_GT(tela.cdsLista.recordCount(), 0) << nome.toStdString();
        // Moving through the list changes what DBGrid3's data set holds, so the loop stops on the
        // first record that has at least one document. Reaching the end means none has.
        for (tela.cdsLista.first(); !tela.cdsLista.eof(); tela.cdsLista.next())
            if (tela.DBGrid3->dataSet()->recordCount() > 0)
                break;
        ASSERT_FALSE(tela.cdsLista.eof()) << nome.toStdString() << ": no record with a document";
        tela.DBGrid3CellClick();
        // The status is polled with the event loop running, so the document has time to load
        // before the image is taken.
        QTRY_COMPARE(tela.documentoPdf()->status(), QPdfDocument::Status::Ready);
        EXPECT_TRUE(tela.verdoc->isVisible());
        guarda(tela, nome);
        tela.BtnAlterar->click();
        EXPECT_EQ(tela.RzPageControl1->currentWidget(), tela.tsDetalhe);
        guarda(tela, nome + "-detalhe");
    };
    previa(abre<TfrmLicitacoes>(), "licitacoes");
    previa(abre<TfrmTerceiroSetor>(), "terceirosetor");
    previa(abre<TFrmConvenios>(), "convenios");
    TFrmAtosPublicacoes& atos = abre<TFrmAtosPublicacoes>();
    EXPECT_EQ(atos.cdsLista.recordCount(), 2);
    guarda(atos, "atos");
    // The cursor must stand on the LEI record before Alterar is clicked, since the detail page
    // checked next shows the current record.
    ASSERT_TRUE(atos.cdsLista.locate("TIPO", "LEI"));
    atos.BtnAlterar->click();
    EXPECT_EQ(atos.lblArquivoAtual->text(), "Arquivo: LOA 2025 (PDF)");
    guarda(atos, "atos-detalhe");
    EXPECT_TRUE(caixas->chamadas().empty()) << textosDasCaixas().join("|").toStdString();
}

// This test program runs on the program's own application object, whose
// handler receives what escapes an event handler.
QApplication* quorvaneTestApplication(int& argc, char** argv)
{
    return new TAplicacao(argc, argv);
}
