#include "pages/MainFrame.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QPageLayout>
#include <QPageRanges>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <utility>

#include "pages/PagePdf.h"
#include "pages/comparison.h"
#include "pages/page_margins.h"
#include "pages/html_charset.h"
#include "pages/page_save.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "ui/Dialogs.h"
#include "ui/timing_trace.h"

namespace silvar::ui {

namespace {
// The view takes content handed to it only up to about 2 MB; beyond, it
// keeps the old page without a word. A large page is loaded by its address
// instead, where the view's fallback is Windows-1251 and a page of that size
// leaves its guess no doubt.
constexpr qsizetype kLargestHandedPage = 1 << 20;
}  // namespace

// The view's page: catalog pages run no scripts, and a followed link is
// decided by the frame.
class CatalogPage : public QWebEnginePage {
public:
    CatalogPage(TMainFrame* frame) : QWebEnginePage(frame), frame_(frame) {
        settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        // What a page that names no character set falls back to when the
        // view loads it by its address (the large ones, see Navigate).
        settings()->setDefaultTextEncoding(QStringLiteral("windows-1251"));
        // A page loaded again at the address shown (the model's page after
        // another one) starts at its top: the view would bring back the
        // offset of the one before, as for a reload. Set in the program's
        // own script world as each document is made.
        QWebEngineScript fromTheTop;
        fromTheTop.setName(QStringLiteral("from-the-top"));
        fromTheTop.setWorldId(QWebEngineScript::ApplicationWorld);
        fromTheTop.setInjectionPoint(QWebEngineScript::DocumentCreation);
        fromTheTop.setRunsOnSubFrames(false);
        fromTheTop.setSourceCode(QStringLiteral("history.scrollRestoration = 'manual';"));
        scripts().insert(fromTheTop);
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        if (type != NavigationTypeLinkClicked || !isMainFrame) return true;
        return frame_->FollowLink(url);
    }

private:
    TMainFrame* frame_;
};

namespace {

// Draws every page of a PDF (those of the printer's page ranges, when it
// has any) on its own sheet, at the printer's resolution.
bool DrawPdfPages(const QByteArray& pdf, QPrinter& printer) {
    QTemporaryFile file;
    if (!file.open() || file.write(pdf) != pdf.size() || !file.flush()) return false;
    QPdfDocument document;
    if (document.load(file.fileName()) != QPdfDocument::Error::None) return false;
    // The PDF's sheets hold their margins: drawn from the paper's corner.
    printer.setFullPage(true);
    const QRect sheet = printer.pageLayout().fullRectPixels(printer.resolution());
    const QPageRanges ranges = printer.pageRanges();
    QPainter painter;
    bool first = true;
    for (int i = 0; i < document.pageCount(); ++i) {
        if (!ranges.isEmpty() && !ranges.contains(i + 1)) continue;
        if (first) {
            if (!painter.begin(&printer)) return false;
        } else if (!printer.newPage()) {
            return false;
        }
        first = false;
        painter.drawImage(QPoint(0, 0), document.render(i, sheet.size()));
    }
    return !first && painter.end();
}

// A printer as the catalog's pages are meant for: A4 upright with the
// page's own margins, as "Сохранить в PDF..." writes it.
void PreparePrinter(QPrinter& printer, const TMainFrame& frame) {
    printer.setResolution(TMainFrame::kPrintDpi);
    const QMarginsF least(pages::kLeastMarginMm, pages::kLeastMarginMm, pages::kLeastMarginMm,
                          pages::kLeastMarginMm);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      PageMarginsMm(frame), QPageLayout::Millimeter, least));
}

}  // namespace

bool IsInsideFolder(const QUrl& url, const QString& folder) {
    if (!url.isLocalFile() || folder.isEmpty()) return false;
    const QString path = QDir::cleanPath(url.toLocalFile());
    const QString base = QDir::cleanPath(folder);
    return path == base || path.startsWith(base.endsWith('/') ? base : base + '/');
}

