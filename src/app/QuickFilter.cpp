#include "app/QuickFilter.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QShortcut>

#include "app/Application.h"
#include "app/ModelTreeModel.h"
#include "catalog/tree_filter.h"
#include "ui/Accessibility.h"

namespace silvar::ui {
namespace {
QString U(const char* utf8) { return QString::fromUtf8(utf8); }
}  // namespace

TQuickFilter::TQuickFilter(QWidget* parent, TTreeView* tree, TModelTreeModel* model)
    : QLineEdit(parent), tree_(tree), model_(model) {
    setObjectName("QuickFilter1");
    SetAccessibleRole(this, QAccessible::EditableText);
    setAccessibleName(U("Быстрый поиск производителя или модели"));
    setPlaceholderText(U("Найти (Ctrl+F)"));
    setClearButtonEnabled(true);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);
    debounce_.setSingleShot(true);
    debounce_.setInterval(kDebounceMs);
    connect(&debounce_, &QTimer::timeout, this, [this] { Apply(); });
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (text.isEmpty())
            Restore();
        else
            debounce_.start();
    });
    // The clear button empties the box without an edit of the user's.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.isEmpty() && model_->Filtered()) Restore();
    });
    // A tree refilled meanwhile (an editor save) is shown whole.
    connect(model_, &TModelTreeModel::FilterDropped, this, [this] {
        debounce_.stop();
        kept_ = catalog::ModelTree::kRoot;
        QSignalBlocker quiet(this);
        clear();
    });
    auto* find = new QShortcut(QKeySequence::Find, parent->window());
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, [this] {
        if (!isVisible()) return;
        setFocus(Qt::ShortcutFocusReason);
        selectAll();
    });
    // The box goes with the tree when the search panel takes its place.
    tree_->installEventFilter(this);
}

bool TQuickFilter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tree_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        setVisible(event->type() == QEvent::Show);
    if (watched == tree_ && event->type() == QEvent::EnabledChange) setEnabled(tree_->isEnabled());
    return QLineEdit::eventFilter(watched, event);
}

void TQuickFilter::Apply() {
    debounce_.stop();
    if (text().isEmpty()) {
        Restore();
        return;
    }
    const catalog::ModelTree& tree = model_->Tree();
    // The model chosen now (before the narrowing, or in the narrowed tree)
    // is the one to keep; a reset of the view forgets it.
    if (const auto current = model_->Node(tree_->currentIndex());
        current != catalog::ModelTree::kRoot)
        kept_ = current;
    catalog::TreeFilterResult result = catalog::FilterTree(tree, ToCp1251(text()));
    const bool expand = result.models <= kExpandUpTo;
    std::vector<catalog::ModelTree::NodeId> partial;
    if (expand)
        for (const auto& m : result.makers)
            if (!m.whole) partial.push_back(m.id);
    tree_->setUpdatesEnabled(false);
    model_->SetFilter(std::move(result));
    for (auto id : partial) tree_->expand(model_->IndexOf(id));
    if (const QModelIndex kept = model_->IndexOf(kept_); kept.isValid())
        tree_->setCurrentIndex(kept);
    tree_->setUpdatesEnabled(true);
    Announce();
}

void TQuickFilter::Restore() {
    debounce_.stop();
    if (!text().isEmpty()) {
        QSignalBlocker quiet(this);
        clear();
    }
    if (!model_->Filtered()) return;
    // The node current now, if any, else the one before the narrowing.
    const auto now = model_->Node(tree_->currentIndex());
    const auto keep = now != catalog::ModelTree::kRoot ? now : kept_;
    model_->ClearFilter();
    if (const QModelIndex index = model_->IndexOf(keep); index.isValid()) {
        tree_->setCurrentIndex(index);
        tree_->scrollTo(index);
    }
    kept_ = catalog::ModelTree::kRoot;
    Announce();
}

void TQuickFilter::Announce() {
    // Screen readers hear what the tree shows now.
    const auto* filter = model_->Filter();
    QString text;
    if (!filter)
        text = U("Показаны все производители");
    else if (filter->makers.empty())
        text = U("Ничего не найдено");
    else
        text = U("Найдено производителей: %1, моделей: %2")
                   .arg(filter->makers.size())
                   .arg(filter->models);
    tree_->setAccessibleDescription(text);
    QAccessibleEvent event(tree_, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

bool TQuickFilter::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        event->accept();
        return true;
    }
    return QLineEdit::event(event);
}

void TQuickFilter::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        Restore();
        tree_->setFocus(Qt::OtherFocusReason);
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        if (debounce_.isActive() || (!model_->Filtered() && !text().isEmpty())) Apply();
        const auto* filter = model_->Filter();
        if (!filter) return;
        const auto first = catalog::FirstModel(model_->Tree(), *filter);
        const QModelIndex index = model_->IndexOf(first);
        if (!index.isValid()) return;
        tree_->setCurrentIndex(index);
        tree_->scrollTo(index);
        emit OpenModel();
        return;
    }
    if (event->key() == Qt::Key_Down && model_->rowCount() > 0) {
        // Down goes on into the narrowed tree.
        tree_->setFocus(Qt::TabFocusReason);
        if (!tree_->currentIndex().isValid()) tree_->setCurrentIndex(model_->index(0, 0));
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

}  // namespace silvar::ui
