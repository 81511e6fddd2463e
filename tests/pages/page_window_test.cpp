// Model pages and the report in the running main window, with a real browser
// view (run under Xvfb): which documents enable preview, print and save, the
// report built by right clicks, errors while rendering, and the fatal ends as
// child processes.
#include <gtest/gtest.h>

#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>
#include <filesystem>

#include "app/DataModule.h"
#include "app/MainForm.h"
#include "app/ModelTreeModel.h"
#include "catalog/memo.h"
#include "catalog/program.h"
#include "pages/MainFrame.h"
#include "pages/PagePdf.h"
#include "pages/catalog_fixture.h"
#include "pages/comparison.h"
#include "pages/page_render.h"
#include "support/program_window.h"
#include "ui/Dialogs.h"
#include "ui/PictureButton.h"
#include "support/temp_dir.h"

#include <QAction>
#include <QMenu>
#include <regex>
#include <set>

namespace silvar::ui {
namespace {

namespace fs = std::filesystem;
using silvar::testing::PhoneRow;
using silvar::testing::ProgramFolder;
using silvar::testing::ReadFile;
using silvar::testing::WriteFile;

std::string FullMemo(const std::string& tag) {
    std::vector<std::string> values;
    for (int n = 0; n < catalog::kParamCount; ++n) values.push_back(tag + std::to_string(n));
    return catalog::WriteParamsMemo(catalog::kParamCount, values);
}

// A program folder with the shipped templates and a few models.
class CatalogFolder {
public:
    CatalogFolder() : folder(ProgramFolder::CatalogueRows()) {
        for (const auto& f : fs::directory_iterator(std::string(SILVAR_SOURCE_DIR) + "/data/main"))
            if (f.is_regular_file())
                fs::copy_file(f.path(), folder / ("main/" + f.path().filename().string()));
        folder.Add({"Nokia", "3310", FullMemo("a"), "GIF-3310"});
        folder.Add({"Nokia", "8210", FullMemo("b"), "GIF-8210"});
        folder.Add({"Nokia", "bad/name", FullMemo("c"), "GIF-bad"});
        folder.Add({"Siemens", "C35", "0:x|", "GIF-C35"});  // malformed memo
    }
    ProgramFolder folder;
};

class PageWindow : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SILVAR_REGISTRY_FILE", (catalog_.folder / "registry.ini").c_str(), 1);
        oldDir_ = fs::current_path();
        fs::current_path(catalog_.folder.path());
        SetMessageAnswerer([this](const DialogMessage& m) { messages_.push_back(m); });
        form_ = silvar::testing::MakeProgramWindow();
        QSignalSpy loaded(form_->MainFrame1, &TMainFrame::DocumentComplete);
        form_->resize(1000, 700);
        form_->show();
        ASSERT_TRUE(loaded.wait(20000));  // the start page
    }
    void TearDown() override {
        silvar::testing::EndProgramWindow(form_);
        SetMessageAnswerer(nullptr);
        fs::current_path(oldDir_);
        unsetenv("SILVAR_REGISTRY_FILE");
    }

