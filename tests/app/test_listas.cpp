// The document-list reports: the filter windows, their bound conditions,
// the listings written as PDF and read back, and the screens' Imprimir.
#include "DocumentosFixture.h"

#include "app/documentos/AtosPublicacoes.h"
#include "app/documentos/Contratos.h"
#include "app/documentos/Convenios.h"
#include "app/documentos/Licitacoes.h"
#include "app/documentos/TelaDocumentos.h"
#include "app/documentos/TerceiroSetor.h"
#include "app/relatorios/ListasDocumentos.h"
#include "toolkit/EvDateEdit.h"

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace orvo;

namespace {

// The defaults, code -1 and empty text, are what executa returns when a program does not start or
// does not finish in time.
struct Saida {
    int codigo = -1;
    QString texto;
};

// Runs an external program and waits up to two minutes for it. Standard output comes first and
// error output is appended, so a tool's warnings also end up in the text that the tests search or
// count lines in.
Saida executa(const QString& programa, const QStringList& argumentos)
{
    QProcess p;
    p.start(programa, argumentos);
    // False covers both a program that could not start and one still running at the limit; in the
    // second case the QProcess destructor kills it.
    if (!p.waitForFinished(120000))
        return {};
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
}

void marca(QListWidget* lista, const QStringList& itens)
{
    // Items are matched by their whole text. A name that is not in the list is silently skipped,
    // and ticks already set stay as they are, so the list must be filled before this is called.
    for (int i = 0; i < lista->count(); ++i)
        if (itens.contains(lista->item(i)->text()))
            lista->item(i)->setCheckState(Qt::Checked);
}

QStringList itensDe(const QListWidget* lista)
{
    QStringList t;
    for (int i = 0; i < lista->count(); ++i)
        t << lista->item(i)->text();
    return t;
}

} // namespace

// Shared with the served lists' tests of this program.
QString textoDoPdf(const QString& arquivo)
{
    // The dash makes pdftotext write to standard output instead of creating a text file. If the
    // tool cannot run the result is empty, just as for a PDF without text.
    return executa(QStringLiteral("pdftotext"), {arquivo, QStringLiteral("-")}).texto;
}

// Common ground for the listing tests: it adds documents, prints through a filter window into a
// numbered PDF and reads the text back. It also replaces the preview display with a recorder, so a
// listing sent to the preview does not block the test waiting for a user.
class ListasTest : public DocumentosFixture {
protected:
    void SetUp() override
    {
        DocumentosFixture::SetUp();
        // The replacement handler notes how the preview was set up and returns at once. The call
        // gives back the previous handler, which TearDown needs.
        anteriorPrevia = definirExibePrevia([this](QPrintPreviewDialog& p) {
            ++previas;
            nomePrevia = p.objectName();
            maximizada = p.windowState().testFlag(Qt::WindowMaximized);
            // If the dialog has no preview widget, zoomPrevia keeps its initial CustomZoom, and a
            // check for FitToWidth fails as it should.
            if (auto* w = p.findChild<QPrintPreviewWidget*>())
                zoomPrevia = w->zoomMode();
        });
    }
    void TearDown() override
    {
        // The handler captures this fixture, so it is taken out before the fixture is destroyed.
        definirExibePrevia(anteriorPrevia);
        DocumentosFixture::TearDown();
    }

    // A contract's document; the code and entity must exist in CONTRATOS.
    void documentoContrato(const QString& codigo, int empresa, const QString& descricao, const QString& login,
                           const QString& quando, int db = 1)
    {
        // One counter serves as both the document id and the primary key. It starts at 1000, so a
        // test's first document is 1001 and no two calls in a test share a key.
        ++idDocumento;
        // The values are bound in the order of the column list, with the type PDF written in the
        // statement itself, so a new column needs its question mark and its value in the same
        // position. The time goes in as text and the database converts it.
        d->Conexao.execSql(
            "INSERT INTO TRANSP_CONTRATOS (ID_CONTRATO, PK_TRANSP_CONTRATOS, CODIGO, EMPRESA, ARQUIVO_TIPO, "
            "ARQUIVO_DESCRICAO, LOGIN, LOGDTAINCLUI, DB) VALUES (?, ?, ?, ?, 'PDF', ?, ?, ?, ?)",
            {fbx::Value(std::int64_t(idDocumento)), fbx::Value(std::int64_t(idDocumento)),
             fbx::Value(codigo.toStdString()), fbx::Value(std::int64_t(empresa)), fbx::Value(descricao.toStdString()),
             fbx::Value(login.toStdString()), fbx::Value(quando.toStdString()), fbx::Value(std::int64_t(db))});
    }

