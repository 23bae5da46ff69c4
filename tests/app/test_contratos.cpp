// The contracts screen and the shared document handling on the demo data.
#include "PdfDeTeste.h"
#include "data/DataFixture.h"

#include "app/documentos/Contratos.h"
#include "app/shell/Demo.h"
#include "app/documentos/DocumentosAnexos.h"
#include "app/documentos/PesquisaApostilamentos.h"
#include "app/relatorios/Relatorio.h"
#include "data/BaseDados.h"
#include "data/Espera.h"
#include "data/EventosPendentes.h"
#include "data/TrataErros.h"
#include "toolkit/Aguarde.h"
#include "toolkit/Dialogos.h"
#include "toolkit/EvDateEdit.h"
#include "toolkit/OrvoDBGridConsulta.h"
#include "support/janela_modal.h"
#include "support/leitura_marcada.h"
#include "support/primeira_pintura.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPdfWriter>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <unistd.h>

using namespace orvo;

namespace {

// Every file under a folder, relative to it.
QStringList arquivosEm(const QString& pasta)
{
    // Hidden files are listed as well, so a leftover under a dot name still shows up in the
    // checks. The paths are relative so that a filter matches what lies below the folder and not
    // the folder's own path.
    QStringList out;
    QDirIterator it(pasta, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(pasta).relativeFilePath(it.next());
    return out;
}

// The service side in service mode, recording what the screen asks.
struct ServicoFalso : ServicoAnexos {
    struct Envio {
        QString caminho, tipo;
        qlonglong id;
        bool direto;
    };
    // Both records belong to the test: the factory hands this object over to its receiver, so what
    // it noted has to live elsewhere. They must be set before the first call, as neither pointer
    // is checked.
    std::vector<Envio>* envios;
    std::vector<qlonglong>* remocoes;
    QString respostaRemocao; // empty: success
    qlonglong HabilitaDocumento(const QString& c, const QString& t, qlonglong id, bool d) override
    {
        // The call is recorded and nothing is written to the database, so whatever a test later
        // finds in the row was put there by the code under test.
        envios->push_back({c, t, id, d});
        return 77;
    }
    bool RemoverArquivo(qlonglong id, QString& mensagem) override
    {
        remocoes->push_back(id);
        mensagem = respostaRemocao;
        // The result and the message come from the one field: "Falha interna" gives false with
        // that text, an empty answer gives true and empties the caller's message.
        return respostaRemocao.isEmpty();
    }
    std::optional<QByteArray> DownloadArquivo(qlonglong) override { return std::nullopt; }
};

// A service side whose upload does what the test says.
struct ServicoDoTeste : ServicoAnexos {
    // Must be set before an upload, since calling an empty std::function throws. It may throw on
    // purpose: the exception passes through HabilitaDocumento to the caller, which is how a cut
    // transfer is played.
    std::function<qlonglong(qlonglong id)> envia;
    qlonglong HabilitaDocumento(const QString&, const QString&, qlonglong id, bool) override { return envia(id); }
    bool RemoverArquivo(qlonglong, QString&) override { return false; }
    std::optional<QByteArray> DownloadArquivo(qlonglong) override { return std::nullopt; }
};

} // namespace

// Puts the contracts screen on a fresh demo database with a logged-in user. The file choice, the
// picker's modal run and the print preview go through process-wide hooks, replaced here so that no
// dialog blocks a test and put back in TearDown. SetUp does not open the screen: a test first
// changes the data it needs, such as the entity's state, and then calls abre().
class ContratosTest : public DataFixture {
protected:
    void SetUp() override
    {
        DataFixture::SetUp();
        // The same year goes to the demo data, the local ini and vExercicio; the codes ending in
        // /25 and the count of three listed contracts rest on it.
        createDemoDatabase(2025);
        writeLocalIni(2025);
        d = std::make_unique<Tdm>();
        d->cadcli()->refreshConnection(1);
        vEmpresa = "1";
        vExercicio = "2025";
        vUsuarioNome = "Maria das Dores";
        vUsuarioLogin = "maria";
        // The file name is read when the hook is called, not now, so a test can set
        // arquivoEscolhido anew before each click. The hooks hold this fixture's address and so
        // must not outlast it.
        anteriorEscolhe = definirEscolheArquivo([this](QWidget*) { return arquivoEscolhido; });
        anteriorPesquisa = definirExecutaPesquisa([this](TFrmPesquisaContratoBase& p) { return escolhePesquisa(p); });
        anteriorPrevia = definirExibePrevia([this](QPrintPreviewDialog&) { ++previas; });
    }
    void TearDown() override
    {
        // The screen goes first, because it works on the datasets of d and still needs them while
        // it closes. The hooks stay in place until it is gone.
        tela.reset();
        definirEscolheArquivo(anteriorEscolhe);
        definirExecutaPesquisa(anteriorPesquisa);
        definirExibePrevia(anteriorPrevia);
        // Tests install factories that capture their own locals by reference, and those are gone
        // by now; an empty factory keeps later code from calling into them.
        definirFabricaServicoAnexos({});
        d.reset();
        limpaValoresSessao();
        DataFixture::TearDown();
    }

    void abre()
    {
        // Called after the test has prepared its data, since the screen lists on being shown. A
        // failed ASSERT in here ends abre() alone and not the calling test.
        tela = std::make_unique<TFrmContratos>();
        tela->show();
        QApplication::setActiveWindow(tela.get()); // keys follow the focus
        ASSERT_TRUE(QTest::qWaitForWindowActive(tela.get()));
    }
    void exec(const QString& sql) { d->Conexao.execSql(sql); }
    qlonglong contagem(const QString& where = {})
    {
        // The argument carries its own WHERE keyword, and without one the whole table is counted.
        // COUNT gives one row even for an empty table, so the first row can be read unchecked.
        return d->Conexao.select("SELECT COUNT(*) FROM TRANSP_CONTRATOS " + where).rows.at(0).at(0).toInt64();
    }
    QString arquivo(const QString& nome, const QByteArray& conteudo)
    {
        // The name is joined straight to home(), which therefore has to end in a separator. The
        // file is closed, and so fully written, when the function returns. EXPECT is used because
        // ASSERT cannot leave a function that returns a value.
        const QString caminho = home() + nome;
        QFile f(caminho);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(conteudo);
        return caminho;
    }
    // A document row of contract 0001/25, stored as given.
    qlonglong insereDocumento(const QString& descricao, const QString& tipo, const QByteArray& conteudo,
                              const QVariant& idFx = {})
    {
        // The id is drawn from the table's generator, so it does not collide with ids that others
        // draw from it. RDB$DATABASE has exactly one row, which makes the select draw exactly one
        // number.
        const qlonglong id =
            d->Conexao.select("SELECT GEN_ID(GEN_TRANSP_CONTRATOS, 1) FROM RDB$DATABASE").rows.at(0).at(0).toInt64();
        // This goes around the screen: no question is asked, and an open cdsContrato does not show
        // the row until it is read again. Without idFx the service id is NULL and the content
        // counts as held in the database; with one, such as 900, the document counts as a file of
        // the service. The fixed key of -1 sets these rows apart from those of the insert chain,
        // whose key is positive.
        d->Conexao.execSql("INSERT INTO TRANSP_CONTRATOS (ID_CONTRATO, CODIGO, EMPRESA, ARQUIVO, ARQUIVO_TIPO, "
                           "ARQUIVO_DESCRICAO, ID_FX_ARQUIVO, PK_TRANSP_CONTRATOS, DB) "
                           "VALUES (?, '0001/25', 1, ?, ?, ?, ?, -1, 1)",
                           {fbx::Value(int64_t(id)), fbx::Value(fbx::Bytes{conteudo.toStdString()}),
                            fbx::Value(tipo.toStdString()), fbx::Value(descricao.toStdString()),
                            idFx.isValid() ? fbx::Value(int64_t(idFx.toLongLong())) : fbx::Value()});
        return id;
    }
    void incluiDocumento(const QString& caminho, const QString& descricao)
    {
        // Takes the operator's way through the edits and the button but skips the file choice, so
        // a path that no dialog would return can be tried too. Boxes open inside the click, so
        // their answers have to be queued beforehand.
        tela->edArquivo->setText(caminho);
        tela->edDescricao->setText(descricao);
        tela->RzBitBtn1->click();
    }
    void selecionaDocumento(qlonglong id)
    {
        // Moves the shared dataset's cursor, which the screen follows, instead of clicking in the
        // grid. The documents must be open; a failure ends this helper and not the test.
        ASSERT_TRUE(d->cdsContrato.locate("ID_CONTRATO", id));
    }
    QStringList textosDasCaixas()
    {
        QStringList t;
        for (const auto& c : caixas->chamadas())
            t << c.texto;
        return t;
    }

    int escolhePesquisa(TFrmPesquisaContratoBase& p)
    {
        // Takes the place of the picker's modal run. The title and contract are noted before the
        // show, as they were set by the caller; the show lets the picker read its list, and the
        // test's answer comes back without an event loop that would wait for a person.
        pesquisas.push_back({nomeDaClasse(&p), p.windowTitle(), p.strContrato});
        p.show();
        const int r = respostaPesquisa;
        p.hide();
        return r;
    }
    struct Pesquisa {
        QString classe, titulo, contrato;
    };

