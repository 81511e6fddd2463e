// What the editor does so that a user never loses or corrupts a record: each
// field stands beside its own parameter's label, unstored edits are asked
// about, a size keeps one form from typing to searching, a press from any
// source reaches the error display, and the tree keeps its look after OK.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLabel>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <map>
#include <regex>

#include "app/TempForm.h"
#include "editor/editor_fixture.h"
#include "search/FindFrame.h"
#include "search/SearchPanel.h"

namespace silvar::ui {
namespace {

using namespace editor_test;

// The label at the left of a field in its group box.
QString LabelBeside(QLineEdit* field) {
    for (auto* l : field->parentWidget()->findChildren<QLabel*>())
        if (l->y() == field->y() && l->x() == 8) return l->text();
    return {};
}

// A caption as a reader compares it: letters and digits, lower case.
QString Plain(const QString& caption) {
    QString out;
    for (QChar c : caption.toLower())
        if (c.isLetterOrNumber()) out += c;
    return out;
}

int Distance(const QString& a, const QString& b) {
    std::vector<int> row(static_cast<size_t>(b.size()) + 1);
    for (size_t j = 0; j < row.size(); ++j) row[j] = static_cast<int>(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = static_cast<int>(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int up = row[static_cast<size_t>(j)];
            row[static_cast<size_t>(j)] = std::min({up + 1, row[static_cast<size_t>(j - 1)] + 1,
                                                    diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row.back();
}

// Each of the 67 fields gets its own value; the model's page, rendered from
// the program's own template, shows each value under a caption. The label
// beside the field must be that caption: of all the page's captions, the one
// nearest to the label (the labels keep their own spellings, "Сматрфон:").
TEST_F(EditorTest, EveryFieldStandsBesideTheLabelOfTheParameterThePageShowsItUnder) {
    fs::copy_file(fs::path(SILVAR_SOURCE_DIR) / "data/main/template.htm",
                  dir_ / "main/template.htm", fs::copy_options::overwrite_existing);
    Add({{"Nokia", "3310", ""}});
    TMainForm& f = Start();
    Choose("Nokia", "3310");
    EditCurrent();
    for (int n = 0; n < catalog::kParamCount; ++n)
        Param(n)->setText(QStringLiteral("value-%1-end").arg(n));
    Click("Image11");
    Choose("Nokia", "3310");
    const QString page = FromCp1251(ReadFile(f.TempPagePath));
    std::map<int, QString> captionOf;  // parameter -> the page's caption of its value
    QStringList captions;
    const std::regex row("<th>([^<]*)</th><td>([^<]*)</td>");
    const std::string utf8 = page.toStdString();
    for (auto it = std::sregex_iterator(utf8.begin(), utf8.end(), row);
         it != std::sregex_iterator(); ++it) {
        const QString caption = QString::fromStdString((*it)[1]);
        captions << caption;
        std::smatch value;
        const std::string v = (*it)[2];
        if (std::regex_match(v, value, std::regex("value-(\\d+)-end")))
            captionOf[std::stoi(value[1])] = caption;
    }
    ASSERT_EQ(captionOf.size(), 67u) << "every value on the page";
    for (int n = 0; n < catalog::kParamCount; ++n) {
        const QString label = LabelBeside(Param(n));
        ASSERT_FALSE(label.isEmpty()) << n;
        QString nearest;
        int best = 1 << 30;
        for (const QString& c : captions) {
            const int d = Distance(Plain(label), Plain(c));
            if (d < best) best = d, nearest = c;
        }
        EXPECT_EQ(nearest, captionOf[n]) << "Edit" << n + 1 << " beside " << label.toStdString();
        // The catalogue's caption of the parameter is the page's.
        EXPECT_EQ(captionOf[n], FromCp1251(catalog::Param(n).caption)) << n;
    }
}

// Each caption is seen whole beside its field: the longest ones were cut by
// the field after them.
TEST_F(EditorTest, EveryCaptionIsSeenWhole) {
    Start();
    Add();
    int labels = 0;
    for (QLabel* l : Frame().findChildren<QLabel*>()) {
        if (l->isHidden() || l->text().isEmpty() || !l->pixmap().isNull()) continue;
        ++labels;
        EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->contentsRect().width())
            << l->objectName().toStdString() << " " << l->text().toStdString();
    }
    EXPECT_GT(labels, 66);
}

// ---- unstored edits

TEST_F(EditorTest, AMoveWithUnstoredEditsAsksAndEachAnswerDoesWhatItSays) {
    Add(WithMemos());
    Start();
    struct Case {
        QuestionAnswer answer;
        const char* storedModel;  // of the first record afterwards
        const char* storedValue;  // its parameter 0
        const char* shownModel;   // the editor's record afterwards
    };
    const Case cases[] = {
        {QuestionAnswer::Cancel, "3310", "a0", "3310x"},  // stays, what was typed kept
        {QuestionAnswer::No, "3310", "a0", "C35"},
        {QuestionAnswer::Yes, "3310x", "a0 typed", "C35"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        Choose("Nokia", "3310");
        EditCurrent();
        Type("DBEdit2", "x");
        Type(Param(0), " typed");
        questions_.clear();
        answers_ = {c.answer};
        Click("Image3");  // next
        ASSERT_EQ(questions_, (std::vector<QString>{QString::fromUtf8("Сохранить изменения?")}));
        EXPECT_EQ(Stored()[0].model, c.storedModel);
        auto entries = catalog::ReadParamsMemo(Stored()[0].memo, catalog::kParamCount);
        ASSERT_TRUE(entries);
        EXPECT_EQ((*entries)[0].Value, c.storedValue);
        EXPECT_EQ(Field("DBEdit2")->text().toStdString(), c.shownModel);
        if (c.answer == QuestionAnswer::Cancel) {
            EXPECT_EQ(Param(0)->text(), "a0 typed");
            EXPECT_EQ(DM->Tel.State(), db::DataSetState::Edit);
            Click("Image9");  // the user's own cancel drops the edits without a question
        } else {
            EXPECT_EQ(Param(0)->text(), "b0");
        }
        Click("Image12");
    }
    // Da stored a new name: the tree lists it.
    EXPECT_EQ(TreeModels(), (std::vector<std::string>{"Nokia/3310x", "Nokia/8210", "Siemens/C35"}));
}

TEST_F(EditorTest, AMoveWithoutEditsAsksNothingAndThePhotoCountsAsAnEdit) {
    Add(WithMemos());
    Start();
    Choose("Nokia", "3310");
    EditCurrent();
    Click("Image3");
    Click("Image2");
    EXPECT_TRUE(questions_.empty());
    const QString picture = WritePicture(dir_ / "p.png", "PNG", {30, 40});
    SetFileDialogAnswerer([&](const FileDialogRequest&) { return picture; });
    QTest::mouseClick(Frame().PhotoChoose, Qt::LeftButton);
    answers_ = {QuestionAnswer::Yes};
    Click("Image10");  // refresh
    EXPECT_EQ(questions_.size(), 1u);
    EXPECT_TRUE(StoredPhoto("3310").starts_with("GIF89a"));
    Click("Image12");
}

// A click on another model in the tree while editing is a move as well.
TEST_F(EditorTest, AChoiceInTheTreeWithUnstoredEditsAsksFirst) {
    Add(WithMemos());
    TMainForm& f = Start();
    Choose("Nokia", "3310");
    EditCurrent();
    Type(Param(0), "?");
    const QModelIndex c35 = f.TreeModel->FindModel("Siemens", "C35");
    f.TreeView1->expand(c35.parent());
    auto click = [&] {
        QTest::mouseClick(f.TreeView1->viewport(), Qt::LeftButton, {},
                          f.TreeView1->visualRect(c35).center());
    };
    answers_ = {QuestionAnswer::Cancel};
    click();
    EXPECT_EQ(DM->Tel.FieldAsText(catalog::kModel), "3310") << "Отмена stays on the record";
    EXPECT_EQ(Param(0)->text(), "a0?");
    answers_ = {QuestionAnswer::Yes};
    f.TreeView1->clearSelection();
    click();
    EXPECT_EQ(DM->Tel.FieldAsText(catalog::kModel), "C35");
    EXPECT_EQ(Param(0)->text(), "b0");
    EXPECT_EQ((*catalog::ReadParamsMemo(Stored()[0].memo, catalog::kParamCount))[0].Value, "a0?");
    EXPECT_EQ(questions_.size(), 2u);
    Click("Image12");
}

TEST_F(EditorTest, ClosingTheEditorOrTheProgramWithUnstoredEditsAsks) {
    Add(WithMemos());
    TMainForm& f = Start();
    Choose("Nokia", "3310");
    EditCurrent();
    Type(Param(1), "+");
    answers_ = {QuestionAnswer::Cancel};
    Click("Image12");
    EXPECT_TRUE(EditorShown()) << "Отмена stays";
    EXPECT_EQ(Param(1)->text(), "a1+");
    answers_ = {QuestionAnswer::Yes};
    Click("Image12");
    EXPECT_FALSE(EditorShown());
    EXPECT_EQ((*catalog::ReadParamsMemo(Stored()[0].memo, catalog::kParamCount))[1].Value, "a1+");

    // The program's window: its close asks the open editor.
    Choose("Nokia", "3310");
    EditCurrent();
    Type(Param(2), "!");
    answers_ = {QuestionAnswer::Cancel};
    EXPECT_FALSE(f.close());
    EXPECT_TRUE(f.isVisible());
    EXPECT_TRUE(EditorShown());
    answers_ = {QuestionAnswer::Yes};
    EXPECT_TRUE(f.close());
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ((*catalog::ReadParamsMemo(Stored()[0].memo, catalog::kParamCount))[2].Value, "a2!");
    EXPECT_EQ(questions_.size(), 4u);
}

TEST_F(EditorTest, ClosingTheProgramWithTheEditorOpenButNothingTypedAsksNothing) {
    Add(WithMemos());
    TMainForm& f = Start();
    Choose("Nokia", "3310");
    EditCurrent();
    EXPECT_TRUE(f.close());
    EXPECT_TRUE(questions_.empty());
    EXPECT_EQ(Stored()[0].memo, Memo("a"));
}

TEST_F(EditorTest, DeleteAsksFirstAndNoKeepsTheRecord) {
    Add(WithMemos());
    Start();
    Choose("Nokia", "8210");
    EditCurrent();
    answers_ = {QuestionAnswer::No};
    Click("Image6");
    EXPECT_EQ(Models(), (std::vector<std::string>{"3310", "C35", "8210"}));
    EXPECT_EQ(questions_.at(0),
              QString::fromUtf8("Удалить запись «Nokia 8210» из каталога? Это нельзя отменить."));
    // A new record not yet stored: the question says so.
    Click("Image12");
    Add();
    Type("DBEdit1", "Alcatel");
    answers_ = {QuestionAnswer::Yes};
    Click("Image6");
    EXPECT_TRUE(questions_.at(1).startsWith(QString::fromUtf8("Удалить новую запись?")));
    EXPECT_EQ(Models(), (std::vector<std::string>{"3310", "C35", "8210"}));
    EXPECT_EQ(DM->Tel.State(), db::DataSetState::Browse);
    Click("Image12");
}

// ---- one value from typing to searching

TEST_F(EditorTest, ASizeTypedIsStoredListedFoundAndShownAsOneValue) {
    WriteFile(dir_ / "main/template.htm", "<html><body>phonename: RAZMER</body></html>");
    Add(WithMemos());
    TMainForm& f = Start();
    Choose("Siemens", "C35");
    EditCurrent();
    Param(4)->clear();
    Type(Param(4), QString::fromUtf8("84 x 45×20 мм"));  // the sign as typed, and " x "
    Click("Image11");
    auto entries = catalog::ReadParamsMemo(Stored()[1].memo, catalog::kParamCount);
    ASSERT_TRUE(entries);
    EXPECT_EQ((*entries)[4].Value, W("84&#215;45&#215;20 мм"));
    EXPECT_TRUE(messages_.empty());

    Choose("Siemens", "C35");  // shown on the page as the sign
    EXPECT_NE(ReadFile(f.TempPagePath).find(W("84&#215;45&#215;20 мм")), std::string::npos);
    EditCurrent();  // and in the editor as " x "
    EXPECT_EQ(Param(4)->text(), QString::fromUtf8("84 x 45 x 20 мм"));
    Click("Image12");
    EXPECT_TRUE(questions_.empty()) << "showing a stored value is no edit";

    // Listed by the search and found with the value taken from its list.
    QTimer closer;  // the search's modal notices are clicked away
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (TempForm && TempForm->CanClose && TempForm->isVisible()) TempForm->close();
    });
    closer.start();
    QTest::mouseClick(f.Image8, Qt::LeftButton, {}, QPoint(5, 5));
    TFindFrame* find = FindFrameOf(f);
    ASSERT_NE(find, nullptr);
    QStringList items;
    for (int i = 0; i < find->Box(4)->count(); ++i) items << find->Box(4)->itemText(i);
    ASSERT_TRUE(items.contains(QString::fromUtf8("84 x 45 x 20 мм")))
        << items.join('|').toStdString();
    find->Box(4)->setCurrentIndex(items.indexOf(QString::fromUtf8("84 x 45 x 20 мм")));
    QTest::mouseClick(find->Image11, Qt::LeftButton, {}, QPoint(5, 5));
    const catalog::ModelTree& found = TSearchPanel::Of(f).Results()->Tree();
    std::vector<std::string> models;
    for (auto maker : found.TopLevel())
        for (auto model : found.Children(maker)) models.emplace_back(found.Text(model));
    EXPECT_EQ(models, (std::vector<std::string>{"C35"}));
    closer.stop();
}

// ---- the status line and the tree after OK

TEST_F(EditorTest, AfterOkTheTreeKeepsItsExpandedMakersAndSelectsTheEditedModel) {
    Add(WithMemos());
    TMainForm& f = Start();
    TModelTreeModel& tree = *f.TreeModel;
    f.TreeView1->expand(tree.index(1, 0));  // Siemens
    Choose("Nokia", "8210");
    EditCurrent();
    Type("DBEdit2", "i");
    Click("Image11");
    EXPECT_EQ(tree.ExpandedMakers(*f.TreeView1), (std::vector<std::string>{"Nokia", "Siemens"}));
    const QModelIndex current = f.TreeView1->currentIndex();
    ASSERT_TRUE(current.isValid());
    EXPECT_EQ(tree.Tree().Text(tree.Node(current)), "8210i");
    EXPECT_TRUE(f.TreeView1->selectionModel()->isSelected(current));
    EXPECT_EQ(f.StatusText(), FromCp1251(program::ModelCountText(3)));
}

// ---- every way of pressing a button reaches the error display

// A press through the accessibility interface (what a screen reader's
// "press" over AT-SPI calls) goes through the application's error display.
TEST_F(EditorTest, AScreenReadersPressOnDeleteInAnEmptyTableShowsTheErrorBox) {
    Start();
    Add();  // inserting into an empty table
    auto press = [&](const char* name) {
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(Button(name));
        ASSERT_NE(button, nullptr);
        ASSERT_NE(button->actionInterface(), nullptr);
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    };
    answers_ = {QuestionAnswer::Yes};
    press("Image6");  // drops the new record
    EXPECT_EQ(questions_.size(), 1u);
    EXPECT_TRUE(messages_.empty());
    press("Image6");  // nothing left to delete
    EXPECT_EQ(messages_,
              (std::vector<QString>{QString::fromUtf8("Операция невозможна: таблица пуста")}));
    EXPECT_TRUE(EditorShown());
    Click("Image12");
}

}  // namespace
}  // namespace silvar::ui
