/*
 * Turns the TDialogs calls into calls on the dialogos() seam, adding the application's title and a
 * TBlockUI to message and input boxes. File choices first join the types into a
 * "description|patterns|" string and then convert that to Qt's filter syntax. Toasts go straight
 * to their own functions and give no answer back. Nothing is kept between calls except one
 * compiled regular expression.
 */
#include "toolkit/DialogsFactory.h"

#include "toolkit/Aplicativo.h"
#include "toolkit/BlockUI.h"
#include "toolkit/Dialogos.h"
#include "toolkit/Toasts.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>

namespace orvo {
namespace {

void caixa(const QString& texto, TMsgDlgType tipo)
{
    // A local, so that it stays in force until the modal call below has returned.
    TBlockUI bloqueio;
    dialogos().mensagemPadrao(texto, tipo, mbOK, tituloAplicacao());
}

} // namespace

QString filtroDoTipo(TFileTypes tipo)
{
    switch (tipo) {
    case TFileTypes::ALL: return QStringLiteral("Any file|*.*");
    case TFileTypes::TEXT: return QStringLiteral("Text file|*.txt");
    case TFileTypes::IMAGE_ALL:
        return QStringLiteral("All (*.jpg;*.jpeg;*.bmp;*.png;*.gif)|*.jpg;*.jpeg;*.bmp;*.png;*.gif|"
                              "JPEG Image File (*.jpeg)|*.jpeg|JPG Image File (*.jpg)|*.jpg|Bitmap (*.bmp)|*.bmp|"
                              "PNG Image File (*.png)|*.png|GIF (*.gif)|*.gif");
    case TFileTypes::DATA_BASE: return QStringLiteral("Firebird|*.fdb");
    case TFileTypes::EXECUTABLE: return QStringLiteral("Executable|*.exe");
    case TFileTypes::DLL: return QStringLiteral("DLL|*.dll");
    case TFileTypes::XML: return QStringLiteral("XML|*.xml");
    case TFileTypes::TXT_ZIP: return QStringLiteral("All (*.txt;*.zip)|*.txt;*.zip|Text file|*.txt|ZIP (*.zip)|*.zip");
    case TFileTypes::EXCEL: return QStringLiteral("Excel|*.xls;*.xlsx");
    case TFileTypes::CSV: return QStringLiteral("CSV|*.csv");
    }
    // Reached only by a value outside the enumeration, since each enumerator returns above.
    return {};
}

QString filtroDosTipos(const TFilesTypes& tipos)
{
    QString filtro;
    // The "|" after each type keeps descriptions and patterns paired: {TEXT, CSV} gives "Text
    // file|*.txt|CSV|*.csv|".
    for (TFileTypes t : tipos)
        filtro += filtroDoTipo(t) + u'|';
    return filtro;
}

QString filtroQt(const QString& filtro)
{
    static const QRegularExpression listaPropria(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    const QStringList partes = filtro.split(u'|');
    QStringList filtros;
    // Pieces are read two at a time. "Text file|*.txt|" splits into three, and the empty last one
    // has no partner, so the loop stops before it.
    for (qsizetype i = 0; i + 1 < partes.size(); i += 2) {
        QString descricao = partes[i];
        // "JPEG Image File (*.jpeg)" becomes "JPEG Image File"; otherwise the list would appear
        // twice once the patterns are appended below.
        descricao.remove(listaPropria);
        QStringList padroes = partes[i + 1].split(u';', Qt::SkipEmptyParts);
        if (padroes.isEmpty())
            continue;
        // "*.*" means every file; here it would miss names without a dot.
        padroes.replaceInStrings(QRegularExpression(QStringLiteral("^\\*\\.\\*$")), QStringLiteral("*"));
        filtros << QStringLiteral("%1 (%2)").arg(descricao.trimmed(), padroes.join(u' '));
    }
    return filtros.join(QStringLiteral(";;"));
}

bool TDialogs::Confirm(const QString& AContent)
{
    TBlockUI bloqueio;
    // By the seam's rule, closing the box without a button answers No here, so only an explicit
    // Yes gives true.
    return dialogos().mensagemPadrao(AContent, mtConfirmation, mbYes | mbNo, tituloAplicacao(), mbYes) == mbYes;
}

bool TDialogs::ConfirmCheck(const QString& AContent)
{
    return dialogos().confirmacaoCiente(AContent);
}

void TDialogs::Error(const QString& AContent, bool)
{
    caixa(AContent, mtError);
}

void TDialogs::Warning(const QString& AContent, bool)
{
    caixa(AContent, mtWarning);
}

void TDialogs::Info(const QString& AContent, bool)
{
    caixa(AContent, mtInformation);
}

QString TDialogs::InputBox(const QString& ADescription, const QString& ADefault)
{
    QString texto = ADefault;
    // Cancelling and accepting the default unchanged give the same result; a caller that must tell
    // them apart needs InputQuery.
    return InputQuery(ADescription, texto) ? texto : ADefault;
}

bool TDialogs::InputQuery(const QString& ADescription, QString& ANewString)
{
    TBlockUI bloqueio;
    return dialogos().entradaTexto(tituloAplicacao(), ADescription, ANewString);
}

QString TDialogs::OpenFile(TFileTypes AFileType, const QString& ATitle)
{
    return OpenFile(TFilesTypes{AFileType}, ATitle);
}

QString TDialogs::OpenFile(const TFilesTypes& AFilesTypes, const QString& ATitle)
{
    return dialogos().escolhaArquivo(Dialogos::ModoArquivo::Abrir, ATitle, filtroQt(filtroDosTipos(AFilesTypes)));
}

QString TDialogs::SaveFile(const TFilesTypes& AFilesTypes, const QString& ATitle)
{
    return dialogos().escolhaArquivo(Dialogos::ModoArquivo::Salvar, ATitle, filtroQt(filtroDosTipos(AFilesTypes)));
}

QString TDialogs::SelectDirectory(const QString& ADescription, const QString& AInitialDirectory,
                                  TSelectDirFileDlgOpts AOptions)
{
    QString inicial = AInitialDirectory;
    // A path made only of blanks counts as empty; any other is passed on untrimmed.
    if (inicial.trimmed().isEmpty())
        inicial = QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + u'/');
    return dialogos().escolhaPasta(ADescription, inicial, AOptions);
}

std::shared_ptr<IDialogSelect> TDialogs::Select()
{
    return TDialogSelect::New();
}

void TDialogs::TimerInfo(const QString& AContent)
{
    mostraToastInformacao(AContent);
}

void TDialogs::TimerWarning(const QString& AContent)
{
    mostraToastAviso(AContent);
}

} // namespace orvo
