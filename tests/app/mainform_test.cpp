// The main window on a small program folder of its own: layout, tool button
// faces, menus, command modes, the tree with its cache, and the clean-up on
// close. Controls are found by their object names, as a user's clicks reach
// them.
#include "app/MainForm.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QWebEngineView>
#include <algorithm>
#include <filesystem>
#include <map>

#include "app/Application.h"
#include "app/DataModule.h"
#include "app/FormLoad.h"
#include "app/ModelTreeModel.h"
#include "app/site_address.h"
#include "catalog/model_tree.h"
#include "catalog/phone_record.h"
#include "catalog/program.h"
#include "csv/catalog_csv.h"
#include "csv/csv.h"
#include "pages/MainFrame.h"
#include "platform/dataset.h"
#include "platform/registry.h"
#include "support/program_window.h"
#include "support/temp_dir.h"
#include "ui/Dialogs.h"
#include "ui/PictureButton.h"

namespace silvar::ui {
namespace {

// Runs the whole main window in a temporary program folder and checks what the user would meet:
// control states, status text, messages, the current record of Tel and the files on disk. The
// fixture makes the folder, the registry file and a catcher for message boxes. A test then adds
// records or a cache file and shows the window after that, since the first show loads the tree.
// Results that come after a pause are polled with this macro, which evaluates both arguments many
// times, so they must have no side effects, and gives up after about two seconds.
#define WAIT_EXPECT_EQ(actual, expected)                                            \
    do {                                                                            \
        for (int waited = 0; waited < 2000 && (actual) != (expected); waited += 10) \
            QTest::qWait(10);                                                       \
        EXPECT_EQ(actual, expected);                                                \
    } while (0)

namespace fs = std::filesystem;
using silvar::testing::ReadFile;
using silvar::testing::TempDir;
using silvar::testing::W;
using silvar::testing::WriteFile;
using Records = std::vector<std::pair<std::string, std::string>>;

// Six models under four makers, chosen for the hard cases. 3310 exists under two makers, so a
// search by model name alone is not enough. Nokia and nokia differ only in letter case and stay
// separate makers. The records of Nokia and of Siemens are not next to each other, so the tree has
// to gather them. The last pair is Cyrillic.
const Records kCatalog = {{"Nokia", "3310"},   {"Siemens", "C35"}, {"Nokia", "8210"},
                          {"Siemens", "3310"}, {"nokia", "x"},     {W("Сименс"), W("А50")}};

// Catches what the open URL request of the desktop would get.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // The requested addresses in the order they came, so a test can tell the first click from the
    // second.
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls this by its name, given as the string "Open", so it has to stay a
    // slot with one QUrl parameter; a rename must be made in both places.
    void Open(const QUrl& url) { urls.push_back(url); }
};

class MainFormTest : public ::testing::Test {
protected:
    // The registry variable is set before a window exists, so that the program and the tests use
    // this folder's file and not the user's. The message catcher takes the place of the real box:
    // a test reads messages_ afterwards, where a modal window would wait for a click.
    void SetUp() override {
        for (const char* d : {"system", "main/img", "userprofile"})
            fs::create_directories(dir_ / d);
        db::CreateTableFile(dir_ / "system/phones.db", catalog::PhonesTableDdl());
        db::CreateTableFile(dir_ / "system/pars.db", catalog::ParsTableDdl());
        WriteFile(dir_ / "main/index.htm", "<html><body>start</body></html>");
        // Templates for the model page and the report that clicks in the tree show.
        WriteFile(dir_ / "main/template.htm", "<html><body>phonename</body></html>");
        WriteFile(dir_ / "main/phone.inc", "<p>FIRM MODEL</p>");
        WriteFile(dir_ / "main/report.htm", "<html><body><!--phone0--><!--phone1--></body></html>");
        registryFile_ = dir_ / "registry.ini";
        setenv("SILVAR_REGISTRY_FILE", registryFile_.c_str(), 1);
        oldDir_ = fs::current_path();
        fs::current_path(dir_.path());
        SetMessageAnswerer([this](const DialogMessage& m) { messages_.push_back(m.text); });
    }

    // The window ends first, while its folder is still the current one and its messages are still
    // caught. FormLoad may be null by now, as a show sets it so, and deleting null does nothing.
    void TearDown() override {
        silvar::testing::EndProgramWindow(form_);
        delete FormLoad;
        FormLoad = nullptr;
        SetMessageAnswerer(nullptr);
        fs::current_path(oldDir_);
        unsetenv("SILVAR_REGISTRY_FILE");
    }

    // Writes through a connection of its own, so it works before the window and its data module
    // exist; both objects are gone again when the function returns. The order of the records
    // matters, because the tree lists makers and models in the order of the table.
    void AddRecords(const Records& records) {
        db::Database database;
        database.AddParam("PATH=" + dir_.path() + "/system/");
        database.Connect();
        db::Table tel;
        tel.SetDatabase(&database);
        tel.SetTableName("phones.db");
        tel.Open();
        for (const auto& [firm, model] : records) {
            tel.Insert();
            tel.SetFieldText(catalog::kFirm, firm);
            tel.SetFieldText(catalog::kModel, model);
            tel.Post();
        }
    }

    // Creation as at start-up: the main window, then the data module.
    TMainForm& Create() {
        form_ = silvar::testing::MakeProgramWindow();
        return *form_;
    }
    // Makes the window if Create has not been called yet, and otherwise shows the one that exists.
    TMainForm& Show() {
        TMainForm& f = form_ ? *form_ : Create();
        f.show();
        return f;
    }

