// The synchronisation screen: its tabs, ticks, options and questions, the
// progress of a run and the lists reloaded after it; and the main window's
// menu entry opening it, with the program's attachment side installed,
// against the fake service.
#include "SincFixture.h"

#include "app/documentos/ServicoAnexosFluxo.h"
#include "app/shell/Principal.h"
#include "app/shell/Sinais.h"
#include "documents/SincronizaAnexos.h"
#include "toolkit/OrvoDBGridConsulta.h"
#include "support/janela_modal.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <csignal>

using namespace orvo;
using namespace orvo::test;

namespace {

// The question texts, which the tests compare whole and in order; a change in wording, accents or
// the \r line break on the screen fails them. Without any option ticked kSemOpcoes is asked, each
// ticked option brings its own question instead, and kBackup comes last in every case.
const QString kSemOpcoes = QString::fromUtf8("Deseja Prosseguir sem marcar nenhuma das opções a Baixo  ?");
const QString kCopia = QString::fromUtf8(
    "Foi selecionado a opção de copiar Anexos para pasta 'ANEXOS_COPIA' \rCom essa opção marcada os anexos serão "
    "copiados para uma pasta com o nome de 'ANEXOS_COPIA' na pasta raiz do sistema, deseja prosseguir ?");
const QString kExclui = QString::fromUtf8(
    "Foi selecionado a opção de Excluir anexos do Orvo\rCom essa opção marcada os anexos serão sincronizados a API "
    "de anexos e depois excluidos da base de dados, deseja prosseguir ?");
const QString kBackup = QString::fromUtf8(
    "É recomendavel fazer um Backup da base de dados antes de começar a integração, deseja prosseguir ?");

// A field without a column gives an empty title, so the caller's comparison fails instead of
// reading the header of section -1.
QString tituloDaColuna(TOrvoDBGridConsulta* grade, const char* campo)
{
    const int c = grade->dataSetModel()->columnOf(QString::fromLatin1(campo));
    return c < 0 ? QString() : grade->model()->headerData(c, Qt::Horizontal).toString();
}

// The grid's titles in the order the operator sees them.
QStringList titulosVisiveis(TOrvoDBGridConsulta* grade)
{
    QStringList t;
    QHeaderView* h = grade->horizontalHeader();
    // The header is walked by visual position and each position turned into its logical column,
    // because hiding and titles go by logical index. A column moved in the layout therefore
    // changes the order of the result.
    for (int v = 0; v < h->count(); ++v) {
        const int l = h->logicalIndex(v);
        if (!grade->isColumnHidden(l))
            t << grade->model()->headerData(l, Qt::Horizontal).toString();
    }
    return t;
}

// Gives the tick of each record in record order, "S" for marked and "N" for unmarked; an empty set
// gives an empty list.
QStringList marcas(ClientDataSet& ds)
{
    QStringList m;
    const int c = ds.fieldByName("MARCA_ITEM").index();
    for (int i = 0; i < ds.recordCount(); ++i)
        m << ds.valueAt(i, c).toString();
    return m;
}

} // namespace

// Owns the screen under test and gives the tests ways to open it, tick a row and read back the
// questions asked.
class TelaSincTest : public SincFixture {
protected:
    void TearDown() override
    {
        // The screen goes before the base fixture is torn down. Left to the member's own
        // destructor, it would outlive TearDown and what the base releases there.
        tela.reset();
        SincFixture::TearDown();
    }
    // Tests insert their rows before calling this, so that the lists load them; a row inserted
    // afterwards needs the module's datasets closed and reopened.
    TfrmSincronizaAnexos& abre()
    {
        tela = std::make_unique<TfrmSincronizaAnexos>();
        tela->show();
        return *tela;
    }
    // Clicks the middle of the tick cell with a real mouse event. visualRect answers in viewport
    // coordinates, hence the click goes to the viewport, and the grid's tab must be the current
    // one for the cell to be laid out.
    void clicaMarca(TOrvoDBGridConsulta* grade, int linha)
    {
        const QRect r = grade->visualRect(grade->dataSetModel()->index(linha, grade->dataSetModel()->columnOf("MARCA_ITEM")));
        QTest::mouseClick(grade->viewport(), Qt::LeftButton, {}, r.center());
    }
    // Keeps the confirmations only. The closing message of a run is an information box, so tests
    // read it from the last recorded call instead.
    QStringList perguntas()
    {
        QStringList t;
        for (const auto& c : caixas->chamadas())
            if (c.tipoMensagem == mtConfirmation)
                t << c.texto;
        return t;
    }

