// The acts and official publications screen, its pickers and its files.
#include "DocumentosFixture.h"

#include "app/documentos/AtosPublicacoes.h"
#include "app/documentos/PesqGenerica.h"
#include "app/shell/FormBase.h"
#include "toolkit/EvDateEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

using namespace orvo;

// The screen and these tests work on the same act dataset of the data module. A test can therefore
// type into an edit, or set a field directly, and then confirm through the screen's own buttons.
class AtosTest : public TelaFixture<TFrmAtosPublicacoes> {
protected:
    ClientDataSet& atos() { return d->cdsAtos; }
    // A new act with what the operator must give, the number typed.
    void novoAto(const QString& descricao = "Nomeia a comissão de licitação")
    {
        // Leaves the act open in Insert on the detail page; the caller confirms or cancels it. The
        // fatal check returns only from this helper, not from the test that called it.
        tela->BtnIncluir->click();
        ASSERT_EQ(tela->RzPageControl1->currentWidget(), tela->tsDetalhe);
        tela->cbTipo->setCurrentText("PORTARIA");
        // The number goes in by keystrokes, so it reaches the row through the bound edit; the date
        // and description are set straight on the dataset.
        tela->DBEdit1->setFocus();
        QTest::keyClicks(tela->DBEdit1, "12/2025");
        atos().fieldByName("DATA_PUBLICACAO").setValue(QDate(2025, 3, 15));
        atos().fieldByName("DESCRICAO").setValue(descricao);
    }
    // Puts the path in the file edit without going through the file chooser, then confirms. The
    // path stays in the edit when the save is refused, so a later click on BtnOk alone tries the
    // same file again.
    void salvaCom(const QString& caminho)
    {
        tela->edArquivo->setText(caminho);
        tela->BtnOk->click();
    }
    // Reads the stored bytes back from the table, not from the screen's dataset. No such act and a
    // NULL file both give an empty array, and only the first match is read, so each test gives its
    // acts descriptions of their own.
    QByteArray arquivoDoAto(const QString& descricao)
    {
        const ResultSet rs = d->Conexao.select("SELECT ARQUIVO FROM TRANSP_ATOS_PUBLICACOES WHERE DESCRICAO = ?",
                                               {fbx::Value(descricao.toStdString())});
        if (rs.rows.empty() || rs.rows[0][0].isNull())
            return {};
        return QByteArray::fromStdString(rs.rows[0][0].as<fbx::Bytes>().data);
    }
    // True when Qt can load the bytes as a PDF with exactly that many pages. QBuffer needs a
    // non-const array, hence the copy, and the buffer is declared before the document so that it
    // outlives it.
    static bool abrePdf(const QByteArray& bytes, int paginas = 1)
    {
        QByteArray copia = bytes;
        QBuffer b(&copia);
        b.open(QIODevice::ReadOnly);
        QPdfDocument doc;
        doc.load(&b);
        return doc.status() == QPdfDocument::Status::Ready && doc.pageCount() == paginas;
    }
    // Counts the whole table in the database, so it shows whether a save or a removal really got
    // there, whatever the list displays.
    qlonglong atosNoBanco() { return conta("SELECT COUNT(*) FROM TRANSP_ATOS_PUBLICACOES"); }
};

