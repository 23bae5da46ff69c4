/*
 * Holds helpers shared by the screens: the switch of a form between browsing and editing, text
 * functions, an SQL filter made from a check list, report printing and question boxes.
 * DesabilitaCampos and HabilitaCampos share one path: controlesDe gathers the form's own controls
 * and gives each a Tipo, then modoNavegacao or modoEdicao chooses its state and colour, and
 * whether its text is cleared. The dynamic property "Tag" marks the exceptions. FiltroCheckList
 * returns a condition and its values together, and FiltroSql::vincula has to hand those values to
 * the query that uses the condition.
 */
#include "app/shell/Funcoes.h"

#include "app/relatorios/Relatorio.h"
#include "data/DataSet.h"
#include "data/IniFile.h"
#include "data/OrvoUtil.h"
#include "data/TrataErros.h"
#include "toolkit/FieldLink.h"

#include <QAbstractItemModel>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>

#include <optional>

namespace orvo {

// ------------------------------------------------------------------ tags

int TagDe(const QObject* controle)
{
    // A control that was never tagged has no such property, and the empty QVariant converts to 0;
    // tag 0 and no tag are the same.
    return controle ? controle->property("Tag").toInt() : 0;
}

void DefineTag(QObject* controle, int tag)
{
    if (controle)
        controle->setProperty("Tag", tag);
}

// ------------------------------------------------------------------ browse and edit state

QColor corCinza()
{
    return QColor(0xE8, 0xE8, 0xE8);
}

QColor corJanela()
{
    // Read from the Active group, so the grey of disabled controls does not get in, and read at
    // each call, so it follows a palette change.
    return QApplication::palette().color(QPalette::Active, QPalette::Base);
}

QColor corFaceBotao()
{
    return QApplication::palette().color(QPalette::Active, QPalette::Button);
}

QColor corGrade()
{
    // $E6EFEF: blue E6, green EF, red EF.
    return QColor(0xEF, 0xEF, 0xE6);
}

namespace {

// The suite's controls as the switch tells them apart.
enum class Tipo {
    Nenhum,
    EditDados,    // DB edit
    NumeroDados,  // DB numeric edit
    DataDados,    // DB date edit
    MemoDados,
    ComboDados,
    CaixaDados,   // DB check box
    SeletorData,  // date picker
    Memo,
    EditMascara,
    Edit,
    Combo,
    Caixa,
    BotaoRapido,  // speed button
    Grade,
    Botao,
};

QString classe(const QObject* o)
{
    // The name comes from Q_OBJECT: a class without that macro reports its nearest base that has
    // it. The cut turns "orvo::TDBEdit" into "TDBEdit".
    QString nome = QString::fromLatin1(o->metaObject()->className());
    const int i = nome.lastIndexOf(QLatin1String("::"));
    return i < 0 ? nome : nome.mid(i + 2);
}

// TDBEdit, TEvDBDateEdit, TRzDBComboBox, TcxDBMaskEdit...
bool classeDeDados(const QObject* o)
{
    // A capital letter must follow "DB". TEvDateEdit has no "DB" and does not match, so it goes to
    // tipoSimples unless a FieldLink names it.
    static const QRegularExpression re(QStringLiteral("^T[A-Za-z]*DB[A-Z]"));
    return re.match(classe(o)).hasMatch();
}

bool ehDeData(const QWidget* w)
{
    return qobject_cast<const QDateTimeEdit*>(w) || classe(w).contains(QLatin1String("DateEdit"));
}

Tipo tipoDeDados(QWidget* w)
{
    // Has to come first: a QDateTimeEdit is also a QAbstractSpinBox and would otherwise be taken
    // for a numeric edit.
    if (ehDeData(w))
        return Tipo::DataDados;
    if (qobject_cast<QLineEdit*>(w))
        return Tipo::EditDados;
    if (qobject_cast<QAbstractSpinBox*>(w))
        return Tipo::NumeroDados;
    if (qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w))
        return Tipo::MemoDados;
    if (qobject_cast<QComboBox*>(w))
        return Tipo::ComboDados;
    if (qobject_cast<QCheckBox*>(w))
        return Tipo::CaixaDados;
    // Another data-aware control that can be locked.
    if (w->metaObject()->indexOfProperty("readOnly") >= 0)
        return Tipo::EditDados;
    return Tipo::Nenhum;
}

Tipo tipoSimples(QWidget* w)
{
    if (classe(w) == QLatin1String("TEvDateEdit")) // a filter field: stays as it is
        return Tipo::Nenhum;
    if (qobject_cast<QDateTimeEdit*>(w))
        return Tipo::SeletorData;
    if (qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w))
        return Tipo::Memo;
    // The mask matters in modoEdicao, where tag 99 exempts a plain edit but not a masked one.
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->inputMask().isEmpty() ? Tipo::Edit : Tipo::EditMascara;
    if (qobject_cast<QComboBox*>(w))
        return Tipo::Combo;
    if (qobject_cast<QCheckBox*>(w))
        return Tipo::Caixa;
    if (qobject_cast<QTableView*>(w))
        return Tipo::Grade;
    // autoRaise tells the two apart: the tool bar buttons of TFormBase do not set it and count as
    // Botao.
    if (auto* t = qobject_cast<QToolButton*>(w))
        return t->autoRaise() ? Tipo::BotaoRapido : Tipo::Botao;
    if (qobject_cast<QPushButton*>(w))
        return Tipo::Botao;
    // Labels, panels and plain spin boxes end here; controlesDe drops them, so the switch leaves
    // them untouched.
    return Tipo::Nenhum;
}

