/*
 * Checks an operator's login and password against the SENHA table and runs the modal window that
 * asks for them. Control goes from executaLogin, which first makes sure a scrambler key is
 * configured, to the window, whose confirm button calls verificaAcesso and either keeps the
 * accepted session or counts a refused try. Passwords are compared in scrambled form, so the key
 * in use must be the one the rows were written with. insereOperadorSuite writes rows through the
 * same scrambling, which is what lets verificaAcesso find them again.
 */
#include "app/shell/Login.h"

#include "data/EvCriptografa.h"
#include "db/cp1252.h"
#include "toolkit/Dialogos.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

namespace orvo {
namespace {

// The login and password travel as parameters, never as part of the SQL text. The trailing space
// matters, because verificaAcesso appends either the DB condition or the ORDER BY directly to this
// string.
const QString kSqlAcesso = QStringLiteral(
    "SELECT CODIGO, LOGIN, NOME, BLOQUEADO, DB FROM SENHA WHERE UPPER(LOGIN) = :LOGIN and SENHA = :SENHA ");

fbx::Value texto(const QString& s) { return fbx::Value(s.toStdString()); }

// The stored form of a text scrambled with the configured key; nullopt
// when it cannot be stored (and so never matches).
std::optional<QString> embaralhado(const QString& s)
{
    return TEvCriptografa::formaArmazenada(TEvCriptografa().TextToCriptoBin(s));
}

// Turns one accepted row into the session values. The code is stored scrambled and is turned back
// into plain text here; the password is the typed one, since the query does not select the SENHA
// column.
SessaoOperador sessaoDaLinha(const ResultSet& rs, size_t linha, const QString& senha)
{
    SessaoOperador s;
    s.codigo = TEvCriptografa().CriptoBinToText(TEvCriptografa::formaLida(rs.text(linha, QStringLiteral("CODIGO"))));
    s.login = rs.text(linha, QStringLiteral("LOGIN")).trimmed();
    s.nome = rs.text(linha, QStringLiteral("NOME")).trimmed();
    s.senha = senha;
    s.numeroBanco = rs.text(linha, QStringLiteral("DB")).trimmed();
    return s;
}

} // namespace

// Runs at most one query. The result starts as Recusado, so each early return, like an empty
// result set, gives the same answer as a wrong password. The password is not trimmed: blanks typed
// around it count.
VerificacaoAcesso verificaAcesso(Connection& conexao, const QString& login, const QString& senha, int db)
{
    VerificacaoAcesso v;
    const QString loginMaiusculo = login.trimmed().toUpper();
    // The length is measured after the upper-casing because that can lengthen a text: a
    // 30-character login with one "ß" becomes 31 characters with "SS" and is refused without a
    // query.
    if (loginMaiusculo.isEmpty() || loginMaiusculo.size() > kTamanhoLogin || senha.size() > kTamanhoSenha)
        return v;
    const std::optional<QString> senhaGuardada = embaralhado(senha);
    // A password with no stored form, or a login that cp1252 cannot hold, can match no row, so the
    // query is skipped.
    if (!senhaGuardada || cp1252::tryFromUtf8(loginMaiusculo.toStdString()) == std::nullopt)
        return v;

    QString sql = kSqlAcesso;
    std::vector<std::pair<QString, fbx::Value>> valores{{QStringLiteral("LOGIN"), texto(loginMaiusculo)},
                                                        {QStringLiteral("SENHA"), texto(*senhaGuardada)}};
    // A negative db leaves the condition out and searches the users of every database; 0 is a real
    // database number and does filter.
    if (db >= 0) {
        sql += QStringLiteral(" AND DB = :DB ");
        valores.emplace_back(QStringLiteral("DB"), fbx::Value(int64_t(db)));
    }
    const ResultSet rs = conexao.select(sql + QStringLiteral("ORDER BY DB"), valores);
    // The same login and password may exist for several databases. A blocked row only sets the
    // answer and the search goes on; the first row that is not blocked wins. With DB 1 blocked and
    // DB 2 open the operator enters with DB 2; with both blocked the answer stays Bloqueado.
    for (size_t i = 0; i < rs.rows.size(); ++i) {
        if (rs.text(i, QStringLiteral("BLOQUEADO")) == QLatin1String("T")) {
            v.resultado = ResultadoAcesso::Bloqueado;
            continue;
        }
        v.resultado = ResultadoAcesso::Aceito;
        v.sessao = sessaoDaLinha(rs, i, senha);
        break;
    }
    return v;
}

TFrmSenha::TFrmSenha(Connection& conexao, int db, QWidget* parent) : TForm(parent), conexao_(conexao), db_(db)
{
    setObjectName(QStringLiteral("FrmSenha"));
    setWindowTitle(QStringLiteral("Quorvane - Acesso ao Sistema"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    lblLogin = new QLabel(QStringLiteral("&Usuário:"), this);
    lblLogin->setObjectName(QStringLiteral("lblLogin"));
    edtLogin = new QLineEdit(this);
    edtLogin->setObjectName(QStringLiteral("edtLogin"));
    edtLogin->setMaxLength(kTamanhoLogin);
    lblLogin->setBuddy(edtLogin);
    lblSenha = new QLabel(QStringLiteral("&Senha:"), this);
    lblSenha->setObjectName(QStringLiteral("lblSenha"));
    edtSenha = new QLineEdit(this);
    edtSenha->setObjectName(QStringLiteral("edtSenha"));
    edtSenha->setEchoMode(QLineEdit::Password);
    edtSenha->setMaxLength(kTamanhoSenha);
    lblSenha->setBuddy(edtSenha);

    BtnOk = new QPushButton(QStringLiteral("&Confirmar"), this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnOk->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Cancela&r"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    // The click only starts the check. The window closes from inside BtnOkClick or recusa, so a
    // refused try can leave it open.
    connect(BtnOk, &QPushButton::clicked, this, &TFrmSenha::BtnOkClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* campos = new QFormLayout;
    campos->addRow(lblLogin, edtLogin);
    campos->addRow(lblSenha, edtSenha);
    auto* botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(BtnOk);
    botoes->addWidget(BtnCancel);
    auto* tudo = new QVBoxLayout(this);
    tudo->addLayout(campos);
    tudo->addLayout(botoes);
    // Must come after the title, the edits and the layout are in place, since the size is worked
    // out from all three.
    ajustaTamanho();
    edtLogin->setFocus();
}

// Wide enough for the whole title on the window manager's bar (its text in
// bold, often centred between the icon and up to three buttons) and for a
// full login or password in the edits. A fixed size also tells the window
// manager there is nothing to maximise.
void TFrmSenha::ajustaTamanho()
{
    const int caracteres = fontMetrics().horizontalAdvance(QString(std::max(kTamanhoLogin, kTamanhoSenha), QLatin1Char('x')));
    // The minimum widths go in before the layout's sizeHint is read below; otherwise the fixed
    // size would not take them into account.
    for (QLineEdit* e : {edtLogin, edtSenha})
        e->setMinimumWidth(caracteres + 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 8);
    QFont negrito = font();
    negrito.setBold(true);
    const int barra = style()->pixelMetric(QStyle::PM_TitleBarHeight);
    // Eight bar heights are reserved beside the title: with a bar of 24 pixels, that adds 192 to
    // the width of the bold text.
    const int titulo = QFontMetrics(negrito).horizontalAdvance(windowTitle()) + 8 * barra;
    setFixedSize(std::max(layout()->sizeHint().width(), titulo), layout()->sizeHint().height());
}

TFrmSenha::~TFrmSenha()
{
    // Covers a window destroyed without passing through done.
    edtSenha->setText(QString());
}

// Both accept and reject end here, so the edit is emptied on either path. The accepted password is
// by then already in sessao_.
void TFrmSenha::done(int r)
{
    // setText also drops the edit's undo history.
    edtSenha->setText(QString());
    TForm::done(r);
}

// An empty login is turned back without using up a try. A wrong password, a blocked user and a
// database error each count as one, through recusa.
void TFrmSenha::BtnOkClick()
{
    if (edtLogin->text().trimmed().isEmpty()) {
        dialogos().mensagemPadrao(QStringLiteral("Informe o usuário."), mtWarning, mbOK, QStringLiteral("Atenção"));
        edtLogin->setFocus();
        return;
    }
    VerificacaoAcesso v;
    try {
        v = verificaAcesso(conexao_, edtLogin->text(), edtSenha->text(), db_);
    } catch (const ChaveCriptografiaAusente& e) {
        // A missing key ends the sign-in at once instead of counting a try, because typing another
        // password would not change it.
        dialogos().mensagemPadrao(QString::fromUtf8(e.what()), mtError, mbOK, QStringLiteral("Erro"));
        reject();
        return;
    } catch (const std::exception& e) {
        recusa(QStringLiteral("Não foi possível verificar o usuário:\n") + QString::fromUtf8(e.what()),
               QStringLiteral("Erro na Base de Dados"), true);
        return;
    }
    switch (v.resultado) {
    case ResultadoAcesso::Aceito:
        // The session is stored before accept, since executaLogin reads it as soon as exec
        // returns.
        sessao_ = std::move(v.sessao);
        accept();
        return;
    case ResultadoAcesso::Bloqueado:
        recusa(QStringLiteral("Usuário bloqueado. Procure o administrador do sistema."), QStringLiteral("Atenção"),
               false);
        return;
    case ResultadoAcesso::Recusado:
        recusa(QStringLiteral("Usuário ou senha inválidos."), QStringLiteral("Atenção"), false);
        return;
    }
}

// A refused try: the message, then a fresh password edit, or the end of the
// sign-in once every try is used.
void TFrmSenha::recusa(const QString& texto, const QString& titulo, bool erro)
{
    edtSenha->setText(QString());
    ++tentativas_;
    // With three tries, the first refusal shows 2 remaining, the second 1, and the third shows the
    // denial and closes the window. The message comes before reject, so the operator reads the
    // reason first.
    const bool esgotou = tentativas_ >= kTentativas;
    const QString fim = esgotou ? QStringLiteral("\nNúmero máximo de tentativas atingido: acesso negado.")
                                : QStringLiteral("\nTentativas restantes: %1.").arg(kTentativas - tentativas_);
    dialogos().mensagemPadrao(texto + fim, erro ? mtError : mtWarning, mbOK, titulo);
    if (esgotou)
        reject();
    else
        edtSenha->setFocus();
}

std::optional<SessaoOperador> executaLogin(Tdm& dados, QWidget* parent)
{
    // Tested before the window is built, so nobody types a password that could not be checked.
    if (chaveCriptografiaConfigurada().isEmpty()) {
        dialogos().mensagemPadrao(QString::fromUtf8(ChaveCriptografiaAusente().what()), mtError, mbOK,
                                  QStringLiteral("Erro"));
        return std::nullopt;
    }
    // Without a cadcli the database number is -1, and verificaAcesso then looks at the users of
    // all databases.
    TFrmSenha frm(dados.Conexao, dados.cadcli() ? dados.cadcli()->DB() : -1, parent);
    if (frm.exec() != QDialog::Accepted)
        return std::nullopt;
    return frm.sessao();
}

// Adds one SENHA row and one PERMISSAO row per entity. The login is stored as given;
// verificaAcesso upper-cases the column when it compares.
void insereOperadorSuite(Connection& conexao, const OperadorSuite& op)
{
    const TEvCriptografa crip;
    const std::optional<QString> codigo = TEvCriptografa::formaArmazenada(crip.TextToCriptoBin(op.codigo));
    const std::optional<QString> senha = TEvCriptografa::formaArmazenada(crip.TextToCriptoBin(op.senha));
    // Both values are tested before the first INSERT, so a refused operator leaves no row behind.
    if (!codigo || !senha)
        throw std::invalid_argument("Código ou senha com caractere que a tabela SENHA não guarda.");
    // A negative number is stored as NULL, in SENHA and in PERMISSAO alike. A sign-in limited to
    // one database does not find such a user, because NULL equals no number.
    const fbx::Value db = op.db < 0 ? fbx::Value() : fbx::Value(int64_t(op.db));
    conexao.execSql(QStringLiteral("INSERT INTO SENHA (CODIGO, LOGIN, NOME, SENHA, BLOQUEADO, DB) "
                                   "VALUES (:CODIGO, :LOGIN, :NOME, :SENHA, :BLOQUEADO, :DB)"),
                    {{QStringLiteral("CODIGO"), texto(*codigo)},
                     {QStringLiteral("LOGIN"), texto(op.login)},
                     {QStringLiteral("NOME"), texto(op.nome)},
                     {QStringLiteral("SENHA"), texto(*senha)},
                     {QStringLiteral("BLOQUEADO"), fbx::Value(op.bloqueado ? "T" : "F")},
                     {QStringLiteral("DB"), db}});
    // The permission rows repeat the scrambled code, the same value as in SENHA.CODIGO, and that
    // ties them to the user.
    for (int empresa : op.entidades)
        conexao.execSql(QStringLiteral("INSERT INTO PERMISSAO (CODIGO, OPCAO, DB) VALUES (:CODIGO, :OPCAO, :DB)"),
                        {{QStringLiteral("CODIGO"), texto(*codigo)},
                         {QStringLiteral("OPCAO"), texto(QString::number(empresa))},
                         {QStringLiteral("DB"), db}});
}

} // namespace orvo
