#pragma once
// The document-list reports: a filter window and a report module shared by
// the listings of the document screens. A listing is described once (its
// tables, filters, group and columns) and the machinery builds the filter
// window's controls, the bound conditions, the query and the banded report.
#include "app/relatorios/Relatorio.h"
#include "data/DataSet.h"
#include "toolkit/InterceptForm.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <utility>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace orvo {

class Connection;
class TEvDateEdit;

// A filter given as text, turned into a bound value.
enum class TipoNumero { Texto, Inteiro };

struct RotuloCampo {
    QString rotulo; // printed before the field; may be empty
    QString campo;
};

struct DescricaoListaDocumentos {
    // The window
    QString nomeJanela;   // component name ("FrmListaDocContratos")
    QString tituloJanela; // " LISTAGEM DE ANEXOS DOS CONTRATOS"
    QString grupoData = QStringLiteral("Data de Inclusão");
    QString rotuloNumero; // empty: no number filter
    QString nomeEdicaoNumero;
    QString colunaNumero;
    TipoNumero tipoNumero = TipoNumero::Texto;
    QString rotuloTipos;  // empty: no list of types
    QStringList tipos;
    QString colunaTipos;
    QString colunaExercicio; // empty: no year filter
    QString rotuloComAnexos; // empty: the box is not offered

    // The data
    QString sqlUsuarios;     // distinct user names, before the database condition
    QString aliasUsuariosDB; // alias for that condition
    QString colunaData;
    QString colunaUsuario;
    // The listing's columns and tables; %1 stands for the join kind ("INNER"
    // or "LEFT") of the document table.
    QString selecao;
    bool selecaoTemWhere = false; // the statement already has its own condition
    QString aliasDB;              // where the database-number condition goes
    QString ordem;                // " ORDER BY ..." or empty

    // The report
    QString tituloRelatorio; // passed on when printing
    QString rotuloRelatorio; // the header's title
    QStringList titulosColunas{QStringLiteral("Data Publicação"), QStringLiteral("Usuário responsável"),
                               QStringLiteral("Documento")};
    QStringList chavesGrupo;           // a new group header when any of them changes
    std::vector<RotuloCampo> cabecalhoGrupo;
    QStringList camposDetalhe;         // three fields under the column titles
};

// The bound conditions of a listing.
struct FiltroLista {
    QStringList condicoes;
    std::vector<std::pair<QString, QVariant>> valores; // parameter name, value
    bool comAnexos = true;
};

// The filter window could not build the filter (a date or number that is
// not one); the text says which.
class FiltroInvalido : public std::runtime_error {
public:
    FiltroInvalido(const QString& mensagem, QWidget* controle)
        : std::runtime_error(mensagem.toStdString()), controle(controle) {}
    QWidget* controle;
};

// The report module of a listing: user list, listing query and report.
class TDMListaDocumentos {
public:
    // On the data module's connection unless another is given.
    explicit TDMListaDocumentos(const DescricaoListaDocumentos& descricao, Connection* conexao = nullptr);
    virtual ~TDMListaDocumentos();

    const DescricaoListaDocumentos& descricao() const { return descricao_; }

    // Distinct non-blank user names of the current database number.
    std::unique_ptr<QStringList> PreencheLista();
    // The listing's statement for a filter.
    QString textoConsulta(const FiltroLista& filtro) const;
    // Opens the listing, prints it (preview or, with a file name, PDF) or
    // says there is nothing to print, and closes it. False when empty.
    bool _Imprime(const FiltroLista& filtro, const QString& arquivo = {});

    // Builds the report over the open listing (the header reads the entity).
    void montaRelatorio(Relatorio& relatorio);

    Query consulta;

private:
    void leCabecalho();
    void leLogo();

    DescricaoListaDocumentos descricao_;
    std::unique_ptr<Query> _Qr;
    QString nomeEntidade_, enderecoEntidade_, cnpjEntidade_;
    QByteArray logo_;
};

// The filter window of a listing.
class TFrmListaDocumentos : public TForm {
    Q_OBJECT
public:
    ~TFrmListaDocumentos() override;

    TEvDateEdit *DATAINICIAL, *DATAFINAL;
    QGroupBox* gbData;
    QListWidget* CkUsuarios;
    QListWidget* CkTipos = nullptr;
    QLineEdit* edNumero = nullptr;
    QLineEdit* edExercicio = nullptr;
    QCheckBox* CkComAnexos = nullptr;
    QPushButton *BtnImprimir, *BtnCancelar, *BtnLayout;

    TDMListaDocumentos* modulo() const { return modulo_.get(); }

    void FormShow();
    void FormClose();
    // The conditions of the filled inputs, in order; FiltroInvalido when a
    // date or number is not one, or a list has more items checked than a
    // filter takes.
    FiltroLista montaFiltro() const;
    void BtnImprimirClick();
    // Where Imprimir writes the report: empty for the preview.
    QString arquivoSaida;

protected:
    TFrmListaDocumentos(QWidget* parent, const DescricaoListaDocumentos& descricao);
    bool eventFilter(QObject* o, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void montaTela();
    QDate dataDoFiltro(TEvDateEdit* edit, const QString& nome) const;

    DescricaoListaDocumentos descricao_;
    std::unique_ptr<TDMListaDocumentos> modulo_;
};

} // namespace orvo
