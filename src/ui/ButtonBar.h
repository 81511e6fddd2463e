#pragma once
// TButtonBar: the 70-pixel bar of picture buttons along the bottom of the
// editor and criteria frames ("Panel1"). It owns the buttons' face rules so
// both frames behave alike:
//   - pointer over a button whose Tag is 1: hot face, Tag 0;
//   - any mouse button down: pressed face; up: hot face (Tag unchanged);
//   - pointer over the bar's own background (or a disabled button):
//     DrawNormalFace for every button, in the order they were added.
// Buttons added with AddRightButton are placed from the bar's right edge on
// every resize; the others keep their places. The frame connects its own
// handlers to the buttons' Click and MouseUp signals after adding them, so a
// mouse-up's hot face is drawn before the frame's mouse-up handler runs and a
// click runs before both.
#include <QString>
#include <vector>

#include "ui/Panel.h"

namespace silvar::ui {

class TImageList;
class TPictureButton;

// Left edges of buttons placed from the right edge of a bar width pixels
// wide, for buttons of the given widths from left to right: the last one
// starts at width - its width + 10 (its right 10 pixels lie beyond the edge),
// each other one 10 pixels left of the next.
std::vector<int> RightAlignedLefts(int width, const std::vector<int>& widths);

class TButtonBar : public TPanel {
    Q_OBJECT
public:
    static constexpr int kHeight = 70;
    static constexpr int kRightButtonsTop = 10;

    explicit TButtonBar(QWidget* parent, const QString& name = QStringLiteral("Panel1"));

    // A button of the list's face size at pos, showing face firstFace (its
    // normal face) with Tag 0; firstFace + 1 is its hot face, firstFace + 2
    // its pressed face. action names the button for assistive technology.
    // The list must outlive the bar.
    TPictureButton* AddButton(const QString& name, const QString& action, const TImageList& list,
                              int firstFace, QPoint pos);
    // The same, placed from the right edge at top 10 (added left to right).
    TPictureButton* AddRightButton(const QString& name, const QString& action,
                                   const TImageList& list, int firstFace);

    const std::vector<TPictureButton*>& Buttons() const { return buttons_; }

    // The face rules, public so a frame's named handlers can call them.
    void ButtonMouseMove(TPictureButton* button);
    void ButtonMouseDown(TPictureButton* button);
    void ButtonMouseUp(TPictureButton* button);
    void Panel1MouseMove();
    void Panel1Resize();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Faces {
        const TImageList* list;
        int normal;
    };
    TPictureButton* Add(const QString& name, const QString& action, const TImageList& list,
                        int firstFace);
    const Faces& FacesOf(const TPictureButton* button) const;

    std::vector<TPictureButton*> buttons_;
    std::vector<Faces> faces_;  // parallel to buttons_
    std::vector<TPictureButton*> rightButtons_;
};

}  // namespace silvar::ui
