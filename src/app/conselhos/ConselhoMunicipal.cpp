/*
 * Runs the dialog for municipal councils and supplies two things the form needs: the fixed table
 * of council types and the next council code. The types are built once in memory, copied into the
 * data module's CDSXML and from then on looked up there, both for the label beside the type edit
 * and for the search dialog. CDSXML is shared and has a single current row, so locating a type
 * moves it for whoever reads it next. The code is computed only when a new council is saved.
 */
#include "app/conselhos/ConselhoMunicipal.h"

#include "app/conselhos/Localiza.h"
#include "app/shell/Aplicacao.h"
#include "app/shell/Funcoes.h"
#include "data/BaseDados.h"
#include "toolkit/EvDateEdit.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace orvo {

TfrmCadConselhoMunicipal* frmCadConselhoMunicipal = nullptr;

const std::vector<std::pair<QString, QString>>& TfrmCadConselhoMunicipal::tiposConselho()
{
    // The function-local static is built on the first call and the same vector is returned
    // afterwards, so callers may keep the reference.
    static const std::vector<std::pair<QString, QString>> tipos = [] {
        // The position in this list is the code that councils store. A new type belongs at the
        // end: an entry put in the middle would shift the codes after it and change the meaning of
        // rows already saved.
        const char* const descricoes[] = {
            "Educação - CME",
            "FUNDEF",
            "Alimentação Escolar - CAE",
            "Saúde",
            "Previdência",
            "Assistência Social",
            "Direitos da criança e do adolescente - COMDICA",
            "Cultura",
            "Turismo",
            "Trânsito / Transportes",
            "Meio Ambiente - CMMA",
            "Segurança",
            "Idoso - COMUI",
            "Trabalho e emprego",
            "Habitação e Saneamento",
            "FUNDEB",
            "Conselho Diretor de Política de Desenvolvimento Industrial",
            "Conselho Municipal de Desenvolvimento Rural",
            "Pessoas com Deficiência - COMPEDE",
            "Combate às Drogas - COMAD",
            "Direitos da Mulher - COMDIM",
            "Segurança Alimentar e Nutricional - CONSEA",
            "Economia Solidária",
            "Esporte e Lazer",
            "Defesa do Consumidor - CONDEC",
            "Desenvolvimento Econômico",
            "Conselho da Cidade",
            "RPPS - Deliberativo",
            "RPPS - Curador",
            "RPPS - Gestão",
            "RPPS - Administração",
            "RPPS - Comitê de Investimento",
            "Tutelar",
            "Desenvolvimento Integrado - CMDI",
            "Arborização Urbana - COMAU",
            "Participação e Desenvolvimento da Comunidade Negra",
            "Direitos LGBT",
            "Deliberativo do Fundo de Gestão Compartilhada",
            "FETHAB",
        };
        std::vector<std::pair<QString, QString>> t;
        int codigo = 1;
        for (const char* d : descricoes)
            t.emplace_back(QStringLiteral("%1").arg(codigo++, 2, 10, QLatin1Char('0')), QString::fromUtf8(d));
        return t;
    }();
    return tipos;
}

