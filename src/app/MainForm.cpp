#include "app/MainForm.h"

#include <QAction>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <filesystem>

#include "app/AboutForm.h"
#include "app/Application.h"
#include "app/DataModule.h"
#include "app/FormLoad.h"
#include "app/MainKeys.h"
#include "app/ModelTreeModel.h"
#include "platform/text.h"
#include "app/QuickFilter.h"
#include "app/site_address.h"
#include "app/tree_cache_preload.h"
#include "app/window_placement.h"
#include "catalog/model_tree.h"
#include "catalog/phone_record.h"
#include "catalog/program.h"
#include "catalog/tree_cache_writer.h"
#include "csv/CsvExportDialog.h"
#include "editor/EditFrame.h"
#include "export/WordExport.h"
#include "export/model_card.h"
#include "pages/MainFrame.h"
#include "pages/PagePdf.h"
#include "pages/page_render.h"
#include "platform/errors.h"
#include "platform/registry.h"
#include "search/SearchPanel.h"
#include "ui/Accessibility.h"
#include "ui/Dialogs.h"
#include "ui/PictureButton.h"
#include "ui/artwork.h"
#include "ui/timing_trace.h"
#include "update/UpLinkFrame.h"
#include "update/UndoUpdate.h"

namespace silvar::ui {

TMainForm* MainForm = nullptr;

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

void RemoveQuietly(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

// The file of a photo file name, or empty when the name cannot be one.
std::string PhotoPathOrEmpty(const std::string& folder, const std::string& photoFileName) {
    return catalog::PhotoFilePathOf(folder, photoFileName);
}

}  // namespace

// ---- small controls

TBevel::TBevel(QWidget* parent, const QString& name) : QWidget(parent) {
    setObjectName(name);
    setFixedHeight(5);
}

void TBevel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(QColor(104, 142, 196));
    p.drawLine(0, 0, width() - 1, 0);
    p.setPen(QColor(236, 244, 253));
    p.drawLine(0, 1, width() - 1, 1);
}

TSplitter::TSplitter(QWidget* parent, const QString& name, QWidget* panel, int minSize)
    : QWidget(parent), panel_(panel), minSize_(minSize) {
    setObjectName(name);
    setFixedWidth(3);
    setCursor(Qt::SplitHCursor);
}

void TSplitter::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressX_ = qRound(event->globalPosition().x());
}

void TSplitter::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const int dx = qRound(event->globalPosition().x()) - pressX_;
    // The client area keeps at least 30 pixels, as the panel keeps its minimum.
    const int room = parentWidget()->width() - width() - 30 - 10;
    const int w = std::max(minSize_, std::min(panel_->width() + dx, room));
    panel_->setFixedWidth(w);
}

// ---- creation

