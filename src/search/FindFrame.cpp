#include "search/FindFrame.h"

#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/Application.h"
#include "app/DataModule.h"
#include "app/MainForm.h"
#include "app/TempForm.h"
#include "catalog/param_catalogue.h"
#include "catalog/phone_record.h"
#include "catalog/program.h"
#include "pages/MainFrame.h"
#include "platform/dataset.h"
#include "platform/text.h"
#include "search/SearchPanel.h"
#include "search/background_index.h"
#include "search/search_query.h"
#include "app/MainKeys.h"
#include "search/FindHelp.h"
#include "ui/ButtonBar.h"
#include "ui/CaptionFit.h"
#include "ui/FrameButtons.h"
#include "ui/Dialogs.h"
#include "ui/PictureButton.h"
#include "ui/artwork.h"
#include "ui/timing_trace.h"

namespace silvar::ui {
namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

struct Group {
    const char* name;
    const char* caption;
    int left, top, height;
    int firstBox;  // ComboBox number of its first row
    int rows;
};

// The eight groups: left column top to bottom, then the right one (the
// keyboard order).
const std::vector<Group>& Groups() {
    static const std::vector<Group> groups = {
        {"GroupBox1", " Общие сведения: ", 5, 5, 149, 1, 6},
        {"GroupBox2", " Внешнии характиристики: ", 5, 155, 149, 7, 6},
        {"GroupBox3", " Аккумулятор и время работы: ", 5, 305, 129, 13, 5},
        {"GroupBox4", " Дисплей и меню: ", 5, 435, 213, 18, 9},
        {"GroupBox6", " Вызов: ", 5, 650, 169, 49, 7},
        {"GroupBox5", " Функции: ", 320, 5, 486, 27, 22},
        {"GroupBox7", "Поддержка технологий: ", 320, 493, 213, 56, 9},
        {"GroupBox8", " Прочее: ", 320, 708, 128, 65, 5},
    };
    return groups;
}

int ParamCount() { return DM ? DM->Pars.RecordCount() : catalog::kParamCount; }

// Runs the event loop (paint and timers; input waits) until the build ends.
void WaitFor(const search::BackgroundIndexBuild& build) {
    if (build.Done()) return;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (build.Done()) loop.quit();
    });
    poll.start(10);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace

// ---- the frame

TFindFrame::TFindFrame(TMainForm& mainForm) : QWidget(nullptr), main_(mainForm) {
    setObjectName("FindFrame");
    setAccessibleName(U("Критерии поиска"));
    // It lies over the page: nothing of the page may show through.
    setAutoFillBackground(true);
    ImageList2 = artwork::LargeBarFaces(devicePixelRatioF());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel2 = new QWidget(this);
    Panel2->setObjectName("Panel2");
    auto* p2 = new QVBoxLayout(Panel2);
    p2->setContentsMargins(5, 5, 5, 5);
    ScrollBox1 = new QScrollArea(Panel2);
    ScrollBox1->setObjectName("ScrollBox1");
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    ScrollBox1->setAccessibleName(U("Параметры поиска"));
    auto* content = new QWidget;
    content->setObjectName("ScrollContent");
    CreateGroups(content);
    ScrollBox1->setWidget(content);
    p2->addWidget(ScrollBox1);
    layout->addWidget(Panel2, 1);

    Panel1 = new TButtonBar(this, "Panel1");
    Image11 = Panel1->AddRightButton("Image11", U("Найти"), ImageList2, 0);
    Image12 = Panel1->AddRightButton("Image12", U("Закрыть критерии поиска"), ImageList2, 3);
    Image13 = Panel1->AddRightButton("Image13", U("Справка"), ImageList2, 6);
    connect(Image11, &TPictureButton::MouseUp, this, [this] { Image11MouseUp(); });
    connect(Image12, &TPictureButton::MouseUp, this, [this] { Image12MouseUp(); });
    connect(Image13, &TPictureButton::Click, this, [this] { ShowFindHelp(this); });
    // Esc presses the cross, F1 the help (the main window's keys).
    SetFrameButtons(this, {Image12, Image13, nullptr});
    Image12->setToolTip(HintWithKey(Image12->accessibleName(), U("Esc")));
    Image13->setToolTip(HintWithKey(Image13->accessibleName(), U("F1")));
    layout->addWidget(Panel1);
    resize(659, 548);
}

