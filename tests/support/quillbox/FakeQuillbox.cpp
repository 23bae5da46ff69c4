/*
 * Answers a client's HTTP requests from maps held in memory, so that tests can run against a
 * document server whose data and failures they script. A test fills the maps and queues one-shot
 * faults; handle then records the request, applies what was queued for its method and path, and
 * otherwise passes it to route, which checks the credentials and picks the auth, files or fluxo
 * routes. Those read and change the same maps the test's own calls read back. All of that state is
 * guarded by mutex_: the public calls and route take it, while nextId, issueTokensLocked,
 * takeFault, takeStream, authorize and the sub-routes expect it to be held already.
 */
#include "FakeQuillbox.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <sstream>

namespace orvo::test {

namespace {

// An empty text gives an empty list, not one empty part, which is why callers check the size
// before indexing.
std::vector<std::string> split(const std::string& s, char sep)
{
    std::vector<std::string> out;
    std::string cur;
    std::istringstream in(s);
    while (std::getline(in, cur, sep))
        out.push_back(cur);
    // getline yields nothing after a final separator, so the empty last part is added by hand:
    // "a;b;" gives "a", "b" and "".
    if (!s.empty() && s.back() == sep)
        out.emplace_back();
    return out;
}

bool isNumber(const std::string& s)
{
    // The cast keeps a negative char, such as a byte of an accented letter, out of isdigit, where
    // it would be undefined. An empty text or a sign is not a number.
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// Turns a path segment into an id. Anything but digits gives -1, so a word in the id's place
// becomes a lookup that misses instead of an exception.
int64_t toId(const std::string& s)
{
    return isNumber(s) ? std::stoll(s) : -1;
}

// Encodes with the URL alphabet and without "=" padding, as the parts of a token are written.
std::string base64Url(const std::string& in)
{
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    // bits is how many bits beyond a full group of six are waiting, so -6 means none are. For "M"
    // (77) it goes to 2, the loop writes 77 >> 2 = 19, "T", and leaves -4.
    int val = 0, bits = -6;
    for (unsigned char c : in) {
        val = (val << 8) + c;
        bits += 8;
        while (bits >= 0) {
            out += table[(val >> bits) & 0x3F];
            bits -= 6;
        }
    }
    // Bits left over are padded with zeros on the right to a last group. For "M", (77 << 8) >> 4 =
    // 1232, whose low six bits are 16, "Q", so the result is "TQ".
    if (bits > -6)
        out += table[((val << 8) >> (bits + 8)) & 0x3F];
    return out;
}

// Reads both the plain and the URL alphabet and stops at the first other character, so "=" padding
// ends the text. For "TQ==": 19 * 64 + 16 = 1232 with bits at 4, and 1232 >> 4 = 77, "M".
std::string base64Decode(const std::string& in)
{
    std::string out;
    int val = 0, bits = -8;
    for (unsigned char c : in) {
        int d;
        if (c >= 'A' && c <= 'Z') d = c - 'A';
        else if (c >= 'a' && c <= 'z') d = c - 'a' + 26;
        else if (c >= '0' && c <= '9') d = c - '0' + 52;
        else if (c == '+' || c == '-') d = 62;
        else if (c == '/' || c == '_') d = 63;
        else break;
        val = (val << 6) + d;
        bits += 6;
        if (bits >= 0) {
            out += char((val >> bits) & 0xFF);
            bits -= 8;
        }
    }
    return out;
}

// Gives a JSON value as bare text, so that a number 5 and a string "5" compare alike with a
// query's value; null and a missing default come out empty.
std::string text(const FakeJson& v)
{
    if (v.is_string())
        return v.get<std::string>();
    if (v.is_null())
        return {};
    return v.dump();
}

// The "fields" filter: "field,op,value[,value];..." (only "eq" is applied).
bool matches(const FakeJson& rec, const std::map<std::string, std::string>& query)
{
    const auto it = query.find("fields");
    if (it == query.end())
        return true;
    // Conditions are joined by "and": one that fails refuses the record. With "id_sis_grp,eq,5" a
    // record passes when that member is 5 or "5".
    for (const std::string& f : split(it->second, ';')) {
        const auto parts = split(f, ',');
        // A condition that is too short or has another operator is passed over, so it does not
        // narrow the list.
        if (parts.size() < 3 || parts[1] != "eq")
            continue;
        // A record without the named member fails the condition, even when the value asked for is
        // empty.
        if (!rec.contains(parts[0]) || text(rec[parts[0]]) != parts[2])
            return false;
    }
    return true;
}

// Copies the matching records in ascending id, the order of the map; changing the returned list
// leaves the stored records as they were.
FakeJson listOf(const std::map<int64_t, FakeJson>& items, const std::map<std::string, std::string>& query)
{
    FakeJson arr = FakeJson::array();
    for (const auto& [id, rec] : items)
        if (matches(rec, query))
            arr.push_back(rec);
    return arr;
}

// Some routes answer a bare array and others wrap it in "data"; this makes the wrapped form.
FakeJson dataOf(FakeJson arr)
{
    return FakeJson{{"data", std::move(arr)}};
}

// The last argument turns parse exceptions off. An empty or broken body gives a discarded value
// that is neither object nor array, so the routes that test for those refuse it without a try
// block.
FakeJson parseBody(const std::string& body)
{
    return FakeJson::parse(body, nullptr, false);
}

void error(ServerResponse& resp, int status, const std::string& message)
{
    resp.json(status, FakeJson{{"error", message}}.dump());
}

void ok(ServerResponse& resp, int status, const FakeJson& j)
{
    resp.json(status, j.dump());
}

} // namespace

// The first header of that name wins. An absent header and an empty one both give an empty text;
// hasHeader tells them apart.
std::string RecordedRequest::header(const std::string& name) const
{
    for (const auto& [n, v] : headers)
        if (sameText(n, name))
            return v;
    return {};
}

bool RecordedRequest::hasHeader(const std::string& name) const
{
    return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return sameText(h.first, name); });
}

FakeQuillbox::FakeQuillbox(const TestCa& ca) : server_(ca, *this) {}

FakeQuillbox::~FakeQuillbox()
{
    // Lets go of a request still waiting in handle before the server stops; it could otherwise
    // stay there until its 20 second limit ran out.
    releaseAnswers();
    server_.stop();
}

// ------------------------------------------------------------- set-up

void FakeQuillbox::addPessoa(int64_t id, const std::string& documento, const std::string& nome, int tipo)
{
    std::lock_guard lock(mutex_);
    pessoas_[id] = FakeJson{{"id_pes", id}, {"tipo_pes", tipo}, {"documento_pes", documento}, {"nome_pes", nome},
                            {"status_pes", 1}};
}

