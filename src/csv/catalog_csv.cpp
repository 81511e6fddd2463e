#include "csv/catalog_csv.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "catalog/memo.h"
#include "catalog/param_catalogue.h"
#include "catalog/phone_record.h"
#include "csv/csv.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/file_io.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace silvar::csv {
namespace {

const std::vector<std::string>& Utf8Captions() {
    static const std::vector<std::string> captions = [] {
        std::vector<std::string> c;
        for (const auto& cp : catalog::ParamCaptions()) c.push_back(text::Cp1251ToUtf8(cp));
        return c;
    }();
    return captions;
}

// A file written under a temporary name beside its target: Commit syncs it
// and renames it into place; otherwise it is removed.
using PendingFile = file_io::AtomicFile;

void WriteWholeFile(const std::string& path, std::string_view bytes) {
    PendingFile f(path);
    f.Write(bytes);
    f.Commit();
}

// The length of the UTF-8 sequence that starts with byte b; 0 for a byte
// that starts none.
size_t SequenceLength(unsigned char b) {
    if (b < 0x80) return 1;
    if ((b & 0xE0) == 0xC0) return 2;
    if ((b & 0xF0) == 0xE0) return 3;
    if ((b & 0xF8) == 0xF0) return 4;
    return 0;
}

uint32_t CodePoint(std::string_view seq) {
    const auto b = [&](size_t i) {
        return static_cast<uint32_t>(static_cast<unsigned char>(seq[i]));
    };
    switch (seq.size()) {
        case 1:
            return b(0);
        case 2:
            return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
        case 3:
            return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
        default:
            return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
    }
}

// Whether Windows-1251 holds a code point: its 256 characters, found once
// from the code page's own conversion, all lie below U+2200.
bool InCodePage(uint32_t cp) {
    static const std::bitset<0x2200> held = [] {
        std::bitset<0x2200> bits;
        for (int b = 0; b < 256; ++b) {
            const std::string u = text::Cp1251ToUtf8(std::string(1, static_cast<char>(b)));
            const uint32_t c = CodePoint(u);
            if (c < bits.size()) bits.set(c);
        }
        return bits;
    }();
    return cp < held.size() && held.test(cp);
}

}  // namespace

std::string ShownValue(std::string_view stored) {
    if (stored.find("&#") == std::string_view::npos) return std::string(stored);
    std::string out;
    size_t i = 0;
    while (i < stored.size()) {
        const size_t at = stored.find("&#", i);
        if (at == std::string_view::npos) break;
        out.append(stored.substr(i, at - i));
        size_t d = at + 2, end = d;
        uint32_t cp = 0;
        while (end < stored.size() && end - d < 8 &&
               std::isdigit(static_cast<unsigned char>(stored[end])))
            cp = cp * 10 + static_cast<uint32_t>(stored[end++] - '0');
        const bool plain = end > d && end < stored.size() && stored[end] == ';' && stored[d] != '0';
        const bool valid = cp >= 0x20 && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
        if (plain && valid && !InCodePage(cp)) {
            text::EncodeUtf8(static_cast<char32_t>(cp), out);
            i = end + 1;
        } else {
            out += "&#";
            i = at + 2;
        }
    }
    out.append(stored.substr(i));
    return out;
}

std::string StoredValue(std::string_view shown) {
    std::string out;
    for (size_t i = 0; i < shown.size();) {
        const size_t n = SequenceLength(static_cast<unsigned char>(shown[i]));
        if (n == 0 || i + n > shown.size())
            throw TextError("Текст не в кодировке UTF-8: " + std::string(shown));
        const std::string_view seq = shown.substr(i, n);
        const uint32_t cp = CodePoint(seq);
        if (InCodePage(cp))
            out.append(seq);
        else
            out += "&#" + std::to_string(cp) + ";";
        i += n;
    }
    return out;
}

const std::string& PhotoColumn() { return Utf8Captions()[0]; }

std::vector<std::string> CatalogHeader(bool withPhoto) {
    const auto& c = Utf8Captions();
    std::vector<std::string> header(c.begin() + 1, c.end());  // maker, model, parameters
    if (withPhoto) header.push_back(c[0]);
    return header;
}

