/*
 * Drives the list and detail pages of a council screen over one client dataset that the caller
 * owns. FormShow reopens the dataset and links its row signals; Inserir and Alterar lead to the
 * detail page in edit state, and Confirmar saves and then leaves through Cancelar, which brings
 * back the list. The form's edit state is read from BtnOk and the row's from the dataset, so the
 * actions have to move both. Entity and council lookups check a typed code and write a chosen one
 * into the row through escreve.
 */
#include "app/conselhos/FormConselho.h"

#include "app/conselhos/Localiza.h"
#include "app/shell/Aplicacao.h"
#include "app/shell/Funcoes.h"
#include "data/BaseDados.h"
#include "toolkit/Dialogos.h"
#include "toolkit/OrvoDBGridConsulta.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace orvo {

namespace {

void informaConselho(const QString& texto)
{
    dialogos().mensagemPadrao(texto, mtInformation, mbOK, QStringLiteral("Informação"));
}

// Looks at the dataset, where emEdicao looks at the form. The two differ for a moment inside
// Inserir, between append and edicao.
bool editandoConselho(const DataSet& ds)
{
    return ds.state() == DataSetState::Insert || ds.state() == DataSetState::Edit;
}

// A missing data module becomes an exception here, so callers can use the reference without a null
// check.
Connection& conexao()
{
    Tdm* d = dm();
    if (!d)
        throw std::runtime_error("O módulo de dados não foi criado.");
    return d->Conexao;
}

} // namespace

// The lower bound of zero lets the edit be emptied. With digitos = 2, "07" can be typed and a
// third digit is refused. The edit is the validator's parent and deletes it.
void soDigitos(QLineEdit* edit, int digitos)
{
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,%1}").arg(digitos)), edit));
}

// cds is kept by reference and used again in the destructor, so it must outlive the form.
TFormConselho::TFormConselho(ClientDataSet& cds, QWidget* parent)
    : TFormBase(parent), cds_(cds), cadastro_(*this, false)
{
    pnlBtnSair->show();
    pnlBtnImprimir->hide();
    pnlBtnLocalizar->hide();
    cadastro_.defineDetalhe(cds, QString());
    cadastro_.DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A failure the action does not report goes to the application's
    // handler, never across Qt's frames.
    ligaAoManipulador(BtnIncluir, &QToolButton::clicked, this, &TFormConselho::Inserir);
    ligaAoManipulador(BtnAlterar, &QToolButton::clicked, this, &TFormConselho::Alterar);
    ligaAoManipulador(BtnExcluir, &QToolButton::clicked, this, &TFormConselho::Excluir);
    ligaAoManipulador(BtnOk, &QPushButton::clicked, this, &TFormConselho::Confirmar);
    ligaAoManipulador(BtnCancel, &QPushButton::clicked, this, &TFormConselho::Cancelar);
    // A double click takes the same path as BtnAlterar, including the message for an empty list.
    ligaAoManipulador(cadastro_.DBGrid1, &QAbstractItemView::doubleClicked, this, &TFormConselho::Alterar);
}

TFormConselho::~TFormConselho()
{
    // The screen's own part is gone by now: cancelling an edit on the way
    // out must not call back into it.
    disconnect(&cds_, nullptr, this, nullptr);
    // These callbacks may hold references into the derived screen, which is already destroyed.
    // Each call site tests its callback first, so an empty one is simply skipped.
    aoAbrir = aposIncluir = antesDeGravar = linhaMudou = nullptr;
    cadastro_.FormClose();
}

void TFormConselho::showEvent(QShowEvent* e)
{
    TFormBase::showEvent(e);
    // Qt also sends a show event when a hidden window comes back. FormShow closes and reopens the
    // dataset, which would throw away a running edit, so only the first showing calls it.
    if (mostrado_)
        return;
    mostrado_ = true;
    FormShow();
}

