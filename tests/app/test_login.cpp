// The operator sign-in against the suite's SENHA table of a real database.
#include "data/DataFixture.h"

#include "app/shell/Login.h"
#include "data/BaseDados.h"
#include "data/EvCriptografa.h"
#include "toolkit/Dialogos.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

using namespace orvo;

namespace {

// SetUp puts this key in the configuration and the first test hands it straight to TEvCriptografa.
// The two must be the same, or the bytes compared there would not match.
constexpr const char* kChave = "Dm7q";
// The capital first letter matters: VerificacaoPorCaso tries the same text in lower case and
// expects a refusal.
const QString kSenhaAna = QStringLiteral("Segredo#1");
// Scrambled with kChave this gives the bytes 81 8D 8F 90 9D 80 99: the five
// bytes cp1252 leaves undefined, the euro sign and the trade mark sign.
const QString kSenhaBytes = QString::fromUtf16(u"\u00e1\u00bd\u00ef\u00d8\u00fb\u00b4\u00ef");

// Everything the test process writes to Qt's log while the handler is set.
QStringList* registro = nullptr;
// Takes the place of Qt's handler and passes nothing on, so messages caught here are not printed.
// The null test covers a message that arrives while there is no list to write to.
void guardaRegistro(QtMsgType, const QMessageLogContext&, const QString& msg)
{
    if (registro)
        registro->append(msg);
}

// Each test starts with three operators: ana.souza, the blocked bruno, and carla, whose password
// is written as raw scrambled characters. dialogos_ records the boxes and log_ the log lines, so
// both can be searched for passwords afterwards.
class LoginTest : public DataFixture {
protected:
    void SetUp() override
    {
        DataFixture::SetUp();
        // Changes a copy and puts it back whole, so the settings made by DataFixture stay as they
        // were apart from the key.
        Configuracao c = configuracao();
        c.chaveCriptografia = kChave;
        definirConfiguracao(c);
        createDatabase(2025);
        writeLocalIni(2025);
        d = std::make_unique<Tdm>();
        // A failure here ends SetUp before the handler is installed. GoogleTest still runs
        // TearDown, where anterior_ is then nullptr, and that makes Qt go back to its default
        // handler.
        ASSERT_TRUE(d->Conexao.connected());
        insereOperadorSuite(d->Conexao, {"0042", "ana.souza", "Ana Souza", kSenhaAna, false, 1, {1}});
        insereOperadorSuite(d->Conexao, {"0043", "bruno", "Bruno Lima", "Bloq!2025", true, 1, {1}});
        // Written by hand in its stored form: the bytes above, decoded.
        d->Conexao.execSql("INSERT INTO SENHA (CODIGO, LOGIN, NOME, SENHA, BLOQUEADO, DB) VALUES (?, ?, ?, ?, 'F', 1)",
                           std::vector<fbx::Value>{"X", "carla", "Carla Dias",
                                                   "\u0081\u008d\u008f\u0090\u009d\u20ac\u2122"});
        // The list is set before the handler so that the first message has somewhere to go. Both
        // come after the inserts, so log_ begins with what the test itself does.
        registro = &log_;
        anterior_ = qInstallMessageHandler(guardaRegistro);
    }
    void TearDown() override
    {
        // The handler goes first and the pointer next, because log_ dies with the fixture and the
        // pointer would dangle. The data module is destroyed before the base class cleans up.
        qInstallMessageHandler(anterior_);
        registro = nullptr;
        d.reset();
        limpaValoresSessao();
        DataFixture::TearDown();
    }

    // Reads a column as its stored bytes: the cast to OCTETS avoids any character conversion. The
    // column name is pasted into the text because SQL takes no parameter for an identifier, so
    // pass it as a literal. A login with no row makes at(0) throw.
    QByteArray bytesGuardados(const char* coluna, const char* login)
    {
        const ResultSet rs = d->Conexao.select(QStringLiteral("SELECT CAST(%1 AS VARCHAR(30) CHARACTER SET OCTETS) "
                                                              "FROM SENHA WHERE LOGIN = ?").arg(coluna),
                                               std::vector<fbx::Value>{login});
        return QByteArray::fromStdString(rs.rows.at(0).at(0).as<fbx::Bytes>().data);
    }

