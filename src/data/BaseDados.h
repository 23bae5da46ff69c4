#pragma once
// The shared data module: the connections to the year's database and to
// another year's, the entity register, and the values of the signed-in
// session.
#include "data/CadCli.h"
#include "data/Connection.h"

#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>

namespace orvo {

class TFluxoOrvo;

// Where the documents go when the document-flow service is in use.
enum class TModoTrabalhoAnexo { DocumentoAPIviaOrvo, DocumentoAPIviaQuillbox };
QString textoModoAnexo(TModoTrabalhoAnexo modo); // "API de Arquivos" / "API Quillbox"

// Raised after the message that ends the program: main() returns codigo().
class ProgramaFinalizado : public std::runtime_error {
public:
    explicit ProgramaFinalizado(const QString& motivo, int codigo = 1)
        : std::runtime_error(motivo.toStdString()), codigo_(codigo) {}
    int codigo() const { return codigo_; }

private:
    int codigo_;
};

// Sign-in values of the session, set by the main window at start-up.
extern QString vUsuarioCodigoCifrado;
extern QString vUsuarioLogin;
extern QString vUsuarioNome;
extern QString vSenhaSessao; // in memory only: never logged, shown or stored
extern QString vEmpresa;
extern QString vExercicio;
void limpaValoresSessao();

// The client-library check of the before-connect step; tests replace it.
using VerificaBiblioteca = std::function<bool()>;
VerificaBiblioteca definirVerificaBibliotecaCliente(VerificaBiblioteca verifica);
extern const char* const kBibliotecaCliente; // "libfbclient.so.2"

class Tdm {
public:
    Tdm();  // connects to the year's database and creates the register
    ~Tdm();
    Tdm(const Tdm&) = delete;
    Tdm& operator=(const Tdm&) = delete;

    Connection Conexao;    // the current year's database
    Connection ConexaoAnt; // another year's, opened by its users
    TCadCli* cadcli() const { return cadcli_.get(); }
    static TCadCli* _CadCli();

    TFluxoOrvo* FluxoOrvo = nullptr; // not owned
    bool AnexosAPI = false;
    TModoTrabalhoAnexo ModoAnexo() const { return modoAnexo_; }
    void definirModoAnexo(TModoTrabalhoAnexo m) { modoAnexo_ = m; }
    QString strControleAtualAnexos;
    int NewId = 0;

    void ConexaoBeforeConnect(Connection& conexao);

private:
    void preparaConexaoAnt();
    void encerra(const QString& texto, const QString& titulo);

    std::unique_ptr<TCadCli> cadcli_;
    TModoTrabalhoAnexo modoAnexo_ = TModoTrabalhoAnexo::DocumentoAPIviaOrvo;
};

// The application's data module; null before it is created.
Tdm* dm();

} // namespace orvo