    // Shows the filter window (which fills its user list), lets the test
    // fill it, presses Imprimir and gives the PDF's text ("" when no file).
    template <class Janela> QString imprime(const std::function<void(Janela&)>& preenche = {})
    {
        Janela janela;
        janela.show();
        // The callback runs after show() because showing fills the user list; before that, marca
        // would find no item to tick.
        if (preenche)
            preenche(janela);
        // Each print gets its own name (listagem-1.pdf, then listagem-2.pdf), so a refused print
        // cannot be mistaken for the file left by an earlier one.
        const QString arquivo = home() + QStringLiteral("listagem-%1.pdf").arg(++impressoes);
        // The output file has to be set before the click; with none set, the listing goes to the
        // preview.
        janela.arquivoSaida = arquivo;
        janela.BtnImprimir->click();
        // The path is kept even when nothing was written, so that a test can check that the file
        // does not exist.
        ultimoPdf = arquivo;
        return QFile::exists(arquivo) ? textoDoPdf(arquivo) : QString();
    }

    int idDocumento = 1000;
    int impressoes = 0;
    int previas = 0;
    QString nomePrevia;
    bool maximizada = false;
    QPrintPreviewWidget::ZoomMode zoomPrevia = QPrintPreviewWidget::CustomZoom;
    QString ultimoPdf;
    ExibePrevia anteriorPrevia;
};

TEST_F(ListasTest, ContractsWithoutFilterShowHeaderGroupsAndOnlyContractsWithDocumentsWhileTheBoxIsTicked)
{
    // Two documents in one contract and one in another show both the grouping and the order of the
    // groups.
    documentoContrato("0001/25", 1, "Ata de registro de preços", "Operador Demo", "2025-02-04 10:30:00");
    documentoContrato("0001/25", 1, "Publicação do extrato", "João Araújo", "2025-02-05 09:00:00");
    documentoContrato("0002/25", 1, "Ordem de serviço", "Operador Demo", "2025-04-15 14:00:00");

    // No callback is given, so the filter window prints with its initial state, in which the box
    // for contracts with documents is ticked.
    const QString com = imprime<TFrmListaDocContratos>();
    for (const char* esperado :
         {"Prefeitura Municipal de Vila Serena", "Praça da Matriz, 100 - Centro", "CNPJ: 46.123.456/0001-40",
          "Exercício: 2025", "LISTAGEM DE ANEXOS DE CONTRATOS", "Data Publicação", "Usuário responsável", "Documento",
          "pag 1", "Contrato nº:", "0001/25", "Fornecimento de gêneros alimentícios para a merenda escolar",
          "Ata de registro de preços", "Publicação do extrato", "João Araújo", "Ordem de serviço", "0002/25",
          "04/02/2025"})
        EXPECT_TRUE(com.contains(QString::fromUtf8(esperado))) << esperado << "\n" << com.toStdString();
    // Two headers for three documents: the header is printed per contract, not per document.
    EXPECT_EQ(com.count(QStringLiteral("Contrato nº:")), 2);
    EXPECT_FALSE(com.contains(QStringLiteral("0003/25")));
    // The documents of 0001/25 must come before the header of 0002/25, otherwise they would read
    // as belonging to the wrong contract.
    EXPECT_LT(com.indexOf(QStringLiteral("Ata de registro")), com.indexOf(QStringLiteral("0002/25")));

    const QString sem = imprime<TFrmListaDocContratos>([](auto& j) { j.CkComAnexos->setChecked(false); });
    // Every contract of the database number, with or without documents, of both entities.
    for (const char* esperado : {"0001/25", "0002/25", "0003/25", "0101/25", "Material de expediente da Câmara",
                                 "Ordem de serviço"})
        EXPECT_TRUE(sem.contains(QString::fromUtf8(esperado))) << esperado << "\n" << sem.toStdString();
    EXPECT_EQ(sem.count(QStringLiteral("Contrato nº:")), 4);
}