    // Collects the message boxes and gives the queued answers in turn. Members are destroyed in
    // reverse order, so a screen or a Tdm still alive at that point goes before this record does.
    DialogosDeTeste caixas;
    std::unique_ptr<Tdm> d;
    std::unique_ptr<TFrmContratos> tela;
    QString arquivoEscolhido;
    std::vector<Pesquisa> pesquisas;
    // Accepting is the default, so a picker hands over the row it stands on; a test sets Rejected
    // to play Cancel.
    int respostaPesquisa = QDialog::Accepted;
    int previas = 0;
    EscolheArquivo anteriorEscolhe;
    ExecutaPesquisa anteriorPesquisa;
    ExibePrevia anteriorPrevia;
};

TEST_F(ContratosTest, ListsTheEntitysContractsOfTheYearWithTheirSuppliersAndSearches)
{
    abre();
    ClientDataSet& lista = tela->cdsLista;
    ASSERT_EQ(lista.recordCount(), 3); // 0101/25 belongs to the chamber
    EXPECT_EQ(lista.fieldByName("CODIGO").asString(), "0001/25");
    EXPECT_EQ(lista.fieldByName("NOME").asString(), "Nutri Bem Alimentos Ltda");
    EXPECT_EQ(tela->lblFornecedor->text(), "Fornecedor: Nutri Bem Alimentos Ltda");
    EXPECT_EQ(tela->pnStatus->text(), "3 Processos encontrados...");
    EXPECT_TRUE(d->cdsContrato.active()); // documents of the current contract
    EXPECT_FALSE(tela->BtnOk->isEnabled());
    // SP: no detailed number, the search looks in CODIGO.
    EXPECT_FALSE(tela->Panel10->isVisibleTo(tela.get()));
    // One column and a panel of 151 pixels is the narrow form of the list; a PE entity gets a
    // second column for the detailed number.
    EXPECT_EQ(tela->DBGrid1->model()->columnCount(), 1);
    EXPECT_EQ(tela->Panel9->width(), 151);
    EXPECT_TRUE(caixas->chamadas().empty());

    // The rows build on each other: "9999" matches nothing and must leave the cursor where the
    // search for "0002" put it, hence 0002/25 in the last row.
    struct {
        const char* digitado;
        const char* esperado;
    } buscas[] = {{"0003", "0003/25"}, {"0002", "0002/25"}, {"9999", "0002/25"}};
    for (const auto& b : buscas) {
        tela->edPesquisa->setFocus();
        QTest::keyClicks(tela->edPesquisa, b.digitado);
        QTest::keyClick(tela->edPesquisa, Qt::Key_Return);
        EXPECT_EQ(lista.fieldByName("CODIGO").asString(), b.esperado) << b.digitado;
        // After each search, found or not, the box goes back to its bare slash, so the next number
        // is typed into a clean box and not behind the old one.
        EXPECT_EQ(tela->edPesquisa->text(), "/");
        EXPECT_EQ(tela->lblFornecedor->text(), "Fornecedor: " + lista.fieldByName("NOME").asString());
    }

    // Another year: nothing listed, nothing to edit.
    tela->edExercicio->setFocus();
    // Without the selection the digits would be added to the year already there instead of
    // replacing it.
    tela->edExercicio->selectAll();
    QTest::keyClicks(tela->edExercicio, "2024");
    // Typing alone closes the list and its documents, before Return is pressed: rows of 2025 must
    // not stand under a different year. Return then runs the listing, which finds nothing and says
    // so.
    EXPECT_FALSE(lista.active());
    EXPECT_FALSE(d->cdsContrato.active());
    QTest::keyClick(tela->edExercicio, Qt::Key_Return);
    tela->BtnAlterar->click();
    // The order shows the two steps: the empty listing speaks first, then the edit button refuses
    // because no contract is current. The second refusal must leave the page on the list.
    EXPECT_EQ(textosDasCaixas(), (QStringList{QString::fromUtf8("Nenhum Contrato encontrado para o Exercício informado!"),
                                              "Nenhum Contrato selecionado!"}));
    EXPECT_FALSE(d->cdsContrato.active());
    EXPECT_EQ(tela->RzPageControl1->currentWidget(), tela->tsLista);
    tela.reset();

    // PE entities search the detailed number too; the menu entry opens the screen.
    exec("UPDATE CADCLI SET EST = 'PE'");
    // Stays at -1 if the screen never comes up, so the check after the call also proves that the
    // steps below were run.
    int listados = -1;
    // This has to be arranged before abreContratos, which does not return until its screen is
    // closed. The callback works on that screen, not on the fixture's, and ends with the exit
    // button so that the call can return.
    quandoModal<TFrmContratos>([&](TFrmContratos* t) {
        listados = t->cdsLista.recordCount();
        EXPECT_TRUE(t->Panel10->isVisibleTo(t));
        EXPECT_EQ(t->DBGrid1->model()->columnCount(), 2);
        // "003/2025" is not part of the code 0003/25, so the hit can come from the detailed number
        // alone.
        t->rbNumeroDetalhado->click();
        QTest::keyClicks(t->edPesquisa, "003/2025");
        t->Button1->click();
        EXPECT_EQ(t->cdsLista.fieldByName("CODIGO").asString(), "0003/25");
        t->BtnSairClick();
    });
    abreContratos(nullptr);
    EXPECT_EQ(listados, 3);
}

TEST_F(ContratosTest, AddsADocumentThroughTheGenericInsertChainOnlyForAUsableFile)
{
    abre();
    tela->BtnAlterar->click();
    ASSERT_EQ(tela->RzPageControl1->currentWidget(), tela->tsDetalhe);
    EXPECT_TRUE(tela->BtnOk->isEnabled());
    EXPECT_FALSE(tela->btnPesqAditamentos->isVisibleTo(tela.get())); // not RO

    const QByteArray pdf = pdfDePaginas(1);
    const QString vazio = arquivo("vazio.pdf", {});
    const QString ilegivel = arquivo("ilegivel.pdf", pdf);
    // With every permission taken away the file still exists and has content, so the refusal has
    // to come from the failed read and not from the checks for a missing or an empty file.
    QFile::setPermissions(ilegivel, {});
    // The rows also fix the order of the checks. The second one names a file that does not exist
    // and still gets the message about the description, so the edits are checked before the disk.
    // Blanks count as empty, and a folder counts as a file not found. The last message stops at
    // the colon, because the system's own reason follows it.
    struct {
        QString caminho, descricao, mensagem;
    } recusas[] = {
        {"  ", "Extrato", "Escolha o arquivo antes de incluir!"},
        {home() + "x.pdf", " ", QString::fromUtf8("Informe a descrição do arquivo antes de incluir!")},
        {home() + "sumiu.pdf", "Extrato", QString::fromUtf8("O arquivo \"%1\" não foi encontrado. Escolha o arquivo "
                                                           "novamente antes de incluir!").arg(home() + "sumiu.pdf")},
        {home(), "Extrato", QString::fromUtf8("O arquivo \"%1\" não foi encontrado. Escolha o arquivo novamente "
                                             "antes de incluir!").arg(home())},
        {vazio, "Extrato", QString::fromUtf8("O arquivo \"%1\" está vazio e não pode ser incluído!").arg(vazio)},
        {ilegivel, "Extrato", QString::fromUtf8("Não foi possível ler o arquivo \"%1\": ").arg(ilegivel)},
    };
    for (const auto& r : recusas) {
        if (r.caminho == ilegivel && ::geteuid() == 0)
            continue; // root reads anything
        caixas->limpar();
        incluiDocumento(r.caminho, r.descricao);
        ASSERT_EQ(caixas->chamadas().size(), 1u) << r.mensagem.toStdString();
        EXPECT_TRUE(caixas->chamadas()[0].texto.startsWith(r.mensagem)) << caixas->chamadas()[0].texto.toStdString();
        EXPECT_EQ(caixas->chamadas()[0].titulo, QString::fromUtf8("Atenção"));
        // No refusal may leave a row behind. The table also has to stay empty for the next step,
        // since the question about the previous year comes up for its first row.
        EXPECT_EQ(contagem(), 0);
    }

    // The table's first row asks about the previous year's import.
    const QString primeiro = arquivo("report.pdf", pdf);
    caixas->limpar();
    // Queued ahead of the click, because the box is answered while the click is still running.
    caixas->responder(mbNo);
    tela->cbCovid->setChecked(true);
    incluiDocumento(primeiro, "Extrato do contrato");
    ASSERT_EQ(caixas->chamadas().size(), 1u);
    EXPECT_EQ(caixas->chamadas()[0].texto,
              QString::fromUtf8("Não foram importadas informações do exercício anterior, deseja continuar?"));
    EXPECT_EQ(caixas->chamadas()[0].botoes, TMsgDlgButtons(mbYes | mbNo));
    EXPECT_EQ(caixas->chamadas()[0].padrao, mbNo); // Enter does not go on
    EXPECT_EQ(contagem(), 0);

    caixas->limpar();
    caixas->responder(mbYes);
    incluiDocumento(primeiro, "Extrato do contrato");
    EXPECT_EQ(caixas->chamadas().size(), 1u);
    ASSERT_EQ(contagem(), 1);
    EXPECT_FALSE(d->Conexao.inTransaction());
    // A query of its own reads what was committed, independent of what the screen's dataset holds
    // in memory.
    Query q;
    q.connection = &d->Conexao;
    q.setSQL("SELECT * FROM TRANSP_CONTRATOS");
    q.open();
    EXPECT_EQ(q.fieldByName("CODIGO").asString(), "0001/25");
    EXPECT_EQ(q.fieldByName("EMPRESA").asInteger(), 1);
    // The procurement number is not typed by the operator: it comes with the current contract, as
    // text (000012/25) and as the bare number (12).
    EXPECT_EQ(q.fieldByName("PROCLIC").asString(), "000012/25");
    EXPECT_EQ(q.fieldByName("NUMLIC").asInteger(), 12);
    EXPECT_EQ(q.fieldByName("ARQUIVO").asBytes(), pdf);
    EXPECT_EQ(q.fieldByName("ARQUIVO_TIPO").asString(), "PDF");
    EXPECT_EQ(q.fieldByName("ARQUIVO_DESCRICAO").asString(), "Extrato do contrato");
    EXPECT_EQ(q.fieldByName("LOGIN").asString(), "Maria das Dores");
    // The date alone is stored: the time part is midnight, not the moment of the insert.
    EXPECT_EQ(q.fieldByName("LOGDTAINCLUI").asDateTime(), QDateTime(QDate::currentDate(), QTime(0, 0)));
    EXPECT_EQ(q.fieldByName("SOBRE_COVID").asString(), "S");
    EXPECT_EQ(q.fieldByName("DB").asInteger(), 1);
    EXPECT_GT(q.fieldByName("PK_TRANSP_CONTRATOS").asLargeInt(), 0);
    EXPECT_TRUE(q.fieldByName("DT_REF_TCE").isNull()); // not RO
    // The key drawn by the insert chain stays in NewId after the commit, where later steps can
    // find the row that was just added.
    EXPECT_EQ(q.fieldByName("ID_CONTRATO").asLargeInt(), d->NewId);
    EXPECT_TRUE(tela->edArquivo->text().isEmpty());
    EXPECT_TRUE(tela->edDescricao->text().isEmpty());
    EXPECT_TRUE(tela->cbCovid->isChecked()); // kept for the next document
    EXPECT_EQ(d->cdsContrato.recordCount(), 1);

    // Later rows: no question; the type is the extension's first four letters.
    struct {
        // "a.jpeg2" has five letters after the dot and is cut to JPEG, "nota.Odt" is put into
        // capitals, and "sheet.xlsx" just fits. The types differ from each other and from the
        // first row's PDF, so each count below must be exactly 1.
        const char* nome;
        const char* tipo;
    } tipos[] = {{"sheet.xlsx", "XLSX"}, {"a.jpeg2", "JPEG"}, {"nota.Odt", "ODT"}};
    for (const auto& t : tipos) {
        caixas->limpar();
        // These files come through the choice button, which asks the hook and puts its answer into
        // the edit, unlike the path set directly by incluiDocumento.
        arquivoEscolhido = arquivo(t.nome, "conteudo");
        tela->Button5->click();
        EXPECT_EQ(tela->edArquivo->text(), arquivoEscolhido);
        tela->edDescricao->setText(t.nome);
        tela->RzBitBtn1->click();
        EXPECT_TRUE(caixas->chamadas().empty()) << t.nome;
        EXPECT_EQ(contagem(QString("WHERE ARQUIVO_TIPO = '%1'").arg(t.tipo)), 1) << t.nome;
    }
    // The first PDF and the three files of the loop: the screen's own dataset has followed each
    // insert.
    EXPECT_EQ(d->cdsContrato.recordCount(), 4);

    // The documents are in the database already, each committed by its own add. This button ends
    // the editing, confirms it and goes back to the list.
    tela->BtnOk->click();
    EXPECT_EQ(caixas->chamadas().back().texto, "Registro Salvo com Sucesso!");
    EXPECT_EQ(tela->RzPageControl1->currentWidget(), tela->tsLista);
    EXPECT_FALSE(tela->BtnOk->isEnabled());
}

// A long document is read and stored under the wait window, and the screen
// goes on painting (its events run) before the window closes.
TEST_F(ContratosTest, ALongDocumentIsStoredUnderTheWaitWindowWhileTheScreenPaints)
{
    insereDocumento("Anterior", "PDF", pdfDePaginas(1)); // no first-document question
    abre();
    tela->BtnAlterar->click();
    QByteArray conteudo = pdfDePaginas(1);
    // Adds 64 KiB blocks until the size reaches 614,400 bytes. Nine blocks come to 589,824, so a
    // starting PDF of a few kilobytes takes ten. The content is only stored and compared here, not
    // shown.
    while (conteudo.size() < 600 * 1024)
        conteudo += QByteArray(64 * 1024, '%');
    const QString caminho = arquivo("longo.pdf", conteudo);

    struct Passo {
        bool visivel;
        QString titulo;
    };
    std::vector<Passo> passos;
    bool rodouComJanela = false;
    const int intervalo = definirIntervaloEspera(0); // the events run from the start, whatever the machine's speed
    // Replaces the real window with a record of its steps. The timer of zero length fires as soon
    // as events are processed; if that happened only after the store, esperaVisivel() would be
    // false by then and the flag would stay false. So a true flag means that events ran while the
    // window was up.
    const JanelaEspera anterior = definirJanelaEspera([&](bool v, const QString& t, int, int) {
        passos.push_back({v, t});
        if (v && t == QStringLiteral("Aguarde..."))
            QTimer::singleShot(0, [&] { rodouComJanela = rodouComJanela || esperaVisivel(); });
    });
    caixas->limpar();
    incluiDocumento(caminho, "Documento longo");
    // Both settings are put back right after the call and before the first ASSERT, which could
    // leave the test early with a hook pointing at its dead locals.
    definirJanelaEspera(anterior);
    definirIntervaloEspera(intervalo);

    EXPECT_TRUE(caixas->chamadas().empty());
    EXPECT_TRUE(rodouComJanela);
    ASSERT_FALSE(passos.empty());
    EXPECT_EQ(passos.front().titulo, "Aguarde...");
    EXPECT_FALSE(passos.back().visivel);
    EXPECT_FALSE(esperaVisivel());
    const ResultSet r = d->Conexao.select("SELECT ARQUIVO FROM TRANSP_CONTRATOS WHERE ARQUIVO_DESCRICAO = 'Documento longo'");
    ASSERT_EQ(r.rows.size(), 1u);
    // Compared byte by byte, because a long content that was cut or joined wrongly while being
    // read in pieces would still leave a row.
    EXPECT_EQ(r.rows[0][0].as<fbx::Bytes>().data, conteudo.toStdString());
    EXPECT_FALSE(d->Conexao.inTransaction());
}

TEST_F(ContratosTest, AFailedStoreLeavesNoRow)
{
    // The trigger refuses by description, so the same file can be turned down once and accepted
    // right after with nothing changed but the text.
    exec("CREATE EXCEPTION E_DOC_RECUSADO 'Documento recusado pelo banco'");
    exec("CREATE TRIGGER T_DOC_RECUSADO FOR TRANSP_CONTRATOS BEFORE INSERT AS BEGIN "
         "IF (NEW.ARQUIVO_DESCRICAO = 'recusado') THEN EXCEPTION E_DOC_RECUSADO; END");
    // With a row in the table the question about the previous year does not come up, and the last
    // box is then the error itself.
    insereDocumento("existente", "PDF", pdfDePaginas(1));
    abre();
    tela->BtnAlterar->click();
    const QString caminho = arquivo("doc.pdf", pdfDePaginas(1));

    incluiDocumento(caminho, "recusado");
    ASSERT_FALSE(caixas->chamadas().empty());
    EXPECT_EQ(caixas->chamadas().back().titulo, "Erro");
    EXPECT_TRUE(caixas->chamadas().back().texto.contains("Documento recusado pelo banco"));
    EXPECT_EQ(contagem(), 1);
    EXPECT_FALSE(d->Conexao.inTransaction());
    // The refused record must also leave the pending changes of the dataset. If it stayed there,
    // the next apply would send it again and the add below would fail or bring the refused row
    // with it.
    EXPECT_EQ(d->cdsAuxGravacao.changeCount(), 0);
    EXPECT_EQ(tela->edDescricao->text(), "recusado"); // the operator may correct it

    incluiDocumento(caminho, "aceito");
    EXPECT_EQ(contagem(), 2);
    EXPECT_EQ(contagem("WHERE ARQUIVO_DESCRICAO = 'recusado'"), 0);
}

// The program is asked to end while a document's upload is on its way, the
// row committed for it: unless the upload had named its file in the row,
// the row goes again, so that the document is whole or not there at all;
// no box comes either way.
TEST_F(ContratosTest, AnEndDuringTheUploadLeavesTheDocumentWholeOrNotAdded)
{
    struct {
        const char* nome;
        bool nomeado; // the upload wrote its file's id before the end cut it short
    } casos[] = {{"cut_before_the_file_was_named", false}, {"cut_after_the_file_was_named", true}};
    insereDocumento("Anterior", "PDF", pdfDePaginas(1)); // no first-document question
    // In this mode the row is committed first and its file sent afterwards, so there is a moment
    // when the row exists without its file.
    d->AnexosAPI = true;
    qlonglong enviada = 0;
    bool nomeado = false;
    definirFabricaServicoAnexos([&](QObject*) {
        auto s = std::make_unique<ServicoDoTeste>();
        // Plays the upload up to the cut. In the second case it writes the file's id into the row,
        // which is possible because the row is there before the upload starts. The stop flag is
        // raised before the throw, so whoever handles the exception finds it set and can tell an
        // ending program from a failure worth a box.
        s->envia = [&](qlonglong id) -> qlonglong {
            enviada = id;
            if (nomeado)
                d->Conexao.execSql("UPDATE TRANSP_CONTRATOS SET ID_FX_ARQUIVO = 55, SINC_ARQ = 'S' WHERE ID_CONTRATO = ?",
                                   {fbx::Value(int64_t(id))});
            definirParadaPedida(true); // what the signal does; its transfers end cancelled
            throw std::runtime_error("A transferência foi cancelada.");
        };
        return s;
    });
    // The stop flag belongs to the whole process. The destructor lowers it even when an ASSERT
    // leaves the test early, so that later tests do not run as if the program were ending.
    struct Limpa {
        ~Limpa() { definirParadaPedida(false); }
    } limpa;
    abre();
    tela->BtnAlterar->click();
    const QString caminho = arquivo("aditivo.pdf", pdfDePaginas(1));
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        nomeado = c.nomeado;
        enviada = 0;
        const qlonglong antes = contagem();
        caixas->limpar();
        incluiDocumento(caminho, c.nome);
        // Shows that the upload was really reached; without this, an add refused earlier would
        // look like a row correctly taken away.
        ASSERT_GT(enviada, 0);
        EXPECT_TRUE(caixas->chamadas().empty());
        // Starting from one row, the first case ends with one again, as the new row was withdrawn,
        // and the second with two, as the file named in the row makes it whole.
        EXPECT_EQ(contagem(QString("WHERE ID_CONTRATO = %1").arg(enviada)), c.nomeado ? 1 : 0);
        EXPECT_EQ(contagem(), antes + (c.nomeado ? 1 : 0));
        EXPECT_EQ(contagem("WHERE ARQUIVO IS NULL AND ID_FX_ARQUIVO IS NULL"), 0);
        EXPECT_FALSE(d->Conexao.inTransaction());
        definirParadaPedida(false);
    }
}