    std::unique_ptr<TfrmSincronizaAnexos> tela;
};

TEST_F(TelaSincTest, TabsColumnsAndOptionsAsTheOperatorSeesThem)
{
    // One contract and one act, so that two tabs each have a row and a mark made on one can be
    // seen not to touch the other.
    insere(2025, "CONTRATO", 1, documento(900), "Contrato", "PDF", "0001/25");
    insere(2025, "ATOS", 3, documento(900), "Decreto");
    TfrmSincronizaAnexos& t = abre();
    EXPECT_EQ(t.windowTitle(), "Sincroniza Anexos");
    EXPECT_EQ(t.lblTitulo->text(), QString::fromUtf8("Selecionar Anexos para Sincronização"));
    QStringList abas;
    for (int i = 0; i < t.pcSincAnexo->count(); ++i)
        abas << t.pcSincAnexo->tabText(i);
    EXPECT_EQ(abas, QStringList({QString::fromUtf8("Licitação"), "Contratos", QString::fromUtf8("Repasses e Transferências"),
                                 "Terceiro Setor", QString::fromUtf8("Atos Publicações")}));
    EXPECT_EQ(t.pcSincAnexo->currentWidget(), t.tsLicitacao);
    EXPECT_EQ(t.tipoDaAba(), "LICITACAO");
    EXPECT_EQ(t.cbCopia->text(), "Copia Anexo para Pasta \"ANEXOS_COPIA\"");
    EXPECT_EQ(t.cbExclui->text(), QString::fromUtf8("Limpa Anexo do Orvo após sinconização"));
    EXPECT_TRUE(t.cbCopia->toolTip().startsWith(QString::fromUtf8("Após a sincronização com a API")));
    EXPECT_EQ(t.lblAviso->text(), QString::fromUtf8("Importante!!! Esta importação pode demorar várias horas."));
    EXPECT_EQ(t.LbAtu->text(), "");
    EXPECT_EQ(t.LbCont->text(), "");

    // Expected titles of each grid from left to right. The single blank is the title of the tick
    // column; hidden columns are left out by titulosVisiveis.
    struct {
        TOrvoDBGridConsulta* grade;
        QStringList titulos;
    } grades[] = {
        {t.DBGridContratos, {" ", "Contrato", "Processo", "Nome Arquivo", "Tipo Arquivo", "Sincronizou?", "Chave"}},
        {t.DBGridLicitacao, {" ", "Processo", "Nome Arquivo", "Tipo Arquivo", "Sincronizou?", "Chave"}},
        {t.DBGridConvenio, {" ", "Convenio", "Processo", "Nome Arquivo", "Tipo Arquivo", "Sincronizou?", "Chave"}},
        {t.DBGridTerceiroSetor, {" ", "Chave do Empenho(PKEMP)", "Nome Arquivo", "Tipo Arquivo", "Sincronizou?", "Chave"}},
        {t.DBGridAtos, {" ", "Tipo", "Nome Arquivo", "Tipo Arquivo", "Sincronizou?", "Chave"}},
    };
    for (const auto& g : grades)
        EXPECT_EQ(titulosVisiveis(g.grade), g.titulos) << g.grade->objectName().toStdString();
    EXPECT_EQ(tituloDaColuna(t.DBGridContratos, "SINC_ARQ"), "Sincronizou?");

    // The tick column toggles; mark and unmark all act on the active tab.
    t.pcSincAnexo->setCurrentWidget(t.tsAtosPublicacoes);
    clicaMarca(t.DBGridAtos, 0);
    EXPECT_EQ(marcas(t.modulo()->cdsAtos), QStringList{"S"});
    t.pcSincAnexo->setCurrentWidget(t.tsContratos);
    t.ImgMarCotLic->click();
    EXPECT_EQ(marcas(t.modulo()->cdsContrato), QStringList{"S"});
    t.ImgDesCotLic->click();
    EXPECT_EQ(marcas(t.modulo()->cdsContrato), QStringList{"N"});
    // The act ticked earlier is still "S" after the contracts were marked and unmarked, which
    // shows that both buttons stop at the active tab.
    EXPECT_EQ(marcas(t.modulo()->cdsAtos), QStringList{"S"});
}