TEST_F(ListasTest, DateFilterTakesBothEndsOfTheMonthWholeAndRejectsInvalidDatesBeforeQuerying)
{
    // The five times surround March 2024 closely: one second before it, its first instant, its
    // middle, the afternoon of its last day and the first instant of April.
    documentoContrato("0001/25", 1, "Fevereiro fim", "Operador Demo", "2024-02-29 23:59:59");
    documentoContrato("0001/25", 1, "Março início", "Operador Demo", "2024-03-01 00:00:00");
    documentoContrato("0001/25", 1, "Março meio", "Operador Demo", "2024-03-15 12:00:00");
    documentoContrato("0001/25", 1, "Março último dia à tarde", "Operador Demo", "2024-03-31 18:30:00");
    documentoContrato("0001/25", 1, "Abril início", "Operador Demo", "2024-04-01 00:00:00");

    // The document of 31/03 at 18:30 is the telling one. A limit compared as midnight of the 31st
    // would lose it, while one that took in midnight of the next day would bring in the April
    // document.
    const QString marco = imprime<TFrmListaDocContratos>([](auto& j) {
        j.DATAINICIAL->setDateText(QStringLiteral("01/03/2024"));
        j.DATAFINAL->setDateText(QStringLiteral("31/03/2024"));
    });
    for (const char* esperado : {"Março início", "Março meio", "Março último dia à tarde"})
        EXPECT_TRUE(marco.contains(QString::fromUtf8(esperado))) << esperado << "\n" << marco.toStdString();
    for (const char* fora : {"Fevereiro fim", "Abril início"})
        EXPECT_FALSE(marco.contains(QString::fromUtf8(fora))) << fora;

    // Only one end given.
    const QString desde = imprime<TFrmListaDocContratos>(
        [](auto& j) { j.DATAINICIAL->setDateText(QStringLiteral("31/03/2024")); });
    EXPECT_TRUE(desde.contains(QStringLiteral("Abril início")));
    EXPECT_FALSE(desde.contains(QStringLiteral("Março meio")));

    struct Caso {
        const char* inicial;
        const char* final;
        const char* campo;
    };
    // The first case has a day that February does not have, the second a day and a month out of
    // range. Each fills one end and leaves the other empty, so the message must name the field at
    // fault.
    for (const Caso& c : {Caso{"31/02/2024", "", "De:"}, Caso{"", "45/13/2024", "Até:"}}) {
        // Boxes from earlier cases stay recorded, so the count is taken before printing and must
        // grow by exactly one.
        const size_t antes = textosDasCaixas().size();
        const QString texto = imprime<TFrmListaDocContratos>([&](auto& j) {
            j.DATAINICIAL->setText(QString::fromLatin1(c.inicial));
            j.DATAFINAL->setText(QString::fromLatin1(c.final));
        });
        EXPECT_TRUE(texto.isEmpty()) << c.campo;
        ASSERT_EQ(textosDasCaixas().size(), antes + 1) << c.campo;
        EXPECT_TRUE(ultimaCaixa().texto.contains(QString::fromUtf8(c.campo))) << ultimaCaixa().texto.toStdString();
        EXPECT_TRUE(ultimaCaixa().texto.contains(QStringLiteral("não é uma data válida")));
        EXPECT_EQ(ultimaCaixa().tipoMensagem, mtWarning);
    }
}

