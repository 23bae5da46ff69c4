/*
 * Builds the program's main window and carries the start-up from a signed-in operator to a chosen
 * entity, exercise and attachment mode. The constructor creates the labels, menu and shortcut
 * list, refuses an outdated database script and takes over the operator; FormShow then needs those
 * operator values, picks the entity and creates the integration object on a worker thread. Most
 * state lives in the window's own fields and in the shared data module dm_, whose query objects
 * are reused and so are closed after each reading. Start-up conditions that must end the program
 * are thrown as ProgramaFinalizado.
 */
#include "app/shell/Principal.h"

#include "app/cadastros/EquipeGoverno.h"
#include "app/cadastros/Glossario.h"
#include "app/cadastros/PerguntasFrequentes.h"
#include "app/conselhos/ConselhoMembros.h"
#include "app/conselhos/ConselhoMunicipal.h"
#include "app/conselhos/ConselhoReuniao.h"
#include "app/documentos/AtosPublicacoes.h"
#include "app/documentos/Contratos.h"
#include "app/documentos/Convenios.h"
#include "app/documentos/Licitacoes.h"
#include "app/documentos/TerceiroSetor.h"
#include "app/parametros/PainelImporta.h"
#include "app/parametros/ParamKavo.h"
#include "app/parametros/Parametros.h"
#include "data/Avisos.h"
#include "data/EvCriptografa.h"
#include "data/EventosPendentes.h"
#include "data/OrvoUtil.h"
#include "documents/FluxoOrvo.h"
#include "toolkit/Dialogos.h"
#include "toolkit/InterceptForm.h"
#include "toolkit/Mensagem.h"

#include <curl/curl.h>

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStatusBar>
#include <QStyle>
#include <QThreadPool>
#include <QToolBox>
#include <QVBoxLayout>

namespace orvo {

// One set of hooks for the whole program, created at the first call and handed out by reference so
// that a caller can fill it in. This has to happen before the window is constructed, because the
// constructor already uses iniciaSessaoAnalytics. The code below tests a hook before calling it,
// so an empty one is allowed.
IntegracaoPrincipal& integracaoPrincipal()
{
    static IntegracaoPrincipal integracao;
    return integracao;
}

namespace {


QString versaoExe()
{
    return VersaoPrograma();
}

// The user code in the scrambler's CriptoBin form, as the suite keeps it.
QString cifraCodigoDoUsuario(const QString& codigo)
{
    TEvCriptografa crip;
    crip.setText(codigo);
    return crip.CriptoBin();
}

// "1.1.1w" or "3.0.15" → {major, minor, patch}.
std::array<int, 3> numerosDaVersao(const QString& texto)
{
    // Parts that are absent stay 0, so "3.0" gives {3, 0, 0}; anything after the third part is
    // ignored.
    std::array<int, 3> n{0, 0, 0};
    const QStringList partes = texto.split(QLatin1Char('.'));
    for (int i = 0; i < 3 && i < partes.size(); ++i) {
        QString digitos;
        for (QChar c : partes[i]) {
            // Reading stops at the first character that is not a digit: "1w" gives 1, whereas
            // toInt on the whole part would fail and give 0.
            if (!c.isDigit())
                break;
            digitos += c;
        }
        n[size_t(i)] = digitos.toInt();
    }
    return n;
}

// A picture that acts when it is clicked, with the hand cursor.
class ImagemClicavel : public QLabel {
public:
    ImagemClicavel(std::function<void()> aoClicar, QWidget* pai) : QLabel(pai), aoClicar_(std::move(aoClicar))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        QLabel::mouseReleaseEvent(e);
        // Qt keeps sending the mouse to the widget where the button went down, so a release can
        // arrive from outside the picture. The rect test lets the user cancel by dragging away
        // before letting go.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            aoClicar_();
    }

private:
    std::function<void()> aoClicar_;
};

} // namespace

