// The main window on a screen of its own: a private X server (Xvfb) of the
// size SILVAR_TEST_SCREEN names, with a window manager (openbox) when
// SILVAR_TEST_WM=openbox, at the scale QT_SCALE_FACTOR gives. Both servers
// are started by this process and ended by their pids.
//
// The window and each frame fit the screen's work area (the status line,
// the search button, every frame's bar on screen), and the menus open at the
// same place before and after "Поверх всех окон" is turned on and off.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "app/Application.h"
#include "app/DataModule.h"
#include "app/MainForm.h"
#include "app/window_placement.h"
#include "catalog/param_catalogue.h"
#include "catalog/phone_record.h"
#include "editor/EditFrame.h"
#include "pages/MainFrame.h"
#include "platform/dataset.h"
#include "support/program_window.h"
#include "support/questions.h"
#include "support/temp_dir.h"
#include "ui/ButtonBar.h"
#include "ui/PictureButton.h"

// Points as "x,y" in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QPoint& p, std::ostream* os) { *os << p.x() << "," << p.y(); }
QT_END_NAMESPACE

namespace silvar::ui {
namespace {

namespace fs = std::filesystem;
using silvar::testing::TempDir;
using silvar::testing::WriteFile;

// ---- the private display

pid_t xvfbPid = -1, wmPid = -1;
std::string displayProblem;

pid_t Spawn(const std::vector<std::string>& argv) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

void End(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 50 && waitpid(pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    pid = -1;
}

bool Runs(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Starts Xvfb on a free display (it tells the number it took) and, when
// asked, the window manager on it; DISPLAY then names it.
bool StartDisplay(const std::string& screen, const std::string& wm) {
    if (!Runs("command -v Xvfb")) return displayProblem = "Xvfb is missing (package xvfb)", false;
    if (!wm.empty() && !Runs("command -v " + wm))
        return displayProblem = wm + " is missing (scripts/install-deps.sh installs it)", false;
    int fds[2];
    if (pipe(fds) != 0) return displayProblem = "no pipe", false;
    xvfbPid = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                     screen + "x24", "-nolisten", "tcp", "-noreset"});
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return displayProblem = "Xvfb did not start", false;
    const std::string display = ":" + number;
    setenv("DISPLAY", display.c_str(), 1);
    if (!wm.empty()) {
        wmPid = Spawn({wm, "--sm-disable"});
        // The manager runs once it has marked the root window.
        for (int i = 0; i < 100; ++i) {
            if (Runs("xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'")) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return displayProblem = wm + " did not start", false;
    }
    return true;
}

// ---- the program

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!displayProblem.empty()) GTEST_SKIP() << displayProblem;
        for (const char* d : {"system", "main/img", "userprofile"}) fs::create_directories(dir_ / d);
        db::CreateTableFile(dir_ / "system/phones.db", catalog::PhonesTableDdl());
        db::CreateTableFile(dir_ / "system/pars.db", catalog::ParsTableDdl());
        {
            db::Database database;
            database.AddParam("PATH=" + dir_.path() + "/system/");
            database.Connect();
            catalog::WriteParsRows(database);
            db::Table tel;
            tel.SetDatabase(&database);
            tel.SetTableName("phones.db");
            tel.Open();
            tel.Insert();
            tel.SetFieldText(catalog::kFirm, "Nokia");
            tel.SetFieldText(catalog::kModel, "3310");
            tel.Post();
        }
        WriteFile(dir_ / "main/index.htm", "<html><body>start</body></html>");
        WriteFile(dir_ / "main/template.htm", "<html><body>phonename</body></html>");
        setenv("SILVAR_REGISTRY_FILE", (dir_ / "registry.ini").c_str(), 1);
        oldDir_ = fs::current_path();
        fs::current_path(dir_.path());
    }
    void TearDown() override {
        if (form_) silvar::testing::EndProgramWindow(form_);
        if (!oldDir_.empty()) fs::current_path(oldDir_);
        unsetenv("SILVAR_REGISTRY_FILE");
    }

    // Shown as the program starts: shown, then maximized.
    TMainForm& StartMaximized() {
        form_ = silvar::testing::MakeProgramWindow();
        form_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
        ShowMaximizedAfterShow(form_.get());
        Settle();
        return *form_;
    }

    // Lets the window manager and the layouts finish.
    static void Settle() {
        for (int i = 0; i < 10; ++i) QTest::qWait(50);
    }

    // The work area, less nothing but the rounding of a frame one device
    // pixel wide at a scale that halves it.
    QRect WorkArea() const { return form_->screen()->availableGeometry().adjusted(-1, -1, 1, 1); }

    // The widget's rectangle lies inside the screen's work area and inside
    // its window. cut: the pixels at its right that the bars place beyond
    // their own edge on purpose (the last button of a bar).
    void ExpectOnScreen(QWidget* w, const char* what, int cut = 0) {
        ASSERT_NE(w, nullptr) << what;
        EXPECT_TRUE(w->isVisible()) << what;
        const QRect area = WorkArea();
        const QRect global(w->mapToGlobal(QPoint(0, 0)), w->size() - QSize(cut, 0));
        EXPECT_TRUE(area.contains(global))
            << what << " at " << global.x() << "," << global.y() << " " << global.width() << "x"
            << global.height() << " beyond the work area " << area.width() << "x"
            << area.height();
        const QRect inWindow(w->mapTo(form_.get(), QPoint(0, 0)), w->size() - QSize(cut, 0));
        EXPECT_TRUE(form_->rect().contains(inWindow)) << what << " cut off by the window";
    }