TMainFrame::TMainFrame(QWidget* parent) : QWidget(parent), programFolder_(QDir::currentPath()) {
    setObjectName("MainFrame1");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    outer->addWidget(Panel1);
    auto* inner = new QVBoxLayout(Panel1);
    inner->setContentsMargins(5, 5, 5, 5);
    CppWebBrowser1 = new QWebEngineView(Panel1);
    CppWebBrowser1->setObjectName("CppWebBrowser1");
    CppWebBrowser1->setPage(new CatalogPage(this));
    inner->addWidget(CppWebBrowser1);

    // Only what makes sense on a catalog page: no back, reload or page source.
    CppWebBrowser1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(CppWebBrowser1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        QAction* copy = CppWebBrowser1->pageAction(QWebEnginePage::Copy);
        copy->setText(QString::fromUtf8("Копировать"));
        copy->setEnabled(CppWebBrowser1->hasSelection());
        menu.addAction(copy);
        QAction* all = CppWebBrowser1->pageAction(QWebEnginePage::SelectAll);
        all->setText(QString::fromUtf8("Выделить всё"));
        menu.addAction(all);
        menu.exec(CppWebBrowser1->mapToGlobal(at));
    });
    connect(CppWebBrowser1, &QWebEngineView::loadStarted, this, [this] {
        loading_ = true;
        TimingTrace::Step("view: navigation started");
    });
    connect(CppWebBrowser1, &QWebEngineView::loadFinished, this,
            [this](bool ok) { LoadFinished(ok); });
}

TMainFrame::~TMainFrame() {
    // The view answers the scripts still under way when its page goes, after
    // this frame's own members: those answers must find nothing to do.
    ++pageNumber_;
}

void TMainFrame::Navigate(const std::string& path) {
    const QString file = QString::fromStdString(path);
    const QUrl url = QUrl::fromLocalFile(file);
    ++pageNumber_;
    QFile f(file);
    documentPath_ = file;
    if (!f.open(QIODevice::ReadOnly)) {
        // The browser shows its own error page for it.
        documentBytes_.clear();
        CppWebBrowser1->load(url);
        return;
    }
    documentBytes_ = f.readAll();
    QString html;
    if (MayReplaceInPlace(url) && DecodedPage(documentBytes_, html)) {
        ReplaceInPlace(url, html);
        return;
    }
    LoadAsNavigation(url);
}

void TMainFrame::LoadAsNavigation(const QUrl& url) {
    const std::string_view bytes(documentBytes_.constData(),
                                 static_cast<size_t>(documentBytes_.size()));
    if (pages::DeclaresCharset(bytes) || documentBytes_.size() > kLargestHandedPage) {
        CppWebBrowser1->load(url);
    } else {
        // The page keeps its own address, so relative links and images
        // resolve beside it and the completed load reports this path.
        CppWebBrowser1->setContent(documentBytes_, "text/html;charset=windows-1251", url);
    }
}

namespace {

// The scripts that put a page in place of the shown one. They run in the
// program's own script world, apart from the page (whose scripts never run):
// the page's text is parsed into a document of its own, which runs nothing
// and loads nothing; its pictures are loaded first (into the view's memory,
// from where the page's own images take them at once), so the page appears
// whole in one paint; then its body takes the place of the shown
// body, the title follows and the view goes back to the top. A head that
// differs in anything but the title (another style sheet, another base)
// would need a navigation: the answer is then "differs".
constexpr const char* kReplaceScript = R"JS(
(function (html, number) {
    var next = new DOMParser().parseFromString(html, 'text/html');
    function key(doc) {
        var head = doc.head.cloneNode(true);
        head.querySelectorAll('title').forEach(function (t) { t.textContent = ''; });
        var attributes = Array.prototype.map.call(doc.documentElement.attributes,
            function (a) { return a.name + '=' + a.value; }).join(' ');
        return [doc.compatMode, doc.body ? doc.body.tagName : '', attributes,
                head.innerHTML].join('\n');
    }
    if (!document.body || document.body.tagName !== 'BODY' || key(next) !== key(document)) {
        window.silvarReplacement = null;
        return 'differs';
    }
    var replacement = { number: number, waiting: 0, swapped: false, done: false, pictures: [] };
    window.silvarReplacement = replacement;
    function putInPlace() {
        if (window.silvarReplacement !== replacement || replacement.waiting > 0 ||
            replacement.swapped)
            return;
        replacement.swapped = true;
        // To the top first, within this same task: nothing is painted between.
        // After the swap the view would keep the old offset.
        var selection = window.getSelection();
        if (selection) selection.removeAllRanges();
        window.scrollTo(0, 0);
        document.documentElement.replaceChild(document.adoptNode(next.body), document.body);
        document.title = next.title;
        // In place once the view has drawn it: the frame after the one that
        // paints it has begun. A hidden view draws nothing until it is shown.
        if (document.visibilityState !== 'visible') {
            replacement.done = true;
            return;
        }
        requestAnimationFrame(function () {
            requestAnimationFrame(function () { replacement.done = true; });
        });
    }
    Array.prototype.forEach.call(next.images, function (image) {
        if (!image.src) return;
        var picture = new Image();
        picture.src = image.src;
        if (picture.complete) return;
        ++replacement.waiting;
        var ready = function () { --replacement.waiting; putInPlace(); };
        picture.onload = ready;
        picture.onerror = ready;
        replacement.pictures.push(picture);  // kept until it is ready
    });
    putInPlace();
    return replacement.done ? 'done' : 'waiting';
})
)JS";

