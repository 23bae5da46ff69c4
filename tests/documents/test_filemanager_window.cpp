// The file manager's window against the fake service: browsing a
// registration's folders, creating, renaming and deleting folders and
// files, downloading and opening, and a screenshot for review.
#include "FileManagerWindowFixture.h"

#include "documents/FileManagerIcons.h"
#include "documents/FileManagerInput.h"
#include "documents/FileManagerPathControl.h"
#include "documents/PastaTemporaria.h"
#include "toolkit/BlockUI.h"
#include "toolkit/Wait.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>

using namespace orvo;
using namespace orvo::test;

namespace {

// The trailing slash lets the paths below be joined directly: kFiles + "arquivos/" + id gives
// "api/files/arquivos/12" for file 12.
const std::string kFiles = "api/files/";

// Builds a folder's path as the fake records it. With id 7 and resto "/arquivos" the result is
// "api/files/pastas/7/arquivos"; without resto it is the folder itself, the path used here to
// rename and delete it and to create a folder inside it.
std::string pastaPath(int64_t id, const std::string& resto = {})
{
    return kFiles + "pastas/" + std::to_string(id) + resto;
}

} // namespace

// Adds nothing to the fixture; it exists because TEST_F takes the suite's name from the class,
// which gives these tests a name apart from the upload ones.
class FileManagerWindowTest : public FileManagerWindowFixture {};

// One long walk in a single window, so each step starts from what the one before left: the list of
// the main folder, the folder that may not be opened, then into "Atas" and back. The request log
// is cleared before a check that nothing was sent, so only the clicks just made count.
TEST_F(FileManagerWindowTest, BrowsesTheRegistrationsFolders)
{
    // An ASSERT inside the lambda returns from the lambda only, not from the test, so the lines
    // after naJanela() still run. The result is kept and checked there.
    const bool abriu = naJanela([&](TFrmFileControl& w) {
        EXPECT_EQ(w.objectName(), "FrmFileControl");
        EXPECT_EQ(w.windowTitle(), "File Control");
        EXPECT_EQ(w.size(), QSize(800, 470));
        EXPECT_EQ(w.pclFileControl->currentWidget(), w.tabFilesList);
        EXPECT_EQ(w.lblCurrentPath->text(), "Arquivos");
        EXPECT_TRUE(w.imgPreviousFolder->isHidden());
        EXPECT_FALSE(w.btnUpload->isHidden());
        EXPECT_FALSE(w.btnNovaPasta->isHidden());
        // Folders first, then the files of the folder, in the service's order.
        EXPECT_EQ(linhas(w), (QStringList{"[Atas]", "[Reservada]", "Contrato assinado"}));
        EXPECT_EQ(janelaFm->GetCurrentFolder(), QString::number(raiz));
        EXPECT_EQ(janelaFm->GetRegister(), QString::number(cad));
        QStringList nomes;
        // The object names number the rows from 1 across both kinds: two folders take Frame_1 and
        // Frame_2, and the file goes on with Frame_3.
        for (QWidget* row : w.Linhas())
            nomes << row->objectName();
        EXPECT_EQ(nomes, (QStringList{"Frame_1", "Frame_2", "Frame_3"}));

        TFramePasta* atasRow = linha<TFramePasta>(w, "Atas");
        // A missing row has to end the lambda here, because the following lines use the pointer.
        ASSERT_NE(atasRow, nullptr);
        EXPECT_EQ(atasRow->lblDataInclusao->text(), "05/03/2024");
        EXPECT_EQ(atasRow->lblFolderName->cursor().shape(), Qt::PointingHandCursor);
        TFrameArquivo* contratoRow = linha<TFrameArquivo>(w, "Contrato assinado");
        ASSERT_NE(contratoRow, nullptr);
        // The size is that of the file's content, "%PDF-1.4 contrato": 8 characters, a space and 8
        // more make 17.
        EXPECT_EQ(contratoRow->lblFileSize->text(), "17 Bytes");
        EXPECT_EQ(contratoRow->lblDataInclusao->text(), "10/04/2024");
        // Compared as images because QPixmap has no equality operator. Index 13 is the one the
        // FileTypeIcons test expects for ".pdf".
        EXPECT_EQ(contratoRow->imgFileKind->pixmap().toImage(), TDMImagens::instancia().icone(13).toImage());

        // A folder without the right to open it: no hand, and a double click does nothing.
        TFramePasta* trancada = linha<TFramePasta>(w, "Reservada");
        ASSERT_NE(trancada, nullptr);
        EXPECT_EQ(trancada->lblFolderName->cursor().shape(), Qt::ArrowCursor);
        // The highlight does not depend on permissions: under the mouse the locked row takes the
        // highlight colour while its rename and delete images stay hidden.
        passaPor(trancada);
        EXPECT_TRUE(trancada->imgEdit->isHidden());
        EXPECT_TRUE(trancada->imgDelete->isHidden());
        EXPECT_EQ(trancada->palette().color(QPalette::Window), TFrameFileManagerBase::kCorRealce);
        fake.clearRequests();
        // Both ways into a folder are tried, the double click on the row itself and the single
        // click on its name. Neither may send a request, not even one the service would refuse.
        QTest::mouseDClick(trancada, Qt::LeftButton, {}, QPoint(3, 3));
        QTest::mouseClick(trancada->lblFolderName, Qt::LeftButton);
        EXPECT_TRUE(fake.requests().empty());
        // Under the mouse a folder that may be changed shows its rename and delete images.
        passaPor(atasRow);
        EXPECT_FALSE(atasRow->imgEdit->isHidden());
        EXPECT_FALSE(atasRow->imgDelete->isHidden());
        EXPECT_TRUE(atasRow->lblFolderName->font().underline());

        // Into "Atas" and back.
        QTest::mouseClick(atasRow->lblFolderName, Qt::LeftButton);
        esvazia();
        EXPECT_EQ(w.lblCurrentPath->text(), "Arquivos > Atas");
        EXPECT_FALSE(w.imgPreviousFolder->isHidden());
        EXPECT_EQ(janelaFm->GetCurrentFolder(), QString::number(atas));
        EXPECT_EQ(linhas(w), QStringList{"Ata da sessão"});
        // Entering a folder takes two reads, its subfolders and its files. A count of exactly 1
        // for each also catches a folder that is loaded twice by one click.
        EXPECT_EQ(fake.count("GET", pastaPath(atas, "/subpastas")), 1u);
        EXPECT_EQ(fake.count("GET", pastaPath(atas, "/arquivos")), 1u);

        QTest::mouseClick(w.imgPreviousFolder, Qt::LeftButton);
        esvazia();
        EXPECT_EQ(w.lblCurrentPath->text(), "Arquivos");
        EXPECT_TRUE(w.imgPreviousFolder->isHidden());
        EXPECT_EQ(linhas(w), (QStringList{"[Atas]", "[Reservada]", "Contrato assinado"}));
        // From the main folder there is nowhere to go back to.
        fake.clearRequests();
        // Called directly, since the image that does this is hidden in the main folder. The call
        // must leave the path alone and not read the list again.
        janelaFm->PreviousFolder();
        EXPECT_TRUE(fake.requests().empty());
        EXPECT_EQ(w.lblCurrentPath->text(), "Arquivos");
    });
    EXPECT_TRUE(abriu);
    // One check for the whole walk: browsing shows no message at any step. On failure the messages
    // themselves are printed, joined by "|".
    EXPECT_TRUE(mensagens(*caixas).isEmpty()) << mensagens(*caixas).join('|').toStdString();
    // The window goes with its close.
    esvazia();
    EXPECT_EQ(janelaFm->FileControl(), nullptr);
}

