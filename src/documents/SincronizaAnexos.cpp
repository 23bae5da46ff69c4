/*
 * Shows the dialog in which the user marks attachments on one of five tabs and starts their
 * synchronisation. The constructor builds the widgets, and the first show creates the data module,
 * ties its lists to the grids and opens them. A tab's position is turned into a kind name through
 * one shared table, and that name picks the grid, its columns and the list to mark or synchronise.
 * Starting a run asks for confirmation, locks the controls, passes the options to the data module,
 * reports the result and reopens the lists. Closing goes through one guarded routine, reached from
 * both the dialog's end and the destructor.
 */
#include "documents/SincronizaAnexos.h"

#include "data/BaseDados.h"
#include "data/EventosPendentes.h"
#include "documents/SincAnexos.h"
#include "toolkit/Dialogos.h"
#include "toolkit/Mensagem.h"
#include "toolkit/OrvoDBGridConsulta.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvo {

namespace {

// The field name is read as Latin-1 and the title as UTF-8, so a title may carry accents while a
// field name should stay plain ASCII.
struct Coluna {
    const char* campo;
    const char* titulo;
};

// The columns of each tab's grid, in order, after the mark.
const std::vector<Coluna>& colunasDe(const QString& tipo)
{
    // The order of the entries is the order on screen, because mostraColunas moves the columns
    // into these positions. The tables are static, so the reference handed back stays valid after
    // the call.
    static const std::vector<Coluna> contratos{{"MARCA_ITEM", " "},
                                               {"CODIGO", "Contrato"},
                                               {"PROCLIC", "Processo"},
                                               {"ARQUIVO_DESCRICAO", "Nome Arquivo"},
                                               {"ARQUIVO_TIPO", "Tipo Arquivo"},
                                               {"SINC_ARQ", "Sincronizou?"},
                                               {"ID_CONTRATO", "Chave"}};
    static const std::vector<Coluna> licitacoes{{"MARCA_ITEM", " "},          {"PROCLIC", "Processo"},
                                                {"ARQUIVO_DESCRICAO", "Nome Arquivo"}, {"ARQUIVO_TIPO", "Tipo Arquivo"},
                                                {"SINC_ARQ", "Sincronizou?"}, {"ID_LICITACAO", "Chave"}};
    static const std::vector<Coluna> convenios{{"MARCA_ITEM", " "},
                                               {"NUMCONV", "Convenio"},
                                               {"PROCESSO", "Processo"},
                                               {"ARQUIVO_DESCRICAO", "Nome Arquivo"},
                                               {"ARQUIVO_TIPO", "Tipo Arquivo"},
                                               {"SINC_ARQ", "Sincronizou?"},
                                               {"ID_CONVENIO", "Chave"}};
    static const std::vector<Coluna> terceiroSetor{{"MARCA_ITEM", " "},
                                                   {"PKEMP", "Chave do Empenho(PKEMP)"},
                                                   {"ARQUIVO_DESCRICAO", "Nome Arquivo"},
                                                   {"ARQUIVO_TIPO", "Tipo Arquivo"},
                                                   {"SINC_ARQ", "Sincronizou?"},
                                                   {"ID_TERCEIROSETOR", "Chave"}};
    static const std::vector<Coluna> atos{{"MARCA_ITEM", " "},          {"TIPO", "Tipo"},
                                          {"ARQUIVO_DESCRICAO", "Nome Arquivo"}, {"ARQUIVO_TIPO", "Tipo Arquivo"},
                                          {"SINC_ARQ", "Sincronizou?"}, {"ID_ATO", "Chave"}};
    if (tipo == QLatin1String("CONTRATO"))
        return contratos;
    if (tipo == QLatin1String("LICITACAO"))
        return licitacoes;
    if (tipo == QLatin1String("CONVENIO"))
        return convenios;
    if (tipo == QLatin1String("TERCEIROSETOR"))
        return terceiroSetor;
    // Whatever is not one of the four kinds above, an empty name included, gets this table.
    return atos;
}

// Shows just the listed fields, under the given titles and in the given order. It works on the
// open dataset's fields first and on the grid's header afterwards.
void mostraColunas(TOrvoDBGridConsulta* grade, const std::vector<Coluna>& colunas)
{
    DataSet* ds = grade->dataSet();
    // After a failed opening a list can still be closed; its grid is then left as it is.
    if (!ds || !ds->active())
        return;
    // All fields are hidden first, so that one absent from the table doesn't appear in the grid. A
    // listed field the dataset lacks is skipped below.
    for (int i = 0; i < ds->fieldCount(); ++i)
        ds->field(i).visible = false;
    for (const Coluna& c : colunas)
        if (Field* f = ds->findField(QString::fromLatin1(c.campo))) {
            f->visible = true;
            f->displayLabel = QString::fromUtf8(c.titulo);
        }
    // The visibility and titles were changed on the fields, so the model is refreshed before its
    // columns are looked up by name.
    grade->dataSetModel()->refreshColumns();
    QHeaderView* h = grade->horizontalHeader();
    // Filling positions from left to right keeps the earlier ones settled, since later columns are
    // taken from further right. With A, B, C on screen and C, A, B wanted, C moves from 2 to 0,
    // and A and B are then already at 1 and 2.
    for (int i = 0; i < int(colunas.size()); ++i) {
        const int logica = grade->dataSetModel()->columnOf(QString::fromLatin1(colunas[size_t(i)].campo));
        // moveSection takes visual positions while columnOf gives a logical one, hence the
        // visualIndex conversion.
        if (logica >= 0)
            h->moveSection(h->visualIndex(logica), i);
    }
}

// The tabs' kinds, in tab order.
const char* const kTiposDasAbas[] = {"LICITACAO", "CONTRATO", "CONVENIO", "TERCEIROSETOR", "ATOS"};

const QString kCopiaHint = QStringLiteral(
    "Após a sincronização com a API, uma pasta chamada 'ANEXOS_COPIA' será automaticamente criada na raiz do sistema. "
    "\r\nTodos os arquivos sincronizados estarão disponíveis nessa pasta para controle do usuário, \r\ncaso seja "
    "necessário.");
const QString kExcluiHint = QStringLiteral(
    "Marcando esta opção e iniciando a sincronização, os anexos atualmente armazenados no banco de dados do Orvo "
    "serão excluídos.\r\nEles serão mantidos exclusivamente na API após esse processo.\r\nSalientando que após o "
    "arquivo ser removido do Orvo, ele não ira aparecer para sincronizar novamente");
// In milliseconds, so a hint stays up for one minute, long enough to read the longer texts.
constexpr int kTempoDica = 60000;

} // namespace

