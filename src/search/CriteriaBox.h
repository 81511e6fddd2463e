#pragma once
// TCriteriaBox: the criteria frame's box of one parameter.
#include <QComboBox>
#include <QStringList>

namespace silvar::ui {

// An editable drop-down box whose items stay in ascending order, compared
// without regard to letter case in the user's locale (Cyrillic as Latin).
class TCriteriaBox : public QComboBox {
    Q_OBJECT
public:
    TCriteriaBox(QWidget* parent, const QString& name);
    // Inserts the text at its sorted place (after items that compare equal).
    void InsertSorted(const QString& text);
    // Replaces the items by these distinct texts, sorted; the box's text stays.
    void SetSortedItems(QStringList items);

protected:
    // The wheel over a box the user has not clicked into scrolls the frame;
    // it would otherwise pick the box's next value unseen.
    void wheelEvent(QWheelEvent* event) override;

private:
    void FitPopup(const QStringList& items);
};

}  // namespace silvar::ui