TEST_F(ContratosTest, PreviewsAPdfFromARemovedCopyAndOtherTypesUnderANameOfItsOwn)
{
    // The descriptions and one type hold path parts on purpose: used as a file name, "../x" would
    // land outside the preview folder. The checks further down look for such a file both inside
    // the test's folder and one level above it.
    const qlonglong pdf = insereDocumento("../x", "PDF", pdfDePaginas(2));
    const qlonglong docx = insereDocumento("../x", "DOCX", "PK-docx");
    const qlonglong tipoEstranho = insereDocumento("../../x", "../y", "dados");
    const auto aoLado = [this] { return QDir(home() + "..").entryList(QDir::Files | QDir::Hidden); };
    // Taken before the screen opens, as the folder above may hold files of others; only the
    // difference counts later.
    const QStringList antes = aoLado();
    const qlonglong danificado = insereDocumento("quebrado", "PDF", "isto nao e um pdf");
    abre();
    const QString pasta = pastaPrevia("CONTRATOS");
    ASSERT_TRUE(pasta.startsWith(home()));

    selecionaDocumento(pdf);
    tela->DBGrid3CellClick();
    // The load may finish after the click has returned, so the status is waited for before the
    // pages are counted.
    QTRY_COMPARE(tela->documentoPdf()->status(), QPdfDocument::Status::Ready);
    EXPECT_EQ(tela->documentoPdf()->pageCount(), 2);
    EXPECT_TRUE(tela->verdoc->isVisible());
    EXPECT_TRUE(caixas->chamadas().empty());
    EXPECT_TRUE(arquivosEm(home()).filter("PASTA_TEMPORARIA").isEmpty()); // nothing left for a PDF
    // The document reads its pages from a copy of its own, already removed,
    // not from a second copy of the bytes in memory.
    const QList<QFile*> copias = tela->documentoPdf()->findChildren<QFile*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(copias.size(), 1);
    EXPECT_TRUE(copias[0]->fileName().startsWith(pasta)) << copias[0]->fileName().toStdString();
    EXPECT_FALSE(QFile::exists(copias[0]->fileName()));
    EXPECT_TRUE(tela->documentoPdf()->findChildren<QBuffer*>(QString(), Qt::FindDirectChildrenOnly).isEmpty());

    for (qlonglong id : {docx, tipoEstranho}) {
        QPdfDocument doc;
        // Called directly first, because the result carries the temporary name that the screen
        // does not show; the same row then goes through the grid's click.
        const ResultadoPrevia r = tela->documentos().previsualiza(id, doc);
        EXPECT_FALSE(r.pdf);
        EXPECT_EQ(QFileInfo(r.arquivoTemporario).absolutePath() + QDir::separator(), pasta);
        // The name is made of a fixed start, six word characters and an ending from the type:
        // "../y" gives Y, with the dots and the slash dropped and the letter in capitals. The
        // description plays no part in it.
        EXPECT_TRUE(QRegularExpression("^previa-\\w{6}\\.(DOCX|Y)$").match(QFileInfo(r.arquivoTemporario).fileName()).hasMatch())
            << r.arquivoTemporario.toStdString();
        EXPECT_FALSE(QFile::exists(r.arquivoTemporario));
        selecionaDocumento(id);
        tela->DBGrid3CellClick();
        EXPECT_FALSE(tela->verdoc->isVisible());
    }
    EXPECT_TRUE(QFileInfo(pasta).exists());
    // Neither the group nor other users may list the folder, since names and contents of documents
    // pass through it.
    EXPECT_EQ(QFileInfo(pasta).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    // Matches a file named x with some ending, at the start of the relative path or after a slash.
    // A name like previa-abcdex.DOCX does not match, because its x follows another letter.
    const QRegularExpression deRegistro("(^|/)x\\.");
    EXPECT_TRUE(arquivosEm(home()).filter(deRegistro).isEmpty()) << arquivosEm(home()).join(",").toStdString();
    // Nor next to the test's folder: nothing new appeared there (only that
    // level, and only what this test added: the folder is shared).
    QStringList novos = aoLado();
    for (const QString& f : antes)
        novos.removeAll(f);
    EXPECT_TRUE(novos.filter(deRegistro).isEmpty()) << novos.join(",").toStdString();
    EXPECT_TRUE(caixas->chamadas().empty());

    selecionaDocumento(danificado);
    tela->DBGrid3CellClick();
    // The damaged content may be reported only after the click has returned, so the box is waited
    // for. The view must stay hidden, with no half-loaded document in it.
    QTRY_VERIFY(!caixas->chamadas().empty());
    EXPECT_EQ(caixas->chamadas()[0].texto, QString::fromUtf8("Não foi possivel carregar o PDF"));
    EXPECT_FALSE(tela->verdoc->isVisible());

    tela->close(); // the empty preview folder goes with the screen
    EXPECT_FALSE(QFileInfo::exists(home() + "PASTA_TEMPORARIA"));
    EXPECT_FALSE(d->cdsContrato.active());
}

// The removal question defaults to No, whether it goes through Pergunta
// or through a box with a screen's own caption.
TEST_F(ContratosTest, TheRemovalQuestionDefaultsToNo)
{
    // With an empty caption the question goes through Pergunta, with a text it goes through a box
    // of its own; both ways must give the same text, buttons and default.
    for (const char* titulo : {"", "Atenção"}) {
        SCOPED_TRACE(titulo);
        insereDocumento("local", "PDF", pdfDePaginas(1));
        abre();
        DescricaoDocumentos descricao = TFrmContratos::descricaoDocumentos();
        descricao.tituloPerguntaExclusao = QString::fromUtf8(titulo);
        // A separate object with the changed description, working on the dataset the screen has
        // opened; the document to remove is that dataset's current row.
        DocumentosAnexos documentos(descricao);
        caixas->limpar();
        caixas->responder(mbNo);
        EXPECT_FALSE(documentos.exclui(d->cdsContrato));
        ASSERT_EQ(caixas->chamadas().size(), 1u);
        EXPECT_EQ(caixas->chamadas()[0].texto, "Deseja realmente excluir o documento deste Contrato?");
        EXPECT_EQ(caixas->chamadas()[0].padrao, mbNo);
        EXPECT_EQ(caixas->chamadas()[0].botoes, TMsgDlgButtons(mbYes | mbNo));
        if (*titulo) {
            EXPECT_EQ(caixas->chamadas()[0].titulo, QString::fromUtf8(titulo));
        }
        EXPECT_EQ(contagem(), 1);
        // The screen is closed before the rows are deleted, so it does not stand on vanished rows,
        // and each round starts with one document again.
        tela.reset();
        exec("DELETE FROM TRANSP_CONTRATOS");
    }
}

TEST_F(ContratosTest, RemovesADocumentAndGoesToTheServiceOnlyForItsFiles)
{
    std::vector<ServicoFalso::Envio> envios;
    std::vector<qlonglong> remocoes;
    QString resposta;
    definirFabricaServicoAnexos([&](QObject*) {
        auto s = std::make_unique<ServicoFalso>();
        s->envios = &envios;
        s->remocoes = &remocoes;
        // The answer is copied when the service is made, so changing resposta later does not reach
        // an existing one. The test therefore closes and reopens the screen after each change.
        s->respostaRemocao = resposta;
        return s;
    });
    const qlonglong local = insereDocumento("local", "PDF", pdfDePaginas(1));
    // No content and a service id of 900: the bytes of this document lie with the service, which
    // is what brings up the second question.
    const qlonglong remoto = insereDocumento("remoto", "PDF", {}, 900);
    abre();
    tela->BtnAlterar->click();

    // In the database: one question.
    selecionaDocumento(local);
    caixas->responder(mbNo);
    tela->btnCancelarCota->click();
    EXPECT_EQ(contagem(), 2);
    selecionaDocumento(local);
    caixas->limpar();
    caixas->responder(mbYes);
    tela->btnCancelarCota->click();
    EXPECT_EQ(textosDasCaixas(), QStringList{"Deseja realmente excluir o documento deste Contrato?"});
    EXPECT_EQ(contagem(), 1);
    EXPECT_EQ(d->cdsContrato.recordCount(), 1);
    EXPECT_FALSE(d->Conexao.inTransaction());
    // A document without a service id is removed by the database alone; the service must not be
    // asked about it.
    EXPECT_TRUE(remocoes.empty());

    // On the service: a second question, then the service.
    selecionaDocumento(remoto);
    // Yes to the first question and No to the second: the refusal must stop everything, both the
    // call to the service and the deletion of the row.
    caixas->responder(mbYes);
    caixas->responder(mbNo);
    tela->btnCancelarCota->click();
    EXPECT_EQ(contagem(), 1);
    EXPECT_TRUE(remocoes.empty());

    tela.reset();
    resposta = "Falha interna";
    abre();
    tela->BtnAlterar->click();
    selecionaDocumento(remoto);
    caixas->limpar();
    caixas->responder(mbYes);
    caixas->responder(mbYes);
    tela->btnCancelarCota->click();
    // The service gets the id of its own file, 900, and not the row's key. As it reports a
    // failure, the row stays; otherwise the file would remain there with nothing pointing to it.
    EXPECT_EQ(remocoes, std::vector<qlonglong>{900});
    ASSERT_EQ(caixas->chamadas().size(), 3u);
    EXPECT_EQ(caixas->chamadas()[1].texto,
              QString::fromUtf8("O arquivo também sera excluido da API, tem certeza que desja prosseguir?"));
    for (int i : {0, 1}) // both questions: Enter keeps the document
        EXPECT_EQ(caixas->chamadas()[size_t(i)].padrao, mbNo) << i;
    EXPECT_EQ(caixas->chamadas()[2].titulo, "Erro");
    EXPECT_EQ(caixas->chamadas()[2].texto,
              QString::fromUtf8("Tratamento de exceção reportou: integração com API de Arquivos retornou que arquivo "
                                "de id 900 submetido na etapa de conversão não foi excluído, erro interno: Falha interna"));
    EXPECT_EQ(contagem(), 1);

    tela.reset();
    // This answer is also a false result, but it says the file no longer exists, so the row may
    // go. Treated like other failures, such a document could not be removed at all.
    resposta = QString::fromUtf8("Registro não encontrado"); // already gone: removed
    abre();
    tela->BtnAlterar->click();
    selecionaDocumento(remoto);
    caixas->responder(mbYes);
    caixas->responder(mbYes);
    tela->btnCancelarCota->click();
    EXPECT_EQ(contagem(), 0);

    // Upload after the commit in service mode; the row keeps no content.
    d->AnexosAPI = true;
    // The table is empty after the removal, and the next add would bring up the question about the
    // previous year; this row prevents it. AbreArquivos then reads the documents again, since the
    // row was inserted behind the screen's back.
    insereDocumento("outro", "PDF", pdfDePaginas(1));
    tela->AbreArquivos();
    const QString caminho = arquivo("enviado.pdf", pdfDePaginas(1));
    caixas->limpar();
    incluiDocumento(caminho, "Enviado");
    EXPECT_TRUE(caixas->chamadas().empty());
    ASSERT_EQ(envios.size(), 1u);
    EXPECT_EQ(envios[0].caminho, caminho);
    EXPECT_EQ(envios[0].tipo, "CONTRATO");
    EXPECT_TRUE(envios[0].direto);
    // The id handed to the service is the new row's key, which is how the upload finds its row.
    // ARQUIVO is NULL there, so the content is not kept twice.
    EXPECT_EQ(contagem(QString("WHERE ID_CONTRATO = %1 AND ARQUIVO IS NULL").arg(envios[0].id)), 1);
}

// The preview shows one document of the current contract: another
// contract, another list or another document row takes it away, while the
// document edits keep their values for the next document.
TEST_F(ContratosTest, ThePreviewFollowsTheCurrentRow)
{
    // The page counts, 2 and 3, tell the documents apart, so a preview left over from the wrong
    // one is noticed.
    const qlonglong primeiro = insereDocumento("primeiro", "PDF", pdfDePaginas(2));
    const qlonglong segundo = insereDocumento("segundo", "PDF", pdfDePaginas(3));
    abre();
    tela->cbCovid->setChecked(true);
    QPdfDocument* pdf = tela->documentoPdf();
    const auto mostra = [&](qlonglong id) {
        selecionaDocumento(id);
        tela->DBGrid3CellClick();
        QTRY_COMPARE(pdf->status(), QPdfDocument::Status::Ready);
        EXPECT_TRUE(tela->verdoc->isVisible());
    };
    const struct {
        const char* nome;
        std::function<void()> muda;
    } mudancas[] = {
        {"another contract", [&] { ASSERT_TRUE(tela->cdsLista.locate("CODIGO", "0002/25")); }},
        {"Listar", [&] { tela->btnListar->click(); }},
        {"another document row", [&] { selecionaDocumento(segundo); }},
        {"another year", [&] { QTest::keyClicks(tela->edExercicio, "4"); }},
    };
    for (const auto& m : mudancas) {
        SCOPED_TRACE(m.nome);
        // Each round needs an open list, whatever the change before it did. The last change types
        // into the year and closes the list, which is why the year is also put back after the
        // loop.
        if (!tela->cdsLista.active()) {
            tela->edExercicio->setText("2025");
            tela->btnListarClick();
        }
        // Back to 0001/25, which owns both documents; the first change has moved the list to
        // 0002/25, where they could not be found.
        tela->cdsLista.first();
        mostra(primeiro);
        EXPECT_EQ(pdf->pageCount(), 2);
        m.muda();
        EXPECT_FALSE(tela->verdoc->isVisible());
        // Hiding the view is not enough: with no pages and no Ready status the document itself is
        // closed, so it cannot come back under another row.
        EXPECT_EQ(pdf->pageCount(), 0);
        EXPECT_NE(pdf->status(), QPdfDocument::Status::Ready);
        EXPECT_TRUE(tela->cbCovid->isChecked()); // kept for the next document
    }
    tela->edExercicio->setText("2025");
    tela->btnListarClick();
    mostra(segundo);
    EXPECT_EQ(pdf->pageCount(), 3);
    // Locating the row that is already current must not count as a change, or any repeated search
    // would take the preview away.
    selecionaDocumento(segundo); // the row shown stays while it is current
    EXPECT_TRUE(tela->verdoc->isVisible());
    EXPECT_EQ(pdf->pageCount(), 3);
}

// Each load reads from a buffer of its own, owned by the document, and the
// old one goes only after the document has let go of it.
TEST_F(ContratosTest, ThePdfCopyOutlivesItsDocumentsUse)
{
    const qlonglong primeiro = insereDocumento("primeiro", "PDF", pdfDePaginas(2));
    const QByteArray tresPaginas = pdfDePaginas(3); // made once: the file carries its time of creation
    const qlonglong segundo = insereDocumento("segundo", "PDF", tresPaginas);
    abre();
    QPdfDocument* pdf = tela->documentoPdf();
    selecionaDocumento(primeiro);
    tela->DBGrid3CellClick();
    QTRY_COMPARE(pdf->status(), QPdfDocument::Status::Ready);
    const QList<QFile*> copias = pdf->findChildren<QFile*>();
    ASSERT_EQ(copias.size(), 1);
    // The pointer turns null by itself when the file object is deleted, so the end of the old copy
    // can be checked without touching freed memory.
    QPointer<QFile> antiga = copias[0];
    std::optional<QPdfDocument::Status> aoSoltar;
    // Notes the document's status at the moment the old copy dies. Ready at that point would mean
    // that the document still had its pages open on a device being destroyed.
    QObject::connect(antiga, &QObject::destroyed, [&] { aoSoltar = pdf->status(); });

    selecionaDocumento(segundo);
    tela->DBGrid3CellClick();
    QTRY_COMPARE(pdf->status(), QPdfDocument::Status::Ready);
    EXPECT_EQ(pdf->pageCount(), 3);
    EXPECT_TRUE(antiga.isNull());
    ASSERT_TRUE(aoSoltar.has_value());
    EXPECT_NE(*aoSoltar, QPdfDocument::Status::Ready); // closed before its copy went
    ASSERT_EQ(pdf->findChildren<QFile*>().size(), 1);
    QFile* atual = pdf->findChildren<QFile*>()[0];
    // The document reads its pages from this same file object, so the position is put back after
    // the whole content has been compared.
    const qint64 posicao = atual->pos();
    ASSERT_TRUE(atual->seek(0));
    EXPECT_EQ(atual->readAll(), tresPaginas);
    atual->seek(posicao);
    tela.reset(); // the view, the document and its copy go in that order
}

TEST_F(ContratosTest, PrintIsOfferedOnlyOnceItsReportIsThere)
{
    abre();
    EXPECT_FALSE(tela->BtnImprimir->isEnabled());
    tela.reset();
    int abertas = 0;
    // The print button depends on this hook being set, and the screen is opened again because its
    // state is worked out for a new screen. The click must call the hook once.
    const AbreListaDocumentos anterior = definirAbreListaDocContratos([&](QWidget*) { ++abertas; });
    abre();
    EXPECT_TRUE(tela->BtnImprimir->isEnabled());
    tela->BtnImprimir->click();
    EXPECT_EQ(abertas, 1);
    tela->BtnAlterar->click();
    EXPECT_FALSE(tela->BtnImprimir->isEnabled()); // editing documents
    definirAbreListaDocContratos(anterior);
}

TEST_F(ContratosTest, AmendmentAndApostillePickersTieTheDocumentForRo)
{
    // Done before the screen is opened: the state decides whether the TCE date and the two pickers
    // are offered, and how many columns the document grids have.
    exec("UPDATE CADCLI SET EST = 'RO'");
    abre();
    EXPECT_EQ(tela->DBGrid3->model()->columnCount(), 10);
    EXPECT_EQ(tela->DBGrid2->model()->columnCount(), 10);
    tela->BtnAlterar->click();
    EXPECT_TRUE(tela->btnPesqAditamentos->isVisibleTo(tela.get()));
    EXPECT_TRUE(tela->edDtRefTce->isVisibleTo(tela.get()));

    // Both pickers go through escolhePesquisa, which accepts at once, so the first row of each
    // list is taken. Their order in pesquisas is the order of the clicks.
    tela->btnPesqAditamentos->click();
    tela->btnPesqApostilamento->click();
    ASSERT_EQ(pesquisas.size(), 2u);
    EXPECT_EQ(pesquisas[0].classe, "TFrmPesquisaAditamentosContrato");
    EXPECT_EQ(pesquisas[0].titulo, "Selecione o Aditamento");
    EXPECT_EQ(pesquisas[1].classe, "TFrmPesquisaApostilamentosContrato");
    EXPECT_EQ(pesquisas[1].titulo, "Selecione o Apostilamento");
    EXPECT_EQ(pesquisas[1].contrato, "0001/25");
    // The text joins the contract's code and the value in Brazilian form: 46.125,00 is the 46125.0
    // that the document row shows further down.
    EXPECT_EQ(tela->dbContratoAditamento->text(), "0001/25 - 46.125,00");
    EXPECT_EQ(tela->dbContratoApostilamento->text(), "0001/25 - 5.535,00");
    const QString chaveAditamento = tela->lblChaveContAditamento->text();
    // An empty key would equal an empty field in the comparison below and prove nothing, so the
    // key has to be there before it is used.
    ASSERT_FALSE(chaveAditamento.isEmpty());

    respostaPesquisa = QDialog::Rejected; // Cancel changes nothing
    tela->btnPesqAditamentos->click();
    EXPECT_EQ(tela->dbContratoAditamento->text(), "0001/25 - 46.125,00");
    respostaPesquisa = QDialog::Accepted;

    tela->edDtRefTce->setDateValue(QDate(2025, 8, 31));
    // Here the row is needed in the table only to keep the first-document question away, so the
    // open dataset need not show it.
    insereDocumento("existente", "PDF", pdfDePaginas(1));
    incluiDocumento(arquivo("aditivo.pdf", pdfDePaginas(1)), "Termo aditivo");
    Query q;
    q.connection = &d->Conexao;
    q.setSQL("SELECT DT_REF_TCE, FK_CONTRATOSADITAMENTO, FK_CONTRATOSAPOSTILAMENTO FROM TRANSP_CONTRATOS "
             "WHERE ARQUIVO_DESCRICAO = 'Termo aditivo'");
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.fieldByName("DT_REF_TCE").asDateTime().date(), QDate(2025, 8, 31));
    EXPECT_EQ(q.fieldByName("FK_CONTRATOSADITAMENTO").asString(), chaveAditamento);
    EXPECT_EQ(q.fieldByName("FK_CONTRATOSAPOSTILAMENTO").asString(), tela->lblChaveContApostilamento->text());
    ASSERT_TRUE(d->cdsContrato.locate("ARQUIVO_DESCRICAO", "Termo aditivo"));
    // The value and the date are not columns typed by the operator: they come with the amendment
    // and the apostille tied to the document, which shows that the stored keys lead to the right
    // rows.
    EXPECT_EQ(d->cdsContrato.fieldByName("VALOR").asFloat(), 46125.0);
    EXPECT_EQ(d->cdsContrato.fieldByName("DTLANAPOST").asDate(), QDate(2025, 9, 15));

    // A contract without amendments: confirming the empty list clears the pick.
    tela->BtnCancel->click();
    ASSERT_TRUE(tela->cdsLista.locate("CODIGO", "0002/25"));
    tela->BtnAlterar->click();
    // The answer is still Accepted, but the list is empty, so there is no row to take. The old
    // pick has to go, or a document of 0002/25 would be tied to an amendment of 0001/25.
    tela->btnPesqAditamentos->click();
    EXPECT_EQ(pesquisas.back().contrato, "0002/25");
    EXPECT_TRUE(tela->dbContratoAditamento->text().isEmpty());
    EXPECT_TRUE(tela->lblChaveContAditamento->text().isEmpty());

    // Without a contract the picker lists every row of the current database.
    TFrmPesquisaApostilamentosContrato todos;
    todos.carrega();
    EXPECT_EQ(todos.cdsPesquisa.recordCount(), 1);
    EXPECT_EQ(todos.cdsPesquisa.fieldByName("DESCRICAO").asString().size(), 50);
    // The same picker reads again under entity 2 and finds nothing, so the missing contract widens
    // the list to the entity's rows and not beyond them.
    d->cadcli()->refreshConnection(2);
    todos.carrega();
    EXPECT_EQ(todos.cdsPesquisa.recordCount(), 0);
}