void FakeQuillbox::addUsuario(int64_t id, const std::string& login, const std::string& senha, int64_t idPessoa,
                              int tipo)
{
    // The password goes to a map of its own, so the user record the routes send back does not
    // carry it. "grupos" starts as an empty array because the user routes loop over it and append
    // to it.
    std::lock_guard lock(mutex_);
    usuarios_[id] = FakeJson{{"id_usr", id}, {"login_usr", login}, {"id_pes_usr", idPessoa}, {"tipo_usr", tipo},
                             {"grupos", FakeJson::array()}};
    senhas_[id] = senha;
}

void FakeQuillbox::addSistema(int64_t id, const std::string& sigla)
{
    std::lock_guard lock(mutex_);
    sistemas_[id] = FakeJson{{"id_sis", id}, {"sigla_sis", sigla}};
}

void FakeQuillbox::addGrupo(int64_t id, int64_t idSistema)
{
    // id_sis_grp is the link from a group to its system, followed when a user's authorized systems
    // are asked for.
    std::lock_guard lock(mutex_);
    grupos_[id] = FakeJson{{"id_grp", id}, {"id_sis_grp", idSistema}};
}

// An empty documento means no company: the "empresas" route then answers an empty list.
void FakeQuillbox::setEmpresa(const std::string& documento)
{
    std::lock_guard lock(mutex_);
    empresa_ = documento;
}

// Sets the one account accepted through Basic authorization. With an empty user name, authorize
// refuses Basic altogether.
void FakeQuillbox::setContaReserva(const std::string& usuario, const std::string& senha)
{
    std::lock_guard lock(mutex_);
    reservaUser_ = usuario;
    reservaSenha_ = senha;
}

// For tests, which do not hold mutex_. The login route already holds it through route and so calls
// issueTokensLocked directly.
std::pair<std::string, std::string> FakeQuillbox::issueTokens(int64_t idUsuario, const std::string& idPhoto)
{
    std::lock_guard lock(mutex_);
    return issueTokensLocked(idUsuario, idPhoto);
}

std::pair<std::string, std::string> FakeQuillbox::issueTokensLocked(int64_t idUsuario, const std::string& idPhoto)
{
    // The serial goes into both tokens, so two sign-ins of the same user give different ones. With
    // serial 3 the access token ends in ".sig3" and the refresh token is "rf-3-segredo".
    const int n = ++tokenSerial_;
    FakeJson claims{{"id_usr", idUsuario}, {"n", n}};
    if (!idPhoto.empty())
        claims["id_photo"] = idPhoto;
    // Three parts joined by dots, with the claims in the middle one, so a client can decode them.
    // The last part is no real signature: authorize looks the whole text up in access_.
    const std::string access = base64Url(R"({"alg":"none"})") + "." + base64Url(claims.dump()) + ".sig" + std::to_string(n);
    const std::string refresh = "rf-" + std::to_string(n) + "-segredo";
    access_.insert(access);
    accessUser_[access] = idUsuario;
    refresh_.insert(refresh);
    return {access, refresh};
}

// Queues a fault that one request uses up. Failing the same call twice takes two entries, and
// equal ones are used in the order they were added.
void FakeQuillbox::addFault(const Fault& f)
{
    std::lock_guard lock(mutex_);
    faults_.push_back(f);
}

// The given answer replaces the route: no credentials are checked and no stored record changes.
void FakeQuillbox::respondOnce(const std::string& method, const std::string& path, int status,
                               const std::string& contentType, const std::string& body)
{
    addFault({method, path, FaultKind::Respond, status, contentType, body, 0});
}

// The request is still routed in full; the delay is set on the answer that results.
void FakeQuillbox::delayOnce(const std::string& method, const std::string& path, int ms)
{
    addFault({method, path, FaultKind::Delay, 0, {}, {}, ms});
}

void FakeQuillbox::holdOnce(const std::string& method, const std::string& path)
{
    // The largest int in milliseconds is close to 25 days, so the client's own timeout or cancel
    // comes first.
    delayOnce(method, path, std::numeric_limits<int>::max());
}

void FakeQuillbox::trickleOnce(const std::string& method, const std::string& path, int ms)
{
    addFault({method, path, FaultKind::Trickle, 0, {}, {}, ms});
}

void FakeQuillbox::dropOnce(const std::string& method, const std::string& path)
{
    // The connection goes before routing, so the request is recorded but has no effect on the
    // data. For an effect whose answer is lost, use dropAnswerOnce.
    addFault({method, path, FaultKind::Drop, 0, {}, {}, 0});
}

void FakeQuillbox::dropUploadOnce(const std::string& method, const std::string& path)
{
    // This kind is looked for in dropBodyAfter rather than in handle, because the cut must come
    // while the body is still arriving.
    addFault({method, path, FaultKind::DropDuringBody, 0, {}, {}, 0});
}

void FakeQuillbox::streamOnce(const Stream& st)
{
    std::lock_guard lock(mutex_);
    streams_.push_back(st);
}

// The file's own content first (when the path names one), then the filler.
bool FakeQuillbox::takeStream(const RecordedRequest& r, ServerResponse& resp)
{
    // Runs under the lock taken by handle. Streams are for GET and are matched by path alone; a
    // request served here does not reach route, so no credentials are asked for.
    if (r.method != "GET")
        return false;
    for (auto it = streams_.begin(); it != streams_.end(); ++it) {
        if (it->path != r.path)
            continue;
        const std::vector<std::string> seg = split(r.path, '/');
        // In "api/files/arquivos/12/download" the third segment is "arquivos" and the fourth the
        // file's id, 12.
        if (seg.size() >= 4 && seg[2] == "arquivos") {
            const auto c = conteudos_.find(std::atoll(seg[3].c_str()));
            if (c != conteudos_.end())
                resp.body = c->second;
        }
        resp.status = 200;
        resp.headers.emplace_back("Content-Type", "application/octet-stream");
        resp.streamBytes = it->bytes;
        resp.declaredLength = it->declaredLength;
        // A negative declared length means that none is announced, so the answer goes out in
        // chunks.
        resp.chunked = it->declaredLength < 0;
        // Comes after the last use of the entry, since erasing it makes the iterator invalid.
        streams_.erase(it);
        return true;
    }
    return false;
}

// The next n Bearer requests that reach authorize are refused, even with a good token. Open
// routes, such as the refresh itself, do not use up the count, so a test can see the client renew
// its token and try again.
void FakeQuillbox::refuseTokens(int n)
{
    std::lock_guard lock(mutex_);
    refuseTokens_ = n;
}

