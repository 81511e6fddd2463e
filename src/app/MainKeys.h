#pragma once
// The main window's keyboard: a Tab order that follows the window from top
// left to bottom right, the shortcuts a desktop user tries first, and the
// Alt+letter keys that open the tool buttons' menus. Each shortcut is shown
// in its menu item or in its button's hint. A key presses the same button
// or item a click would, so it is refused where the click is (disabled).
//
//   Ctrl+P print, Ctrl+Shift+P preview, Ctrl+S save the page (HTML),
//   F1 help of the shown frame (of the window on the browser frame),
//   Esc leaves the shown frame as its cross does, Delete in the editor
//   deletes the record (after its question),
//   Alt+И information menu, Alt+Н settings menu, Alt+С save menu.
#include <QString>

class QWidget;

namespace silvar::ui {

class TMainForm;

void InstallMainKeys(TMainForm& form);

// The frame shown in the client area in place of the browser frame, or null.
QWidget* ShownFrame(const TMainForm& form);

// "hint (key)": a button's hint with the key that presses it ("Ctrl+P").
QString HintWithKey(const QString& hint, const QString& key);

// F1 on the browser frame: what the window's buttons and keys do.
void ShowMainHelp(QWidget* parent);

}  // namespace silvar::ui
