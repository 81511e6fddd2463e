#pragma once
// The criteria frame's "?": what its fields and buttons do.
class QWidget;

namespace silvar::ui {

void ShowFindHelp(QWidget* parent);

}  // namespace silvar::ui
