#include "app/cadastros/Cadastro.h"

#include "app/shell/Aplicacao.h"
#include "app/shell/Funcoes.h"
#include "data/BaseDados.h"
#include "data/EventosPendentes.h"
#include "toolkit/Aplicativo.h"
#include "toolkit/Dialogos.h"
#include "toolkit/EvDBNumEdit.h"
#include "toolkit/EvDateEdit.h"
#include "toolkit/FieldLink.h"
#include "toolkit/OrvoDBGridConsulta.h"


#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvo {

namespace {


Tdm& dados()
{
    Tdm* d = dm();
    if (!d)
        throw std::runtime_error("O módulo de dados não foi criado.");
    return *d;
}

void rollbackAberto()
{
    if (dm() && dm()->Conexao.inTransaction())
        dm()->Conexao.rollback();
}

bool editando(const DataSet& ds)
{
    return ds.state() == DataSetState::Insert || ds.state() == DataSetState::Edit;
}

// Starts the connection's transaction unless one is active and applies the
// change log; returns the error count of that apply.
int aplica(ClientDataSet& cds, int maxErros)
{
    Connection& c = dados().Conexao;
    c.connect();
    if (!c.inTransaction())
        c.startTransaction();
    return cds.applyUpdates(maxErros);
}

// Runs an action when its editor is left; see TCadastro::aoSair.
class AcaoDeSaida : public QObject {
public:
    AcaoDeSaida(QWidget* editor, TCadastro& cadastro, std::function<void()> acao)
        : QObject(editor), editor_(editor), cadastro_(cadastro), acao_(std::move(acao))
    {
        editor->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != editor_ || event->type() != QEvent::FocusOut)
            return false;
        const Qt::FocusReason motivo = static_cast<QFocusEvent*>(event)->reason();
        // A menu or another window taking the focus is not leaving the editor.
        if (motivo == Qt::PopupFocusReason || motivo == Qt::ActiveWindowFocusReason || !cadastro_.acoesDeSaidaAtivas())
            return false;
        // The value first, as the editor's own exit would write it.
        if (FieldLink* l = editor_->findChild<FieldLink*>(QString(), Qt::FindDirectChildrenOnly)) {
            try {
                l->updateRecord();
            } catch (const std::exception&) {
                return false;
            }
        }
        // The action's reads may fail: their error is the application's,
        // never one that crosses Qt's event frames.
        executaManipulador(acao_);
        return false;
    }

private:
    QWidget* editor_;
    TCadastro& cadastro_;
    std::function<void()> acao_;
};

} // namespace

void mostraErroCadastro(const std::exception& e)
{
    if (dynamic_cast<const EAbort*>(&e))
        return;
    dialogos().mensagemPadrao(QString::fromUtf8(e.what()), mtError, mbOK, QStringLiteral("Erro"));
}

// ------------------------------------------------------------------ memo

TDBMemo::TDBMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, &TDBMemo::corta);
}

void TDBMemo::setLimite(int caracteres)
{
    limite_ = caracteres;
    corta();
}

void TDBMemo::corta()
{
    // The characters shown (a line break is one), cut where they are:
    // setPlainText(toPlainText()) would make every no-break space a plain one.
    if (limite_ <= 0 || document()->characterCount() - 1 <= limite_)
        return;
    const int posicao = std::min(textCursor().position(), limite_);
    QTextCursor alem(document());
    alem.setPosition(limite_);
    alem.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    alem.removeSelectedText();
    QTextCursor c = textCursor();
    c.setPosition(posicao);
    setTextCursor(c);
}