    // Nothing the sign-in showed or logged holds the password.
    void semSenhaVisivel(const QWidget& frm, const QString& senha)
    {
        // contains is case-sensitive and true for an empty text, so callers must pass a password
        // that is not empty. Line edits are not searched here; the tests check edtSenha
        // themselves.
        for (const auto& c : dialogos_->chamadas())
            EXPECT_FALSE(c.texto.contains(senha)) << qPrintable(c.texto);
        for (const QLabel* l : frm.findChildren<QLabel*>())
            EXPECT_FALSE(l->text().contains(senha));
        for (const QString& linha : log_)
            EXPECT_FALSE(linha.contains(senha)) << qPrintable(linha);
    }

    std::unique_ptr<Tdm> d;
    DialogosDeTeste dialogos_;
    QStringList log_;
    QtMessageHandler anterior_ = nullptr;
};

} // namespace

TEST_F(LoginTest, SenhaGuardadaComoASuiteGuarda)
{
    TEvCriptografa crip(kChave);
    // The scrambled code and password reach the columns byte for byte.
    crip.setText("0042");
    // The expected value is built in steps: the scrambled code, its stored form as UTF-8, then the
    // cp1252 bytes of that.
    EXPECT_EQ(bytesGuardados("CODIGO", "ana.souza"), QByteArray::fromStdString(cp1252::fromUtf8(
                                                         TEvCriptografa::formaArmazenada(crip.CriptoBin())->toStdString())));
    const QByteArray senha = bytesGuardados("SENHA", "carla");
    EXPECT_EQ(senha.toHex().toUpper(), "818D8F909D8099");
    crip.setText(kSenhaBytes);
    // Scrambling the typed password gives the same bytes as the row written by hand, which is why
    // carla can be accepted in the next test.
    EXPECT_EQ(crip.CriptoHex(), "818D8F909D8099");
}

TEST_F(LoginTest, VerificacaoPorCaso)
{
    struct Caso {
        const char* nome;
        QString login, senha;
        ResultadoAcesso esperado;
    };
    // Logins are trimmed and matched in either case, while the password's case counts. A blocked
    // operator with a wrong password gets Recusado, so Bloqueado needs the right one. The last
    // rows hold unusable values: the euro sign is 8364, above 255, and 31 characters is one more
    // than 30.
    const std::vector<Caso> casos{
        {"SenhaCerta", "ana.souza", kSenhaAna, ResultadoAcesso::Aceito},
        {"LoginEmMaiusculasComBrancos", "  ANA.Souza ", kSenhaAna, ResultadoAcesso::Aceito},
        {"SenhaComBytesIndefinidos", "carla", kSenhaBytes, ResultadoAcesso::Aceito},
        {"SenhaErrada", "ana.souza", "segredo#1", ResultadoAcesso::Recusado},
        {"SenhaComBrancoAMais", "ana.souza", kSenhaAna + " x", ResultadoAcesso::Recusado},
        {"LoginDesconhecido", "ninguem", kSenhaAna, ResultadoAcesso::Recusado},
        {"Bloqueado", "bruno", "Bloq!2025", ResultadoAcesso::Bloqueado},
        {"BloqueadoComSenhaErrada", "bruno", "outra", ResultadoAcesso::Recusado},
        {"SenhaVazia", "ana.souza", "", ResultadoAcesso::Recusado},
        {"SenhaAcimaDe255", "ana.souza", QString::fromUtf16(u"\u20acuro"), ResultadoAcesso::Recusado},
        {"LoginForaDoCp1252", QString::fromUtf16(u"ana\u2603"), kSenhaAna, ResultadoAcesso::Recusado},
        {"SenhaMaiorQueAColuna", "ana.souza", QString(31, 'x'), ResultadoAcesso::Recusado},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        VerificacaoAcesso v;
        // Input that cannot be scrambled or stored must come back as a refusal, not as an
        // exception.
        ASSERT_NO_THROW(v = verificaAcesso(d->Conexao, c.login, c.senha));
        EXPECT_EQ(v.resultado, c.esperado);
    }
    // Another database's users are not this one's.
    EXPECT_EQ(verificaAcesso(d->Conexao, "ana.souza", kSenhaAna, 2).resultado, ResultadoAcesso::Recusado);
    // The same call with 1 is accepted, which shows that the database number alone caused the
    // refusal before it.
    EXPECT_EQ(verificaAcesso(d->Conexao, "ana.souza", kSenhaAna, 1).resultado, ResultadoAcesso::Aceito);
}

