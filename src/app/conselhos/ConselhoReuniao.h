#pragma once
// The meetings of the municipal councils (TCEMT_CONSREUNIAO): council, date,
// kind, sequence number, hour and place. The table also keeps a document
// file per meeting, which this screen neither loads nor shows.
#include "app/conselhos/FormConselho.h"

class QComboBox;
class QPushButton;

namespace orvo {

class TEvDBDateEdit;
class TEvDBNumEdit;

class TfrmCadConselhoReuniao : public TFormConselho {
    Q_OBJECT
public:
    explicit TfrmCadConselhoReuniao(QWidget* parent = nullptr);

    // Saves the row's document into the folder as
    // "ORVO_TCEMT_ARQLICDIGITAL_TEMP." + its file type and returns the path;
    // empty when there is no document (after saying so) or on any error.
    QString VisualizarDocumento(const QString& pasta);

    QLineEdit *edHora, *edLocal;
    QComboBox* cbTipo;
    TEvDBDateEdit* edData;
    TEvDBNumEdit* edSequencial;
    // The document controls, kept hidden.
    QLabel *DBARQDIGITAL, *lblArquivo;
    QLineEdit* DBNOME_ARQDIGITAL_TCE;
    QPushButton *btnCarregarArquivo, *btnVisualizarArquivo;
};

extern TfrmCadConselhoReuniao* frmCadConselhoReuniao;
// The menu entry "Reunião" and the group bar's "Reuniões Conselho".
void abreReunioesConselho(QWidget* dono);

} // namespace orvo