namespace {

// Where the screen's parts lie in it, and what its list's grid shows.
struct Retrato {
    bool filtro = false;
    QRect pesquisa, lista, documentos;
    int largura = 0;
    // The defaulted comparison covers every member, so a field added here is checked at once; it
    // should then be printed below too.
    bool operator==(const Retrato&) const = default;
};
// Lets the test framework print both sides when two pictures differ. It stands in the same
// namespace as Retrato so that it is found there by the argument's type.
std::ostream& operator<<(std::ostream& o, const Retrato& r)
{
    auto q = [&o](const char* n, const QRect& g) { o << n << " " << g.x() << "," << g.y() << " " << g.width() << "x" << g.height() << "; "; };
    o << "filtro " << r.filtro << "; ";
    q("pesquisa", r.pesquisa);
    q("lista", r.lista);
    q("documentos", r.documentos);
    return o << "largura " << r.largura;
}
Retrato retrato(TFrmContratos& t)
{
    // The positions are taken relative to the screen and not to each part's parent, so a shift of
    // a panel in between is seen as well.
    auto g = [&t](QWidget* w) { return QRect(w->mapTo(&t, QPoint(0, 0)), w->size()); };
    return {t.Panel10->isVisibleTo(&t), g(t.edPesquisa), g(t.DBGrid1), g(t.DBGrid3), t.Panel9->width()};
}

QStringList titulosDaGrade(TOrvoDBGridConsulta* g)
{
    QStringList t;
    for (int c = 0; c < g->model()->columnCount(); ++c)
        t << g->model()->headerData(c, Qt::Horizontal).toString();
    return t;
}

} // namespace

