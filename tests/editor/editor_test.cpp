// The record editor as a user runs it: the running main window on a real
// catalog file, its menu commands, real clicks on the bar's buttons and
// typing into the boxes. Controls are found by their object names.
#include "editor/editor_fixture.h"

namespace silvar::ui {
namespace {

using namespace editor_test;
namespace fs = std::filesystem;
using silvar::testing::ReadFile;
using silvar::testing::TempDir;
using silvar::testing::W;
using silvar::testing::WriteFile;

// ---- adding

TEST_F(EditorTest, AddWithTheCheckMarkStoresTheModelAndTheTreeListsIt) {
    Add(kTwo);
    TMainForm& f = Start();
    Add();
    TEditFrame& e = Frame();
    EXPECT_TRUE(e.isVisible());
    EXPECT_FALSE(f.MainFrame1->isVisible());
    EXPECT_EQ(f.StatusText(), QString::fromUtf8("Добавление модели телефона в БД..."));
    EXPECT_EQ(DM->Tel.State(), db::DataSetState::Insert);
    EXPECT_FALSE(f.Panel2->isEnabled());
    Type("DBEdit1", "Alcatel");
    Type("DBEdit2", "OT 511");
    Type(Param(0), QString::fromUtf8("GSM 900"));
    Type(Param(66), QString::fromUtf8("Нет"));
    Click("Image11");

    EXPECT_FALSE(EditorShown());
    EXPECT_TRUE(f.MainFrame1->isVisible());
    EXPECT_TRUE(f.Panel2->isEnabled());
    // The count is taken after the store: the new model is in it.
    EXPECT_EQ(f.StatusText(), FromCp1251(program::ModelCountText(3)));
    ASSERT_EQ(Stored().size(), 3u);
    const Row added = Stored()[2];
    EXPECT_EQ(added.firm, "Alcatel");
    EXPECT_EQ(added.model, "OT 511");
    std::vector<std::string> values(catalog::kParamCount);
    values[0] = "GSM 900";
    values[66] = W("Нет");
    EXPECT_EQ(added.memo, catalog::WriteParamsMemo(catalog::kParamCount, values));
    EXPECT_EQ(TreeModels(),
              (std::vector<std::string>{"Nokia/3310", "Siemens/C35", "Alcatel/OT 511"}));
    EXPECT_TRUE(Cache().ends_with("Alcatel\r\n\tOT 511\r\n"));
    EXPECT_TRUE(messages_.empty());
}

// The tree and its cache as a walk of the stored table gives them.
struct WalkedTree {
    std::vector<std::string> models;  // "maker/model" in tree order
    std::string cache;
};

WalkedTree WalkOf(const std::vector<Row>& rows) {
    catalog::ModelTree tree;
    catalog::ModelTreeBuilder builder(tree);
    for (const Row& r : rows) builder.Add(r.firm, r.model);
    WalkedTree out;
    tree.ForEachInTreeOrder([&](catalog::ModelTree::NodeId id) {
        if (tree.IsModel(id))
            out.models.push_back(std::string(tree.Text(tree.Parent(id))) + "/" + std::string(tree.Text(id)));
    });
    out.cache = catalog::ModelTreeCacheText(tree);
    return out;
}

// An OK after an add no longer walks the table: the model joins the tree
// where the walk would put it. Started from the cache or from the table, and
// after an edit that renamed a model (a change the tree is rebuilt for).
TEST_F(EditorTest, EachAddJoinsTheTreeAndTheCacheWhereAWalkOfTheTablePutsIt) {
    for (const bool fromCache : {true, false}) {
        SCOPED_TRACE(fromCache ? "tree from its cache" : "tree from the table");
        if (form_) silvar::testing::EndProgramWindow(form_);
        fs::remove(dir_ / "system/phones.db");
        db::CreateTableFile(dir_ / "system/phones.db", catalog::PhonesTableDdl());
        Add(kTwo);
        fs::remove(dir_ / "system/phones.cfg");
        if (fromCache) WriteFile(dir_ / "system/phones.cfg", WalkOf(kTwo).cache);
        Start();
        auto addModel = [&](const char* firm, const char* model) {
            Add();
            Type("DBEdit1", firm);
            Type("DBEdit2", model);
            Click("Image11");
            const WalkedTree walked = WalkOf(Stored());
            EXPECT_EQ(TreeModels(), walked.models) << firm << " " << model;
            EXPECT_EQ(Cache(), walked.cache) << firm << " " << model;
        };
        addModel("Nokia", "6210");      // a maker the tree has
        addModel("Alcatel", "OT 511");  // a new maker, the last
        // A renamed model: the tree is made again from the table.
        Choose("Siemens", "C35");
        EditCurrent();
        Field("DBEdit2")->clear();
        Type("DBEdit2", "C45");
        Click("Image11");
        EXPECT_EQ(TreeModels(), WalkOf(Stored()).models);
        addModel("Siemens", "S45");
        EXPECT_EQ(TreeModels().size(), 5u);
        EXPECT_TRUE(messages_.empty());
    }
}

// OKs one right after the other, each cache written in the background while
// the next is typed: the last write is the newest tree, whole, and the next
// start from it shows the table's tree.
TEST_F(EditorTest, QuickOksLeaveTheNewestWholeCache) {
    Add(kTwo);
    Start();
    for (const char* model : {"6210", "6310", "7110"}) {
        Add();
        Type("DBEdit1", "Nokia");
        Type("DBEdit2", model);
        Click("Image11");
    }
    const WalkedTree walked = WalkOf(Stored());
    EXPECT_EQ(Cache(), walked.cache);
    EXPECT_EQ(TreeModels(), walked.models);
    silvar::testing::EndProgramWindow(form_);
    Start();
    EXPECT_EQ(TreeModels(), walked.models);
    EXPECT_TRUE(messages_.empty());
}

// A cache that no longer describes the table (written for an older one) is
// not built upon: the add gives the table's tree.
TEST_F(EditorTest, AnAddAfterAStartFromAStaleCacheGivesTheTablesTree) {
    Add(kTwo);
    WriteFile(dir_ / "system/phones.cfg", WalkOf({kTwo[0]}).cache);
    Start();
    ASSERT_EQ(TreeModels(), (std::vector<std::string>{"Nokia/3310"}));
    Add();
    Type("DBEdit1", "Nokia");
    Type("DBEdit2", "6210");
    Click("Image11");
    EXPECT_EQ(TreeModels(), (std::vector<std::string>{"Nokia/3310", "Nokia/6210", "Siemens/C35"}));
    EXPECT_EQ(Cache(), WalkOf(Stored()).cache);
}

TEST_F(EditorTest, AddWithTheCrossStoresNothing) {
    Add(kTwo);
    TMainForm& f = Start();
    const std::string cache = Cache();
    Add();
    Type("DBEdit1", "Alcatel");
    Type("DBEdit2", "OT 511");
    Type(Param(3), "100");
    answers_ = {QuestionAnswer::No};  // "Сохранить изменения?"
    Click("Image12");
    EXPECT_FALSE(EditorShown());
    EXPECT_EQ(f.MainFrame1->DocumentPath().toStdString(), dir_ / "main/index.htm");
    EXPECT_EQ(DM->Tel.State(), db::DataSetState::Browse);
    EXPECT_EQ(Models(), (std::vector<std::string>{"3310", "C35"}));
    EXPECT_EQ(Cache(), cache);
    EXPECT_TRUE(f.Panel2->isEnabled());
    EXPECT_TRUE(f.N1->isEnabled());
}

// OK with an empty maker stores nothing; what was typed is not dropped
// without a word: the editor says which field is empty and stays open.
TEST_F(EditorTest, OkWithAnEmptyMakerStoresNothingAndKeepsWhatWasTyped) {
    Add(kTwo);
    Start();
    Add();
    Click("Image11");  // nothing typed: closes without a message
    EXPECT_FALSE(EditorShown());
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(DM->Tel.State(), db::DataSetState::Browse);
    Add();
    Type("DBEdit2", "OT 511");
    Click("Image11");
    EXPECT_TRUE(EditorShown());
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_TRUE(messages_[0].contains(QString::fromUtf8("«Производитель» не заполнено")))
        << messages_[0].toStdString();
    EXPECT_EQ(Field("DBEdit2")->text(), "OT 511");
    EXPECT_EQ(Models(), (std::vector<std::string>{"3310", "C35"}));
    Click("Image8");  // the small check mark does not post a nameless record either
    ASSERT_EQ(messages_.size(), 2u);
    EXPECT_EQ(messages_[1], messages_[0]);
    EXPECT_EQ(Models(), (std::vector<std::string>{"3310", "C35"}));
    answers_ = {QuestionAnswer::No};
    Click("Image12");
    EXPECT_FALSE(EditorShown());
    EXPECT_EQ(Models(), (std::vector<std::string>{"3310", "C35"}));
}

// A second insert with typed values asks first: Нет drops the new record,
// Да stores it whole, parameters included.
TEST_F(EditorTest, ASecondInsertAsksAndStoresTheFirstWithItsParameters) {
    Add(kTwo);
    Start();
    Add();
    Click("Image5");  // nothing typed: no question
    Type(Param(0), "GSM");
    answers_ = {QuestionAnswer::No};
    Click("Image5");
    EXPECT_EQ(Models(), (std::vector<std::string>{"3310", "C35"})) << "dropped";
    Type("DBEdit1", "Alcatel");
    Type("DBEdit2", "OT 511");
    Type(Param(0), "GSM");
    answers_ = {QuestionAnswer::Yes};
    Click("Image5");
    ASSERT_EQ(questions_.size(), 2u);
    EXPECT_EQ(questions_[1], QString::fromUtf8("Сохранить изменения?"));
    ASSERT_EQ(Models(), (std::vector<std::string>{"3310", "C35", "OT 511"}));
    std::vector<std::string> values(catalog::kParamCount);
    values[0] = "GSM";
    EXPECT_EQ(Stored()[2].memo, catalog::WriteParamsMemo(catalog::kParamCount, values));
    EXPECT_EQ(Param(0)->text(), "") << "the insert clears the fields";
    EXPECT_EQ(Field("DBEdit1")->text(), "");
    EXPECT_EQ(DM->Tel.State(), db::DataSetState::Insert);
    Click("Image12");
}

// ---- editing

TEST_F(EditorTest, EditAndOkStoresTheValuesAsTheMemoEncodesThem) {
    Add(WithMemos());
    TMainForm& f = Start();
    Choose("Siemens", "C35");
    EditCurrent();
    EXPECT_EQ(f.StatusText(), QString::fromUtf8("Редактирование полей/записей БД..."));
    EXPECT_EQ(DM->Tel.State(), db::DataSetState::Edit);
    EXPECT_EQ(Field("DBEdit2")->text(), "C35");
    EXPECT_EQ(Param(24)->text(), "b24");
    EXPECT_FALSE(Button("Image5")->isEnabled());
    EXPECT_TRUE(f.Panel2->isEnabled());
    Param(1)->setText("a:b|c");
    Param(2)->setText("  blanks at both ends ");
    Param(3)->setText("");
    Param(4)->setText("45&#215;20");
    ASSERT_EQ(f.MainFrame1->DocumentPath().toStdString(), f.TempPagePath);
    Click("Image11");
    // Not the page of the model just edited: the start page.
    EXPECT_EQ(f.MainFrame1->DocumentPath().toStdString(), dir_ / "main/index.htm");
    const Row stored = Stored()[1];
    auto entries = catalog::ReadParamsMemo(stored.memo, catalog::kParamCount);
    ASSERT_TRUE(entries);
    EXPECT_EQ((*entries)[1].Value, "a b c");
    EXPECT_EQ((*entries)[2].Value, "  blanks at both ends ");
    EXPECT_EQ((*entries)[3].Value, "");
    EXPECT_EQ((*entries)[4].Value, "45&#215;20");
    EXPECT_EQ((*entries)[24].Value, "b24");
    EXPECT_TRUE(Button("Image5")->isEnabled());
    // Opened again, the editor reads back what it wrote.
    Choose("Siemens", "C35");
    EditCurrent();
    EXPECT_EQ(Param(1)->text(), "a b c");
    EXPECT_EQ(Param(2)->text(), "  blanks at both ends ");
    Click("Image12");
}

// After a move the record is browsing; typing a value starts an edit, as
// typing a name does, so OK stores what was typed.
TEST_F(EditorTest, MoveThenTypeThenOkStoresWhatWasTyped) {
    Add(WithMemos());
    Start();
    Choose("Nokia", "3310");
    EditCurrent();
    Click("Image3");  // next: C35
    EXPECT_EQ(DM->Tel.State(), db::DataSetState::Browse);
    EXPECT_EQ(Field("DBEdit2")->text(), "C35");
    EXPECT_EQ(Param(0)->text(), "b0");
    Type(Param(0), "typed");
    EXPECT_EQ(DM->Tel.State(), db::DataSetState::Edit);
    Click("Image11");
    auto entries = catalog::ReadParamsMemo(Stored()[1].memo, catalog::kParamCount);
    ASSERT_TRUE(entries);
    EXPECT_EQ((*entries)[0].Value, "b0typed");
    EXPECT_EQ((*entries)[1].Value, "b1");
    EXPECT_EQ(TreeModels().size(), 3u);
}

TEST_F(EditorTest, TypingIntoTheMakerBoxInBrowseStateStartsAnEdit) {
    Add(WithMemos());
    Start();
    Choose("Nokia", "3310");
    EditCurrent();
    Click("Image3");
    ASSERT_EQ(DM->Tel.State(), db::DataSetState::Browse);
    Type("DBEdit2", "i");
    EXPECT_EQ(DM->Tel.State(), db::DataSetState::Edit);
    EXPECT_EQ(Field("DBEdit2")->maxLength(), 255);
    Click("Image11");
    EXPECT_EQ(Models(), (std::vector<std::string>{"3310", "C35i", "8210"}));
}

// The mend: an empty memo clears the fields instead of keeping the previous
// model's values, which OK would then write into this record.
TEST_F(EditorTest, ARecordWithAnEmptyMemoShowsEmptyFieldsAndKeepsNoOtherModelsData) {
    Add({{"Nokia", "3310", Memo("a")}, {"Nokia", "8210", ""}});
    Start();
    Choose("Nokia", "3310");
    EditCurrent();
    ASSERT_EQ(Param(5)->text(), "a5");
    Choose("Nokia", "8210");  // a choice in the tree while editing
    EXPECT_EQ(Param(5)->text(), "");
    EditCurrent();
    Click("Image11");
    EXPECT_EQ(Stored()[1].memo, catalog::WriteParamsMemo(catalog::kParamCount, {}));
}

// ---- the bar's operations

TEST_F(EditorTest, TheMovementButtonsGoWhereTheirOperationsSay) {
    Add(WithMemos());
    Start();
    Choose("Siemens", "C35");
    EditCurrent();
    struct Case {
        const char* button;
        const char* model;
    };
    // The first button shows "skip to start" and goes to the last record.
    const Case cases[] = {{"Image1", "8210"}, {"Image2", "C35"}, {"Image4", "3310"},
                          {"Image2", "3310"}, {"Image3", "C35"}, {"Image3", "8210"},
                          {"Image3", "8210"}};
    for (const Case& c : cases) {
        Click(c.button);
        EXPECT_EQ(Field("DBEdit2")->text().toStdString(), c.model) << c.button;
        EXPECT_EQ(DM->Tel.FieldAsText(catalog::kModel), c.model) << c.button;
    }
    EXPECT_EQ(Param(0)->text(), "c0");
    Click("Image12");
}

TEST_F(EditorTest, TheSmallCheckMarkStoresOnlyInEditStateAndKeepsTheEditorOpen) {
    Add(WithMemos());
    Start();
    Choose("Nokia", "3310");
    EditCurrent();
    Click("Image3");  // browsing now
    const uint64_t changes = DM->Tel.ChangeCount();
    Click("Image8");
    EXPECT_EQ(DM->Tel.ChangeCount(), changes) << "nothing to store";
    EXPECT_EQ(Stored()[1].memo, Memo("b"));
    Param(0)->setText("not stored");
    Click("Image7");  // edit
    EXPECT_EQ(DM->Tel.State(), db::DataSetState::Edit);
    Click("Image8");
    EXPECT_TRUE(EditorShown());
    EXPECT_EQ(DM->Tel.State(), db::DataSetState::Browse);
    auto entries = catalog::ReadParamsMemo(Stored()[1].memo, catalog::kParamCount);
    ASSERT_TRUE(entries);
    EXPECT_EQ((*entries)[0].Value, "not stored");
    EXPECT_EQ(TreeModels().size(), 3u);
    Click("Image12");
}

TEST_F(EditorTest, CancelAndRefreshReloadTheFieldsFromTheRecord) {
    Add(WithMemos());
    Start();
    Choose("Nokia", "3310");
    EditCurrent();
    Type("DBEdit2", "x");
    Param(0)->setText("changed");
    Click("Image9");
    EXPECT_EQ(Field("DBEdit2")->text(), "3310");
    EXPECT_EQ(Param(0)->text(), "a0");
    Param(0)->setText("changed");
    answers_ = {QuestionAnswer::No};
    Click("Image10");
    EXPECT_EQ(Param(0)->text(), "a0");
    EXPECT_EQ(Models(), (std::vector<std::string>{"3310", "C35", "8210"}));
    Click("Image12");
}

TEST_F(EditorTest, ARightClickChangesTheFaceButRunsNoOperation) {
    Add(WithMemos());
    Start();
    Choose("Nokia", "3310");
    EditCurrent();
    Click("Image3", Qt::RightButton);
    EXPECT_EQ(Field("DBEdit2")->text(), "3310");
    EXPECT_EQ(Button("Image3")->FaceIndex(), 7) << "the release draws the hot face";
    Click("Image12");
}

// A press on the check mark released outside it runs the mouse-up alone: the
// record is stored and the editor stays open.
TEST_F(EditorTest, APressReleasedOutsideTheCheckMarkStoresAndStaysOpen) {
    Add(WithMemos());
    Start();
    Choose("Nokia", "3310");
    EditCurrent();
    Param(0)->setText("stored");
    TPictureButton* ok = Button("Image11");
    QTest::mousePress(ok, Qt::LeftButton, {}, {25, 25});
    QTest::mouseRelease(ok, Qt::LeftButton, {}, {-30, 25});
    EXPECT_TRUE(EditorShown());
    auto entries = catalog::ReadParamsMemo(Stored()[0].memo, catalog::kParamCount);
    ASSERT_TRUE(entries);
    EXPECT_EQ((*entries)[0].Value, "stored");
    Click("Image12");
}

// The mend: a deleted model leaves the tree and its cache at once.
TEST_F(EditorTest, DeleteThenCrossTakesTheModelOutOfTheTreeAndTheCache) {
    Add(WithMemos());
    Start();
    Choose("Siemens", "C35");
    EditCurrent();
    answers_ = {QuestionAnswer::Yes};
    Click("Image6");
    EXPECT_EQ(questions_.at(0), QString::fromUtf8("Удалить запись «Siemens C35» из каталога? "
                                                  "Это нельзя отменить."));
    EXPECT_EQ(Field("DBEdit2")->text(), "8210") << "the record after it is current";
    EXPECT_EQ(Param(0)->text(), "c0");
    Click("Image12");
    EXPECT_EQ(Models(), (std::vector<std::string>{"3310", "8210"}));
    EXPECT_EQ(TreeModels(), (std::vector<std::string>{"Nokia/3310", "Nokia/8210"}));
    EXPECT_EQ(Cache(), "Nokia\r\n\t3310\r\n\t8210\r\n");
}

TEST_F(EditorTest, DeletingInAnEmptyTableShowsTheEnginesErrorAndReloadsNothing) {
    Add({{"Nokia", "3310", Memo("a")}});
    Start();
    Choose("Nokia", "3310");
    EditCurrent();
    answers_ = {QuestionAnswer::Yes};
    Click("Image6");
    EXPECT_TRUE(Models().empty());
    EXPECT_EQ(Field("DBEdit2")->text(), "");
    ASSERT_TRUE(messages_.empty());
    Param(0)->setText("kept");
    Click("Image6");  // nothing to ask about: the table says it is empty
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], QString::fromUtf8("Операция невозможна: таблица пуста"));
    EXPECT_EQ(Param(0)->text(), "kept");
    answers_ = {QuestionAnswer::No};
    Click("Image12");
}

