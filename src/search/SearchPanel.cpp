#include "search/SearchPanel.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>

#include "app/Application.h"
#include "app/DataModule.h"
#include "app/MainForm.h"
#include "app/ModelTreeModel.h"
#include "app/TempForm.h"
#include "catalog/model_tree.h"
#include "catalog/param_catalogue.h"
#include "catalog/program.h"
#include "pages/MainFrame.h"
#include "platform/dataset.h"
#include "search/FindFrame.h"
#include "search/index_memo.h"
#include "search/profile.h"
#include "search/range_values.h"
#include "search/search_index.h"
#include "search/search_query.h"
#include "ui/Dialogs.h"
#include "ui/Panel.h"
#include "ui/PictureButton.h"
#include "ui/timing_trace.h"

namespace silvar::ui {
namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }
QString Hint(int k) { return FromUtf8(TSearchPanel::FindHints()[static_cast<size_t>(k)]); }

constexpr int kFrameHidden = 5;  // MYFNDIMG2's Tag: the browser frame is shown
constexpr int kFrameShown = 7;

const QString kProfileFilter = QString::fromUtf8("Файл профиля поиска (*.fpf)");

}  // namespace

TSearchPanel::TSearchPanel(TMainForm& mainForm) : QObject(&mainForm), main_(mainForm) {
    setObjectName("SearchPanel");
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                     [this] { ProgramClosing(); });
}

void TSearchPanel::ProgramClosing() {
    indexBuild_.Stop();
    if (TFindFrame* frame = FindFrameOf(main_)) frame->WriteBackIndex();
}

TSearchPanel& TSearchPanel::Of(TMainForm& mainForm) {
    if (auto* panel = mainForm.findChild<TSearchPanel*>("SearchPanel", Qt::FindDirectChildrenOnly))
        return *panel;
    return *new TSearchPanel(mainForm);
}

const std::vector<std::string>& TSearchPanel::FindHints() {
    static const std::vector<std::string> hints = {
        "Панель поиска...", "Панель навигации...", "Загрузить профиль поиска...",
        "Сохранить профиль поиска...", "Править профиль поиска..."};
    return hints;
}

void TSearchPanel::CreateControls() {
    auto* layout = static_cast<QVBoxLayout*>(main_.Panel2->layout());
    auto* tree = new TTreeView(main_.Panel2, "FindTreeView");
    tree->setAccessibleName(U("Результаты поиска"));
    results_ = new TModelTreeModel(tree);
    tree->setModel(results_);
    connect(tree, &TTreeView::MouseUp, this, [this](Qt::MouseButton button, QPoint) {
        if (button == Qt::LeftButton) ONMYTREEVIEWCLICK();
    });
    // Return or Enter on a result opens it, as a left click does.
    connect(tree, &TTreeView::OpenKeyPressed, this, [this] { ONMYTREEVIEWCLICK(); });
    layout->insertWidget(layout->indexOf(main_.TreeView1) + 1, tree, 1);

    auto* bar = new TPanel(main_.Panel2, "MYFNDPANEL");
    bar->setFixedHeight(35);
    bar->setAccessibleName(U("Профили поиска"));
    layout->insertWidget(layout->indexOf(tree) + 1, bar);

    struct ButtonLook {
        const char* name;
        const char* action;
        int left, face, hint;
    };
    const ButtonLook looks[] = {{"MYFNDIMG0", "Загрузить профиль поиска", 5, 0, 2},
                                {"MYFNDIMG1", "Сохранить профиль поиска", 35, 2, 3},
                                {"MYFNDIMG2", "Показать или скрыть критерии поиска", 65, 4, 4}};
    for (int i = 0; i < 3; ++i) {
        auto* b = new TPictureButton(bar, looks[i].name, {25, 25});
        b->move(looks[i].left, 5);
        b->setCursor(Qt::PointingHandCursor);
        b->setToolTip(Hint(looks[i].hint));
        b->setAccessibleName(U(looks[i].action));
        b->DrawFace(main_.ImageList5, looks[i].face);
        main_.MYFNDIMG[static_cast<size_t>(i)] = b;
    }
    TPictureButton* b0 = main_.MYFNDIMG[0];
    TPictureButton* b1 = main_.MYFNDIMG[1];
    TPictureButton* b2 = main_.MYFNDIMG[2];
    b2->Tag = kFrameHidden;
    connect(b0, &TPictureButton::MouseDown, this, [this] { MYFNDIMG0_ONMOUSEDOWN(); });
    connect(b0, &TPictureButton::MouseUp, this, [this] { MYFNDIMG0_ONMOUSEUP(); });
    connect(b1, &TPictureButton::MouseDown, this, [this] { MYFNDIMG1_ONMOUSEDOWN(); });
    connect(b1, &TPictureButton::MouseUp, this, [this] { MYFNDIMG1_ONMOUSEUP(); });
    connect(b2, &TPictureButton::MouseDown, this, [this] { MYFNDIMG2_ONMOUSEDOWN(); });
    connect(b2, &TPictureButton::Click, this, [this] { ONMYFNDIMG2_CLICK(); });
    connect(b2, &TPictureButton::MouseUp, this, [this] { MYFNDIMG2_ONMOUSEUP(); });

    // Tab goes from the model tree to the result tree and its buttons, then
    // to the search toggle, as they stand in the panel.
    QWidget::setTabOrder(main_.TreeView1, tree);
    QWidget::setTabOrder(tree, b0);
    QWidget::setTabOrder(b0, b1);
    QWidget::setTabOrder(b1, b2);
    QWidget::setTabOrder(b2, main_.Image8);
    main_.FindTreeView = tree;
    main_.MYFNDPANEL = bar;
    tree->show();
    bar->show();
}

