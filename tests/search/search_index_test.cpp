// The search over a small real catalog: the plain LIKE query and the index
// give the same records for the criteria that matter (unanchored numbers,
// prefixes, wildcards, quotes, letter case in Cyrillic and Latin, memos the
// index cannot decode), on fixed cases and on many generated ones; the index
// follows changes of the table; the value lists.
#include "search/search_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>

#include "catalog/memo.h"
#include "pages/catalog_fixture.h"
#include "platform/crc32c.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "search/background_index.h"
#include "search/index_file.h"
#include "search/search_query.h"

namespace silvar::search {
namespace {

using silvar::testing::ProgramFolder;
using silvar::testing::W;
using Values = std::map<int, std::string>;
using Models = std::vector<std::string>;

std::string Memo(const Values& values) {
    std::vector<std::string> v(67);
    for (const auto& [n, s] : values) v[static_cast<size_t>(n)] = s;
    return catalog::WriteParamsMemo(67, v);
}

class SearchCatalog : public ::testing::Test {
protected:
    SearchCatalog() : folder_(ProgramFolder::CatalogueRows()) {
        database_.AddParam("PATH=" + folder_.path() + "/system/");
        database_.Connect();
        query_.SetDatabase(&database_);
    }

    void Add(const std::string& model, const std::string& memo, const std::string& firm = "F") {
        folder_.Add({firm, model, memo, ""});
    }

    // Models of the plain LIKE query, in result order.
    Models Plain(const std::vector<Criterion>& criteria) {
        const SearchSql sql = BuildSearchSql(criteria);
        query_.Close();
        query_.SetSql(sql.sql, sql.params);
        query_.Open();
        Models out;
        for (int i = 0; i < query_.RecordCount(); ++i, query_.Next())
            out.push_back(query_.FieldAsText("MODEL"));
        return out;
    }

    std::optional<Models> Indexed(const SearchIndex& index,
                                  const std::vector<Criterion>& criteria) {
        const auto found = index.Find(criteria);
        if (!found) return std::nullopt;
        Models out;
        for (uint32_t r : *found) out.push_back(index.Model(r));
        return out;
    }

    SearchIndex Build() { return SearchIndex::Build(folder_.tel, 67); }