TfrmCadConselhoMunicipal::TfrmCadConselhoMunicipal(QWidget* parent) : TFormConselho(dm()->cdsConselho, parent)
{
    setObjectName(QStringLiteral("frmCadConselhoMunicipal"));
    setWindowTitle(QStringLiteral("Cadastro Conselho Municipal"));
    setTitulo(QStringLiteral("Lançamento de Conselhos Municipais"));

    TCadastro& c = cadastro();
    c.defineListaNoDetalhe({{QStringLiteral("CODIGO"), QStringLiteral("Código"), Qt::AlignRight},
                            {QStringLiteral("EMPRESA"), QStringLiteral("Entidade"), Qt::AlignRight},
                            {QStringLiteral("TIPO_CONSELHO"), QStringLiteral("Tipo de Conselho")},
                            {QStringLiteral("NATUREZA"), QStringLiteral("Natureza")},
                            {QStringLiteral("DATAINICIO"), QStringLiteral("Data Inicio")},
                            {QStringLiteral("LEI_NUMERO"), QStringLiteral("Lei Número"), Qt::AlignRight},
                            {QStringLiteral("ANOLEI"), QStringLiteral("Ano Lei")}});

    edCodigo = c.adicionaCodigo(QStringLiteral("CODIGO"), QStringLiteral("Código"));
    DefineTag(edCodigo, 99); // never edited: Inserir and Alterar keep it locked
    adicionaEntidade();
    edTipo = c.adicionaEdit(QStringLiteral("TIPO_CONSELHO"), QStringLiteral("Tipo de Conselho"));
    edTipo->setMaximumWidth(120);
    Loctipo = c.adicionaBusca(edTipo, QStringLiteral("Loctipo"), QStringLiteral("Pesquisar tipo de conselho"));
    // Filled by descreveTipo and localizaTipo; it shows the description and is not tied to a
    // field.
    lblTipo = c.adicionaDescricao(edTipo, QStringLiteral("lblTipo"));
    edNome = c.adicionaEdit(QStringLiteral("NOME_CONSELHO"), QStringLiteral("Nome do Conselho"));
    cbNatureza = c.adicionaCombo(QStringLiteral("NATUREZA"), QStringLiteral("Natureza"),
                                 {QStringLiteral("01-Fiscal"), QStringLiteral("02-Curador"),
                                  QStringLiteral("03-Administrativo"), QStringLiteral("04-Deliberativo")});
    edLei = c.adicionaEdit(QStringLiteral("LEI_NUMERO"), QStringLiteral("Lei Número"));
    edLei->setMaximumWidth(120);
    soDigitos(edLei, 9);
    LocLEI = c.adicionaBusca(edLei, QStringLiteral("LocLEI"), QStringLiteral("Pesquisar lei"));
    edAnoLei = c.adicionaEdit(QStringLiteral("ANOLEI"), QStringLiteral("Ano Lei"));
    edAnoLei->setMaximumWidth(120);
    edInicio = c.adicionaData(QStringLiteral("DATAINICIO"), QStringLiteral("Data Inicio"));
    edVigencia = c.adicionaData(QStringLiteral("DATA_VIGENCIA"), QStringLiteral("Data Vigência"));
    c.adicionaEdit(QStringLiteral("TELEFONE"), QStringLiteral("Telefone do Conselho"));
    c.adicionaEdit(QStringLiteral("CELULAR"), QStringLiteral("Celular do Conselho"));
    c.adicionaEdit(QStringLiteral("EMAIL"), QStringLiteral("Email do Conselho"));

    connect(Loctipo, &QToolButton::clicked, this, [this] { executaManipulador([this] { pesquisaTipo(); }); });
    connect(LocLEI, &QToolButton::clicked, this, [this] { executaManipulador([this] { pesquisaLei(); }); });
    c.aoSair(edTipo, [this] { localizaTipo(); });
    navegamComTeclas = {edEntidade, edTipo};

    // The council's name, its validity date and the contacts are not in this list, so they may
    // stay blank.
    obrigatorios = {
        {QStringLiteral("Campo Entidade Obrigatório!!!"), edEntidade, [this] { return StringVazia(edEntidade->text()); }},
        {QStringLiteral("Campo Tipo de Conselho Obrigatório!!!"), edTipo, [this] { return StringVazia(edTipo->text()); }},
        {QStringLiteral("Campo Natureza Obrigatório!!!"), cbNatureza,
         [this] { return StringVazia(cbNatureza->currentText()); }},
        {QStringLiteral("Campo Data Início Obrigatório!!!"), edInicio,
         [this] { return TCadastro::dataEmBranco(TCadastro::textoDeData(edInicio)); }},
        {QStringLiteral("Campo Lei Número Obrigatório!!!"), edLei, [this] { return StringVazia(edLei->text()); }},
        {QStringLiteral("Campo Ano Lei Obrigatório!!!"), edAnoLei, [this] { return StringVazia(edAnoLei->text()); }},
    };
    erroAoGravar = QStringLiteral("Erro ao Gravar o Regitro!!!");
    listaAposFalha = true;

    // The types have to be loaded before a row's type can be described; descreveTipo leaves the
    // label blank while the table is closed.
    aoAbrir = [this] { CarregaTiposConselho(); };
    linhaMudou = [this] { descreveTipo(); };
    // The code is taken at the moment of saving, so an insert that is given up uses none. An
    // edited council keeps its code.
    antesDeGravar = [this] {
        if (dados().state() == DataSetState::Insert)
            escreve(QStringLiteral("CODIGO"), proximoCodigo());
    };
}

void TfrmCadConselhoMunicipal::CarregaTiposConselho()
{
    ClientDataSet& tipos = dm()->CDSXML;
    // The table lives in the data module and outlasts this dialog, so a later opening finds it
    // filled and reuses it.
    if (tipos.active() && !tipos.isEmpty())
        return;
    // The table may be open yet empty at this point; it is closed before its structure is created.
    tipos.close();
    // The code column holds two characters, enough for codes up to "99", and descriptions may have
    // up to 100.
    tipos.createDataSet({{QStringLiteral("TCMUNIC_CODIGO"), {}, {}, FieldType::String, 2, 0, true},
                         {QStringLiteral("EXERCICIO"), {}, {}, FieldType::Integer, 0, 0, true},
                         {QStringLiteral("TCMUNIC_DESCRICAO"), {}, {}, FieldType::String, 100, 0, true}});
    tipos.open();
    for (const auto& [codigo, descricao] : tiposConselho()) {
        tipos.append();
        tipos.fieldByName(QStringLiteral("TCMUNIC_CODIGO")).setValue(codigo);
        tipos.fieldByName(QStringLiteral("EXERCICIO")).setValue(2008);
        tipos.fieldByName(QStringLiteral("TCMUNIC_DESCRICAO")).setValue(descricao);
        tipos.post();
    }
    tipos.close();
    tipos.open();
    descreveTipo();
}