TEST_F(AtosTest, InsertsEditsAndDeletesTheEntitysActs)
{
    // The law act gets its file type and description before the screen opens; the edit further
    // down must keep both. The acts in the table then go from 2 to 3 with the insert, and back to
    // 2 and 1 with the two removals.
    exec("UPDATE TRANSP_ATOS_PUBLICACOES SET ARQUIVO_TIPO = 'PDF', ARQUIVO_DESCRICAO = 'LOA 2025' WHERE TIPO = 'LEI'");
    abreTela();
    ASSERT_EQ(tela->cdsLista.recordCount(), 2);
    EXPECT_EQ(tela->cdsLista.fieldByName("TIPO").asString(), QString::fromUtf8("DECRETO DE CRÉDITOS ADICIONAIS"));
    EXPECT_EQ(tela->pnStatus->text(), "2 registros encontrados...");
    EXPECT_EQ(tela->cbTipo->count(), 45);
    EXPECT_EQ(tela->cbTipo->itemText(44), "OUTROS");
    EXPECT_EQ(tela->cbMeioComunicacao->count(), 14);
    EXPECT_EQ(tela->cbTipoPublicidade->count(), 7);
    EXPECT_TRUE(tela->cbTipoPublicidade->isHidden()); // MS only
    EXPECT_FALSE(tela->cbCompactar->isHidden());
    EXPECT_FALSE(tela->BtnOk->isEnabled());

    // The publication date is required.
    tela->BtnIncluir->click();
    EXPECT_TRUE(tela->BtnOk->isEnabled());
    EXPECT_FALSE(tela->BtnIncluir->isEnabled());
    tela->BtnOk->click();
    ASSERT_EQ(caixas->chamadas().size(), 1u);
    EXPECT_EQ(caixas->chamadas()[0].texto, QString::fromUtf8("Data da publicação não pode ser vazia. Vefirique!"));
    EXPECT_EQ(caixas->chamadas()[0].titulo, QString::fromUtf8("Atenção!"));
    EXPECT_EQ(caixas->chamadas()[0].tipoMensagem, mtError);
    // The refusal leaves the insert open for correction; it is the cancel that returns to the
    // list.
    EXPECT_EQ(atos().state(), DataSetState::Insert);
    tela->BtnCancel->click();
    EXPECT_EQ(tela->RzPageControl1->currentWidget(), tela->tsLista);

    caixas->limpar();
    novoAto();
    tela->cbMeioComunicacao->setCurrentIndex(10); // 11 Diário Oficial do Município
    tela->BtnOk->click();
    EXPECT_EQ(textosDasCaixas(), QStringList{"Registro Salvo com Sucesso!"});
    EXPECT_EQ(tela->RzPageControl1->currentWidget(), tela->tsLista);
    const ResultSet rs = seleciona("SELECT ID_ATO, TIPO, NUMERO, DATA_PUBLICACAO, USUARIO, EMPRESA, TIPO_MEIO_COMUNICACAO, "
                                   "ARQUIVO_TIPO FROM TRANSP_ATOS_PUBLICACOES WHERE TIPO = 'PORTARIA'");
    ASSERT_EQ(rs.rows.size(), 1u);
    EXPECT_GT(rs.rows[0][0].toInt64(), 0);
    EXPECT_EQ(rs.text(0, "NUMERO"), "12/2025");
    EXPECT_EQ(rs.text(0, "USUARIO"), "Maria das Dores");
    EXPECT_EQ(rs.text(0, "EMPRESA"), "1");
    // Item 10 of the box is stored as 11: the column holds the medium's code, not the item's
    // position.
    EXPECT_EQ(rs.text(0, "TIPO_MEIO_COMUNICACAO"), "11");
    // No file was chosen, so the type column stays NULL rather than empty.
    EXPECT_TRUE(rs.rows[0][7].isNull());
    EXPECT_EQ(tela->cdsLista.recordCount(), 3);
    EXPECT_EQ(tela->cdsLista.fieldByName("ID_ATO").asLargeInt(), rs.rows[0][0].toInt64()); // the saved act is current

    // Editing the text keeps the stored file, its type and description.
    ASSERT_TRUE(tela->cdsLista.locate("TIPO", "LEI"));
    tela->BtnAlterar->click();
    EXPECT_EQ(tela->lblArquivoAtual->text(), "Arquivo: LOA 2025 (PDF)");
    tela->edDescricao->setFocus();
    QTest::keyClicks(tela->edDescricao, " Revisada.");
    tela->BtnOk->click();
    // The count is 1 only if the typed words end the description and both file columns survived
    // the same save.
    EXPECT_EQ(conta("SELECT COUNT(*) FROM TRANSP_ATOS_PUBLICACOES WHERE TIPO = 'LEI' AND ARQUIVO_TIPO = 'PDF' "
                    "AND ARQUIVO_DESCRICAO = 'LOA 2025' AND DESCRICAO LIKE '% Revisada.'"),
              1);

    // Removing: No goes back to the list; an act on the service asks again.
    exec("UPDATE TRANSP_ATOS_PUBLICACOES SET ID_FX_ARQUIVO = 555 WHERE TIPO = 'LEI'");
    // The PORTARIA act was saved without a service file, so its removal asks one question and
    // sends nothing to the service.
    ASSERT_TRUE(tela->cdsLista.locate("TIPO", "PORTARIA"));
    caixas->limpar();
    // Answers are queued before the click, because the box takes its answer while the click is
    // still running.
    caixas->responder(mbNo);
    tela->BtnExcluir->click();
    ASSERT_EQ(caixas->chamadas().size(), 1u);
    EXPECT_EQ(caixas->chamadas()[0].texto, "Deseja realmente excluir o registro?");
    EXPECT_EQ(caixas->chamadas()[0].padrao, mbNo);
    EXPECT_EQ(tela->RzPageControl1->currentWidget(), tela->tsLista);
    EXPECT_EQ(atosNoBanco(), 3);
    caixas->responder(mbYes);
    tela->BtnExcluir->click();
    EXPECT_EQ(atosNoBanco(), 2);
    EXPECT_TRUE(servico.remocoes.empty());

    ASSERT_TRUE(tela->cdsLista.locate("TIPO", "LEI"));
    caixas->limpar();
    // The first answer accepts the removal and the second declines the further question about the
    // act's service file. Declining there must leave both the row and the file.
    caixas->responder(mbYes);
    caixas->responder(mbNo);
    tela->BtnExcluir->click();
    EXPECT_EQ(caixas->chamadas().size(), 2u);
    EXPECT_EQ(caixas->chamadas()[1].padrao, mbNo);
    EXPECT_EQ(tela->RzPageControl1->currentWidget(), tela->tsDetalhe); // the act stays
    EXPECT_EQ(atosNoBanco(), 2);
    caixas->responder(mbYes);
    caixas->responder(mbYes);
    tela->BtnExcluir->click();
    // The service is asked once, with the id in ID_FX_ARQUIVO; the declined attempt before it sent
    // nothing.
    EXPECT_EQ(servico.remocoes, std::vector<qlonglong>{555});
    EXPECT_EQ(atosNoBanco(), 1);
    EXPECT_EQ(tela->RzPageControl1->currentWidget(), tela->tsLista);
}