TEST_F(ListasTest, UserListIsDistinctNonBlankOfTheDatabaseNumberAndAtMostFifteenTickedUsersAreTaken)
{
    QStringList usuarios;
    for (int i = 1; i <= 20; ++i) {
        // Padding to two digits gives Usuário 01 to Usuário 20, so no name is the beginning of
        // another.
        usuarios << QStringLiteral("Usuário %1").arg(i, 2, 10, QLatin1Char('0'));
        documentoContrato("0002/25", 1, QStringLiteral("Documento do usuário %1").arg(i), usuarios.back(),
                          "2025-05-01 08:00:00");
    }
    // The next three documents must add nothing to the user list: a user already present, a login
    // made of spaces, and a user of another database number.
    documentoContrato("0002/25", 1, "Repetido", "Usuário 01", "2025-05-02 08:00:00");
    documentoContrato("0002/25", 1, "Sem nome", "   ", "2025-05-02 08:00:00");
    documentoContrato("0002/25", 1, "Outra base", "Operador da base 2", "2025-05-02 08:00:00", 2);

    TFrmListaDocContratos janela;
    janela.show();
    // Both lists are sorted before the comparison, so this test does not fix the order in which
    // the window shows the users.
    QStringList esperados = usuarios;
    esperados.sort();
    QStringList vistos = itensDe(janela.CkUsuarios);
    vistos.sort();
    EXPECT_EQ(vistos, esperados);
    janela.close();

    // mid(0, 15) ticks Usuário 01 to Usuário 15, exactly the limit, which must still be accepted.
    const QString texto = imprime<TFrmListaDocContratos>([&](auto& j) { marca(j.CkUsuarios, usuarios.mid(0, 15)); });
    // The line break after the number closes the match. Without it, "usuário 1" would also be
    // found in 10 to 15, and a missing first document would go unnoticed.
    for (int i = 1; i <= 20; ++i)
        EXPECT_EQ(texto.contains(QStringLiteral("Documento do usuário %1\n").arg(i)), i <= 15) << i;
    // This is the second document of Usuário 01: a ticked user brings in more than one document.
    EXPECT_TRUE(texto.contains(QStringLiteral("Repetido")));

    // More than fifteen: refused before anything is read, rather than a
    // listing of some of them.
    const size_t antes = textosDasCaixas().size();
    // One user above the limit. The listing must produce no file and a single warning.
    const QString mais = imprime<TFrmListaDocContratos>([&](auto& j) { marca(j.CkUsuarios, usuarios.mid(0, 16)); });
    EXPECT_TRUE(mais.isEmpty());
    ASSERT_EQ(textosDasCaixas().size(), antes + 1);
    EXPECT_EQ(ultimaCaixa().texto, QString::fromUtf8("Marque no máximo 15 itens em \"Usuários\"."));
    EXPECT_EQ(ultimaCaixa().tipoMensagem, mtWarning);
}

TEST_F(ListasTest, OneContractCodeInTwoEntitiesKeepsEachEntitysDocuments)
{
    // Entity 2 receives a contract with the code that entity 1 already uses, so the code alone no
    // longer identifies a contract.
    exec("INSERT INTO CONTRATOS (ANO, CODIGO, EMPRESA, OBJETO, DB) VALUES (2025, '0001/25', 2, "
         "'Serviços gráficos da Câmara', 1)");
    documentoContrato("0001/25", 1, "Documento da Prefeitura", "Operador Demo", "2025-02-04 10:00:00");
    documentoContrato("0001/25", 2, "Documento da Câmara", "Operador Demo", "2025-02-04 11:00:00");

    const QString texto = imprime<TFrmListaDocContratos>();
    // Were documents matched to contracts by code alone, each would be printed under both headers
    // and counted twice.
    EXPECT_EQ(texto.count(QStringLiteral("Documento da Prefeitura")), 1) << texto.toStdString();
    EXPECT_EQ(texto.count(QStringLiteral("Documento da Câmara")), 1);
    EXPECT_EQ(texto.count(QStringLiteral("Contrato nº:")), 2);
    // Each document follows its own contract's header.
    const qsizetype camara = texto.indexOf(QStringLiteral("Serviços gráficos da Câmara"));
    const qsizetype prefeitura = texto.indexOf(QStringLiteral("Fornecimento de gêneros"));
    // indexOf gives -1 for a missing text, and -1 would pass the "comes before" checks below, so
    // both positions are confirmed first.
    ASSERT_GE(camara, 0);
    ASSERT_GE(prefeitura, 0);
    const qsizetype docCamara = texto.indexOf(QStringLiteral("Documento da Câmara"));
    const qsizetype docPrefeitura = texto.indexOf(QStringLiteral("Documento da Prefeitura"));
    EXPECT_LT(prefeitura, docPrefeitura) << texto.toStdString();
    EXPECT_LT(docPrefeitura, camara);
    EXPECT_LT(camara, docCamara);
}

