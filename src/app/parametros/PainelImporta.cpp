/*
 * Lets the operator tick parts of the previous exercise, runs their import in a worker window and
 * shows what came back. The constructor builds the boxes and labels; from then on the table of
 * rotinas() gives the grid rows, the test for an empty selection and the key list for the worker.
 * btnImportarClick drives a run from question to summary, blocking in a local event loop until the
 * worker reports its end. abrePainelImportar owns the panel, which frmPainelImportar returns while
 * it is open.
 */
#include "app/parametros/PainelImporta.h"

#include "app/parametros/Importa.h"
#include "toolkit/Dialogos.h"

#include <QCheckBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvo {

namespace {


// Holds the open panel for frmPainelImportar. A QPointer goes to null when the panel is destroyed,
// so a late reader gets nullptr and not a dangling address.
QPointer<TfrmPainelImportar>& telaPainelImporta()
{
    static QPointer<TfrmPainelImportar> p;
    return p;
}

} // namespace

TfrmPainelImportar* frmPainelImportar()
{
    return telaPainelImporta();
}

TfrmPainelImportar::TfrmPainelImportar(QWidget* parent) : TFormBaseCompras(parent)
{
    setObjectName(QStringLiteral("frmPainelImportar"));
    setTitulo(QStringLiteral("Importar Exercício Anterior"));
    resize(560, 440);
    PnInc->hide();
    pnlBtnOk->hide();
    pnlBtnCancel->hide();

    auto* grade = new QGridLayout(PnCorpo);
    grade->setContentsMargins(16, 12, 16, 12);
    lblResumo = new QLabel(QStringLiteral("Resumo"), PnCorpo);
    lblResumo->setObjectName(QStringLiteral("lblResumo"));
    QFont negrito = lblResumo->font();
    negrito.setBold(true);
    lblResumo->setFont(negrito);
    grade->addWidget(lblResumo, 0, 1);
    // The texts carry accents and are read as UTF-8; the object names are plain ASCII. Boxes start
    // ticked, so an untouched panel imports the ten routines.
    auto caixa = [this](const char* nome, const char* texto) {
        auto* c = new QCheckBox(QString::fromUtf8(texto), PnCorpo);
        c->setObjectName(QString::fromLatin1(nome));
        c->setChecked(true);
        return c;
    };
    auto rotulo = [this](const char* nome, const char* texto) {
        auto* l = new QLabel(QString::fromUtf8(texto), PnCorpo);
        l->setObjectName(QString::fromLatin1(nome));
        return l;
    };
    chkParametros = caixa("chkParametros", "Parâmetros");
    lParam = rotulo("lParam", "Parâmetros");
    chkAtosEPublicacoes = caixa("chkAtosEPublicacoes", "Atos e Publicações");
    lAtos = rotulo("lAtos", "Atos e Publicações");
    chkBancosKavo = caixa("chkBancosKavo", "Bancos Kavo");
    lKavo = rotulo("lKavo", "Bancos Kavo");
    chkEquipeGoverno = caixa("chkEquipeGoverno", "Equipe de Governo");
    lEqGov = rotulo("lEqGov", "Equipe de Governo");
    chkSecretarias = caixa("chkSecretarias", "Secretarias");
    lSecr = rotulo("lSecr", "Secretarias");
    chkContratos = caixa("chkContratos", "Contratos");
    lContratos = rotulo("lContratos", "Contratos");
    chkConvenios = caixa("chkConvenios", "Convênios");
    lConvenios = rotulo("lConvenios", "Convênios");
    chkLicitacoes = caixa("chkLicitacoes", "Licitações");
    lLicita = rotulo("lLicita", "Licitações");
    chkTerceiroSetor = caixa("chkTerceiroSetor", "Terceiro Setor");
    lTerceiroSetor = rotulo("lTerceiroSetor", "Terceiro Setor");
    chkAtualizandoChaves = caixa("chkAtualizandoChaves", "Atualizando Chaves");
    lAtuChaves = rotulo("lAtuChaves", "Atualizando Chaves");
    // Row 0 has the heading, so the routines take rows 1 to 10 and leave linha at 11 for the
    // button. rotinas() copies the member pointers, so it can be called only once the boxes and
    // labels above exist.
    int linha = 1;
    for (const Rotina& r : rotinas()) {
        grade->addWidget(r.caixa, linha, 0);
        grade->addWidget(r.resumo, linha++, 1);
    }
    btnImportar = new QPushButton(QStringLiteral("Importar"), PnCorpo);
    btnImportar->setObjectName(QStringLiteral("btnImportar"));
    btnImportar->setAutoDefault(false);
    grade->addWidget(btnImportar, linha, 0, 1, 2, Qt::AlignRight);
    grade->setColumnStretch(1, 1);
    connect(btnImportar, &QPushButton::clicked, this, &TfrmPainelImportar::btnImportarClick);
}

