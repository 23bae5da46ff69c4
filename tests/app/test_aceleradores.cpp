// Alt and a letter on the screens as the program shows them (modal), the
// keys coming through the screen's window: where two captions share the
// letter ("&Alterar" and "&Acima"), the first enabled button in tab order
// that carries it is pressed.
#include "SessaoDemoFixture.h"

#include "app/cadastros/Cadastro.h"
#include "app/cadastros/EquipeGoverno.h"
#include "app/shell/FormBase.h"
#include "toolkit/Dialogos.h"

#include "support/janela_modal.h"

#include <QApplication>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <functional>
#include <memory>

using namespace orvo;

class AceleradoresTest : public SessaoDemoFixture {
protected:
    DialogosDeTeste caixas;
};

TEST_F(AceleradoresTest, AltAPressesAlterarOnTheTeamAndSecretariatsScreens)
{
    struct Caso {
        const char* nome;
        std::function<TFormCadastro*()> cria;
    };
    const Caso casos[] = {
        {"TfrmEquipeGoverno", [] { return new TfrmEquipeGoverno; }},
        {"TfrmSecretaria", [] { return new TfrmSecretaria; }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        std::unique_ptr<TFormCadastro> tela(c.cria());
        TCadastro& cad = tela->cadastro();
        bool naListaAntes = false, editando = false, naPaginaDeDetalhe = false, acimaClicado = false;
        QObject::connect(cad.btnCancelarCota, &QAbstractButton::clicked, [&] { acimaClicado = true; });
        quandoModal<TFormCadastro>([&](TFormCadastro* t) {
            naListaAntes = cad.RzPageControl1->currentWidget() == cad.tsLista;
            ASSERT_TRUE(t->BtnAlterar->isEnabled());
            ASSERT_TRUE(cad.btnCancelarCota->isEnabled());
            ASSERT_EQ(QKeySequence::mnemonic(t->BtnAlterar->text()), QKeySequence::mnemonic(cad.btnCancelarCota->text()));
            QTest::keyClick(t->windowHandle(), Qt::Key_A, Qt::AltModifier);
            // The button is pressed as a click of the operator's (animated).
            EXPECT_TRUE(QTest::qWaitFor([&] { return cad.detalhe() && cad.detalhe()->state() == DataSetState::Edit; }));
            editando = cad.detalhe() && cad.detalhe()->state() == DataSetState::Edit;
            naPaginaDeDetalhe = cad.RzPageControl1->currentWidget() == cad.tsDetalhe;
            t->BtnCancel->click();
            t->done(QDialog::Rejected);
        });
        tela->exec();
        EXPECT_TRUE(naListaAntes);
        EXPECT_TRUE(editando) << "Alt+A only moved the focus";
        EXPECT_TRUE(naPaginaDeDetalhe);
        EXPECT_FALSE(acimaClicado);
    }
}

namespace {

// A screen whose three buttons share Alt+G: the first in tab order on a
// tab page of its own, the two others under the pages.
class TelaDeAbas : public TFormBase {
public:
    TelaDeAbas()
    {
        auto* l = new QVBoxLayout(PnCorpo);
        abas = new QTabWidget(PnCorpo);
        auto* paginaAnexos = new QWidget;
        gravar = botao("&Gravar anexo", paginaAnexos);
        new QVBoxLayout(paginaAnexos);
        paginaAnexos->layout()->addWidget(gravar);
        abas->addTab(paginaAnexos, "Anexos");
        abas->addTab(new QWidget, "Dados");
        l->addWidget(abas);
        gerar = botao("&Gerar lista", PnCorpo);
        guardar = botao("&Guardar", PnCorpo);
        l->addWidget(gerar);
        l->addWidget(guardar);
    }
    QPushButton* botao(const char* texto, QWidget* pai)
    {
        auto* b = new QPushButton(texto, pai);
        connect(b, &QAbstractButton::clicked, this, [this, b] { pressionados << b->text(); });
        return b;
    }
    QTabWidget* abas;
    QPushButton *gravar, *gerar, *guardar;
    QStringList pressionados;
};

} // namespace

// A button on a tab page not shown, or one disabled, is never the one that
// a shared Alt letter presses: the first visible enabled one in tab order is.
TEST_F(AceleradoresTest, ASharedAltLetterSkipsHiddenAndDisabledButtons)
{
    const struct {
        const char* nome;
        int pagina;
        bool gravarHabilitado;
        const char* pressionado;
    } casos[] = {
        {"the first on a tab page not shown", 1, true, "&Gerar lista"},
        {"the first disabled", 0, false, "&Gerar lista"},
        {"the first shown and enabled", 0, true, "&Gravar anexo"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TelaDeAbas tela;
        tela.abas->setCurrentIndex(c.pagina);
        tela.gravar->setEnabled(c.gravarHabilitado);
        QStringList pressionados;
        quandoModal<TFormBase>([&](TFormBase* t) {
            QTest::keyClick(t->windowHandle(), Qt::Key_G, Qt::AltModifier);
            // The button is pressed as a click of the operator's (animated).
            EXPECT_TRUE(QTest::qWaitFor([&] { return !tela.pressionados.isEmpty(); })) << "none was pressed";
            pressionados = tela.pressionados;
            t->done(QDialog::Rejected);
        });
        tela.exec();
        EXPECT_EQ(pressionados, QStringList{c.pressionado});
    }
}
