// The dataset stand-in over real SQLite files: cursor moves, the edit/insert
// state rules, locate, BLOB to file, refresh, failures, the query's bound
// values and the two events.
#include "platform/dataset.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "catalog/phone_record.h"
#include "platform/errors.h"
#include "support/temp_dir.h"

namespace silvar::db {
namespace {

using catalog::kFirm;
using catalog::kFotografy;
using catalog::kModel;
using catalog::kParams;
using silvar::testing::ReadFile;
using silvar::testing::TempDir;
using silvar::testing::W;
using silvar::testing::WriteFile;

struct Phone {
    std::string firm, model, params;  // UTF-8 in the test source
};

// A system folder with phones.db holding the given records, and Tel open on it.
class PhonesFixture : public ::testing::Test {
protected:
    void Make(const std::vector<Phone>& phones) {
        CreateTableFile(dir / "phones.db", catalog::PhonesTableDdl());
        database.AddParam("PATH=" + dir.path() + "/");
        database.Connect();
        tel.SetDatabase(&database);
        tel.SetTableName("phones.db");
        tel.Open();
        for (const auto& p : phones) Append(p);
        tel.First();
    }
    void Append(const Phone& p) {
        tel.Insert();
        tel.SetFieldText(kFirm, W(p.firm));
        tel.SetFieldText(kModel, W(p.model));
        tel.SetMemoText(kParams, W(p.params));
        tel.Post();
    }
    std::string Model() { return tel.FieldAsText(kModel); }
    // Every MODEL from the first record to the last, by Next.
    std::vector<std::string> Walk() {
        std::vector<std::string> out;
        tel.First();
        while (!tel.Eof()) {
            out.push_back(Model());
            tel.Next();
        }
        return out;
    }

