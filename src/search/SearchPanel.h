#pragma once
// TSearchPanel: the search mode of the main window's left panel. The mode
// button Image8 switches between the maker/model tree and the result tree
// FindTreeView with its bar of three buttons (load a profile, save a profile,
// show or hide the criteria frame). Created on the first switch, as the main
// window's child; the controls are the main window's members.
#include <QObject>
#include <QPointer>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ModelTreeModel.h"
#include "search/background_index.h"

namespace silvar::db {
class Query;
}
namespace silvar::search {
class SearchIndex;
}

namespace silvar::ui {

class TMainForm;

class TSearchPanel : public QObject {
    Q_OBJECT
public:
    // The panel of this main window, created on first use.
    static TSearchPanel& Of(TMainForm& mainForm);

    // The hints: 0 "Панель поиска...", 1 "Панель навигации...", 2 load,
    // 3 save, 4 the criteria toggle (UTF-8).
    static const std::vector<std::string>& FindHints();

    void Image8Click();
    // Once the window has been shown: a catalog whose index file is missing
    // or older than the catalog file has its index built now, below the
    // window's priority, so the value lists are ready when the search opens.
    void PrepareIndexAfterStart();
    void ONMYFNDIMG2_CLICK();
    // Hides the criteria frame, uncovering the browser frame beneath, with
    // the start page; or (startPage false) once the page the caller has just
    // handed to the view is shown, so that the page shown before it never
    // appears between the criteria and it.
    void HideFindFrame(bool startPage);
    void RedrawFindToggle();
    void ONMYTREEVIEWCLICK();
    void MYFNDIMG0_ONMOUSEDOWN();
    void MYFNDIMG0_ONMOUSEUP();
    void MYFNDIMG1_ONMOUSEDOWN();
    void MYFNDIMG1_ONMOUSEUP();
    void MYFNDIMG2_ONMOUSEDOWN();
    void MYFNDIMG2_ONMOUSEUP();

    // The profile operations of the two buttons.
    void LoadProfile();
    void SaveProfile();

    // The result tree.
    void ClearResults();
    void AddResult(const std::string& maker, const std::string& model);
    bool ResultsEmpty() const;
    std::string ResultSummary() const;
    // Every result record of the index, or of the open query, in order.
    void FillResults(const search::SearchIndex& index, const std::vector<uint32_t>& records);
    // keep, when given, decides on each record by its memo (Windows-1251).
    void FillResults(db::Query& query, const std::function<bool(std::string_view memo)>& keep = {});
    TModelTreeModel* Results() const { return results_; }

    // The search index made ready on a thread of its own from the switch to
    // search mode on, until the value lists take it.
    void StartIndexBuild();
    search::BackgroundIndexBuild& IndexBuild() { return indexBuild_; }
    // When the program ends: a running build stops, an index the editor's
    // posts changed is written back for the next run.
    void ProgramClosing();

private:
    explicit TSearchPanel(TMainForm& mainForm);
    void CreateControls();
    std::string ProfileFolder() const;
    TMainForm& main_;
    QPointer<TModelTreeModel> results_;  // goes with FindTreeView
    search::BackgroundIndexBuild indexBuild_;
};

}  // namespace silvar::ui