// Parts of composite controls (a spin box's edit, a grid's viewport, the
// date edit's button) and controls of other windows are not the form's.
bool controleDoFormulario(const QWidget* w, const QWidget* form)
{
    // The walk starts at the parent, so a combo box itself is accepted while the line edit inside
    // it is refused.
    for (const QWidget* p = w->parentWidget(); p && p != form; p = p->parentWidget()) {
        if (p->isWindow() || qobject_cast<const QAbstractSpinBox*>(p) || qobject_cast<const QComboBox*>(p)
            || qobject_cast<const QAbstractItemView*>(p) || qobject_cast<const QTextEdit*>(p)
            || qobject_cast<const QPlainTextEdit*>(p) || qobject_cast<const QLineEdit*>(p)
            || qobject_cast<const QTabBar*>(p))
            return false;
    }
    return true;
}

struct Controle {
    QWidget* widget;
    Tipo tipo;
};

std::vector<Controle> controlesDe(QWidget* form)
{
    QSet<const QWidget*> vinculados;
    // An editor tied to a field through a FieldLink counts as a data control whatever its class is
    // called.
    for (const FieldLink* l : form->findChildren<FieldLink*>())
        if (l->editor())
            vinculados.insert(l->editor());

    std::vector<Controle> lista;
    for (QWidget* w : form->findChildren<QWidget*>()) {
        if (!controleDoFormulario(w, form))
            continue;
        // A check box is a QAbstractButton too, but here it is treated as a field.
        const bool botao = qobject_cast<QAbstractButton*>(w) && !qobject_cast<QCheckBox*>(w);
        // Grids are kept out even when linked or named like TDBGrid, so that tipoSimples classes
        // them as Grade and their tags apply.
        const bool dados = (vinculados.contains(w) || classeDeDados(w)) && !botao
            && !qobject_cast<QAbstractItemView*>(w);
        const Tipo t = dados ? tipoDeDados(w) : tipoSimples(w);
        if (t != Tipo::Nenhum)
            lista.push_back({w, t});
    }
    return lista;
}

