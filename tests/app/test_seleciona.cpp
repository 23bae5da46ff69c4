// The entity chooser on a real database: which entities each kind of
// operator gets, and how the list confirms.
#include "data/DataFixture.h"

#include "app/shell/Login.h"
#include "app/shell/SelecionaEntidade.h"
#include "data/BaseDados.h"
#include "data/EvCriptografa.h"
#include "toolkit/DataSetModel.h"
#include "toolkit/Dialogos.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QScreen>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace orvo;

namespace {

// Scrambled with the test key this code gives bytes that cp1252 leaves
// undefined: every statement must bind it byte for byte.
const QString kCodigoEstranho = QString::fromUtf16(u"\u00e1\u00bd\u00ef\u00d8\u00fb\u00b4\u00ef");

// Gives every test its own database with four entities and four operators, plus an open data
// module. A test signs an operator in with entra(), then builds the chooser and compares its rows
// or its selection.
class SelecionaTest : public DataFixture {
protected:
    void SetUp() override
    {
        DataFixture::SetUp();
        Configuracao c = configuracao();
        // Set before any operator is stored, because kCodigoEstranho was picked for the bytes it
        // gives under this key. With another key the byte-for-byte case might no longer be
        // exercised.
        c.chaveCriptografia = "Dm7q";
        definirConfiguracao(c);
        createDatabase(2025);
        writeLocalIni(2025);
        // The database and the local settings have to exist by now, since the connection is
        // expected to be open as soon as the module is constructed.
        d = std::make_unique<Tdm>();
        // A fatal failure here skips the test body, but TearDown() still runs.
        ASSERT_TRUE(d->Conexao.connected());
        criaEntidades();
        // The closing list holds the entities the operator may open, and restriction rows narrow
        // it: Ana has 1 to 4, but her three rows below leave 1 out.
        insereOperadorSuite(d->Conexao, {"001", "master", "MASTER", "m", false, 1, {1, 2, 3}});
        insereOperadorSuite(d->Conexao, {kCodigoEstranho, "ana", "Ana", "a", false, 1, {1, 2, 3, 4}});
        insereOperadorSuite(d->Conexao, {"003", "beto", "Beto", "b", false, 1, {3, 4}});
        insereOperadorSuite(d->Conexao, {"004", "caio", "Caio", "c", false, 1, {}});
        // MASTER's own restriction is ignored; Ana is restricted to entity 2
        // directly, 4 by a destination and 3 by a cost centre.
        exec("INSERT INTO SENHA_EMPRESA (CODIGO, EMPRESA, DB) VALUES (?, 1, 1)", codigo("001"));
        exec("INSERT INTO SENHA_EMPRESA (CODIGO, EMPRESA, DB) VALUES (?, 2, 1)", codigo(kCodigoEstranho));
        exec("INSERT INTO SENHA_DESTINO (CODIGO, COD, DB) VALUES (?, 10, 1)", codigo(kCodigoEstranho));
        exec("INSERT INTO SENHA_CENTROCUSTO (CODIGO, CODCCUSTO, DB) VALUES (?, 20, 1)", codigo(kCodigoEstranho));
    }
    void TearDown() override
    {
        // Members outlive TearDown(), so the module is released by hand to end its connection
        // before the base class cleans up.
        d.reset();
        // The sign-in values written by entra() live outside this class and would otherwise carry
        // over into the next test.
        limpaValoresSessao();
        DataFixture::TearDown();
    }