// Returns the TLS library text that libcurl reports, or throws when libcurl has no TLS support or
// the library is not an OpenSSL of at least 1.0.1. Another library is refused whatever its
// version, since tls12 only becomes true under the "OpenSSL/" prefix.
QString verificaBibliotecaTls()
{
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    const QString ssl = info && info->ssl_version ? QString::fromLatin1(info->ssl_version) : QString();
    const bool temTls = info && (info->features & CURL_VERSION_SSL);
    // TLS 1.2 arrived in OpenSSL 1.0.1; the program's HTTPS client refuses
    // anything older than TLS 1.2.
    bool tls12 = false;
    if (ssl.startsWith(QLatin1String("OpenSSL/"))) {
        const auto v = numerosDaVersao(ssl.mid(8));
        // The numbers are compared from the left: 1.0.0 fails, 1.0.1 passes on the third number,
        // 1.1.0 on the second and 3.0.2 on the first.
        tls12 = v[0] > 1 || (v[0] == 1 && (v[1] > 0 || v[2] >= 1));
    }
    if (!temTls || !tls12)
        throw std::runtime_error("Erro ao carregar as bibliotecas SSL");
    return ssl;
}

// Throws ProgramaFinalizado when the database script is too old (after a message) or when no
// operator is given. The object then never exists, and the QMainWindow base destroys the child
// widgets made so far. dados is kept by reference and must outlive the window.
TfrmTranspPrincipal::TfrmTranspPrincipal(Tdm& dados, const std::optional<SessaoOperador>& sessao, QWidget* parent)
    : QMainWindow(parent), dm_(dados)
{
    setObjectName(QStringLiteral("frmTranspPrincipal"));
    // The order is fixed: criaRotulos makes the tool box that criaGrupo fills, and criaMenu makes
    // the actions that criaGrupo looks up by name.
    criaRotulos();
    criaMenu();
    criaGrupo();

    const int script = nivelDoScript();
    // A level equal to the minimum is accepted; only a lower one ends the program.
    if (script < kScriptMinimo) {
        const QString texto = QStringLiteral("Para utilizar essa versão do Quorvane!\rÉ necessário ATUALIZAR O TABDEF "
                                             "no mínimo para o script ")
            + QString::number(kScriptMinimo) + QStringLiteral(" !\rO script atual do seu banco de dados é ")
            + QString::number(script) + QStringLiteral(".\rO módulo será finalizado!");
        mostraAviso(texto, kAtencao, IconeAviso::Informacao);
        throw ProgramaFinalizado(texto);
    }
    lblScript->setText(QStringLiteral("Script: ") + QString::number(script));
    setWindowTitle(QStringLiteral("Quorvane ") + versaoExe());
    // Comes before assumeOperador, which may refresh again with the operator's own database
    // number; the later call has to be that one.
    dm_.cadcli()->refreshConnection(-1);
    if (!sessao)
        throw ProgramaFinalizado(QStringLiteral("Nenhum operador entrou no sistema."));
    assumeOperador(*sessao);
    // Panel3 is the third status label, named by criaRotulos. Renaming it there would make
    // findChild return null here.
    StatusBar1->findChild<QLabel*>(QStringLiteral("Panel3"))->setText(QStringLiteral("Usuário: ") + vUsuarioLogin);
    // Last in the constructor, so a start-up refused above never opens a session; closeEvent ends
    // it.
    if (integracaoPrincipal().iniciaSessaoAnalytics)
        integracaoPrincipal().iniciaSessaoAnalytics(objectName(), objectName());
}

TfrmTranspPrincipal::~TfrmTranspPrincipal() = default;

// Reads the script level from VERSAO. A NULL level and an empty table both give 0, which the
// constructor treats like any other low level.
int TfrmTranspPrincipal::nivelDoScript()
{
    Query& q = dm_.qrAtualiza;
    q.close();
    q.setSQL(QStringLiteral("SELECT COALESCE(NROSCRIPT, 0) AS NROSCRIPT FROM VERSAO"));
    q.open();
    const int n = q.isEmpty() ? 0 : q.fieldByName(QStringLiteral("NROSCRIPT")).asInteger();
    q.close();
    return n;
}

// Copies the session into the window's fields. The code arrives in plain text from the sign-in and
// is kept scrambled; the password stays as typed, because criaFluxo passes it on to the
// integration object.
void TfrmTranspPrincipal::assumeOperador(const SessaoOperador& s)
{
    vUsuarioCodigoCifrado = cifraCodigoDoUsuario(s.codigo);
    vUsuarioLogin = s.login;
    vUsuarioNome = s.nome;
    vSenhaSessao = s.senha;
    // A blank number keeps the refresh already made with -1; " 12 " refreshes with 12.
    if (!s.numeroBanco.trimmed().isEmpty())
        dm_.cadcli()->refreshConnection(s.numeroBanco.trimmed().toInt());
}