void TSearchPanel::Image8Click() {
    if (!main_.FindTreeView) CreateControls();
    auto* layout = static_cast<QVBoxLayout*>(main_.Panel2->layout());
    TPictureButton* image8 = main_.Image8;
    layout->removeWidget(image8);
    // The keyboard goes from the tree hidden to the tree shown in its place,
    // not to whatever control follows it.
    QWidget* focus = QApplication::focusWidget();
    const bool treeFocused = focus == main_.TreeView1 || focus == main_.FindTreeView;
    if (image8->Tag == 0) {
        TimingTrace::Begin("search arrow");
        image8->Tag = 1;
        layout->insertWidget(0, image8);  // at the top of the panel
        main_.FindTreeView->show();
        if (treeFocused) main_.FindTreeView->setFocus(Qt::OtherFocusReason);
        main_.TreeView1->hide();
        main_.MYFNDPANEL->show();
        main_.SetUiMode(3);
        image8->setToolTip(Hint(1));
        main_.SetStatusText(ToCp1251(U("Поиск по БД: Задайте/загрузите критерии для поиска...")));
        StartIndexBuild();  // works while the frame is made and shown
        ONMYFNDIMG2_CLICK();
        RedrawFindToggle();
    } else {
        image8->Tag = 0;
        layout->addWidget(image8);  // at the bottom again
        main_.TreeView1->show();
        if (treeFocused) main_.TreeView1->setFocus(Qt::OtherFocusReason);
        main_.FindTreeView->hide();
        main_.MYFNDPANEL->hide();
        main_.SetUiMode(4);
        image8->setToolTip(Hint(0));
        if (main_.MYFNDIMG[2]->Tag == kFrameShown) {
            ONMYFNDIMG2_CLICK();
            RedrawFindToggle();
        }
        main_.SetStatusText(program::ModelCountText(DM ? DM->Tel.RecordCount() : 0));
    }
}

void TSearchPanel::ONMYFNDIMG2_CLICK() {
    TPictureButton* toggle = main_.MYFNDIMG[2];
    if (!toggle) return;
    if (toggle->Tag == kFrameHidden) {
        toggle->Tag = kFrameShown;
        ShowFindFrame(main_);
        main_.repaint();
        if (!main_.ValueListsLoaded)
            RunWithWaitNotice(&main_,
                              U("Обновление и оптимизация\nбазы данных\nдля ускорения поиска..."),
                              [this] { FindFrameOf(main_)->FillValueLists(); });
        main_.SetUiMode(5);
        TimingTrace::Step("criteria shown, lists filled");
    } else if (toggle->Tag == kFrameShown) {
        HideFindFrame(true);
    }
}