TEST_F(LoginTest, EntregaOsCincoValores)
{
    // Signing in with capitals shows that sessao.login takes the stored spelling, not the typed
    // one.
    const VerificacaoAcesso v = verificaAcesso(d->Conexao, "ANA.SOUZA", kSenhaAna);
    ASSERT_EQ(v.resultado, ResultadoAcesso::Aceito);
    EXPECT_EQ(v.sessao.codigo, "0042") << "the plain code: the main window scrambles it";
    EXPECT_EQ(v.sessao.login, "ana.souza");
    EXPECT_EQ(v.sessao.nome, "Ana Souza");
    EXPECT_EQ(v.sessao.senha, kSenhaAna);
    EXPECT_EQ(v.sessao.numeroBanco, "1");
}

TEST_F(LoginTest, TentativasLimitadasESenhaLimpa)
{
    TFrmSenha frm(d->Conexao);
    // An empty login gets a request to fill it in and does not use up a try.
    frm.BtnOk->click();
    EXPECT_EQ(dialogos_->chamadas().back().texto, "Informe o usuário.");
    EXPECT_EQ(frm.tentativas(), 0);

    // Exactly three tries, whatever the constant says: two refusals leave
    // the sign-in open, the third ends it.
    frm.show();
    frm.edtLogin->setText("ana.souza");
    // Read with i - 1: after the first refusal 2 tries remain, after the second 1, and the third
    // gives the final message.
    const char* const restantes[] = {"Tentativas restantes: 2.", "Tentativas restantes: 1.",
                                     "Número máximo de tentativas atingido: acesso negado."};
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        frm.edtSenha->setText("errada" + QString::number(i));
        frm.BtnOk->click();
        EXPECT_TRUE(frm.edtSenha->text().isEmpty());
        EXPECT_TRUE(dialogos_->chamadas().back().texto.startsWith("Usuário ou senha inválidos."));
        EXPECT_TRUE(dialogos_->chamadas().back().texto.endsWith(QString::fromUtf8(restantes[i - 1])))
            << dialogos_->chamadas().back().texto.toStdString();
        EXPECT_EQ(frm.isVisible(), i < 3);
        EXPECT_EQ(frm.tentativas(), i);
        semSenhaVisivel(frm, "errada" + QString::number(i));
    }
    // Rejected is also the result a QDialog starts with, so it is the isVisible check in the loop
    // that proves the closing.
    EXPECT_EQ(frm.result(), QDialog::Rejected);
    EXPECT_FALSE(frm.sessao().has_value());
}

