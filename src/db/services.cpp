// The service manager: information queries and service actions.
#include "db/services.h"

#include "db/fbx_internal.h"

#include <ibase.h>

#include <cstring>

using namespace Firebird;

namespace fbx {
namespace detail {

// Runs Firebird service manager tasks: version and folder queries, backup, restore, validation,
// sweep and user management. Services::attach opens the manager and keeps it in a ServiceState
// together with the Status its later calls share. An action fills an Spb with tagged items, hands
// it to start() and then reads answers through query() until the service has no more to say.
// Errors that arise while the service works come out in those reads, so the output is drained even
// when nobody wants the lines.
struct ServiceState {
    IService* svc = nullptr;
    Status status;

    ~ServiceState() { detach(true); }

    IService* handle()
    {
        if (!svc)
            throw UsageError("fbx: the service manager is not attached");
        return svc;
    }

    // A successful detach gives up the interface itself, so release() is called after a failure
    // alone. In each case svc ends up null, which makes a second call do nothing.
    void detach(bool ignoreErrors)
    {
        if (!svc)
            return;
        svc->detach(status());
        if (status.failed()) {
            if (!ignoreErrors) {
                // The error is copied out of the status first; by the time it is thrown the handle
                // is gone, so the caller sees a detached state and the destructor does not try
                // again.
                Error e = status.error("service detach");
                svc->release();
                svc = nullptr;
                throw e;
            }
            svc->release();
        }
        svc = nullptr;
    }
};

} // namespace detail

using detail::ServiceState;
using detail::Status;
using detail::util;

namespace {

// A service parameter block (attach or start).
class Spb {
public:
    // The kind (attach or start) fixes the format in which the builder encodes the items that
    // follow.
    explicit Spb(unsigned kind) : b_(util()->getXpbBuilder(st_(), kind, nullptr, 0)) { st_.check("build spb"); }
    ~Spb() { b_->dispose(); }
    Spb(const Spb&) = delete;
    Spb& operator=(const Spb&) = delete;

