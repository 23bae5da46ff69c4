#pragma once
// What the attachment module's two halves share: the single document's
// upload (SincAnexos.cpp) and the synchronisation run (SincAnexosExecucao.cpp).
#include "db/fbx.h"

#include <QString>
#include <functional>
#include <future>
#include <optional>
#include <stdexcept>

class QIODevice;
class QThreadPool;

namespace orvo::sinc {

inline const QString kSim = QStringLiteral("S");
inline const QString kCopia = QStringLiteral("ANEXOS_COPIA");

// A document of this size or less is damaged and never uploaded or cleared.
constexpr qint64 kTamanhoDanificado = 100;

inline QString textoDe(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

inline fbx::Value id64(qint64 v)
{
    return fbx::Value(int64_t(v));
}

inline fbx::Value idOuNulo(const std::optional<qint64>& v)
{
    return v ? id64(*v) : fbx::Value();
}

inline std::optional<qint64> idDe(const fbx::Value& v)
{
    if (v.isNull())
        return std::nullopt;
    return qint64(v.toInt64());
}

// Work handed to one of the module's helper threads, which are kept between
// pieces of work: a thread started and ended for each (three a row) cost
// more than the work's own waits. The work catches what it raises.
class Ajuda {
public:
    Ajuda() = default;
    Ajuda(QThreadPool& ajudantes, std::function<void()> trabalho);
    // Returns once the work is over; at once when none was handed.
    void espera() const;

private:
    std::shared_future<void> fim_;
};

// A path built from a row's texts must stay where it was meant to be.
void exigeDentro(const QString& base, const QString& caminho, bool podeSerABase);

// Whether the device (read from its start) holds exactly the local file's
// bytes; compared in pieces, neither held whole.
bool mesmoConteudo(QIODevice& conteudo, const QString& caminho);

} // namespace orvo::sinc