TEST_F(AtosTest, PublicityKindsShowTheirBoxesAndThePickersFillThem)
{
    defineEstado("MS");
    abreTela();
    EXPECT_FALSE(tela->cbTipoPublicidade->isHidden());
    EXPECT_EQ(tela->lblTipoPublicidade->text(), "Tipo TCE:");
    EXPECT_FALSE(tela->lblPdfA->isHidden());

    // The decree act: its box follows the row.
    ASSERT_TRUE(tela->cdsLista.locate("NUMERO", "45/2025"));
    tela->BtnAlterar->click();
    EXPECT_FALSE(tela->gbDecreto->isHidden());
    // Gives one character per box in the order decree, law, bimester, so "X--" means the decree
    // box alone. isHidden() reads the box's own flag, so the result does not depend on whether its
    // parents are on show.
    const auto visiveis = [&] {
        QString v;
        for (QGroupBox* g : {tela->gbDecreto, tela->gbCodLei, tela->gbBimestre})
            v += g->isHidden() ? "-" : "X";
        return v;
    };
    // The order of the rows matters, as kind 7 appears twice with different results. After 5 the
    // boxes are "XX-" and 7 makes them "XXX"; after 1 they are "---" and 7 makes them "--X". Kind
    // 7 thus adds the bimester box and leaves the other two as they stood.
    struct {
        int codigo;
        const char* caixas; // decree, law, bimester
    } regras[] = {{6, "---"}, {4, "X--"}, {5, "XX-"}, {7, "XXX"}, {1, "---"}, {7, "--X"}};
    for (const auto& r : regras) {
        // The item is found by its code, since codes and positions in the box need not agree.
        tela->cbTipoPublicidade->setCurrentIndex(tela->cbTipoPublicidade->findData(r.codigo));
        EXPECT_EQ(visiveis(), r.caixas) << r.codigo;
    }

    // The laws of the exercise only, with two register rows in the base.
    exec("INSERT INTO PPA_CADASTRO (CODLEI, LEI, DTENVIO, DB) VALUES (2399, 'Lei antiga', '2024-12-31', 1)");
    // The first day of 2025 must be included, while law 2399, dated one day earlier, must not.
    exec("INSERT INTO PPA_CADASTRO (CODLEI, LEI, DTENVIO, DB) VALUES (2401, 'Lei do primeiro dia', '2025-01-01', 1)");
    exec("INSERT INTO CADCLI (DB, EST, MEXER, EMPRESA) VALUES (2, 'MS', '2024', 9)");
    std::vector<QStringList> vistos;
    // Stands in for the operator at both pickers: it notes the title, two column headings and the
    // first column of each row, then accepts with whichever row is current.
    respostaDialogo = [&](QDialog& dialogo) {
        auto* p = dynamic_cast<TFrmPesqGenerica*>(&dialogo);
        if (!p)
            return int(QDialog::Rejected);
        QStringList linhas{p->PnTitulo->caption(), tituloDaColuna(p->gridpesquisa, "CODIGOSTRING"),
                           tituloDaColuna(p->gridpesquisa, "DESCR")};
        DataSet* ds = p->gridpesquisa->dataSet();
        for (int i = 0; ds && i < ds->recordCount(); ++i)
            linhas << ds->valueAt(i, 0).toString();
        vistos.push_back(linhas);
        return int(QDialog::Accepted);
    };
    tela->btnCodlei->click();
    tela->btnDecretos->click();
    ASSERT_EQ(vistos.size(), 2u);
    // Three headings plus two laws make five; a law repeated for the second register row would
    // make it longer.
    ASSERT_EQ(vistos[0].size(), 5);
    EXPECT_EQ(vistos[0].mid(0, 3), (QStringList{"  Tipos", QString::fromUtf8("Número"), QString::fromUtf8("Descrição")}));
    // Sorted because the order of the list is not what is checked here.
    QStringList leis = vistos[0].mid(3);
    leis.sort();
    EXPECT_EQ(leis, (QStringList{"2401", "2412"}));
    EXPECT_EQ(vistos[1].mid(3), QStringList{"45"});
    // One choice fills both the law's code and the key of its PPA_CADASTRO row, and the two must
    // belong to the same law.
    EXPECT_EQ(atos().fieldByName("CODLEI").asInteger(), 2412);
    EXPECT_EQ(atos().fieldByName("FK_PPA_CADASTRO").asLargeInt(),
              conta("SELECT PK_PPA_CADASTRO FROM PPA_CADASTRO WHERE CODLEI = 2412"));
    EXPECT_EQ(atos().fieldByName("FK_CADDECRETO").asLargeInt(), conta("SELECT PK_CADDECRETO FROM CADDECRETO"));
    EXPECT_EQ(tela->edCodLei->text(), "2412");

    // Fechar changes nothing; a list that cannot be read reaches the
    // program's handler and offers no choice.
    atos().fieldByName("CODLEI").clear();
    // With no answer set, the fixture returns Rejected for the dialog, which is how closing
    // without a choice is played.
    respostaDialogo = {};
    tela->btnCodlei->click();
    EXPECT_TRUE(atos().fieldByName("CODLEI").isNull());
    exec("DROP TABLE PPA_CADASTRO");
    // The picker must not open at all now, so being called is itself the failure.
    respostaDialogo = [&](QDialog&) {
        ADD_FAILURE() << "shown";
        return int(QDialog::Accepted);
    };
    caixas->limpar();
    // Kind 7 had left the law box hidden; kind 5 shows it again before the mouse is used there.
    tela->cbTipoPublicidade->setCurrentIndex(tela->cbTipoPublicidade->findData(5));
    // A mouse event travels through the application's event delivery, where the program's handler
    // can meet the error. A direct click() would let the exception run up into the test instead.
    QTest::mouseClick(tela->btnCodlei, Qt::LeftButton);
    ASSERT_EQ(caixas->chamadas().size(), 1u);
    EXPECT_TRUE(caixas->chamadas()[0].texto.contains("PPA_CADASTRO")) << caixas->chamadas()[0].texto.toStdString();
    EXPECT_TRUE(atos().fieldByName("CODLEI").isNull());
}