TMainForm::TMainForm(QWidget* parent) : QWidget(parent) {
    setObjectName("MainForm");
    artwork::EnsureFonts();
    setWindowTitle(U("БД \"Силвар\""));
    // Assistive technology sees the program's window, named by its caption.
    SetAccessibleRole(this, QAccessible::Window);
    ProgramFolder = QDir::currentPath().toStdString();
    TempPagePath = program::Path(ProgramFolder, program::kTempPage);
    ReportCount = 0;
    ValueListsLoaded = false;

    QPalette pal = palette();
    pal.setColor(QPalette::Window, artwork::kSkyBlue);
    setPalette(pal);
    setAutoFillBackground(true);
    setMinimumSize(SizeOnScreen({740, 550}, this));

    const qreal dpr = devicePixelRatioF();
    ImageList1 = artwork::ToolButtonFaces(dpr);
    ImageList4 = artwork::SearchToggleFaces(dpr);
    ImageList5 = artwork::SearchPanelFaces(dpr);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(5, 5, 5, 5);
    outer->setSpacing(0);

    Panel4 = new TPanel(this, "Panel4");
    Panel4->setFixedHeight(70);
    connect(Panel4, &TPanel::MouseMove, this, [this] { Panel4MouseMove(); });
    outer->addWidget(Panel4);
    CreateToolButtons();

    Bevel1 = new TBevel(this, "Bevel1");
    outer->addWidget(Bevel1);

    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    outer->addLayout(middle, 1);
    CreateNavigationPanel();
    middle->addWidget(Panel2);
    Splitter1 = new TSplitter(this, "Splitter1", Panel2, 100);
    middle->addWidget(Splitter1);
    ClientArea = new QWidget(this);
    ClientArea->setObjectName("ClientArea");
    // Every frame takes the whole area; the one shown hides the others, or,
    // the search's criteria, lies over the page.
    auto* client = new QGridLayout(ClientArea);
    client->setContentsMargins(0, 0, 0, 0);
    client->setSpacing(0);
    middle->addWidget(ClientArea, 1);
    MainFrame1 = new TMainFrame(ClientArea);
    PlaceInClientArea(MainFrame1);
    connect(MainFrame1, &TMainFrame::DocumentComplete, this,
            [this](const QString& path) { MainFrame1CppWebBrowser1DocumentComplete(path); });
    connect(MainFrame1, &TMainFrame::ProgramLink, this,
            [this](const QString& url) { MainFrame1ProgramLink(url); });

    Bevel4 = new TBevel(this, "Bevel4");
    outer->addWidget(Bevel4);
    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    SetAccessibleRole(Label1, QAccessible::StatusBar);
    Label1->setAccessibleName(U("Строка состояния"));
    Label1->setAlignment(Qt::AlignCenter);
    QFont statusFont(QStringLiteral("Tahoma"));
    statusFont.setPixelSize(11);  // 8 points at 96 dots per inch
    statusFont.setBold(true);
    Label1->setFont(statusFont);
    QPalette labelPal = Label1->palette();
    labelPal.setColor(QPalette::WindowText, Qt::black);
    Label1->setPalette(labelPal);
    outer->addWidget(Label1);

    CreateMenus();
    InstallMainKeys(*this);
    // A cache that cannot be written is told in a message, as it was when
    // the write was part of the command.
    catalog::SetTreeCacheWriteErrorSink([this](const std::string& message) {
        QMetaObject::invokeMethod(
            this,
            [this, message] {
                ShowMessage(FromUtf8(program::kApplicationTitle), FromUtf8(message),
                            MsgIcon::Error, this);
            },
            Qt::QueuedConnection);
    });

    // The restored window stands in the middle of the desktop.
    resize(SizeOnScreen({1000, 700}, this));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TMainForm::~TMainForm() {
    // The last cache asked for reaches the disk before the window goes.
    catalog::WaitForTreeCacheWrites();
    catalog::SetTreeCacheWriteErrorSink({});
    if (MainForm == this) MainForm = nullptr;
}

void TMainForm::CreateToolButtons() {
    Image3 = new TPictureButton(Panel4, "Image3", {300, 70});
    Image3->SetPicture(artwork::Logo(devicePixelRatioF()));
    SetAccessibleRole(Image3, QAccessible::Graphic);
    Image3->setAccessibleName(U("Логотип БД \"Силвар\""));
    Image3->setFocusPolicy(Qt::NoFocus);
    Image3->move(0, 0);

    struct ToolButton {
        TPictureButton** button;
        const char* name;
        const char* hint;
        bool enabled;
    };
    const ToolButton buttons[] = {
        {&Image1, "Image1", "Информация о программе...", true},
        {&Image2, "Image2", "Настройки и служебные функции...", true},
        {&Image4, "Image4", "Автоматическое обновление БД...", true},
        {&Image5, "Image5", "Предварительный просмотр...", false},
        {&Image6, "Image6", "Печать...", false},
        {&Image7, "Image7", "Сохранить информацию...", false},
    };
    int k = 0;
    for (const ToolButton& s : buttons) {
        auto* b = new TPictureButton(Panel4, s.name, {50, 50});
        b->setToolTip(U(s.hint));
        b->setCursor(Qt::PointingHandCursor);
        b->setEnabled(s.enabled);
        b->SetPicture(ImageList1.Face(3 * k));  // the initial picture: the normal face
        b->Tag = 0;                             // the look flag
        *s.button = b;
        connect(b, &TPictureButton::MouseMove, this, [this, k] { ToolMouseMove(k); });
        connect(b, &TPictureButton::MouseDown, this, [this, k] { ToolMouseDown(k); });
        connect(b, &TPictureButton::MouseUp, this, [this, k] { ToolMouseUp(k); });
        ++k;
    }
    connect(Image1, &TPictureButton::Click, this, [this] { Image1Click(); });
    connect(Image2, &TPictureButton::Click, this, [this] { Image2Click(); });
    connect(Image4, &TPictureButton::Click, this, [this] { Image4Click(); });
    connect(Image5, &TPictureButton::Click, this, [this] { Image5Click(); });
    connect(Image6, &TPictureButton::Click, this, [this] { Image6Click(); });
    connect(Image7, &TPictureButton::Click, this, [this] { Image7Click(); });
}

void TMainForm::CreateNavigationPanel() {
    Panel2 = new QWidget(this);
    Panel2->setObjectName("Panel2");
    Panel2->setFixedWidth(190);
    auto* layout = new QVBoxLayout(Panel2);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(0);

    TreeView1 = new TTreeView(Panel2, "TreeView1");
    TreeView1->setAccessibleName(U("Производители и модели"));
    TreeModel = new TModelTreeModel(this);
    TreeView1->setModel(TreeModel);
    connect(TreeView1, &TTreeView::MouseUp, this,
            [this](Qt::MouseButton button, QPoint) { TreeView1MouseUp(button); });
    // Return or Enter on a model opens it, as a left click does.
    connect(TreeView1, &TTreeView::OpenKeyPressed, this,
            [this](const QModelIndex&) { TreeView1MouseUp(Qt::LeftButton); });
    connect(TreeView1, &QTreeView::expanded, this,
            [this](const QModelIndex& index) { TreeView1Expanding(index); });
    QuickFilter1 = new TQuickFilter(Panel2, TreeView1, TreeModel);
    connect(QuickFilter1, &TQuickFilter::OpenModel, this,
            [this] { TreeView1MouseUp(Qt::LeftButton); });
    layout->addWidget(QuickFilter1);
    layout->addSpacing(3);
    layout->addWidget(TreeView1, 1);

    Image8 = new TPictureButton(Panel2, "Image8", {180, 30});
    Image8->setToolTip(U("Панель поиска..."));
    Image8->setCursor(Qt::PointingHandCursor);
    Image8->SetCenter(true);
    Image8->SetPicture(ImageList4.Face(1));  // the down arrow
    Image8->Tag = 0;
    connect(Image8, &TPictureButton::MouseDown, this, [this] { Image8MouseDown(); });
    connect(Image8, &TPictureButton::Click, this, [this] { Image8Click(); });
    connect(Image8, &TPictureButton::MouseUp, this, [this] { Image8MouseUp(); });
    layout->addWidget(Image8);
}

void TMainForm::CreateMenus() {
    auto item = [](QMenu* menu, const char* name, const char* text) {
        QAction* a = menu->addAction(U(text));
        a->setObjectName(name);
        return a;
    };
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    PopupMenu1->setAccessibleName(U("Настройки и служебные функции"));
    N4 = item(PopupMenu1, "N4", "Редактировать");
    N4->setEnabled(false);
    N1 = item(PopupMenu1, "N1", "Добавить");
    N2 = PopupMenu1->addSeparator();
    N2->setObjectName("N2");
    N3 = item(PopupMenu1, "N3", "Поверх всех окон");
    N3->setCheckable(true);
    connect(N4, &QAction::triggered, this, [this] { N4Click(); });
    connect(N1, &QAction::triggered, this, [this] { N1Click(); });
    connect(N3, &QAction::triggered, this, [this] { N3Click(); });
    PopupMenu1->addSeparator();
    CSV1 = item(PopupMenu1, "CSV1", "Экспорт каталога в CSV...");
    connect(CSV1, &QAction::triggered, this, [this] { CSV1Click(); });
    UndoUpdate1 = item(PopupMenu1, "UndoUpdate1", "Отменить последнее обновление");
    connect(UndoUpdate1, &QAction::triggered, this, [this] { UndoLastUpdateClick(this); });
    // Enabled only while a backup of the last update is there to go back to.
    connect(PopupMenu1, &QMenu::aboutToShow, this,
            [this] { UndoUpdate1->setEnabled(CanUndoUpdate(this)); });

    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName("PopupMenu2");
    PopupMenu2->setAccessibleName(U("Сохранить информацию"));
    CHTML1 = item(PopupMenu2, "CHTML1", "Cохранить в виде HTML файла...");  // a Latin C
    MSWord1 = item(PopupMenu2, "MSWord1", "Экспорт в MS Word...");
    connect(CHTML1, &QAction::triggered, this, [this] { CHTML1Click(); });
    connect(MSWord1, &QAction::triggered, this, [this] { MSWord1Click(); });
    PDF1 = item(PopupMenu2, "PDF1", "Сохранить в PDF...");
    connect(PDF1, &QAction::triggered, this, [this] { PDF1Click(); });
    PopupMenu2->addSeparator();
    CompareReport1 = item(PopupMenu2, "CompareReport1", "Сравнить модели отчёта");
    CompareReport1->setEnabled(false);
    connect(CompareReport1, &QAction::triggered, this, [this] { CompareReport1Click(); });

    PopupMenu3 = new QMenu(this);
    PopupMenu3->setObjectName("PopupMenu3");
    PopupMenu3->setAccessibleName(U("Информация о программе"));
    N5 = item(PopupMenu3, "N5", "О программе...");
    N6 = item(PopupMenu3, "N6", "На сайт разработчика...");
    connect(N5, &QAction::triggered, this, [this] { ShowAboutForm(this); });
    connect(N6, &QAction::triggered, this, [this] { N6Click(); });
}

void TMainForm::PlaceInClientArea(QWidget* frame) {
    frame->setParent(ClientArea);
    static_cast<QGridLayout*>(ClientArea->layout())->addWidget(frame, 0, 0);
}

// ---- status line

void TMainForm::SetStatusText(const std::string& cp1251) { Label1->setText(FromCp1251(cp1251)); }

QString TMainForm::StatusText() const { return Label1->text(); }

// ---- show, close, resize

void TMainForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shown_) return;
    shown_ = true;
    try {
        FormShow();
    } catch (const std::exception& e) {
        // The splash stands on top of everything: it goes before the message,
        // or it would hide the message and stay over an empty window.
        CloseSplash();
        TApplication::ShowException(e);
    }
}

