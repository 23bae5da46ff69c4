#pragma once
// A table model over a dataset for the grids: one column per visible field,
// one row per row of the dataset's cursor order, values formatted for the
// default locale (pt_BR in the program). Edits go through the dataset's
// cursor, so its events, post hooks and change log see them.
#include "data/DataSet.h"

#include <QAbstractTableModel>
#include <QLocale>
#include <QPointer>
#include <functional>
#include <vector>

namespace orvo {

// A field's value as text: for display (grouped numbers, "(MEMO)") or for
// an edit (no group separators, the memo's own text). Null gives "".
QString fieldDisplayText(const FieldDef& def, const QVariant& v, const QLocale& locale = QLocale());
QString fieldEditText(const FieldDef& def, const QVariant& v, const QLocale& locale = QLocale());
bool isNumericType(FieldType t);

class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataSetModel(DataSet* dataSet = nullptr, QObject* parent = nullptr);

    DataSet* dataSet() const { return ds_; }
    void setDataSet(DataSet* dataSet);
    // Fields' visible flags and labels are plain members: call this after
    // changing them.
    void refreshColumns();
    // Runs when the dataset has opened (its fields are new on every open)
    // or closed, before the model takes its columns: it may set which
    // fields show and their titles, so that a list shows its own columns
    // from its first reset. refreshColumns does not run it.
    std::function<void(DataSet&)> preparaCampos;

    Field* fieldAt(int column) const;
    int columnOf(const QString& fieldName) const; // -1 when not shown
    int currentRow() const { return ds_ ? ds_->currentRow() : -1; }
    // The text of the last refused setData or sort.
    QString lastError() const { return lastError_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Orders the dataset by the column's field; memo, blob and calculated
    // columns are never sorted (returns false and changes nothing).
    bool sortByColumn(int column, Qt::SortOrder order);
    void sort(int column, Qt::SortOrder order) override { sortByColumn(column, order); }

signals:
    void currentRowChanged(int row);

private:
    void connectDataSet();
    void rebuildColumns();
    void onDataReset();
    void onRowChanged(int row);
    void onFieldChanged(Field* field);
    bool editable(const Field& f) const;
    bool writeCell(int row, Field& f, const QVariant& value);

    QPointer<DataSet> ds_;
    std::vector<int> columns_; // field indexes of the visible fields
    QString lastError_;
};

} // namespace orvo