    QModelIndex Model(const std::string& maker, const std::string& model) {
        TModelTreeModel* m = form_->TreeModel;
        for (int r = 0; r < m->rowCount(); ++r) {
            const QModelIndex mk = m->index(r, 0);
            if (m->Tree().Text(m->Node(mk)) != maker) continue;
            for (int c = 0; c < m->rowCount(mk); ++c) {
                const QModelIndex md = m->index(c, 0, mk);
                if (m->Tree().Text(m->Node(md)) == model) return md;
            }
        }
        ADD_FAILURE() << "no node " << maker << "/" << model;
        return {};
    }
    // A click on a model node as the user makes it.
    void Click(const std::string& maker, const std::string& model, Qt::MouseButton button) {
        const QModelIndex index = Model(maker, model);
        form_->TreeView1->expand(index.parent());
        form_->TreeView1->scrollTo(index);
        QTest::mouseClick(form_->TreeView1->viewport(), button, {},
                          form_->TreeView1->visualRect(index).center());
    }
    // Clicks and waits for the browser to complete the document it shows then;
    // returns the completed document's path.
    QString ClickAndLoad(const std::string& maker, const std::string& model,
                         Qt::MouseButton button) {
        QSignalSpy loaded(form_->MainFrame1, &TMainFrame::DocumentComplete);
        Click(maker, model, button);
        if (!loaded.wait(20000)) return "<timeout>";
        return loaded.takeLast().at(0).toString();
    }
    // A click into the shown page, once it has loaded, as the user makes
    // it; true when the document it leads to is then completed (a late
    // completion of the page clicked on does not count).
    bool ClickShows(const QString& path) {
        QWebEngineView* view = form_->MainFrame1->CppWebBrowser1;
        if (!QTest::qWaitFor([&] { return !view->page()->isLoading(); }, 20000)) return false;
        QSignalSpy loaded(form_->MainFrame1, &TMainFrame::DocumentComplete);
        QTest::mouseClick(view->focusProxy(), Qt::LeftButton, {}, QPoint(100, 100));
        return QTest::qWaitFor(
            [&] {
                return std::any_of(loaded.begin(), loaded.end(),
                                   [&](const QList<QVariant>& args) { return args.at(0) == path; });
            },
            20000);
    }
    // Enabled states of Image5, Image6, Image7.
    std::vector<bool> Commands() {
        return {form_->Image5->isEnabled(), form_->Image6->isEnabled(), form_->Image7->isEnabled()};
    }
    std::string Main(const char* rel) { return catalog_.folder / (std::string("main/") + rel); }

    CatalogFolder catalog_;
    fs::path oldDir_;
    std::unique_ptr<TMainForm> form_;
    std::vector<DialogMessage> messages_;
};

const std::vector<bool> kEnabled{true, true, true};
const std::vector<bool> kDisabled{false, false, false};

TEST_F(PageWindow, ModelPageEnablesTheCommandsReportAndStartPageDisableThem) {
    EXPECT_EQ(Commands(), kDisabled);  // the start page
    const QString temp = QString::fromStdString(form_->TempPagePath);

    EXPECT_EQ(ClickAndLoad("Nokia", "3310", Qt::LeftButton), temp);
    EXPECT_EQ(Commands(), kEnabled);
    EXPECT_NE(ReadFile(form_->TempPagePath).find("<title>Nokia 3310</title>"), std::string::npos);
    EXPECT_EQ(ReadFile(catalog_.folder.Photo("3310")), "GIF-3310");

    // Another model: the same page path again, the commands stay.
    EXPECT_EQ(ClickAndLoad("Nokia", "8210", Qt::LeftButton), temp);
    EXPECT_EQ(Commands(), kEnabled);
    EXPECT_FALSE(fs::exists(catalog_.folder.Photo("3310")));

    // The report prints and saves as the model page does, but is no model card.
    EXPECT_EQ(ClickAndLoad("Nokia", "3310", Qt::RightButton),
              QString::fromStdString(Main("userreport.htm")));
    EXPECT_EQ(Commands(), kEnabled);
    EXPECT_TRUE(form_->CHTML1->isEnabled());
    EXPECT_FALSE(form_->MSWord1->isEnabled());
    EXPECT_EQ(form_->ReportCount, 1);

    EXPECT_EQ(ClickAndLoad("Nokia", "8210", Qt::LeftButton), temp);
    EXPECT_EQ(Commands(), kEnabled);

    QSignalSpy loaded(form_->MainFrame1, &TMainFrame::DocumentComplete);
    form_->MainFrame1->Navigate(Main("index.htm"));
    ASSERT_TRUE(loaded.wait(20000));
    EXPECT_EQ(Commands(), kDisabled);
    EXPECT_TRUE(messages_.empty());
}

