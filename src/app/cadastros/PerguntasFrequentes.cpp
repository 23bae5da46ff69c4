/*
 * Sets up the question-and-answer screen on the generic cadastro page, almost wholly by
 * declaration. The list query is limited to one entity through a parameter, while the detail works
 * on the data module's cdsPergFr. List and detail name the same key column, ID_PERGUNTAS_FREQ.
 */
#include "app/cadastros/PerguntasFrequentes.h"

#include "data/BaseDados.h"

#include <QLineEdit>

namespace orvo {

TfrmPerguntasFrequentes::TfrmPerguntasFrequentes(QWidget* parent) : TFormCadastro(parent)
{
    setObjectName(QStringLiteral("frmPerguntasFrequentes"));
    setTitulo(QStringLiteral("  Cadastros de Perguntas Frequentes :."));
    TCadastro& c = cadastro();
    // The list shows the beginning of each answer; the detail reads it whole.
    c.defineLista(QStringLiteral("SELECT PF.ID_PERGUNTAS_FREQ, PF.EMPRESA, PF.PERGUNTA, "
                                 "CAST(SUBSTRING(PF.RESPOSTA FROM 1 FOR 2048) AS VARCHAR(2048)) AS RESPOSTA, "
                                 "PF.MOSTRAR FROM TRANSP_PERGUNTAS_FREQUENTES PF "
                                 "WHERE PF.EMPRESA = :EMPRESA ORDER BY PF.ID_PERGUNTAS_FREQ"),
                  QStringLiteral("ID_PERGUNTAS_FREQ"),
                  {{QStringLiteral("PERGUNTA"), QStringLiteral("Pergunta"), Qt::AlignLeft, 320},
                   {QStringLiteral("RESPOSTA"), QStringLiteral("Resposta"), Qt::AlignLeft, 340},
                   {QStringLiteral("MOSTRAR"), QStringLiteral("Mostrar"), Qt::AlignHCenter, 60}});
    // The entity comes from the global text vEmpresa: " 12 " is trimmed and gives 12, while a text
    // that is no number gives 0 and so asks for the questions of entity 0.
    c.parametros = [](Params& p) { p.add(QStringLiteral("EMPRESA")).setValue(vEmpresa.trimmed().toInt()); };
    c.defineDetalhe(dm()->cdsPergFr, QStringLiteral("ID_PERGUNTAS_FREQ"));
    c.adicionaCodigo(QStringLiteral("ID_PERGUNTAS_FREQ"), QStringLiteral("Código"));
    c.focoInicial = c.adicionaEdit(QStringLiteral("PERGUNTA"), QStringLiteral("Pergunta"));
    c.adicionaMemo(QStringLiteral("RESPOSTA"), QStringLiteral("Resposta"), 0, true);
    // The box stores the letters "S" and "N", the same text that the list shows in its Mostrar
    // column.
    c.adicionaCaixa(QStringLiteral("MOSTRAR"), QStringLiteral("Mostrar"), QStringLiteral("S"), QStringLiteral("N"));
    c.adicionaNota(QStringLiteral("lblObs"),
                   QStringLiteral("Obs.: Este campo aceita formatação html, para pular linha substitua o enter "
                                  "escrevendo <br>"));
}

void abrePerguntasFrequentes(QWidget* dono)
{
    abreTela<TfrmPerguntasFrequentes>(dono);
}

} // namespace orvo
