#pragma once
// A modal box whose message is an HTML fragment, shown in a text browser
// that loads nothing from outside the message (no scripts, no remote or
// local files, links not followed). Its height follows an estimate of the
// lines the fragment takes, counted from its tags.
#include "toolkit/Dialogos.h"

#include <QSize>
#include <QTextBrowser>
#include <memory>

class QDialog;

namespace orvo {

// Text made safe to put into the markup of a box: & < > " ' escaped.
QString escapaHtml(const QString& texto);

// What the HTML box shows of a fragment: at most kMaxCaracteresCaixa
// characters of text (an entity counts as one, tags as none); a longer one
// is cut between characters, never inside a tag or an entity, and ends with
// "...".
QString htmlParaCaixa(const QString& html);

// The browser of the HTML box. Only "data:" resources are loaded; anything
// else (http, file, relative names) gives nothing and is counted.
class TOrvoHtmlView : public QTextBrowser {
    Q_OBJECT
public:
    explicit TOrvoHtmlView(QWidget* parent = nullptr);

    QVariant loadResource(int type, const QUrl& name) override;
    int recursosRecusados() const { return recusados_; }

private:
    int recusados_ = 0;
};

class TOrvoMsgDlgHTMLUtil {
public:
    TOrvoMsgDlgHTMLUtil() = delete;

    // Shows the box modally; always 0.
    static int Show(const QString& ACorpoMsg, TMsgDlgType ATipo);

    // The box, built and sized but not shown (Show runs it).
    static std::unique_ptr<QDialog> Criar(const QString& ACorpoMsg, TMsgDlgType ATipo);

    // The line estimate of a message (case-sensitive tag counts).
    static int EstimativaLinhas(const QString& ACorpoMsg);
    // The page loaded: the message wrapped in a small HTML page unless it
    // holds "<body>".
    static QString TextoPagina(const QString& ACorpoMsg);
    // Client size for n lines, given the work area's height and the height
    // the window frame adds to the client.
    static QSize TamanhoCliente(int linhas, int alturaAreaUtil, int alturaMoldura);
    // The kind word of a type ("Atenção", "Erro", "Informação", "Confirme", "Mensagem").
    static QString PalavraTipo(TMsgDlgType ATipo);
};

} // namespace orvo
