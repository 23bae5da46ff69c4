// The agreements screen on the demo data.
#include "DocumentosFixture.h"

#include "app/documentos/Convenios.h"
#include "toolkit/OrvoDBGridConsulta.h"

#include <QComboBox>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPdfView>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>

using namespace orvo;

// Agreements are put into the database with insereConvenio() before abreTela() opens the screen.
// After that the helpers work on tela, and numeros() and detalheDe() need it to be open.
class ConveniosTest : public TelaFixture<TFrmConvenios> {
protected:
    // Reads NUMERO row by row through valueAt(), in the order the dataset holds the rows, so
    // comparing the result checks the sorting as well as the filter.
    QStringList numeros()
    {
        QStringList n;
        ClientDataSet& l = tela->cdsLista;
        for (int i = 0; i < l.recordCount(); ++i)
            n << l.valueAt(i, l.fieldByName("NUMERO").index()).toString();
        return n;
    }
    // %1 appears twice in the statement, so tipo fills both CONVENIO and TIPO:
    // insereConvenio("009/2025", 9) stores CONVENIO 9 and TIPO 9. Two calls with the same tipo
    // would therefore share their CONVENIO.
    void insereConvenio(const char* numero, int tipo)
    {
        exec(QString("INSERT INTO CADCONV (ANO, CONVENIO, NUMCONV, PROCESSO, TIPO, NOME, DATA, DTVENC, VALOR, "
                     "CODIF_CONC, CODIF, EMPRESA, DB) VALUES (2025, %1, '%2', '9.999/2025', %1, 'Outro', "
                     "'2025-06-01', '2025-12-31', 10, 200, 104, 1, 1)")
                 .arg(tipo)
                 .arg(numero));
    }
    // BtnAlterar acts on the current record, so the agreement is located first. A failed ASSERT
    // ends this helper alone; the calling test runs on, with the screen perhaps still on the list
    // page.
    void detalheDe(const char* numero)
    {
        ASSERT_TRUE(tela->cdsLista.locate("NUMERO", numero));
        tela->BtnAlterar->click();
        ASSERT_EQ(tela->RzPageControl1->currentWidget(), tela->tsDetalhe);
    }
};