// A folder given opens under the main folder's name; a registration that
// does not exist, or a main folder that cannot be found, is told.
TEST_F(FileManagerWindowTest, OpensTheFolderGivenOrTellsWhyNot)
{
    EXPECT_TRUE(naJanela([&](TFrmFileControl& w) {
        EXPECT_EQ(w.lblCurrentPath->text(), "Arquivos");
        EXPECT_EQ(linhas(w), QStringList{"Ata da sessão"});
    }, QString::number(atas)));

    // Each case prepares the fake, starts a new manager and expects an empty list with exactly one
    // message. The second case changes raiz in the fake and the loop does not put it back, so a
    // case added after it would start from a registration without a main folder.
    struct Case {
        const char* name;
        std::function<void()> prepara;
        QString cadastro;
        QString mensagem;
    } cases[] = {
        {"unknown registration", [] {}, QStringLiteral("999999"), QStringLiteral("Cadastro não encontrado")},
        {"no main folder", [&] { fake.setPasta(raiz, FakeJson{{"raiz_pas", "N"}}); }, QString::number(cad),
         QStringLiteral("Não foi possível encontrar a pasta principal do cadastro!")},
    };
    for (const Case& c : cases) {
        c.prepara();
        caixas->limpar();
        // Each case needs its own manager. janelaFm only points into gerenciador, so it must be
        // taken again right after the replacement or it would still refer to the former one.
        gerenciador = TFileManagerUtils::GetNew(5, false);
        janelaFm = dynamic_cast<TFileManager*>(gerenciador.get());
        // The window is passed as a function, not as a pointer, so that it is looked up when it is
        // needed and not before Start() has been called.
        EXPECT_TRUE(comJanela([this] { return janelaFm->FileControl(); },
                              [&] { janelaFm->Start(c.cadastro, QString()); },
                              [&](TFrmFileControl& w) { EXPECT_TRUE(linhas(w).isEmpty()) << c.name; }))
            << c.name;
        EXPECT_EQ(mensagens(*caixas), QStringList{c.mensagem}) << c.name;
    }
}