    TempDir dir;
    Database database;
    Table tel;
};

std::vector<std::string> Ws(std::initializer_list<const char*> utf8) {
    std::vector<std::string> out;
    for (const char* s : utf8) out.push_back(W(s));
    return out;
}

// ------------------------------------------------------------ moves

TEST_F(PhonesFixture, MovesPastEitherEndStayOnTheEndRecord) {
    Make({{"Nokia", "3310", ""}, {"Nokia", "8210", ""}, {"Siemens", "C35", ""}});
    tel.Last();
    EXPECT_TRUE(tel.Eof());
    EXPECT_FALSE(tel.Bof());
    tel.Next();
    tel.Next();
    EXPECT_TRUE(tel.Eof());
    EXPECT_EQ(Model(), "C35");
    tel.Prior();
    EXPECT_FALSE(tel.Eof());
    EXPECT_EQ(Model(), "8210");

    tel.First();
    EXPECT_TRUE(tel.Bof());
    tel.Prior();
    tel.Prior();
    EXPECT_TRUE(tel.Bof());
    EXPECT_EQ(Model(), "3310");
    tel.Next();
    EXPECT_FALSE(tel.Bof());
    EXPECT_EQ(Model(), "8210");
}

TEST_F(PhonesFixture, OneRecordIsBothEnds) {
    Make({{"Nokia", "3310", ""}});
    tel.Next();
    EXPECT_TRUE(tel.Eof());
    EXPECT_EQ(Model(), "3310");
    tel.Prior();
    EXPECT_TRUE(tel.Bof());
    EXPECT_EQ(Model(), "3310");
}

TEST_F(PhonesFixture, EmptyTable) {
    Make({});
    EXPECT_EQ(tel.RecordCount(), 0);
    EXPECT_TRUE(tel.IsEmpty());
    EXPECT_TRUE(tel.Eof());
    EXPECT_TRUE(tel.Bof());
    EXPECT_EQ(tel.FieldAsText(kFirm), "");
    EXPECT_EQ(tel.FieldAsText(kParams), "");
    tel.Next();
    tel.Prior();
    tel.Last();
    EXPECT_TRUE(tel.Eof() && tel.Bof());
    EXPECT_FALSE(tel.Locate(kFirm, "Nokia"));
    EXPECT_THROW(tel.Delete(), DatabaseError);
    TempDir out;
    tel.BlobToFile(kFotografy, out / "empty.gif");
    EXPECT_EQ(ReadFile(out / "empty.gif"), "");
}

TEST_F(PhonesFixture, UnknownFieldThrowsNamingIt) {
    Make({{"Nokia", "3310", ""}});
    try {
        tel.FieldAsText("PRICE");
        FAIL() << "no exception";
    } catch (const DatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("PRICE"), std::string::npos) << e.what();
    }
}

// ------------------------------------------------------------ pending edit or insert

enum class Pending { Edit, Insert };

struct EndCase {
    const char* name;
    std::function<void(Table&)> op;
};

const EndCase kEnders[] = {
    {"First", [](Table& t) { t.First(); }},
    {"Next", [](Table& t) { t.Next(); }},
    {"Prior", [](Table& t) { t.Prior(); }},
    {"Last", [](Table& t) { t.Last(); }},
    {"Refresh", [](Table& t) { t.Refresh(); }},
    {"Insert", [](Table& t) { t.Insert(); }},
    {"Locate", [](Table& t) { t.Locate(kModel, "3310"); }},
};

struct PendingCase {
    Pending pending;
    bool modified;
    size_t ender;
};

std::string PendingName(const ::testing::TestParamInfo<PendingCase>& info) {
    return std::string(info.param.pending == Pending::Edit ? "Edit" : "Insert") +
           (info.param.modified ? "Modified" : "Untouched") + "_" + kEnders[info.param.ender].name;
}

class PendingRecord : public PhonesFixture, public ::testing::WithParamInterface<PendingCase> {};

// A move, insert or refresh first ends a pending edit or insert: posted when a
// field was changed, dropped otherwise.
TEST_P(PendingRecord, IsPostedWhenModifiedAndDroppedOtherwise) {
    const auto& c = GetParam();
    Make({{"Nokia", "3310", "0:a|"}, {"Nokia", "8210", "0:b|"}, {"Siemens", "C35", "0:c|"}});
    tel.Next();  // on 8210
    if (c.pending == Pending::Edit)
        tel.Edit();
    else
        tel.Insert();
    if (c.modified) {
        tel.SetFieldText(kFirm, W("Сименс"));
        tel.SetFieldText(kModel, "NEW");
    }
    kEnders[c.ender].op(tel);
    const bool insertEnds = kEnders[c.ender].name == std::string("Insert");
    EXPECT_EQ(tel.State(), insertEnds ? DataSetState::Insert : DataSetState::Browse);
    tel.Cancel();  // ends the insert the "Insert" case began

    std::vector<std::string> expected = {"3310", "8210", "C35"};
    if (c.modified && c.pending == Pending::Edit) expected = {"3310", "NEW", "C35"};
    if (c.modified && c.pending == Pending::Insert) expected = {"3310", "8210", "C35", "NEW"};
    EXPECT_EQ(Walk(), expected);
    EXPECT_EQ(tel.RecordCount(), static_cast<int>(expected.size()));
    if (c.modified) {
        ASSERT_TRUE(tel.Locate(kModel, "NEW"));
        EXPECT_EQ(tel.FieldAsText(kFirm), W("Сименс"));
        // An edit keeps the fields it did not touch.
        if (c.pending == Pending::Edit) {
            EXPECT_EQ(tel.FieldAsText(kParams), "0:b|");
        }
    }
}

std::vector<PendingCase> AllPendingCases() {
    std::vector<PendingCase> out;
    for (auto p : {Pending::Edit, Pending::Insert})
        for (bool m : {true, false})
            for (size_t e = 0; e < std::size(kEnders); ++e) out.push_back({p, m, e});
    return out;
}

INSTANTIATE_TEST_SUITE_P(AllEnders, PendingRecord, ::testing::ValuesIn(AllPendingCases()),
                         PendingName);

// A memo or photo set by code is written only by an explicit post: a move
// drops a pending record that only code changed, and a record that the boxes
// changed is posted with the memo and photo it had (a new one's are empty).
TEST_F(PhonesFixture, AMovePostsOnlyWhatTheBoxesChanged) {
    struct Case {
        const char* label;
        Pending pending;
        bool typed;  // FIRM and MODEL set as the boxes set them
        std::vector<std::string> models;
        std::string memo, photo;  // of the record that ends up as "NEW" or 8210
    };
    const Case cases[] = {
        {"edit, code only", Pending::Edit, false, {"3310", "8210"}, "0:b|", "old"},
        {"edit, typed", Pending::Edit, true, {"3310", "NEW"}, "0:b|", "old"},
        {"insert, code only", Pending::Insert, false, {"3310", "8210"}, "0:b|", "old"},
        {"insert, typed", Pending::Insert, true, {"3310", "8210", "NEW"}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir folder;
        Database base;
        base.AddParam("PATH=" + folder.path() + "/");
        CreateTableFile(folder / "phones.db", catalog::PhonesTableDdl());
        Table t;
        t.SetDatabase(&base);
        t.SetTableName("phones.db");
        t.Open();
        for (const char* m : {"3310", "8210"}) {
            t.Insert();
            t.SetFieldText(kModel, m);
            t.SetMemoText(kParams, m == std::string("3310") ? "0:a|" : "0:b|");
            t.SetBlob(kFotografy, "old");
            t.Post();
        }
        t.Last();
        c.pending == Pending::Edit ? t.Edit() : t.Insert();
        t.SetMemoText(kParams, "0:set by code|");
        t.SetBlob(kFotografy, "new photo");
        EXPECT_FALSE(t.Modified());
        if (c.typed) t.SetFieldText(kModel, "NEW");
        t.First();
        EXPECT_EQ(t.State(), DataSetState::Browse);
        std::vector<std::string> walked;
        for (t.First(); !t.Eof(); t.Next()) walked.push_back(t.FieldAsText(kModel));
        EXPECT_EQ(walked, c.models);
        ASSERT_TRUE(t.Locate(kModel, c.models.back()));
        EXPECT_EQ(t.FieldAsText(kParams), c.memo);
        EXPECT_EQ(t.FieldAsText(kFotografy), c.photo);
    }
    // An explicit post writes what code set.
    Make({{"Nokia", "3310", "0:a|"}});
    tel.Edit();
    tel.SetMemoText(kParams, "0:stored|");
    tel.SetBlob(kFotografy, "GIF");
    tel.Post();
    EXPECT_EQ(tel.FieldAsText(kParams), "0:stored|");
    EXPECT_EQ(tel.FieldAsText(kFotografy), "GIF");
}

TEST_F(PhonesFixture, FieldsReadTheRecordBufferWhileEditing) {
    Make({{"Nokia", "3310", ""}});
    tel.Edit();
    tel.SetFieldText(kModel, "3310i");
    EXPECT_EQ(tel.State(), DataSetState::Edit);
    EXPECT_TRUE(tel.Modified());
    EXPECT_EQ(Model(), "3310i");
    tel.Cancel();
    EXPECT_EQ(Model(), "3310");
    tel.Insert();
    EXPECT_EQ(Model(), "");  // a new record starts empty
    EXPECT_EQ(tel.FieldAsText(kFirm), "");
}

// A walk that leaves the table at its end comes back to the record it left.
TEST_F(PhonesFixture, ABookmarkBringsBackTheRecordAfterAWalk) {
    Make({{"A", "1", ""}, {"A", "2", ""}, {"A", "3", ""}});
    tel.Next();
    const int64_t mark = tel.Bookmark();
    Walk();
    tel.GotoBookmark(mark);
    EXPECT_EQ(Model(), "2");
    tel.Next();
    EXPECT_EQ(Model(), "3");
    tel.Prior();
    tel.Prior();
    EXPECT_EQ(Model(), "1");
    tel.GotoBookmark(0);
    EXPECT_TRUE(tel.Eof() && tel.Bof());
}

TEST_F(PhonesFixture, SettingAFieldOutsideEditOrInsertThrows) {
    Make({{"Nokia", "3310", ""}});
    EXPECT_THROW(tel.SetFieldText(kModel, "x"), DatabaseError);
    EXPECT_EQ(Model(), "3310");
}

TEST_F(PhonesFixture, CancelOfAnInsertReturnsToTheRecordItStartedOn) {
    Make({{"Nokia", "3310", ""}, {"Nokia", "8210", ""}});
    tel.Next();
    tel.Insert();
    tel.SetFieldText(kModel, "NEW");
    tel.Cancel();
    EXPECT_EQ(Model(), "8210");
    EXPECT_EQ(tel.RecordCount(), 2);
}

TEST_F(PhonesFixture, DeleteWhileInsertingDropsOnlyTheNewRecord) {
    Make({{"Nokia", "3310", ""}, {"Nokia", "8210", ""}});
    tel.Insert();
    tel.SetFieldText(kModel, "NEW");
    tel.Delete();
    EXPECT_EQ(tel.State(), DataSetState::Browse);
    EXPECT_EQ(Model(), "3310");
    EXPECT_EQ(Walk(), Ws({"3310", "8210"}));
}

TEST_F(PhonesFixture, DeleteWhileEditingDeletesTheRecordAndDropsTheChange) {
    Make({{"Nokia", "3310", ""}, {"Nokia", "8210", ""}});
    tel.Edit();
    tel.SetFieldText(kModel, "changed");
    tel.Delete();
    EXPECT_EQ(tel.State(), DataSetState::Browse);
    EXPECT_EQ(Walk(), Ws({"8210"}));
}

TEST_F(PhonesFixture, DeleteStandsOnTheNextRecordOrOnThePriorAtTheEnd) {
    Make({{"A", "1", ""}, {"A", "2", ""}, {"A", "3", ""}});
    tel.Next();
    tel.Delete();
    EXPECT_EQ(Model(), "3");
    tel.Delete();
    EXPECT_EQ(Model(), "1");
    EXPECT_FALSE(tel.Eof());
    tel.Delete();
    EXPECT_EQ(tel.RecordCount(), 0);
    EXPECT_TRUE(tel.Eof() && tel.Bof());
    EXPECT_EQ(Model(), "");
}

TEST_F(PhonesFixture, OrderAfterDeletesAndInsertsIsInsertionOrder) {
    Make({{"A", "1", ""}, {"B", "2", ""}, {"A", "3", ""}, {"B", "4", ""}});
    ASSERT_TRUE(tel.Locate(kModel, "2"));
    tel.Delete();
    tel.Last();
    tel.Delete();  // the last one: its rowid may come back for the next insert
    Append({"C", "5", ""});
    Append({"A", "6", ""});
    ASSERT_TRUE(tel.Locate(kModel, "1"));
    tel.Delete();
    Append({"D", "7", ""});
    EXPECT_EQ(Walk(), Ws({"3", "5", "6", "7"}));
    EXPECT_EQ(tel.RecordCount(), 4);
    // The same order backwards.
    std::vector<std::string> back;
    tel.Last();
    while (!tel.Bof()) {
        back.push_back(Model());
        tel.Prior();
    }
    EXPECT_EQ(back, Ws({"7", "6", "5", "3"}));
}

TEST_F(PhonesFixture, PostAfterAWalkLeavesTheWalkUsable) {
    Make({{"A", "1", ""}, {"A", "2", ""}, {"A", "3", ""}, {"A", "4", ""}});
    tel.Next();
    tel.Edit();
    tel.SetFieldText(kModel, "2b");
    tel.Next();  // posts, then moves on
    EXPECT_EQ(Model(), "3");
    tel.Next();
    EXPECT_EQ(Model(), "4");
    EXPECT_EQ(Walk(), Ws({"1", "2b", "3", "4"}));
}

TEST_F(PhonesFixture, TooLongTextIsRefusedAndNothingIsStored) {
    Make({{"A", "1", ""}});
    tel.Edit();
    tel.SetFieldText(kModel, std::string(256, 'x'));
    EXPECT_THROW(tel.Post(), DatabaseError);
    tel.Cancel();
    EXPECT_EQ(Model(), "1");
    // 255 Cyrillic letters are 510 bytes of UTF-8 and still fit.
    const std::string letters(255, W("Ж")[0]);
    tel.Edit();
    tel.SetFieldText(kModel, letters);
    tel.Post();
    EXPECT_EQ(Model(), letters);
}

// ------------------------------------------------------------ a large table

// Large enough for the walk to read from the index snapshot and for the count
// to go through the index: rows with NULL makers, gaps left by deletes,
// Cyrillic makers.
TEST_F(PhonesFixture, ALargeTableWalksInPhysicalOrderAndCountsEveryRecord) {
    Make({});
    tel.Close();
    constexpr int kRows = 60'000;
    std::vector<std::pair<std::string, std::string>> expected;  // Windows-1251, rowid order
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open((dir / "phones.db").c_str(), &raw), SQLITE_OK);
        sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* ins = nullptr;
        sqlite3_prepare_v2(raw, "INSERT INTO phones (FIRM, MODEL, PARAMS) VALUES (?, ?, '0:x|')",
                           -1, &ins, nullptr);
        for (int i = 0; i < kRows; ++i) {
            const std::string firm = i % 3 ? "Maker " + std::to_string(i % 37) : "Сименс";
            const std::string model = "M" + std::to_string(kRows - i);
            if (i % 1000 == 7)
                sqlite3_bind_null(ins, 1);
            else
                sqlite3_bind_text(ins, 1, firm.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(ins, 2, model.c_str(), -1, SQLITE_TRANSIENT);
            ASSERT_EQ(sqlite3_step(ins), SQLITE_DONE);
            sqlite3_reset(ins);
            if (i % 7 != 3) expected.emplace_back(i % 1000 == 7 ? "" : W(firm), model);
        }
        sqlite3_finalize(ins);
        sqlite3_exec(raw, "DELETE FROM phones WHERE rowid % 7 = 4; COMMIT", nullptr, nullptr,
                     nullptr);
        sqlite3_close(raw);
    }
    tel.Open();
    EXPECT_EQ(tel.RecordCount(), static_cast<int>(expected.size()));

    std::vector<std::pair<std::string, std::string>> walked;
    tel.First();
    while (!tel.Eof()) {
        walked.emplace_back(tel.FieldAsText(kFirm), Model());
        tel.Next();
    }
    ASSERT_EQ(walked.size(), expected.size());
    EXPECT_TRUE(walked == expected);
    EXPECT_EQ(tel.FieldAsText(kParams), "0:x|");  // the wide columns still come from the row

    // A post in the middle of a walk is seen by the rest of it.
    tel.First();
    for (int i = 0; i < 30'000; ++i) tel.Next();
    const std::string next = expected[30'001].second;
    tel.Edit();
    tel.SetFieldText(kModel, "changed");
    tel.Post();
    tel.Prior();
    tel.Next();
    EXPECT_EQ(Model(), "changed");
    tel.Next();
    EXPECT_EQ(Model(), next);
    tel.Insert();
    tel.SetFieldText(kModel, "appended");
    tel.Post();
    EXPECT_EQ(tel.RecordCount(), static_cast<int>(expected.size()) + 1);
    tel.Last();
    EXPECT_EQ(Model(), "appended");

    // A record appended after a long walk is met by the next walk, with its
    // maker, as the walk after the editor's insert (the tree's rebuild) needs.
    expected[30'000].second = "changed";
    expected.emplace_back("", "appended");
    auto walk = [&] {
        walked.clear();
        for (tel.First(); !tel.Eof(); tel.Next())
            walked.emplace_back(tel.FieldAsText(kFirm), Model());
        return walked == expected;
    };
    EXPECT_TRUE(walk());
    tel.Insert();
    tel.SetFieldText(kFirm, W("Сименс"));
    tel.SetFieldText(kModel, "appended 2");
    tel.Post();
    expected.emplace_back(W("Сименс"), "appended 2");
    EXPECT_TRUE(walk());
    EXPECT_EQ(walked.back(), expected.back());
}

// ------------------------------------------------------------ text at the boundary

TEST_F(PhonesFixture, TextsAreStoredAsUtf8AndReadBackAsWindows1251) {
    Make({{"Сименс", "Ёлка-ъ", "0:103&#215;44 мм|"}});
    tel.Close();
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "phones.db").c_str(), &raw), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT FIRM, MODEL, PARAMS FROM phones", -1, &st, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "Сименс");
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), "Ёлка-ъ");
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)), "0:103&#215;44 мм|");
    sqlite3_finalize(st);
    sqlite3_close(raw);
    tel.Open();
    EXPECT_EQ(tel.FieldAsText(kFirm), W("Сименс"));
    EXPECT_EQ(tel.FieldAsText(kParams), W("0:103&#215;44 мм|"));
}

