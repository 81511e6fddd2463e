// main() of the widget tests: a QApplication on the offscreen platform unless
// the environment picks another, and every message box answered by a test
// hook instead of a person (a question no test answers fails the test).
#include <gtest/gtest.h>
#include <unistd.h>

#include "app/Application.h"
#include "support/questions.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The browser view draws as in the program: in software, no GL context.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    silvar::ui::TApplication app(argc, argv);
    // An unexpected fatal end would exit 0 and pass; only the death tests'
    // own children keep the program's code.
    if (GTEST_FLAG_GET(internal_run_death_test).empty()) silvar::ui::SetFatalExitCode(86);
    silvar::testing::QuestionsFailTheTest();
    return RUN_ALL_TESTS();
}
