#pragma once
// The loopback fake of the document-flow service in a child process, so
// that a benchmark's memory figures are the client's alone.
#include "FakeQuillbox.h"

#include <cstdlib>
#include <sys/types.h>
#include <unistd.h>

namespace bench {

// Starts the fake, lets prepara(fake) give it its accounts and files, and
// gives its port. The child ends when keepAlive is closed; child gets its
// pid for waitpid.
template <class Prepara>
int iniciaFake(const orvo::test::TestCa& ca, Prepara prepara, int& keepAlive, pid_t& child)
{
    int portPipe[2], lifePipe[2];
    if (::pipe(portPipe) != 0 || ::pipe(lifePipe) != 0)
        std::exit(2);
    child = ::fork();
    if (child == 0) {
        ::close(portPipe[0]);
        ::close(lifePipe[1]);
        {
            orvo::test::FakeQuillbox fake(ca);
            fake.setKeepBodies(false);
            prepara(fake);
            const int port = fake.port();
            [[maybe_unused]] ssize_t n = ::write(portPipe[1], &port, sizeof port);
            char c;
            while (::read(lifePipe[0], &c, 1) > 0) {
            }
        }
        ::_exit(0);
    }
    ::close(portPipe[1]);
    ::close(lifePipe[0]);
    int port = 0;
    if (::read(portPipe[0], &port, sizeof port) != sizeof port)
        std::exit(2);
    ::close(portPipe[0]);
    keepAlive = lifePipe[1];
    return port;
}

} // namespace bench
