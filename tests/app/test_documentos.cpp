// The document screens from the main window, on the program's own
// application object.
#include "DocumentosFixture.h"

#include "app/shell/Aplicacao.h"
#include "app/shell/Principal.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QTimer>

using namespace orvo;

class DocumentosMenuTest : public DocumentosFixture {};

// Each entry and its group-bar item open their screen on the demo data,
// which lists something there.
TEST_F(DocumentosMenuTest, MenuEntriesAndGroupBarItemsOpenTheDocumentScreens)
{
    Configuracao c = configuracao();
    c.chaveCriptografia = "K3y!";
    definirConfiguracao(c);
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
            QTimer::singleShot(0, [&] {
                if (QWidget* w = QApplication::activeModalWidget()) {
                    aberta = w->objectName();
                    if (auto* s = w->findChild<QLabel*>("pnStatus"))
                        status = s->text();
                    w->close();
                }
            });
            QListWidgetItem* item = janela.itemDoGrupo(e.item);
            ASSERT_TRUE(item->flags() & Qt::ItemIsEnabled);
            if (peloGrupo)
                QTest::mouseClick(janela.cadastros->viewport(), Qt::LeftButton, {},
                                  janela.cadastros->visualItemRect(item).center());
            else
                janela.action(e.acao)->trigger();
            EXPECT_EQ(aberta, e.tela);
            EXPECT_FALSE(status.startsWith("0 ")) << status.toStdString();
            EXPECT_FALSE(status.isEmpty());
        }
    }
    EXPECT_TRUE(caixas->chamadas().empty()) << textosDasCaixas().join("|").toStdString();
}

// This test program runs on the program's own application object, whose
// handler receives what escapes an event handler.
QApplication* quorvaneTestApplication(int& argc, char** argv)
{
    return new TAplicacao(argc, argv);
}
