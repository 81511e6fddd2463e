#include "ui/PictureButton.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QtMath>

#include "ui/Accessibility.h"

namespace silvar::ui {

namespace {

QPixmap EmptyPicture(QSize size, qreal dpr) {
    QPixmap pm(qCeil(size.width() * dpr), qCeil(size.height() * dpr));
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    return pm;
}

}  // namespace

TPictureButton::TPictureButton(QWidget* parent, const QString& name, QSize size) : QWidget(parent) {
    InstallAccessibility();
    setObjectName(name);
    setFixedSize(size);
    setMouseTracking(true);
    setFocusPolicy(Qt::TabFocus);
    picture_ = EmptyPicture(size, devicePixelRatioF());
}

void TPictureButton::DrawFace(const TImageList& list, int index) {
    SetFace(list, index);
    repaint();
}

void TPictureButton::SetFace(const TImageList& list, int index) {
    const QPixmap& face = list.Face(index);
    // The picture follows the faces' pixel ratio, so a scaled display shows
    // them at full resolution.
    if (!qFuzzyCompare(picture_.devicePixelRatio(), face.devicePixelRatio()))
        picture_ = EmptyPicture(picture_.deviceIndependentSize().toSize(), face.devicePixelRatio());
    list.Draw(picture_, index);
    faceIndex_ = index;
    faceList_ = &list;
    update();
}

void TPictureButton::SetPicture(const QPixmap& picture) {
    picture_ = picture;
    faceIndex_ = -1;
    faceList_ = nullptr;
    update();
}

void TPictureButton::SetCenter(bool center) {
    center_ = center;
    update();
}

void TPictureButton::DrawNormalFace(const TImageList& list, int face) {
    if (Tag != 0) return;
    DrawFace(list, face);
    Tag = 1;
}

void TPictureButton::DrawHotFace(const TImageList& list, int face) {
    if (Tag != 1) return;
    DrawFace(list, face);
    Tag = 0;
}

const QPixmap& TPictureButton::DimmedPicture() const {
    if (dimmedOf_ == picture_.cacheKey()) return dimmed_;
    QImage img = picture_.toImage().convertToFormat(QImage::Format_ARGB32);
    auto luminance = [](QRgb c) { return (qRed(c) * 11 + qGreen(c) * 16 + qBlue(c) * 5) / 32; };
    const QRgb ground = img.isNull() ? 0 : img.pixel(0, 0);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = line[x];
            if (qAlpha(ground) == 255) {
                // An opaque face on its bar's colour: the glyph turns into a
                // faint colourless ghost of itself and the ground stays as it
                // is, so no box shows around a disabled button.
                const int d = (luminance(c) - luminance(ground)) / 4;
                line[x] =
                    qRgba(qBound(0, qRed(ground) + d, 255), qBound(0, qGreen(ground) + d, 255),
                          qBound(0, qBlue(ground) + d, 255), qAlpha(c));
            } else {
                // A picture on transparency: grey, lighter, half transparent.
                const int light = 128 + luminance(c) / 2;
                line[x] = qRgba(light, light, light, qAlpha(c) * 11 / 20);
            }
        }
    }
    dimmed_ = QPixmap::fromImage(img);
    dimmed_.setDevicePixelRatio(picture_.devicePixelRatio());
    dimmedOf_ = picture_.cacheKey();
    return dimmed_;
}

void TPictureButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QSizeF size = picture_.deviceIndependentSize();
    QPointF at(0, 0);
    if (center_) at = QPointF((width() - size.width()) / 2, (height() - size.height()) / 2);
    p.drawPixmap(at, isEnabled() ? picture_ : DimmedPicture());
    if (hasFocus()) {
        // The focus mark: a dark frame with a light one inside it, seen on
        // the sky-blue bars and on a face of any colour alike.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0, 0, 128), 2));
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
        p.setPen(QPen(Qt::white, 1, Qt::DotLine));
        p.drawRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5));
    }
}

void TPictureButton::keyPressEvent(QKeyEvent* event) {
    const bool press = (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
                        event->key() == Qt::Key_Enter) &&
                       !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (!press || event->isAutoRepeat()) {
        if (!press) QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    PerformClick();
}

void TPictureButton::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void TPictureButton::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

namespace {

QEvent::Type PressEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

}  // namespace

void TPictureButton::PerformClick() {
    if (!isEnabled()) return;
    QEvent press(PressEventType());
    QCoreApplication::sendEvent(this, &press);
}

bool TPictureButton::event(QEvent* event) {
    if (event->type() == PressEventType()) {
        if (isEnabled()) EmitPress();
        return true;
    }
    return QWidget::event(event);
}

void TPictureButton::EmitPress() {
    const QPoint middle = rect().center();
    QPointer<TPictureButton> self(this);
    emit MouseDown(Qt::LeftButton, middle);
    if (!self) return;
    emit Click();
    if (!self) return;
    emit MouseUp(Qt::LeftButton, middle);
}

void TPictureButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) update();
    QWidget::changeEvent(event);
}

void TPictureButton::mousePressEvent(QMouseEvent* event) {
    clicked_ = event->button() == Qt::LeftButton;
    emit MouseDown(event->button(), event->position().toPoint());
}

void TPictureButton::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click is a press without a click.
    clicked_ = false;
    emit MouseDown(event->button(), event->position().toPoint());
}

void TPictureButton::mouseMoveEvent(QMouseEvent* event) {
    emit MouseMove(event->position().toPoint());
}

void TPictureButton::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton && clicked_) {
        clicked_ = false;
        if (rect().contains(pos)) {
            QPointer<TPictureButton> self(this);
            emit Click();
            if (!self) return;
        }
    }
    emit MouseUp(event->button(), pos);
}

}  // namespace silvar::ui
