// The document screens through the loopback server: their lists read the
// text blobs inside the rows (no blob is opened for a text that fits,
// whatever the rows), and each screen still shows, searches and prints
// those texts.
#include "DocumentosFixture.h"

#include "app/documentos/Contratos.h"
#include "app/documentos/Convenios.h"
#include "app/documentos/Licitacoes.h"
#include "app/relatorios/ListasDocumentos.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace orvo;

// Runs the contract, tender and agreement screens against a database reached through a server and
// checks the texts they show, search and print. The fixture builds the database and its settings
// first, then the data module, and then lets a test open one screen through abre. The tests
// compare the connection's count of opened blobs before and after a list is read, so the cost is
// measured apart from the setup. Searches go through the screen's own edit and button, and a
// printed list is written to a PDF whose text is read back.
QString textoDoPdf(const QString& arquivo); // test_listas.cpp

namespace {

QString textoLongo(int caracteres)
{
    // Whole phrases are added until the length is reached, then the tail is cut. The phrase has 79
    // characters, so 400 takes six passes (474) cut to 400. The length counts QString characters;
    // in UTF-8 the accents make it longer.
    QString t;
    while (t.size() < caracteres)
        t += QString::fromUtf8("Execução de serviços contínuos de manutenção – peças, materiais e mão de obra; ");
    return t.left(caracteres);
}

} // namespace

class ListasServidorTest : public DataFixture {
protected:
    void SetUp() override
    {
        DataFixture::SetUp();
        requireServer();
        // A fatal failure inside requireServer only leaves that function, so it has to be checked
        // here before the database is built.
        if (HasFatalFailure())
            return;
        createDemoDatabase(2025);
        // The database and its settings must exist before Tdm is made, because the connection is
        // expected to be up right after construction.
        writeServerIni(2025);
        d = std::make_unique<Tdm>();
        ASSERT_TRUE(d->Conexao.connected());
        d->cadcli()->refreshConnection(1);
        vEmpresa = "1";
        vExercicio = "2025";
        vUsuarioNome = "Maria das Dores";
        // The lambda keeps a pointer to this fixture, so TearDown has to replace the factory
        // before the fixture goes away. Each service it makes is built from the one servico
        // member.
        definirFabricaServicoAnexos([this](QObject*) { return std::make_unique<ServicoFalso>(servico); });
    }
    void TearDown() override
    {
        // The screen goes first, while the data module is still alive; the base fixture is taken
        // down last.
        tela_.reset();
        definirFabricaServicoAnexos({});
        d.reset();
        limpaValoresSessao();
        DataFixture::TearDown();
    }

    // The screen as the menu shows it, up and active.
    template <class Tela> Tela& abre()
    {
        auto* t = new Tela();
        // The fixture owns the screen, so the returned reference holds until the next abre or
        // TearDown.
        tela_.reset(t);
        t->show();
        QApplication::setActiveWindow(t);
        EXPECT_TRUE(QTest::qWaitForWindowActive(t));
        return *t;
    }
    // The tests use the difference between two readings, not the number itself.
    int64_t blobsAbertos() { return d->Conexao.attachment().counters().blobsOpened; }

    // Contracts of entity 1 in 2025 from code primeiro on, each with its
    // object, written through the server.
    void contratos(int primeiro, int quantos)
    {
        d->Conexao.startTransaction();
        // One prepared statement serves every row and only its two parameters change. Year and
        // entity match the session values set in SetUp, so the screen lists these rows.
        fbx::Statement st(d->Conexao.transaction(),
                          "INSERT INTO CONTRATOS (ANO, CODIGO, EMPRESA, OBJETO_COMPLETO, DB) VALUES (2025, ?, 1, ?, 1)");
        for (int i = primeiro; i < primeiro + quantos; ++i) {
            // The number is padded to four digits: 7 would become 0007/25 and 1000 stays 1000/25.
            st.set(0, fbx::Value(QStringLiteral("%1/25").arg(i, 4, 10, QLatin1Char('0')).toStdString()));
            st.set(1, fbx::Value(objeto(i).toStdString()));
            st.execute(d->Conexao.transaction());
        }
        d->Conexao.commit();
    }
    // The text depends only on i, so a test can rebuild the expected object from the code. The
    // number stands near the start, which tells one contract's text from another's.
    static QString objeto(int i) { return QString::fromUtf8("Objeto do contrato nº %1: ").arg(i) + textoLongo(400); }

    template <class Tela> void pesquisa(Tela& t, QLineEdit* edicao, const char* texto)
    {
        edicao->setFocus();
        // Keys are added to what the edit already holds, so the previous search has to be cleared
        // first.
        edicao->clear();
        QTest::keyClicks(edicao, texto);
        t.Button1->click();
    }
    template <class Janela> QString imprime(const std::function<void(Janela&)>& preenche = {})
    {
        Janela janela;
        janela.show();
        // The options are set after the window is shown and before the button is pressed; an empty
        // function leaves the window's defaults.
        if (preenche)
            preenche(janela);
        // The path must be set before the click, and the PDF is read as soon as the click returns.
        // Each call uses the same file name.
        janela.arquivoSaida = home() + QStringLiteral("listagem.pdf");
        janela.BtnImprimir->click();
        return textoDoPdf(janela.arquivoSaida);
    }