void TMainForm::FormShow() {
    const std::string cache = program::Path(ProgramFolder, program::kTreeCache);
    if (program::TreeCachePreloaded(cache) || std::filesystem::exists(cache)) {
        TreeModel->Refill([&](catalog::ModelTree& tree) {
            if (!program::TakePreloadedTree(cache, tree)) catalog::LoadModelTreeCache(tree, cache);
        });
        // The cache stands for the table as it is opened.
        treeCountKnown_ = DM && DM->Tel.Active();
        if (treeCountKnown_) treeChangeCount_ = DM->Tel.ChangeCount();
    } else {
        RebuildModelTree();
    }
    // The model pages are made from the template: the first of them is then
    // laid out as fast as the rest.
    MainFrame1->PrepareLayoutOf(program::Path(ProgramFolder, program::kTemplate));
    MainFrame1->Navigate(program::Path(ProgramFolder, program::kStartPage));
    CloseSplash();
    // After the start's own work: the search's index, when its file needs it.
    constexpr int kIndexAfterStartMs = 300;
    QTimer::singleShot(kIndexAfterStartMs, this, [this] {
        if (DM) TSearchPanel::Of(*this).PrepareIndexAfterStart();
    });
}

void TMainForm::CloseSplash() {
    if (!FormLoad) return;
    FormLoad->hide();
    FormLoad->close();
    FormLoad->deleteLater();
    FormLoad = nullptr;
}

