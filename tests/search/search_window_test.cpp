// The search in the running main window on a small program folder of its
// own: the panel and its modes, the criteria frame with its value lists, a
// search run to the result tree and the status line, a click on a result,
// profiles saved and loaded into a fresh run, the engine's error list.
// Controls are found by their object names, as a user's clicks reach them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWheelEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>

#include "app/Application.h"
#include "app/DataModule.h"
#include "app/MainForm.h"
#include "app/ModelTreeModel.h"
#include "app/TempForm.h"
#include "catalog/memo.h"
#include "catalog/phone_record.h"
#include "catalog/program.h"
#include "pages/MainFrame.h"
#include "platform/dataset.h"
#include "platform/text.h"
#include "search/FindFrame.h"
#include "search/SearchPanel.h"
#include "search/search_index.h"
#include "support/program_window.h"
#include "support/foreign_text.h"
#include "support/temp_dir.h"
#include "ui/ButtonBar.h"
#include "ui/Dialogs.h"
#include "ui/PictureButton.h"

namespace silvar::ui {
namespace {

namespace fs = std::filesystem;
using silvar::testing::ReadFile;
using silvar::testing::TempDir;
using silvar::testing::W;
using silvar::testing::WriteFile;

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

std::string Memo(std::initializer_list<std::pair<int, std::string>> set) {
    std::vector<std::string> v(67);
    for (const auto& [n, s] : set) v[static_cast<size_t>(n)] = s;
    return catalog::WriteParamsMemo(67, v);
}

struct Phone {
    std::string firm, model, memo;
};

const std::vector<Phone> kPhones = {
    {"Nokia", "3310", Memo({{0, "GSM 900/1800"}, {20, "128&#215;160"}, {66, W("Да")}})},
    {"Siemens", "C35", Memo({{0, "GSM 900"}, {5, "O'Neil"}, {66, W("нет")}})},
    {"Nokia", "8210", Memo({{0, "gsm 900/1800/1900"}, {66, W("да")}})},
    {"Siemens", "3310", Memo({{0, "DCS"}, {66, W("Да")}})},
};

class SearchWindow : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* d : {"system", "main/img"}) fs::create_directories(dir_ / d);
        db::CreateTableFile(dir_ / "system/phones.db", catalog::PhonesTableDdl());
        db::CreateTableFile(dir_ / "system/pars.db", catalog::ParsTableDdl());
        WriteFile(dir_ / "main/index.htm", "<html><body>start</body></html>");
        WriteFile(dir_ / "main/template.htm", "<html><body>phonename</body></html>");
        setenv("SILVAR_REGISTRY_FILE", (dir_ / "registry.ini").c_str(), 1);
        oldDir_ = fs::current_path();
        fs::current_path(dir_.path());
        db::Database database;
        database.AddParam("PATH=" + dir_.path() + "/system/");
        database.Connect();
        catalog::WriteParsRows(database);
        db::Table tel;
        tel.SetDatabase(&database);
        tel.SetTableName("phones.db");
        tel.Open();
        for (const Phone& p : kPhones) {
            tel.Insert();
            tel.SetFieldText(catalog::kFirm, p.firm);
            tel.SetFieldText(catalog::kModel, p.model);
            tel.SetMemoText(catalog::kParams, p.memo);
            tel.Post();
        }
        SetMessageAnswerer([this](const DialogMessage& m) {
            messages_.push_back((m.caption + "|" + m.text).toStdString());
        });
        // Every modal notice is clicked away as soon as it shows.
        closer_.setInterval(20);
        QObject::connect(&closer_, &QTimer::timeout, [this] {
            if (TempForm && TempForm->CanClose && TempForm->isVisible()) {
                notices_.push_back(TempForm->Label1->text().toStdString());
                // What the status line says while the notice stands over it.
                statusAtNotice_.push_back(form_ ? form_->StatusText() : QString());
                // A notice a user can close: it has a button, and the button closes it.
                if (TempForm->Button1->isVisible())
                    TempForm->Button1->click();
                else
                    TempForm->close();
            }
        });
        closer_.start();
    }

    void TearDown() override {
        closer_.stop();
        Destroy();
        SetMessageAnswerer(nullptr);
        SetFileDialogAnswerer(nullptr);
        SetQuestionAnswerer(nullptr);
        fs::current_path(oldDir_);
        unsetenv("SILVAR_REGISTRY_FILE");
    }

    TMainForm& Start() {
        form_ = silvar::testing::MakeProgramWindow();
        form_->show();
        return *form_;
    }
    void Destroy() {
        if (form_) form_->close();
        silvar::testing::EndProgramWindow(form_);
    }

    template <class T = QWidget>
    T* Find(const QString& name) {
        T* w = form_->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    TPictureButton* Button(const char* name) {
        return Find<TPictureButton>(QString::fromLatin1(name));
    }
    void Click(const char* name, Qt::MouseButton b = Qt::LeftButton) {
        QTest::mouseClick(Button(name), b, {}, QPoint(5, 5));
    }
    TFindFrame* Frame() { return FindFrameOf(*form_); }
    QStringList Items(int n) {
        QStringList out;
        for (int i = 0; i < Frame()->Box(n)->count(); ++i) out << Frame()->Box(n)->itemText(i);
        return out;
    }
    // The result tree as "maker/model" lines (UTF-8).
    std::vector<std::string> Results() {
        std::vector<std::string> out;
        const catalog::ModelTree& tree = TSearchPanel::Of(*form_).Results()->Tree();
        for (auto maker : tree.TopLevel())
            for (auto model : tree.Children(maker))
                out.push_back(FromCp1251(std::string(tree.Text(maker)) + "/" + std::string(tree.Text(model))).toStdString());
        return out;
    }
    void Search(int n, const QString& text) {
        Frame()->Box(n)->setEditText(text);
        Click("Image11");
    }

    TempDir dir_;
    fs::path oldDir_;
    std::unique_ptr<TMainForm> form_;
    QTimer closer_;
    std::vector<std::string> messages_, notices_;
    std::vector<QString> statusAtNotice_;
};