    ProgramFolder folder_;
    db::Database database_;
    db::Query query_;
};

TEST_F(SearchCatalog, EdgeCasesGiveTheSameRecordsThroughQueryAndIndex) {
    Add("r0", Memo({{0, "GSM 900/1800"}, {1, "2003"}, {9, W("Ёжик")}, {66, W("Да")}}));
    Add("r1", Memo({{0, "GSM 900"}, {11, W("2003 мАч")}, {66, W("да")}, {3, "150"}}));
    Add("r2", Memo({{0, "gsm 900/1800/1900"}, {21, "20031"}, {66, W("ДА")}, {3, "100"}}));
    Add("r3", Memo({{0, "DCS"}, {1, "1999"}, {5, "O'Neil's"}, {16, W("128&#215;160 пикселей")}}));
    Add("r4", "");                             // no entries
    Add("r5", "0:GSM|");                       // fewer entries than the catalogue
    Add("r6", "01:2003|0:GSM:x|");             // leading zero, a colon in a value
    Add("r7", "+1:2003|66:" + W("да") + "|");  // a signed entry number
    Add("r8", Memo({{1, "20"}, {2, "03"}}));   // "1:20|2:03" would need "%" across entries

    struct Case {
        std::vector<Criterion> criteria;
        Models expected;
        bool indexed;  // answered by the index, not the scan
    };
    const Case cases[] = {
        // Unanchored: parameter 1 also meets 11 and 21, and "01:" and "+1:".
        {{{1, "2003"}}, {"r0", "r1", "r2", "r6", "r7"}, true},
        {{{11, "2003"}}, {"r1"}, true},
        // A prefix matches the longer value; letter case is folded for Latin...
        {{{0, "GSM 900"}}, {"r0", "r1", "r2"}, true},
        {{{0, "gsm"}}, {"r0", "r1", "r2", "r5", "r6"}, true},
        // ... and for Cyrillic, Ё included.
        {{{66, W("да")}}, {"r0", "r1", "r2", "r7"}, true},
        {{{9, W("ёж")}}, {"r0"}, true},
        {{{66, W("да")}, {0, "GSM 900/1800"}}, {"r0", "r2"}, true},
        // A quote is an ordinary character.
        {{{5, "O'Neil"}}, {"r3"}, true},
        {{{5, "O''Neil"}}, {}, true},
        // The multiplication sign as stored.
        {{{16, StoredValue("128 X 160")}}, {"r3"}, true},
        // Wildcards keep their meaning; the scan answers them.
        {{{3, "1_0"}}, {"r1", "r2"}, false},
        {{{0, "GSM%1900"}}, {"r2"}, false},
        {{{1, "20%03"}}, {"r0", "r1", "r2", "r6", "r7", "r8"}, false},
        // A colon or bar reaches across entries.
        {{{0, "GSM:x"}}, {"r6"}, false},
        {{{1, "20|2:03"}}, {"r8"}, false},
        {{{1, "2004"}}, {}, true},
    };
    const SearchIndex index = Build();
    EXPECT_EQ(index.IrregularCount(), 2u);
    for (const Case& c : cases) {
        SCOPED_TRACE(LikePattern(c.criteria[0]));
        EXPECT_EQ(Plain(c.criteria), c.expected);
        const auto indexed = Indexed(index, c.criteria);
        EXPECT_EQ(indexed.has_value(), c.indexed);
        if (indexed) {
            EXPECT_EQ(*indexed, c.expected);
        }
    }
}

TEST_F(SearchCatalog, ManyGeneratedCriteriaGiveTheSameRecordsThroughQueryAndIndex) {
    const std::vector<std::string> pool = {"GSM 900", "GSM 900/1800", "gsm 900/1800/1900",
                                           W("есть"), W("Есть"),      W("нет"),
                                           W("ДА"),   W("да"),        "100",
                                           "1000",    "10",           "O'Neil",
                                           "50%",     "a_b",          W("128&#215;160"),
                                           W("Ёлка"), W("ёлка"),      "",
                                           " pad ",   "12:30"};
    std::mt19937 rng(7);
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    for (int i = 0; i < 600; ++i) {
        Values v;
        for (int n = 0; n < 67; ++n)
            if (pick(3) == 0) v[n] = pool[pick(pool.size())];
        std::string memo = Memo(v);
        if (i % 25 == 0) memo = "0" + memo;                       // irregular: leading zero
        if (i % 40 == 7) memo = memo.substr(0, memo.size() / 2);  // cut short
        Add("m" + std::to_string(i), memo, i % 3 ? "A" : W("Б"));
    }
    const SearchIndex index = Build();
    ASSERT_GT(index.IrregularCount(), 0u);

    // Criteria: pieces of pool values, letter case changed at random, the
    // wildcards and separators among them.
    const std::vector<std::string> pieces = {
        "GSM",       "gSm 9", "900/18",  W("ес"), W("ЕСТЬ"), W("Не"), W("дА"), "1",
        "10",        "100",   "O'",      "O'N",   "50%",     "%",     "_",     "a_",
        "128&#215;", W("ёл"), W("ЁЛКА"), " pad",  "12:",     "0|",    "x"};
    int answered = 0;
    for (int t = 0; t < 400; ++t) {
        std::vector<Criterion> criteria;
        const size_t count = 1 + pick(3);
        std::vector<int> params;
        for (size_t k = 0; k < count; ++k) params.push_back(static_cast<int>(pick(67)));
        std::sort(params.begin(), params.end());
        params.erase(std::unique(params.begin(), params.end()), params.end());
        for (int p : params) criteria.push_back({p, pieces[pick(pieces.size())]});
        SCOPED_TRACE(LikePattern(criteria[0]));
        const Models plain = Plain(criteria);
        if (const auto indexed = Indexed(index, criteria)) {
            ++answered;
            EXPECT_EQ(*indexed, plain);
        }
    }
    EXPECT_GT(answered, 200);
}

// The build split among threads gives byte for byte the index of the one
// pass: the same codes, value order, lists, irregular memos and makers, for
// any number of threads (stretches of one record, uneven ones, more threads
// than records would need).
// The maker criterion: the index gives the records the query's FIRM LIKE ?
// gives, with and without text criteria, after the editor changed a maker
// and deleted a model (caught up), and through the index file; the maker
// list leaves out a maker whose last model was deleted.
TEST_F(SearchCatalog, MakerCriterionGivesTheSameRecordsThroughQueryAndIndex) {
    Add("n1", Memo({{0, "GSM"}}), "Nokia");
    Add("s1", Memo({{0, "GSM"}}), "Siemens");
    Add("n2", Memo({{0, "DCS"}}), "nokia");
    Add("l1", Memo({{0, "GSM"}}), W("Лидер"));
    Add("x1", "0:GSM:x|", "Nokia");  // irregular memo (a colon in a value)
    Add("m1", Memo({{0, "GSM"}}), "Motorola");
    Add("ns", Memo({{0, "GSM"}}), "Nokia-Siemens");
    SearchIndex index = Build();
    db::Table& tel = folder_.tel;
    tel.First();
    tel.Next();
    tel.Edit();
    tel.SetFieldText("FIRM", "Nokia");  // s1 changes maker
    tel.Post();
    tel.Last();
    tel.Prior();
    tel.Delete();  // Motorola's only model
    ASSERT_TRUE(index.CatchUp(tel));
    const std::string file = folder_.path() + "/system/search.idx";
    index.Save(file, tel.FilePath());
    auto loaded = SearchIndex::Load(file, tel.FilePath(), tel, 67);
    ASSERT_TRUE(loaded);

    auto plain = [&](const std::vector<Criterion>& criteria, const std::string& maker) {
        const SearchSql sql = BuildSearchSql(criteria, maker);
        query_.Close();
        query_.SetSql(sql.sql, sql.params);
        query_.Open();
        Models out;
        for (int i = 0; i < query_.RecordCount(); ++i, query_.Next())
            out.push_back(query_.FieldAsText("MODEL"));
        return out;
    };
    auto indexed = [&](const SearchIndex& idx, const std::vector<Criterion>& criteria,
                       const std::string& maker) {
        std::vector<uint32_t> found;
        if (criteria.empty()) {
            found = idx.RecordsOfMaker(maker, nullptr);
        } else {
            const auto text = idx.Find(criteria);
            found = idx.RecordsOfMaker(maker, &*text);
        }
        Models out;
        for (uint32_t r : found) out.push_back(idx.Model(r));
        return out;
    };
    const struct {
        std::string maker;
        std::vector<Criterion> criteria;
        Models expected;
    } cases[] = {
        {"Nokia", {}, {"n1", "s1", "n2", "x1"}},
        {"NOKIA", {{0, "GSM"}}, {"n1", "s1", "x1"}},
        {"Nokia", {{0, "DCS"}}, {"n2"}},
        {"Siemens", {}, {}},
        {"Motorola", {}, {}},
        {"Nok", {}, {}},
        {"Nokia_Siemens", {}, {"ns"}},
        {W("лИДЕР"), {{0, "GSM"}}, {"l1"}},
        {"%", {{0, "GSM"}}, {"n1", "s1", "l1", "x1", "ns"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maker);
        EXPECT_EQ(plain(c.criteria, c.maker), c.expected);
        EXPECT_EQ(indexed(index, c.criteria, c.maker), c.expected);
        EXPECT_EQ(indexed(*loaded, c.criteria, c.maker), c.expected);
    }
    const std::vector<std::string> makers = {"Nokia", "nokia", W("Лидер"), "Nokia-Siemens"};
    EXPECT_EQ(index.ListMakers(), makers);
    EXPECT_EQ(loaded->ListMakers(), makers);
}

TEST_F(SearchCatalog, ParallelBuildEqualsTheOnePass) {
    const std::vector<std::string> pool = {"GSM 900", "gsm 900", W("есть"), W("Есть"), "",
                                           "100",     W("Ёлка"), "O'Neil",  "a_b",     "12"};
    std::mt19937 rng(11);
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    for (int i = 0; i < 300; ++i) {
        Values v;
        for (int n = 0; n < 67; ++n)
            if (pick(4) == 0) v[n] = pool[pick(pool.size())] + std::to_string(pick(i + 1));
        std::string memo = Memo(v);
        if (i % 17 == 3) memo = "0" + memo;                       // irregular
        if (i % 29 == 5) memo = memo.substr(0, memo.size() / 3);  // cut short
        Add("m" + std::to_string(i) + (i % 7 ? "" : W("ж")), memo,
            i % 5 ? W("Фирма") + std::to_string(pick(9)) : "A");
    }
    // Gaps in the rowids, so that the stretches are uneven.
    for (int k = 0; k < 40; ++k) {
        folder_.tel.First();
        for (int s = 0; s < 5 + k * 3; ++s) folder_.tel.Next();
        folder_.tel.Delete();
    }
    const std::string catalogFile = folder_ / "system/phones.db";
    const std::string file = folder_ / "system/search.idx";
    auto bytes = [&](const SearchIndex& index) {
        index.Save(file, catalogFile);
        return silvar::testing::ReadFile(file);
    };
    const SearchIndex one = SearchIndex::Build(folder_.tel, 67, 1);
    ASSERT_GT(one.IrregularCount(), 0u);
    const std::string expected = bytes(one);
    for (int threads : {2, 3, 8, 64, 200}) {
        SCOPED_TRACE(threads);
        const SearchIndex split = SearchIndex::Build(folder_.tel, 67, threads);
        EXPECT_TRUE(split.IsCurrentFor(folder_.tel));
        EXPECT_EQ(bytes(split), expected);
        for (int n = 0; n < 67; ++n) EXPECT_EQ(split.ListValues(n), one.ListValues(n)) << n;
        const auto fromFile = SearchIndex::BuildFromFile(catalogFile, 67, threads);
        ASSERT_TRUE(fromFile);
        EXPECT_EQ(bytes(*fromFile), expected);
    }
    // A set stop ends the build from the file without an index.
    const std::atomic<bool> stop{true};
    EXPECT_FALSE(SearchIndex::BuildFromFile(catalogFile, 67, 4, &stop));
}

// Posts of an open transaction are not in the file yet: the build reads them
// through the table's own connection.
TEST_F(SearchCatalog, BuildInsideATransactionSeesItsPosts) {
    Add("a", Memo({{0, "GSM"}}));
    folder_.tel.StartTransaction();
    folder_.tel.Insert();
    folder_.tel.SetFieldText("FIRM", "F");
    folder_.tel.SetFieldText("MODEL", "b");
    folder_.tel.SetMemoText("PARAMS", Memo({{0, "GSM 900"}}));
    folder_.tel.Post();
    const SearchIndex index = SearchIndex::Build(folder_.tel, 67, 4);
    EXPECT_EQ(Indexed(index, {{0, "GSM"}}), (Models{"a", "b"}));
    folder_.tel.Commit();
}

TEST_F(SearchCatalog, IndexFollowsPostsDeletesAndAReopenedTable) {
    Add("a", Memo({{0, "GSM"}}));
    SearchIndex index = Build();
    EXPECT_TRUE(index.IsCurrentFor(folder_.tel));
    const std::vector<Criterion> gsm = {{0, "GSM"}};

    Add("b", Memo({{0, "GSM 900"}}));
    EXPECT_FALSE(index.IsCurrentFor(folder_.tel));
    index = Build();
    EXPECT_EQ(Indexed(index, gsm), (Models{"a", "b"}));

    // An edit posted as the editor posts it.
    folder_.tel.First();
    folder_.tel.Edit();
    folder_.tel.SetMemoText("PARAMS", Memo({{0, "DCS"}}));
    folder_.tel.Post();
    EXPECT_FALSE(index.IsCurrentFor(folder_.tel));
    index = Build();
    EXPECT_EQ(Indexed(index, gsm), (Models{"b"}));

    folder_.tel.Last();
    folder_.tel.Delete();
    EXPECT_FALSE(index.IsCurrentFor(folder_.tel));
    index = Build();
    EXPECT_EQ(Indexed(index, gsm), (Models{}));

    // Moving and reading change nothing; closing and opening the table may.
    folder_.tel.First();
    folder_.tel.FieldAsText("MODEL");
    EXPECT_TRUE(index.IsCurrentFor(folder_.tel));
    folder_.tel.Close();
    folder_.tel.Open();
    EXPECT_FALSE(index.IsCurrentFor(folder_.tel));
}

TEST_F(SearchCatalog, IndexCatchesUpWithTheEditorsPostsAndDeletes) {
    for (int i = 0; i < 6; ++i)
        Add("m" + std::to_string(i), Memo({{0, "GSM"}, {1, std::to_string(i)}}));
    SearchIndex index = Build();
    db::Table& tel = folder_.tel;
    auto edit = [&](int record, const std::string& model, const std::string& memo) {
        tel.First();
        for (int i = 0; i < record; ++i) tel.Next();
        tel.Edit();
        tel.SetFieldText("MODEL", model);
        tel.SetMemoText("PARAMS", memo);
        tel.Post();
    };
    edit(1, "e1", Memo({{0, "DCS"}, {1, "1"}}));   // a value the index has not seen
    edit(2, "e2", "01:GSM|");                      // becomes irregular
    Add("n6", Memo({{0, "GSM 900"}, {11, "x"}}));  // appended
    tel.Last();
    tel.Delete();               // the new last record goes...
    Add("n7", W("0:Да:нет|"));  // ... and its rowid may come again
    tel.First();
    tel.Next();
    tel.Next();
    tel.Next();
    tel.Delete();                        // m3
    edit(2, "e2b", Memo({{0, "GSM"}}));  // irregular again regular
    EXPECT_FALSE(index.IsCurrentFor(tel));
    ASSERT_TRUE(index.CatchUp(tel));
    EXPECT_TRUE(index.IsCurrentFor(tel));
    const std::vector<std::vector<Criterion>> criteria = {
        {{0, "GSM"}},   {{0, "DCS"}},   {{1, "1"}}, {{1, "GSM"}},
        {{0, W("да")}}, {{0, "GSM 9"}}, {{1, "x"}}, {{0, "gsm"}, {1, "4"}}};
    for (const auto& c : criteria) {
        SCOPED_TRACE(LikePattern(c[0]));
        const auto indexed = Indexed(index, c);
        ASSERT_TRUE(indexed);
        EXPECT_EQ(*indexed, Plain(c));
    }
    EXPECT_EQ(Indexed(index, {{0, "DCS"}}), (Models{"e1"}));

    // A reopened table cannot say what changed.
    tel.Close();
    tel.Open();
    EXPECT_FALSE(index.CatchUp(tel));
}

// The index made on a thread of its own while the editor posts: whatever
// the thread saw of the posts, what Take gives answers as the query does.
TEST_F(SearchCatalog, BackgroundBuildCatchesUpWithPostsMadeWhileItRuns) {
    for (int i = 0; i < 200; ++i)
        Add("m" + std::to_string(i), Memo({{0, i % 2 ? "GSM" : "DCS"}, {1, std::to_string(i)}}));
    db::Table& tel = folder_.tel;
    const std::string indexFile = folder_ / "system/search.idx";
    BackgroundIndexBuild build;
    build.Start(tel, 67, indexFile, 4);
    EXPECT_TRUE(build.Started());
    tel.First();
    for (int i = 0; i < 7; ++i) tel.Next();
    tel.Edit();
    tel.SetFieldText("MODEL", "e7");
    tel.SetMemoText("PARAMS", Memo({{0, "TDMA"}, {1, "7"}}));
    tel.Post();
    Add("n1", Memo({{0, "TDMA 800"}}));
    tel.First();
    tel.Delete();
    const auto index = build.Take(tel);
    ASSERT_TRUE(index);
    EXPECT_FALSE(build.Started());
    EXPECT_TRUE(index->IsCurrentFor(tel));
    for (const std::vector<Criterion>& c : std::vector<std::vector<Criterion>>{
             {{0, "TDMA"}}, {{0, "GSM"}}, {{0, "DCS"}}, {{1, "7"}}, {{0, "dcs"}, {1, "1"}}}) {
        SCOPED_TRACE(LikePattern(c[0]));
        EXPECT_EQ(Indexed(*index, c), Plain(c));
    }
    EXPECT_EQ(Indexed(*index, {{0, "TDMA"}}), (Models{"e7", "n1"}));
}

// Without posts the thread keeps its build in the index file, and the next
// run's thread takes that file; a table reopened meanwhile cannot be caught
// up with, and a stopped build gives nothing.
TEST_F(SearchCatalog, BackgroundBuildKeepsAndTakesTheIndexFile) {
    for (int i = 0; i < 50; ++i) Add("m" + std::to_string(i), Memo({{0, "GSM"}, {9, W("Да")}}));
    db::Table& tel = folder_.tel;
    const std::string indexFile = folder_ / "system/search.idx";
    const std::string catalogFile = folder_ / "system/phones.db";
    {
        BackgroundIndexBuild build;
        build.Start(tel, 67, indexFile, 3);
        const auto index = build.Take(tel);
        ASSERT_TRUE(index);
        EXPECT_EQ(Indexed(*index, {{9, W("да")}}), Plain({{9, W("да")}}));
    }
    const auto kept = SearchIndex::Load(indexFile, catalogFile, tel, 67);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->RecordCount(), 50u);
    {
        BackgroundIndexBuild build;
        build.Start(tel, 67, indexFile, 3);
        const auto index = build.Take(tel);
        ASSERT_TRUE(index);
        EXPECT_EQ(Indexed(*index, {{0, "GSM"}})->size(), 50u);
    }
    {
        BackgroundIndexBuild build;
        build.Start(tel, 67, indexFile, 3);
        tel.Close();
        tel.Open();
        EXPECT_FALSE(build.Take(tel));
        build.Start(tel, 67, indexFile, 3);
        build.Stop();
        EXPECT_FALSE(build.Take(tel));
        build.Start(tel, 67, indexFile, 3);  // and again after the stop
        EXPECT_TRUE(build.Take(tel));
    }
}

// An index file of the earlier layout (every rowid, maker and offset in
// eight or four bytes, codes a byte each; first bytes "SLVIDX5"), whole and
// with its checksum, for the very catalog file: it is not read as the
// present layout but taken as stale, so the background build makes the
// index anew and writes the file over it.
TEST_F(SearchCatalog, IndexFileOfTheEarlierLayoutIsRebuiltNotRead) {
    for (int i = 0; i < 20; ++i) Add("m" + std::to_string(i), Memo({{0, "GSM"}, {9, W("Да")}}));
    db::Table& tel = folder_.tel;
    const std::string indexFile = folder_ / "system/search.idx";
    const std::string catalogFile = folder_ / "system/phones.db";
    const auto stamp = SearchIndex::StampOf(catalogFile);
    ASSERT_TRUE(stamp);
    const size_t records = 20;
    detail::Out out;
    out.Put(stamp->size);
    out.Put(stamp->mtime);
    out.Put(stamp->counter);
    out.Put<uint64_t>(records);
    out.Put<int32_t>(67);
    std::vector<int64_t> rowids;
    std::vector<uint32_t> firmOf(records, 0), starts;
    std::string models;
    for (size_t r = 0; r < records; ++r) {
        rowids.push_back(static_cast<int64_t>(r + 1));
        starts.push_back(static_cast<uint32_t>(models.size()));
        models += "m" + std::to_string(r);
    }
    starts.push_back(static_cast<uint32_t>(models.size()));
    out.Array(rowids);
    out.Array(firmOf);
    out.Texts({"F"});
    out.Text(models);
    out.Array(starts);
    out.Array(std::vector<uint8_t>(records, 0));
    for (int c = 0; c < 67; ++c) {
        out.Put<uint8_t>(1);
        out.Put<uint64_t>(records);
        out.Array(std::vector<uint8_t>(records, 0));
        out.Texts({});
        out.Array(std::vector<uint32_t>{0});
    }
    out.Array(std::vector<uint32_t>{});
    out.Texts({});
    out.Texts({});
    for (int k = 0; k < 2 * 67; ++k) out.Texts({});
    ASSERT_TRUE(out.Finish());
    std::string old = out.bytes_;
    old[6] = '5';  // the earlier layout's first bytes (outside the checksum)
    silvar::testing::WriteFile(indexFile, old);

    EXPECT_FALSE(SearchIndex::Load(indexFile, catalogFile, tel, 67));
    BackgroundIndexBuild build;
    build.Start(tel, 67, indexFile, 2);
    const auto index = build.Take(tel);
    ASSERT_TRUE(index);
    EXPECT_EQ(Indexed(*index, {{9, W("да")}})->size(), records);
    build.Finish();
    const auto rebuilt = SearchIndex::Load(indexFile, catalogFile, tel, 67);
    ASSERT_TRUE(rebuilt);
    EXPECT_NE(silvar::testing::ReadFile(indexFile), old);
    EXPECT_EQ(Indexed(*rebuilt, {{0, "GSM"}})->size(), records);
    EXPECT_EQ(rebuilt->ListValues(9), Build().ListValues(9));
}

// After the editor's posts the caught-up index is written back; the next
// run takes it and it is what a build over the table gives: the same
// records, models, answers and value lists (a value only an edited or
// deleted record offered is gone, a new one is there).
TEST_F(SearchCatalog, CaughtUpIndexWrittenBackIsTheFreshBuild) {
    for (int i = 0; i < 30; ++i)
        Add("m" + std::to_string(i),
            Memo({{0, i % 3 ? "GSM" : "DCS"}, {9, "v" + std::to_string(i)}}));
    Add("irr", "01:GSM|");
    db::Table& tel = folder_.tel;
    const std::string indexFile = folder_ / "system/search.idx";
    const std::string catalogFile = folder_ / "system/phones.db";
    SearchIndex index = Build();
    EXPECT_FALSE(index.WriteBack(indexFile, tel));  // nothing changed
    auto go = [&](int record) {
        tel.First();
        for (int i = 0; i < record; ++i) tel.Next();
    };
    go(4);
    tel.Edit();
    tel.SetFieldText("MODEL", "e4");
    tel.SetMemoText("PARAMS", Memo({{0, "TDMA"}, {9, "new"}}));  // "v4" offered by none now
    tel.Post();
    go(10);
    tel.Delete();  // "v10" too
    go(30);        // the irregular memo becomes regular
    tel.Edit();
    tel.SetMemoText("PARAMS", Memo({{0, "AMPS"}}));
    tel.SetFieldText("MODEL", "irr2");
    tel.Post();
    Add("n", "0" + Memo({{0, "zero"}}));  // a new irregular memo
    ASSERT_TRUE(index.CatchUp(tel));
    ASSERT_TRUE(index.WriteBack(indexFile, tel));
    EXPECT_FALSE(index.WriteBack(indexFile, tel));  // written already

    const auto loaded = SearchIndex::Load(indexFile, catalogFile, tel, 67);
    ASSERT_TRUE(loaded);
    const SearchIndex fresh = Build();
    ASSERT_EQ(loaded->RecordCount(), fresh.RecordCount());
    for (uint32_t r = 0; r < fresh.RecordCount(); ++r) {
        EXPECT_EQ(loaded->Model(r), fresh.Model(r));
        EXPECT_EQ(loaded->Firm(r), fresh.Firm(r));
    }
    for (const std::vector<Criterion>& c : std::vector<std::vector<Criterion>>{
             {{0, "TDMA"}}, {{0, "GSM"}}, {{1, "GSM"}}, {{0, "AMPS"}}, {{9, "v"}}, {{0, "zero"}}}) {
        SCOPED_TRACE(LikePattern(c[0]));
        EXPECT_EQ(Indexed(*loaded, c), Plain(c));
    }
    for (int n = 0; n < 67; ++n) {
        auto a = loaded->ListValues(n), b = fresh.ListValues(n);
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        EXPECT_EQ(a, b) << n;
    }
    // Strict as ever: one more post and the file is not taken.
    Add("later", Memo({{0, "GSM"}}));
    EXPECT_FALSE(SearchIndex::Load(indexFile, catalogFile, tel, 67));
}

TEST_F(SearchCatalog, IndexSeesACommitOfAnotherConnection) {
    Add("a", Memo({{0, "GSM"}}));
    const SearchIndex index = Build();
    db::Table other;
    other.SetDatabase(&database_);
    other.SetTableName("phones.db");
    other.Open();
    other.Insert();
    other.SetFieldText("MODEL", "b");
    other.Post();
    EXPECT_FALSE(index.IsCurrentFor(folder_.tel));
    SearchIndex copy = Build();
    other.Insert();
    other.SetFieldText("MODEL", "c");
    other.Post();
    EXPECT_FALSE(copy.CatchUp(folder_.tel));  // another connection's rows are not known
}

TEST_F(SearchCatalog, ValueListsOfferEveryDistinctValueAsTheMemoDecodes) {
    Add("a", Memo({{0, W("Да")}, {5, ""}, {6, " x "}, {1, "1"}}));
    Add("b", Memo({{0, W("да")}, {6, "x"}, {1, "1"}}));
    Add("c", Memo({{0, W("Да")}, {20, W("128&#215;160")}}));
    Add("d", "0:short|1:cut|");           // fewer than N entries: malformed, offers nothing
    Add("e", "0" + Memo({{0, "zero"}}));  // irregular but decodes: "00" is entry 0
    const SearchIndex index = Build();
    EXPECT_EQ(index.ListValues(0), (std::vector<std::string>{W("Да"), W("да"), "zero"}));
    EXPECT_EQ(index.ListValues(1), (std::vector<std::string>{"1"}));
    EXPECT_TRUE(index.ListValues(5).empty());
    EXPECT_EQ(index.ListValues(6), (std::vector<std::string>{" x ", "x"}));
    EXPECT_EQ(index.ListValues(20), (std::vector<std::string>{W("128&#215;160")}));
    EXPECT_TRUE(index.ListValues(67).empty());
}

// With fewer rows of parameters (N) than a memo has entries, only its first
// N entries are offered, as ReadParamsMemo(memo, N) decodes it; a memo of
// exactly N entries offers all of them. Both kinds mixed, on one thread and
// on several, and through the file.
TEST_F(SearchCatalog, ValueListsOfAShorterParameterListOfferTheFirstEntries) {
    constexpr int kRows = 5;
    std::vector<std::string> memos;
    for (int i = 0; i < 60; ++i) {
        Values v;
        for (int n = 0; n < 67; ++n)
            if ((n + i) % 3) v[n] = (n % 4 == 0 ? "" : "v") + std::to_string((n * 7 + i) % 11);
        std::string memo = Memo(v);
        if (i % 4 == 1) {  // exactly N entries: every one offered
            memo.clear();
            for (int n = 0; n < kRows; ++n) memo += std::to_string(n) + ":w" + std::to_string(i % 3) + "|";
        }
        memos.push_back(memo);
        Add("m" + std::to_string(i), memo);
    }
    std::vector<std::vector<std::string>> expected(67);
    for (const auto& memo : memos) {
        const auto entries = catalog::ReadParamsMemo(memo, kRows);
        ASSERT_TRUE(entries);
        for (const auto& e : *entries) {
            auto& list = expected[static_cast<size_t>(e.Id)];
            if (!e.Value.empty() && std::find(list.begin(), list.end(), e.Value) == list.end())
                list.push_back(e.Value);
        }
    }
    ASSERT_FALSE(expected[1].empty());
    const std::string catalogFile = folder_ / "system/phones.db";
    const std::string file = folder_ / "system/search.idx";
    for (int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        const SearchIndex index = SearchIndex::Build(folder_.tel, kRows, threads);
        index.Save(file, catalogFile);
        const auto loaded = SearchIndex::Load(file, catalogFile, folder_.tel, kRows);
        ASSERT_TRUE(loaded);
        for (int n = 0; n < 67; ++n) {
            EXPECT_EQ(index.ListValues(n), expected[static_cast<size_t>(n)]) << n;
            EXPECT_EQ(loaded->ListValues(n), expected[static_cast<size_t>(n)]) << n;
        }
    }
}

TEST_F(SearchCatalog, IndexFileServesTheSameCatalogOnlyAndRefusesDamage) {
    Add("a", Memo({{0, "GSM 900"}, {66, W("Да")}}));
    Add("b", "01:GSM|");
    Add("c", Memo({{0, "DCS"}, {4, "1&#215;2"}}));
    const std::string catalogFile = folder_ / "system/phones.db";
    const std::string file = folder_ / "system/search.idx";
    const std::vector<Criterion> gsm = {{1, "GSM"}, {0, "gsm"}};
    {
        const SearchIndex built = Build();
        built.Save(file, catalogFile);
        const auto loaded = SearchIndex::Load(file, catalogFile, folder_.tel, 67);
        ASSERT_TRUE(loaded);
        EXPECT_TRUE(loaded->IsCurrentFor(folder_.tel));
        EXPECT_EQ(Indexed(*loaded, gsm), Indexed(built, gsm));
        EXPECT_EQ(Indexed(*loaded, {{1, "GSM"}}), (Models{"b"}));
        for (int n = 0; n < 67; ++n) EXPECT_EQ(loaded->ListValues(n), built.ListValues(n)) << n;
        EXPECT_EQ(loaded->Firm(2), "F");
        EXPECT_FALSE(SearchIndex::Load(file, catalogFile, folder_.tel, 66));  // another N
    }
    // A damaged or foreign file is not taken.
    const std::string good = silvar::testing::ReadFile(file);
    for (const std::string& bad :
         {good.substr(0, good.size() / 2), good + "x", std::string("[x]\r\n")}) {
        silvar::testing::WriteFile(file, bad);
        EXPECT_FALSE(SearchIndex::Load(file, catalogFile, folder_.tel, 67));
    }
    silvar::testing::WriteFile(file, good);
    ASSERT_TRUE(SearchIndex::Load(file, catalogFile, folder_.tel, 67));
    // A post changes the catalog file: the index file no longer describes it.
    Add("d", Memo({{0, "GSM"}}));
    EXPECT_FALSE(SearchIndex::Load(file, catalogFile, folder_.tel, 67));
}

// What a loaded index answers: every search of a small table, every value
// list, every maker and model; it must not throw.
std::vector<std::string> Answers(const SearchIndex& index) {
    std::vector<std::string> out;
    for (uint32_t r = 0; r < index.RecordCount(); ++r)
        out.push_back(index.Firm(r) + "/" + index.Model(r));
    for (int n = 0; n < SearchIndex::kColumns; ++n) {
        for (const auto& v : index.ListValues(n)) out.push_back(std::to_string(n) + "=" + v);
        for (const auto& v : index.ListValuesUtf8(n)) out.push_back(std::to_string(n) + "~" + v);
    }
    const std::vector<std::vector<Criterion>> searches = {
        {{0, "GSM"}}, {{1, "2"}}, {{66, W("д")}}, {{4, "1"}}, {{0, "d"}, {4, "1"}}, {{1, "M"}}};
    for (const auto& criteria : searches) {
        const auto found = index.Find(criteria);
        out.push_back("found");
        for (uint32_t r : found.value()) out.push_back(index.Model(r));
    }
    return out;
}

TEST_F(SearchCatalog, EveryFlippedByteOfAnIndexFileIsRefusedOrHarmless) {
    Add("a", Memo({{0, "GSM 900"}, {66, W("Да")}, {1, "2003"}}), "Nokia");
    Add("b", "01:GSM|");  // irregular
    Add("c", Memo({{0, "DCS"}, {4, "1&#215;2"}, {1, "2"}}), "Siemens");
    Add("d", "");
    const std::string catalogFile = folder_ / "system/phones.db";
    const std::string file = folder_ / "system/search.idx";
    Build().Save(file, catalogFile);
    const std::string good = silvar::testing::ReadFile(file);
    const auto stamp = SearchIndex::StampOf(catalogFile).value();
    const auto loaded = SearchIndex::FromBytes(good, stamp, 4, 67);
    ASSERT_TRUE(loaded);
    const std::vector<std::string> expected = Answers(*loaded);
    // Each byte changed in three ways: every one is refused (the checksum),
    // none throws.
    size_t taken = 0;
    for (size_t i = 0; i < good.size(); ++i)
        for (const unsigned char flip : {0x01, 0x80, 0xFF}) {
            std::string bad = good;
            bad[i] = static_cast<char>(bad[i] ^ flip);
            std::optional<SearchIndex> index;
            EXPECT_NO_THROW(index = SearchIndex::FromBytes(bad, stamp, 4, 67)) << i;
            if (!index) continue;
            ++taken;
            EXPECT_EQ(Answers(*index), expected) << i;
        }
    EXPECT_EQ(taken, 0u);
    // The same damage written by a tool that also fixes the checksum: then
    // the structure checks must hold. A file taken may answer otherwise (a
    // changed value is a value), but every answer stays inside the index.
    size_t refused = 0, changed = 0;
    for (size_t i = 12; i < good.size(); ++i)
        for (const unsigned char flip : {0x01, 0x80, 0xFF}) {
            std::string bad = good;
            bad[i] = static_cast<char>(bad[i] ^ flip);
            const uint32_t crc = crc32c::Of(std::string_view(bad).substr(12));
            std::memcpy(bad.data() + 8, &crc, 4);
            std::optional<SearchIndex> index;
            ASSERT_NO_THROW(index = SearchIndex::FromBytes(bad, stamp, 4, 67)) << i;
            if (!index) {
                ++refused;
                continue;
            }
            std::vector<std::string> answers;
            ASSERT_NO_THROW(answers = Answers(*index)) << i;
            changed += answers != expected;
        }
    EXPECT_GT(refused, 0u);
    std::cout << "checksum fixed: " << refused << " of " << 3 * (good.size() - 12)
              << " refused by the structure checks, " << changed << " taken with other answers\n";
    // On the disk: a damaged file is not loaded; the next build replaces it.
    std::string bad = good;
    bad[good.size() / 2] ^= 0x10;
    silvar::testing::WriteFile(file, bad);
    EXPECT_FALSE(SearchIndex::Load(file, catalogFile, folder_.tel, 67));
}

TEST_F(SearchCatalog, IndexOfAnEmptyCatalogIsSavedAndLoaded) {
    const std::string catalogFile = folder_ / "system/phones.db";
    const std::string file = folder_ / "system/search.idx";
    Build().Save(file, catalogFile);
    const auto loaded = SearchIndex::Load(file, catalogFile, folder_.tel, 67);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->RecordCount(), 0u);
    EXPECT_EQ(Indexed(*loaded, {{0, "GSM"}}), Models{});
}

TEST_F(SearchCatalog, IndexFileIsWrittenWholeOrNotAtAll) {
    const std::string catalogFile = folder_ / "system/phones.db";
    Add("a", Memo({{0, "GSM"}}));
    const SearchIndex index = Build();
    // A folder in the file's place: the rename fails, the message is
    // Russian and names the file, and no temporary file stays behind.
    const std::string blocked = folder_ / "system/search.idx";
    std::filesystem::create_directories(blocked + "/x");
    try {
        index.Save(blocked, catalogFile);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Не удаётся заменить файл " + blocked + ": ", 0), 0u)
            << e.what();
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder_ / "system"))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos)
            << entry.path();
    EXPECT_THROW(index.Save(folder_ / "missing/search.idx", catalogFile), Error);
}

