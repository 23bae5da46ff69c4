/*
 * Edits the general parameters, texts, files and external script kept in TRANSP_PARAMETROS and
 * TRANSP_TEXTOS, on a page picked by the tag. The Chave tables drive the simple keys: they make
 * the widgets, load them and write them back through maps indexed by key. CarregaParametros fills
 * the screen, and BtnOkClick writes the pages, shown or not, in a series of small transactions.
 * Simple values go through GravaParametro and executaComAuditoria, files and the script through
 * the data module's cdsParam. A file edit's tag of 1 means there is something to write or delete.
 */
#include "app/parametros/Parametros.h"

#include "app/shell/Aplicacao.h"
#include "app/shell/Funcoes.h"
#include "data/BaseDados.h"
#include "toolkit/Dialogos.h"
#include "toolkit/TextoDoMemo.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

namespace orvo {

namespace {

const QString kAguarde = QStringLiteral("Aguarde...");
// Dynamic property of a file edit holding the object name of the button that F2 presses for it;
// set in montaPaginaArquivos and read in teclaPrevia.
const char* const kBotaoF2 = "botaoF2";
// Dynamic property with the full path of the chosen file. The edit's text cannot serve for this,
// since the regulation's edit shows just the file name.
const char* const kCaminho = "caminhoArquivo";
const QString kSenhaEmail = QStringLiteral("INFO_EMAILSENHA");
// What the audit text carries in place of the e-mail password.
const QString kSenhaOculta = QStringLiteral("'********'");

// The regulation is kept either as a file under the first key or as an address under the second;
// GravaMenu empties the one not chosen.
const QString kRegulamentacao = QStringLiteral("ARQREGULAMENTACAOLOCAL");
const QString kLinkRegulamentacao = QStringLiteral("PAGINAREGULAMENTACAOLOCAL");

// A key with its own edit or check box.
struct Chave {
    // Also the index of the widget in edicoes_ or caixas_ and the tail of its object name, apart
    // from one edit named by hand in montaPaginaGeral.
    const char* chave;
    const char* descricao; // written with the key
    const char* padrao;    // shown and written when blank; nullptr: none
    bool caixa;            // a check box writing "S" or "N"
    const char* rotulo;    // the field's label; the description when nullptr
};

// General keys, written without an entity. A blank PAGINAFAQS is shown and stored as
// PerguntasFrequentes.ASPX, while a blank PAGINADESPESAS, which has no default, stays blank.
const Chave kMenu[] = {
    {"ACESSARVEZOVODAROREDEZIZ", "Acessa o Dizidevodever Erov", nullptr, true, nullptr},
    {"VEZOVODAROREDEZIZURL", "URL do Dizidevodever Erov", nullptr, false, nullptr},
    {"PAGINAINSTITUCIONAL", "URL do Item \"Institucional\"", "HomeInstitucional.ASPX", false, nullptr},
    {"PAGINADESPESAS", "URL do Item \"Despesas\"", nullptr, false, nullptr},
    {"PAGINALICITACOESCONTRATOS", "URL do Item \"Licitações e Contratos\"", "InformacoesLicitacoes.ASPX", false,
     nullptr},
    {"PAGINAPROJETOSOBRAS", "URL do Item \"Ações e Programas\"", "HomeAcoesEProgramas.ASPX", false, nullptr},
    {"PAGINAFAQS", "URL do Item \"Perguntas Frequentes\"", "PerguntasFrequentes.ASPX", false, nullptr},
    {"PAGINAATOSEPUBLICACOES", "URL do Item \"Atos e Publicações\"", "HomeAtosEPublicacoesOficiais.ASPX", false,
     nullptr},
    {"PAGINAESIC", "URL do Item \"e-Sic\"", "HomeESIC.ASPX", false, nullptr},
    {"PAGINALEI12527", "URL da Lei 12527", nullptr, false, nullptr},
};

// Blank edits of this table and of kDovra are skipped on writing, so clearing one leaves the
// stored value as it was. The key CNX_CAMINNHODB_ORVO8 has to keep its spelling, since rows are
// found by the exact key.
const Chave kConexaoOrvo[] = {
    {"CNX_SO_ORVO8", "SO Orvo 8", nullptr, false, nullptr},
    {"CNX_SERVER_ORVO8", "Servidor Orvo 8", nullptr, false, nullptr},
    {"CNX_PORTA_ORVO8", "Porta Orvo 8", nullptr, false, nullptr},
    {"CNX_CAMINNHODB_ORVO8", "Caminho Banco de Dados Orvo 8", nullptr, false, nullptr},
};

// Unlike the connection keys above, these are written even when blank, so clearing an edit here
// clears the stored value.
const Chave kKavo[] = {
    {"USAGRUPODEPESSOAL", "Mostra Pessoal no Menu", nullptr, true, nullptr},
    {"DESCRICAORELATORIOINTEGRACAOPESSOAL", "Descrição do Menu de Pessoal", nullptr, false, nullptr},
    {"CNX_SO_KAVO", "SO Kavo 7", nullptr, false, nullptr},
    {"CNX_SERVER_KAVO", "Servidor Kavo 7", nullptr, false, nullptr},
    {"CNX_PORTA_KAVO", "Porta Kavo 7", nullptr, false, nullptr},
    {"CNX_CAMINNHODB_KAVO", "Caminho Banco de Dados Kavo 7", nullptr, false, nullptr},
    {"KAVO_PROVENTOS", "Mostra Proventos", nullptr, true, nullptr},
    {"KAVO_DESCONTOS", "Mostra Descontos", nullptr, true, nullptr},
    {"KAVO_LIQUIDO", "Mostra Líquido", nullptr, true, nullptr},
};

const Chave kDovra[] = {
    {"CNX_SO_DOVRA", "SO Dovra", nullptr, false, nullptr},
    {"CNX_SERVER_DOVRA", "Servidor Dovra", nullptr, false, nullptr},
    {"CNX_PORTA_DOVRA", "Porta Dovra", nullptr, false, nullptr},
    {"CNX_CAMINNHODB_DOVRA", "Caminho Banco de Dados Dovra", nullptr, false, nullptr},
};

// INFO_EMAILSENHA gets special treatment by name: montaPaginaGeral masks its edit and
// GravaParametro hides its value in the audit text.
const Chave kInfo[] = {
    {"INFO_EMAILFROM", "e-Sic Email", nullptr, false, nullptr},
    {"INFO_EMAILSENHA", "e-Sic Senha Email", nullptr, false, nullptr},
    {"INFO_EMAILSMTP", "e-Sic Servidor Email SMTP", nullptr, false, nullptr},
    {"INFO_EMAILSMTPPORTA", "e-Sic Porta Servidor SMTP", nullptr, false, nullptr},
    {"INFO_EMAILUSASSL", "e-Sic Email usa SSL", nullptr, true, nullptr},
    {"INFO_EMAILASSUNTO", "e-Sic Email Assunto", nullptr, false, nullptr},
    {"INFO_DEPTORESPINFOCARTA", "e-Sic Departamento Responsável", nullptr, false, nullptr},
    {"INFO_ENTIDADESITECARTA", "e-Sic Site Entidade", nullptr, false, nullptr},
    {"INFO_RODAPETEXTOCARTA", "e-Sic Rodapé da Carta", nullptr, false, nullptr},
    {"INFO_DIASPRAZOENTREGA", "e-Sic Prazo Resposta", nullptr, false, nullptr},
    {"INFO_DIASRESTPRIOR", "e-Sic Prazo Prorrogação", nullptr, false, nullptr},
    {"INFO_DIASRESTURGENCIA", "e-Sic Prazo Urgência", nullptr, false, nullptr},
};

// Stored once for the whole portal or once per entity, as chkEsicFisicoPorEntidade says. The two
// delete statements below list these four keys, so a key added here has to be added there as well.
const Chave kESicFisico[] = {
    {"ESICORGAO", "e-Sic Nome Órgão/Departamento", nullptr, false, "Nome do Órgão / Departamento"},
    {"ESICENDERECO", "e-Sic Endereço", nullptr, false, "Endereço Completo"},
    {"ESICTELEFONE", "e-Sic Telefone", nullptr, false, "Telefone"},
    {"ESICHORARIOFUNCIONAMENTO", "e-Sic Horário Funcionamento", nullptr, false, "Horário de Funcionamento"},
};

// Read and written for vEmpresa, whatever the choice made for the physical e-Sic data.
const Chave kLai[] = {
    {"LAINOMERESPONSAVEL", "Nome do Responsável da LAI", nullptr, false, "Nome"},
    {"LAITELEFONERESPONSAVEL", "Telefone Responsável da LAI", nullptr, false, "Telefone"},
    {"LAIEMAILRESPONSAVEL", "E-mail Responsável da LAI", nullptr, false, "E-mail"},
};

// Removes just the rows without an entity; run before the data are saved per entity, it leaves the
// rows of the entities in place.
const char* const kApagaESicGeral =
    "delete from transp_parametros where (chave = 'ESICORGAO' or (chave = 'ESICENDERECO') or (chave = "
    "'ESICTELEFONE') or (chave = 'ESICHORARIOFUNCIONAMENTO')) and empresa is null ";
// Removes the rows of the four keys, general ones and those of every entity; run only after the
// operator agreed to a single record.
const char* const kApagaESicTodos =
    "delete from transp_parametros where (chave = 'ESICORGAO' or (chave = 'ESICENDERECO') or (chave = "
    "'ESICTELEFONE') or (chave = 'ESICHORARIOFUNCIONAMENTO')) ";

QString u(const char* s)
{
    return QString::fromUtf8(s);
}

// A text bound as a value: never null, so that a blank is stored as ''.
fbx::Value valorTexto(const QString& s)
{
    return toFbx(QVariant(s.isNull() ? QStringLiteral("") : s));
}

// The audit writer, held in a function-local static so that definirGravaAcaoSql can replace it.
// Until then it passes its arguments to GravaLogAcao.
GravaAcaoSql& gravaAcao()
{
    static GravaAcaoSql g = [](const QString& usuario, const QString& texto, TAcao acao) {
        GravaLogAcao(usuario, texto, acao);
    };
    return g;
}

// Goes to null when the screen is destroyed; read by frmParametros.
QPointer<TfrmParametros>& telaParametros()
{
    static QPointer<TfrmParametros> p;
    return p;
}

// The wait window around a piece of work; closed also when the work fails.
class Aguardando {
public:
    // Both ends use dm() directly, so the data module has to outlive the guard.
    Aguardando() { dm()->ShowCarregando(true, kAguarde, 0, 0); }
    ~Aguardando() { dm()->ShowCarregando(false, kAguarde, 0, 0); }
    Aguardando(const Aguardando&) = delete;
    Aguardando& operator=(const Aguardando&) = delete;
};

// A handler's exception goes to the application's handler, never across
// Qt's event loop.
template <class F> void protegido(F&& f)
{
    try {
        f();
    } catch (...) {
        trataExcecao(std::current_exception());
    }
}

// Called from catch blocks, where the failure may have come before the transaction began; without
// one open it does nothing.
void desfazTransacaoAberta()
{
    if (dm() && dm()->Conexao.inTransaction())
        dm()->Conexao.rollback();
}

// Used both to load and to write, so the default the operator sees is the one stored. A value of
// blanks counts as empty, and a key without a default returns its value untouched.
QString padraoDe(const Chave& c, const QString& valor)
{
    return c.padrao && valor.trimmed().isEmpty() ? u(c.padrao) : valor;
}

QLabel* novoRotulo(QWidget* pai, const QString& texto, const QString& nome = {})
{
    auto* l = new QLabel(texto, pai);
    if (!nome.isEmpty())
        l->setObjectName(nome);
    l->setWordWrap(true);
    return l;
}

// With auto-default off, Enter in an edit of the dialog does not press the button.
QPushButton* novoBotao(QWidget* pai, const char* nome, const QString& texto)
{
    auto* b = new QPushButton(texto, pai);
    b->setObjectName(QString::fromLatin1(nome));
    b->setAutoDefault(false);
    return b;
}

} // namespace

// After the swap the parameter holds the former writer, which is returned so that the caller can
// put it back later.
GravaAcaoSql definirGravaAcaoSql(GravaAcaoSql grava)
{
    std::swap(gravaAcao(), grava);
    return grava;
}

// HTML with eight non-breaking spaces as paragraph indent. It stands in for a blank stored text on
// loading and for an emptied edit on confirming.
QString textoTelaInicioPadrao()
{
    const QString espacos = QStringLiteral("&nbsp;").repeated(8);
    return espacos
        + u("Aqui você encontrará informações públicas, que são de interesse coletivo, conforme determina a Lei de "
            "Acesso à Informação (Lei 12.527, de 18/11/2011).<br><br>")
        + espacos + u("Navegue pelo menu ao lado.<br><br><br>") + espacos
        + u("Caso a informação não seja localizada, você poderá solicitá-la por meio do Serviço de Informações ao "
            "Cidadão (opção 'e-SIC' do menu ao lado). As perguntas cadastradas neste canal serão respondidas em até 20 "
            "dias, prorrogáveis por mais 10. ");
}

// Doubles the quotes inside and adds the outer ones: D'Oeste becomes 'D''Oeste'. Used for the
// audit text; the statements that run have their values bound.
QString literalSql(const QString& texto)
{
    QString t = texto;
    t.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

TfrmParametros* frmParametros()
{
    return telaParametros();
}

// ------------------------------------------------------------------ building

TfrmParametros::TfrmParametros(QWidget* parent) : TFormBaseCompras(parent)
{
    setObjectName(QStringLiteral("frmParametros"));
    setTitulo(QStringLiteral("  Parâmetros Gerais :."));
    resize(860, 560);
    PnInc->hide();

    // Stacked pages have no tabs, so the operator stays on the page that aplicaModo picks.
    PageControl1 = new QStackedWidget(PnCorpo);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    auto* corpo = new QVBoxLayout(PnCorpo);
    corpo->setContentsMargins(6, 6, 6, 6);
    corpo->addWidget(PageControl1);
    // The pages come first because ligaEventos connects buttons that they create, and
    // setCurrentWidget needs a page already in the stack.
    montaPaginaESic();
    montaPaginaArquivos();
    montaPaginaScript();
    montaPaginaGeral();
    PageControl1->setCurrentWidget(tsArquivos);
    ligaEventos();
}

TfrmParametros::~TfrmParametros() = default;

// A key without an edit gives nullptr, as caixa does for a key without a check box; the callers
// test for it.
QLineEdit* TfrmParametros::edicao(const QString& chave) const
{
    return edicoes_.value(chave);
}

QCheckBox* TfrmParametros::caixa(const QString& chave) const
{
    return caixas_.value(chave);
}

// The tag is the edit's pending mark: 1 means that GravaArquivo has work to do, 0 that it must
// leave the stored row alone.
int TfrmParametros::marca(const QLineEdit* edit)
{
    return TagDe(edit);
}

void TfrmParametros::marcar(QLineEdit* edit, int tag)
{
    DefineTag(edit, tag);
}

void TfrmParametros::montaPaginaESic()
{
    // Created without a parent; addWidget at the end hands the page to the stack, which then owns
    // it.
    tsESic = new QWidget;
    tsESic->setObjectName(QStringLiteral("tsESic"));
    auto* l = new QVBoxLayout(tsESic);
    lblESicFisico = novoRotulo(tsESic,
                               u("e-Sic Físico (O cadastro do Responsável do e-SIC é feito no Dedezireruzev Wendix)"),
                               QStringLiteral("lblESicFisico"));
    QFont negrito = lblESicFisico->font();
    negrito.setBold(true);
    lblESicFisico->setFont(negrito);
    l->addWidget(lblESicFisico);
    auto* fisico = new QFormLayout;
    // The edits are registered in edicoes_ under their key, which is what loading and saving use
    // to find them.
    for (const Chave& c : kESicFisico) {
        auto* e = new QLineEdit(tsESic);
        e->setObjectName(QStringLiteral("ed") + QString::fromLatin1(c.chave));
        edicoes_.insert(QString::fromLatin1(c.chave), e);
        fisico->addRow(u(c.rotulo), e);
    }
    l->addLayout(fisico);
    chkEsicFisicoPorEntidade = new QCheckBox(u("Salvar Dados e-Sic Físico somente para esta Entidade."), tsESic);
    chkEsicFisicoPorEntidade->setObjectName(QStringLiteral("chkEsicFisicoPorEntidade"));
    chkEsicFisicoPorEntidade->setToolTip(
        u("Esta opção sinaliza se haverá um cadastro para cada Entidade ou será um cadastro para todas. Para ter um "
          "cadastro para todas mantenha esta opção desmarcada."));
    l->addWidget(chkEsicFisicoPorEntidade);
    auto* lai = new QGroupBox(u("Responsável LAI (Lei de Acesso à Informação). Salvará por Entidade."), tsESic);
    lai->setObjectName(QStringLiteral("gbResponsavelLAI"));
    auto* f = new QFormLayout(lai);
    for (const Chave& c : kLai) {
        auto* e = new QLineEdit(lai);
        e->setObjectName(QStringLiteral("ed") + QString::fromLatin1(c.chave));
        edicoes_.insert(QString::fromLatin1(c.chave), e);
        f->addRow(u(c.rotulo), e);
    }
    l->addWidget(lai);
    l->addStretch();
    PageControl1->addWidget(tsESic);
}

void TfrmParametros::montaPaginaArquivos()
{
    tsArquivos = new QWidget;
    tsArquivos->setObjectName(QStringLiteral("tsArquivos"));
    auto* g = new QGridLayout(tsArquivos);
    int linha = 0;
    // Adds one file group and moves linha on by two: the caption on its own row, then the edit
    // with its two buttons. The first group uses rows 0 and 1, the radio buttons row 2, the other
    // groups rows 3 to 8, so the stretch ends up on row 9.
    auto arquivo = [&](const QString& rotulo, const char* nomeEdit, QLineEdit*& edit, const char* nomeBotao,
                       QPushButton*& botao, const char* nomeExcluir, QPushButton*& excluir) {
        g->addWidget(novoRotulo(tsArquivos, rotulo), linha++, 0, 1, 3);
        edit = new QLineEdit(tsArquivos);
        edit->setObjectName(QString::fromLatin1(nomeEdit));
        edit->setReadOnly(true); // filled by the file choice
        edit->setProperty(kBotaoF2, QString::fromLatin1(nomeBotao));
        marcar(edit, 0);
        botao = novoBotao(tsArquivos, nomeBotao, QStringLiteral("..."));
        excluir = novoBotao(tsArquivos, nomeExcluir, QStringLiteral("Excluir Arquivo"));
        g->addWidget(edit, linha, 0);
        g->addWidget(botao, linha, 1);
        g->addWidget(excluir, linha++, 2);
    };
    arquivo(u("Selecionar o arquivo da Regulamentação Local sobre a Lei 12.527"), "edArquivoRegulamentacaoLocal",
            edArquivoRegulamentacaoLocal, "btnPastaArqRegLocal12527", btnPastaArqRegLocal12527,
            "btnExcluirArqRegLocal12527", btnExcluirArqRegLocal12527);
    auto* escolha = new QHBoxLayout;
    // Radio buttons with the same parent exclude each other, so no button group is needed; the two
    // decide which regulation key GravaMenu fills.
    rbArquivoRegLei12527 = new QRadioButton(QStringLiteral("Arquivo"), tsArquivos);
    rbArquivoRegLei12527->setObjectName(QStringLiteral("rbArquivoRegLei12527"));
    rbArquivoRegLei12527->setChecked(true);
    rbLinkRegLei12527 = new QRadioButton(QStringLiteral("Link"), tsArquivos);
    rbLinkRegLei12527->setObjectName(QStringLiteral("rbLinkRegLei12527"));
    escolha->addWidget(rbArquivoRegLei12527);
    escolha->addWidget(rbLinkRegLei12527);
    escolha->addStretch();
    g->addLayout(escolha, linha++, 0, 1, 3);
    arquivo(u("Selecionar arquivo para as Diárias"), "edArquivoDiaria", edArquivoDiaria, "btnCarregarArqDiaria",
            btnCarregarArqDiaria, "btnExcluirArqDiaria", btnExcluirArqDiaria);
    arquivo(u("Selecionar arquivo para os Adiantamentos"), "edArquivoAdiantamento", edArquivoAdiantamento,
            "btnCarregarArqAdiantamento", btnCarregarArqAdiantamento, "btnExcluirArqAdiantamento",
            btnExcluirArqAdiantamento);
    arquivo(u("Selecionar arquivo para Ficha e-SIC físico"), "edArquivoFichaeSIC", edArquivoFichaeSIC, "Button6",
            Button6, "btnExcluirFichaeSIC", btnExcluirFichaeSIC);
    g->setRowStretch(linha, 1);
    g->setColumnStretch(0, 1);
    PageControl1->addWidget(tsArquivos);
}

void TfrmParametros::montaPaginaScript()
{
    tsScript = new QWidget;
    tsScript->setObjectName(QStringLiteral("tsScript"));
    auto* l = new QVBoxLayout(tsScript);
    lblAvisoScript = novoRotulo(
        tsScript,
        u("ATENÇÃO: os scripts colocados aqui permitem que serviços externos funcionem dentro do portal. Um script "
          "incorreto pode fazer o portal parar de funcionar."),
        QStringLiteral("lblAvisoScript"));
    QPalette p = lblAvisoScript->palette();
    p.setColor(QPalette::WindowText, Qt::red);
    lblAvisoScript->setPalette(p);
    l->addWidget(lblAvisoScript);
    mmScriptExterno = new QPlainTextEdit(tsScript);
    mmScriptExterno->setObjectName(QStringLiteral("mmScriptExterno"));
    l->addWidget(mmScriptExterno, 1);
    PageControl1->addWidget(tsScript);
}

// The keys that no mode shows: loaded and written back on every confirmation.
void TfrmParametros::montaPaginaGeral()
{
    tsGeral = new QWidget;
    tsGeral->setObjectName(QStringLiteral("tsGeral"));
    auto* rolagem = new QScrollArea(tsGeral);
    rolagem->setWidgetResizable(true);
    auto* conteudo = new QWidget;
    auto* f = new QFormLayout(conteudo);
    mmTextoTelaInicio = new QPlainTextEdit(conteudo);
    mmTextoTelaInicio->setObjectName(QStringLiteral("mmTextoTelaInicio"));
    f->addRow(QStringLiteral("Texto da tela inicial"), mmTextoTelaInicio);
    // Turns one table entry into a check box or a labelled edit and registers it under its key.
    // The keys of the five tables and those of the e-Sic page share edicoes_, so a key used twice
    // would replace the earlier widget.
    auto adiciona = [&](const Chave& c) {
        const QString chave = QString::fromLatin1(c.chave);
        if (c.caixa) {
            auto* cb = new QCheckBox(u(c.descricao), conteudo);
            cb->setObjectName(QStringLiteral("chk") + chave);
            caixas_.insert(chave, cb);
            f->addRow(QString(), cb);
            return;
        }
        auto* e = new QLineEdit(conteudo);
        e->setObjectName(chave == QLatin1String("VEZOVODAROREDEZIZURL") ? QStringLiteral("edVezovodaroredEzizURL")
                                                                         : QStringLiteral("ed") + chave);
        if (chave == kSenhaEmail)
            e->setEchoMode(QLineEdit::Password); // stored because the portal sends mail with it; never shown
        edicoes_.insert(chave, e);
        f->addRow(u(c.descricao), e);
    };
    for (const Chave& c : kMenu)
        adiciona(c);
    for (const Chave& c : kConexaoOrvo)
        adiciona(c);
    for (const Chave& c : kKavo)
        adiciona(c);
    for (const Chave& c : kDovra)
        adiciona(c);
    for (const Chave& c : kInfo)
        adiciona(c);
    // The same edit as in the map, kept in a member for direct access; edicao finds it only after
    // the loops have run.
    edVezovodaroredEzizURL = edicao(QStringLiteral("VEZOVODAROREDEZIZURL"));
    rolagem->setWidget(conteudo);
    auto* l = new QVBoxLayout(tsGeral);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(rolagem);
    PageControl1->addWidget(tsGeral);
}

void TfrmParametros::ligaEventos()
{
    // Each click runs its method through protegido, so a handler may throw: the error is reported
    // and the event loop goes on.
    auto liga = [this](QAbstractButton* b, void (TfrmParametros::*metodo)()) {
        connect(b, &QAbstractButton::clicked, this, [this, metodo] { protegido([&] { (this->*metodo)(); }); });
    };
    liga(BtnOk, &TfrmParametros::BtnOkClick);
    liga(BtnCancel, &TfrmParametros::BtnCancelClick);
    liga(btnPastaArqRegLocal12527, &TfrmParametros::btnPastaArqRegLocal12527Click);
    liga(btnCarregarArqDiaria, &TfrmParametros::btnCarregarArqDiariaClick);
    liga(btnCarregarArqAdiantamento, &TfrmParametros::btnCarregarArqAdiantamentoClick);
    liga(Button6, &TfrmParametros::Button6Click);
    liga(btnExcluirArqRegLocal12527, &TfrmParametros::btnExcluirArqRegLocal12527Click);
    liga(btnExcluirArqDiaria, &TfrmParametros::btnExcluirArqDiariaClick);
    liga(btnExcluirArqAdiantamento, &TfrmParametros::btnExcluirArqAdiantamentoClick);
    liga(btnExcluirFichaeSIC, &TfrmParametros::btnExcluirFichaeSICClick);
    // clicked follows a press by the operator or a call to click, not setChecked, so loading does
    // not set off these handlers and CarregaParametros calls escolheRegulamentacao itself.
    liga(rbArquivoRegLei12527, &TfrmParametros::rbArquivoRegLei12527Click);
    liga(rbLinkRegLei12527, &TfrmParametros::rbLinkRegLei12527Click);
}

// ------------------------------------------------------------------ show and load

void TfrmParametros::showEvent(QShowEvent* e)
{
    TFormBaseCompras::showEvent(e);
    // Loads on the first show only; a later show event would otherwise overwrite what was typed.
    if (!mostrado_) {
        mostrado_ = true;
        protegido([this] { FormShow(); });
    }
}

void TfrmParametros::aplicaModo()
{
    // 1 is the physical e-Sic, 2 the files, 3 the script. Another tag leaves the title and page
    // set by the constructor, which is the files page.
    switch (tag_) {
    case 1:
        PageControl1->setCurrentWidget(tsESic);
        setTitulo(QStringLiteral(" Informações do eSic Físico :."));
        break;
    case 2:
        PageControl1->setCurrentWidget(tsArquivos);
        setTitulo(QStringLiteral(" Definir Arquivos para o Portal :."));
        break;
    case 3:
        PageControl1->setCurrentWidget(tsScript);
        setTitulo(QStringLiteral(" Script Externo :."));
        break;
    default: break; // the page and title of the general parameters
    }
}

void TfrmParametros::FormShow()
{
    aplicaModo();
    const Aguardando espera;
    CarregaParametros();
}

void TfrmParametros::CarregaParametros()
{
    Tdm& d = *dm();
    const QString texto = d.BuscaTexto(QStringLiteral("TEXTOTELAINICIO"));
    // The text as loaded is kept because textoComoGuardado gets it together with the edit's
    // document on saving; it has to change whenever code fills the edit.
    textoInicioCarregado_ = texto.trimmed().isEmpty() ? textoTelaInicioPadrao() : texto;
    mmTextoTelaInicio->setPlainText(textoInicioCarregado_);

    // Reads one key into its widget. An empty empresa asks for the general value. A check box is
    // ticked for exactly "S"; "N", a blank or a lower-case "s" leave it clear.
    auto carrega = [&](const Chave& c, const QString& empresa) {
        const QString chave = QString::fromLatin1(c.chave);
        const QString valor = d.BuscaParametro(chave, empresa);
        if (QCheckBox* cb = caixa(chave))
            cb->setChecked(valor == QLatin1String("S"));
        else if (QLineEdit* e = edicao(chave))
            e->setText(padraoDe(c, valor));
    };
    for (const Chave& c : kMenu)
        carrega(c, QString());
    for (const Chave& c : kConexaoOrvo)
        carrega(c, QString());
    for (const Chave& c : kKavo)
        carrega(c, QString());
    for (const Chave& c : kDovra)
        carrega(c, QString());
    for (const Chave& c : kInfo)
        carrega(c, QString());

    for (QLineEdit* e : {edArquivoRegulamentacaoLocal, edArquivoDiaria, edArquivoAdiantamento, edArquivoFichaeSIC}) {
        marcar(e, 0); // a choice not confirmed is dropped
        e->setProperty(kCaminho, QVariant());
    }
    const QString arquivoReg = d.BuscaParametroArquivoDescricao(kRegulamentacao, vEmpresa);
    const QString linkReg = d.BuscaParametro(kLinkRegulamentacao, vEmpresa);
    // The link is taken only if there is no file, and with neither the choice falls on the file.
    const bool link = arquivoReg.isEmpty() && !linkReg.isEmpty();
    edArquivoRegulamentacaoLocal->setText(link ? linkReg : arquivoReg);
    (link ? rbLinkRegLei12527 : rbArquivoRegLei12527)->setChecked(true);
    escolheRegulamentacao(link);
    edArquivoDiaria->setText(d.BuscaParametroArquivoDescricao(QStringLiteral("ARQDIARIAS"), vEmpresa));
    edArquivoAdiantamento->setText(d.BuscaParametroArquivoDescricao(QStringLiteral("ARQADIANTAMENTOS"), vEmpresa));
    edArquivoFichaeSIC->clear();

    // Decides both the state of the box and where the four physical e-Sic keys are read from: the
    // entity's values or the general ones.
    const bool porEntidade = d.ESicPorEntidade();
    chkEsicFisicoPorEntidade->setChecked(porEntidade);
    for (const Chave& c : kESicFisico)
        carrega(c, porEntidade ? vEmpresa : QString());
    for (const Chave& c : kLai)
        carrega(c, vEmpresa);
    scriptCarregado_ = d.BuscaScript(QStringLiteral("SCRIPTEXTERNO"));
    mmScriptExterno->setPlainText(scriptCarregado_);
}

// ------------------------------------------------------------------ confirm and cancel

void TfrmParametros::BtnOkClick()
{
    // A mnemonic confirms without leaving the regulation's edit.
    if (!edArquivoRegulamentacaoLocalExit())
        return;
    if (dialogos().mensagemPadrao(QStringLiteral("Confirma alteração?"), mtConfirmation, TMsgDlgButtons(mbYes) | mbNo,
                                  kAtencao, mbNo)
        != mbYes)
        return;
    {
        // The enclosing block ends the wait window before the success message opens.
        const Aguardando espera;
        // An emptied text is replaced by the default, in the edit too, so the operator sees what
        // is stored.
        if (mmTextoTelaInicio->toPlainText().trimmed().isEmpty()) {
            textoInicioCarregado_ = textoTelaInicioPadrao();
            mmTextoTelaInicio->setPlainText(textoInicioCarregado_);
        }
        GravaTexto(QStringLiteral("TEXTOTELAINICIO"), QString(),
                   textoComoGuardado(*mmTextoTelaInicio->document(), textoInicioCarregado_));
        GravaScript(QStringLiteral("SCRIPTEXTERNO"), textoComoGuardado(*mmScriptExterno->document(), scriptCarregado_));
        // Simple keys are committed one by one, so a failure part way keeps those already written.
        // The exception leaves this method, protegido reports it and the success message is not
        // shown.
        GravaMenu();
        GravaConexaoOrvo();
        GravaKavo();
        GravaConexaoDovra();
        GravaESic();
    }
    dialogos().mensagemPadrao(QStringLiteral("Informações Salvas com Sucesso!"), mtInformation, mbOK, kAtencao);
}

// Reading from the database again drops typed values and file choices not yet confirmed; deletions
// made with the "Excluir Arquivo" buttons are already stored and stay.
void TfrmParametros::BtnCancelClick()
{
    if (dialogos().mensagemPadrao(QStringLiteral("Tem certeza que deseja cancelar as alterações?"), mtConfirmation,
                                  TMsgDlgButtons(mbYes) | mbNo, kAtencao, mbNo)
        == mbYes)
        CarregaParametros();
}

namespace {

// A check box gives "S" or "N", an edit its text or the default for a blank. A key without a
// widget gives an empty string.
QString valorDe(const TfrmParametros& tela, const Chave& c)
{
    const QString chave = QString::fromLatin1(c.chave);
    if (const QCheckBox* cb = tela.caixa(chave))
        return cb->isChecked() ? QStringLiteral("S") : QStringLiteral("N");
    const QLineEdit* e = tela.edicao(chave);
    return e ? padraoDe(c, e->text()) : QString();
}

} // namespace

void TfrmParametros::GravaMenu()
{
    for (const Chave& c : kMenu)
        GravaParametro(QString::fromLatin1(c.chave), u(c.descricao), valorDe(*this, c), QString());
    const QString urlReg = QStringLiteral("URL Reg. Local");
    const QString arquivoReg = QStringLiteral("Arquivo Reg. Local");
    if (rbArquivoRegLei12527->isChecked()) {
        GravaArquivo(kRegulamentacao, arquivoReg, edArquivoRegulamentacaoLocal, vEmpresa, false);
        // The address is blanked and not deleted, so the row of its key stays.
        GravaParametro(kLinkRegulamentacao, urlReg, QString(), vEmpresa);
    } else {
        GravaParametro(kLinkRegulamentacao, urlReg, edArquivoRegulamentacaoLocal->text(), vEmpresa);
        // GravaArquivo ignores an edit whose tag is not 1, even for a deletion, so the tag is
        // raised for the call and lowered after it.
        marcar(edArquivoRegulamentacaoLocal, 1); // the stored regulation file goes
        GravaArquivo(kRegulamentacao, arquivoReg, edArquivoRegulamentacaoLocal, vEmpresa, true);
        marcar(edArquivoRegulamentacaoLocal, 0);
    }
    GravaArquivo(QStringLiteral("ARQDIARIAS"), u("Arquivo Diárias"), edArquivoDiaria, vEmpresa, false);
    GravaArquivo(QStringLiteral("ARQADIANTAMENTOS"), QStringLiteral("Arquivo Adiantamentos"), edArquivoAdiantamento,
                 vEmpresa, false);
    GravaArquivo(QStringLiteral("ARQFICHAESIC"), QStringLiteral("Arquivo eSIC"), edArquivoFichaeSIC, vEmpresa, false);
}

// The accounting and document databases' keys are written only when given;
// the payroll's always.
void TfrmParametros::GravaConexaoOrvo()
{
    for (const Chave& c : kConexaoOrvo)
        if (!valorDe(*this, c).trimmed().isEmpty())
            GravaParametro(QString::fromLatin1(c.chave), u(c.descricao), valorDe(*this, c), QString());
}

void TfrmParametros::GravaKavo()
{
    for (const Chave& c : kKavo)
        GravaParametro(QString::fromLatin1(c.chave), u(c.descricao), valorDe(*this, c), QString());
}

void TfrmParametros::GravaConexaoDovra()
{
    for (const Chave& c : kDovra)
        if (!valorDe(*this, c).trimmed().isEmpty())
            GravaParametro(QString::fromLatin1(c.chave), u(c.descricao), valorDe(*this, c), QString());
}

void TfrmParametros::GravaESic()
{
    for (const Chave& c : kInfo)
        GravaParametro(QString::fromLatin1(c.chave), u(c.descricao), valorDe(*this, c), QString());
    auto gravaFisico = [this](const QString& empresa) {
        for (const Chave& c : kESicFisico)
            GravaParametro(QString::fromLatin1(c.chave), u(c.descricao), valorDe(*this, c), empresa);
    };
    // Per entity, the general rows go and the entity's are written. For a single record the
    // operator has to agree; then the rows of every entity go and general ones are written. On a
    // refusal the four keys stay as stored, while the LAI data below are still saved.
    if (chkEsicFisicoPorEntidade->isChecked()) {
        // No values are bound, so the statement itself serves as the audit text.
        executaComAuditoria(QString::fromLatin1(kApagaESicGeral), {}, QString::fromLatin1(kApagaESicGeral));
        gravaFisico(vEmpresa);
    } else if (dialogos().mensagemPadrao(
                   u("Ao Salvar sem marcar para gravar por entidade, caso haja cadastro de e-SIC por Entidade este "
                     "cadastro será apagado e passará a ter um único cadastro geral.\n\nDeseja continuar e fazer "
                     "deste cadastro do e-SIC o cadastro geral ?"),
                   mtConfirmation, TMsgDlgButtons(mbYes) | mbNo, QStringLiteral("Salvar e-SIC Único"), mbNo)
               == mbYes) {
        executaComAuditoria(QString::fromLatin1(kApagaESicTodos), {}, QString::fromLatin1(kApagaESicTodos));
        // The delete has just cleared the four keys, so GravaParametro finds no row and inserts
        // new ones without an entity.
        gravaFisico(QString());
    } else {
        dialogos().mensagemPadrao(u("Gravação do e-SIC cancelada! Atualizando os demais dados!"), mtInformation, mbOK,
                                  kAtencao);
    }
    for (const Chave& c : kLai)
        GravaParametro(QString::fromLatin1(c.chave), u(c.descricao), valorDe(*this, c), vEmpresa);
}

// ------------------------------------------------------------------ writing one key

// The statement runs with its values bound, in a short transaction of its
// own; the audit entry carries the statement as text.
void TfrmParametros::executaComAuditoria(const QString& sql, const std::vector<std::pair<QString, QVariant>>& valores,
                                         const QString& auditoria)
{
    Connection& c = dm()->Conexao;
    // Strings pass through valorTexto so that a null QString is bound as an empty text; other
    // types, such as the ids, are converted directly.
    std::vector<std::pair<QString, fbx::Value>> vinculados;
    for (const auto& [nome, valor] : valores)
        vinculados.emplace_back(nome, valor.typeId() == QMetaType::QString ? valorTexto(valor.toString()) : toFbx(valor));
    try {
        // A transaction already open is used as it is, and the commit below then closes it too.
        if (!c.inTransaction())
            c.startTransaction();
        c.execSql(sql, vinculados);
        // Comes before the commit, so that if the audit writer throws, the statement is rolled
        // back with it.
        gravaAcao()(vUsuarioNome, auditoria, TAcao::acSQL);
        c.commit();
    } catch (...) {
        desfazTransacaoAberta();
        // Rethrown for the caller: a simple key that fails stops the rest of the confirmation.
        throw;
    }
}

// Updates the row of the key when there is one and inserts it otherwise. With an entity the search
// is limited to that entity. Empresa arrives as text: " 12 " is trimmed and becomes 12.
void TfrmParametros::GravaParametro(const QString& Chave, const QString& Descricao, const QString& Valor,
                                    const QString& Empresa)
{
    const bool porEntidade = !Empresa.isEmpty();
    const int empresa = Empresa.trimmed().toInt();
    QString busca = QStringLiteral("SELECT ID_PARAM FROM TRANSP_PARAMETROS WHERE CHAVE = :CHAVE");
    std::vector<std::pair<QString, fbx::Value>> chave{{QStringLiteral("CHAVE"), valorTexto(Chave)}};
    if (porEntidade) {
        busca += QStringLiteral(" and empresa = :EMPRESA");
        chave.emplace_back(QStringLiteral("EMPRESA"), empresa);
    }
    const ResultSet achado = dm()->Conexao.select(busca, chave);

    // The password of the e-Sic mailbox is stored for the portal; the audit
    // text never carries it.
    const QString valorAuditado = Chave == kSenhaEmail ? kSenhaOculta : literalSql(Valor);
    // The bound values carry the real text, password included; only the audit string is masked.
    std::vector<std::pair<QString, QVariant>> valores{
        {QStringLiteral("CHAVE"), Chave}, {QStringLiteral("DESCRICAO"), Descricao}, {QStringLiteral("VALOR"), Valor}};
    if (!achado.empty()) {
        // The first row found is the one updated, by its id, and its entity is not touched.
        const qlonglong id = achado.rows[0][0].toInt64();
        valores.emplace_back(QStringLiteral("ID_PARAM"), id);
        executaComAuditoria(
            QStringLiteral("UPDATE TRANSP_PARAMETROS SET CHAVE = :CHAVE, DESCRICAO = :DESCRICAO, VALOR = :VALOR "
                           "WHERE ID_PARAM = :ID_PARAM"),
            valores,
            QStringLiteral("UPDATE TRANSP_PARAMETROS SET CHAVE = ") + literalSql(Chave) + QStringLiteral(", DESCRICAO = ")
                + literalSql(Descricao) + QStringLiteral(", VALOR = ") + valorAuditado + QStringLiteral(" WHERE ID_PARAM = ")
                + QString::number(id));
    } else if (porEntidade) {
        valores.emplace_back(QStringLiteral("EMPRESA"), empresa);
        // gen_id draws the next id from the Firebird generator as the insert runs. The audit text
        // repeats the expression and not the number drawn.
        executaComAuditoria(
            QStringLiteral("INSERT INTO TRANSP_PARAMETROS (ID_PARAM, CHAVE, DESCRICAO, VALOR, EMPRESA) VALUES "
                           "(gen_id(GEN_TRANSP_PARAMETROS, 1), :CHAVE, :DESCRICAO, :VALOR, :EMPRESA)"),
            valores,
            QStringLiteral("INSERT INTO TRANSP_PARAMETROS (ID_PARAM, CHAVE, DESCRICAO, VALOR, EMPRESA) VALUES "
                           "(gen_id(GEN_TRANSP_PARAMETROS, 1), ")
                + literalSql(Chave) + QStringLiteral(", ") + literalSql(Descricao) + QStringLiteral(", ") + valorAuditado
                + QStringLiteral(", ") + QString::number(empresa) + QStringLiteral(") "));
    } else {
        // EMPRESA is left out, which is how a general row is told apart: kApagaESicGeral looks for
        // rows where it is null.
        executaComAuditoria(
            QStringLiteral("INSERT INTO TRANSP_PARAMETROS (ID_PARAM, CHAVE, DESCRICAO, VALOR) VALUES "
                           "(gen_id(GEN_TRANSP_PARAMETROS, 1), :CHAVE, :DESCRICAO, :VALOR)"),
            valores,
            QStringLiteral("INSERT INTO TRANSP_PARAMETROS (ID_PARAM, CHAVE, DESCRICAO, VALOR) VALUES "
                           "(gen_id(GEN_TRANSP_PARAMETROS, 1), ")
                + literalSql(Chave) + QStringLiteral(", ") + literalSql(Descricao) + QStringLiteral(", ") + valorAuditado
                + QStringLiteral(") "));
    }
}

// Same update-or-insert as GravaParametro, for TRANSP_TEXTOS and without an entity. The statement
// sets DESCRICAO as well, so the empty description that BtnOkClick passes is stored as an empty
// text.
void TfrmParametros::GravaTexto(const QString& Chave, const QString& Descricao, const QString& Texto)
{
    const ResultSet achado = dm()->Conexao.select(QStringLiteral("SELECT ID_TEXTO FROM TRANSP_TEXTOS WHERE CHAVE = :CHAVE"),
                                                  {{QStringLiteral("CHAVE"), valorTexto(Chave)}});
    std::vector<std::pair<QString, QVariant>> valores{
        {QStringLiteral("CHAVE"), Chave}, {QStringLiteral("DESCRICAO"), Descricao}, {QStringLiteral("TEXTO"), Texto}};
    if (!achado.empty()) {
        const qlonglong id = achado.rows[0][0].toInt64();
        valores.emplace_back(QStringLiteral("ID_TEXTO"), id);
        executaComAuditoria(
            QStringLiteral("UPDATE TRANSP_TEXTOS SET CHAVE = :CHAVE, DESCRICAO = :DESCRICAO, TEXTO = :TEXTO "
                           "WHERE ID_TEXTO = :ID_TEXTO"),
            valores,
            QStringLiteral("UPDATE TRANSP_TEXTOS SET CHAVE = ") + literalSql(Chave) + QStringLiteral(", DESCRICAO = ")
                + literalSql(Descricao) + QStringLiteral(", TEXTO = ") + literalSql(Texto)
                + QStringLiteral(" WHERE ID_TEXTO = ") + QString::number(id));
    } else {
        executaComAuditoria(
            QStringLiteral("INSERT INTO TRANSP_TEXTOS (ID_TEXTO, CHAVE, DESCRICAO, TEXTO) VALUES "
                           "(gen_id(GEN_TRANSP_TEXTOS, 1), :CHAVE, :DESCRICAO, :TEXTO)"),
            valores,
            QStringLiteral("INSERT INTO TRANSP_TEXTOS (ID_TEXTO, CHAVE, DESCRICAO, TEXTO) VALUES "
                           "(gen_id(GEN_TRANSP_TEXTOS, 1), ")
                + literalSql(Chave) + QStringLiteral(", ") + literalSql(Descricao) + QStringLiteral(", ")
                + literalSql(Texto) + QStringLiteral(") "));
    }
}

// Rows with a file or the script go through the data module's chain, whose
// provider gives the key and writes the audit entry. Errors are shown here
// and the confirmation goes on.
void TfrmParametros::gravaPelaCadeia(const std::function<void()>& preenche)
{
    // The callback opens cdsParam and changes the row; this method then applies, commits and
    // closes it. With no change, as when the file to delete is not stored, nothing is sent to the
    // database.
    ClientDataSet& p = dm()->cdsParam;
    try {
        preenche();
        if (p.active() && p.changeCount() > 0) {
            if (!dm()->Conexao.inTransaction())
                dm()->Conexao.startTransaction();
            p.applyUpdates(-1);
            dm()->Conexao.commit();
        }
        p.close();
    } catch (const std::exception& e) {
        // The transaction is undone and the unfinished row dropped, so that the next key starts
        // from a closed dataset.
        desfazTransacaoAberta();
        if (p.state() == DataSetState::Edit || p.state() == DataSetState::Insert)
            p.cancel();
        p.close();
        dialogos().mensagemPadrao(QString::fromUtf8(e.what()), mtError, mbOK, QStringLiteral("Erro"));
        // EAbort tells the callers that the error was already shown; they catch it and carry on.
        throw EAbort();
    }
}

namespace {

// The TRANSP_PARAMETROS row of a key (of the entity when one is given); -1
// when there is none.
qlonglong idDoParametro(const QString& chave, const QString& empresa)
{
    QString busca = QStringLiteral("SELECT ID_PARAM FROM TRANSP_PARAMETROS WHERE CHAVE = :CHAVE");
    std::vector<std::pair<QString, fbx::Value>> valores{{QStringLiteral("CHAVE"), valorTexto(chave)}};
    if (!empresa.isEmpty()) {
        busca += QStringLiteral(" and empresa = :EMPRESA");
        valores.emplace_back(QStringLiteral("EMPRESA"), empresa.trimmed().toInt());
    }
    const ResultSet rs = dm()->Conexao.select(busca, valores);
    // -1 serves as an id that matches no row: abreParametro then opens an empty dataset and the
    // caller appends.
    return rs.empty() ? -1 : rs.rows[0][0].toInt64();
}

void abreParametro(qlonglong id)
{
    ClientDataSet& p = dm()->cdsParam;
    // Closed first, so that open runs the query again with the new id.
    p.close();
    p.params().add(QStringLiteral("ID_PARAM")).setValue(id);
    p.open();
}

} // namespace

void TfrmParametros::GravaArquivo(const QString& Chave, const QString&, QLineEdit* Arquivo, const QString& Empresa,
                                  bool Excluir)
{
    // A file not touched since loading has tag 0 and stays as stored, without being read again.
    if (marca(Arquivo) != 1)
        return;
    try {
        gravaPelaCadeia([&] {
            ClientDataSet& p = dm()->cdsParam;
            if (Excluir) {
                abreParametro(idDoParametro(Chave, Empresa));
                // With no stored file there is nothing to delete and no error.
                if (!p.isEmpty())
                    p.deleteRecord();
                return;
            }
            // The path noted by escolheArquivo comes first; after a choice, the regulation's text
            // is a bare file name that could not be opened from here.
            const QString caminho = Arquivo->property(kCaminho).toString().isEmpty()
                ? Arquivo->text()
                : Arquivo->property(kCaminho).toString();
            // A file that went away since it was chosen is refused before
            // anything of the stored row changes.
            QFile arquivo(caminho);
            if (!QFileInfo(caminho).isFile() || !arquivo.open(QIODevice::ReadOnly))
                throw std::runtime_error(QStringLiteral("O arquivo \"%1\" não foi encontrado. Escolha o arquivo "
                                                        "novamente.")
                                             .arg(QDir::toNativeSeparators(caminho))
                                             .toStdString());
            const QByteArray conteudo = arquivo.readAll();
            abreParametro(idDoParametro(Chave, Empresa));
            if (p.isEmpty())
                p.append();
            else
                p.edit();
            p.fieldByName(QStringLiteral("CHAVE")).setValue(Chave);
            p.fieldByName(QStringLiteral("ARQUIVO")).setValue(conteudo);
            // The last extension in capitals, at most four letters: ata.pdf gives PDF and
            // nota.xhtml gives XHTM.
            p.fieldByName(QStringLiteral("ARQUIVO_TIPO")).setValue(QFileInfo(caminho).suffix().toUpper().left(4));
            // Stores the name alone for the regulation and the full path for the others, as
            // escolheArquivo left them in the edit.
            p.fieldByName(QStringLiteral("ARQUIVO_DESCRICAO")).setValue(Arquivo->text());
            p.post();
        });
        // After an error this is not reached, so the tag stays 1 and the next confirmation tries
        // again. For deletions the callers lower the tag themselves.
        if (!Excluir)
            marcar(Arquivo, 0); // saved: the choice is done with
    } catch (const EAbort&) {
        // Shown; the confirmation goes on with the next key.
    }
}

void TfrmParametros::GravaScript(const QString& Chave, const QString& Script)
{
    // One script for the portal: the row is looked up without an entity. An error has already been
    // shown when EAbort arrives, so it ends here and the confirmation goes on.
    try {
        gravaPelaCadeia([&] {
            ClientDataSet& p = dm()->cdsParam;
            abreParametro(idDoParametro(Chave, QString()));
            if (p.isEmpty())
                p.append();
            else
                p.edit();
            p.fieldByName(QStringLiteral("CHAVE")).setValue(Chave);
            // A script of blanks is stored as null, not as an empty text.
            p.fieldByName(QStringLiteral("SCRIPTS")).setValue(Script.trimmed().isEmpty() ? QVariant() : QVariant(Script));
            p.post();
        });
    } catch (const EAbort&) {
    }
}

// ------------------------------------------------------------------ files

void TfrmParametros::escolheArquivo(QLineEdit* edit, bool soNome)
{
    const QString caminho = dialogos().escolhaArquivo(Dialogos::ModoArquivo::Abrir, QStringLiteral("Selecionar arquivo"),
                                                      QStringLiteral("Documentos PDF (*.pdf *.PDF);;Todos os arquivos (*)"));
    // A cancelled choice leaves the edit, the noted path and the tag as they were.
    if (caminho.isEmpty())
        return;
    // The regulation keeps only the file's name; the file is read from where
    // it was chosen.
    edit->setText(soNome ? QFileInfo(caminho).fileName() : QDir::toNativeSeparators(caminho));
    edit->setProperty(kCaminho, caminho);
    // Nothing is stored yet; the tag makes the next confirmation read and save the file.
    marcar(edit, 1);
}

void TfrmParametros::btnPastaArqRegLocal12527Click()
{
    escolheArquivo(edArquivoRegulamentacaoLocal, true);
}

void TfrmParametros::btnCarregarArqDiariaClick()
{
    escolheArquivo(edArquivoDiaria, false);
}

void TfrmParametros::btnCarregarArqAdiantamentoClick()
{
    escolheArquivo(edArquivoAdiantamento, false);
}

void TfrmParametros::Button6Click()
{
    escolheArquivo(edArquivoFichaeSIC, false);
}

// Unlike a choice, which waits for the confirmation, an agreed deletion goes to the database at
// once. Afterwards the edit, the path and the tag are cleared, so a later confirmation does not
// store the removed file again.
void TfrmParametros::excluiArquivo(QLineEdit* edit, const QString& chave, const QString& descricao,
                                   const QString& pergunta)
{
    if (dialogos().mensagemPadrao(pergunta, mtConfirmation, TMsgDlgButtons(mbYes) | mbNo, kAtencao) != mbYes)
        return;
    marcar(edit, 1);
    GravaArquivo(chave, descricao, edit, vEmpresa, true);
    marcar(edit, 0);
    edit->clear();
    edit->setProperty(kCaminho, QVariant());
}

void TfrmParametros::btnExcluirArqRegLocal12527Click()
{
    excluiArquivo(edArquivoRegulamentacaoLocal, kRegulamentacao, QStringLiteral("Arquivo Reg. Local"),
                  u("Confirma Exclusão do Arquivo?"));
}

void TfrmParametros::btnExcluirArqDiariaClick()
{
    excluiArquivo(edArquivoDiaria, QStringLiteral("ARQDIARIAS"), u("Arquivo Diárias"),
                  u("Confirma Exclusão do Arquivo da Diária?"));
}

void TfrmParametros::btnExcluirArqAdiantamentoClick()
{
    excluiArquivo(edArquivoAdiantamento, QStringLiteral("ARQADIANTAMENTOS"), QStringLiteral("Arquivo Adiantamentos"),
                  u("Confirma Exclusão do Arquivo do Adiantamento?"));
}

void TfrmParametros::btnExcluirFichaeSICClick()
{
    excluiArquivo(edArquivoFichaeSIC, QStringLiteral("ARQFICHAESIC"), QStringLiteral("Arquivo eSIC"),
                  u("Confirma Exclusão da Ficha do e-SIC?"));
}

// "Arquivo" chooses a file for the regulation; "Link" takes an address
// typed in the edit.
void TfrmParametros::escolheRegulamentacao(bool link)
{
    btnPastaArqRegLocal12527->setEnabled(!link);
    btnExcluirArqRegLocal12527->setEnabled(!link);
    edArquivoRegulamentacaoLocal->setReadOnly(!link);
}

void TfrmParametros::rbArquivoRegLei12527Click()
{
    escolheRegulamentacao(false);
    edArquivoRegulamentacaoLocal->setFocus();
}

void TfrmParametros::rbLinkRegLei12527Click()
{
    escolheRegulamentacao(true);
    edArquivoRegulamentacaoLocal->setFocus();
}

bool TfrmParametros::edArquivoRegulamentacaoLocalExit()
{
    // Only the start is tested, without regard to case, so "HTTPS" in capitals passes and "www" is
    // refused. A blank edit is accepted, and so is whatever stands there in file mode. The result
    // false makes BtnOkClick stop.
    const QString texto = edArquivoRegulamentacaoLocal->text().trimmed();
    if (!rbLinkRegLei12527->isChecked() || texto.isEmpty() || texto.startsWith(QLatin1String("http"), Qt::CaseInsensitive))
        return true;
    dialogos().mensagemPadrao(u("Não é uma url válida! Informe uma url válida iniciando com http ou https"),
                              mtInformation, mbOK, kAtencao);
    // The focus goes back by a zero timer because the current focus change is not finished yet.
    // The QPointer covers an edit destroyed before the timer fires.
    QPointer<QLineEdit> edit = edArquivoRegulamentacaoLocal;
    QTimer::singleShot(0, edit, [edit] {
        if (edit)
            edit->setFocus();
    });
    return false;
}

// The base form watches every event of the application (its key preview),
// leaving the regulation's edit among them.
bool TfrmParametros::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edArquivoRegulamentacaoLocal && event->type() == QEvent::FocusOut) {
        // Another window taking the focus (the box itself) is not leaving.
        const Qt::FocusReason motivo = static_cast<QFocusEvent*>(event)->reason();
        // A popup, such as the edit's own context menu, does not count as leaving either.
        if (motivo != Qt::ActiveWindowFocusReason && motivo != Qt::PopupFocusReason)
            protegido([this] { edArquivoRegulamentacaoLocalExit(); });
    }
    // The event goes on to the base in each case; the check only reports and does not hold the
    // focus change back.
    return TFormBaseCompras::eventFilter(watched, event);
}

// F2 in an edit presses the button its hint names (the file edits' "...").
bool TfrmParametros::teclaPrevia(QKeyEvent* e)
{
    if (e->key() == Qt::Key_F2 && e->modifiers() == Qt::NoModifier)
        if (QWidget* foco = QApplication::focusWidget(); foco && foco->window() == this) {
            const QString nome = foco->property(kBotaoF2).toString();
            // Widgets without the property give an empty name and the key goes on to the base. It
            // does so too when the button is disabled, as "..." is while the regulation is a link.
            if (!nome.isEmpty())
                if (auto* b = findChild<QAbstractButton*>(nome); b && b->isEnabled()) {
                    b->click();
                    return true;
                }
        }
    return TFormBaseCompras::teclaPrevia(e);
}

void abreParametros(QWidget* dono, int tag)
{
    auto* tela = new TfrmParametros(dono);
    // Set before exec, since the first show already picks the page by the tag.
    tela->setTag(tag);
    telaParametros() = tela;
    tela->exec();
    delete tela;
    telaParametros() = nullptr;
}

} // namespace orvo
