#pragma once
// What the toolkit's dialogs, toasts, blockers and wait screens share: the
// application's title and main window, and running window work on the main
// thread from any thread.
#include <QString>
#include <functional>

class QWidget;

namespace orvo {

// The caption of the toolkit's boxes: the application's display name.
QString tituloAplicacao();

// The application's main window: the first visible QMainWindow among the
// top-level windows, else the first hidden one; nullptr when there is none.
QWidget* janelaPrincipalAplicacao();

// True on the thread that runs the application's event loop.
bool emThreadPrincipal();

// Runs f on the main thread and waits for it; on the main thread f runs at
// once. An exception thrown by f reaches the caller on its own thread.
// Without an application object, or once it is being destroyed (its
// destructor waits for the thread pool), f does not run: false.
bool naThreadPrincipal(const std::function<void()>& f);

} // namespace orvo
