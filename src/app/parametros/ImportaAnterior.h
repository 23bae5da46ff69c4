#pragma once
// The copy of the previous exercise's portal tables into the current
// year's database: parameters, acts, payroll databases, government team,
// secretariats, contracts, agreements, tenders and third sector, then the
// key generators. Rows already present (the same key) are updated, the
// others inserted with their old keys, so the import can be repeated.
//
// Each copier reads the previous year in pages of 50 rows, reads each row's
// file by a query of its own and writes every row in a transaction of its
// own, through the data module's chains (their providers give keys and
// write the audit entries). The window that shows the progress is only the
// widget side of ProgressoImportacao.
#include <QSet>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

namespace fbx {
class Statement;
}

namespace orvo {

class ClientDataSet;
class Tdm;
struct RotinaImportacao;

// What the import tells its window while it runs.
struct ProgressoImportacao {
    // A routine starts: its text; the gauge goes back to 0 of 0.
    std::function<void(const QString& texto)> inicio;
    // The number of previous-year rows of the routine (the gauge's maximum).
    std::function<void(int total)> total;
    // A row is about to be copied: rows begun so far and the row's key.
    std::function<void(int feitas, const QString& chave)> linha;
};

// The summary of each routine; empty when it did not run.
struct ResumoImportacao {
    QString Parametros, Atos, BancosKavo, EquipeGoverno, Secretarias, Contratos, Convenios, Licitacoes,
        TerceiroSetor, AtualizarChaves;
};

class ImportacaoAnterior {
public:
    explicit ImportacaoAnterior(Tdm& dados, ProgressoImportacao progresso = {});
    ~ImportacaoAnterior();

    // The routines chosen on the panel: keys separated by commas, each
    // tested as a case-sensitive part of the text ("Parametros", "Atos",
    // "BancosKavo", "EquipeGoverno", "Secretarias", "Contratos",
    // "Convenios", "Licitacoes", "TerceiroSetor", "AtualizarChaves").
    QString RotinasImportar;
    const ResumoImportacao& resumo() const { return resumo_; }

    // Opens the previous year and runs the chosen routines in their fixed
    // order. False after its message when the previous year's database
    // cannot be opened (nothing is copied) or a routine fails (the rows
    // committed before stay, the remaining routines do not run). False
    // without a message when the program is ending: the run stops at the
    // next row, every row before it committed.
    bool ImportarAnexos();
    // The last run stopped because the program is ending.
    bool interrompida() const { return interrompida_; }

    // The copiers; each returns the number of rows it processed. They need
    // the previous year open (ImportarAnexos opens it) and raise what fails.
    int Parametros();
    int Atos_Publicacoes();
    int Bancos_Kavo();
    int Equipe_Governo();
    int Secretarias();
    int Contratos();
    int Convenios();
    int Licitacoes();
    int Terceiro_Setor();

    // The previous year's database: the folder of the path kind "BA" and
    // "ORVO" + (exercise − 1) + ".FDB".
    static QString bancoDoAnoAnterior();

    // Where a page starts and the rows of the routine being copied.
    int vQtdTot = 0, vSelecao = 0, vAnterior = 0;

private:
    bool abreAnoAnterior();
    void executaRotinas();
    int copia(const RotinaImportacao& r);
    void marcaArquivosDaPagina(const RotinaImportacao& r);
    void copiaLinha(const RotinaImportacao& r);
    void gravaArquivoSeparado(const RotinaImportacao& r, const QVariant& arquivo, const QVariant& chave,
                              const QVariant& db, bool inserida);
    void preparaBuscas(const RotinaImportacao& r);
    bool existe(fbx::Statement& busca);
    bool achaNoAnoAtual(const RotinaImportacao& r);
    bool chaveUsada(const QVariant& chave);
    int contagem(const QString& sql);
    void inicia(const QString& aviso);
    void avanca(const QString& chave);
    void iniciaLinha();
    void aplica(ClientDataSet& cds);
    void desfazPendentes();

    Tdm& dm_;
    ProgressoImportacao progresso_;
    ResumoImportacao resumo_;
    int feitas_ = 0;
    bool interrompida_ = false;
    QSet<qlonglong> comArquivo_; // keys of the page's rows with a file
    std::unique_ptr<fbx::Statement> buscaLinha_, buscaChave_;
    bool destinoVazio_ = false; // the destination is open on no row, for new rows
};

} // namespace orvo