// Nothing of the screen's layout moves once it is up: what the entity's
// state hides is hidden at the first paint, the list's grid never shows a
// column it drops, and the header keeps its height whatever the contract's
// texts (a long object and a long supplier's name here).
TEST_F(ContratosTest, TheLayoutHoldsFromTheFirstPaint)
{
    // The pieces have 32 and 25 characters, so the object grows to 1,920 characters and the
    // supplier's name to 100. Contract 0002/25 keeps its short texts for the comparison at the
    // end.
    exec("UPDATE CONTRATOS SET OBJETO_COMPLETO = '" + QString("Objeto muito longo do contrato, ").repeated(60)
         + "' WHERE CODIGO = '0001/25'");
    exec("UPDATE DESFOR SET NOME = '" + QString("Fornecedor de nome longo ").repeated(4)
         + "' WHERE CODIF = (SELECT CODIF FROM CONTRATOS WHERE CODIGO = '0001/25' AND EMPRESA = 1 AND ANO = 2025)");
    const struct {
        const char* estado;
        QStringList colunas;
    } casos[] = {{"SP", {QString::fromUtf8("Nº Contrato")}},
                 {"PE", {QString::fromUtf8("Nº Contrato"), QString::fromUtf8("Nº Contrato Detalhado")}}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.estado);
        exec(QString("UPDATE CADCLI SET EST = '%1'").arg(c.estado));
        // abre() cannot be used here: the watch on the first paint and the one on the grid's model
        // have to be in place before the screen is shown.
        tela = std::make_unique<TFrmContratos>();
        tela->resize(1100, 700);
        std::optional<Retrato> naPintura;
        PrimeiraPintura pintura(tela.get(), [&] { naPintura = retrato(*tela); });
        std::vector<QStringList> colunasVistas;
        TFrmContratos* t = tela.get();
        const QMetaObject::Connection reset =
            QObject::connect(t->DBGrid1->model(), &QAbstractItemModel::modelReset, [&colunasVistas, t] {
                // Titles are noted at each reset of the model while the list is open, so a column
                // shown briefly and dropped again is caught even if the final grid is right.
                // Resets without an open list are passed over.
                if (t->cdsLista.active())
                    colunasVistas.push_back(titulosDaGrade(t->DBGrid1));
            });
        tela->show();
        ASSERT_TRUE(tela->cdsLista.active());
        // The value is empty if no paint took place inside show(); the comparisons below would
        // then have nothing to stand on.
        ASSERT_TRUE(naPintura);
        QCoreApplication::processEvents();
        EXPECT_EQ(retrato(*tela), *naPintura);
        EXPECT_EQ(naPintura->filtro, c.colunas.size() == 2);
        ASSERT_FALSE(colunasVistas.empty());
        for (const QStringList& vistas : colunasVistas)
            EXPECT_EQ(vistas, c.colunas);
        // Another contract, another header text: the same places.
        tela->cdsLista.locate("CODIGO", "0002/25");
        QCoreApplication::processEvents();
        EXPECT_EQ(retrato(*tela), *naPintura);
        // The handler writes into colunasVistas and reads the screen, so it is cut off before the
        // screen is destroyed, when its model may reset once more.
        QObject::disconnect(reset);
        tela.reset();
    }
}

