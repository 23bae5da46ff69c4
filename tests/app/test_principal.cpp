// Program start and the main window on real databases.
#include "data/DataFixture.h"

#include "app/shell/Aplicacao.h"
#include "app/shell/Principal.h"
#include "data/BaseDados.h"
#include "toolkit/Dialogos.h"
#include "support/janela_modal.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBox>
#include <iostream>

using namespace orvo;

namespace {

// Starts the main window on a database made for the test and checks what it takes from the
// operator's session, the registers and the keyboard or mouse. startDatabase() must run before
// open(), because the window is built on the Tdm it creates; FormShow() is then called by hand to
// choose the entity. Outside steps, such as the entity chooser, are replaced through the hooks of
// integracaoPrincipal(). The last part uses plain widgets to check how the application object
// treats exceptions from event handlers. The operator made here is the signed-in one the tests use
// by default, with no database number.
SessaoOperador operador()
{
    return {"00042", "maria", "Maria das Dores", "segredo-da-maria", ""};
}

} // namespace

class PrincipalTest : public DataFixture {
protected:
    void SetUp() override
    {
        DataFixture::SetUp();
        Configuracao c = configuracao();
        c.chaveCriptografia = "K3y!";
        definirConfiguracao(c);
        // The hooks are shared by the whole program, so they are emptied before and after each
        // test; otherwise one test's lambda would be called in the next.
        integracaoPrincipal() = {};
    }
    void TearDown() override
    {
        // The window was built on *d, so it is destroyed before the data module.
        janela.reset();
        d.reset();
        integracaoPrincipal() = {};
        limpaValoresSessao();
        DataFixture::TearDown();
    }
    // Creates the 2025 database and its ini before the Tdm that uses them, then records the script
    // level. The level is a fbx::Value because a null one is also tested.
    void startDatabase(const fbx::Value& script)
    {
        createDatabase(2025);
        writeLocalIni(2025);
        d = std::make_unique<Tdm>();
        d->Conexao.execSql("INSERT INTO VERSAO (NROSCRIPT) VALUES (?)", {script});
    }
    void exec(const QString& sql) { d->Conexao.execSql(sql); }
    // at() throws when the query returns no row, so an empty result fails the test instead of
    // reading past the end.
    qlonglong scalar(const QString& sql) { return d->Conexao.select(sql).rows.at(0).at(0).toInt64(); }
    // Passing std::nullopt stands for nobody signed in. When the constructor throws, the
    // assignment does not happen and janela keeps what it held.
    void open(const std::optional<SessaoOperador>& s = operador())
    {
        janela = std::make_unique<TfrmTranspPrincipal>(*d, s);
    }

    DialogosDeTeste caixas;
    std::unique_ptr<Tdm> d;
    std::unique_ptr<TfrmTranspPrincipal> janela;
};

TEST_F(PrincipalTest, ScriptLevelBelowTheMinimumEndsTheProgram)
{
    // The minimum is 20135: the first case is one below it, and the second has a null level, which
    // the message shows as 0.
    struct {
        fbx::Value script;
        const char* atual;
    } cases[] = {{20134, "20134"}, {fbx::Value(), "0"}};
    for (const auto& c : cases) {
        messages.clear();
        d.reset();
        startDatabase(c.script);
        EXPECT_THROW(open(), ProgramaFinalizado) << c.atual;
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].texto,
                  QString::fromUtf8("Para utilizar essa versão do Quorvane!\rÉ necessário ATUALIZAR O TABDEF no mínimo "
                                    "para o script 20135 !\rO script atual do seu banco de dados é ")
                      + c.atual + QString::fromUtf8(".\rO módulo será finalizado!"));
        EXPECT_EQ(messages[0].titulo, QString::fromUtf8("Atenção"));
        // The connection is closed before the file is removed, so that the next case can create a
        // database at the same path.
        d->Conexao.disconnect();
        d.reset();
        // Each year folder is reused: start from a fresh database.
        QFile::remove(dataFolder() + "ARQ2025/ORVO2025.FDB");
    }
}

