#pragma once
// TPictureButton: the program's button, a picture control that shows faces
// from an image list. The control keeps its own picture; drawing a face copies
// it onto that picture and repaints at once. Tag is free for the owner's state
// (the bars keep their face latch in it).
//
// Mouse events come as signals in the order the bars rely on: MouseDown, then
// on release Click (left button, released over the control) and MouseUp. A
// disabled button gets no mouse events: moving over it reaches its parent,
// and it shows its picture dimmed, so that a user can tell.
//
// Assistive technology sees a button named by the accessible name, else by
// the hint (see ui/Accessibility.h).
//
// The keyboard reaches every button with Tab (a click does not move the
// focus, so the tree keeps it); a focused button wears a focus mark, and
// Space or Return presses it as PerformClick does.
#include <QPixmap>
#include <QWidget>

#include "ui/ImageList.h"

namespace silvar::ui {

class TPictureButton : public QWidget {
    Q_OBJECT
public:
    // A control of a fixed size whose picture has the same size.
    TPictureButton(QWidget* parent, const QString& name, QSize size);

    int Tag = 0;

    // Copies face index of list onto the picture at (0, 0) and repaints now.
    void DrawFace(const TImageList& list, int index);
    // The same, painted with the window's next paint: for a face that changes
    // along with other widgets, where a paint now would paint the window twice.
    void SetFace(const TImageList& list, int index);
    // The face last drawn (-1 before the first), and from which list.
    int FaceIndex() const { return faceIndex_; }
    const TImageList* FaceList() const { return faceList_; }

    // Replaces the picture (its own size may differ from the control's).
    void SetPicture(const QPixmap& picture);
    const QPixmap& Picture() const { return picture_; }
    // Shows the picture in the middle of the control instead of at its corner.
    void SetCenter(bool center);

    // The face latch of the bars: Tag 1 means the normal face is showing.
    // The normal face is drawn only when another face shows (Tag 0), the hot
    // face only after the normal one (Tag 1).
    void DrawNormalFace(const TImageList& list, int face);
    void DrawHotFace(const TImageList& list, int face);

    // A press as assistive technology or the keyboard asks for it: the
    // signals of a left click over the control (MouseDown, Click, MouseUp).
    // Nothing when disabled. The signals are sent from an event delivered
    // through the application, as a mouse click's are, so an error a handler
    // lets escape reaches the general error display however the button was
    // pressed.
    void PerformClick();

signals:
    void MouseDown(Qt::MouseButton button, QPoint pos);
    void MouseMove(QPoint pos);
    void MouseUp(Qt::MouseButton button, QPoint pos);
    void Click();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void EmitPress();
    // The dimmed picture of a disabled button, made when first needed.
    const QPixmap& DimmedPicture() const;

    QPixmap picture_;
    mutable QPixmap dimmed_;
    mutable qint64 dimmedOf_ = -1;  // the picture's cache key it was made from
    bool center_ = false;
    bool clicked_ = false;  // a left press that a release over the control turns into a click
    int faceIndex_ = -1;
    const TImageList* faceList_ = nullptr;
};

}  // namespace silvar::ui
