// The fake document-flow service on its own, for trying the program by
// hand against it:
//
//   quillbox-fake LOGIN PASSWORD CPF
//
// Serves https on 127.0.0.1 with a CA of its own and knows one person (the
// CPF, digits only) with one user (LOGIN, PASSWORD), who is also the
// fallback account. Prints the address and the CA file to trust, then runs
// until its standard input closes.
#include "FakeQuillbox.h"

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s LOGIN PASSWORD CPF\n", argv[0]);
        return 2;
    }
    const orvo::test::TestCa ca;
    orvo::test::FakeQuillbox fake(ca);
    fake.addPessoa(1, argv[3], "Operador");
    fake.addUsuario(1, argv[1], argv[2], 1, 0);
    fake.setContaReserva(argv[1], argv[2]);
    std::printf("%s %s\n", fake.apiUrl().c_str(), ca.caFile().c_str());
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
