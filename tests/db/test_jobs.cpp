// The build, demo and test commands' number of compilers run at once
// (scripts/jobs.sh): a whole number from 1 up, one per processor unless
// set; anything else stops the command before it builds, since ninja takes
// 0 as no limit at all.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

struct Resultado {
    int status = -1;
    std::string saida; // standard output and error
};

Resultado roda(const std::string& comando)
{
    Resultado r;
    FILE* p = ::popen((comando + " 2>&1").c_str(), "r");
    if (!p)
        return r;
    char bloco[256];
    while (std::fgets(bloco, sizeof bloco, p))
        r.saida += bloco;
    const int s = ::pclose(p);
    r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return r;
}

// The script sourced by a shell of its own with QUORVANE_JOBS as given
// (unset for nullptr); the shell then prints what the script exported.
Resultado comJobs(const char* valor)
{
    const std::string ambiente = valor ? std::string("QUORVANE_JOBS='") + valor + "'" : "-u QUORVANE_JOBS";
    return roda("env " + ambiente + " bash -c 'source \"$0\" && echo \"exported $QUORVANE_JOBS\"' " QUORVANE_SOURCE_DIR
                "/scripts/jobs.sh");
}

} // namespace

TEST(JobsScript, TakesAWholeNumberFromOneUpAndStopsOnAnythingElse)
{
    const Resultado processadores = roda("nproc");
    ASSERT_EQ(processadores.status, 0);
    const std::string porProcessador = "exported " + processadores.saida;
    struct Caso {
        const char* valor;
        std::string esperado; // what the shell printed; empty: refused
    } casos[] = {
        {"1", "exported 1\n"}, {"4", "exported 4\n"}, {"16", "exported 16\n"},
        {nullptr, porProcessador}, {"", porProcessador},
        {"0", ""}, {"4x", ""}, {"-2", ""}, {"04", ""}, {" 4", ""}, {"2.5", ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.valor ? std::string("QUORVANE_JOBS='") + c.valor + "'" : std::string("unset"));
        const Resultado r = comJobs(c.valor);
        if (!c.esperado.empty()) {
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.saida, c.esperado);
        } else {
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.saida, std::string("QUORVANE_JOBS must be a whole number from 1 up, not '") + c.valor + "'\n");
        }
    }
}