TEST_F(PageWindow, RightClicksBuildTheReportAndTheSixthClearsIt) {
    const QString report = QString::fromStdString(Main("userreport.htm"));
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(ClickAndLoad("Nokia", i % 2 ? "8210" : "3310", Qt::RightButton), report) << i;
    EXPECT_EQ(form_->ReportCount, 5);
    const std::string full = ReadFile(Main("userreport.htm"));
    for (int k = 0; k < pages::kReportSlots; ++k)
        EXPECT_EQ(full.find(pages::ReportSlotMarker(k)), std::string::npos) << k;
    EXPECT_NE(full.find("a66"), std::string::npos);
    EXPECT_NE(full.find("b66"), std::string::npos);

    QSignalSpy loaded(form_->MainFrame1, &TMainFrame::DocumentComplete);
    Click("Nokia", "8210", Qt::RightButton);
    EXPECT_FALSE(loaded.wait(500));  // the page is left as it is
    EXPECT_EQ(form_->ReportCount, 0);
    EXPECT_FALSE(fs::exists(catalog_.folder.Photo("3310")));
    EXPECT_FALSE(fs::exists(catalog_.folder.Photo("8210")));
    EXPECT_EQ(ReadFile(Main("userreport.htm")), full);
    EXPECT_EQ(form_->MainFrame1->DocumentPath(), report);

    // The next right click starts a new report.
    EXPECT_EQ(ClickAndLoad("Nokia", "8210", Qt::RightButton), report);
    EXPECT_EQ(form_->ReportCount, 1);
    EXPECT_NE(ReadFile(Main("userreport.htm")).find(pages::ReportSlotMarker(1)), std::string::npos);
}

TEST_F(PageWindow, AModelNameWithASlashIsShownWithItsPhotoInsideMainImg) {
    ClickAndLoad("Nokia", "3310", Qt::LeftButton);
    const QString temp = QString::fromStdString(form_->TempPagePath);
    EXPECT_EQ(ClickAndLoad("Nokia", "bad/name", Qt::LeftButton), temp);
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(catalog_.folder.Photo("bad/name"), catalog_.folder / "main/img/Nokia_bad~2Fname.gif");
    EXPECT_EQ(ReadFile(catalog_.folder.Photo("bad/name")), "GIF-bad");
    EXPECT_NE(ReadFile(form_->TempPagePath).find("img/Nokia_bad~2Fname.gif"), std::string::npos);
    EXPECT_FALSE(fs::exists(catalog_.folder.Photo("3310")));
    EXPECT_FALSE(fs::exists(catalog_.folder / "main/img/bad"));
    EXPECT_EQ(Commands(), kEnabled);
}

// A model page saved beside an earlier saved page whose photo file has the
// same name but other bytes: asked first, "Нет" keeps the earlier photo,
// "Да" replaces it; a name typed without ".htm" is asked about as well.
TEST_F(PageWindow, SavingBesideAnEarlierSavedPageAsksBeforeReplacingItsFiles) {
    ClickAndLoad("Nokia", "3310", Qt::LeftButton);
    const std::string saved = catalog_.folder / "saved";
    fs::create_directories(saved + "/img");
    WriteFile(saved + "/img/Nokia_3310.gif", "earlier photo");
    std::vector<std::string> asked;
    QuestionAnswer answer = QuestionAnswer::No;
    SetQuestionAnswerer([&](const DialogQuestion& q) {
        asked.push_back(q.text.toStdString());
        return answer;
    });
    QString target = QString::fromStdString(saved + "/page.htm");
    SetFileDialogAnswerer([&](const FileDialogRequest&) { return target; });
    form_->CHTML1->trigger();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("img/Nokia_3310.gif"), std::string::npos) << asked[0];
    EXPECT_EQ(ReadFile(saved + "/img/Nokia_3310.gif"), "earlier photo");
    EXPECT_EQ(ReadFile(saved + "/page.htm"), ReadFile(form_->TempPagePath));

    answer = QuestionAnswer::Yes;
    asked.clear();
    form_->CHTML1->trigger();
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(ReadFile(saved + "/img/Nokia_3310.gif"), "GIF-3310");

    // The same bytes need no question; a typed name without the extension
    // that names an existing page is asked about, and "Нет" writes nothing.
    asked.clear();
    answer = QuestionAnswer::No;
    WriteFile(saved + "/page.htm", "the earlier page");
    target = QString::fromStdString(saved + "/page");
    form_->CHTML1->trigger();
    SetFileDialogAnswerer(nullptr);
    SetQuestionAnswerer(nullptr);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("page.htm"), std::string::npos) << asked[0];
    EXPECT_EQ(ReadFile(saved + "/page.htm"), "the earlier page");
}