TEST_F(SearchCatalog, AMemoWithACharacterOutsideTheCodePageIsSearchedAndListed) {
    // Written by another tool: "ü" has no Windows-1251 byte.
    Add("a", Memo({{0, "GSM"}, {1, "x"}}));
    Add("b", Memo({{0, "GSM"}, {1, "y"}}));
    Add("c", "");
    {
        db::Connection other(folder_ / "system/phones.db");
        std::string utf8 = text::Cp1251ToUtf8(Memo({{0, "GSM"}, {1, "M#ller"}, {2, W("Да")}}));
        utf8.replace(utf8.find('#'), 1, "\xC3\xBC");
        const std::string sql = "UPDATE phones SET PARAMS = '" + utf8 + "' WHERE MODEL = 'b'";
        other.Exec(sql.c_str());
        other.Exec("UPDATE phones SET PARAMS = '1:M\xC3\xBCller|' WHERE MODEL = 'c'");
    }
    folder_.tel.Close();
    folder_.tel.Open();
    SearchIndex built;
    ASSERT_NO_THROW(built = Build());
    EXPECT_EQ(built.IrregularCount(), 2u);
    const std::string catalogFile = folder_ / "system/phones.db";
    const std::string file = folder_ / "system/search.idx";
    built.Save(file, catalogFile);
    const auto loaded = SearchIndex::Load(file, catalogFile, folder_.tel, 67);
    ASSERT_TRUE(loaded);
    // The index answers as the query does: "ü" meets only a wildcard.
    const std::vector<std::vector<Criterion>> searches = {
        {{1, "M"}}, {{1, "m"}}, {{1, "Mu"}}, {{1, "M_ller"}}, {{2, W("да")}}, {{0, "GSM"}, {1, "M"}}};
    for (const auto& criteria : searches) {
        SCOPED_TRACE(LikePattern(criteria.back()));
        const Models plain = Plain(criteria);
        for (const SearchIndex* index : std::vector<const SearchIndex*>{&built, &*loaded})
            if (const auto indexed = Indexed(*index, criteria)) {
                EXPECT_EQ(*indexed, plain);
            }
    }
    EXPECT_EQ(Indexed(built, {{1, "M"}}), (Models{"b", "c"}));
    // The value lists: "Müller" as stored, once; the rest as before.
    for (const SearchIndex* index : std::vector<const SearchIndex*>{&built, &*loaded}) {
        EXPECT_EQ(index->ListValuesUtf8(1), (std::vector<std::string>{"M\xC3\xBCller"}));
        EXPECT_EQ(index->ListValues(1), (std::vector<std::string>{"x"}));
        EXPECT_EQ(index->ListValues(2), (std::vector<std::string>{W("Да")}));
    }
}