    TempDir dir_;
    fs::path oldDir_;
    std::unique_ptr<TMainForm> form_;
};

TEST_F(ScreenTest, TheWindowAndEveryFrameFitTheWorkArea) {
    TMainForm& f = StartMaximized();
    const QRect area = WorkArea();
    EXPECT_TRUE(area.contains(f.frameGeometry()))
        << "window " << f.frameGeometry().width() << "x" << f.frameGeometry().height()
        << " on a work area of " << area.width() << "x" << area.height() << " at scale "
        << f.devicePixelRatioF();
    EXPECT_LE(f.minimumWidth(), area.width());
    EXPECT_LE(f.minimumHeight(), area.height());
    ExpectOnScreen(f.Label1, "the status line");
    ExpectOnScreen(f.Image8, "the search button");
    ExpectOnScreen(f.Image1, "the information button");
    ExpectOnScreen(f.Image7, "the save button");

    // The editor: its bar on screen, its fields scroll inside it.
    f.N1->trigger();
    Settle();
    TEditFrame* editor = TEditFrame::Instance();
    ASSERT_NE(editor, nullptr);
    for (TPictureButton* b : {editor->Image1, editor->Image10, editor->Image11, editor->Image13})
        ExpectOnScreen(b, b->accessibleName().toUtf8().constData(), b == editor->Image13 ? 10 : 0);
    if (editor->ScrollBox1->viewport()->height() < editor->ScrollBox1->widget()->height()) {
        EXPECT_GT(editor->ScrollBox1->verticalScrollBar()->maximum(), 0);
    }
    editor->Image12->PerformClick();
    Settle();

    // The criteria frame and its bar.
    f.Image8->PerformClick();
    Settle();
    ASSERT_TRUE(f.FindFrame);
    for (const char* name : {"Image11", "Image12", "Image13"})
        ExpectOnScreen(f.FindFrame->findChild<TPictureButton*>(name), name,
                       std::string(name) == "Image13" ? 10 : 0);
    ExpectOnScreen(f.FindFrame->findChild<QScrollArea*>("ScrollBox1"), "the criteria");
    for (int i = 0; i < 3; ++i) ExpectOnScreen(f.MYFNDIMG[static_cast<size_t>(i)], "a profile button");
    f.Image8->PerformClick();
    Settle();

    // The update frame and its two buttons.
    f.Image4->PerformClick();
    Settle();
    ASSERT_TRUE(f.UpLinkFrame);
    for (const char* name : {"Image2", "Image3"})
        ExpectOnScreen(f.UpLinkFrame->findChild<TPictureButton*>(name), name);
}

// Under a window manager the window is re-created (and re-framed) when its
// stay-on-top flag changes; the menus must still open where they did.
TEST_F(ScreenTest, MenusOpenAtTheSamePlaceAfterStayOnTopIsToggled) {
    TMainForm& f = StartMaximized();
    f.showNormal();
    Settle();
    auto menuAt = [&](TPictureButton* button, QMenu* menu) {
        button->PerformClick();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(menu));
        const QPoint at = menu->pos();
        menu->hide();
        QTest::qWait(50);
        return at;
    };
    const QPoint before1 = menuAt(f.Image2, f.PopupMenu1);
    const QPoint before3 = menuAt(f.Image1, f.PopupMenu3);
    const QPoint windowBefore = f.frameGeometry().topLeft();
    for (int i = 0; i < 2; ++i) {
        f.N3->trigger();
        Settle();
        EXPECT_EQ(f.frameGeometry().topLeft(), windowBefore) << "the window moved, toggle " << i + 1;
        EXPECT_EQ(menuAt(f.Image2, f.PopupMenu1), before1) << "after toggle " << i + 1;
        EXPECT_EQ(menuAt(f.Image1, f.PopupMenu3), before3) << "after toggle " << i + 1;
    }
}

}  // namespace
}  // namespace silvar::ui

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0) return RUN_ALL_TESTS();
    const char* screen = std::getenv("SILVAR_TEST_SCREEN");
    const char* wm = std::getenv("SILVAR_TEST_WM");
    int result = 0;
    if (silvar::ui::StartDisplay(screen && *screen ? screen : "1600x1000", wm ? wm : "")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        silvar::ui::TApplication app(argc, argv);
        silvar::ui::SetFatalExitCode(86);
        silvar::testing::QuestionsFailTheTest();
        result = RUN_ALL_TESTS();
    } else {
        result = RUN_ALL_TESTS();  // every test tells why it is skipped
    }
    silvar::ui::End(silvar::ui::wmPid);
    silvar::ui::End(silvar::ui::xvfbPid);
    return result;
}