    // Entity 3 has no budget, order or requisition records.
    void criaEntidades()
    {
        d->Conexao.execSql("INSERT INTO TABEMPRESA (EMPRESA, NOME, DB) VALUES (1, 'Prefeitura Municipal', 1)");
        d->Conexao.execSql("INSERT INTO TABEMPRESA (EMPRESA, NOME, DB) VALUES (2, 'Camara Municipal', 1)");
        d->Conexao.execSql("INSERT INTO TABEMPRESA (EMPRESA, NOME, DB) VALUES (3, 'Fundo de Previdencia', 1)");
        d->Conexao.execSql("INSERT INTO TABEMPRESA (EMPRESA, NOME, DB) VALUES (4, 'Consorcio Intermunicipal', 1)");
        // Each of these three tables gives movement to a different entity, so MASTER's list
        // depends on the first two and the lists of Ana and Beto on the third.
        d->Conexao.execSql("INSERT INTO CADORC (ID_CADORC, EMPRESA, DB) VALUES (1, 1, 1)");
        d->Conexao.execSql("INSERT INTO CADPED (ID_CADPED, EMPRESA, DB) VALUES (1, 2, 1)");
        d->Conexao.execSql("INSERT INTO REQUI (ID_REQUI, EMPRESA, DB) VALUES (1, 4, 1)");
        // Destination 10 leads to entity 4 and cost centre 20 to entity 3; these are the codes
        // Ana's indirect restrictions refer to.
        d->Conexao.execSql("INSERT INTO DESTINO (COD, EMPRESA, DB) VALUES (10, 4, 1)");
        d->Conexao.execSql("INSERT INTO CENTROCUSTO (CODCCUSTO, EMPRESA, DB) VALUES (20, 3, 1)");
    }
    // Turns a plain operator code into its scrambled, stored form, which is what the CODIGO column
    // of the restriction tables holds.
    static std::string codigo(const QString& plano)
    {
        TEvCriptografa crip;
        crip.setText(plano);
        return TEvCriptografa::formaArmazenada(crip.CriptoBin())->toStdString();
    }
    // Binds the value as a parameter instead of pasting it into the SQL, so that unusual bytes in
    // a scrambled code stay out of the statement text.
    void exec(const char* sql, const std::string& valor)
    {
        d->Conexao.execSql(sql, std::vector<fbx::Value>{valor});
    }
    // Records the main entity, which the chooser tries to preselect. The argument goes into the
    // SQL unquoted, so it must be a number written as text.
    void principal(const char* empresa)
    {
        d->Conexao.execSql(QStringLiteral("INSERT INTO CADCLI (DB, EMPRESA) VALUES (1, %1)").arg(empresa));
    }
    // As the main window leaves the sign-in values.
    void entra(const QString& codigoPlano, const QString& nome)
    {
        TEvCriptografa crip;
        crip.setText(codigoPlano);
        // This keeps the scrambler's direct output, whereas codigo() goes on to convert it to the
        // stored form.
        vUsuarioCodigoCifrado = crip.CriptoBin();
        vUsuarioNome = nome;
        // The login is the name in lower case, which is why the refusal message for "Caio" names
        // "caio".
        vUsuarioLogin = nome.toLower();
    }
    // Reads the rows by index in list order, so comparisons check the sorting as well as the
    // members. An empty dataset gives an empty list.
    static QList<int> empresas(ClientDataSet& cds)
    {
        QList<int> l;
        for (int r = 0; r < cds.recordCount(); ++r)
            l << cds.valueAt(r, cds.fieldByName("EMPRESA").index()).toInt();
        return l;
    }
    // With no current entity this falls back to a default EntidadeEscolhida, so a test can compare
    // the result without checking the optional first.
    QString empresaAtual(TFrmSelecionaEntidade& frm) { return frm.entidadeAtual().value_or(EntidadeEscolhida{}).empresa; }

    std::unique_ptr<Tdm> d;
    DialogosDeTeste dialogos_;
};

} // namespace