bool TFormConselho::teclaPrevia(QKeyEvent* e)
{
    // Esc is offered to the cancel handling before the navigation test, so it works from controls
    // that navegamComTeclas leaves out.
    if (cadastro_.escPressionaCancelar(e))
        return true;
    const int k = e->key();
    const bool navegacao = k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Down || k == Qt::Key_Up;
    if (navegacao && !navegamComTeclas.empty()
        && std::find(navegamComTeclas.begin(), navegamComTeclas.end(), QApplication::focusWidget())
            == navegamComTeclas.end())
        return false; // the control keeps the key (a box changes its item)
    return TFormBase::teclaPrevia(e);
}

// QDialog's accept and reject both end in done, so the register is closed here whichever way the
// dialog ends. The guard lasts until the function returns and covers the base class's closing too.
void TFormConselho::done(int r)
{
    TCadastro::SemAcoesDeSaida quieto(cadastro_);
    cadastro_.FormClose();
    TFormBase::done(r);
}

bool TFormConselho::emEdicao() const
{
    return BtnOk->isEnabled();
}

void TFormConselho::navegacao()
{
    cadastro_.modoNavegacao();
}

void TFormConselho::edicao()
{
    cadastro_.modoEdicao();
}

// The bound editors unlock themselves whenever the row changes; in browse
// state they are locked again, and the labels describe the new row.
void TFormConselho::seguirLinha()
{
    // An edit in progress must keep its editors unlocked, so then only the labels follow. In
    // Inserir the row changes while BtnOk is still disabled and this locks the editors, which is
    // why edicao comes after append there.
    if (!emEdicao())
        navegacao();
    descreveLinha();
}

// What the screen shows of the row that became current.
void TFormConselho::descreveLinha()
{
    // Without a linhaMudou callback linhaLida_ keeps its initial true, and the council lookup of
    // conselhoDaLinha is not held back.
    if (linhaMudou)
        linhaLida_ = leParaATela(linhaMudou);
}

// A read the screen makes for itself, outside an operator's action. A link
// found lost on the way needs no box of its own: its reconnection is queued
// and says so.
bool TFormConselho::leParaATela(const std::function<void()>& leitura)
{
    try {
        leitura();
        return true;
    } catch (const fbx::Error& e) {
        if (!e.isConnectionLost())
            trataExcecao(std::current_exception());
    } catch (...) {
        trataExcecao(std::current_exception());
    }
    // Reached after a reported failure and after a quiet lost link alike. Through descreveLinha
    // the result lands in linhaLida_, which stops conselhoDaLinha from following with another read
    // for the same row.
    return false;
}

void TFormConselho::FormShow()
{
    TCadastro::SemAcoesDeSaida quieto(cadastro_);
    cadastro_.mostraPagina(cadastro_.tsLista);
    // Closing first makes open read the rows again when the dataset was already open.
    cds_.close();
    cds_.open();
    cadastro_.configuraGrade();
    // After the editors' links, which were made with the screen.
    connect(&cds_, &DataSet::currentChanged, this, &TFormConselho::seguirLinha, Qt::UniqueConnection);
    // The unique connections let FormShow run again without calling a slot twice for one signal.
    connect(&cds_, &DataSet::dataReset, this, &TFormConselho::seguirLinha, Qt::UniqueConnection);
    navegacao();
    if (aoAbrir)
        aoAbrir();
    // edConselho is set only on screens that called adicionaCodigoConselho. The signal is linked
    // after the dataset opened, so the first row needs the direct call.
    if (edConselho) {
        connect(&cds_, &DataSet::currentChanged, this, &TFormConselho::conselhoDaLinha, Qt::UniqueConnection);
        conselhoDaLinha();
    }
}

