// The bar of picture buttons shared by the editor and criteria frames: the
// placement from the right edge, the face rules driven by real mouse events,
// and the order of a release's face, click and mouse-up handler.
#include "ui/ButtonBar.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>

#include "ui/ImageList.h"
#include "ui/PictureButton.h"

namespace silvar::ui {
namespace {

TImageList SolidFaces(QSize size, int count) {
    std::vector<QPixmap> faces;
    for (int i = 0; i < count; ++i) {
        QPixmap pm(size);
        pm.fill(QColor(10 * i, 100, 200));
        faces.push_back(pm);
    }
    return TImageList(size, std::move(faces));
}

TEST(ButtonBar, RightAlignedLefts) {
    struct Case {
        int width;
        std::vector<int> widths;
        std::vector<int> lefts;
    };
    const Case cases[] = {
        {600, {50, 50, 50}, {440, 500, 560}},  // the last one reaches to 610
        {659, {50, 50, 50}, {499, 559, 619}},
        {100, {50, 50, 50}, {-60, 0, 60}},  // a narrow bar: nothing stops them going off the left
        {300, {20, 50}, {230, 260}},
        {300, {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RightAlignedLefts(c.width, c.widths), c.lefts) << "width " << c.width;
}

struct Bar : ::testing::Test {
    TImageList small = SolidFaces({20, 20}, 6);
    TImageList large = SolidFaces({50, 50}, 9);
    TButtonBar bar{nullptr};
    TPictureButton* left = bar.AddButton("Image1", "Последняя", small, 3, {5, 8});
    TPictureButton* b11 = bar.AddRightButton("Image11", "Сохранить", large, 0);
    TPictureButton* b12 = bar.AddRightButton("Image12", "Отмена", large, 3);
    TPictureButton* b13 = bar.AddRightButton("Image13", "Справка", large, 6);
    void SetUp() override {
        bar.resize(600, TButtonBar::kHeight);
        bar.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    }
    void MoveOver(QWidget* w) { QTest::mouseMove(w, {w->width() / 2, w->height() / 2}); }
    // Two steps: a move to where the pointer already is (say, where the test
    // before left it) sends no event.
    void OverBackground() {
        QTest::mouseMove(&bar, {299, 4});
        QTest::mouseMove(&bar, {300, 5});
    }
};

TEST_F(Bar, PlacesTheLargeButtonsFromTheRightOnEveryResize) {
    EXPECT_EQ(bar.height(), 70);
    EXPECT_EQ(left->pos(), QPoint(5, 8));
    EXPECT_EQ(b11->pos(), QPoint(440, 10));
    EXPECT_EQ(b12->pos(), QPoint(500, 10));
    EXPECT_EQ(b13->pos(), QPoint(560, 10));
    bar.resize(800, TButtonBar::kHeight);
    EXPECT_EQ(b13->x(), 760);
    EXPECT_EQ(left->pos(), QPoint(5, 8));
}

TEST_F(Bar, ButtonsStartOnTheirNormalFaceWithTheLatchDown) {
    for (TPictureButton* b : bar.Buttons()) EXPECT_EQ(b->Tag, 0) << b->objectName().toStdString();
    EXPECT_EQ(left->FaceIndex(), 3);
    EXPECT_EQ(b13->FaceIndex(), 6);
    EXPECT_EQ(b12->accessibleName(), "Отмена");
    // No hot face before the pointer has crossed the bar's background.
    MoveOver(b12);
    EXPECT_EQ(b12->FaceIndex(), 3);
}

TEST_F(Bar, FacesFollowThePointerAndTheMouseButtons) {
    OverBackground();
    for (TPictureButton* b : bar.Buttons()) EXPECT_EQ(b->Tag, 1);
    MoveOver(b12);
    EXPECT_EQ(b12->FaceIndex(), 4);
    EXPECT_EQ(b12->Tag, 0);
    QTest::mousePress(b12, Qt::RightButton);
    EXPECT_EQ(b12->FaceIndex(), 5);
    QTest::mouseRelease(b12, Qt::RightButton);
    EXPECT_EQ(b12->FaceIndex(), 4);
    // Leaving straight onto another button leaves the first one lit.
    MoveOver(b13);
    EXPECT_EQ(b12->FaceIndex(), 4);
    EXPECT_EQ(b13->FaceIndex(), 7);
    OverBackground();
    EXPECT_EQ(b12->FaceIndex(), 3);
    EXPECT_EQ(b13->FaceIndex(), 6);
}

TEST_F(Bar, ADisabledButtonCountsAsTheBackground) {
    OverBackground();
    MoveOver(left);
    ASSERT_EQ(left->FaceIndex(), 4);
    b11->setEnabled(false);
    MoveOver(b11);
    EXPECT_EQ(b11->FaceIndex(), 0);
    EXPECT_EQ(left->FaceIndex(), 3);  // the move reached the bar: normal faces again
}

TEST_F(Bar, AReleaseDrawsTheHotFaceAfterTheClickAndBeforeTheFramesHandler) {
    std::vector<std::string> order;
    QObject::connect(b11, &TPictureButton::Click, [&] { order.push_back("click"); });
    QObject::connect(b11, &TPictureButton::MouseUp, [&] {
        order.push_back(b11->FaceIndex() == 1 ? "up after hot face" : "up before hot face");
    });
    QTest::mouseClick(b11, Qt::LeftButton);
    EXPECT_EQ(order, (std::vector<std::string>{"click", "up after hot face"}));
}

}  // namespace
}  // namespace silvar::ui
