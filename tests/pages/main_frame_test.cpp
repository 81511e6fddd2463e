// The browser frame against a real browser view (run under Xvfb): what a
// loaded page reports, how Windows-1251 pages come out, links, save and print.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QDesktopServices>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <filesystem>

#include "pages/MainFrame.h"
#include "pages/PagePdf.h"
#include "support/temp_dir.h"
#include "ui/Dialogs.h"

namespace silvar::ui {
namespace {

using silvar::testing::ReadFile;
using silvar::testing::TempDir;
using silvar::testing::W;
using silvar::testing::WriteFile;

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

class Frame : public ::testing::Test {
protected:
    Frame() {
        frame.SetProgramFolder(Q(dir.path()));
        frame.resize(800, 600);
        frame.show();
    }
    // Navigates and waits for the document-complete event; returns its path.
    QString Load(const std::string& path) {
        QSignalSpy spy(&frame, &TMainFrame::DocumentComplete);
        frame.Navigate(path);
        if (!spy.wait(20000)) return "<timeout>";
        return spy.takeLast().at(0).toString();
    }
    QString PlainText() {
        QString text;
        bool done = false;
        frame.CppWebBrowser1->page()->toPlainText([&](const QString& t) {
            text = t;
            done = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
        return text.trimmed();
    }

    TempDir dir;
    TMainFrame frame;
};

struct EncodingCase {
    const char* label;
    std::string head;  // before the Cyrillic body text
};

void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.label; }

class FrameEncoding : public Frame, public ::testing::WithParamInterface<EncodingCase> {};

TEST_P(FrameEncoding, WindowsCyrillicShowsRightDeclaredOrNot) {
    // Short Cyrillic texts are what the browser's own guess gets wrong
    // ("Да" comes out as one Chinese character).
    int n = 0;
    for (const std::string text : {"Да", "ЖК", "Вес: 80 г"}) {
        const std::string path = dir / ("page" + std::to_string(n++) + ".htm");
        WriteFile(path, GetParam().head + W("<body>" + text + "</body></html>"));
        EXPECT_EQ(Load(path), Q(path));
        EXPECT_EQ(PlainText(), Q(text));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Heads, FrameEncoding,
    ::testing::Values(EncodingCase{"MetaCharset",
                                   "<html><head><meta charset=\"windows-1251\"></head>"},
                      EncodingCase{"HttpEquiv",
                                   "<html><head><META HTTP-EQUIV=\"Content-Type\" "
                                   "CONTENT=\"text/html; charset=windows-1251\"></head>"},
                      EncodingCase{"NoDeclaration", "<html><head><title>t</title></head>"},
                      EncodingCase{"NoHeadAtAll", ""}),
    [](const auto& info) { return std::string(info.param.label); });

// A page of 3 MB that names no character set (a large report, a page grown
// from a long memo) shows as Windows-1251 and reports its own path; the
// view used to keep the page before it and report that one.
TEST_F(Frame, ALargeUndeclaredPageShowsAndReportsItsOwnPath) {
    const std::string small = dir / "small.htm";
    WriteFile(small, W("<body>Прежняя</body>"));
    ASSERT_EQ(Load(small), Q(small));
    std::string body = W("<html><head><title>t</title></head><body><p>Большая страница</p>");
    const std::string row = W("<p>Вес: 80 г, дисплей ЖК, есть</p>\n");
    while (body.size() < 3 * 1024 * 1024) body += row;
    body += "</body></html>";
    const std::string large = dir / "large.htm";
    WriteFile(large, body);
    EXPECT_EQ(Load(large), Q(large));
    EXPECT_EQ(frame.DocumentPath(), Q(large));
    EXPECT_TRUE(PlainText().startsWith(QString::fromUtf8("Большая страница\n"))) << PlainText().left(80).toStdString();
}

TEST_F(Frame, DeclaredUtf8IsRespected) {
    const std::string path = dir / "utf8.htm";
    WriteFile(path, "<meta charset=\"utf-8\"><body>Вес</body>");
    Load(path);
    EXPECT_EQ(PlainText(), QString::fromUtf8("Вес"));
}

TEST_F(Frame, MissingFileReportsItsOwnPath) {
    const std::string path = dir / "nowhere.htm";
    EXPECT_EQ(Load(path), Q(path));
}

TEST_F(Frame, ScriptsDoNotRun) {
    const std::string path = dir / "script.htm";
    WriteFile(path,
              "<meta charset=\"windows-1251\"><body>before<script>document.body.innerText="
              "'after'</script></body>");
    Load(path);
    EXPECT_EQ(PlainText(), "before");
}

TEST_F(Frame, SameFileAgainReportsAgainWithTheNewContents) {
    const std::string path = dir / "temp.htm";
    WriteFile(path, W("<body>Первая</body>"));
    EXPECT_EQ(Load(path), Q(path));
    WriteFile(path, W("<body>Вторая</body>"));
    EXPECT_EQ(Load(path), Q(path));
    EXPECT_EQ(PlainText(), QString::fromUtf8("Вторая"));
}

// What a script of the program's own world answers about the shown document.
QVariant AskPage(TMainFrame& frame, const QString& script) {
    QVariant answer;
    bool done = false;
    frame.CppWebBrowser1->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                                                [&](const QVariant& v) {
                                                    answer = v;
                                                    done = true;
                                                });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 10000)) << script.toStdString();
    return answer;
}

// A model's page as the tree shows one, again and again at the same address:
// each one shown must be that model's, whole (its text, title and photo, from
// the top), and what is printed or saved must be that page, not the one before.
TEST_F(Frame, APageAfterAnotherAtTheSameAddressIsShownPrintedAndSavedWhole) {
    std::filesystem::create_directories(dir / "main/img");
    std::filesystem::create_directories(dir / "out");
    WriteFile(dir / "main/silvar.css", "body{color:#123}");
    struct Model {
        std::string title, text, photo;
        int photoWidth;
        std::string styleSheet = "silvar.css";
    };
    const Model models[] = {
        {"Nokia 3310", "Мощный аккумулятор", "3310.png", 40},
        {"Siemens C35", "Цветной дисплей", "c35.png", 60},
        {"Siemens C35", "Тот же заголовок, другой текст", "c35i.png", 70},
        // Another head (another style sheet): the view loads it afresh.
        {"Alcatel 501", "Другая таблица стилей", "501.png", 80, "other.css"},
        {"Motorola T191", "Снова своя таблица", "t191.png", 90},
    };
    WriteFile(dir / "main/other.css", "body{color:#321}");
    const std::string path = dir / "main/temp.htm";
    for (const Model& m : models) {
        QImage photo(m.photoWidth, 30, QImage::Format_RGB32);
        photo.fill(Qt::darkGreen);
        ASSERT_TRUE(photo.save(Q(dir / ("main/img/" + m.photo))));
    }
    int n = 0;
    for (const Model& m : models) {
        SCOPED_TRACE(m.title + " " + std::to_string(n));
        const std::string bytes =
            W("<!DOCTYPE html><html lang=\"ru\"><head><meta http-equiv=\"Content-Type\" "
              "content=\"text/html; charset=windows-1251\"><title>" +
              m.title + "</title><link rel=\"stylesheet\" href=\"" + m.styleSheet +
              "\"></head><body><h1>" + m.text + "</h1><img src=\"img/" + m.photo +
              "\" alt=\"\"><div style=\"height:3000px\"></div><p>Конец</p></body></html>");
        WriteFile(path, bytes);
        ASSERT_EQ(Load(path), Q(path));
        EXPECT_EQ(frame.DocumentPath(), Q(path));
        EXPECT_EQ(frame.DocumentBytes().toStdString(), bytes);
        EXPECT_EQ(PlainText(), QString::fromUtf8(m.text + "\n\nКонец"));
        EXPECT_EQ(frame.CppWebBrowser1->title(), Q(m.title));
        EXPECT_EQ(AskPage(frame, "document.images.length === 1 && document.images[0].complete ? "
                                 "document.images[0].naturalWidth : -1")
                      .toInt(),
                  m.photoWidth);
        EXPECT_EQ(AskPage(frame, "window.scrollY").toInt(), 0);
        EXPECT_EQ(AskPage(frame, "getComputedStyle(document.body).color").toString(),
                  m.styleSheet == "silvar.css" ? "rgb(17, 34, 51)" : "rgb(51, 34, 17)");

        // Saved: this page's bytes, and its photo beside it.
        const std::string saved = dir / ("out/saved" + std::to_string(n) + ".htm");
        QString proposed;
        SetFileDialogAnswerer([&](const FileDialogRequest& r) {
            proposed = r.path;
            return Q(saved);
        });
        frame.SaveAs();
        EXPECT_TRUE(proposed.endsWith(Q(m.title + ".htm"))) << proposed.toStdString();
        EXPECT_EQ(ReadFile(saved), bytes);
        EXPECT_TRUE(std::filesystem::exists(dir / ("out/img/" + m.photo)));

        // Printed (the view's own PDF, as the printer gets it drawn): this
        // page's text.
        const std::string pdf = dir / ("out/page" + std::to_string(n) + ".pdf");
        SetFileDialogAnswerer([&](const FileDialogRequest&) { return Q(pdf); });
        QString written;
        bool finished = false;
        SavePageAsPdf(frame, "page.pdf", [&](const QString& w) {
            written = w;
            finished = true;
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 20000));
        SetFileDialogAnswerer(nullptr);
        QPdfDocument document;
        ASSERT_EQ(document.load(written), QPdfDocument::Error::None);
        const QString printed = document.getAllText(0).text();
        EXPECT_TRUE(printed.contains(QString::fromUtf8(m.text))) << printed.toStdString();

        // Scrolled down before the next page comes.
        AskPage(frame, "window.scrollTo(0, 1500), window.scrollY");
        ++n;
    }
}

// Pages of one folder follow each other in place whatever their names (the
// start page, a model's page, the report); each reports its own path, shows
// its own text and title, and takes the view's own links as its own. A page
// of another folder is loaded afresh.
TEST_F(Frame, PagesOfOneFolderFollowInPlaceAndEachReportsItsOwnPath) {
    std::filesystem::create_directories(dir / "main");
    std::filesystem::create_directories(dir / "elsewhere");
    WriteFile(dir / "main/silvar.css", "h1{color:#123}");
    WriteFile(dir / "elsewhere/silvar.css", "h1{color:#321}");
    auto page = [](const std::string& title, const std::string& text) {
        return W("<!DOCTYPE html><html><head><meta http-equiv=\"Content-Type\" "
                 "content=\"text/html; charset=windows-1251\"><title>" +
                 title + "</title><link rel=\"stylesheet\" href=\"silvar.css\"></head><body><h1>" +
                 text + "</h1><a id=\"jump\" href=\"#end\">вниз</a>"
                 "<div style=\"height:3000px\"></div><p id=\"end\">Конец</p></body></html>");
    };
    struct Step {
        const char* file;
        const char* title;
        const char* text;
        bool inPlace;
        const char* color;
    };
    const Step steps[] = {
        {"main/index.htm", "Каталог", "Начальная страница", false, "rgb(17, 34, 51)"},
        {"main/temp.htm", "Nokia 3310", "Модель", true, "rgb(17, 34, 51)"},
        {"main/report.htm", "Отчёт", "Две модели", true, "rgb(17, 34, 51)"},
        {"main/index.htm", "Каталог", "Снова начальная", true, "rgb(17, 34, 51)"},
        {"elsewhere/page.htm", "Чужая", "Из другой папки", false, "rgb(51, 34, 17)"},
        {"main/temp.htm", "Siemens C35", "Снова модель", false, "rgb(17, 34, 51)"},
    };
    int navigations = 0;
    QObject::connect(frame.CppWebBrowser1, &QWebEngineView::loadStarted, [&] { ++navigations; });
    for (const Step& step : steps) {
        SCOPED_TRACE(step.file);
        const std::string path = dir / step.file;
        WriteFile(path, page(step.title, step.text));
        const int before = navigations;
        ASSERT_EQ(Load(path), Q(path));
        EXPECT_EQ(navigations == before, step.inPlace);
        EXPECT_EQ(frame.DocumentPath(), Q(path));
        EXPECT_EQ(frame.CppWebBrowser1->title(), Q(step.title));
        EXPECT_EQ(PlainText(), QString::fromUtf8(std::string(step.text) + "\nвниз\n\nКонец"));
        EXPECT_EQ(AskPage(frame, "getComputedStyle(document.querySelector('h1')).color").toString(),
                  step.color);
        EXPECT_EQ(AskPage(frame, "window.scrollY").toInt(), 0);
        // A jump within the page stays within it, also where the page was
        // put in place at another page's address.
        const int shown = navigations;
        AskPage(frame, "document.getElementById('jump').click(), 0");
        EXPECT_TRUE(QTest::qWaitFor([&] { return AskPage(frame, "window.scrollY").toInt() > 0; }, 5000));
        EXPECT_EQ(navigations, shown);
        EXPECT_EQ(frame.DocumentPath(), Q(path));
    }
}

// Every address the view asks for.
class RequestLog : public QWebEngineUrlRequestInterceptor {
public:
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        urls.push_back(info.requestUrl().toString().toStdString());
    }
    std::vector<std::string> urls;
};

