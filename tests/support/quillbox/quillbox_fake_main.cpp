// The fake document-flow service on its own, for trying the program by
// hand against it:
//
//   quillbox-fake LOGIN PASSWORD CPF [DOWNLOAD_DELAY_MS]
//
// Serves https on 127.0.0.1 with a CA of its own and knows one person (the
// CPF, digits only) with one user (LOGIN, PASSWORD), who is also the
// fallback account. With DOWNLOAD_DELAY_MS every file download
// (GET .../download) answers that late: a slow service, to try the wait
// window's Cancelar. Prints the address and the CA file to trust, then
// runs until its standard input closes.
//
// A line on standard input scripts a fault for the N-th next request of a
// method and path (the next when N is left out):
//   "delay METHOD PATH MS [N]"   its answer MS milliseconds late, e.g.
//                                "delay POST api/files/arquivos 25000 2" for
//                                the second upload from now;
//   "hold METHOD PATH [N]"       served, its answer held until the fake ends;
//   "trickle METHOD PATH MS [N]" served, its answer a byte every MS
//                                milliseconds, with no end.
#include "FakeQuillbox.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>

namespace {

class FakeLento : public orvo::test::FakeQuillbox {
public:
    FakeLento(const orvo::test::TestCa& ca, int atrasoMs) : FakeQuillbox(ca), atrasoMs_(atrasoMs) {}
    void handle(const orvo::test::ServerRequest& request, orvo::test::ServerResponse& response) override
    {
        FakeQuillbox::handle(request, response);
        const std::string fim = "/download";
        const std::string& p = request.path;
        // Never shortens a delay or hold scripted on standard input.
        if (request.method == "GET" && p.size() >= fim.size() && p.compare(p.size() - fim.size(), fim.size(), fim) == 0)
            response.delayMs = std::max(response.delayMs, atrasoMs_);
    }

private:
    int atrasoMs_;
};

// The fault is scripted when the request before the n-th next one of the
// method and path arrives: an action runs when a request arrives, before
// its faults are looked at.
void noPedido(orvo::test::FakeQuillbox& fake, const std::string& metodo, const std::string& caminho, int n,
              const std::function<void()>& falha)
{
    fake.runOnce(metodo, caminho, [&fake, metodo, caminho, n, falha] {
        if (n <= 1)
            falha();
        else
            noPedido(fake, metodo, caminho, n - 1, falha);
    });
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s LOGIN PASSWORD CPF [DOWNLOAD_DELAY_MS]\n", argv[0]);
        return 2;
    }
    const int atraso = argc == 5 ? std::atoi(argv[4]) : 0;
    const orvo::test::TestCa ca;
    FakeLento fake(ca, atraso);
    fake.addPessoa(1, argv[3], "Operador");
    fake.addUsuario(1, argv[1], argv[2], 1, 0);
    fake.setContaReserva(argv[1], argv[2]);
    std::printf("%s %s\n", fake.apiUrl().c_str(), ca.caFile().c_str());
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string comando, metodo, caminho;
        int ms = 0, n = 1;
        if (!(in >> comando))
            continue;
        const bool comTempo = comando == "delay" || comando == "trickle";
        if ((comTempo || comando == "hold") && in >> metodo >> caminho && (!comTempo || in >> ms)) {
            in >> n;
            noPedido(fake, metodo, caminho, n, [&fake, comando, metodo, caminho, ms] {
                if (comando == "delay")
                    fake.delayOnce(metodo, caminho, ms);
                else if (comando == "hold")
                    fake.holdOnce(metodo, caminho);
                else
                    fake.trickleOnce(metodo, caminho, ms);
            });
            std::fprintf(stderr, "request %d of %s %s from now: %s\n", n, metodo.c_str(), caminho.c_str(),
                         line.c_str());
        } else {
            std::fprintf(stderr,
                         "unknown line: %s (delay METHOD PATH MS [N], hold METHOD PATH [N], trickle METHOD PATH MS [N])\n",
                         line.c_str());
        }
    }
    return 0;
}
