#pragma once
// The program's pictures, all drawn here in code: the logo, the splash
// picture and every face set of the picture buttons. Each picture is drawn at
// the given device pixel ratio, so it stays sharp on a scaled display; sizes
// below are in logical pixels.
//
// Face sets of the sky-blue bars come in three looks per glyph: normal (the
// glyph faded into the background), hot (a bright white glyph with a soft
// shadow) and pressed (the glyph shifted down and right, its shadow close).
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <vector>

#include "ui/ImageList.h"

namespace silvar::ui::artwork {

// The window background of the program.
inline constexpr QColor kSkyBlue{166, 202, 240};

// The windows' texts ask for Tahoma; where the system lacks it, a condensed
// sans stands in for it.
void EnsureFonts();

QPixmap Logo(qreal dpr);    // 300 x 70, transparent
QPixmap Splash(qreal dpr);  // 500 x 300
// The program's icon (window, desktop menu): size x size device pixels, transparent.
QPixmap AppIcon(int size);
// The window icon: the icon at 16, 24, 32, 48, 64, 128 and 256 pixels.
QIcon AppIconSet();

// The main window's tool buttons, 18 faces of 50 x 50: per button normal,
// hot, pressed; buttons in the order information, settings, update, print
// preview, print, save.
TImageList ToolButtonFaces(qreal dpr);

// The editor bar's small buttons, 30 faces of 20 x 20: per button normal,
// hot, pressed; glyphs saying what the buttons do: skip to the end (last
// record), left, right, skip to the start (first record), plus, minus,
// pencil (edit), check mark, cross, round arrow (refresh). Their normal face
// shows the glyph outlined, so that a disabled one's ghost stands apart.
TImageList EditorBarFaces(qreal dpr);

// The large buttons of the editor and criteria bars, 9 faces of 50 x 50: per
// button normal, hot, pressed; glyphs check mark, cross, question mark.
TImageList LargeBarFaces(qreal dpr);

// The search toggle under the tree, 6 faces of 100 x 30: pale, released and
// pressed down arrow, then the same three of the up arrow.
TImageList SearchToggleFaces(qreal dpr);

// The search panel's buttons, 8 faces of 25 x 25: open folder, floppy disk,
// double arrow to the left, double arrow to the right, each released and
// pressed.
TImageList SearchPanelFaces(qreal dpr);

// The update frame's buttons, 6 pictures of 120 x 35 on white: "Начать...",
// "Прервать", "Отмена", each normal and pressed.
TImageList UpdateButtonPictures(qreal dpr);

}  // namespace silvar::ui::artwork
