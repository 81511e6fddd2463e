#pragma once
// The click benchmark's run inside the program (SILVAR_BENCH_CLICKS=1): clicks
// on models in the main tree, searches of one criterion and clicks on models
// in the result tree, each delivered through the event loop as a user's
// click is. The moment of every click and the screen areas to watch are
// written to the figures file; the benchmark watches the screen from outside
// and tells when the page or the result tree was shown.
#include <QString>

namespace silvar::ui {

class TMainForm;

// Starts the run; the program ends when it is over. rounds clicks of each kind.
void RunClicksForBench(TMainForm& form, const QString& path, int rounds);

}  // namespace silvar::ui
