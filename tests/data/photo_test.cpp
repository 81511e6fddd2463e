// The photos: the GIF writer's files decode to exactly the pixels given (Qt's
// GIF reader is the judge), colour reduction keeps what it must, and every
// photo in the demo catalog is a GIF that opens and shows a drawing on white.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <filesystem>
#include <random>
#include <set>

#include "catalog/gif_writer.h"
#include "platform/dataset.h"
#include "platform/text.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace silvar;

namespace {

QImage Decode(const std::string& gif) {
    QByteArray bytes(gif.data(), static_cast<qsizetype>(gif.size()));
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "gif");
    QImage img = reader.read();
    EXPECT_FALSE(img.isNull()) << reader.errorString().toStdString();
    return img.convertToFormat(QImage::Format_RGB32);
}

photo::IndexedImage Noise(int w, int h, int colours, uint32_t seed) {
    std::mt19937 rng(seed);
    photo::IndexedImage img;
    img.width = w;
    img.height = h;
    for (int i = 0; i < colours; ++i) img.palette.push_back(rng() & 0xFFFFFF);
    std::uniform_int_distribution<int> pick(0, colours - 1);
    for (int i = 0; i < w * h; ++i) img.pixels.push_back(static_cast<uint8_t>(pick(rng)));
    return img;
}

void ExpectSamePixels(const photo::IndexedImage& img, const QImage& decoded) {
    ASSERT_EQ(decoded.width(), img.width);
    ASSERT_EQ(decoded.height(), img.height);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const uint32_t want = img.palette[img.pixels[static_cast<size_t>(y) * img.width + x]];
            const uint32_t got = decoded.pixel(x, y) & 0xFFFFFF;
            ASSERT_EQ(got, want) << "pixel " << x << "," << y;
        }
}

TEST(GifWriter, DecodesToThePixelsGiven) {
    struct Case {
        int w, h, colours;
    };
    // small palettes, whole-byte palettes, runs that fill the code table
    // several times over (and clear it), and a plain one-colour picture
    for (Case c : {Case{1, 1, 1}, Case{7, 3, 2}, Case{16, 16, 3}, Case{33, 9, 5}, Case{64, 64, 16},
                   Case{120, 160, 256}, Case{300, 200, 2}, Case{257, 131, 200}, Case{500, 1, 256},
                   Case{120, 160, 1}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + "/" +
                     std::to_string(c.colours));
        auto img = Noise(c.w, c.h, c.colours, static_cast<uint32_t>(c.w * 31 + c.h));
        ExpectSamePixels(img, Decode(photo::EncodeGif(img)));
    }
}

// A strict reading of the image data as the GIF format defines it: the LZW
// codes widen one entry after the writer's table grows, the end code must
// come right after the last pixel, and nothing may follow it. Qt's reader
// stops at the last pixel and would not notice a wrong end.
bool StrictLzwDecode(const std::string& gif, size_t pixelCount, std::string& why) {
    // header 6, screen 7, global table, image descriptor 10
    const auto flags = static_cast<unsigned char>(gif[10]);
    size_t at = 13 + ((flags & 0x80) ? 3u * (1u << ((flags & 7) + 1)) : 0u) + 10;
    const int minCode = static_cast<unsigned char>(gif[at++]);
    std::string data;
    while (at < gif.size() && gif[at] != 0) {
        const size_t n = static_cast<unsigned char>(gif[at]);
        data.append(gif, at + 1, n);
        at += n + 1;
    }
    if (at + 2 != gif.size() || gif[at + 1] != ';') return why = "no end block and trailer", false;
    const int clear = 1 << minCode, eoi = clear + 1;
    int size = minCode + 1, next = eoi + 1, prev = -1;
    std::vector<int> prefix(4096, -1), suffix(4096, 0), length(4096, 1);
    for (int i = 0; i < clear; ++i) suffix[i] = i;
    size_t bitPos = 0, pixels = 0;
    auto read = [&](int bits) {
        int v = 0;
        for (int b = 0; b < bits; ++b, ++bitPos) {
            if (bitPos / 8 >= data.size()) return -1;
            v |= ((static_cast<unsigned char>(data[bitPos / 8]) >> (bitPos % 8)) & 1) << b;
        }
        return v;
    };
    auto firstOf = [&](int code) {
        while (prefix[code] >= 0) code = prefix[code];
        return suffix[code];
    };
    for (;;) {
        const int code = read(size);
        if (code < 0) return why = "data ends without the end code", false;
        if (code == clear) {
            size = minCode + 1;
            next = eoi + 1;
            prev = -1;
            continue;
        }
        if (code == eoi) break;
        if (code > next || (code == next && prev < 0)) return why = "code not in the table", false;
        if (prev >= 0 && next < 4096) {
            prefix[next] = prev;
            suffix[next] = firstOf(code == next ? prev : code);
            length[next] = length[prev] + 1;
            ++next;
            if (next == (1 << size) && size < 12) ++size;
        }
        pixels += static_cast<size_t>(length[code]);
        prev = code;
    }
    if (pixels != pixelCount)
        return why = "end code after " + std::to_string(pixels) + " pixels", false;
    if ((bitPos + 7) / 8 != data.size()) return why = "bytes after the end code", false;
    return true;
}