TEST_F(SearchWindow, ModeButtonSwitchesBetweenTheTreeAndTheSearchPanel) {
    TMainForm& f = Start();
    Click("Image8");
    ASSERT_TRUE(f.FindTreeView && f.MYFNDPANEL);
    EXPECT_TRUE(f.TreeView1->isHidden());
    EXPECT_FALSE(f.FindTreeView->isHidden());
    EXPECT_EQ(f.MYFNDPANEL->height(), 35);
    EXPECT_EQ(f.Image8->toolTip(), U("Панель навигации..."));
    EXPECT_FALSE(f.N1->isEnabled());
    EXPECT_EQ(f.StatusText(), U("Поиск по БД: Задайте/загрузите критерии для поиска..."));
    ASSERT_NE(Frame(), nullptr);
    EXPECT_TRUE(Frame()->isVisible());
    // The page lies beneath the criteria, covered whole, out of the
    // keyboard's and the mouse's reach.
    for (const QPoint at : {QPoint(2, 2), f.ClientArea->rect().center(),
                            f.ClientArea->rect().bottomRight() - QPoint(2, 2)}) {
        QWidget* top = f.ClientArea->childAt(at);
        EXPECT_TRUE(top && (top == Frame() || Frame()->isAncestorOf(top))) << at.x() << "," << at.y();
    }
    EXPECT_FALSE(f.MainFrame1->isEnabled());
    EXPECT_TRUE(f.ValueListsLoaded);
    EXPECT_FALSE(f.Image4->isEnabled());
    struct Bar {
        const char* name;
        int left, face;
        const char* hint;
    };
    for (const Bar& b : {Bar{"MYFNDIMG0", 5, 0, "Загрузить профиль поиска..."},
                         Bar{"MYFNDIMG1", 35, 2, "Сохранить профиль поиска..."},
                         Bar{"MYFNDIMG2", 65, 6, "Править профиль поиска..."}}) {
        TPictureButton* button = Button(b.name);
        EXPECT_EQ(button->geometry(), QRect(b.left, 5, 25, 25)) << b.name;
        EXPECT_EQ(button->FaceIndex(), b.face) << b.name;
        EXPECT_EQ(button->toolTip(), U(b.hint));
        EXPECT_FALSE(button->accessibleName().isEmpty());
    }
    EXPECT_EQ(Button("MYFNDIMG2")->Tag, 7);

    // The criteria toggle hides and shows the frame; its face follows.
    Click("MYFNDIMG2");
    EXPECT_TRUE(Frame()->isHidden());
    EXPECT_FALSE(f.MainFrame1->isHidden());
    EXPECT_TRUE(f.MainFrame1->isEnabled());
    EXPECT_EQ(Button("MYFNDIMG2")->FaceIndex(), 4);
    Click("MYFNDIMG2");
    EXPECT_TRUE(Frame()->isVisible());
    EXPECT_EQ(Button("MYFNDIMG2")->FaceIndex(), 6);

    Search(0, "GSM");
    const auto results = Results();
    Click("Image8");  // back to the navigation tree
    EXPECT_FALSE(f.TreeView1->isHidden());
    EXPECT_TRUE(f.FindTreeView->isHidden());
    EXPECT_TRUE(Frame()->isHidden());
    EXPECT_EQ(Button("MYFNDIMG2")->Tag, 5);
    EXPECT_EQ(f.StatusText(), FromCp1251(program::ModelCountText(4)));
    EXPECT_TRUE(f.N1->isEnabled());

    // Search mode again: the criteria and the results are as they were.
    const QStringList items = Items(0);
    Click("Image8");
    EXPECT_TRUE(Frame()->isVisible());
    EXPECT_EQ(Frame()->Box(0)->currentText(), "GSM");
    EXPECT_EQ(Items(0), items);
    EXPECT_EQ(Results(), results);
}

TEST_F(SearchWindow, FrameLayoutAndValueLists) {
    TMainForm& f = Start();
    Click("Image8");
    TFindFrame* frame = Frame();
    EXPECT_EQ(Find("GroupBox5")->geometry(), QRect(320, 5, 308, 486));
    EXPECT_EQ(Find("GroupBox6")->geometry(), QRect(5, 650, 308, 169));
    EXPECT_EQ(Find("ComboBox3")->geometry(), QRect(150, 15 + 2 * 21, 150, 21));
    EXPECT_EQ(Find<QLabel>("Label69")->text(), U("Сматрфон:"));
    EXPECT_TRUE(Find("ComboBox2")->isHidden());
    for (int n = 0; n < 67; ++n) ASSERT_NE(frame->Box(n), nullptr) << n;
    // The bar's buttons stay at its right end, 10 pixels apart.
    f.resize(1100, 700);
    QApplication::processEvents();
    const int w = frame->Panel1->width();
    EXPECT_EQ(frame->Image13->geometry(), QRect(w - 50 + 10, 10, 50, 50));
    EXPECT_EQ(frame->Image12->x(), w - 50 + 10 - 60);
    EXPECT_EQ(frame->Image11->x(), w - 50 + 10 - 120);

    // Sorted without letter case, both cases offered; the sign shown as " x ".
    EXPECT_EQ(Items(66), (QStringList{U("Да"), U("да"), U("нет")}));
    EXPECT_EQ(Items(0), (QStringList{"DCS", "GSM 900", "GSM 900/1800", "gsm 900/1800/1900"}));
    EXPECT_EQ(Items(20), (QStringList{"128 x 160"}));
    EXPECT_TRUE(Items(7).isEmpty());
    // A value offered later goes to its sorted place, once.
    TFindFrame::AddUniqueItem(frame->Box(66), W("ДА"));
    TFindFrame::AddUniqueItem(frame->Box(66), W("ДА"));
    TFindFrame::AddUniqueItem(frame->Box(66), W("Ель"));
    EXPECT_EQ(Items(66), (QStringList{U("Да"), U("да"), U("ДА"), U("Ель"), U("нет")}));
}