TEST(CatalogLike, FoldsLatinAndCyrillicAlike) {
    struct Case {
        const char* pattern;
        const char* subject;
        bool match;
    };
    const Case cases[] = {
        {"%0:да%", "0:ДА|", true},
        {"%0:Ёж%", "0:ёжик|", true},
        {"%0:gsm%", "0:GSM|", true},
        {"%0:д_%", "0:да|", true},
        {"%0:д_%", "0:д|", true},
        {"0:д_", "0:д", false},
        {"%a%b%", "xxaxxbxx", true},
        {"%a%b%", "xxbxxaxx", false},
        {"", "", true},
        {"%", "", true},
        {"_", "", false},
        {"%0:да%", "0:дб|", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text::LikeMatch(W(c.pattern), W(c.subject)), c.match)
            << c.pattern << " " << c.subject;
        // The same on the UTF-8 text a table stores.
        EXPECT_EQ(text::LikeMatchUtf8(W(c.pattern), c.subject), c.match)
            << c.pattern << " " << c.subject;
    }
    EXPECT_EQ(text::LikeMatchUtf8("%a_b%",
                                  "xa\xE2\x82\xAC"
                                  "b"),
              true);  // the euro sign, in the page
    EXPECT_EQ(text::LikeMatchUtf8("%a_b%",
                                  "xa\xE4\xB8\x80"
                                  "b"),
              true);  // outside it: only a wildcard
    EXPECT_EQ(text::LikeMatchUtf8("%a\x98"
                                  "b%",
                                  "xa\xE4\xB8\x80"
                                  "b"),
              false);
    EXPECT_EQ(text::LikeMatchUtf8("%", "\xC0\xAF"), std::nullopt);  // not UTF-8
    // No answer on a subject that is not UTF-8, wherever the fault stands:
    // after a decided mismatch, after a decided match, or where a "%" skips.
    for (const auto& [pattern, subject] : std::vector<std::pair<std::string, std::string>>{
             {"x", "y\xC0"},
             {"abc%", "abc\xC0\xAF"},
             {"%a%", "\xC0\xAF" "a"},
             {"%b", "a\xFF" "b"},
             {"", "\xED\xA0\x80"},  // a surrogate
             {"%1:M%", "1:M\xC3"},   // cut inside a character
         })
        EXPECT_EQ(text::LikeMatchUtf8(pattern, subject), std::nullopt) << pattern;
}


