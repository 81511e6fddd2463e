// The search index kept in a file beside the catalog.
#include "search/search_index.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <memory>
#include <new>
#include <unordered_set>

#include "catalog/memo.h"
#include "platform/dataset.h"
#include "platform/crc32c.h"
#include "platform/errors.h"
#include "search/index_file.h"
#include "search/search_index_data.h"

namespace silvar::search {

using namespace detail;
using Stamp = SearchIndex::CatalogStamp;

std::optional<SearchIndex::CatalogStamp> SearchIndex::StampOf(const std::string& catalogFile) {
    Stamp stamp;
    if (!detail::StampOf(catalogFile, stamp)) return std::nullopt;
    return stamp;
}

void SearchIndex::Save(const std::string& path, const std::string& catalogFile) const {
    Stamp stamp;
    if (!detail::StampOf(catalogFile, stamp))
        throw Error("Не удаётся записать файл " + path + ": не читается файл " + catalogFile);
    Write(path, stamp);
}

bool SearchIndex::SaveIfUnchanged(const std::string& path, const std::string& catalogFile,
                                  const CatalogStamp& since) const {
    Stamp now;
    if (!detail::StampOf(catalogFile, now) || !(now == since)) return false;
    Write(path, since);
    return true;
}

void SearchIndex::Write(const std::string& path, const CatalogStamp& stamp) const {
    WriteBytes(path, Serialize(stamp));
}

std::string SearchIndex::Serialize(const CatalogStamp& stamp) const {
    const Data& d = *d_;
    // After posts: deleted records left out, edited models in place, the
    // lists of irregular memos taken again, so that the file is what a
    // build over the table as it is now gives (values no record offers any
    // more may stay in a dictionary: they match nothing and are not listed).
    // The records kept are written as runs of consecutive ones, each run's
    // part of every per-record array copied in one piece (an undo drops the
    // records an update added, all at the end: one run).
    std::vector<uint32_t> gone(d.deleted.begin(), d.deleted.end());
    std::sort(gone.begin(), gone.end());
    struct Run {
        size_t from, to;  // records [from, to)
    };
    std::vector<Run> runs;
    size_t from = 0;
    for (uint32_t g : gone) {
        if (g > from) runs.push_back({from, g});
        from = static_cast<size_t>(g) + 1;
    }
    if (from < d.records) runs.push_back({from, d.records});
    const size_t kept = d.records - gone.size();
    // A per-record array as Out::Array writes it (its count of elements,
    // then their bytes), size bytes per record of elements elements each,
    // run by run.
    auto putRuns = [&](Out& out, const void* a, size_t size, size_t elements = 1) {
        out.Put<uint64_t>(kept * elements);
        for (const Run& run : runs)
            out.bytes_.append(static_cast<const char*>(a) + run.from * size,
                              (run.to - run.from) * size);
    };

    Out out;
    size_t estimate = d.modelChars.size() + d.records * (8 + 4 + 4 + 1) + (1 << 20);
    for (const auto& column : d.columns) estimate += column.codes.Raw().size();
    out.bytes_.reserve(estimate);
    out.bytes_.append(kMagic, sizeof kMagic);
    out.Put<uint32_t>(0);  // the checksum, once the rest is there
    out.Put(stamp.size);
    out.Put(stamp.mtime);
    out.Put(stamp.counter);
    out.Put<uint64_t>(kept);
    out.Put<int32_t>(d.paramCount);
    putRuns(out, d.rowids.data(), sizeof(int64_t));
    putRuns(out, d.firmOf.data(), sizeof(uint32_t));
    out.Texts(d.firms);
    if (gone.empty() && d.editedModels.empty()) {
        out.Text(d.modelChars);
        out.Array(d.modelStarts);
    } else {
        std::string models;
        models.reserve(d.modelChars.size());
        std::vector<uint32_t> starts;
        starts.reserve(kept + 1);
        for (const Run& run : runs) {
            if (d.editedModels.empty()) {
                // The run's models in one piece, their offsets moved by as much.
                const uint32_t begin = d.modelStarts[run.from];
                const auto shift = static_cast<uint32_t>(models.size()) - begin;
                for (size_t r = run.from; r < run.to; ++r) starts.push_back(d.modelStarts[r] + shift);
                models.append(d.modelChars, begin, d.modelStarts[run.to] - begin);
                continue;
            }
            for (size_t r = run.from; r < run.to; ++r) {
                starts.push_back(static_cast<uint32_t>(models.size()));
                if (const auto it = d.editedModels.find(static_cast<uint32_t>(r));
                    it != d.editedModels.end())
                    models += it->second;
                else
                    models.append(d.modelChars, d.modelStarts[r],
                                  d.modelStarts[r + 1] - d.modelStarts[r]);
            }
        }
        starts.push_back(static_cast<uint32_t>(models.size()));
        out.Text(models);
        out.Array(starts);
    }
    putRuns(out, d.offerKind.data(), 1);
    for (const auto& column : d.columns) {
        out.Put<uint8_t>(static_cast<uint8_t>(column.codes.Width()));
        out.Put<uint64_t>(kept);
        putRuns(out, column.codes.Raw().data(), column.codes.Width(), column.codes.Width());
        out.Texts(column.values);
        out.Array(column.offers);
    }
    {
        // Irregular records are never deleted ones (a deletion clears them):
        // each moves down by the deleted records before it.
        std::vector<uint32_t> irregular;
        irregular.reserve(d.irregular.size());
        for (uint32_t r : d.irregular)
            irregular.push_back(
                r - static_cast<uint32_t>(std::lower_bound(gone.begin(), gone.end(), r) -
                                          gone.begin()));
        out.Array(irregular);
    }
    out.Texts(d.irregularMemos);
    out.Texts(d.irregularUtf8);
    if (!d.extraStale) {
        for (const auto& e : d.extra) out.Texts(e);
        for (const auto& e : d.extraUtf8) out.Texts(e);
    } else {
        ExtraValues extra;
        for (size_t k = 0; k < d.irregularMemos.size(); ++k)
            extra.Add(d.irregularMemos[k], d.irregularUtf8[k], d.paramCount);
        for (const auto& e : extra.cp1251) out.Texts(e);
        for (const auto& e : extra.utf8) out.Texts(e);
    }
    const uint32_t checksum = crc32c::Of(std::string_view(out.bytes_).substr(kHeaderSize));
    std::memcpy(out.bytes_.data() + sizeof kMagic, &checksum, sizeof checksum);
    return std::move(out.bytes_);
}

const size_t SearchIndex::kStampedBytes = kHeaderSize + sizeof(uint64_t) + sizeof(int64_t) +
                                          sizeof(uint32_t);

void SearchIndex::Restamp(std::string& bytes, const CatalogStamp& stamp) {
    if (bytes.size() < kStampedBytes) throw Error("Файл поискового указателя не записан: его данные неполны.");
    char* at = bytes.data() + kHeaderSize;
    std::memcpy(at, &stamp.size, sizeof stamp.size);
    std::memcpy(at + sizeof stamp.size, &stamp.mtime, sizeof stamp.mtime);
    std::memcpy(at + sizeof stamp.size + sizeof stamp.mtime, &stamp.counter, sizeof stamp.counter);
    const uint32_t checksum = crc32c::Of(std::string_view(bytes).substr(kHeaderSize));
    std::memcpy(bytes.data() + sizeof kMagic, &checksum, sizeof checksum);
}

void SearchIndex::WriteBytes(const std::string& path, const std::string& bytes) {
    // As the tree cache: a temporary name in the same folder (one per
    // process, so two programs on one catalog never mix), the bytes synced
    // to the disk, then the rename, so the index file is always whole.
    const std::string temp = path + ".tmp" + std::to_string(::getpid());
    auto fail = [&](const char* what, const std::string& file, int fd) {
        const int err = errno;
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        throw Error(std::string(what) + " " + file + ": " + std::strerror(err));
    };
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) fail("Не удаётся создать файл", temp, -1);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail("Не удаётся записать файл", temp, fd);
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) fail("Не удаётся записать файл", temp, fd);
    if (::close(fd) != 0) fail("Не удаётся записать файл", temp, -1);
    if (::rename(temp.c_str(), path.c_str()) != 0) fail("Не удаётся заменить файл", path, -1);
}

