#include "data/System_log.h"

namespace orvo {

QString textoAcao(TAcao a)
{
    static const char* const textos[] = {"INCLUIU", "ALTEROU", "EXCLUIU",  "EXECUTOU", "ENTROU",
                                         "SAIU",    "SQL",     "ERRO",     "MSG",      "LAYOUT",
                                         "IMPLANTA", "TERMO",  "AUTORIZA", "BACKUP"};
    return QString::fromLatin1(textos[int(a)]);
}

void GravaLogAcao(const QString&, const QString&, TAcao) {}

void GravaLogAlteracao(const QString&, const QString&, DeltaRow&, UpdateKind) {}

} // namespace orvo