// Creates the central area and the status bar. The labels made empty here are filled later: the
// script by the constructor, the version, entity and exercise by FormShow.
void TfrmTranspPrincipal::criaRotulos()
{
    auto* centro = new QWidget(this);
    auto* layout = new QVBoxLayout(centro);
    auto rotulo = [&](const char* nome, const QString& texto = {}) {
        auto* l = new QLabel(texto, centro);
        l->setObjectName(QString::fromLatin1(nome));
        return l;
    };
    Label1 = rotulo("Label1", QStringLiteral("Transparência e Acesso à Informação"));
    QFont f = Label1->font();
    f.setPointSize(f.pointSize() + 8);
    f.setBold(true);
    Label1->setFont(f);
    lblEntidade = rotulo("lblEntidade");
    lblExercicio = rotulo("lblExercicio");
    lblExercicioEntidade = rotulo("lblExercicioEntidade");
    lblVersao = rotulo("lblVersao");
    lblScript = rotulo("lblScript");
    auto* linha = new QHBoxLayout;
    RzGroupBar1 = new QToolBox(centro);
    RzGroupBar1->setObjectName(QStringLiteral("RzGroupBar1"));
    RzGroupBar1->setFixedWidth(260);
    linha->addWidget(RzGroupBar1);
    auto* textos = new QVBoxLayout;
    for (QLabel* l : {Label1, lblEntidade, lblExercicio, lblExercicioEntidade, lblVersao, lblScript})
        textos->addWidget(l);
    textos->addStretch();
    // Goes through close rather than quitting, so closeEvent still runs.
    Image5 = new ImagemClicavel([this] { close(); }, centro);
    Image5->setObjectName(QStringLiteral("Image5"));
    Image5->setPixmap(style()->standardIcon(QStyle::SP_DialogCloseButton).pixmap(48, 48));
    textos->addWidget(Image5, 0, Qt::AlignRight | Qt::AlignBottom);
    linha->addLayout(textos, 1);
    layout->addLayout(linha);
    setCentralWidget(centro);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    const QStringList paineis{QStringLiteral("Transparência Municipal"), QStringLiteral("Acesso à Informação"),
                              QStringLiteral("Usuário: "), QStringLiteral("Quorvane - gestão pública municipal")};
    for (int i = 0; i < paineis.size(); ++i) {
        auto* p = new QLabel(paineis[i], StatusBar1);
        // The names run from Panel1 to Panel4. The last label, at index 3, gets the stretch and
        // takes the width the others leave.
        p->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        StatusBar1->addWidget(p, i == 3 ? 1 : 0);
    }
    setStatusBar(StatusBar1);
}

// The object name is the key by which criaGrupo and the shortcut clicks find the entry, so it must
// be unique among the actions. An empty function gives a disabled entry, and criaGrupo disables
// the shortcut of such an entry too. The action is returned so that the caller can adjust it
// further.
QAction* TfrmTranspPrincipal::entrada(QMenu* menu, const QString& nome, const QString& texto, std::function<void()> acao)
{
    QAction* a = menu->addAction(texto);
    a->setObjectName(nome);
    if (acao)
        connect(a, &QAction::triggered, this, [acao] { acao(); });
    else
        a->setEnabled(false); // its screen is not part of the program yet
    return a;
}

QAction* TfrmTranspPrincipal::action(const QString& name) const
{
    // The search goes through all descendants, which is needed because the actions belong to the
    // menus and not to the window. An unknown name gives null.
    return findChild<QAction*>(name);
}