void pinta(QWidget* w, const QColor& cor)
{
    QPalette p = w->palette();
    // A disabled control draws from the Disabled group, so colouring the active group alone would
    // not show the grey of browsing.
    for (auto grupo : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(grupo, QPalette::Base, cor);
    w->setPalette(p);
}

void limpa(QWidget* w)
{
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->clear();
    else if (auto* m = qobject_cast<QPlainTextEdit*>(w))
        m->clear();
    else if (auto* t = qobject_cast<QTextEdit*>(w))
        t->clear();
}

// Without a colour the palette stays as it was. Clearing affects line edits and memos; limpa
// ignores other controls.
void estado(QWidget* w, bool habilitado, const std::optional<QColor>& cor = {}, bool limpar = false)
{
    w->setEnabled(habilitado);
    if (cor)
        pinta(w, *cor);
    if (limpar)
        limpa(w);
}

bool botaoDeConfirmacao(const QWidget* w)
{
    // The buttons are known by name, in any letter case: BtnOk matches BTNOK. Renaming one would
    // make the switch treat it as an ordinary button.
    const QString nome = w->objectName().toUpper();
    return nome == QLatin1String("BTNOK") || nome == QLatin1String("BTNCANCEL");
}

void modoNavegacao(const Controle& c)
{
    QWidget* w = c.widget;
    const int tag = TagDe(w);
    switch (c.tipo) {
    case Tipo::EditDados:
    case Tipo::NumeroDados:
    case Tipo::DataDados:
    case Tipo::MemoDados:
    case Tipo::ComboDados:
    // Data controls turn grey but keep their text, which comes from the record; the plain edits
    // and memos below are emptied.
    case Tipo::SeletorData: estado(w, false, corCinza()); break;
    case Tipo::CaixaDados:
    case Tipo::Caixa:
    case Tipo::BotaoRapido: estado(w, false); break;
    case Tipo::Memo:
        // Tag 99 leaves the memo entirely as it is, text included.
        if (tag != 99)
            estado(w, false, corCinza(), true);
        break;
    case Tipo::EditMascara:
    case Tipo::Edit: estado(w, false, corCinza(), true); break;
    case Tipo::Combo:
        estado(w, false, corCinza());
        // Index -1 leaves the combo with nothing chosen.
        static_cast<QComboBox*>(w)->setCurrentIndex(-1);
        break;
    case Tipo::Grade:
        // A grid with tag 2 is off while browsing. Others stay usable so that a record can be
        // picked, and tag 55 changes just the colour.
        if (tag == 2)
            estado(w, false, corFaceBotao());
        else
            estado(w, true, tag == 55 ? corFaceBotao() : corGrade());
        break;
    // BtnOk with tag 0 compares true with false and is disabled; BtnIncluir with tag 0 compares
    // false with false and is enabled. Tag 2 reverses the answer for either kind.
    case Tipo::Botao: estado(w, botaoDeConfirmacao(w) == (tag == 2)); break;
    case Tipo::Nenhum: break;
    }
}

void modoEdicao(const Controle& c)
{
    QWidget* w = c.widget;
    const int tag = TagDe(w);
    switch (c.tipo) {
    case Tipo::EditDados:
    case Tipo::DataDados:
    case Tipo::SeletorData:
        // modoNavegacao disables these three types whatever their tag, so a field with tag 99
        // remains grey and locked during editing.
        if (tag != 99)
            estado(w, true, corJanela());
        break;
    case Tipo::NumeroDados:
    case Tipo::MemoDados:
    case Tipo::ComboDados:
    case Tipo::Combo: estado(w, true, corJanela()); break;
    case Tipo::CaixaDados:
    case Tipo::Caixa:
    case Tipo::BotaoRapido: estado(w, true); break;
    case Tipo::Memo:
    case Tipo::Edit:
        // An edit with tag 99 keeps the state left by browsing; without the tag, it and the memo
        // open empty.
        if (tag != 99)
            estado(w, true, corJanela(), true);
        break;
    case Tipo::EditMascara: estado(w, true, corJanela(), true); break;
    case Tipo::Grade:
        // Tag 77 leaves the grid as browsing left it, enabled, so it can be used during editing.
        if (tag == 77)
            break;
        // The reverse of browsing: a grid with tag 2 opens and the others are locked, with the
        // colours of tag 55 exchanged too.
        if (tag == 2)
            estado(w, true, corGrade());
        else
            estado(w, false, tag == 55 ? corGrade() : corFaceBotao());
        break;
    // The exact opposite of the test in modoNavegacao: BtnOk with tag 0 is now enabled and
    // BtnIncluir is disabled. Keep the two expressions in step.
    case Tipo::Botao: estado(w, botaoDeConfirmacao(w) != (tag == 2)); break;
    case Tipo::Nenhum: break;
    }
}

} // namespace

void DesabilitaCampos(QWidget* form)
{
    if (form)
        for (const Controle& c : controlesDe(form))
            modoNavegacao(c);
}

void HabilitaCampos(QWidget* form)
{
    if (form)
        for (const Controle& c : controlesDe(form))
            modoEdicao(c);
}

