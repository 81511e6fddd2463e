#include "editor/PhotoPicture.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>

#include "catalog/gif_writer.h"
#include "catalog/phone_record.h"
#include "catalog/picture_complete.h"
#include "platform/errors.h"

namespace silvar::ui {
namespace {

std::string Utf8(const QString& s) { return s.toUtf8().toStdString(); }

const char kNotAPicture[] = "это не рисунок в формате GIF, PNG, JPEG или BMP";

[[noreturn]] void Refuse(const QString& path, const std::string& reason) {
    throw Error("Фотография не изменена: файл «" + Utf8(path) +
                "» не удаётся взять как рисунок: " + reason + ".");
}

// The size the picture is decoded at: the photo box taken twice over (so the
// final smooth scaling has detail to work with), never larger than the
// picture itself.
QSize DecodeSize(QSize picture) {
    const QSize bound(2 * catalog::kPhotoWidth, 2 * catalog::kPhotoHeight);
    if (picture.width() <= bound.width() && picture.height() <= bound.height()) return picture;
    return picture.scaled(bound, Qt::KeepAspectRatio).expandedTo({1, 1});
}

// Whether decoding the picture whole would pass the toolkit's memory limit
// (4 bytes a pixel), which a format that cannot scale while decoding needs.
bool TooLargeToDecodeWhole(QSize picture) {
    const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    return limit > 0 && qint64(picture.width()) * picture.height() * 4 > limit;
}

QString PixelSize(QSize s) {
    return QString::number(s.width()) + QString::fromUtf8(" × ") + QString::number(s.height());
}

}  // namespace

PhotoFromFile ReadPhotoFile(const QString& path) {
    QFile file(path);
    if (!file.exists()) Refuse(path, "файл не найден");
    if (!file.open(QIODevice::ReadOnly)) Refuse(path, "файл не удаётся прочитать");
    const QByteArray bytes = file.readAll();
    file.close();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format().toLower();
    const bool known = format == "gif" || format == "png" || format == "jpeg" || format == "jpg" ||
                       format == "bmp";
    if (!known) Refuse(path, kNotAPicture);
    const QSize size = reader.size();
    const bool scales = reader.supportsOption(QImageIOHandler::ScaledSize);
    if (size.isValid()) {
        if (!scales && TooLargeToDecodeWhole(size))
            Refuse(path, "рисунок слишком велик (" + Utf8(PixelSize(size)) +
                             " точек), его нельзя прочитать");
        if (scales) reader.setScaledSize(DecodeSize(size));
    }
    QImage picture = reader.read();
    if (picture.isNull()) {
        if (size.isValid() && TooLargeToDecodeWhole(DecodeSize(size)))
            Refuse(path, "рисунок слишком велик (" + Utf8(PixelSize(size)) +
                             " точек), его нельзя прочитать");
        Refuse(path, "данные рисунка повреждены");
    }
    const QSize box(catalog::kPhotoWidth, catalog::kPhotoHeight);
    const QImage scaled = picture.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    picture = QImage();  // the decoded picture is not needed any more
    QImage photo(box, QImage::Format_RGB32);
    photo.fill(Qt::white);
    {
        QPainter p(&photo);
        p.drawImage((box.width() - scaled.width()) / 2, (box.height() - scaled.height()) / 2,
                    scaled);
    }
    const auto indexed = photo::Quantize(photo.width(), photo.height(),
                                         reinterpret_cast<const uint32_t*>(photo.constBits()),
                                         static_cast<size_t>(photo.bytesPerLine() / 4));
    PhotoFromFile out;
    out.gif = photo::EncodeGif(indexed);
    out.incomplete = photo::PictureCompleteness(
                         std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))) ==
                     photo::Completeness::Incomplete;
    return out;
}

QPixmap PhotoPixmap(const std::string& bytes) {
    QPixmap pm;
    if (!bytes.empty())
        pm.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                        static_cast<uint>(bytes.size()));
    return pm;
}

}  // namespace silvar::ui