void TMainForm::RebuildModelTree() {
    if (!DM) throw Error("Каталог не открыт");
    treeCountKnown_ = false;
    TreeModel->Refill([](catalog::ModelTree& tree) { catalog::BuildModelTree(tree, DM->Tel); });
    treeChangeCount_ = DM->Tel.ChangeCount();
    treeCountKnown_ = true;
    SaveTreeCacheOrTell();
}

void TMainForm::UpdateModelTree() {
    if (!AppendPostedModel()) RebuildModelTree();
}

bool TMainForm::AppendPostedModel() {
    if (!DM || !treeCountKnown_ || !DM->Tel.Active() || TreeModel->Filtered()) return false;
    db::Table& tel = DM->Tel;
    const auto changed = tel.RowsChangedSince(treeChangeCount_);
    if (!changed || changed->empty()) return false;
    const int64_t posted = changed->front();
    for (int64_t rowid : *changed)
        if (rowid != posted) return false;
    const catalog::ModelTree& tree = TreeModel->Tree();
    // The tree held every record but this one, and this one is the last in
    // physical order: the place a rebuild's walk would give it.
    const size_t makers = tree.TopLevel().size();
    if (tree.Size() + 1 != makers + static_cast<size_t>(tel.RecordCount())) return false;
    const int64_t current = tel.Bookmark();
    tel.Last();
    const bool last = tel.Bookmark() == posted;
    tel.GotoBookmark(posted);
    const std::string maker = tel.FieldAsText(catalog::kFirm);
    const std::string model = tel.FieldAsText(catalog::kModel);
    tel.GotoBookmark(current);
    if (!last || !catalog::TreeCacheCanHold(maker) || !catalog::TreeCacheCanHold(model))
        return false;
    TreeModel->Refill([&](catalog::ModelTree& t) {
        catalog::ModelTree::NodeId parent = catalog::ModelTree::kRoot;
        for (auto node : t.TopLevel())
            if (t.Text(node) == maker) parent = node;  // the last of equal texts, as a walk adds to
        if (parent == catalog::ModelTree::kRoot) parent = t.Add(catalog::ModelTree::kRoot, maker);
        t.Add(parent, model);
    });
    treeChangeCount_ = tel.ChangeCount();
    TimingTrace::Step("model appended to the tree");
    SaveTreeCacheOrTell();
    TimingTrace::Step("tree cache written");
    return true;
}