void TFindFrame::CreateGroups(QWidget* content) {
    QFont labelFont(QStringLiteral("Tahoma"));
    labelFont.setPixelSize(11);  // 8 points at 96 dots per inch
    QWidget* previous = nullptr;
    int bottom = 0;
    for (const Group& g : Groups()) {
        auto* box = new QGroupBox(U(g.caption), content);
        box->setObjectName(g.name);
        box->setGeometry(g.left, g.top, 308, g.height);
        bottom = std::max(bottom, g.top + g.height);
        for (int i = 0; i < g.rows; ++i) {
            const int y = 15 + 21 * i;
            const int number = g.firstBox + i;
            // ComboBox1 and 2 stand beside the maker's and model's labels, ComboBox(n+3) beside
            // parameter n's.
            const QString text =
                FromCp1251(catalog::FrameRowLabels()[static_cast<size_t>(number - 1)]);
            auto* label = new QLabel(text, box);
            label->setObjectName(QStringLiteral("Label%1").arg(number));
            label->setFont(labelFont);
            QPalette pal = label->palette();
            pal.setColor(QPalette::WindowText, QColor(0, 0, 128));  // navy
            label->setPalette(pal);
            label->setGeometry(8, y + 3, 140, 15);
            FitCaption(label);
            auto* combo = new TCriteriaBox(box, QStringLiteral("ComboBox%1").arg(number));
            combo->move(150, y);
            combo->setAccessibleName(QString(text).chopped(1));
            label->setBuddy(combo);
            if (number == 2) {  // the model box stays hidden with its label
                label->hide();
                combo->hide();
            }
            if (previous) setTabOrder(previous, combo);
            previous = combo;
        }
    }
    bottom = CreateRangeGroup(content, bottom + 2);
    content->setFixedSize(320 + 308 + 5, bottom + 5);  // a 5-pixel spacer below the lowest group
}

int TFindFrame::CreateRangeGroup(QWidget* content, int top) {
    // Below the eight groups, across both columns: two columns of rows, each
    // a caption, "от" and a field, "до" and a field.
    QFont labelFont(QStringLiteral("Tahoma"));
    labelFont.setPixelSize(11);
    const auto& rows = search::RangeParams();
    const int perColumn = static_cast<int>((rows.size() + 1) / 2);
    auto* box = new QGroupBox(U(" Диапазоны: "), content);
    box->setObjectName("GroupBox9");
    const int height = 15 + 21 * perColumn + 8;
    box->setGeometry(5, top, 320 + 308 - 5, height);
    QWidget* previous = Box(catalog::kParamCount - 1);
    auto label = [&](const QString& text, int x, int y, int w) {
        auto* l = new QLabel(text, box);
        l->setFont(labelFont);
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, QColor(0, 0, 128));
        l->setPalette(pal);
        l->setGeometry(x, y + 3, w, 15);
        return l;
    };
    for (size_t k = 0; k < rows.size(); ++k) {
        const int column = static_cast<int>(k) / perColumn;
        const int x = 8 + column * 315;
        const int y = 15 + 21 * (static_cast<int>(k) % perColumn);
        const QString caption = U(rows[k].caption);
        QLabel* name = label(caption, x, y, 135);
        name->setObjectName(QStringLiteral("RangeLabel%1").arg(k));
        for (bool from : {true, false}) {
            const int at = x + (from ? 137 : 213);
            QLabel* word = label(from ? U("от") : U("до"), at, y, 18);
            auto* edit = new QLineEdit(box);
            edit->setObjectName(QString::fromLatin1(from ? "RangeFrom%1" : "RangeTo%1").arg(k));
            edit->setGeometry(at + 18, y, 55, 21);
            edit->setAccessibleName(QString(caption).chopped(1) + (from ? U(" от") : U(" до")));
            word->setBuddy(edit);
            if (from) name->setBuddy(edit);
            if (previous) setTabOrder(previous, edit);
            previous = edit;
        }
    }
    return top + height;
}

