// Picture buttons: faces copied onto the button's own picture, the face latch
// of the bars, the order of mouse signals, and the face sets of the artwork.
#include "ui/PictureButton.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/errors.h"
#include "ui/Dialogs.h"
#include "ui/artwork.h"

namespace silvar::ui {
namespace {

// A list of solid faces, each its own colour, so a picture shows which face it holds.
TImageList SolidFaces(QSize size, int count) {
    std::vector<QPixmap> faces;
    for (int i = 0; i < count; ++i) {
        QPixmap pm(size);
        pm.fill(QColor(10 * i, 100, 200));
        faces.push_back(pm);
    }
    return TImageList(size, std::move(faces));
}

QRgb PictureAt(const TPictureButton& b, QPoint p) { return b.Picture().toImage().pixel(p); }

TEST(PictureButton, DrawFaceCopiesTheFaceOverThePicture) {
    const TImageList list = SolidFaces({20, 20}, 3);
    TPictureButton b(nullptr, "Image1", {20, 20});
    EXPECT_EQ(b.objectName(), "Image1");
    EXPECT_EQ(b.size(), QSize(20, 20));
    EXPECT_EQ(b.FaceIndex(), -1);
    b.DrawFace(list, 2);
    EXPECT_EQ(b.FaceIndex(), 2);
    EXPECT_EQ(b.FaceList(), &list);
    EXPECT_EQ(PictureAt(b, {19, 19}), QColor(20, 100, 200).rgb());
    // Opaque copy: a half-transparent face replaces the picture, not blends in.
    QPixmap glass(20, 20);
    glass.fill(QColor(255, 0, 0, 128));
    const TImageList glassList({20, 20}, {glass});
    b.DrawFace(glassList, 0);
    EXPECT_EQ(b.Picture().toImage().pixelColor(5, 5).alpha(), 128);
    EXPECT_THROW(b.DrawFace(list, 3), Error);
}

TEST(PictureButton, FaceLatchOfTheBars) {
    const TImageList list = SolidFaces({20, 20}, 3);
    TPictureButton b(nullptr, "Image1", {20, 20});
    ASSERT_EQ(b.Tag, 0);
    b.DrawHotFace(list, 1);  // no hot face before the normal one has shown
    EXPECT_EQ(b.FaceIndex(), -1);
    b.DrawNormalFace(list, 0);
    EXPECT_EQ(b.FaceIndex(), 0);
    EXPECT_EQ(b.Tag, 1);
    b.DrawNormalFace(list, 0);  // already normal: nothing
    EXPECT_EQ(b.Tag, 1);
    b.DrawHotFace(list, 1);
    EXPECT_EQ(b.FaceIndex(), 1);
    EXPECT_EQ(b.Tag, 0);
    b.DrawHotFace(list, 1);
    EXPECT_EQ(b.Tag, 0);
    b.DrawFace(list, 2);  // pressed: the latch does not move
    EXPECT_EQ(b.Tag, 0);
    b.DrawNormalFace(list, 0);
    EXPECT_EQ(b.FaceIndex(), 0);
}

TEST(PictureButton, ALeftClickComesAsDownClickUp) {
    TPictureButton b(nullptr, "Image1", {50, 50});
    b.show();
    std::vector<std::string> order;
    QObject::connect(&b, &TPictureButton::MouseDown, [&] { order.push_back("down"); });
    QObject::connect(&b, &TPictureButton::Click, [&] { order.push_back("click"); });
    QObject::connect(&b, &TPictureButton::MouseUp, [&] { order.push_back("up"); });
    QTest::mouseClick(&b, Qt::LeftButton, {}, {10, 10});
    EXPECT_EQ(order, (std::vector<std::string>{"down", "click", "up"}));

    order.clear();
    QTest::mouseClick(&b, Qt::RightButton, {}, {10, 10});
    EXPECT_EQ(order, (std::vector<std::string>{"down", "up"})) << "a right click runs no click";

    order.clear();
    QTest::mousePress(&b, Qt::LeftButton, {}, {10, 10});
    QTest::mouseRelease(&b, Qt::LeftButton, {}, {80, 10});
    EXPECT_EQ(order, (std::vector<std::string>{"down", "up"})) << "released outside: no click";

    // A double click as the window system delivers it: a click, then the
    // second press as a double click and its release.
    order.clear();
    QTest::mouseClick(&b, Qt::LeftButton, {}, {10, 10});
    QMouseEvent second(QEvent::MouseButtonDblClick, QPointF(10, 10), b.mapToGlobal(QPointF(10, 10)),
                       Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&b, &second);
    QTest::mouseRelease(&b, Qt::LeftButton, {}, {10, 10});
    EXPECT_EQ(order, (std::vector<std::string>{"down", "click", "up", "down", "up"}))
        << "a double click clicks once";
}

TEST(PictureButton, CentredPictureStandsInTheMiddle) {
    TPictureButton b(nullptr, "Image8", {180, 30});
    QPixmap face(100, 30);
    face.fill(Qt::red);
    b.SetPicture(face);
    b.SetCenter(true);
    const QImage shot = b.grab().toImage();
    EXPECT_EQ(shot.pixelColor(90, 15), QColor(Qt::red));
    EXPECT_NE(shot.pixelColor(20, 15), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(41, 15), QColor(Qt::red));
}

TEST(Artwork, FaceSetsHaveTheirCountsAndSizesAtEveryScale) {
    struct Set {
        const char* name;
        TImageList (*make)(qreal);
        int count;
        QSize size;
    };
    const Set sets[] = {
        {"tool buttons", artwork::ToolButtonFaces, 18, {50, 50}},
        {"editor bar", artwork::EditorBarFaces, 30, {20, 20}},
        {"large bar", artwork::LargeBarFaces, 9, {50, 50}},
        {"search toggle", artwork::SearchToggleFaces, 6, {100, 30}},
        {"search panel", artwork::SearchPanelFaces, 8, {25, 25}},
        {"update buttons", artwork::UpdateButtonPictures, 6, {120, 35}},
    };
    for (qreal dpr : {1.0, 2.0}) {
        for (const Set& s : sets) {
            const TImageList list = s.make(dpr);
            ASSERT_EQ(list.Count(), s.count) << s.name;
            EXPECT_EQ(list.Size(), s.size) << s.name;
            for (int i = 0; i < list.Count(); ++i) {
                const QPixmap& face = list.Face(i);
                EXPECT_EQ(face.deviceIndependentSize().toSize(), s.size) << s.name << " " << i;
                EXPECT_EQ(face.devicePixelRatio(), dpr) << s.name;
                EXPECT_EQ(face.size(), s.size * dpr) << s.name;
                // Opaque faces: a face replaces whatever the button showed.
                const QImage img = face.toImage();
                EXPECT_EQ(img.pixelColor(0, 0).alpha(), 255) << s.name << " " << i;
                // Faces of one button differ from each other.
                if (i > 0 && s.count % 3 == 0 && i % 3 != 0) {
                    EXPECT_NE(img, list.Face(i - 1).toImage()) << s.name << " " << i;
                }
            }
        }
    }
}

// A disabled button shows its face dimmed (the glyph a faint colourless
// ghost, the bar's colour around it untouched, so no box shows), so a user can
// tell it from an enabled one; enabling it shows the face as it is again. The
// picture itself and the face latch are left alone.
TEST(PictureButton, ADisabledButtonShowsItsFaceDimmed) {
    QWidget parent;
    parent.resize(60, 60);
    const TImageList faces = artwork::ToolButtonFaces(1.0);
    TPictureButton b(&parent, "Image5", {50, 50});
    b.DrawFace(faces, 9);
    b.Tag = 1;
    // How far the glyph stands out from the ground, and how coloured it is.
    auto contrast = [](const QImage& img) {
        const QColor ground = img.pixelColor(0, 0);
        long sum = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                sum += std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) +
                       std::abs(c.blue() - ground.blue());
            }
        return sum;
    };
    const QImage enabled = b.grab().toImage();
    const QImage picture = b.Picture().toImage();
    b.setEnabled(false);
    const QImage disabled = b.grab().toImage();
    EXPECT_NE(enabled, disabled);
    EXPECT_EQ(disabled.pixel(0, 0), enabled.pixel(0, 0)) << "the ground stays: no box";
    EXPECT_EQ(disabled.pixel(49, 49), enabled.pixel(49, 49));
    EXPECT_LT(contrast(disabled), contrast(enabled) / 2);
    EXPECT_GT(contrast(disabled), 0) << "the glyph still shows";
    EXPECT_EQ(b.Picture().toImage(), picture) << "the picture stays";
    EXPECT_EQ(b.Tag, 1);
    b.setEnabled(true);
    EXPECT_EQ(b.grab().toImage(), enabled);
}