// The template laid out unseen after the first page: it did go into the
// page and out again, and the page is left exactly as loaded, nothing of the
// template shown or read out, its picture (a placeholder's address) never
// asked for; the pages after it follow as ever.
TEST_F(Frame, TheTemplateLaidOutUnseenLeavesTheFirstPageAsItWasAndLoadsNothing) {
    std::filesystem::create_directories(dir / "main");
    WriteFile(dir / "main/silvar.css", "h1{color:#123}");
    const std::string head =
        "<!DOCTYPE html><html><head><meta http-equiv=\"Content-Type\" "
        "content=\"text/html; charset=windows-1251\"><title>Каталог</title>"
        "<link rel=\"stylesheet\" href=\"silvar.css\"></head>";
    const std::string startBody = "<body><h1>Начальная страница</h1></body></html>";
    WriteFile(dir / "main/template.htm",
              W(head + "<body><h1>MODEL</h1><img src=\"img/imagefilename\">"
                       "<div style=\"height:5000px;background:url(img/back.png)\">Шаблон</div>"
                       "</body></html>"));
    WriteFile(dir / "main/index.htm", W(head + startBody));
    RequestLog requests;
    frame.CppWebBrowser1->page()->setUrlRequestInterceptor(&requests);
    // Sees, from the program's world, the boxes that come and go in the page.
    QWebEngineScript watch;
    watch.setWorldId(QWebEngineScript::ApplicationWorld);
    watch.setInjectionPoint(QWebEngineScript::DocumentCreation);
    watch.setSourceCode(
        "window.boxes = [];"
        "new MutationObserver(function (records) { records.forEach(function (r) {"
        "  r.addedNodes.forEach(function (n) { if (n.tagName === 'DIV')"
        "    window.boxes.push('in:' + n.getAttribute('aria-hidden') + ':' +"
        "                      n.textContent.trim()); });"
        "  r.removedNodes.forEach(function (n) { if (n.tagName === 'DIV')"
        "    window.boxes.push('out'); }); }); })"
        ".observe(document, {childList: true, subtree: true});");
    frame.CppWebBrowser1->page()->scripts().insert(watch);

    frame.PrepareLayoutOf(dir / "main/template.htm");
    const std::string start = dir / "main/index.htm";
    ASSERT_EQ(Load(start), Q(start));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return AskPage(frame, "window.boxes.length").toInt() >= 2; }, 5000));
    EXPECT_EQ(AskPage(frame, "window.boxes.join('|')").toString(),
              QString::fromUtf8("in:true:MODELШаблон|out"));
    EXPECT_EQ(AskPage(frame, "document.body.outerHTML").toString(),
              QString::fromUtf8("<body><h1>Начальная страница</h1></body>"));
    EXPECT_LT(AskPage(frame, "document.documentElement.scrollHeight").toInt(), 1000);
    EXPECT_EQ(PlainText(), QString::fromUtf8("Начальная страница"));
    EXPECT_EQ(frame.CppWebBrowser1->title(), QString::fromUtf8("Каталог"));
    for (const std::string& url : requests.urls)
        EXPECT_EQ(url.find("imagefilename"), std::string::npos) << url;

    // Once only: the next page is put in place and nothing more comes in.
    const std::string model = dir / "main/temp.htm";
    WriteFile(model, W(head + "<body><h1>Nokia 3310</h1></body></html>"));
    ASSERT_EQ(Load(model), Q(model));
    EXPECT_EQ(PlainText(), QString::fromUtf8("Nokia 3310"));
    EXPECT_EQ(AskPage(frame, "window.boxes.join('|')").toString(),
              QString::fromUtf8("in:true:MODELШаблон|out"));
    frame.CppWebBrowser1->page()->setUrlRequestInterceptor(nullptr);
}

