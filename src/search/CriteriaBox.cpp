#include "search/CriteriaBox.h"

#include <QAbstractItemView>
#include <QCollator>
#include <QFontMetrics>
#include <QWheelEvent>
#include <algorithm>

namespace silvar::ui {
namespace {

const QCollator& BoxCollator() {
    static const QCollator collator = [] {
        QCollator c{QLocale()};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}

}  // namespace

TCriteriaBox::TCriteriaBox(QWidget* parent, const QString& name) : QComboBox(parent) {
    setObjectName(name);
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);  // typed text is a criterion, not an item
    setDuplicatesEnabled(true);
    setFrame(false);  // flat
    setFixedSize(150, 21);
    setMaxVisibleItems(20);
    // What the user types is the criterion as typed, never completed to an item.
    setCompleter(nullptr);
    // Focus comes from a click or Tab, never from the wheel passing over it.
    setFocusPolicy(Qt::StrongFocus);
}

void TCriteriaBox::wheelEvent(QWheelEvent* event) {
    if (!hasFocus()) {
        event->ignore();  // on to the scroll area
        return;
    }
    QComboBox::wheelEvent(event);
}

void TCriteriaBox::InsertSorted(const QString& text) {
    int lo = 0, hi = count();
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (BoxCollator().compare(itemText(mid), text) <= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    const QString shown = currentText();
    insertItem(lo, text);
    setEditText(shown);
    FitPopup({text});
}

void TCriteriaBox::FitPopup(const QStringList& items) {
    // The list opens wide enough to show its longest value whole.
    int widest = view()->minimumWidth();
    const QFontMetrics metrics(view()->font());
    for (const QString& item : items)
        widest = std::max(widest, metrics.horizontalAdvance(item) + 30);
    view()->setMinimumWidth(widest);
}

void TCriteriaBox::SetSortedItems(QStringList items) {
    std::stable_sort(items.begin(), items.end(), [](const QString& a, const QString& b) {
        return BoxCollator().compare(a, b) < 0;
    });
    const QString shown = currentText();
    clear();
    addItems(items);
    setEditText(shown);
    FitPopup(items);
}

}  // namespace silvar::ui
