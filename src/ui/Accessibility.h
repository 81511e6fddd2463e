#pragma once
// How the program's controls are reported to assistive technology (a screen
// reader reads them over the desktop's accessibility bus). Picture buttons
// are buttons named by their accessible name, else by their hint, and can be
// pressed; a widget given a role here is reported with it and named by its
// accessible name (a window by its caption when it has none).
#include <QAccessible>

class QWidget;

namespace silvar::ui {

// Installs the program's accessibility factory; once per process, and
// before the first control is asked for (every picture button calls it).
void InstallAccessibility();

// Reports the widget with this role from now on. Call it before the widget
// is first shown.
void SetAccessibleRole(QWidget* widget, QAccessible::Role role);

}  // namespace silvar::ui