// Stays in force until it is turned off, unlike the one-shot faults.
void FakeQuillbox::failRefresh(bool on)
{
    std::lock_guard lock(mutex_);
    failRefresh_ = on;
}

// Holds requests to this path, whatever their method, until releaseAnswers. There is one held path
// at a time: a second call replaces the first.
void FakeQuillbox::holdAnswers(const std::string& path)
{
    std::lock_guard lock(mutex_);
    heldPath_ = path;
    held_ = true;
}

void FakeQuillbox::releaseAnswers()
{
    {
        // The flag changes under the lock that the waiters test it under, so a request about to
        // wait cannot miss the change. The inner block frees the lock before they are woken.
        std::lock_guard lock(mutex_);
        held_ = false;
    }
    heldCv_.notify_all();
}

// Here the request is carried out and then its answer is lost, so the data has changed although
// the client sees a failure.
void FakeQuillbox::dropAnswerOnce(const std::string& method, const std::string& path)
{
    std::lock_guard lock(mutex_);
    dropAnswers_.emplace_back(method, path);
}

// The action runs in the server's handler before the request is recorded and without mutex_, so it
// may call this object's other methods.
void FakeQuillbox::runOnce(const std::string& method, const std::string& path, std::function<void()> action)
{
    std::lock_guard lock(mutex_);
    actions_.push_back({method, path, std::move(action)});
}

// The scripted action of this request, taken out of the list.
std::function<void()> FakeQuillbox::takeAction(const std::string& method, const std::string& path)
{
    std::lock_guard lock(mutex_);
    for (auto it = actions_.begin(); it != actions_.end(); ++it)
        if (it->method == method && it->path == path) {
            // Moved out before the entry is erased, so the function outlives it and can be run
            // once the lock is gone.
            std::function<void()> run = std::move(it->run);
            actions_.erase(it);
            return run;
        }
    return {};
}

// Takes mutex_ itself, because handle calls it after route has given the lock back.
bool FakeQuillbox::takeDropAnswer(const std::string& method, const std::string& path)
{
    std::lock_guard lock(mutex_);
    for (auto it = dropAnswers_.begin(); it != dropAnswers_.end(); ++it)
        if (it->first == method && it->second == path) {
            dropAnswers_.erase(it);
            return true;
        }
    return false;
}

// Lets a test fix the id that the next created record gets, whatever its kind.
void FakeQuillbox::setNextId(int64_t id)
{
    std::lock_guard lock(mutex_);
    nextId_ = id;
}

// The caller holds mutex_. Registrations, folders, files, group links and flows share this one
// sequence, so ids it hands out to different kinds do not coincide.
int64_t FakeQuillbox::nextId()
{
    return nextId_++;
}

int64_t FakeQuillbox::addCadastro(const std::string& tabela, const std::string& sistema, const std::string& origem)
{
    std::lock_guard lock(mutex_);
    const int64_t id = nextId();
    cadastros_[id] = FakeJson{{"cod_cad", id}, {"tabela_cad", tabela}, {"sistema_cad", sistema}, {"origem_cad", origem}};
    return id;
}

// A root folder is marked "S" in raiz_pas, others "N", the form in which the "raiz" query asks for
// them. Neither the registration nor the parent is checked to exist.
int64_t FakeQuillbox::addPasta(int64_t idCadastro, const std::string& descricao, bool raiz, int64_t idPai)
{
    std::lock_guard lock(mutex_);
    const int64_t id = nextId();
    pastas_[id] = FakeJson{{"cod_pas", id}, {"descr_pas", descricao}, {"cod_cad_pas", idCadastro},
                           {"raiz_pas", raiz ? "S" : "N"}, {"pai_pas", idPai}};
    return id;
}

// The record and the bytes live in two maps under the same id; a file needs both for its details
// and its download to agree.
int64_t FakeQuillbox::addArquivo(int64_t idPasta, const std::string& nome, const std::string& content)
{
    std::lock_guard lock(mutex_);
    const int64_t id = nextId();
    arquivos_[id] = FakeJson{{"cod_arq", id}, {"cod_pas_arq", idPasta}, {"nome_arq", nome}};
    conteudos_[id] = content;
    return id;
}

bool FakeQuillbox::hasArquivo(int64_t id) const
{
    std::lock_guard lock(mutex_);
    return arquivos_.count(id) != 0;
}

std::vector<int64_t> FakeQuillbox::arquivoIds() const
{
    std::lock_guard lock(mutex_);
    std::vector<int64_t> out;
    for (const auto& [id, a] : arquivos_)
        out.push_back(id);
    return out;
}

// Sets a first path segment the server also answers under, given without slashes. With "qbx",
// "qbx/api/files/ping" is handled as "api/files/ping"; paths without the prefix go on working.
void FakeQuillbox::setBasePath(const std::string& segment)
{
    std::lock_guard lock(mutex_);
    basePath_ = segment;
}

// Gives a copy, or a null JSON value when there is no such file, so a test can tell a missing
// record from an empty one.
FakeJson FakeQuillbox::arquivo(int64_t id) const
{
    std::lock_guard lock(mutex_);
    const auto it = arquivos_.find(id);
    return it == arquivos_.end() ? FakeJson() : it->second;
}

// An unknown id and an empty file both give an empty text; hasArquivo tells whether the file
// exists.
std::string FakeQuillbox::conteudo(int64_t id) const
{
    std::lock_guard lock(mutex_);
    const auto it = conteudos_.find(id);
    return it == conteudos_.end() ? std::string() : it->second;
}

FakeJson FakeQuillbox::pasta(int64_t id) const
{
    std::lock_guard lock(mutex_);
    const auto it = pastas_.find(id);
    return it == pastas_.end() ? FakeJson() : it->second;
}

// Merges the members into the folder and leaves its others alone. An id not yet stored gets a new
// record holding just these members.
void FakeQuillbox::setPasta(int64_t id, const FakeJson& members)
{
    std::lock_guard lock(mutex_);
    for (const auto& [k, v] : members.items())
        pastas_[id][k] = v;
}

void FakeQuillbox::setArquivo(int64_t id, const FakeJson& members)
{
    std::lock_guard lock(mutex_);
    for (const auto& [k, v] : members.items())
        arquivos_[id][k] = v;
}

FakeJson FakeQuillbox::cadastro(int64_t id) const
{
    std::lock_guard lock(mutex_);
    const auto it = cadastros_.find(id);
    return it == cadastros_.end() ? FakeJson() : it->second;
}

size_t FakeQuillbox::countCadastros() const
{
    std::lock_guard lock(mutex_);
    return cadastros_.size();
}