// A press by assistive technology is a left click's signals, in order, and
// nothing on a disabled button.
TEST(PictureButton, PerformClickGivesTheSignalsOfALeftClick) {
    TPictureButton b(nullptr, "Image1", {20, 20});
    std::vector<std::string> seen;
    QObject::connect(&b, &TPictureButton::MouseDown,
                     [&](Qt::MouseButton, QPoint) { seen.push_back("down"); });
    QObject::connect(&b, &TPictureButton::Click, [&] { seen.push_back("click"); });
    QObject::connect(&b, &TPictureButton::MouseUp,
                     [&](Qt::MouseButton, QPoint) { seen.push_back("up"); });
    b.PerformClick();
    EXPECT_EQ(seen, (std::vector<std::string>{"down", "click", "up"}));
    b.setEnabled(false);
    b.PerformClick();
    EXPECT_EQ(seen.size(), 3u);
}

// Inside the program, as the bridge to the desktop reads it: a button named
// by its accessible name, else by its hint, with a press action.
TEST(PictureButton, IsReportedAsAButtonNamedByItsNameElseItsHint) {
    QWidget parent;
    auto* hinted = new TPictureButton(&parent, "Image6", {20, 20});
    hinted->setToolTip(QString::fromUtf8("Печать..."));
    auto* named = new TPictureButton(&parent, "Image9", {20, 20});
    named->setToolTip(QString::fromUtf8("Следующая"));
    named->setAccessibleName(QString::fromUtf8("Следующая запись"));
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(hinted);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::Button);
    EXPECT_EQ(a->text(QAccessible::Name), QString::fromUtf8("Печать..."));
    QAccessibleInterface* n = QAccessible::queryAccessibleInterface(named);
    EXPECT_EQ(n->text(QAccessible::Name), QString::fromUtf8("Следующая запись"));
    ASSERT_NE(n->actionInterface(), nullptr);
    EXPECT_TRUE(
        n->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    int clicks = 0;
    QObject::connect(named, &TPictureButton::Click, [&] { ++clicks; });
    n->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicks, 1);
    named->setEnabled(false);
    EXPECT_TRUE(n->state().disabled);
}

