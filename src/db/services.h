#pragma once
// fbx services: the Firebird service manager (IService) for maintenance work
// that does not go through an attachment: server information, backup and
// restore, validation and sweep, the server's users.
//
// A local service manager (no server given) runs inside this process through
// the embedded engine, like an embedded attachment; a server is reached over
// TCP as "host" or "host/port". Errors are fbx::Error with Firebird's codes
// and message lines; a failed backup, restore or validation reports its error
// when its output is read, so these calls throw it.
#include "db/fbx.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fbx {

struct ServiceParams {
    std::string server;   // empty: local; else "host" or "host/port"
    std::string user;
    std::string password; // never logged or shown
};

// One line of a service's verbose output (UTF-8, without the line break).
using ServiceLineSink = std::function<void(const std::string& line)>;

struct ServiceUser {
    std::string name;
    std::string firstName, middleName, lastName;
    bool admin = false;
};

struct RestoreOptions {
    bool replace = true;      // overwrite an existing database file
    bool useAllSpace = false; // fill data pages completely
    int pageSize = 0;         // 0: the backup's page size
};

namespace detail {
struct ServiceState;
}

class Services {
public:
    Services();
    ~Services(); // detaches when still attached (errors ignored)
    Services(Services&&) noexcept;
    Services& operator=(Services&&) noexcept;
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

    static Services attach(const ServiceParams& params);
    bool attached() const;
    void detach();

    // "LI-V3.0.11.33637 Firebird 3.0"
    std::string serverVersion();
    // The server's installation folder ($FIREBIRD of the server).
    std::string rootDirectory();

    // The service's verbose lines go to out when given.
    void backup(const std::string& database, const std::string& backupFile, bool verbose,
                const ServiceLineSink& out = {});
    void restore(const std::string& backupFile, const std::string& database, const RestoreOptions& options,
                 bool verbose, const ServiceLineSink& out = {});
    // Checks every page and record without changing anything.
    void validate(const std::string& database, const ServiceLineSink& out = {});
    void sweep(const std::string& database, const ServiceLineSink& out = {});

    std::vector<ServiceUser> users();
    void addUser(const ServiceUser& user, const std::string& password);

private:
    std::shared_ptr<detail::ServiceState> s_;
};

} // namespace fbx
