#include "app/ModelTreeModel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <unordered_set>

#include "app/Application.h"
#include "platform/text.h"
#include "ui/artwork.h"

namespace silvar::ui {

using catalog::ModelTree;

// ---- the model: an index's internal id is its node id

TModelTreeModel::TModelTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

TModelTreeModel::NodeId TModelTreeModel::Node(const QModelIndex& index) const {
    return index.isValid() ? static_cast<NodeId>(index.internalId()) : ModelTree::kRoot;
}

void TModelTreeModel::SetFilter(catalog::TreeFilterResult result) {
    beginResetModel();
    filter_ = std::move(result);
    endResetModel();
}

void TModelTreeModel::ClearFilter() {
    if (!filter_) return;
    beginResetModel();
    filter_.reset();
    endResetModel();
}

const catalog::TreeFilterResult::Maker* TModelTreeModel::ShownMaker(NodeId maker) const {
    // Makers stand in tree order, which is the order of their ids.
    const auto& makers = filter_->makers;
    const auto it = std::lower_bound(makers.begin(), makers.end(), maker,
                                     [](const auto& m, NodeId id) { return m.id < id; });
    return it != makers.end() && it->id == maker ? &*it : nullptr;
}

QModelIndex TModelTreeModel::IndexOf(NodeId id) const {
    if (id == ModelTree::kRoot) return {};
    if (!filter_ || tree_.Level(id) > 1)
        return createIndex(tree_.Row(id), 0, static_cast<quintptr>(id));
    if (tree_.Level(id) == 0) {
        const auto* maker = ShownMaker(id);
        if (!maker) return {};
        return createIndex(static_cast<int>(maker - filter_->makers.data()), 0,
                           static_cast<quintptr>(id));
    }
    const auto* maker = ShownMaker(tree_.Parent(id));
    if (!maker) return {};
    if (maker->whole) return createIndex(tree_.Row(id), 0, static_cast<quintptr>(id));
    const auto it = std::lower_bound(maker->models.begin(), maker->models.end(), id);
    if (it == maker->models.end() || *it != id) return {};
    return createIndex(static_cast<int>(it - maker->models.begin()), 0, static_cast<quintptr>(id));
}

std::vector<std::string> TModelTreeModel::ExpandedMakers(const QTreeView& view) const {
    std::vector<std::string> out;
    for (NodeId maker : tree_.TopLevel())
        if (view.isExpanded(IndexOf(maker))) out.emplace_back(tree_.Text(maker));
    return out;
}

void TModelTreeModel::ExpandMakers(QTreeView& view, const std::vector<std::string>& makers) const {
    if (makers.empty()) return;
    const std::unordered_set<std::string_view> wanted(makers.begin(), makers.end());
    for (NodeId maker : tree_.TopLevel())
        if (wanted.contains(tree_.Text(maker))) view.expand(IndexOf(maker));
}

QModelIndex TModelTreeModel::FindModel(std::string_view maker, std::string_view model) const {
    for (NodeId m : tree_.TopLevel()) {
        if (tree_.Text(m) != maker) continue;
        for (NodeId child : tree_.Children(m))
            if (tree_.Text(child) == model) return IndexOf(child);
    }
    return {};
}

QModelIndex TModelTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) return {};
    const NodeId p = Node(parent);
    if (filter_ && p == ModelTree::kRoot) {
        if (static_cast<size_t>(row) >= filter_->makers.size()) return {};
        return createIndex(row, 0,
                           static_cast<quintptr>(filter_->makers[static_cast<size_t>(row)].id));
    }
    if (filter_ && tree_.Level(p) == 0) {
        const auto* maker = ShownMaker(p);
        if (maker && !maker->whole) {
            if (static_cast<size_t>(row) >= maker->models.size()) return {};
            return createIndex(row, 0,
                               static_cast<quintptr>(maker->models[static_cast<size_t>(row)]));
        }
    }
    const auto& kids = tree_.Children(p);
    if (static_cast<size_t>(row) >= kids.size()) return {};
    return createIndex(row, 0, static_cast<quintptr>(kids[static_cast<size_t>(row)]));
}

