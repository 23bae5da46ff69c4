#pragma once
// A window that nothing done with the window manager's frame can minimise,
// maximise or hide (the import's progress window, the entity chooser):
//
// - it has no title bar at all: openbox, for one, draws minimise, maximise
//   and close on every title bar, whatever the window's hints ask, and a
//   minimised window of the program takes every other one with it (it is
//   their transient). Its title shows in a band of its own at its top, and
//   a border is drawn around it;
// - it is centred on its screen each time it shows, whatever the screen's
//   size and wherever its owner is;
// - a minimise or maximise asked all the same (the window manager's menu or
//   keys, wmctrl, xdotool) is undone at once.
#include <Qt>

class QLabel;
class QPoint;
class QRect;
class QSize;
class QWidget;

namespace orvo {

// A dialog without a title bar; extras such as Qt::WindowStaysOnTopHint.
Qt::WindowFlags flagsJanelaFixa(Qt::WindowFlags extras = {});

// Gives the window, made with those flags and laid out in a box layout,
// its title band (first in the layout; a window of fixed size grows by
// it), its border, its centring and its guard. Returns the band.
QLabel* fixaJanela(QWidget* janela);

// The top left corner of a window of that size centred in the area, kept
// inside the area when the window is larger.
QPoint posicaoCentrada(const QSize& janela, const QRect& area);

} // namespace orvo