TEST_F(ListasTest, NumberFilterAndNothingToPrint)
{
    documentoContrato("0001/25", 1, "Ata de registro de preços", "Operador Demo", "2025-02-04 10:30:00");
    documentoContrato("0002/25", 1, "Ordem de serviço", "Operador Demo", "2025-04-15 14:00:00");

    // The spaces around the number are deliberate: the filter must ignore them and still find
    // 0002/25.
    const QString um = imprime<TFrmListaDocContratos>([](auto& j) { j.edNumero->setText(QStringLiteral(" 0002/25 ")); });
    EXPECT_TRUE(um.contains(QStringLiteral("Ordem de serviço")));
    EXPECT_FALSE(um.contains(QStringLiteral("Ata de registro")));

    // A filter that matches nothing gives an information box and no file at all, not a PDF with an
    // empty listing.
    const QString nada = imprime<TFrmListaDocContratos>([](auto& j) { j.edNumero->setText(QStringLiteral("9999/99")); });
    EXPECT_TRUE(nada.isEmpty());
    EXPECT_FALSE(QFile::exists(ultimoPdf));
    EXPECT_EQ(ultimaCaixa().texto, QStringLiteral("Nada para Imprimir!"));
    EXPECT_EQ(ultimaCaixa().titulo, QStringLiteral("Informativo"));
    EXPECT_EQ(ultimaCaixa().tipoMensagem, mtInformation);
}