// The list's read begins before the screen's first paint and its rows come
// after that paint: the window is built and painted while the rows are
// read, and the list is read once. The statement holds its rows until the
// paint (support/leitura_marcada.h); the first paint waits, up to a guard's while,
// for the read to have begun.
TEST_F(ContratosTest, TheListIsReadOnceWhileTheScreenIsPainted)
{
    LeituraMarcada marcada(d->Conexao);
    tela = std::make_unique<TFrmContratos>();
    tela->sqlLista.setSQL(LeituraMarcada::envolve(tela->sqlLista.sql()));
    // The starting values are the failing ones: if the paint handler never ran, both checks after
    // the show would report it.
    bool comecouAntes = false, listaNaPintura = true;
    PrimeiraPintura pintura(tela.get(), [&] {
        // The handler holds this thread and runs no events, so the count can rise only through a
        // read going on elsewhere. It looks every 5 ms for up to 20 seconds, about 4,000 times at
        // most; then the test fails instead of hanging.
        const QDeadlineTimer guarda(20000);
        while (!(comecouAntes = marcada.leituras() > 0) && !guarda.hasExpired())
            QThread::msleep(5);
        listaNaPintura = tela->cdsLista.active();
        // The rows are released even when the guard has run out. Left held, the read could not
        // end, and the show waiting for it would not return.
        marcada.solta();
    });
    tela->show();
    EXPECT_TRUE(comecouAntes) << "the read began after the first paint";
    EXPECT_FALSE(listaNaPintura);
    ASSERT_TRUE(tela->cdsLista.active());
    EXPECT_EQ(tela->cdsLista.recordCount(), 3);
    EXPECT_EQ(tela->cdsLista.fieldByName("CODIGO").asString(), "0001/25");
    EXPECT_EQ(tela->lblFornecedor->text(), "Fornecedor: Nutri Bem Alimentos Ltda");
    EXPECT_EQ(marcada.leituras(), 1);
}