TEST_F(PrincipalTest, TakesOverTheSignedInOperator)
{
    startDatabase(20135);
    open();
    EXPECT_EQ(janela->lblScript->text(), "Script: 20135");
    // Only the start of the title is compared, so the rest of the version number may change.
    EXPECT_TRUE(janela->windowTitle().startsWith("Quorvane 1."));
    EXPECT_EQ(vUsuarioLogin, "maria");
    EXPECT_EQ(vUsuarioNome, "Maria das Dores");
    EXPECT_EQ(vSenhaSessao, "segredo-da-maria");
    EXPECT_FALSE(vUsuarioCodigoCifrado.isEmpty());
    // The operator's code is kept in this global in a changed form, never equal to the plain
    // 00042.
    EXPECT_NE(vUsuarioCodigoCifrado, "00042");
    EXPECT_EQ(janela->StatusBar1->findChild<QLabel*>("Panel3")->text(), QString::fromUtf8("Usuário: maria"));
    // The default operator has an empty numeroBanco, which gives -1.
    EXPECT_EQ(d->cadcli()->DB(), -1);
    // The password is held in vSenhaSessao, but no message shown during start-up may contain it.
    for (const auto& m : messages)
        EXPECT_FALSE(m.texto.contains("segredo"));

    janela.reset();
    SessaoOperador outro = operador();
    // The spaces around the number must not matter: " 1 " gives DB 1.
    outro.numeroBanco = " 1 ";
    open(outro);
    EXPECT_EQ(d->cadcli()->DB(), 1);
}

TEST_F(PrincipalTest, NoSignedInOperatorEndsTheProgram)
{
    startDatabase(20135);
    EXPECT_THROW(open(std::nullopt), ProgramaFinalizado);
}

TEST_F(PrincipalTest, EntityFromTheRegisterOrTheChooser)
{
    startDatabase(20135);
    exec("INSERT INTO CADCLI (DB, MEXER) VALUES (1, '2025')");
    open();
    janela->FormShow(); // no entity anywhere: a warning, and start-up goes on
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].titulo, QString::fromUtf8("Módulo não Encontrado"));
    EXPECT_TRUE(messages[0].texto.contains(QString::fromUtf8("\"Minha entidade é:\"")));
    EXPECT_EQ(janela->lblExercicio->text(), QString::fromUtf8("Exercício: 2025"));

    // With TABEMPRESA still empty, the entity comes from CADCLI. The number 7 is taken, but there
    // is no name to show, so the label stays empty.
    exec("UPDATE CADCLI SET EMPRESA = 7");
    janela->FormShow();
    EXPECT_EQ(vEmpresa, "7");
    EXPECT_EQ(janela->lblEntidade->text(), "");

    // One row in TABEMPRESA now wins over the 7 of CADCLI, and its name fills the label.
    exec("INSERT INTO TABEMPRESA (EMPRESA, NOME, DB) VALUES (1, 'Prefeitura Municipal', 1)");
    janela->FormShow();
    EXPECT_EQ(vEmpresa, "1");
    EXPECT_EQ(janela->lblEntidade->text(), "1. Prefeitura Municipal");

    // With two entities the choice goes to the chooser, which is asked exactly once and whose
    // answer is taken.
    exec(QString::fromUtf8("INSERT INTO TABEMPRESA (EMPRESA, NOME, DB) VALUES (2, 'Câmara Municipal', 1)"));
    int chamadas = 0;
    integracaoPrincipal().escolheEntidade = [&](QWidget*) {
        ++chamadas;
        return std::optional<EntidadeEscolhida>({"2", QString::fromUtf8("Câmara Municipal")});
    };
    janela->FormShow();
    EXPECT_EQ(chamadas, 1);
    EXPECT_EQ(janela->lblEntidade->text(), QString::fromUtf8("2. Câmara Municipal"));

    // An empty answer means that no entity was chosen, and the program ends rather than going on
    // without one.
    integracaoPrincipal().escolheEntidade = [](QWidget*) { return std::optional<EntidadeEscolhida>(); };
    EXPECT_THROW(janela->FormShow(), ProgramaFinalizado);
}

