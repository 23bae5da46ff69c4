#pragma once
// The import's worker window: shown modal above the panel that owns it (the
// panel waits meanwhile), centred, without a title bar and so without its
// buttons, it starts the import 300 ms after it is shown, shows the
// routine, the row being copied and the progress, and leaves a summary per
// routine. Tag becomes 1 (and terminou is emitted) when the run is over.
#include "app/parametros/ImportaAnterior.h"
#include "toolkit/InterceptForm.h"

class QLabel;
class QTimer;

namespace orvo {

class TEvGauge;
class TPainelGradiente;

class TfrmImporta : public TForm {
    Q_OBJECT
    Q_PROPERTY(int Tag READ tag)
public:
    explicit TfrmImporta(QWidget* parent = nullptr);
    ~TfrmImporta() override;

    QString RotinasImportar;
    int tag() const { return tag_; }
    ImportacaoAnterior& importacao() { return importacao_; }
    const ResumoImportacao& resultados() const { return importacao_.resumo(); }

    TPainelGradiente* Panel1;
    TEvGauge* Gauge1;
    QLabel* Label1;
    QLabel* LbRecNo;
    QTimer* Timer1;

public slots:
    void Timer1Timer();

signals:
    void terminou();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    ProgressoImportacao progresso();
    ImportacaoAnterior importacao_;
    int tag_ = 0;
    bool executando_ = false;
    bool iniciado_ = false;
};

// The worker window of the run in progress (nullptr when none).
TfrmImporta* frmImporta();
void definirFrmImporta(TfrmImporta* janela);

} // namespace orvo
