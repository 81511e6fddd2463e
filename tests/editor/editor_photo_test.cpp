// Pictures the user chooses as a model's photo that are large, too large,
// damaged or cut short: each is either taken within bounded memory or
// refused with a message that says which, and a cut-short one is asked about.
#include <QBuffer>
#include <QImageReader>

#include "catalog/picture_complete.h"
#include "editor/editor_fixture.h"

namespace silvar::ui {
namespace {

using namespace editor_test;

// The toolkit's own limit on a decoded picture's memory, set for one test.
class AllocationLimit {
public:
    explicit AllocationLimit(int mb) : old_(QImageReader::allocationLimit()) {
        QImageReader::setAllocationLimit(mb);
    }
    ~AllocationLimit() { QImageReader::setAllocationLimit(old_); }

private:
    int old_;
};

std::string Encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes.toStdString();
}

QImage Picture(QSize size) {
    QImage img(size, QImage::Format_RGB888);
    img.fill(QColor(200, 30, 30));
    return img;
}

std::string Thrown(const QString& path) {
    try {
        ReadPhotoFile(path);
    } catch (const Error& e) {
        return e.what();
    }
    return "nothing thrown";
}

// A camera's 48-megapixel photo: decoded scaled down, so it fits a limit of
// 16 MB for the decoded picture where the whole one would take 192 MB (more
// than the toolkit's own limit of 128 MB, which refused it whole).
TEST(PhotoPicture, A48MegapixelJpegIsReadScaledWithinBoundedMemory) {
    TempDir dir;
    const std::string path = dir / "camera.jpg";
    {
        QImage big = Picture({8000, 6000});
        for (int y = 2000; y < 4000; ++y)  // a white band across the middle
            std::fill_n(big.scanLine(y), big.bytesPerLine(), 255);
        WriteFile(path, Encoded(big, "JPEG"));
    }
    AllocationLimit limit(16);
    const PhotoFromFile photo = ReadPhotoFile(QString::fromStdString(path));
    EXPECT_FALSE(photo.incomplete);
    const QImage shown = PhotoPixmap(photo.gif).toImage();
    ASSERT_EQ(shown.size(), QSize(catalog::kPhotoWidth, catalog::kPhotoHeight));
    // 4:3 across 120 pixels: 90 high, centred on white.
    EXPECT_EQ(shown.pixelColor(60, 20), QColor(Qt::white)) << "above the picture";
    EXPECT_GT(shown.pixelColor(60, 45).red(), 150);
    EXPECT_LT(shown.pixelColor(60, 45).green(), 80);
    EXPECT_GT(shown.pixelColor(60, 80).green(), 200) << "the white band";
}

TEST(PhotoPicture, ATooLargeOrDamagedPictureIsRefusedSayingWhich) {
    TempDir dir;
    // A GIF whose screen is 65535 x 65535: 17 GB decoded, and GIF cannot be
    // decoded scaled.
    QImage small(8, 8, QImage::Format_RGB32);
    small.fill(Qt::red);
    std::string gif = photo::EncodeGif(
        photo::Quantize(8, 8, reinterpret_cast<const uint32_t*>(small.constBits()), 8));
    // The screen's and the image's width and height (the image descriptor
    // follows the global colour table at once).
    const size_t descriptor = 13 + (3u << ((static_cast<uint8_t>(gif[10]) & 7) + 1));
    ASSERT_EQ(gif[descriptor], ',');
    for (size_t at : {size_t{6}, size_t{8}, descriptor + 5, descriptor + 7})
        gif[at] = gif[at + 1] = '\xFF';
    WriteFile(dir / "huge.gif", gif);
    // A PNG whose picture data is damaged.
    std::string png = Encoded(Picture({64, 64}), "PNG");
    const size_t data = png.find("IDAT");
    ASSERT_NE(data, std::string::npos);
    for (size_t i = data + 8; i < data + 20; ++i) png[i] = static_cast<char>(png[i] ^ 0x5A);
    WriteFile(dir / "damaged.png", png);
    struct Case {
        const char* file;
        const char* says;
    };
    const Case cases[] = {
        {"huge.gif", "рисунок слишком велик (65535 × 65535 точек)"},
        {"damaged.png", "данные рисунка повреждены"},
    };
    for (const Case& c : cases) {
        const std::string message = Thrown(QString::fromStdString(dir / c.file));
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
        EXPECT_NE(message.find(dir / c.file), std::string::npos) << message;
    }
}

// Every cut of a GIF, JPEG or PNG file before its end mark is incomplete;
// the whole file, and one with bytes after the end mark, is complete.
TEST(PictureCompleteness, EveryCutBeforeTheEndMarkIsIncomplete) {
    QImage img(40, 30, QImage::Format_RGB32);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) img.setPixel(x, y, qRgb(x * 6, y * 8, (x * y) % 256));
    const std::string files[] = {
        photo::EncodeGif(photo::Quantize(40, 30, reinterpret_cast<const uint32_t*>(img.constBits()),
                                         static_cast<size_t>(img.bytesPerLine() / 4))),
        Encoded(img, "JPEG"),
        Encoded(img, "PNG"),
    };
    for (const std::string& file : files) {
        SCOPED_TRACE(file.substr(0, 4));
        EXPECT_EQ(photo::PictureCompleteness(file), photo::Completeness::Complete);
        EXPECT_EQ(photo::PictureCompleteness(file + std::string(100, '\0')),
                  photo::Completeness::Complete);
        for (size_t cut = 8; cut < file.size(); ++cut)
            ASSERT_EQ(photo::PictureCompleteness(std::string_view(file).substr(0, cut)),
                      photo::Completeness::Incomplete)
                << cut << " of " << file.size();
    }
    EXPECT_EQ(photo::PictureCompleteness(Encoded(img, "BMP")), photo::Completeness::NotJudged);
}