// Lists by name: Camara (2), Consorcio (4), Fundo (3), Prefeitura (1).
TEST_F(SelecionaTest, EntidadesPorOperador)
{
    struct Caso {
        const char* nome;
        QString codigo, usuario;
        QList<int> comMovimento, todas;
    };
    // Entities 1, 2 and 4 have movement. MASTER may open 1, 2 and 3, so the short list keeps 1 and
    // 2, sorted by name as 2, 1; the full list adds 3 between them. Code 999 belongs to no stored
    // operator and gets nothing.
    const std::vector<Caso> casos{
        {"Master", "001", "MASTER", {2, 1}, {2, 3, 1}},
        {"Restrito", kCodigoEstranho, "Ana", {2, 4}, {2, 4, 3}},
        {"SemRestricao", "003", "Beto", {4}, {4, 3}},
        {"NenhumaPermitida", "004", "Caio", {}, {}},
        {"CodigoDesconhecido", "999", "Davi", {}, {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        entra(c.codigo, c.usuario);
        TFrmSelecionaEntidade frm(*d);
        frm.CarregaEntidades(false);
        EXPECT_EQ(empresas(frm.cdsLocEmpresa), c.comMovimento);
        // Reloading on the same form must replace the earlier rows, not add to them.
        frm.CarregaEntidades(true);
        EXPECT_EQ(empresas(frm.cdsLocEmpresa), c.todas);
    }
}

// The operator's permission string ends up in the data module's
// scrambler, where the rest of the program reads it.
TEST_F(SelecionaTest, PermissaoVaiParaOEmbaralhadorDoModuloDeDados)
{
    const QString permissao = QString::fromUtf8("CONTRATOS;LICITAÇÕES;á½");
    // A separate scrambler prepares the expected value, so the module's own one can only get it
    // through the chooser.
    TEvCriptografa crip;
    crip.setText(permissao);
    d->Conexao.execSql("UPDATE SENHA SET PERMISSAO = ? WHERE LOGIN = 'beto'",
                       std::vector<fbx::Value>{TEvCriptografa::formaArmazenada(crip.CriptoBin())->toStdString()});
    entra("003", "Beto");
    TFrmSelecionaEntidade frm(*d);
    frm.CarregaEntidades(false);
    EXPECT_EQ(d->EvCrip.Text(), permissao);
    EXPECT_EQ(d->EvCrip.CriptoBin(), crip.CriptoBin());
}

TEST_F(SelecionaTest, UmaEntidadeConfirmaSozinha)
{
    // Beto may open 3 and 4, but only 4 has movement, which leaves a single row and nothing to
    // ask.
    entra("003", "Beto");
    {
        TFrmSelecionaEntidade frm(*d);
        frm.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(frm.result(), QDialog::Accepted);
        EXPECT_FALSE(frm.isVisible());
        EXPECT_EQ(empresaAtual(frm), "4");
    }
    const auto e = selecionaEntidade(*d);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->empresa, "4");
    EXPECT_EQ(e->nome, "Consorcio Intermunicipal");
    EXPECT_TRUE(dialogos_->chamadas().empty());
}

TEST_F(SelecionaTest, SemMovimentoUsaAsPermitidas)
{
    // With these tables empty no entity has movement, so the short list would be empty and the
    // chooser falls back to all the permitted ones, leaving the check box clear.
    d->Conexao.execSql("DELETE FROM CADORC");
    d->Conexao.execSql("DELETE FROM CADPED");
    d->Conexao.execSql("DELETE FROM REQUI");
    entra("001", "MASTER");
    TFrmSelecionaEntidade frm(*d);
    EXPECT_EQ(frm.FormShow(), TFrmSelecionaEntidade::Lista::Varias);
    EXPECT_EQ(empresas(frm.cdsLocEmpresa), (QList<int>{2, 3, 1}));
    EXPECT_FALSE(frm.ckTodas->isChecked());
}

TEST_F(SelecionaTest, NenhumaPermitidaEncerraComMensagem)
{
    entra("004", "Caio");
    EXPECT_FALSE(selecionaEntidade(*d).has_value());
    ASSERT_EQ(dialogos_->chamadas().size(), 1u);
    EXPECT_TRUE(dialogos_->chamadas()[0].texto.startsWith("Nenhuma entidade está liberada para o usuário caio."));
    EXPECT_EQ(dialogos_->chamadas()[0].titulo, "Atenção");

    TFrmSelecionaEntidade frm(*d);
    frm.show();
    QCoreApplication::processEvents();
    // semEntidade() tells this rejection apart from an operator closing the list.
    EXPECT_TRUE(frm.semEntidade());
    EXPECT_EQ(frm.result(), QDialog::Rejected);
    EXPECT_FALSE(frm.isVisible());
}

TEST_F(SelecionaTest, EntidadePrincipalVemSelecionada)
{
    principal("1");
    entra("001", "MASTER");
    TFrmSelecionaEntidade frm(*d);
    frm.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(empresaAtual(frm), "1");
    // The list is 2, 1, so entity 1 sits on row 1; a chooser that ignored the main entity would
    // stay on row 0.
    EXPECT_EQ(frm.gridpesquisa->currentIndex().row(), 1);
    // Focus can only be relied on in an active window, and the platform may not activate this one.
    EXPECT_TRUE(frm.BtnOk->hasFocus() || !frm.isActiveWindow());
    EXPECT_TRUE(frm.isVisible()) << "several entities wait for the operator";
}

TEST_F(SelecionaTest, PrincipalForaDaListaDeixaAPrimeira)
{
    // MASTER may open entity 3, but it has no movement and so is missing from the short list 2, 1.
    // The selection stays on the first row.
    principal("3");
    entra("001", "MASTER");
    TFrmSelecionaEntidade frm(*d);
    frm.FormShow();
    EXPECT_EQ(empresaAtual(frm), "2");
}

TEST_F(SelecionaTest, EscNaGradeConfirmaALinhaDestacada)
{
    principal("1");
    entra("001", "MASTER");
    TFrmSelecionaEntidade frm(*d);
    frm.show();
    QCoreApplication::processEvents();
    frm.gridpesquisa->setFocus();
    // Moves off the preselected row, so that accepting entity 2 proves the highlighted row is the
    // one taken. A plain QDialog would reject on Esc.
    frm.gridpesquisa->setCurrentIndex(frm.dsLocEmpresa->index(0, 0));
    EXPECT_EQ(empresaAtual(frm), "2");
    QTest::keyClick(frm.gridpesquisa, Qt::Key_Escape);
    EXPECT_EQ(frm.result(), QDialog::Accepted);
    EXPECT_EQ(empresaAtual(frm), "2");
}

TEST_F(SelecionaTest, MostrarTodasRecarrega)
{
    entra("001", "MASTER");
    TFrmSelecionaEntidade frm(*d);
    frm.FormShow();
    EXPECT_EQ(empresas(frm.cdsLocEmpresa), (QList<int>{2, 1}));
    frm.ckTodas->click();
    EXPECT_EQ(empresas(frm.cdsLocEmpresa), (QList<int>{2, 3, 1}));
    frm.ckTodas->click();
    EXPECT_EQ(empresas(frm.cdsLocEmpresa), (QList<int>{2, 1}));
}

// Over a main window in the screen's corner the chooser still opens in the
// middle of the screen, without a title bar (its title in a band of its
// own) and so without the window manager's buttons.
TEST_F(SelecionaTest, AbreNoMeioDaTelaSemBarraDeTitulo)
{
    QWidget dono;
    dono.setGeometry(0, 0, 300, 200);
    dono.show();
    entra("001", "MASTER");
    TFrmSelecionaEntidade frm(*d, &dono);
    frm.show();
    // The geometry is only meaningful once the window is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frm));

    const Qt::WindowFlags f = frm.windowFlags();
    EXPECT_TRUE(f.testFlag(Qt::WindowStaysOnTopHint));
    for (Qt::WindowType dica : {Qt::WindowTitleHint, Qt::WindowSystemMenuHint, Qt::WindowMinimizeButtonHint,
                                Qt::WindowMaximizeButtonHint, Qt::WindowCloseButtonHint})
        EXPECT_FALSE(f.testFlag(dica)) << int(dica);
    auto* faixa = frm.findChild<QLabel*>(QStringLiteral("lblTituloJanela"));
    ASSERT_NE(faixa, nullptr);
    EXPECT_EQ(faixa->text(), QStringLiteral("Selecione a Entidade..."));
    EXPECT_TRUE(faixa->isVisible());

    const QPoint d = frm.frameGeometry().center() - frm.screen()->availableGeometry().center();
    // Integer centres round down, so an exact match may be one pixel off when the sizes differ in
    // parity.
    EXPECT_LE(std::abs(d.x()), 1);
    EXPECT_LE(std::abs(d.y()), 1);
}