void TFormConselho::Inserir()
{
    TCadastro::SemAcoesDeSaida quieto(cadastro_);
    if (!cds_.active())
        cds_.open();
    cds_.append();
    // The screen's initial values go in before descreveLinha, so the labels describe the filled
    // row and not a blank one.
    if (aposIncluir)
        aposIncluir();
    descreveLinha();
    // The page comes before setFocus, because a widget on a hidden page cannot take the keyboard
    // focus at once.
    cadastro_.mostraPagina(cadastro_.tsDetalhe);
    edicao();
    if (edEntidade)
        edEntidade->setFocus();
}

void TFormConselho::Alterar()
{
    if (!cds_.active() || cds_.isEmpty()) {
        informaConselho(QStringLiteral("Não existem registros para alterar!!!"));
        return;
    }
    // This guard also covers setFocus below; entraEmEdicao takes one of its own because
    // pesquisaConselho calls it without any.
    TCadastro::SemAcoesDeSaida quieto(cadastro_);
    cds_.edit();
    entraEmEdicao();
    if (edEntidade)
        edEntidade->setFocus();
}

// After the row went into edit state.
void TFormConselho::entraEmEdicao()
{
    TCadastro::SemAcoesDeSaida quieto(cadastro_);
    cadastro_.mostraPagina(cadastro_.tsDetalhe);
    edicao();
}

// Serves both the cancel button and the end of a successful Confirmar. While BtnOk is disabled
// there is no edit to leave and nothing happens.
void TFormConselho::Cancelar()
{
    if (!BtnOk->isEnabled())
        return;
    TCadastro::SemAcoesDeSaida quieto(cadastro_);
    if (cds_.active()) {
        // The open row is cancelled first, then whatever the change log still holds; cancel alone
        // would leave earlier posted changes in the log.
        if (editandoConselho(cds_))
            cds_.cancel();
        // A row a failed save left in the change log goes too: it would be
        // applied again with the next save.
        if (cds_.changeCount() > 0)
            cds_.cancelUpdates();
    }
    cadastro_.mostraPagina(cadastro_.tsLista);
    // This also runs after a successful Confirmar, so a save must have been committed by then: a
    // transaction still open here is rolled back.
    if (conexao().inTransaction())
        conexao().rollback();
    navegacao();
    descreveLinha();
}

void TFormConselho::Excluir()
{
    if (!cds_.active() || cds_.isEmpty()) {
        informaConselho(QStringLiteral("Não existem registros para excluir!!!"));
        return;
    }
    // The detail page shows the operator the whole row while the question is open; any answer but
    // yes returns to the list with nothing changed.
    cadastro_.mostraPagina(cadastro_.tsDetalhe);
    const TMsgDlgBtn r = dialogos().mensagemPadrao(QStringLiteral("Deseja realmente Excluir o Registro?"), mtCustom,
                                                   TMsgDlgButtons(mbYes) | mbNo, QStringLiteral("Atenção"), mbNo);
    if (r != mbYes) {
        cadastro_.mostraPagina(cadastro_.tsLista);
        return;
    }
    TCadastro::SemAcoesDeSaida quieto(cadastro_);
    cds_.deleteRecord();
    // deleteRecord takes the row out of the client dataset; the database follows only with this
    // apply, whose error count decides which branch runs.
    const bool gravou = TCadastro::gravaContandoErros(cds_);
    cadastro_.mostraPagina(cadastro_.tsLista);
    if (!gravou) {
        // The row the database kept shows again (once the outcome of a
        // commit whose answer was lost is known).
        cds_.descartaFalhaDeGravacao();
        navegacao();
        descreveLinha();
        dialogos().mensagemPadrao(QStringLiteral("Erro ao Excluir o Regitro!!!"), mtError, mbOK);
        return;
    }
    navegacao();
    descreveLinha();
    dialogos().mensagemPadrao(QStringLiteral("Registro Excluído com Sucesso!!!"), mtInformation, mbOK);
}

