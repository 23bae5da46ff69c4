/*
 * Lists the paid instalments of modality 50 and files documents under the one selected. The
 * constructor hands the base window its statement, columns, header labels and document dataset;
 * the base then calls back into the overrides here to open an instalment's documents and to word
 * the detail line. The current row of cdsLista ties it together: PKEMP and NUMSUB select the
 * documents shown and are copied into each new one. Searching narrows that list in memory through
 * a filter and does not query again.
 */
#include "app/documentos/TerceiroSetor.h"

#include "toolkit/EvDateEdit.h"
#include "toolkit/OrvoDBGridConsulta.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace orvo {

TfrmTerceiroSetor::TfrmTerceiroSetor(QWidget* parent)
    : TFrmDocumentosBase(parent, descricaoDoTipo(QStringLiteral("TERCEIROSETOR")),
                         {.listaVazia = QStringLiteral("Nenhum dado de terceiro setor encontrado para o Exercício informado!"),
                          .nenhumSelecionado = QStringLiteral("Nenhum Item selecionado!"),
                          .relatorio = QStringLiteral("FrmListaDocTerceiroSetor"),
                          .relatorioTls = false,
                          .imprimirSegueEdicao = false})
{
    setObjectName(QStringLiteral("frmTerceiroSetor"));
    setTitulo(QStringLiteral("Cadastro de Terceiro Setor:"));
    // Every paid instalment of modality 50, whatever the entity and year.
    sqlLista.setSQL(QStringLiteral(
        "SELECT D.NEMPG, CV.NUMCONV, D.PKEMP, D.DATAE, F.NOME, V.VAPAG, V.DTPAG, V.NUMSUB, D.FICHA, DS.CODLO, "
        "F.INSMF, F.ENDER, F.CEPCI, F.UF, D.VADEM, D.ANULA, D.EMPRESA, "
        "CASE WHEN DS.EXTRA = 'S' THEN E.DESCRICAO ELSE U.NOME END AS NCODLO "
        "FROM VIEWVAPAG V "
        "INNER JOIN DESPES D ON D.PKEMP = V.PKEMP "
        "INNER JOIN DESSUB S ON S.PKEMP = V.PKEMP AND S.NUMSUB = V.NUMSUB "
        "INNER JOIN DESFOR F ON F.CODIF = D.CODIF "
        "INNER JOIN DESDIS DS ON DS.FICHA = D.FICHA "
        "INNER JOIN CADCONV CV ON CV.CONVENIO = D.CONVENIO "
        "INNER JOIN TABUNIDADE U ON U.CODLO = DS.CODLO "
        "LEFT JOIN EXTRA E ON E.FICHA = DS.FICHA_EXTRA AND E.EMPRESA = D.EMPRESA "
        "WHERE D.MODALIDADE = 50 ORDER BY D.NEMPG, V.NUMSUB"));
    // SpinEdit1 is a second pointer to the base's year edit, not another widget, so renaming and
    // hiding it here acts on edExercicio itself.
    SpinEdit1 = edExercicio;
    SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
    SpinEdit1->hide();
    // The statement's other fields stay out of the grid but are still read by name, such as PKEMP
    // for the documents, DATAE for a new row's year and VAPAG for the detail line, so dropping one
    // from the SELECT breaks those reads.
    colunasLista = {{"NEMPG", " Nº Empenho", 75}, {"NUMSUB", "Parcela", 90}};
    colunasDocumentos = {{"LOGDTAINCLUI", "Data Inclusão"},
                         {"LOGIN", "Usuário Responsável"},
                         {"ARQUIVO_DESCRICAO", " Descrição "},
                         {"ARQUIVO_TIPO", " Tipo"}};
    montaPesquisa();
    lblEmpenho = rotuloCabecalho(QStringLiteral("lblEmpenho"), campoTexto(QStringLiteral("Empenho: "), "NEMPG"));
    lblData = rotuloCabecalho(QStringLiteral("lblData"), campoData(QStringLiteral("Data do Empenho: "), "DATAE"));
    lblConvenio = rotuloCabecalho(QStringLiteral("lblConvenio"), campoTexto(QStringLiteral("Convênio/Termo: "), "NUMCONV"));
    lblEntidade = rotuloCabecalho(QStringLiteral("lblEntidade"), campoTexto(QStringLiteral("Entidade: "), "NOME"));
    // Given alone, this dataset is both the list shown and the one edited, so a row appended by
    // RzBitBtn1Click lands straight in the grids. It belongs to dm() and not to this form.
    ligaDocumentos(dm()->cdsTerceiroSetor);
}