QLineEdit* TFindFrame::RangeField(int row, bool from) const {
    return findChild<QLineEdit*>(QString::fromLatin1(from ? "RangeFrom%1" : "RangeTo%1").arg(row));
}

search::ProfileRanges TFindFrame::RangeTexts() const {
    search::ProfileRanges out;
    for (size_t k = 0; k < search::RangeParams().size(); ++k) {
        QLineEdit* from = RangeField(static_cast<int>(k), true);
        QLineEdit* to = RangeField(static_cast<int>(k), false);
        out.from.push_back(from ? ToCp1251(from->text()) : std::string());
        out.to.push_back(to ? ToCp1251(to->text()) : std::string());
    }
    return out;
}

void TFindFrame::SetRangeTexts(const search::ProfileRanges& ranges) {
    for (size_t k = 0; k < search::RangeParams().size(); ++k) {
        if (QLineEdit* from = RangeField(static_cast<int>(k), true))
            from->setText(k < ranges.from.size() ? FromCp1251(ranges.from[k]) : QString());
        if (QLineEdit* to = RangeField(static_cast<int>(k), false))
            to->setText(k < ranges.to.size() ? FromCp1251(ranges.to[k]) : QString());
    }
}

TCriteriaBox* TFindFrame::Box(int n) const {
    return findChild<TCriteriaBox*>(QStringLiteral("ComboBox%1").arg(n + 3));
}

TCriteriaBox* TFindFrame::MakerBox() const {
    return findChild<TCriteriaBox*>(QStringLiteral("ComboBox1"));
}

std::string TFindFrame::MakerCriterion() const {
    TCriteriaBox* box = MakerBox();
    // A maker another tool wrote: as the index holds it (see ListMakers).
    return box ? text::Utf8ToCp1251Referencing(box->currentText().toStdString()) : std::string();
}

void TFindFrame::SetMakerCriterion(const std::string& maker) {
    if (TCriteriaBox* box = MakerBox()) box->setEditText(FromCp1251(maker));
}

std::vector<std::string> TFindFrame::SoughtTexts() const {
    // A character Windows-1251 has not (in a value the lists offer as another
    // tool stored it) is sought as "_", the one character of the query's
    // LIKE that meets it.
    std::vector<std::string> texts;
    for (int n = 0; n < ParamCount(); ++n) {
        const TCriteriaBox* box = Box(n);
        texts.push_back(box ? text::Utf8ToCp1251Replacing(box->currentText().toStdString(), '_')
                            : std::string());
    }
    return texts;
}

std::vector<std::string> TFindFrame::Criteria() const {
    std::vector<std::string> out;
    for (int n = 0; n < ParamCount(); ++n) {
        TCriteriaBox* box = Box(n);
        out.push_back(box ? ToCp1251(box->currentText()) : std::string());
    }
    return out;
}

void TFindFrame::SetCriteria(const std::vector<std::string>& criteria) {
    for (size_t n = 0; n < criteria.size(); ++n)
        if (TCriteriaBox* box = Box(static_cast<int>(n))) box->setEditText(FromCp1251(criteria[n]));
}

void TFindFrame::AddParamValue(int n, std::string_view memoValue) {
    // A parameter number without a box (outside 0..66) offers nothing.
    if (TCriteriaBox* box = Box(n)) AddUniqueItem(box, search::ShownValue(memoValue));
}

void TFindFrame::AddUniqueItem(TCriteriaBox* box, const std::string& text) {
    if (text.empty()) return;
    // Windows-1251 and the widget's text map one to one, so equal texts are
    // equal bytes: letter case and blanks count.
    const QString item = FromCp1251(text);
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i) == item) return;
    box->InsertSorted(item);
}