void TFormConselho::Confirmar()
{
    // The order is fixed: required fields, then the screen's own antesDeGravar, then the save. A
    // failed check leaves the row and the page as they are.
    if (!TCadastro::verificaObrigatorios(obrigatorios))
        return;
    if (antesDeGravar)
        antesDeGravar();
    // After a failed save the form stays in edit state, even when the list page is shown, so the
    // operator can confirm again or drop the change with Cancelar.
    if (!TCadastro::gravaContandoErros(cds_)) {
        if (listaAposFalha)
            cadastro_.mostraPagina(cadastro_.tsLista);
        dialogos().mensagemPadrao(erroAoGravar, mtError, mbOK);
        return;
    }
    dialogos().mensagemPadrao(QStringLiteral("Registro Gravado com Sucesso!!!"), mtInformation, mbOK);
    Cancelar();
}

// ------------------------------------------------------------------ values of the row

void TFormConselho::escreve(const QString& campo, const QVariant& valor)
{
    // Only the dataset enters edit state here, not the form. A caller that may write while
    // browsing has to follow with entraEmEdicao, as pesquisaConselho does.
    if (!editandoConselho(cds_))
        cds_.edit();
    cds_.fieldByName(campo).setValue(valor);
}

void TFormConselho::escreveTexto(const QString& campo, const QString& valor)
{
    // A size of zero counts as no limit. With size 5, "ABCDEFG" is written as "ABCDE".
    Field& f = cds_.fieldByName(campo);
    // As a text field takes a longer text: cut to its size.
    escreve(campo, f.size() > 0 ? valor.left(f.size()) : valor);
}

// ------------------------------------------------------------------ entity

QLineEdit* TFormConselho::adicionaEntidade()
{
    edEntidade = cadastro_.adicionaEdit(QStringLiteral("EMPRESA"), QStringLiteral("Entidade"));
    edEntidade->setMaximumWidth(120);
    // Nine digits stop at 999999999, which still fits a signed 32-bit integer.
    soDigitos(edEntidade, 9);
    locempresa = cadastro_.adicionaBusca(edEntidade, QStringLiteral("locempresa"), QStringLiteral("Pesquisar entidade"));
    connect(locempresa, &QToolButton::clicked, this, [this] { executaManipulador([this] { pesquisaEntidade(); }); });
    cadastro_.aoSair(edEntidade, [this] { localizaEntidade(); });
    return edEntidade;
}

bool TFormConselho::entidadeExiste(qlonglong empresa)
{
    Query q;
    q.connection = &conexao();
    q.setSQL(QStringLiteral("SELECT EMPRESA, NOME FROM TABEMPRESA WHERE EMPRESA = :EMPRESA"));
    q.params().add(QStringLiteral("EMPRESA")).setValue(empresa);
    q.open();
    return !q.isEmpty();
}

// A blank edit is left alone. A code found in TABEMPRESA passes silently; one that is absent, or a
// text that is no number, opens the search.
void TFormConselho::localizaEntidade()
{
    const QString texto = edEntidade->text();
    if (StringVazia(texto))
        return;
    bool numero = false;
    const qlonglong codigo = texto.trimmed().toLongLong(&numero);
    if (numero && entidadeExiste(codigo))
        return;
    pesquisaEntidade();
}

void TFormConselho::pesquisaEntidade()
{
    TfrmLocEmpresa frm(this);
    frm.CdsLocEmpresa.setCommandText(QStringLiteral("SELECT EMPRESA,NOME FROM TABEMPRESA ORDER BY EMPRESA"));
    frm.CdsLocEmpresa.open();
    // Confirming an empty list has no current row to take a code from, so it counts as no choice.
    if (frm.mostra() == QDialog::Accepted && !frm.CdsLocEmpresa.isEmpty())
        escreve(QStringLiteral("EMPRESA"), frm.CdsLocEmpresa.fieldByName(QStringLiteral("empresa")).value());
    if (edEntidade->isEnabled())
        edEntidade->setFocus();
}

// ------------------------------------------------------------------ council of a member or meeting

