#pragma once
// The import panel: the operator chooses which parts of the previous
// exercise to import, starts the import in the worker window and reads the
// summary of each routine beside its box.
#include "app/shell/FormBase.h"

#include <array>

class QCheckBox;
class QLabel;
class QPushButton;

namespace orvo {

class TfrmPainelImportar : public TFormBaseCompras {
    Q_OBJECT
public:
    explicit TfrmPainelImportar(QWidget* parent = nullptr);

    QCheckBox *chkParametros, *chkAtosEPublicacoes, *chkBancosKavo, *chkEquipeGoverno, *chkSecretarias,
        *chkContratos, *chkConvenios, *chkLicitacoes, *chkTerceiroSetor, *chkAtualizandoChaves;
    QLabel *lParam, *lAtos, *lKavo, *lEqGov, *lSecr, *lContratos, *lConvenios, *lLicita, *lTerceiroSetor,
        *lAtuChaves;
    QLabel* lblResumo;
    QPushButton* btnImportar;

    void btnImportarClick();
    bool RotinaMarcada() const;
    void LimpaResumo();
    // The routine keys of the checked boxes, as the worker window takes them.
    QString rotinasMarcadas() const;

private:
    struct Rotina {
        QCheckBox* caixa;
        QLabel* resumo;
        const char* legenda;
        const char* chave;
    };
    std::array<Rotina, 10> rotinas() const;
};

// The menu entry "Importar Exercício Anterior": creates the panel with the
// main window as owner, shows it modally and releases it.
void abrePainelImportar(QWidget* dono);
// The panel the menu has open (nullptr when none).
TfrmPainelImportar* frmPainelImportar();

} // namespace orvo