// The script that lays a page out unseen. Its body's content goes into a
// box of the shown body that nothing paints, nothing reads out and the mouse
// passes through, without its pictures, frames or anything else it would
// load; the layout is made at once and the box taken out before the view
// paints again.
constexpr const char* kLayOutUnseenScript = R"JS(
(function (html) {
    var next = new DOMParser().parseFromString(html, 'text/html');
    if (!document.body || !next.body) return;
    next.body.querySelectorAll('img, picture, video, audio, iframe, frame, object, embed, link, script')
        .forEach(function (e) { e.remove(); });
    var box = document.createElement('div');
    box.setAttribute('aria-hidden', 'true');
    box.style.cssText =
        'position:absolute;left:0;top:0;width:100%;visibility:hidden;pointer-events:none';
    while (next.body.firstChild) box.appendChild(document.adoptNode(next.body.firstChild));
    document.body.appendChild(box);
    void box.offsetHeight;
    box.remove();
})
)JS";

// A text as an expression of a script: a JSON array of it, indexed (a JSON
// string is a script's string literal, whatever the text holds).
QString ScriptString(const QString& text) {
    return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact)) +
           "[0]";
}

// The answer to whether the replacement of that number is in place.
QString ReplacementStateScript(quint64 number) {
    return QStringLiteral(
               "(function (n) { var r = window.silvarReplacement;"
               " return !r || r.number !== n ? 'gone' : r.done ? 'done' : 'waiting'; })(%1)")
        .arg(number);
}

}  // namespace

bool TMainFrame::DecodedPage(const QByteArray& file, QString& html) {
    const std::string_view bytes(file.constData(), static_cast<size_t>(file.size()));
    // Within what the view takes handed to it.
    if (file.size() > kLargestHandedPage) return false;
    const std::string charset = pages::DeclaredCharset(bytes);
    if (charset.empty() || charset == "windows-1251" || charset == "cp1251" ||
        charset == "x-cp1251") {
        html = QString::fromStdString(text::Cp1251ToUtf8(bytes));
        return true;
    }
    if ((charset == "utf-8" || charset == "utf8") && !bytes.starts_with("\xEF\xBB\xBF")) {
        html = QString::fromUtf8(file);
        return true;
    }
    return false;
}

void TMainFrame::SetCovered(bool covered) {
    setEnabled(!covered);
    // Hidden from assistive technology by the body's aria-hidden, which
    // goes with the body when another page takes its place. A page's own
    // aria-hidden is left as it stands.
    CppWebBrowser1->page()->runJavaScript(
        covered ? QStringLiteral(
                      "if (document.body && !document.body.hasAttribute('aria-hidden')) {"
                      " document.body.setAttribute('aria-hidden', 'true');"
                      " window.silvarCoveredBody = document.body; }")
                : QStringLiteral(
                      "if (window.silvarCoveredBody) {"
                      " window.silvarCoveredBody.removeAttribute('aria-hidden');"
                      " window.silvarCoveredBody = null; }"),
        QWebEngineScript::ApplicationWorld);
}

void TMainFrame::LayOutUnseen(const std::string& path) {
    QFile file(QString::fromStdString(path));
    QString html;
    if (!file.open(QIODevice::ReadOnly) || !DecodedPage(file.readAll(), html)) return;
    CppWebBrowser1->page()->runJavaScript(
        QString::fromUtf8(kLayOutUnseenScript) + "(" + ScriptString(html) + ")",
        QWebEngineScript::ApplicationWorld);
}