// Object names here are looked up elsewhere: a renamed entry also needs its new name in the table
// of criaGrupo, or its shortcut becomes disabled.
void TfrmTranspPrincipal::criaMenu()
{
    QMenuBar* barra = menuBar();
    barra->setObjectName(QStringLiteral("MainMenu1"));
    QMenu* parametros = barra->addMenu(QStringLiteral("Parâmetros"));
    // The entry exists but is not shown; the hidden item that criaGrupo puts in the parameters
    // list carries the same name.
    entrada(parametros, QStringLiteral("ParmetrosGerais1"), QStringLiteral("Parâmetros Gerais"),
            [this] { abreParametros(this, 0); })
        ->setVisible(false);
    entrada(parametros, QStringLiteral("ConexoKavo1"), QStringLiteral("Conexão Kavo"), [this] { abreParamKavo(this); });

    QMenu* cad = barra->addMenu(QStringLiteral("Cadastros"));
    entrada(cad, QStringLiteral("EquipedeGoverno1"), QStringLiteral("Equipe de Governo (Quem é Quem)"),
            [this] { abreEquipeGoverno(this); });
    entrada(cad, QStringLiteral("Secretariasergos1"), QStringLiteral("Secretarias e Órgãos"),
            [this] { abreSecretarias(this); });
    cad->addSeparator();
    entrada(cad, QStringLiteral("RepasseseTransferncias1"), QStringLiteral("Repasses e Transferências"),
            [this] { abreConvenios(this); });
    cad->addSeparator();
    entrada(cad, QStringLiteral("Licitaes1"), QStringLiteral("Licitações"), [this] { abreLicitacoes(this); });
    cad->addSeparator();
    entrada(cad, QStringLiteral("Contratos1"), QStringLiteral("Contratos"), [this] { abreContratos(this); });
    cad->addSeparator();
    entrada(cad, QStringLiteral("erceiroSetor1"), QStringLiteral("Terceiro Setor"), [this] { abreTerceiroSetor(this); });
    cad->addSeparator();
    entrada(cad, QStringLiteral("AtosePublicaesOficiais1"), QStringLiteral("Atos e Publicações Oficiais"),
            [this] { abreAtosPublicacoes(this); });
    cad->addSeparator();
    // Four entries call abreParametros and differ only in the number passed: 0 for the hidden
    // general one, 1 here, 2 for the local regulation and 3 for the external script.
    entrada(cad, QStringLiteral("eSicFsico1"), QStringLiteral("eSic - Físico"), [this] { abreParametros(this, 1); });
    cad->addSeparator();
    entrada(cad, QStringLiteral("DefinirArquivodaRegulamentaoLocalsobreaLei125271"),
            QStringLiteral("Definir Arquivo da Regulamentação Local sobre a Lei 12.527"), [this] { abreParametros(this, 2); });
    entrada(cad, QStringLiteral("ScriptExterno1"), QStringLiteral("Script Externo"), [this] { abreParametros(this, 3); });
    cad->addSeparator();
    entrada(cad, QStringLiteral("PerguntasFrequentes1"), QStringLiteral("Perguntas Frequentes"),
            [this] { abrePerguntasFrequentes(this); });
    cad->addSeparator();
    // The submenu is kept in a field because aplicaRegraDoEstado hides it later. Its name ends in
    // 1, while the entry inside it with the same caption ends in 2.
    ConselhosMunicipais1 = cad->addMenu(QStringLiteral("Conselhos Municipais"));
    ConselhosMunicipais1->setObjectName(QStringLiteral("ConselhosMunicipais1"));
    entrada(ConselhosMunicipais1, QStringLiteral("ConselhosMunicipais2"), QStringLiteral("Conselhos Municipais"),
            [this] { abreConselhosMunicipais(this); });
    entrada(ConselhosMunicipais1, QStringLiteral("Membros1"), QStringLiteral("Membros"),
            [this] { abreMembrosConselho(this); });
    entrada(ConselhosMunicipais1, QStringLiteral("Reunio1"), QStringLiteral("Reunião"),
            [this] { abreReunioesConselho(this); });
    entrada(cad, QStringLiteral("Glossario1"), QStringLiteral("Glossário"), [this] { abreGlossario(this); });

    QMenu* util = barra->addMenu(QStringLiteral("Utilitários"));
    entrada(util, QStringLiteral("AtualizarChaves1"), QStringLiteral("Atualizar Chaves"), [this] { AtualizarChaves1Click(); });
    util->addSeparator();
    entrada(util, QStringLiteral("ImportarAnexosdoExerccioAnterior1"), QStringLiteral("Importar Exercício Anterior"),
            [this] { abrePainelImportar(this); });
    entrada(util, QStringLiteral("SincronizararquivoscomApideanexo1"), QStringLiteral("Sincronizar Arquivos(API)"),
            [this] { SincronizararquivoscomApideanexo1Click(); });

    QMenu* sair = barra->addMenu(QStringLiteral("Sair"));
    entrada(sair, QStringLiteral("SairdoQuorvane1"), QStringLiteral("Sair do Quorvane"), [this] { close(); });
}

