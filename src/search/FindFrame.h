#pragma once
// TFindFrame: the criteria frame. One editable, sorted drop-down box per
// parameter in eight themed groups, each offering the values the catalog
// holds for it, and a bar with the check mark that runs the search, the cross
// that closes the frame and a question mark. Shown in the main window's
// client area in place of the browser frame.
#include <QWidget>
#include <string>
#include <vector>

#include "search/CriteriaBox.h"
#include "search/profile.h"
#include "search/range_index.h"
#include "search/search_index.h"
#include "ui/ImageList.h"

class QLineEdit;
class QScrollArea;
class QGroupBox;

namespace silvar::ui {

class TButtonBar;
class TMainForm;
class TPictureButton;

class TFindFrame : public QWidget {
    Q_OBJECT
public:
    explicit TFindFrame(TMainForm& mainForm);

    TButtonBar* Panel1 = nullptr;
    TPictureButton* Image11 = nullptr;  // check mark: run the search
    TPictureButton* Image12 = nullptr;  // cross: close the frame
    TPictureButton* Image13 = nullptr;  // question mark
    QWidget* Panel2 = nullptr;
    QScrollArea* ScrollBox1 = nullptr;
    TImageList ImageList2;  // nine faces of 50 x 50

    // The box of parameter n: the component "ComboBox" + (n + 3).
    TCriteriaBox* Box(int n) const;
    // Criteria of parameters 0..N-1 (box texts, Windows-1251); N = rows of Pars.
    std::vector<std::string> Criteria() const;
    // The criteria as a search seeks them (see RunSearchQuery).
    std::vector<std::string> SoughtTexts() const;
    void SetCriteria(const std::vector<std::string>& criteria);

    // The maker box ComboBox1: its list offers the catalog's makers, its
    // text restricts the search to records of that maker (the whole name,
    // letter case folded as for the other criteria); empty: any maker.
    TCriteriaBox* MakerBox() const;
    std::string MakerCriterion() const;
    void SetMakerCriterion(const std::string& maker);

    // The group "Диапазоны": an "от" and a "до" field per range row
    // ("RangeFrom" + k, "RangeTo" + k), texts as typed (Windows-1251).
    QLineEdit* RangeField(int row, bool from) const;
    search::ProfileRanges RangeTexts() const;
    void SetRangeTexts(const search::ProfileRanges& ranges);

    // Fills every parameter box with the values of the catalog, once per run
    // (the caller shows the wait notice); sets ValueListsLoaded.
    void FillValueLists();
    void AddParamValue(int n, std::string_view memoValue);
    static void AddUniqueItem(TCriteriaBox* box, const std::string& text);

    // Builds and runs the query and fills the result tree.
    void RunSearchQuery();
    // True when the index of the catalog as it stands answers every criterion
    // typed: the search then ends in a few ms, before a wait notice could even
    // be painted.
    bool AnswersAtOnce() const;
    // The index of the catalog, rebuilt when the table changed since.
    const search::SearchIndex& CurrentIndex();
    // Writes the index back to its file when the editor's posts changed it.
    void WriteBackIndex();

    void Image11MouseUp();
    void Image12MouseUp();
    void Image13MouseUp() {}

private:
    void CreateGroups(QWidget* content);
    int CreateRangeGroup(QWidget* content, int top);
    TMainForm& main_;
    search::SearchIndex index_;
    search::RangeIndex ranges_;  // beside index_, made with it
    bool indexBuilt_ = false;
};

// Creates the frame on first use, shows it in place of the browser frame.
void ShowFindFrame(TMainForm& mainForm);
TFindFrame* FindFrameOf(const TMainForm& mainForm);

}  // namespace silvar::ui