// The steps build on each other in one window: "Pareceres" is created, "Atas" becomes "Atas 2024",
// is deleted, and "Notas" is created last. The expected lists therefore carry the results of all
// earlier steps, and a step added in the middle changes the later ones.
TEST_F(FileManagerWindowTest, CreatesRenamesAndDeletesFolders)
{
    EXPECT_TRUE(naJanela([&](TFrmFileControl& w) {
        // Cancelled or blank: nothing is sent.
        fake.clearRequests();
        // The answer has to be in place before the click, because the form is answered while the
        // click is being handled.
        responde(std::nullopt);
        QTest::mouseClick(w.btnNovaPasta, Qt::LeftButton);
        responde(QStringLiteral("   "));
        QTest::mouseClick(w.btnNovaPasta, Qt::LeftButton);
        EXPECT_TRUE(fake.requests().empty());
        // Two recorded forms prove that both clicks did open the input. Without this, the empty
        // request log would also pass if the button did nothing.
        ASSERT_EQ(caixas->chamadas().size(), 2u);
        EXPECT_EQ(caixas->chamadas()[0].tipo, DialogosRoteirizados::Tipo::Formulario);
        EXPECT_EQ(caixas->chamadas()[0].titulo, "Informações da Pasta");

        // A new folder carries the registration, the size limit and the permissions, and shows once.
        responde(QStringLiteral("Pareceres"));
        QTest::mouseClick(w.btnNovaPasta, Qt::LeftButton);
        esvazia();
        // The parent is given by the path: a folder is created with a POST to the folder that will
        // hold it.
        const RecordedRequest post = fake.last("POST", pastaPath(raiz));
        const FakeJson corpo = FakeJson::parse(post.body);
        EXPECT_EQ(corpo["descr_pas"], "Pareceres");
        EXPECT_EQ(corpo["cod_cad_pas"].get<int64_t>(), cad);
        EXPECT_EQ(corpo["file_size_pas"].get<int>(), 5);
        for (const char* p : {"alterar_pas", "excluir_pas", "abrir_pas", "criar_pas", "upload_pas"})
            EXPECT_EQ(corpo[p], "S") << p;
        // A new folder has no identifier to send; the service assigns it. The row must then have
        // taken it over, which is why the identifier is read from the row below and looked up in
        // the fake.
        EXPECT_FALSE(corpo.contains("cod_pas"));
        // The new folder goes after the other folders but before the files, not at the end of the
        // list.
        EXPECT_EQ(linhas(w), (QStringList{"[Atas]", "[Reservada]", "[Pareceres]", "Contrato assinado"}));
        TFramePasta* nova = linha<TFramePasta>(w, "Pareceres");
        ASSERT_NE(nova, nullptr);
        const int64_t idNova = std::stoll(nova->FolderId().toStdString());
        EXPECT_EQ(fake.pasta(idNova)["pai_pas"].get<int64_t>(), raiz);

        // Renamed: the service takes the new name; refused, the old one stays.
        TFramePasta* atasRow = linha<TFramePasta>(w, "Atas");
        responde(QStringLiteral("Atas 2024"));
        // Renaming a folder is finished when the click returns, so the checks follow without
        // waiting. Renaming a file runs in the background and needs aguarda().
        QTest::mouseClick(atasRow->imgEdit, Qt::LeftButton);
        EXPECT_EQ(atasRow->lblFolderName->text(), "Atas 2024");
        EXPECT_EQ(fake.pasta(atas)["descr_pas"], "Atas 2024");
        // Replaces the answer to one PUT only; the requests after it are handled by the fake as
        // usual.
        fake.respondOnce("PUT", pastaPath(atas), 422, "application/json", R"({"error":"Nome já usado nesta pasta"})");
        responde(QStringLiteral("Reservada"));
        QTest::mouseClick(atasRow->imgEdit, Qt::LeftButton);
        EXPECT_EQ(atasRow->lblFolderName->text(), "Atas 2024");
        // The record behind the row is checked as well as the label. If it kept the refused
        // "Reservada", the row would show one name and hold another.
        EXPECT_EQ(atasRow->FolderData()["descr_pas"], "Atas 2024");
        // value(0) gives an empty string when there is no message, so a missing one fails the
        // comparison instead of reading past the list.
        EXPECT_EQ(mensagens(*caixas).value(0), "Nome já usado nesta pasta");

        // Deleting asks first; No keeps it.
        caixas->limpar();
        caixas->responder(mbNo);
        QTest::mouseClick(atasRow->imgDelete, Qt::LeftButton);
        EXPECT_EQ(fake.count("DELETE", pastaPath(atas)), 0u);
        ASSERT_EQ(caixas->chamadas().size(), 1u);
        EXPECT_EQ(caixas->chamadas()[0].texto, "Deseja realmente excluir essa pasta?\r\n\r\nAo excluir todos os "
                                               "arquivos contidos nela serão excluídos também!");
        EXPECT_EQ(caixas->chamadas()[0].botoes, TMsgDlgButtons(mbYes | mbNo));
        EXPECT_EQ(caixas->chamadas()[0].padrao, mbYes);
        // Refused by the service: the row stays and the error is shown.
        caixas->limpar();
        fake.respondOnce("DELETE", pastaPath(atas), 422, "application/json", R"({"error":"Pasta com arquivos bloqueados"})");
        caixas->responder(mbYes);
        QTest::mouseClick(atasRow->imgDelete, Qt::LeftButton);
        esvazia();
        // The request did go out, so the row is still there because of the service's refusal and
        // not because the question was answered No.
        EXPECT_EQ(fake.count("DELETE", pastaPath(atas)), 1u);
        EXPECT_EQ(linhas(w), (QStringList{"[Atas 2024]", "[Reservada]", "[Pareceres]", "Contrato assinado"}));
        EXPECT_EQ(mensagens(*caixas).mid(1), QStringList{"Pasta com arquivos bloqueados"}); // after the question
        // Looked up again instead of reusing the pointer, so the test holds whether or not the
        // rows were rebuilt after the refused deletion.
        atasRow = linha<TFramePasta>(w, "Atas 2024");
        ASSERT_NE(atasRow, nullptr);
        caixas->responder(mbYes);
        QTest::mouseClick(atasRow->imgDelete, Qt::LeftButton);
        esvazia();
        // The log was not cleared in between: one refused DELETE and one accepted make 2.
        EXPECT_EQ(fake.count("DELETE", pastaPath(atas)), 2u);
        EXPECT_TRUE(fake.pasta(atas).is_null());
        EXPECT_EQ(linhas(w), (QStringList{"[Reservada]", "[Pareceres]", "Contrato assinado"}));

        // The rows shown again after another folder come from the tables as they now are.
        responde(QStringLiteral("Notas"));
        QTest::mouseClick(w.btnNovaPasta, Qt::LeftButton);
        esvazia();
        // "Atas 2024" must not come back with the reload, and "Pareceres", created in this same
        // window, must keep its place before "Notas".
        EXPECT_EQ(linhas(w), (QStringList{"[Reservada]", "[Pareceres]", "[Notas]", "Contrato assinado"}));
    }));
}