TfrmSincronizaAnexos::TfrmSincronizaAnexos(QWidget* parent) : TForm(parent)
{
    setObjectName(QStringLiteral("frmSincronizaAnexos"));
    setWindowTitle(QStringLiteral("Sincroniza Anexos"));
    // Must come before FormCreate, which selects a tab that montaTela creates. No data is touched
    // here; that waits for the first show.
    montaTela();
    FormCreate();
}

TfrmSincronizaAnexos::~TfrmSincronizaAnexos()
{
    // Covers a form destroyed without passing through done. If done has already run, FormClose
    // returns at once.
    FormClose();
}

// Builds a page with one grid filling it and appends it to the tabs. The page is returned and the
// grid is handed back through the reference, which sets the caller's member.
QWidget* TfrmSincronizaAnexos::montaAba(const QString& nome, const QString& titulo, TOrvoDBGridConsulta*& grade,
                                         const QString& nomeGrade)
{
    auto* aba = new QWidget(pcSincAnexo);
    aba->setObjectName(nome);
    auto* l = new QVBoxLayout(aba);
    grade = new TOrvoDBGridConsulta(aba);
    grade->setObjectName(nomeGrade);
    l->addWidget(grade);
    pcSincAnexo->addTab(aba, titulo);
    return aba;
}

