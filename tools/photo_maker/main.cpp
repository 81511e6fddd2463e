// photo_maker SOURCE PHOTO_FOLDER [STAMP_FILE]
// Draws the photo of every model of the catalog source and writes it as
// "<FIRM> <MODEL>.gif" into PHOTO_FOLDER (a file whose bytes would not change
// is left alone). Touches STAMP_FILE when done, for the build.
#include <QGuiApplication>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "catalog/gif_writer.h"
#include "catalog_source.h"
#include "phone_drawing.h"
#include "phone_look.h"

namespace fs = std::filesystem;
using namespace silvar;

namespace {

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string GifOf(const QImage& drawn) {
    QImage img = drawn.convertToFormat(QImage::Format_RGB32);
    auto indexed = photo::Quantize(img.width(), img.height(),
                                   reinterpret_cast<const uint32_t*>(img.constBits()),
                                   static_cast<size_t>(img.bytesPerLine() / 4));
    return photo::EncodeGif(indexed);
}

// Qt's notes about the session (no runtime folder on a build machine) are
// noise in a build log; everything else goes through.
void QuietHandler(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    if (type == QtWarningMsg && msg.startsWith("QStandardPaths:")) return;
    std::fprintf(stderr, "%s\n", msg.toLocal8Bit().constData());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: photo_maker SOURCE PHOTO_FOLDER [STAMP_FILE]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QuietHandler);
    QGuiApplication app(argc, argv);
    const std::string source = argv[1];
    const fs::path out = argv[2];
    try {
        auto models = catalog_source::ReadCatalogSource(source);
        fs::create_directories(out);
        int written = 0;
        for (const auto& m : models) {
            const std::string gif = GifOf(photo::DrawPhone(photo::LookOf(m, source)));
            const fs::path file = out / catalog_source::PhotoFileName(m);
            if (Slurp(file) == gif) continue;
            std::ofstream f(file, std::ios::binary | std::ios::trunc);
            f << gif;
            if (!f.flush()) throw std::runtime_error("не записать " + file.string());
            ++written;
        }
        if (argc == 4) std::ofstream(argv[3], std::ios::trunc) << models.size() << "\n";
        std::printf("photo_maker: %s: фотографий %zu, записано заново %d\n", out.string().c_str(),
                    models.size(), written);
        return 0;
    } catch (const catalog_source::SourceError& e) {
        std::fprintf(stderr, "%s", e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "photo_maker: %s\n", e.what());
    }
    return 1;
}
