#pragma once
// A loopback fake of the document-flow service: the auth, files and flow
// routes the document-flow client uses, the file server's routes of the
// file manager (registrations with their main folder, folders, files,
// compression, ping), over HTTPS on 127.0.0.1 with the test CA. One
// store of people, users, registrations, folders and files; every request
// is recorded; faults are scripted per method and path.
#include "LoopbackHttps.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace orvo::test {

using FakeJson = nlohmann::ordered_json;

struct RecordedRequest {
    std::string method;
    std::string path; // without the leading "/"
    std::map<std::string, std::string> query;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    size_t bodySize = 0;
    std::vector<ServerPart> parts;

    std::string header(const std::string& name) const;
    bool hasHeader(const std::string& name) const;
};

class FakeQuillbox : public HttpsHandler {
public:
    explicit FakeQuillbox(const TestCa& ca = TestCa::shared());
    ~FakeQuillbox() override;

    std::string apiUrl() const { return server_.baseUrl(); }
    // Serves the same routes under a first path segment as well (a
    // service published below a folder, e.g. "homologacao/api/...").
    void setBasePath(const std::string& segment);
    int port() const { return server_.port(); }

    // People and accounts.
    void addPessoa(int64_t id, const std::string& documento, const std::string& nome, int tipo = 0);
    void addUsuario(int64_t id, const std::string& login, const std::string& senha, int64_t idPessoa, int tipo = 0);
    void addSistema(int64_t id, const std::string& sigla);
    void addGrupo(int64_t id, int64_t idSistema);
    void setEmpresa(const std::string& documento);
    void setContaReserva(const std::string& usuario, const std::string& senha);
    // A token pair as a sign-in would give (raw tokens, no "Bearer ").
    std::pair<std::string, std::string> issueTokens(int64_t idUsuario = 1, const std::string& idPhoto = {});

    // Faults. Each scripted fault serves the next request of that method
    // and path (without the leading "/"), once.
    enum class FaultKind { Respond, Delay, Drop, DropDuringBody, Trickle };
    struct Fault {
        std::string method;
        std::string path;
        FaultKind kind = FaultKind::Respond;
        int status = 500;
        std::string contentType = "application/json; charset=utf-8";
        std::string body;
        int delayMs = 0;
        std::string reason; // the status line's phrase; the standard one when empty
    };
    void addFault(const Fault& f);
    void respondOnce(const std::string& method, const std::string& path, int status, const std::string& contentType,
                     const std::string& body);
    void delayOnce(const std::string& method, const std::string& path, int ms);
    // The next request of that method and path is served (an upload is
    // stored) and its answer held until the server stops.
    void holdOnce(const std::string& method, const std::string& path);
    // The next request of that method and path is served and its answer
    // never ends: the head, then one byte every `ms`, until the server
    // stops.
    void trickleOnce(const std::string& method, const std::string& path, int ms);
    void dropOnce(const std::string& method, const std::string& path);
    void dropUploadOnce(const std::string& method, const std::string& path);
    // A hostile download: the next GET of the path answers 200 with this
    // many bytes of filler, streamed as they are written (chunked, or with
    // the Content-Length given, true or not), after the file's own content
    // when it has one.
    struct Stream {
        std::string path;
        uint64_t bytes = 0;
        int64_t declaredLength = -1; // -1: chunked, no length
    };
    void streamOnce(const Stream& s);
    // The next n requests that carry a bearer token are refused (403).
    void refuseTokens(int n);
    void failRefresh(bool on);
    // A gate: answers to requests on this path wait until released.
    void holdAnswers(const std::string& path);
    void releaseAnswers();
    // The next request of that method and path is served (an upload is
    // stored) and its connection dropped before the answer goes out.
    void dropAnswerOnce(const std::string& method, const std::string& path);
    // Runs `action` on the server's thread when the next request of that
    // method and path arrives, before it is served: what someone else does
    // meanwhile (another station changes a row, a signal comes in). The
    // action may script further faults and actions.
    void runOnce(const std::string& method, const std::string& path, std::function<void()> action);

