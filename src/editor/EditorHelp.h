#pragma once
// The editor's "?": what its fields and buttons do.
class QWidget;

namespace silvar::ui {

void ShowEditorHelp(QWidget* parent);

}  // namespace silvar::ui