// ---- fatal ends, in a child process

struct FatalCase {
    const char* label;
    const char* spoil;  // a file under main/ made unreadable (a folder in its place), or ""
    std::vector<std::string> args;
    std::string message;
    const char* photoLeft;  // a photo written before the end, which stays: no closing steps
};

void PrintTo(const FatalCase& c, std::ostream* os) { *os << c.label; }

class PageFatalEnd : public ::testing::TestWithParam<FatalCase> {};

TEST_P(PageFatalEnd, ShowsThePlainMessageAndEndsWithCodeZero) {
    const FatalCase& c = GetParam();
    CatalogFolder catalog;
    if (*c.spoil) {
        const std::string path = catalog.folder / (std::string("main/") + c.spoil);
        fs::remove(path);
        fs::create_directory(path);
    }
    const std::string log = catalog.folder / "dialogs.log";
    QProcess child;
    child.setWorkingDirectory(QString::fromStdString(catalog.folder.path()));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SILVAR_DIALOG_LOG", QString::fromStdString(log));
    env.insert("SILVAR_REGISTRY_FILE", QString::fromStdString(catalog.folder / "registry.ini"));
    child.setProcessEnvironment(env);
    QStringList args;
    for (const auto& a : c.args) args << QString::fromStdString(a);
    child.start(PAGE_FATAL_DRIVER, args);
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_EQ(ReadFile(log), "БД Силвар 3.0\t" + c.message + "\n");
    if (*c.photoLeft) {
        EXPECT_TRUE(fs::exists(catalog.folder.Photo(c.photoLeft))) << c.photoLeft;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PageFatalEnd,
    ::testing::Values(FatalCase{"TemplateUnreadable",
                                "template.htm",
                                {"page", "Nokia", "3310"},
                                "Ошибка при попытке прочитать template.htm",
                                ""},
                      FatalCase{"PageMemoMalformed",
                                "",
                                {"page", "Nokia", "3310", "Siemens", "C35"},
                                "ERROR IN 303-317 LINES!",
                                "C35"},
                      FatalCase{"BlockTemplateUnreadable",
                                "phone.inc",
                                {"report", "Nokia", "3310"},
                                "Ошибка при попытке прочитать \\main\\phone.inc",
                                ""},
                      FatalCase{"EmptyReportUnreadable",
                                "report.htm",
                                {"report", "Nokia", "3310"},
                                "Ошибка при попытке прочитать \\main\\report.htm",
                                "3310"},
                      FatalCase{"UserReportUnreadable",
                                "userreport.htm",
                                {"report", "Nokia", "3310", "Nokia", "8210"},
                                "Ошибка при попытке прочитать \\main\\userreport.htm",
                                "8210"},
                      FatalCase{"ReportMemoMalformed",
                                "",
                                {"report", "Nokia", "3310", "Siemens", "C35"},
                                "ERROR IN ADDPHONES FUNC!",
                                "3310"}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- the comparison of the report's models

TEST_F(PageWindow, ComparisonOfTheReportShowsBothViewsPrintsSavesAndTakesModelsOut) {
    const QString report = QString::fromStdString(Main("userreport.htm"));
    const QString all = QString::fromStdString(Main("usercompare.htm"));
    const QString diff = QString::fromStdString(Main("usercomparediff.htm"));
    ASSERT_EQ(ClickAndLoad("Nokia", "3310", Qt::RightButton), report);
    EXPECT_EQ(Commands(), kEnabled);
    EXPECT_FALSE(form_->CompareReport1->isEnabled());  // one model: nothing to compare
    ASSERT_EQ(ClickAndLoad("Nokia", "8210", Qt::RightButton), report);
    // Two models: the report's save menu offers the comparison too.
    EXPECT_EQ(Commands(), kEnabled);
    EXPECT_TRUE(form_->CompareReport1->isEnabled());
    EXPECT_TRUE(form_->CHTML1->isEnabled());

    QSignalSpy loaded(form_->MainFrame1, &TMainFrame::DocumentComplete);
    form_->CompareReport1->trigger();
    ASSERT_TRUE(loaded.wait(20000));
    EXPECT_EQ(loaded.takeLast().at(0).toString(), all);
    EXPECT_EQ(Commands(), kEnabled);  // preview, print and save as on a model page
    EXPECT_TRUE(form_->CHTML1->isEnabled());
    const std::string page = ReadFile(Main("usercompare.htm"));
    EXPECT_NE(page.find("href=\"usercomparediff.htm\""), std::string::npos);
    EXPECT_NE(page.find("img/Nokia_3310.gif"), std::string::npos);
    EXPECT_NE(page.find(pages::RemoveLink(1)), std::string::npos);

    // Saved with its files beside it.
    const std::string target = catalog_.folder / "saved/cmp.htm";
    fs::create_directories(catalog_.folder / "saved");
    SetFileDialogAnswerer([&](const FileDialogRequest&) { return QString::fromStdString(target); });
    form_->CHTML1->trigger();
    SetFileDialogAnswerer(nullptr);
    EXPECT_EQ(ReadFile(target), page);
    EXPECT_EQ(ReadFile(catalog_.folder / "saved/img/Nokia_3310.gif"), "GIF-3310");
    EXPECT_TRUE(fs::exists(catalog_.folder / "saved/silvar.css"));
    EXPECT_TRUE(fs::exists(catalog_.folder / "saved/usercomparediff.htm"));

    // The link at the top goes to the other view, in the view itself.
    WriteFile(
        Main("usercompare.htm"),
        "<meta charset=\"windows-1251\"><body style=\"margin:0\"><a href=\"usercomparediff.htm\" "
        "style=\"display:block;width:100vw;height:100vh\">x</a></body>");
    form_->MainFrame1->Navigate(Main("usercompare.htm"));
    ASSERT_TRUE(loaded.wait(20000));
    ASSERT_TRUE(ClickShows(diff));
    EXPECT_EQ(Commands(), kEnabled);

    // "убрать из отчёта": the program's own link, taken before the view
    // navigates. Here each model's link covers the view, the last on top.
    WriteFile(Main("compare.htm"),
              "<meta charset=\"windows-1251\"><body style=\"margin:0\">cmpswitch<!--cmp:models-->"
              "<!--cmp:captions--><!--cmp:model--><a href=\"cmpremove\" style=\"position:fixed;"
              "left:0;top:0;width:100vw;height:100vh\">MODEL</a><!--cmp:cells--><!--/cmp:model-->"
              "<!--cmp:caption-->cmptext<!--/cmp:caption--><!--cmp:value-->cmptext"
              "<!--/cmp:value--><!--cmp:group--><!--/cmp:group--></body>");
    form_->ShowComparison(true);
    ASSERT_TRUE(loaded.wait(20000));
    EXPECT_EQ(loaded.takeLast().at(0).toString(), diff);
    // The same view again, rebuilt without 8210; its photo is gone, the report too.
    ASSERT_TRUE(ClickShows(diff));
    EXPECT_EQ(form_->ReportCount, 1);
    EXPECT_EQ(form_->ReportModels, (std::vector<pages::ReportModel>{{"Nokia", "3310"}}));
    EXPECT_FALSE(fs::exists(catalog_.folder.Photo("8210")));
    EXPECT_TRUE(fs::exists(catalog_.folder.Photo("3310")));
    EXPECT_EQ(ReadFile(Main("userreport.htm")).find("8210"), std::string::npos);
    EXPECT_EQ(ReadFile(Main("usercomparediff.htm")).find("8210"), std::string::npos);
    EXPECT_EQ(Commands(), kEnabled);
    EXPECT_FALSE(form_->CompareReport1->isEnabled());  // one model left
    EXPECT_TRUE(messages_.empty());
}


// The output of a command line (poppler's tools read the PDF back).
std::string Output(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000)) return "<no end>";
    return p.readAllStandardOutput().toStdString();
}

// "Сохранить в PDF..." writes the shown page with its text as text, on A4
// within the margins, under the name of the model the dialog proposes.
TEST_F(PageWindow, SaveAsPdfWritesTheShownPageWithItsText) {
    ASSERT_EQ(form_->PDF1->text(), QString::fromUtf8("Сохранить в PDF..."));
    ASSERT_TRUE(form_->PopupMenu2->actions().contains(form_->PDF1));
    silvar::testing::TempDir out;
    std::vector<FileDialogRequest> asked;
    QString answer = QString::fromStdString(out / "model");  // no suffix: .pdf is added
    SetFileDialogAnswerer([&](const FileDialogRequest& r) {
        asked.push_back(r);
        return answer;
    });
    ASSERT_EQ(ClickAndLoad("Nokia", "3310", Qt::LeftButton), QString::fromStdString(form_->TempPagePath));
    form_->PDF1->trigger();
    const std::string pdf = out / "model.pdf";
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(pdf); }, 30000));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, FileDialogKind::Save);
    EXPECT_TRUE(asked[0].path.endsWith("/Nokia 3310.pdf")) << asked[0].path.toStdString();
    EXPECT_TRUE(asked[0].filter.contains("*.pdf"));

    const std::string text = Output("pdftotext", {"-layout", QString::fromStdString(pdf), "-"});
    for (const char* part : {"NOKIA", "3310", "a0", "a33", "a66"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    const std::string info = Output("pdfinfo", {QString::fromStdString(pdf)});
    EXPECT_NE(info.find("(A4)"), std::string::npos) << info;
    // Every word stands within the page's own margins, 15 mm (42.5 pt) above
    // and below, 12 mm (34 pt) at the sides (the shipped style sheet's @page).
    const std::string boxes = Output("pdftotext", {"-bbox", QString::fromStdString(pdf), "-"});
    const std::regex word(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)")re");
    int words = 0;
    for (auto it = std::sregex_iterator(boxes.begin(), boxes.end(), word); it != std::sregex_iterator();
         ++it, ++words) {
        EXPECT_GE(std::stod((*it)[1]), 33.5);
        EXPECT_GE(std::stod((*it)[2]), 42);
        EXPECT_LE(std::stod((*it)[3]), 595.3 - 33.5);
        EXPECT_LE(std::stod((*it)[4]), 841.9 - 42);
    }
    EXPECT_GT(words, 60);

    // The report: named by its title; a cancelled dialog writes nothing.
    ClickAndLoad("Nokia", "8210", Qt::RightButton);
    answer = QString::fromStdString(out / "report.pdf");
    form_->PDF1->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(out / "report.pdf"); }, 30000));
    EXPECT_FALSE(asked.back().path.endsWith("Nokia 8210.pdf"));
    EXPECT_NE(Output("pdftotext", {QString::fromStdString(out / "report.pdf"), "-"}).find("b66"),
              std::string::npos);
    answer.clear();
    form_->PDF1->trigger();
    QTest::qWait(300);
    EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 2);
    SetFileDialogAnswerer(nullptr);
    EXPECT_TRUE(messages_.empty());
}