void TSearchPanel::HideFindFrame(bool startPage) {
    TPictureButton* toggle = main_.MYFNDIMG[2];
    if (!toggle || toggle->Tag != kFrameShown) return;
    toggle->Tag = kFrameHidden;
    // A model's page that follows at once is the only page loaded: a start
    // page before it would be a second load for the view to lay out and paint.
    if (startPage)
        main_.MainFrame1->Navigate(program::Path(main_.ProgramFolder, program::kStartPage));
    const auto uncover = [this] {
        // Unless the criteria have been asked for again meanwhile.
        if (main_.MYFNDIMG[2]->Tag != kFrameHidden) return;
        if (main_.FindFrame) main_.FindFrame->hide();
        main_.MainFrame1->SetCovered(false);
        main_.MainFrame1->show();
    };
    if (startPage) {
        uncover();
    } else {
        QObject::connect(main_.MainFrame1, &TMainFrame::DocumentComplete, this, uncover,
                         Qt::SingleShotConnection);
        // A page that takes longer than that is awaited in the open.
        constexpr int kLongestCoveredMs = 3000;
        QTimer::singleShot(kLongestCoveredMs, this, uncover);
    }
    main_.SetUiMode(8);
}

void TSearchPanel::PrepareIndexAfterStart() {
    if (main_.ValueListsLoaded || !DM || !DM->Tel.Active() || indexBuild_.Started()) return;
    // A file at least as new as the catalog is taken as current here; the
    // search itself checks that it describes the very file and builds if not.
    namespace fs = std::filesystem;
    std::error_code ec, ecIndex;
    const auto catalogTime = fs::last_write_time(DM->Tel.FilePath(), ec);
    const auto indexTime =
        fs::last_write_time(DM->Database1.Folder() + std::string(search::kIndexFile), ecIndex);
    if (!ec && !ecIndex && indexTime >= catalogTime) return;
    StartIndexBuild();
}

void TSearchPanel::StartIndexBuild() {
    if (main_.ValueListsLoaded || !DM || !DM->Tel.Active() || indexBuild_.Started()) return;
    indexBuild_.Start(DM->Tel, DM->Pars.RecordCount(),
                      DM->Database1.Folder() + std::string(search::kIndexFile));
}

void TSearchPanel::RedrawFindToggle() {
    if (TPictureButton* toggle = main_.MYFNDIMG[2])
        toggle->DrawFace(main_.ImageList5, toggle->Tag - 1);
}

void TSearchPanel::ONMYTREEVIEWCLICK() {
    TimingTrace::Begin("result tree click");
    TTreeView* tree = main_.FindTreeView;
    if (!tree || !results_ || results_->Tree().Empty()) return;
    const QModelIndex current = tree->currentIndex();
    if (!current.isValid() || !tree->selectionModel()->isSelected(current)) return;
    const catalog::ModelTree& t = results_->Tree();
    const auto node = results_->Node(current);
    if (!t.IsModel(node)) return;
    const std::string maker(t.Text(t.Parent(node)));
    const std::string model(t.Text(node));
    if (!DM || !main_.EditorEditsSettled() || !catalog::LocateModel(DM->Tel, maker, model)) return;
    TimingTrace::Step("result located");
    // The page first: it is put in place beneath the criteria, which give
    // way to it once it is shown.
    main_.ShowModelPage();
    if (main_.MYFNDIMG[2]->Tag == kFrameShown) {
        HideFindFrame(false);
        main_.MYFNDIMG[2]->SetFace(main_.ImageList5, main_.MYFNDIMG[2]->Tag - 1);
        TimingTrace::Step("criteria hidden");
    }
}

void TSearchPanel::MYFNDIMG0_ONMOUSEDOWN() { main_.MYFNDIMG[0]->DrawFace(main_.ImageList5, 1); }
void TSearchPanel::MYFNDIMG1_ONMOUSEDOWN() { main_.MYFNDIMG[1]->DrawFace(main_.ImageList5, 3); }
void TSearchPanel::MYFNDIMG2_ONMOUSEDOWN() {
    main_.MYFNDIMG[2]->DrawFace(main_.ImageList5, main_.MYFNDIMG[2]->Tag);
}

void TSearchPanel::MYFNDIMG0_ONMOUSEUP() {
    main_.MYFNDIMG[0]->DrawFace(main_.ImageList5, 0);
    LoadProfile();
}

void TSearchPanel::MYFNDIMG1_ONMOUSEUP() {
    main_.MYFNDIMG[1]->DrawFace(main_.ImageList5, 2);
    SaveProfile();
}

void TSearchPanel::MYFNDIMG2_ONMOUSEUP() { RedrawFindToggle(); }

// ---- profiles

std::string TSearchPanel::ProfileFolder() const {
    // A missing folder is made, so the dialogs open where profiles belong.
    const std::string folder = program::Path(main_.ProgramFolder, program::kProfilesDir);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return folder;
}