// A frame closed while a page is still on its way in (its photo loading):
// nothing answers into the closed frame, and the next one works as ever.
TEST_F(Frame, AFrameClosedWhileAPageIsOnItsWayInIsGoneQuietly) {
    std::filesystem::create_directories(dir / "img");
    QImage photo(50, 20, QImage::Format_RGB32);
    photo.fill(Qt::darkBlue);
    ASSERT_TRUE(photo.save(Q(dir / "img/p.png")));
    const std::string path = dir / "temp.htm";
    for (int round = 0; round < 2; ++round) {
        auto* own = new TMainFrame;
        own->SetProgramFolder(Q(dir.path()));
        own->resize(400, 300);
        own->show();
        QSignalSpy spy(own, &TMainFrame::DocumentComplete);
        WriteFile(path, W("<html><head><title>a</title></head><body>Первая</body></html>"));
        own->Navigate(path);
        ASSERT_TRUE(spy.wait(20000));
        WriteFile(path, W("<html><head><title>b</title></head><body><img src=\"img/p.png\">"
                          "Вторая</body></html>"));
        own->Navigate(path);
        delete own;
        QTest::qWait(300);
    }
    WriteFile(path, W("<body>Третья</body>"));
    EXPECT_EQ(Load(path), Q(path));
    EXPECT_EQ(PlainText(), QString::fromUtf8("Третья"));
}