// One row per routine: box, label, the text the label falls back to and the key the worker gets.
// The order here is both the order on screen and the order of the keys in rotinasMarcadas.
std::array<TfrmPainelImportar::Rotina, 10> TfrmPainelImportar::rotinas() const
{
    return {{{chkParametros, lParam, "Parâmetros", "Parametros"},
             {chkAtosEPublicacoes, lAtos, "Atos e Publicações", "Atos"},
             {chkBancosKavo, lKavo, "Bancos Kavo", "BancosKavo"},
             {chkEquipeGoverno, lEqGov, "Equipe de Governo", "EquipeGoverno"},
             {chkSecretarias, lSecr, "Secretarias", "Secretarias"},
             {chkContratos, lContratos, "Contratos", "Contratos"},
             {chkConvenios, lConvenios, "Convênios", "Convenios"},
             {chkLicitacoes, lLicita, "Licitações", "Licitacoes"},
             {chkTerceiroSetor, lTerceiroSetor, "Terceiro Setor", "TerceiroSetor"},
             {chkAtualizandoChaves, lAtuChaves, "Atualizando Chaves", "AtualizarChaves"}}};
}

bool TfrmPainelImportar::RotinaMarcada() const
{
    for (const Rotina& r : rotinas())
        if (r.caixa->isChecked())
            return true;
    return false;
}

void TfrmPainelImportar::LimpaResumo()
{
    for (const Rotina& r : rotinas())
        r.resumo->setText(QString::fromUtf8(r.legenda));
}

QString TfrmPainelImportar::rotinasMarcadas() const
{
    // With Parâmetros and Contratos ticked the loop builds "Parametros,Contratos," and the last
    // comma is cut, giving "Parametros,Contratos". With nothing ticked the result is empty, a case
    // btnImportarClick stops before it gets here.
    QString lista;
    for (const Rotina& r : rotinas())
        if (r.caixa->isChecked())
            lista += QString::fromLatin1(r.chave) + QLatin1Char(',');
    if (lista.endsWith(QLatin1Char(',')))
        lista.chop(1);
    return lista;
}

void TfrmPainelImportar::btnImportarClick()
{
    if (dialogos().mensagemPadrao(QStringLiteral("Confirma Importação dos dados do Exercício anterior?"), mtConfirmation,
                                  TMsgDlgButtons(mbYes) | mbNo, kAtencao)
        != mbYes)
        return;
    if (!RotinaMarcada()) {
        dialogos().mensagemPadrao(
            QStringLiteral("Nenhuma rotina marcada para Importar! Escolha uma rotina e tente novamente!"),
            mtInformation, mbOK, kAtencao);
        return;
    }
    // The worker stays above the panel: a modal window of the panel, which
    // window managers keep above it even when the operator clicks the
    // panel, and under the boxes of the run, which open modal over it. A
    // window on top of every other would hide those boxes; a plain window
    // of the panel goes under it at the first click on the panel.
    auto* worker = new TfrmImporta(this);
    worker->setWindowModality(Qt::ApplicationModal);
    definirFrmImporta(worker);
    worker->RotinasImportar = rotinasMarcadas();

    btnImportar->setEnabled(false);
    // The run happens in the worker's timer while this waits; the operator's
    // input waits too, so nothing here can be pressed or closed half way.
    QEventLoop espera;
    // Connected before show, and the tag is tested before exec, because a quit that comes before
    // the loop runs is lost and the wait after it would not end. A tag of 1 right after show
    // therefore skips the wait.
    connect(worker, &TfrmImporta::terminou, &espera, &QEventLoop::quit);
    worker->show();
    if (worker->tag() != 1)
        espera.exec(QEventLoop::ExcludeUserInputEvents);
    btnImportar->setEnabled(true);

    // The captions come back first, so a routine with an empty summary shows its caption and not
    // the result of an earlier run.
    LimpaResumo();
    const ResumoImportacao& r = worker->resultados();
    // Pairs labels and summary fields by hand; a routine added to rotinas() needs its entry here
    // too, or its summary is not shown.
    const std::pair<QLabel*, const QString*> resumos[] = {
        {lParam, &r.Parametros},       {lAtos, &r.Atos},           {lKavo, &r.BancosKavo},
        {lEqGov, &r.EquipeGoverno},    {lSecr, &r.Secretarias},    {lContratos, &r.Contratos},
        {lConvenios, &r.Convenios},    {lLicita, &r.Licitacoes},   {lTerceiroSetor, &r.TerceiroSetor},
        {lAtuChaves, &r.AtualizarChaves}};
    for (const auto& [rotulo, texto] : resumos)
        if (!texto->isEmpty())
            rotulo->setText(*texto);
    delete worker;
    definirFrmImporta(nullptr);
}

// exec returns when the panel closes. The panel is deleted here and not left to dono, which as its
// parent would otherwise keep it until its own destruction.
void abrePainelImportar(QWidget* dono)
{
    auto* tela = new TfrmPainelImportar(dono);
    telaPainelImporta() = tela;
    tela->exec();
    delete tela;
    telaPainelImporta() = nullptr;
}

} // namespace orvo
