#pragma once
// Message boxes requested by the data layer. The data layer has no widgets:
// the program installs a handler that shows the box, tests install one that
// records it. Without a handler the text goes to standard error.
#include <QString>
#include <functional>

namespace orvo {

enum class IconeAviso { Erro, Atencao, Informacao, Pergunta };

struct Aviso {
    QString texto;   // "\r" separates lines, as the suite writes its texts
    QString titulo;
    IconeAviso icone = IconeAviso::Informacao;
};

using TratadorAvisos = std::function<void(const Aviso&)>;

// Installs a handler and returns the previous one.
TratadorAvisos definirTratadorAvisos(TratadorAvisos tratador);
void mostraAviso(const QString& texto, const QString& titulo, IconeAviso icone);

} // namespace orvo