// A cut-short GIF or JPEG shows a blank or grey part: the user is told and
// decides whether to take it.
TEST_F(EditorTest, ACutShortPictureIsAskedAboutBeforeItIsTaken) {
    Add(WithMemos());
    Start();
    Choose("Nokia", "3310");
    EditCurrent();
    QImage img(200, 150, QImage::Format_RGB32);
    img.fill(QColor(30, 160, 30));
    const std::string jpeg = Encoded(img, "JPEG");
    const std::string gif = photo::EncodeGif(
        photo::Quantize(200, 150, reinterpret_cast<const uint32_t*>(img.constBits()), 200));
    WriteFile(dir_ / "cut.jpg", jpeg.substr(0, jpeg.size() * 2 / 3));
    WriteFile(dir_ / "cut.gif", gif.substr(0, gif.size() * 2 / 3));
    for (const char* file : {"cut.jpg", "cut.gif"}) {
        SCOPED_TRACE(file);
        const QString path = QString::fromStdString(dir_ / file);
        SetFileDialogAnswerer([&](const FileDialogRequest&) { return path; });
        questions_.clear();
        answers_ = {QuestionAnswer::No};
        QTest::mouseClick(Frame().PhotoChoose, Qt::LeftButton);
        ASSERT_EQ(questions_.size(), 1u);
        EXPECT_TRUE(questions_[0].contains(path)) << questions_[0].toStdString();
        EXPECT_TRUE(questions_[0].contains(QString::fromUtf8("неполный")));
        EXPECT_FALSE(Frame().PhotoPending()) << "Нет takes nothing";
        answers_ = {QuestionAnswer::Yes};
        QTest::mouseClick(Frame().PhotoChoose, Qt::LeftButton);
        EXPECT_TRUE(Frame().PhotoPending()) << "Да takes it";
        Click("Image9");  // cancel
    }
    EXPECT_TRUE(messages_.empty());
    Click("Image12");
}

}  // namespace
}  // namespace silvar::ui