    // The adders return the block so that calls can be chained, and check the status at once, so a
    // refused item stops the chain before the next is inserted.
    Spb& tag(unsigned char t)
    {
        b_->insertTag(st_(), t);
        st_.check("build spb");
        return *this;
    }
    Spb& text(unsigned char t, const std::string& v)
    {
        // The builder takes a zero-terminated string, so v counts up to its first zero byte.
        b_->insertString(st_(), t, v.c_str());
        st_.check("build spb");
        return *this;
    }
    Spb& number(unsigned char t, int v)
    {
        b_->insertInt(st_(), t, v);
        st_.check("build spb");
        return *this;
    }
    unsigned length() { return b_->getBufferLength(st_()); }
    // The bytes belong to the builder, so the Spb has to outlive the call that reads them.
    const unsigned char* buffer() { return b_->getBuffer(st_()); }

private:
    Status st_;
    IXpbBuilder* b_;
};

// The lengths in service answers are little-endian whatever the machine: the bytes 2C 01 give 300.
unsigned twoBytes(const unsigned char* p)
{
    return unsigned(isc_portable_integer(p, 2));
}

// "host" becomes "host:service_mgr"; without a server the bare name selects the local manager.
std::string serviceName(const std::string& server)
{
    return server.empty() ? std::string("service_mgr") : server + ":service_mgr";
}

} // namespace

Services::Services() = default;
Services::~Services() = default;
Services::Services(Services&&) noexcept = default;
Services& Services::operator=(Services&&) noexcept = default;

Services Services::attach(const ServiceParams& params)
{
    Spb spb(IXpbBuilder::SPB_ATTACH);
    if (!params.user.empty())
        spb.text(isc_spb_user_name, params.user);
    if (!params.password.empty())
        spb.text(isc_spb_password, params.password);
    auto state = std::make_shared<ServiceState>();
    IProvider* provider = detail::master()->getDispatcher();
    state->svc = provider->attachServiceManager(state->status(), serviceName(params.server).c_str(), spb.length(),
                                                spb.buffer());
    // Released before the status check, which may throw; a failed attach would otherwise leak the
    // provider.
    provider->release();
    state->status.check("service attach");
    Services s;
    s.s_ = std::move(state);
    return s;
}

// False for a default-constructed, moved-from or detached object.
bool Services::attached() const
{
    return s_ && s_->svc;
}

// May be called repeatedly or on an empty object; unlike the destructor it reports a failed
// detach.
void Services::detach()
{
    if (s_)
        s_->detach(false);
}

namespace {

// One query of a single item; the answer's buffer.
std::vector<unsigned char> query(ServiceState& s, unsigned char item, const char* operation)
{
    std::vector<unsigned char> buf(32000); // the answer's length travels in 16 bits
    const unsigned char items[] = {item};
    // Sends no extra request items and asks for one item. handle() throws when the manager has
    // been detached.
    s.handle()->query(s.status(), 0, nullptr, sizeof items, items, unsigned(buf.size()), buf.data());
    s.status.check(operation);
    return buf;
}

// The text of a "tag, 2-byte length, text" answer.
std::string textAnswer(ServiceState& s, unsigned char item, const char* operation)
{
    const std::vector<unsigned char> buf = query(s, item, operation);
    // An answer that opens with another tag carries no text for this item, so the result is empty.
    if (buf[0] != item)
        return {};
    const unsigned len = twoBytes(&buf[1]);
    // Three header bytes come before the text, so a 32000-byte buffer holds at most 31997 bytes of
    // it. The check must precede the view built below.
    if (3 + len > buf.size())
        throw UsageError(std::string("fbx: ") + operation + ": answer too long");
    return detail::decodeServerText(std::string_view(reinterpret_cast<const char*>(&buf[3]), len),
                                    detail::TextKind::Guess);
}

void start(ServiceState& s, Spb& spb, const char* operation)
{
    s.handle()->start(s.status(), spb.length(), spb.buffer());
    s.status.check(operation);
}

// Reads the service's output line by line until it ends; the service's own
// error surfaces here.
void drainLines(ServiceState& s, const ServiceLineSink& out, const char* operation)
{
    for (;;) {
        const std::vector<unsigned char> buf = query(s, isc_info_svc_line, operation);
        if (buf[0] != isc_info_svc_line)
            return;
        const unsigned len = twoBytes(&buf[1]);
        // An empty line is the service's end mark, not a blank line of output.
        if (len == 0)
            return;
        if (3 + len > buf.size())
            return;
        // The sink may be empty. The loop still has to run to the end, because it waits for the
        // service and brings up its error.
        if (out)
            out(detail::decodeServerText(std::string_view(reinterpret_cast<const char*>(&buf[3]), len),
                                         detail::TextKind::Guess));
    }
}

// Validation and sweep are the same repair action and differ in their option bits.
void repair(ServiceState& s, const std::string& database, int options, const ServiceLineSink& out,
            const char* operation)
{
    Spb spb(IXpbBuilder::SPB_START);
    spb.tag(isc_action_svc_repair).text(isc_spb_dbname, database).number(isc_spb_options, options);
    start(s, spb, operation);
    drainLines(s, out, operation);
}

// Covers objects that have no state at all; ServiceState::handle covers a state whose manager was
// detached.
ServiceState& stateOf(const std::shared_ptr<ServiceState>& s)
{
    if (!s)
        throw UsageError("fbx: the service manager is not attached");
    return *s;
}

// Reads a 2-byte length and that many bytes, then leaves p behind them: for 06 00 and "SYSDBA" it
// moves by 8. Both steps are checked against end before they read.
std::string userText(const unsigned char*& p, const unsigned char* end)
{
    if (p + 2 > end)
        throw UsageError("fbx: user list: truncated answer");
    const unsigned len = twoBytes(p);
    p += 2;
    if (p + len > end)
        throw UsageError("fbx: user list: truncated answer");
    std::string v(reinterpret_cast<const char*>(p), len);
    p += len;
    return v;
}

} // namespace

std::string Services::serverVersion()
{
    return textAnswer(stateOf(s_), isc_info_svc_server_version, "server version");
}

std::string Services::rootDirectory()
{
    return textAnswer(stateOf(s_), isc_info_svc_get_env, "server folder");
}

void Services::backup(const std::string& database, const std::string& backupFile, bool verbose,
                      const ServiceLineSink& out)
{
    Spb spb(IXpbBuilder::SPB_START);
    spb.tag(isc_action_svc_backup).text(isc_spb_dbname, database).text(isc_spb_bkp_file, backupFile);
    if (verbose)
        spb.tag(isc_spb_verbose);
    start(stateOf(s_), spb, "backup");
    drainLines(stateOf(s_), out, "backup");
}

void Services::restore(const std::string& backupFile, const std::string& database, const RestoreOptions& options,
                       bool verbose, const ServiceLineSink& out)
{
    // Replace and create exclude each other, so one is the base value and the space option is
    // added to it.
    int flags = options.replace ? isc_spb_res_replace : isc_spb_res_create;
    if (options.useAllSpace)
        flags |= isc_spb_res_use_all_space;
    Spb spb(IXpbBuilder::SPB_START);
    spb.tag(isc_action_svc_restore).text(isc_spb_bkp_file, backupFile).text(isc_spb_dbname, database);
    spb.number(isc_spb_options, flags);
    if (options.pageSize > 0)
        spb.number(isc_spb_res_page_size, options.pageSize);
    if (verbose)
        spb.tag(isc_spb_verbose);
    start(stateOf(s_), spb, "restore");
    drainLines(stateOf(s_), out, "restore");
}

void Services::validate(const std::string& database, const ServiceLineSink& out)
{
    // The check_db bit asks for a pass that reports without repairing.
    repair(stateOf(s_), database, isc_spb_rpr_validate_db | isc_spb_rpr_full | isc_spb_rpr_check_db, out, "validate");
}

void Services::sweep(const std::string& database, const ServiceLineSink& out)
{
    repair(stateOf(s_), database, isc_spb_rpr_sweep_db, out, "sweep");
}

std::vector<ServiceUser> Services::users()
{
    Spb spb(IXpbBuilder::SPB_START);
    spb.tag(isc_action_svc_display_user);
    start(stateOf(s_), spb, "list users");
    // The list may come in several answers; a user's items may span two.
    std::string all;
    for (;;) {
        const std::vector<unsigned char> buf = query(stateOf(s_), isc_info_svc_get_users, "list users");
        if (buf[0] != isc_info_svc_get_users)
            break;
        const unsigned len = twoBytes(&buf[1]);
        // A zero length marks the end of the list; an answer that claims more than the buffer
        // holds ends it too.
        if (len == 0 || 3 + len > buf.size())
            break;
        all.append(reinterpret_cast<const char*>(&buf[3]), len);
    }
    std::vector<ServiceUser> users;
    const auto* p = reinterpret_cast<const unsigned char*>(all.data());
    const unsigned char* end = p + all.size();
    while (p < end) {
        const unsigned char tag = *p++;
        switch (tag) {
        // A user name opens a new entry. The items after it belong to users.back() until the next
        // name, so their order matters.
        case isc_spb_sec_username: users.push_back({userText(p, end)}); break;
        case isc_spb_sec_firstname:
        case isc_spb_sec_middlename:
        case isc_spb_sec_lastname: {
            std::string v = userText(p, end);
            // The text has already been read, so p stands at the next tag even when there is no
            // user to attach it to.
            if (users.empty())
                break;
            ServiceUser& u = users.back();
            (tag == isc_spb_sec_firstname ? u.firstName : tag == isc_spb_sec_middlename ? u.middleName : u.lastName) =
                std::move(v);
            break;
        }
        case isc_spb_sec_userid:
        case isc_spb_sec_groupid:
        case isc_spb_sec_admin: {
            if (p + 4 > end)
                throw UsageError("fbx: user list: truncated answer");
            // Numeric items are four bytes without a length in front. User and group ids are read
            // just to step over them.
            const int64_t v = isc_portable_integer(p, 4);
            p += 4;
            if (tag == isc_spb_sec_admin && !users.empty())
                users.back().admin = v != 0;
            break;
        }
        // Its size is unknown, so there is no way to find the next tag. Users gathered so far are
        // returned.
        default: p = end; break; // an item this code does not know ends the list
        }
    }
    return users;
}

// Name parts left empty are not sent.
void Services::addUser(const ServiceUser& user, const std::string& password)
{
    Spb spb(IXpbBuilder::SPB_START);
    spb.tag(isc_action_svc_add_user).text(isc_spb_sec_username, user.name).text(isc_spb_sec_password, password);
    if (!user.firstName.empty())
        spb.text(isc_spb_sec_firstname, user.firstName);
    if (!user.middleName.empty())
        spb.text(isc_spb_sec_middlename, user.middleName);
    if (!user.lastName.empty())
        spb.text(isc_spb_sec_lastname, user.lastName);
    start(stateOf(s_), spb, "add user");
    // No sink is needed; this waits for the service and throws if it refused the user.
    drainLines(stateOf(s_), {}, "add user");
}

} // namespace fbx
