// The file manager's upload tab against the fake service: files chosen or
// dropped become rows in order, are sent all at once or row by row, and
// PDF rows are compressed before they are sent.
#include "FileManagerWindowFixture.h"

#include "documents/FileManagerRequest.h"

#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace orvo;
using namespace orvo::test;

namespace {

const std::string kUpload = "api/files/arquivos";
const std::string kCompress = "api/files/arquivos/pdf/compress";

// The record sent with each upload, in order.
std::vector<FakeJson> enviados(const FakeQuillbox& fake)
{
    std::vector<FakeJson> out;
    for (const RecordedRequest& r : fake.requests())
        if (r.method == "POST" && r.path == kUpload)
            for (const ServerPart& p : r.parts)
                if (p.name == "json")
                    out.push_back(FakeJson::parse(p.content));
    return out;
}

} // namespace

class FileManagerUploadTest : public FileManagerWindowFixture {
protected:
    void SetUp() override
    {
        FileManagerWindowFixture::SetUp();
        ata = writeFile(QStringLiteral("Ata.pdf"), "%PDF-1.4 ata da sessão");
        relatorio = writeFile(QStringLiteral("Relatório.PDF"), "%PDF-1.7 original e grande");
        planilha = writeFile(QStringLiteral("planilha.xlsx"), "PK planilha");
        parecer = writeFile(QStringLiteral("Parecer.pdf"), "%PDF-1.4 parecer");
        fake.addArquivo(raiz, "Parecer.pdf", "%PDF-1.4 já enviado"); // the service refuses a second one
    }

    static void paraEnvio(TFrmFileControl& w)
    {
        QTest::mouseClick(w.btnUpload, Qt::LeftButton);
        ASSERT_EQ(w.pclFileControl->currentWidget(), w.tabUploadFiles);
    }

    QString ata, relatorio, planilha, parecer;
};

TEST_F(FileManagerUploadTest, DroppedAndChosenFilesBecomeRowsInOrder)
{
    janelaFm->ClearPermissions().AddFilePermission(TFilePermission::DOWNLOAD);
    EXPECT_TRUE(naJanela([&](TFrmFileControl& w) {
        QTest::mouseClick(linha<TFramePasta>(w, "Atas")->lblFolderName, Qt::LeftButton);
        esvazia();
        paraEnvio(w);
        EXPECT_EQ(w.lblCurrentPath2->text(), "Arquivos > Atas");
        EXPECT_FALSE(w.lblZeroFiles->isHidden());
        // "Procurar" starts in the home folder; cancelled, it adds nothing.
        QTest::mouseClick(w.btnAnexar, Qt::LeftButton);
        ASSERT_EQ(caixas->chamadas().size(), 1u);
        EXPECT_EQ(caixas->chamadas()[0].tipo, DialogosRoteirizados::Tipo::AbrirArquivos);
        EXPECT_EQ(caixas->chamadas()[0].inicial, QDir::homePath());
        EXPECT_TRUE(pendentes(w).isEmpty());

        // A folder and an address that is no local file are nothing to upload.
        solta(w, {relatorio, ata, dir.path(), QStringLiteral("https://exemplo.gov.br/x.pdf"), planilha});
        EXPECT_EQ(pendentes(w), (QStringList{"Relatório", "Ata", "planilha"}));
        EXPECT_TRUE(w.lblZeroFiles->isHidden());
        TFrameFileUpload* primeira = w.FilesList().front();
        EXPECT_EQ(primeira->lblFileSize->text(), "26 Bytes");
        EXPECT_EQ(primeira->height(), TFrameFileManagerBase::kAltura);
        // The record the row will send: folder, type, name, description, size, permissions, path.
        const TGrArquivo& f = primeira->File();
        EXPECT_EQ(f.IdPasta, atas);
        EXPECT_EQ(f.ContentType, "application/pdf");
        EXPECT_EQ(f.Nome(), "relatorio.pdf.PDF");
        EXPECT_EQ(f.Descricao, "Relatório");
        EXPECT_EQ(f.Tamanho, 26);
        EXPECT_EQ(f.Download, "S");
        EXPECT_EQ(f.Alterar, "N");
        EXPECT_EQ(f.Excluir, "N");
        EXPECT_EQ(f.Path, relatorio);

        // Renamed before it goes; the extension stays.
        responde(QStringLiteral("Relatório final"));
        QTest::mouseClick(primeira->imgEdit, Qt::LeftButton);
        EXPECT_EQ(primeira->NomeExibido(), "Relatório final");
        EXPECT_EQ(primeira->File().Nome(), "relatorio_final.PDF");
        EXPECT_EQ(primeira->File().Descricao, "Relatório final");
        // Its name opens the local file.
        QTest::mouseClick(primeira->lblFileName, Qt::LeftButton);
        EXPECT_EQ(abertos, QStringList{relatorio});

        // Removed rows go; the others keep their order.
        QTest::mouseClick(w.FilesList()[1]->imgRemoveFile, Qt::LeftButton);
        EXPECT_EQ(pendentes(w), (QStringList{"Relatório final", "planilha"}));
        w.RemoveFileItems();
        esvazia();
        EXPECT_TRUE(pendentes(w).isEmpty());
        EXPECT_FALSE(w.lblZeroFiles->isHidden());

        // Several files at once; the choice starts where the last file came from.
        caixas->limpar();
        caixas->responderArquivos({parecer, ata});
        QTest::mouseClick(w.btnAnexar, Qt::LeftButton);
        EXPECT_EQ(pendentes(w), (QStringList{"Parecer", "Ata"}));
        ASSERT_EQ(caixas->chamadas().size(), 1u);
        EXPECT_EQ(caixas->chamadas()[0].inicial, QFileInfo(ata).absolutePath());

        // The compact rows.
        janelaFm->SetUploadFileViewMode(TViewMode::SMALL);
        solta(w, {planilha});
        EXPECT_EQ(w.FilesList().back()->height(), TFrameFileUpload::kAlturaCompacta);
        w.FilesList().back()->StartUpload();
        EXPECT_TRUE(w.FilesList().back()->imgEdit->isHidden());
    }));
}

