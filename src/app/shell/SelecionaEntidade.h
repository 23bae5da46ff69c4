#pragma once
// The entity chooser of the start-up: the entities the signed-in operator may
// use in the suite, by default only those with budget, order or requisition
// records; the suite's main entity comes selected and a single entity
// confirms by itself.
#include "app/shell/Principal.h"
#include "data/DataSet.h"
#include "toolkit/InterceptForm.h"

#include <QColor>

class QCheckBox;
class QPushButton;
class QTableView;
class QWidget;

namespace orvo {

class DataSetModel;

class TFrmSelecionaEntidade : public TForm {
    Q_OBJECT
public:
    explicit TFrmSelecionaEntidade(Tdm& dados, QWidget* parent = nullptr);
    ~TFrmSelecionaEntidade() override; // FormDestroy: closes cdsLocEmpresa

    QTableView* gridpesquisa;
    DataSetModel* dsLocEmpresa;
    QCheckBox* ckTodas;
    QWidget *pnlBtnOk, *pnlBtnCancel;
    QPushButton *BtnOk, *BtnCancel;
    Query SQlLocEmpresa;
    Provider dspLocEmpresa;
    ClientDataSet cdsLocEmpresa; // its current row is the choice

    // The list of the operator's entities; all = also those without budget,
    // order or requisition records. Values are bound. The operator's
    // permission string (SENHA.PERMISSAO) goes into the data module's
    // scrambler.
    void CarregaEntidades(bool all);

    // What the show step found.
    enum class Lista { Nenhuma, Uma, Varias };
    // The show step: loads the list with its fallbacks and, with several
    // entities, selects the main one. Runs once; the show event runs it
    // when nobody did before. Database errors reach the caller. An empty
    // list shows the message that ends the start-up.
    Lista FormShow();
    bool semEntidade() const { return lista_ == Lista::Nenhuma; }

    // The current row of the list; nullopt when it is empty.
    std::optional<EntidadeEscolhida> entidadeAtual() const;

    // Row colours: by record number, and the selected or focused row.
    static QColor corDaLinha(int recNo, bool destacada);

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* obj, QEvent* e) override;

private:
    void montaTela();
    void BtnOkClick();
    void ckTodasClick();
    bool operadorRestrito(const QString& codigo);
    QString leCodigoEPermissao(const QString& codigo);
    void selecionaEntidadePrincipal();
    void acompanhaCursor();

    Tdm& dm_;
    std::optional<Lista> lista_;
};

// The start-up's choice among several entities: the chooser without its
// cancel panel. nullopt when the operator may use no entity (after the
// message); the caller ends the start-up.
std::optional<EntidadeEscolhida> selecionaEntidade(Tdm& dados, QWidget* dono = nullptr);

} // namespace orvo
