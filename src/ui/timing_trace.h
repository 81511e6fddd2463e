#pragma once
// Where a click's time goes: with SILVAR_TRACE_TIMES=1 in the environment,
// each step writes to standard error how many ms have passed since the
// click's first step. Costs a test of one flag otherwise.
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>

namespace silvar::ui {

class TimingTrace {
public:
    static bool On() {
        static const bool on = std::getenv("SILVAR_TRACE_TIMES") != nullptr;
        return on;
    }
    // The first step of a click: the clock starts again.
    static void Begin(const char* what) {
        if (!On()) return;
        Clock().start();
        std::fprintf(stderr, "[times] %s\n", what);
    }
    static void Step(const char* what) {
        if (!On() || !Clock().isValid()) return;
        std::fprintf(stderr, "[times] %7.1f ms %s\n", Clock().nsecsElapsed() / 1e6, what);
    }

private:
    static QElapsedTimer& Clock() {
        static QElapsedTimer clock;
        return clock;
    }
};

}  // namespace silvar::ui