namespace {
constexpr const char* kProfileSuffix = "fpf";

// The chosen name with the default extension when it has none (UTF-8 path).
std::string ProfilePath(const QString& chosen) {
    QString name = chosen;
    if (QFileInfo(name).suffix().isEmpty()) name += '.' + QString::fromLatin1(kProfileSuffix);
    return name.toStdString();
}
}  // namespace

void TSearchPanel::LoadProfile() {
    const QString chosen = GetOpenFileName(&main_, U("Выберете файл профиля поиска..."),
                                           FromUtf8(ProfileFolder()), kProfileFilter);
    if (chosen.isEmpty()) return;
    const int n = DM ? DM->Pars.RecordCount() : catalog::kParamCount;
    const search::Profile profile = search::ReadProfile(
        ProfilePath(chosen), n, static_cast<int>(search::RangeParams().size()));
    if (TFindFrame* frame = FindFrameOf(main_)) {
        frame->SetCriteria(profile.criteria);
        frame->SetRangeTexts(profile.ranges);
        frame->SetMakerCriterion(profile.maker);
    }
}

void TSearchPanel::SaveProfile() {
    const QString caption = U("Сохраните файл профиля поиска...");
    QString chosen = GetSaveFileName(&main_, caption, FromUtf8(ProfileFolder()), kProfileFilter,
                                     QString::fromLatin1(kProfileSuffix));
    if (chosen.isEmpty()) return;
    TFindFrame* frame = FindFrameOf(main_);
    if (!frame) return;
    if (QFileInfo(chosen).suffix().isEmpty()) {
        // A dialog that did not add the suffix asked, if at all, about a file
        // that is not the one written: ask about that one.
        chosen = FromUtf8(ProfilePath(chosen));
        if (QFileInfo::exists(chosen) &&
            AskQuestion(&main_, caption,
                        U("Файл \"%1\" уже существует.\nЗаменить его?")
                            .arg(QFileInfo(chosen).fileName()),
                        QuestionButtons::YesNo, QuestionAnswer::No) != QuestionAnswer::Yes)
            return;
    }
    search::SaveProfile(chosen.toStdString(),
                        search::Profile{frame->Criteria(), frame->RangeTexts(),
                                        frame->MakerCriterion()});
}

// ---- the result tree

void TSearchPanel::ClearResults() {
    if (results_) results_->Refill([](catalog::ModelTree& tree) { tree.Clear(); });
}

void TSearchPanel::AddResult(const std::string& maker, const std::string& model) {
    if (!results_) return;
    results_->Refill([&](catalog::ModelTree& tree) {
        for (auto node : tree.TopLevel())
            if (tree.Text(node) == maker) {
                tree.Add(node, model);
                return;
            }
        tree.Add(tree.Add(catalog::ModelTree::kRoot, maker), model);
    });
}

bool TSearchPanel::ResultsEmpty() const { return !results_ || results_->Tree().Empty(); }

std::string TSearchPanel::ResultSummary() const {
    size_t makers = 0, models = 0;
    if (results_) {
        const catalog::ModelTree& tree = results_->Tree();
        makers = tree.TopLevel().size();
        models = tree.Size() - makers;
    }
    return search::ResultSummary(makers, models);
}

void TSearchPanel::FillResults(const search::SearchIndex& index,
                               const std::vector<uint32_t>& records) {
    if (!results_) return;
    results_->Refill([&](catalog::ModelTree& tree) {
        catalog::ModelTreeBuilder builder(tree);
        for (uint32_t r : records) builder.Add(index.Firm(r), index.Model(r));
    });
}

// The memos as the index reads them for the ranges, the names as the trees
// hold them: a text another tool wrote with a character Windows-1251 has
// not answers as through the index.
void TSearchPanel::FillResults(db::Query& query,
                               const std::function<bool(std::string_view memo)>& keep) {
    if (!results_) return;
    results_->Refill([&](catalog::ModelTree& tree) {
        catalog::ModelTreeBuilder builder(tree);
        query.First();
        const int count = query.RecordCount();
        for (int i = 0; i < count; ++i) {
            if (!keep || keep(search::detail::ToCp1251(query.FieldAsStoredText("PARAMS")))) {
                const std::string model = search::detail::Name(query.FieldAsStoredText("MODEL"));
                const std::string firm = search::detail::Name(query.FieldAsStoredText("FIRM"));
                builder.Add(firm, model);
            }
            query.Next();
        }
    });
}

}  // namespace silvar::ui