// An install's catch-up: the rowids it wrote (edited, added, deleted, and one
// the table never had) read in one pass; the index answers as a fresh build
// does, and so does its file, written with the code columns as they are
// when nothing was deleted and renumbered when something was.
TEST_F(SearchCatalog, CatchUpWithTheWrittenRowidsGivesWhatABuildGives) {
    for (const bool withDelete : {false, true}) {
        SCOPED_TRACE(withDelete ? "with a deleted record" : "edits and additions only");
        folder_.tel.Close();
        {
            db::Connection other(folder_ / "system/phones.db");
            other.Exec("DELETE FROM phones");
        }
        folder_.tel.Open();
        Add("a", Memo({{0, "GSM"}, {1, "x"}}));
        Add("b", Memo({{0, "DCS"}, {1, "y"}}));
        Add("c", "0:GSM:x|");  // irregular
        Add("d", Memo({{0, "GSM"}, {1, "z"}}));
        SearchIndex index = Build();
        db::Table& tel = folder_.tel;
        std::vector<int64_t> written;
        tel.First();
        tel.Edit();
        tel.SetFieldText("MODEL", "a2");
        tel.SetFieldText("PARAMS", Memo({{0, "DCS"}, {1, "w"}}));
        tel.Post();
        written.push_back(tel.Bookmark());
        tel.Next();
        tel.Next();
        tel.Edit();
        tel.SetFieldText("PARAMS", Memo({{0, "GSM"}, {1, "x"}}));  // irregular no more
        tel.Post();
        written.push_back(tel.Bookmark());
        if (withDelete) {
            tel.Next();
            written.push_back(tel.Bookmark());
            tel.Delete();
        }
        Add("e", Memo({{0, "GSM"}, {1, "y"}}), "G");
        Add("f", "1:v|w|");
        tel.Last();
        written.push_back(tel.Bookmark());
        tel.Prior();
        written.push_back(tel.Bookmark());
        written.push_back(tel.Bookmark() + 100);  // never a record
        ASSERT_TRUE(index.CatchUpWith(tel, written));
        const std::string catalogFile = folder_ / "system/phones.db";
        const std::string file = folder_ / "system/search.idx";
        index.Save(file, catalogFile);
        const auto loaded = SearchIndex::Load(file, catalogFile, tel, 67);
        ASSERT_TRUE(loaded);
        const SearchIndex built = Build();
        const std::vector<std::vector<Criterion>> searches = {
            {{0, "GSM"}}, {{0, "DCS"}}, {{1, "x"}}, {{1, "w"}}, {{1, "y"}}, {{0, "G"}, {1, "z"}}};
        for (const auto& criteria : searches) {
            SCOPED_TRACE(LikePattern(criteria.back()));
            const Models plain = Plain(criteria);
            EXPECT_EQ(Indexed(built, criteria), plain);
            EXPECT_EQ(Indexed(index, criteria), plain);
            EXPECT_EQ(Indexed(*loaded, criteria), plain);
        }
        EXPECT_EQ(loaded->RecordCount(), built.RecordCount());
        EXPECT_EQ(loaded->IrregularCount(), built.IrregularCount());
        EXPECT_EQ(loaded->ListMakers(), built.ListMakers());
        // The same values listed (in the order they first came).
        auto sorted = [](std::vector<std::string> v) {
            std::sort(v.begin(), v.end());
            return v;
        };
        EXPECT_EQ(sorted(loaded->ListValues(1)), sorted(built.ListValues(1)));
    }
}