std::string PhotoFileName(std::string_view firm, std::string_view model) {
    std::string name = std::string(firm) + " " + std::string(model) + ".gif";
    if (!catalog::IsPlainFileName(name)) throw Error("Имя файла фотографии не годится: " + name);
    return name;
}

void AppendModelRecord(std::string& out, std::string_view firm, std::string_view model,
                       std::string_view memo, const std::string* photoName) {
    thread_local std::vector<catalog::ParamView> entries;
    if (!catalog::ReadParamsMemoViews(memo, catalog::kParamCount, entries))
        throw Error("Неверная запись параметров у модели " + std::string(firm) + " " +
                    std::string(model));
    // The value of parameter n is that of the first entry numbered n, as on
    // the model page, whose placeholder the first one replaces.
    std::string_view values[catalog::kParamCount];
    bool set[catalog::kParamCount] = {};
    for (const auto& e : entries)
        if (e.Id >= 0 && e.Id < catalog::kParamCount && !set[e.Id]) {
            values[e.Id] = e.Value;
            set[e.Id] = true;
        }
    // A text another tool stored with bytes that are no UTF-8 is written as
    // the value lists show it, each such byte as U+FFFD.
    auto mended = [](std::string_view v) { return text::IsUtf8(v) ? std::string(v) : text::MendUtf8(v); };
    AppendField(out, mended(firm), true);
    AppendField(out, mended(model), false);
    for (const auto& v : values) {
        if (v.find("&#") == std::string_view::npos && text::IsUtf8(v))
            AppendField(out, v, false);
        else
            AppendField(out, ShownValue(mended(v)), false);
    }
    if (photoName) AppendField(out, *photoName, false);
    EndRecord(out);
}

ExportResult ExportCatalog(const std::string& systemFolder, const std::string& csvPath,
                           const ExportOptions& options) {
    const std::string phones = (fs::path(systemFolder) / catalog::kPhonesFile).string();
    const bool withPhoto = !options.photoFolder.empty();
    std::vector<std::string> fields = {std::string(catalog::kFirm), std::string(catalog::kModel),
                                       std::string(catalog::kParams)};
    if (withPhoto) {
        fields.push_back(std::string(catalog::kFotografy));
        std::error_code ec;
        fs::create_directories(options.photoFolder, ec);
        if (ec)
            throw Error("Не удаётся создать папку " + options.photoFolder + ": " + ec.message());
    }
    int64_t least = 0, greatest = -1;
    bool any = false;
    {
        db::TableFileReader bounds(phones, "phones");
        any = bounds.RowidBounds(least, greatest);
    }
    const int64_t total = any ? greatest - least + 1 : 0;  // rowids, an upper bound of models
    ExportResult result;
    PendingFile file(csvPath);
    std::string header;
    AppendRecord(header, CatalogHeader(withPhoto));
    file.Write(header);

    // Chunks of rowids are turned into text by a few threads, each with a
    // connection of its own, and written in their order by this one; at most
    // kWindow chunks are ahead of the writing, which bounds the memory.
    constexpr int64_t kChunk = 20000;
    const int64_t chunks = any ? (total + kChunk - 1) / kChunk : 0;
    const int threads =
        static_cast<int>(std::clamp<int64_t>(std::thread::hardware_concurrency(), 1,
                                             std::min<int64_t>(4, std::max<int64_t>(chunks, 1))));
    const int64_t kWindow = 2 * threads;
    struct Chunk {
        std::string text;
        int64_t models = 0;
        std::exception_ptr error;
        bool ready = false;
    };
    std::vector<Chunk> done(static_cast<size_t>(chunks));
    std::mutex mutex;
    std::condition_variable changed;
    int64_t next = 0, written = 0;
    bool stop = false;
    auto work = [&] {
        std::unique_ptr<db::TableFileReader> reader;
        for (;;) {
            int64_t k;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock,
                             [&] { return stop || next >= chunks || next < written + kWindow; });
                if (stop || next >= chunks) return;
                k = next++;
            }
            Chunk c;
            try {
                if (!reader) reader = std::make_unique<db::TableFileReader>(phones, "phones");
                const int64_t from = least + k * kChunk, to = std::min(greatest, from + kChunk - 1);
                c.text.reserve(static_cast<size_t>(kChunk) * 1024);
                reader->Scan(fields, from, to, [&](int64_t, const std::string_view* v) {
                    std::string photo;
                    if (withPhoto && !v[3].empty()) {
                        photo = PhotoFileName(v[0], v[1]);
                        WriteWholeFile((fs::path(options.photoFolder) / photo).string(), v[3]);
                    }
                    AppendModelRecord(c.text, v[0], v[1], v[2], withPhoto ? &photo : nullptr);
                    ++c.models;
                });
            } catch (...) {
                c.error = std::current_exception();
            }
            std::lock_guard lock(mutex);
            c.ready = true;
            done[static_cast<size_t>(k)] = std::move(c);
            changed.notify_all();
        }
    };
    std::vector<std::thread> pool;
    for (int t = 0; t < threads && chunks > 0; ++t) pool.emplace_back(work);
    auto end = [&] {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        changed.notify_all();
        for (auto& t : pool) t.join();
        pool.clear();
    };
    try {
        for (int64_t k = 0; k < chunks; ++k) {
            if (options.progress && !options.progress(k * kChunk, total)) {
                end();
                result.cancelled = true;
                return result;
            }
            Chunk c;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return done[static_cast<size_t>(k)].ready; });
                c = std::move(done[static_cast<size_t>(k)]);
            }
            if (c.error) std::rethrow_exception(c.error);
            file.Write(c.text);
            result.models += c.models;
            {
                std::lock_guard lock(mutex);
                written = k + 1;
            }
            changed.notify_all();
        }
    } catch (...) {
        end();
        throw;
    }
    end();
    if (options.progress && !options.progress(total, total)) {
        result.cancelled = true;
        return result;
    }
    file.Commit();
    return result;
}

