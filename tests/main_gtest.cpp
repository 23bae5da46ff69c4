// Shared main() of the test executables.
//
// Also runs at build time, when gtest_discover_tests lists the tests without
// the test environment and without a display.
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>
#include <QLocale>

#include "db/fbx.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kLockPrefix = "quorvane-fblock-";

// Lock folders of test processes that died before cleaning up.
void pruneStaleLockFolders(const fs::path& temp)
{
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(temp, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(kLockPrefix, 0) != 0)
            continue;
        const long pid = std::atol(name.c_str() + std::char_traits<char>::length(kLockPrefix));
        struct stat st {};
        if (pid <= 0 || ::lstat(entry.path().c_str(), &st) != 0 || st.st_uid != ::getuid())
            continue;
        if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            fs::remove_all(entry.path(), ec);
    }
}

// The package's lock folder is not writable for ordinary users, and test
// processes must not share one with a server: each gets its own.
std::string usePrivateFirebirdLock()
{
    if (const char* set = std::getenv("FIREBIRD_LOCK"); set && *set)
        return {};
    const fs::path temp = fs::temp_directory_path();
    pruneStaleLockFolders(temp);
    std::string dir = (temp / (kLockPrefix + std::to_string(::getpid()) + "-XXXXXX")).string();
    if (!::mkdtemp(dir.data()))
        return {};
    ::setenv("FIREBIRD_LOCK", dir.c_str(), 1);
    return dir;
}

} // namespace

// A test program that needs the program's own application object defines
// this; the others get a plain QApplication.
__attribute__((weak)) QApplication* quorvaneTestApplication(int& argc, char** argv);

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string lockDir = usePrivateFirebirdLock();

    ::testing::InitGoogleTest(&argc, argv);
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    int result = 0;
    {
        std::unique_ptr<QApplication> app(quorvaneTestApplication ? quorvaneTestApplication(argc, argv)
                                                                  : new QApplication(argc, argv));
        result = RUN_ALL_TESTS();
    }

    fbx::shutdown(); // after what still attaches (a list's count) has ended
    if (!lockDir.empty()) {
        std::error_code ec;
        fs::remove_all(lockDir, ec);
    }
    return result;
}