// The words of a PDF (pdftotext -bbox) with the page each stands on.
struct PdfWord {
    int page;
    std::string text;
    double xMin, yMin, xMax, yMax;
};
std::vector<PdfWord> PdfWords(const std::string& pdf) {
    const std::string boxes = Output("pdftotext", {"-bbox", QString::fromStdString(pdf), "-"});
    const std::regex item(
        R"re(<page |<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
    std::vector<PdfWord> words;
    int page = 0;
    for (auto it = std::sregex_iterator(boxes.begin(), boxes.end(), item);
         it != std::sregex_iterator(); ++it) {
        if ((*it)[1].length() == 0) {
            ++page;
            continue;
        }
        words.push_back({page, (*it)[5], std::stod((*it)[1]), std::stod((*it)[2]),
                         std::stod((*it)[3]), std::stod((*it)[4])});
    }
    return words;
}

// The values of one card of a rendered page (Windows-1251), by its heading.
std::vector<std::string> CardValues(const std::string& page, const std::string& heading) {
    const size_t at = page.find("<h2>" + heading + "</h2>");
    const size_t end = page.find("</section>", at);
    std::vector<std::string> values;
    if (at == std::string::npos || end == std::string::npos) return values;
    const std::string card = page.substr(at, end - at);
    const std::regex td("<td>([^<]*)</td>");
    for (auto it = std::sregex_iterator(card.begin(), card.end(), td); it != std::sregex_iterator();
         ++it)
        values.push_back((*it)[1]);
    return values;
}

// Where a printed page has ink: the box of its pixels darker than white,
// in points (the pages are rendered at 72 dpi); empty for a blank page.
QRectF InkBox(const QImage& page) {
    const QImage grey = page.convertToFormat(QImage::Format_Grayscale8);
    int left = grey.width(), top = grey.height(), right = -1, bottom = -1;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* line = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            if (line[x] < 250) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    }
    if (right < 0) return {};
    return QRectF(QPointF(left, top), QPointF(right + 1, bottom + 1));
}