namespace {

// The label's whole text lies within what is shown of it: its width, and
// the height of the area it scrolls in, if any.
bool textoInteiroAVista(const QLabel* l)
{
    const QRect r = l->contentsRect();
    const int flags = Qt::AlignLeft | Qt::AlignTop | (l->wordWrap() ? Qt::TextWordWrap : 0);
    // The height of 100,000 stands for no limit: the text is broken at the label's real width, and
    // the rectangle returned tells how much height it would need.
    const QRect precisa = l->fontMetrics().boundingRect(QRect(0, 0, r.width(), 100000), flags, l->text());
    int altura = r.height();
    // Only the nearest scroll area counts. For a label 80 pixels high in a viewport of 60, the
    // height is cut to 60, and a text that needs 70 does not count as wholly shown although the
    // label could hold it.
    for (const QWidget* w = l->parentWidget(); w; w = w->parentWidget())
        if (const auto* area = qobject_cast<const QScrollArea*>(w)) {
            altura = std::min(altura, area->viewport()->height());
            break;
        }
    return precisa.width() <= r.width() && precisa.height() <= altura;
}

} // namespace

// A supplier's name of 100 characters reads whole in the header of a PE
// entity (whose list, with the detailed number, leaves the header less
// room), at the screen's own size; the header keeps its place whatever the
// contract (a short name now).
TEST_F(ContratosTest, TheHeaderShowsALongSuppliersNameWhole)
{
    exec("UPDATE CADCLI SET EST = 'PE'");
    const QString nome =
        QString::fromUtf8("Cooperativa Mista dos Produtores Rurais e Agroindustriais do Alto Vale do Paranapanema e Adjacências");
    // Guards the test's own data: with a shorter name the check would pass without trying the
    // length it is meant for.
    ASSERT_EQ(nome.size(), 100);
    exec("UPDATE DESFOR SET NOME = '" + nome + "' WHERE CODIF = (SELECT CODIF FROM CONTRATOS WHERE CODIGO = '0001/25' "
         "AND EMPRESA = 1 AND ANO = 2025)");
    abre();
    ASSERT_TRUE(tela->Panel10->isVisibleTo(tela.get()));
    ASSERT_EQ(tela->cdsLista.fieldByName("CODIGO").asString(), "0001/25");
    EXPECT_EQ(tela->lblFornecedor->text(), "Fornecedor: " + nome);
    EXPECT_TRUE(textoInteiroAVista(tela->lblFornecedor));
    EXPECT_EQ(tela->lblFornecedor->toolTip(), "Fornecedor: " + nome);
    const QRect documentos = tela->DBGrid3->geometry();
    tela->cdsLista.locate("CODIGO", "0002/25");
    QCoreApplication::processEvents();
    // Confirms that the header has really changed to the other contract; otherwise the unchanged
    // grid position below would prove nothing.
    EXPECT_NE(tela->lblFornecedor->text(), "Fornecedor: " + nome);
    EXPECT_TRUE(textoInteiroAVista(tela->lblFornecedor));
    EXPECT_EQ(tela->DBGrid3->geometry(), documentos);
}

// A list that could not be read leaves no count over its empty grid; the
// wait window of the read lies over the screen.
TEST_F(ContratosTest, AFailedListingLeavesNoCountAndTheWaitWindowIsOverTheScreen)
{
    // The hook in force is set aside and the real wait window installed, because its parent and
    // position are what is being checked. The old hook comes back at the end.
    const JanelaEspera anterior = definirJanelaEspera({});
    instalaJanelaEspera();
    abre();
    ASSERT_EQ(tela->pnStatus->text(), "3 Processos encontrados...");
    QWidget* donoDaEspera = nullptr;
    QRect espera;
    // beforeOpen runs when the wait window is already up and the read has not yet failed, so its
    // owner and place can be taken here; after the click it is too late. It is set after abre(),
    // so the first listing is not recorded.
    tela->cdsLista.beforeOpen = [&](DataSet&) {
        if (TFrmAguarde* j = FrmAguarde()) {
            donoDaEspera = j->parentWidget();
            espera = j->frameGeometry();
        }
    };
    tela->edExercicio->setText("99999999999"); // no year the column can hold: the read fails
    tela->btnListar->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(tela->cdsLista.active());
    // Neither the old count of 3 nor a zero may stand there, since both would claim that the list
    // had been read.
    EXPECT_EQ(tela->pnStatus->text(), "");
    EXPECT_EQ(donoDaEspera, tela.get());
    EXPECT_TRUE(tela->frameGeometry().contains(espera));
    tela->edExercicio->setText("2025");
    tela->btnListar->click();
    EXPECT_EQ(tela->pnStatus->text(), "3 Processos encontrados...");
    definirJanelaEspera(anterior);
}

