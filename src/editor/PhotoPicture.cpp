#include "editor/PhotoPicture.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include "app/Application.h"
#include "catalog/gif_writer.h"
#include "catalog/phone_record.h"
#include "platform/errors.h"

namespace silvar::ui {
namespace {

std::string Utf8(const QString& s) { return s.toUtf8().toStdString(); }

std::string ReasonOf(const QImageReader& reader) {
    switch (reader.error()) {
        case QImageReader::FileNotFoundError:
            return "файл не найден";
        case QImageReader::DeviceError:
            return "файл не удаётся прочитать";
        case QImageReader::InvalidDataError:
            return "данные рисунка повреждены";
        default:
            return "это не рисунок в формате GIF, PNG, JPEG или BMP";
    }
}

}  // namespace

std::string PhotoGifFromFile(const QString& path) {
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format().toLower();
    const bool known = format == "gif" || format == "png" || format == "jpeg" || format == "jpg" ||
                       format == "bmp";
    const QImage picture = reader.read();
    if (picture.isNull() || !known) {
        const std::string reason =
            picture.isNull() ? ReasonOf(reader) : "это не рисунок в формате GIF, PNG, JPEG или BMP";
        throw Error("Фотография не изменена: файл «" + Utf8(path) +
                    "» не удаётся взять как рисунок: " + reason + ".");
    }
    const QSize box(catalog::kPhotoWidth, catalog::kPhotoHeight);
    const QImage scaled = picture.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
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
    return photo::EncodeGif(indexed);
}

QPixmap PhotoPixmap(const std::string& bytes) {
    QPixmap pm;
    if (!bytes.empty())
        pm.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                        static_cast<uint>(bytes.size()));
    return pm;
}

}  // namespace silvar::ui