// Without a limit a folder carries 0 megabytes; a refused creation adds no row.
TEST_F(FileManagerWindowTest, NewFolderLimitsAndRefusals)
{
    // Set before the window opens. The same field carries 5 in the folder created by the test
    // above, so the 0 here comes from this call.
    gerenciador->SetMaxFileSize(0);
    EXPECT_TRUE(naJanela([&](TFrmFileControl& w) {
        responde(QStringLiteral("Anexos"));
        janelaFm->CreateFolder();
        EXPECT_EQ(FakeJson::parse(fake.last("POST", pastaPath(raiz)).body)["file_size_pas"].get<int>(), 0);
        // The body is HTML, so there is no "error" text to show. The message falls back to the
        // status, "(código 500)", and nothing of the page reaches the user.
        fake.respondOnce("POST", pastaPath(raiz), 500, "text/html", "<html>erro</html>");
        responde(QStringLiteral("Recusada"));
        janelaFm->CreateFolder();
        esvazia();
        EXPECT_EQ(linhas(w), (QStringList{"[Atas]", "[Reservada]", "[Anexos]", "Contrato assinado"}));
        EXPECT_EQ(mensagens(*caixas), QStringList{"O servidor de arquivos recusou a operação (código 500)."});
    }));
}

TEST_F(FileManagerWindowTest, RenamesDeletesAndOpensFiles)
{
    // Added before the window opens, so that the first reading of the folder already includes it.
    // The identifier is kept to prove later that it was not downloaded.
    const int64_t programa = arquivo(raiz, "instalar.exe", "MZ", "Instalador");
    EXPECT_TRUE(naJanela([&](TFrmFileControl& w) {
        TFrameArquivo* row = linha<TFrameArquivo>(w, "Contrato assinado");
        ASSERT_NE(row, nullptr);
        passaPor(row);
        EXPECT_FALSE(row->imgEdit->isHidden());
        EXPECT_TRUE(row->lblFileName->font().underline());

        // Renamed in the background: the row follows the service's answer.
        responde(QStringLiteral("Contrato assinado (cópia fiel)"));
        QTest::mouseClick(row->imgEdit, Qt::LeftButton);
        // Two waits, because the request reaches the fake before its answer reaches the row.
        // Reading the label right after the PUT was counted could still find the old name.
        ASSERT_TRUE(aguarda([&] { return fake.count("PUT", kFiles + "arquivos/" + std::to_string(contrato)) == 1; }));
        ASSERT_TRUE(aguarda([&] { return row->lblFileName->text() == "Contrato assinado (cópia fiel)"; }));
        EXPECT_EQ(fake.arquivo(contrato)["descricao_arq"], "Contrato assinado (cópia fiel)");
        fake.respondOnce("PUT", kFiles + "arquivos/" + std::to_string(contrato), 500, "application/json",
                         R"({"error":"Arquivo bloqueado"})");
        responde(QStringLiteral("Outro nome"));
        QTest::mouseClick(row->imgEdit, Qt::LeftButton);
        // The message marks the end of the refused rename. The name has to be checked after it:
        // before the answer arrives the label holds the old name anyway, and the check would prove
        // nothing.
        ASSERT_TRUE(aguarda([&] { return mensagens(*caixas).contains("Arquivo bloqueado"); }));
        EXPECT_EQ(row->lblFileName->text(), "Contrato assinado (cópia fiel)");
        EXPECT_EQ(row->File().Descricao, "Contrato assinado (cópia fiel)");

        // Opened: downloaded into the private temporary folder, then handed to the desktop.
        QTest::mouseClick(row->lblFileName, Qt::LeftButton);
        // The path is recorded only after the download, so the size of the list tells when the
        // file can be read.
        ASSERT_TRUE(aguarda([&] { return abertos.size() == 1; }));
        ASSERT_TRUE(aguarda([&] { return w.findChild<TBlockUIOverlay*>() == nullptr; })); // the wait is over
        EXPECT_TRUE(EhCopiaDoPrograma(abertos[0])) << abertos[0].toStdString();
        QFile baixado(abertos[0]);
        ASSERT_TRUE(baixado.open(QIODevice::ReadOnly));
        EXPECT_EQ(baixado.readAll(), "%PDF-1.4 contrato");

        // A program is never opened, nor even downloaded.
        caixas->limpar();
        TFrameArquivo* exe = linha<TFrameArquivo>(w, "Instalador");
        ASSERT_NE(exe, nullptr);
        w.pnlFileList->ensureWidgetVisible(exe);
        QTest::mouseDClick(exe, Qt::LeftButton, {}, QPoint(3, 3));
        ASSERT_TRUE(aguarda([&] { return !mensagens(*caixas).isEmpty(); }));
        EXPECT_EQ(mensagens(*caixas),
                  QStringList{"O arquivo instalar.exe não pode ser aberto: o tipo de arquivo não é permitido."});
        EXPECT_EQ(abertos.size(), 1);
        // The refusal depends on the kind of file alone and comes before any transfer: no download
        // is recorded, and the list of opened files still holds just the contract.
        EXPECT_EQ(fake.count("GET", kFiles + "arquivos/" + std::to_string(programa) + "/download"), 0u);

        // Deleted in the background; the row goes once the service agreed.
        ASSERT_TRUE(aguarda([&] { return w.findChild<TBlockUIOverlay*>() == nullptr; }));
        passaPor(row);
        QTest::mouseClick(row->imgDelete, Qt::LeftButton);
        // The file leaves the fake first and the row follows when the answer is handled, hence a
        // second wait for the list. That one calls esvazia() on each try, so pending work gets
        // done between the comparisons.
        ASSERT_TRUE(aguarda([&] { return !fake.hasArquivo(contrato); }));
        ASSERT_TRUE(aguarda([&] {
            esvazia();
            return linhas(w) == QStringList({"[Atas]", "[Reservada]", "Instalador"});
        })) << linhas(w).join('|').toStdString();
    }));
}

