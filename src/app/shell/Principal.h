#pragma once
// The main window: start-up checks, the signed-in operator, the entity and
// the year, the attachment mode, the menu and the group bar, and the hidden
// reset of the portal tables.
#include "data/BaseDados.h"

#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QStatusBar;
class QToolBox;

namespace orvo {

// What the operator's sign-in hands over, as text.
struct SessaoOperador {
    QString codigo;      // the user code, in clear
    QString login;
    QString nome;
    QString senha;       // in memory only
    QString numeroBanco; // the database number; empty: none
};

// The entity the operator works on.
struct EntidadeEscolhida {
    QString empresa;
    QString nome;
};

// What the start-up task creates the integration object from, read on the
// main thread before the task starts.
struct ParametrosFluxo {
    QString banco; // the data module connection's database
    QString login;
    QString senha;
    QString empresa;
    int db = -1; // the register's database number
};

// Seams of the start-up that other parts of the program fill in.
struct IntegracaoPrincipal {
    // Chooses among several entities; nullopt ends start-up (the chooser has
    // said why).
    std::function<std::optional<EntidadeEscolhida>(QWidget* dono)> escolheEntidade;
    // Creates the document-flow integration object on the start-up task
    // (a worker thread); unset: the program's own TFluxoOrvo. None keeps the
    // documents in the database.
    std::function<std::shared_ptr<TFluxoOrvo>(const ParametrosFluxo&)> criaFluxo;
    // Opens the attachment synchronisation screen (with an integration).
    std::function<void(QWidget* dono)> abreSincronizacao;
    // Analytics session.
    std::function<void(const QString& pagina, const QString& titulo)> iniciaSessaoAnalytics;
    std::function<void()> encerraSessaoAnalytics;
};
IntegracaoPrincipal& integracaoPrincipal();

// The minimum script level of the database.
constexpr int kScriptMinimo = 20135;

// The TLS library the program uses for HTTPS, and whether it offers
// TLS 1.2 or later; throws std::runtime_error("Erro ao carregar as
// bibliotecas SSL") when it does not.
QString verificaBibliotecaTls();

class TfrmTranspPrincipal : public QMainWindow {
    Q_OBJECT
public:
    // FormCreate: throws ProgramaFinalizado (after its message) when the
    // database is below the script level or nobody signed in.
    TfrmTranspPrincipal(Tdm& dados, const std::optional<SessaoOperador>& sessao, QWidget* parent = nullptr);
    ~TfrmTranspPrincipal() override;

    // FormShow: entity, year, state rule, integration and TLS check. Throws
    // ProgramaFinalizado when the chooser found no entity. Once the end of
    // the program is asked for (paradaPedida) it goes no further.
    void FormShow();

    TModoTrabalhoAnexo FModoAnexo = TModoTrabalhoAnexo::DocumentoAPIviaOrvo;
    QLabel *lblEntidade, *lblExercicio, *lblExercicioEntidade, *lblVersao, *lblScript, *Label1;
    QLabel* Image5; // clicking it closes the main window
    QStatusBar* StatusBar1;
    QToolBox* RzGroupBar1;
    QListWidget* cadastros; // the group "Cadastros"
    QMenu* ConselhosMunicipais1;
    QAction* action(const QString& name) const; // a menu entry by component name
    QListWidgetItem* itemDoGrupo(int index) const;

    // The reset of six portal tables, after its question.
    void ZerarBancoDados();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void criaMenu();
    void criaGrupo();
    void criaRotulos();
    int nivelDoScript();
    void assumeOperador(const SessaoOperador& s);
    std::optional<EntidadeEscolhida> escolheEntidade();
    void aplicaRegraDoEstado();
    void decideModoAnexo();
    std::shared_ptr<TFluxoOrvo> criaFluxo();
    void VerificaSSL();
    void AtualizarChaves1Click();
    void SincronizararquivoscomApideanexo1Click();
    QAction* entrada(QMenu* menu, const QString& nome, const QString& texto, std::function<void()> acao = {});

    Tdm& dm_;
    bool paginaVista_ = false;
};

} // namespace orvo