TEST_F(EditorTest, ButtonsAreEnabledByHowTheEditorWasOpened) {
    Add(WithMemos());
    Start();
    const char* moves[] = {"Image1", "Image2", "Image3", "Image4"};
    Add();
    for (const char* b : moves) EXPECT_FALSE(Button(b)->isEnabled()) << b;
    for (const char* b : {"Image5", "Image6", "Image7", "Image8", "Image9", "Image10", "Image11",
                          "Image12", "Image13"})
        EXPECT_TRUE(Button(b)->isEnabled()) << b;
    Click("Image12");
    for (const char* b : moves) EXPECT_TRUE(Button(b)->isEnabled()) << b;
    Choose("Nokia", "3310");
    EditCurrent();
    EXPECT_FALSE(Button("Image5")->isEnabled());
    for (const char* b : moves) EXPECT_TRUE(Button(b)->isEnabled()) << b;
    Click("Image11");
    EXPECT_TRUE(Button("Image5")->isEnabled());
}

// ---- refused texts (the mend): nothing stored, the editor stays open

TEST_F(EditorTest, ANameOrValueTheCatalogCannotHoldIsRefusedAndTheTextKept) {
    struct Case {
        const char* label;
        const char* field;
        const char* text;  // UTF-8
        const char* named;
    };
    const Case cases[] = {
        {"maker with a leading blank", "DBEdit1", " Nokia", "«Производитель»"},
        {"maker with a leading TAB", "DBEdit1", "\tNokia", "«Производитель»"},
        {"model with a line feed", "DBEdit2", "33\n10", "«Модель»"},
        {"model that is no file name", "DBEdit2", "3310/i", "«Модель»"},
        {"model outside the code page", "DBEdit2", "3310 ✓", "«Модель»"},
        {"value outside the code page", "Edit1", "GSM 中", "«Стандарт»"},
        {"value with the sign and a character outside", "Edit5", "84×45 中", "символ «中»"},
        // 130 Cyrillic letters: 260 bytes, more than a file name holds.
        {"model too long for a file name", "DBEdit2",
         "ЯяЯяЯяЯяЯяЯяЯяЯяЯяЯяЯяЯяЯяЯяЯяЯяЯяЯяЯяЯяЯяЯяЯяЯяЯяЯяЯяЯяЯяЯяЯяЯяЯяЯяЯяЯяЯяЯяЯяЯяЯяЯяЯяЯяЯ"
         "яЯя"
         "ЯяЯяЯяЯяЯяЯяЯяЯяЯяЯяЯяЯяЯяЯяЯя",
         "длиннее, чем может быть имя файла"},
    };
    Add(kTwo);
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        messages_.clear();
        Add();
        Type("DBEdit1", "Alcatel");
        Type("DBEdit2", "OT");
        QLineEdit* box = Field(c.field);
        box->setText(QString::fromUtf8(c.text));
        emit box->textEdited(box->text());  // as typing leaves it
        for (const char* button : {"Image11", "Image8"}) {
            messages_.clear();
            Click(button);
            ASSERT_EQ(messages_.size(), 1u) << button;
            EXPECT_TRUE(messages_[0].contains(QString::fromUtf8(c.named)))
                << messages_[0].toStdString();
            EXPECT_TRUE(EditorShown()) << button;
            EXPECT_EQ(box->text(), QString::fromUtf8(c.text));
            EXPECT_EQ(Models(), (std::vector<std::string>{"3310", "C35"}));
        }
        answers_ = {QuestionAnswer::No};
        Click("Image12");
        EXPECT_EQ(Models(), (std::vector<std::string>{"3310", "C35"}));
    }
}

