/*
 * Runs the import of the previous year once, behind a small fixed window that shows how far it has
 * got. The first show starts a timer, and its timeout calls ImportarAnexos directly, so the event
 * loop stands still until that returns. Meanwhile the callbacks from progresso() update the labels
 * and gauge and let pending events through. The outcome is shown in a box, and then terminou is
 * emitted. RotinasImportar has to be set before the timer fires, because it is copied into
 * importacao_ only then.
 */
#include "app/parametros/Importa.h"

#include "app/shell/FormBase.h"
#include "data/BaseDados.h"
#include "toolkit/Dialogos.h"
#include "toolkit/EGauge.h"
#include "toolkit/JanelaFixa.h"
#include "data/EventosPendentes.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace orvo {

namespace {

QPointer<TfrmImporta>& telaImporta()
{
    static QPointer<TfrmImporta> j;
    return j;
}

QLabel* rotulo(QWidget* pai, const char* nome, const QString& texto)
{
    auto* l = new QLabel(texto, pai);
    l->setObjectName(QString::fromLatin1(nome));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, Qt::white);
    l->setPalette(p);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

void mostraResultado(bool ok)
{
    if (ok)
        dialogos().mensagemPadrao(QStringLiteral("Importação Realizada Com Sucesso!"), mtInformation, mbOK,
                                  QStringLiteral("Atenção"));
    else
        dialogos().mensagemPadrao(QStringLiteral("Erros ao realizar a importação!"), mtError, mbOK,
                                  QStringLiteral("Erro"));
}

} // namespace

TfrmImporta* frmImporta()
{
    return telaImporta();
}

void definirFrmImporta(TfrmImporta* janela)
{
    telaImporta() = janela;
}

// progresso() runs before the labels and gauge exist. Its callbacks capture only this and read the
// members when called, so none of them may be called until the constructor body has created the
// widgets.
TfrmImporta::TfrmImporta(QWidget* parent)
    : TForm(parent, flagsJanelaFixa()), importacao_(*dm(), progresso())
{
    setObjectName(QStringLiteral("frmImporta"));
    setWindowTitle(QStringLiteral("Importar Exercício Anterior"));
    setFixedSize(460, 110);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Panel1 = new TPainelGradiente(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->rotulo()->hide();
    layout->addWidget(Panel1);
    auto* corpo = new QVBoxLayout;
    corpo->setContentsMargins(2, 4, 2, 4);
    qobject_cast<QBoxLayout*>(Panel1->layout())->insertLayout(1, corpo, 1);
    Label1 = rotulo(Panel1, "Label1", QStringLiteral("Aguarde, Importando..."));
    LbRecNo = rotulo(Panel1, "LbRecNo", QString());
    LbRecNo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Gauge1 = new TEvGauge(Panel1);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    Gauge1->setGaugeStyle(TEvGauge::gsBar);
    Gauge1->setShowPercent(true);
    Gauge1->setAutoSize(false);
    Gauge1->setMinimumHeight(20);
    Gauge1->Initialize(0, 1);
    corpo->addWidget(Label1);
    corpo->addWidget(LbRecNo);
    corpo->addWidget(Gauge1);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(true);
    // The 300 ms give the event loop time to paint the window before the run takes over.
    Timer1->setInterval(300);
    connect(Timer1, &QTimer::timeout, this, &TfrmImporta::Timer1Timer);
    fixaJanela(this);
}

TfrmImporta::~TfrmImporta()
{
    // The comparison keeps a dying window from erasing the registration of another one that has
    // taken its place.
    if (telaImporta() == this)
        telaImporta() = nullptr;
}

ProgressoImportacao TfrmImporta::progresso()
{
    ProgressoImportacao p;
    p.inicio = [this](const QString& texto) {
        Label1->setText(texto);
        Gauge1->Initialize(0, 0);
        LbRecNo->clear();
        // Without this the new text would not be painted during the run. It also lets input and
        // close events in halfway, which is why executando_ is checked elsewhere.
        processaEventosPendentes();
    };
    p.total = [this](int total) { Gauge1->setMaxValue(total); };
    p.linha = [this](int feitas, const QString& chave) {
        Gauge1->setProgress(feitas);
        LbRecNo->setText(chave);
        processaEventosPendentes();
    };
    return p;
}

void TfrmImporta::showEvent(QShowEvent* e)
{
    TForm::showEvent(e);
    if (!iniciado_ && !e->spontaneous()) { // once, whatever shows it again
        iniciado_ = true;
        Timer1->start();
    }
}

// Nothing on the window closes it (it has no title bar): it ends with the run.
void TfrmImporta::closeEvent(QCloseEvent* e)
{
    // The timer test covers the wait between the first show and the start of the run, when
    // executando_ is still false.
    if (executando_ || Timer1->isActive())
        e->ignore();
    else
        TForm::closeEvent(e);
}

void TfrmImporta::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape)
        return;
    TForm::keyPressEvent(e);
}

void TfrmImporta::Timer1Timer()
{
    Timer1->stop();
    if (executando_)
        return;
    executando_ = true;
    importacao_.RotinasImportar = RotinasImportar;
    // Starts as false so that an exception, which skips the assignment, is reported as a failed
    // import.
    bool ok = false;
    try {
        ok = importacao_.ImportarAnexos();
    } catch (...) {
        // Reported below; the panel must not wait for ever.
    }
    // Cleared after both outcomes and before the result box, since closeEvent refuses to close
    // while it is set.
    executando_ = false;
    if (!paradaPedida()) // when the program is ending no box may hold it up
        mostraResultado(ok);
    // Set before the signal, so a directly connected slot already sees 1. Both steps also follow a
    // failed run.
    tag_ = 1;
    emit terminou();
}

} // namespace orvo
