#include "ui/CaptionFit.h"

#include <QFontMetrics>
#include <QLabel>

namespace silvar::ui {

void FitCaption(QLabel* label) {
    const int room = label->contentsRect().width();
    QFont font = label->font();
    auto fits = [&](const QFont& f) {
        return QFontMetrics(f).horizontalAdvance(label->text()) <= room;
    };
    if (fits(font)) return;
    // First the letters a little closer, which keeps the caption's size
    // beside its neighbours; then smaller letters.
    for (qreal spacing : {97.0, 94.0}) {
        QFont closer = font;
        closer.setLetterSpacing(QFont::PercentageSpacing, spacing);
        if (fits(closer)) {
            label->setFont(closer);
            return;
        }
    }
    font.setLetterSpacing(QFont::PercentageSpacing, 94.0);
    while (font.pixelSize() > 9 && !fits(font)) font.setPixelSize(font.pixelSize() - 1);
    label->setFont(font);
}

}  // namespace silvar::ui