void TMainForm::SaveTreeCacheOrTell() {
    const std::string cache = program::Path(ProgramFolder, program::kTreeCache);
    // A name the cache cannot hold would make every later start fail: the
    // tree stays as the table gives it, no cache is written (an older one
    // goes, so the next start builds from the table too), and the user is
    // told once which record it is.
    if (const std::string refusal = catalog::TreeCacheRefusal(TreeModel->Tree());
        !refusal.empty()) {
        catalog::RemoveTreeCache(cache);
        if (refusal != treeCacheRefusal_) {
            treeCacheRefusal_ = refusal;
            ShowMessage(FromUtf8(program::kApplicationTitle), FromUtf8(refusal), MsgIcon::Warning,
                        this);
        }
        return;
    }
    catalog::SaveModelTreeCacheInBackground(TreeModel->Tree(), cache);
}

void TMainForm::TreeCacheOutdated() {
    catalog::RemoveTreeCache(program::Path(ProgramFolder, program::kTreeCache));
}

void TMainForm::WaitForTreeCache() { catalog::WaitForTreeCacheWrites(); }

void TMainForm::closeEvent(QCloseEvent* event) {
    if (!EditorEditsSettled()) return event->ignore();
    FormClose();
    event->accept();
}

void TMainForm::FormClose() {
    RemoveQuietly(TempPagePath);
    if (std::string photo = PhotoPathOrEmpty(ProgramFolder, PagePhotoName); !photo.empty())
        RemoveQuietly(photo);
    for (int i = 0; i < ReportCount && i < static_cast<int>(ReportPhotoNames.size()); ++i)
        if (std::string photo = PhotoPathOrEmpty(ProgramFolder, ReportPhotoNames[i]);
            !photo.empty())
            RemoveQuietly(photo);
    if (FindTreeView) {
        delete FindTreeView.data();
        for (auto& b : MYFNDIMG) delete b.data();
        delete MYFNDPANEL.data();
    }
    delete EditFrame.data();
    delete FindFrame.data();
    delete UpLinkFrame.data();
    // A splash window left open by a failed start must not keep the program alive.
    if (FormLoad) FormLoad->close();
}

void TMainForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FormResize();
}

void TMainForm::FormResize() {
    // The window's width as its minimum counts it: without the window
    // manager's frame, so at the smallest width the row starts at 365.
    const auto buttons = ToolButtons();
    int left = width() - Image1->width() - 25;
    for (TPictureButton* b : buttons) {
        if (b != Image1) left = left - b->width() - 10;
        b->move(left, 10);
    }
}

// ---- tool buttons

std::array<TPictureButton*, 6> TMainForm::ToolButtons() const {
    return {Image1, Image2, Image4, Image5, Image6, Image7};
}

void TMainForm::ToolMouseMove(int k) { ToolButtons()[k]->DrawHotFace(ImageList1, 3 * k + 1); }
void TMainForm::ToolMouseDown(int k) { ToolButtons()[k]->DrawFace(ImageList1, 3 * k + 2); }
void TMainForm::ToolMouseUp(int k) { ToolButtons()[k]->DrawFace(ImageList1, 3 * k + 1); }

void TMainForm::Panel4MouseMove() {
    int k = 0;
    for (TPictureButton* b : ToolButtons()) b->DrawNormalFace(ImageList1, 3 * k++);
}

QPoint TMainForm::PopupPoint(QPoint windowTopLeft, const QRect& button, int d) {
    return {windowTopLeft.x() + button.left() - d,
            windowTopLeft.y() + button.top() + button.height() + 30};
}

QPoint TMainForm::OuterTopLeft() {
    // The frame's size is taken the first time the window manager tells it
    // and kept: a window re-created for "Поверх всех окон" reports its frame
    // late, and the menus would move.
    const QPoint offset = geometry().topLeft() - frameGeometry().topLeft();
    if (!frameKnown_ && offset != QPoint()) {
        frameOffset_ = offset;
        frameKnown_ = true;
    }
    return geometry().topLeft() - frameOffset_;
}

void TMainForm::Image1Click() {
    PopupMenu3->popup(PopupPoint(OuterTopLeft(), Image1->geometry(), 100));
}

void TMainForm::Image2Click() {
    PopupMenu1->popup(PopupPoint(OuterTopLeft(), Image2->geometry(), 50));
}

void TMainForm::Image7Click() {
    CompareReport1->setEnabled(pageCommands_.compare && ReportCount >= 2);
    PopupMenu2->popup(PopupPoint(OuterTopLeft(), Image7->geometry(), 150));
}

void TMainForm::Image4Click() { ShowUpdateFrame(this); }

void TMainForm::Image5Click() { MainFrame1->PrintPreview(); }
void TMainForm::Image6Click() { MainFrame1->Print(); }
void TMainForm::CHTML1Click() { MainFrame1->SaveAs(); }

void TMainForm::MSWord1Click() {
    const bool modelShown = DM && !PagePhotoName.empty();
    TWordExport::Of(this).Export(modelShown ? exporting::CardOfCurrentRecord(DM->Tel)
                                            : exporting::ModelCard{});
}

namespace {

// "<maker> <model>" of the current record.
QString ModelDisplayName(db::Table& tel) {
    // A name another tool wrote shows as stored (see BuildModelTree).
    return FromUtf8(text::MendUtf8(tel.FieldAsStoredText(catalog::kFirm))) + " " +
           FromUtf8(text::MendUtf8(tel.FieldAsStoredText(catalog::kModel)));
}

}  // namespace

void TMainForm::PDF1Click() {
    const bool modelShown =
        DM && MainFrame1->DocumentPath() == QString::fromStdString(TempPagePath);
    SavePageAsPdf(*MainFrame1, ProposedPdfName(modelShown ? ModelDisplayName(DM->Tel) : QString(),
                                               MainFrame1->CppWebBrowser1->title()));
}

void TMainForm::CSV1Click() {
    ExportCatalogToCsv(this, program::Path(ProgramFolder, program::kSystemDir));
}

void TMainForm::WordApplication1Quit() { TWordExport::Of(this).Quit(); }

void TMainForm::Image8Click() { TSearchPanel::Of(*this).Image8Click(); }

