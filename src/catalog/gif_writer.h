#pragma once
// A small GIF writer: colour reduction to one 256-entry palette and the LZW
// coding of GIF89a. Qt reads GIF but does not write it, and every photo of the
// catalog is a GIF file: the demo catalog's and those chosen in the editor.
#include <cstdint>
#include <string>
#include <vector>

namespace silvar::photo {

// An image of palette indices.
struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> palette;  // 0xRRGGBB, at most 256 entries
    std::vector<uint8_t> pixels;    // width * height indices, rows top to bottom
};

// Reduces 0xAARRGGBB pixels (alpha ignored) to at most 256 colours by median
// cut. An image of 256 colours or fewer keeps them exactly; pure white, the
// background of the photos, always stays exact.
IndexedImage Quantize(int width, int height, const uint32_t* argb, size_t stride);

// The bytes of a GIF89a file holding the image.
std::string EncodeGif(const IndexedImage& image);

}  // namespace silvar::photo