void TDBMemo::keyPressEvent(QKeyEvent* e)
{
    const int k = e->key();
    const bool semModificadores = (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (teclasNavegam_ && semModificadores
        && (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Down || k == Qt::Key_Up)) {
        // The window's focus chain, not the memo's own use of these keys.
        QWidget::focusNextPrevChild(k != Qt::Key_Up);
        e->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}

// ------------------------------------------------------------------ machinery

TCadastro::TCadastro(TFormBase& tela, bool ligaBotoes) : tela_(tela), portal_(ligaBotoes)
{
    sqlLista.setObjectName(QStringLiteral("sqlLista"));
    dspLista.setObjectName(QStringLiteral("dspLista"));
    cdsLista.setObjectName(QStringLiteral("cdsLista"));
    if (Tdm* d = dm())
        sqlLista.connection = &d->Conexao;
    dspLista.dataSet = &sqlLista;
    cdsLista.provider = &dspLista;
    cdsLista.readOnly = true;
    cdsLista.afterOpen = [this](DataSet&) { configuraGrade(); };

    montaPaginas();
    if (!ligaBotoes)
        return;
    ligaAoManipulador(tela_.BtnIncluir, &QToolButton::clicked, this, &TCadastro::Incluir);
    ligaAoManipulador(tela_.BtnAlterar, &QToolButton::clicked, this, &TCadastro::Alterar);
    ligaAoManipulador(tela_.BtnExcluir, &QToolButton::clicked, this, &TCadastro::Excluir);
    ligaAoManipulador(tela_.BtnOk, &QPushButton::clicked, this, &TCadastro::Confirmar);
    ligaAoManipulador(tela_.BtnCancel, &QPushButton::clicked, this, &TCadastro::Cancelar);
}

TCadastro::~TCadastro()
{
    // The grid must not outlive the list it shows.
    DBGrid1->setDataSet(nullptr);
}

void TCadastro::montaPaginas()
{
    RzPageControl1 = new QStackedWidget(tela_.PnCorpo);
    RzPageControl1->setObjectName(QStringLiteral("RzPageControl1"));
    auto* corpo = new QVBoxLayout(tela_.PnCorpo);
    corpo->setContentsMargins(4, 4, 4, 4);
    corpo->addWidget(RzPageControl1);

    tsLista = new QWidget;
    tsLista->setObjectName(QStringLiteral("tsLista"));
    auto* lista = new QHBoxLayout(tsLista);
    DBGrid1 = new TOrvoDBGridConsulta(tsLista);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setDataSet(&cdsLista);
    lista->addWidget(DBGrid1, 1);
    ladoLista_ = new QVBoxLayout;
    lista->addLayout(ladoLista_);
    RzPageControl1->addWidget(tsLista);

    tsDetalhe = new QWidget;
    tsDetalhe->setObjectName(QStringLiteral("tsDetalhe"));
    auto* detalhe = new QVBoxLayout(tsDetalhe);
    campos_ = new QGridLayout;
    campos_->setColumnStretch(1, 1);
    detalhe->addLayout(campos_);
    detalhe->addStretch();
    RzPageControl1->addWidget(tsDetalhe);
}

void TCadastro::defineLista(const QString& sql, const QString& chave, std::vector<ColunaLista> colunas)
{
    sqlLista.setSQL(sql);
    chaveLista_ = chave;
    colunas_ = std::move(colunas);
}

void TCadastro::defineListaNoDetalhe(std::vector<ColunaLista> colunas)
{
    colunas_ = std::move(colunas);
    DBGrid1->setDataSet(detalhe_);
}

void TCadastro::configuraGrade()
{
    DataSet* lista = DBGrid1->dataSet();
    if (!lista || !lista->active())
        return;
    for (int i = 0; i < lista->fieldCount(); ++i)
        lista->field(i).visible = false;
    for (const ColunaLista& c : colunas_)
        if (Field* f = lista->findField(c.campo)) {
            f->visible = true;
            f->displayLabel = c.titulo;
        }
    DBGrid1->dataSetModel()->refreshColumns();
    QHeaderView* h = DBGrid1->horizontalHeader();
    for (int i = 0; i < int(colunas_.size()); ++i) {
        const int logica = DBGrid1->dataSetModel()->columnOf(colunas_[size_t(i)].campo);
        if (logica < 0)
            continue;
        h->moveSection(h->visualIndex(logica), i);
        if (colunas_[size_t(i)].largura > 0)
            DBGrid1->setColumnWidth(logica, colunas_[size_t(i)].largura);
    }
    // Columns aligned otherwise than the grid's own way are drawn again.
    DBGrid1->onDrawColumnCell = [this](QPainter& p, const QStyleOptionViewItem& o, const QModelIndex& i) {
        const Field* f = DBGrid1->dataSetModel()->fieldAt(i.column());
        for (const ColunaLista& c : colunas_)
            if (f && c.alinhamento != Qt::AlignLeft && f->fieldName().compare(c.campo, Qt::CaseInsensitive) == 0) {
                p.fillRect(o.rect, DBGrid1->cellBackground(i));
                p.drawText(o.rect.adjusted(2, 0, -2, 0), int(c.alinhamento | Qt::AlignVCenter), o.text);
            }
    };
}

void TCadastro::defineDetalhe(ClientDataSet& cds, const QString& chave)
{
    detalhe_ = &cds;
    chaveDetalhe_ = chave;
    // Before the editors' links, so that they see the read-only marks.
    connect(&cds, &DataSet::dataReset, this, &TCadastro::marcaSomenteLeitura);
    if (!portal_)
        return;
    connect(&cds, &DataSet::stateChanged, this, &TCadastro::AtivarBotoes);
    connect(&cds, &DataSet::dataReset, this, &TCadastro::AtivarBotoes);
}

void TCadastro::marcaSomenteLeitura()
{
    if (!detalhe_ || !detalhe_->active())
        return;
    for (const QString& campo : somenteLeitura_)
        if (Field* f = detalhe_->findField(campo))
            f->readOnly = true;
}

QLabel* TCadastro::rotuloDe(const QString& campo, const QString& texto, Qt::Alignment alinhamento)
{
    auto* l = new QLabel(texto, tsDetalhe);
    l->setObjectName(QStringLiteral("lbl") + campo);
    campos_->addWidget(l, linhas_, 0, Qt::AlignLeft | alinhamento);
    return l;
}

void TCadastro::posiciona(QWidget* editor, const QString& campo)
{
    campos_->addWidget(editor, linhas_++, 1);
    editores_.emplace_back(campo, editor);
}

void TCadastro::liga(QWidget* editor, const QString& campo)
{
    posiciona(editor, campo);
    new FieldLink(editor, detalhe_, campo);
}

int TCadastro::linhaDe(QWidget* editor) const
{
    const int i = campos_->indexOf(editor);
    if (i < 0)
        return -1;
    int linha = 0, coluna = 0, linhas = 0, colunas = 0;
    campos_->getItemPosition(i, &linha, &coluna, &linhas, &colunas);
    return linha;
}

QLineEdit* TCadastro::adicionaCodigo(const QString& campo, const QString& rotulo)
{
    somenteLeitura_ << campo;
    QLineEdit* e = adicionaEdit(campo, rotulo);
    e->setMaximumWidth(120);
    return e;
}

QLineEdit* TCadastro::adicionaEdit(const QString& campo, const QString& rotulo)
{
    rotuloDe(campo, rotulo);
    auto* e = new QLineEdit(tsDetalhe);
    e->setObjectName(QStringLiteral("ed") + campo);
    liga(e, campo);
    return e;
}

TDBMemo* TCadastro::adicionaMemo(const QString& campo, const QString& rotulo, int limite, bool teclasNavegam)
{
    rotuloDe(campo, rotulo, Qt::AlignTop);
    auto* m = new TDBMemo(tsDetalhe);
    m->setObjectName(QStringLiteral("mm") + campo);
    m->setLimite(limite);
    m->setTeclasNavegam(teclasNavegam);
    m->setMinimumHeight(120);
    liga(m, campo);
    return m;
}

QCheckBox* TCadastro::adicionaCaixa(const QString& campo, const QString& texto, const QString& marcado,
                                    const QString& desmarcado)
{
    auto* c = new QCheckBox(texto, tsDetalhe);
    c->setObjectName(QStringLiteral("cb") + campo);
    liga(c, campo);
    c->findChild<FieldLink*>()->setCheckValues(marcado, desmarcado);
    return c;
}

QLabel* TCadastro::adicionaNota(const QString& nome, const QString& texto)
{
    auto* l = new QLabel(texto, tsDetalhe);
    l->setObjectName(nome);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    campos_->addWidget(l, linhas_++, 1);
    return l;
}

QComboBox* TCadastro::adicionaCombo(const QString& campo, const QString& rotulo, const QStringList& itens)
{
    rotuloDe(campo, rotulo);
    auto* c = new QComboBox(tsDetalhe);
    c->setObjectName(QStringLiteral("cb") + campo);
    c->addItems(itens);
    c->setCurrentIndex(-1);
    liga(c, campo);
    return c;
}

TEvDBDateEdit* TCadastro::adicionaData(const QString& campo, const QString& rotulo)
{
    rotuloDe(campo, rotulo);
    auto* e = new TEvDBDateEdit(tsDetalhe);
    e->setObjectName(QStringLiteral("ed") + campo);
    e->setMaximumWidth(120);
    posiciona(e, campo);
    e->setDataSet(detalhe_);
    e->setDataField(campo);
    return e;
}

TEvDBNumEdit* TCadastro::adicionaNumero(const QString& campo, const QString& rotulo, int decimais)
{
    rotuloDe(campo, rotulo);
    auto* e = new TEvDBNumEdit(tsDetalhe);
    e->setObjectName(QStringLiteral("ed") + campo);
    e->setMaximumWidth(120);
    e->setDecimals(decimais);
    posiciona(e, campo);
    e->setDataSet(detalhe_);
    e->setDataField(campo);
    return e;
}

void TCadastro::adicionaControle(const QString& campo, const QString& rotulo, QWidget* editor)
{
    rotuloDe(campo, rotulo);
    editor->setParent(tsDetalhe);
    posiciona(editor, campo);
}

// The editor's row becomes the editor followed by its buttons and labels.
QHBoxLayout* TCadastro::linhaDoEditor(QWidget* editor)
{
    if (auto i = linhasDeEditor_.find(editor); i != linhasDeEditor_.end())
        return i->second;
    const int linha = linhaDe(editor);
    campos_->removeWidget(editor);
    auto* h = new QHBoxLayout;
    h->addWidget(editor);
    h->addStretch(1);
    campos_->addLayout(h, linha, 1);
    linhasDeEditor_[editor] = h;
    return h;
}

QToolButton* TCadastro::adicionaBusca(QWidget* editor, const QString& nome, const QString& dica)
{
    auto* b = new QToolButton(tsDetalhe);
    b->setObjectName(nome);
    b->setAutoRaise(true); // a speed button, locked in browse state
    b->setToolTip(dica);
    b->setIcon(iconeDoEstilo(b->style(), QStyle::SP_FileDialogContentsView));
    b->setFocusPolicy(Qt::NoFocus);
    QHBoxLayout* h = linhaDoEditor(editor);
    h->insertWidget(h->count() - 1, b);
    return b;
}

QLabel* TCadastro::adicionaDescricao(QWidget* editor, const QString& nome)
{
    auto* l = new QLabel(tsDetalhe);
    l->setObjectName(nome);
    l->setTextFormat(Qt::PlainText);
    QHBoxLayout* h = linhaDoEditor(editor);
    h->insertWidget(h->count() - 1, l);
    return l;
}

QLabel* TCadastro::rotulo(const QString& campo) const
{
    return tsDetalhe->findChild<QLabel*>(QStringLiteral("lbl") + campo, Qt::FindDirectChildrenOnly);
}

void TCadastro::aoSair(QWidget* editor, std::function<void()> acao)
{
    new AcaoDeSaida(editor, *this, std::move(acao));
}

bool TCadastro::acoesDeSaidaAtivas() const
{
    return acoesDeSaida_ && tela_.BtnOk->isEnabled();
}

QWidget* TCadastro::editor(const QString& campo) const
{
    for (const auto& [nome, w] : editores_)
        if (nome.compare(campo, Qt::CaseInsensitive) == 0)
            return w;
    return nullptr;
}

void TCadastro::defineOrdem(const QString& tabela)
{
    tabelaOrdem_ = tabela;
    btnCancelarCota = new QPushButton(QStringLiteral("&Acima"), tsLista);
    btnCancelarCota->setObjectName(QStringLiteral("btnCancelarCota"));
    btnCancelarCota->setIcon(iconeDoEstilo(btnCancelarCota->style(), QStyle::SP_ArrowUp));
    RzBitBtn1 = new QPushButton(QStringLiteral("Abaixo"), tsLista);
    RzBitBtn1->setObjectName(QStringLiteral("RzBitBtn1"));
    RzBitBtn1->setIcon(iconeDoEstilo(RzBitBtn1->style(), QStyle::SP_ArrowDown));
    ladoLista_->addWidget(btnCancelarCota);
    ladoLista_->addWidget(RzBitBtn1);
    ladoLista_->addStretch();
    ligaAoManipulador(btnCancelarCota, &QPushButton::clicked, this, &TCadastro::MoveAcima);
    ligaAoManipulador(RzBitBtn1, &QPushButton::clicked, this, &TCadastro::MoveAbaixo);
}

// ------------------------------------------------------------------ pages and states

void TCadastro::mostraPagina(QWidget* pagina)
{
    RzPageControl1->setCurrentWidget(pagina);
}

bool TCadastro::emEdicao() const
{
    return detalhe_ && detalhe_->active() && editando(*detalhe_);
}

// Confirmar goes with an open edit and also with changes a failed apply
// left in the detail, so that the operator can try again or drop them.
void TCadastro::AtivarBotoes()
{
    const bool gravando = emEdicao() || (detalhe_ && detalhe_->active() && (detalhe_->changeCount() > 0 || gravacaoFalhou_));
    tela_.BtnOk->setEnabled(gravando);
    tela_.BtnCancel->setEnabled(gravando);
    tela_.BtnIncluir->setEnabled(!gravando);
    tela_.BtnAlterar->setEnabled(!gravando);
    tela_.BtnExcluir->setEnabled(!gravando);
}

void TCadastro::modoNavegacao()
{
    DesabilitaCampos(&tela_);
    tela_.BtnSair->setEnabled(true);
}

void TCadastro::modoEdicao()
{
    // Locked first: the bound editors unlock themselves when their dataset
    // changes, and those exempt from the switch must stay as browse left them.
    DesabilitaCampos(&tela_);
    HabilitaCampos(&tela_);
    tela_.BtnCancel->setEnabled(true);
    tela_.BtnSair->setEnabled(false);
}

// The bound edits would take Esc for their own field or cancel the dataset
// behind the form's back, leaving the detail page without an edit.
bool TCadastro::escPressionaCancelar(const QKeyEvent* e)
{
    if (e->key() != Qt::Key_Escape || (e->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    for (QPushButton* b : {tela_.BtnCancel, tela_.BtnSair})
        if (b->isVisibleTo(&tela_) && b->isEnabled()) {
            b->click();
            return true;
        }
    return false;
}

bool TCadastro::verificaObrigatorios(const std::vector<Obrigatorio>& verificacoes)
{
    for (const Obrigatorio& v : verificacoes) {
        if (!v.emBranco())
            continue;
        dialogos().mensagemPadrao(v.mensagem, mtWarning, mbOK);
        if (v.controle && v.controle->isEnabled())
            v.controle->setFocus();
        return false;
    }
    return true;
}

bool TCadastro::textoEmBranco(const QString& texto)
{
    return StringVazia(texto);
}

bool TCadastro::dataEmBranco(const QString& texto)
{
    const QString t = texto.trimmed();
    return t.isEmpty() || t == QLatin1String("/  /");
}

QString TCadastro::textoDeData(const TEvDBDateEdit* edit)
{
    if (!edit || dataVazia(edit->textoNormalizado()))
        return QStringLiteral("  /  /    ");
    return edit->text();
}

bool TCadastro::gravaContandoErros(ClientDataSet& cds)
{
    if (editando(cds))
        cds.post();
    int erros = 0;
    Connection& c = dados().Conexao;
    try {
        erros = aplica(cds, -1);
        // A commit that fails is a save that failed; a lost link is the
        // handler's to reconnect, after the screen's box.
        if (erros == 0 && c.inTransaction())
            c.commit();
    } catch (const std::exception&) {
        erros = 1; // a row that stopped the apply, or the commit
    }
    if (erros > 0) {
        if (c.inTransaction())
            c.rollback();
        return false;
    }
    return true;
}

// ------------------------------------------------------------------ the portal registers

bool TCadastro::listaComLinha() const
{
    return cdsLista.active() && !cdsLista.isEmpty();
}

QVariant TCadastro::chaveAtual() const
{
    if (!listaComLinha())
        return {};
    return cdsLista.fieldByName(chaveLista_).value();
}

void TCadastro::FormShow()
{
    mostraPagina(tsLista);
    try {
        AbreLista();
    } catch (const std::exception& e) {
        mostraErroCadastro(e);
    }
    AtivarBotoes();
}

void TCadastro::FormClose()
{
    if (!detalhe_ || !detalhe_->active())
        return;
    try {
        if (editando(*detalhe_))
            detalhe_->cancel();
        if (detalhe_->changeCount() > 0)
            detalhe_->cancelUpdates();
        rollbackAberto();
    } catch (...) {
        // The window goes anyway; the data module's chain is reopened by key
        // the next time.
    }
}

void TCadastro::AbreLista()
{
    cdsLista.close();
    if (parametros)
        parametros(cdsLista.params());
    // The grid takes the rows once their columns are chosen (configuraGrade,
    // after the open): it lays out and sizes the few columns it shows, not
    // every column of the table first.
    const QSignalBlocker semGradeAinda(cdsLista);
    cdsLista.open();
}

void TCadastro::adiantaLista()
{
    try {
        cdsLista.close();
        if (parametros)
            parametros(cdsLista.params());
        cdsLista.adiantaLeitura();
    } catch (const std::exception&) {
        // AbreLista reads again and reports it.
    }
}

void TCadastro::abreDetalhe(const QVariant& id)
{
    detalhe_->close();
    detalhe_->params().add(QStringLiteral("ID")).setValue(id);
    detalhe_->open();
}

void TCadastro::focaInicial()
{
    if (focoInicial)
        focoInicial->setFocus();
}

void TCadastro::Incluir()
{
    try {
        abreDetalhe(-1);
        detalhe_->append();
        if (aposIncluir)
            aposIncluir(*detalhe_);
        mostraPagina(tsDetalhe);
        focaInicial();
    } catch (const std::exception& e) {
        mostraErroCadastro(e);
    }
}

void TCadastro::Alterar()
{
    if (!listaComLinha())
        return;
    if (podeAlterar && !podeAlterar())
        return;
    try {
        abreDetalhe(chaveAtual());
        detalhe_->edit();
        mostraPagina(tsDetalhe);
        focaInicial();
    } catch (const std::exception& e) {
        mostraErroCadastro(e);
    }
}

void TCadastro::Confirmar()
{
    try {
        if (editando(*detalhe_)) {
            if (antesDeGravar)
                antesDeGravar(*detalhe_);
            detalhe_->post();
        }
        if (detalhe_->active() && detalhe_->changeCount() > 0) {
            if (aplica(*detalhe_, 0) > 0)
                throw std::runtime_error("O registro não foi gravado.");
            dados().Conexao.commit();
        }
        gravacaoFalhou_ = false;
        dialogos().mensagemPadrao(QStringLiteral("Registro Salvo com Sucesso!"), mtInformation, mbOK, kAtencao);
        const QVariant salvo = detalhe_->active() && !detalhe_->isEmpty()
            ? detalhe_->fieldByName(chaveDetalhe_).value()
            : QVariant();
        AbreLista();
        if (salvo.isValid() && listaComLinha())
            cdsLista.locate(chaveLista_, salvo);
        mostraPagina(tsLista);
    } catch (const std::exception& e) {
        gravacaoFalhou_ = true;
        rollbackAberto();
        mostraErroCadastro(e);
        releListaAposDesfecho();
    }
    AtivarBotoes();
}

// A commit whose answer was lost may have written what the list does not
// show: once the reconnection has found its outcome, the list is read again.
void TCadastro::releListaAposDesfecho()
{
    Connection& c = dados().Conexao;
    if (!c.temDesfechoPendente())
        return;
    c.aposDesfechos([tela = QPointer<QWidget>(&tela_), this](Connection::FimDaTransacao) {
        if (!tela)
            return;
        QTimer::singleShot(0, tela, [this] {
            try {
                AbreLista();
                if (detalhe_->active() && !detalhe_->isEmpty())
                    cdsLista.locate(chaveLista_, detalhe_->fieldByName(chaveDetalhe_).value());
            } catch (const std::exception& e) {
                mostraErroCadastro(e);
            }
            AtivarBotoes();
        });
    });
}

// What the database holds, after a save whose outcome the screen may not
// have seen: the list read again, on the row it was on.
void TCadastro::releListaAposFalha(const QVariant& chave)
{
    if (!gravacaoFalhou_)
        return;
    gravacaoFalhou_ = false;
    AbreLista();
    if (chave.isValid() && listaComLinha())
        cdsLista.locate(chaveLista_, chave);
}

void TCadastro::Cancelar()
{
    try {
        if (editando(*detalhe_))
            detalhe_->cancel();
        // The outcome of a commit whose answer was lost is found first: what
        // it wrote is not the operator's to drop.
        if (detalhe_->active() && detalhe_->changeCount() > 0)
            detalhe_->cancelUpdates();
        rollbackAberto();
        releListaAposFalha(chaveAtual());
        mostraPagina(tsLista);
    } catch (const std::exception& e) {
        rollbackAberto();
        mostraErroCadastro(e);
    }
    AtivarBotoes();
}

void TCadastro::Excluir()
{
    if (!listaComLinha())
        return;
    if (podeExcluir && !podeExcluir())
        return;
    try {
        abreDetalhe(chaveAtual());
        mostraPagina(tsDetalhe);
        const TMsgDlgBtn r = dialogos().mensagemPadrao(QStringLiteral("Deseja realmente excluir o registro?"),
                                                       mtConfirmation, TMsgDlgButtons(mbYes) | mbNo, kAtencao, mbNo);
        if (r == mbYes) {
            detalhe_->deleteRecord();
            Confirmar();
        }
        mostraPagina(tsLista);
        // A delete that failed goes with the detail; the list is read again
        // once its outcome is known (releListaAposDesfecho).
        detalhe_->close();
        gravacaoFalhou_ = false;
    } catch (const DataSetError&) {
        // The dataset's own words (a listed row gone from the database
        // leaves the detail empty) are the application's handler's to put
        // in Portuguese.
        mostraPagina(tsLista);
        trataExcecao(std::current_exception());
    } catch (const std::exception& e) {
        mostraPagina(tsLista);
        mostraErroCadastro(e);
    }
    AtivarBotoes();
}

void TCadastro::MoveAcima()
{
    trocaOrdem(true);
}

void TCadastro::MoveAbaixo()
{
    trocaOrdem(false);
}

// The two rows exchange their ORDEM straight in the table, in a transaction
// of their own: a refused update undoes the other, and nothing of the swap
// waits for a later Confirmar. Errors reach the application's handler.
void TCadastro::trocaOrdem(bool acima)
{
    if (tabelaOrdem_.isEmpty() || !cdsLista.active() || cdsLista.recordCount() < 2)
        return;
    if (acima ? cdsLista.recNo() <= 1 : cdsLista.recNo() >= cdsLista.recordCount())
        return;
    const Field& chave = cdsLista.fieldByName(chaveLista_);
    const Field& ordem = cdsLista.fieldByName(QStringLiteral("ORDEM"));
    const qlonglong k1 = chave.asLargeInt();
    const qlonglong o1 = ordem.asLargeInt();
    acima ? cdsLista.prior() : cdsLista.next();
    const qlonglong k2 = chave.asLargeInt();
    const qlonglong o2 = ordem.asLargeInt();

    Connection& c = dados().Conexao;
    c.connect();
    const std::string sql = QStringLiteral("UPDATE %1 SET ORDEM = ? WHERE %2 = ?")
                                .arg(quoteIdentifier(tabelaOrdem_), quoteIdentifier(chaveLista_))
                                .toStdString();
    fbx::Transaction tx = c.attachment().startTransaction();
    try {
        tx.execute(sql, {fbx::Value(int64_t(o2)), fbx::Value(int64_t(k1))});
        tx.execute(sql, {fbx::Value(int64_t(o1)), fbx::Value(int64_t(k2))});
        tx.commit();
    } catch (...) {
        if (tx.active())
            tx.rollback();
        cdsLista.locate(chaveLista_, k1);
        throw;
    }
    AbreLista();
    cdsLista.locate(chaveLista_, k1);
}

// ------------------------------------------------------------------ the portal screens' form

TFormCadastro::TFormCadastro(QWidget* parent) : TFormBaseCompras(parent), cadastro_(*this)
{
    pnlBtnImprimir->hide();
    pnlBtnLocalizar->hide();
}

TFormCadastro::~TFormCadastro()
{
    cadastro_.FormClose();
}

void TFormCadastro::setVisible(bool visible)
{
    if (visible && !mostrado_)
        cadastro_.adiantaLista(); // read while the window is shown and painted
    TFormBaseCompras::setVisible(visible);
    if (!visible || mostrado_ || !isVisible())
        return;
    mostrado_ = true;
    cadastro_.AtivarBotoes(); // the first paint shows the buttons as browsing has them
    processaEventosPendentes(); // the window paints before the read
    cadastro_.FormShow();
}

bool TFormCadastro::teclaPrevia(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape && (FormKeyPress(QChar(27)) || cadastro_.escPressionaCancelar(e)))
        return true;
    return TFormBaseCompras::teclaPrevia(e);
}

void TFormCadastro::done(int r)
{
    cadastro_.FormClose();
    TFormBaseCompras::done(r);
}

} // namespace orvo