// The contrast ratio (as for text on a screen) between the ground at the
// picture's corner and the pixel that stands out from it most.
double GlyphContrast(const QImage& img) {
    auto luminance = [](const QColor& c) {
        auto lin = [](double v) {
            v /= 255.0;
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * lin(c.red()) + 0.7152 * lin(c.green()) + 0.0722 * lin(c.blue());
    };
    const double ground = luminance(img.pixelColor(0, 0));
    double best = 1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const double l = luminance(img.pixelColor(x, y));
            best = std::max(best, (std::max(l, ground) + 0.05) / (std::min(l, ground) + 0.05));
        }
    return best;
}

// The editor bar's small buttons: an enabled one shows its glyph plainly, a
// disabled one only as a ghost, so the two are told apart at a glance.
TEST(Artwork, EditorBarGlyphsStandOutAndTheirDisabledGhostsDoNot) {
    const TImageList faces = artwork::EditorBarFaces(1.0);
    QWidget parent;
    for (int k = 0; k < 10; ++k) {
        TPictureButton b(&parent, "Image", {20, 20});
        b.DrawFace(faces, 3 * k);
        const double enabled = GlyphContrast(b.grab().toImage());
        b.setEnabled(false);
        const double disabled = GlyphContrast(b.grab().toImage());
        EXPECT_GE(enabled, 3.0) << "button " << k + 1;
        EXPECT_LE(disabled, 1.5) << "button " << k + 1;
        EXPECT_GT(disabled, 1.02) << "the ghost still shows, button " << k + 1;
    }
}

// The glyph's pixels of each column (how far each stands out from the ground).
std::vector<int> ColumnInk(const QImage& img) {
    const QColor ground = img.pixelColor(0, 0);
    std::vector<int> ink(static_cast<size_t>(img.width()));
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (std::abs(img.pixelColor(x, y).lightness() - ground.lightness()) > 25)
                ++ink[static_cast<size_t>(x)];
    return ink;
}

