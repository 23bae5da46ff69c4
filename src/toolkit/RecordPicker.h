#pragma once
// The record picker: shows the rows of a caller's dataset in a grid, filters
// them by a text typed by the user across every field, and lets the user
// confirm one row (or tick several, with the tick column). The filter is the
// grid's own (a proxy model over the rows): the caller's dataset is never
// filtered, and it ends on the chosen row.
#include "data/DataSet.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace orvo {

// SQL LIKE over texts: % any run of characters, _ any one character; the
// rest compared exactly.
bool correspondeLike(QStringView texto, QStringView padrao);

// Changes the text a column shows for a row (the dataset's row, 0-based).
using TGetDisplayText = std::function<void(int row, QString& AText)>;

struct TDialogSelectColumn {
    QString fieldName;
    QString title;
    int width = 0; // 0: the grid's default
    TGetDisplayText onGetDisplayText;
};

// The picker's rows: one per row of the dataset's order; the tick column
// first in multi-select mode, then the columns added.
class TDialogSelectModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDialogSelectModel(QObject* parent = nullptr);

    void setDataSet(DataSet* ds);
    DataSet* dataSet() const { return ds_; }
    void setColumns(std::vector<TDialogSelectColumn> columns);
    void setTickField(const QString& fieldName); // empty: no tick column
    bool hasTickColumn() const { return !tickField_.isEmpty(); }
    const TDialogSelectColumn* columnAt(int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void reset();
    int fieldIndex(const QString& name) const;

    QPointer<DataSet> ds_;
    std::vector<TDialogSelectColumn> columns_;
    QString tickField_;
};

// Keeps the rows in which some field's text, upper-cased, is LIKE
// "%" + the search text upper-cased + "%". Binary blobs are not searched.
class TDialogSelectFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit TDialogSelectFilter(QObject* parent = nullptr);

    // A search text blank after trimming shows every row.
    void setPesquisa(const QString& texto);
    QString padrao() const { return padrao_; } // empty when not filtering

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QString padrao_;
};

// The grid: shows "<Nenhum registro selecionado>" while it has no rows.
class TDialogSelectGrid : public QTableView {
    Q_OBJECT
public:
    explicit TDialogSelectGrid(QWidget* parent = nullptr);
    static QString textoVazio() { return QStringLiteral("<Nenhum registro selecionado>"); }

protected:
    void paintEvent(QPaintEvent* e) override;
};

class TFrmDialogSelect : public QDialog {
    Q_OBJECT
public:
    explicit TFrmDialogSelect(QWidget* parent = nullptr);

    void setDataSet(DataSet* ds) { FDataSet = ds; }
    DataSet* dataSet() const { return FDataSet; }
    void addColumn(TDialogSelectColumn column) { columns_.push_back(std::move(column)); }
    void setMultiSelect(bool on) { FMultiSelect = on; }
    bool multiSelect() const { return FMultiSelect; }
    void setMultiSelectField(const Field* field) { FMultiSelectField = field ? field->fieldName() : QString(); }

    // The show step: caption, grid over the dataset, column widths, the
    // dataset's current row selected. Throws "DataSet not assigned!".
    void prepara(const QString& caption, bool columnAutoWidth);
    // The close step: the filter off, a pending tick posted, the dataset
    // on the chosen row. True when a row was chosen.
    bool finaliza(bool accepted);

    // The filter ("Filtrar", or Enter in the search edit).
    void Filtrar();
    // The row of the grid that is current, as a row of the dataset (-1 when none).
    int linhaAtual() const;
    // Makes a dataset row current in the grid (when it is shown).
    void selecionaLinha(int datasetRow);
    int linhasVisiveis() const;

    TDialogSelectModel* modelo() const { return model_; }
    TDialogSelectFilter* filtro() const { return filter_; }

    QLabel* lblPesquisa;
    QLineEdit* edtPesquisa;
    QPushButton* btnFiltrar;
    TDialogSelectGrid* DBGridVisualizar;
    QLabel* lblRegistro; // "Registro N de M"
    QPushButton* btnPrimeiro;
    QPushButton* btnAnterior;
    QPushButton* btnProximo;
    QPushButton* btnUltimo;
    QPushButton* btnCancelar;
    QPushButton* btnConfirmar;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void confirmar();
    void vaiPara(int proxyRow);
    void aoMudarLinha();
    void instalaTeclas(QObject* o);
    bool trataTecla(int key);

    QPointer<DataSet> FDataSet;
    bool FMultiSelect = false;
    QString FMultiSelectField;
    std::vector<TDialogSelectColumn> columns_;
    TDialogSelectModel* model_;
    TDialogSelectFilter* filter_;
    int escolhida_ = -1; // the dataset row confirmed
};

// The fluent picker.
class IDialogSelect {
public:
    virtual ~IDialogSelect() = default;
    virtual IDialogSelect& AddColumn(const QString& AFieldName, const QString& ATitle) = 0;
    virtual IDialogSelect& AddColumn(const QString& AFieldName, const QString& ATitle, int AWidth,
                                     TGetDisplayText AOnGetDisplayText) = 0;
    virtual IDialogSelect& SetWidth(int Value) = 0;
    virtual IDialogSelect& SetMultiSelect(bool Value) = 0;
    virtual IDialogSelect& SetMultiSelectField(const Field* AField) = 0;
    // Shows the picker modally; true when the user confirmed a row, which
    // is then the dataset's current row. In multi-select mode the ticked
    // rows hold true in the multi-select field.
    virtual bool Show(const QString& ACaption, bool AColumnAutoWidth) = 0;
    virtual IDialogSelect& SetDataSet(DataSet* ADataSet) = 0;
};

class TDialogSelect final : public IDialogSelect {
public:
    TDialogSelect();
    ~TDialogSelect() override;
    static std::shared_ptr<IDialogSelect> New();

    IDialogSelect& AddColumn(const QString& AFieldName, const QString& ATitle) override;
    IDialogSelect& AddColumn(const QString& AFieldName, const QString& ATitle, int AWidth,
                             TGetDisplayText AOnGetDisplayText) override;
    IDialogSelect& SetWidth(int Value) override;
    IDialogSelect& SetMultiSelect(bool Value) override;
    IDialogSelect& SetMultiSelectField(const Field* AField) override;
    bool Show(const QString& ACaption, bool AColumnAutoWidth) override;
    IDialogSelect& SetDataSet(DataSet* ADataSet) override;

    TFrmDialogSelect& form() const { return *FFormSelect; }

private:
    std::unique_ptr<TFrmDialogSelect> FFormSelect;
};

} // namespace orvo
