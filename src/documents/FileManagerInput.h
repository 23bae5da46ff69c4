#pragma once
// The file manager's one-field input: a caption, "Descrição", the edit and
// "Salvar"/"Cancelar". Shown through the dialog seam (tests answer it);
// while it is up its owner is blocked.
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace orvo {

class TFrmInput : public QDialog {
    Q_OBJECT
public:
    explicit TFrmInput(QWidget* owner = nullptr);

    QLabel* lblDescricao;
    QLineEdit* edtDescricao;
    QPushButton* btnSalvar;
    QPushButton* btnCancelar;

protected:
    void showEvent(QShowEvent* e) override;
    // Enter moves to the next control; on a button it presses it.
    void keyPressEvent(QKeyEvent* e) override;
};

struct TDialogsInput {
    // True when closed with "Salvar" and the trimmed text is not blank;
    // AOutput always gets the edit's text.
    static bool Show(const QString& ATitle, QString& AOutput, const QString& ADefault, QWidget* AOwner = nullptr);
};

} // namespace orvo
