// The pick lists and search screens that read their list once they are on
// the screen, shown as the program shows them: modal over a modal screen,
// the operator's clicks coming through the screen's window.
#include "SessaoDemoFixture.h"

#include "app/conselhos/Localiza.h"
#include "app/documentos/PesqGenerica.h"
#include "app/documentos/PesquisaApostilamentos.h"
#include "app/shell/Aplicacao.h"
#include "toolkit/Dialogos.h"

#include "support/janela_modal.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <functional>
#include <memory>

using namespace orvo;

namespace {

// The operator's click, as the window system brings it to the screen.
void clica(QPushButton* b)
{
    QTest::mouseClick(b->window()->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      b->mapTo(b->window(), b->rect().center()));
}

} // namespace

class PesquisasTest : public SessaoDemoFixture {
protected:
    DialogosDeTeste caixas;
};

// A list that cannot be read is explained by the handler's box, and its
// window is gone by then: the screen under it takes the operator's clicks
// again.
TEST_F(PesquisasTest, AListThatCannotBeReadIsExplainedAndItsWindowHidden)
{
    struct Caso {
        const char* nome;
        const char* tabela; // the table the read misses
        bool tabelaDaSuite; // else the caller's statement names one that never was
        std::function<QDialog*(QWidget*)> cria;
        std::function<void(QDialog&)> mostra; // as its screen shows it
    };
    const Caso casos[] = {
        {"the council screens' search over laws", "TCEMT_LEI_REVOGADA", false,
         [](QWidget* tela) {
             auto* p = new TFrmPesquisarLeis(tela);
             p->VarPesqSQL = "SELECT * FROM TCEMT_LEI_REVOGADA ORDER BY EMPRESA";
             return p;
         },
         [](QDialog& p) { static_cast<TFrmPesquisarLeis&>(p).mostra(); }},
        {"the acts screen's decree picker", "CADDECRETO", true,
         [](QWidget* tela) {
             auto* p = new TFrmPesqGenerica(tela);
             p->FormVindo = "DECRETO";
             return p;
         },
         [](QDialog& p) { executaDialogo(p); }},
        {"the contracts screen's apostille picker", "CONTRATOSAPOSTILAMENTO", true,
         [](QWidget* tela) {
             auto* p = new TFrmPesquisaApostilamentosContrato(tela);
             p->strContrato = "0001/2025";
             return p;
         },
         [](QDialog& p) { executaPesquisa(static_cast<TFrmPesquisaContratoBase&>(p)); }},
    };
    QMainWindow principal;
    principal.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&principal));
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        if (c.tabelaDaSuite)
            d->Conexao.execSql(QString("DROP TABLE %1").arg(c.tabela));
        caixas->limpar();
        QDialog tela(&principal);
        tela.setWindowModality(Qt::ApplicationModal);
        auto* pesquisar = new QPushButton("Pesquisar", &tela);
        auto* outro = new QPushButton("Outro", &tela);
        auto* l = new QHBoxLayout(&tela);
        l->addWidget(pesquisar);
        l->addWidget(outro);
        std::unique_ptr<QDialog> pesquisa(c.cria(&tela));
        // As the screens run their handlers: a failure goes to the
        // application's handler before Qt's frames.
        QObject::connect(pesquisar, &QPushButton::clicked, [&] { executaManipulador([&] { c.mostra(*pesquisa); }); });
        int outros = 0;
        QObject::connect(outro, &QPushButton::clicked, [&] { ++outros; });
        bool visivelNaCaixa = true;
        caixas->aoMostrar = [&](const DialogosRoteirizados::Chamada&) { visivelNaCaixa = pesquisa->isVisible(); };

        quandoModal<QDialog>([&](QDialog* t) {
            clica(pesquisar);
            clica(outro);
            t->done(QDialog::Rejected);
        });
        tela.exec();
        caixas->aoMostrar = nullptr;

        ASSERT_EQ(caixas->chamadas().size(), 1u);
        EXPECT_EQ(caixas->chamadas()[0].titulo, "Erro");
        EXPECT_TRUE(caixas->chamadas()[0].texto.contains(c.tabela)) << caixas->chamadas()[0].texto.toStdString();
        EXPECT_FALSE(visivelNaCaixa) << "the box came over the window of the list";
        EXPECT_FALSE(pesquisa->isVisible());
        EXPECT_EQ(outros, 1) << "the screen took no click after the failed list";
    }
}