// Fills the shortcut list beside the labels. Needs the tool box and the menu actions to exist
// already. Only the Cadastros list is shown and reacts to clicks; the other two groups stay
// hidden.
void TfrmTranspPrincipal::criaGrupo()
{
    // A hidden group keeps its list but gets no page on the bar.
    auto grupo = [this](const QString& titulo, const QString& nome, bool visivel) {
        auto* lista = new QListWidget(RzGroupBar1);
        lista->setObjectName(nome);
        lista->setIconSize(QSize(32, 32));
        lista->setWindowTitle(titulo);
        if (visivel)
            RzGroupBar1->addItem(lista, titulo);
        else
            lista->hide();
        return lista;
    };
    QListWidget* parametros = grupo(QStringLiteral("Parâmetros"), QStringLiteral("RzGroupParametros"), false);
    auto* geral = new QListWidgetItem(QStringLiteral("Parâmetros"), parametros);
    geral->setData(Qt::UserRole, QStringLiteral("ParmetrosGerais1"));
    geral->setHidden(true);
    grupo(QStringLiteral("Institucional"), QStringLiteral("RzGroupInstitucional"), false);
    cadastros = grupo(QStringLiteral("Cadastros"), QStringLiteral("RzGroupCadastros"), true);
    RzGroupBar1->setCurrentWidget(cadastros);

    // Each item runs the menu entry of the same name.
    const std::pair<const char*, const char*> itens[] = {
        {"Equipe Governo", "EquipedeGoverno1"},
        {"Secretarias e Órgãos", "Secretariasergos1"},
        {"Repasses e Transferências", "RepasseseTransferncias1"},
        {"Licitações", "Licitaes1"},
        {"Contratos", "Contratos1"},
        {"Atos e Publicações", "AtosePublicaesOficiais1"},
        {"e-Sic Físico e Resp. LAI", "eSicFsico1"},
        {"Reg. Local Lei 12.527 e outros", "DefinirArquivodaRegulamentaoLocalsobreaLei125271"},
        {"Script Externo", "ScriptExterno1"},
        {"Perguntas Frequentes", "PerguntasFrequentes1"},
        {"Terceiro Setor", "erceiroSetor1"},
        {"Conselho Municipal", "ConselhosMunicipais2"},
        {"Membros Conselho", "Membros1"},
        {"Reuniões Conselho", "Reunio1"},
        {"Glossario", "Glossario1"},
    };
    // The style's own pictures stand in for the suite's image list.
    const QStyle::StandardPixmap figuras[] = {
        QStyle::SP_DirHomeIcon,        QStyle::SP_DirIcon,           QStyle::SP_ArrowRight,
        QStyle::SP_FileDialogContentsView, QStyle::SP_FileDialogDetailedView, QStyle::SP_FileIcon,
        QStyle::SP_MessageBoxQuestion, QStyle::SP_FileDialogInfoView, QStyle::SP_ComputerIcon,
        QStyle::SP_DialogHelpButton,   QStyle::SP_DriveNetIcon,      QStyle::SP_DirOpenIcon,
        QStyle::SP_DirLinkIcon,        QStyle::SP_BrowserReload,     QStyle::SP_FileDialogListView,
    };
    int n = 0;
    for (const auto& [texto, acao] : itens) {
        auto* item = new QListWidgetItem(QString::fromUtf8(texto), cadastros);
        // n moves through figuras in step with itens. Both hold 15 entries, and a new item needs
        // its own picture, or the index would run past the end of the array.
        const QPixmap figura = style()->standardIcon(figuras[n++]).pixmap(32, 32);
        // An icon may return a pixmap smaller than the size asked for, so it is scaled up to 32
        // pixels to keep the pictures even.
        item->setIcon(QIcon(figura.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        item->setData(Qt::UserRole, QString::fromLatin1(acao));
        QAction* a = action(QString::fromLatin1(acao));
        // The enabled state is read once, while the list is built. An item whose action is missing
        // or disabled is greyed out; the click handler tests the action again.
        if (!a || !a->isEnabled())
            item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
    }
    // One click on an item opens its screen, as on the menu.
    connect(cadastros, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (QAction* a = action(item->data(Qt::UserRole).toString()); a && a->isEnabled())
            a->trigger();
    });
}

// The index follows the order of the table in criaGrupo, starting at 0. Hidden items keep their
// place in the count, and an index outside the list gives null.
QListWidgetItem* TfrmTranspPrincipal::itemDoGrupo(int index) const
{
    return cadastros->item(index);
}

void TfrmTranspPrincipal::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    // Qt sends a show event each time the window appears again, for instance after being
    // minimised, but this step must run once. The flag is set before the call so that a show event
    // arriving during it does not start it again.
    if (!paginaVista_) {
        paginaVista_ = true;
        aoMostrarFormulario(this);
    }
}

