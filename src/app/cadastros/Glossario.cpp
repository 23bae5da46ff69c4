/*
 * Sets up the glossary screen on the generic cadastro page: a list query, a detail on the data
 * module's cdsGlossario and hooks for changing, deleting and saving. The change and delete hooks
 * both go through recusaTermoFixo, which reads the TERMOFIXO mark from the list's current row and
 * tells the operator when the term is fixed. The save hook completes new rows only.
 */
#include "app/cadastros/Glossario.h"

#include "data/BaseDados.h"
#include "toolkit/Dialogos.h"

#include <QLineEdit>

namespace orvo {

TfrmGlossario::TfrmGlossario(QWidget* parent) : TFormCadastro(parent)
{
    setObjectName(QStringLiteral("frmGlossario"));
    setTitulo(QStringLiteral("Menu Glossario"));
    TCadastro& c = cadastro();
    c.defineLista(QStringLiteral("SELECT * FROM TRANSP_GLOSSARIO"), QStringLiteral("ID_GLOSSARIO"),
                  {{QStringLiteral("TERMO"), QStringLiteral("Termo"), Qt::AlignLeft, 200},
                   {QStringLiteral("DESCRICAO"), QStringLiteral("Descrição"), Qt::AlignLeft, 460},
                   {QStringLiteral("TERMOFIXO"), QStringLiteral("Termo Fixo"), Qt::AlignHCenter, 70}});
    c.defineDetalhe(dm()->cdsGlossario, QStringLiteral("ID_GLOSSARIO"));
    c.adicionaCodigo(QStringLiteral("ID_GLOSSARIO"), QStringLiteral("Codigo"));
    c.focoInicial = c.adicionaEdit(QStringLiteral("TERMO"), QStringLiteral("Termo"));
    c.adicionaMemo(QStringLiteral("DESCRICAO"), QStringLiteral("Descrição"), 1024);

    // recusaTermoFixo answers true when it refuses, so both hooks negate it.
    c.podeAlterar = [this] { return !recusaTermoFixo(QStringLiteral("Não é possivel alterar o resgistro!")); };
    c.podeExcluir = [this] { return !recusaTermoFixo(QStringLiteral("Não é possivel excluir o resgistro!")); };
    // Terms entered here are never fixed; the database gives the new row its
    // technical key.
    c.antesDeGravar = [](DataSet& ds) {
        // An edited row keeps the key and the mark it already has.
        if (ds.state() != DataSetState::Insert)
            return;
        ds.fieldByName(QStringLiteral("PK_TRANSP_GLOSSARIO")).setValue(-1);
        ds.fieldByName(QStringLiteral("TERMOFIXO")).setValue(QStringLiteral("N"));
    };
}

bool TfrmGlossario::termoFixo(const QVariant& valor)
{
    // The match is exact, so a doubtful mark protects the term: null, "S" and even "n" count as
    // fixed.
    return valor.isNull() || valor.toString() != QLatin1String("N");
}

bool TfrmGlossario::recusaTermoFixo(const QString& mensagem)
{
    const ClientDataSet& lista = cadastro().cdsLista;
    if (!termoFixo(lista.fieldByName(QStringLiteral("TERMOFIXO")).value()))
        return false;
    dialogos().mensagemPadrao(mensagem, mtInformation, mbOK, QStringLiteral("Erro"));
    return true;
}

void abreGlossario(QWidget* dono)
{
    abreTela<TfrmGlossario>(dono);
}

} // namespace orvo