// Waiting for all: one after the other, the failed ones named, every row
// removed; the list is read again on the way back only when one went.
TEST_F(FileManagerUploadTest, SendingAllAtOnceNamesTheFailedFiles)
{
    janelaFm->SetUploadWaitAll(true);
    EXPECT_TRUE(naJanela([&](TFrmFileControl& w) {
        paraEnvio(w);
        QTest::mouseClick(w.btnEnviar, Qt::LeftButton);
        EXPECT_EQ(mensagens(*caixas), QStringList{"Não existe nenhum anexo para enviar"});
        EXPECT_EQ(fake.count("POST", kUpload), 0u);

        caixas->limpar();
        solta(w, {ata, parecer});
        QTest::mouseClick(w.btnEnviar, Qt::LeftButton);
        esvazia();
        EXPECT_EQ(mensagens(*caixas), QStringList{"O arquivo Parecer não foi enviado. Motivo: Já existe um arquivo "
                                                  "com o nome Parecer.pdf nesta pasta"});
        EXPECT_TRUE(pendentes(w).isEmpty());
        EXPECT_FALSE(w.lblZeroFiles->isHidden());
        const std::vector<FakeJson> json = enviados(fake);
        ASSERT_EQ(json.size(), 2u);
        EXPECT_EQ(json[0]["cod_pas_arq"].get<int64_t>(), raiz);
        EXPECT_EQ(json[0]["descricao_arq"], "Ata");
        EXPECT_EQ(json[0]["nome_arq"], "ata.pdf");
        EXPECT_EQ(json[0]["content_type_arq"], "application/pdf");
        EXPECT_EQ(json[0]["tamanho_arq"].get<int>(), 23);

        const size_t leituras = fake.count("GET", "api/files/pastas/" + std::to_string(raiz) + "/arquivos");
        QTest::mouseClick(w.imgBack, Qt::LeftButton);
        esvazia();
        EXPECT_EQ(w.pclFileControl->currentWidget(), w.tabFilesList);
        EXPECT_EQ(fake.count("GET", "api/files/pastas/" + std::to_string(raiz) + "/arquivos"), leituras + 1);
        EXPECT_TRUE(linhas(w).contains("Ata"));

        // Failures only: nothing to read again.
        paraEnvio(w);
        solta(w, {parecer});
        QTest::mouseClick(w.btnEnviar, Qt::LeftButton);
        QTest::mouseClick(w.imgBack, Qt::LeftButton);
        EXPECT_EQ(fake.count("GET", "api/files/pastas/" + std::to_string(raiz) + "/arquivos"), leituras + 1);
    }));
}