TEST_F(ConveniosTest, ListsTheEntitysAgreementsWithGrantorBeneficiaryAndEnd)
{
    // The types are picked for the filters further down: 9 has to appear among the transfers made
    // and 13 among those received. Both rows must exist before the screen opens and reads its
    // list.
    insereConvenio("009/2025", 9);
    insereConvenio("013/2025", 13);
    abreTela();
    // The order is not by number, since 009/2025 comes after 012/2025: the demo's two rows stand
    // first, then the inserted ones.
    EXPECT_EQ(numeros(), (QStringList{"003/2025", "012/2025", "009/2025", "013/2025"}));
    EXPECT_FALSE(tela->edExercicio->isEnabled());
    EXPECT_EQ(tela->edExercicio->text(), "2025");
    ClientDataSet& l = tela->cdsLista;

    // locate() makes the agreement current, and the labels below the list follow the current
    // record, so they are read with no further action on the screen.
    ASSERT_TRUE(l.locate("NUMERO", "012/2025"));
    EXPECT_EQ(l.fieldByName("TIPO").asString(), QString::fromUtf8("Auxílio-Recebido"));
    EXPECT_EQ(l.fieldByName("CONCESSOR").asString(), QString::fromUtf8("Governo do Estado de São Paulo"));
    EXPECT_EQ(l.fieldByName("FAVORECIDO").asString(), "Prefeitura Municipal de Vila Serena");
    EXPECT_EQ(l.fieldByName("FIM").asDate(), QDate(2026, 6, 30)); // the latest amendment's end
    EXPECT_EQ(tela->lblValorAditamento->text(), "Valor Aditamento: 60.000,00");
    EXPECT_EQ(tela->lblFim->text(), "Fim: 30/06/2026");
    ASSERT_TRUE(l.locate("NUMERO", "003/2025"));
    EXPECT_EQ(l.fieldByName("FIM").asDate(), QDate(2025, 12, 31)); // no amendment: its own due date
    // An agreement without amendments has a null amendment value, not a zero.
    EXPECT_TRUE(l.fieldByName("VALORADITAMENTO").isNull());
    EXPECT_EQ(tela->lblTipo->text(), QString::fromUtf8("Tipo: Subvenção-Concessão"));
    ASSERT_TRUE(l.locate("NUMERO", "009/2025"));
    // Type 9 has no description, and the row must be listed all the same, with the column empty.
    EXPECT_TRUE(l.fieldByName("TIPO").asString().isEmpty());

    // The table ends on rbTodos so that the searches after it start from the full list. 009/2025
    // is expected under rbRepasses even though its type has no description.
    struct {
        QRadioButton* radio;
        QStringList esperado;
    } tipos[] = {{tela->rbRecebidos, {"012/2025", "013/2025"}},
                 {tela->rbRepasses, {"003/2025", "009/2025"}},
                 {tela->rbTodos, {"003/2025", "012/2025", "009/2025", "013/2025"}}};
    for (const auto& t : tipos) {
        t.radio->click();
        EXPECT_EQ(numeros(), t.esperado) << t.radio->text().toStdString();
    }

    // The number's beginning, with the text compared as typed.
    struct {
        const char* texto;
        QStringList esperado;
    } buscas[] = {{"01", {"012/2025", "013/2025"}}, {"0'1", {}}, {"00", {"003/2025", "009/2025"}}, {"", numeros()}};
    // numeros() in the last entry ran when the array was built, with all four agreements showing,
    // so an empty text must bring back four rows. "01" finds 012 and 013 but not 003. The
    // apostrophe in "0'1" is ordinary text: it matches nothing and, as the check after the loop
    // confirms, raises no box.
    for (const auto& b : buscas) {
        tela->edPesquisa->setText(QString::fromUtf8(b.texto));
        QTest::keyClick(tela->edPesquisa, Qt::Key_Return);
        EXPECT_EQ(numeros(), b.esperado) << b.texto;
    }
    EXPECT_TRUE(caixas->chamadas().empty());
}

