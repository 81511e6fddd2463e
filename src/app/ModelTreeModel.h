#pragma once
// The maker/model tree on screen: an item model over the core's ModelTree (so
// a million models cost no widget items), and the tree view that shows it
// with the program's look and reports mouse releases.
#include <QAbstractItemModel>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <optional>

#include "catalog/model_tree.h"
#include "catalog/tree_filter.h"

namespace silvar::ui {

class TModelTreeModel : public QAbstractItemModel {
    Q_OBJECT
  public:
    using NodeId = catalog::ModelTree::NodeId;
    explicit TModelTreeModel(QObject* parent = nullptr);

    const catalog::ModelTree& Tree() const { return tree_; }

    // Refills the tree through fill(tree) inside a model reset. The view shows
    // the tree as fill left it, also when fill throws (the error goes on).
    // A narrowed view is dropped first (FilterDropped).
    template <class F>
    void Refill(F&& fill) {
        const bool narrowed = filter_.has_value();
        filter_.reset();
        if (narrowed) emit FilterDropped();
        beginResetModel();
        struct End {
            TModelTreeModel* model;
            ~End() { model->endResetModel(); }
        } end{this};
        fill(tree_);
    }

    // Shows only the nodes of a quick filter's result (node ids stay those
    // of the whole tree), or the whole tree again; each a model reset.
    void SetFilter(catalog::TreeFilterResult result);
    void ClearFilter();
    bool Filtered() const { return filter_.has_value(); }
    const catalog::TreeFilterResult* Filter() const { return filter_ ? &*filter_ : nullptr; }

    NodeId Node(const QModelIndex& index) const;  // kRoot for an invalid index
    // The index of a node as the view shows it; invalid when it is filtered out.
    QModelIndex IndexOf(NodeId id) const;

    // What a refill would lose of a view's look: the texts of the top-level
    // (maker) nodes the view shows expanded; and expanding the nodes of those
    // texts again after a refill.
    std::vector<std::string> ExpandedMakers(const QTreeView& view) const;
    void ExpandMakers(QTreeView& view, const std::vector<std::string>& makers) const;
    // The first model node of this maker and model (exact texts), or an
    // invalid index.
    QModelIndex FindModel(std::string_view maker, std::string_view model) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    void FilterDropped();

private:
    // The filter's entry of a shown maker, or null.
    const catalog::TreeFilterResult::Maker* ShownMaker(NodeId maker) const;
    catalog::ModelTree tree_;
    std::optional<catalog::TreeFilterResult> filter_;
};

// Hot tracking: the item under the pointer is drawn underlined in blue.
class THotTrackDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    // Rows as tall as a desktop tree's: the text and a little air.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// A tree view with the look of the program's trees: white, black bold Tahoma
// 8 points, indent 19, hot tracking, read-only, no tooltips, one item
// selected at most. A right press first makes the item under the pointer
// current; a left press beside every row changes nothing; every release is
// reported after the view has handled it.
class TTreeView : public QTreeView {
    Q_OBJECT
  public:
    TTreeView(QWidget* parent, const QString& name);

    // White when enabled; the grey of a disabled tree otherwise (the classic
    // scroll-bar colour).
    void SetBackground(const QColor& colour);
    QColor Background() const;
    static QColor DisabledGrey() { return {212, 208, 200}; }

  signals:
    void MouseUp(Qt::MouseButton button, QPoint pos);
    // Return or Enter on the current item: the keyboard's way to open it
    // (a maker item is expanded or collapsed by the view itself).
    void OpenKeyPressed(const QModelIndex& index);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
};

}  // namespace silvar::ui