const search::SearchIndex& TFindFrame::CurrentIndex() {
    if (!DM) throw Error("Каталог не открыт");
    if (indexBuilt_ && (index_.IsCurrentFor(DM->Tel) || index_.CatchUp(DM->Tel))) {
        ranges_.CatchUp(index_);
        return index_;
    }
    // The index is made on a thread of its own (started already when the
    // user switched to search mode): from the index file beside the catalog
    // when that describes the very file, else built anew and kept there for
    // the next time. Meanwhile the window stays painted.
    TSearchPanel& panel = TSearchPanel::Of(main_);
    search::BackgroundIndexBuild& build = panel.IndexBuild();
    if (!build.Started())
        build.Start(DM->Tel, ParamCount(),
                    DM->Database1.Folder() + std::string(search::kIndexFile));
    WaitFor(build);
    if (auto taken = build.Take(DM->Tel)) {
        index_ = std::move(*taken);
    } else {
        // The thread failed or the table changed beyond catching up: here,
        // through the table's own connection (its errors reach the user).
        index_ = search::SearchIndex::Build(DM->Tel, ParamCount());
        try {
            index_.Save(DM->Database1.Folder() + std::string(search::kIndexFile),
                        DM->Tel.FilePath());
        } catch (const Error&) {
        }
    }
    ranges_ = search::RangeIndex(index_);
    indexBuilt_ = true;
    return index_;
}

void TFindFrame::WriteBackIndex() {
    if (!indexBuilt_ || !DM || !DM->Tel.Active()) return;
    try {
        index_.WriteBack(DM->Database1.Folder() + std::string(search::kIndexFile), DM->Tel);
    } catch (const Error&) {
        // A folder that cannot take it costs the next run a build.
    }
}

void TFindFrame::FillValueLists() {
    // One pass over the catalog builds the search index, which holds the
    // distinct values of every parameter; each box then gets its list at once
    // (the same items successive AddParamValue calls would give).
    TimingTrace::Step("notice shown");
    const search::SearchIndex& index = CurrentIndex();
    TimingTrace::Step("index ready");
    for (int n = 0; n < search::SearchIndex::kColumns; ++n) {
        TCriteriaBox* box = Box(n);
        if (!box) continue;
        QStringList items;
        QSet<QString> seen;
        for (int i = 0; i < box->count(); ++i) seen.insert(box->itemText(i));
        for (int i = 0; i < box->count(); ++i) items.push_back(box->itemText(i));
        for (const std::string& v : index.ListValues(n)) {
            const std::string shown = search::ShownValue(v);
            if (shown.empty()) continue;
            QString item = FromCp1251(shown);
            if (!seen.contains(item)) {
                seen.insert(item);
                items.push_back(std::move(item));
            }
        }
        // Values Windows-1251 cannot hold (written by another tool): as
        // stored, as the page shows them.
        for (const std::string& v : index.ListValuesUtf8(n)) {
            QString item = QString::fromUtf8(search::ShownValue(v));
            if (!item.isEmpty() && !seen.contains(item)) {
                seen.insert(item);
                items.push_back(std::move(item));
            }
        }
        box->SetSortedItems(std::move(items));
    }
    if (TCriteriaBox* box = MakerBox()) {
        QStringList makers;
        QSet<QString> seen;
        for (const std::string& firm : index.ListMakers()) {
            if (firm.empty()) continue;
            QString item = FromUtf8(text::Cp1251ReferencesToUtf8(firm));  // as the trees show it
            if (!seen.contains(item)) {
                seen.insert(item);
                makers.push_back(std::move(item));
            }
        }
        box->SetSortedItems(std::move(makers));
    }
    main_.ValueListsLoaded = true;
}

