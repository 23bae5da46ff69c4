#pragma once
// The suite's settings file ORVO.INI and the database locations built from
// it: the folder of the settings file, the path kinds, and the database test.
#include <QString>
#include <functional>
#include <stdexcept>

namespace orvo {

// A folder that a path kind must create could not be created, or a setting
// that a path kind needs is not usable. The message is Portuguese.
class CaminhoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The folder that stands for the executable's folder: QUORVANE_HOME when set
// (the demo and the tests use it), else the folder of the running program.
// Ends in the native separator.
QString PastaDoExecutavel();

// The folder in which the settings file is to be read, ending in a separator.
// Its first call installs the application exception handler (see
// definirInstaladorTratamentoExcecoes) unless the running module is the
// suite's server program.
QString PastaDoIni(const QString& arquivoIni);

// The settings file ORVO.INI as PastaDoIni finds it (the actual name may
// differ in case).
QString CaminhoOrvoIni();

// The folder, or server-and-path prefix, of a path kind; the caller appends
// a file name. Throws CaminhoError.
QString CaminhoPorTipo(const QString& tipo);

// True when that database file can be opened in the folder of that path
// kind. Errors of CaminhoPorTipo reach the caller.
bool TestaConexaoBanco(const QString& arquivo, const QString& tipo);

// The executable's file name in lower case without its extension.
QString NomeDoModulo();

// Value of an environment variable, empty when it is not set.
QString LeVariavelAmbiente(const QString& nome);

// Root of a path: up to and including the first "ORVO_8" (any case, written
// in upper case), or the whole path.
QString RaizDoCaminho(const QString& caminho);

// A setting's value as a message quotes it: at most 20 characters, a longer
// one cut with "...".
QString valorParaMensagem(const QString& valor);

// Installed by the program: called once, by the first PastaDoIni.
void definirInstaladorTratamentoExcecoes(std::function<void()> instalador);

} // namespace orvo
