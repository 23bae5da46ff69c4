/*
 * Checks the connection window TFConecta and the behaviour forms get from TForm. TFConecta takes
 * server, port and path from global variables and the account from the configuration, tries the
 * connection while its label is animated, and ends with Accepted or Rejected. The TForm tests
 * cover the page view sent on show, the window flags, the length limit of the entity code edit and
 * the lookup of properties and components by name. Globals and hooks are shared by the process, so
 * the fixtures put them back.
 */
#include "toolkit/Dialogos.h"
#include "toolkit/InterceptForm.h"
#include "toolkit/UConecta.h"

#include "data/Configuracao.h"
#include "support/database_folder.h"
#include "support/loopback_firebird.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

using namespace orvo;

// Q_OBJECT gives the class its own name at run time, which the page view test compares. Because it
// is declared in a .cpp file, the generated .moc must be included at the end.
class TFrmCadastroTeste : public TForm {
    Q_OBJECT
public:
    using TForm::TForm;
};

namespace orvo {
// Same name as the suite's entity chooser, which sends no page view.
class TFrmSelecionaEntidade : public TForm {
    Q_OBJECT
public:
    using TForm::TForm;
};
} // namespace orvo

namespace {

// Records the page views while it lives.
class PaginasVistas {
public:
    PaginasVistas()
    {
        // The hook captures this, so the recorder must stay at one address and the destructor must
        // take the hook out before the list is gone.
        anterior_ = definirPaginaVista([this](const QString& p, const QString& t) { vistas.push_back({p, t}); });
    }
    ~PaginasVistas() { definirPaginaVista(anterior_); }
    std::vector<std::pair<QString, QString>> vistas;

private:
    PaginaVistaHook anterior_;
};

// The connection inputs and the payroll account, restored afterwards.
class ConexaoFolha : public ::testing::Test {
protected:
    void SetUp() override { configuracaoAnterior_ = configuracao(); }
    // The three connection variables are emptied, not restored: a test that needs them has to set
    // them itself.
    void TearDown() override
    {
        definirConfiguracao(configuracaoAnterior_);
        vServidorConexao.clear();
        vPortaConexao.clear();
        vPastaBaseConexao.clear();
    }
    void contaFolha(const std::string& usuario, const std::string& senha)
    {
        // Starts from the saved configuration each time, so a second call replaces the account of
        // the first and leaves all other settings as they were.
        Configuracao c = configuracaoAnterior_;
        c.usuarioFolha = QString::fromStdString(usuario);
        c.senhaFolha = QString::fromStdString(senha);
        definirConfiguracao(c);
    }
    static int portaFechada()
    {
        QTcpServer s;
        // Port 0 lets the system choose a free port. The number is read before s is destroyed, and
        // from then on nothing listens there.
        s.listen(QHostAddress::LocalHost, 0);
        return s.serverPort(); // closed again when s goes
    }
    // Shows the window modally with quick timers; the test never waits on them.
    static int mostraComTimersCurtos(TFConecta& f)
    {
        // exec() returns only when the window closes itself, so the intervals are cut to
        // milliseconds; Timer2, which steps the animation, stays the faster of the two.
        f.Timer1->setInterval(20);
        f.Timer2->setInterval(5);
        return f.exec();
    }
    DialogosDeTeste dialogos_;

private:
    Configuracao configuracaoAnterior_;
};

} // namespace

TEST(TFConecta, LabelAnimationCyclesThroughFiveSteps)
{
    TFConecta f;
    // Timer2 is running as well, but its ticks need the event loop, which this test never enters;
    // only the direct calls to Timer2Timer() count.
    f.Timer1->setInterval(3600 * 1000); // the test drives the animation itself
    f.show();
    EXPECT_EQ(f.windowTitle(), "Conectando");
    EXPECT_EQ(f.size(), QSize(200, 63));
    EXPECT_EQ(f.Label1->text(), "Conectando");
    EXPECT_EQ(f.Label2->text(), "Aguarde");
    EXPECT_EQ(f.contador(), 0);
    EXPECT_TRUE(f.Timer1->isActive());
    EXPECT_TRUE(f.Timer2->isActive());
    EXPECT_FALSE(f.Image[0]->isHidden());
    for (int k = 1; k < 6; ++k)
        EXPECT_TRUE(f.Image[k]->isHidden()) << k;

    const char* rotulos[] = {"Conectando.", "Conectando..", "Conectando...", "Conectando....",
                             "Conectando.....", "Conectando.", "Conectando.."};
    for (int tick = 0; tick < 7; ++tick) {
        f.Timer2Timer();
        // The counter runs 1 to 5 and wraps: tick 4 gives 5, tick 5 gives 1 again, and the label
        // drops back to one dot with it.
        EXPECT_EQ(f.contador(), tick % 5 + 1) << tick;
        EXPECT_EQ(f.Label1->text(), rotulos[tick]) << tick;
        // Tick 0 reveals Image[1], tick 1 Image[2], and so on until tick 4 has revealed Image[5].
        // After the wrap the formula expects none hidden. The message prints k + 1 because the
        // array counts from 0.
        for (int k = 1; k < 6; ++k) // pictures once shown stay shown
            EXPECT_EQ(f.Image[k]->isHidden(), k > tick + 1 && tick < 5) << "tick " << tick << " Image" << k + 1;
    }
    f.hide();
    f.show();
    EXPECT_EQ(f.contador(), 0); // starts again on every show
    f.hide();
}