// In the database: large files or a ticked box mean a compressed PDF; the
// compressed copy never lands beside the program.
TEST_F(AtosTest, StoresFilesInTheDatabaseCompressingLargePdfs)
{
    const QByteArray grande = pdfComImagem(1650, 2);
    // Two pages of 1650 x 1650 noise hold about 5.4 million pixels at roughly a byte each. The
    // size depends on the PDF writer, so it is checked first; a smaller file would never take the
    // compressing path.
    ASSERT_GT(grande.size(), TFrmAtosPublicacoes::kLimiteCompactacao);
    const QByteArray pequeno = pdfDePaginas(1);
    QByteArray docx(6000000, 'x');
    const QString caminhoGrande = arquivo("grande.pdf", grande);
    const QString caminhoPequeno = arquivo("pequeno.pdf", pequeno);
    const QString caminhoDocx = arquivo("planilha.docx", docx);
    const QString aviso = QString::fromUtf8("O arquivo é maior que 5 mb. Ele será compactado antes de continuar!");
    abreTela();

    // Each case gives the file, the state of the box, the messages expected in order and a check
    // on the stored bytes.
    struct {
        const char* nome;
        QString caminho;
        bool marcado;
        QStringList caixas;
        std::function<void(const QByteArray&)> confere;
    } casos[] = {
        {"large PDF, box not ticked", caminhoGrande, false, {aviso, "Registro Salvo com Sucesso!"},
         [&](const QByteArray& b) {
             // Less than a quarter of the size shows real compression, and the page count shows
             // that nothing was dropped on the way.
             EXPECT_LT(b.size(), grande.size() / 4);
             EXPECT_TRUE(abrePdf(b, 2));
         }},
        {"small PDF, box not ticked", caminhoPequeno, false, {"Registro Salvo com Sucesso!"},
         [&](const QByteArray& b) { EXPECT_EQ(b, pequeno); }},
        {"small PDF, box ticked", caminhoPequeno, true, {"Registro Salvo com Sucesso!"},
         [&](const QByteArray& b) {
             EXPECT_NE(b, pequeno);
             EXPECT_TRUE(abrePdf(b));
         }},
    };
    // Numbers the descriptions "Ato 1" to "Ato 3", so each stored file can be found by its own;
    // "Ato 2", the small unticked PDF, is used again below.
    int n = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        const QString descricao = QString("Ato %1").arg(++n);
        caixas->limpar();
        novoAto(descricao);
        // Set in every case, because the same screen serves them all and a large file may have
        // left the box ticked.
        tela->cbCompactar->setChecked(c.marcado);
        salvaCom(c.caminho);
        EXPECT_EQ(textosDasCaixas(), c.caixas);
        c.confere(arquivoDoAto(descricao));
        EXPECT_EQ(conta(QString("SELECT COUNT(*) FROM TRANSP_ATOS_PUBLICACOES WHERE DESCRICAO = '%1' "
                                "AND ARQUIVO_TIPO = 'PDF'").arg(descricao)),
                  1);
    }
    // The pattern leaves out the first letter, so it matches the word with a capital or without.
    EXPECT_TRUE(QDir(home()).entryList({"*ompactado*"}, QDir::Files).isEmpty());

    // A large DOCX: the box is ticked, and only a PDF can be compressed;
    // unticked, the file is stored as it is.
    caixas->limpar();
    novoAto("Planilha");
    tela->cbCompactar->setChecked(false);
    salvaCom(caminhoDocx);
    EXPECT_EQ(textosDasCaixas(),
              (QStringList{aviso, QString::fromUtf8("O arquivo selecionado não é um pdf. Desmarque a opção de compactar PDF e "
                                                    "inclua o arquivo novamente sem a opção de compactação.")}));
    // The test had cleared the box, so it was the screen that ticked it when it met the large
    // file.
    EXPECT_TRUE(tela->cbCompactar->isChecked());
    EXPECT_EQ(atos().state(), DataSetState::Insert);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM TRANSP_ATOS_PUBLICACOES WHERE DESCRICAO = 'Planilha'"), 0);
    caixas->limpar();
    // The path is still in the file edit. Cleared after the warning, the box stays respected: the
    // second confirmation shows no warning and stores the 6,000,000 bytes unchanged.
    tela->cbCompactar->setChecked(false);
    tela->BtnOk->click();
    EXPECT_EQ(textosDasCaixas(), QStringList{"Registro Salvo com Sucesso!"});
    EXPECT_EQ(arquivoDoAto("Planilha"), docx);

    // A file gone since it was chosen: refused before the row's type changes.
    ASSERT_TRUE(tela->cdsLista.locate("DESCRICAO", "Ato 2"));
    tela->BtnAlterar->click();
    caixas->limpar();
    // The stored type is PDF and the chosen name ends in .docx, so a type changed too early would
    // show in the check below.
    salvaCom(home() + "sumiu.docx");
    ASSERT_EQ(caixas->chamadas().size(), 1u);
    EXPECT_TRUE(caixas->chamadas()[0].texto.contains("sumiu.docx"));
    EXPECT_EQ(atos().fieldByName("ARQUIVO_TIPO").asString(), "PDF");
    EXPECT_EQ(atos().state(), DataSetState::Edit);
    tela->BtnCancel->click();

    // MS: the file's name becomes its description.
    defineEstado("MS");
    caixas->limpar();
    novoAto("Lei municipal");
    salvaCom(arquivo("Lei 45.pdf", pequeno));
    // "Lei 45.pdf" becomes "LEI 45": the extension is dropped and the rest put in capitals.
    EXPECT_EQ(conta("SELECT COUNT(*) FROM TRANSP_ATOS_PUBLICACOES WHERE ARQUIVO_DESCRICAO = 'LEI 45'"), 1);
}