void TfrmCadConselhoMunicipal::descreveTipo()
{
    // Clearing comes first so that each exit below leaves a blank label, not the description of
    // the previous row.
    lblTipo->clear();
    ClientDataSet& tipos = dm()->CDSXML;
    // This also runs on row changes, when the types may not be loaded yet or the list of councils
    // may be empty.
    if (!tipos.active() || !dados().active() || dados().isEmpty())
        return;
    const QString tipo = dados().fieldByName(QStringLiteral("TIPO_CONSELHO")).asString();
    // The blank test comes before locate, so a council without a type does not move the shared
    // table. After a hit the description is read from the row that locate made current.
    if (!StringVazia(tipo) && tipos.locate(QStringLiteral("TCMUNIC_CODIGO"), tipo))
        lblTipo->setText(tipos.fieldByName(QStringLiteral("TCMUNIC_DESCRICAO")).asString());
}

void TfrmCadConselhoMunicipal::localizaTipo()
{
    lblTipo->clear();
    // The typed text is used here, while descreveTipo reads the field of the dataset.
    const QString tipo = edTipo->text();
    // Leaving the edit blank opens no search; the required-field list reports it when saving.
    if (StringVazia(tipo))
        return;
    // The lookup needs the table filled, whichever way the operator got here.
    CarregaTiposConselho();
    ClientDataSet& tipos = dm()->CDSXML;
    if (tipos.locate(QStringLiteral("TCMUNIC_CODIGO"), tipo)) {
        lblTipo->setText(tipos.fieldByName(QStringLiteral("TCMUNIC_DESCRICAO")).asString());
        return;
    }
    // A code that is not in the table leads straight to the search, where the operator can pick a
    // known one.
    pesquisaTipo();
}

void TfrmCadConselhoMunicipal::pesquisaTipo()
{
    CarregaTiposConselho();
    ClientDataSet& tipos = dm()->CDSXML;
    // The dialog works directly on the shared table, so the operator's choice is simply the row
    // that is current when it closes.
    TfrmLocInterno frm(tipos, this);
    frm.LTitulo->setText(QStringLiteral("T.I. TIPO CONSELHO MUNICIPAL"));
    if (frm.mostra() == QDialog::Accepted && !tipos.isEmpty()) {
        // The code is read before descreveTipo runs, because that method moves the table's current
        // row itself.
        escreve(QStringLiteral("TIPO_CONSELHO"), tipos.fieldByName(QStringLiteral("TCMUNIC_CODIGO")).value());
        descreveTipo();
    }
    if (edTipo->isEnabled())
        edTipo->setFocus();
}

void TfrmCadConselhoMunicipal::pesquisaLei()
{
    TFrmPesquisarLeis frm(this);
    frm.LabTitulo->setText(QStringLiteral("Pesquisar Leis"));
    frm.VarPesqSQL = QStringLiteral("SELECT * FROM TCEMT_LEI ORDER BY EMPRESA,lei_ano, LEI_NUMERO");
    if (frm.mostra() == QDialog::Accepted && !frm.CdsPesquisa.isEmpty()) {
        // Number and year come from the same row of the search, so the two fields always describe
        // one law after a choice.
        escreve(QStringLiteral("LEI_NUMERO"), frm.CdsPesquisa.fieldByName(QStringLiteral("LEI_NUMERO")).value());
        escreve(QStringLiteral("ANOLEI"), frm.CdsPesquisa.fieldByName(QStringLiteral("lei_ano")).value());
    }
    if (edLei->isEnabled())
        edLei->setFocus();
}

qlonglong TfrmCadConselhoMunicipal::proximoCodigo()
{
    Query& aux = dm()->sqlAux;
    // sqlAux is shared by the data module, so it is closed before its text changes, and again
    // below once the value has been copied.
    aux.close();
    aux.setSQL(QStringLiteral("Select Max(Codigo) as Codigo from TCEMT_CONSMUNIC"));
    aux.open();
    const QString maior = aux.fieldByName(QStringLiteral("Codigo")).asString().trimmed();
    aux.close();
    // Max over an empty table still returns one row, with a null value that reads as an empty
    // text; the first council then gets 1. With 41 as the greatest code the next one is 42.
    if (maior.isEmpty() || maior == QLatin1String("0"))
        return 1;
    return maior.toLongLong() + 1;
}

void abreConselhosMunicipais(QWidget* dono)
{
    frmCadConselhoMunicipal = new TfrmCadConselhoMunicipal(dono);
    // The call blocks until the dialog closes; the global pointer is then cleared so that it does
    // not point to a deleted form.
    frmCadConselhoMunicipal->exec();
    delete frmCadConselhoMunicipal;
    frmCadConselhoMunicipal = nullptr;
}

} // namespace orvo
