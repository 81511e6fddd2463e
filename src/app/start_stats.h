#pragma once
// What the start-up tests and the start benchmark read from a started
// program: when the start ended, how the main window stands and how much
// memory the process holds. One "name=value" line each.
#include <QString>

namespace silvar::ui {

class TMainForm;

// Writes the figures to the file; nothing when path is empty.
void WriteStartStats(TMainForm& form, const QString& path);

}  // namespace silvar::ui