// Names and descriptions are the service's data: markup in them is shown
// as it is, never rendered (a description could draw a picture from the
// local disk).
TEST_F(FileManagerWindowTest, NamesAndDescriptionsFromTheServiceAreShownAsTheyAre)
{
    // A QLabel left at its default format guesses whether a text is markup, and both of these
    // would be taken for it. They are put into the fake before the window opens, so they arrive
    // like any other name.
    const QString pastaMarcada = QStringLiteral("<b>Atas</b> <img src=\"file:///etc/quorvane.png\">");
    const QString descricaoMarcada = QStringLiteral("<img src=\"file:///tmp/foto.png\"><i>Contrato</i>");
    FakeJson p = permissoes();
    p["descr_pas"] = pastaMarcada.toStdString();
    fake.setPasta(atas, p);
    fake.setArquivo(contrato, FakeJson{{"descricao_arq", descricaoMarcada.toStdString()}});
    // Returns the labels under a widget that could render their text, as "name: text", so a
    // failure shows which one it is. Empty labels are left out, since they have nothing to render.
    auto todosSimples = [](QWidget* raiz) {
        QStringList rico;
        for (QLabel* l : raiz->findChildren<QLabel*>())
            if (!l->text().isEmpty() && l->textFormat() != Qt::PlainText)
                rico << l->objectName() + QStringLiteral(": ") + l->text();
        return rico;
    };
    EXPECT_TRUE(naJanela([&](TFrmFileControl& w) {
        TFramePasta* pasta = linha<TFramePasta>(w, pastaMarcada);
        ASSERT_NE(pasta, nullptr) << linhas(w).join('|').toStdString();
        TFrameArquivo* arquivo = linha<TFrameArquivo>(w, descricaoMarcada);
        ASSERT_NE(arquivo, nullptr) << linhas(w).join('|').toStdString();
        EXPECT_EQ(todosSimples(pasta), QStringList());
        EXPECT_EQ(todosSimples(arquivo), QStringList());
        // Opened: the path shows the name as it is too.
        QTest::mouseDClick(pasta->lblFolderName, Qt::LeftButton);
        // The path starts with the main folder's name, so only its end is compared with the
        // marked-up name.
        ASSERT_TRUE(aguarda([&] { return w.lblCurrentPath->text().endsWith(pastaMarcada); }));
        EXPECT_EQ(w.lblCurrentPath->textFormat(), Qt::PlainText);
        // A pending row shows the local file's name the same way.
        const QString local = writeFile(QStringLiteral("<b>proposta.pdf"), "%PDF-1.4");
        solta(w, {local});
        ASSERT_EQ(w.FilesList().size(), 1u);
        EXPECT_EQ(todosSimples(w.FilesList().front()), QStringList());
    }));
}