TEST(TFConecta, EscDoesNotEndTheTest)
{
    TFConecta f;
    f.Timer1->setInterval(3600 * 1000);
    f.show();
    // A QDialog normally rejects itself on Esc, which would abandon the attempt halfway; here the
    // window must stay and Timer1 must keep running.
    QTest::keyClick(&f, Qt::Key_Escape);
    EXPECT_TRUE(f.isVisible());
    EXPECT_TRUE(f.Timer1->isActive());
    f.Timer1->stop();
    f.Timer2->stop();
    f.close(); // the program's own close still works
    EXPECT_FALSE(f.isVisible());
}

TEST_F(ConexaoFolha, ClosedPortGivesCancelWithoutAMessage)
{
    vServidorConexao = "127.0.0.1";
    vPortaConexao = QString::number(portaFechada());
    vPastaBaseConexao = "/srv/folha/FOLHA.FDB";
    TFConecta f;
    // The direct check, the check built from the globals and the modal run must agree. The string
    // has Firebird's host/port:path form.
    EXPECT_FALSE(f.StatusConexao(vServidorConexao + "/" + vPortaConexao + ":" + vPastaBaseConexao));
    EXPECT_EQ(f.TestaConexao(), 0);
    EXPECT_EQ(mostraComTimersCurtos(f), QDialog::Rejected);
    EXPECT_FALSE(f.Timer1->isActive());
    EXPECT_FALSE(f.Timer2->isActive());
    // A failed connection is reported through the result alone, so no dialog may have been
    // recorded.
    EXPECT_TRUE(dialogos_->chamadas().empty());
}

TEST_F(ConexaoFolha, OpensThePayrollDatabaseWithThePayrollAccount)
{
    QUORVANE_REQUIRE_SERVER();
    const auto server = quorvane::test::LoopbackFirebird::fromEnvironment();
    quorvane::test::TestDatabaseFolder pasta;
    const std::string caminho = pasta.createDatabase();
    vServidorConexao = QString::fromStdString(server.host());
    vPortaConexao = QString::number(server.port());
    vPastaBaseConexao = QString::fromStdString(caminho);

    contaFolha(server.user(), server.password());
    {
        TFConecta f;
        EXPECT_EQ(f.TestaConexao(), 1);
        EXPECT_EQ(mostraComTimersCurtos(f), QDialog::Accepted);
    }
    // Server and file stay the same and only the password changes, so the 0 below must come from
    // the refused login.
    contaFolha(server.user(), server.password() + "-errada");
    {
        TFConecta f;
        EXPECT_EQ(f.TestaConexao(), 0);
    }
    EXPECT_TRUE(dialogos_->chamadas().empty());
}

TEST(TForm, PageViewOnEveryShowExceptForExcludedClasses)
{
    PaginasVistas registro;
    TFrmCadastroTeste cadastro;
    cadastro.show();
    cadastro.hide();
    cadastro.show();
    cadastro.hide();
    TFrmSelecionaEntidade seletor;
    seletor.show();
    seletor.hide();
    // Three shows but two entries: both shows of cadastro count, and the chooser sends nothing
    // because its class is excluded.
    ASSERT_EQ(registro.vistas.size(), 2u);
    // The form has no title of its own, and the class name is expected in both places.
    EXPECT_EQ(registro.vistas[0], std::make_pair(QString("TFrmCadastroTeste"), QString("TFrmCadastroTeste")));

    TFConecta conecta;
    conecta.Timer1->setInterval(3600 * 1000);
    conecta.show();
    conecta.hide();
    ASSERT_EQ(registro.vistas.size(), 3u);
    EXPECT_EQ(registro.vistas[2].first, "TFConecta");

    // Adding or removing an excluded class means changing this number too.
    EXPECT_EQ(classesSemPaginaVista().size(), 23);
    // Qt's own class name would carry the orvo:: prefix; nomeDaClasse() must drop it, or the
    // excluded names would not match.
    EXPECT_EQ(nomeDaClasse(&seletor), "TFrmSelecionaEntidade");
}

