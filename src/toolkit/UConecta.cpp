/*
 * Tests a database connection behind a small animated window. The caller fills the three global
 * strings and shows the window; showEvent starts both timers, Timer2 moves the animation each
 * second, and Timer1 fires after five seconds to run the test on the main thread. TestaConexao
 * builds the database string, probes it with StatusConexao, then connects a second time, and
 * Timer1Timer turns its 1 or 0 into the dialog's result. Both connections are local objects, so
 * none outlives the test.
 */
#include "toolkit/UConecta.h"

#include "data/Configuracao.h"
#include "data/Connection.h"
#include "toolkit/Dialogos.h"
#include "data/EventosPendentes.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>
#include <QWidget>

namespace orvo {

QString vServidorConexao;
QString vPortaConexao;
QString vPastaBaseConexao;

namespace {

class PainelGradiente : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The gradient runs to the current width, so the colours change from left to right over
        // the whole panel.
        QLinearGradient g(0, 0, width(), 0);
        g.setColorAt(0, QColor(0, 90, 110));
        g.setColorAt(1, QColor(0, 160, 170));
        p.fillRect(rect(), g);
    }
};

QLabel* rotulo(QWidget* parent, const QString& nome, const QString& texto, const QColor& cor)
{
    auto* l = new QLabel(texto, parent);
    l->setObjectName(nome);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, cor);
    l->setPalette(pal);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

// A frame of the animation: a ring with n of six segments lit.
QPixmap quadro(int n)
{
    QPixmap px(34, 34);
    px.fill(Qt::transparent);
    QPainter p(&px);
    p.setRenderHint(QPainter::Antialiasing);
    for (int k = 0; k < 6; ++k) {
        p.setPen(QPen(k < n ? QColor(255, 255, 255) : QColor(255, 255, 255, 70), 4));
        // Qt counts arcs in sixteenths of a degree, and a negative span runs clockwise. Segment 0
        // starts at 90 degrees (the top), segment 1 at 30; each spans 50 of its 60 degrees,
        // leaving a gap of 10.
        p.drawArc(QRect(4, 4, 26, 26), (90 - k * 60) * 16, -50 * 16);
    }
    return px;
}

// Used by both the probe and the test, so that they open the database with the same account. It
// must run before connect().
void configuraConexao(Connection& c, const QString& dataBase)
{
    const Configuracao& cfg = configuracao();
    c.setParam(QStringLiteral("Database"), dataBase);
    c.setParam(QStringLiteral("User_Name"), cfg.usuarioFolha);
    c.setParam(QStringLiteral("Password"), cfg.senhaFolha);
    c.setParam(QStringLiteral("SQLDialect"), QStringLiteral("3"));
    c.loginPrompt = false;
}

} // namespace

TFConecta::TFConecta(QWidget* parent)
    : TForm(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("FConecta"));
    setWindowTitle(QStringLiteral("Conectando"));
    setFixedSize(200, 63);

    auto* cabecalho = new PainelGradiente(this);
    cabecalho->setObjectName(QStringLiteral("Panel1"));
    cabecalho->setGeometry(0, 0, 200, 63);
    Label1 = rotulo(cabecalho, QStringLiteral("Label1"), QStringLiteral("Conectando"), Qt::white);
    Label1->setGeometry(48, 8, 150, 20);
    Label2 = rotulo(cabecalho, QStringLiteral("Label2"), QStringLiteral("Aguarde"), QColor(0, 128, 128));
    Label2->setGeometry(48, 34, 150, 20);
    for (int k = 0; k < 6; ++k) {
        Image[k] = new QLabel(cabecalho);
        Image[k]->setObjectName(QStringLiteral("Image%1").arg(k + 1));
        Image[k]->setGeometry(8, 14, 34, 34);
        Image[k]->setPixmap(quadro(k + 1));
        // The six frames lie on the same spot; only the first is visible at the start.
        Image[k]->setVisible(k == 0);
    }

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(5000);
    connect(Timer1, &QTimer::timeout, this, &TFConecta::Timer1Timer);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(1000);
    connect(Timer2, &QTimer::timeout, this, &TFConecta::Timer2Timer);
}

void TFConecta::showEvent(QShowEvent* e)
{
    TForm::showEvent(e);
    Label1->setText(QStringLiteral("Conectando"));
    // Lets the window paint before the timers start.
    processaEventosPendentes();
    Timer2->start();
    contador_ = 0;
    Timer1->start();
}

// The window ends with the test: Esc and the operator's close do nothing.
void TFConecta::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape)
        return;
    TForm::keyPressEvent(e);
}

void TFConecta::closeEvent(QCloseEvent* e)
{
    // A spontaneous close comes from the window system, that is, from the operator. It is ignored
    // while the test is still due; a close made by the program goes through.
    if (e->spontaneous() && Timer1->isActive())
        e->ignore();
    else
        TForm::closeEvent(e);
}

void TFConecta::Timer2Timer()
{
    // Runs 0, 1, 2, 3, 4, 5, then 1 again, so the index stays inside the six images and the text
    // has one to five dots.
    contador_ = contador_ >= 5 ? 1 : contador_ + 1;
    Label1->setText(QStringLiteral("Conectando") + QString(contador_, QLatin1Char('.')));
    Image[contador_]->show();
}

void TFConecta::Timer1Timer()
{
    // Stopped first: a box shown by the test runs its own event loop.
    Timer1->stop();
    const int resultado = TestaConexao();
    Timer2->stop();
    done(resultado == 1 ? QDialog::Accepted : QDialog::Rejected);
}

QString TFConecta::bancoDaConexao()
{
    const QString servidor = vServidorConexao.trimmed(), porta = vPortaConexao.trimmed();
    // Without a server the port is dropped too. For example, "srv", "3051" and "/b/f.db" give
    // "srv/3051:/b/f.db". Server and port are trimmed, the path is used as given.
    if (servidor.isEmpty())
        return vPastaBaseConexao;
    return servidor + (porta.isEmpty() ? QString() : QLatin1Char('/') + porta) + QLatin1Char(':') + vPastaBaseConexao;
}

int TFConecta::TestaConexao()
{
    try {
        const QString dataBase = bancoDaConexao();
        // A failed probe ends the test with no box; the box below appears only when the probe
        // opened and the second connect failed.
        if (!StatusConexao(dataBase))
            return 0;
        Connection conexao;
        configuraConexao(conexao, dataBase);
        try {
            conexao.connect();
        } catch (...) {
            dialogos().mensagemPadrao(QStringLiteral("Conexão Falhou!"), mtInformation, mbOK,
                                      QStringLiteral("Atenção"));
            return 0;
        }
        conexao.disconnect();
        // Reached only after disconnect() has also succeeded: an exception from it goes to the
        // outer handler and gives 0.
        return 1;
    } catch (...) {
        return 0;
    }
}

bool TFConecta::StatusConexao(const QString& dataBase)
{
    try {
        Connection conexao;
        configuraConexao(conexao, dataBase);
        conexao.connect();
        conexao.disconnect();
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace orvo