// A page whose whole surface is one link, so a click anywhere follows it.
std::string LinkPage(const std::string& href) {
    return "<meta charset=\"windows-1251\"><body style=\"margin:0\"><a href=\"" + href +
           "\" style=\"display:block;width:100vw;height:100vh\">link</a></body>";
}

void ClickView(TMainFrame& frame) {
    QWidget* surface = frame.CppWebBrowser1->focusProxy();
    ASSERT_NE(surface, nullptr);
    QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(100, 100));
}

// Receives the addresses handed to the user's browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void Open(const QUrl& url) { urls << url; }
};

TEST_F(Frame, LinkIntoTheProgramFolderLoadsInTheView) {
    const std::string target = dir / "other.htm";
    WriteFile(target, W("<body>Да</body>"));  // no declaration: loaded through Navigate
    const std::string page = dir / "index.htm";
    WriteFile(page, LinkPage("other.htm"));
    Load(page);
    QSignalSpy spy(&frame, &TMainFrame::DocumentComplete);
    ClickView(frame);
    ASSERT_TRUE(spy.wait(20000));
    EXPECT_EQ(spy.takeLast().at(0).toString(), Q(target));
    EXPECT_EQ(PlainText(), QString::fromUtf8("Да"));
}

TEST_F(Frame, LinkLeavingTheProgramFolderOpensInTheUsersBrowser) {
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("http", &catcher, "Open");
    const std::string page = dir / "index.htm";
    WriteFile(page, LinkPage("http://example.invalid/phones"));
    Load(page);
    ClickView(frame);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !catcher.urls.isEmpty(); }, 10000));
    QDesktopServices::unsetUrlHandler("http");
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0], QUrl("http://example.invalid/phones"));
    EXPECT_EQ(frame.CppWebBrowser1->url(), QUrl::fromLocalFile(Q(page)));
}