// A label's whole caption is seen beside its box, at any scale: the longest
// ones ("Приём / отправка мелодий:") were cut by the box after them.
TEST_F(SearchWindow, EveryCaptionIsSeenWhole) {
    Start();
    Click("Image8");
    int labels = 0;
    for (QLabel* l : Frame()->findChildren<QLabel*>()) {
        if (l->isHidden() || l->text().isEmpty()) continue;
        ++labels;
        EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->contentsRect().width())
            << l->objectName().toStdString() << " " << l->text().toStdString();
    }
    EXPECT_GT(labels, 66);
}

// The wheel over the frame scrolls it: a box under the pointer that the user
// never clicked keeps its criterion (the wheel used to pick its next value).
TEST_F(SearchWindow, TheWheelOverABoxScrollsTheFrameAndLeavesTheCriterion) {
    TMainForm& f = Start();
    f.resize(1000, 500);
    Click("Image8");
    TFindFrame* frame = Frame();
    QApplication::processEvents();
    TCriteriaBox* box = frame->Box(0);
    ASSERT_GT(box->count(), 1);
    const QPoint at = box->rect().center();
    QWheelEvent wheel(QPointF(at), QPointF(box->mapToGlobal(at)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(box, &wheel);
    QApplication::processEvents();
    EXPECT_EQ(box->currentText(), QString());
    EXPECT_FALSE(box->hasFocus());
    EXPECT_FALSE(wheel.isAccepted()) << "left to the scroll area";
}

TEST_F(SearchWindow, SearchFillsTheResultTreeAndAClickShowsTheModel) {
    TMainForm& f = Start();
    // The start page shown first, as a user meets it: the model's page then
    // takes its place.
    QWebEngineView* view = f.MainFrame1->CppWebBrowser1;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view->url().fileName() == "index.htm" && !view->page()->isLoading(); }, 20000));
    Click("Image8");
    Search(66, U("да"));  // letter case folded for Cyrillic
    EXPECT_EQ(Results(), (std::vector<std::string>{"Nokia/3310", "Nokia/8210", "Siemens/3310"}));
    EXPECT_EQ(f.StatusText(), U("Поиск по БД:  Найдено фирм - 2, моделей - 3  ::  Всего - 4"));
    EXPECT_TRUE(notices_.empty());
    EXPECT_TRUE(f.isEnabled());

    Search(20, "128 X 160");
    EXPECT_EQ(Results(), (std::vector<std::string>{"Nokia/3310"}));
    Frame()->Box(20)->setEditText("");
    Frame()->Box(66)->setEditText("");
    Search(5, "O'Neil");
    EXPECT_EQ(Results(), (std::vector<std::string>{"Siemens/C35"}));

    // The same model name under two makers: the click opens the maker's record.
    Frame()->Box(5)->setEditText("");
    Search(66, U("Да"));
    TModelTreeModel* model = TSearchPanel::Of(f).Results();
    const QModelIndex siemens = model->index(1, 0);
    f.FindTreeView->expand(siemens);
    const QModelIndex c3310 = model->index(0, 0, siemens);
    // The criteria stand over the page until the model's page is shown in
    // the view: the page shown before it never appears between.
    std::vector<bool> coveredAtModelPage;
    QObject::connect(f.MainFrame1, &TMainFrame::DocumentComplete, [&](const QString& path) {
        if (path == FromUtf8(f.TempPagePath)) coveredAtModelPage.push_back(Frame()->isVisible());
    });
    QTest::mouseClick(f.FindTreeView->viewport(), Qt::LeftButton, {},
                      f.FindTreeView->visualRect(c3310).center());
    EXPECT_EQ(DM->Tel.FieldAsText("FIRM"), "Siemens");
    EXPECT_EQ(DM->Tel.FieldAsText("MODEL"), "3310");
    EXPECT_TRUE(Frame()->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return Frame()->isHidden(); }, 10000));
    EXPECT_EQ(coveredAtModelPage, std::vector<bool>{true});
    EXPECT_TRUE(f.MainFrame1->isEnabled());
    EXPECT_EQ(Button("MYFNDIMG2")->Tag, 5);
    EXPECT_EQ(Button("MYFNDIMG2")->FaceIndex(), 4);
    EXPECT_TRUE(f.N4->isEnabled());
    EXPECT_TRUE(fs::exists(f.TempPagePath));
    // A maker node does nothing.
    f.FindTreeView->setCurrentIndex(siemens);
    DM->Tel.First();
    QTest::mouseClick(f.FindTreeView->viewport(), Qt::LeftButton, {},
                      f.FindTreeView->visualRect(siemens).center());
    EXPECT_EQ(DM->Tel.FieldAsText("MODEL"), "3310");
    EXPECT_EQ(DM->Tel.FieldAsText("FIRM"), "Nokia");
}

// A click on the empty part of the result tree shows the selected result
// again; F1 opens the criteria frame's help and Esc leaves the frame as its
// cross does.
TEST_F(SearchWindow, AClickBesideTheResultsShowsTheModelAndTheKeysWorkTheFrame) {
    TMainForm& f = Start();
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    Click("Image8");
    EXPECT_EQ(Button("Image12")->toolTip(), U("Закрыть критерии поиска (Esc)"));
    EXPECT_EQ(Button("Image13")->toolTip(), U("Справка (F1)"));
    Search(66, U("Да"));
    TModelTreeModel* model = TSearchPanel::Of(f).Results();
    const QModelIndex siemens = model->index(1, 0);
    f.FindTreeView->expand(siemens);
    const QModelIndex c3310 = model->index(0, 0, siemens);
    QTest::mouseClick(f.FindTreeView->viewport(), Qt::LeftButton, {},
                      f.FindTreeView->visualRect(c3310).center());
    ASSERT_EQ(DM->Tel.FieldAsText("FIRM"), "Siemens");
    DM->Tel.First();
    QWidget* viewport = f.FindTreeView->viewport();
    const QPoint empty(viewport->width() / 2, viewport->height() - 5);
    ASSERT_FALSE(f.FindTreeView->indexAt(empty).isValid());
    QTest::mouseClick(viewport, Qt::LeftButton, {}, empty);
    EXPECT_EQ(DM->Tel.FieldAsText("FIRM"), "Siemens");
    EXPECT_EQ(DM->Tel.FieldAsText("MODEL"), "3310");

    Click("MYFNDIMG2");  // the criteria again
    ASSERT_FALSE(Frame()->isHidden());
    f.activateWindow();  // the wait notices took it away
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    f.FindTreeView->setFocus();
    QTest::keyClick(f.FindTreeView, Qt::Key_F1);
    QWidget* help = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == U("Справка: критерии поиска")) help = w;
    ASSERT_NE(help, nullptr);
    help->close();
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    QTest::keyClick(f.FindTreeView, Qt::Key_Escape);
    EXPECT_TRUE(Frame()->isHidden());
    EXPECT_EQ(Button("MYFNDIMG2")->Tag, 5);
    EXPECT_FALSE(f.MainFrame1->isHidden());
    EXPECT_TRUE(f.MainFrame1->isEnabled());
}