bool TMainFrame::MayReplaceInPlace(const QUrl& url) const {
    // Only over a page of ours that loaded whole, with nothing under way,
    // from the same folder: the new page's relative addresses (its style
    // sheet, its photo) then lead where they would from its own address (the
    // start page, the model's page and the report all lie in main/).
    if (loading_ || !shownOk_) return false;
    const QUrl shown = CppWebBrowser1->url();
    if (!shown.isLocalFile() || !url.isLocalFile()) return false;
    return QFileInfo(shown.toLocalFile()).absolutePath() ==
           QFileInfo(url.toLocalFile()).absolutePath();
}

void TMainFrame::ReplaceInPlace(const QUrl& url, const QString& html) {
    const quint64 number = pageNumber_;
    const QString script = QString::fromUtf8(kReplaceScript) + "(" + ScriptString(html) + ", " +
                           QString::number(number) + ")";
    TimingTrace::Step("page handed in place");
    CppWebBrowser1->page()->runJavaScript(
        script, QWebEngineScript::ApplicationWorld,
        [this, url, number](const QVariant& answer) {
            ReplacementAnswered(url, number, answer.toString(), 0);
        });
}

void TMainFrame::AwaitReplacement(const QUrl& url, quint64 number, int polls) {
    CppWebBrowser1->page()->runJavaScript(
        ReplacementStateScript(number), QWebEngineScript::ApplicationWorld,
        [this, url, number, polls](const QVariant& answer) {
            ReplacementAnswered(url, number, answer.toString(), polls);
        });
}

void TMainFrame::ReplacementAnswered(const QUrl& url, quint64 number, const QString& answer,
                                     int polls) {
    // A later page, or a navigation, has taken over.
    if (number != pageNumber_) return;
    if (answer == QLatin1String("done")) {
        TimingTrace::Step("page in place");
        QMetaObject::invokeMethod(
            this, [this, number] { if (number == pageNumber_) PutInPlace(); },
            Qt::QueuedConnection);
        return;
    }
    // Pictures of local files are ready within milliseconds; a page whose
    // pictures take longer than that is loaded as a navigation after all.
    constexpr int kPollMs = 2, kMostPolls = 1000;
    if (answer == QLatin1String("waiting") && polls < kMostPolls) {
        QTimer::singleShot(kPollMs, this, [this, url, number, polls] {
            if (number == pageNumber_) AwaitReplacement(url, number, polls + 1);
        });
        return;
    }
    // "differs", or no answer at all (the document went away): a navigation.
    LoadAsNavigation(url);
}

void TMainFrame::LoadFinished(bool ok) {
    loading_ = false;
    shownOk_ = ok;
    if (ok && !preparedPath_.empty()) LayOutUnseen(std::exchange(preparedPath_, {}));
    const QUrl url = CppWebBrowser1->url();
    emit DocumentComplete(url.isLocalFile() ? url.toLocalFile() : QString());
}

void TMainFrame::PutInPlace() {
    // The view keeps the address it was loaded at, which may be another
    // page's of the same folder: the page shown is the one handed in.
    emit DocumentComplete(documentPath_);
}

bool TMainFrame::FollowLink(const QUrl& url) {
    // The program's own links (a page's commands) never reach the view.
    if (url.scheme() == QString::fromUtf8(pages::kProgramScheme)) {
        const QString address = url.toString();
        QMetaObject::invokeMethod(
            this, [this, address] { emit ProgramLink(address); }, Qt::QueuedConnection);
        return false;
    }
    if (url.isLocalFile() && IsInsideFolder(url, programFolder_)) {
        // A jump within the shown page stays with the view.
        // (The view's address, or the shown page's own when it was put in
        // place at another page's address: the view then loads it afresh.)
        const QUrl page = url.adjusted(QUrl::RemoveFragment);
        if (url.hasFragment() && (page == CppWebBrowser1->url().adjusted(QUrl::RemoveFragment) ||
                                  page == QUrl::fromLocalFile(documentPath_)))
            return true;
        // Loaded through Navigate, after the view has finished deciding.
        const std::string path = url.toLocalFile().toStdString();
        QMetaObject::invokeMethod(
            this, [this, path] { Navigate(path); }, Qt::QueuedConnection);
        return false;
    }
    // Only web addresses go to the user's browser. Page text comes from the
    // catalog and its updates, so a link to a local file or another scheme
    // must not make the desktop open or run something.
    static const QStringList web = {"http", "https", "ftp", "mailto"};
    if (web.contains(url.scheme().toLower())) QDesktopServices::openUrl(url);
    return false;
}