// Opening a file downloads it behind the wait screen, whose "Cancelar"
// stops the download: nothing is opened, told or kept.
TEST_F(FileManagerWindowTest, ADownloadToViewIsCancelledFromItsWaitScreen)
{
    const std::string rota = kFiles + "arquivos/" + std::to_string(contrato) + "/download";
    // The folder may already hold files from other tests, so its content is compared before and
    // after instead of being expected empty. Hidden entries are included so that a partial
    // download under a dotted name would be noticed too.
    const QStringList antes = QDir(PastaTemporariaPrivada()).entryList(QDir::Files | QDir::Hidden);
    // Held before the click; otherwise the small file could arrive before "Cancelar" is pressed
    // and there would be nothing left to cancel.
    fake.holdAnswers(rota);
    EXPECT_TRUE(naJanela([&](TFrmFileControl& w) {
        TFrameArquivo* row = linha<TFrameArquivo>(w, "Contrato assinado");
        ASSERT_NE(row, nullptr);
        QTest::mouseClick(row->lblFileName, Qt::LeftButton);
        TFrmWait* espera = nullptr;
        // Waits for the screen and for the request together: with the GET at the fake and its
        // answer held, the click on "Cancelar" meets a download that is really under way. espera
        // is set inside the condition and used after it.
        ASSERT_TRUE(aguarda([&] {
            espera = w.findChild<TFrmWait*>();
            return espera && fake.count("GET", rota) == 1;
        }));
        ASSERT_TRUE(espera->btnCancelar->isVisible());
        QTest::mouseClick(espera->btnCancelar, Qt::LeftButton);
        ASSERT_TRUE(aguarda([&] { return w.findChild<TBlockUIOverlay*>() == nullptr; })); // the wait is over
        esvazia();
        // Released only after the cancel has taken effect, so a late answer finds no one waiting
        // for it. The checks after the window closes confirm that it opened and reported nothing.
        fake.releaseAnswers();
    }));
    EXPECT_TRUE(abertos.isEmpty());
    EXPECT_EQ(mensagens(*caixas), QStringList());
    EXPECT_EQ(QDir(PastaTemporariaPrivada()).entryList(QDir::Files | QDir::Hidden), antes);
}

TEST_F(FileManagerWindowTest, FileTypeIcons)
{
    // Upper and lower case are mixed on purpose, as the lookup ignores case. Some extensions share
    // an index, such as ".doc" and ".DOCX" with 4 or ".rar" and ".ZIP" with 23. An extension
    // without a picture of its own, like ".odt", and an empty one both give 20.
    const std::pair<const char*, int> casos[] = {
        {".AI", 0},   {".avi", 1},  {".css", 2},   {".CSV", 3},  {".doc", 4},  {".DOCX", 4}, {".exe", 5},
        {".html", 6}, {".iso", 7},  {".JPG", 8},   {".JPEG", 8}, {".js", 9},   {".json", 10}, {".mp3", 11},
        {".mp4", 12}, {".pdf", 13}, {".png", 14},  {".pptx", 15}, {".psd", 16}, {".rtf", 17}, {".svg", 18},
        {".txt", 19}, {".xlsx", 21}, {".xml", 22}, {".rar", 23}, {".ZIP", 23}, {".odt", 20}, {"", 20},
    };
    for (const auto& [ext, indice] : casos)
        EXPECT_EQ(FileTypeIconIndex(QString::fromLatin1(ext)), indice) << ext;
    // One picture per kind.
    TDMImagens& m = TDMImagens::instancia();
    for (int i = 0; i < TDMImagens::kIcones; ++i)
        for (int j = i + 1; j < TDMImagens::kIcones; ++j)
            EXPECT_NE(m.icone(i).toImage(), m.icone(j).toImage()) << i << " " << j;
    // From a whole file name: both extensions lead to index 8, so the pictures are the same.
    EXPECT_EQ(m.iconeDoArquivo("foto.JPEG").toImage(), m.iconeDoArquivo("foto.jpg").toImage());
}