// The window manager's bar shows the whole title (in bold, beside the icon
// and the close button) and the edits hold a whole login or password.
TEST_F(LoginTest, TituloECamposAparecemInteiros)
{
    TFrmSenha frm(d->Conexao);
    frm.show();
    QFont negrito = frm.font();
    negrito.setBold(true);
    const int barra = frm.style()->pixelMetric(QStyle::PM_TitleBarHeight);
    // Three title-bar heights are added to the width of the bold title as room for the icon and
    // the button.
    EXPECT_GE(frm.width(), QFontMetrics(negrito).horizontalAdvance(frm.windowTitle()) + 3 * barra);
    for (QLineEdit* e : {frm.edtLogin, frm.edtSenha})
        EXPECT_GE(e->width(), e->fontMetrics().horizontalAdvance(QString(30, QLatin1Char('x')))) << e->objectName().toStdString();
    EXPECT_FALSE(frm.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    // Without CustomizeWindowHint Qt may add its default title-bar buttons, whatever the other
    // hints say.
    EXPECT_TRUE(frm.windowFlags().testFlag(Qt::CustomizeWindowHint));
    frm.hide();
}

TEST_F(LoginTest, BloqueadoRecusadoEDepoisAceito)
{
    TFrmSenha frm(d->Conexao);
    // The form is not shown in this test; click() works on a hidden button all the same. After the
    // blocked answer the same form must still take another operator.
    frm.edtLogin->setText("bruno");
    frm.edtSenha->setText("Bloq!2025");
    frm.BtnOk->click();
    ASSERT_FALSE(dialogos_->chamadas().empty());
    EXPECT_TRUE(dialogos_->chamadas().back().texto.startsWith("Usuário bloqueado."));
    EXPECT_FALSE(frm.sessao().has_value());

    frm.edtLogin->setText("ana.souza");
    frm.edtSenha->setText(kSenhaAna);
    frm.BtnOk->click();
    EXPECT_EQ(frm.result(), QDialog::Accepted);
    ASSERT_TRUE(frm.sessao().has_value());
    EXPECT_EQ(frm.sessao()->nome, "Ana Souza");
    EXPECT_TRUE(frm.edtSenha->text().isEmpty());
    // If an undo history were left, undoing in the emptied edit would bring the password back.
    EXPECT_FALSE(frm.edtSenha->isUndoAvailable());
    semSenhaVisivel(frm, "Bloq!2025");
    semSenhaVisivel(frm, kSenhaAna);
}

// The whole sign-in as the program runs it, then the main window's step: the
// code scrambled again is the one SENHA holds, so the data module's value
// finds the operator's rows.
TEST_F(LoginTest, ValoresChegamAoModuloDeDados)
{
    // executaLogin does not return until the form closes, so the typing is queued first and runs
    // inside the form's event loop. The form is found among the top-level windows because the call
    // does not hand it out. A failed ASSERT leaves the lambda, not the test.
    QTimer::singleShot(0, [] {
        TFrmSenha* frm = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<TFrmSenha*>(w); f && f->isVisible())
                frm = f;
        ASSERT_NE(frm, nullptr);
        frm->edtLogin->setText("ana.souza");
        frm->edtSenha->setText(kSenhaAna);
        frm->BtnOk->click();
    });
    const std::optional<SessaoOperador> s = executaLogin(*d);
    ASSERT_TRUE(s.has_value());

    // Built without a key, unlike in the first test: the row is found below only if it works with
    // the configured one.
    TEvCriptografa crip;
    crip.setText(s->codigo);
    vUsuarioCodigoCifrado = crip.CriptoBin();
    vUsuarioLogin = s->login;
    vUsuarioNome = s->nome;
    vSenhaSessao = s->senha;
    const ResultSet rs = d->Conexao.select("SELECT NOME FROM SENHA WHERE CODIGO = ?",
                                           std::vector<fbx::Value>{
                                               TEvCriptografa::formaArmazenada(vUsuarioCodigoCifrado)->toStdString()});
    ASSERT_EQ(rs.rows.size(), 1u);
    EXPECT_EQ(rs.text(0, "NOME"), "Ana Souza");
    EXPECT_EQ(vSenhaSessao, kSenhaAna);
    for (const QString& linha : log_)
        EXPECT_FALSE(linha.contains(kSenhaAna)) << qPrintable(linha);
}

TEST_F(LoginTest, SemChaveNaoHaLogin)
{
    Configuracao c = configuracao();
    c.chaveCriptografia.clear();
    definirConfiguracao(c);
    // No typing is queued here: without a key the call must return before it waits on a form, or
    // the test would hang. The one box tells the operator about the key.
    EXPECT_FALSE(executaLogin(*d).has_value());
    ASSERT_EQ(dialogos_->chamadas().size(), 1u);
    EXPECT_TRUE(dialogos_->chamadas()[0].texto.contains("chave de criptografia"));
}
