#pragma once
// TQuickFilter: the small search box above the maker/model tree. What the
// user types narrows the tree (debounced, so typing never waits for it);
// Esc or an empty box brings the whole tree back with the selection kept;
// Return opens the first model shown. Ctrl+F in the window goes to the box.
// The rule of what matches is the core's FilterTree.
#include <QLineEdit>
#include <QTimer>

#include "catalog/model_tree.h"

namespace silvar::ui {

class TModelTreeModel;
class TTreeView;

class TQuickFilter : public QLineEdit {
    Q_OBJECT
public:
    TQuickFilter(QWidget* parent, TTreeView* tree, TModelTreeModel* model);

    // The pause after a keystroke before the tree is narrowed.
    static constexpr int kDebounceMs = 30;
    // Makers with models shown are expanded when no more models than this
    // are shown in all.
    static constexpr size_t kExpandUpTo = 300;

    // Narrows the tree to the box's text now (the debounce's end).
    void Apply();
    // Empties the box and shows the whole tree, the selection kept.
    void Restore();

signals:
    // Return in the box: the first model shown is now the tree's current
    // item; open it.
    void OpenModel();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Esc is the box's own (it restores the tree), not the window's.
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Announce();
    TTreeView* tree_;
    TModelTreeModel* model_;
    QTimer debounce_;
    // The node last current before a narrowing, current again after it when
    // shown and when the whole tree comes back.
    catalog::ModelTree::NodeId kept_ = catalog::ModelTree::kRoot;
};

}  // namespace silvar::ui
