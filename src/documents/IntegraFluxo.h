#pragma once
// Links the suite's users (SENHA, with the suppliers' DESFOR for external
// users) to the document-flow service: finds a user's CPF from the login,
// loads the service addresses from the integration settings and holds the
// flow client, the person and the token pair of one sign-in. It keeps its
// own connection to the year's database for its lifetime (one sign-in, on
// one thread).
#include "data/Connection.h"
#include "documents/Quillbox.h"
#include "documents/QuillboxError.h"
#include "documents/QuillboxRecords.h"

#include <QString>
#include <memory>

namespace orvo {

class TIntegraFluxo {
public:
    // Opens the connection to StringCon, sets the database number in the
    // session and loads the settings. A negative DB (none) on a database
    // whose register has more than one row raises: the caller must give the
    // register's number. Every failure raises.
    TIntegraFluxo(const QString& StringCon, int DB);
    ~TIntegraFluxo();
    TIntegraFluxo(const TIntegraFluxo&) = delete;
    TIntegraFluxo& operator=(const TIntegraFluxo&) = delete;

    // The CPF of the user the login names: a login, a CPF (masked or not)
    // or a supplier's e-mail; empty when none ("BLOQUEADO" status then).
    QString identificaCPF(const QString& pLogin);
    QString getCPF() const { return vCpfUsuario; }
    QString statusUsuario() const { return vStatusUsuario; }
    bool integraFluxo() const { return VIntegraFluxo; }
    QString siglaSistema() const { return vSiglaSistema; }
    int qtdFluxoNaoLido() const { return QtdFluxoNaoLido; }
    void AtivarUsuarioIdentificadoAPI(const QString& ACpf);
    // The password compared in the suite's scrambled form; false on any
    // error.
    bool ValidaUsuarioOrvo(const QString& pLogin, const QString& PSenha);
    // True (with the reason in pMsg) when another user has that CPF or the
    // check failed.
    bool CPFExiste(const QString& PCpf, QString& pMsg);
    void salvaCPF(const QString& pLogin, const QString& pCpf);
    void atualizaSenha(const QString& plogin, const QString& pNovaSenha);
    // GET of the service's ping; true exactly for 200.
    bool conexaoServidor();
    QString montaLinkCadastro(const QString& pLogin, const QString& pSenha, bool envCPF);
    QString montaLinkCadastro(const QString& pLogin, const QString& pSenha, const QString& pCpf);
    QString montaLinkLoginFluxo(const QString& aLoginFlow, const QString& aSenhaFlow);

    // What one sign-in fills.
    std::unique_ptr<TQuillboxToken> LToken;
    QuillboxPtr LQuillbox;
    std::unique_ptr<TQuillboxPessoa> LPessoa;

private:
    void CarregaIntegracao();
    QString MontaFiltroDB(const QString& alias, const QString& palavra) const;

    Connection FDConnection;
    QString vCpfUsuario;
    int FDB;
    bool VIntegraFluxo = false;
    QString vSiglaSistema;
    QString vStatusUsuario;
    int QtdFluxoNaoLido = 0;
};

// An address of the service that is not https, refused before anything is
// sent; the text names the setting.
class EnderecoSemHttps : public QuillboxError {
public:
    using QuillboxError::QuillboxError;
};

// Raises EnderecoSemHttps unless the address is https.
void exigeHttps(const QString& url, const QString& configuracao);

} // namespace orvo