// Printed as the print dialog prints: every page keeps the page's own
// margins (15 mm above and below, 12 mm at the sides), whatever the printer
// had; the long "Функции" card is never split between two pages; and the
// report prints too.
// A catalog with a model whose first groups' values take several lines
// each, so that the long "Функции" card starts low on the first sheet.
class PrintWindow : public PageWindow {
protected:
    static constexpr int kLongValues = 24;
    PrintWindow() {
        std::vector<std::string> values;
        const std::string x(12, 'x');
        for (int n = 0; n < catalog::kParamCount; ++n)
            values.push_back("v" + std::to_string(n) + " " +
                             (n < kLongValues ? x + " " + x + " " + x + " " : "") + "end" +
                             std::to_string(n));
        catalog_.folder.Add({"Sony", "Long",
                             catalog::WriteParamsMemo(catalog::kParamCount, values), "GIF-long"});
        // A pasted value of 20,000 letters without a blank, in two groups
        // (a longer one wraps alike and only takes the view longer to lay out).
        std::vector<std::string> pasted(catalog::kParamCount, "1");
        pasted[5] = pasted[30] = std::string(20000, 'W');
        catalog_.folder.Add({"Sony", "Pasted",
                             catalog::WriteParamsMemo(catalog::kParamCount, pasted), "GIF-p"});
    }
    // Waits for the shown page to be laid out anew, taller than tall (a
    // wrapped value's lines stack up in its cell; one that runs on to the
    // right leaves the page short); its width.
    double LaidOutWidth(double tall) {
        QWebEnginePage* page = form_->MainFrame1->CppWebBrowser1->page();
        const double before = lastHeight_;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const double h = page->contentsSize().height();
                return h > tall && h != before;
            },
            60000))
            << "the page was not laid out anew, taller than " << tall;
        lastHeight_ = page->contentsSize().height();
        return page->contentsSize().width();
    }
    double lastHeight_ = 0;
};

