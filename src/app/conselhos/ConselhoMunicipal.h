#pragma once
// The municipal councils of the entities (TCEMT_CONSMUNIC): type, name,
// nature, creating law, start and validity dates and contacts. The council
// code is the greatest code of the whole table plus one.
#include "app/conselhos/FormConselho.h"

#include <utility>
#include <vector>

class QComboBox;

namespace orvo {

class TEvDBDateEdit;

class TfrmCadConselhoMunicipal : public TFormConselho {
    Q_OBJECT
public:
    explicit TfrmCadConselhoMunicipal(QWidget* parent = nullptr);

    // The council types (code, description), in their order; all of
    // exercise 2008.
    static const std::vector<std::pair<QString, QString>>& tiposConselho();
    // Fills the data module's type table once a run; then describes the
    // current council's type in the label.
    void CarregaTiposConselho();
    // The code of a new council: the table's greatest code plus one, 1
    // for the first.
    static qlonglong proximoCodigo();

    // The type edit left: its description, or the type search.
    void localizaTipo();
    void pesquisaTipo();
    void pesquisaLei();
    // The label shows the description of the row's type (blank when unknown).
    void descreveTipo();

    QLineEdit *edCodigo, *edTipo, *edNome, *edLei, *edAnoLei;
    QComboBox* cbNatureza;
    TEvDBDateEdit *edInicio, *edVigencia;
    QLabel* lblTipo;
    QToolButton* LocLEI;
};

extern TfrmCadConselhoMunicipal* frmCadConselhoMunicipal;
// The menu entry "Conselhos Municipais".
void abreConselhosMunicipais(QWidget* dono);

} // namespace orvo
