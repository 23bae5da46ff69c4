#pragma once
// The one entry point through which the toolkit's clients ask the user
// something or tell them something. Every box goes through the dialog seam
// (dialogos()); message and input boxes carry the application's title as
// caption and block the main window while they are up. Main thread only,
// except the toasts (TimerInfo, TimerWarning), which may be shown from any
// thread.
#include "toolkit/RecordPicker.h"

#include <QFileDialog>
#include <QString>
#include <memory>
#include <vector>

namespace orvo {

enum class TFileTypes { ALL, TEXT, IMAGE_ALL, DATA_BASE, EXECUTABLE, DLL, XML, TXT_ZIP, EXCEL, CSV };
using TFilesTypes = std::vector<TFileTypes>;
using TSelectDirFileDlgOpts = QFileDialog::Options;

// A file type's filter in the "description|patterns" form, e.g. "Text file|*.txt".
QString filtroDoTipo(TFileTypes tipo);
// The types' filters in order, each followed by "|".
QString filtroDosTipos(const TFilesTypes& tipos);
// A "description|patterns|..." filter as a Qt name filter: pairs joined by
// ";;", patterns separated by blanks in parentheses ("Text file (*.txt)");
// a description ending in its own parenthesised list loses it, and "*.*"
// becomes "*" (every file, with or without an extension).
QString filtroQt(const QString& filtro);

class TDialogs {
public:
    TDialogs() = delete;

    // Yes/No question (Yes the default); true for Yes.
    static bool Confirm(const QString& AContent);
    // The check dialog: true when the user ticked the box and confirmed.
    static bool ConfirmCheck(const QString& AContent);
    // InException is accepted and changes nothing.
    static void Error(const QString& AContent, bool InException = false);
    static void Warning(const QString& AContent, bool InException = false);
    static void Info(const QString& AContent, bool InException = false);
    // The text entered, or ADefault when the user cancels.
    static QString InputBox(const QString& ADescription, const QString& ADefault);
    // True on OK, with the text in ANewString (which the box shows first).
    static bool InputQuery(const QString& ADescription, QString& ANewString);
    // The chosen file's full path, empty when cancelled.
    static QString OpenFile(TFileTypes AFileType, const QString& ATitle);
    static QString OpenFile(const TFilesTypes& AFilesTypes, const QString& ATitle);
    static QString SaveFile(const TFilesTypes& AFilesTypes, const QString& ATitle);
    // Starts in AInitialDirectory, or in the program's folder when it is
    // blank; the folder chosen, empty when cancelled.
    static QString SelectDirectory(const QString& ADescription, const QString& AInitialDirectory,
                                   TSelectDirFileDlgOpts AOptions = {});
    static std::shared_ptr<IDialogSelect> Select();
    static void TimerInfo(const QString& AContent);
    static void TimerWarning(const QString& AContent);
};

} // namespace orvo
