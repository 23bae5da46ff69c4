/*
 * Builds two register screens from one form class, whose table, columns, memo size and data module
 * chain come from a DescricaoOrgaos. The TFormOrgaos constructor hands that description to the
 * TCadastro machinery, which then runs the list, the detail and the actions. Control comes back
 * here through two hooks: one sets the list's parameter before each opening, the other offers to
 * fill a newly appended row. kCampos drives both the editors and the copied columns, so an entry
 * added there affects both uses on both screens.
 */
#include "app/cadastros/EquipeGoverno.h"

#include "data/BaseDados.h"
#include "toolkit/Dialogos.h"

#include <QLineEdit>

namespace orvo {

namespace {

// The detail's columns after the description, with their labels.
const std::pair<const char*, const char*> kCampos[] = {
    {"NOME", "Nome / Responsável"},
    {"ENDERECO", "Endereço"},
    {"BAIRRO", "Bairro"},
    {"COMPLEMENTO", "Complemento"},
    {"CEP", "CEP"},
    {"MUNICIPIO", "Município"},
    {"UF", "UF"},
    {"FONE1", "Telefone 1"},
    {"FONE2", "Telefone 2"},
    {"HORARIO_ATENDIMENTO", "Horário de Atendimento / Funcionamento"},
    {"PORTAL", "Portal"},
    {"EMAIL", "Email para contato"},
};

} // namespace

// Puts the description column first, then the kCampos names in order: DE_EQUIPE, NOME, ENDERECO
// and so on for the team, 13 in all.
QStringList TFormOrgaos::colunasCopiadas(const DescricaoOrgaos& d)
{
    QStringList c{d.descricao};
    for (const auto& [campo, rotulo] : kCampos)
        c << QString::fromLatin1(campo);
    return c;
}

TFormOrgaos::TFormOrgaos(const DescricaoOrgaos& d, QWidget* parent) : TFormCadastro(parent), descricao_(d)
{
    setObjectName(d.nomeTela);
    setTitulo(d.titulo);
    TCadastro& c = cadastro();
    // The key after ORDEM settles ties, so rows with equal order keep a stable sequence. All
    // columns are selected, though the grid shows four, because perguntaCopia reads the address
    // and contact fields from this dataset.
    c.defineLista(QStringLiteral("SELECT * FROM %1 WHERE EMPRESA = :EMPRESA ORDER BY ORDEM, %2").arg(d.tabela, d.chave),
                  d.chave,
                  {{d.chave, QStringLiteral("Código"), Qt::AlignRight},
                   {d.descricao, QStringLiteral("Descrição / Função / Cargo")},
                   {QStringLiteral("NOME"), QStringLiteral("Nome / Responsável")},
                   {QStringLiteral("ORDEM"), QStringLiteral("Ordem"), Qt::AlignRight}});
    // vEmpresa is read at each opening, not when the form is built; blank or non-numeric text
    // becomes 0.
    c.parametros = [](Params& p) { p.add(QStringLiteral("EMPRESA")).setValue(vEmpresa.trimmed().toInt()); };
    c.defineDetalhe(dm()->*d.cadeia, d.chave);
    c.adicionaCodigo(d.chave, QStringLiteral("Código"));
    c.focoInicial = c.adicionaEdit(d.descricao, QStringLiteral("Descrição / Função / Cargo"));
    for (const auto& [campo, rotulo] : kCampos)
        c.adicionaEdit(QString::fromLatin1(campo), QString::fromUtf8(rotulo));
    c.adicionaMemo(d.sobre, QStringLiteral("Sobre"), d.tamanhoSobre);
    c.defineOrdem(d.tabela);
    // The hook works from the member descricao_, since d may refer to a temporary that is gone
    // once construction ends.
    c.aposIncluir = [this](DataSet& novo) { perguntaCopia(novo); };
}

// A new office often repeats most of the current one's address and contacts;
// the key, the order, the entity and the about text are never copied.
void TFormOrgaos::perguntaCopia(DataSet& novo)
{
    const ClientDataSet& lista = cadastro().cdsLista;
    if (!lista.active() || lista.isEmpty())
        return;
    if (dialogos().mensagemPadrao(QStringLiteral("Deseja copiar os dados do registro atual?"), mtConfirmation,
                                  TMsgDlgButtons(mbYes) | mbNo, QStringLiteral("Atenção"), mbYes)
        != mbYes)
        return;
    // The values come from the list's own chain, separate from the detail chain that holds the new
    // row.
    for (const QString& campo : colunasCopiadas(descricao_))
        novo.fieldByName(campo).setValue(lista.fieldByName(campo).value());
}

DescricaoOrgaos TfrmEquipeGoverno::descricaoEquipe()
{
    // The values are matched to the struct's fields by position, so two swapped strings would
    // still compile.
    return {QStringLiteral("TRANSP_EQUIPE_GOVERNO"),
            QStringLiteral("ID_EQUIPE"),
            QStringLiteral("DE_EQUIPE"),
            QStringLiteral("SOBRE_EQUIPE"),
            1024,
            &Tdm::cdsEquipe,
            QStringLiteral(" Cadastro da Equipe de Governo :."),
            QStringLiteral("frmEquipeGoverno")};
}

TfrmEquipeGoverno::TfrmEquipeGoverno(QWidget* parent) : TFormOrgaos(descricaoEquipe(), parent) {}

DescricaoOrgaos TfrmSecretaria::descricaoSecretarias()
{
    return {QStringLiteral("TRANSP_SECRETARIAS"),
            QStringLiteral("ID_SECRETARIA"),
            QStringLiteral("DE_SECRETARIA"),
            QStringLiteral("SOBRE_SECRETARIA"),
            4096,
            &Tdm::cdsSec,
            QStringLiteral(" Cadastro de Secretarias e Órgãos :."),
            QStringLiteral("frmSecretaria")};
}

TfrmSecretaria::TfrmSecretaria(QWidget* parent) : TFormOrgaos(descricaoSecretarias(), parent) {}

void abreEquipeGoverno(QWidget* dono)
{
    abreTela<TfrmEquipeGoverno>(dono);
}

void abreSecretarias(QWidget* dono)
{
    abreTela<TfrmSecretaria>(dono);
}

} // namespace orvo
