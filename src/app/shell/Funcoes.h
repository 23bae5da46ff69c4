#pragma once
// Routines the screens share: the browse/edit switch of a form's controls,
// blank tests, printing a report with the common settings, check-list
// filters, Portuguese upper case, zero padding, the version and a question.
//
// Control tags: a control's "Tag" is its Qt property named "Tag" (an int; a
// dynamic property unless the class declares one, as the query grid does).
// Read it with TagDe and set it with DefineTag. The browse/edit switch reads:
//   99  exempts an edit, memo, date picker or date edit;
//   2   inverts a button's or grid's enabled rule;
//   55  swaps the two colours of a grid;
//   77  leaves a grid alone in edit state.
#include "toolkit/Dialogos.h"

#include <QString>
#include <QVariant>
#include <utility>
#include <vector>

class QAbstractItemModel;
class QListWidget;
class QWidget;

namespace orvo {

class Params;
class Relatorio;

int TagDe(const QObject* controle);
void DefineTag(QObject* controle, int tag);

// Browse state (DesabilitaCampos) and edit state (HabilitaCampos) of the
// form's data-entry controls, walked in their order. Qt classes stand for
// the suite's controls:
//   data-aware (bound by a FieldLink, or a class named T...DB..., such as
//   TEvDBDateEdit): QLineEdit = DB edit, QAbstractSpinBox = numeric edit,
//   date edits = DB date edit, text edits = DB memo, QComboBox = DB combo,
//   QCheckBox = DB check box;
//   plain: QDateTimeEdit = date picker, QPlainTextEdit/QTextEdit = memo,
//   QLineEdit with an input mask = mask edit, other QLineEdit = edit,
//   QComboBox = combo box, QCheckBox = check box, a flat (auto-raise)
//   QToolButton = speed button, QTableView = grid, other push and tool
//   buttons = bit buttons.
// A plain TEvDateEdit, radio buttons, lists and other classes are left
// alone, as are the inner parts of composite controls. Colours go to the
// palette's Base role: grey E8E8E8 (locked), the default Base colour
// (window), the Button colour (button face) and EFEFE6 for grids.
void DesabilitaCampos(QWidget* form);
void HabilitaCampos(QWidget* form);

// The colours the switch uses.
QColor corCinza();      // locked data controls
QColor corJanela();     // editable controls
QColor corFaceBotao();  // grid colour "button face"
QColor corGrade();      // the other grid colour

// True when the text is empty or holds only blanks (character 32).
bool StringVazia(const QString& texto);

// Prints the report with the common settings: a blank (trimmed) file name
// previews on screen (unless the report already names a device); otherwise
// the report is written as PDF to that file without a dialog. With
// desabilitaControles, the report's dataset (when not empty) notifies no
// grid or edit while the report runs. The title is not used. The report's
// errors (a file that cannot be written) reach the caller.
void ImprimeRelatorio(Relatorio& relatorio, const QString& arquivo, const QString& tituloListagem,
                      bool desabilitaControles);
// The publisher named as author of the PDF files: the application's
// organisation name, "Quorvane" when none is set.
QString EditoraInstalacao();

// A condition over the checked items of a check list, with its values.
struct FiltroSql {
    QString sql; // empty when nothing is checked
    std::vector<std::pair<QString, QVariant>> valores; // parameter name (no ':'), value; in order
    int deixados = 0; // checked items past the fifteenth, not taken
    bool vazio() const { return sql.isEmpty(); }
    // Sets every value on the statement's parameters (added when missing).
    void vincula(Params& params) const;
};

// The checked items a filter takes.
constexpr int kMaximoItensFiltro = 15;

// One term per checked item, in list order: " COL = :PREFIXOn" for a text,
// " COL IS NULL" for an empty item; joined with " or " and wrapped in
// parentheses. At most 15 checked items are taken; the ones after them are
// counted in deixados, for the caller to refuse a filter that would leave
// them out. Use distinct prefixes for two filters in one statement.
FiltroSql FiltroCheckList(const QListWidget* lista, const QString& coluna,
                          const QString& prefixo = QStringLiteral("FCL"));
// The same over any model: the rows of column 0 whose check state is Checked.
FiltroSql FiltroCheckList(const QAbstractItemModel* modelo, const QString& coluna,
                          const QString& prefixo = QStringLiteral("FCL"));

// Upper case with the Portuguese accents ("ação" -> "AÇÃO", "ÿ" -> "Y");
// other characters change only from a to z.
QString MaiusculaAcentuada(const QString& texto);

// Prepends as many "0" as length minus the trimmed text's length; never cuts.
QString ZerosEsquerda(const QString& texto, int tamanho);

// The program's file version: four decimal numbers joined by dots.
QString VersaoExe();

// Modal results, as the message dialogs give them.
enum TModalResult {
    mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7,
    mrClose = 8, mrHelp = 9, mrAll = 12, mrNoToAll = 13, mrYesToAll = 14
};
int resultadoModal(TMsgDlgBtn botao);

// Asks through the dialog facade (standard caption of the type) and returns
// the modal result (6 = Yes). The facade takes no default button yet:
// botaoPadrao is accepted and not passed on.
int Pergunta(const QString& mensagem, TMsgDlgType tipo, TMsgDlgButtons botoes, TMsgDlgBtn botaoPadrao);

} // namespace orvo
