#include "pages/page_render.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "pages/catalog_fixture.h"
#include "platform/errors.h"

namespace silvar::pages {
namespace {

using silvar::testing::PhoneRow;
using silvar::testing::ProgramFolder;
using silvar::testing::ReadFile;
using silvar::testing::W;
using silvar::testing::WriteFile;
namespace fs = std::filesystem;

// ----------------------------------------------------------------- the page

struct PageCase {
    const char* name;
    std::vector<std::pair<int, std::string>> pars;
    std::string templ;  // main/template.htm
    PhoneRow record;
    std::string expected;  // main/temp.htm
};

const std::vector<std::pair<int, std::string>> kAB = {{0, "AAA"}, {1, "BBB"}};

std::vector<PageCase> PageCases() {
    return {
        {"PlaceholdersInAnyCaseAndInsideWords",
         kAB,
         "<title>phonename</title><p>Firmware by FIRM, model MODEL (FiRm/mOdEl)</p>",
         {"Nokia", "3310", "", ""},
         "<title>Nokia 3310</title><p>Nokiaware by Nokia, 3310 3310 (Nokia/3310)</p>"},
        {"TitleIsAlteredByTheLaterNameSteps",
         kAB,
         "[phonename]",
         {"Firma", "Model X", "", ""},
         // "Firma Model X": FIRM gives "Firmaa", then MODEL gives "Model X X".
         "[Firmaa Model X X]"},
        {"PhotoAddressInAnyCase",
         kAB,
         "<img src=\"ImageFileName\"><img src=\"imagefilename\">",
         {"Nokia", "3310", "", ""},
         "<img src=\"img/Nokia_3310.gif\"><img src=\"img/Nokia_3310.gif\">"},
        {"ParametersByTheirRowsPlaceholderValuesUnescaped",
         kAB,
         "<td>AAA</td><td>bbb</td>",
         {"F", "M", "0:10&#215;20|1:<b>Да</b>|", ""},
         "<td>10&#215;20</td><td><b>Да</b></td>"},
        {"LaterParameterAltersAnEarlierValue",
         kAB,
         "AAA;BBB",
         {"F", "M", "0:xBBBx|1:yy|", ""},
         "xyyx;yy"},
        {"ValueIsNotSearchedAgainByItsOwnStep",
         kAB,
         "AAA",
         {"F", "M", "0:AAAAAA|1:|", ""},
         "AAAAAA"},
        {"EmptyMemoLeavesTheParameterPlaceholders",
         kAB,
         "AAA BBB FIRM",
         {"F", "M", "", ""},
         "AAA BBB F"},
        {"EmptyValuesRemoveTheirPlaceholders", kAB, "[AAA][BBB]", {"F", "M", "0:|1:|", ""}, "[][]"},
        {"TemplateEndsAtItsFirstZeroByte",
         kAB,
         std::string("FIRM\0MODEL", 10),
         {"Nokia", "3310", "", ""},
         "Nokia"},
        {"NumberParsLacksReusesTheRowWhereParsStood",
         kAB,
         "AAA|BBB",
         // entry 9 has no row: pars still stands on ID 1, so "BBB" gets "late".
         {"F", "M", "1:<BBB>|9:late|", ""},
         "AAA|<late>"},
        {"FirstNumberParsLacksUsesTheRowParsStandsOn",
         kAB,
         "AAA|BBB",
         {"F", "M", "9:q|1:r|", ""},
         "q|r"},
        {"NumberParsLacksAfterARowRetargetsThatRow",
         {{0, "AAA"}, {1, "BBB"}, {2, "CCC"}},
         "AAA|BBB|CCC",
         {"F", "M", "0:<AAA>|7:z|2:c|", ""},
         "<z>|BBB|c"},
        {"CyrillicPlaceholderAnyCase",
         {{0, W("ЦЕНА")}},
         W("Цена: цена"),
         {"F", "M", "0:100|", ""},
         "100: 100"},
        {"RowsAreFoundByIdNotPosition",
         {{1, "BBB"}, {0, "AAA"}},
         "AAA-BBB",
         {"F", "M", "0:zero|1:one|", ""},
         "zero-one"},
    };
}

class RenderPage : public ::testing::TestWithParam<PageCase> {};

TEST_P(RenderPage, WritesTheFilledTemplate) {
    const PageCase& c = GetParam();
    ProgramFolder folder(c.pars);
    WriteFile(folder / "main/template.htm", c.templ);
    folder.Add(c.record);
    folder.tel.First();
    std::string photoName;
    RenderModelPage(folder.tel, folder.pars, folder.path(), folder.TempPage(), photoName);
    EXPECT_EQ(ReadFile(folder.TempPage()), c.expected);
    EXPECT_EQ(photoName, catalog::PhotoFileName(c.record.firm, c.record.model));
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderPage, ::testing::ValuesIn(PageCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A folder with a template and three models, two of them with photos.
class PageFolder : public ::testing::Test {
protected:
    PageFolder() : folder(kAB) {
        WriteFile(folder / "main/template.htm", "<img src=imagefilename>FIRM MODEL AAA");
        folder.Add({"Nokia", "3310", "0:a|1:b|", "GIF89a-3310"});
        folder.Add({"Nokia", "8210", "0:c|1:d|", "GIF89a-8210"});
        folder.Add({"Siemens", "NoPhoto", "", ""});
    }
    void Render(const std::string& maker, const std::string& model) {
        ASSERT_TRUE(folder.tel.Locate({{"FIRM", maker}, {"MODEL", model}}));
        RenderModelPage(folder.tel, folder.pars, folder.path(), folder.TempPage(), photoName);
    }
    ProgramFolder folder;
    std::string photoName;
};

TEST_F(PageFolder, EachPageDeletesThePreviousPhotoAndWritesItsOwn) {
    Render("Nokia", "3310");
    EXPECT_EQ(ReadFile(folder.Photo("3310")), "GIF89a-3310");
    Render("Nokia", "8210");
    EXPECT_FALSE(fs::exists(folder.Photo("3310")));
    EXPECT_EQ(ReadFile(folder.Photo("8210")), "GIF89a-8210");
    EXPECT_EQ(photoName, "Nokia_8210.gif");
    EXPECT_EQ(ReadFile(folder.TempPage()), "<img src=img/Nokia_8210.gif>Nokia 8210 c");
}

// A memo another tool wrote with characters Windows-1251 has not (and a
// byte that is not UTF-8): the page and the report show each as the value
// lists do, as its character reference (U+FFFD for the stray byte).
TEST_F(PageFolder, AForeignMemoShowsOnThePageAndInTheReport) {
    WriteFile(folder / "main/template.htm", "FIRM MODEL: AAA / BBB");
    WriteFile(folder / "main/phone.inc", "[MODEL AAA BBB]");
    WriteFile(folder / "main/report.htm", "R<!--phone0-->");
    const struct {
        const char* model;
        std::string memo, shown;
    } cases[] = {
        {"3310", "0:M\xC3\xBCller|1:Alum\xC3\xADnio \xD0\x96|", "M&#252;ller / Alum&#237;nio \xC6"},
        {"8210", "0:a\xFF|1:\xE2\x9C\x93|", "a&#65533; / &#10003;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.memo);
        folder.StoreForeignMemo("Nokia", c.model, c.memo);
        Render("Nokia", c.model);
        EXPECT_EQ(ReadFile(folder.TempPage()), "Nokia " + std::string(c.model) + ": " + c.shown);
        ReportPhotos photos;
        int count = 0;
        ASSERT_EQ(AddModelToReport(folder.tel, folder.pars, folder.path(), photos, count, "Nokia",
                                   c.model),
                  ReportStep::Added);
        std::string slash = c.shown;
        slash.replace(slash.find(" / "), 3, " ");
        EXPECT_EQ(ReadFile(folder / "main/userreport.htm"), "R[" + std::string(c.model) + " " + slash + "]");
    }
}

TEST_F(PageFolder, SameModelAgainRewritesItsPhoto) {
    Render("Nokia", "3310");
    WriteFile(folder.Photo("3310"), "spoiled");
    Render("Nokia", "3310");
    EXPECT_EQ(ReadFile(folder.Photo("3310")), "GIF89a-3310");
}

TEST_F(PageFolder, ModelWithoutPhotoGetsAnEmptyFile) {
    Render("Siemens", "NoPhoto");
    ASSERT_TRUE(fs::exists(folder.Photo("NoPhoto")));
    EXPECT_EQ(fs::file_size(folder.Photo("NoPhoto")), 0u);
    // Empty memo: the parameter placeholder stays.
    EXPECT_EQ(ReadFile(folder.TempPage()), "<img src=img/Siemens_NoPhoto.gif>Siemens NoPhoto AAA");
}

struct UnsafeName {
    const char* label;
    std::string model;
};

class UnsafeModelName : public ::testing::TestWithParam<UnsafeName> {};

// A model text that is no file name as it stands still gets its photo, under
// an escaped name inside main/img/, and nothing lands anywhere else.
TEST_P(UnsafeModelName, GetsItsPhotoInsideMainImgAndNothingElsewhere) {
    ProgramFolder folder(kAB);
    WriteFile(folder / "main/template.htm", "FIRM MODEL imagefilename");
    folder.Add({"Nokia", "3310", "", "GIF"});
    folder.Add({"Bad", GetParam().model, "", "EVIL"});
    folder.tel.First();
    std::string photoName;
    RenderModelPage(folder.tel, folder.pars, folder.path(), folder.TempPage(), photoName);
    folder.tel.Last();
    RenderModelPage(folder.tel, folder.pars, folder.path(), folder.TempPage(), photoName);
    EXPECT_EQ(photoName, catalog::PhotoFileName("Bad", GetParam().model));
    EXPECT_EQ(fs::path(folder.Photo(GetParam().model)).parent_path(), fs::path(folder / "main/img"));
    EXPECT_EQ(ReadFile(folder.Photo(GetParam().model)), "EVIL");
    EXPECT_EQ(ReadFile(folder.TempPage()),
              "Bad " + GetParam().model + " img/" + catalog::PhotoFileName("Bad", GetParam().model));
    EXPECT_FALSE(fs::exists(folder.Photo("3310")));
    EXPECT_FALSE(fs::exists(folder / "main/evil.gif"));
    EXPECT_FALSE(fs::exists(folder / "evil.gif"));
    int files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder / "main/img")) ++files;
    EXPECT_EQ(files, 1);
}

INSTANTIATE_TEST_SUITE_P(Names, UnsafeModelName,
                         ::testing::Values(UnsafeName{"Slash", "../evil"},
                                           UnsafeName{"Backslash", "..\\evil"},
                                           UnsafeName{"DotDot", ".."},
                                           UnsafeName{"ControlChar", "a\x01"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(PageFolder, PhotoFolderMissingIsAnErrorAndTheOldPageStays) {
    Render("Nokia", "3310");
    const std::string before = ReadFile(folder.TempPage());
    fs::remove_all(folder / "main/img");
    ASSERT_TRUE(folder.tel.Locate({{"FIRM", "Nokia"}, {"MODEL", "8210"}}));
    EXPECT_THROW(
        RenderModelPage(folder.tel, folder.pars, folder.path(), folder.TempPage(), photoName),
        Error);
    EXPECT_EQ(ReadFile(folder.TempPage()), before);
}

TEST_F(PageFolder, PageThatCannotBeWrittenIsNotReported) {
    fs::create_directories(folder.TempPage());  // a folder where the page should go
    ASSERT_TRUE(folder.tel.Locate({{"FIRM", "Nokia"}, {"MODEL", "3310"}}));
    EXPECT_NO_THROW(
        RenderModelPage(folder.tel, folder.pars, folder.path(), folder.TempPage(), photoName));
    EXPECT_EQ(ReadFile(folder.Photo("3310")), "GIF89a-3310");
}

struct FatalCase {
    const char* label;
    std::string memo;
    bool removeTemplate;
    std::string message;
};

class PageFatal : public ::testing::TestWithParam<FatalCase> {};

TEST_P(PageFatal, ThrowsTheExactMessage) {
    const FatalCase& c = GetParam();
    ProgramFolder folder(kAB);
    if (!c.removeTemplate) WriteFile(folder / "main/template.htm", "AAA");
    folder.Add({"F", "M", c.memo, ""});
    folder.tel.First();
    std::string photoName;
    try {
        RenderModelPage(folder.tel, folder.pars, folder.path(), folder.TempPage(), photoName);
        FAIL() << "no FatalError";
    } catch (const FatalError& e) {
        EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_FALSE(fs::exists(folder.TempPage()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PageFatal,
    ::testing::Values(
        FatalCase{"TemplateMissing", "0:a|1:b|", true, "Ошибка при попытке прочитать template.htm"},
        FatalCase{"NumberNotDecimal", "0:a|x:b|", false, "ERROR IN 303-317 LINES!"},
        FatalCase{"FewerEntriesThanParsRows", "0:a|", false, "ERROR IN 303-317 LINES!"},
        FatalCase{"EntryCutShort", "0:a|1:b", false, "ERROR IN 303-317 LINES!"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(PageTemplate, UnreadableTemplateIsFatal) {
    ProgramFolder folder(kAB);
    fs::create_directories(folder / "main/template.htm");  // opens, but cannot be read
    folder.Add({"F", "M", "", ""});
    folder.tel.First();
    std::string photoName;
    EXPECT_THROW(
        RenderModelPage(folder.tel, folder.pars, folder.path(), folder.TempPage(), photoName),
        FatalError);
}

// --------------------------------------------------------------- the report

class Report : public ::testing::Test {
protected:
    Report() : folder(kAB) {
        WriteFile(folder / "main/phone.inc", "[FIRM MODEL imagefilename AAA]");
        WriteFile(folder / "main/report.htm",
                  "R<!--phone0--><!--phone1--><!--phone2--><!--phone3--><!--phone4-->");
        for (int i = 1; i <= 6; ++i)
            folder.Add({"F", "m" + std::to_string(i), "0:v" + std::to_string(i) + "|1:|",
                        "photo" + std::to_string(i)});
    }
    ReportStep Add(const std::string& model, const std::string& maker = "F") {
        return AddModelToReport(folder.tel, folder.pars, folder.path(), photos, count, maker,
                                model);
    }
    std::string UserReport() { return ReadFile(folder / "main/userreport.htm"); }

    ProgramFolder folder;
    ReportPhotos photos;
    int count = 0;
};

TEST_F(Report, FiveModelsFillTheSlotsInOrder) {
    std::string expected = "R";
    for (int i = 1; i <= 5; ++i) {
        const std::string m = "m" + std::to_string(i);
        ASSERT_EQ(Add(m), ReportStep::Added);
        EXPECT_EQ(count, i);
        EXPECT_EQ(photos[static_cast<size_t>(i - 1)], "F_" + m + ".gif");
        EXPECT_EQ(ReadFile(folder.Photo(m)), "photo" + std::to_string(i));
        expected += "[F " + m + " img/F_" + m + ".gif v" + std::to_string(i) + "]";
        std::string rest;
        for (int k = i; k < 5; ++k) rest += ReportSlotMarker(k);
        EXPECT_EQ(UserReport(), expected + rest);
    }
}

TEST_F(Report, FirstModelStartsFromTheEmptyReportLaterOnesExtendTheUserReport) {
    WriteFile(folder / "main/userreport.htm", "stale <!--phone0-->");
    Add("m1");
    EXPECT_EQ(UserReport().substr(0, 1), "R");
    WriteFile(folder / "main/report.htm", "changed <!--phone1-->");
    WriteFile(folder / "main/userreport.htm", "edited <!--phone1-->");
    Add("m2");
    EXPECT_EQ(UserReport(), "edited [F m2 img/F_m2.gif v2]");
}

TEST_F(Report, MarkerInAnyCaseEveryOccurrence) {
    WriteFile(folder / "main/report.htm", "<!--PHONE0-->|<!--Phone0-->");
    Add("m1");
    EXPECT_EQ(UserReport(), "[F m1 img/F_m1.gif v1]|[F m1 img/F_m1.gif v1]");
}

TEST_F(Report, MissingMarkerLeavesTheBlockOutButTheCountGrows) {
    WriteFile(folder / "main/report.htm", "R<!--phone0--><!--phone2-->");
    Add("m1");
    Add("m2");
    EXPECT_EQ(count, 2);
    EXPECT_EQ(UserReport(), "R[F m1 img/F_m1.gif v1]<!--phone2-->");
    Add("m3");
    EXPECT_EQ(UserReport(), "R[F m1 img/F_m1.gif v1][F m3 img/F_m3.gif v3]");
}

// Two makers' models of one name in one report keep their own photos.
TEST_F(Report, TwoMakersModelsOfOneNameKeepTheirOwnPhotos) {
    folder.Add({"Nokia", "8310", "0:n|1:|", "GIF-Nokia"});
    folder.Add({W("Лидер"), "8310", "0:l|1:|", "GIF-Leader"});
    ASSERT_EQ(Add("8310", "Nokia"), ReportStep::Added);
    ASSERT_EQ(Add("8310", W("Лидер")), ReportStep::Added);
    EXPECT_EQ(ReadFile(folder.Photo("Nokia", "8310")), "GIF-Nokia");
    EXPECT_EQ(ReadFile(folder.Photo(W("Лидер"), "8310")), "GIF-Leader");
    EXPECT_EQ(UserReport(), "R[Nokia 8310 img/Nokia_8310.gif n]" + W("[Лидер 8310 img/Лидер_8310.gif l]") +
                                "<!--phone2--><!--phone3--><!--phone4-->");
    ClearReport(folder.path(), photos, count);
    EXPECT_FALSE(fs::exists(folder.Photo("Nokia", "8310")));
    EXPECT_FALSE(fs::exists(folder.Photo(W("Лидер"), "8310")));
}

TEST_F(Report, SameModelTwiceFillsTwoSlotsSharingOnePhoto) {
    Add("m1");
    Add("m1");
    EXPECT_EQ(UserReport(),
              "R[F m1 img/F_m1.gif v1][F m1 img/F_m1.gif v1]<!--phone2--><!--phone3--><!--phone4-->");
    EXPECT_EQ(photos[0], "F_m1.gif");
    EXPECT_EQ(photos[1], "F_m1.gif");
}

TEST_F(Report, SixthClickClearsWithoutAddingAndTheNextStartsAnew) {
    for (int i = 1; i <= 5; ++i) Add("m" + std::to_string(i));
    const std::string full = UserReport();
    EXPECT_EQ(Add("m6"), ReportStep::Cleared);
    EXPECT_EQ(count, 0);
    for (int i = 1; i <= 5; ++i) EXPECT_FALSE(fs::exists(folder.Photo("m" + std::to_string(i))));
    EXPECT_FALSE(fs::exists(folder.Photo("m6")));
    EXPECT_EQ(UserReport(), full);  // the page is left as it is
    EXPECT_EQ(Add("m6"), ReportStep::Added);
    EXPECT_EQ(UserReport(),
              "R[F m6 img/F_m6.gif v6]<!--phone1--><!--phone2--><!--phone3--><!--phone4-->");
}

TEST_F(Report, UnknownModelChangesNothing) {
    EXPECT_EQ(Add("m1", "f"), ReportStep::NotFound);  // makers compare with letter case
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(fs::exists(folder / "main/userreport.htm"));
}

TEST_F(Report, PhotoThatCannotBeWrittenStopsBeforeThePage) {
    Add("m1");
    const std::string before = UserReport();
    fs::remove_all(folder / "main/img");
    EXPECT_THROW(Add("m2"), Error);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(UserReport(), before);
}

// A record whose parameters cannot be read (a parameter's name in pars that
// is not UTF-8, as another tool may leave it) fails after its photo was
// written: the photo goes with the failure, while a photo that was there
// before (the shown page's) stays. A memo that is not UTF-8 itself is read
// (each stray byte shown as U+FFFD, see the page's test).
TEST_F(Report, AFailedAdditionRemovesThePhotoItWrote) {
    for (const char* name : {"bad", "m1"}) {
        folder.tel.Insert();
        folder.tel.SetFieldText(catalog::kFirm, "G");
        folder.tel.SetFieldText(catalog::kModel, name);
        folder.tel.SetBlob(catalog::kParams, "0:\xff\xfe|1:|");
        folder.tel.SetBlob(catalog::kFotografy, "photo");
        folder.tel.Post();
    }
    const auto setName = [&](const char* hex) {
        db::Connection pars(folder / "system/pars.db");
        pars.Exec((std::string("UPDATE pars SET OPTIONS_NAME = CAST(X'") + hex +
                   "' AS TEXT) WHERE ID = 1")
                      .c_str());
    };
    setName("FFFE");
    WriteFile(folder.Photo("m1"), "the shown page's photo");
    EXPECT_THROW(Add("bad", "G"), Error);
    EXPECT_FALSE(fs::exists(folder.Photo("bad")));
    EXPECT_THROW(Add("m1", "G"), Error);
    EXPECT_TRUE(fs::exists(folder.Photo("m1")));
    EXPECT_EQ(count, 0);
    setName("424242");  // BBB again
    EXPECT_EQ(Add("m2"), ReportStep::Added);
    EXPECT_EQ(Add("bad", "G"), ReportStep::Added);
    EXPECT_NE(UserReport().find("[G bad img/G_bad.gif &#65533;&#65533;]"), std::string::npos)
        << UserReport();
}

TEST_F(Report, BlockUsesTheSharedSubstitutions) {
    WriteFile(folder / "main/phone.inc", "phonename|Firmware|BBB|AAA");
    Add("m1");
    EXPECT_EQ(UserReport(), "RF m1|Fware||v1<!--phone1--><!--phone2--><!--phone3--><!--phone4-->");
}

struct ReportFatalCase {
    const char* label;
    const char* removeFile;  // under main/, before the failing addition
    int addsBefore;
    std::string memo;
    std::string message;
};

class ReportFatal : public ::testing::TestWithParam<ReportFatalCase> {};

TEST_P(ReportFatal, ThrowsTheExactMessage) {
    const ReportFatalCase& c = GetParam();
    ProgramFolder folder(kAB);
    WriteFile(folder / "main/phone.inc", "[AAA]");
    WriteFile(folder / "main/report.htm", "<!--phone0--><!--phone1-->");
    folder.Add({"F", "good", "0:a|1:b|", ""});
    folder.Add({"F", "bad", c.memo, ""});
    ReportPhotos photos;
    int count = 0;
    for (int i = 0; i < c.addsBefore; ++i)
        AddModelToReport(folder.tel, folder.pars, folder.path(), photos, count, "F", "good");
    if (*c.removeFile) fs::remove(folder / (std::string("main/") + c.removeFile));
    try {
        AddModelToReport(folder.tel, folder.pars, folder.path(), photos, count, "F", "bad");
        FAIL() << "no FatalError";
    } catch (const FatalError& e) {
        EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_EQ(count, c.addsBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportFatal,
    ::testing::Values(ReportFatalCase{"BlockTemplateMissing", "phone.inc", 0, "0:a|1:b|",
                                      "Ошибка при попытке прочитать \\main\\phone.inc"},
                      ReportFatalCase{"EmptyReportMissing", "report.htm", 0, "0:a|1:b|",
                                      "Ошибка при попытке прочитать \\main\\report.htm"},
                      ReportFatalCase{"UserReportMissingFromTheSecondModel", "userreport.htm", 1,
                                      "0:a|1:b|",
                                      "Ошибка при попытке прочитать \\main\\userreport.htm"},
                      ReportFatalCase{"MalformedMemo", "", 0, "0:a|", "ERROR IN ADDPHONES FUNC!"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace silvar::pages