// A value longer than its column wraps inside its cell: the model page,
// the report and the comparison stay as wide as the view.
TEST_F(PrintWindow, AnUnbrokenValueWrapsInsideItsCell) {
    const double view = form_->MainFrame1->CppWebBrowser1->width();
    ASSERT_EQ(ClickAndLoad("Sony", "Pasted", Qt::LeftButton),
              QString::fromStdString(form_->TempPagePath));
    EXPECT_LE(LaidOutWidth(5000), view);
    ASSERT_EQ(ClickAndLoad("Sony", "Pasted", Qt::RightButton),
              QString::fromStdString(Main("userreport.htm")));
    EXPECT_LE(LaidOutWidth(5000), view);
    ClickAndLoad("Nokia", "3310", Qt::RightButton);
    QSignalSpy loaded(form_->MainFrame1, &TMainFrame::DocumentComplete);
    form_->CompareReport1->trigger();
    ASSERT_TRUE(loaded.wait(20000));
    EXPECT_LE(LaidOutWidth(5000), view);
    EXPECT_TRUE(messages_.empty());
}

TEST_F(PrintWindow, PrintedPagesHaveThePagesMarginsAndKeepEachCardWhole) {
    silvar::testing::TempDir out;
    ASSERT_EQ(ClickAndLoad("Sony", "Long", Qt::LeftButton),
              QString::fromStdString(form_->TempPagePath));

    auto print = [&](const std::string& pdf) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        EXPECT_TRUE(form_->MainFrame1->PrintTo(&printer));
        EXPECT_EQ(printer.pageLayout().margins(QPageLayout::Millimeter), QMarginsF(12, 15, 12, 15));
    };
    // Every page's ink within the margins: 34 pt at the sides, 42.5 pt above and below.
    auto expectMargins = [&](const std::string& pdf, int leastPages) {
        const std::string prefix = pdf + "-page";
        Output("pdftoppm", {"-r", "72", "-png", QString::fromStdString(pdf),
                            QString::fromStdString(prefix)});
        int pages = 0;
        for (const auto& f : fs::directory_iterator(out.path())) {
            const std::string name = f.path().string();
            if (name.rfind(prefix, 0) != 0) continue;
            ++pages;
            QImage page(QString::fromStdString(name));
            ASSERT_FALSE(page.isNull()) << name;
            EXPECT_NEAR(page.width(), 595, 1);
            EXPECT_NEAR(page.height(), 842, 1);
            const QRectF ink = InkBox(page);
            if (ink.isEmpty()) continue;
            EXPECT_GE(ink.left(), 33) << name;
            EXPECT_GE(ink.top(), 41.5) << name;
            EXPECT_LE(ink.right(), 595 - 33) << name;
            EXPECT_LE(ink.bottom(), 842 - 41.5) << name;
        }
        EXPECT_GE(pages, leastPages) << pdf;
    };
    const std::string printed = out / "model.pdf";
    print(printed);
    expectMargins(printed, 2);

    // The printout is the view's PDF drawn as pictures; the same page saved
    // as PDF keeps its text, and shows where each card went.
    SetFileDialogAnswerer([&](const FileDialogRequest&) { return QString::fromStdString(out / "saved.pdf"); });
    form_->PDF1->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(out / "saved.pdf"); }, 30000));
    SetFileDialogAnswerer(nullptr);
    const std::vector<PdfWord> words = PdfWords(out / "saved.pdf");
    const std::vector<std::string> card =
        CardValues(ReadFile(form_->TempPagePath), silvar::testing::W("Функции"));
    ASSERT_EQ(card.size(), 22u);
    std::set<int> cardPages, allPages;
    for (const PdfWord& w : words) {
        allPages.insert(w.page);
        if (w.text == "\xD0\xA4\xD0\xA3\xD0\x9D\xD0\x9A\xD0\xA6\xD0\x98\xD0\x98")  // ФУНКЦИИ
            cardPages.insert(w.page);
        for (const std::string& v : card)
            if (w.text == v.substr(v.rfind(' ') + 1)) cardPages.insert(w.page);
    }
    EXPECT_GE(allPages.size(), 2u) << "the page is long enough to go on to a second sheet";
    EXPECT_EQ(cardPages.size(), 1u) << "the card's heading and its last words on one page";

    // The report prints with the same margins.
    ASSERT_EQ(ClickAndLoad("Nokia", "3310", Qt::RightButton),
              QString::fromStdString(Main("userreport.htm")));
    const std::string report = out / "report.pdf";
    print(report);
    expectMargins(report, 1);
    EXPECT_TRUE(messages_.empty());
}

TEST(ProposedPdfName, MakerAndModelElseTheTitle) {
    struct Case {
        const char* name;
        const char* title;
        const char* expected;
    };
    const Case cases[] = {
        {"Nokia 3310", "x", "Nokia 3310.pdf"},
        {"", "Сравнение моделей", "Сравнение моделей.pdf"},
        {"Sony/Ericsson T68i", "", "Sony Ericsson T68i.pdf"},
        {"a:b*c?\"d<e>f|g\\h", "", "a b c d e f g h.pdf"},
        {"", "", "Страница.pdf"},
        {"..", "", "Страница.pdf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProposedPdfName(QString::fromUtf8(c.name), QString::fromUtf8(c.title)),
                  QString::fromUtf8(c.expected)) << c.name;
}

}  // namespace
}  // namespace silvar::ui