// Whatever flags a window asks for, the window manager is told: title and
// close button, no minimise, maximise or help button.
TEST(TForm, DialogsHaveNoMinimiseOrMaximiseButton)
{
    // The empty flags ask for a plain child widget, and even that must come out as a window. The
    // others request the unwanted buttons in different ways, with and without CustomizeWindowHint.
    const Qt::WindowFlags pedidos[] = {
        {},
        Qt::Dialog,
        Qt::Dialog | Qt::WindowMinMaxButtonsHint,
        Qt::Window | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint,
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint,
    };
    for (Qt::WindowFlags f : pedidos) {
        SCOPED_TRACE(int(f));
        TForm form(nullptr, f);
        const Qt::WindowFlags w = form.windowFlags();
        EXPECT_TRUE(w.testFlag(Qt::CustomizeWindowHint));
        EXPECT_TRUE(w.testFlag(Qt::WindowTitleHint));
        EXPECT_FALSE(w.testFlag(Qt::WindowMinimizeButtonHint));
        EXPECT_FALSE(w.testFlag(Qt::WindowMaximizeButtonHint));
        EXPECT_FALSE(w.testFlag(Qt::WindowContextHelpButtonHint));
        EXPECT_TRUE(form.isWindow());
    }
    EXPECT_TRUE(TForm().windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_EQ(TForm().windowType(), Qt::Dialog);
    EXPECT_FALSE(TFConecta().windowFlags().testFlag(Qt::WindowCloseButtonHint)); // no border icons at all
}

TEST(TForm, EntityCodeEditGetsMaxLengthFour)
{
    struct Caso { const char* nome; int esperado; };
    // Names are compared without regard to case but as a whole: edVinCodigoX only starts with a
    // known name and keeps 32767, the default limit of a QLineEdit.
    const Caso casos[] = {{"edVinCodigo", 4}, {"EDTVC", 4}, {"editvinccod", 4}, {"edVinCodigoX", 32767}, {"edNome", 32767}};
    for (const Caso& c : casos) {
        TFrmCadastroTeste form;
        auto* painel = new QWidget(&form);
        // Placed inside a panel, so the search has to reach below the form's direct children. The
        // name is set after the form is built, so the limit can only be applied on show.
        auto* edit = new QLineEdit(painel);
        edit->setObjectName(c.nome);
        form.show();
        EXPECT_EQ(edit->maxLength(), c.esperado) << c.nome;
        form.hide();
    }
}

TEST(TForm, DefinePropriedadeOnlyForWritableProperties)
{
    QLineEdit edit;
    QLabel label;
    EXPECT_FALSE(DefinePropriedade(nullptr, "MaxLength", 4));
    EXPECT_TRUE(DefinePropriedade(&edit, "MaxLength", 4));
    EXPECT_EQ(edit.maxLength(), 4);
    EXPECT_TRUE(DefinePropriedade(&edit, "maxlength", 6));
    EXPECT_EQ(edit.maxLength(), 6);
    // A label has no such property, so the call must report false instead of adding a dynamic one.
    EXPECT_FALSE(DefinePropriedade(&label, "MaxLength", 4));
    EXPECT_FALSE(DefinePropriedade(&edit, "acceptableInput", false)); // read-only

    TFrmCadastroTeste form;
    auto* primeiro = new QLabel(&form);
    primeiro->setObjectName("edtvc");
    auto* segundo = new QLineEdit(&form);
    segundo->setObjectName("EDVINCOD");
    // The label was created first, yet the edit is returned because its name comes first in the
    // list. Object names match in any letter case here as well.
    EXPECT_EQ(form.LocalizaComponente({"EDVINCOD", "EDTVC"}), segundo); // the names' order decides
    EXPECT_EQ(form.LocalizaComponente({"EDTVC", "EDVINCOD"}), primeiro);
    EXPECT_EQ(form.LocalizaComponente({"NADA"}), nullptr);
}

#include "test_conecta.moc"
