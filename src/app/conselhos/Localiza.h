#pragma once
// The pick lists of the council screens: one modal window over a dataset,
// whose differences are data (caption, header, columns, the closing
// button, the typed filter). The caller creates the window, prepares its
// data, shows it with mostra(), reads the chosen row (the current row of
// the window's dataset) when the result is OK, and frees it.
//
// - TfrmLocEmpresa: an entity, from its own chain CdsLocEmpresa.
// - TfrmLocInterno: a council type, on the data module's CDSXML itself.
// - TfrmLocConselho: a registered council, from its own chain CdsLocCons.
// - TFrmPesquisarLeis: a row of any query (VarPesqSQL), with a filter the
//   operator types on the column chosen in the grid.
#include "data/DataSet.h"
#include "toolkit/InterceptForm.h"

#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace orvo {

class TOrvoDBGridConsulta;
class TFrmLocaliza;

// Shows a pick list modally and returns QDialog::Accepted or Rejected;
// tests install one that picks a row without blocking.
using ExecutaLocaliza = std::function<int(TFrmLocaliza&)>;
ExecutaLocaliza definirExecutaLocaliza(ExecutaLocaliza executa);

class TFrmLocaliza : public TForm {
    Q_OBJECT
public:
    struct Coluna {
        QString campo;
        QString titulo;
    };
    // What tells the pick lists apart.
    struct Regras {
        QString nome;              // the window's component name
        QString titulo;            // the window's caption
        QString nomeCabecalho;     // the header label's component name
        QString cabecalho;         // its text until the caller sets one
        QString cadeia;            // own chain Qr<cadeia>, Dsp<cadeia>, Cds<cadeia>; empty: none
        std::vector<Coluna> colunas; // the grid's columns, in order; empty: every column
        QString textoSair = QStringLiteral("Cancelar"); // the button that closes without a choice
        bool escSai = true;        // Esc presses it
        bool filtroDigitado = false;
    };

    TFrmLocaliza(const Regras& regras, QWidget* parent);
    ~TFrmLocaliza() override;

    const Regras& regras() const { return regras_; }

    // The own chain on the data module's connection (the caller may replace
    // its statement through the client dataset).
    Query qr;
    Provider dsp;
    ClientDataSet cds;
    // The dataset the window shows: the own chain unless another is given.
    DataSet* dados() const { return dados_; }
    void defineDados(DataSet* ds);

    QLabel* cabecalho;
    TOrvoDBGridConsulta* grade;
    QPushButton* BtnConfirmar;
    QPushButton* BtnSair;

    // The show step, then the modal run (mostra()). The window on the
    // screen takes that step once it is there and painted, so a list read
    // by it fills a window already shown; a scripted run gets it first.
    virtual void prepara();
    int mostra();
    void setVisible(bool visible) override;
    // True after mostra() when the operator confirmed a row.
    bool confirmado() const { return result() == QDialog::Accepted; }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    // The grid shows the chosen columns in order with their titles.
    void configuraColunas();

private:
    Regras regras_;
    DataSet* dados_ = nullptr;
    bool preparado_ = false;
};

class TfrmLocEmpresa : public TFrmLocaliza {
    Q_OBJECT
public:
    explicit TfrmLocEmpresa(QWidget* parent = nullptr);
    ClientDataSet& CdsLocEmpresa;
};

class TfrmLocInterno : public TFrmLocaliza {
    Q_OBJECT
public:
    // Over the council type table, whose cursor it moves.
    TfrmLocInterno(DataSet& tipos, QWidget* parent = nullptr);
    QLabel* LTitulo;
};

class TfrmLocConselho : public TFrmLocaliza {
    Q_OBJECT
public:
    explicit TfrmLocConselho(QWidget* parent = nullptr);
    ClientDataSet& CdsLocCons;
};

class TFrmPesquisarLeis : public TFrmLocaliza {
    Q_OBJECT
public:
    explicit TFrmPesquisarLeis(QWidget* parent = nullptr);

    ClientDataSet& CdsPesquisa;
    QLabel* LabTitulo;
    QString VarPesqSQL;
    QString VarCampoFiltro; // the column the typed filter applies to
    // "I" when that column is an integer column, "S" otherwise; one for the
    // whole program, shared by every instance.
    static QString VarTipoFiltro;

    QLabel* lblDica;       // how to filter
    QLineEdit* edFiltro;   // turns what is typed to upper case
    QLabel* lblPesquisando; // "Pesquisando por " + the column

    // Runs the statement and takes the current cell's column.
    void prepara() override;
    // Takes the grid column's field as the filter column.
    void escolheColuna(int coluna);
    // The filter of a text typed into edFiltro.
    void filtra(const QString& texto);
};

} // namespace orvo
