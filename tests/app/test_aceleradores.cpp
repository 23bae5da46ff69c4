// Alt and a letter on the screens as the program shows them (modal), the
// keys coming through the screen's window: where two captions share the
// letter ("&Alterar" and "&Acima"), the first enabled button in tab order
// that carries it is pressed.
#include "SessaoDemoFixture.h"

#include "app/cadastros/Cadastro.h"
#include "app/cadastros/EquipeGoverno.h"
#include "toolkit/Dialogos.h"

#include "support/janela_modal.h"

#include <QApplication>
#include <QPushButton>
#include <QStackedWidget>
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