// ------------------------------------------------------------------ texts

bool StringVazia(const QString& texto)
{
    // Only the space counts as blank: a tab makes the text non-empty, and an empty string gives
    // true.
    for (QChar c : texto)
        if (c != QLatin1Char(' '))
            return false;
    return true;
}

QString MaiusculaAcentuada(const QString& texto)
{
    // The two strings are paired by position and must keep the same length, because an index found
    // in the first is used in the second. With them "ação" becomes "AÇÃO"; characters in neither
    // the table nor a to z pass unchanged.
    static const QString minusculas = QStringLiteral("áâãàäåéêèëíîìïóôõòöúûùüçñýÿ");
    static const QString maiusculas = QStringLiteral("ÁÂÃÀÄÅÉÊÈËÍÎÌÏÓÔÕÒÖÚÛÙÜÇÑÝY");
    QString r = texto;
    for (QChar& c : r) {
        const qsizetype i = minusculas.indexOf(c);
        if (i >= 0)
            c = maiusculas.at(i);
        else if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    }
    return r;
}

QString ZerosEsquerda(const QString& texto, int tamanho)
{
    // "7" with size 3 needs two zeros and gives "007". Text that already has the size or more is
    // returned whole, not cut.
    const qsizetype quantos = tamanho - texto.trimmed().size();
    return quantos > 0 ? QString(quantos, QLatin1Char('0')) + texto : texto;
}

QString VersaoExe()
{
    return VersaoPrograma();
}

// ------------------------------------------------------------------ check-list filter

void FiltroSql::vincula(Params& params) const
{
    // The names are those written after the colons in sql, so the filter's text and its values
    // have to reach the same query.
    for (const auto& [nome, valor] : valores)
        params.add(nome).setValue(valor);
}

FiltroSql FiltroCheckList(const QAbstractItemModel* modelo, const QString& coluna, const QString& prefixo)
{
    FiltroSql f;
    if (!modelo)
        return f;
    QStringList termos;
    for (int r = 0; r < modelo->rowCount(); ++r) {
        const QModelIndex i = modelo->index(r, 0);
        // A row without a check state reads as 0, unchecked, and a partially checked one is
        // skipped as well.
        if (modelo->data(i, Qt::CheckStateRole).toInt() != Qt::Checked)
            continue;
        // Past the limit the checked rows are just counted. The condition then covers the first
        // ones alone, and deixados tells the caller how many were left out.
        if (termos.size() == kMaximoItensFiltro) {
            ++f.deixados;
            continue;
        }
        const QString texto = modelo->data(i, Qt::DisplayRole).toString();
        if (texto.isEmpty()) {
            // In SQL a comparison with NULL is never true, so an empty item needs its own test and
            // binds no value.
            termos << QStringLiteral(" ") + coluna + QStringLiteral(" IS NULL");
        } else {
            // Numbered by the values, not the terms, so an empty item leaves no gap. With column
            // SETOR, prefix S and the items A, empty and B checked, the tests are SETOR = :S1,
            // SETOR IS NULL and SETOR = :S2. Two filters in one query need different prefixes, or
            // their names coincide.
            const QString nome = prefixo + QString::number(f.valores.size() + 1);
            termos << QStringLiteral(" ") + coluna + QStringLiteral(" = :") + nome;
            f.valores.emplace_back(nome, texto);
        }
    }
    // The parentheses keep the "or" terms together when the caller joins the condition to others
    // with "and".
    if (!termos.isEmpty())
        f.sql = QLatin1Char('(') + termos.join(QStringLiteral(" or ")) + QLatin1Char(')');
    return f;
}

FiltroSql FiltroCheckList(const QListWidget* lista, const QString& coluna, const QString& prefixo)
{
    // A null list becomes a null model, which gives a filter without terms or values.
    return FiltroCheckList(lista ? lista->model() : nullptr, coluna, prefixo);
}

// ------------------------------------------------------------------ printing

QString EditoraInstalacao()
{
    const QString nome = QCoreApplication::organizationName().trimmed();
    return nome.isEmpty() ? QStringLiteral("Quorvane") : nome;
}