// A memo another tool wrote with characters Windows-1251 has not: the page
// shows the record and the editor opens it with the values as the value
// lists show them; storing such a character is refused, naming the field.
TEST_F(EditorTest, AForeignMemoOpensAndOnlyItsStoringIsRefused) {
    Add(WithMemos());
    std::string memo = Memo("b");
    memo.replace(0, memo.find("|2:"), "0:M\xC3\xBCller|1:Alum\xC3\xADnio");
    silvar::testing::StoreForeignText(dir_ / "system/phones.db", "Siemens", "C35", "PARAMS", memo);
    TMainForm& f = Start();
    Choose("Siemens", "C35");
    EXPECT_EQ(ReadFile(f.TempPagePath).find("Siemens C35"), 12u);
    EXPECT_NE(ReadFile(f.TempPagePath).find("M&#252;ller</body>"), std::string::npos);
    EditCurrent();
    ASSERT_TRUE(EditorShown());
    EXPECT_EQ(Param(0)->text(), QString::fromUtf8("Müller"));
    EXPECT_EQ(Param(1)->text(), QString::fromUtf8("Alumínio"));
    EXPECT_EQ(Param(24)->text(), "b24");
    Click("Image11");
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_TRUE(messages_[0].contains(QString::fromUtf8("«Стандарт»"))) << messages_[0].toStdString();
    EXPECT_TRUE(EditorShown());
    Click("Image12");  // nothing was changed: no question
    EXPECT_EQ(messages_.size(), 1u);
    // A model's name another tool wrote so: shown as stored, as the tree
    // shows it.
    silvar::testing::StoreForeignText(dir_ / "system/phones.db", "Nokia", "8210", "MODEL",
                                      "8210 \xE2\x9C\x93");
    f.RebuildModelTree();
    Choose("Nokia", "8210 &#10003;");
    EXPECT_NE(ReadFile(f.TempPagePath).find("Nokia 8210 &#10003; "), std::string::npos);
    EditCurrent();
    ASSERT_TRUE(EditorShown());
    EXPECT_EQ(Field("DBEdit2")->text(), QString::fromUtf8("8210 ✓"));
    EXPECT_EQ(Param(24)->text(), "c24");
    Click("Image12");
    EXPECT_EQ(messages_.size(), 1u);
}

