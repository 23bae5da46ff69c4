#pragma once
// The curl baseline of the benches that speak to the fake service: the
// requests written to one config (curl makes them in turn, on one
// connection) and the seconds the curl command takes over them.
#include "BenchComum.h"

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace bench {

inline double curlSobre(const QString& cfgPath, const QStringList& pedidos)
{
    {
        QFile cfg(cfgPath);
        if (!cfg.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(cfgPath));
            std::exit(4);
        }
        cfg.write(pedidos.join(QStringLiteral("next\n")).toUtf8());
    }
    const auto t0 = Clock::now();
    const int rc = QProcess::execute(QStringLiteral("curl"), {QStringLiteral("-K"), cfgPath});
    const double s = secondsSince(t0);
    if (rc != 0) {
        std::fprintf(stderr, "curl failed (%d) on %s\n", rc, qPrintable(cfgPath));
        std::exit(4);
    }
    return s;
}

} // namespace bench