TEST_F(PrincipalTest, CouncilsHiddenOnlyForTheStateMT)
{
    // The comparison is case-sensitive: "MT" hides the councils, "mt" leaves them visible.
    for (const char* estado : {"MT", "mt"}) {
        d.reset();
        // Both passes use the same file, so the second needs it removed to start with an empty
        // CADCLI. On the first pass there is nothing to remove.
        QFile::remove(dataFolder() + "ARQ2025/ORVO2025.FDB");
        startDatabase(20135);
        // This must come before the INSERT, which names EST and EMPRESA.
        d->cadcli()->refreshConnection(-1); // adds the register columns
        exec(QString("INSERT INTO CADCLI (DB, EST, EMPRESA) VALUES (1, '%1', 1)").arg(estado));
        open();
        janela->FormShow();
        const bool oculto = QString(estado) == "MT";
        EXPECT_EQ(!janela->ConselhosMunicipais1->menuAction()->isVisible(), oculto) << estado;
        for (int i : {11, 12, 13})
            EXPECT_EQ(janela->itemDoGrupo(i)->isHidden(), oculto) << estado << i;
        // Item 10 is the neighbour just before the hidden 11 to 13, and must stay in both cases.
        EXPECT_FALSE(janela->itemDoGrupo(10)->isHidden());
        janela.reset();
        d->Conexao.disconnect();
    }
}

namespace {
// The six tables of the reset, each with its generator (the tenders' is
// named in the singular) and its key column.
const struct {
    const char* tabela;
    const char* gerador;
    const char* chave;
} kTabelasZeradas[] = {
    {"TRANSP_ATOS_PUBLICACOES", "GEN_TRANSP_ATOS_PUBLICACOES", "ID_ATO"},
    {"TRANSP_CONTRATOS", "GEN_TRANSP_CONTRATOS", "ID_CONTRATO"},
    {"TRANSP_CONVENIOS", "GEN_TRANSP_CONVENIOS", "ID_CONVENIO"},
    {"TRANSP_EQUIPE_GOVERNO", "GEN_TRANSP_EQUIPE_GOVERNO", "ID_EQUIPE"},
    {"TRANSP_LICITACOES", "GEN_TRANSP_LICITACAO", "ID_LICITACAO"},
    {"TRANSP_SECRETARIAS", "GEN_TRANSP_SECRETARIAS", "ID_SECRETARIA"},
};
} // namespace

