#pragma once
// The captions beside the criteria and editor fields have a fixed width; the
// font that stands in for Tahoma is wider on some systems, so the longest
// captions would be cut by the field after them.
class QLabel;

namespace silvar::ui {

// Narrows the label's font (letters set closer, then a pixel smaller, down to
// 9 pixels) until its whole text fits its width; a text that fits stays as it
// is. Call it once the label has its geometry.
void FitCaption(QLabel* label);

}  // namespace silvar::ui