void TfrmTerceiroSetor::montaPesquisa()
{
    auto* ano = rotulo(QStringLiteral("lblAno"), vExercicio, tsLista);
    // Index 1 puts the year second in the bar; what follows is appended, so the order of these
    // calls is the order on screen.
    barraPesquisa()->insertWidget(1, ano);
    RadioGroup1 = new QGroupBox(QStringLiteral("Filtro: "), tsLista);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    auto* rg = new QHBoxLayout(RadioGroup1);
    rbEmpenho = new QRadioButton(QStringLiteral("Nº Empenho"), RadioGroup1);
    rbEmpenho->setObjectName(QStringLiteral("rbEmpenho"));
    rbParcela = new QRadioButton(QStringLiteral("Nº Parcela"), RadioGroup1);
    rbParcela->setObjectName(QStringLiteral("rbParcela"));
    rbEmpenho->setChecked(true);
    rg->addWidget(rbEmpenho);
    rg->addWidget(rbParcela);
    barraPesquisa()->addWidget(RadioGroup1);
    edPesquisa = adicionaPesquisa(QString(), QStringLiteral("Button2"), Button2, false);
    // The clicked signal comes from the operator and not from setChecked, so the default choice
    // above does not move the focus.
    connect(rbEmpenho, &QRadioButton::clicked, this, &TfrmTerceiroSetor::RadioGroup1Click);
    connect(rbParcela, &QRadioButton::clicked, this, &TfrmTerceiroSetor::RadioGroup1Click);
}

void TfrmTerceiroSetor::aposListar()
{
    // The two columns take 75 + 90 = 165 pixels, which leaves 35 of the 200. An empty list keeps
    // the width the panel had.
    if (!cdsLista.isEmpty())
        Panel9->setFixedWidth(200);
}

void TfrmTerceiroSetor::abreDocumentosDoRegistro(ClientDataSet& docs)
{
    // Instalments of one commitment share PKEMP, so NUMSUB is needed to keep their documents
    // apart. The parameters must be set before the open, and a vEmpresa that is not a number
    // becomes 0 without an error.
    docs.params().add(QStringLiteral("COD")).setValue(cdsLista.fieldByName(QStringLiteral("PKEMP")).asInteger());
    docs.params().add(QStringLiteral("EMPRESA")).setValue(vEmpresa.trimmed().toInt());
    docs.params().add(QStringLiteral("NUMSUB")).setValue(cdsLista.fieldByName(QStringLiteral("NUMSUB")).asInteger());
    docs.open();
}

QString TfrmTerceiroSetor::textoDetalhe() const
{
    // Each helper returns a function that is called at once on the current row. The spaces that
    // open the later prefixes are the only separators between the parts.
    return campoTexto(QStringLiteral("Empenho: "), QStringLiteral("NEMPG"))(&cdsLista)
        + campoTexto(QStringLiteral("   Parcela: "), QStringLiteral("NUMSUB"))(&cdsLista)
        + campoTexto(QStringLiteral("   Entidade: "), QStringLiteral("NOME"))(&cdsLista)
        + campoData(QStringLiteral("   Pagamento: "), QStringLiteral("DTPAG"))(&cdsLista)
        + campoValor(QStringLiteral("   Concedida: "), QStringLiteral("VAPAG"))(&cdsLista);
}

void TfrmTerceiroSetor::Button2Click()
{
    if (!cdsLista.active())
        return;
    const QString texto = edPesquisa->text().trimmed();
    if (texto.isEmpty()) {
        cdsLista.setFiltered(false);
        return;
    }
    const QString campo = rbParcela->isChecked() ? QStringLiteral("NUMSUB") : QStringLiteral("NEMPG");
    // Converted before the filter is touched: when the text is not a number this throws, and the
    // filter in force stays as it was.
    const qlonglong valor = numeroDaPesquisa(texto);
    cdsLista.setFiltered(false);
    // The field and number are captured by value because the filter outlives this call. The match
    // is exact: 12 keeps instalment 12 but not 112, and rows where the field is null drop out.
    cdsLista.filter = [campo, valor](DataSet& ds) {
        const Field& f = ds.fieldByName(campo);
        return !f.isNull() && f.asLargeInt() == valor;
    };
    cdsLista.setFiltered(true);
}

void TfrmTerceiroSetor::RadioGroup1Click()
{
    edPesquisa->setFocus();
}

// The row goes straight into the document list, which the grids show.
void TfrmTerceiroSetor::RzBitBtn1Click()
{
    // The first callback appends the row, the second fills it, and the third runs once it is
    // stored. That last one replaces the base's default, so the entry is cleared but the documents
    // are not reopened.
    incluiDocumento(
        []() -> ClientDataSet& {
            dm()->cdsTerceiroSetor.append();
            return dm()->cdsTerceiroSetor;
        },
        [this](DataSet& ds) {
            copiaDoRegistro(ds, {"PKEMP", "NUMSUB"});
            const Field& data = cdsLista.fieldByName(QStringLiteral("DATAE"));
            // The year is that of the commitment, not of the payment: one made in December and
            // paid in January is filed under the earlier year. A null date leaves the field null.
            ds.fieldByName(QStringLiteral("EXERCICIO"))
                .setValue(data.isNull() ? QVariant() : QVariant(data.asDate().toString(QStringLiteral("yyyy"))));
            ds.fieldByName(QStringLiteral("LOGIN")).setValue(vUsuarioNome);
            ds.fieldByName(QStringLiteral("LOGDTAINCLUI")).setValue(QDateTime(hoje(), QTime(0, 0)));
        },
        [this] { limpaEntrada(); });
}

void TfrmTerceiroSetor::btnCancelarCotaClick()
{
    documentos_.exclui(documentosDaLista(), [this] { BtnOkClick(); });
}

void abreTerceiroSetor(QWidget* dono)
{
    abreTela<TfrmTerceiroSetor>(dono);
}

} // namespace orvo
