#pragma once
// Whether a picture file holds its whole picture or breaks off before the
// end: a toolkit decodes a truncated GIF, JPEG or PNG without complaint and
// leaves the missing part blank or grey, so the editor checks the file's
// structure itself before it takes a photo.
#include <string_view>

namespace silvar::photo {

enum class Completeness {
    Complete,    // the file reaches its format's end mark
    Incomplete,  // the file ends inside the picture's data
    NotJudged,   // not a GIF, JPEG or PNG file: other formats are not walked
};

// Walks the blocks of a GIF (up to its trailer), the segments and coded data
// of a JPEG (up to its end-of-image marker) or the chunks of a PNG (up to its
// IEND chunk). Bytes after the end mark do not matter.
Completeness PictureCompleteness(std::string_view bytes);

}  // namespace silvar::photo