TEST_F(Frame, LinkToALocalFileOutsideTheFolderOpensNothing) {
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("file", &catcher, "Open");
    const std::string page = dir / "index.htm";
    WriteFile(page, LinkPage("file:///etc/hostname"));
    Load(page);
    ClickView(frame);
    QTest::qWait(1500);
    QDesktopServices::unsetUrlHandler("file");
    EXPECT_TRUE(catcher.urls.isEmpty());
    EXPECT_EQ(frame.CppWebBrowser1->url(), QUrl::fromLocalFile(Q(page)));
}

TEST(FolderOfLink, InsideMeansAtOrBelowTheFolder) {
    const QString folder = "/opt/silvar";
    EXPECT_TRUE(IsInsideFolder(QUrl::fromLocalFile("/opt/silvar/main/index.htm"), folder));
    EXPECT_TRUE(IsInsideFolder(QUrl::fromLocalFile("/opt/silvar/main/../main/a.htm"), folder));
    EXPECT_FALSE(IsInsideFolder(QUrl::fromLocalFile("/opt/silvar-old/main/a.htm"), folder));
    EXPECT_FALSE(IsInsideFolder(QUrl::fromLocalFile("/opt/silvar/../etc/passwd"), folder));
    EXPECT_FALSE(IsInsideFolder(QUrl("http://localhost/opt/silvar/a.htm"), folder));
}

