#pragma once
// What the main window's keys need of a frame shown in its client area: the
// button that leaves the frame (Esc presses it, as the cross is pressed), the
// one that opens the frame's help (F1) and, in the editor, the one that
// deletes the record (Delete). A frame registers its buttons once; the keys
// press them, so every check of a click applies to the key as well.
class QWidget;

namespace silvar::ui {

class TPictureButton;

struct FrameButtons {
    TPictureButton* close = nullptr;
    TPictureButton* help = nullptr;
    TPictureButton* remove = nullptr;
};

// The buttons must be children of the frame (they live as long as it does).
void SetFrameButtons(QWidget* frame, const FrameButtons& buttons);
// Nulls for a widget that registered none.
FrameButtons FrameButtonsOf(const QWidget* frame);

}  // namespace silvar::ui