bool TMainFrame::PrintTo(QPrinter* printer) {
    // The paper is the user's choice (the print dialog's); the margins are
    // the page's, whatever the printer had.
    printer->setResolution(kPrintDpi);
    printer->setPageMargins(PageMarginsMm(*this), QPageLayout::Millimeter);
    const QPageLayout layout = printer->pageLayout();
    // The view's own printing lays the page out without any margin and
    // draws it scaled and cut off; its PDF keeps the margins, as
    // "Сохранить в PDF..." writes it, so that PDF is drawn on the printer.
    QByteArray pdf;
    bool printed = false;
    QEventLoop loop;
    // The view prints asynchronously; input to a preview window while it
    // renders would disturb the printout, so this waits here.
    QPointer<QEventLoop> waiting(&loop);
    CppWebBrowser1->page()->printToPdf(
        [&pdf, &printed, waiting](const QByteArray& data) {
            if (!waiting) return;
            pdf = data;
            printed = true;
            waiting->quit();
        },
        layout);
    if (!printed) loop.exec();
    if (pdf.isEmpty()) return false;
    return DrawPdfPages(pdf, *printer);
}

void TMainFrame::PrintPreview() {
    QPrinter printer(QPrinter::HighResolution);
    PreparePrinter(printer, *this);
    QPrintPreviewDialog preview(&printer, window());
    preview.setObjectName("PrintPreviewDialog");
    preview.setWindowTitle(QString::fromUtf8("Предварительный просмотр"));
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* p) { PrintTo(p); });
    preview.exec();
}

void TMainFrame::Print() {
    QPrinter printer(QPrinter::HighResolution);
    PreparePrinter(printer, *this);
    QPrintDialog dialog(&printer, window());
    dialog.setObjectName("PrintDialog");
    if (dialog.exec() != QDialog::Accepted) return;
    PrintTo(&printer);
}

void TMainFrame::SaveAs() {
    if (documentBytes_.isEmpty()) return;
    QString name = CppWebBrowser1->title().trimmed();
    name.replace(QRegularExpression(QStringLiteral("[/\\\\:*?\"<>|]")), " ");
    if (name.isEmpty()) name = QFileInfo(documentPath_).completeBaseName();
    QString target = GetSaveFileName(window(), QString::fromUtf8("Сохранить как"),
                                     QDir::home().filePath(name + ".htm"),
                                     QString::fromUtf8("HTML файлы (*.htm *.html);;Все файлы (*)"));
    if (target.isEmpty()) return;
    const QString caption = QString::fromUtf8("Сохранить как");
    if (QFileInfo(target).suffix().isEmpty()) {
        target += ".htm";
        // The dialog asked about the name without the extension.
        if (QFileInfo::exists(target) &&
            AskQuestion(window(), caption,
                        QString::fromUtf8("Файл «%1» уже есть. Заменить его?").arg(target),
                        QuestionButtons::YesNo, QuestionAnswer::No) != QuestionAnswer::Yes)
            return;
    }
    // The page as it was loaded, and beside it the style sheet and photo it
    // refers to, so that it opens complete from wherever it was saved. A
    // file there of a page saved before is replaced only with a yes.
    const auto mayReplace = [this, &caption](const std::string& relative, const std::string&) {
        return AskQuestion(window(), caption,
                           QString::fromUtf8("Рядом уже есть файл «%1» другой сохранённой "
                                             "страницы. Заменить его файлом этой страницы?")
                               .arg(QString::fromStdString(relative)),
                           QuestionButtons::YesNo, QuestionAnswer::No) == QuestionAnswer::Yes;
    };
    pages::SaveCompletePage(std::string_view(documentBytes_.constData(),
                                             static_cast<size_t>(documentBytes_.size())),
                            QFileInfo(documentPath_).absolutePath().toStdString(),
                            target.toStdString(), mayReplace);
}

}  // namespace silvar::ui