// Row by row: each row shows its own progress and result; the sent ones
// go, the failed one stays with the service's reason and can be sent again.
TEST_F(FileManagerUploadTest, SendingRowByRowInTheBackground)
{
    EXPECT_TRUE(naJanela([&](TFrmFileControl& w) {
        paraEnvio(w);
        solta(w, {ata, parecer, planilha});
        ASSERT_EQ(pendentes(w), (QStringList{"Ata", "Parecer", "planilha"}));
        const TFrmFileControl::Pendentes rows = w.FilesList();
        fake.holdAnswers(kUpload);
        QTest::mouseClick(w.btnEnviar, Qt::LeftButton);
        for (TFrameFileUpload* r : rows) {
            EXPECT_TRUE(r->Busy());
            EXPECT_FALSE(r->ActivityIndicator->isHidden());
            EXPECT_TRUE(r->imgRemoveFile->isHidden());
        }
        EXPECT_TRUE(mensagens(*caixas).isEmpty());
        ASSERT_TRUE(aguarda([&] { return fake.count("POST", kUpload) == 3; }));
        fake.releaseAnswers();

        QPointer<TFrameFileUpload> falha = rows[1];
        ASSERT_TRUE(aguarda([&] { return falha && !falha->Busy() && rows[0]->Sent() && rows[2]->Sent(); }));
        EXPECT_EQ(falha->lblErrorMessage->text(), "Já existe um arquivo com o nome Parecer.pdf nesta pasta");
        EXPECT_FALSE(falha->imgRemoveFile->isHidden());
        EXPECT_FALSE(falha->imgEdit->isHidden());
        EXPECT_TRUE(falha->imgOK->isHidden());
        EXPECT_FALSE(rows[0]->imgOK->isHidden());
        EXPECT_TRUE(rows[0]->ActivityIndicator->isHidden());
        EXPECT_GT(rows[0]->File().Id, 0);
        // Sent again: only the row that did not go.
        QTest::mouseClick(w.btnEnviar, Qt::LeftButton);
        ASSERT_TRUE(aguarda([&] { return fake.count("POST", kUpload) == 4 && !falha->Busy(); }));
        // The sent rows leave by themselves.
        ASSERT_TRUE(aguarda([&] {
            esvazia();
            return pendentes(w) == QStringList{"Parecer"};
        }));
        QTest::mouseClick(w.imgBack, Qt::LeftButton);
        esvazia();
        EXPECT_TRUE(linhas(w).contains("Ata"));
        EXPECT_TRUE(linhas(w).contains("planilha"));
    }));
}

TEST_F(FileManagerUploadTest, CompressingKeepsThePdfRowsReadyToSend)
{
    EXPECT_TRUE(naJanela([&](TFrmFileControl& w) {
        paraEnvio(w);
        QTest::mouseClick(w.btnComprimir, Qt::LeftButton);
        EXPECT_EQ(mensagens(*caixas), QStringList{"Não existe nenhum anexo para comprimir"});
        caixas->limpar();

        solta(w, {relatorio, planilha});
        QTest::mouseClick(w.btnComprimir, Qt::LeftButton);
        TFrameFileUpload* pdf = w.FilesList()[0];
        ASSERT_TRUE(aguarda([&] { return pdf->Compressed(); }));
        EXPECT_FALSE(pdf->Busy());
        EXPECT_EQ(fake.count("POST", kCompress), 1u);
        const QString comprimido = pdf->File().Path;
        EXPECT_NE(comprimido, relatorio);
        EXPECT_EQ(pdf->lblFileSize->text(), TFunctions::FormatFileSize(QFileInfo(comprimido).size()));
        EXPECT_EQ(pendentes(w), (QStringList{"Relatório", "planilha"}));
        // Compressed once only; the text file is never sent for it.
        QTest::mouseClick(w.btnComprimir, Qt::LeftButton);
        esvazia();
        EXPECT_EQ(fake.count("POST", kCompress), 1u);

        janelaFm->SetUploadWaitAll(true);
        QTest::mouseClick(w.btnEnviar, Qt::LeftButton);
        esvazia();
        const RecordedRequest envio = fake.requests()[fake.requests().size() - 2];
        ASSERT_EQ(envio.path, kUpload);
        EXPECT_EQ(envio.parts.at(0).content.rfind("%PDF-1.4 comprimido", 0), 0u);
        EXPECT_EQ(FakeJson::parse(envio.parts.at(1).content)["descricao_arq"], "Relatório");

        // All at once, a refusal names the file; the row stays to be sent as it is.
        solta(w, {relatorio});
        fake.respondOnce("POST", kCompress, 500, "application/json", R"({"error":"Compressão indisponível"})");
        QTest::mouseClick(w.btnComprimir, Qt::LeftButton);
        EXPECT_EQ(mensagens(*caixas), QStringList{"O arquivo Relatório não foi comprimido. Motivo: Compressão indisponível"});
        ASSERT_EQ(pendentes(w), QStringList{"Relatório"});
        EXPECT_FALSE(w.FilesList()[0]->Compressed());
        EXPECT_EQ(w.FilesList()[0]->File().Path, relatorio);
    }));
}