// The other four listings over the demo data: their header, group and rows
// without a filter, and the filter each of them has of its own.
TEST_F(ListasTest, TendersAgreementsActsAndThirdSectorListTheirDocuments)
{
    // A second document for the third sector's other instalment and a tender without documents.
    exec("INSERT INTO TRANSP_TERCEIROSETOR (ID_TERCEIROSETOR, PK_TRANSP_TERCEIROSETOR, PKEMP, NUMSUB, EXERCICIO, "
         "EMPRESA, ARQUIVO_TIPO, ARQUIVO_DESCRICAO, LOGIN, LOGDTAINCLUI, DB) VALUES (9001, 9001, 5001, 2, '2025', 1, "
         "'PDF', 'Recibo da 2ª parcela', 'Beatriz Lemos', '2025-06-06 10:00:00', 1)");
    // A third instalment, paid and without documents.
    exec("INSERT INTO DESSUB (PKEMP, NUMSUB, DB) VALUES (5001, 3, 1)");
    // A payment is recorded as well as the instalment, so that this third one can appear once the
    // box for documents is unticked.
    exec("INSERT INTO VIEWVAPAG (PKEMP, NUMSUB, DTPAG, VAPAG, DB) VALUES (5001, 3, '2025-09-05', 30000.00, 1)");
    // The same commitment in another database number, paid and with its document: never listed here.
    exec("INSERT INTO DESPES (PKEMP, NEMPG, DATAE, CODIF, FICHA, CONVENIO, MODALIDADE, VADEM, ANULA, EMPRESA, DB) "
         "VALUES (6001, 123, '2025-02-10', 104, 45, 2, 50, 120000.00, 0.00, 1, 2)");
    // The instalment, payment and document that follow are complete, so the database number 2 is
    // what has to keep them out of the listing.
    exec("INSERT INTO DESSUB (PKEMP, NUMSUB, DB) VALUES (6001, 1, 2)");
    exec("INSERT INTO VIEWVAPAG (PKEMP, NUMSUB, DTPAG, VAPAG, DB) VALUES (6001, 1, '2025-03-05', 30000.00, 2)");
    exec("INSERT INTO TRANSP_TERCEIROSETOR (ID_TERCEIROSETOR, PK_TRANSP_TERCEIROSETOR, PKEMP, NUMSUB, EXERCICIO, "
         "EMPRESA, ARQUIVO_TIPO, ARQUIVO_DESCRICAO, LOGIN, LOGDTAINCLUI, DB) VALUES (9002, 9002, 6001, 1, '2025', 1, "
         "'PDF', 'Recibo de outro banco', 'Beatriz Lemos', '2025-03-06 10:00:00', 2)");

    const QString licitacoes = imprime<TFrmListaDocLicitacao>();
    for (const char* esperado : {"LISTAGEM DE ANEXOS DE LICITAÇÕES", "Licitação nº:", "000012/25", "Edital do pregão",
                                 "20/01/2025", "Operador Demo"})
        EXPECT_TRUE(licitacoes.contains(QString::fromUtf8(esperado))) << esperado << "\n" << licitacoes.toStdString();
    EXPECT_EQ(licitacoes.count(QStringLiteral("Licitação nº:")), 1);
    const QString outroAno = imprime<TFrmListaDocLicitacao>([](auto& j) { j.edExercicio->setText(QStringLiteral("2024")); });
    EXPECT_TRUE(outroAno.isEmpty());
    EXPECT_EQ(ultimaCaixa().texto, QStringLiteral("Nada para Imprimir!"));
    // Unticking the box brings in tenders without documents, so there must be more headers than
    // the single one counted before.
    const QString todas = imprime<TFrmListaDocLicitacao>([](auto& j) { j.CkComAnexos->setChecked(false); });
    EXPECT_GT(todas.count(QStringLiteral("Licitação nº:")), 1);

    const QString convenios = imprime<TFrmListaDocConvenio>();
    for (const char* esperado : {"LISTAGEM DE ANEXOS DE REPASSES E TRANSFERÊNCIAS", "Convênio nº:", "Termo de fomento",
                                 "03/02/2025"})
        EXPECT_TRUE(convenios.contains(QString::fromUtf8(esperado))) << esperado << "\n" << convenios.toStdString();

    const QString atos = imprime<TFrmListaAtosEPubl>();
    for (const char* esperado : {"LISTAGEM DE ATOS E PUBLICAÇÕES", "18/12/2024",
                                 "Estima a receita e fixa a despesa do Município"})
        EXPECT_TRUE(atos.contains(QString::fromUtf8(esperado))) << esperado << "\n" << atos.toStdString();
    // Only the type LEI is ticked, so the law stays and the decree, recognised by its date, must
    // go.
    const QString leis = imprime<TFrmListaAtosEPubl>([](auto& j) { marca(j.CkTipos, {QStringLiteral("LEI")}); });
    EXPECT_TRUE(leis.contains(QStringLiteral("Estima a receita")));
    EXPECT_FALSE(leis.contains(QStringLiteral("03/03/2025"))) << leis.toStdString(); // the decree
    TFrmListaAtosEPubl janelaAtos;
    EXPECT_EQ(janelaAtos.CkTipos->count(), 45);
    // This window has no box for items with documents and the pointer is null, so a callback for
    // it must not touch CkComAnexos as the others do.
    EXPECT_EQ(janelaAtos.CkComAnexos, nullptr);
    EXPECT_EQ(janelaAtos.gbData->title(), QStringLiteral("Período"));

    const QString terceiro = imprime<TFrmListaDocTerceiroSetor>();
    for (const char* esperado : {"LISTAGEM DE ANEXOS DE TERCEIRO SETOR", "Empenho:", "Parcela:", "Recibo da 1ª parcela",
                                 "Recibo da 2ª parcela", "Beatriz Lemos"})
        EXPECT_TRUE(terceiro.contains(QString::fromUtf8(esperado))) << esperado << "\n" << terceiro.toStdString();
    // One header per instalment, the first before its document.
    EXPECT_EQ(terceiro.count(QStringLiteral("Parcela:")), 2);
    EXPECT_FALSE(terceiro.contains(QStringLiteral("Recibo de outro banco"))) << terceiro.toStdString();
    EXPECT_LT(terceiro.indexOf(QStringLiteral("1ª parcela")), terceiro.indexOf(QStringLiteral("2ª parcela")));
    // Unticked, the third instalment joins the other two and makes 3. The payment in database
    // number 2 is still left out, otherwise there would be 4.
    const QString semFiltro = imprime<TFrmListaDocTerceiroSetor>([](auto& j) { j.CkComAnexos->setChecked(false); });
    // Every modality-50 payment, none of another modality (commitment 187).
    EXPECT_EQ(semFiltro.count(QStringLiteral("Parcela:")), 3) << semFiltro.toStdString();
    EXPECT_FALSE(semFiltro.contains(QStringLiteral("187")));
    const QString outro = imprime<TFrmListaDocTerceiroSetor>([](auto& j) { j.edNumero->setText(QStringLiteral("77777")); });
    EXPECT_TRUE(outro.isEmpty());
    // The commitment number must be numeric, unlike a contract's, so 12a is refused with a message
    // of its own and not reported as an empty result.
    const QString invalido = imprime<TFrmListaDocTerceiroSetor>([](auto& j) { j.edNumero->setText(QStringLiteral("12a")); });
    EXPECT_TRUE(invalido.isEmpty());
    EXPECT_TRUE(ultimaCaixa().texto.contains(QStringLiteral("não é um número válido")));
}