TEST_F(SearchWindow, ReturnOnAResultOpensItsModel) {
    TMainForm& f = Start();
    Click("Image8");
    Search(66, U("да"));
    TModelTreeModel* model = TSearchPanel::Of(f).Results();
    const QModelIndex siemens = model->index(1, 0);
    f.FindTreeView->setFocus();
    f.FindTreeView->setCurrentIndex(siemens);
    QTest::keyClick(f.FindTreeView, Qt::Key_Return);  // a maker opens, no page
    EXPECT_TRUE(f.FindTreeView->isExpanded(siemens));
    EXPECT_FALSE(Frame()->isHidden());
    QTest::keyClick(f.FindTreeView, Qt::Key_Down);
    ASSERT_EQ(f.FindTreeView->currentIndex().parent(), siemens);
    QTest::keyClick(f.FindTreeView, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(DM->Tel.FieldAsText("FIRM"), "Siemens");
    EXPECT_EQ(DM->Tel.FieldAsText("MODEL"), "3310");
    EXPECT_TRUE(QTest::qWaitFor([&] { return Frame()->isHidden(); }, 10000));
    EXPECT_TRUE(fs::exists(f.TempPagePath));
}

TEST_F(SearchWindow, RangesGoWithTheCriteriaThroughIndexAndQueryAndABadBoundIsTold) {
    {
        db::Database database;
        database.AddParam("PATH=" + dir_.path() + "/system/");
        database.Connect();
        db::Table tel;
        tel.SetDatabase(&database);
        tel.SetTableName("phones.db");
        tel.Open();
        for (const Phone& p : std::vector<Phone>{
                 {"Alcatel", "A1", Memo({{0, "GSM 900"}, {1, "2003"}, {5, W("84 г")}})},
                 {"Alcatel", "A2", Memo({{0, "GSM 900"}, {1, "2001"}, {5, W("120 г")}})},
                 {"Alcatel", "A3", "0" + Memo({{0, "GSM 900"}, {5, W("90 г")}})},  // irregular
                 {"Alcatel", "A4", Memo({{0, "GSM 900"}, {5, W("нет данных")}})}}) {
            tel.Insert();
            tel.SetFieldText(catalog::kFirm, p.firm);
            tel.SetFieldText(catalog::kModel, p.model);
            tel.SetMemoText(catalog::kParams, p.memo);
            tel.Post();
        }
    }
    TMainForm& f = Start();
    Click("Image8");
    QLineEdit* weightTo = Find<QLineEdit>("RangeTo6");
    ASSERT_NE(weightTo, nullptr);
    EXPECT_EQ(weightTo->accessibleName(), U("Вес (г) до"));
    weightTo->setText("100");
    const std::vector<std::string> light = {"Alcatel/A1", "Alcatel/A3"};
    Search(0, "GSM 900");  // the index
    EXPECT_EQ(Results(), light);
    Search(0, "GSM%900");  // the query, then the memos parsed
    EXPECT_EQ(Results(), light);
    Search(0, "");  // a range alone is a search
    EXPECT_EQ(Results(), light);
    EXPECT_EQ(f.StatusText(), U("Поиск по БД:  Найдено фирм - 1, моделей - 2  ::  Всего - 8"));
    Find<QLineEdit>("RangeFrom0")->setText("2002");
    Search(0, "");
    EXPECT_EQ(Results(), std::vector<std::string>{"Alcatel/A1"});

    // A bound that is no number: told, naming the field; nothing runs.
    Find<QLineEdit>("RangeFrom0")->setText(U("две тысячи"));
    Search(0, "GSM");
    EXPECT_EQ(Results(), std::vector<std::string>{"Alcatel/A1"});
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("Год выпуска от"), std::string::npos) << messages_[0];
    EXPECT_NE(messages_[0].find("две тысячи"), std::string::npos) << messages_[0];
    EXPECT_TRUE(f.isEnabled());
}

TEST_F(SearchWindow, NothingFoundAndNoCriterionTellTheUser) {
    TMainForm& f = Start();
    Click("Image8");
    const std::string notice =
        U("Вашему запросу\nнесоответствует ни один\nтелефон базы данных!").toStdString();
    const QString status =
        U("Поиск по БД: Вашему запросу не соответствует ни одна модель  ::  Всего - 4");
    Search(0, "GSM");  // a search that finds, so the status line holds counts
    ASSERT_TRUE(notices_.empty());
    Search(0, "AMPS");
    EXPECT_EQ(notices_, (std::vector<std::string>{notice}));
    EXPECT_EQ(f.StatusText(), status);
    // The line was brought up to date before the notice showed, and the
    // notice was closed by its button.
    EXPECT_EQ(statusAtNotice_, (std::vector<QString>{status}));
    EXPECT_EQ(TempForm, nullptr);
    Search(0, "");
    EXPECT_EQ(notices_.size(), 2u);
    EXPECT_EQ(f.StatusText(), status);
    EXPECT_TRUE(f.isEnabled());
}