// In service mode the file is uploaded, unchanged, before the act is saved;
// a save that fails afterwards takes the upload back.
TEST_F(AtosTest, ServiceModeUploadsBeforeSavingAndTakesBackAFailedSave)
{
    d->AnexosAPI = true;
    exec("CREATE EXCEPTION E_ATO_RECUSADO 'Ato recusado pelo banco'");
    // Refuses only inserts described as 'recusado', so the failure comes from the database once
    // the upload is done. Changing the description later lets the same act through.
    exec("CREATE TRIGGER T_ATO_RECUSADO FOR TRANSP_ATOS_PUBLICACOES BEFORE INSERT AS BEGIN "
         "IF (NEW.DESCRICAO = 'recusado') THEN EXCEPTION E_ATO_RECUSADO; END");
    // Over the size limit and not real PDF content: service mode must neither warn nor compress,
    // and the type PDF saved below can only come from the name.
    const QString grande = arquivo("grande.pdf", QByteArray(6000000, 'p'));
    std::vector<qlonglong> atosNoEnvio;
    // Notes how many acts the table holds while the upload runs, which proves the order of the two
    // steps.
    servico.aoEnviar = [&] { atosNoEnvio.push_back(atosNoBanco()); };
    abreTela();
    EXPECT_TRUE(tela->cbCompactar->isHidden());

    // An address that would run code is refused before anything is sent.
    novoAto("recusado");
    atos().fieldByName("URL").setValue("javascript:alert(1)");
    salvaCom(grande);
    EXPECT_EQ(textosDasCaixas(), QStringList{textoLinkRecusado()});
    EXPECT_TRUE(servico.envios.empty());
    atos().fieldByName("URL").setValue("www.vilaserena.sp.gov.br/atos/12-2025.pdf");

    caixas->limpar();
    atos().fieldByName("ARQUIVO_DESCRICAO").setValue("Portaria 12");
    // The file edit still holds the path from the refused attempt, so this click sends it.
    tela->BtnOk->click();
    ASSERT_EQ(servico.envios.size(), 1u);
    EXPECT_EQ(servico.envios[0].caminho, grande);
    EXPECT_EQ(servico.envios[0].tipo, "ATOS");
    EXPECT_EQ(servico.envios[0].id, 0); // a new act has no id yet
    EXPECT_EQ(servico.envios[0].descricaoAto, "Portaria 12");
    EXPECT_TRUE(servico.envios[0].direto);
    // The 2 are the demo acts: the new one was not yet in the table when the file went up.
    EXPECT_EQ(atosNoEnvio, std::vector<qlonglong>{2});
    ASSERT_EQ(caixas->chamadas().size(), 1u);
    EXPECT_EQ(caixas->chamadas()[0].titulo, "Erro");
    EXPECT_TRUE(caixas->chamadas()[0].texto.contains("Ato recusado pelo banco"));
    EXPECT_EQ(servico.remocoes, std::vector<qlonglong>{900}); // taken back
    // The act began in Insert but is in Edit after the failed save, so code that follows must not
    // take Insert for granted on a retry.
    EXPECT_EQ(atos().state(), DataSetState::Edit);             // still open, as typed
    // Upload 900 no longer exists on the service, so its id must not stay in the row; the next
    // confirmation uploads again.
    EXPECT_TRUE(atos().fieldByName("ID_FX_ARQUIVO").isNull());
    // The failed save must end its transaction, or the retry would begin inside it.
    EXPECT_FALSE(d->Conexao.inTransaction());

    caixas->limpar();
    atos().fieldByName("DESCRICAO").setValue("Nomeia a comissão");
    tela->BtnOk->click();
    EXPECT_EQ(textosDasCaixas(), QStringList{"Registro Salvo com Sucesso!"});
    // 901 is the fake service's second number, after the 900 taken back; 70 and 80 are the other
    // ids it reports. ARQUIVO is NULL because the content is kept by the service alone.
    EXPECT_EQ(conta("SELECT COUNT(*) FROM TRANSP_ATOS_PUBLICACOES WHERE ID_FX_ARQUIVO = 901 AND ID_FX_PASTA = 70 "
                    "AND ID_ANEXOS = 80 AND ARQUIVO IS NULL AND ARQUIVO_TIPO = 'PDF'"),
              1);
    // Still the one removal from before: a save that succeeds keeps its upload.
    EXPECT_EQ(servico.remocoes.size(), 1u);

    // An upload that fails saves nothing.
    servico.falhaEnvio = QString::fromUtf8("Falha na integração: serviço indisponível");
    caixas->limpar();
    novoAto("Outra portaria");
    salvaCom(grande);
    EXPECT_EQ(textosDasCaixas(), QStringList{servico.falhaEnvio});
    EXPECT_EQ(conta("SELECT COUNT(*) FROM TRANSP_ATOS_PUBLICACOES WHERE DESCRICAO = 'Outra portaria'"), 0);
    // Nothing reached the dataset's save, so the act is still in Insert with what was typed.
    EXPECT_EQ(atos().state(), DataSetState::Insert);
}