TEST_F(ListasTest, ThePdfPassesTheStructuralCheckRendersAndCarriesTheLogoOnlyWhenShown)
{
    documentoContrato("0001/25", 1, "Ata de registro de preços", "Operador Demo", "2025-02-04 10:30:00");
    const QString semLogo = imprime<TFrmListaDocContratos>();
    ASSERT_FALSE(semLogo.isEmpty());
    // qpdf --check reads the file's structure and ends with 0 when it finds no problem; its report
    // is shown if the check fails.
    const Saida check = executa(QStringLiteral("qpdf"), {QStringLiteral("--check"), ultimoPdf});
    EXPECT_EQ(check.codigo, 0) << check.texto.toStdString();
    // pdfimages -list prints two heading lines before the images, so two line breaks mean a PDF
    // without images.
    EXPECT_EQ(executa(QStringLiteral("pdfimages"), {QStringLiteral("-list"), ultimoPdf}).texto.count(QLatin1Char('\n')), 2);

    const QString png = home() + QStringLiteral("pagina");
    // The first page is rendered at 40 dpi, enough to see whether it has ink. With -singlefile the
    // tool adds just .png to the name, without a page number, which is the name opened below.
    ASSERT_EQ(executa(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("40"),
                                                  QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-singlefile"),
                                                  ultimoPdf, png})
                  .codigo,
              0);
    const QImage pagina(png + QStringLiteral(".png"));
    ASSERT_FALSE(pagina.isNull());
    // Counts the pixels darker than mid-grey. A page whose text is in the file but is not drawn
    // would stay almost white and fail.
    int escuros = 0;
    for (int y = 0; y < pagina.height(); ++y)
        for (int x = 0; x < pagina.width(); ++x)
            escuros += qGray(pagina.pixel(x, y)) < 128;
    EXPECT_GT(escuros, 100);

    // Any small picture will do, since the test counts the images in the PDF and does not look at
    // their content.
    QImage logo(40, 30, QImage::Format_RGB32);
    logo.fill(Qt::darkBlue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    logo.save(&buffer, "PNG");
    for (const auto& [mostra, imagens] : {std::pair{"S", 1}, std::pair{"N", 0}}) {
        // The picture is stored in both rounds and only MOSTRA changes, so with N the logo is
        // missing because of the setting and not for lack of an image.
        d->Conexao.execSql("UPDATE LOGO SET LOGO = ?, MOSTRA = ?",
                           {fbx::Value(fbx::Bytes{bytes.toStdString()}), fbx::Value(std::string(mostra))});
        imprime<TFrmListaDocContratos>();
        const QString lista = executa(QStringLiteral("pdfimages"), {QStringLiteral("-list"), ultimoPdf}).texto;
        // Taking off the two heading lines leaves the number of images: 3 - 2 = 1 with S and 2 - 2
        // = 0 with N.
        EXPECT_EQ(lista.count(QLatin1Char('\n')) - 2, imagens) << mostra << "\n" << lista.toStdString();
    }
}

TEST_F(ListasTest, WithoutAFileTheListingGoesToThePreview)
{
    documentoContrato("0001/25", 1, "Ata de registro de preços", "Operador Demo", "2025-02-04 10:30:00");
    // The window is used directly because imprime always sets an output file, and this test needs
    // the path without one.
    TFrmListaDocContratos janela;
    janela.show();
    janela.BtnImprimir->click();
    EXPECT_EQ(previas, 1);
    EXPECT_EQ(nomePrevia, QStringLiteral("ppVisualizacao"));
    EXPECT_TRUE(maximizada);
    EXPECT_EQ(zoomPrevia, QPrintPreviewWidget::FitToWidth); // no zoom in the suite's settings
}

