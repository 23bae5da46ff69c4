#pragma once
// The portal's parameters and texts (TRANSP_PARAMETROS, TRANSP_TEXTOS).
// The caller sets the Tag before showing the screen: 1 the physical e-Sic
// and the officer under the access-to-information law, 2 the documents the
// portal offers for download, 3 the external script, 0 the general
// parameters (the downloads page). Every confirmation writes every key again,
// each in a short transaction of its own with its audit entry, also the
// keys that no page shows, so that their defaults are stored the first time.
#include "app/shell/FormBase.h"
#include "data/System_log.h"

#include <QHash>
#include <QVariant>
#include <functional>
#include <utility>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace orvo {

// Where the screen writes its audit entries: GravaLogAcao unless replaced.
using GravaAcaoSql = std::function<void(const QString& usuario, const QString& texto, TAcao acao)>;
GravaAcaoSql definirGravaAcaoSql(GravaAcaoSql grava);

// The built-in home text of the access-to-information area.
QString textoTelaInicioPadrao();
// A text as an SQL literal, quotes doubled, for the audit texts.
QString literalSql(const QString& texto);

class TfrmParametros : public TFormBaseCompras {
    Q_OBJECT
    Q_PROPERTY(int Tag READ tag WRITE setTag)
public:
    explicit TfrmParametros(QWidget* parent = nullptr);
    ~TfrmParametros() override;

    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }

    QStackedWidget* PageControl1;
    QWidget *tsESic, *tsArquivos, *tsScript, *tsGeral;
    // e-Sic page
    QLabel* lblESicFisico;
    QCheckBox* chkEsicFisicoPorEntidade;
    // downloads page
    QRadioButton *rbArquivoRegLei12527, *rbLinkRegLei12527;
    QLineEdit *edArquivoRegulamentacaoLocal, *edArquivoDiaria, *edArquivoAdiantamento, *edArquivoFichaeSIC;
    QPushButton *btnPastaArqRegLocal12527, *btnCarregarArqDiaria, *btnCarregarArqAdiantamento, *Button6;
    QPushButton *btnExcluirArqRegLocal12527, *btnExcluirArqDiaria, *btnExcluirArqAdiantamento, *btnExcluirFichaeSIC;
    // script page
    QLabel* lblAvisoScript;
    QPlainTextEdit* mmScriptExterno;
    // keys no page shows
    QPlainTextEdit* mmTextoTelaInicio;
    QLineEdit* edVezovodaroredEzizURL;

    // The edit or check box of a parameter key (nullptr when it has none).
    QLineEdit* edicao(const QString& chave) const;
    QCheckBox* caixa(const QString& chave) const;
    // A file edit's change mark (its Tag): 1 once a file was chosen or the
    // file is to be removed.
    static int marca(const QLineEdit* edit);
    static void marcar(QLineEdit* edit, int tag);

    void FormShow();
    void CarregaParametros();
    void BtnOkClick();
    void BtnCancelClick();
    void btnPastaArqRegLocal12527Click();
    void btnCarregarArqDiariaClick();
    void btnCarregarArqAdiantamentoClick();
    void Button6Click();
    void btnExcluirArqRegLocal12527Click();
    void btnExcluirArqDiariaClick();
    void btnExcluirArqAdiantamentoClick();
    void btnExcluirFichaeSICClick();
    void rbArquivoRegLei12527Click();
    void rbLinkRegLei12527Click();
    // Leaving the regulation's edit in "Link" mode; false when the link was
    // refused (the focus goes back to the edit).
    bool edArquivoRegulamentacaoLocalExit();

    void GravaParametro(const QString& Chave, const QString& Descricao, const QString& Valor, const QString& Empresa);
    void GravaArquivo(const QString& Chave, const QString& Descricao, QLineEdit* Arquivo, const QString& Empresa,
                      bool Excluir);
    void GravaTexto(const QString& Chave, const QString& Descricao, const QString& Texto);
    void GravaScript(const QString& Chave, const QString& Script);

protected:
    void showEvent(QShowEvent* e) override;
    bool teclaPrevia(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void montaPaginaESic();
    void montaPaginaArquivos();
    void montaPaginaScript();
    void montaPaginaGeral();
    void ligaEventos();
    void aplicaModo();
    void escolheRegulamentacao(bool link);
    void escolheArquivo(QLineEdit* edit, bool soNome);
    void excluiArquivo(QLineEdit* edit, const QString& chave, const QString& descricao, const QString& pergunta);
    void GravaMenu();
    void GravaConexaoOrvo();
    void GravaKavo();
    void GravaConexaoDovra();
    void GravaESic();
    void executaComAuditoria(const QString& sql, const std::vector<std::pair<QString, QVariant>>& valores,
                             const QString& auditoria);
    void gravaPelaCadeia(const std::function<void()>& preenche);

    int tag_ = 0;
    bool mostrado_ = false;
    // The texts the two memos were filled from: what the operator left
    // alone goes back as it was (see textoComoGuardado).
    QString textoInicioCarregado_, scriptCarregado_;
    QHash<QString, QLineEdit*> edicoes_;
    QHash<QString, QCheckBox*> caixas_;
};

// The menu entries: the screen in the mode of the Tag, with the main window
// as owner, shown modally and released.
void abreParametros(QWidget* dono, int tag);
TfrmParametros* frmParametros();

} // namespace orvo
