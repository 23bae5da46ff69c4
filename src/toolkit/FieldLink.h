#pragma once
// Binds one editor widget to one field of a dataset, as the data-aware
// edits do: the editor shows the current row's value; typing puts the
// dataset in edit state; the editor's value is written to the field when
// the editor loses focus, on Enter and before a post (a value the field
// refuses refuses the post), unless the field already holds it; Esc
// restores the field's value. A text goes back as the operator sees it,
// character for character (a memo's no-break spaces and line ends included).
//
// Editors: QLineEdit, QPlainTextEdit, QTextEdit, QCheckBox, QComboBox,
// QSpinBox, QDoubleSpinBox, QDateEdit/QDateTimeEdit, or any widget through
// a getter and a setter. A spin box or date edit with a special value text
// shows null as its minimum.
#include "data/DataSet.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace orvo {

class FieldLink : public QObject {
    Q_OBJECT
public:
    // The editor's value (invalid for null) and how to show a field's value.
    using Getter = std::function<QVariant()>;
    using Setter = std::function<void(const QVariant&)>;

    // The link is a child of the editor unless a parent is given.
    FieldLink(QWidget* editor, DataSet* dataSet, const QString& fieldName, QObject* parent = nullptr);
    // Any other editor: it calls editorChanged() when the user changes it.
    FieldLink(QWidget* editor, Getter getter, Setter setter, DataSet* dataSet, const QString& fieldName,
              QObject* parent = nullptr);
    ~FieldLink() override;

    QWidget* editor() const { return editor_; }
    DataSet* dataSet() const { return ds_; }
    void setDataSet(DataSet* dataSet);
    QString fieldName() const { return fieldName_; }
    void setFieldName(const QString& name);
    // The bound field, or null while the dataset is closed or lacks it.
    Field* field() const;

    bool autoEdit() const { return autoEdit_; }
    void setAutoEdit(bool on) { autoEdit_ = on; }
    // The values a QCheckBox writes (e.g. "S" and "N"); a Boolean field
    // takes true and false when none are given.
    void setCheckValues(const QVariant& checked, const QVariant& unchecked);
    // A QComboBox writes its text (default) or its index.
    enum class ComboMode { Text, Index };
    void setComboMode(ComboMode m) { comboMode_ = m; refresh(); }

    // The editor holds a value not yet written to the field.
    bool modified() const { return modified_; }
    // Writes the pending value; throws what the field throws.
    void updateRecord();
    // Shows the field's value again, dropping the pending one.
    void reset();
    // The text of the last refused write on focus-out or Enter.
    QString lastError() const { return lastError_; }

public slots:
    // The user changed the editor's value.
    void editorChanged();

signals:
    // A write on focus-out or Enter was refused (the editor keeps the text).
    void writeRefused(const QString& message);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void bindEditor();
    void connectEditorSignals();
    void connectDataSet();
    void disconnectDataSet();
    void refresh();
    void showValue(const QVariant& v);
    QVariant editorValue() const;
    QVariant textValue(const QString& text) const;
    void applyAccess();
    void setEditorReadOnly(bool on);
    bool handleKey(int key);
    void commitQuietly();
    bool startEdit();

    QPointer<QWidget> editor_;
    QPointer<DataSet> ds_;
    QString fieldName_;
    Getter getter_;
    Setter setter_;
    QVariant checkedValue_, uncheckedValue_;
    ComboMode comboMode_ = ComboMode::Text;
    bool autoEdit_ = true;
    bool modified_ = false;
    bool loading_ = false;  // the editor is being filled from the field
    bool ownWrite_ = false; // the link itself is changing the dataset
    int hookId_ = 0;
    QString lastError_;
    // The text a memo was filled from: its line ends go back with the
    // operator's text (a memo shows CR LF, CR and LF alike).
    QString memoOriginal_;
};

} // namespace orvo