// Turned off for large uploads: multipart bodies are not kept, and upload then answers with an id
// but stores no file.
void FakeQuillbox::setKeepBodies(bool on)
{
    std::lock_guard lock(mutex_);
    keepBodies_ = on;
}

// Returns a copy made under the lock, so a test can go through it while the server keeps adding
// requests.
std::vector<RecordedRequest> FakeQuillbox::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

void FakeQuillbox::clearRequests()
{
    std::lock_guard lock(mutex_);
    requests_.clear();
}

// Compares the path as handle recorded it: no leading slash, no base path and no query.
size_t FakeQuillbox::count(const std::string& method, const std::string& path) const
{
    std::lock_guard lock(mutex_);
    return size_t(std::count_if(requests_.begin(), requests_.end(),
                                [&](const RecordedRequest& r) { return r.method == method && r.path == path; }));
}

// Searches from the newest backwards. When there was no such request the result is an empty
// record, with an empty method.
RecordedRequest FakeQuillbox::last(const std::string& method, const std::string& path) const
{
    std::lock_guard lock(mutex_);
    for (auto it = requests_.rbegin(); it != requests_.rend(); ++it)
        if (it->method == method && it->path == path)
            return *it;
    return {};
}

// ------------------------------------------------------------- serving

bool FakeQuillbox::takeFault(const std::string& method, const std::string& path, FaultKind kind, Fault* out)
{
    // The caller holds mutex_. The first entry with the same method, path and kind is removed, so
    // faults of different kinds for one request can wait side by side.
    for (auto it = faults_.begin(); it != faults_.end(); ++it)
        if (it->method == method && it->path == path && it->kind == kind) {
            // Callers that need just the fact of the fault pass null.
            if (out)
                *out = *it;
            faults_.erase(it);
            return true;
        }
    return false;
}

// Gives how much of the body to let in before the link is cut, or -1 when no cut was asked for.
long FakeQuillbox::dropBodyAfter(const ServerRequest& r)
{
    std::lock_guard lock(mutex_);
    const std::string path = r.path.substr(1);
    if (!takeFault(r.method, path, FaultKind::DropDuringBody, nullptr))
        return -1;
    const std::string length = r.header("Content-Length");
    const long size = length.empty() ? 0 : std::stol(length);
    // Record it: the test sees that the upload began.
    RecordedRequest rec{r.method, path, r.query, r.headers, {}, 0, {}};
    requests_.push_back(rec);
    // Half of the announced size, so the cut falls inside the body: for a Content-Length of 1000
    // it is 500. Without that header the size counts as 0.
    return size / 2;
}

bool FakeQuillbox::keepBody(const ServerRequest& r)
{
    std::lock_guard lock(mutex_);
    // Without bodies the sign-in and the JSON calls still read theirs.
    return keepBodies_ || r.header("Content-Type").rfind("multipart/", 0) != 0;
}

// Runs one request in a fixed order: scripted action, recording, hold, faults, stream, route, lost
// answer. The lock is taken in separate stretches because the action and route must run without it
// being held here.
void FakeQuillbox::handle(const ServerRequest& request, ServerResponse& resp)
{
    RecordedRequest r{request.method, request.path.substr(1), request.query, request.headers,
                      request.body, request.bodySize, request.parts};
    {
        // Works on a copy of the path, since r is changed further down under the lock that also
        // records it.
        std::string path = r.path;
        {
            std::lock_guard lock(mutex_);
            if (!basePath_.empty() && path.rfind(basePath_ + "/", 0) == 0)
                path = path.substr(basePath_.size() + 1);
        }
        if (const std::function<void()> action = takeAction(r.method, path))
            action();
    }
    Fault fault;
    {
        std::unique_lock lock(mutex_);
        if (!basePath_.empty() && r.path.rfind(basePath_ + "/", 0) == 0)
            r.path = r.path.substr(basePath_.size() + 1);
        // Recorded before any hold or fault, so a test can wait for the request to show up in
        // count and then act while its answer is still pending.
        requests_.push_back(r);
        // The wait gives up mutex_, so other requests and the test's own calls go on meanwhile.
        // After 20 seconds the request proceeds even if nobody released it, which keeps a failed
        // test from hanging.
        if (held_ && r.path == heldPath_)
            heldCv_.wait_for(lock, std::chrono::seconds(20), [this] { return !held_; });
        // Drop and Respond end the request here, ahead of the route, so a Delay queued for the
        // same request stays in the list for a later one.
        if (takeFault(r.method, r.path, FaultKind::Drop, nullptr)) {
            resp.drop = true;
            return;
        }
        if (takeFault(r.method, r.path, FaultKind::Respond, &fault)) {
            resp.status = fault.status;
            resp.reason = fault.reason;
            resp.headers.emplace_back("Content-Type", fault.contentType);
            resp.body = fault.body;
            return;
        }
        // Delay and Trickle just mark the answer and go on, so the request still takes effect.
        if (takeFault(r.method, r.path, FaultKind::Delay, &fault))
            resp.delayMs = fault.delayMs;
        if (takeFault(r.method, r.path, FaultKind::Trickle, &fault)) {
            resp.trickleMs = fault.delayMs;
            resp.streamBytes = uint64_t(1) << 40; // no end the client would live to see
        }
        if (takeStream(r, resp))
            return;
    }
    // route locks mutex_ itself, so the block above has to end first.
    route(r, resp);
    if (takeDropAnswer(r.method, r.path)) {
        // Starts from a fresh response, so no status, body or delay set on the way is left beside
        // the drop.
        resp = ServerResponse{};
        resp.drop = true;
    }
}

// Missing becomes a 401 and Refused a 403 in route. The caller holds mutex_, which also covers the
// countdown of refuseTokens_.
FakeQuillbox::Auth FakeQuillbox::authorize(const RecordedRequest& r)
{
    const std::string auth = r.header("Authorization");
    if (sameText(auth.substr(0, 7), "Bearer ")) {
        // Counted down before the token is looked at, so good and bad tokens use it up alike.
        if (refuseTokens_ > 0) {
            --refuseTokens_;
            return Auth::Refused;
        }
        // A Bearer header decides by itself: with an unknown token the cookies are not tried.
        return access_.count(auth.substr(7)) ? Auth::Ok : Auth::Refused;
    }
    if (sameText(auth.substr(0, 6), "Basic ")) {
        const std::string pair = base64Decode(auth.substr(6));
        return !reservaUser_.empty() && pair == reservaUser_ + ":" + reservaSenha_ ? Auth::Ok : Auth::Refused;
    }
    // Reached with no Authorization header or one of another scheme. A cookie passes if its value
    // is a session given out by the anonymous route; its name is not compared, so the blank after
    // each ";" does no harm.
    for (const std::string& cookie : split(r.header("Cookie"), ';')) {
        const auto eq = cookie.find('=');
        if (eq != std::string::npos && sessions_.count(cookie.substr(eq + 1)))
            return Auth::Ok;
    }
    return Auth::Missing;
}