void TfrmSincronizaAnexos::montaTela()
{
    auto* raiz = new QVBoxLayout(this);
    lblTitulo = new QLabel(QStringLiteral("Selecionar Anexos para Sincronização"), this);
    lblTitulo->setObjectName(QStringLiteral("lblTitulo"));
    lblTitulo->setStyleSheet(QStringLiteral("background-color: rgb(64, 128, 128); color: white; font-weight: bold; "
                                            "padding: 6px;"));
    raiz->addWidget(lblTitulo);

    pcSincAnexo = new QTabWidget(this);
    pcSincAnexo->setObjectName(QStringLiteral("pcSincAnexo"));
    // The order of these five calls fixes the tab indexes and must match kTiposDasAbas. Contratos
    // is added second, so it has index 1, where the table holds CONTRATO. A tab moved here alone
    // would make the form work on another kind's list.
    tsLicitacao = montaAba(QStringLiteral("tsLicitacao"), QStringLiteral("Licitação"), DBGridLicitacao,
                           QStringLiteral("DBGridLicitacao"));
    tsContratos = montaAba(QStringLiteral("tsContratos"), QStringLiteral("Contratos"), DBGridContratos,
                           QStringLiteral("DBGridContratos"));
    tsConvenio = montaAba(QStringLiteral("tsConvenio"), QStringLiteral("Repasses e Transferências"), DBGridConvenio,
                          QStringLiteral("DBGridConvenio"));
    tsTerceiroSetor = montaAba(QStringLiteral("tsTerceiroSetor"), QStringLiteral("Terceiro Setor"), DBGridTerceiroSetor,
                               QStringLiteral("DBGridTerceiroSetor"));
    tsAtosPublicacoes = montaAba(QStringLiteral("tsAtosPublicacoes"), QStringLiteral("Atos Publicações"), DBGridAtos,
                                 QStringLiteral("DBGridAtos"));
    raiz->addWidget(pcSincAnexo, 1);

    auto* opcoes = new QHBoxLayout;
    ImgMarCotLic = new QToolButton(this);
    ImgMarCotLic->setObjectName(QStringLiteral("ImgMarCotLic"));
    ImgMarCotLic->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    ImgMarCotLic->setToolTip(QStringLiteral("Marcar todos"));
    ImgDesCotLic = new QToolButton(this);
    ImgDesCotLic->setObjectName(QStringLiteral("ImgDesCotLic"));
    ImgDesCotLic->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    ImgDesCotLic->setToolTip(QStringLiteral("Desmarcar todos"));
    lblDica = new QLabel(QStringLiteral("*Passar o cursor do mouse em cima das opções para mais detalhes"), this);
    lblDica->setObjectName(QStringLiteral("lblDica"));
    cbCopia = new QCheckBox(QStringLiteral("Copia Anexo para Pasta \"ANEXOS_COPIA\""), this);
    cbCopia->setObjectName(QStringLiteral("cbCopia"));
    cbCopia->setToolTip(kCopiaHint);
    cbExclui = new QCheckBox(QStringLiteral("Limpa Anexo do Orvo após sinconização"), this);
    cbExclui->setObjectName(QStringLiteral("cbExclui"));
    cbExclui->setToolTip(kExcluiHint);
    BtnOk = new QPushButton(QStringLiteral("&Iniciar"), this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter pressed elsewhere
    // in the form could then start the run.
    BtnOk->setAutoDefault(false);
    BtnSair = new QPushButton(QStringLiteral("&Sair"), this);
    BtnSair->setObjectName(QStringLiteral("BtnSair"));
    BtnSair->setAutoDefault(false);
    for (QWidget* w : std::initializer_list<QWidget*>{ImgMarCotLic, ImgDesCotLic, lblDica, cbCopia, cbExclui})
        opcoes->addWidget(w);
    opcoes->addStretch();
    opcoes->addWidget(BtnOk);
    opcoes->addWidget(BtnSair);
    raiz->addLayout(opcoes);

    auto* rodape = new QVBoxLayout;
    auto* rotulos = new QHBoxLayout;
    LbAtu = new QLabel(this);
    LbAtu->setObjectName(QStringLiteral("LbAtu"));
    LbCont = new QLabel(this);
    LbCont->setObjectName(QStringLiteral("LbCont"));
    rotulos->addWidget(LbAtu, 1);
    rotulos->addWidget(LbCont);
    lblAviso = new QLabel(QStringLiteral("Importante!!! Esta importação pode demorar várias horas."), this);
    lblAviso->setObjectName(QStringLiteral("lblAviso"));
    lblAviso->setStyleSheet(QStringLiteral("color: rgb(255, 255, 0); background-color: rgb(64, 64, 64); "
                                           "font-weight: bold; padding: 3px;"));
    PB = new QProgressBar(this);
    PB->setObjectName(QStringLiteral("PB"));
    PB->setValue(0);
    rodape->addLayout(rotulos);
    rodape->addWidget(lblAviso);
    rodape->addWidget(PB);
    raiz->addLayout(rodape);

    for (QWidget* w : std::initializer_list<QWidget*>{cbCopia, cbExclui, lblDica, ImgMarCotLic, ImgDesCotLic})
        w->setToolTipDuration(kTempoDica);
    connect(BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
    // reject leads to done, so leaving by this button also closes the lists.
    connect(BtnSair, &QPushButton::clicked, this, [this] { reject(); });
    connect(ImgMarCotLic, &QToolButton::clicked, this, [this] { ImgMarCotLicClick(); });
    connect(ImgDesCotLic, &QToolButton::clicked, this, [this] { ImgDesCotLicClick(); });
    resize(900, 560);
}

void TfrmSincronizaAnexos::FormCreate()
{
    pcSincAnexo->setCurrentWidget(tsLicitacao);
}

void TfrmSincronizaAnexos::showEvent(QShowEvent* e)
{
    TForm::showEvent(e);
    // A show event comes again whenever the form is hidden and shown anew. The flag keeps FormShow
    // to a single run, as a second one would create another data module. It is set before the
    // call, so a show event arriving during FormShow doesn't start it again.
    if (!mostrado_) {
        mostrado_ = true;
        FormShow();
    }
}

void TfrmSincronizaAnexos::FormShow()
{
    LbAtu->clear();
    LbCont->clear();
    // From here on the pointer is set; the other methods test it to tell whether the form was ever
    // shown.
    _dmSincAnexos = new TdmSincAnexos(this);
    struct Ligacao {
        TOrvoDBGridConsulta* grade;
        const char* tipo;
    };
    for (const Ligacao& l : {Ligacao{DBGridLicitacao, "LICITACAO"}, Ligacao{DBGridContratos, "CONTRATO"},
                             Ligacao{DBGridConvenio, "CONVENIO"}, Ligacao{DBGridTerceiroSetor, "TERCEIROSETOR"},
                             Ligacao{DBGridAtos, "ATOS"}}) {
        // The grids are tied to their lists before these are opened below. MARCA_ITEM is set as
        // the field behind the check boxes, which the user may edit.
        l.grade->setDataSet(_dmSincAnexos->lista(QString::fromLatin1(l.tipo)));
        l.grade->setCampoCK(QStringLiteral("MARCA_ITEM"));
        l.grade->setCheckBox(true);
        l.grade->setCampoCKEditar(true);
    }
    try {
        _dmSincAnexos->AbrirDataset(true);
    } catch (const std::exception& e) {
        // A failed opening is reported and the form stays up; configuraGrades then passes over the
        // lists that are not active.
        dialogos().mensagemPadrao(QString::fromUtf8(e.what()), mtError, mbOK, QStringLiteral("Erro"));
    }
    configuraGrades();
}

// Has to follow each opening of the lists, because mostraColunas does nothing on a closed one. The
// kinds come from the same table gradeDoTipo searches, so a grid is found for each of them.
void TfrmSincronizaAnexos::configuraGrades()
{
    for (const char* tipo : kTiposDasAbas)
        mostraColunas(gradeDoTipo(QString::fromLatin1(tipo)), colunasDe(QString::fromLatin1(tipo)));
}

void TfrmSincronizaAnexos::FormClose()
{
    // Nothing to do when the form was never shown or has been closed before. The flag is set
    // before the closing call, so done followed by the destructor closes the lists once.
    if (fechado_ || !_dmSincAnexos)
        return;
    fechado_ = true;
    _dmSincAnexos->AbrirDataset(false);
}

// Accepting, rejecting and closing a dialog all end here, so the lists are closed whichever way
// the user leaves.
void TfrmSincronizaAnexos::done(int r)
{
    FormClose();
    TForm::done(r);
}

QString TfrmSincronizaAnexos::tipoDaAba() const
{
    const int i = pcSincAnexo->currentIndex();
    // With no current tab the index is -1 and the result is an empty string. Index 2 gives
    // CONVENIO; an index of 5 or more would also give an empty string.
    return i >= 0 && i < int(std::size(kTiposDasAbas)) ? QString::fromLatin1(kTiposDasAbas[i]) : QString();
}

TOrvoDBGridConsulta* TfrmSincronizaAnexos::gradeDoTipo(const QString& tipo) const
{
    // Parallel to kTiposDasAbas: the same index must mean the same kind in both. TERCEIROSETOR is
    // found at 3, and grades[3] is its grid. An unknown kind yields null.
    TOrvoDBGridConsulta* grades[] = {DBGridLicitacao, DBGridContratos, DBGridConvenio, DBGridTerceiroSetor, DBGridAtos};
    for (size_t i = 0; i < std::size(kTiposDasAbas); ++i)
        if (tipo == QLatin1String(kTiposDasAbas[i]))
            return grades[i];
    return nullptr;
}

// Writes the given mark, S or N, to the whole list of the current tab and leaves the other tabs
// alone. An error is shown in a box rather than let out of the click handler.
void TfrmSincronizaAnexos::marca(const QString& valor)
{
    const TipoAnexo* t = tipoAnexo(tipoDaAba());
    if (!t || !_dmSincAnexos)
        return;
    try {
        _dmSincAnexos->MarcarTodas(t->lista, valor);
    } catch (const std::exception& e) {
        dialogos().mensagemPadrao(QString::fromUtf8(e.what()), mtError, mbOK, QStringLiteral("Erro"));
    }
}

void TfrmSincronizaAnexos::ImgMarCotLicClick()
{
    marca(QStringLiteral("S"));
}

void TfrmSincronizaAnexos::ImgDesCotLicClick()
{
    marca(QStringLiteral("N"));
}

void TfrmSincronizaAnexos::HabilitaControles(bool habilita)
{
    // Disabling the tab widget also disables the pages and grids inside it, so neither the tab nor
    // the marks can be changed by the user meanwhile.
    for (QWidget* w : std::initializer_list<QWidget*>{pcSincAnexo, ImgMarCotLic, ImgDesCotLic, BtnOk, BtnSair})
        w->setEnabled(habilita);
}

// SincAnexos takes no options as arguments, so they must be placed in the data module before it is
// called.
void TfrmSincronizaAnexos::PassaOpcoes()
{
    _dmSincAnexos->CopiaAnexo = cbCopia->isChecked();
    _dmSincAnexos->ExcluiAnexos = cbExclui->isChecked();
}

bool TfrmSincronizaAnexos::confirma(const QString& pergunta)
{
    // Any answer other than Yes counts as a refusal.
    return dialogos().mensagemPadrao(pergunta, mtConfirmation, TMsgDlgButtons(mbYes) | mbNo) == mbYes;
}

void TfrmSincronizaAnexos::BtnOkClick()
{
    if (!_dmSincAnexos)
        return;
    // The questions depend on the options, and a refusal at any of them leaves before anything has
    // changed. With neither box ticked there are two questions, this one and the backup one; with
    // one ticked, its own and the backup one; with both, three.
    if (!cbCopia->isChecked() && !cbExclui->isChecked()
        && !confirma(QStringLiteral("Deseja Prosseguir sem marcar nenhuma das opções a Baixo  ?")))
        return;
    if (cbCopia->isChecked()
        && !confirma(QStringLiteral("Foi selecionado a opção de copiar Anexos para pasta 'ANEXOS_COPIA' \rCom essa "
                                    "opção marcada os anexos serão copiados para uma pasta com o nome de "
                                    "'ANEXOS_COPIA' na pasta raiz do sistema, deseja prosseguir ?")))
        return;
    if (cbExclui->isChecked()
        && !confirma(QStringLiteral("Foi selecionado a opção de Excluir anexos do Orvo\rCom essa opção marcada os "
                                    "anexos serão sincronizados a API de anexos e depois excluidos da base de dados, "
                                    "deseja prosseguir ?")))
        return;
    if (!confirma(QStringLiteral("É recomendavel fazer um Backup da base de dados antes de começar a integração, "
                                 "deseja prosseguir ?")))
        return;

    // Locked before the tab's kind is read below, and only that kind is handed to the run.
    HabilitaControles(false);
    PassaOpcoes();
    bool sincronizou = false;
    try {
        sincronizou = _dmSincAnexos->SincAnexos(LbAtu, LbCont, PB, tipoDaAba());
    } catch (const std::exception& e) {
        // When the run throws, sincronizou is still false, so the text stored here is what
        // mostraResultado shows.
        _dmSincAnexos->MsgErro = QString::fromUtf8(e.what());
    }
    if (!paradaPedida()) // when the program is ending no box may hold it up
        mostraResultado(sincronizou);
    // Reached after success and after a caught failure alike, so the form doesn't stay locked.
    HabilitaControles(true);
    try {
        // Closing and opening again reads the lists afresh, so the grids show what the run left in
        // the database.
        _dmSincAnexos->AbrirDataset(false);
        _dmSincAnexos->AbrirDataset(true);
    } catch (const std::exception& e) {
        dialogos().mensagemPadrao(QString::fromUtf8(e.what()), mtError, mbOK, QStringLiteral("Erro"));
    }
    // The column setup is applied again to the reopened lists; any that failed to open are
    // skipped.
    configuraGrades();
}

void TfrmSincronizaAnexos::mostraResultado(bool sincronizou)
{
    if (sincronizou) {
        // The advice to reindex is added only when the option to clear the attachments from the
        // database is ticked. The run's summary follows after a blank line in both cases.
        const QString feito = cbExclui->isChecked()
            ? QStringLiteral("Sincronização feita com sucesso, favor reindexar a base de dados")
            : QStringLiteral("Sincronização feita com sucesso");
        Mensagem(feito + QStringLiteral("\r\r") + _dmSincAnexos->resumo().texto(), mtInformation, mbOK);
    } else {
        // MsgErro holds the exception's text if the run threw; if it returned false, it is
        // whatever the data module left there.
        Mensagem(textoExterno(_dmSincAnexos->MsgErro), mtInformation, mbOK);
    }
}

void abreSincronizaAnexos(QWidget* dono)
{
    auto* tela = new TfrmSincronizaAnexos(dono);
    // exec blocks until the dialog ends, so the form can be deleted right after it. By then done
    // has closed the lists and the destructor has nothing more to close.
    tela->exec();
    delete tela;
}

} // namespace orvo
