#pragma once
// What the start-up tests and the start benchmark read from a started
// program: when the start ended, how the main window stands and how much
// memory the process holds. One "name=value" line each.
#include <QString>

namespace silvar::ui {

class TMainForm;

// Writes the figures to the file; nothing when path is empty.
void WriteStartStats(TMainForm& form, const QString& path);

// Appends "<name>_ns=<monotonic clock>" to the file: the moments a benchmark
// watching the process from outside lines its memory samples up with.
void MarkStartStatsPhase(const QString& path, const char* name);

// The memory benchmark's run: once the start is over, a pause, the search
// arrow's click (the lists filled, the index built or read), a pause, and
// the end. Each moment is marked in the file.
void RunSearchOpenForBench(TMainForm& form, const QString& path);

}  // namespace silvar::ui
