// Saving a shown page whole: the page's bytes unchanged and beside them the
// files it refers to, so that it opens complete from another folder.
#include "pages/page_save.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/errors.h"
#include "support/temp_dir.h"

namespace silvar::pages {
namespace {

namespace fs = std::filesystem;
using silvar::testing::ReadFile;
using silvar::testing::TempDir;
using silvar::testing::W;
using silvar::testing::WriteFile;

TEST(PageSave, RelativeReferencesAreTheFilesInOrBelowThePagesFolder) {
    const std::string html =
        "<link rel=\"stylesheet\" href=\"silvar.css\"><img src='img/Nokia%203310.gif'>"
        "<img SRC=img/a.gif?x=1><a href=\"#top\">x</a><a href=\"http://example.org/\">x</a>"
        "<img src=\"/etc/passwd\"><img src=\"../secret.gif\"><img src=\"img/../../up.gif\">"
        "<img src=\"data:image/gif;base64,R0lG\"><a href=\"mailto:a@b\">m</a>"
        "<td background=\"bg.gif\"><div style=\"background: url('img/b.png')\"></div>"
        "<a data-href=\"no.gif\">x</a><img src=\"silvar.css\">";
    EXPECT_EQ(RelativeReferences(html),
              (std::vector<std::string>{"img/Nokia 3310.gif", "img/a.gif", "silvar.css", "bg.gif",
                                        "img/b.png"}));
}

// The shipped model page refers to its style sheet and its photo by
// relative address; both land beside the saved page, the page's bytes stay
// as loaded, and a style sheet's own images come along.
TEST(PageSave, ThePageKeepsItsBytesAndItsFilesLandBesideIt) {
    TempDir dir;
    const std::string main = dir / "program/main";
    fs::create_directories(main + "/img");
    WriteFile(main + "/silvar.css", "body{background:url(img/back.png)}");
    WriteFile(main + "/img/back.png", "png");
    WriteFile(main + "/img/" + std::string("Сименс А50") + ".gif", "gif");
    const std::string page =
        W("<html><head><link rel=stylesheet href=\"silvar.css\"></head>"
          "<body><img src=\"img/Сименс А50.gif\"><img src=\"img/gone.gif\">"
          "</body></html>");
    fs::create_directories(dir / "user");
    const SavedPage saved = SaveCompletePage(page, main, dir / "user/Сименс А50.htm");
    EXPECT_EQ(ReadFile(dir / "user/Сименс А50.htm"), page);
    EXPECT_EQ(ReadFile(dir / "user/silvar.css"), "body{background:url(img/back.png)}");
    EXPECT_EQ(ReadFile(dir / "user/img/back.png"), "png");
    EXPECT_EQ(ReadFile(dir / "user/img/Сименс А50.gif"), "gif");
    EXPECT_EQ(saved.missing, std::vector<std::string>{"img/gone.gif"});
    EXPECT_EQ(saved.copied.size(), 3u);
}

TEST(PageSave, SavingIntoThePagesOwnFolderLeavesItsFilesAlone) {
    TempDir dir;
    WriteFile(dir / "silvar.css", "css");
    const SavedPage saved =
        SaveCompletePage("<link href=silvar.css>", dir.path(), dir / "copy.htm");
    EXPECT_EQ(ReadFile(dir / "silvar.css"), "css");
    EXPECT_TRUE(saved.copied.empty());
}

// Two pages saved into one folder: a file of the first that the second would
// replace with other bytes is replaced only with a yes, asked before anything
// is written; the same bytes need no question.
TEST(PageSave, AFileOfAnEarlierSavedPageIsReplacedOnlyWithAYes) {
    TempDir dir;
    const std::string main = dir / "program/main";
    fs::create_directories(main + "/img");
    fs::create_directories(dir / "user/img");
    WriteFile(main + "/silvar.css", "css");
    WriteFile(main + "/img/Nokia_8310.gif", "new photo");
    WriteFile(dir / "user/silvar.css", "css");                   // the same bytes
    WriteFile(dir / "user/img/Nokia_8310.gif", "earlier photo");  // other bytes
    const std::string page = "<link href=silvar.css><img src=\"img/Nokia_8310.gif\">";
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        std::vector<std::string> asked;
        bool pageWrittenBeforeAsking = false;
        const SavedPage saved = SaveCompletePage(
            page, main, dir / "user/second.htm", [&](const std::string& rel, const std::string& path) {
                asked.push_back(rel);
                EXPECT_EQ(path, dir / "user/img/Nokia_8310.gif");
                pageWrittenBeforeAsking = fs::exists(dir / "user/second.htm");
                return yes;
            });
        EXPECT_EQ(asked, std::vector<std::string>{"img/Nokia_8310.gif"});
        EXPECT_FALSE(pageWrittenBeforeAsking);
        EXPECT_EQ(ReadFile(dir / "user/second.htm"), page);
        EXPECT_EQ(ReadFile(dir / "user/img/Nokia_8310.gif"), yes ? "new photo" : "earlier photo");
        EXPECT_EQ(saved.kept, yes ? std::vector<std::string>{}
                                  : std::vector<std::string>{"img/Nokia_8310.gif"});
        fs::remove(dir / "user/second.htm");
    }
    // Without a question to ask, nothing of another page is replaced.
    WriteFile(dir / "user/img/Nokia_8310.gif", "earlier photo");
    SaveCompletePage(page, main, dir / "user/third.htm");
    EXPECT_EQ(ReadFile(dir / "user/img/Nokia_8310.gif"), "earlier photo");
}

TEST(PageSave, AnUnwritableTargetIsAnErrorNamingIt) {
    TempDir dir;
    try {
        SaveCompletePage("x", dir.path(), dir / "no/such/folder/page.htm");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find(dir / "no/such/folder/page.htm"), std::string::npos);
    }
}

}  // namespace
}  // namespace silvar::pages