TEST_F(SearchWindow, TheEditorsPostsReachTheNextSearch) {
    TMainForm& f = Start();
    Click("Image8");
    Search(0, "DCS");
    EXPECT_EQ(Results(), (std::vector<std::string>{"Siemens/3310"}));
    DM->Tel.First();
    DM->Tel.Edit();
    DM->Tel.SetMemoText("PARAMS", Memo({{0, "DCS 1800"}}));
    DM->Tel.Post();
    Search(0, "DCS");
    EXPECT_EQ(Results(), (std::vector<std::string>{"Nokia/3310", "Siemens/3310"}));
    EXPECT_EQ(f.StatusText(), U("Поиск по БД:  Найдено фирм - 2, моделей - 2  ::  Всего - 4"));
}

// The lists' index is kept beside the catalog; after an editor's post that
// a search caught up with, the program's end writes it back, so that the
// next run takes it for the catalog as it is now.
TEST_F(SearchWindow, AnIndexCaughtUpWithAPostIsWrittenBackAtTheEnd) {
    TMainForm& f = Start();
    Click("Image8");
    const std::string indexFile = dir_ / "system/search.idx";
    const std::string catalogFile = dir_ / "system/phones.db";
    TSearchPanel::Of(f).IndexBuild().Finish();  // the thread has written the file
    EXPECT_TRUE(search::SearchIndex::Load(indexFile, catalogFile, DM->Tel, 67));
    DM->Tel.First();
    DM->Tel.Edit();
    DM->Tel.SetMemoText("PARAMS", Memo({{0, "DCS 1800"}}));
    DM->Tel.Post();
    EXPECT_FALSE(search::SearchIndex::Load(indexFile, catalogFile, DM->Tel, 67));
    Search(0, "DCS");
    TSearchPanel::Of(f).ProgramClosing();
    const auto kept = search::SearchIndex::Load(indexFile, catalogFile, DM->Tel, 67);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->Find({{0, "DCS"}})->size(), 2u);
    const auto values = kept->ListValues(0);
    EXPECT_EQ(std::count(values.begin(), values.end(), "DCS 1800"), 1);
    EXPECT_EQ(std::count(values.begin(), values.end(), "GSM 900/1800"), 0);  // the edited one's
}

TEST_F(SearchWindow, AForeignMemoAndADamagedIndexFileStopNothing) {
    // A memo written by another tool with "ü", which Windows-1251 has not,
    // and an index file of this very catalog damaged in one byte.
    {
        db::Connection conn(dir_ / "system/phones.db");
        std::string memo = text::Cp1251ToUtf8(Memo({{0, "GSM 900"}, {7, "M#ller"}}));
        memo.replace(memo.find('#'), 1, "\xC3\xBC");
        conn.Exec(("UPDATE phones SET PARAMS = '" + memo + "' WHERE FIRM = 'Siemens' AND MODEL = 'C35'")
                      .c_str());
    }
    const std::string indexFile = dir_ / "system/search.idx";
    const std::string catalogFile = dir_ / "system/phones.db";
    {
        db::Database database;
        database.AddParam("PATH=" + dir_.path() + "/system/");
        database.Connect();
        db::Table tel;
        tel.SetDatabase(&database);
        tel.SetTableName("phones.db");
        tel.Open();
        search::SearchIndex::Build(tel, 67).Save(indexFile, catalogFile);
    }
    std::string bytes = ReadFile(indexFile);
    bytes[bytes.size() / 3] ^= 0x04;
    WriteFile(indexFile, bytes);
    const auto writtenBefore = fs::last_write_time(indexFile);

    TMainForm& f = Start();
    Click("Image8");
    // The list offers the value as stored; the damaged file is rebuilt.
    EXPECT_EQ(Items(7), (QStringList{U("Müller")}));
    TSearchPanel::Of(f).IndexBuild().Finish();
    EXPECT_NE(fs::last_write_time(indexFile), writtenBefore);
    EXPECT_TRUE(search::SearchIndex::Load(indexFile, catalogFile, DM->Tel, 67));
    Search(7, "M");
    EXPECT_EQ(Results(), (std::vector<std::string>{"Siemens/C35"}));
    Search(7, "Mu");  // "ü" meets only a wildcard, as in the query
    EXPECT_TRUE(Results().empty());
    Frame()->Box(7)->setCurrentIndex(0);  // the value as the list offers it
    Click("Image11");
    EXPECT_EQ(Frame()->Box(7)->currentText(), U("Müller"));
    EXPECT_EQ(Results(), (std::vector<std::string>{"Siemens/C35"}));
    Frame()->Box(7)->setEditText("");
    Search(0, "GSM 900");
    EXPECT_EQ(Results(), (std::vector<std::string>{"Nokia/3310", "Nokia/8210", "Siemens/C35"}));
    for (const auto& m : messages_) ADD_FAILURE() << m;
}