// The faces say where the buttons go: the first button (to the last record)
// has its bar at the right end, the fourth (to the first record) at the left.
TEST(Artwork, TheSkipFacesHaveTheirBarAtTheEndTheyGoTo) {
    const TImageList faces = artwork::EditorBarFaces(4.0);  // big enough to tell a bar
    // The side whose outermost eight columns of ink are all nearly full
    // height: the bar's (a triangle's base narrows within them).
    auto barSide = [&](int face) {
        const std::vector<int> ink = ColumnInk(faces.Face(face).toImage());
        int first = 0, last = static_cast<int>(ink.size()) - 1;
        while (first < last && ink[static_cast<size_t>(first)] == 0) ++first;
        while (last > first && ink[static_cast<size_t>(last)] == 0) --last;
        const int tall = *std::max_element(ink.begin(), ink.end()) * 9 / 10;
        auto full = [&](int from, int step) {
            for (int i = 0; i < 8; ++i)
                if (ink[static_cast<size_t>(from + step * i)] < tall) return false;
            return true;
        };
        if (full(last, -1) && !full(first, 1)) return 'R';
        if (full(first, 1) && !full(last, -1)) return 'L';
        return '?';
    };
    EXPECT_EQ(barSide(0), 'R') << "Image1: last record";
    EXPECT_EQ(barSide(9), 'L') << "Image4: first record";
}

// Every way of pressing reaches the application's error display: an error
// thrown by the button's handler during a press through the accessibility
// interface is shown, not let out to the caller.
TEST(PictureButton, AnErrorOfAPressByAssistiveTechnologyReachesTheErrorDisplay) {
    std::vector<QString> shown;
    SetMessageAnswerer([&](const DialogMessage& m) { shown.push_back(m.text); });
    QWidget parent;
    auto* b = new TPictureButton(&parent, "Image6", {20, 20});
    QObject::connect(b, &TPictureButton::Click, [] { throw Error("Операция невозможна"); });
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(b);
    ASSERT_NE(a, nullptr);
    EXPECT_NO_THROW(a->actionInterface()->doAction(QAccessibleActionInterface::pressAction()));
    EXPECT_NO_THROW(b->PerformClick());
    SetMessageAnswerer(nullptr);
    EXPECT_EQ(shown, (std::vector<QString>(2, QString::fromUtf8("Операция невозможна"))));
}

TEST(Artwork, SkyBlueFacesShowTheBackgroundAtTheirCorners) {
    const TImageList tools = artwork::ToolButtonFaces(1.0);
    for (int i = 0; i < tools.Count(); ++i)
        EXPECT_EQ(tools.Face(i).toImage().pixelColor(1, 1), artwork::kSkyBlue) << i;
    const QImage update = artwork::UpdateButtonPictures(1.0).Face(0).toImage();
    EXPECT_EQ(update.pixelColor(0, 0), QColor(Qt::white));
}

TEST(Artwork, LogoAndSplashSizes) {
    for (qreal dpr : {1.0, 2.0}) {
        EXPECT_EQ(artwork::Logo(dpr).deviceIndependentSize().toSize(), QSize(300, 70));
        EXPECT_EQ(artwork::Splash(dpr).deviceIndependentSize().toSize(), QSize(500, 300));
    }
    // The logo lies on the panel's background: its corner is transparent.
    EXPECT_EQ(artwork::Logo(1.0).toImage().pixelColor(299, 0).alpha(), 0);
}

// The window icon draws its design once for all sizes: each size must come
// out as the icon of that size drawn alone, pixel for pixel.
TEST(Artwork, WindowIconHoldsEverySizeAsDrawnAlone) {
    const QIcon icon = artwork::AppIconSet();
    const QList<QSize> sizes = icon.availableSizes();
    ASSERT_EQ(sizes.size(), 7);
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        ASSERT_TRUE(sizes.contains(QSize(size, size))) << size;
        const QImage alone = artwork::AppIcon(size).toImage();
        const QImage inSet = icon.pixmap(QSize(size, size)).toImage().convertToFormat(alone.format());
        EXPECT_EQ(inSet, alone) << size;
    }
}

}  // namespace
}  // namespace silvar::ui