TEST_F(ConveniosTest, PublishesALinkAsTypedUnlessItRunsCodeOrReadsLocalFiles)
{
    // The accepted links include one without a scheme and one whose colon comes after a slash,
    // where it is part of the path. The refused ones vary the spelling of javascript: with leading
    // blanks, capitals, a tab inside the word and an HTML entity for the colon, so a plain
    // comparison of the beginning would not be enough.
    struct {
        const char* link;
        bool publicavel;
    } links[] = {
        {"https://www.vilaserena.sp.gov.br/convenios/003.pdf", true},
        {"www.vilaserena.sp.gov.br/convenios/003.pdf", true},
        {"portal/convenios:2025/003.pdf", true},
        {"ftp://arquivos.vilaserena.sp.gov.br/003.pdf", true},
        {"javascript:alert(1)", false},
        {"  JavaScript:alert(1)", false},
        {"java\tscript:alert(1)", false},
        {"javascript&#58;alert(1)", false},
        {"vbscript:msgbox", false},
        {"data:text/html;base64,PHNjcmlwdD4=", false},
        {"file:///etc/passwd", false},
    };
    for (const auto& l : links)
        EXPECT_EQ(linkPublicavel(QString::fromUtf8(l.link)), l.publicavel) << l.link;

    abreTela();
    detalheDe("003/2025");
    EXPECT_TRUE(tela->cbTipoTCE->isHidden()); // MS only
    // With the link option on, edDescricao takes the link itself and the two file controls are
    // disabled. That is why the link is typed into the description field below.
    tela->rbLinkAnexo->click();
    EXPECT_EQ(tela->lblDescricao->text(), "Caminho do Link");
    EXPECT_FALSE(tela->edArquivo->isEnabled());
    EXPECT_FALSE(tela->btnSelecionarArquivo->isEnabled());

    // The boxes are not cleared between the two attempts, so both refusals are compared together
    // and in order. Three blanks must count as no link.
    tela->edDescricao->setText("   ");
    tela->RzBitBtn1->click();
    tela->edDescricao->setText("javascript:alert(document.cookie)");
    tela->RzBitBtn1->click();
    EXPECT_EQ(textosDasCaixas(), (QStringList{"Informe o caminho do link antes de incluir!", textoLinkRecusado()}));
    EXPECT_EQ(conta("SELECT COUNT(*) FROM TRANSP_CONVENIOS"), 2); // the demo's link and file

    caixas->limpar();
    // The blank in front is deliberate: the link passes the check, yet the column must receive it
    // untrimmed.
    const QString link = QString::fromUtf8(" www.vilaserena.sp.gov.br/convenios/003.pdf");
    tela->edDescricao->setText(link);
    tela->RzBitBtn1->click();
    EXPECT_EQ(textosDasCaixas(), QStringList{"Registro Salvo com Sucesso!"});
    EXPECT_EQ(tela->RzPageControl1->currentWidget(), tela->tsLista);
    // The column order matters, because the two null checks below read by position: 5 is
    // ARQUIVO_TIPO and 6 is TIPO_TCE. A column added in the middle would shift them.
    const ResultSet rs = seleciona("SELECT LINKPDF, NUMCONV, EXERCICIO, PROCESSO, USUARIO, ARQUIVO_TIPO, TIPO_TCE "
                                   "FROM TRANSP_CONVENIOS WHERE NUMCONV = '003/2025' AND LINKPDF IS NOT NULL");
    ASSERT_EQ(rs.rows.size(), 1u);
    EXPECT_EQ(rs.text(0, "LINKPDF"), link); // as typed
    EXPECT_EQ(rs.text(0, "EXERCICIO"), "2025");
    EXPECT_EQ(rs.text(0, "PROCESSO"), "0.980/2025");
    EXPECT_EQ(rs.text(0, "USUARIO"), "Maria das Dores");
    EXPECT_TRUE(rs.rows[0][5].isNull());
    EXPECT_TRUE(rs.rows[0][6].isNull());

    // Listed as a link; a click on it shows nothing and writes nothing.
    ClientDataSet& anexos = tela->cdsListaConv;
    // The table now has three rows, the demo's two and this one, and the grid shows two of them,
    // so it is not simply the whole table.
    ASSERT_EQ(anexos.recordCount(), 2);
    ASSERT_TRUE(anexos.locate("LINKPDF", link));
    EXPECT_EQ(anexos.fieldByName("TIPOANEXO").asString(), "LINK");
    EXPECT_EQ(tituloDaColuna(tela->DBGrid3, "USUARIO"), QString::fromUtf8("Usuário responsável"));
    caixas->limpar();
    // The handler is called directly and works on the record just located. Had it written an
    // attachment out for viewing, the temporary folder checked below would exist.
    tela->DBGrid3CellClick();
    EXPECT_FALSE(tela->verdoc->isVisible());
    EXPECT_TRUE(caixas->chamadas().empty());
    EXPECT_FALSE(QFileInfo::exists(home() + "PASTA_TEMPORARIA"));
}