// Records another tool wrote with characters Windows-1251 has not, in a
// memo and in a maker's and a model's name: ranges with wildcard criteria
// (the plain query, then the memos parsed) answer as the index does, and
// the result tree shows the names as the main tree does.
TEST_F(SearchWindow, ForeignTextsAnswerTheQueryWithRangesAsTheIndex) {
    const std::string phones = dir_ / "system/phones.db";
    std::string memo = text::Cp1251ToUtf8(Memo({{0, "GSM 900"}, {5, W("84 г")}, {7, "M#ller"}}));
    memo.replace(memo.find('#'), 1, "\xC3\xBC");
    silvar::testing::StoreForeignText(phones, "Siemens", "C35", "PARAMS", memo);
    silvar::testing::StoreForeignText(phones, "Nokia", "8210", "FIRM", "Nok\xC3\xAD\xD0\xB0");
    silvar::testing::StoreForeignText(phones, "Nok\xC3\xAD\xD0\xB0", "8210", "MODEL", "82\xE2\x9C\x93");
    TMainForm& f = Start();
    Click("Image8");
    Find<QLineEdit>("RangeTo6")->setText("100");
    Search(0, "GSM 900");  // the index
    const std::vector<std::string> byIndex = Results();
    EXPECT_EQ(byIndex, (std::vector<std::string>{"Siemens/C35"}));
    Search(0, "GSM%900");  // the query, then the memos parsed
    EXPECT_EQ(Results(), byIndex);
    Find<QLineEdit>("RangeTo6")->setText("");
    // Both trees show the names as stored ("í" and "✓" are not in the code
    // page; the Cyrillic "а" is).
    const QString maker = QString::fromUtf8("Nokíа"), model = QString::fromUtf8("82✓");
    TModelTreeModel* tree = f.TreeModel;
    QStringList makers;
    for (int i = 0; i < tree->rowCount(); ++i) makers << tree->data(tree->index(i, 0)).toString();
    EXPECT_TRUE(makers.contains(maker)) << makers.join(",").toStdString();
    for (const char* sought : {"gsm 900/1800/1900", "gsm%900/1800/1900"}) {
        Search(0, sought);
        TModelTreeModel* results = TSearchPanel::Of(f).Results();
        ASSERT_EQ(results->rowCount(), 1) << sought;
        const QModelIndex top = results->index(0, 0);
        EXPECT_EQ(results->data(top).toString(), maker) << sought;
        f.FindTreeView->expand(top);
        const QModelIndex found = results->index(0, 0, top);
        EXPECT_EQ(results->data(found).toString(), model) << sought;
        if (std::string(sought).find('%') == std::string::npos) continue;
        // Its click opens the model's page, the names on it as stored.
        QTest::mouseClick(f.FindTreeView->viewport(), Qt::LeftButton, {},
                          f.FindTreeView->visualRect(found).center());
        EXPECT_EQ(DM->Tel.FieldAsStoredText("MODEL"), "82\xE2\x9C\x93");
        EXPECT_EQ(ReadFile(f.TempPagePath),
                  "<html><body>Nok&#237;\xE0 82&#10003;</body></html>");
    }
    // The maker list offers it as the trees show it, and it is sought so.
    Frame()->Box(0)->setEditText("");
    Frame()->MakerBox()->setEditText(maker);
    Click("Image11");
    EXPECT_EQ(Results(), (std::vector<std::string>{"Nok&#237;\xD0\xB0/82&#10003;"}));
    for (const auto& m : messages_) ADD_FAILURE() << m;
}

// A catalog without an index file gets one soon after the start, before the
// search is opened and with nothing on the screen changed; a start that
// finds the file newer than the catalog builds nothing.
TEST_F(SearchWindow, AMissingIndexFileIsMadeAfterTheStartAndACurrentOneIsLeftAsItIs) {
    const std::string indexFile = dir_ / "system/search.idx";
    const std::string catalogFile = dir_ / "system/phones.db";
    ASSERT_FALSE(fs::exists(indexFile));
    TMainForm& f = Start();
    QTRY_VERIFY_WITH_TIMEOUT(fs::exists(indexFile), 10000);
    EXPECT_TRUE(f.FindTreeView.isNull());  // the search panel not made
    EXPECT_FALSE(f.ValueListsLoaded);
    TSearchPanel::Of(f).IndexBuild().Finish();
    EXPECT_TRUE(search::SearchIndex::Load(indexFile, catalogFile, DM->Tel, 67));
    Destroy();

    // An old mark on the file tells a rewrite apart from a file left alone.
    const auto old = fs::last_write_time(catalogFile) + std::chrono::seconds(5);
    fs::last_write_time(indexFile, old);
    TMainForm& again = Start();
    QTest::qWait(1000);
    EXPECT_FALSE(TSearchPanel::Of(again).IndexBuild().Started());
    EXPECT_EQ(fs::last_write_time(indexFile), old);
    Click("Image8");
    EXPECT_TRUE(again.ValueListsLoaded);
    Search(0, "GSM%1900");
    EXPECT_EQ(Results(), (std::vector<std::string>{"Nokia/8210"}));
}

TEST_F(SearchWindow, WildcardsKeepTheirMeaningThroughTheQuery) {
    TMainForm& f = Start();
    Click("Image8");
    Search(0, "GSM%1900");
    EXPECT_EQ(Results(), (std::vector<std::string>{"Nokia/8210"}));
    EXPECT_EQ(DM->TelQuery.RecordCount(), 1);  // the query answered it
    Search(0, "_SM 900");
    EXPECT_EQ(Results(), (std::vector<std::string>{"Nokia/3310", "Nokia/8210", "Siemens/C35"}));
    EXPECT_EQ(f.StatusText(), U("Поиск по БД:  Найдено фирм - 2, моделей - 3  ::  Всего - 4"));
}

TEST_F(SearchWindow, EngineErrorsShowOneBoxPerEntry) {
    Start();
    Click("Image8");
    // The catalog changes under the program: PARAMS is gone.
    {
        db::Connection conn(dir_ / "system/phones.db");
        conn.Exec("ALTER TABLE phones DROP COLUMN PARAMS");
    }
    Search(0, "GSM");
    ASSERT_EQ(messages_.size(), 2u);
    EXPECT_EQ(messages_[0], U(" SQL Error|Запрос к таблице phones не выполнен").toStdString());
    // The engine's own text, after the sentence that names the file.
    EXPECT_EQ(messages_[1], U(" SQL Error|Ошибка базы данных в файле ").toStdString() +
                                (dir_ / "system/phones.db") + ": no such column: PARAMS");
    EXPECT_EQ(notices_.size(), 1u);
    EXPECT_TRUE(Results().empty());
}