std::optional<SearchIndex> SearchIndex::Load(const std::string& path,
                                             const std::string& catalogFile, db::Table& tel,
                                             int paramCount) {
    auto index = LoadFile(path, catalogFile, static_cast<size_t>(std::max(0, tel.RecordCount())),
                          paramCount);
    if (index) index->Attach(tel, tel.ChangeCount());
    return index;
}

namespace {

template <class T>
bool StrictlyRising(const std::vector<T>& v) {
    return std::adjacent_find(v.begin(), v.end(), [](T a, T b) { return a >= b; }) == v.end();
}

}  // namespace

std::optional<SearchIndex> SearchIndex::LoadFile(const std::string& path,
                                                 const std::string& catalogFile,
                                                 size_t expectedRecords, int paramCount) {
    Stamp now;
    if (!detail::StampOf(catalogFile, now)) return std::nullopt;
    // The whole file in one buffer, read straight into it (an index of a
    // million models is about 100 MB).
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
        ::close(fd);
        return std::nullopt;
    }
    const auto size = static_cast<size_t>(st.st_size);
    const std::unique_ptr<char[]> buffer(new (std::nothrow) char[size]);
    size_t done = 0;
    while (buffer && done < size) {
        const ssize_t n = ::read(fd, buffer.get() + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    if (!buffer || done != size) return std::nullopt;
    return FromBytes(std::string_view(buffer.get(), size), now, expectedRecords, paramCount);
}

// A file is taken only whole and sound: its checksum, then every length,
// count and code, so that no damage that slipped past the checksum can
// make a later search read outside what the index holds.
std::optional<SearchIndex> SearchIndex::FromBytes(std::string_view bytes, const CatalogStamp& now,
                                                  size_t expectedRecords, int paramCount) {
    if (bytes.size() < kHeaderSize || bytes.compare(0, sizeof kMagic, kMagic, sizeof kMagic) != 0)
        return std::nullopt;
    uint32_t checksum = 0;
    std::memcpy(&checksum, bytes.data() + sizeof kMagic, sizeof checksum);
    if (checksum != crc32c::Of(bytes.substr(kHeaderSize))) return std::nullopt;
    In in(bytes.substr(kHeaderSize));
    Stamp stamp;
    uint64_t records = 0;
    int32_t params = 0;
    if (!in.Get(stamp.size) || !in.Get(stamp.mtime) || !in.Get(stamp.counter) || !in.Get(records) ||
        !in.Get(params))
        return std::nullopt;
    if (!(stamp == now) || params != paramCount || records != expectedRecords ||
        records >= UINT32_MAX)
        return std::nullopt;
    SearchIndex index;
    Data& d = *index.d_;
    d.records = records;
    d.paramCount = params;
    if (!in.Array(d.rowids) || !in.Array(d.firmOf) || !in.Texts(d.firms) ||
        !in.Text(d.modelChars) || !in.Array(d.modelStarts) || !in.Array(d.offerKind))
        return std::nullopt;
    // Per record a rowid (rising), a maker inside the list of makers, a
    // model between offsets that only rise, from 0 to the end of the texts.
    if (d.rowids.size() != records || d.firmOf.size() != records ||
        d.offerKind.size() != records || d.modelStarts.size() != records + 1 ||
        d.modelStarts.front() != 0 || d.modelStarts.back() != d.modelChars.size() ||
        !std::is_sorted(d.modelStarts.begin(), d.modelStarts.end()) || !StrictlyRising(d.rowids))
        return std::nullopt;
    if (records && *std::max_element(d.firmOf.begin(), d.firmOf.end()) >= d.firms.size())
        return std::nullopt;
    for (uint8_t kind : d.offerKind)
        if (kind > kOffersSome) return std::nullopt;
    for (auto& column : d.columns) {
        uint8_t width = 0;
        uint64_t rows = 0;
        std::vector<uint8_t> raw;
        if (!in.Get(width) || !in.Get(rows) || !in.Array(raw) || !in.Texts(column.values) ||
            !in.Array(column.offers))
            return std::nullopt;
        // Every code inside the column's dictionary; per code a count of
        // records no greater than there are (none for code 0, "no entry").
        if (rows != records || !column.codes.Adopt(width, rows, std::move(raw)) ||
            column.offers.size() != column.values.size() + 1 || column.offers[0] != 0 ||
            column.codes.MaxCode() > column.values.size())
            return std::nullopt;
        column.listed.assign(column.offers.size(), 0);
        for (size_t k = 0; k < column.offers.size(); ++k) {
            if (column.offers[k] > records) return std::nullopt;
            column.listed[k] = column.offers[k] != 0;
        }
        column.folded.reserve(column.values.size());
        for (const auto& v : column.values) column.folded.push_back(Folded(v));
    }
    // The irregular records: ordered without repeats, each a record, none
    // with codes, each with its memo (and its stored bytes or nothing).
    if (!in.Array(d.irregular) || !in.Texts(d.irregularMemos) || !in.Texts(d.irregularUtf8) ||
        d.irregular.size() != d.irregularMemos.size() ||
        d.irregular.size() != d.irregularUtf8.size() || !StrictlyRising(d.irregular))
        return std::nullopt;
#ifndef SILVAR_PLANTED_BUG_INDEX_IRREGULAR_BOUND
    // (The fuzzing canary's build leaves this bound out: its harness must
    // find that.)
    if (!d.irregular.empty() && d.irregular.back() >= records) return std::nullopt;
#endif
    for (uint32_t r : d.irregular) {
        if (d.offerKind[r] != kOffersNone) return std::nullopt;
        for (const auto& column : d.columns)
            if (column.codes.Get(r) != 0) return std::nullopt;
    }
    for (auto& e : d.extra)
        if (!in.Texts(e)) return std::nullopt;
    for (auto& e : d.extraUtf8)
        if (!in.Texts(e)) return std::nullopt;
    if (!in.AtEnd()) return std::nullopt;
    return index;
}

bool SearchIndex::WriteBack(const std::string& path, db::Table& tel) {
    Data& d = *d_;
    if (!d.changed || !d.offersKnown) return false;
    // The stamp first: a commit by anyone after it makes the index no longer
    // current (then nothing is written) or the stamp stale (then the file is
    // not taken).
    const auto stamp = StampOf(tel.FilePath());
    if (!stamp || tel.InTransaction() || (!IsCurrentFor(tel) && !CatchUp(tel))) return false;
    Write(path, *stamp);
    d.changed = false;
    return true;
}

}  // namespace silvar::search
