// Downloads from a hostile service: both clients stop past the size the
// service listed or announced, or past the download limit, and keep
// nothing; a download on the main thread is cancelled from the wait window.
#include "FileServerFixture.h"

#include "documents/FileServer.h"
#include "documents/PastaTemporaria.h"
#include "documents/QuillboxFiles.h"
#include "net/Http.h"
#include "toolkit/Aguarde.h"

#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace orvo;
using namespace orvo::test;

namespace {

// Far past every limit below: the fake stops there, so a client that does
// not stop ends the test by bytes, not by time.
constexpr uint64_t kSemFim = uint64_t(64) << 20;
constexpr int64_t kQuatroGigas = int64_t(4400) << 20;

// What the folder holds, temporary files of a save included.
QStringList conteudoDe(const QString& pasta)
{
    return QDir(pasta).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

class DownloadsTest : public FileServerFixture {
protected:
    void SetUp() override
    {
        FileServerFixture::SetUp();
        settings.limiteDownloadMB = 1;
        definirConfiguracao(settings);
        novoGerenciador();
        const qint64 cad = fake.addCadastro("TRANSP_CONTRATOS", "ORVO", "CONTRATO_12");
        pasta = fake.addPasta(cad, "Contrato 12", true);
        id = fake.addArquivo(pasta, "contrato.pdf", std::string(1000, 'c'));
        rota = "api/files/arquivos/" + std::to_string(id) + "/download";
    }

    qint64 pasta = 0, id = 0;
    std::string rota;
};

TEST_F(DownloadsTest, AHostileAnswerStopsTheDownloadAndLeavesNoFile)
{
    struct Case {
        const char* name;
        FakeQuillbox::Stream stream;
        qint64 listed; // the size the listing gave; 0: none
        const char* text;
    } cases[] = {
        {"an answer that never ends", {rota, kSemFim, -1}, 0, "limite de 1 MB para downloads"},
        {"listed as 1000 bytes, more keeps coming", {rota, kSemFim, -1}, 1000, "tamanho informado pelo serviço (1000 bytes)"},
        {"listed as 1000 bytes, 4.4 GB announced", {rota, kSemFim, kQuatroGigas}, 1000,
         "tamanho informado pelo serviço (1000 bytes)"},
        {"4.4 GB announced, past the limit", {rota, kSemFim, kQuatroGigas}, 0, "limite de 1 MB"},
    };
    const std::shared_ptr<TArquivo> arquivos = TServer::GetInstance()->Arquivo();
    for (const Case& c : cases) {
        QTemporaryDir destino;
        TGrArquivo modelo(id, QStringLiteral("contrato.pdf"));
        modelo.Tamanho = c.listed;
        fake.streamOnce(c.stream);
        try {
            arquivos->DownloadFile(modelo, destino.path());
            ADD_FAILURE() << c.name << ": taken";
        } catch (const net::HttpError& e) {
            EXPECT_EQ(e.kind(), net::HttpError::Kind::TooLarge) << c.name;
            EXPECT_TRUE(e.text().contains(QString::fromUtf8(c.text))) << c.name << ": " << e.what();
        }
        EXPECT_EQ(conteudoDe(destino.path()), QStringList()) << c.name;
    }

    // To view: nothing is left in the private folder and nothing is opened.
    const QStringList antes = conteudoDe(PastaTemporariaPrivada());
    fake.streamOnce({rota, kSemFim, -1});
    EXPECT_THROW(arquivos->DownloadFile(TGrArquivo(id, QStringLiteral("contrato.pdf")), QString()), net::HttpError);
    EXPECT_EQ(conteudoDe(PastaTemporariaPrivada()), antes);
    EXPECT_TRUE(abertos.isEmpty());

    // The content as a stream, and the document-flow client's download.
    fake.streamOnce({rota, kSemFim, -1});
    EXPECT_THROW(arquivos->DownloadFile(false, id), net::HttpError);
    const QuillboxFilesPtr files = TQuillboxFiles::New();
    for (int64_t declarado : {int64_t(-1), kQuatroGigas}) {
        fake.streamOnce({rota, kSemFim, declarado});
        try {
            files->DownloadArquivo(id);
            ADD_FAILURE() << declarado << ": taken";
        } catch (const net::HttpError& e) {
            EXPECT_EQ(e.kind(), net::HttpError::Kind::TooLarge) << declarado;
        }
    }
    EXPECT_EQ(conteudoDe(PastaTemporariaPrivada()), antes);

    // Within the listed size and the limit, the file is whole.
    QTemporaryDir destino;
    TGrArquivo modelo(id, QStringLiteral("contrato.pdf"));
    modelo.Tamanho = 1000;
    const QString salvo = arquivos->DownloadFile(modelo, destino.path());
    QFile f(salvo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray(1000, 'c'));
    EXPECT_EQ(files->DownloadArquivo(id)->readAll(), QByteArray(1000, 'c'));
}

// The operator presses "Cancelar" in the wait window while a download on
// the main thread waits for the service; a click anywhere else meanwhile is
// kept from its window.
TEST_F(DownloadsTest, TheWaitWindowCancelsADownloadOnTheMainThread)
{
    instalaJanelaEspera();
    QPushButton outro(QStringLiteral("Salvar"));
    outro.show();
    int cliquesNoOutro = 0;
    QObject::connect(&outro, &QPushButton::clicked, [&] { ++cliquesNoOutro; });

    fake.holdAnswers(rota);
    ShowCarregando(true, QStringLiteral("Baixando anexo da API..."));
    ASSERT_NE(FrmAguarde(), nullptr);
    EXPECT_FALSE(FrmAguarde()->btnCancelar->isVisible()); // no transfer yet
    bool botaoVisto = false;
    int larguraComBotao = 0;
    const int largura = FrmAguarde()->width();
    QTimer operador;
    operador.setInterval(5);
    QObject::connect(&operador, &QTimer::timeout, [&] {
        if (fake.count("GET", rota) == 0)
            return;
        operador.stop();
        botaoVisto = FrmAguarde()->btnCancelar->isVisible();
        larguraComBotao = FrmAguarde()->width();
        QTest::mouseClick(&outro, Qt::LeftButton);
        QTest::mouseClick(FrmAguarde()->btnCancelar, Qt::LeftButton);
    });
    operador.start();
    const QuillboxFilesPtr files = TQuillboxFiles::New();
    try {
        files->DownloadArquivo(id);
        ADD_FAILURE() << "not cancelled";
    } catch (const net::HttpError& e) {
        EXPECT_EQ(e.kind(), net::HttpError::Kind::Cancelled);
    }
    fake.releaseAnswers();
    EXPECT_TRUE(botaoVisto);
    EXPECT_EQ(cliquesNoOutro, 0);
    EXPECT_FALSE(FrmAguarde()->btnCancelar->isVisible());
    EXPECT_GT(larguraComBotao, largura); // the title keeps its room
    EXPECT_EQ(FrmAguarde()->width(), largura);
    // The offer is withdrawn: input reaches every window again.
    QTest::mouseClick(&outro, Qt::LeftButton);
    EXPECT_EQ(cliquesNoOutro, 1);
    // Without the wait window up there is nothing to press.
    ShowCarregando(false, QString());
    EXPECT_EQ(files->DownloadArquivo(id)->size(), 1000);
    net::setCancelOffer({});
}