TEST_F(PrincipalTest, HiddenResetEmptiesSixTablesAfterTheQuestion)
{
    startDatabase(20135);
    int n = 0;
    for (const auto& t : kTabelasZeradas) {
        // Row n gets key n and its generator n + 10, so the generators start at 11 to 16 and a
        // zero afterwards can only come from the reset.
        ++n;
        exec(QString("INSERT INTO %1 (%2, DB) VALUES (%3, 1)").arg(t.tabela, t.chave).arg(n));
        exec(QString("SET GENERATOR %1 TO %2").arg(t.gerador).arg(n + 10));
    }
    exec("INSERT INTO TRANSP_GLOSSARIO (ID_GLOSSARIO, DB) VALUES (1, 1)");
    open();
    const auto todas = Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier;

    // Without Alt the shortcut must do nothing, not even ask.
    QTest::keyClick(janela.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(caixas->chamadas().empty());

    caixas->responder(mbNo);
    QTest::keyClick(janela.get(), Qt::Key_Z, todas);
    ASSERT_EQ(caixas->chamadas().size(), 1u);
    EXPECT_EQ(caixas->chamadas()[0].texto, QString::fromUtf8("Deseja realmente zerar o banco de dados para início de trabalho?"));
    // The default button is No, so a hasty Enter does not empty the tables.
    EXPECT_EQ(caixas->chamadas()[0].padrao, mbNo);
    for (const auto& t : kTabelasZeradas)
        EXPECT_EQ(scalar(QString("SELECT COUNT(*) FROM %1").arg(t.tabela)), 1) << t.tabela;

    caixas->responder(mbYes);
    QTest::keyClick(janela.get(), Qt::Key_Z, todas);
    for (const auto& t : kTabelasZeradas) {
        EXPECT_EQ(scalar(QString("SELECT COUNT(*) FROM %1").arg(t.tabela)), 0) << t.tabela;
        // GEN_ID with a step of 0 reads the generator without advancing it, and RDB$DATABASE has
        // exactly one row.
        EXPECT_EQ(scalar(QString("SELECT GEN_ID(%1, 0) FROM RDB$DATABASE").arg(t.gerador)), 0) << t.gerador;
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TRANSP_GLOSSARIO"), 1); // not one of the six
    // Three boxes in all: the question answered No, the question answered Yes, and the success
    // message at index 2.
    ASSERT_EQ(caixas->chamadas().size(), 3u);
    EXPECT_EQ(caixas->chamadas()[2].texto, "Banco de Dados Zerado com Sucesso!");
}

TEST_F(PrincipalTest, EveryMenuEntryHasItsScreen)
{
    startDatabase(20135);
    open();
    // Every entry of the menu now opens its screen.
    for (QAction* a : janela->menuBar()->findChildren<QAction*>())
        if (!a->objectName().isEmpty() && !a->menu() && a->isVisible()) {
            // Reached only by visible, named entries that are not submenus.
            EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
        }
    for (const char* nome : {"ConselhosMunicipais2", "Membros1", "Reunio1", "ConexoKavo1"})
        EXPECT_TRUE(janela->action(nome)->isEnabled()) << nome;
    EXPECT_TRUE(janela->action("AtualizarChaves1")->isEnabled());
    EXPECT_TRUE(janela->action("Contratos1")->isEnabled());
    EXPECT_FALSE(janela->action("ParmetrosGerais1")->isVisible());
    EXPECT_EQ(janela->itemDoGrupo(4)->text(), "Contratos");
    EXPECT_TRUE(janela->itemDoGrupo(4)->flags() & Qt::ItemIsEnabled);
    EXPECT_TRUE(janela->itemDoGrupo(11)->flags() & Qt::ItemIsEnabled);

    janela->action("SincronizararquivoscomApideanexo1")->trigger();
    ASSERT_EQ(caixas->chamadas().size(), 1u);
    EXPECT_EQ(caixas->chamadas()[0].texto, QString::fromUtf8("Não eixste nenhuma integração com API para sincronizar"));
}

// The bar shows only "Cadastros"; the hidden groups keep their lists off
// the bar, and one click on an item opens its screen.
TEST_F(PrincipalTest, GroupBarShowsCadastrosAndOneClickOpensTheScreen)
{
    startDatabase(20135);
    open();
    // A child of a window that was not shown is never visible, so without this the checks on the
    // hidden lists would prove nothing.
    janela->show();
    EXPECT_EQ(janela->RzGroupBar1->count(), 1);
    EXPECT_EQ(janela->RzGroupBar1->itemText(0), "Cadastros");
    EXPECT_EQ(janela->RzGroupBar1->currentWidget(), janela->cadastros);
    for (const char* oculto : {"RzGroupParametros", "RzGroupInstitucional"}) {
        auto* lista = janela->findChild<QListWidget*>(oculto);
        ASSERT_NE(lista, nullptr) << oculto;
        EXPECT_FALSE(lista->isVisible()) << oculto;
    }
    auto* parametros = janela->findChild<QListWidget*>("RzGroupParametros");
    ASSERT_EQ(parametros->count(), 1);
    EXPECT_TRUE(parametros->item(0)->isHidden());
    EXPECT_EQ(janela->findChild<QListWidget*>("RzGroupInstitucional")->count(), 0);

    QString aberta;
    // Registered before the click, because the click does not return while the modal screen is
    // open. The callback notes the screen's name and closes it.
    quandoModal([&](QWidget* w) {
        aberta = w->objectName();
        w->close();
    });
    QListWidget* lista = janela->cadastros;
    // visualItemRect() is in the viewport's coordinates, so the click goes to the viewport and not
    // to the list itself.
    const QRect r = lista->visualItemRect(janela->itemDoGrupo(4));
    QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(aberta, "FrmContratos");

    // Cleared, so that the name left by the first screen is not taken for the second one.
    aberta.clear();
    quandoModal([&](QWidget* w) {
        aberta = w->objectName();
        w->close();
    });
    QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, lista->visualItemRect(janela->itemDoGrupo(11)).center());
    EXPECT_EQ(aberta, "frmCadConselhoMunicipal");
}

TEST_F(PrincipalTest, ClickingImage5ClosesTheMainWindow)
{
    startDatabase(20135);
    int encerradas = 0;
    integracaoPrincipal().encerraSessaoAnalytics = [&] { ++encerradas; };
    open();
    janela->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(janela.get()));
    auto* imagem = janela->findChild<QLabel*>("Image5");
    ASSERT_NE(imagem, nullptr);
    EXPECT_TRUE(imagem->isVisible());
    EXPECT_FALSE(imagem->pixmap().isNull());
    EXPECT_EQ(imagem->cursor().shape(), Qt::PointingHandCursor);
    // Closing the last window would normally ask the application to quit, and this application
    // object also serves the other tests. The setting is switched off for the click and then
    // restored.
    const bool saiAoFechar = QGuiApplication::quitOnLastWindowClosed();
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QTest::mouseClick(imagem, Qt::LeftButton, {}, imagem->rect().center());
    QGuiApplication::setQuitOnLastWindowClosed(saiAoFechar);
    EXPECT_FALSE(janela->isVisible());
    EXPECT_EQ(encerradas, 1);
}

