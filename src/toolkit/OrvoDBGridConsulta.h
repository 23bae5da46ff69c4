#pragma once
// A read-only grid for lists that the operator browses and marks: striped
// rows, the current row highlighted, gradient titles, sorting of a client
// dataset by a click on a title (ascending, then descending, with an arrow)
// and an optional tick column whose "S"/"N" values show as check boxes or
// radio buttons and toggle on a click.
#include "toolkit/DataSetModel.h"

#include <QColor>
#include <QImage>
#include <QTableView>

#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class QStyleOptionViewItem;

namespace orvo {

// The grids' pictures, one set for all of them: it lives while some grid
// holds it. 0 ascending arrow, 1 descending arrow, 2 ticked check box,
// 3 empty check box, 4 selected radio button, 5 empty radio button.
class TdmBPL {
public:
    enum Picture { SetaAsc, SetaDec, CheckMarcado, CheckVazio, RadioMarcado, RadioVazio };
    static std::shared_ptr<TdmBPL> acquire();
    // The module while some grid holds it, else nullptr.
    static std::shared_ptr<TdmBPL> current();
    const QImage& image(int index) const { return ImageListBPL.at(size_t(index)); }

    TdmBPL();
    std::array<QImage, 6> ImageListBPL; // 16 x 16 each
};

class TOrvoDBGridConsulta : public QTableView {
    Q_OBJECT
    Q_PROPERTY(QString CampoCK READ campoCK WRITE setCampoCK)
    Q_PROPERTY(bool CheckBox READ checkBox WRITE setCheckBox)
    Q_PROPERTY(bool RadioButton READ radioButton WRITE setRadioButton)
    Q_PROPERTY(bool AutoCheck READ autoCheck WRITE setAutoCheck)
    Q_PROPERTY(bool CampoCKEditar READ campoCKEditar WRITE setCampoCKEditar)
    Q_PROPERTY(QColor CorImpar READ corImpar WRITE setCorImpar)
    Q_PROPERTY(QColor CorPar READ corPar WRITE setCorPar)
    Q_PROPERTY(QColor CorFoco READ corFoco WRITE setCorFoco)
    Q_PROPERTY(QColor CorLinha READ corLinha WRITE setCorLinha)
    Q_PROPERTY(QColor FixedColor READ fixedColor WRITE setFixedColor)
    Q_PROPERTY(QColor GradientStartColor READ gradientStartColor WRITE setGradientStartColor)
    Q_PROPERTY(QColor GradientEndColor READ gradientEndColor WRITE setGradientEndColor)
    Q_PROPERTY(int Tag READ tag WRITE setTag)
public:
    explicit TOrvoDBGridConsulta(QWidget* parent = nullptr);
    ~TOrvoDBGridConsulta() override;

    void setDataSet(DataSet* dataSet);
    DataSet* dataSet() const { return model_->dataSet(); }
    DataSetModel* dataSetModel() const { return model_; }

    // The tick column by field name (the fields are rebuilt on every open);
    // empty when none. A field the dataset lacks counts as none.
    QString campoCK() const { return campoCK_; }
    void setCampoCK(const QString& fieldName);
    bool checkBox() const { return checkBox_; }
    void setCheckBox(bool on);
    bool radioButton() const { return radioButton_; }
    void setRadioButton(bool on);
    bool autoCheck() const { return autoCheck_; }
    void setAutoCheck(bool on) { autoCheck_ = on; }
    bool campoCKEditar() const { return editarCK_; }
    void setCampoCKEditar(bool on) { editarCK_ = on; }

    QColor corImpar() const { return corImpar_; }
    void setCorImpar(const QColor& c);
    QColor corPar() const { return corPar_; }
    void setCorPar(const QColor& c);
    QColor corFoco() const { return corFoco_; }
    void setCorFoco(const QColor& c);
    QColor corLinha() const { return corLinha_; }
    void setCorLinha(const QColor& c);
    QColor fixedColor() const { return fixedColor_; }
    void setFixedColor(const QColor& c);
    QColor gradientStartColor() const { return gradientStart_; }
    void setGradientStartColor(const QColor& c);
    QColor gradientEndColor() const { return gradientEnd_; }
    void setGradientEndColor(const QColor& c);
    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }

    // Sorting state, as the titles show it.
    bool isSortedColumn(int column, bool* descending = nullptr) const;
    QString indexName() const;
    QColor titleColor(int column) const;
    QColor titleTextColor(int column) const;
    bool cliqueNoTitulo() const { return cliqueNoTitulo_; }

    // The background a data cell gets (before the form's own drawing).
    QColor cellBackground(const QModelIndex& index) const;
    // The picture of the tick column for a value, -1 when there is no
    // tick column mode.
    int tickPicture(const QVariant& value) const;
    // Left of the tick picture inside its cell: half the column width less
    // 8, rounded half to even.
    static int tickLeft(int columnWidth);
    bool isTickColumn(int column) const;
    // The rows a column's width is taken from, besides its title.
    static constexpr int kSampleRows = 100;

    // The form's own cell drawing, after the standard drawing.
    std::function<void(QPainter&, const QStyleOptionViewItem&, const QModelIndex&)> onDrawColumnCell;

    // What a click on a title and on a data cell do.
    void titleClick(int column);
    void cellClick(int column);

    // For the title and indicator headers and the cell painter.
    void paintTitle(QPainter& p, const QRect& rect, int column) const;
    void paintIndicator(QPainter& p, const QRect& rect, int row) const;
    void paintCell(QPainter& p, const QStyleOptionViewItem& option, const QModelIndex& index) const;

protected:
    void sizeColumnsFromSample();
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    struct IndexDef {
        QString name;
        QString fields;
        bool descending = false;
    };
    ClientDataSet* clientDataSet() const;
    Field* tickField() const;
    const IndexDef* currentIndexDef() const;
    void createIndexPair(const QString& field);
    void selectIndex(int column, const QString& name);
    void growSortedTitle(int column);
    void toggleCheckBox(DataSet& ds, Field& tick);
    void tickRadio(DataSet& ds, Field& tick);
    void untickOthers(DataSet& ds, const QString& tickName);
    void followDataSet();
    void onModelReset();
    void rethrowPending();
    void repaintAll();

    DataSetModel* model_;
    std::shared_ptr<TdmBPL> images_;
    QString campoCK_;
    bool checkBox_ = false;
    bool radioButton_ = false;
    bool autoCheck_ = false;
    bool editarCK_ = false;
    QColor corImpar_{247, 247, 239};
    QColor corPar_{239, 239, 230};
    QColor corFoco_{247, 222, 156};
    QColor corLinha_{247, 222, 156};
    QColor fixedColor_{0, 155, 155};
    QColor gradientStart_{64, 128, 128};
    QColor gradientEnd_{83, 166, 167};
    int tag_ = 0;
    bool cliqueNoTitulo_ = false;
    std::vector<IndexDef> indexDefs_;
    QString indexName_;
    QStringList shownFields_;
    int selectedColumn_ = 0;
    bool following_ = false;
    QModelIndex pressed_;
    std::exception_ptr pending_;
};

} // namespace orvo