// Decides the entity by the number of rows in TABEMPRESA. One row is taken without asking, several
// go to the chooser, and none falls back to the code in CADCLI. It leaves the shared query closed
// on every return, which lets FormShow set its next SQL directly.
std::optional<EntidadeEscolhida> TfrmTranspPrincipal::escolheEntidade()
{
    Query& q = dm_.qrAtualiza;
    q.close();
    q.setSQL(QStringLiteral("SELECT A.EMPRESA, A.NOME FROM TABEMPRESA A ORDER BY A.NOME"));
    q.open();
    const int linhas = q.recordCount();
    EntidadeEscolhida unica;
    // The values are copied out while the query is still open; the count and the copy are all that
    // is used after the close.
    if (linhas == 1)
        unica = {q.fieldByName(QStringLiteral("EMPRESA")).asString(), q.fieldByName(QStringLiteral("NOME")).asString()};
    q.close();
    if (linhas == 1)
        return unica;
    if (linhas > 1) {
        auto& escolhe = integracaoPrincipal().escolheEntidade;
        // A chooser that is not set counts as one closed without a choice, and both end the
        // program.
        std::optional<EntidadeEscolhida> e = escolhe ? escolhe(this) : std::nullopt;
        if (!e)
            throw ProgramaFinalizado(QStringLiteral("Nenhuma entidade escolhida."));
        return e;
    }
    q.setSQL(QStringLiteral("SELECT A.EMPRESA FROM CADCLI A"));
    q.open();
    const QString principal = q.isEmpty() ? QString() : q.fieldByName(QStringLiteral("EMPRESA")).asString();
    q.close();
    if (principal.isEmpty()) {
        mostraAviso(QStringLiteral("Nenhuma entidade está marcada como a entidade principal desta base de dados.\r"
                                   "No módulo de Contabilidade, informe a entidade no campo \"Minha entidade é:\" "
                                   "do cadastro do cliente e abra o Quorvane novamente."),
                    QStringLiteral("Módulo não Encontrado"), IconeAviso::Atencao);
        // The only path that returns nothing: the warning has been shown, and FormShow goes on
        // with vEmpresa unchanged and an empty entity label.
        return std::nullopt;
    }
    // This path sets vEmpresa itself. The returned value has an empty code, so FormShow does not
    // overwrite it.
    vEmpresa = principal;
    return EntidadeEscolhida{}; // the code alone: the label stays empty
}

// Hides the council screens, in the menu and in the shortcut list, when the client's state is MT.
// The comparison is exact, and without a CADCLI row nothing is hidden. The rule only hides;
// nothing here shows them again.
void TfrmTranspPrincipal::aplicaRegraDoEstado()
{
    Query& q = dm_.sqlAux;
    q.close();
    q.setSQL(QStringLiteral("Select first 1 EST from cadCli"));
    q.open();
    const QString estado = q.isEmpty() ? QString() : q.fieldByName(QStringLiteral("EST")).asString();
    q.close();
    if (estado != QLatin1String("MT"))
        return;
    ConselhosMunicipais1->menuAction()->setVisible(false);
    // Positions 11, 12 and 13 of the table in criaGrupo are Conselho Municipal, Membros Conselho
    // and Reuniões Conselho. Inserting an item before them means changing these numbers.
    for (int i : {11, 12, 13})
        itemDoGrupo(i)->setHidden(true);
}

// The second half of the start-up. The entity must be settled before decideModoAnexo, since the
// integration object is created for vEmpresa. ProgramaFinalizado from escolheEntidade passes
// through to the caller.
void TfrmTranspPrincipal::FormShow()
{
    lblVersao->setText(QStringLiteral("Versão Admin ") + versaoExe());

    QString textoEntidade;
    if (const auto e = escolheEntidade(); e && !e->empresa.isEmpty()) {
        vEmpresa = e->empresa;
        // Code "1" with name "Prefeitura" gives the label "1. Prefeitura".
        textoEntidade = e->empresa + QStringLiteral(". ") + e->nome;
    }
    // The program is ending (a signal closed the chooser, say): the start-up
    // goes no further, and the end closes the main window.
    if (paradaPedida())
        return;

    Query& q = dm_.qrAtualiza;
    q.setSQL(QStringLiteral("SELECT MEXER FROM CADCLI"));
    q.open();
    vExercicio = q.isEmpty() ? QString() : q.fieldByName(QStringLiteral("MEXER")).asString();
    q.close();

    aplicaRegraDoEstado();
    lblEntidade->setText(textoEntidade);
    lblExercicio->setText(QStringLiteral("Exercício: ") + vExercicio);
    lblExercicioEntidade->setText(QStringLiteral("Exercício: ") + vExercicio);

    decideModoAnexo();
    // Asked again because decideModoAnexo waits in an event loop, during which a stop may have
    // been requested.
    if (paradaPedida())
        return;
    VerificaSSL();
}