namespace {

// ZOOM of PARAMINDIVIDUAL when the settings file has that section.
std::optional<int> zoomDoIni()
{
    try {
        const IniFile ini(CaminhoOrvoIni());
        for (const QString& s : ini.sections())
            if (s.compare(QLatin1String("PARAMINDIVIDUAL"), Qt::CaseInsensitive) == 0) {
                bool ok = false;
                // The 120 applies when the section exists but the key does not. A value that is
                // not a whole number, such as "120%", gives no zoom at all.
                const int zoom = ini.readString(s, QStringLiteral("ZOOM"), QStringLiteral("120")).trimmed().toInt(&ok);
                if (ok)
                    return zoom;
                return std::nullopt;
            }
    } catch (const IniError&) {
        // An unreadable settings file leaves the report's own zoom.
    }
    return std::nullopt;
}

void ajustesComuns(Relatorio& r)
{
    // These assignments replace what the caller set in the same fields; only the zoom and the page
    // width depend on the settings file.
    r.previa.continua = true;
    if (const auto zoom = zoomDoIni()) {
        r.previa.zoomPercentual = *zoom;
        // Turned off together with the fixed zoom, since fitting the page to the window would
        // compete with it.
        r.previa.larguraPagina = false;
    }
    r.previa.buscaHabilitada = true;
    r.previa.buscaVisivel = true;

    r.dispositivoArquivoPadrao = QStringLiteral("PDF");
    r.pdf.titulo = QStringLiteral("Impressão");
    r.pdf.pdfA = true;
    r.pdf.autor = EditoraInstalacao();
    r.permiteImprimirEmArquivo = true;

    r.planilha.aplicacao = QStringLiteral("Orvo 8.0");
    r.planilha.autor = EditoraInstalacao();
    r.planilha.componentes = {QStringLiteral("Texto"), QStringLiteral("Imagem"), QStringLiteral("RichText"),
                              QStringLiteral("CodigoDeBarras"), QStringLiteral("Outros")};
    r.planilha.abreAposExportar = true;

    r.semDados = SemDados::EmBranco;
}

} // namespace

void ImprimeRelatorio(Relatorio& relatorio, const QString& arquivo, const QString& /*tituloListagem*/,
                      bool desabilitaControles)
{
    // Lives until the function returns, so the dataset's signals stay blocked while the report
    // runs and are restored even if imprime throws.
    std::optional<QSignalBlocker> controlesDesligados;
    if (desabilitaControles && relatorio.dados && !relatorio.dados->isEmpty())
        controlesDesligados.emplace(relatorio.dados);

    ajustesComuns(relatorio);
    // A file name forces a PDF without the print dialog, whatever device the caller chose. Without
    // one the caller's device stands, and Nenhum becomes the screen.
    if (!arquivo.trimmed().isEmpty()) {
        relatorio.dispositivo = DispositivoRelatorio::PDF;
        relatorio.mostraDialogoImpressao = false;
        relatorio.arquivoTexto = arquivo;
    } else if (relatorio.dispositivo == DispositivoRelatorio::Nenhum) {
        relatorio.dispositivo = DispositivoRelatorio::Tela;
    }
    relatorio.imprime();
}

// ------------------------------------------------------------------ questions

int resultadoModal(TMsgDlgBtn botao)
{
    switch (botao) {
    case mbYes: return mrYes;
    case mbNo: return mrNo;
    case mbOK: return mrOk;
    case mbCancel: return mrCancel;
    case mbAbort: return mrAbort;
    case mbRetry: return mrRetry;
    case mbIgnore: return mrIgnore;
    case mbAll: return mrAll;
    case mbNoToAll: return mrNoToAll;
    case mbYesToAll: return mrYesToAll;
    case mbHelp: return mrHelp;
    case mbClose: return mrClose;
    }
    // Reached by a value that is none of the buttons listed.
    return mrNone;
}

int Pergunta(const QString& mensagem, TMsgDlgType tipo, TMsgDlgButtons botoes, TMsgDlgBtn botaoPadrao)
{
    // The dialog answers with a button, which is translated here; callers compare the result with
    // mrYes or mrNo, not with mbYes or mbNo.
    return resultadoModal(dialogos().mensagemPadrao(mensagem, tipo, botoes, {}, botaoPadrao));
}

} // namespace orvo