TEST_F(Frame, SaveAsWritesTheDocumentAsLoaded) {
    const std::string path = dir / "temp.htm";
    const std::string bytes = W("<html><head><title>Nokia 3310</title></head><body>Вес</body>");
    WriteFile(path, bytes);
    Load(path);
    WriteFile(path, "rewritten since");  // the save keeps what was shown
    QString proposed;
    SetFileDialogAnswerer([&](const FileDialogRequest& r) {
        proposed = r.path;
        return Q(dir / "saved");
    });
    frame.SaveAs();
    SetFileDialogAnswerer(nullptr);
    EXPECT_TRUE(proposed.endsWith("Nokia 3310.htm")) << proposed.toStdString();
    EXPECT_EQ(ReadFile(dir / "saved.htm"), bytes);
}

// "Cохранить в виде HTML файла...": the page with its style sheet and photo
// beside it, so that it opens complete from the user's folder.
TEST_F(Frame, SaveAsTakesTheStyleSheetAndThePhotoAlong) {
    std::filesystem::create_directories(dir / "main/img");
    std::filesystem::create_directories(dir / "out");
    WriteFile(dir / "main/silvar.css", "body{color:#123}");
    WriteFile(dir / "main/img/3310.gif", "GIF89a");
    const std::string path = dir / "main/temp.htm";
    const std::string bytes =
        W("<html><head><title>Nokia 3310</title><link rel=\"stylesheet\" href=\"silvar.css\">"
          "</head><body><img src=\"img/3310.gif\">Вес</body></html>");
    WriteFile(path, bytes);
    Load(path);
    SetFileDialogAnswerer([&](const FileDialogRequest&) { return Q(dir / "out/saved.htm"); });
    frame.SaveAs();
    SetFileDialogAnswerer(nullptr);
    EXPECT_EQ(ReadFile(dir / "out/saved.htm"), bytes);
    EXPECT_EQ(ReadFile(dir / "out/silvar.css"), "body{color:#123}");
    EXPECT_EQ(ReadFile(dir / "out/img/3310.gif"), "GIF89a");
}

TEST_F(Frame, SaveAsCancelledWritesNothing) {
    const std::string path = dir / "temp.htm";
    WriteFile(path, "<body>x</body>");
    Load(path);
    SetFileDialogAnswerer([](const FileDialogRequest&) { return QString(); });
    frame.SaveAs();
    SetFileDialogAnswerer(nullptr);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST_F(Frame, PrintsToAFileAtThePrintResolution) {
    const std::string path = dir / "temp.htm";
    WriteFile(path, W("<body><h1>Печать</h1></body>"));
    Load(path);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(Q(dir / "out.pdf"));
    EXPECT_TRUE(frame.PrintTo(&printer));
    EXPECT_EQ(printer.resolution(), TMainFrame::kPrintDpi);
    EXPECT_EQ(ReadFile(dir / "out.pdf").substr(0, 5), "%PDF-");
}

TEST_F(Frame, PreviewShowsThePagesAtThePrintResolution) {
    const std::string path = dir / "temp.htm";
    WriteFile(path, W("<body><h1>Просмотр</h1></body>"));
    Load(path);
    int resolution = 0;
    bool shown = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        auto* pages = dialog->findChild<QPrintPreviewWidget*>();
        if (!pages || pages->pageCount() == 0) return;
        shown = true;
        resolution = dialog->printer()->resolution();
        dialog->reject();
    });
    poll.start(50);
    frame.PrintPreview();
    EXPECT_TRUE(shown);
    EXPECT_EQ(resolution, TMainFrame::kPrintDpi);
}

}  // namespace
}  // namespace silvar::ui

#include "main_frame_test.moc"
