/*
 * Declares the contract callers program against and the one class here that fulfils it, normally
 * obtained through TQuillbox::New as a shared pointer. The calls that reach the service mostly
 * report a failed request through their result (false, 0, empty text or no value), while
 * QuillboxError marks refused input, a failed sign-in or a lookup that found nothing. EfetuarLogin
 * comes before calls that rely on the stored tokens. The Link methods only build text and can be
 * called without contacting the service.
 */
#pragma once
// Client of the document-flow service's authentication and flow APIs, and
// builder of links into its web front end. Hands out the file-store
// client.
#include "documents/Filter.h"
#include "documents/QuillboxFiles.h"
#include "documents/QuillboxRecords.h"

#include <QIODevice>
#include <QString>
#include <memory>
#include <optional>

namespace orvo {

// Callers hold this through QuillboxPtr, so the virtual destructor is what lets an implementation
// be destroyed properly through the interface.
class IQuillboxContract {
public:
    virtual ~IQuillboxContract() = default;

    virtual QString GetCNPJPrefeitura() = 0;
    // A result of 0 can mean that nothing is unread or that the request failed; the two cannot be
    // told apart.
    virtual int QuantidadeFluxosNaoLidos() = 0;
    // destino must already be open for writing. False means that nothing was written to it.
    virtual bool FotoUsuario(QIODevice& destino) = 0;
    virtual std::optional<Json> ConsultarFluxo(qint64 idFluxo) = 0;
    // filtros is only read during the call and may be null. No value means that the request failed
    // or the answer was not a JSON object; an empty page still comes back as an object.
    virtual std::optional<Json> ListarMeusFluxos(const TFiltros* filtros, int limit, int offset) = 0;
    // Takes ownership, so the flow is gone after the call whether or not it was created.
    virtual qint64 CriarFluxo(std::unique_ptr<TQuillboxFluxo> fluxo) = 0;
    // The step must carry a positive IdFluxo, since that id forms part of the address; a null step
    // or a lower id throws.
    virtual bool CriarTramite(std::unique_ptr<TQuillboxTramite> tramite) = 0;
    virtual QuillboxFilesPtr Files() = 0;
    virtual bool AlterarSenhaUsuario(const QString& novaSenha, qint64 idUsuario) = 0;
    // False also covers a user who did not belong to the system's group, so it does not always
    // signal a failed request.
    virtual bool RemoverAutorizacaoUsuario(const QString& sistema, qint64 idUsuario) = 0;
    // Never returns null: each failure, including no person or no internal user for the document,
    // is thrown.
    virtual std::unique_ptr<TQuillboxPessoa> ConsultarDocumento(const QString& documento) = 0;
    // Besides returning the tokens, this replaces the pair in the shared configuration, which
    // affects every client in the process.
    virtual std::unique_ptr<TQuillboxToken> EfetuarLogin(const QString& usuario, const QString& senha,
                                                         const QString& sistema) = 0;
    // Uses the login already in force, whereas GerarChaveUsuarioSenha starts from a name and
    // password. The key is meant for the chave argument of the Link methods.
    virtual QString GerarChaveAcesso() = 0;
    virtual QString GerarChaveUsuarioSenha(const QString& usuario, const QString& senha) = 0;
    virtual bool IsUsuarioAutorizado(const QString& sistema, qint64 idUsuario) = 0;
    // False means a request failed; an acronym with no system or no group throws.
    virtual bool AutorizarUsuario(const QString& sistema, qint64 idUsuario) = 0;
    virtual QString LinkCaixaEntrada(bool embed, const QString& chave) = 0;
    // idPasta 0 or less: no folder part.
    virtual QString LinkNovoFluxo(bool embed, const QString& chave, qint64 idPasta, bool callback) = 0;
    // An empty chave gives a direct link to the page; otherwise the link passes through the login
    // page first.
    virtual QString LinkAbrirFluxo(qint64 idFluxo, bool embed, const QString& chave) = 0;
    virtual QString LinkEnviarFluxoTipo1(qint64 idFluxo, qint64 idPasta, bool embed, const QString& chave) = 0;
    virtual QString LinkEnviarFluxoTipo0(qint64 idFluxo, qint64 idPasta, bool embed, const QString& chave) = 0;
    // numero 0 or less opens the dashboard without a number.
    virtual QString LinkDashboard(int numero, const QString& sistema, const QString& chave, bool embed) = 0;
    virtual QString LinkDashboardGestor(const QString& sistema, const QString& chave, bool embed) = 0;
    virtual QString LinkSolicitarAcessoFormulario(const QString& usuario, const QString& senha,
                                                  const QString& documento) = 0;
    virtual QString LinkGruposUsuario(const QString& sistema, const QString& chave, bool embed) = 0;
    virtual QString LinkUsuarios(const QString& sistema, const QString& chave, bool embed) = 0;
    virtual QString LinkGraficos(const QString& sistema, const QString& chave, bool embed) = 0;
    virtual QString LinkEmail(const QString& sistema, const QString& chave, bool embed) = 0;
    // The id is text here, unlike the qint64 used elsewhere, and goes into the request path as
    // given. An unresolvable host gives false instead of an exception.
    virtual bool PermiteEncaminhar(const QString& idFluxo) = 0;
    virtual QString LinkRecuperarSenha() = 0;
    virtual QString LinkSolicitarAcesso() = 0;
};

using QuillboxPtr = std::shared_ptr<IQuillboxContract>;

// Holds no login state of its own: tokens and base addresses come from the shared configuration,
// so separate instances act as the same user.
class TQuillbox final : public IQuillboxContract {
public:
    TQuillbox();
    static QuillboxPtr New();