    DialogosDeTeste caixas;
    std::unique_ptr<Tdm> d;
    ServicoGravado servico;

private:
    // Held as a QWidget so one member can own any of the screens; its virtual destructor deletes
    // the right type.
    std::unique_ptr<QWidget> tela_;
};

TEST_F(ListasServidorTest, ContractsShowAndSearchTheirObjectsOpeningABlobOnlyForALongOne)
{
    if (HasFatalFailure())
        return;
    contratos(1000, 100);
    const QString longo = textoLongo(12000);
    d->Conexao.execSql("INSERT INTO CONTRATOS (ANO, CODIGO, EMPRESA, OBJETO_COMPLETO, DB) VALUES (2025, '2000/25', 1, ?, 1)",
                       {fbx::Value(longo.toStdString())});
    // Read after the inserts, so only the blobs opened by the screen are counted.
    int64_t antes = blobsAbertos();
    TFrmContratos& t = abre<TFrmContratos>();
    // 100 numbered contracts, the long one and three already in the demo data make 104.
    ASSERT_EQ(t.cdsLista.recordCount(), 104);
    EXPECT_EQ(blobsAbertos() - antes, 1) << "the long object only";
    EXPECT_EQ(t.lblObjeto->text(),
              QString::fromUtf8("Fornecimento parcelado de gêneros alimentícios para a merenda escolar das unidades da "
                                "rede municipal de ensino, conforme a ata de registro de preços do Pregão Eletrônico nº "
                                "3/2025."));
    // A short object written here, the long one that needs its blob, and one from the demo data.
    for (const auto& [codigo, esperado] : {std::pair{"1050", objeto(1050)}, std::pair{"2000", longo},
                                           std::pair{"0003", QString::fromUtf8("Aquisição de material de expediente "
                                                                               "(papel, toner e artigos de escritório) "
                                                                               "para as secretarias municipais.")}}) {
        SCOPED_TRACE(codigo);
        pesquisa(t, t.edPesquisa, codigo);
        EXPECT_EQ(t.cdsLista.fieldByName("CODIGO").asString(), QString::fromLatin1(codigo) + "/25");
        EXPECT_EQ(t.lblObjeto->text(), esperado);
    }

    // Ten times the rows: no more blobs.
    contratos(3000, 1000);
    antes = blobsAbertos();
    // Lists again after the searches: 104 plus 1000 new rows make 1104, and still only the long
    // object opens a blob.
    t.btnListar->click();
    ASSERT_EQ(t.cdsLista.recordCount(), 1104);
    EXPECT_EQ(blobsAbertos() - antes, 1);
    pesquisa(t, t.edPesquisa, "3999");
    EXPECT_EQ(t.lblObjeto->text(), objeto(3999));
    EXPECT_TRUE(caixas->chamadas().empty());
}

TEST_F(ListasServidorTest, TendersShowSearchAndPrintTheirObservations)
{
    if (HasFatalFailure())
        return;
    const int64_t antes = blobsAbertos();
    TfrmLicitacoes& t = abre<TfrmLicitacoes>();
    ASSERT_EQ(t.cdsLista.recordCount(), 3);
    // All these observations fit in their rows, so the count must not move at all.
    EXPECT_EQ(blobsAbertos(), antes);
    EXPECT_EQ(t.lblObjeto->text(), QString::fromUtf8("Registro de preços para aquisição de gêneros alimentícios "
                                                     "destinados à merenda escolar da rede municipal de ensino."));
    t.edPesqNomeModalidade->setText(QStringLiteral("obra"));
    t.Button1->click();
    ASSERT_EQ(t.cdsLista.recordCount(), 1);
    EXPECT_EQ(t.lblObjeto->text(), QString::fromUtf8("Contratação de empresa para reforma e ampliação da Escola "
                                                     "Municipal Professora Cecília Andrade."));
    const QString impresso = imprime<TFrmListaDocLicitacao>([](auto& j) { j.CkComAnexos->setChecked(false); });
    // The screen is still filtered down to one tender, yet all three texts must be printed: the
    // printed list does not follow the screen's filter.
    for (const char* trecho : {"Registro de preços", "Contratação de empresa", "material de expediente"})
        EXPECT_TRUE(impresso.contains(QString::fromUtf8(trecho))) << trecho << "\n" << impresso.toStdString();
}

TEST_F(ListasServidorTest, AgreementsShowAndSearchTheirObjects)
{
    if (HasFatalFailure())
        return;
    const int64_t antes = blobsAbertos();
    TFrmConvenios& t = abre<TFrmConvenios>();
    ASSERT_GE(t.cdsLista.recordCount(), 2);
    EXPECT_EQ(blobsAbertos(), antes);
    // The label is compared with the current row's own field, so this holds whichever agreement
    // comes first.
    EXPECT_EQ(t.lblObjeto->text(), t.cdsLista.fieldByName("OBJETO").asString());
    pesquisa(t, t.edPesquisa, "012");
    ASSERT_EQ(t.cdsLista.recordCount(), 1);
    EXPECT_EQ(t.lblObjeto->text(), QString::fromUtf8("Pavimentação asfáltica e drenagem das ruas do Jardim Primavera."));
    const QString impresso = imprime<TFrmListaDocConvenio>();
    EXPECT_TRUE(impresso.contains(QString::fromUtf8("Convênio nº:"))) << impresso.toStdString();
}