TEST_F(SearchWindow, RangesAreSavedInTheProfileAndLoadedIntoAFreshRun) {
    Start();
    Click("Image8");
    SetFileDialogAnswerer([&](const FileDialogRequest&) {
        return QString::fromStdString(dir_ / "userprofile/r.fpf");
    });
    Frame()->Box(0)->setEditText("GSM");
    Find<QLineEdit>("RangeFrom6")->setText("80");
    Find<QLineEdit>("RangeTo0")->setText("2004,5");
    Click("MYFNDIMG1");
    EXPECT_EQ(ReadFile(dir_ / "userprofile/r.fpf"),
              "[UserProfInfo]\r\nUPI0=GSM\r\nUPR0To=2004,5\r\nUPR6From=80\r\n");
    Destroy();
    Start();
    Click("Image8");
    Find<QLineEdit>("RangeTo6")->setText("stale");
    Click("MYFNDIMG0");
    EXPECT_EQ(Frame()->Box(0)->currentText(), "GSM");
    EXPECT_EQ(Find<QLineEdit>("RangeFrom6")->text(), "80");
    EXPECT_EQ(Find<QLineEdit>("RangeTo0")->text(), "2004,5");
    EXPECT_EQ(Find<QLineEdit>("RangeTo6")->text(), "");  // every field is set from the file
}

TEST_F(SearchWindow, ProfileSavedAndLoadedIntoAFreshRun) {
    TMainForm& f = Start();
    Click("Image8");
    std::vector<FileDialogRequest> asked;
    SetFileDialogAnswerer([&](const FileDialogRequest& r) {
        asked.push_back(r);
        return QString::fromStdString(dir_ / "userprofile/mine");  // no extension typed
    });
    Frame()->Box(0)->setEditText("GSM 900");
    Frame()->Box(66)->setEditText(U("да"));
    Frame()->Box(20)->setEditText("128 x 160");
    Click("MYFNDIMG1");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(fs::is_directory(dir_ / "userprofile"));  // made when missing
    EXPECT_EQ(asked[0].kind, FileDialogKind::Save);
    EXPECT_EQ(asked[0].caption, U("Сохраните файл профиля поиска..."));
    EXPECT_EQ(asked[0].filter, U("Файл профиля поиска (*.fpf)"));
    EXPECT_EQ(asked[0].path.toStdString(), f.ProgramFolder + "/userprofile/");
    EXPECT_EQ(asked[0].defaultSuffix, "fpf");
    const std::string path = dir_ / "userprofile/mine.fpf";
    EXPECT_EQ(ReadFile(path),
              "[UserProfInfo]\r\nUPI0=GSM 900\r\nUPI20=128 x 160\r\nUPI66=" + W("да") + "\r\n");
    Click("Image11");
    const auto before = Results();
    EXPECT_EQ(before, (std::vector<std::string>{"Nokia/3310"}));

    // The answer "mine" came without the suffix the dialog was given, so the
    // dialog's own question (if any) was not about mine.fpf: the program
    // asks about that file before it replaces it.
    std::vector<DialogQuestion> questions;
    QuestionAnswer answer = QuestionAnswer::No;
    SetQuestionAnswerer([&](const DialogQuestion& q) {
        questions.push_back(q);
        return answer;
    });
    Frame()->Box(20)->setEditText("");
    Click("MYFNDIMG1");
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(questions[0].text.contains("mine.fpf")) << questions[0].text.toStdString();
    EXPECT_EQ(questions[0].defaultAnswer, QuestionAnswer::No);
    EXPECT_EQ(ReadFile(path),
              "[UserProfInfo]\r\nUPI0=GSM 900\r\nUPI20=128 x 160\r\nUPI66=" + W("да") + "\r\n");
    answer = QuestionAnswer::Yes;

    // A criterion cleared and saved again leaves the file.
    Click("MYFNDIMG1", Qt::RightButton);  // a right click saves too
    EXPECT_EQ(ReadFile(path), "[UserProfInfo]\r\nUPI0=GSM 900\r\nUPI66=" + W("да") + "\r\n");
    Frame()->Box(20)->setEditText("128 x 160");
    Click("MYFNDIMG1");

    Destroy();
    Start();
    Click("Image8");
    Frame()->Box(5)->setEditText("stale");
    Click("MYFNDIMG0");
    EXPECT_EQ(asked.back().kind, FileDialogKind::Open);
    EXPECT_EQ(asked.back().caption, U("Выберете файл профиля поиска..."));
    EXPECT_EQ(Frame()->Box(0)->currentText(), "GSM 900");
    EXPECT_EQ(Frame()->Box(20)->currentText(), "128 x 160");
    EXPECT_EQ(Frame()->Box(5)->currentText(), "");
    Click("Image11");
    EXPECT_EQ(Results(), before);

    // A profile that cannot be written goes to the general error display.
    fs::create_directories(dir_ / "userprofile/mine.fpf.d");
    SetFileDialogAnswerer([&](const FileDialogRequest&) {
        return QString::fromStdString(dir_ / "userprofile/mine.fpf.d");
    });
    messages_.clear();
    Click("MYFNDIMG1");
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("Unable to write to " + dir_ / "userprofile/mine.fpf.d"),
              std::string::npos);
}