    QString GetCNPJPrefeitura() override;
    int QuantidadeFluxosNaoLidos() override;
    bool FotoUsuario(QIODevice& destino) override;
    std::optional<Json> ConsultarFluxo(qint64 idFluxo) override;
    std::optional<Json> ListarMeusFluxos(const TFiltros* filtros, int limit, int offset) override;
    qint64 CriarFluxo(std::unique_ptr<TQuillboxFluxo> fluxo) override;
    bool CriarTramite(std::unique_ptr<TQuillboxTramite> tramite) override;
    // Hands out the same client each time; the shared pointer lets it outlive this object.
    QuillboxFilesPtr Files() override { return FQuillboxFiles; }
    bool AlterarSenhaUsuario(const QString& novaSenha, qint64 idUsuario) override;
    bool RemoverAutorizacaoUsuario(const QString& sistema, qint64 idUsuario) override;
    std::unique_ptr<TQuillboxPessoa> ConsultarDocumento(const QString& documento) override;
    std::unique_ptr<TQuillboxToken> EfetuarLogin(const QString& usuario, const QString& senha,
                                                 const QString& sistema) override;
    QString GerarChaveAcesso() override;
    QString GerarChaveUsuarioSenha(const QString& usuario, const QString& senha) override;
    bool IsUsuarioAutorizado(const QString& sistema, qint64 idUsuario) override;
    bool AutorizarUsuario(const QString& sistema, qint64 idUsuario) override;
    QString LinkCaixaEntrada(bool embed, const QString& chave) override;
    QString LinkNovoFluxo(bool embed, const QString& chave, qint64 idPasta, bool callback) override;
    QString LinkAbrirFluxo(qint64 idFluxo, bool embed, const QString& chave) override;
    QString LinkEnviarFluxoTipo1(qint64 idFluxo, qint64 idPasta, bool embed, const QString& chave) override;
    QString LinkEnviarFluxoTipo0(qint64 idFluxo, qint64 idPasta, bool embed, const QString& chave) override;
    QString LinkDashboard(int numero, const QString& sistema, const QString& chave, bool embed) override;
    QString LinkDashboardGestor(const QString& sistema, const QString& chave, bool embed) override;
    QString LinkSolicitarAcessoFormulario(const QString& usuario, const QString& senha,
                                          const QString& documento) override;
    QString LinkGruposUsuario(const QString& sistema, const QString& chave, bool embed) override;
    QString LinkUsuarios(const QString& sistema, const QString& chave, bool embed) override;
    QString LinkGraficos(const QString& sistema, const QString& chave, bool embed) override;
    QString LinkEmail(const QString& sistema, const QString& chave, bool embed) override;
    bool PermiteEncaminhar(const QString& idFluxo) override;
    QString LinkRecuperarSenha() override;
    QString LinkSolicitarAcesso() override;

private:
    // The system and group of an acronym for the authorisation calls;
    // false when a lookup fails.
    bool grupoDoSistema(IQuillboxRequestContract& r, const QString& sistema, qint64& idGrupo);
    // Common body of the two public LinkEnviarFluxo methods, which differ only in passing tipo 1
    // or 0.
    QString linkEnviarFluxo(int tipo, qint64 idFluxo, qint64 idPasta, bool embed, const QString& chave);

    // Created in the constructor and never replaced afterwards.
    QuillboxFilesPtr FQuillboxFiles;
};

} // namespace orvo
