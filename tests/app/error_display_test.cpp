// The application's general error display: an exception that escapes an event
// handler shows its text in one message box, the rest of that handler does not
// run, and the application goes on. A FatalError ends the process with exit
// code 0 after a plain message.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/Application.h"
#include "catalog/program.h"
#include "platform/errors.h"
#include "ui/Dialogs.h"

namespace silvar::ui {
namespace {

const QEvent::Type kThrow = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kFatal = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kCount = static_cast<QEvent::Type>(QEvent::registerEventType());

// A widget whose handlers throw on request.
class Thrower : public QWidget {
public:
    int handled = 0;

protected:
    bool event(QEvent* e) override {
        if (e->type() == kThrow) throw DatabaseError("Таблица не найдена: phones.db");
        if (e->type() == kFatal) throw FatalError("ERROR IN 303-317 LINES!");
        if (e->type() == kCount) {
            ++handled;
            return true;
        }
        return QWidget::event(e);
    }
};

class ErrorDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        SetMessageAnswerer([this](const DialogMessage& m) { messages.push_back(m); });
    }
    void TearDown() override { SetMessageAnswerer(nullptr); }
    std::vector<DialogMessage> messages;
};

TEST_F(ErrorDisplay, AnExceptionFromAHandlerIsShownOnceAndTheWidgetStaysUsable) {
    Thrower w;
    QEvent boom(kThrow);
    QCoreApplication::sendEvent(&w, &boom);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, FromUtf8(program::kApplicationTitle));
    EXPECT_EQ(messages[0].text, QString::fromUtf8("Таблица не найдена: phones.db"));
    EXPECT_EQ(messages[0].icon, MsgIcon::Error);

    QEvent count(kCount);
    QCoreApplication::sendEvent(&w, &count);
    EXPECT_EQ(w.handled, 1);
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(ErrorDisplay, ExceptionsFromQueuedEventsAndTimersAreShownAndTheLoopGoesOn) {
    Thrower w;
    QCoreApplication::postEvent(&w, new QEvent(kThrow));
    QCoreApplication::postEvent(&w, new QEvent(kCount));
    bool timerRan = false;
    QTimer::singleShot(0, &w, [&] {
        timerRan = true;
        throw std::runtime_error("disk full");
    });
    QCoreApplication::postEvent(&w, new QEvent(kCount));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(timerRan);
    EXPECT_EQ(w.handled, 2);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, QString::fromUtf8("Таблица не найдена: phones.db"));
    EXPECT_EQ(messages[1].text, "disk full");
}

// The fatal end: the plain message (caption the application title), then exit
// code 0 at once. The answer is written to stderr for the parent to match.
void FatalFromHandler() {
    SetMessageAnswerer([](const DialogMessage& m) {
        std::fprintf(stderr, "shown: [%s] [%s]\n", m.caption.toUtf8().constData(),
                     m.text.toUtf8().constData());
    });
    Thrower w;
    QEvent fatal(kFatal);
    QCoreApplication::sendEvent(&w, &fatal);
    std::fprintf(stderr, "still running\n");
    std::exit(3);
}

// The save, print and preview dialogs come from the toolkit; the application
// gives them the program's language.
TEST(ToolkitDialogs, SpeakRussian) {
    for (const char* text : {"File &name:", "Look in:"}) {
        const QString shown = QCoreApplication::translate("QFileDialog", text);
        EXPECT_NE(shown, QString::fromLatin1(text)) << text;
    }
}

// The splash window stays on top while the tree loads; an error shown then
// must not open under it (nor under a main window kept on top) unseen.
TEST(MessageBox, StaysAboveWindowsThatStayOnTop) {
    SetMessageAnswerer(nullptr);
    unsetenv("SILVAR_DIALOG_LOG");
    bool seen = false;
    bool onTop = false;
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                seen = true;
                onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
                box->accept();
            }
    });
    ShowMessage(FromUtf8(program::kApplicationTitle), QString::fromUtf8("Ошибка"), MsgIcon::Error);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(onTop);
}

TEST(FatalEnd, AFatalErrorInAHandlerShowsAPlainMessageAndExitsWithZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(FatalFromHandler(), ::testing::ExitedWithCode(0),
                "shown: \\[БД Силвар 3.0\\] \\[ERROR IN 303-317 LINES!\\]");
}

TEST(FatalEnd, FatalExitShowsThePlainMessageThenEndsWithZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            SetMessageAnswerer([](const DialogMessage& m) {
                std::fprintf(stderr, "shown: [%s]\n", m.text.toUtf8().constData());
            });
            FatalExit(QString::fromUtf8("ERROR IN ADDPHONES FUNC!"));
        },
        ::testing::ExitedWithCode(0), "shown: \\[ERROR IN ADDPHONES FUNC!\\]");
}

}  // namespace
}  // namespace silvar::ui