// Jobs that meet a refused token together renew it once and share it.
TEST_F(FileManagerUploadTest, ParallelJobsRenewTheTokenOnce)
{
    EXPECT_TRUE(naJanela([&](TFrmFileControl& w) {
        paraEnvio(w);
        solta(w, {ata, planilha});
        TFileManagerConfig::GetInstance().SetAccessToken(QStringLiteral("Bearer expirado"));
        fake.clearRequests();
        fake.holdAnswers(kUpload);
        QTest::mouseClick(w.btnEnviar, Qt::LeftButton);
        ASSERT_TRUE(aguarda([&] { return fake.count("POST", kUpload) == 2; }));
        fake.releaseAnswers();
        ASSERT_TRUE(aguarda([&] { return w.FilesList().size() == 2 && w.FilesList()[0]->Sent() && w.FilesList()[1]->Sent(); }));
        EXPECT_EQ(fake.count("GET", "api/auth/refresh"), 1u);
        EXPECT_EQ(fake.count("POST", kUpload), 4u);
    }));
}

TEST_F(FileManagerUploadTest, ANewRegistrationIsRelatedToItsParent)
{
    const int64_t pai = fake.addCadastro("TRANSP_CONTRATOS", "ORVO", "CONTRATO_7");
    const int64_t raizPai = fake.addPasta(pai, "Contrato 7", true);
    fake.clearRequests();
    TGrCadastro aditivo = TFileManagerUtils::GetNewRegister("ADITIVO_3", "TRANSP_CONTRATOS", "Aditivo 3");
    EXPECT_TRUE(comJanela([this] { return janelaFm->FileControl(); },
                          [&] { janelaFm->Start(aditivo, QString::number(pai)); },
                          [&](TFrmFileControl& w) {
                              EXPECT_EQ(w.lblCurrentPath->text(), "Arquivos");
                              EXPECT_TRUE(linhas(w).isEmpty());
                              EXPECT_FALSE(w.btnUpload->isHidden());
                          }));
    EXPECT_TRUE(mensagens(*caixas).isEmpty()) << mensagens(*caixas).join('|').toStdString();
    EXPECT_EQ(fake.count("POST", "api/files/cadastros"), 1u);
    const qint64 novo = janelaFm->GetRegister().toLongLong();
    ASSERT_GT(novo, 0);
    EXPECT_EQ(fake.cadastro(novo)["origem_cad"], "ADITIVO_3");
    const QString raizNova = janelaFm->GetCurrentFolder();
    EXPECT_EQ(fake.last("POST", "api/files/relacionamentopastas").body,
              "{\"pai_pas_rep\":\"" + std::to_string(raizPai) + "\",\"filho_pas_rep\":\"" + raizNova.toStdString() + "\"}");

    // A parent without a main folder: the window opens with nothing, and says why.
    const int64_t semPasta = fake.addCadastro("TRANSP_CONTRATOS", "ORVO", "CONTRATO_8");
    gerenciador = TFileManagerUtils::GetNew(5, false);
    janelaFm = dynamic_cast<TFileManager*>(gerenciador.get());
    TGrCadastro outro = TFileManagerUtils::GetNewRegister("ADITIVO_4", "TRANSP_CONTRATOS", "Aditivo 4");
    EXPECT_TRUE(comJanela([this] { return janelaFm->FileControl(); },
                          [&] { janelaFm->Start(outro, QString::number(semPasta)); },
                          [&](TFrmFileControl& w) { EXPECT_TRUE(linhas(w).isEmpty()); }));
    EXPECT_EQ(mensagens(*caixas), QStringList{"Não foi possível encontrar a pasta pai!"});
}
