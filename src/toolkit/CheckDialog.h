#pragma once
// The check dialog: a text that the user confirms only after ticking
// "Declaro estar ciente dos termos e condições.".
#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

namespace orvo {

class TFrmCheckDialog : public QDialog {
    Q_OBJECT
public:
    explicit TFrmCheckDialog(QWidget* parent = nullptr);

    void setTexto(const QString& texto);

    QLabel* imgAviso;
    QLabel* lblTexto;
    QCheckBox* cbxCiente;
    QPushButton* btnConfirmar; // enabled while the box is ticked
    QPushButton* btnCancelar;
};

} // namespace orvo