QLineEdit* TFormConselho::adicionaCodigoConselho()
{
    edConselho = cadastro_.adicionaEdit(QStringLiteral("COD_CONSELHO"), QStringLiteral("Código do Conselho Municipal"));
    edConselho->setMaximumWidth(120);
    soDigitos(edConselho, 2);
    Loctipo = cadastro_.adicionaBusca(edConselho, QStringLiteral("Loctipo"), QStringLiteral("Pesquisar conselho"));
    lblConselho = cadastro_.adicionaDescricao(edConselho, QStringLiteral("lblConselho"));
    connect(Loctipo, &QToolButton::clicked, this, [this] { executaManipulador([this] { pesquisaConselho(); }); });
    cadastro_.aoSair(edConselho, [this] { localizaConselho(true); });
    return edConselho;
}

// With pesquisa false an unknown code just leaves the label empty.
void TFormConselho::localizaConselho(bool pesquisa)
{
    if (!descreveConselho() && pesquisa)
        pesquisaConselho();
}

bool TFormConselho::descreveConselho()
{
    // Clearing first keeps the previous council's text from standing beside a code that is blank
    // or not found.
    lblConselho->clear();
    // True means there is nothing to search for, so a row lacking its entity or its code does not
    // open the search window.
    if (StringVazia(edEntidade->text()) || StringVazia(edConselho->text()))
        return true;
    bool numero = false;
    const qlonglong codigo = edConselho->text().trimmed().toLongLong(&numero);
    Query q;
    q.connection = &conexao();
    q.setSQL(QStringLiteral("SELECT TIPO_CONSELHO, NATUREZA, DATAINICIO FROM TCEMT_CONSMUNIC WHERE CODIGO = :CODIGO"));
    q.params().add(QStringLiteral("CODIGO")).setValue(codigo);
    // A text that is no number never reaches the database and ends as not found.
    if (numero)
        q.open();
    if (numero && !q.isEmpty()) {
        lblConselho->setText(QStringLiteral("Tipo Conselho: ") + q.fieldByName(QStringLiteral("tipo_conselho")).asString()
                             + QStringLiteral(" - Natureza: ") + q.fieldByName(QStringLiteral("natureza")).asString()
                             + QStringLiteral(" - Data Inicio: ")
                             + q.fieldByName(QStringLiteral("datainicio")).asDate().toString(QStringLiteral("dd/MM/yyyy")));
        return true;
    }
    return false;
}

void TFormConselho::pesquisaConselho()
{
    TfrmLocConselho frm(this);
    frm.CdsLocCons.setCommandText(QStringLiteral("SELECT * FROM TCEMT_CONSMUNIC ORDER BY codigo"));
    frm.CdsLocCons.open();
    if (frm.mostra() == QDialog::Accepted && !frm.CdsLocCons.isEmpty()) {
        // Taken before escreve, which changes the row's state. A row that was being browsed then
        // gets the detail page and unlocked editors, so the new code can be confirmed or
        // cancelled.
        const bool navegando = !emEdicao();
        escreve(QStringLiteral("COD_CONSELHO"), frm.CdsLocCons.fieldByName(QStringLiteral("CODIGO")).value());
        if (navegando)
            entraEmEdicao();
        descreveConselho();
    }
    if (edConselho->isEnabled())
        edConselho->setFocus();
}

void TFormConselho::conselhoDaLinha()
{
    // Several row changes within one event queue a single lookup, which reads whichever row is
    // current when it runs: three moves give one search at most.
    if (conselhoAgendado_)
        return;
    conselhoAgendado_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the work, so a row change during the search can queue the next lookup.
        // The conditions are tested only now because an edit may have begun, or the form been
        // hidden, since the timer was set.
        conselhoAgendado_ = false;
        // A row whose description could not be read has said so once.
        if (emEdicao() || !isVisible() || !cds_.active() || cds_.isEmpty() || !linhaLida_)
            return;
        leParaATela([this] {
            if (!descreveConselho())
                pesquisaConselho();
        });
    });
}

} // namespace orvo
