#pragma once
// The shared data module: the connections to the year's database and to
// another year's, the entity register, and the values of the signed-in
// session.
#include "data/CadCli.h"
#include "data/Connection.h"
#include "data/DataSet.h"
#include "data/EvCriptografa.h"
#include "data/System_log.h"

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
    ~Tdm(); // ends the lists' counts still running first
    Tdm(const Tdm&) = delete;
    Tdm& operator=(const Tdm&) = delete;

    Connection Conexao;    // the current year's database
    Connection ConexaoAnt; // another year's, opened by its users
    TCadCli* cadcli() const { return cadcli_.get(); }
    static TCadCli* _CadCli();

    // The document-flow integration object; none keeps the documents in
    // the database.
    std::shared_ptr<TFluxoOrvo> FluxoOrvo;
    bool AnexosAPI = false;
    TModoTrabalhoAnexo ModoAnexo() const { return modoAnexo_; }
    void definirModoAnexo(TModoTrabalhoAnexo m) { modoAnexo_ = m; }
    QString strControleAtualAnexos;
    int NewId = 0;
    TEvCriptografa EvCrip; // with the suite's scrambler key

    void ConexaoBeforeConnect(Connection& conexao);

    // Editing chains of the portal tables: query, provider, client dataset.
    Query sqlEquipe, sqlSec, sqlLic, sqlContrato, sqlAtos, sqlConv, sqlParam, sqlParamKavo, sqlPergFr,
        sqlTerceiroSetor, sqlGlossario, sqlConselho, sqlMembro, sqlReuniao;
    Provider dspEquipe, dspSec, dspLic, dspContrato, dspAtos, dspConv, dspParam, dspParamKavo, dspPergFr,
        dspTerceiroSetor, dspGlossario, dspConselho, dspMembro, dspReuniao;
    ClientDataSet cdsEquipe, cdsSec, cdsLic, cdsContrato, cdsAtos, cdsConv, cdsParam, cdsParamKavo, cdsPergFr,
        cdsTerceiroSetor, cdsGlossario, cdsConselho, cdsMembro, cdsReuniao;
    // Generic insert chain for attachments: the caller sets a statement that
    // selects no row and strControleAtualAnexos first.
    Query sqlAuxGravacao;
    Provider dspAuxGravacao;
    ClientDataSet cdsAuxGravacao;
    // Scratch queries; sqlAux is closed before and after every lookup.
    Query sqlAux, qrAux, qrAtualiza, qrLogo;
    ClientDataSet CDSXML;
    // Chains of the other year's connection.
    Query sqlAnt;
    Provider dspAnt;
    ClientDataSet cdsAnt;
    Query sqlAuxAnt, qrAtualizaAnt, QrAnt;

    QString BuscaParametro(const QString& vParam, const QString& Empresa);
    QString BuscaParametroArquivoDescricao(const QString& vParam, const QString& Empresa);
    QString BuscaScript(const QString& vChave);
    QString BuscaTexto(const QString& vChave);
    QString BuscaUF();
    bool ESicPorEntidade();
    void CaptionForm(QObject* NameForm);
    void QUORVANE_Log_SQL(const QString& _Usuario, const QString& _Log, TAcao _Acao);
    static QStringList AudienciaTipo(int vTipo);
    static QStringList TipoMeioComunicacao(int vTipo);
    void AtualizarChaves();
    void ShowCarregando(bool Visible, const QString& Titulo, int Parte, int Total);

private:
    void criaCadeias();
    void criaRegrasDasCadeias();
    void ligaCadeia(Query& sql, Provider& dsp, ClientDataSet& cds, const QString& nome, const QString& texto);
    void gravaComChave(Provider& dsp, const QString& tabela, const QString& chave, const QString& gerador);
    static void tratamentoPadrao(Provider& dsp, std::function<QString()> tabela);
    void novaLinhaContrato(DataSet& ds);
    qlonglong geraId(const QString& gerador);
    QString colunaDoParametro(const QString& coluna, const QString& vParam, const QString& Empresa);
    QVariant primeiroValor(const QString& sql, const std::vector<std::pair<QString, QVariant>>& valores);
    void preparaConexaoAnt();
    void encerra(const QString& texto, const QString& titulo);

    std::unique_ptr<TCadCli> cadcli_;
    TModoTrabalhoAnexo modoAnexo_ = TModoTrabalhoAnexo::DocumentoAPIviaOrvo;
};

// The application's data module; null before it is created.
Tdm* dm();

} // namespace orvo