namespace {

// The start-up task's result, shared by the task and the waiting window.
struct CriacaoFluxo {
    std::shared_ptr<TFluxoOrvo> fluxo;
    QEventLoop* espera = nullptr; // touched on the main thread only
    bool terminou = false;        // likewise
};

} // namespace

// The integration object is created on a worker thread while the window
// keeps painting; any failure there leaves no integration and the
// documents in the database.
std::shared_ptr<TFluxoOrvo> TfrmTranspPrincipal::criaFluxo()
{
    // Everything the worker needs is copied here on the main thread, so the task never reads the
    // window or the data module.
    ParametrosFluxo p;
    p.banco = dm_.Conexao.param(QStringLiteral("Database"));
    p.login = vUsuarioLogin;
    p.senha = vSenhaSessao;
    p.empresa = vEmpresa;
    p.db = dm_.cadcli()->DB();
    auto cria = integracaoPrincipal().criaFluxo;
    if (!cria)
        cria = [](const ParametrosFluxo& q) {
            return std::make_shared<TFluxoOrvo>(q.banco, q.login, q.senha, q.empresa, q.db);
        };
    // Shared ownership lets the task finish after this method has returned: its result still has a
    // place to go, and no local variable is touched.
    auto estado = std::make_shared<CriacaoFluxo>();
    QThreadPool::globalInstance()->start([estado, cria, p] {
        std::shared_ptr<TFluxoOrvo> fluxo;
        try {
            // An exception leaves fluxo null, which decideModoAnexo reads as no integration. It
            // must not leave the task, where nothing would handle it.
            fluxo = cria(p);
        } catch (...) {
        }
        // The object is handed over, not shared: once the window has it, no
        // copy is left on this thread to be released here later.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [estado, fluxo = std::move(fluxo)]() mutable {
                // Runs on the main thread, queued on the application object, so these fields need
                // no lock.
                estado->fluxo = std::move(fluxo);
                estado->terminou = true;
                if (estado->espera)
                    estado->espera->quit();
            },
            Qt::QueuedConnection);
    });
    QEventLoop espera;
    estado->espera = &espera;
    // Guards against waiting for a quit that has already been sent.
    if (!estado->terminou) {
        const EsperaPorOutraThread porOutraThread; // a box it shows meanwhile may close at a stop
        // The window still repaints, but clicks and keys are held back, so no menu entry can be
        // started halfway through the start-up.
        espera.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // The loop may have ended before the task did. Clearing the pointer keeps a late result from
    // calling quit on a loop that no longer exists; this method then returns null.
    estado->espera = nullptr;
    return std::move(estado->fluxo);
}

// Creates the integration object, keeps it in dm_ for later use by the synchronisation entry, and
// derives the attachment mode from it. Without an object AnexosAPI stays false, the title is
// unchanged and definirModoAnexo is not called.
void TfrmTranspPrincipal::decideModoAnexo()
{
    dm_.AnexosAPI = false;
    dm_.FluxoOrvo = criaFluxo();
    if (!dm_.FluxoOrvo)
        return;
    QString sufixo;
    // Integrado is tested first, so it wins when both kinds of integration are available.
    if (dm_.FluxoOrvo->Integrado()) {
        sufixo = QStringLiteral("(integrado ao Quillbox)");
        FModoAnexo = TModoTrabalhoAnexo::DocumentoAPIviaQuillbox;
        dm_.AnexosAPI = true;
    } else if (dm_.FluxoOrvo->IntegradoAPIArquivos()) {
        sufixo = QStringLiteral("(integrado com API de Arquivos)");
        FModoAnexo = TModoTrabalhoAnexo::DocumentoAPIviaOrvo;
        dm_.AnexosAPI = true;
    }
    setWindowTitle(windowTitle() + QLatin1Char(' ') + sufixo);
    // With neither integration, FModoAnexo is passed on with the value it already had.
    dm_.definirModoAnexo(FModoAnexo);
}