// Holds mutex_ for the whole request, so its reads and changes are seen as one step by tests and
// by other requests.
void FakeQuillbox::route(const RecordedRequest& r, ServerResponse& resp)
{
    std::lock_guard lock(mutex_);
    // "api/files/pastas/5" becomes "api", "files", "pastas", "5"; the sub-routes get the full list
    // and count their positions from "api".
    const auto seg = split(r.path, '/');
    if (seg.size() < 2 || seg[0] != "api") {
        error(resp, 404, "Rota não encontrada: " + r.path);
        return;
    }
    // These calls are how a client gets its credentials, so they cannot ask for any. Login is open
    // just in its short form; "api/auth/login/keys/new" has five segments and does need them.
    const bool open = (seg[1] == "auth" && seg.size() >= 3
                       && (seg[2] == "anonymous" || seg[2] == "refresh" || seg[2] == "ping"
                           || (seg[2] == "login" && seg.size() == 3)));
    if (!open) {
        switch (authorize(r)) {
        case Auth::Ok: break;
        case Auth::Missing: error(resp, 401, "Autenticação necessária"); return;
        case Auth::Refused: error(resp, 403, "Token inválido ou expirado"); return;
        }
    }
    if (seg[1] == "auth")
        routeAuth(r, seg, resp);
    else if (seg[1] == "files")
        routeFiles(r, seg, resp);
    else if (seg[1] == "fluxo")
        routeFluxo(r, seg, resp);
    else
        error(resp, 404, "Rota não encontrada: " + r.path);
}

// Sign-in takes two steps: POST login trades name and password for a key, then GET login trades
// that key for an access and a refresh token. Called by route with mutex_ held.
void FakeQuillbox::routeAuth(const RecordedRequest& r, const std::vector<std::string>& seg, ServerResponse& resp)
{
    const std::string what = seg.size() > 2 ? seg[2] : std::string();
    const FakeJson body = parseBody(r.body);
    if (what == "ping" && r.method == "GET") {
        ok(resp, 200, FakeJson{{"ping", "pong"}});
        return;
    }
    if (what == "anonymous" && r.method == "GET") {
        // The serial is shared with tokens and keys, so each session is new. Storing it in
        // sessions_ is what makes authorize accept the cookie later.
        const std::string sid = "anon-" + std::to_string(++tokenSerial_);
        sessions_.insert(sid);
        resp.headers.emplace_back("Set-Cookie", "qbx_sessao=" + sid + "; Path=/; Secure; HttpOnly");
        ok(resp, 200, FakeJson{{"anonymous", true}});
        return;
    }
    if (what == "refresh" && r.method == "GET") {
        // The refresh token travels in the Authorization header. authorize is not run for this
        // open route, so the check against refresh_ is made here.
        const std::string auth = r.header("Authorization");
        if (failRefresh_ || !sameText(auth.substr(0, 7), "Bearer ") || !refresh_.count(auth.substr(7))) {
            error(resp, 401, "Sessão expirada; entre novamente");
            return;
        }
        // Just a new access token is issued. The refresh token remains in refresh_ and can be used
        // again, and older access tokens stay valid.
        const std::string access = "renovado-" + std::to_string(++tokenSerial_);
        access_.insert(access);
        ok(resp, 200, FakeJson{{"access", access}});
        return;
    }
    if (what == "login" && seg.size() == 3 && r.method == "POST") {
        // A body that is no object, or lacks the member, gives an empty text, which then has to
        // match a stored user like any other.
        const std::string user = body.is_object() ? text(body.value("username", FakeJson())) : std::string();
        const std::string pass = body.is_object() ? text(body.value("password", FakeJson())) : std::string();
        for (const auto& [id, u] : usuarios_)
            if (u["login_usr"] == user && senhas_[id] == pass) {
                // The user's id is the last piece of the key, so no table of keys to users is
                // needed: serial 4 and user 12 give "lk-4-12".
                const std::string key = "lk-" + std::to_string(++tokenSerial_) + "-" + std::to_string(id);
                loginKeys_.insert(key);
                ok(resp, 200, FakeJson{{"bearer", key}});
                return;
            }
        error(resp, 401, "Usuário ou senha inválidos");
        return;
    }
    if (what == "login" && seg.size() == 3 && r.method == "GET") {
        // The key is the whole header value, with no scheme word before it. It stays in loginKeys_
        // after use, so it can be traded again.
        const std::string key = r.header("Authorization");
        if (!loginKeys_.count(key) || r.header("x-system").empty()) {
            error(resp, 401, "Chave de acesso inválida");
            return;
        }
        // Reads the id after the last dash: "lk-4-12" gives 12.
        const int64_t idUsuario = std::stoll(key.substr(key.rfind('-') + 1));
        auto [access, refresh] = issueTokensLocked(idUsuario, {});
        ok(resp, 200, FakeJson{{"access", access}, {"refresh", refresh}});
        return;
    }
    if (what == "login" && seg.size() == 5 && seg[3] == "keys" && seg[4] == "new") {
        // Made for a caller who is already authorized. It ends in 0, so tokens got with it carry
        // user id 0.
        const std::string key = "lk-" + std::to_string(++tokenSerial_) + "-0";
        loginKeys_.insert(key);
        ok(resp, 200, FakeJson{{"bearer", key}});
        return;
    }
    if (what == "systems" && r.method == "GET") {
        ok(resp, 200, dataOf(listOf(sistemas_, r.query)));
        return;
    }
    if (what == "groups" && r.method == "GET") {
        ok(resp, 200, dataOf(listOf(grupos_, r.query)));
        return;
    }
    if (what == "users" && seg.size() == 3 && r.method == "GET") {
        // The list leaves out the groups, which come with a single user. They are erased from the
        // copies listOf made, not from the stored users.
        FakeJson list = listOf(usuarios_, r.query);
        for (auto& u : list)
            u.erase("grupos");
        ok(resp, 200, dataOf(list));
        return;
    }
    if (what == "users" && seg.size() >= 4) {
        const auto it = usuarios_.find(toId(seg[3]));
        if (it == usuarios_.end()) {
            error(resp, 404, "Usuário não encontrado");
            return;
        }
        FakeJson& u = it->second;
        if (seg.size() == 5 && seg[4] == "authorized-systems") {
            // Goes from the user's group links to the groups and on to their systems, skipping
            // links whose group or system is not stored. Two groups of one system list it twice.
            // The answer is a bare array, without "data".
            FakeJson list = FakeJson::array();
            for (const auto& g : u["grupos"]) {
                const auto grp = grupos_.find(g["id_grp_gru"].get<int64_t>());
                if (grp == grupos_.end())
                    continue;
                const auto sis = sistemas_.find(grp->second["id_sis_grp"].get<int64_t>());
                if (sis != sistemas_.end() && matches(sis->second, r.query))
                    list.push_back(sis->second);
            }
            ok(resp, 200, list);
            return;
        }
        if (r.method == "GET") {
            ok(resp, 200, u);
            return;
        }
        if (r.method == "PUT" && body.is_object()) {
            // A body with a password changes just that and answers 204 with no content; any groups
            // sent along are not looked at.
            if (body.contains("senha_usr")) {
                senhas_[it->first] = text(body["senha_usr"]);
                resp.status = 204;
                return;
            }
            // Groups come as changes, not as the full list: entries marked INSERTED or DELETED are
            // applied, others passed over. The body's other members are not stored.
            for (const auto& g : body.value("grupos", FakeJson::array())) {
                if (g.value("object_state", "") == "INSERTED") {
                    // Makes a link with an id of its own, id_gru, beside the group's id. Going
                    // through text lets the id come as a number or as a string.
                    u["grupos"].push_back(
                        FakeJson{{"id_gru", nextId()}, {"id_grp_gru", std::stoll(text(g["id_grp_gru"]))}});
                } else if (g.value("object_state", "") == "DELETED") {
                    // The deletion names the link's id, not the group's; an id the user does not
                    // have changes nothing.
                    const int64_t idGru = std::stoll(text(g["id_gru"]));
                    auto& arr = u["grupos"];
                    for (auto e = arr.begin(); e != arr.end(); ++e)
                        if ((*e)["id_gru"].get<int64_t>() == idGru) {
                            arr.erase(e);
                            // Erasing makes the iterator invalid, so the loop has to end here.
                            break;
                        }
                }
            }
            ok(resp, 200, u);
            return;
        }
    }
    error(resp, 404, "Rota não encontrada: " + r.path);
}