TEST_F(TelaSincTest, EveryQuestionCanStopTheRunAndAYesRunsTheActiveTab)
{
    insere(2025, "CONTRATO", 1, documento(900), "Contrato", "PDF", "0001/25");
    insere(2025, "CONTRATO", 2, documento(800), "Aditivo", "PDF", "0002/25");
    TfrmSincronizaAnexos& t = abre();
    t.pcSincAnexo->setCurrentWidget(t.tsContratos);
    // Both rows are marked first, so that a run let through by mistake would have something to
    // send and the check for no requests means something.
    t.ImgMarCotLic->click();

    // The questions in order; a No at any of them changes nothing.
    struct {
        bool copia, exclui;
        QStringList esperadas;
    } casos[] = {
        {false, false, {kSemOpcoes, kBackup}},
        {true, false, {kCopia, kBackup}},
        {false, true, {kExclui, kBackup}},
        {true, true, {kCopia, kExclui, kBackup}},
    };
    for (const auto& c : casos) {
        t.cbCopia->setChecked(c.copia);
        t.cbExclui->setChecked(c.exclui);
        // The loop variable is the position of the refused question. With both options ticked and
        // position 1, the answers are Yes and No, and exactly kCopia and kExclui must have been
        // asked, never kBackup. The four cases give 2 + 2 + 2 + 3 = 9 refused runs.
        for (int no = 0; no < c.esperadas.size(); ++no) {
            // Cleared on every pass, so that the recorded calls belong to this click alone.
            caixas->limpar();
            for (int i = 0; i < no; ++i)
                caixas->responder(mbYes);
            caixas->responder(mbNo);
            t.BtnOk->click();
            EXPECT_EQ(perguntas(), c.esperadas.mid(0, no + 1)) << no;
            for (const auto& ch : caixas->chamadas())
                EXPECT_EQ(ch.botoes, TMsgDlgButtons(mbYes) | mbNo);
        }
    }
    EXPECT_TRUE(fake.requests().empty());
    EXPECT_EQ(marcas(t.modulo()->cdsContrato), QStringList({"S", "S"}));

    // Yes to all, clearing: the controls wait for the run's end, the
    // message names the reindexing, and the list comes back without the
    // cleared rows.
    t.cbCopia->setChecked(false);
    t.cbExclui->setChecked(true);
    caixas->limpar();
    caixas->responder(mbYes);
    caixas->responder(mbYes);
    bool desabilitados = false;
    // The controls are sampled while the closing message is up, since by the time click() returns
    // they are enabled again and the disabled state could no longer be seen.
    caixas->aoMostrar = [&](const DialogosRoteirizados::Chamada& c) {
        if (c.tipoMensagem == mtInformation)
            desabilitados = !t.pcSincAnexo->isEnabled() && !t.BtnOk->isEnabled() && !t.BtnSair->isEnabled()
                && !t.ImgMarCotLic->isEnabled() && !t.ImgDesCotLic->isEnabled();
    };
    t.BtnOk->click();
    // The hook holds references to locals of this test, so it is removed as soon as the run is
    // over.
    caixas->aoMostrar = nullptr;
    EXPECT_TRUE(desabilitados);
    ASSERT_FALSE(caixas->chamadas().empty());
    EXPECT_EQ(caixas->chamadas().back().texto,
              QString::fromUtf8("Sincronização feita com sucesso, favor reindexar a base de dados\r\rEnviados: 2 | "
                                "Aproveitados: 0 | Ignorados: 0 | Com falha: 0"));
    EXPECT_EQ(t.LbAtu->text(), "Sincronizando Anexos dos Contratos");
    // The progress label stays at the last row handled: its position, the total and its number.
    EXPECT_EQ(t.LbCont->text(), "2 de 2 - 0002/25");
    EXPECT_EQ(t.PB->value(), 2);
    EXPECT_TRUE(t.BtnOk->isEnabled());
    EXPECT_TRUE(t.pcSincAnexo->isEnabled());
    // Both rows were uploaded and cleared, so the reloaded list is empty; the null documents
    // checked below confirm it in the database.
    EXPECT_EQ(t.modulo()->cdsContrato.recordCount(), 0);
    EXPECT_EQ(fake.count("POST", "api/files/arquivos"), 2u);
    for (int chave : {1, 2})
        EXPECT_TRUE(conteudoDe(2025, "CONTRATO", chave).isNull()) << chave;

    // Nothing marked on another tab: the kind's own text.
    insere(2025, "CONVENIO", 4, documento(800), "Termo", "PDF", "12/2025");
    // The agreement was inserted while the screen was open. Closing and reopening the datasets
    // loads it, so the tab has a row that is merely unmarked.
    t.modulo()->AbrirDataset(false);
    t.modulo()->AbrirDataset(true);
    t.pcSincAnexo->setCurrentWidget(t.tsConvenio);
    t.cbExclui->setChecked(false);
    caixas->limpar();
    // With both options off the two answers go to kSemOpcoes and kBackup. The questions come
    // before the check for marked rows, so both are needed to reach the message.
    caixas->responder(mbYes);
    caixas->responder(mbYes);
    t.BtnOk->click();
    EXPECT_EQ(caixas->chamadas().back().texto,
              QString::fromUtf8("Não foi selecionado nenhum anexo de Convenio para sinconização"));
    EXPECT_EQ(caixas->chamadas().back().tipoMensagem, mtInformation);
}