void TMainForm::Image8MouseDown() { Image8->DrawFace(ImageList4, Image8->Tag == 0 ? 2 : 5); }
void TMainForm::Image8MouseUp() { Image8->DrawFace(ImageList4, Image8->Tag == 0 ? 1 : 4); }

// ---- menus

void TMainForm::N1Click() { TEditFrame::N1Click(); }

void TMainForm::N4Click() { TEditFrame::N4Click(); }

void TMainForm::N3Click() {
    const Qt::WindowStates state = windowState();
    const bool visible = isVisible();
    const QPoint at = pos();  // the frame's corner
    setWindowFlag(Qt::WindowStaysOnTopHint, N3->isChecked());
    // Changing the window's flags hides it; it comes back as it was.
    setWindowState(state);
    if (visible) {
        show();
        RestoreFramePosition(this, at);
    }
}

void TMainForm::N6Click() {
    const std::string address = app::DeveloperSiteAddress(Registry());
    QDesktopServices::openUrl(QUrl(FromUtf8(address)));
}

// ---- command modes

bool TMainForm::SearchPanelExists() const { return !FindTreeView.isNull(); }

bool TMainForm::SearchPanelVisible() const { return FindTreeView && !FindTreeView->isHidden(); }

void TMainForm::EnableSearchButtons(bool enable) {
    for (auto& b : MYFNDIMG)
        if (b) b->setEnabled(enable);
}

void TMainForm::SetUiMode(int mode) {
    switch (mode) {
        case 0:
            for (QWidget* w : {Image4, Image5, Image6, Image7}) w->setEnabled(true);
            CHTML1->setEnabled(true);
            MSWord1->setEnabled(true);
            N4->setEnabled(true);
            if (EditFrame && DM && DM->Tel.State() != db::DataSetState::Insert &&
                RefillEditorFields)
                RefillEditorFields();
            break;
        case 1:
            for (QWidget* w : {Image4, Image5, Image6, Image7, Image8}) w->setEnabled(false);
            N1->setEnabled(false);
            N4->setEnabled(false);
            if (SearchPanelExists() && SearchPanelVisible()) EnableSearchButtons(false);
            break;
        case 2:
            Image8->setEnabled(true);
            N1->setEnabled(true);
            if (SearchPanelExists() && SearchPanelVisible()) EnableSearchButtons(true);
            break;
        case 3:
            N1->setEnabled(false);
            break;
        case 4:
            N1->setEnabled(true);
            break;
        case 5:
            N4->setEnabled(false);
            Image4->setEnabled(false);
            break;
        case 6:
            for (QWidget* w : {Image4, Image5, Image6, Image7, Image8}) w->setEnabled(false);
            N1->setEnabled(false);
            N4->setEnabled(false);
            if (SearchPanelExists() && SearchPanelVisible()) {
                FindTreeView->setEnabled(false);
                FindTreeView->SetBackground(TTreeView::DisabledGrey());
                EnableSearchButtons(false);
            }
            if (!TreeView1->isHidden()) {
                TreeView1->setEnabled(false);
                TreeView1->SetBackground(TTreeView::DisabledGrey());
            }
            break;
        case 7:
            Image4->setEnabled(true);
            Image8->setEnabled(true);
            if (SearchPanelVisible()) {
                FindTreeView->setEnabled(true);
                FindTreeView->SetBackground(Qt::white);
                EnableSearchButtons(true);
            } else {
                N1->setEnabled(true);
            }
            if (!TreeView1->isHidden()) {
                TreeView1->setEnabled(true);
                TreeView1->SetBackground(Qt::white);
            }
            break;
        case 8:
            Image4->setEnabled(true);
            break;
        default:
            break;
    }
}

// ---- the tree

void TMainForm::ShowModelPage() {
    TimingTrace::Step("model located");
    pages::RenderModelPage(DM->Tel, DM->Pars, ProgramFolder, TempPagePath, PagePhotoName);
    TimingTrace::Step("page rendered");
    MainFrame1->Navigate(TempPagePath);
    TimingTrace::Step("page handed to the view");
    SetUiMode(0);
    TimingTrace::Step("commands set");
}