// A failed check is only reported. The start-up goes on, because the exception ends here.
void TfrmTranspPrincipal::VerificaSSL()
{
    try {
        verificaBibliotecaTls();
    } catch (const std::exception& e) {
        Mensagem(QStringLiteral("Erro: ") + textoExterno(QString::fromUtf8(e.what())), mtInformation, mbOK);
    }
}

// The exception is caught inside the handler because Qt does not support exceptions that escape
// through its event handling.
void TfrmTranspPrincipal::AtualizarChaves1Click()
{
    try {
        dm_.AtualizarChaves();
    } catch (const std::exception& e) {
        dm_.ShowCarregando(false, QString(), 0, 0);
        dialogos().mensagemPadrao(QString::fromUtf8(e.what()), mtError, mbOK, QStringLiteral("Erro"));
    }
}

void TfrmTranspPrincipal::SincronizararquivoscomApideanexo1Click()
{
    const std::shared_ptr<TFluxoOrvo>& f = dm_.FluxoOrvo;
    // Accepts the same two integrations as decideModoAnexo. A null object, left by a failed or
    // interrupted creation, gets the same message as one without integration.
    if (!f || !(f->Integrado() || f->IntegradoAPIArquivos())) {
        Mensagem(QStringLiteral("Não eixste nenhuma integração com API para sincronizar"), mtError, mbOK);
        return;
    }
    if (integracaoPrincipal().abreSincronizacao)
        integracaoPrincipal().abreSincronizacao(this);
}

void TfrmTranspPrincipal::keyPressEvent(QKeyEvent* e)
{
    // Only the four real modifier keys are compared, so extra flags such as the keypad one do not
    // matter. Holding Meta as well breaks the match.
    const auto mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (e->key() == Qt::Key_Z && mods == (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) {
        // Ctrl+Shift+Alt+Z asks before erasing. No is passed as the default button, and only an
        // explicit Yes goes on. The key is consumed whatever the answer.
        if (dialogos().mensagemPadrao(QStringLiteral("Deseja realmente zerar o banco de dados para início de trabalho?"),
                                      mtConfirmation, TMsgDlgButtons(mbYes) | mbNo, kAtencao, mbNo)
            == mbYes)
            ZerarBancoDados();
        return;
    }
    QMainWindow::keyPressEvent(e);
}

// Empties six tables and sets each one's generator to 0, so that the next number drawn in steps of
// one is 1. The generator for TRANSP_LICITACOES is GEN_TRANSP_LICITACAO, so the names cannot be
// derived from the tables.
void TfrmTranspPrincipal::ZerarBancoDados()
{
    static const char* const comandos[] = {
        "DELETE FROM TRANSP_ATOS_PUBLICACOES", "SET GENERATOR GEN_TRANSP_ATOS_PUBLICACOES TO 0",
        "DELETE FROM TRANSP_CONTRATOS",        "SET GENERATOR GEN_TRANSP_CONTRATOS TO 0",
        "DELETE FROM TRANSP_CONVENIOS",        "SET GENERATOR GEN_TRANSP_CONVENIOS TO 0",
        "DELETE FROM TRANSP_EQUIPE_GOVERNO",   "SET GENERATOR GEN_TRANSP_EQUIPE_GOVERNO TO 0",
        "DELETE FROM TRANSP_LICITACOES",       "SET GENERATOR GEN_TRANSP_LICITACAO TO 0",
        "DELETE FROM TRANSP_SECRETARIAS",      "SET GENERATOR GEN_TRANSP_SECRETARIAS TO 0",
    };
    try {
        for (const char* c : comandos)
            dm_.Conexao.execSql(QString::fromLatin1(c));
    } catch (const std::exception& e) {
        // The first command that fails stops the loop: the ones after it are not sent, and the
        // success message is not shown.
        dialogos().mensagemPadrao(QString::fromUtf8(e.what()), mtError, mbOK, QStringLiteral("Erro"));
        return;
    }
    dialogos().mensagemPadrao(QStringLiteral("Banco de Dados Zerado com Sucesso!"), mtInformation, mbOK, kAtencao);
}

// Ends the session opened by the constructor. The close picture and the exit entry both arrive
// here through close.
void TfrmTranspPrincipal::closeEvent(QCloseEvent* e)
{
    if (integracaoPrincipal().encerraSessaoAnalytics)
        integracaoPrincipal().encerraSessaoAnalytics();
    QMainWindow::closeEvent(e);
}

} // namespace orvo
