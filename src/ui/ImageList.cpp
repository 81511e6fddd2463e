#include "ui/ImageList.h"

#include <QPainter>
#include <string>

#include "platform/errors.h"

namespace silvar::ui {

TImageList::TImageList(QSize size, std::vector<QPixmap> faces)
    : size_(size), faces_(std::move(faces)) {}

const QPixmap& TImageList::Face(int index) const {
    if (index < 0 || index >= Count())
        throw Error("Индекс изображения вне списка: " + std::to_string(index));
    return faces_[static_cast<size_t>(index)];
}

void TImageList::Draw(QPixmap& target, int index) const {
    const QPixmap& face = Face(index);
    QPainter p(&target);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawPixmap(QRect(QPoint(0, 0), size_), face);
}

}  // namespace silvar::ui