void TMainForm::AddModelToReport(const std::string& maker, const std::string& model) {
    if (!DM || TreeModel->Tree().Empty()) return;
    const pages::ReportStep step = pages::AddModelToReport(
        DM->Tel, DM->Pars, ProgramFolder, ReportPhotoNames, ReportCount, maker, model);
    if (step == pages::ReportStep::Cleared) ReportModels.clear();
    if (step != pages::ReportStep::Added) return;
    ReportModels.push_back({maker, model});
    MainFrame1->Navigate(program::Path(ProgramFolder, program::kUserReport));
}

void TMainForm::CompareReport1Click() { ShowComparison(false); }

void TMainForm::ShowComparison(bool differencesOnly) {
    if (!DM) return;
    pages::RenderComparison(DM->Tel, DM->Pars, ProgramFolder, ReportModels);
    MainFrame1->Navigate(program::Path(
        ProgramFolder, differencesOnly ? pages::kCompareDiffPage : pages::kComparePage));
}

void TMainForm::RemoveFromReport(int slot) {
    if (!DM) return;
    const bool differencesOnly = MainFrame1->DocumentPath() ==
                                 FromUtf8(program::Path(ProgramFolder, pages::kCompareDiffPage));
    pages::RemoveFromReport(DM->Tel, DM->Pars, ProgramFolder, ReportPhotoNames, ReportCount,
                            ReportModels, slot, PagePhotoName);
    if (ReportCount > 0)
        ShowComparison(differencesOnly);
    else
        MainFrame1->Navigate(program::Path(ProgramFolder, program::kUserReport));
}

void TMainForm::TreeView1MouseUp(Qt::MouseButton button) {
    if (button != Qt::LeftButton && button != Qt::RightButton) return;
    TimingTrace::Begin("main tree click");
    const QModelIndex current = TreeView1->currentIndex();
    if (!current.isValid() || !TreeView1->selectionModel()->isSelected(current)) return;
    const catalog::ModelTree& tree = TreeModel->Tree();
    const auto node = TreeModel->Node(current);
    if (!tree.IsModel(node)) return;
    // Copies: what follows may refill the tree.
    const std::string maker(tree.Text(tree.Parent(node)));
    const std::string model(tree.Text(node));
    if (button == Qt::LeftButton) {
        if (DM && EditorEditsSettled() && catalog::LocateModel(DM->Tel, maker, model))
            ShowModelPage();
    } else {
        AddModelToReport(maker, model);
    }
}

void TMainForm::TreeView1Expanding(const QModelIndex& index) {
    const catalog::ModelTree& tree = TreeModel->Tree();
    const auto node = TreeModel->Node(index);
    SetStatusText(catalog::MakerExpandText(tree.Text(node), tree.Children(node).size(),
                                           DM ? DM->Tel.RecordCount() : 0));
}

// ---- the browser

void TMainForm::MainFrame1CppWebBrowser1DocumentComplete(const QString& path) {
    TimingTrace::Step("load finished");
    auto is = [&](std::string_view rel) {
        return path == FromUtf8(program::Path(ProgramFolder, rel));
    };
    const pages::ShownPage page = path == FromUtf8(TempPagePath) ? pages::ShownPage::ModelPage
                                  : is(pages::kComparePage) || is(pages::kCompareDiffPage)
                                      ? pages::ShownPage::Comparison
                                  : is(program::kUserReport) ? pages::ShownPage::Report
                                                             : pages::ShownPage::Other;
    ApplyPageCommands(pages::CommandsFor(page, ReportCount));
}

void TMainForm::ApplyPageCommands(const pages::PageCommands& commands) {
    pageCommands_ = commands;
    Image5->setEnabled(commands.preview);
    Image6->setEnabled(commands.print);
    Image7->setEnabled(commands.saveMenu);
    CHTML1->setEnabled(commands.saveHtml);
    MSWord1->setEnabled(commands.exportCard);
    CompareReport1->setEnabled(commands.compare);
}

void TMainForm::MainFrame1ProgramLink(const QString& url) {
    if (const auto slot = pages::RemoveLinkSlot(url.toStdString())) RemoveFromReport(*slot);
}

}  // namespace silvar::ui