// ------------------------------------------------------------ locate

struct LocateCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> fields;  // UTF-8 values
    bool found;
    const char* params;  // PARAMS of the record that becomes current
};

class Locate : public PhonesFixture, public ::testing::WithParamInterface<LocateCase> {};

TEST_P(Locate, ExactCaseSensitiveFirstMatchFromTheStart) {
    Make({{"Nokia", "3310", "first"},
          {"Siemens", "C35", "siemens"},
          {"nokia", "3310", "lower"},
          {"Сименс", "С35", "cyrillic"},
          {"Nokia", "3310", "second"},
          {"Nokia", "3310i", "longer"}});
    tel.Last();  // the first match counts from the start, not from here
    std::vector<std::pair<std::string, std::string>> fields;
    for (const auto& [f, v] : GetParam().fields) fields.emplace_back(f, W(v));
    EXPECT_EQ(tel.Locate(fields), GetParam().found);
    EXPECT_EQ(tel.FieldAsText(kParams), GetParam().params);
}

const LocateCase kLocateCases[] = {
    {"OneField", {{"MODEL", "C35"}}, true, "siemens"},
    {"TwoFields", {{"FIRM", "Nokia"}, {"MODEL", "3310"}}, true, "first"},
    {"TwoFieldsOtherOrder", {{"MODEL", "3310"}, {"FIRM", "nokia"}}, true, "lower"},
    {"Cyrillic", {{"FIRM", "Сименс"}, {"MODEL", "С35"}}, true, "cyrillic"},
    {"CaseMatters", {{"FIRM", "NOKIA"}}, false, "longer"},
    {"CyrillicCaseMatters", {{"FIRM", "сименс"}}, false, "longer"},
    {"NoPartialMatch", {{"MODEL", "331"}}, false, "longer"},
    {"NoPrefixMatch", {{"FIRM", "Nokia "}}, false, "longer"},
    {"LatinCIsNotCyrillicEs", {{"MODEL", "C35"}, {"FIRM", "Сименс"}}, false, "longer"},
    {"WildcardsAreLiteral", {{"MODEL", "33%"}}, false, "longer"},
};