// A file that Confirmar refuses, or whose upload fails, leaves the act's
// file columns as they were: clearing the file edit and confirming keeps
// the stored file.
TEST_F(AtosTest, ARefusedFileLeavesTheStoredFileAsItWas)
{
    const QByteArray guardado = pdfDePaginas(1);
    d->Conexao.execSql("UPDATE TRANSP_ATOS_PUBLICACOES SET ARQUIVO = ?, ARQUIVO_TIPO = 'PDF', "
                       "ARQUIVO_DESCRICAO = 'LOA 2025' WHERE TIPO = 'LEI'",
                       {fbx::Value(fbx::Bytes{guardado.toStdString()})});
    defineEstado("MS"); // the chosen file would name the description too
    // Accepted by mistake, this file would change the type and, in MS, the description as well, so
    // each file column can reveal it.
    const QString docx = arquivo("Planilha grande.docx", QByteArray(6000000, 'x'));
    const QString aviso = QString::fromUtf8("O arquivo é maior que 5 mb. Ele será compactado antes de continuar!");
    const QString naoPdf = QString::fromUtf8("O arquivo selecionado não é um pdf. Desmarque a opção de compactar PDF e "
                                             "inclua o arquivo novamente sem a opção de compactação.");
    const struct {
        const char* nome;
        bool servico;
        QStringList caixas;
    } casos[] = {
        {"not a PDF where one is required", false, {aviso, naoPdf}},
        {"an upload that fails", true, {QString::fromUtf8("Falha na integração: serviço indisponível")}},
    };
    // Both cases use the same act, so the second also relies on the first having left it intact.
    // The mode is set before abreTela(), which makes a new screen for each case.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        d->AnexosAPI = c.servico;
        // In the service case the expected message is also the error the fake throws.
        servico.falhaEnvio = c.servico ? c.caixas[0] : QString();
        abreTela();
        ASSERT_TRUE(tela->cdsLista.locate("TIPO", "LEI"));
        tela->BtnAlterar->click();
        caixas->limpar();
        salvaCom(docx);
        EXPECT_EQ(textosDasCaixas(), c.caixas);
        // These read the open row, before anything is saved: the refusal itself must already have
        // left the columns alone.
        EXPECT_EQ(atos().fieldByName("ARQUIVO_TIPO").asString(), "PDF");
        EXPECT_EQ(atos().fieldByName("ARQUIVO_DESCRICAO").asString(), "LOA 2025");
        EXPECT_EQ(atos().fieldByName("ARQUIVO").asBytes(), guardado);
        EXPECT_EQ(tela->lblArquivoAtual->text(), "Arquivo: LOA 2025 (PDF)");

        caixas->limpar();
        // An empty file edit means that no new file was chosen. The box is cleared too, since the
        // large file had ticked it in the first case.
        tela->edArquivo->clear();
        tela->cbCompactar->setChecked(false);
        tela->BtnOk->click();
        EXPECT_EQ(textosDasCaixas(), QStringList{"Registro Salvo com Sucesso!"});
        EXPECT_EQ(conta("SELECT COUNT(*) FROM TRANSP_ATOS_PUBLICACOES WHERE TIPO = 'LEI' AND ARQUIVO_TIPO = 'PDF' "
                        "AND ARQUIVO_DESCRICAO = 'LOA 2025'"),
                  1);
        // Finds the law act by its demo description, which the test never changes, and compares
        // the bytes in the table with the original PDF.
        EXPECT_EQ(arquivoDoAto(QString::fromUtf8(
                      "Estima a receita e fixa a despesa do Município para o exercício de 2025.")),
                  guardado);
    }
}