// A registration; with "descr_pas" (the file server's form) its root
// folder too, and the answer names both.
FakeJson FakeQuillbox::createCadastro(const FakeJson& body)
{
    // The registration takes its id first and the folder the next one: from 100 they are 100 and
    // 101.
    const int64_t nid = nextId();
    FakeJson c = body;
    c["cod_cad"] = nid;
    const std::string pasta = body.value("descr_pas", "");
    // The folder's name is not part of the registration, so it is taken off before storing and put
    // back just in the answer.
    c.erase("descr_pas");
    cadastros_[nid] = c;
    if (pasta.empty())
        return FakeJson{{"cod_cad", nid}};
    const int64_t pid = nextId();
    pastas_[pid] = FakeJson{{"cod_pas", pid},      {"descr_pas", pasta},   {"cod_cad_pas", nid},
                            {"raiz_pas", "S"},     {"pai_pas", 0},         {"alterar_pas", "S"},
                            {"excluir_pas", "S"},  {"abrir_pas", "S"},     {"criar_pas", "S"},
                            {"upload_pas", "S"},   {"file_size_pas", 0}};
    FakeJson out = c;
    out["cod_pas"] = pid;
    out["descr_pas"] = pasta;
    return out;
}

// Stores a new file when replaceId is 0, or else puts new content and a new record under that id.
void FakeQuillbox::upload(const RecordedRequest& r, int64_t replaceId, ServerResponse& resp)
{
    // The parts were not kept, so there is nothing to check or store. An id is still used up and
    // answered, but asking for that file later gives a 404.
    if (!keepBodies_) {
        ok(resp, 201, FakeJson{{"cod_arq", nextId()}});
        return;
    }
    const ServerPart* file = nullptr;
    const ServerPart* json = nullptr;
    for (const auto& p : r.parts) {
        if (p.name == "file")
            file = &p;
        else if (p.name == "json")
            json = &p;
    }
    // A missing "json" part stays null and a broken one is discarded; neither is an object, so
    // both end in the 400 below.
    const FakeJson record = json ? parseBody(json->content) : FakeJson();
    if (!file || !record.is_object()) {
        error(resp, 400, "Envie as partes \"file\" e \"json\"");
        return;
    }
    const int64_t pasta = record.value("cod_pas_arq", int64_t(0));
    // Names must be unique within a folder, but just a new file is checked; a replacement would
    // otherwise collide with itself.
    if (replaceId == 0)
        for (const auto& [id, a] : arquivos_)
            if (a.value("cod_pas_arq", int64_t(0)) == pasta && a.value("nome_arq", "") == file->fileName) {
                error(resp, 409, "Já existe um arquivo com o nome " + file->fileName + " nesta pasta");
                return;
            }
    const int64_t id = replaceId ? replaceId : nextId();
    // The record is built from the request, not merged: on a replacement, members that are not
    // sent again are gone. The name comes from the file part, over any in the JSON.
    FakeJson stored = record;
    stored["cod_arq"] = id;
    stored["nome_arq"] = file->fileName;
    arquivos_[id] = stored;
    conteudos_[id] = file->content;
    if (replaceId)
        ok(resp, 200, stored);
    else
        ok(resp, 201, FakeJson{{"cod_arq", id}});
}