// Imprimir of each document screen opens its own filter window, modally.
TEST_F(ListasTest, EachDocumentScreenPrintsItsOwnListing)
{
    // The screens open their filter windows through registered functions, so these must be
    // installed before the first Imprimir.
    instalaListasDocumentos();
    QStringList abertas;
    // The fixture's reply stands in for the user of each modal window. It notes the window's name
    // and title and rejects it, so nothing is printed and the click returns.
    respostaDialogo = [&](QDialog& dlg) {
        abertas << dlg.objectName() + QLatin1Char('|') + dlg.windowTitle();
        return QDialog::Rejected;
    };
    const auto clica = [&](TFrmDocumentosBase& tela) {
        // A click on a disabled button does nothing, so this check gives a clearer failure than an
        // entry missing from the final list.
        EXPECT_TRUE(tela.BtnImprimir->isEnabled()) << tela.objectName().toStdString();
        tela.BtnImprimir->click();
    };
    clica(abre<TFrmContratos>());
    clica(abre<TfrmLicitacoes>());
    clica(abre<TFrmConvenios>());
    clica(abre<TfrmTerceiroSetor>());
    abre<TFrmAtosPublicacoes>().BtnImprimirClick(); // its button is hidden
    // The order follows the calls above, and the space after each bar is part of the window's
    // title.
    EXPECT_EQ(abertas, (QStringList{QStringLiteral("FrmListaDocContratos| LISTAGEM DE ANEXOS DOS CONTRATOS"),
                                    QStringLiteral("FrmListaDocLicitacao| LISTAGEM DE ANEXOS DAS LICITAÇÕES"),
                                    QStringLiteral("FrmListaDocConvenio| LISTAGEM DE ANEXOS DOS REP. E TRANSF."),
                                    QStringLiteral("FrmListaDocTerceiroSetor| LISTAGEM DE ANEXOS TERCEIRO SETOR"),
                                    QStringLiteral("FrmListaAtosEPubl| LISTAGEM DE ARQUIVOS ATOS E PUBLICAÇÃO")}));
    // The registration is not tied to this fixture, so an empty function is set for each name to
    // keep later tests from opening these windows.
    for (const char* nome : {"FrmListaDocContratos", "FrmListaDocLicitacao", "FrmListaDocConvenio",
                             "FrmListaDocTerceiroSetor", "FrmListaAtosEPubl"})
        definirAbreListaDocumentos(QString::fromLatin1(nome), {});
}

TEST_F(ListasTest, ALongListingNumbersItsPagesAndPrintsEveryDocumentOnce)
{
    // Odd numbers go to 0001/25 and even ones to 0002/25, 65 documents each, so inserting them
    // alternately also tests the grouping. The semicolon closes the number: without it "Anexo
    // número 1" would also match 10 to 19 and 100 to 130.
    for (int i = 1; i <= 130; ++i)
        documentoContrato(i % 2 ? "0001/25" : "0002/25", 1, QStringLiteral("Anexo número %1;").arg(i),
                          "Operador Demo", "2025-06-01 08:00:00");
    const QString texto = imprime<TFrmListaDocContratos>();
    const QString paginas = executa(QStringLiteral("pdfinfo"), {ultimoPdf}).texto;
    // The word boundary keeps 3 from matching a count such as 30.
    EXPECT_TRUE(paginas.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\b")))) << paginas.toStdString();
    for (const char* esperado : {"pag 1", "pag 2", "pag 3"})
        EXPECT_TRUE(texto.contains(QString::fromLatin1(esperado))) << esperado;
    // The header of every page, the group headers only where a contract starts.
    EXPECT_EQ(texto.count(QStringLiteral("LISTAGEM DE ANEXOS DE CONTRATOS")), 3);
    // With three pages and two contracts, at least one group runs over a page break, and its
    // header must not be repeated there.
    EXPECT_EQ(texto.count(QStringLiteral("Contrato nº:")), 2);
    for (int i = 1; i <= 130; ++i)
        EXPECT_EQ(texto.count(QStringLiteral("Anexo número %1;").arg(i)), 1) << i;
}

TEST_F(ListasTest, EnterAndDownGoToTheNextInputAndUpToThePrevious)
{
    TFrmListaDocContratos janela;
    janela.show();
    QApplication::setActiveWindow(&janela);
    // Keyboard focus needs an active window, so the test stops here if activation fails instead of
    // reporting wrong focus in each case.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&janela));
    struct Caso {
        QWidget* de;
        Qt::Key tecla;
        QWidget* para;
    };
    // The user list is the case to watch: Up and Enter must leave it for the neighbouring input
    // and not act on its items. Every case sets its own starting focus, so none depends on the one
    // before.
    for (const Caso& c : {Caso{janela.DATAINICIAL, Qt::Key_Return, janela.DATAFINAL},
                          Caso{janela.DATAFINAL, Qt::Key_Down, janela.CkUsuarios},
                          Caso{janela.CkUsuarios, Qt::Key_Up, janela.DATAFINAL},
                          Caso{janela.CkUsuarios, Qt::Key_Return, janela.edNumero}}) {
        c.de->setFocus();
        QTest::keyClick(c.de, c.tecla);
        EXPECT_EQ(QApplication::focusWidget(), c.para) << c.de->objectName().toStdString() << " " << int(c.tecla);
    }
}
