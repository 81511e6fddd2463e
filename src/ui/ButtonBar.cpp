#include "ui/ButtonBar.h"

#include <QResizeEvent>
#include <algorithm>

#include "ui/ImageList.h"
#include "ui/PictureButton.h"

namespace silvar::ui {

std::vector<int> RightAlignedLefts(int width, const std::vector<int>& widths) {
    std::vector<int> lefts(widths.size());
    int next = width + 10;  // where the button to the right would start, plus the gap
    for (size_t i = widths.size(); i-- > 0;) {
        lefts[i] = next - 10 - widths[i] + (i + 1 == widths.size() ? 10 : 0);
        next = lefts[i];
    }
    return lefts;
}

TButtonBar::TButtonBar(QWidget* parent, const QString& name) : TPanel(parent, name) {
    setFixedHeight(kHeight);
    connect(this, &TPanel::MouseMove, this, [this] { Panel1MouseMove(); });
}

TPictureButton* TButtonBar::Add(const QString& name, const QString& action, const TImageList& list,
                                int firstFace) {
    auto* b = new TPictureButton(this, name, list.Size());
    b->setAccessibleName(action);
    b->DrawFace(list, firstFace);  // the picture it starts with; Tag stays 0
    buttons_.push_back(b);
    faces_.push_back({&list, firstFace});
    connect(b, &TPictureButton::MouseMove, this, [this, b] { ButtonMouseMove(b); });
    connect(b, &TPictureButton::MouseDown, this, [this, b] { ButtonMouseDown(b); });
    connect(b, &TPictureButton::MouseUp, this, [this, b] { ButtonMouseUp(b); });
    return b;
}

TPictureButton* TButtonBar::AddButton(const QString& name, const QString& action,
                                      const TImageList& list, int firstFace, QPoint pos) {
    TPictureButton* b = Add(name, action, list, firstFace);
    b->move(pos);
    return b;
}

TPictureButton* TButtonBar::AddRightButton(const QString& name, const QString& action,
                                           const TImageList& list, int firstFace) {
    TPictureButton* b = Add(name, action, list, firstFace);
    rightButtons_.push_back(b);
    Panel1Resize();
    return b;
}

const TButtonBar::Faces& TButtonBar::FacesOf(const TPictureButton* button) const {
    const auto it = std::find(buttons_.begin(), buttons_.end(), button);
    return faces_[static_cast<size_t>(it - buttons_.begin())];
}

void TButtonBar::ButtonMouseMove(TPictureButton* button) {
    const Faces& f = FacesOf(button);
    button->DrawHotFace(*f.list, f.normal + 1);
}

void TButtonBar::ButtonMouseDown(TPictureButton* button) {
    const Faces& f = FacesOf(button);
    button->DrawFace(*f.list, f.normal + 2);
}

void TButtonBar::ButtonMouseUp(TPictureButton* button) {
    const Faces& f = FacesOf(button);
    button->DrawFace(*f.list, f.normal + 1);
}

void TButtonBar::Panel1MouseMove() {
    for (size_t i = 0; i < buttons_.size(); ++i)
        buttons_[i]->DrawNormalFace(*faces_[i].list, faces_[i].normal);
}

void TButtonBar::Panel1Resize() {
    std::vector<int> widths;
    for (const TPictureButton* b : rightButtons_) widths.push_back(b->width());
    const std::vector<int> lefts = RightAlignedLefts(width(), widths);
    for (size_t i = 0; i < rightButtons_.size(); ++i)
        rightButtons_[i]->move(lefts[i], kRightButtonsTop);
}

void TButtonBar::resizeEvent(QResizeEvent* event) {
    TPanel::resizeEvent(event);
    Panel1Resize();
}

}  // namespace silvar::ui
