#pragma once
// The attachment synchronisation screen: the documents stored in the
// database, one kind per tab, the operator's marks, the copy and clear
// options, and the run of the marked rows of the active tab through the
// screen's attachment module.
#include "toolkit/InterceptForm.h"

#include <QString>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace orvo {

class TOrvoDBGridConsulta;
class TdmSincAnexos;

class TfrmSincronizaAnexos : public TForm {
    Q_OBJECT
public:
    explicit TfrmSincronizaAnexos(QWidget* parent = nullptr);
    ~TfrmSincronizaAnexos() override;

    QLabel* lblTitulo;
    QTabWidget* pcSincAnexo;
    QWidget *tsLicitacao, *tsContratos, *tsConvenio, *tsTerceiroSetor, *tsAtosPublicacoes;
    TOrvoDBGridConsulta *DBGridLicitacao, *DBGridContratos, *DBGridConvenio, *DBGridTerceiroSetor, *DBGridAtos;
    QToolButton *ImgMarCotLic, *ImgDesCotLic;
    QLabel* lblDica;
    QCheckBox *cbCopia, *cbExclui;
    QPushButton *BtnOk, *BtnSair;
    QLabel *LbAtu, *LbCont, *lblAviso;
    QProgressBar* PB;

    TdmSincAnexos* modulo() const { return _dmSincAnexos; }
    // The record kind of the active tab ("LICITACAO", "CONTRATO"...).
    QString tipoDaAba() const;
    TOrvoDBGridConsulta* gradeDoTipo(const QString& tipo) const;

    void FormCreate();
    void FormShow();
    void FormClose();
    void BtnOkClick();
    void ImgMarCotLicClick();
    void ImgDesCotLicClick();
    void HabilitaControles(bool habilita);
    void PassaOpcoes();

protected:
    void showEvent(QShowEvent* e) override;

public slots:
    void done(int r) override;

private:
    void montaTela();
    QWidget* montaAba(const QString& nome, const QString& titulo, TOrvoDBGridConsulta*& grade, const QString& nomeGrade);
    void configuraGrades();
    void marca(const QString& marca);
    bool confirma(const QString& pergunta);
    void mostraResultado(bool sincronizou);

    TdmSincAnexos* _dmSincAnexos = nullptr; // the screen's child
    bool mostrado_ = false;
    bool fechado_ = false;
};

// The menu entry "Sincronizar Arquivos(API)": creates the screen with the
// main window as owner, shows it modally and releases it.
void abreSincronizaAnexos(QWidget* dono);

} // namespace orvo
