// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the configurator looks on Linux: the fonts (Chinese must never show as boxes),
// the program icon, the conversion of dialog-template units to pixels, and the Qt
// translations that give the toolkit's own dialogs Chinese texts.
#include <QFont>
#include <QIcon>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>

class QApplication;
class QWidget;

namespace iom::gui {

// Installed CJK sans-serif families, in order of preference.
QStringList CjkSansFamilies();

// The program list's font: SimHei where it exists, else the installed CJK sans
// fonts; 24 pixels, normal weight.
QFont ListFont();

// The program icon (title bar, task list, About box).
QIcon ProgramIcon();

// Gives the application its UI font (the default size, CJK families first), its
// icon and the toolkit's Chinese translations where they are installed. Call once,
// right after the QApplication is made.
void SetUpAppearance(QApplication& app);

// A window's first size, made smaller where its screen has less room (leaving room for
// the window manager's frame): at a scale factor of 2 a 1920 × 1080 screen offers
// 960 × 540 pixels, less than the main window's size at start. Never below the window's
// minimum size.
QSize FitOnScreen(const QSize& wanted, const QWidget& window);

// Where a window of `size` (its frame not counted in) first goes: centred over `over`
// (the window it belongs to, frame included; an empty rectangle: the centre of `room`),
// then moved back inside `room` (its screen's available geometry) with room for the
// window manager's frame, so that no part of it, title bar included, starts off the
// screen. Where it cannot fit, its top left stays on the screen.
QPoint PlaceWithin(const QSize& size, const QRect& over, const QRect& room);
// Moves a window of its own (not a dialog, which the toolkit centres) to PlaceWithin
// over `owner` on the owner's screen, before it is first shown.
void PlaceOverOwner(QWidget& window, const QWidget* owner);

// Dialog units of the dialog templates, converted with the base units of an 8-point
// UI font (6 × 13 pixels): x · 6 / 4 and y · 13 / 8, rounded.
int DluToPixelsX(int dlu);
int DluToPixelsY(int dlu);
QSize DluToPixels(int dlu_width, int dlu_height);

}  // namespace iom::gui
