#pragma once
// The operator's sign-in: login and password checked against the suite's
// users (SENHA) in the form the suite stores them, blocked users refused, a
// bounded number of tries. It hands over the five sign-in values. The
// password lives in memory only: it is never logged, shown or stored.
#include "app/shell/Principal.h"
#include "toolkit/InterceptForm.h"

#include <QList>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace orvo {

enum class ResultadoAcesso { Aceito, Recusado, Bloqueado };

struct VerificacaoAcesso {
    ResultadoAcesso resultado = ResultadoAcesso::Recusado;
    SessaoOperador sessao; // filled when accepted
};

// The longest login and password that SENHA holds.
constexpr int kTamanhoLogin = 30;
constexpr int kTamanhoSenha = 30;

// One check: the login compared in upper case, the password in its stored
// scrambled form, with db >= 0 only the users of that database. An unknown
// login and a wrong password give the same answer. Throws on database
// errors and ChaveCriptografiaAusente; no exception text holds the password.
VerificacaoAcesso verificaAcesso(Connection& conexao, const QString& login, const QString& senha, int db = -1);

class TFrmSenha : public TForm {
    Q_OBJECT
public:
    static constexpr int kTentativas = 3;

    explicit TFrmSenha(Connection& conexao, int db = -1, QWidget* parent = nullptr);
    ~TFrmSenha() override;

    QLabel *lblLogin, *lblSenha;
    QLineEdit *edtLogin, *edtSenha;
    QPushButton *BtnOk, *BtnCancel;

    // The operator once accepted.
    const std::optional<SessaoOperador>& sessao() const { return sessao_; }
    int tentativas() const { return tentativas_; }

    void BtnOkClick();
    void done(int r) override; // the password edit is cleared on every close

private:
    void recusa(const QString& texto, const QString& titulo, bool erro);
    void ajustaTamanho();

    Connection& conexao_;
    int db_;
    int tentativas_ = 0;
    std::optional<SessaoOperador> sessao_;
};

// Shows the sign-in modally. The five values, or nullopt when the operator
// gave up, used every try, or the scrambler key is not configured (after a
// message); the caller then ends the program.
std::optional<SessaoOperador> executaLogin(Tdm& dados, QWidget* parent = nullptr);

// A suite user as the suite stores it (code and password scrambled), with
// the entities he may use (PERMISSAO); for the demo and the tests.
struct OperadorSuite {
    QString codigo, login, nome, senha;
    bool bloqueado = false;
    int db = -1; // null DB when negative
    QList<int> entidades;
};
// Throws std::invalid_argument when the code or password has a character
// that the column cannot hold in scrambled form.
void insereOperadorSuite(Connection& conexao, const OperadorSuite& op);

} // namespace orvo
