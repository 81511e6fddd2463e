#pragma once
// TMainForm: the program's only top-level window. A row of picture buttons
// at the top, the navigation panel with the maker/model tree on the left, the
// client area that shows one frame at a time (normally the browser frame) and
// the status line at the bottom. It holds the program-wide state (program
// folder, page and report photo names) and decides in SetUiMode which
// commands are available.
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <string>

#include "pages/comparison.h"
#include "ui/ImageList.h"
#include "ui/Panel.h"

class QAction;
class QFrame;
class QLabel;
class QMenu;

namespace silvar::ui {

class TMainFrame;
class TModelTreeModel;
class TPictureButton;
class TQuickFilter;
class TTreeView;

// A 5-pixel strip with a lowered line along its top.
class TBevel : public QWidget {
    Q_OBJECT
public:
    TBevel(QWidget* parent, const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The splitter between the navigation panel and the client area: the panel
// takes its new width when the mouse button is released.
class TSplitter : public QWidget {
    Q_OBJECT
public:
    TSplitter(QWidget* parent, const QString& name, QWidget* panel, int minSize);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QWidget* panel_;
    int minSize_;
    int pressX_ = 0;
};

class TMainForm : public QWidget {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // ---- program-wide state. Paths are UTF-8 file names; model names Windows-1251.
    std::string ProgramFolder;  // current directory at creation
    std::string TempPagePath;   // ProgramFolder + "/main/temp.htm"
    bool ValueListsLoaded = false;
    std::string PagePhotoName;  // photo file names (catalog::PhotoFileName)
    std::array<std::string, 5> ReportPhotoNames;
    int ReportCount = 0;
    std::vector<pages::ReportModel> ReportModels;  // the report's models in slot order

    // ---- controls
    TPanel* Panel4 = nullptr;          // the button row, 70 pixels
    TPictureButton* Image3 = nullptr;  // the logo
    TPictureButton* Image1 = nullptr;  // information menu
    TPictureButton* Image2 = nullptr;  // settings menu
    TPictureButton* Image4 = nullptr;  // update frame
    TPictureButton* Image5 = nullptr;  // print preview
    TPictureButton* Image6 = nullptr;  // print
    TPictureButton* Image7 = nullptr;  // save menu
    TBevel* Bevel1 = nullptr;
    TBevel* Bevel4 = nullptr;
    QLabel* Label1 = nullptr;              // the status line
    QWidget* Panel2 = nullptr;             // the navigation panel
    TQuickFilter* QuickFilter1 = nullptr;  // the quick filter above the tree
    TTreeView* TreeView1 = nullptr;
    TModelTreeModel* TreeModel = nullptr;  // what TreeView1 shows
    TPictureButton* Image8 = nullptr;      // the search toggle; Tag 0 navigation, 1 search
    TSplitter* Splitter1 = nullptr;
    QWidget* ClientArea = nullptr;  // holds MainFrame1 and the frames shown in its place
    TMainFrame* MainFrame1 = nullptr;

    QMenu* PopupMenu1 = nullptr;  // settings
    QAction* N4 = nullptr;        // "Редактировать"
    QAction* N1 = nullptr;        // "Добавить"
    QAction* N2 = nullptr;        // separator
    QAction* N3 = nullptr;        // "Поверх всех окон"
    QAction* CSV1 = nullptr;      // "Экспорт каталога в CSV..."
    QAction* UndoUpdate1 = nullptr;  // "Отменить последнее обновление"
    QMenu* PopupMenu2 = nullptr;  // save
    QAction* CHTML1 = nullptr;
    QAction* MSWord1 = nullptr;
    QAction* PDF1 = nullptr;            // "Сохранить в PDF..."
    QAction* CompareReport1 = nullptr;  // "Сравнить модели отчёта"
    QMenu* PopupMenu3 = nullptr;        // information
    QAction* N5 = nullptr;
    QAction* N6 = nullptr;

    TImageList ImageList1;  // the six tool buttons: 18 faces of 50 x 50
    TImageList ImageList4;  // the search toggle: 6 faces of 100 x 30
    TImageList ImageList5;  // the search panel's buttons: 8 faces of 25 x 25

    // ---- parts created on first use by the editor, the search and the
    // update; null until then. FormClose destroys whatever exists.
    QPointer<QWidget> EditFrame;
    QPointer<QWidget> FindFrame;
    QPointer<QWidget> UpLinkFrame;
    QPointer<TTreeView> FindTreeView;                  // the search result tree
    QPointer<QWidget> MYFNDPANEL;                      // the bar under it
    std::array<QPointer<TPictureButton>, 3> MYFNDIMG;  // the bar's three buttons
    // Refills the editor's parameter fields from the current record; the
    // editor sets it when it creates its frame.
    std::function<void()> RefillEditorFields;
    // Before the current record is left or the window closes: lets the open
    // editor ask about its unstored edits; false when the user stays. The
    // editor sets it when it creates its frame.
    std::function<bool()> SettleEditorEdits;
    bool EditorEditsSettled() { return !SettleEditorEdits || SettleEditorEdits(); }

    // Puts a frame into the client area, over the whole of it: shown in place
    // of MainFrame1 (which is hidden meanwhile) or, the criteria, over it.
    void PlaceInClientArea(QWidget* frame);

    // ---- status line
    void SetStatusText(const std::string& cp1251);
    QString StatusText() const;

    // ---- commands
    void SetUiMode(int mode);
    // Refills TreeView1 from Tel (every maker collapsed, nothing selected) and
    // writes the tree cache anew.
    void RebuildModelTree();
    // The same after the editor has posted: when the only change since the
    // tree was made is one record appended at the table's end, the tree gains
    // that model where a rebuild would place it (the last of its maker, or a
    // new last maker) without a walk over the table; else RebuildModelTree.
    void UpdateModelTree();
    // Before a change of the table that changes the tree: the cache on the
    // disk stands for the table as it was, so it goes (a start after a crash
    // before the new one is written builds the tree from the table). The new
    // cache is written in the background by the rebuild or append.
    void TreeCacheOutdated();
    // Waits until the tree cache asked for is on the disk.
    void WaitForTreeCache();
    // Shows the current record's page, then mode 0.
    void ShowModelPage();
    // Adds a model to the multi-model report.
    void AddModelToReport(const std::string& maker, const std::string& model);
    // The comparison of the report's models, every row or the differing ones.
    void ShowComparison(bool differencesOnly);
    // Takes a model out of the report; the comparison is shown again without it.
    void RemoveFromReport(int slot);

    // Where a pop-up menu under a button opens: window left + button left - d,
    // window top + button top + button height + 30.
    static QPoint PopupPoint(QPoint windowTopLeft, const QRect& button, int d);

    // ---- handlers
    void FormShow();
    void FormClose();
    void FormResize();
    void Image1Click();
    void Image2Click();
    void Image4Click();
    void Image5Click();
    void Image6Click();
    void Image7Click();
    void Image8Click();
    void Image8MouseDown();
    void Image8MouseUp();
    void Panel4MouseMove();
    void N1Click();
    void N3Click();
    void N4Click();
    void N6Click();
    void CHTML1Click();
    void MSWord1Click();
    void PDF1Click();
    void CSV1Click();
    void WordApplication1Quit();  // the word processor quits
    void TreeView1MouseUp(Qt::MouseButton button);
    void TreeView1Expanding(const QModelIndex& index);
    void MainFrame1CppWebBrowser1DocumentComplete(const QString& path);
    void MainFrame1ProgramLink(const QString& url);
    void CompareReport1Click();

    // The six tool buttons' faces, one triple of handlers per button.
    void Image1MouseMove() { ToolMouseMove(0); }
    void Image1MouseDown() { ToolMouseDown(0); }
    void Image1MouseUp() { ToolMouseUp(0); }
    void Image2MouseMove() { ToolMouseMove(1); }
    void Image2MouseDown() { ToolMouseDown(1); }
    void Image2MouseUp() { ToolMouseUp(1); }
    void Image4MouseMove() { ToolMouseMove(2); }
    void Image4MouseDown() { ToolMouseDown(2); }
    void Image4MouseUp() { ToolMouseUp(2); }
    void Image5MouseMove() { ToolMouseMove(3); }
    void Image5MouseDown() { ToolMouseDown(3); }
    void Image5MouseUp() { ToolMouseUp(3); }
    void Image6MouseMove() { ToolMouseMove(4); }
    void Image6MouseDown() { ToolMouseDown(4); }
    void Image6MouseUp() { ToolMouseUp(4); }
    void Image7MouseMove() { ToolMouseMove(5); }
    void Image7MouseDown() { ToolMouseDown(5); }
    void Image7MouseUp() { ToolMouseUp(5); }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateToolButtons();
    void CreateMenus();
    void CreateNavigationPanel();
    void CloseSplash();
    // The window's outer top-left corner, for the menus' places.
    QPoint OuterTopLeft();
    // Image1, Image2, Image4, Image5, Image6, Image7: button k has faces 3k..3k+2.
    std::array<TPictureButton*, 6> ToolButtons() const;
    void ToolMouseMove(int k);
    void ToolMouseDown(int k);
    void ToolMouseUp(int k);
    bool SearchPanelExists() const;
    bool SearchPanelVisible() const;
    void EnableSearchButtons(bool enable);
    void ApplyPageCommands(const pages::PageCommands& commands);
    pages::PageCommands pageCommands_;
    bool shown_ = false;
    std::string treeCacheRefusal_;  // the last one told, so it is told once
    void SaveTreeCacheOrTell();
    bool AppendPostedModel();
    uint64_t treeChangeCount_ = 0;  // Tel's ChangeCount the tree stands for
    bool treeCountKnown_ = false;
    QPoint frameOffset_;  // the client area's place in the window's frame
    bool frameKnown_ = false;
};

extern TMainForm* MainForm;

}  // namespace silvar::ui
