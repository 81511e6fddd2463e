#pragma once
// TImageList: a numbered set of pictures of one size (the faces of picture
// buttons). Faces are opaque; drawing one onto a button's picture replaces
// what was there.
#include <QPixmap>
#include <QSize>
#include <vector>

namespace silvar::ui {

class TImageList {
public:
    TImageList() = default;
    // Every face must have the given logical size.
    TImageList(QSize size, std::vector<QPixmap> faces);

    QSize Size() const { return size_; }
    int Width() const { return size_.width(); }
    int Height() const { return size_.height(); }
    int Count() const { return static_cast<int>(faces_.size()); }
    // Throws Error for an index outside the list.
    const QPixmap& Face(int index) const;

    // Copies face index onto target at its top-left corner, without
    // transparency.
    void Draw(QPixmap& target, int index) const;

private:
    QSize size_;
    std::vector<QPixmap> faces_;
};

}  // namespace silvar::ui