// Each group of routes looks up its record once and answers 404 when it is missing, so the code
// below that can use the iterator. Fixed words in the id's place must therefore be handled before
// the lookup.
void FakeQuillbox::routeFiles(const RecordedRequest& r, const std::vector<std::string>& seg, ServerResponse& resp)
{
    const std::string what = seg.size() > 2 ? seg[2] : std::string();
    const FakeJson body = parseBody(r.body);
    // 0 when the path has no id and -1 when that segment is a word.
    const int64_t id = seg.size() > 3 ? toId(seg[3]) : 0;

    if (what == "ping" && seg.size() == 3 && r.method == "GET") {
        ok(resp, 200, FakeJson{{"ping", "pong"}});
        return;
    }
    if (what == "configuracoes" && seg.size() == 4 && seg[3] == "conexao" && r.method == "GET") {
        ok(resp, 200, FakeJson{{"server", "fb.exemplo.gov.br"}, {"port", "3050"}, {"database", "/dados/quillbox.fdb"}});
        return;
    }
    if (what == "cadastros") {
        if (seg.size() == 3 && r.method == "POST" && body.is_object()) {
            ok(resp, 200, createCadastro(body));
            return;
        }
        if (seg.size() == 4 && seg[3] == "lote" && r.method == "POST" && body.is_array()) {
            // Entries that are not objects are skipped, so the answer can be shorter than the list
            // sent.
            FakeJson out = FakeJson::array();
            for (const auto& c : body)
                if (c.is_object())
                    out.push_back(createCadastro(c));
            ok(resp, 200, out);
            return;
        }
        if (seg.size() == 3 && r.method == "GET") {
            ok(resp, 200, listOf(cadastros_, r.query));
            return;
        }
        // From here on the route needs a stored registration; creating, the batch and the list
        // were handled above.
        const auto it = cadastros_.find(id);
        if (it == cadastros_.end()) {
            error(resp, 404, "Cadastro não encontrado");
            return;
        }
        if (seg.size() == 5 && seg[4] == "pastas" && r.method == "GET") {
            // "raiz" is a query member of its own beside "fields". When it is absent, root folders
            // and others are all listed.
            const auto raiz = r.query.find("raiz");
            FakeJson list = FakeJson::array();
            for (const auto& [pid, p] : pastas_)
                if (p["cod_cad_pas"].get<int64_t>() == id && matches(p, r.query)
                    && (raiz == r.query.end() || p.value("raiz_pas", "") == raiz->second))
                    list.push_back(p);
            ok(resp, 200, list);
            return;
        }
        if (seg.size() == 4 && r.method == "GET") {
            ok(resp, 200, it->second);
            return;
        }
        if (seg.size() == 5 && seg[4] == "arquivos" && r.method == "GET") {
            FakeJson list = FakeJson::array();
            for (const auto& [aid, a] : arquivos_) {
                // A file knows just its folder, and the folder its registration, so the link is
                // followed through pastas_. A file whose folder is no longer stored belongs to no
                // registration here.
                const auto p = pastas_.find(a.value("cod_pas_arq", int64_t(0)));
                if (p != pastas_.end() && p->second["cod_cad_pas"].get<int64_t>() == id)
                    list.push_back(a);
            }
            ok(resp, 200, list);
            return;
        }
        if (seg.size() == 5 && seg[4] == "possuiarquivos" && r.method == "GET") {
            bool any = false;
            for (const auto& [aid, a] : arquivos_) {
                const auto p = pastas_.find(a.value("cod_pas_arq", int64_t(0)));
                any = any || (p != pastas_.end() && p->second["cod_cad_pas"].get<int64_t>() == id);
            }
            ok(resp, 200, FakeJson{{"possui_arquivos", any}});
            return;
        }
        if (seg.size() == 5 && seg[4] == "relacionar" && r.method == "POST" && body.is_array()) {
            // The member is created at the first relation; later calls append to it, without
            // looking for repeats.
            FakeJson& pais = it->second["pais"];
            for (const auto& c : body)
                pais.push_back(c.value("cod_cad", int64_t(0)));
            ok(resp, 200, it->second);
            return;
        }
        if (seg.size() == 4 && r.method == "PUT" && body.is_object()) {
            for (const auto& [k, v] : body.items())
                it->second[k] = v;
            ok(resp, 200, it->second);
            return;
        }
        if (seg.size() == 4 && r.method == "DELETE") {
            // Just the registration goes. Its folders and files stay stored under their own ids.
            cadastros_.erase(it);
            resp.status = 204;
            return;
        }
    }
    if (what == "pastas" && seg.size() >= 4) {
        const auto it = pastas_.find(id);
        if (it == pastas_.end()) {
            error(resp, 404, "Pasta não encontrada");
            return;
        }
        if (seg.size() == 4 && r.method == "GET") {
            ok(resp, 200, it->second);
            return;
        }
        if (seg.size() == 4 && r.method == "PUT" && body.is_object()) {
            // The id is left out so that the record keeps agreeing with its key in the map.
            for (const auto& [k, v] : body.items())
                if (k != "cod_pas")
                    it->second[k] = v;
            ok(resp, 200, it->second);
            return;
        }
        if (seg.size() == 5 && seg[4] == "subpastas" && r.method == "GET") {
            FakeJson list = FakeJson::array();
            for (const auto& [pid, p] : pastas_)
                if (p.value("pai_pas", int64_t(0)) == id)
                    list.push_back(p);
            ok(resp, 200, list);
            return;
        }
        if (seg.size() == 5 && seg[4] == "arquivos" && r.method == "GET") {
            FakeJson list = FakeJson::array();
            for (const auto& [aid, a] : arquivos_)
                if (a.value("cod_pas_arq", int64_t(0)) == id)
                    list.push_back(a);
            ok(resp, 200, list);
            return;
        }
        if (seg.size() == 7 && seg[4] == "relacionamentopastas" && seg[6] == "possuirelacionamento" && r.method == "GET") {
            // Relations are ordered pairs, parent first, so the reverse pair is another relation.
            // A missing one is told by a 404, not by a false value.
            if (relacoes_.count({id, toId(seg[5])}))
                ok(resp, 200, FakeJson{{"possui_relacionamento", true}});
            else
                error(resp, 404, "Relacionamento não encontrado");
            return;
        }
        // The POST and DELETE below do not look at the length, so longer paths must stop here; a
        // DELETE of some unknown sub-path would otherwise remove the folder itself.
        if (seg.size() != 4) {
            error(resp, 404, "Rota não encontrada: " + r.path);
            return;
        }
        if (r.method == "POST" && body.is_object()) {
            // A POST to a folder creates a child in it: the id in the path is the parent, whatever
            // pai_pas the body carries.
            const int64_t nid = nextId();
            FakeJson p = body;
            p["cod_pas"] = nid;
            p["pai_pas"] = id;
            // A child sent without a registration, or with 0, takes its parent's.
            if (p.value("cod_cad_pas", int64_t(0)) == 0)
                p["cod_cad_pas"] = it->second["cod_cad_pas"];
            pastas_[nid] = p;
            ok(resp, 201, FakeJson{{"cod_pas", nid}});
            return;
        }
        if (r.method == "DELETE") {
            pastas_.erase(it);
            resp.status = 204;
            return;
        }
    }
    if (what == "relacionamentopastas") {
        if (seg.size() == 3 && r.method == "POST" && body.is_object()) {
            // The ids may come as numbers or as strings. The container keeps one copy of a pair,
            // so relating the same folders again also answers 201.
            relacoes_.insert({toId(text(body["pai_pas_rep"])), toId(text(body["filho_pas_rep"]))});
            ok(resp, 201, FakeJson::object());
            return;
        }
        if (seg.size() == 6 && seg[3] == "pastas" && r.method == "DELETE") {
            if (relacoes_.erase({toId(seg[4]), toId(seg[5])}) == 0) {
                error(resp, 404, "Relacionamento não encontrado");
                return;
            }
            resp.status = 204;
            return;
        }
    }
    if (what == "arquivos") {
        if (seg.size() == 3 && r.method == "POST") {
            upload(r, 0, resp);
            return;
        }
        // Stands before the lookup by id, since "pdf" is in the id's place and would end as a 404.
        if (seg.size() == 5 && seg[3] == "pdf" && seg[4] == "compress" && r.method == "POST") {
            const auto file = std::find_if(r.parts.begin(), r.parts.end(), [](const ServerPart& p) { return p.name == "file"; });
            if (file == r.parts.end()) {
                error(resp, 400, "Envie a parte \"file\"");
                return;
            }
            resp.status = 200;
            resp.headers.emplace_back("Content-Type", "application/pdf");
            // Nothing is compressed; the answer carries the size received, so a test can check
            // that the whole file arrived.
            resp.body = "%PDF-1.4 comprimido " + std::to_string(file->content.size());
            return;
        }
        const auto it = arquivos_.find(id);
        if (it == arquivos_.end()) {
            error(resp, 404, "Arquivo não encontrado");
            return;
        }
        if (seg.size() == 4 && r.method == "GET") {
            ok(resp, 200, it->second);
            return;
        }
        if (seg.size() == 4 && r.method == "PUT" && body.is_object()) {
            for (const auto& [k, v] : body.items())
                if (k != "cod_arq")
                    it->second[k] = v;
            ok(resp, 200, it->second);
            return;
        }
        // PATCH has two forms: with parts it replaces the file's content through upload, and with
        // a JSON body it merges members into the record and answers 204.
        if (seg.size() == 4 && r.method == "PATCH") {
            if (!r.parts.empty()) {
                upload(r, id, resp);
                return;
            }
            if (!body.is_object()) {
                error(resp, 400, "Corpo inválido");
                return;
            }
            for (const auto& [k, v] : body.items())
                it->second[k] = v;
            resp.status = 204;
            return;
        }
        if (seg.size() == 4 && r.method == "DELETE") {
            arquivos_.erase(it);
            // The bytes go together with the record, and id is a copy of the number, so it is
            // still good after the erase above.
            conteudos_.erase(id);
            resp.status = 204;
            return;
        }
        if (seg.size() >= 5 && seg[4] == "download" && r.method == "GET") {
            resp.status = 200;
            resp.headers.emplace_back("Content-Type", "application/octet-stream");
            // The "pades" form adds a prefix to the same bytes, so a test can tell which of the
            // two downloads was asked for.
            resp.body = (seg.size() == 6 && seg[5] == "pades" ? "PADES:" : "") + conteudos_[id];
            return;
        }
        if (seg.size() == 5 && seg[4] == "assinar" && r.method == "POST" && body.is_object()) {
            // Signing takes a certificate that is not empty and the fixed password "1234". The
            // refusal is plain text, unlike the JSON of error, so the client has to cope with
            // both.
            if (text(body["certificado"]).empty() || text(body["senha"]) != "1234") {
                resp.status = 400;
                resp.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
                resp.body = "Certificado ou senha inválidos";
                return;
            }
            // Signing leaves a mark on the record; the stored bytes do not change.
            it->second["assinado_arq"] = "S";
            ok(resp, 200, FakeJson{{"assinado", true}});
            return;
        }
    }
    error(resp, 404, "Rota não encontrada: " + r.path);
}

