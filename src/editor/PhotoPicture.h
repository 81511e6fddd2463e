#pragma once
// A model's photo from a picture file the user chooses: read as GIF, PNG,
// JPEG or BMP, scaled to fit the catalog's photo size, centred on white and
// coded as GIF, the form every photo of the catalog has.
#include <QPixmap>
#include <QString>
#include <string>

namespace silvar::ui {

// The GIF bytes of the photo made from the file. Throws Error with a message
// that names the file and the reason when it is not such a picture or cannot
// be read.
std::string PhotoGifFromFile(const QString& path);

// The photo bytes as a picture to show (a null pixmap for no or bad bytes).
QPixmap PhotoPixmap(const std::string& bytes);

}  // namespace silvar::ui
