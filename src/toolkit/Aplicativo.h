#pragma once
// What the toolkit's dialogs, toasts, blockers and wait screens share: the
// application's title and main window, and running window work on the main
// thread from any thread.
#include <QIcon>
#include <QString>
#include <QStyle>
#include <QtGlobal>
#include <functional>

class QPoint;
class QRect;
class QShortcutEvent;
class QWidget;

namespace orvo {

// The caption of the toolkit's boxes: the application's display name.
QString tituloAplicacao();

// The application's main window: the first visible QMainWindow among the
// top-level windows, else the first hidden one; nullptr when there is none.
QWidget* janelaPrincipalAplicacao();

// The window a pop-up opened now serves: the modal window on top, else
// the active window, else the visible main window (nullptr when there is
// none); never the pop-up itself.
QWidget* janelaEmUso(const QWidget* popup = nullptr);

// Makes the pop-up (calendar, calculator, wait window) a window of the
// window it serves, with the flags given. A modal screen blocks every window
// that is not its own, so a pop-up without it as parent would take no
// click and no key over it; as its window, the pop-up also stays above it
// and goes with it. A pop-up that changes window is hidden (the caller
// shows it).
void poeNaJanela(QWidget* popup, QWidget* janela, Qt::WindowFlags flags);

// Where a window of that frame goes to lie whole within the area (moved by
// as little as it takes; a frame larger than the area keeps its top left
// corner inside).
QPoint dentroDaArea(const QRect& frame, const QRect& area);

// Alt and a letter that two captions of the window share: Qt only moves
// the focus between the controls that carry it. Here the first enabled
// button in tab order that carries it is pressed, as a letter of one
// caption would press it. True when one was pressed (the event is done).
bool pressionaAceleradorRepetido(QWidget* janela, const QShortcutEvent& e);

// For a window that has just appeared: lets it paint, then runs le (its
// list's read). A read that throws hides the window again, so that no
// modal run starts over a list that could not be read.
void pintaELe(QWidget* janela, const std::function<void()>& le);

// The style's standard icon, made once for the style (a screen has a row
// of them, and making one looks up the style's image files each time).
// Main thread only.
QIcon iconeDoEstilo(QStyle* estilo, QStyle::StandardPixmap icone);

// True on the thread that runs the application's event loop.
bool emThreadPrincipal();

// Runs f on the main thread and waits for it; on the main thread f runs at
// once. An exception thrown by f reaches the caller on its own thread.
// Without an application object, or once it is being destroyed (its
// destructor waits for the thread pool), f does not run: false.
bool naThreadPrincipal(const std::function<void()>& f);

} // namespace orvo