// A writer that knows what it wrote (an update's install or undo) hands the
// records with their stored values and the rowids it deleted: deletions at
// the start, two side by side in the middle, at the end, an irregular memo
// after them that moves down, additions. The index and its file answer as a
// fresh build does, and the file is the one the reading catch-up writes.
TEST_F(SearchCatalog, CatchUpWithStoredRecordsGivesWhatABuildGives) {
    for (int i = 0; i < 8; ++i)
        Add("m" + std::to_string(i), Memo({{0, i % 2 ? "GSM" : "DCS"}, {1, std::to_string(i)}}));
    Add("irr", "0:GSM:x|");  // irregular, after every deleted record
    Add("last", Memo({{0, "AMPS"}}));
    db::Table& tel = folder_.tel;
    const SearchIndex before = Build();
    const std::string catalogFile = folder_ / "system/phones.db";
    const std::string file = folder_ / "system/search.idx";
    before.Save(file, catalogFile);
    auto fromFile = [&] {
        return SearchIndex::LoadFile(file, catalogFile, static_cast<size_t>(tel.RecordCount()), 67);
    };
    auto index = fromFile();
    auto reading = fromFile();
    ASSERT_TRUE(index && reading);

    std::vector<int64_t> rowids;
    for (tel.First(); !tel.Eof(); tel.Next()) rowids.push_back(tel.Bookmark());
    std::vector<SearchIndex::StoredRecord> written;
    std::vector<int64_t> removed;
    // Deleted: the first record, the fourth and fifth side by side, the last.
    for (size_t k : {size_t{0}, size_t{3}, size_t{4}, rowids.size() - 1}) removed.push_back(rowids[k]);
    {
        db::Connection other(catalogFile);
        for (int64_t r : removed)
            other.Exec(("DELETE FROM phones WHERE rowid=" + std::to_string(r)).c_str());
        // The second record gets other parameters and the same model, the
        // seventh another model and parameters.
        const std::string second = Memo({{0, "TDMA"}, {1, "new"}});
        other.Exec(("UPDATE phones SET PARAMS='" + second + "' WHERE rowid=" +
                    std::to_string(rowids[1])).c_str());
        written.push_back({rowids[1], "F", "m1", second});
        const std::string seventh = Memo({{0, "GSM"}, {1, "6"}});
        other.Exec(("UPDATE phones SET MODEL='m6b', PARAMS='" + seventh + "' WHERE rowid=" +
                    std::to_string(rowids[6]))
                       .c_str());
        written.push_back({rowids[6], "F", "m6b", seventh});
        const std::string added = Memo({{0, "DCS"}, {1, "plus"}});
        other.Exec(("INSERT INTO phones (rowid, FIRM, MODEL, PARAMS) VALUES (" +
                    std::to_string(rowids.back() + 10) + ", 'G', 'n', '" + added + "')")
                       .c_str());
        written.push_back({rowids.back() + 10, "G", "n", added});
    }
    tel.Close();
    tel.Open();
    std::vector<int64_t> all = removed;
    for (const auto& w : written) all.push_back(w.rowid);
    ASSERT_TRUE(reading->CatchUpWith(tel, all));
    ASSERT_TRUE(index->CatchUpWithRecords(written, removed));
    const SearchIndex built = Build();
    // The same rowid written and deleted cannot be taken in.
    SearchIndex twice = Build();
    EXPECT_FALSE(twice.CatchUpWithRecords({written[0]}, {written[0].rowid}));
    const std::string readingFile = folder_ / "system/reading.idx";
    index->Save(file, catalogFile);
    reading->Save(readingFile, catalogFile);
    EXPECT_TRUE(silvar::testing::ReadFile(file) == silvar::testing::ReadFile(readingFile));
    const auto loaded = SearchIndex::Load(file, catalogFile, tel, 67);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->RecordCount(), built.RecordCount());
    for (uint32_t r = 0; r < built.RecordCount(); ++r) {
        EXPECT_EQ(loaded->Model(r), built.Model(r));
        EXPECT_EQ(loaded->Firm(r), built.Firm(r));
    }
    for (const std::vector<Criterion>& c : std::vector<std::vector<Criterion>>{
             {{0, "GSM"}}, {{0, "DCS"}}, {{0, "TDMA"}}, {{1, "new"}}, {{1, "plus"}}, {{0, "AMPS"}},
             {{1, "2"}}, {{0, "GSM"}, {1, "6"}}}) {
        SCOPED_TRACE(LikePattern(c.back()));
        EXPECT_EQ(Indexed(*loaded, c), Plain(c));
        EXPECT_EQ(Indexed(*index, c), Plain(c));
    }
    EXPECT_EQ(loaded->IrregularCount(), built.IrregularCount());
    EXPECT_EQ(loaded->ListMakers(), built.ListMakers());
}

}  // namespace
}  // namespace silvar::search