// The path control alone, without a window or the fake. Next() adds a folder and Previous() drops
// the last one; the label shows the names joined by " > ", and the back widget is visible only
// while there is more than one folder.
TEST(FileManagerPathTest, NextAndPrevious)
{
    QLabel caminho(QStringLiteral("Arquivos"));
    QWidget voltar;
    // Declared after the two widgets it receives pointers to, so it is destroyed before them.
    TPathControl p(&caminho, &voltar);
    EXPECT_TRUE(voltar.isHidden());
    EXPECT_FALSE(p.Previous());
    EXPECT_EQ(caminho.text(), "Arquivos");

    // The first folder takes the place of the label's initial text. The path reads "Arquivos" and
    // not "Arquivos > Arquivos", and with one folder there is still nowhere to go back to.
    p.Next("10", "Arquivos");
    EXPECT_EQ(caminho.text(), "Arquivos");
    EXPECT_TRUE(voltar.isHidden());
    p.Next("11", "Atas");
    p.Next("12", "2024");
    EXPECT_EQ(caminho.text(), "Arquivos > Atas > 2024");
    EXPECT_FALSE(voltar.isHidden());
    EXPECT_EQ(p.GetCurrentFolderId(), "12");

    // From 10, 11, 12 the first step back leaves 11 and the second 10. A third returns false and
    // keeps 10 as the current folder, so the main folder is never dropped.
    const std::pair<const char*, const char*> volta[] = {{"11", "Arquivos > Atas"}, {"10", "Arquivos"}};
    for (const auto& [id, texto] : volta) {
        EXPECT_TRUE(p.Previous());
        EXPECT_EQ(p.GetCurrentFolderId(), id);
        EXPECT_EQ(caminho.text(), texto);
    }
    EXPECT_TRUE(voltar.isHidden());
    EXPECT_FALSE(p.Previous());
    EXPECT_EQ(p.GetCurrentFolderId(), "10");
}

// The window as the operator sees it, saved beside the test program for
// review: the list of a folder and the upload tab with rows waiting.
TEST_F(FileManagerWindowTest, ScreenshotsForReview)
{
    const QDir pasta(QCoreApplication::applicationDirPath());
    const QStringList locais = {writeFile(QStringLiteral("Ata da sessão.pdf"), "%PDF-1.4 ata"),
                                writeFile(QStringLiteral("Planilha de custos.xlsx"), "PK planilha"),
                                writeFile(QStringLiteral("Foto da obra.jpg"), "JFIF foto")};
    arquivo(raiz, "edital.docx", "PK edital", "Edital de licitação");
    EXPECT_TRUE(naJanela([&](TFrmFileControl& w) {
        passaPor(linha<TFramePasta>(w, "Atas"));
        const QImage lista = w.grab().toImage();
        // grab() measures in device pixels, so this size holds only where the device pixel ratio
        // is 1; at 2 the image would be 1600 by 940.
        EXPECT_EQ(lista.size(), QSize(800, 470));
        EXPECT_TRUE(lista.save(pasta.filePath("filemanager-lista.png")));

        QTest::mouseClick(w.btnUpload, Qt::LeftButton);
        solta(w, locais);
        // The states are set by hand so that one picture shows three kinds of row: the first being
        // sent, the second with an error, the third waiting. EndUpload(false) takes the first out
        // of its state before the window closes.
        w.FilesList()[0]->StartUpload();
        w.FilesList()[1]->SetErrorMessage(QStringLiteral("Já existe um arquivo com o nome planilha.xlsx nesta pasta"));
        const QImage envio = w.grab().toImage();
        EXPECT_TRUE(envio.save(pasta.filePath("filemanager-envio.png")));
        w.FilesList()[0]->EndUpload(false);
    }));
    // Read back from disk after the window is gone; a file that is missing or cannot be decoded
    // gives a null image.
    EXPECT_FALSE(QImage(pasta.filePath("filemanager-lista.png")).isNull());
    EXPECT_FALSE(QImage(pasta.filePath("filemanager-envio.png")).isNull());
}

