// The message window: its painted background and frame, its text, and the
// wait and dismissable notices.
#include "app/TempForm.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <stdexcept>

namespace silvar::ui {
namespace {

TEST(TempForm, GradientRowsRunFromWhiteToTheDarkBlueAtTheBottom) {
    const QImage g = TTempForm::PaintGradient(TTempForm::kWidth, TTempForm::kHeight);
    ASSERT_EQ(g.size(), QSize(397, 227));
    EXPECT_EQ(g.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(g.pixel(200, 226), qRgb(96, 160, 228));
    // Near row 127 the main window's sky blue is reached.
    const QColor mid = g.pixelColor(0, 127);
    EXPECT_NEAR(mid.red(), 166, 1);
    EXPECT_NEAR(mid.green(), 202, 1);
    EXPECT_NEAR(mid.blue(), 240, 1);
    for (int y = 0; y < g.height(); ++y) {
        for (int x = 1; x < g.width(); ++x) ASSERT_EQ(g.pixel(x, y), g.pixel(0, y)) << y;
        if (y > 0) {
            ASSERT_LE(qRed(g.pixel(0, y)), qRed(g.pixel(0, y - 1)));
            ASSERT_LE(qBlue(g.pixel(0, y)), qBlue(g.pixel(0, y - 1)));
        }
    }
}

TEST(TempForm, WindowShowsTheGradientInsideABlackFrame) {
    TTempForm form;
    form.ShowText(QString::fromUtf8("Подождите..."));
    form.show();
    const QImage shot = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shot.size(), QSize(397, 227));
    const QImage g = TTempForm::PaintGradient(397, 227);
    const int w = shot.width(), h = shot.height();
    for (int x = 0; x < w; ++x) {
        ASSERT_EQ(shot.pixel(x, 0), qRgb(0, 0, 0)) << x;
        ASSERT_EQ(shot.pixel(x, h - 1), qRgb(0, 0, 0)) << x;
    }
    for (int y = 0; y < h; ++y) {
        ASSERT_EQ(shot.pixel(0, y), qRgb(0, 0, 0)) << y;
        ASSERT_EQ(shot.pixel(w - 1, y), qRgb(0, 0, 0)) << y;
    }
    // Inside the frame, clear of the centred text: the gradient's own rows.
    for (int y : {1, 2, 100, 127, 225}) EXPECT_EQ(shot.pixel(3, y), g.pixel(3, y)) << y;
    EXPECT_EQ(shot.pixel(3, 1), qRgb(254, 254, 254));
    EXPECT_EQ(shot.pixel(3, 225), g.pixel(3, 225));

    // A repaint paints the same again.
    form.repaint();
    EXPECT_EQ(form.grab().toImage().convertToFormat(QImage::Format_RGB32), shot);
}

TEST(TempForm, WindowSettingsAndText) {
    TTempForm form;
    EXPECT_EQ(form.size(), QSize(397, 227));
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(form.CanClose);
    const QFont font = form.Label1->font();
    EXPECT_TRUE(font.bold());
    EXPECT_EQ(font.pixelSize(), 16);
    EXPECT_EQ(font.family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(form.Label1->alignment(), Qt::AlignCenter);
    form.show();
    EXPECT_EQ(form.Label1->geometry(), form.rect());
    form.ShowText(QString::fromUtf8("Поиск...\nПодождите\nнемного"));
    EXPECT_EQ(form.Label1->text().count('\n'), 2);
    EXPECT_FALSE(form.Label1->wordWrap());
}

TEST(TempForm, AClickClosesOnlyWhenAllowed) {
    TTempForm form;
    TempForm = &form;
    form.show();
    QTest::mouseClick(form.Label1, Qt::LeftButton);
    EXPECT_TRUE(form.isVisible()) << "a wait notice ignores the click";
    form.close();
    EXPECT_TRUE(form.isVisible()) << "nor can it be closed otherwise";
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_TRUE(form.isVisible());

    form.CanClose = true;
    QTest::mouseClick(form.Label1, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    TempForm = nullptr;
}

TEST(TempForm, WaitNoticeDisablesTheOwnerWhileTheOperationRuns) {
    QWidget owner;
    owner.show();
    bool ran = false;
    RunWithWaitNotice(&owner, QString::fromUtf8("Загрузка..."), [&] {
        ran = true;
        EXPECT_FALSE(owner.isEnabled());
        ASSERT_NE(TempForm, nullptr);
        EXPECT_TRUE(TempForm->isVisible());
        EXPECT_EQ(TempForm->Label1->text(), QString::fromUtf8("Загрузка..."));
        EXPECT_FALSE(TempForm->CanClose);
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(TempForm, nullptr);
    EXPECT_TRUE(owner.isEnabled());
}

// A keyboard user keeps their place: the control that had the focus before
// the window was disabled has it again after the notice.
TEST(TempForm, WaitNoticeGivesTheFocusBackWhereItWas) {
    QWidget owner;
    auto* first = new QLineEdit(&owner);
    auto* second = new QLineEdit(&owner);
    second->move(0, 40);
    owner.show();
    owner.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
    second->setFocus();
    ASSERT_TRUE(second->hasFocus());
    RunWithWaitNotice(&owner, "x", [] {});
    // The window's focused control, which takes the keys once it is active.
    EXPECT_EQ(owner.focusWidget(), second);
    EXPECT_NE(owner.focusWidget(), first);
}

TEST(TempForm, WaitNoticeGivesTheWindowBackWhenTheOperationFails) {
    QWidget owner;
    owner.show();
    EXPECT_THROW(RunWithWaitNotice(&owner, "x", [] { throw std::runtime_error("boom"); }),
                 std::runtime_error);
    EXPECT_EQ(TempForm, nullptr);
    EXPECT_TRUE(owner.isEnabled());
}

TEST(TempForm, DismissableNoticeWaitsForAClickOnItsText) {
    QWidget owner;
    owner.show();
    bool shown = false;
    QTimer::singleShot(0, [&] {
        ASSERT_NE(TempForm, nullptr);
        shown = TempForm->isVisible() && TempForm->isModal() && TempForm->CanClose &&
                TempForm->Label1->text() == QString::fromUtf8("Ничего не найдено");
        QTest::mouseClick(TempForm->Label1, Qt::LeftButton);
    });
    ShowDismissableNotice(&owner, QString::fromUtf8("Ничего не найдено"));
    EXPECT_TRUE(shown);
    EXPECT_EQ(TempForm, nullptr);
}

}  // namespace
}  // namespace silvar::ui