void TFindFrame::RunSearchQuery() {
    TSearchPanel& panel = TSearchPanel::Of(main_);
    panel.ClearResults();
    const std::vector<search::Criterion> criteria = search::SearchCriteria(SoughtTexts());
    const search::ProfileRanges typed = RangeTexts();
    const std::vector<search::RangeCriterion> ranges = search::RangeCriteria(typed.from, typed.to);
    const std::string maker = MakerCriterion();
    if (criteria.empty() && ranges.empty() && maker.empty()) return;
    if (!DM) throw Error("Каталог не открыт");
    const search::SearchSql sql = search::BuildSearchSql(criteria, maker);
    db::Query& query = DM->TelQuery;
    query.Close();
    query.ClearSql();
    query.SetSql(sql.sql, sql.params);
    // The index answers what it can; the query runs for the rest, and also
    // when the table cannot be read into an index (the query then reports why).
    std::optional<std::vector<uint32_t>> found;
    const bool answerable = std::all_of(criteria.begin(), criteria.end(), [](const auto& c) {
        return search::SearchIndex::Answers(c);
    });
    // Any failure of the index (an engine error while building it, or
    // anything else it throws) leaves the search to the query, and the next
    // search builds the index anew.
    try {
        if (answerable) {
            const search::SearchIndex& index = CurrentIndex();
            if (criteria.empty() && ranges.empty()) {
                found = index.RecordsOfMaker(maker, nullptr);  // the maker alone
            } else {
                found = ranges_.FindAll(index, criteria, ranges);
                if (found && !maker.empty()) found = index.RecordsOfMaker(maker, &*found);
            }
            if (found) {
                panel.FillResults(index_, *found);
                return;
            }
        }
    } catch (const std::exception&) {
        indexBuilt_ = false;
        panel.ClearResults();
    }
    try {
        query.Open();
    } catch (const DatabaseError& e) {
        const auto* list = dynamic_cast<const db::QueryError*>(&e);
        const std::vector<std::string> entries =
            list ? list->Entries() : std::vector<std::string>{e.what()};
        for (const std::string& entry : entries)
            ShowMessage(U(" SQL Error"), FromUtf8(entry), MsgIcon::None, nullptr);
        return;
    }
    // The ranges on every record the text criteria let through (without
    // ranges no memo is read: one another tool wrote may not convert).
    if (ranges.empty()) {
        panel.FillResults(query, nullptr);
        return;
    }
    panel.FillResults(query,
                      [&](std::string_view memo) { return search::MemoInRanges(memo, ranges); });
}

bool TFindFrame::AnswersAtOnce() const {
    if (!indexBuilt_ || !DM || !DM->Tel.Active() || !index_.IsCurrentFor(DM->Tel)) return false;
    const std::vector<search::Criterion> criteria = search::SearchCriteria(SoughtTexts());
    return std::all_of(criteria.begin(), criteria.end(),
                       [](const auto& c) { return search::SearchIndex::Answers(c); });
}

void TFindFrame::Image11MouseUp() {
    // A bound that is not a number is told before anything runs.
    try {
        const search::ProfileRanges typed = RangeTexts();
        search::RangeCriteria(typed.from, typed.to);
    } catch (const Error& e) {
        ShowMessage(FromUtf8(program::kApplicationTitle), FromUtf8(e.what()), MsgIcon::Warning,
                    this);
        return;
    }
    TimingTrace::Begin("search click");
    if (AnswersAtOnce())
        RunSearchQuery();
    else
        RunWithWaitNotice(this, U("Идёт поиск ждите..."), [this] {
            TimingTrace::Step("notice shown");
            RunSearchQuery();
        });
    TimingTrace::Step("result tree filled");
    TSearchPanel& panel = TSearchPanel::Of(main_);
    // The status line tells this search's outcome before the notice stands
    // over the window, never the counts of the search before.
    main_.SetStatusText(
        search::SearchStatusText(panel.ResultSummary(), DM ? DM->Tel.RecordCount() : 0));
    if (panel.ResultsEmpty()) {
        main_.Label1->repaint();
        main_.setEnabled(false);
        ShowDismissableNotice(this,
                              U("Вашему запросу\nнесоответствует ни один\nтелефон базы данных!"));
        main_.setEnabled(true);
    }
}

void TFindFrame::Image12MouseUp() {
    TSearchPanel& panel = TSearchPanel::Of(main_);
    panel.ONMYFNDIMG2_CLICK();
    panel.RedrawFindToggle();
}

void ShowFindFrame(TMainForm& mainForm) {
    if (!mainForm.FindFrame) {
        auto* frame = new TFindFrame(mainForm);
        mainForm.PlaceInClientArea(frame);
        mainForm.FindFrame = frame;
    }
    // The criteria lie over the page, which stays drawn beneath them: when a
    // result's page is put in its place, it is there the moment they give way
    // (a view hidden and shown again must lay out and paint anew).
    mainForm.FindFrame->raise();
    mainForm.FindFrame->show();
    mainForm.FindFrame->repaint();
    mainForm.MainFrame1->SetCovered(true);
}

TFindFrame* FindFrameOf(const TMainForm& mainForm) {
    return qobject_cast<TFindFrame*>(mainForm.FindFrame.data());
}

}  // namespace silvar::ui