// The one-field input: its result, its text, and its owner blocked while up.
TEST(FileManagerInputTest, SavesANonBlankText)
{
    DialogosDeTeste caixas;
    QWidget dono;
    auto* botao = new QPushButton(QStringLiteral("Nova Pasta"), &dono);
    // The result and the text are independent. Saving blanks returns false yet still hands back
    // the three spaces, while cancelling returns false and hands back the initial "Atas". A caller
    // has to look at the result before using the text.
    struct Case {
        const char* name;
        std::optional<QString> digitado; // nullopt: "Cancelar"
        bool resultado;
        QString saida;
    } cases[] = {
        {"saved", QStringLiteral("Pareceres"), true, QStringLiteral("Pareceres")},
        {"saved blank", QStringLiteral("   "), false, QStringLiteral("   ")},
        {"cancelled", std::nullopt, false, QStringLiteral("Atas")},
    };
    for (const Case& c : cases) {
        bool bloqueado = false;
        // Runs while Show() is waiting on the form, which is the only moment the owner's blocking
        // can be seen. Returning true stands for "Salvar" and false for "Cancelar".
        caixas->responderFormulario([&](QDialog& form) {
            auto* f = dynamic_cast<TFrmInput*>(&form);
            EXPECT_NE(f, nullptr);
            EXPECT_EQ(f->lblDescricao->text(), "Descrição");
            EXPECT_EQ(f->btnSalvar->text(), "Salvar");
            EXPECT_EQ(f->btnCancelar->text(), "Cancelar");
            EXPECT_EQ(f->edtDescricao->text(), "Atas");
            // isEnabled() is also false when a parent is disabled, so the child button shows the
            // block even if only its owner was disabled.
            bloqueado = !botao->isEnabled();
            if (c.digitado)
                f->edtDescricao->setText(*c.digitado);
            return c.digitado.has_value();
        });
        // Starts empty, so the "Atas" expected after a cancel must have been written by Show().
        QString saida;
        EXPECT_EQ(TDialogsInput::Show(QStringLiteral("Informações da Pasta"), saida, QStringLiteral("Atas"), &dono),
                  c.resultado)
            << c.name;
        EXPECT_EQ(saida, c.saida) << c.name;
        EXPECT_TRUE(bloqueado) << c.name;
        EXPECT_TRUE(botao->isEnabled()) << c.name;
        EXPECT_EQ(caixas->chamadas().back().titulo, "Informações da Pasta") << c.name;
    }

    // Enter moves on from the edit; on "Salvar" it saves.
    TFrmInput form;
    // Shown without exec(), so the test keeps control and can send the keys one at a time.
    form.show();
    QApplication::setActiveWindow(&form);
    form.edtDescricao->setFocus();
    // The first Return only moves the focus to "Salvar", and the form stays open. The second, sent
    // to that button, accepts it.
    QTest::keyClick(form.edtDescricao, Qt::Key_Return);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.focusWidget(), form.btnSalvar);
    QTest::keyClick(form.btnSalvar, Qt::Key_Return);
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

// An identifier kept in a record's field: posted at once when the record
// was browsing, only set while it is being edited.
TEST(FileManagerUtilsTest, SaveWritesTheIdentifierIntoTheField)
{
    // A table in memory with one record whose identifier is null. Posting leaves it browsing, and
    // merging the change log makes that record the starting point, with no change pending.
    DataSet ds;
    FieldDef chave;
    chave.name = QStringLiteral("ID_FX_PASTA");
    chave.type = FieldType::BigInt;
    ds.createDataSet({chave});
    ds.append();
    ds.post();
    ds.mergeChangeLog();
    Field& f = ds.fieldByName(QStringLiteral("ID_FX_PASTA"));

    // A blank identifier counts as success and writes nothing: the field stays null instead of
    // becoming 0.
    EXPECT_TRUE(TFileManagerUtils::Save(QStringLiteral("  "), f)->Succeeded());
    EXPECT_TRUE(f.isNull());
    EXPECT_TRUE(TFileManagerUtils::Save(QStringLiteral("42"), f)->Succeeded());
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    EXPECT_EQ(f.asLargeInt(), 42);
    ds.edit();
    // The caller's edit is left open, so 43 is still pending, and the cancel below brings back the
    // posted 42.
    EXPECT_TRUE(TFileManagerUtils::Save(QStringLiteral("43"), f)->Succeeded());
    EXPECT_EQ(ds.state(), DataSetState::Edit);
    EXPECT_EQ(f.asLargeInt(), 43);
    ds.cancel();
    // A text that is no number fails without a trace: the record is not left in edit, and the
    // field keeps 42.
    EXPECT_TRUE(TFileManagerUtils::Save(QStringLiteral("x"), f)->Failed());
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    EXPECT_EQ(f.asLargeInt(), 42);
}
