#pragma once
// A model's photo from a picture file the user chooses: read as GIF, PNG,
// JPEG or BMP, scaled to fit the catalog's photo size, centred on white and
// coded as GIF, the form every photo of the catalog has. A large picture is
// scaled down while it is decoded, so a camera's photo of any size costs
// little memory.
#include <QPixmap>
#include <QString>
#include <string>

namespace silvar::ui {

struct PhotoFromFile {
    std::string gif;          // the photo's GIF bytes
    bool incomplete = false;  // the file breaks off: part of the picture is blank or grey
};

// The photo made from the file. Throws Error with a message that names the
// file and the reason when it is not such a picture, cannot be read, is
// damaged, or is too large to decode (the message says which).
PhotoFromFile ReadPhotoFile(const QString& path);

// The photo bytes as a picture to show (a null pixmap for no or bad bytes).
QPixmap PhotoPixmap(const std::string& bytes);

}  // namespace silvar::ui