QModelIndex TModelTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid()) return {};
    return IndexOf(tree_.Parent(Node(child)));
}

int TModelTreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0) return 0;
    const NodeId p = Node(parent);
    if (filter_ && p == ModelTree::kRoot) return static_cast<int>(filter_->makers.size());
    if (filter_ && tree_.Level(p) == 0) {
        const auto* maker = ShownMaker(p);
        if (!maker) return 0;
        if (!maker->whole) return static_cast<int>(maker->models.size());
    }
    return static_cast<int>(tree_.Children(p).size());
}

int TModelTreeModel::columnCount(const QModelIndex&) const { return 1; }

QVariant TModelTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole) return {};
    // A name another tool wrote holds the reference of a character
    // Windows-1251 has not (see BuildModelTree): shown as that character.
    return FromUtf8(text::Cp1251ReferencesToUtf8(tree_.Text(Node(index))));
}

Qt::ItemFlags TModelTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (tree_.Children(Node(index)).empty()) f |= Qt::ItemNeverHasChildren;
    return f;
}

// ---- hot tracking

void THotTrackDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    QStyleOptionViewItem opt(option);
    if ((opt.state & QStyle::State_MouseOver) && (opt.state & QStyle::State_Enabled)) {
        opt.font.setUnderline(true);
        if (!(opt.state & QStyle::State_Selected))
            opt.palette.setColor(QPalette::Text, QColor(0, 0, 255));
    }
    // The hover itself is shown by the underline, not by a tinted row.
    opt.state &= ~QStyle::State_MouseOver;
    QStyledItemDelegate::paint(painter, opt, index);
}

QSize THotTrackDelegate::sizeHint(const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(std::max(size.height(), option.fontMetrics.height() + 5));
    return size;
}

// ---- the view

TTreeView::TTreeView(QWidget* parent, const QString& name) : QTreeView(parent) {
    setObjectName(name);
    artwork::EnsureFonts();
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);  // 8 points at 96 dots per inch
    font.setBold(true);
    setFont(font);
    setHeaderHidden(true);
    setIndentation(19);
    setUniformRowHeights(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // One model at a time: it is the one shown.
    setSelectionMode(QAbstractItemView::SingleSelection);
    setMouseTracking(true);
    setItemDelegate(new THotTrackDelegate(this));
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Plain);
    setAutoFillBackground(true);
    QPalette pal = palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setColor(group, QPalette::Text, Qt::black);
    pal.setColor(QPalette::Disabled, QPalette::Text, QColor(96, 96, 96));
    pal.setColor(QPalette::WindowText, QColor(110, 140, 180));  // the frame line
    setPalette(pal);
    SetBackground(Qt::white);
}

void TTreeView::SetBackground(const QColor& colour) {
    QPalette pal = palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setColor(group, QPalette::Base, colour);
    setPalette(pal);
}

QColor TTreeView::Background() const { return palette().color(QPalette::Active, QPalette::Base); }

void TTreeView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        const QModelIndex under = indexAt(event->position().toPoint());
        if (under.isValid()) setCurrentIndex(under);
        return;
    }
    // A press on the empty part below the rows keeps the selection, so the
    // release shows the selected model again, wherever the pointer is.
    if (event->button() == Qt::LeftButton && !indexAt(event->position().toPoint()).isValid()) {
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

void TTreeView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::RightButton) QTreeView::mouseReleaseEvent(event);
    emit MouseUp(event->button(), event->position().toPoint());
}

void TTreeView::keyPressEvent(QKeyEvent* event) {
    const bool open = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
                      !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    const QModelIndex current = currentIndex();
    if (!open || !current.isValid()) {
        QTreeView::keyPressEvent(event);
        return;
    }
    event->accept();
    if (model()->hasChildren(current))
        setExpanded(current, !isExpanded(current));
    emit OpenKeyPressed(current);
}

bool TTreeView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) return true;  // no tooltips
    return QTreeView::viewportEvent(event);
}

}  // namespace silvar::ui
