#pragma once
// bench_dataset's lists: each list as the operator opens it, from the click
// to the grid's paint of its rows, beside the plain fetch of the same
// statement on the OO API (see bench_dataset.cpp), and what the document
// part of the bench shares with them.
#include "BenchComum.h"

#include <QApplication>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <string>

namespace listas {

using bench::Clock;

// The longest wait between two turns of the event loop while armed (a 1 ms
// timer: no paint can come sooner than the next turn).
class Relogio : public QObject {
public:
    Relogio()
    {
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] { volta(); });
    }
    void arma()
    {
        maior_ = 0;
        ultima_ = Clock::now();
        timer_.start();
    }
    double desarma()
    {
        volta();
        timer_.stop();
        return maior_;
    }
    void volta()
    {
        const auto agora = Clock::now();
        maior_ = std::max(maior_, std::chrono::duration<double>(agora - ultima_).count());
        ultima_ = agora;
    }

private:
    QTimer timer_;
    Clock::time_point ultima_;
    double maior_ = 0;
};

// A screen up and painted, as the bench measures it.
template <class Tela> void mostra(Tela& t)
{
    t.resize(1200, 800);
    t.show();
    QApplication::processEvents();
}


// Part 1 of the bench: the lists beside the plain fetch, on the year's
// database at banco, the data module up.
void benchLists(int rodadas, const std::string& banco, bench::Alvos& alvos);

} // namespace listas
