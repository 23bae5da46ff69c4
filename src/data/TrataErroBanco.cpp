#include "data/TrataErroBanco.h"

#include "data/Avisos.h"

namespace orvo {

void TrataErroBanco(const QString& erro)
{
    mostraAviso(erro, QStringLiteral("Erro na Base de Dados"), IconeAviso::Erro);
}

} // namespace orvo
