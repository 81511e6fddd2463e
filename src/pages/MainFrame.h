#pragma once
// TMainFrame: the browser frame. Shows local HTML files in an embedded browser
// view and sends it the print-preview, print and save-as commands.
#include <QByteArray>
#include <QString>
#include <QWidget>
#include <string>

class QPrinter;
class QUrl;
class QWebEngineView;

namespace silvar::ui {

class TMainFrame : public QWidget {
    Q_OBJECT
  public:
    explicit TMainFrame(QWidget* parent = nullptr);
    ~TMainFrame() override;

    QWidget* Panel1 = nullptr;
    QWebEngineView* CppWebBrowser1 = nullptr;

    // Points the browser at a local file by its full path (UTF-8); returns at once.
    // A page that does not name its character set is shown as Windows-1251.
    void Navigate(const std::string& path);
    // The browser's commands on the shown document: a print preview window, the
    // print dialog, and a save dialog that writes the document as one HTML file.
    void PrintPreview();
    void Print();
    void SaveAs();

    // Prints the shown document on a printer that is set up already (its
    // paper and pages), within the page's own margins (see PagePdf.h) and at
    // the resolution the frame prints with; waits until it is done.
    bool PrintTo(QPrinter* printer);
    // The resolution of every printout: the view renders pages as images, and
    // at a printer's 1200 dpi a few pages take seconds and gigabytes.
    static constexpr int kPrintDpi = 300;

    // The first page of a kind that the view lays out takes it about three
    // times as long as the next ones: its fonts and styles are made ready
    // then. The page of this file (a template of the pages to come, under the
    // same style sheet) is laid out once, unseen, right after the first page
    // the frame shows, so that the first of them appears as fast as the
    // rest. Nothing of it is painted or read out, and its pictures are not
    // asked for (the template's photo address is a placeholder).
    void PrepareLayoutOf(const std::string& path) { preparedPath_ = path; }

    // Another frame lies over the view (the search's criteria): the page
    // stays drawn beneath it, ready to be seen the moment it is uncovered,
    // while the keyboard, the mouse and assistive technology pass it by.
    void SetCovered(bool covered);

    // Links into this folder stay in the view; every other link opens in the
    // user's own browser. The current directory at creation unless set.
    void SetProgramFolder(const QString& folder) { programFolder_ = folder; }
    // The shown document's full path and its bytes as they were loaded.
    const QString& DocumentPath() const { return documentPath_; }
    const QByteArray& DocumentBytes() const { return documentBytes_; }

  signals:
    // A document finished loading; path is the loaded local file's full path
    // (empty for anything that is not a local file).
    void DocumentComplete(const QString& path);
    // A link of the program's own scheme was followed; nothing was loaded.
    void ProgramLink(const QString& url);

private:
    friend class CatalogPage;
    // A link the user followed: true to let the view load it itself.
    bool FollowLink(const QUrl& url);
    void LoadFinished(bool ok);
    // A page handed in place is shown.
    void PutInPlace();

    // A new page is a new navigation of the view: its commit, layout and
    // first paint take most of the wait after a click. A page of the folder
    // of the page shown, with the same head, takes the place of the shown
    // page's body instead (the start page, the model pages, the report).
    // Loads the page as a navigation of the view.
    void LoadAsNavigation(const QUrl& url);
    // The page's text as the view would read it from the file; false when
    // its character set is not one the frame decodes itself.
    static bool DecodedPage(const QByteArray& bytes, QString& html);
    // Lays the page of that file out in the shown document and takes it out
    // again within one task of the view (see PrepareLayoutOf).
    void LayOutUnseen(const std::string& path);
    // Whether the shown document may take a page of that address in place.
    bool MayReplaceInPlace(const QUrl& url) const;
    // Hands the page to the shown document; it is put in place once its
    // pictures are ready. Falls back to a navigation when the heads differ.
    void ReplaceInPlace(const QUrl& url, const QString& html);
    // Asks whether the replacement of that number has been put in place.
    void AwaitReplacement(const QUrl& url, quint64 number, int polls);
    void ReplacementAnswered(const QUrl& url, quint64 number, const QString& answer,
                             int polls);

    QString programFolder_;
    std::string preparedPath_;  // laid out unseen after the first page
    QString documentPath_;
    QByteArray documentBytes_;
    quint64 pageNumber_ = 0;  // the latest page handed to Navigate
    bool loading_ = false;    // a navigation of the view is under way
    bool shownOk_ = false;    // the last navigation loaded without error
};

// True when a link leads to a local file inside the folder (the folder
// itself or anything below it).
bool IsInsideFolder(const QUrl& url, const QString& folder);

}  // namespace silvar::ui