// ---- the photo

TEST_F(EditorTest, AChosenPhotoIsStoredAsGifAndShownOnTheModelsPage) {
    Add(WithMemos());
    TMainForm& f = Start();
    Choose("Siemens", "C35");
    EditCurrent();
    const QString picture = WritePicture(dir_ / "wide.png", "PNG", {400, 100});
    FileDialogRequest asked;
    SetFileDialogAnswerer([&](const FileDialogRequest& r) {
        asked = r;
        return picture;
    });
    QTest::mouseClick(Frame().PhotoChoose, Qt::LeftButton);
    EXPECT_TRUE(asked.filter.contains("*.png") && asked.filter.contains("*.gif"));
    EXPECT_TRUE(Frame().PhotoPending());
    EXPECT_FALSE(Frame().PhotoImage->pixmap().isNull());
    EXPECT_TRUE(StoredPhoto("C35").empty()) << "stored at OK, not before";
    Click("Image11");

    const std::string gif = StoredPhoto("C35");
    ASSERT_TRUE(gif.starts_with("GIF89a"));
    QImage stored;
    ASSERT_TRUE(stored.loadFromData(reinterpret_cast<const uchar*>(gif.data()),
                                    static_cast<int>(gif.size()), "GIF"));
    EXPECT_EQ(stored.size(), QSize(catalog::kPhotoWidth, catalog::kPhotoHeight));
    EXPECT_EQ(stored.pixelColor(60, 80), QColor(200, 30, 30));
    EXPECT_EQ(stored.pixelColor(60, 2), QColor(Qt::white)) << "a wide picture is centred on white";

    Choose("Siemens", "C35");
    EXPECT_EQ(ReadFile(dir_ / "main/img/Siemens_C35.gif"), gif);
    EXPECT_NE(ReadFile(f.TempPagePath).find("img/Siemens_C35.gif"), std::string::npos);
}