// A row length at each step of the code width ends the data at that step.
TEST(GifWriter, EndsCleanlyAtEveryCodeWidthStep) {
    for (int w = 1; w <= 1100; ++w) {
        for (int colours : {256, 3}) {
            auto img = Noise(w, 1, colours, static_cast<uint32_t>(w));
            const std::string gif = photo::EncodeGif(img);
            std::string why;
            ASSERT_TRUE(StrictLzwDecode(gif, static_cast<size_t>(w), why))
                << "width " << w << ": " << why;
            ASSERT_NO_FATAL_FAILURE(ExpectSamePixels(img, Decode(gif))) << "width " << w;
        }
    }
}

TEST(Quantize, KeepsFewColoursExactlyAndWhiteAlways) {
    std::vector<uint32_t> argb(100 * 50, 0xFFFFFFFF);
    for (int i = 0; i < 100 * 50; i += 3)
        argb[i] = 0xFF000000u | static_cast<uint32_t>(i % 200) * 0x010101u;
    auto few = photo::Quantize(100, 50, argb.data(), 100);
    ASSERT_LE(few.palette.size(), 256u);
    for (size_t i = 0; i < argb.size(); ++i)
        ASSERT_EQ(few.palette[few.pixels[i]], argb[i] & 0xFFFFFF);

    std::mt19937 rng(7);
    for (auto& p : argb) p = (rng() % 4 == 0) ? 0xFFFFFFFF : rng();
    auto many = photo::Quantize(100, 50, argb.data(), 100);
    ASSERT_EQ(many.palette.size(), 256u);
    for (size_t i = 0; i < argb.size(); ++i)
        if ((argb[i] & 0xFFFFFF) == 0xFFFFFF) {
            ASSERT_EQ(many.palette[many.pixels[i]], 0xFFFFFFu);
        }
}

TEST(DemoPhotos, EveryPhotoIsAGifThatOpensAndShowsADrawing) {
    silvar::testing::TempDir dir;
    fs::copy_file(fs::path(SILVAR_DEMO_DIR) / "system/phones.db", dir / "phones.db");
    db::Database database;
    database.AddParam("PATH=" + dir.path());
    database.Connect();
    db::Table tel;
    tel.SetDatabase(&database);
    tel.SetTableName("phones.db");
    tel.Open();
    ASSERT_GT(tel.RecordCount(), 0);
    tel.First();
    for (int i = 0; i < tel.RecordCount(); ++i, tel.Next()) {
        const std::string gif = tel.FieldAsText("FOTOGRAFY");
        SCOPED_TRACE(text::Cp1251ToUtf8(tel.FieldAsText("FIRM") + " " + tel.FieldAsText("MODEL")));
        ASSERT_TRUE(gif.rfind("GIF89a", 0) == 0 || gif.rfind("GIF87a", 0) == 0);
        QImage img = Decode(gif);
        ASSERT_FALSE(img.isNull());
        EXPECT_GE(img.width(), 100);
        EXPECT_GE(img.height(), 130);
        EXPECT_EQ(img.pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu) << "white background";
        EXPECT_EQ(img.pixel(img.width() - 1, img.height() - 1) & 0xFFFFFF, 0xFFFFFFu);
        int drawn = 0;
        std::set<QRgb> colours;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb p = img.pixel(x, y) & 0xFFFFFF;
                drawn += p != 0xFFFFFF;
                colours.insert(p);
            }
        EXPECT_GT(drawn, img.width() * img.height() / 6)
            << "a phone fills a good part of the picture";
        EXPECT_GT(colours.size(), 40u) << "shaded and anti-aliased, not flat";
    }
}

}  // namespace