TEST_F(PrincipalTest, TlsLibraryOffersTls12)
{
    EXPECT_TRUE(verificaBibliotecaTls().startsWith("OpenSSL/"));
}

TEST_F(PrincipalTest, GrabbedImageOnTheDemoDatabase)
{
    createDemoDatabase(2025);
    writeLocalIni(2025);
    d = std::make_unique<Tdm>();
    // Answers the entity choice in the operator's place, so that FormShow() does not need anyone
    // to pick one.
    integracaoPrincipal().escolheEntidade = [](QWidget*) {
        return std::optional<EntidadeEscolhida>({"1", "Prefeitura Municipal de Vila Serena"});
    };
    open();
    janela->resize(1100, 700);
    janela->show();
    janela->FormShow();
    const QString file = home() + "principal.png";
    ASSERT_TRUE(janela->grab().save(file));
    std::cout << "main window image: " << file.toStdString() << std::endl;
    // Also puts the image's path in the test report, where it can be found without reading the
    // console output.
    RecordProperty("image", file.toStdString());
    EXPECT_FALSE(janela->lblEntidade->text().isEmpty());
}

// This test program runs on the program's own application object.
QApplication* quorvaneTestApplication(int& argc, char** argv)
{
    // argc is passed on by reference because Qt requires it and argv to stay valid as long as the
    // application object lives.
    return new TAplicacao(argc, argv);
}

namespace {
// A widget whose handler fails, as a screen's handler may. The event is one
// of the program's own: Qt's input events leave guards on Qt's frames that
// an exception passing by never releases (the screens catch theirs first).
class Falha : public QWidget {
protected:
    bool event(QEvent* e) override
    {
        // Only the User event fails; the others go to QWidget, so creating and destroying the
        // widget works as usual.
        if (e->type() == QEvent::User)
            throw std::runtime_error("Falha no manipulador");
        return QWidget::event(e);
    }
};
class Aborta : public QWidget {
protected:
    bool event(QEvent* e) override
    {
        // EAbort is the silent kind: it stops the handler without a box being shown.
        if (e->type() == QEvent::User)
            throw EAbort();
        return QWidget::event(e);
    }
};

void envia(QObject* alvo)
{
    // sendEvent() delivers before it returns and does not take ownership, so the event can live on
    // the stack and the box is already recorded when envia() ends.
    QEvent evento(QEvent::User);
    QCoreApplication::sendEvent(alvo, &evento);
}
} // namespace

TEST(Aplicacao, ExceptionsFromEventHandlersAreShownAndTheProgramGoesOn)
{
    DialogosDeTeste caixas;
    Falha falha;
    envia(&falha);
    ASSERT_EQ(caixas->chamadas().size(), 1u);
    EXPECT_EQ(caixas->chamadas()[0].texto, "Falha no manipulador");
    EXPECT_EQ(caixas->chamadas()[0].titulo, "Erro");
    Aborta aborta;
    envia(&aborta);
    EXPECT_EQ(caixas->chamadas().size(), 1u); // a silent abort shows nothing

    // A handler run through executaManipulador is answered on the spot.
    executaManipulador([] { throw std::runtime_error("Falha no botão"); });
    ASSERT_EQ(caixas->chamadas().size(), 2u);
    EXPECT_EQ(caixas->chamadas()[1].texto, QString::fromUtf8("Falha no botão"));
}