TEST_F(EditorTest, APhotoIsCancelledWithTheRecordAndCanBeRemoved) {
    Add(WithMemos());
    Start();
    Choose("Nokia", "3310");
    EditCurrent();
    const QString picture = WritePicture(dir_ / "p.bmp", "BMP", {50, 50});
    SetFileDialogAnswerer([&](const FileDialogRequest&) { return picture; });
    QTest::mouseClick(Frame().PhotoChoose, Qt::LeftButton);
    Click("Image9");  // cancel
    EXPECT_FALSE(Frame().PhotoPending());
    EXPECT_TRUE(Frame().PhotoImage->pixmap().isNull());
    Click("Image7");
    QTest::mouseClick(Frame().PhotoChoose, Qt::LeftButton);
    Click("Image8");
    EXPECT_FALSE(StoredPhoto("3310").empty());
    Click("Image7");
    QTest::mouseClick(Frame().PhotoRemove, Qt::LeftButton);
    EXPECT_TRUE(Frame().PhotoImage->pixmap().isNull());
    Click("Image11");
    EXPECT_TRUE(StoredPhoto("3310").empty());
}

TEST_F(EditorTest, AFileThatIsNoPictureChangesNothingAndSaysWhy) {
    Add(WithMemos());
    Start();
    Choose("Nokia", "3310");
    EditCurrent();
    WriteFile(dir_ / "notes.png", "this is text, not a picture");
    const std::string missing = dir_ / "missing.gif";
    for (const std::string& path : {dir_ / "notes.png", missing}) {
        messages_.clear();
        SetFileDialogAnswerer(
            [&](const FileDialogRequest&) { return QString::fromStdString(path); });
        QTest::mouseClick(Frame().PhotoChoose, Qt::LeftButton);
        ASSERT_EQ(messages_.size(), 1u) << path;
        EXPECT_TRUE(messages_[0].contains(QString::fromStdString(path)))
            << messages_[0].toStdString();
        EXPECT_FALSE(Frame().PhotoPending());
    }
    Click("Image11");
    EXPECT_TRUE(StoredPhoto("3310").empty());
}