// Flows are stored as sent, plus an id; the inbox routes are worked out from that same map. Called
// by route with mutex_ held.
void FakeQuillbox::routeFluxo(const RecordedRequest& r, const std::vector<std::string>& seg, ServerResponse& resp)
{
    const std::string what = seg.size() > 2 ? seg[2] : std::string();
    const FakeJson body = parseBody(r.body);
    if (what == "empresas" && r.method == "GET") {
        FakeJson list = FakeJson::array();
        if (!empresa_.empty())
            list.push_back(FakeJson{{"documento_pes", empresa_}});
        ok(resp, 200, dataOf(list));
        return;
    }
    if (what == "pessoas" && r.method == "GET") {
        ok(resp, 200, dataOf(listOf(pessoas_, r.query)));
        return;
    }
    if (what == "fluxos" && seg.size() == 3 && r.method == "POST" && body.is_object()) {
        const int64_t id = nextId();
        FakeJson f = body;
        f["id_fxo"] = id;
        fluxos_[id] = f;
        ok(resp, 201, FakeJson{{"id_fxo", id}});
        return;
    }
    if (what == "fluxos" && seg.size() == 4 && r.method == "GET") {
        const auto it = fluxos_.find(toId(seg[3]));
        if (it == fluxos_.end()) {
            error(resp, 404, "Fluxo não encontrado");
            return;
        }
        ok(resp, 200, it->second);
        return;
    }
    if (what == "me" && seg.size() == 4 && seg[3] == "fluxos" && r.method == "GET") {
        FakeJson list = listOf(fluxos_, r.query);
        // The total is the number of flows left after the filter, the same as the length of the
        // list: there is no paging, and flows are not told apart by user.
        const size_t total = list.size();
        ok(resp, 200, FakeJson{{"data", list}, {"total", total}});
        return;
    }
    if (what == "inbox") {
        if (seg.size() == 4 && seg[3] == "unread" && r.method == "GET") {
            // Nothing marks a flow as read, so the count is that of all the stored flows.
            ok(resp, 200, FakeJson{{"count", int64_t(fluxos_.size())}});
            return;
        }
        if (seg.size() == 6 && seg[3] == "fluxos" && seg[5] == "tramites" && r.method == "POST") {
            // Just the flow's existence is checked: the step sent is not stored, and a test finds
            // it in the recorded request.
            if (!fluxos_.count(toId(seg[4]))) {
                error(resp, 404, "Fluxo não encontrado");
                return;
            }
            ok(resp, 201, FakeJson::object());
            return;
        }
        if (seg.size() == 7 && seg[4] == "fluxos" && seg[6] == "permissoes" && r.method == "GET") {
            // Unlike the route above, an unknown flow is no error here: the answer is 200 with
            // false. The fourth segment of the path is not looked at.
            ok(resp, 200, FakeJson{{"permite_encaminhar", fluxos_.count(toId(seg[5])) != 0}});
            return;
        }
    }
    error(resp, 404, "Rota não encontrada: " + r.path);
}

} // namespace orvo::test