// SIGTERM while a row's upload waits for the service's answer, held or
// trickling in: the upload ends at once, the row is left as a kill would
// leave it (its registration's identifiers not committed, its document
// kept), no other row is begun, no box comes, and the screen and the main
// window close. The next run takes the upload over from the service.
class SinalNaTelaTest : public TelaSincTest, public ::testing::WithParamInterface<bool> {
protected:
    // True when the answer trickles in, false when it is held back entirely.
    bool gotejada() const { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(RespostaDoEnvio, SinalNaTelaTest, ::testing::Values(false, true),
                         [](const auto& i) { return std::string(i.param ? "Trickled" : "Held"); });

TEST_P(SinalNaTelaTest, ASignalWhileARowsUploadWaitsEndsTheProgramAndTheNextRunTakesTheRowOver)
{
    // Each row gets its own document, made from 901, 902 and 903, so a mix-up between rows would
    // show. The number is padded to four digits: 1 gives "0001/25".
    for (int i = 1; i <= 3; ++i)
        insere(2025, "CONTRATO", i, documento(900 + i), QStringLiteral("Doc %1").arg(i), "PDF",
               QStringLiteral("%1/25").arg(i, 4, 10, QLatin1Char('0')));
    // A plain top-level widget plays the main window, to show that the signal closes more than the
    // screen itself.
    QWidget principal;
    principal.show();
    {
        // Must be in place before the signal is raised, as the default action of SIGTERM would end
        // the test process. The block keeps it alive until both windows have closed.
        EncerramentoPorSinal encerramento;
        tela = std::make_unique<TfrmSincronizaAnexos>();
        tela->show();
        tela->pcSincAnexo->setCurrentWidget(tela->tsContratos);
        tela->ImgMarCotLic->click();
        tela->cbExclui->setChecked(true);
        // The upload is stored; its answer never comes.
        if (gotejada())
            fake.trickleOnce("POST", "api/files/arquivos", 20);
        else
            fake.holdOnce("POST", "api/files/arquivos");
        // The signal is raised from the service's side of the POST, so it arrives when the request
        // is already out and the screen is waiting on it.
        fake.runOnce("POST", "api/files/arquivos", [] { std::raise(SIGTERM); });
        caixas->limpar();
        caixas->responder(mbYes);
        caixas->responder(mbYes);
        // Qt ignores a change of modality on a visible window; hidden first, the screen is shown
        // again by exec() as a modal one.
        tela->hide();
        // Queued so that the click happens inside the loop of exec(), as an operator's would.
        // exec() returns only once the screen closes, so the test goes on only if the signal ended
        // it.
        QTimer::singleShot(0, tela.get(), [&] { tela->BtnOk->click(); });
        tela->exec();
        EXPECT_EQ(perguntas(), QStringList({kExclui, kBackup}));
        // Two calls in all, both of them the questions: the interrupted run showed no message of
        // its own.
        EXPECT_EQ(caixas->chamadas().size(), 2u);
        EXPECT_FALSE(tela->isVisible());
        // Goes on processing events while it waits, which the closing of the main window may need.
        QTRY_VERIFY_WITH_TIMEOUT(!principal.isVisible(), 60000);
    }
    for (int i : {1, 2, 3}) {
        for (const char* coluna : {"ID_ANEXOS", "ID_FX_PASTA", "ID_FX_ARQUIVO"})
            EXPECT_EQ(idDe(2025, "CONTRATO", i, coluna), -1) << i << " " << coluna;
        EXPECT_EQ(conteudoDe(2025, "CONTRATO", i), documento(900 + i)) << i;
    }
    // An open transaction would keep the interrupted row's changes pending when the next run
    // starts.
    EXPECT_FALSE(d->Conexao.inTransaction());
    ASSERT_EQ(fake.count("POST", "api/files/arquivos"), 1u);
    ASSERT_EQ(fake.arquivoIds().size(), 1u);
    // The one file the service stored before the signal; its id is kept to prove below that row 1
    // was given this file and not a second copy.
    const int64_t enviado = fake.arquivoIds().front();

    // The next run uses a fresh module with no screen, passing null where the controls would go.
    // The kind is spelt "CONTRATOS" for marking and "CONTRATO" for the run.
    TdmSincAnexos modulo;
    modulo.AbrirDataset(true);
    modulo.MarcarTodas("CONTRATOS", "S");
    modulo.ExcluiAnexos = true;
    EXPECT_TRUE(modulo.SincAnexos(nullptr, nullptr, nullptr, "CONTRATO")) << modulo.MsgErro.toStdString();
    // Three rows: the first reuses the file already stored, the other two are uploaded.
    EXPECT_EQ(modulo.resumo().texto(), "Enviados: 2 | Aproveitados: 1 | Ignorados: 0 | Com falha: 0");
    EXPECT_EQ(idDe(2025, "CONTRATO", 1, "ID_FX_ARQUIVO"), enviado);
    EXPECT_EQ(fake.conteudo(enviado), documento(901).toStdString());
    for (int i : {1, 2, 3})
        EXPECT_TRUE(conteudoDe(2025, "CONTRATO", i).isNull()) << i;
}

// ------------------------------------------------------------------ from the main window

class MenuSincTest : public SincFixture {
protected:
    void SetUp() override
    {
        SincFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked here before building on it.
        if (HasFatalFailure())
            return;
        // The integration is shared by the whole process. It is emptied before installing, so that
        // nothing left by another test takes part.
        integracaoPrincipal() = {};
        instalaIntegracaoAnexos();
    }
    void TearDown() override
    {
        // The window is destroyed while the factory and the integration still exist; only then are
        // both emptied for the next test, and the base goes last.
        janela.reset();
        definirFabricaServicoAnexos({});
        integracaoPrincipal() = {};
        SincFixture::TearDown();
    }

    std::unique_ptr<TfrmTranspPrincipal> janela;
};

TEST_F(MenuSincTest, TheMenuEntryOpensTheScreenAndItsRunReachesTheService)
{
    const QByteArray conteudo = documento(5000, 'c');
    // The same document under the same key in two years. Only the 2025 row is listed, yet the run
    // must write the file's id to the 2024 row as well.
    insere(2025, "CONTRATO", 1, conteudo, "Contrato", "PDF", "0001/25");
    insere(2024, "CONTRATO", 1, conteudo, "Contrato", "PDF", "0001/25");
    outros.clear();
    janela = std::make_unique<TfrmTranspPrincipal>(*d, SessaoOperador{"00042", kLogin, "Maria das Dores", kSenha, "1"});
    janela->FormShow();
    ASSERT_TRUE(d->FluxoOrvo && d->FluxoOrvo->LoginEfetuado());
    EXPECT_TRUE(criaServicoAnexos(nullptr)); // every document screen uploads through the module

    bool viu = false;
    // Registered before the trigger, because trigger() does not return while the modal screen is
    // open. The flag is set first, so a failed check inside is not mistaken for a screen that
    // never opened.
    quandoModal<TfrmSincronizaAnexos>([&](TfrmSincronizaAnexos* t) {
        viu = true;
        EXPECT_EQ(t->parentWidget(), janela.get());
        t->pcSincAnexo->setCurrentWidget(t->tsContratos);
        ASSERT_EQ(t->modulo()->cdsContrato.recordCount(), 1);
        t->ImgMarCotLic->click();
        caixas->responder(mbYes);
        caixas->responder(mbYes);
        t->BtnOk->click();
        // Closes the screen, which lets trigger() return.
        t->BtnSair->click();
    });
    janela->action("SincronizararquivoscomApideanexo1")->trigger();
    ASSERT_TRUE(viu);
    // Nothing was cleared, so the message does not ask for reindexing, unlike the run with the
    // clearing option.
    EXPECT_EQ(caixas->chamadas().back().texto,
              QString::fromUtf8("Sincronização feita com sucesso\r\rEnviados: 1 | Aproveitados: 0 | Ignorados: 0 | "
                                "Com falha: 0"));
    const qint64 id = idDe(2025, "CONTRATO", 1, "ID_FX_ARQUIVO");
    EXPECT_EQ(fake.conteudo(id), conteudo.toStdString());
    EXPECT_EQ(idDe(2024, "CONTRATO", 1, "ID_FX_ARQUIVO"), id);
    EXPECT_EQ(conteudoDe(2025, "CONTRATO", 1), conteudo); // not cleared without the option
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(MenuSincTest, TheDocumentScreensServiceSideUploadsPreviewsAndRemovesThroughTheService)
{
    // The row starts without a document; the upload below has to fill in its identifiers and its
    // synchronised flag.
    insere(2025, "CONTRATO", 7, {}, "Extrato");
    std::unique_ptr<ServicoAnexos> s = criaServicoAnexos(nullptr);
    ASSERT_TRUE(s);
    const QByteArray conteudo = documento(1200, 'p');
    const qlonglong id = s->HabilitaDocumento(arquivo("extrato.pdf", conteudo), "CONTRATO", 7, true);
    EXPECT_GT(id, 0);
    EXPECT_EQ(idDe(2025, "CONTRATO", 7, "ID_FX_ARQUIVO"), id);
    EXPECT_EQ(linha(2025, "CONTRATO", 7).text(0, "SINC_ARQ"), "S");
    // The service object keeps the identifiers of its last upload, and they must agree with those
    // written to the row.
    const ServicoAnexos::Identificadores ids = s->identificadores();
    EXPECT_EQ(ids.vID_FX_ARQUIVO, id);
    EXPECT_EQ(ids.vID_ANEXOS, idDe(2025, "CONTRATO", 7, "ID_ANEXOS"));
    EXPECT_EQ(ids.vID_FX_PASTA, idDe(2025, "CONTRATO", 7, "ID_FX_PASTA"));
    EXPECT_EQ(s->DownloadArquivo(id), conteudo);
    QString mensagem;
    EXPECT_TRUE(s->RemoverArquivo(id, mensagem)) << mensagem.toStdString();
    EXPECT_FALSE(fake.hasArquivo(id));
    // Removing the same file again fails and must leave a message for the operator.
    EXPECT_FALSE(s->RemoverArquivo(id, mensagem));
    EXPECT_FALSE(mensagem.isEmpty());

    // A new act: its names take the description the screen gives.
    s->definirDescricaoAto(QStringLiteral("Decreto 12"));
    // Key 0 stands for an act with no row yet. The description has to be set before the upload,
    // since the registration's origin is built from it: "ATOS_TRANSP|Decreto 12".
    EXPECT_GT(s->HabilitaDocumento(arquivo("decreto.pdf", conteudo), "ATOS", 0, true), 0);
    EXPECT_EQ(fake.cadastro(s->identificadores().vID_ANEXOS)["origem_cad"], "ATOS_TRANSP|Decreto 12");

    // Without the integration object the screens keep the database.
    d->FluxoOrvo.reset();
    // The factory is still installed but gives no service once the integration object is gone.
    EXPECT_FALSE(criaServicoAnexos(nullptr));
}
