#pragma once
// What the benchmarks share: the clock, the process's memory figures, the
// best of interleaved runs of the program and its baseline, and the lines
// that print each target and whether it is met.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// kB of a line of /proc/self/status ("VmRSS", "VmHWM"); -1 when missing.
inline long statusKb(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0)
            return std::atol(line.c_str() + prefix.size());
    return -1;
}

// Starts a new peak (VmHWM) at the current resident size.
inline void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Runs the program's side and its baseline one after the other, rounds
// times, and keeps the best time of each (the machine may be shared): the
// ratio is taken between those two bests. Each side returns its seconds.
struct Pareado {
    double programa = std::numeric_limits<double>::infinity();
    double base = std::numeric_limits<double>::infinity();
    int rodadas = 0;
    double razao() const { return programa / base; }
};
template <class Programa, class Base> Pareado melhorIntercalado(int rodadas, Programa programa, Base base)
{
    Pareado p;
    p.rodadas = rodadas;
    for (int r = 0; r < rodadas; ++r) {
        // Alternate which side goes first, so neither always finds the caches warm.
        if (r % 2 == 0) {
            p.programa = std::min(p.programa, double(programa()));
            p.base = std::min(p.base, double(base()));
        } else {
            p.base = std::min(p.base, double(base()));
            p.programa = std::min(p.programa, double(programa()));
        }
    }
    return p;
}

// The targets a bench checks, printed as they are checked and summed up at
// the end.
class Alvos {
public:
    // "value <= limit": a ratio ("x"), milliseconds ("ms") or another unit.
    bool noMaximo(const char* oque, double valor, double limite, const char* unidade = "x")
    {
        const bool ok = valor <= limite;
        std::printf("  target: %-50s %9.2f%-2s (at most %.2f%s) %s\n", oque, valor, unidade, limite, unidade,
                    ok ? "met" : "NOT met");
        conta(ok);
        return ok;
    }
    bool verdade(const char* oque, bool ok)
    {
        std::printf("  target: %-50s %s\n", oque, ok ? "met" : "NOT met");
        conta(ok);
        return ok;
    }
    // The closing line; the exit status is 0 only when every target is met.
    int resumo() const
    {
        std::printf("\ntargets met: %d of %d\n", cumpridos_, total_);
        return cumpridos_ == total_ ? 0 : 1;
    }

private:
    void conta(bool ok)
    {
        ++total_;
        if (ok)
            ++cumpridos_;
    }
    int total_ = 0, cumpridos_ = 0;
};

} // namespace bench