INSTANTIATE_TEST_SUITE_P(Fields, Locate, ::testing::ValuesIn(kLocateCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhonesFixture, LocateOfAnUnknownFieldOrOfThreeFieldsThrows) {
    Make({{"Nokia", "3310", ""}});
    EXPECT_THROW(tel.Locate("PRICE", "1"), DatabaseError);
    EXPECT_THROW(tel.Locate({{"FIRM", "a"}, {"MODEL", "b"}, {"PARAMS", "c"}}), DatabaseError);
}

// ------------------------------------------------------------ BLOB to file

TEST_F(PhonesFixture, BlobToFileWritesTheBytesUnchanged) {
    Make({});
    std::string gif = "GIF89a";
    for (int b = 0; b < 256; ++b) gif += static_cast<char>(b);
    gif += std::string("\0\r\n\x1a", 4);
    tel.Insert();
    tel.SetFieldText(kModel, "with photo");
    tel.SetBlob(kFotografy, gif);
    tel.Post();
    Append({"A", "without photo", ""});

    TempDir out;
    WriteFile(out / "p.gif", std::string(1000, 'o'));  // truncated, not overwritten in part
    ASSERT_TRUE(tel.Locate(kModel, "with photo"));
    tel.BlobToFile(kFotografy, out / "p.gif");
    EXPECT_EQ(ReadFile(out / "p.gif"), gif);
    ASSERT_TRUE(tel.Locate(kModel, "without photo"));
    tel.BlobToFile(kFotografy, out / "p.gif");
    EXPECT_EQ(ReadFile(out / "p.gif"), "");
}

TEST_F(PhonesFixture, BlobToFileInAMissingFolderThrows) {
    Make({{"A", "1", ""}});
    TempDir out;
    EXPECT_THROW(tel.BlobToFile(kFotografy, out / "no/such/p.gif"), Error);
}

// A catalog made by another SQLite tool: CREATE TABLE ... AS leaves the photo
// column untyped, a hand-written one may declare it TEXT. The stored value's
// type decides: a BLOB is bytes, also after the record is edited and posted.
TEST(DatasetStoredTypes, APhotoStoredAsABlobIsBytesWhateverTheColumnIsDeclared) {
    for (const char* declared : {"TEXT", "", "VARCHAR(255)"}) {
        TempDir dir;
        const std::string gif("GIF89a\x00\xff\x80\xe9\x01", 11);
        CreateTableFile(dir / "phones.db",
                        {std::string("CREATE TABLE phones (FIRM VARCHAR(255), MODEL VARCHAR(255), "
                                     "PARAMS TEXT, FOTOGRAFY ") +
                             declared + ")",
                         "INSERT INTO phones VALUES ('A', '1', '', X'47494638396100ff80e901')",
                         "INSERT INTO phones VALUES ('A', '2', '', X'47494638396100ff80e901')"});
        Database database;
        database.AddParam("PATH=" + dir.path() + "/");
        database.Connect();
        Table tel;
        tel.SetDatabase(&database);
        tel.SetTableName("phones.db");
        tel.Open();
        ASSERT_TRUE(tel.Locate(kModel, "1")) << declared;
        tel.BlobToFile(kFotografy, dir / "p.gif");
        EXPECT_EQ(ReadFile(dir / "p.gif"), gif) << declared;

        tel.Edit();
        tel.SetFieldText(kModel, "1b");
        tel.Post();
        ASSERT_TRUE(tel.Locate(kModel, "1b")) << declared;
        EXPECT_EQ(tel.FieldAsText(kFotografy), gif) << declared;
        ASSERT_TRUE(tel.Locate(kModel, "2")) << declared;
        EXPECT_EQ(tel.FieldAsText(kFotografy), gif) << declared;
    }
}

// ------------------------------------------------------------ refresh

TEST_F(PhonesFixture, RefreshSeesChangesMadeElsewhereAndKeepsThePosition) {
    Make({{"A", "1", ""}, {"A", "2", ""}, {"A", "3", ""}});
    tel.Next();
    EXPECT_EQ(tel.RecordCount(), 3);
    {
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open((dir / "phones.db").c_str(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other,
                               "INSERT INTO phones (FIRM, MODEL) VALUES ('B', '4');"
                               "UPDATE phones SET MODEL='2x' WHERE MODEL='2';",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(other);
    }
    tel.Refresh();
    EXPECT_EQ(Model(), "2x");
    EXPECT_EQ(tel.RecordCount(), 4);
    {
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open((dir / "phones.db").c_str(), &other), SQLITE_OK);
        ASSERT_EQ(
            sqlite3_exec(other, "DELETE FROM phones WHERE MODEL='2x'", nullptr, nullptr, nullptr),
            SQLITE_OK);
        sqlite3_close(other);
    }
    tel.Refresh();
    EXPECT_EQ(Model(), "3");  // the record went away: the one after it
    EXPECT_EQ(Walk(), Ws({"1", "3", "4"}));
}

// ------------------------------------------------------------ failures

std::string OpenError(const std::string& folder, const std::string& file) {
    Database database;
    database.AddParam("PATH=" + folder);
    Table t;
    t.SetDatabase(&database);
    t.SetTableName(file);
    try {
        t.Open();
    } catch (const DatabaseError& e) {
        return e.what();
    }
    return "";
}

TEST(DatasetFailures, MissingFolderMissingFileCorruptFileAndMissingTableEachSayWhat) {
    TempDir dir;
    EXPECT_NE(OpenError(dir / "system/", "phones.db").find("system"), std::string::npos);
    EXPECT_NE(OpenError(dir.path() + "/", "phones.db").find("phones.db"), std::string::npos);

    std::string junk = "This is not a database, just some text.";
    junk += std::string(4096, 'x');
    WriteFile(dir / "phones.db", junk);
    std::string corrupt = OpenError(dir.path() + "/", "phones.db");
    // A sentence in Russian names the file before the engine's own text.
    EXPECT_EQ(corrupt.rfind("Файл " + (dir / "phones.db") + " не читается как база данных: ", 0),
              0u)
        << corrupt;
    EXPECT_NE(corrupt.find("not a database"), std::string::npos) << corrupt;
    EXPECT_EQ(ReadFile(dir / "phones.db"), junk);  // left as it was

    CreateTableFile(dir / "pars.db", {"CREATE TABLE other (x INTEGER)"});
    EXPECT_NE(OpenError(dir.path() + "/", "pars.db").find("pars"), std::string::npos);

    EXPECT_THROW(CreateTableFile(dir / "pars.db", catalog::ParsTableDdl()), DatabaseError);
}

TEST(DatasetFailures, ConnectWithoutPathOrToAMissingFolderThrows) {
    Database none;
    EXPECT_THROW(none.Connect(), DatabaseError);
    Database missing;
    missing.AddParam("PATH=/no/such/folder/");
    EXPECT_THROW(missing.Connect(), DatabaseError);
    EXPECT_FALSE(missing.Connected());
}

// ------------------------------------------------------------ events

TEST_F(PhonesFixture, AfterOpenFiresOnEveryOpenWithTheCountKnown) {
    Make({{"A", "1", ""}, {"A", "2", ""}});
    tel.Close();
    std::vector<int> counts;
    tel.AfterOpen = [&](Table& t) { counts.push_back(t.RecordCount()); };
    tel.Open();
    tel.Open();  // already open: nothing happens
    Append({"A", "3", ""});
    tel.Close();
    tel.Open();
    EXPECT_EQ(counts, (std::vector<int>{2, 3}));
}

TEST_F(PhonesFixture, BeforeInsertFiresBeforeTheNewRecordExists) {
    Make({{"A", "1", ""}});
    int calls = 0;
    tel.BeforeInsert = [&](Table& t) {
        ++calls;
        EXPECT_EQ(t.State(), DataSetState::Browse);
    };
    tel.Insert();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(tel.State(), DataSetState::Insert);
    tel.Cancel();
    tel.Edit();
    tel.Cancel();
    EXPECT_EQ(calls, 1);  // an edit is no insert
}

// ------------------------------------------------------------ pars.db and integers

TEST(ParsTable, IdIsStoredAsAnIntegerAndLocatedByItsDecimalText) {
    TempDir dir;
    CreateTableFile(dir / "pars.db", catalog::ParsTableDdl());
    Database database;
    database.AddParam("PATH=" + dir.path());  // no trailing separator
    Table pars;
    pars.SetDatabase(&database);
    pars.SetTableName("pars.db");
    pars.Open();
    for (int id : {0, 1, 10, 66}) {
        pars.Insert();
        pars.SetFieldText("ID", std::to_string(id));
        pars.SetFieldText("OPTIONS_NAME", "KEY" + std::to_string(id));
        pars.Post();
    }
    ASSERT_TRUE(pars.Locate("ID", "10"));
    EXPECT_EQ(pars.FieldAsText("OPTIONS_NAME"), "KEY10");
    EXPECT_EQ(pars.FieldAsText("ID"), "10");
    EXPECT_FALSE(pars.Locate("ID", "67"));
    EXPECT_EQ(pars.FieldAsText("OPTIONS_NAME"), "KEY10");  // not found: the row stays

    pars.Insert();
    pars.SetFieldText("ID", "ten");
    EXPECT_THROW(pars.Post(), DatabaseError);
    pars.Cancel();
    EXPECT_EQ(pars.RecordCount(), 4);
}

// ------------------------------------------------------------ query

class QueryFixture : public PhonesFixture {
protected:
    void SetUp() override {
        Make({{"Nokia", "3310", "0:GSM 900|1:2000|"},
              {"Siemens", "C35", "0:GSM 900/1800|1:2000|"},
              {"O'Brien", "X1", "0:it's here|1:2003|"},
              {"Сименс", "С45", "0:Ёмкий|1:2001|"}});
        query.SetDatabase(&database);
    }
    std::vector<std::string> Run(const std::string& sql, std::vector<std::string> params) {
        query.Close();
        query.ClearSql();
        for (auto& p : params) p = W(p);
        query.SetSql(sql, params);
        query.Open();
        std::vector<std::string> out;
        query.First();
        for (int i = 0; i < query.RecordCount(); ++i) {
            out.push_back(query.FieldAsText(kModel));
            query.Next();
        }
        return out;
    }
    Query query;
};

TEST_F(QueryFixture, LikeConditionsJoinedByAndWithBoundValues) {
    const std::string two = "SELECT * FROM phones WHERE PARAMS LIKE ? AND PARAMS LIKE ?";
    EXPECT_EQ(Run(two, {"%0:GSM 900%", "%1:2000%"}), Ws({"3310", "C35"}));
    EXPECT_EQ(Run(two, {"%0:GSM 900|%", "%1:2000%"}), Ws({"3310"}));
    EXPECT_EQ(Run("SELECT * FROM phones WHERE PARAMS LIKE ?", {"%0:_мкий%"}), Ws({"С45"}));
    EXPECT_EQ(query.FieldAsText(kFirm), W("Сименс"));
    EXPECT_EQ(Run("SELECT * FROM phones WHERE PARAMS LIKE ?", {"%1:1999%"}), Ws({}));
    EXPECT_TRUE(query.Eof() && query.Bof());
    EXPECT_EQ(query.FieldAsText(kModel), "");
}

TEST_F(QueryFixture, AQuoteOrSqlTextInAValueIsMatchedLiterallyNeverRun) {
    const std::string sql = "SELECT * FROM phones WHERE PARAMS LIKE ?";
    EXPECT_EQ(Run(sql, {"%it's%"}), Ws({"X1"}));
    EXPECT_EQ(Run(sql, {"%' OR '1'='1%"}), Ws({}));
    EXPECT_EQ(Run(sql, {"%'; DELETE FROM phones; --%"}), Ws({}));
    EXPECT_EQ(Run(sql, {"x') OR 1=1 OR ('"}), Ws({}));
    tel.Refresh();
    EXPECT_EQ(tel.RecordCount(), 4);
}

TEST_F(QueryFixture, BadSqlOrAWrongNumberOfValuesThrowsTheEngineText) {
    try {
        Run("SELECT * FROM phones WHERE PARAMS LIKE ? AND AND x", {"%x%"});
        FAIL() << "no exception";
    } catch (const DatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("syntax error"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(query.Active());
    EXPECT_THROW(Run("SELECT * FROM phones WHERE PARAMS LIKE ?", {}), DatabaseError);
    EXPECT_THROW(Run("SELECT * FROM nothere WHERE PARAMS LIKE ?", {"%"}), DatabaseError);
    EXPECT_THROW(Run("DELETE FROM phones", {}), DatabaseError);
    EXPECT_EQ(Run("SELECT * FROM phones", {}).size(), 4u);
}

TEST_F(QueryFixture, QueryMovesStayOnTheEndRecords) {
    Run("SELECT * FROM phones WHERE PARAMS LIKE ?", {"%GSM%"});
    query.Last();
    query.Next();
    EXPECT_TRUE(query.Eof());
    EXPECT_EQ(query.FieldAsText(kModel), "C35");
    query.First();
    query.Prior();
    EXPECT_TRUE(query.Bof());
    EXPECT_EQ(query.FieldAsText(kModel), "3310");
}

}  // namespace
}  // namespace silvar::db