    template <class T = QWidget>
    T* Find(const char* name) {
        // A name that is not found is reported here as a failure, but the test goes on with a null
        // result. Where a null would hide the real cause, the caller needs an ASSERT of its own.
        T* w = form_->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    TPictureButton* Button(const char* name) { return Find<TPictureButton>(name); }
    QAction* Action(const char* name) { return Find<QAction>(name); }

    // The tree as lines "<tabs><text>" (UTF-8).
    std::vector<std::string> TreeLines() {
        std::vector<std::string> out;
        const catalog::ModelTree& tree = form_->TreeModel->Tree();
        // Level is 0 for a maker and 1 for a model, which gives no tab or one tab. This is the
        // layout of the cache file as well, so expected trees and expected cache texts read alike.
        tree.ForEachInTreeOrder([&](catalog::ModelTree::NodeId id) {
            out.push_back(std::string(static_cast<size_t>(tree.Level(id)), '\t') +
                          FromCp1251(tree.Text(id)).toStdString());
        });
        return out;
    }

    // Compares the tree's own texts byte for byte, so "Nokia" does not find "nokia", and expects
    // them in the encoding of the table. The result is invalid when there is no such pair. It
    // should be looked up again after the tree has been rebuilt or filtered, since a QModelIndex
    // is not meant to outlive such a change.
    QModelIndex ModelIndex(const std::string& maker, const std::string& model) {
        TModelTreeModel* m = form_->TreeModel;
        for (int r = 0; r < m->rowCount(); ++r) {
            QModelIndex mk = m->index(r, 0);
            if (m->Tree().Text(m->Node(mk)) != maker) continue;
            for (int c = 0; c < m->rowCount(mk); ++c) {
                QModelIndex md = m->index(c, 0, mk);
                if (m->Tree().Text(m->Node(md)) == model) return md;
            }
        }
        return {};
    }

    // A real click on a tree row.
    void ClickRow(const QModelIndex& index, Qt::MouseButton button) {
        // The rectangle is read after scrollTo, because visualRect is in viewport coordinates and
        // changes with the scroll position. The click goes to the viewport, as that is the part of
        // an item view that receives the mouse.
        TTreeView* tree = form_->TreeView1;
        tree->scrollTo(index);
        QTest::mouseClick(tree->viewport(), button, {}, tree->visualRect(index).center());
    }

    // Declared before form_, and so destroyed after it.
    TempDir dir_;
    std::string registryFile_;
    fs::path oldDir_;
    std::unique_ptr<TMainForm> form_;
    // The texts of the caught messages in the order shown; tests that care about one step clear
    // the list before it.
    std::vector<QString> messages_;
};

// ---- creation and layout

TEST_F(MainFormTest, CreationSetsTheProgramWideState) {
    TMainForm& f = Create();
    EXPECT_EQ(f.ProgramFolder, fs::current_path().string());
    EXPECT_EQ(f.TempPagePath, f.ProgramFolder + "/main/temp.htm");
    EXPECT_EQ(f.ReportCount, 0);
    EXPECT_FALSE(f.ValueListsLoaded);
    EXPECT_TRUE(f.PagePhotoName.empty());
    EXPECT_TRUE(f.FindTreeView.isNull());
    EXPECT_TRUE(f.EditFrame.isNull() && f.FindFrame.isNull() && f.UpLinkFrame.isNull());
    // The text is there before the window has been shown, because opening Tel in the data module
    // writes it. No record was added, hence 0.
    EXPECT_EQ(f.StatusText(), FromCp1251(program::ModelCountText(0)));
}

TEST_F(MainFormTest, WindowLayoutAndLook) {
    TMainForm& f = Show();
    EXPECT_EQ(f.windowTitle(), QString::fromUtf8("БД \"Силвар\""));
    EXPECT_EQ(f.minimumSize(), QSize(740, 550));
    EXPECT_EQ(f.palette().color(QPalette::Window), QColor(166, 202, 240));
    EXPECT_EQ(Find("Panel4")->height(), 70);
    EXPECT_EQ(Find("Image3")->geometry(), QRect(0, 0, 300, 70));
    EXPECT_EQ(Find("Bevel1")->height(), 5);
    EXPECT_EQ(Find("Bevel4")->height(), 5);
    EXPECT_EQ(Find("Panel2")->width(), 190);
    EXPECT_EQ(Find("Splitter1")->width(), 3);
    EXPECT_EQ(Find("Image8")->size(), QSize(180, 30));
    EXPECT_EQ(Find("Image8")->toolTip(), QString::fromUtf8("Панель поиска..."));
    // Outside in: the button row at the top, the status line at the bottom.
    EXPECT_EQ(Find("Panel4")->y(), 5);
    EXPECT_LT(Find("Bevel4")->y(), Find<QLabel>("Label1")->y());
    // mapTo gives the frame's place in the window itself, however deep it lies in other panels;
    // its plain x would be relative to its parent.
    EXPECT_GT(Find("MainFrame1")->mapTo(&f, QPoint(0, 0)).x(), Find("Splitter1")->x());
    QLabel* status = Find<QLabel>("Label1");
    EXPECT_TRUE(status->font().bold());
    EXPECT_EQ(status->font().family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(status->alignment(), Qt::AlignCenter);

    TTreeView* tree = Find<TTreeView>("TreeView1");
    EXPECT_EQ(tree->indentation(), 19);
    EXPECT_EQ(tree->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_TRUE(tree->font().bold());
    EXPECT_EQ(tree->Background(), QColor(Qt::white));
}

TEST_F(MainFormTest, ToolButtonsHintsCursorAndStartState) {
    Show();
    // For each button its hint and whether it is enabled at the start. The three that preview,
    // print and save are off, since no model's page has been shown yet.
    const std::map<std::string, std::pair<const char*, bool>> expected = {
        {"Image1", {"Информация о программе...", true}},
        {"Image2", {"Настройки и служебные функции...", true}},
        {"Image4", {"Автоматическое обновление БД...", true}},
        {"Image5", {"Предварительный просмотр...", false}},
        {"Image6", {"Печать...", false}},
        {"Image7", {"Сохранить информацию...", false}},
    };
    for (const auto& [name, hint] : expected) {
        TPictureButton* b = Button(name.c_str());
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->size(), QSize(50, 50)) << name;
        // The hint names the button; the tooltip adds its key where it has one.
        EXPECT_EQ(b->accessibleName().isEmpty() ? b->toolTip() : b->accessibleName(),
                  QString::fromUtf8(hint.first))
            << name;
        EXPECT_TRUE(b->toolTip().startsWith(QString::fromUtf8(hint.first))) << name;
        EXPECT_EQ(b->isEnabled(), hint.second) << name;
        EXPECT_EQ(b->cursor().shape(), Qt::PointingHandCursor) << name;
        // Tag holds the look flag: 0 here means that pointing at the button does not yet give it a
        // hover face.
        EXPECT_EQ(b->Tag, 0) << name;
    }
    EXPECT_FALSE(Action("N4")->isEnabled());
    EXPECT_TRUE(Action("N1")->isEnabled());
    EXPECT_TRUE(Action("N3")->isCheckable());
    EXPECT_FALSE(Action("N3")->isChecked());
    EXPECT_TRUE(Action("N2")->isSeparator());
    // The save item starts with a Latin C.
    EXPECT_EQ(Action("CHTML1")->text(), QString::fromUtf8("Cохранить в виде HTML файла..."));
    // Checked on its own because the Latin C and the Cyrillic С look the same in the source, so a
    // slip in the text above would be hard to see.
    EXPECT_EQ(Action("CHTML1")->text().at(0), QChar('C'));
}

TEST_F(MainFormTest, ButtonsStandRightAlignedAtEveryWidth) {
    TMainForm& f = Show();
    struct Case {
        int width;
        int image1, image7;
    };
    // Image1 keeps 75 pixels from its left edge to the window's right edge: 740 - 665 and 1000 -
    // 925. With a width of 50 that leaves a margin of 25. Image7 is the sixth in the row, five
    // steps of 60 further left: 665 - 300 = 365. The first width comes a second time to show that
    // the row also moves back when the window gets narrower.
    for (const Case& c : {Case{740, 665, 365}, Case{1000, 925, 625}, Case{740, 665, 365}}) {
        f.resize(c.width, 600);
        QApplication::processEvents();
        // A platform may refuse the size asked for; the positions below would then be compared
        // with the wrong width, so the test stops here.
        ASSERT_EQ(f.width(), c.width);
        EXPECT_EQ(Button("Image1")->x(), c.image1) << c.width;
        EXPECT_EQ(Button("Image7")->x(), c.image7) << c.width;
        int left = c.image1;
        for (const char* name : {"Image1", "Image2", "Image4", "Image5", "Image6", "Image7"}) {
            EXPECT_EQ(Button(name)->pos(), QPoint(left, 10)) << name << " at " << c.width;
            left -= 60;
        }
    }
    // At the smallest width the buttons stay clear of the 300-pixel logo.
    f.resize(740, 600);
    // The logo's rectangle starts at 0 and is 300 wide, so its right() is 299, while Image7 starts
    // at 365.
    EXPECT_GT(Button("Image7")->x(), Find("Image3")->geometry().right());
}

// ---- tool button faces

void Move(QWidget* w, QPoint at = {20, 20}) {
    // The event is built by hand and sent to the widget, so the real pointer stays where it is.
    // Sending it through QApplication keeps Qt's rule that a mouse event a widget does not accept
    // goes on to its parent, and the test with the disabled button depends on that. No enter or
    // leave event is made.
    QMouseEvent e(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

TEST_F(MainFormTest, ToolButtonFacesFollowTheLookFlag) {
    TMainForm& f = Show();
    TPictureButton* image1 = Button("Image1");
    TPictureButton* image2 = Button("Image2");
    // Three faces for each of the six buttons, side by side: for the button with number k the
    // normal face is 3k, the hover face 3k + 1 and the pressed face 3k + 2. Image2 has k = 1 and
    // so uses 3, 4 and 5.
    ASSERT_EQ(f.ImageList1.Count(), 18);

    Move(image1);  // flag 0 at start: no hover face yet
    EXPECT_EQ(image1->FaceIndex(), -1);

    Move(Find("Panel4"), {400, 5});  // every button: normal face, flag 1
    int k = 0;
    for (const char* name : {"Image1", "Image2", "Image4", "Image5", "Image6", "Image7"}) {
        EXPECT_EQ(Button(name)->FaceIndex(), 3 * k++) << name;
        EXPECT_EQ(Button(name)->Tag, 1) << name;
    }
    // The flag is 1 now, so the hover face appears and the flag goes back to 0. The next move over
    // the panel is what sets it to 1 again.
    Move(image1);
    EXPECT_EQ(image1->FaceIndex(), 1);
    EXPECT_EQ(image1->Tag, 0);
    EXPECT_EQ(image2->FaceIndex(), 3) << "the others stay normal";

    // The right button is used because a left click here would open the settings menu in the
    // middle of the test.
    QTest::mousePress(image2, Qt::RightButton, {}, {20, 20});
    EXPECT_EQ(image2->FaceIndex(), 5) << "pressed face";
    QTest::mouseRelease(image2, Qt::RightButton, {}, {20, 20});
    EXPECT_EQ(image2->FaceIndex(), 4) << "released: hover face";
    EXPECT_EQ(image2->Tag, 1) << "the flag does not change on press or release";

    // The face drawn is the image list's face, pixel for pixel.
    EXPECT_EQ(image1->Picture().toImage(), f.ImageList1.Face(1).toImage());

    Move(Find("Panel4"), {400, 5});
    EXPECT_EQ(image1->FaceIndex(), 0);
}

TEST_F(MainFormTest, PointingAtADisabledButtonShowsNoHoverFace) {
    Show();
    TPictureButton* image5 = Button("Image5");
    ASSERT_FALSE(image5->isEnabled());
    Move(Find("Panel4"), {400, 5});
    // Image5 is the fourth button, k = 3, so 9 is its normal face and 10 would be the hover face.
    ASSERT_EQ(image5->FaceIndex(), 9);
    Move(Button("Image1"));
    ASSERT_EQ(Button("Image1")->FaceIndex(), 1);
    // The move over the disabled button reaches the panel: back to normal faces.
    Move(image5);
    EXPECT_EQ(image5->FaceIndex(), 9);
    EXPECT_EQ(Button("Image1")->FaceIndex(), 0);
}

// ---- menus

TEST_F(MainFormTest, PopupMenusOpenUnderTheirButtons) {
    // The third argument moves the menu to the left: 100 + 665 - 100 = 665 and 0 + 605 - 50 = 555.
    // Downwards, both cases lie 90 pixels below the window's top for a button at 10 with a height
    // of 50: 50 + 90 = 140 and 0 + 90 = 90.
    EXPECT_EQ(TMainForm::PopupPoint({100, 50}, QRect(665, 10, 50, 50), 100), QPoint(665, 140));
    EXPECT_EQ(TMainForm::PopupPoint({0, 0}, QRect(605, 10, 50, 50), 50), QPoint(555, 90));
    TMainForm& f = Show();
    struct Case {
        const char* button;
        const char* menu;
    };
    for (const Case& c : {Case{"Image1", "PopupMenu3"}, Case{"Image2", "PopupMenu1"}}) {
        QTest::mouseClick(Button(c.button), Qt::LeftButton, {}, {20, 20});
        QMenu* menu = Find<QMenu>(c.menu);
        EXPECT_TRUE(menu->isVisible()) << c.menu;
        // Hidden again so that the next click reaches its button; with a popup still open the
        // click would go to the popup.
        menu->hide();
    }
    // The save menu only once its button is enabled.
    f.SetUiMode(0);
    QTest::mouseClick(Button("Image7"), Qt::LeftButton, {}, {20, 20});
    EXPECT_TRUE(Find<QMenu>("PopupMenu2")->isVisible());
    Find<QMenu>("PopupMenu2")->hide();
}

TEST_F(MainFormTest, StayOnTopTogglesWithItsTick) {
    TMainForm& f = Show();
    QAction* n3 = Action("N3");
    n3->trigger();
    EXPECT_TRUE(n3->isChecked());
    EXPECT_TRUE(f.windowFlags() & Qt::WindowStaysOnTopHint);
    // A QWidget is hidden when its window flags are set, so this checks that the window was shown
    // again after the change. The same holds for the way back below.
    EXPECT_TRUE(f.isVisible());
    n3->trigger();
    EXPECT_FALSE(n3->isChecked());
    EXPECT_FALSE(f.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(f.isVisible());
}

// The menus open at the same place before and after "Поверх всех окон" is
// turned on and off (the window is re-created on the way).
TEST_F(MainFormTest, MenusOpenAtTheSamePlaceAfterStayOnTopIsToggled) {
    TMainForm& f = Show();
    // The menu fits on the screen, so it stands where asked: the window stands
    // a little left of the screen for the settings menu, as wide as its
    // longest item ("Отменить последнее обновление").
    f.setGeometry(-60, 0, 740, 550);
    QTest::qWait(50);
    // Opens the settings menu with a real click and returns where it stood. The position is read
    // once the menu is exposed and before it is hidden, so the value is the place the user would
    // see.
    auto menuAt = [&] {
        QTest::mouseClick(Button("Image2"), Qt::LeftButton, {}, {20, 20});
        QMenu* menu = Find<QMenu>("PopupMenu1");
        EXPECT_TRUE(QTest::qWaitForWindowExposed(menu));
        const QPoint at = menu->pos();
        menu->hide();
        return at;
    };
    const QPoint before = menuAt();
    // Where asked, moved left only as far as the screen's edge makes Qt move it.
    QPoint asked =
        TMainForm::PopupPoint(f.frameGeometry().topLeft(), Button("Image2")->geometry(), 50);
    const QMenu* menu = Find<QMenu>("PopupMenu1");
    const QRect screen = f.screen()->availableGeometry();
    // right() is the last pixel column inside the screen, hence the + 1. On a screen from 0 to
    // 1919 a menu 300 wide can start at 1620 at most; a point further left is kept as asked.
    asked.setX(std::min(asked.x(), screen.right() + 1 - menu->sizeHint().width()));
    EXPECT_EQ(before, asked);
    // The first trigger turns the state on and the second turns it off, and the place is compared
    // after both.
    for (int i = 0; i < 2; ++i) {
        Action("N3")->trigger();
        QTest::qWait(50);
        EXPECT_EQ(menuAt(), before) << "after toggle " << i + 1;
    }
}

TEST_F(MainFormTest, DeveloperSiteOpensTheConfiguredAddress) {
    Show();
    UrlCatcher catcher;
    // Takes over https addresses for this process, so no browser is started by the test. The
    // handler is removed again below, before later tests run.
    QDesktopServices::setUrlHandler("https", &catcher, "Open");
    Action("N6")->trigger();
    // The first click found no value and used the default address. The value is written while the
    // window is open, so the second click shows that the address is looked up at the click and not
    // kept from the start.
    Registry().WriteString(Registry::kLocalMachine, program::kProgramKey, app::kSiteValue,
                           "https://mirror.velmora.example/");
    Action("N6")->trigger();
    QDesktopServices::unsetUrlHandler("https");
    ASSERT_EQ(catcher.urls.size(), 2);
    EXPECT_EQ(catcher.urls[0].toString().toStdString(), std::string(app::kDefaultSiteAddress));
    EXPECT_EQ(catcher.urls[1].toString(), QStringLiteral("https://mirror.velmora.example/"));
}

// ---- command modes

// The controls SetUiMode works on, by name; TreeView1 stands for the tree.
const std::vector<std::string> kModeControls = {"Image4", "Image5", "Image6", "Image7",
                                                "Image8", "N1",     "N4",     "TreeView1"};

TEST_F(MainFormTest, SetUiModeTable) {
    Show();
    // Per mode: the state each control it names gets; unnamed ones keep theirs.
    const std::map<int, std::map<std::string, bool>> table = {
        {0, {{"Image4", true}, {"Image5", true}, {"Image6", true}, {"Image7", true}, {"N4", true}}},
        {1,
         {{"Image4", false},
          {"N1", false},
          {"N4", false},
          {"Image5", false},
          {"Image6", false},
          {"Image7", false},
          {"Image8", false}}},
        {2, {{"Image8", true}, {"N1", true}}},
        {3, {{"N1", false}}},
        {4, {{"N1", true}}},
        {5, {{"N4", false}, {"Image4", false}}},
        {6,
         {{"Image4", false},
          {"N1", false},
          {"N4", false},
          {"Image5", false},
          {"Image6", false},
          {"Image7", false},
          {"Image8", false},
          {"TreeView1", false}}},
        {7, {{"Image4", true}, {"Image8", true}, {"N1", true}, {"TreeView1", true}}},
        {8, {{"Image4", true}}},
    };
    // QAction and QWidget share no base class with setEnabled, so the two kinds are handled apart.
    // The action is looked up with plain findChild, because Find would report a failure for each
    // name that belongs to a widget.
    auto set = [&](const std::string& name, bool on) {
        if (QAction* a = form_->findChild<QAction*>(QString::fromStdString(name)))
            a->setEnabled(on);
        else
            Find(name.c_str())->setEnabled(on);
    };
    auto get = [&](const std::string& name) {
        if (QAction* a = form_->findChild<QAction*>(QString::fromStdString(name)))
            return a->isEnabled();
        return Find(name.c_str())->isEnabled();
    };
    for (const auto& [mode, effects] : table) {
        // Each mode runs twice, from all controls off and from all on. A control the mode sets
        // ends the same both times, and one it leaves alone keeps its start state. One start would
        // not be enough: from all off, mode 4 leaving Image4 alone looks the same as mode 4
        // switching it off.
        for (bool start : {false, true}) {
            for (const auto& name : kModeControls) set(name, start);
            form_->SetUiMode(mode);
            for (const auto& name : kModeControls) {
                auto it = effects.find(name);
                // A control missing from the mode's row is expected to be as it was before the
                // call. A new effect of SetUiMode therefore fails here until the table names it.
                const bool want = it == effects.end() ? start : it->second;
                EXPECT_EQ(get(name), want) << "mode " << mode << ", " << name << ", all "
                                           << (start ? "enabled" : "disabled") << " before";
            }
        }
    }
}

TEST_F(MainFormTest, UpdateModesGreyTheTreeAndGiveItBackWhite) {
    TMainForm& f = Show();
    f.SetUiMode(6);
    EXPECT_FALSE(f.TreeView1->isEnabled());
    EXPECT_EQ(f.TreeView1->Background(), TTreeView::DisabledGrey());
    f.SetUiMode(7);
    EXPECT_TRUE(f.TreeView1->isEnabled());
    EXPECT_EQ(f.TreeView1->Background(), QColor(Qt::white));
    // A hidden tree (search mode) is left alone.
    f.TreeView1->hide();
    f.SetUiMode(6);
    EXPECT_TRUE(f.TreeView1->isEnabled());
}

TEST_F(MainFormTest, ModesOnAVisibleSearchPanel) {
    TMainForm& f = Show();
    // Stand-ins for the search panel the search creates on first use.
    f.FindTreeView = new TTreeView(f.Panel2, "FindTreeView");
    f.MYFNDPANEL = new QWidget(f.Panel2);
    for (int i = 0; i < 3; ++i)
        f.MYFNDIMG[i] = new TPictureButton(f.MYFNDPANEL, QString("MYFNDIMG%1").arg(i), {25, 25});
    f.FindTreeView->show();
    f.MYFNDPANEL->show();
    auto buttonsEnabled = [&] {
        return f.MYFNDIMG[0]->isEnabled() && f.MYFNDIMG[1]->isEnabled() &&
               f.MYFNDIMG[2]->isEnabled();
    };
    // This is not the opposite of buttonsEnabled. With one of three buttons still on, "all
    // enabled" is false but "any enabled" is true, so a mode that switches off only some of them
    // is noticed.
    auto anyButtonEnabled = [&] {
        return f.MYFNDIMG[0]->isEnabled() || f.MYFNDIMG[1]->isEnabled() ||
               f.MYFNDIMG[2]->isEnabled();
    };
    f.SetUiMode(1);
    EXPECT_FALSE(anyButtonEnabled());
    f.SetUiMode(2);
    EXPECT_TRUE(buttonsEnabled());
    f.SetUiMode(6);
    EXPECT_FALSE(anyButtonEnabled());
    EXPECT_FALSE(f.FindTreeView->isEnabled());
    EXPECT_EQ(f.FindTreeView->Background(), TTreeView::DisabledGrey());
    // Put into the off state first, so that a mode 7 which enabled it would show. In the table
    // test above, without a search panel, the same mode turns N1 on.
    f.N1->setEnabled(false);
    f.SetUiMode(7);
    EXPECT_TRUE(buttonsEnabled());
    EXPECT_TRUE(f.FindTreeView->isEnabled());
    EXPECT_EQ(f.FindTreeView->Background(), QColor(Qt::white));
    EXPECT_FALSE(f.N1->isEnabled()) << "in search mode closing the update leaves Добавить off";
    // Hidden panel: mode 1 leaves its buttons alone, mode 7 gives Добавить back.
    f.FindTreeView->hide();
    // Only the tree was hidden and MYFNDPANEL is still shown, so it is the visibility of
    // FindTreeView that decides whether a mode touches the buttons. They are still on from the
    // last mode 7.
    f.SetUiMode(1);
    EXPECT_TRUE(buttonsEnabled());
    f.SetUiMode(7);
    EXPECT_TRUE(f.N1->isEnabled());
}

TEST_F(MainFormTest, ModeZeroRefillsAnOpenEditorUnlessItInserts) {
    AddRecords(kCatalog);
    TMainForm& f = Show();
    int refills = 0;
    // Stands in for the function the editor supplies; counting the calls is enough to see when
    // mode 0 asks for a refill.
    f.RefillEditorFields = [&] { ++refills; };
    f.SetUiMode(0);
    EXPECT_EQ(refills, 0) << "no editor yet";
    // A plain widget will do: the mode looks at whether EditFrame is set, and the work itself goes
    // through the callback above.
    f.EditFrame = new QWidget(f.ClientArea);
    f.SetUiMode(0);
    EXPECT_EQ(refills, 1);
    // With Tel in the middle of an insert the count stays at 1. Cancel below ends the insert, so
    // that the window is not closed with a record half entered.
    DM->Tel.Insert();
    f.SetUiMode(0);
    EXPECT_EQ(refills, 1);
    DM->Tel.Cancel();
}

// ---- show: the tree and its cache

TEST_F(MainFormTest, FirstStartBuildsTheTreeAndWritesTheCache) {
    AddRecords(kCatalog);
    TMainForm& f = Show();
    // Makers appear in the order in which the table first names them, and models in table order
    // under their maker. 8210 is the third record but joins Nokia, and Siemens has C35 before 3310
    // because its records come in that order.
    EXPECT_EQ(TreeLines(),
              (std::vector<std::string>{"Nokia", "\t3310", "\t8210", "Siemens", "\tC35", "\t3310",
                                        "nokia", "\tx", "Сименс", "\tА50"}));
    f.WaitForTreeCache();  // written in the background
    EXPECT_EQ(ReadFile(dir_ / "system/phones.cfg"),
              "Nokia\r\n\t3310\r\n\t8210\r\nSiemens\r\n\tC35\r\n\t3310\r\nnokia\r\n\tx\r\n" +
                  W("Сименс\r\n\tА50\r\n"));
    EXPECT_TRUE(messages_.empty());
}

// A model name with a line break (written by another tool) cannot be held by
// the cache: the tree comes from the table, no cache is written (an older
// one goes), and one message names the record. Later rebuilds do not repeat
// the message, and the next start works as well.
TEST_F(MainFormTest, ANameTheCacheCannotHoldKeepsTheTreeAndWritesNoCache) {
    AddRecords({{"Nokia", "3310"}, {"Nokia", "33\r\n10"}, {"Siemens", "C35"}});
    TMainForm& f = Show();
    EXPECT_EQ(TreeLines(),
              (std::vector<std::string>{"Nokia", "\t3310", "\t33\r\n10", "Siemens", "\tC35"}));
    EXPECT_FALSE(fs::exists(dir_ / "system/phones.cfg"));
    ASSERT_EQ(messages_.size(), 1u);
    const std::string text = messages_[0].toStdString();
    // The record number in the message counts from 1, so the second pair is "Запись 2". The line
    // break is spelled out as <CR><LF>, which lets the user see which characters are in the way.
    EXPECT_NE(text.find("Запись 2"), std::string::npos) << text;
    EXPECT_NE(text.find("33<CR><LF>10"), std::string::npos) << text;
    EXPECT_NE(text.find("system/phones.cfg"), std::string::npos) << text;

    WriteFile(dir_ / "system/phones.cfg", "Old\r\n\tModel\r\n");  // as left by an older run
    f.RebuildModelTree();
    EXPECT_FALSE(fs::exists(dir_ / "system/phones.cfg"));
    EXPECT_EQ(messages_.size(), 1u) << "told once";
}

TEST_F(MainFormTest, ALaterStartReadsTheCacheAndNotTheTable) {
    AddRecords(kCatalog);
    // The cache holds a pair that is not in the table, so the tree shows which of the two was
    // read. The file is compared again below to make sure that reading did not rewrite it.
    WriteFile(dir_ / "system/phones.cfg", "Old\r\n\tModel\r\n");
    Show();
    EXPECT_EQ(TreeLines(), (std::vector<std::string>{"Old", "\tModel"}));
    EXPECT_EQ(ReadFile(dir_ / "system/phones.cfg"), "Old\r\n\tModel\r\n");
}

TEST_F(MainFormTest, RebuildAfterAChangeCollapsesTheTreeAndRewritesTheCache) {
    AddRecords(kCatalog);
    TMainForm& f = Show();
    f.TreeView1->expand(f.TreeModel->index(0, 0));
    f.TreeView1->setCurrentIndex(ModelIndex("Nokia", "8210"));
    // Stored through DM, the window's own data module, so the rebuild meets the table in the state
    // the editor would leave it.
    DM->Tel.Insert();  // as the editor stores a new model
    DM->Tel.SetFieldText(catalog::kFirm, "Alcatel");
    DM->Tel.SetFieldText(catalog::kModel, "OT 511");
    DM->Tel.Post();
    f.RebuildModelTree();
    // Alcatel is a new maker and its record is the last one, so its model is the last line of the
    // tree and, further down, of the cache.
    EXPECT_EQ(TreeLines().back(), "\tOT 511");
    EXPECT_FALSE(f.TreeView1->isExpanded(f.TreeModel->index(0, 0)));
    EXPECT_FALSE(f.TreeView1->currentIndex().isValid());
    f.WaitForTreeCache();
    EXPECT_TRUE(ReadFile(dir_ / "system/phones.cfg").ends_with("Alcatel\r\n\tOT 511\r\n"));
}

TEST_F(MainFormTest, ShowClosesTheSplashAndOpensTheStartPage) {
    // The engine check of the splash window wants the engine's files.
    fs::create_directories(dir_ / "bde");
    for (std::string_view file : {"bantam.dll", "charset.cvb", "idapi32.dll", "idbat32.dll",
                                  "idr20009.dll", "idsql32.dll", "other.btl"})
        WriteFile(dir_ / ("bde/" + std::string(file)), "");
    Registry().WriteString(Registry::kLocalMachine, program::kEngineKey, "DLLPath", dir_ / "bde");
    FormLoad = new TFormLoad(dir_.path());
    FormLoad->show();
    // The guarded pointer becomes null if the splash window is destroyed. The check below
    // therefore accepts both a deleted window and one that is merely hidden.
    QPointer<TFormLoad> splash = FormLoad;
    TMainForm& f = Show();
    EXPECT_EQ(FormLoad, nullptr);
    EXPECT_TRUE(splash.isNull() || !splash->isVisible());
    EXPECT_EQ(f.MainFrame1->DocumentPath(), QString::fromStdString(dir_ / "main/index.htm"));
}

TEST_F(MainFormTest, ACacheLineTwoLevelsDeeperStopsTheShowWithTheNodesBeforeIt) {
    fs::create_directories(dir_ / "bde");
    Registry().WriteString(Registry::kLocalMachine, program::kEngineKey, "DLLPath", dir_ / "bde");
    for (std::string_view file : {"bantam.dll", "charset.cvb", "idapi32.dll", "idbat32.dll",
                                  "idr20009.dll", "idsql32.dll", "other.btl"})
        WriteFile(dir_ / ("bde/" + std::string(file)), "");
    // The line with two tabs follows B, which is at level 0, so the level-1 node it would hang
    // under does not exist. Loading ends there: A, its model 1 and B stay in the tree, and C is
    // not added.
    WriteFile(dir_ / "system/phones.cfg", "A\r\n\t1\r\nB\r\n\t\t2\r\nC\r\n");
    FormLoad = new TFormLoad(dir_.path());
    FormLoad->show();
    TMainForm& f = Show();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_TRUE(messages_[0].contains("2")) << messages_[0].toStdString();
    EXPECT_EQ(TreeLines(), (std::vector<std::string>{"A", "\t1", "B"}));
    // The splash window closes, before the message, so that it neither hides
    // the message nor stays over the window left without its start page.
    EXPECT_EQ(FormLoad, nullptr) << "the splash window closes";
    EXPECT_TRUE(f.MainFrame1->DocumentPath().isEmpty()) << "no start page";
    EXPECT_TRUE(f.isVisible()) << "the window stays usable";
}

// ---- the tree's mouse

TEST_F(MainFormTest, LeftClickOnAModelMakesItsRecordCurrent) {
    AddRecords(kCatalog);
    TMainForm& f = Show();
    // The same model name under two makers opens each maker's own record.
    for (const char* maker : {"Siemens", "Nokia"}) {
        // A search by model name alone would lead to the same record for both clicks; the maker
        // read back from Tel tells them apart.
        const QModelIndex model = ModelIndex(maker, "3310");
        ASSERT_TRUE(model.isValid());
        f.TreeView1->expand(model.parent());
        ClickRow(model, Qt::LeftButton);
        EXPECT_EQ(DM->Tel.FieldAsText(catalog::kFirm), maker);
        EXPECT_EQ(DM->Tel.FieldAsText(catalog::kModel), "3310");
    }
    EXPECT_TRUE(fs::exists(f.TempPagePath));
    // Showing the model's page switches to mode 0.
    EXPECT_TRUE(Button("Image5")->isEnabled());
    EXPECT_TRUE(Action("N4")->isEnabled());
}

// A click anywhere in the tree shows the selected model again, also on the
// empty part below the rows (one model is selected at most).
TEST_F(MainFormTest, AClickOnTheEmptyPartOfTheTreeShowsTheSelectedModelAgain) {
    AddRecords(kCatalog);
    TMainForm& f = Show();
    EXPECT_EQ(f.TreeView1->selectionMode(), QAbstractItemView::SingleSelection);
    const QModelIndex model = ModelIndex("Siemens", "C35");
    f.TreeView1->expand(model.parent());
    ClickRow(model, Qt::LeftButton);
    ASSERT_EQ(DM->Tel.FieldAsText(catalog::kModel), "C35");
    // The user looked elsewhere: another record current, the start page shown.
    DM->Tel.First();
    f.MainFrame1->Navigate(f.ProgramFolder + "/main/index.htm");
    QWidget* viewport = f.TreeView1->viewport();
    // Five pixels above the lower edge of the viewport. With one maker open the rows end well
    // before that, and the next line checks it, since a click on a row would test something else.
    const QPoint empty(viewport->width() / 2, viewport->height() - 5);
    ASSERT_FALSE(f.TreeView1->indexAt(empty).isValid()) << "the point must be below the rows";
    QTest::mouseClick(viewport, Qt::LeftButton, {}, empty);
    EXPECT_EQ(DM->Tel.FieldAsText(catalog::kFirm), "Siemens");
    EXPECT_EQ(DM->Tel.FieldAsText(catalog::kModel), "C35");
    // Both steps are undone by the click: the record is current again, and the browser has gone
    // from the start page back to the model's page.
    EXPECT_EQ(f.MainFrame1->DocumentPath(), QString::fromStdString(f.TempPagePath));
    EXPECT_TRUE(f.TreeView1->selectionModel()->isSelected(model));
    EXPECT_EQ(f.TreeView1->selectionModel()->selectedIndexes().size(), 1);
}

// The keyboard reaches what the mouse does: arrows choose, Return on a maker
// opens or closes it, Return or Enter on a model opens its page.
TEST_F(MainFormTest, ReturnOrEnterOnAModelOpensItsPage) {
    AddRecords(kCatalog);
    TMainForm& f = Show();
    f.TreeView1->setFocus();
    const QModelIndex maker = f.TreeModel->index(0, 0);
    f.TreeView1->setCurrentIndex(maker);
    // Return opens the maker and leaves the selection on it, which the Down key below needs in
    // order to land on its first model.
    QTest::keyClick(f.TreeView1, Qt::Key_Return);
    EXPECT_TRUE(f.TreeView1->isExpanded(maker));
    EXPECT_FALSE(Action("N4")->isEnabled()) << "a maker opens no page";
    QTest::keyClick(f.TreeView1, Qt::Key_Down);
    const QModelIndex first = f.TreeView1->currentIndex();
    ASSERT_EQ(first.parent(), maker);
    QTest::keyClick(f.TreeView1, Qt::Key_Return);
    // Both sides are the raw text in the table's encoding, so no conversion can hide a difference.
    EXPECT_EQ(DM->Tel.FieldAsText(catalog::kModel),
              f.TreeModel->Tree().Text(f.TreeModel->Node(first)));
    EXPECT_TRUE(Action("N4")->isEnabled());
    EXPECT_TRUE(Button("Image5")->isEnabled());
    QTest::keyClick(f.TreeView1, Qt::Key_Down);
    const QModelIndex second = f.TreeView1->currentIndex();
    ASSERT_EQ(second.parent(), maker);
    // Enter on the number pad has a key code of its own and comes with the keypad modifier, so
    // handling Return does not cover it.
    QTest::keyClick(f.TreeView1, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(DM->Tel.FieldAsText(catalog::kModel),
              f.TreeModel->Tree().Text(f.TreeModel->Node(second)));
    f.TreeView1->setCurrentIndex(maker);
    QTest::keyClick(f.TreeView1, Qt::Key_Return);
    EXPECT_FALSE(f.TreeView1->isExpanded(maker));
}

TEST_F(MainFormTest, AClickOnAMakerOrAnUnknownModelDoesNothing) {
    AddRecords(kCatalog);
    // The cache names a model that the table lacks, so the tree offers a row for which no record
    // can be found.
    WriteFile(dir_ / "system/phones.cfg", "Nokia\r\n\tGone\r\n");
    TMainForm& f = Show();
    DM->Tel.Last();
    ClickRow(f.TreeModel->index(0, 0), Qt::LeftButton);
    EXPECT_FALSE(Action("N4")->isEnabled());
    f.TreeView1->expand(f.TreeModel->index(0, 0));
    ClickRow(ModelIndex("Nokia", "Gone"), Qt::LeftButton);
    EXPECT_FALSE(Action("N4")->isEnabled()) << "a model missing from the table shows nothing";
    EXPECT_FALSE(Button("Image5")->isEnabled());
}

TEST_F(MainFormTest, RightClickSelectsTheNodeUnderThePointer) {
    AddRecords(kCatalog);
    TMainForm& f = Show();
    const QModelIndex model = ModelIndex("Siemens", "C35");
    f.TreeView1->expand(model.parent());
    // The right click moves the selection as well, so a menu or the report works on the row under
    // the pointer and not on the one chosen before.
    ClickRow(model, Qt::RightButton);
    EXPECT_EQ(f.TreeView1->currentIndex(), model);
    EXPECT_FALSE(Action("N4")->isEnabled()) << "a right click shows no page";
    EXPECT_EQ(f.ReportCount, 1) << "but hands the model to the report";
    ClickRow(model.parent(), Qt::RightButton);
    EXPECT_EQ(f.ReportCount, 1) << "a maker is not a model";
}

TEST_F(MainFormTest, ExpandingAMakerTellsItsModelCount) {
    AddRecords(kCatalog);
    TMainForm& f = Show();
    f.TreeView1->expand(f.TreeModel->index(1, 0));  // Siemens
    // The first number counts the maker's own models, two for Siemens, and the second the whole
    // catalog, the six records of kCatalog.
    EXPECT_EQ(f.StatusText(), FromCp1251(catalog::MakerExpandText("Siemens", 2, 6)));
    EXPECT_TRUE(f.StatusText().endsWith(
        QString::fromUtf8("  ::  Моделей фирмы Siemens - 2  ::  Всего - 6")));
}

TEST_F(MainFormTest, AMillionModelsLoadIntoTheTree) {
    std::string cache;
    // 100 makers with 10,000 models each make the million. They are written straight into the
    // cache file, so the window takes the short way of a later start and the table can stay empty.
    for (int m = 0; m < 100; ++m) {
        cache += "Maker " + std::to_string(m) + "\r\n";
        for (int i = 0; i < 10000; ++i) cache += "\tModel " + std::to_string(i) + "\r\n";
    }
    WriteFile(dir_ / "system/phones.cfg", cache);
    TMainForm& f = Show();
    EXPECT_EQ(f.TreeModel->rowCount(), 100);
    // Opens the last maker, which with the scroll to the bottom makes the view work out its layout
    // for rows far down the tree, not just for the first screen.
    f.TreeView1->expand(f.TreeModel->index(99, 0));
    EXPECT_EQ(f.TreeModel->rowCount(f.TreeModel->index(99, 0)), 10000);
    f.TreeView1->scrollToBottom();
    QApplication::processEvents();
}

// ---- the quick filter over the tree

// What the tree shows, "maker: model model | ..." (Windows-1251 as UTF-8).
std::string Visible(const TModelTreeModel& model) {
    // Asks through rowCount and data, as a view does, and not through Tree(), which holds the
    // unfiltered nodes. The result is therefore what the filter lets through, and an empty string
    // when nothing matches.
    std::string out;
    for (int r = 0; r < model.rowCount(); ++r) {
        const QModelIndex maker = model.index(r, 0);
        if (!out.empty()) out += " | ";
        out += model.data(maker).toString().toStdString() + ":";
        for (int c = 0; c < model.rowCount(maker); ++c)
            out += " " + model.data(model.index(c, 0, maker)).toString().toStdString();
    }
    return out;
}

// Types the text key by key as a keyboard does (Cyrillic letters too).
void Type(QWidget* w, const QString& text) {
    // The box takes its text from the event and not from the key code, so Key_unknown is enough
    // and letters without a code of their own need no special case. Each character is a separate
    // change, as in real typing.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

TEST_F(MainFormTest, QuickFilterNarrowsAsTypedEscRestoresReturnOpens) {
    AddRecords(kCatalog);
    TMainForm& f = Show();
    auto* box = f.findChild<QLineEdit*>("QuickFilter1");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->accessibleName(), QString::fromUtf8("Быстрый поиск производителя или модели"));
    // The reference for all later checks that the tree is complete again.
    const std::string whole = Visible(*f.TreeModel);

    // Ctrl+F in the window goes to the box.
    f.activateWindow();
    // A keyboard shortcut works in the active window only, so Ctrl+F has to wait until the window
    // has become active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    f.TreeView1->setFocus();
    QTest::keyClick(&f, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(box->hasFocus());

    struct Case {
        const char* typed;
        const char* shown;
    };
    // Letter case does not matter. A match in the maker's name keeps all its models, so NOK shows
    // 3310 and 8210 and also nokia's x. A match in a model keeps just that model under its maker:
    // 3310 drops 8210 and C35, and makers with nothing left disappear.
    const Case cases[] = {
        {"NOK", "Nokia: 3310 8210 | nokia: x"},
        {"3310", "Nokia: 3310 | Siemens: 3310"},
        {"c3", "Siemens: C35"},
        {"сименс", "Сименс: А50"},  // Cyrillic letter case
        {"а5", "Сименс: А50"},      // a Cyrillic а, not the Latin one
        {"zz", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Emptying the box brings the whole tree back without a pause. That is why the check right
        // after typing expects the whole tree and not the result of the case before.
        box->clear();
        Type(box, QString::fromUtf8(c.typed));
        EXPECT_EQ(Visible(*f.TreeModel), whole);  // debounced: not yet
        WAIT_EXPECT_EQ(Visible(*f.TreeModel), std::string(c.shown));
    }
    // The change is told to assistive technology.
    EXPECT_EQ(f.TreeView1->accessibleDescription(), QString::fromUtf8("Ничего не найдено"));

    // A model chosen before narrowing is kept through it and after Esc.
    box->clear();
    QTest::keyClick(box, Qt::Key_Escape);
    // In the whole tree row 1 is Siemens and its row 0 is C35. The box was emptied before, so
    // these numbers do not depend on the last filter.
    const QModelIndex c35 = f.TreeModel->index(0, 0, f.TreeModel->index(1, 0));
    f.TreeView1->setCurrentIndex(c35);
    Type(box, "C3");
    WAIT_EXPECT_EQ(Visible(*f.TreeModel), std::string("Siemens: C35"));
    // Compared by the node's text, since row numbers change with the filter: Siemens is row 1 in
    // the whole tree but row 0 while it is the only maker shown.
    EXPECT_EQ(f.TreeModel->Tree().Text(f.TreeModel->Node(f.TreeView1->currentIndex())), "C35");
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_EQ(box->text(), QString());
    EXPECT_EQ(Visible(*f.TreeModel), whole);
    EXPECT_EQ(f.TreeModel->Tree().Text(f.TreeModel->Node(f.TreeView1->currentIndex())), "C35");

    // Return opens the first model shown, at once (the pause not waited for).
    box->setFocus();
    Type(box, "3310");
    // Sent right after typing, with no wait in between, so Return has to apply the filter itself
    // before it can open the first match. In the whole tree the current model was still C35.
    QTest::keyClick(box, Qt::Key_Return);
    // The word phonename in the template from SetUp has been replaced by the maker and the model;
    // the rest of the page is unchanged. The photo's name below joins the same two with an
    // underscore.
    EXPECT_EQ(ReadFile(f.TempPagePath), "<html><body>Nokia 3310</body></html>");
    EXPECT_EQ(f.PagePhotoName, "Nokia_3310.gif");
    // Emptying the box shows the whole tree again.
    box->selectAll();
    // One key empties the whole selection, so the box changes once. The tree is complete at once,
    // and the model just opened stays the current one.
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(Visible(*f.TreeModel), whole);
    EXPECT_EQ(f.TreeModel->Tree().Text(f.TreeModel->Node(f.TreeView1->currentIndex())), "3310");
}

// ---- the browser's load rule

TEST_F(MainFormTest, PrintAndSaveFollowTheLoadedDocument) {
    TMainForm& f = Show();
    // The handler is called directly with a path, as when the browser reports a finished page, so
    // the test does not depend on real loading. The path of the model's page turns the three
    // buttons on.
    f.MainFrame1CppWebBrowser1DocumentComplete(QString::fromStdString(f.TempPagePath));
    for (const char* b : {"Image5", "Image6", "Image7"}) EXPECT_TRUE(Button(b)->isEnabled()) << b;
    // The report page is another document than the model's page, so the same three buttons go off
    // again.
    f.MainFrame1CppWebBrowser1DocumentComplete(
        QString::fromStdString(f.ProgramFolder + "/main/userreport.htm"));
    for (const char* b : {"Image5", "Image6", "Image7"}) EXPECT_FALSE(Button(b)->isEnabled()) << b;
}

// ---- close

TEST_F(MainFormTest, CloseDeletesThePageAndThePhotosAndDestroysTheFrames) {
    TMainForm& f = Show();
    const std::string img = dir_ / "main/img/";
    WriteFile(f.TempPagePath, "page");
    WriteFile(img + "Nokia_3310.gif", "photo");
    f.PagePhotoName = "Nokia_3310.gif";
    const std::vector<std::string> report = {W("Siemens_C35.gif"), W("Сименс_А50.gif"),
                                             "Nokia_8210.gif"};
    for (const auto& name : report) WriteFile(catalog::PhotoFilePathOf(f.ProgramFolder, name), "r");
    // Three names are filled in but the count below is 2, so the third photo shows that the
    // clean-up goes by ReportCount and not by the names that are set.
    f.ReportPhotoNames = {report[0], report[1], report[2], "", ""};
    f.ReportCount = 2;
    WriteFile(dir_ / "main/userreport.htm", "report");
    WriteFile(dir_ / "system/phones.cfg", "");
    // A QPointer becomes null when its widget is destroyed, which is how the checks after the
    // close can tell, without touching freed memory, that the frames are gone.
    QPointer<QWidget> edit = new QWidget(f.ClientArea);
    QPointer<QWidget> update = new QWidget(f.ClientArea);
    f.EditFrame = edit;
    f.UpLinkFrame = update;
    f.FindTreeView = new TTreeView(f.Panel2, "FindTreeView");
    QPointer<QWidget> bar = new QWidget(f.Panel2);
    f.MYFNDPANEL = bar;

    f.close();
    EXPECT_FALSE(fs::exists(f.TempPagePath));
    EXPECT_FALSE(fs::exists(img + "Nokia_3310.gif"));
    EXPECT_FALSE(fs::exists(catalog::PhotoFilePathOf(f.ProgramFolder, report[0])));
    EXPECT_FALSE(fs::exists(catalog::PhotoFilePathOf(f.ProgramFolder, report[1])));
    EXPECT_TRUE(fs::exists(img + "Nokia_8210.gif")) << "beyond the report's count";
    // The user's saved report and the tree's cache are meant for the next start, unlike the
    // model's page and the photos, so the close leaves both in place.
    EXPECT_TRUE(fs::exists(dir_ / "main/userreport.htm"));
    EXPECT_TRUE(fs::exists(dir_ / "system/phones.cfg"));
    EXPECT_TRUE(edit.isNull());
    EXPECT_TRUE(update.isNull());
    EXPECT_TRUE(bar.isNull());
    EXPECT_TRUE(f.FindTreeView.isNull());
}

TEST_F(MainFormTest, CloseWithNothingToDeleteIsQuiet) {
    TMainForm& f = Show();
    f.PagePhotoName = "../escape";  // not a photo file name: nothing is touched
    f.close();
    EXPECT_TRUE(messages_.empty());
}


// "Экспорт каталога в CSV..." in the settings menu: the file asked for
// through the dialog seam, the catalog written there whole, the count told.
TEST_F(MainFormTest, CsvExportWritesTheCatalogChosenInTheDialog) {
    AddRecords({{"Nokia", "3310"}, {W("Сименс"), "C35"}, {"Nokia", "8210"}});
    TMainForm& f = Show();
    QAction* csv = Action("CSV1");
    ASSERT_TRUE(csv);
    EXPECT_EQ(csv->text(), QString::fromUtf8("Экспорт каталога в CSV..."));
    EXPECT_TRUE(f.PopupMenu1->actions().contains(csv));

    silvar::testing::TempDir out;
    std::vector<FileDialogRequest> asked;
    QString answer;  // first cancelled
    // answer and asked are captured by reference: changing answer later changes what the next
    // dialog returns, without a new catcher.
    SetFileDialogAnswerer([&](const FileDialogRequest& r) {
        asked.push_back(r);
        return answer;
    });
    messages_.clear();
    csv->trigger();
    EXPECT_TRUE(messages_.empty());
    // A cancelled dialog must leave nothing behind, so the folder has no entry at all.
    EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 0);

    answer = QString::fromStdString(out / "catalog");  // .csv is added
    csv->trigger();
    // Removed before the function ends, because the catcher refers to local variables that do not
    // live longer than the test.
    SetFileDialogAnswerer(nullptr);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].kind, FileDialogKind::Save);
    EXPECT_TRUE(asked[1].filter.contains("*.csv"));
    const auto records = csv::ReadAll(ReadFile(out / "catalog.csv"));
    // One header line and three models.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0], csv::CatalogHeader(false));
    // Index 0 is the header, so records[2] is the second model added. Its maker compares equal to
    // the UTF-8 literal here, and records[3] shows that the table's order is kept.
    EXPECT_EQ(records[2][0], "Сименс");
    EXPECT_EQ(records[3][1], "8210");
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].toStdString().find("Моделей: 3"), std::string::npos);
    EXPECT_NE(messages_[0].toStdString().find(out / "catalog.csv"), std::string::npos);

    // A folder that cannot be written: the message names the file.
    messages_.clear();
    // The folders on the way do not exist, so the file cannot be opened for writing. One message
    // is expected, and the text with the count is not shown after it.
    answer = QString::fromStdString(out / "no/such/folder/x.csv");
    SetFileDialogAnswerer([&](const FileDialogRequest&) { return answer; });
    csv->trigger();
    SetFileDialogAnswerer(nullptr);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].toStdString().find(out / "no/such/folder/x.csv"), std::string::npos)
        << messages_[0].toStdString();
}

}  // namespace
}  // namespace silvar::ui

#include "mainform_test.moc"