// Shown for real, each picker is on the screen and painted before its rows
// are read: it opens at once, and the rows fill it, on every show.
// A picker whose list cannot be read is explained in the "Erro" box, and the
// document being added stays as it was; the click comes through the window.
TEST_F(ContratosTest, APickerThatCannotReadItsListIsExplained)
{
    exec("UPDATE CADCLI SET EST = 'RO'");
    abre();
    tela->BtnAlterar->click();
    // The state RO set above makes both buttons available. Each is paired with the table its
    // picker reads, whose name must then turn up in the error text.
    for (auto [botao, tabela] : {std::pair{tela->btnPesqAditamentos, "CONTRATOSADITAMENTO"},
                                 std::pair{tela->btnPesqApostilamento, "CONTRATOSAPOSTILAMENTO"}}) {
        SCOPED_TRACE(tabela);
        // The table is dropped while the screen is open, so nothing fails until the picker itself
        // tries to read.
        exec(QString("DROP TABLE %1").arg(tabela));
        caixas->limpar();
        // The click goes to the window at the button's centre, in window coordinates, and is
        // delivered like a real one. A direct click() would run in the test's own call and leave
        // out the event handling the error has to pass through.
        QTest::mouseClick(tela->windowHandle(), Qt::LeftButton, {}, botao->mapTo(tela.get(), botao->rect().center()));
        ASSERT_EQ(caixas->chamadas().size(), 1u);
        EXPECT_EQ(caixas->chamadas()[0].titulo, "Erro");
        EXPECT_TRUE(caixas->chamadas()[0].texto.contains(tabela)) << caixas->chamadas()[0].texto.toStdString();
        // The screen is still editing after the failure, so the operator can go on with the
        // document without the pick.
        EXPECT_TRUE(tela->BtnOk->isEnabled());
        EXPECT_TRUE(tela->dbContratoAditamento->text().isEmpty());
    }
}

TEST_F(ContratosTest, ThePickersPaintBeforeTheirListIsRead)
{
    struct Pinturas : QObject {
        int n = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            // Counts the paints of the picker itself, not those of its children, and returns false
            // so that each event still reaches it.
            n += e->type() == QEvent::Paint;
            return false;
        }
    };
    definirExecutaPesquisa(nullptr); // the dialog's own modal run
    TFrmPesquisaAditamentosContrato aditamentos;
    TFrmPesquisaApostilamentosContrato apostilamentos;
    for (TFrmPesquisaContratoBase* p : std::initializer_list<TFrmPesquisaContratoBase*>{&aditamentos, &apostilamentos}) {
        SCOPED_TRACE(nomeDaClasse(p).toStdString());
        p->strContrato = "0001/25";
        // The second show matters as much as the first: the picker then already holds rows from
        // before and must still paint first and read again.
        for (int vez = 0; vez < 2; ++vez) {
            Pinturas pinturas;
            p->installEventFilter(&pinturas);
            // Stays at -1 if no read takes place at all, which also fails the check that the count
            // is above zero.
            int pinturasAntesDaLeitura = -1;
            p->cdsPesquisa.beforeOpen = [&](DataSet&) { pinturasAntesDaLeitura = pinturas.n; };
            // Arranged first, because executaPesquisa runs the dialog modally and returns only
            // once it is closed. The rows are expected even though the picker is rejected, so the
            // read is part of the show and not of the acceptance.
            quandoModal<TFrmPesquisaContratoBase>([](TFrmPesquisaContratoBase* w) { w->reject(); });
            EXPECT_EQ(executaPesquisa(*p), QDialog::Rejected);
            p->removeEventFilter(&pinturas);
            EXPECT_GT(pinturasAntesDaLeitura, 0) << "show " << vez;
            EXPECT_EQ(p->cdsPesquisa.recordCount(), 1);
        }
    }
}

TEST_F(ContratosTest, TlsReportListsTheLoadedLibraries)
{
    const InformacoesTls info = informacoesTls();
    ASSERT_TRUE(info.ssl.encontrada); // libcurl brings OpenSSL in
    EXPECT_TRUE(QFileInfo(info.ssl.caminho).fileName().startsWith("libssl.so"));
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+\\.\\d+\\.\\d+$").match(info.crypto.versao).hasMatch())
        << info.crypto.versao.toStdString();

    // One plain message: the application's title, no icon, CR LF between lines.
    abre();
    caixas->limpar();
    tela->spHelpForm->click();
    // The report comes as a message box: the counter of the preview hook must still be zero.
    EXPECT_EQ(previas, 0);
    ASSERT_EQ(caixas->chamadas().size(), 1u);
    const auto& caixa = caixas->chamadas()[0];
    EXPECT_EQ(caixa.tipoMensagem, mtCustom);
    EXPECT_EQ(caixa.botoes, TMsgDlgButtons(mbOK));
    EXPECT_TRUE(caixa.titulo.isEmpty());
    EXPECT_EQ(caixa.texto, info.linhas().join("\r\n"));
    EXPECT_TRUE(caixa.texto.startsWith(QString::fromUtf8("Informações do OpenSSL:\r\n\r\nStatus:\r\nOpenSSL "
                                                         "operacional\r\nCrypto operacional\r\n")))
        << caixa.texto.toStdString();
    EXPECT_TRUE(caixa.texto.contains(QString::fromUtf8("\r\nLocalização:\r\nSSL: ") + info.ssl.caminho));
}

// A year that is no number is the operator's to mend, said in Portuguese.
TEST_F(ContratosTest, AYearThatIsNoNumberSaysSoInPortuguese)
{
    abre();
    // The count from the first listing is kept for comparison, so the last check does not depend
    // on how many contracts the demo data holds.
    const int linhas = tela->cdsLista.recordCount();
    caixas->limpar();
    tela->edExercicio->setText("20x5");
    tela->btnListar->click();
    ASSERT_EQ(caixas->chamadas().size(), 1u);
    EXPECT_EQ(caixas->chamadas()[0].texto, QString::fromUtf8("'20x5' não é um valor inteiro válido"));
    EXPECT_EQ(caixas->chamadas()[0].titulo, "Erro");

    caixas->limpar();
    // Blanks around the number are accepted and dropped, whereas a letter within it is refused;
    // the same rows as at the start must come back.
    tela->edExercicio->setText(" 2025 ");
    tela->btnListar->click();
    EXPECT_TRUE(caixas->chamadas().empty());
    EXPECT_EQ(tela->cdsLista.recordCount(), linhas);
}

TEST_F(ContratosTest, DemoInstallationStoresAReadablePdf)
{
    OpcoesDemo o;
    o.pasta = home() + "demo";
    // The environment variable takes precedence over the path built into the test, so the SQL
    // folder may lie elsewhere when the tests run.
    o.pastaSql = qEnvironmentVariable("QUORVANE_SQL_DIR", QUORVANE_SQL_DIR);
    const QString banco = criaInstalacaoDemo(o);
    // A connection of its own, because the demo installation has its own database file, apart from
    // the one the fixture has opened.
    Connection c;
    c.setParam("Database", banco);
    c.setParam("User_Name", configuracao().usuarioBanco);
    c.connect();
    // The joins are part of the check: a document without a matching contract or supplier would
    // drop out and leave no row to count.
    const ResultSet rs = c.select("SELECT T.ARQUIVO, T.ARQUIVO_TIPO, C.CODIGO, F.NOME FROM TRANSP_CONTRATOS T "
                                  "JOIN CONTRATOS C ON C.CODIGO = T.CODIGO AND C.EMPRESA = T.EMPRESA "
                                  "JOIN DESFOR F ON F.CODIF = C.CODIF");
    ASSERT_EQ(rs.rows.size(), 1u);
    EXPECT_EQ(rs.text(0, "ARQUIVO_TIPO"), "PDF");
    EXPECT_EQ(rs.text(0, "NOME"), "Nutri Bem Alimentos Ltda");
    // The content is copied out before the connection closes. The buffer only points to these
    // bytes and the document reads from the buffer, so they are declared in this order and the
    // document is destroyed first.
    QByteArray bytes = QByteArray::fromStdString(rs.rows[0][0].as<fbx::Bytes>().data);
    c.disconnect();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument doc;
    doc.load(&buffer);
    QTRY_COMPARE(doc.status(), QPdfDocument::Status::Ready);
    EXPECT_EQ(doc.pageCount(), 1);
}