// Every picture kind the dialog offers becomes a GIF of the catalog's photo
// size, the picture scaled to fit and kept whole.
TEST(PhotoPicture, EachFormatBecomesAGifOfThePhotoSize) {
    TempDir dir;
    struct Case {
        const char* file;
        const char* format;
        QSize size;
        QSize drawn;  // the picture's part of the photo
    };
    const Case cases[] = {
        {"tall.gif", "GIF", {30, 80}, {60, 160}},
        {"wide.png", "PNG", {480, 160}, {120, 40}},
        {"photo.jpg", "JPEG", {240, 320}, {120, 160}},
        {"small.bmp", "BMP", {12, 16}, {120, 160}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string gif = ReadPhotoFile(WritePicture(dir / c.file, c.format, c.size)).gif;
        ASSERT_TRUE(gif.starts_with("GIF89a"));
        QImage photo = PhotoPixmap(gif).toImage();
        ASSERT_EQ(photo.size(), QSize(catalog::kPhotoWidth, catalog::kPhotoHeight));
        const QPoint centre(catalog::kPhotoWidth / 2, catalog::kPhotoHeight / 2);
        EXPECT_GT(photo.pixelColor(centre).red(), 150);
        EXPECT_LT(photo.pixelColor(centre).green(), 80);
        const QPoint outside(centre.x() - c.drawn.width() / 2 - 1,
                             centre.y() - c.drawn.height() / 2 - 1);
        if (photo.rect().contains(outside)) {
            EXPECT_EQ(photo.pixelColor(outside), QColor(Qt::white));
        }
    }
    WriteFile(dir / "empty.gif", "");
    EXPECT_THROW(ReadPhotoFile(QString::fromStdString(dir / "empty.gif")), Error);
}

// ---- the frame's layout

TEST_F(EditorTest, LayoutGroupsCaptionsAndFields) {
    Add(kTwo);
    TMainForm& f = Start();
    Add();
    TEditFrame& e = Frame();
    EXPECT_EQ(e.parentWidget(), f.ClientArea);
    EXPECT_EQ(e.geometry(), f.ClientArea->rect());
    EXPECT_EQ(e.Panel1->height(), 70);
    EXPECT_EQ(e.Panel1->y() + 70, e.height());
    EXPECT_EQ(e.ScrollBox1->frameShape(), QFrame::NoFrame);
    struct Group {
        const char* name;
        const char* caption;
        QRect place;
        int first, last;  // fields Edit<first>..Edit<last>
    };
    const Group groups[] = {
        {"GroupBox1", " Общие сведения: ", {5, 5, 256, 160}, 1, 4},
        {"GroupBox2", " Внешнии характиристики: ", {5, 165, 256, 144}, 5, 10},
        {"GroupBox3", " Аккумулятор и время работы: ", {5, 309, 256, 124}, 11, 15},
        {"GroupBox4", " Дисплей и меню: ", {5, 433, 256, 204}, 16, 24},
        {"GroupBox6", " Вызов: ", {5, 637, 256, 164}, 47, 53},
        {"GroupBox5", " Функции: ", {266, 5, 256, 464}, 25, 46},
        {"GroupBox7", "Поддержка технологий: ", {266, 469, 256, 204}, 54, 62},
        {"GroupBox8", " Прочее: ", {266, 673, 256, 124}, 63, 67},
    };
    // The next control the Tab key reaches.
    auto nextFocus = [](QWidget* w) {
        do w = w->nextInFocusChain();
        while (!(w->focusPolicy() & Qt::TabFocus));
        return w;
    };
    QWidget* previous = nullptr;
    for (const Group& g : groups) {
        auto* box = e.findChild<QGroupBox*>(g.name);
        ASSERT_NE(box, nullptr) << g.name;
        EXPECT_EQ(box->title(), QString::fromUtf8(g.caption));
        EXPECT_EQ(box->geometry(), g.place) << g.name;
        const int top = g.first == 1 ? 76 : 19;
        for (int k = g.first; k <= g.last; ++k) {
            QLineEdit* field = Field(("Edit" + std::to_string(k)).c_str());
            EXPECT_EQ(field->parentWidget(), box) << k;
            EXPECT_EQ(field->geometry(), QRect(150, top + 20 * (k - g.first), 100, 19)) << k;
            EXPECT_EQ(field->maxLength(), 32767) << "no length limit of its own";
            // Focus moves down each group, the groups in the table's order.
            if (previous) {
                EXPECT_EQ(nextFocus(previous), field) << k;
            }
            previous = field;
        }
    }
    EXPECT_EQ(Field("DBEdit1")->geometry(), QRect(150, 35, 100, 19));
    EXPECT_EQ(Field("DBEdit2")->geometry(), QRect(150, 56, 100, 19));
    EXPECT_EQ(nextFocus(Field("DBEdit2")), Field("Edit1"));
    EXPECT_EQ(nextFocus(Field("DBEdit1")), Field("DBEdit2"));
    // Captions as the frame shows them, misspellings included.
    auto captionOf = [&](QLineEdit* field) {
        for (auto* l : field->parentWidget()->findChildren<QLabel*>())
            if (l->y() == field->y() && l->x() == 8) return l->text();
        return QString();
    };
    EXPECT_EQ(captionOf(Param(66)), QString::fromUtf8("Сматрфон:"));
    EXPECT_EQ(captionOf(Param(24)), QString::fromUtf8("Часы:"));
    EXPECT_EQ(captionOf(Param(46)), QString::fromUtf8("Тонов вызова:"));
    EXPECT_EQ(captionOf(Field("DBEdit1")), QString::fromUtf8("Производитель:"));
    EXPECT_EQ(Param(24)->accessibleName(), QString::fromUtf8("Часы"));
    Click("Image12");
}

TEST_F(EditorTest, TheBarsButtonsTheirPlacesAndFaces) {
    Add(kTwo);
    Start();
    Add();
    TEditFrame& e = Frame();
    EXPECT_EQ(e.ImageList3.Count(), 30);
    EXPECT_EQ(e.ImageList3.Size(), QSize(20, 20));
    EXPECT_EQ(e.ImageList2.Count(), 9);
    EXPECT_EQ(e.ImageList2.Size(), QSize(50, 50));
    for (int k = 1; k <= 10; ++k) {
        TPictureButton* b = Button(("Image" + std::to_string(k)).c_str());
        EXPECT_EQ(b->geometry(), QRect(5 + 30 * (k - 1), 8, 20, 20)) << k;
        EXPECT_EQ(b->FaceIndex(), 3 * (k - 1)) << k;
        EXPECT_EQ(b->cursor().shape(), Qt::ArrowCursor);
        // Only the button a key presses tells the key.
        EXPECT_EQ(b->toolTip(), k == 6 ? QString::fromUtf8("Удалить запись (Delete)") : QString());
        EXPECT_FALSE(b->accessibleName().isEmpty());
    }
    const int w = e.Panel1->width();
    EXPECT_EQ(Button("Image11")->geometry(), QRect(w - 160, 10, 50, 50));
    EXPECT_EQ(Button("Image12")->geometry(), QRect(w - 100, 10, 50, 50));
    EXPECT_EQ(Button("Image13")->geometry(), QRect(w - 40, 10, 50, 50));
    EXPECT_EQ(Button("Image12")->FaceIndex(), 3);
    // No hot face before the pointer has crossed the bar's background.
    QTest::mouseMove(Button("Image13"), {25, 25});
    EXPECT_EQ(Button("Image13")->FaceIndex(), 6);
    QTest::mouseMove(e.Panel1, {400, 65});
    QTest::mouseMove(Button("Image13"), {25, 25});
    EXPECT_EQ(Button("Image13")->FaceIndex(), 7);
    EXPECT_EQ(Button("Image5")->Tag, 1);
    Click("Image13");  // the question mark does nothing
    EXPECT_TRUE(EditorShown());
    Click("Image12");
}

// ---- the fatal end, in a child process

TEST(EditorFatalEnd, AMalformedMemoShowsTheMessageAndEndsWithCodeZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* label;
        std::string memo;
    };
    const Case cases[] = {
        {"too few entries", "0:a|1:b|"},
        {"an entry naming no field", "67:x|" + Memo("a").substr(4)},
        {"a number that does not convert", "x:a|" + Memo("a").substr(4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EXIT(
            {
                TempDir dir;
                fs::create_directories(dir / "system");
                fs::create_directories(dir / "main/img");
                db::CreateTableFile(dir / "system/phones.db", catalog::PhonesTableDdl());
                db::CreateTableFile(dir / "system/pars.db", catalog::ParsTableDdl());
                WriteFile(dir / "main/index.htm", "<html></html>");
                {
                    db::Database database;
                    database.AddParam("PATH=" + dir.path() + "/system/");
                    database.Connect();
                    catalog::WriteParsRows(database);
                }
                fs::current_path(dir.path());
                TMainForm form;
                MainForm = &form;
                DM = new TDM(form);
                DM->Tel.Insert();
                DM->Tel.SetFieldText(catalog::kFirm, "Nokia");
                DM->Tel.SetFieldText(catalog::kModel, "3310");
                DM->Tel.SetMemoText(catalog::kParams, c.memo);
                DM->Tel.Post();
                SetMessageAnswerer([](const DialogMessage& m) {
                    std::fprintf(stderr, "shown: [%s]\n", m.text.toUtf8().constData());
                });
                form.SetUiMode(0);  // as a choice in the tree leaves it
                form.N4->trigger();
                std::fprintf(stderr, "not ended\n");
                std::exit(5);
            },
            ::testing::ExitedWithCode(0), "shown: \\[ERROR Unit2 IN 593-601 LINES!\\]");
    }
}

}  // namespace
}  // namespace silvar::ui