TEST_F(ConveniosTest, AddsAFileWithItsAuditCourtTypeAndRemovesItOnTheDetailPage)
{
    // The state is set before the screen opens, because the combo is expected to be visible and
    // filled straight after abreTela().
    defineEstado("MS");
    abreTela();
    EXPECT_FALSE(tela->cbTipoTCE->isHidden());
    EXPECT_EQ(tela->cbTipoTCE->count(), 39);
    EXPECT_EQ(tela->cbTipoTCE->itemText(0), QString::fromUtf8("07 – Ata de Registro de Preços"));
    EXPECT_EQ(tela->cbTipoTCE->itemText(7), "18 - ART");
    detalheDe("012/2025");
    EXPECT_EQ(tituloDaColuna(tela->DBGrid2, "USUARIO"), QString::fromUtf8("Usuário"));

    const QByteArray pdf = pdfDePaginas(1);
    // What is stored is the number at the front of the text, not the index: index 3 gives TIPO_TCE
    // 10. Nor is it the index plus a constant, as index 0 is 07 but index 7 is 18.
    tela->cbTipoTCE->setCurrentIndex(3); // 10 – Texto de Convênio...
    tela->edArquivo->setText(arquivo("termo.pdf", pdf));
    tela->edDescricao->setText(QString::fromUtf8("Termo do convênio"));
    tela->RzBitBtn1->click(); // no question about the previous year
    EXPECT_EQ(textosDasCaixas(), QStringList{"Registro Salvo com Sucesso!"});
    EXPECT_EQ(tela->RzPageControl1->currentWidget(), tela->tsLista);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM TRANSP_CONVENIOS WHERE TIPO_TCE = 10 AND ARQUIVO_TIPO = 'PDF' "
                    "AND ARQUIVO IS NOT NULL AND FK_CADCONV = (SELECT PK_CADCONV FROM CADCONV WHERE NUMCONV = '012/2025')"),
              1);
    ASSERT_TRUE(tela->cdsListaConv.locate("ARQUIVO_DESCRICAO", QString::fromUtf8("Termo do convênio")));
    EXPECT_EQ(tela->cdsListaConv.fieldByName("TIPOANEXO").asString(), "ARQUIVO");

    // Without a choice no type; in service mode the file is still a file.
    d->AnexosAPI = true;
    detalheDe("012/2025");
    // Index -1 means nothing is chosen, and the row must then hold a null type instead of some
    // default.
    tela->cbTipoTCE->setCurrentIndex(-1);
    tela->edArquivo->setText(arquivo("plano.pdf", pdf));
    tela->edDescricao->setText("Plano de trabalho");
    tela->RzBitBtn1->click();
    ASSERT_EQ(servico.envios.size(), 1u);
    EXPECT_EQ(servico.envios[0].tipo, "CONVENIO");
    // Gives the row the id the service would have assigned. The removal at the end must hand this
    // same 901 back to the service.
    exec(QString("UPDATE TRANSP_CONVENIOS SET ID_FX_ARQUIVO = 901 WHERE ID_CONVENIO = %1").arg(servico.envios[0].id));
    EXPECT_EQ(conta("SELECT COUNT(*) FROM TRANSP_CONVENIOS WHERE ARQUIVO_DESCRICAO = 'Plano de trabalho' "
                    "AND TIPO_TCE IS NULL AND ARQUIVO IS NULL"),
              1);
    // The id was written behind the screen's back, so the attachments are read again to bring it
    // into the dataset. The row has no content of its own, and TIPOANEXO must still say ARQUIVO.
    tela->AbreArquivos();
    ASSERT_TRUE(tela->cdsListaConv.locate("ARQUIVO_DESCRICAO", "Plano de trabalho"));
    EXPECT_EQ(tela->cdsListaConv.fieldByName("TIPOANEXO").asString(), "ARQUIVO");

    // Removing: nothing from the list page; on the detail page the question,
    // the service's copy, the row.
    caixas->limpar();
    // The save left the screen on the list page, where this button must neither ask nor delete.
    tela->btnCancelarCota->click();
    EXPECT_TRUE(caixas->chamadas().empty());
    detalheDe("012/2025");
    ASSERT_TRUE(tela->cdsListaConv.locate("ARQUIVO_DESCRICAO", "Plano de trabalho"));
    // Both answers are queued before the click, because the boxes open and are answered while the
    // click is being handled. Three boxes result: two questions and the final message.
    caixas->responder(mbYes);
    caixas->responder(mbYes);
    tela->btnCancelarCota->click();
    ASSERT_EQ(caixas->chamadas().size(), 3u);
    EXPECT_EQ(caixas->chamadas()[0].texto, QString::fromUtf8("Deseja realmente excluir o registro deste convênio?"));
    EXPECT_EQ(caixas->chamadas()[0].titulo, QString::fromUtf8("Atenção"));
    EXPECT_EQ(caixas->chamadas()[0].padrao, mbNo);
    EXPECT_EQ(caixas->chamadas()[2].texto, "Registro Salvo com Sucesso!");
    EXPECT_EQ(servico.remocoes, std::vector<qlonglong>{901});
    EXPECT_EQ(conta("SELECT COUNT(*) FROM TRANSP_CONVENIOS WHERE ARQUIVO_DESCRICAO = 'Plano de trabalho'"), 0);
    EXPECT_EQ(tela->RzPageControl1->currentWidget(), tela->tsLista);
}
