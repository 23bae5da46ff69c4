#pragma once
// The way of working of the three council screens (councils, members,
// meetings), on the register machinery: a list page that shows the data
// module's chain itself (every row of every entity), a detail page with the
// row's editors, the browse and edit states of the shell routines, the
// entity lookup, and the actions Inserir, Alterar, Excluir, Confirmar and
// Cancelar. A save is judged by the error count of its apply. The screens
// use no key generator and write no audit entries.
#include "app/cadastros/Cadastro.h"

#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QToolButton;

namespace orvo {

class TFormConselho : public TFormBase {
    Q_OBJECT
public:
    TFormConselho(ClientDataSet& cds, QWidget* parent);
    ~TFormConselho() override;

    TCadastro& cadastro() { return cadastro_; }
    ClientDataSet& dados() { return cds_; }

    // Set by each screen.
    QLineEdit* edEntidade = nullptr; // focused by Inserir and Alterar
    std::vector<Obrigatorio> obrigatorios; // Confirmar's checks, in order
    QString erroAoGravar;
    bool listaAposFalha = false; // a failed save shows the list page
    std::function<void()> aoAbrir;       // after the chain is open, in browse state
    std::function<void()> aposIncluir;   // after the new row is appended
    std::function<void()> antesDeGravar; // after the checks, before the post
    std::function<void()> linhaMudou;    // another row is current: labels follow
    // The controls from which Enter and Down move the focus to the next
    // control and Up to the previous one; empty: every control.
    std::vector<QWidget*> navegamComTeclas;

    // The actions.
    void FormShow();
    void Inserir();
    void Alterar();
    void Excluir();
    void Confirmar();
    void Cancelar();
    bool emEdicao() const; // the form's edit state (Confirmar enabled)

    // The entity edit with its search button; left with a text, the code is
    // looked up in TABEMPRESA and the entity search opens when it is not there.
    QLineEdit* adicionaEntidade();
    void localizaEntidade();
    void pesquisaEntidade();
    // An entity registered in TABEMPRESA.
    static bool entidadeExiste(qlonglong empresa);

    // Members and meetings: the council-code edit (two characters) with
    // its search button and the label describing the council.
    QLineEdit* adicionaCodigoConselho();
    // Describes the row's council in the label; with pesquisa, a code not
    // registered opens the council search.
    void localizaConselho(bool pesquisa);
    // The label's description; false when the entity and the code are given
    // and no council has that code.
    bool descreveConselho();
    // A council chosen for a row being browsed changes the row, as Alterar.
    void pesquisaConselho();
    // On opening and when another row becomes current: a council that the
    // lookup does not find opens the council search, once the event that
    // moved the row is over and while the form is browsing.
    void conselhoDaLinha();
    QLineEdit* edConselho = nullptr;
    QLabel* lblConselho = nullptr;
    QToolButton* Loctipo = nullptr;
    QToolButton* locempresa = nullptr;

    // Writes into the current row, putting it in edit state first.
    void escreve(const QString& campo, const QVariant& valor);
    // A text for a text field, cut to the field's size.
    void escreveTexto(const QString& campo, const QString& valor);

protected:
    void showEvent(QShowEvent* e) override;
    bool teclaPrevia(QKeyEvent* e) override;

public:
    void done(int r) override;

private:
    void navegacao();
    void edicao();
    void seguirLinha();
    void descreveLinha();
    bool leParaATela(const std::function<void()>& leitura);
    bool linhaLida_ = true; // the last description of the current row was read
    void entraEmEdicao();

    ClientDataSet& cds_;
    TCadastro cadastro_;
    bool mostrado_ = false;
    bool conselhoAgendado_ = false;
};

// An integer edit: digits only, at most `digitos` of them.
void soDigitos(QLineEdit* edit, int digitos);

} // namespace orvo