// The maker box: its list holds the catalog's makers, and its text keeps the
// search to that maker's models (the whole name, letter case folded as for
// the other criteria), the same through the index and through the query.
TEST_F(SearchWindow, TheMakerBoxListsTheMakersAndKeepsTheSearchToOne) {
    {
        db::Database database;
        database.AddParam("PATH=" + dir_.path() + "/system/");
        database.Connect();
        db::Table tel;
        tel.SetDatabase(&database);
        tel.SetTableName("phones.db");
        tel.Open();
        for (const Phone& p : std::vector<Phone>{
                 {"Nokia-Siemens", "NS1", Memo({{0, "GSM 900"}, {66, W("да")}})},
                 {W("Лидер"), "8310", Memo({{0, "GSM 900"}, {66, W("Да")}})}}) {
            tel.Insert();
            tel.SetFieldText(catalog::kFirm, p.firm);
            tel.SetFieldText(catalog::kModel, p.model);
            tel.SetMemoText(catalog::kParams, p.memo);
            tel.Post();
        }
    }
    TMainForm& f = Start();
    Click("Image8");
    TCriteriaBox* maker = Find<TCriteriaBox>("ComboBox1");
    ASSERT_EQ(maker, Frame()->MakerBox());
    EXPECT_FALSE(maker->accessibleName().isEmpty());
    QStringList makers;
    for (int i = 0; i < maker->count(); ++i) makers << maker->itemText(i);
    EXPECT_EQ(makers, (QStringList{"Nokia", "Nokia-Siemens", "Siemens", U("Лидер")}));

    // Each case through the index (criterion "да") and through the query
    // (the same criterion as "д_", which the index leaves to the query):
    // the same models.
    const std::string leader = U("Лидер").toStdString() + "/8310";
    const std::vector<std::string> nokias = {"Nokia/3310", "Nokia/8210"};
    struct Case {
        const char* maker;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"Nokia", nokias},
        {"nOKIA", nokias},  // letter case as the other criteria
        {"Nok", {}},        // the whole name
        {"Nokia%", {"Nokia/3310", "Nokia/8210", "Nokia-Siemens/NS1"}},  // a wildcard as there
        {"лидер", {leader}},
        {"", {"Nokia/3310", "Nokia/8210", "Siemens/3310", "Nokia-Siemens/NS1", leader}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maker);
        maker->setEditText(U(c.maker));
        DM->TelQuery.Close();
        Search(66, U("да"));
        EXPECT_EQ(Results(), c.expected);
        EXPECT_FALSE(DM->TelQuery.Active());  // the index answered
        Search(66, U("д_"));
        EXPECT_EQ(Results(), c.expected);
        ASSERT_TRUE(DM->TelQuery.Active());  // the query answered
        EXPECT_EQ(DM->TelQuery.RecordCount(), static_cast<int>(c.expected.size()));
    }
    // The maker alone is a search.
    maker->setEditText("Siemens");
    Search(66, "");
    EXPECT_EQ(Results(), (std::vector<std::string>{"Siemens/C35", "Siemens/3310"}));
    maker->setEditText("Nokia");
    Search(66, U("да"));
    EXPECT_EQ(f.StatusText(), U("Поиск по БД:  Найдено фирм - 1, моделей - 2  ::  Всего - 6"));
}

TEST_F(SearchWindow, TheMakerIsKeptInTheProfileAndAnOlderProfileLoadsAsBefore) {
    Start();
    Click("Image8");
    const std::string path = dir_ / "userprofile/nokia.fpf";
    SetFileDialogAnswerer([&](const FileDialogRequest&) { return QString::fromStdString(path); });
    Frame()->MakerBox()->setEditText("Nokia");
    Frame()->Box(66)->setEditText(U("да"));
    Click("MYFNDIMG1");
    EXPECT_EQ(ReadFile(path), "[UserProfInfo]\r\nUPI66=" + W("да") + "\r\nUPFirm=Nokia\r\n");
    Destroy();

    Start();
    Click("Image8");
    Click("MYFNDIMG0");
    EXPECT_EQ(Frame()->MakerBox()->currentText(), "Nokia");
    EXPECT_EQ(Frame()->Box(66)->currentText(), U("да"));
    Click("Image11");
    EXPECT_EQ(Results(), (std::vector<std::string>{"Nokia/3310", "Nokia/8210"}));

    // An older profile has no maker: it loads as it always did, the maker
    // box cleared like every box the file does not set.
    WriteFile(dir_ / "userprofile/old.fpf", "[UserProfInfo]\r\nUPI0=DCS\r\n");
    SetFileDialogAnswerer([&](const FileDialogRequest&) {
        return QString::fromStdString(dir_ / "userprofile/old.fpf");
    });
    Click("MYFNDIMG0");
    EXPECT_EQ(Frame()->MakerBox()->currentText(), "");
    EXPECT_EQ(Frame()->Box(66)->currentText(), "");
    EXPECT_EQ(Frame()->Box(0)->currentText(), "DCS");
    Click("Image11");
    EXPECT_EQ(Results(), (std::vector<std::string>{"Siemens/3310"}));
}

// The real save dialog: a name typed without ".fpf" over an existing
// profile gets the dialog's question about that profile; "Нет" leaves it
// as it was, "Да" replaces it.
TEST_F(SearchWindow, TheSaveDialogAsksAboutTheProfileANameWithoutSuffixMeans) {
    Start();
    Click("Image8");
    fs::create_directories(dir_ / "userprofile");
    const std::string path = dir_ / "userprofile/old.fpf";
    WriteFile(path, "[UserProfInfo]\r\nUPI0=DCS\r\n");
    Frame()->Box(0)->setEditText("GSM");

    // Answers the dialogs as a user would: types "old" and presses save;
    // answers the replace question with replace; cancels a dialog still open.
    std::vector<QString> asked;
    bool replace = false;
    QPointer<QFileDialog> typedInto;  // the dialog "old" was typed into
    QPointer<QMessageBox> answered;
    bool questionSinceTyping = false;
    QTimer user;
    user.setInterval(20);
    QObject::connect(&user, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            if (box == answered) return;
            answered = box;
            // The dialog's own question, not one asked after it.
            asked.push_back(box->parentWidget() == typedInto ? box->text() : "not the dialog's");
            questionSinceTyping = true;
            QAbstractButton* b = box->button(replace ? QMessageBox::Yes : QMessageBox::No);
            if (b) QMetaObject::invokeMethod(b, &QAbstractButton::click, Qt::QueuedConnection);
        } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            if (dialog != typedInto) {
                auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
                if (!name) return;
                typedInto = dialog;
                questionSinceTyping = false;
                name->setText("old");
                QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
            } else if (questionSinceTyping) {
                questionSinceTyping = false;
                QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
            }
        }
    });
    user.start();
    Click("MYFNDIMG1");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].contains("old.fpf")) << asked[0].toStdString();
    EXPECT_EQ(ReadFile(path), "[UserProfInfo]\r\nUPI0=DCS\r\n");
    EXPECT_FALSE(fs::exists(dir_ / "userprofile/old"));

    replace = true;
    Click("MYFNDIMG1");
    user.stop();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(ReadFile(path), "[UserProfInfo]\r\nUPI0=GSM\r\n");
    EXPECT_FALSE(fs::exists(dir_ / "userprofile/old"));
}

}  // namespace
}  // namespace silvar::ui
