// The search index kept in a file beside the catalog.
#include "search/search_index.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <bit>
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
    KeepTemporary(WriteTemporary(path, stamp), path);
}

std::string SearchIndex::Serialize(const CatalogStamp& stamp) const {
    Out out;
    SerializeInto(out, stamp);
    out.Finish();
    return std::move(out.bytes_);
}

void SearchIndex::SerializeInto(Out& out, const CatalogStamp& stamp) const {
    const Data& d = *d_;
    // After posts: deleted records left out, edited models in place, the
    // lists of irregular memos taken again, so that the file is what a
    // build over the table as it is now gives (values no record offers any
    // more may stay in a dictionary: they match nothing and are not listed).
    // Only deleted records renumber those after them; edited models alone
    // need just the models' text taken again, the code columns written as
    // they are (copying them record by record costs more than the rest).
    const bool renumber = !d.deleted.empty();
    const bool compact = renumber || !d.editedModels.empty();
    std::vector<uint32_t> kept;
    std::vector<uint32_t> newNumber;
    if (renumber) {
        newNumber.assign(d.records, UINT32_MAX);
        for (uint32_t r = 0; r < d.records; ++r)
            if (!d.deleted.count(r)) {
                newNumber[r] = static_cast<uint32_t>(kept.size());
                kept.push_back(r);
            }
    }
    out.Put(stamp.size);
    out.Put(stamp.mtime);
    out.Put(stamp.counter);
    out.Put<uint64_t>(renumber ? kept.size() : d.records);
    out.Put<int32_t>(d.paramCount);
    // Makers as codes of the bits their count needs.
    auto putFirms = [&](const std::vector<uint32_t>& firmOf) {
        PutBits(out, firmOf.size(), static_cast<uint32_t>(d.firms.size() ? d.firms.size() - 1 : 0),
                [&](size_t r) { return firmOf[r]; });
    };
    if (!compact) {
        PutRowids(out, d.rowids);
        putFirms(d.firmOf);
        out.Texts(d.firms);
        out.Text(d.modelChars);
        PutStarts(out, d.modelStarts);
        out.Array(d.offerKind);
    } else if (!renumber) {
        std::vector<uint32_t> modelStarts;
        modelStarts.reserve(d.records + 1);
        std::string models;
        models.reserve(d.modelChars.size());
        for (uint32_t r = 0; r < d.records; ++r) {
            modelStarts.push_back(static_cast<uint32_t>(models.size()));
            if (const auto it = d.editedModels.find(r); it != d.editedModels.end())
                models += it->second;
            else
                models.append(d.modelChars, d.modelStarts[r], d.modelStarts[r + 1] - d.modelStarts[r]);
        }
        modelStarts.push_back(static_cast<uint32_t>(models.size()));
        PutRowids(out, d.rowids);
        putFirms(d.firmOf);
        out.Texts(d.firms);
        out.Text(models);
        PutStarts(out, modelStarts);
        out.Array(d.offerKind);
    } else {
        std::vector<int64_t> rowids;
        std::vector<uint32_t> firmOf, modelStarts;
        std::vector<uint8_t> kinds;
        std::string models;
        for (uint32_t r : kept) {
            rowids.push_back(d.rowids[r]);
            firmOf.push_back(d.firmOf[r]);
            modelStarts.push_back(static_cast<uint32_t>(models.size()));
            models += Model(r);
            kinds.push_back(d.offerKind[r]);
        }
        modelStarts.push_back(static_cast<uint32_t>(models.size()));
        PutRowids(out, rowids);
        putFirms(firmOf);
        out.Texts(d.firms);
        out.Text(models);
        PutStarts(out, modelStarts);
        out.Array(kinds);
    }
    // Each column's codes in the bits its count of values needs.
    for (const auto& column : d.columns) {
        const auto greatest = static_cast<uint32_t>(column.values.size());
        if (!renumber) {
            PutBits(out, column.codes.Records(), greatest,
                    [&](size_t r) { return column.codes.Get(r); });
        } else {
            PutBits(out, kept.size(), greatest,
                    [&](size_t k) { return column.codes.Get(kept[k]); });
        }
        out.Texts(column.values);
        out.Array(column.offers);
    }
    if (!renumber) {
        out.Array(d.irregular);
    } else {
        std::vector<uint32_t> irregular;
        for (uint32_t r : d.irregular) irregular.push_back(newNumber[r]);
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
}

namespace {

// As the tree cache: a temporary name in the same folder (one per process,
// so two programs on one catalog never mix), the bytes synced to the disk,
// then the rename, so the index file is always whole.
std::string TemporaryName(const std::string& path) {
    return path + ".tmp" + std::to_string(::getpid());
}

[[noreturn]] void Fail(const char* what, const std::string& file, int err) {
    throw Error(std::string(what) + " " + file + ": " + std::strerror(err));
}

}  // namespace

std::string SearchIndex::WriteTemporary(const std::string& path, const CatalogStamp& stamp) const {
    const std::string temp = TemporaryName(path);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) Fail("Не удаётся создать файл", temp, errno);
    bool written = false;
    try {
        Out out(fd);
        SerializeInto(out, stamp);
        written = out.Finish();
    } catch (...) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw;
    }
    const int err = errno;
    if (::close(fd) != 0 && written) {
        const int closeErr = errno;
        ::unlink(temp.c_str());
        Fail("Не удаётся записать файл", temp, closeErr);
    }
    if (!written) {
        ::unlink(temp.c_str());
        Fail("Не удаётся записать файл", temp, err);
    }
    return temp;
}

