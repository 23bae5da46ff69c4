#pragma once
// The payroll databases of entities kept apart: a grid over the data
// module's list (edited in place) and a connection test of the selected
// database through the connection-test window.
#include "app/shell/FormBase.h"
#include "toolkit/DataSetModel.h"

class QLabel;
class QPushButton;
class QTableView;

namespace orvo {

// The list's model: the four columns of the table and an empty fifth one,
// "Caminho DLL", which the suite's other modules fill and this one never does.
// A row being inserted shows as the grid's last row until it is posted or
// dropped.
class ModeloBancosKavo : public DataSetModel {
    Q_OBJECT
public:
    using DataSetModel::DataSetModel;
    void setDataSet(DataSet* dataSet);
    // The row being inserted, shown after the list's rows.
    bool linhaNova(int linha) const;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    bool colunaDll(const QModelIndex& index) const;
    bool escreveNaLinhaNova(const QModelIndex& index, const QVariant& value);
    void acompanhaEstado();
    bool mostraNova_ = false;
};

class TfrmParamKavo : public TFormBaseCompras {
    Q_OBJECT
public:
    explicit TfrmParamKavo(QWidget* parent = nullptr);
    ~TfrmParamKavo() override;

    QLabel* Panel1;
    QTableView* DBGrid1;
    ModeloBancosKavo* DataSource1;
    QPushButton* BtnTestarConexao;
    QLabel* lblConexao;

    void FormShow();
    bool FormCloseQuery();
    void FormClose();
    void BtnIncluirClick();
    void BtnAlterarClick();
    void BtnExcluirClick();
    void BtnOkClick();
    void BtnCancelClick();
    void BtnTestarConexaoClick();

public slots:
    void done(int r) override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void ligaCursor();
    void acompanhaLista(int linha);
    void mostraColunas();
    bool mostrado_ = false;
    bool fechado_ = false;
};

// The menu entry "Conexão Kavo".
void abreParamKavo(QWidget* dono);
TfrmParamKavo* frmParamKavo();

} // namespace orvo