    // Store.
    void setNextId(int64_t id);
    int64_t addCadastro(const std::string& tabela, const std::string& sistema, const std::string& origem);
    int64_t addPasta(int64_t idCadastro, const std::string& descricao, bool raiz, int64_t idPai = 0);
    int64_t addArquivo(int64_t idPasta, const std::string& nome, const std::string& content);
    bool hasArquivo(int64_t id) const;
    std::vector<int64_t> arquivoIds() const; // every file held, in id order
    FakeJson arquivo(int64_t id) const; // the record as stored
    std::string conteudo(int64_t id) const;
    FakeJson pasta(int64_t id) const;
    // Members merged into a stored folder or file record (permissions,
    // dates, descriptions as the service would send them).
    void setPasta(int64_t id, const FakeJson& members);
    void setArquivo(int64_t id, const FakeJson& members);
    FakeJson cadastro(int64_t id) const;
    size_t countCadastros() const;
    // Large uploads in benchmarks are counted, not kept (multipart bodies
    // only; the JSON calls keep theirs).
    void setKeepBodies(bool on);

    // Recording.
    std::vector<RecordedRequest> requests() const;
    void clearRequests();
    size_t count(const std::string& method, const std::string& path) const;
    RecordedRequest last(const std::string& method, const std::string& path) const;

    // HttpsHandler
    long dropBodyAfter(const ServerRequest& r) override;
    bool keepBody(const ServerRequest& r) override;
    void handle(const ServerRequest& request, ServerResponse& response) override;

private:
    enum class Auth { Ok, Missing, Refused };
    Auth authorize(const RecordedRequest& r);
    bool takeFault(const std::string& method, const std::string& path, FaultKind kind, Fault* out);
    bool takeStream(const RecordedRequest& r, ServerResponse& resp);
    std::function<void()> takeAction(const std::string& method, const std::string& path);
    bool takeDropAnswer(const std::string& method, const std::string& path);
    void route(const RecordedRequest& r, ServerResponse& resp);
    void routeAuth(const RecordedRequest& r, const std::vector<std::string>& seg, ServerResponse& resp);
    void routeFiles(const RecordedRequest& r, const std::vector<std::string>& seg, ServerResponse& resp);
    void routeFluxo(const RecordedRequest& r, const std::vector<std::string>& seg, ServerResponse& resp);
    void upload(const RecordedRequest& r, int64_t replaceId, ServerResponse& resp);
    FakeJson createCadastro(const FakeJson& body);
    int64_t nextId();
    std::pair<std::string, std::string> issueTokensLocked(int64_t idUsuario, const std::string& idPhoto);

    mutable std::mutex mutex_;
    std::vector<RecordedRequest> requests_;
    std::deque<Fault> faults_;
    std::deque<Stream> streams_;
    int refuseTokens_ = 0;
    bool failRefresh_ = false;
    bool keepBodies_ = true;
    std::string basePath_;
    std::string heldPath_;
    bool held_ = false;
    std::deque<std::pair<std::string, std::string>> dropAnswers_;
    struct Action {
        std::string method, path;
        std::function<void()> run;
    };
    std::deque<Action> actions_;
    std::condition_variable heldCv_;
    int64_t nextId_ = 100;
    int tokenSerial_ = 0;

    std::set<std::string> access_, refresh_, loginKeys_, sessions_;
    std::map<std::string, int64_t> accessUser_;
    std::string reservaUser_, reservaSenha_, empresa_;
    std::map<int64_t, FakeJson> pessoas_, usuarios_, sistemas_, grupos_, cadastros_, pastas_, arquivos_, fluxos_;
    std::map<int64_t, std::string> senhas_, conteudos_;
    std::set<std::pair<int64_t, int64_t>> relacoes_;

    LoopbackHttpsServer server_; // last: stops before the state goes
};

} // namespace orvo::test