CsvCatalog ParseCatalog(std::string_view text, const std::string& fileName) {
    CsvCatalog result;
    try {
        Reader reader(text);
        std::vector<std::string> header;
        if (!reader.Next(header)) throw Error(fileName + ": файл пуст, нет строки заголовка");
        // Column of each header name: maker 0, model 1, parameter n at n + 2, photo -1.
        std::map<std::string, int> known;
        const auto& captions = Utf8Captions();
        for (size_t i = 1; i < captions.size(); ++i) known[captions[i]] = static_cast<int>(i) - 1;
        known[captions[0]] = -1;
        std::vector<int> role(header.size(), -2);
        std::map<int, bool> seen;
        for (size_t c = 0; c < header.size(); ++c) {
            auto it = known.find(header[c]);
            if (it == known.end()) {
                result.unknownColumns.push_back(header[c]);
                continue;
            }
            if (seen[it->second])
                throw Error(fileName + ": строка 1: столбец «" + header[c] +
                            "» в заголовке дважды");
            seen[it->second] = true;
            role[c] = it->second;
        }
        for (int required : {0, 1})
            if (!seen[required])
                throw Error(fileName + ": строка 1: в заголовке нет столбца «" +
                            captions[static_cast<size_t>(required) + 1] + "»");
        result.hasPhotoColumn = seen[-1];
        std::vector<std::string> fields;
        while (reader.Next(fields)) {
            if (fields.size() != header.size())
                throw Error(fileName + ": строка " + std::to_string(reader.RecordLine()) +
                            ": полей " + std::to_string(fields.size()) + ", а в заголовке " +
                            std::to_string(header.size()));
            CsvModel m;
            m.line = reader.RecordLine();
            m.values.resize(catalog::kParamCount);
            for (size_t c = 0; c < fields.size(); ++c) {
                const int r = role[c];
                if (r == 0)
                    m.firm = std::move(fields[c]);
                else if (r == 1)
                    m.model = std::move(fields[c]);
                else if (r == -1)
                    m.photoFile = std::move(fields[c]);
                else if (r >= 2)
                    m.values[static_cast<size_t>(r - 2)] = std::move(fields[c]);
            }
            result.models.push_back(std::move(m));
        }
    } catch (const CsvError& e) {
        throw Error(fileName + ": " + e.what());
    }
    return result;
}

}  // namespace silvar::csv