void SearchIndex::KeepTemporary(const std::string& temp, const std::string& path) {
    const int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        const int err = errno;
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        Fail("Не удаётся записать файл", temp, err);
    }
    ::close(fd);
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        Fail("Не удаётся заменить файл", path, err);
    }
}

void SearchIndex::DropTemporary(const std::string& temp) { ::unlink(temp.c_str()); }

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

std::optional<SearchIndex> SearchIndex::Load(const std::string& path,
                                             const std::string& catalogFile, db::Table& tel,
                                             int paramCount) {
    auto index = LoadFile(path, catalogFile, static_cast<size_t>(std::max(0, tel.RecordCount())),
                          paramCount);
    if (index) index->Attach(tel, tel.ChangeCount());
    return index;
}

namespace {

// A column of codes as PutBits wrote it, in the bytes per record its bits
// need.
bool GetCodes(In& in, size_t records, CodeColumn& codes, unsigned& got) {
    In ahead = in;
    uint8_t bits = 0;
    if (!ahead.Get(bits) || bits > 32) return false;
    const size_t width = bits <= 8 ? 1 : bits <= 16 ? 2 : 4;
    if (records > SIZE_MAX / 4) return false;
    std::vector<uint8_t> raw(records * width);
    bool read = false;
    switch (width) {
        case 1:
            read = GetByteBits(in, records, got, raw.data());
            break;
        case 2: {
            auto* to = reinterpret_cast<uint16_t*>(raw.data());
            read = GetBits(in, records, got, [&](size_t r, uint32_t c) { to[r] = static_cast<uint16_t>(c); });
            break;
        }
        default: {
            auto* to = reinterpret_cast<uint32_t*>(raw.data());
            read = GetBits(in, records, got, [&](size_t r, uint32_t c) { to[r] = c; });
            break;
        }
    }
    return read && codes.Adopt(width, records, std::move(raw));
}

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
    unsigned firmBits = 0;
    d.firmOf.resize(records);
    if (!GetRowids(in, records, d.rowids) ||
        !GetBits(in, records, firmBits, [&](size_t r, uint32_t f) { d.firmOf[r] = f; }) ||
        !in.Texts(d.firms) || !in.Text(d.modelChars) ||
        !GetStarts(in, records, d.modelChars.size(), d.modelStarts) || !in.Array(d.offerKind))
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
    // The widths are those the counts need, as they are written.
    if (firmBits != static_cast<unsigned>(std::bit_width(d.firms.empty() ? 0 : d.firms.size() - 1)))
        return std::nullopt;
    for (uint8_t kind : d.offerKind)
        if (kind > kOffersSome) return std::nullopt;
    for (auto& column : d.columns) {
        unsigned bits = 0;
        if (!GetCodes(in, records, column.codes, bits) || !in.Texts(column.values) ||
            !in.Array(column.offers) ||
            bits != static_cast<unsigned>(std::bit_width(column.values.size())))
            return std::nullopt;
        // Every code inside the column's dictionary; per code a count of
        // records no greater than there are (none for code 0, "no entry").
        if (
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
