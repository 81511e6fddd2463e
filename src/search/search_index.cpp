#include "search/search_index.h"

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "catalog/memo.h"
#include "catalog/phone_record.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/text.h"

namespace silvar::search {
namespace {

// Windows-1251 of a stored UTF-8 text; texts the program stored always fit.
std::string ToCp1251(std::string_view utf8) {
    bool ascii = true;
    for (char c : utf8)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) return std::string(utf8);
    return text::Utf8ToCp1251(utf8);
}

std::string Folded(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(text::FoldCase(static_cast<unsigned char>(c)));
    return out;
}

// Distinct texts with small codes (1, 2, ... in order of first appearance;
// 0 is "none"), by open addressing over an arena of their bytes.
class Dictionary {
public:
    uint32_t Intern(std::string_view s) {
        if ((count_ + 1) * 2 > slots_.size()) Grow();
        const size_t mask = slots_.size() - 1;
        const size_t hash = std::hash<std::string_view>{}(s);
        const auto tag = static_cast<uint32_t>(hash >> 32);
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const uint32_t code = slots_[i];
            if (code == 0) {
                starts_.push_back(static_cast<uint32_t>(chars_.size()));
                chars_.append(s);
                tags_.push_back(tag);
                hashes_.push_back(hash);
                slots_[i] = ++count_;
                return count_;
            }
            // The tag spares comparing the bytes of most other texts.
            if (tags_[code - 1] == tag && View(code) == s) return code;
        }
    }
    uint32_t Count() const { return count_; }
    std::string_view View(uint32_t code) const {
        const uint32_t b = starts_[code - 1];
        const uint32_t e =
            code < starts_.size() ? starts_[code] : static_cast<uint32_t>(chars_.size());
        return std::string_view(chars_).substr(b, e - b);
    }

private:
    void Grow() {
        std::vector<uint32_t> old;
        old.swap(slots_);
        slots_.assign(old.empty() ? 64 : old.size() * 2, 0);
        const size_t mask = slots_.size() - 1;
        for (uint32_t code : old) {
            if (code == 0) continue;
            size_t i = hashes_[code - 1] & mask;
            while (slots_[i] != 0) i = (i + 1) & mask;
            slots_[i] = code;
        }
    }
    std::string chars_;
    std::vector<uint32_t> starts_;
    std::vector<uint32_t> tags_;
    std::vector<size_t> hashes_;
    std::vector<uint32_t> slots_;
    uint32_t count_ = 0;
};

// One code per record, one, two or four bytes wide as the codes need.
class CodeColumn {
public:
    // Room for this many records at the present width.
    void Reserve(size_t records) { bytes_.reserve(records * width_); }
    // Appends one record with its code.
    void Push(uint32_t code) {
        while (code >= (width_ == 4 ? 0xFFFFFFFFu : (1u << (8 * width_)))) Widen();
        if (width_ == 1) {
            bytes_.push_back(static_cast<uint8_t>(code));
        } else {
            bytes_.resize(bytes_.size() + width_);
            Set(records_, code);
        }
        ++records_;
    }
    void Append() {
        bytes_.resize(bytes_.size() + width_, 0);
        ++records_;
    }
    void Resize(size_t records) {
        bytes_.assign(records * width_, 0);
        records_ = records;
    }
    void Set(size_t record, uint32_t code) {
        while (code >= (width_ == 4 ? 0xFFFFFFFFu : (1u << (8 * width_)))) Widen();
        switch (width_) {
            case 1:
                bytes_[record] = static_cast<uint8_t>(code);
                break;
            case 2:
                reinterpret_cast<uint16_t*>(bytes_.data())[record] = static_cast<uint16_t>(code);
                break;
            default:
                reinterpret_cast<uint32_t*>(bytes_.data())[record] = code;
                break;
        }
    }
    uint32_t Get(size_t record) const {
        switch (width_) {
            case 1:
                return bytes_[record];
            case 2:
                return reinterpret_cast<const uint16_t*>(bytes_.data())[record];
            default:
                return reinterpret_cast<const uint32_t*>(bytes_.data())[record];
        }
    }
    // Calls f(record) for every record whose code has match[code] set.
    template <class F>
    void ForEachMatch(const std::vector<uint8_t>& match, F&& f) const {
        switch (width_) {
            case 1:
                Each(bytes_.data(), match, f);
                break;
            case 2:
                Each(reinterpret_cast<const uint16_t*>(bytes_.data()), match, f);
                break;
            default:
                Each(reinterpret_cast<const uint32_t*>(bytes_.data()), match, f);
                break;
        }
    }
    size_t Bytes() const { return bytes_.capacity(); }
    size_t Width() const { return width_; }
    size_t Records() const { return records_; }
    const std::vector<uint8_t>& Raw() const { return bytes_; }
    bool Adopt(size_t width, size_t records, std::vector<uint8_t> bytes) {
        if ((width != 1 && width != 2 && width != 4) || bytes.size() != width * records)
            return false;
        width_ = width;
        records_ = records;
        bytes_ = std::move(bytes);
        return true;
    }

private:
    template <class T, class F>
    void Each(const T* codes, const std::vector<uint8_t>& match, F& f) const {
        const uint8_t* m = match.data();
        for (size_t r = 0; r < records_; ++r)
            if (m[codes[r]]) f(r);
    }
    void Widen() {
        CodeColumn wider;
        wider.width_ = width_ * 2;
        wider.Resize(records_);
        for (size_t r = 0; r < records_; ++r) wider.Set(r, Get(r));
        *this = std::move(wider);
    }
    std::vector<uint8_t> bytes_;
    size_t records_ = 0;
    size_t width_ = 1;
};

struct Entry {
    int id;
    std::string_view value;
};

// Splits a regular memo (see the header) into its entries; false otherwise.
bool ParseRegular(std::string_view memo, Entry* out, int& count) {
    uint64_t seen[2] = {0, 0};
    count = 0;
    const size_t n = memo.size();
    const char* data = memo.data();
    size_t p = 0;
    while (p < n) {
        const size_t start = p;
        int id = 0;
        while (p < n && p - start < 3 && data[p] >= '0' && data[p] <= '9')
            id = id * 10 + (data[p++] - '0');
        const size_t digits = p - start;
        if (digits == 0 || digits > 2 || p >= n || data[p] != ':') return false;
        if (digits == 2 && data[start] == '0') return false;
        if (id >= SearchIndex::kColumns) return false;
        if ((seen[id >> 6] >> (id & 63)) & 1u) return false;
        seen[id >> 6] |= uint64_t{1} << (id & 63);
        ++p;
        const void* bar = std::memchr(data + p, '|', n - p);
        if (!bar) return false;
        const size_t b = static_cast<size_t>(static_cast<const char*>(bar) - data);
        if (std::memchr(data + p, ':', b - p)) return false;
        out[count++] = {id, memo.substr(p, b - p)};
        p = b + 1;
    }
    return true;
}

// Parameter columns whose number's digits end with n's: the entries a
// pattern "%n:..." can meet (1 -> 1, 11, 21, ..., 61).
std::vector<int> ColumnsEndingWith(int n) {
    std::vector<int> out;
    const std::string digits = std::to_string(n);
    for (int c = 0; c < SearchIndex::kColumns; ++c) {
        const std::string s = std::to_string(c);
        if (s.size() >= digits.size() &&
            s.compare(s.size() - digits.size(), digits.size(), digits) == 0)
            out.push_back(c);
    }
    return out;
}

using Stamp = SearchIndex::CatalogStamp;

bool StampOf(const std::string& file, Stamp& stamp) {
    struct stat st;
    if (::stat(file.c_str(), &st) != 0) return false;
    stamp.size = static_cast<uint64_t>(st.st_size);
    stamp.mtime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    std::ifstream in(file, std::ios::binary);
    unsigned char header[28];
    if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return false;
    stamp.counter = (uint32_t{header[24]} << 24) | (uint32_t{header[25]} << 16) |
                    (uint32_t{header[26]} << 8) | header[27];
    return true;
}

constexpr char kMagic[8] = {'S', 'L', 'V', 'I', 'D', 'X', '3', '\n'};

// Little binary writer and reader of the index file.
class Out {
public:
    template <class T>
    void Put(T v) {
        bytes_.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    void Text(std::string_view s) {
        Put<uint64_t>(s.size());
        bytes_.append(s);
    }
    template <class T>
    void Array(const std::vector<T>& v) {
        Put<uint64_t>(v.size());
        bytes_.append(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T));
    }
    void Texts(const std::vector<std::string>& v) {
        Put<uint64_t>(v.size());
        for (const auto& s : v) Text(s);
    }
    std::string bytes_;
};

class In {
public:
    explicit In(std::string_view bytes) : bytes_(bytes) {}
    template <class T>
    bool Get(T& v) {
        if (bytes_.size() - pos_ < sizeof v) return false;
        std::memcpy(&v, bytes_.data() + pos_, sizeof v);
        pos_ += sizeof v;
        return true;
    }
    bool Text(std::string& s) {
        uint64_t n = 0;
        if (!Get(n) || bytes_.size() - pos_ < n) return false;
        s.assign(bytes_.substr(pos_, n));
        pos_ += n;
        return true;
    }
    template <class T>
    bool Array(std::vector<T>& v) {
        uint64_t n = 0;
        if (!Get(n) || (bytes_.size() - pos_) / sizeof(T) < n) return false;
        v.resize(n);
        std::memcpy(v.data(), bytes_.data() + pos_, n * sizeof(T));
        pos_ += n * sizeof(T);
        return true;
    }
    bool Texts(std::vector<std::string>& v) {
        uint64_t n = 0;
        if (!Get(n) || n > bytes_.size()) return false;
        v.resize(n);
        for (auto& s : v)
            if (!Text(s)) return false;
        return true;
    }
    bool AtEnd() const { return pos_ == bytes_.size(); }

private:
    std::string_view bytes_;
    size_t pos_ = 0;
};

struct Part;

enum : uint8_t { kOffersNone = 0, kOffersAll = 1, kOffersSome = 2 };

}  // namespace

struct SearchIndex::Data {
    const db::Table* table = nullptr;
    uint64_t changeCount = 0;
    size_t records = 0;
    int paramCount = 0;

    std::vector<int64_t> rowids;   // per record, ascending
    std::vector<uint32_t> firmOf;  // per record, code into firms (0-based)
    std::vector<std::string> firms;
    std::string modelChars;
    std::vector<uint32_t> modelStarts;  // per record, plus the end

    struct Column {
        CodeColumn codes;
        std::vector<std::string> values;  // code - 1 -> Windows-1251 value
        std::vector<std::string> folded;  // the same, letter case folded
        std::vector<uint8_t> listed;      // code -> offered by this run's value list
        std::vector<uint32_t> offers;     // code -> records offering it now
    };
    std::vector<Column> columns = std::vector<Column>(kColumns);

    std::vector<uint32_t> irregular;          // records, ascending
    std::vector<std::string> irregularMemos;  // Windows-1251, whole
    std::vector<std::vector<std::string>> extra = std::vector<std::vector<std::string>>(kColumns);
    // Per record what its memo offers to the value lists: kOffersNone, every
    // non-empty entry it has codes for, or only some of them (the first N of
    // a memo holding more).
    std::vector<uint8_t> offerKind;

    // Since the index was built, loaded or written: whether posts changed it,
    // the records deleted (kept as matching nothing), whether the counts of
    // offers are still known (not after clearing a record offering only
    // some) and whether the irregular memos changed.
    bool changed = false;
    std::unordered_set<uint32_t> deleted;
    bool offersKnown = true;
    bool extraStale = false;

    // What changes posted since the build need: records edited in place keep
    // their model here, and texts find their codes through the lookups
    // (made on the first change).
    std::unordered_map<uint32_t, std::string> editedModels;
    std::unordered_map<std::string, uint32_t> firmLookup;
    std::vector<std::unordered_map<std::string, uint32_t>> valueLookup;

    uint32_t FirmCode(const std::string& firm) {
        if (firmLookup.empty())
            for (uint32_t f = 0; f < firms.size(); ++f) firmLookup.emplace(firms[f], f);
        auto [it, added] = firmLookup.emplace(firm, static_cast<uint32_t>(firms.size()));
        if (added) firms.push_back(firm);
        return it->second;
    }
    uint32_t ValueCode(size_t c, const std::string& value) {
        if (valueLookup.empty()) valueLookup.resize(kColumns);
        auto& lookup = valueLookup[c];
        Column& column = columns[c];
        if (lookup.empty())
            for (uint32_t k = 0; k < column.values.size(); ++k)
                lookup.emplace(column.values[k], k + 1);
        auto [it, added] = lookup.emplace(value, static_cast<uint32_t>(column.values.size() + 1));
        if (added) {
            column.values.push_back(value);
            column.folded.push_back(Folded(value));
            column.listed.push_back(0);  // the lists of this run stay as they were filled
            column.offers.push_back(0);
        }
        return it->second;
    }
    // Takes the decoded stretches of records, in rowid order.
    void Merge(std::vector<Part>& parts, int threads);

    void ClearRecord(size_t r) {
        if (offerKind[r] == kOffersSome) offersKnown = false;
        for (auto& column : columns) {
            const uint32_t code = column.codes.Get(r);
            if (offerKind[r] == kOffersAll && code && !column.values[code - 1].empty())
                --column.offers[code];
            column.codes.Set(r, 0);
        }
        offerKind[r] = kOffersNone;
        const auto it = std::lower_bound(irregular.begin(), irregular.end(), r);
        if (it != irregular.end() && *it == r) {
            irregularMemos.erase(irregularMemos.begin() + (it - irregular.begin()));
            irregular.erase(it);
            extraStale = true;
        }
    }
    // Brings one record up to date with the table; false when the index
    // cannot place it (a rowid below the last that it has never seen).
    bool Refresh(db::Table& tel, int64_t rowid, const std::vector<std::string>& fields) {
        const auto at = std::lower_bound(rowids.begin(), rowids.end(), rowid);
        const bool known = at != rowids.end() && *at == rowid;
        const auto r = static_cast<size_t>(at - rowids.begin());
        if (!known && r != records) {
            // Never seen and not the last: fine when it is gone (deleted
            // before a build from the file read that part).
            bool present = false;
            tel.ScanColumns(
                {std::string(catalog::kModel)},
                [&](int64_t, const std::string_view*) { present = true; }, rowid);
            return !present;
        }
        bool present = false;
        tel.ScanColumns(
            fields,
            [&](int64_t, const std::string_view* v) {
                present = true;
                if (known) {
                    ClearRecord(r);
                    firmOf[r] = FirmCode(ToCp1251(v[0]));
                    editedModels[static_cast<uint32_t>(r)] = ToCp1251(v[1]);
                } else {
                    rowids.push_back(rowid);
                    firmOf.push_back(FirmCode(ToCp1251(v[0])));
                    modelChars += ToCp1251(v[1]);
                    modelStarts.push_back(static_cast<uint32_t>(modelChars.size()));
                    for (auto& column : columns) column.codes.Append();
                    offerKind.push_back(kOffersNone);
                    ++records;
                }
                deleted.erase(static_cast<uint32_t>(r));
                Entry entries[kColumns];
                int count = 0;
                if (ParseRegular(v[2], entries, count)) {
                    const int offered = count >= paramCount ? paramCount : 0;
                    for (int e = 0; e < count; ++e) {
                        const auto id = static_cast<size_t>(entries[e].id);
                        const uint32_t code = ValueCode(id, ToCp1251(entries[e].value));
                        columns[id].codes.Set(r, code);
                        if (e < offered && !entries[e].value.empty()) ++columns[id].offers[code];
                    }
                    offerKind[r] = offered == 0       ? kOffersNone
                                   : offered == count ? kOffersAll
                                                      : kOffersSome;
                } else {
                    extraStale = true;
                    const auto pos = std::lower_bound(irregular.begin(), irregular.end(), r);
                    irregularMemos.insert(irregularMemos.begin() + (pos - irregular.begin()),
                                          ToCp1251(v[2]));
                    irregular.insert(pos, static_cast<uint32_t>(r));
                }
            },
            rowid);
        if (!present && known) {  // deleted: matches nothing any more
            ClearRecord(r);
            deleted.insert(static_cast<uint32_t>(r));
        }
        return true;
    }

    // Records matching one criterion among those in candidates (all when null).
    std::vector<uint32_t> Match(const Criterion& c, const std::vector<uint32_t>* candidates) const {
        const std::string want = Folded(c.value);
        std::vector<int> cols;
        std::vector<std::vector<uint8_t>> matches;
        for (int col : ColumnsEndingWith(c.param)) {
            const Column& column = columns[static_cast<size_t>(col)];
            std::vector<uint8_t> m(column.values.size() + 1, 0);
            bool any = false;
            for (size_t k = 0; k < column.folded.size(); ++k)
                if (column.folded[k].compare(0, want.size(), want) == 0) {
                    m[k + 1] = 1;
                    any = true;
                }
            if (!any) continue;
            cols.push_back(col);
            matches.push_back(std::move(m));
        }
        std::vector<uint32_t> out;
        if (cols.empty()) return out;
        if (!candidates) {
            std::vector<uint8_t> hit(records, 0);
            for (size_t i = 0; i < cols.size(); ++i)
                columns[static_cast<size_t>(cols[i])].codes.ForEachMatch(
                    matches[i], [&](size_t r) { hit[r] = 1; });
            for (size_t r = 0; r < records; ++r)
                if (hit[r]) out.push_back(static_cast<uint32_t>(r));
            return out;
        }
        for (uint32_t r : *candidates)
            for (size_t i = 0; i < cols.size(); ++i)
                if (matches[i][columns[static_cast<size_t>(cols[i])].codes.Get(r)]) {
                    out.push_back(r);
                    break;
                }
        return out;
    }
};

SearchIndex::SearchIndex() : d_(std::make_unique<Data>()) {}
SearchIndex::~SearchIndex() = default;
SearchIndex::SearchIndex(SearchIndex&&) noexcept = default;
SearchIndex& SearchIndex::operator=(SearchIndex&&) noexcept = default;

namespace {

const std::vector<std::string>& ScanFields() {
    static const std::vector<std::string> fields = {
        std::string(catalog::kFirm), std::string(catalog::kModel), std::string(catalog::kParams)};
    return fields;
}

// Appends the Windows-1251 of a stored UTF-8 text without a temporary for
// the plain ASCII texts that most are.
void AppendCp1251(std::string& out, std::string_view utf8) {
    for (char c : utf8)
        if (static_cast<unsigned char>(c) >= 0x80) {
            out += text::Utf8ToCp1251(utf8);
            return;
        }
    out.append(utf8);
}

struct Stopped {};

// What one stretch of records decodes to, with codes of its own (in order of
// first appearance within the stretch). Stretches in rowid order merge into
// exactly what one pass over all records gives.
struct Part {
    std::vector<int64_t> rowids;
    std::vector<uint32_t> firmOf;  // local codes, 1-based
    Dictionary firms;
    std::string modelChars;
    std::vector<uint32_t> modelStarts;  // per record (local offsets)
    std::vector<Dictionary> dicts = std::vector<Dictionary>(SearchIndex::kColumns);
    std::vector<CodeColumn> codes = std::vector<CodeColumn>(SearchIndex::kColumns);
    std::vector<std::vector<uint32_t>> offers =
        std::vector<std::vector<uint32_t>>(SearchIndex::kColumns);  // local code -> records
    std::vector<uint8_t> offerKind;
    std::vector<uint32_t> irregular;  // local record numbers
    std::vector<std::string> irregularMemos;
    std::vector<std::vector<std::string>> extra =
        std::vector<std::vector<std::string>>(SearchIndex::kColumns);
    std::vector<std::unordered_set<std::string>> extraSeen =
        std::vector<std::unordered_set<std::string>>(SearchIndex::kColumns);

    void Add(int64_t rowid, const std::string_view* v, int paramCount) {
        const auto r = static_cast<uint32_t>(rowids.size());
        rowids.push_back(rowid);
        firmOf.push_back(firms.Intern(v[0]));
        modelStarts.push_back(static_cast<uint32_t>(modelChars.size()));
        AppendCp1251(modelChars, v[1]);
        Entry parsed[SearchIndex::kColumns];
        uint32_t record[SearchIndex::kColumns] = {};
        int count = 0;
        if (ParseRegular(v[2], parsed, count)) {
            // ReadParamsMemo(memo, N) gives the first N entries, none when
            // the memo is empty or holds fewer (malformed).
            const int offered = count >= paramCount ? paramCount : 0;
            for (int e = 0; e < count; ++e) {
                const auto id = static_cast<size_t>(parsed[e].id);
                const uint32_t code = dicts[id].Intern(parsed[e].value);
                record[id] = code;
                if (e < offered && !parsed[e].value.empty()) {
                    if (offers[id].size() <= code) offers[id].resize(code + 1, 0);
                    ++offers[id][code];
                }
            }
            offerKind.push_back(offered == 0       ? kOffersNone
                                : offered == count ? kOffersAll
                                                   : kOffersSome);
        } else {
            offerKind.push_back(kOffersNone);
            irregular.push_back(r);
            irregularMemos.push_back(ToCp1251(v[2]));
            const auto decoded = catalog::ReadParamsMemo(irregularMemos.back(), paramCount);
            if (decoded)
                for (const auto& entry : *decoded)
                    if (entry.Id >= 0 && entry.Id < SearchIndex::kColumns && !entry.Value.empty() &&
                        extraSeen[static_cast<size_t>(entry.Id)].insert(entry.Value).second)
                        extra[static_cast<size_t>(entry.Id)].push_back(entry.Value);
        }
        for (size_t c = 0; c < codes.size(); ++c) codes[c].Push(record[c]);
    }
    size_t Records() const { return rowids.size(); }
    // Room for up to this many records (the rowids of the stretch), so that
    // the columns do not grow by doubling.
    void Reserve(size_t records) {
        rowids.reserve(records);
        firmOf.reserve(records);
        modelStarts.reserve(records);
        offerKind.reserve(records);
        for (auto& column : codes) column.Reserve(records);
    }
};

// Runs task(i) for i in 0..count-1 on up to threads threads (the caller's
// among them); the first exception is passed on once all have ended.
// task(i, worker): worker numbers the thread (0 .. threads-1).
void RunTasks(size_t count, int threads, const std::function<void(size_t, size_t)>& task) {
    std::atomic<size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureLock;
    auto work = [&](size_t worker) {
        for (size_t i; (i = next.fetch_add(1)) < count;) try {
                task(i, worker);
            } catch (...) {
                std::lock_guard<std::mutex> lock(failureLock);
                if (!failure) failure = std::current_exception();
                next = count;
            }
    };
    std::vector<std::thread> pool;
    const size_t extra =
        std::min(count, static_cast<size_t>(std::max(1, threads))) - (count ? 1 : 0);
    for (size_t t = 0; t < extra; ++t) pool.emplace_back(work, t + 1);
    work(0);
    for (auto& t : pool) t.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace

// The parts' records, in order, become the index's; every dictionary is
// merged in part order, so codes, value order and lists are those of one
// pass over the same records.
void SearchIndex::Data::Merge(std::vector<Part>& parts, int threads) {
    Data& d = *this;
    size_t total = 0;
    for (const Part& p : parts) total += p.Records();
    d.records = total;
    d.rowids.reserve(total);
    d.firmOf.reserve(total);
    d.modelStarts.reserve(total + 1);
    std::vector<size_t> offsets;
    {
        Dictionary firms;
        for (Part& p : parts) {
            offsets.push_back(d.rowids.size());
            std::vector<uint32_t> remap(p.firms.Count() + 1, 0);
            for (uint32_t k = 1; k <= p.firms.Count(); ++k)
                remap[k] = firms.Intern(p.firms.View(k));
            d.rowids.insert(d.rowids.end(), p.rowids.begin(), p.rowids.end());
            for (uint32_t f : p.firmOf) d.firmOf.push_back(remap[f] - 1);
            const auto base = static_cast<uint32_t>(d.modelChars.size());
            for (uint32_t s : p.modelStarts) d.modelStarts.push_back(base + s);
            d.modelChars += p.modelChars;
            d.offerKind.insert(d.offerKind.end(), p.offerKind.begin(), p.offerKind.end());
            for (size_t k = 0; k < p.irregular.size(); ++k) {
                d.irregular.push_back(static_cast<uint32_t>(offsets.back() + p.irregular[k]));
                d.irregularMemos.push_back(std::move(p.irregularMemos[k]));
            }
            std::vector<uint32_t>().swap(p.firmOf);
            std::string().swap(p.modelChars);
        }
        d.modelStarts.push_back(static_cast<uint32_t>(d.modelChars.size()));
        for (uint32_t f = 1; f <= firms.Count(); ++f) d.firms.push_back(ToCp1251(firms.View(f)));
    }
    // Per parameter: its dictionary, its list counts, then its codes, each
    // part's codes freed once copied (so the parts' copies and the final
    // columns are not all held at once).
    RunTasks(SearchIndex::kColumns, threads, [&](size_t c, size_t) {
        Dictionary merged;
        std::vector<uint32_t> offers;
        std::vector<std::vector<uint32_t>> remaps(parts.size());
        for (size_t p = 0; p < parts.size(); ++p) {
            const Dictionary& local = parts[p].dicts[c];
            auto& remap = remaps[p];
            remap.assign(local.Count() + 1, 0);
            for (uint32_t k = 1; k <= local.Count(); ++k) remap[k] = merged.Intern(local.View(k));
            const auto& counts = parts[p].offers[c];
            for (uint32_t k = 1; k < counts.size(); ++k)
                if (counts[k]) {
                    if (offers.size() <= remap[k]) offers.resize(remap[k] + 1, 0);
                    offers[remap[k]] += counts[k];
                }
        }
        Column& column = d.columns[c];
        column.values.reserve(merged.Count());
        column.folded.reserve(merged.Count());
        for (uint32_t code = 1; code <= merged.Count(); ++code) {
            column.values.push_back(ToCp1251(merged.View(code)));
            column.folded.push_back(Folded(column.values.back()));
        }
        column.offers = std::move(offers);
        column.offers.resize(column.values.size() + 1, 0);
        column.listed.assign(column.offers.size(), 0);
        for (size_t k = 0; k < column.offers.size(); ++k) column.listed[k] = column.offers[k] != 0;
        column.codes.Resize(1);
        column.codes.Set(0, merged.Count());  // widens to what the codes need
        column.codes.Resize(total);
        for (size_t p = 0; p < parts.size(); ++p) {
            CodeColumn& from = parts[p].codes[c];
            const std::vector<uint32_t>& remap = remaps[p];
            for (size_t r = 0; r < parts[p].Records(); ++r)
                if (const uint32_t code = from.Get(r))
                    column.codes.Set(offsets[p] + r, remap[code]);
            from = CodeColumn();
        }
    });
    std::unordered_set<std::string> seen;
    for (size_t c = 0; c < static_cast<size_t>(SearchIndex::kColumns); ++c) {
        seen.clear();
        for (Part& p : parts)
            for (auto& v : p.extra[c])
                if (seen.insert(v).second) d.extra[c].push_back(std::move(v));
    }
}

int SearchIndex::DefaultThreads() {
    // The processors this process may run on (a narrowed affinity counts).
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

SearchIndex SearchIndex::Build(db::Table& tel, int paramCount, int threads) {
    if (threads <= 0) threads = DefaultThreads();
    const uint64_t changeCount = tel.ChangeCount();
    // Posts of an open transaction are seen only through the table's own
    // connection.
    if (threads == 1 || tel.InTransaction()) {
        SearchIndex index;
        std::vector<Part> parts(1);
        tel.ScanColumns(ScanFields(), [&](int64_t rowid, const std::string_view* v) {
            parts[0].Add(rowid, v, paramCount);
        });
        index.d_->paramCount = paramCount;
        index.d_->Merge(parts, 1);
        index.Attach(tel, changeCount);
        return index;
    }
    SearchIndex index = *BuildFromFile(tel.FilePath(), paramCount, threads);
    index.Attach(tel, changeCount);
    // Whatever the table's own connection did meanwhile (nothing when
    // called on its thread) is brought in, or the slow way is taken.
    if (!index.IsCurrentFor(tel) && !index.CatchUp(tel)) return Build(tel, paramCount, 1);
    return index;
}

std::optional<SearchIndex> SearchIndex::BuildFromFile(const std::string& path, int paramCount,
                                                      int threads, const std::atomic<bool>* stop) {
    if (threads <= 0) threads = DefaultThreads();
    const std::string table = std::filesystem::path(path).stem().string();
    int64_t least = 0, greatest = -1;
    {
        db::TableFileReader reader(path, table);
        if (!reader.RowidBounds(least, greatest)) greatest = least - 1;
    }
    // A few stretches per thread, so that one slow stretch (photos) does not
    // hold the others up.
    const uint64_t span = greatest >= least ? static_cast<uint64_t>(greatest - least) + 1 : 0;
    const size_t partCount =
        span == 0 ? 0 : static_cast<size_t>(std::min<uint64_t>(span, uint64_t(threads) * 4));
    std::vector<Part> parts(partCount);
    // Each worker reads through a connection of its own.
    std::vector<std::unique_ptr<db::TableFileReader>> readers(static_cast<size_t>(threads));
    try {
        RunTasks(partCount, threads, [&](size_t p, size_t worker) {
            if (stop && *stop) throw Stopped{};
            const int64_t from = least + static_cast<int64_t>(span * p / partCount);
            const int64_t to = least + static_cast<int64_t>(span * (p + 1) / partCount) - 1;
            auto& reader = readers[worker];
            if (!reader) reader = std::make_unique<db::TableFileReader>(path, table);
            Part& part = parts[p];
            part.Reserve(static_cast<size_t>(to - from + 1));
            size_t seen = 0;
            reader->Scan(ScanFields(), from, to, [&](int64_t rowid, const std::string_view* v) {
                if (stop && (++seen & 1023) == 0 && *stop) throw Stopped{};
                part.Add(rowid, v, paramCount);
            });
        });
    } catch (const Stopped&) {
        return std::nullopt;
    }
    readers.clear();
    SearchIndex index;
    index.d_->paramCount = paramCount;
    index.d_->Merge(parts, threads);
    return index;
}

void SearchIndex::Attach(const db::Table& tel, uint64_t changeCount) {
    d_->table = &tel;
    d_->changeCount = changeCount;
}

std::optional<SearchIndex::CatalogStamp> SearchIndex::StampOf(const std::string& catalogFile) {
    Stamp stamp;
    if (!search::StampOf(catalogFile, stamp)) return std::nullopt;
    return stamp;
}

void SearchIndex::Save(const std::string& path, const std::string& catalogFile) const {
    Stamp stamp;
    if (!search::StampOf(catalogFile, stamp)) throw Error("Unable to write to " + path);
    Write(path, stamp);
}

bool SearchIndex::SaveIfUnchanged(const std::string& path, const std::string& catalogFile,
                                  const CatalogStamp& since) const {
    Stamp now;
    if (!search::StampOf(catalogFile, now) || !(now == since)) return false;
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
    const bool compact = !d.deleted.empty() || !d.editedModels.empty();
    std::vector<uint32_t> kept;
    std::vector<uint32_t> newNumber;
    if (compact) {
        newNumber.assign(d.records, UINT32_MAX);
        for (uint32_t r = 0; r < d.records; ++r)
            if (!d.deleted.count(r)) {
                newNumber[r] = static_cast<uint32_t>(kept.size());
                kept.push_back(r);
            }
    }
    Out out;
    out.bytes_.append(kMagic, sizeof kMagic);
    out.Put(stamp.size);
    out.Put(stamp.mtime);
    out.Put(stamp.counter);
    out.Put<uint64_t>(compact ? kept.size() : d.records);
    out.Put<int32_t>(d.paramCount);
    if (!compact) {
        out.Array(d.rowids);
        out.Array(d.firmOf);
        out.Texts(d.firms);
        out.Text(d.modelChars);
        out.Array(d.modelStarts);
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
        out.Array(rowids);
        out.Array(firmOf);
        out.Texts(d.firms);
        out.Text(models);
        out.Array(modelStarts);
        out.Array(kinds);
    }
    for (const auto& column : d.columns) {
        out.Put<uint8_t>(static_cast<uint8_t>(column.codes.Width()));
        if (!compact) {
            out.Put<uint64_t>(column.codes.Records());
            out.Array(column.codes.Raw());
        } else {
            CodeColumn codes;
            codes.Adopt(column.codes.Width(), kept.size(),
                        std::vector<uint8_t>(kept.size() * column.codes.Width(), 0));
            for (size_t k = 0; k < kept.size(); ++k) codes.Set(k, column.codes.Get(kept[k]));
            out.Put<uint64_t>(codes.Records());
            out.Array(codes.Raw());
        }
        out.Texts(column.values);
        out.Array(column.offers);
    }
    if (!compact) {
        out.Array(d.irregular);
    } else {
        std::vector<uint32_t> irregular;
        for (uint32_t r : d.irregular) irregular.push_back(newNumber[r]);
        out.Array(irregular);
    }
    out.Texts(d.irregularMemos);
    if (!d.extraStale) {
        for (const auto& e : d.extra) out.Texts(e);
    } else {
        std::vector<std::vector<std::string>> extra(kColumns);
        std::vector<std::unordered_set<std::string>> seen(kColumns);
        for (const auto& memo : d.irregularMemos)
            if (const auto decoded = catalog::ReadParamsMemo(memo, d.paramCount))
                for (const auto& entry : *decoded)
                    if (entry.Id >= 0 && entry.Id < kColumns && !entry.Value.empty() &&
                        seen[static_cast<size_t>(entry.Id)].insert(entry.Value).second)
                        extra[static_cast<size_t>(entry.Id)].push_back(entry.Value);
        for (const auto& e : extra) out.Texts(e);
    }
    return std::move(out.bytes_);
}

void SearchIndex::WriteBytes(const std::string& path, const std::string& bytes) {
    // One temporary file per process, so two programs on one catalog never mix.
    const std::string temp = path + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream file(temp, std::ios::binary | std::ios::trunc);
        if (!file || !file.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) ||
            !file.flush()) {
            std::error_code ec;
            std::filesystem::remove(temp, ec);
            throw Error("Unable to write to " + path);
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        throw Error("Unable to write to " + path);
    }
}

std::optional<SearchIndex> SearchIndex::Load(const std::string& path,
                                             const std::string& catalogFile, db::Table& tel,
                                             int paramCount) {
    auto index = LoadFile(path, catalogFile, static_cast<size_t>(std::max(0, tel.RecordCount())),
                          paramCount);
    if (index) index->Attach(tel, tel.ChangeCount());
    return index;
}

std::optional<SearchIndex> SearchIndex::LoadFile(const std::string& path,
                                                 const std::string& catalogFile,
                                                 size_t expectedRecords, int paramCount) {
    Stamp now;
    if (!search::StampOf(catalogFile, now)) return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.size() < sizeof kMagic || bytes.compare(0, sizeof kMagic, kMagic, sizeof kMagic) != 0)
        return std::nullopt;
    In in(std::string_view(bytes).substr(sizeof kMagic));
    Stamp stamp;
    uint64_t records = 0;
    int32_t params = 0;
    if (!in.Get(stamp.size) || !in.Get(stamp.mtime) || !in.Get(stamp.counter) || !in.Get(records) ||
        !in.Get(params))
        return std::nullopt;
    if (!(stamp == now) || params != paramCount || records != expectedRecords) return std::nullopt;
    SearchIndex index;
    Data& d = *index.d_;
    d.records = records;
    d.paramCount = params;
    if (!in.Array(d.rowids) || d.rowids.size() != records || !in.Array(d.firmOf) ||
        !in.Texts(d.firms) || !in.Text(d.modelChars) || !in.Array(d.modelStarts) ||
        !in.Array(d.offerKind) || d.offerKind.size() != records)
        return std::nullopt;
    if (d.firmOf.size() != records || d.modelStarts.size() != records + 1 ||
        (records && d.modelStarts.back() != d.modelChars.size()))
        return std::nullopt;
    for (uint32_t f : d.firmOf)
        if (f >= d.firms.size()) return std::nullopt;
    for (auto& column : d.columns) {
        uint8_t width = 0;
        uint64_t rows = 0;
        std::vector<uint8_t> raw;
        if (!in.Get(width) || !in.Get(rows) || !in.Array(raw) || !in.Texts(column.values) ||
            !in.Array(column.offers))
            return std::nullopt;
        if (rows != records || !column.codes.Adopt(width, rows, std::move(raw)) ||
            column.offers.size() != column.values.size() + 1)
            return std::nullopt;
        column.listed.assign(column.offers.size(), 0);
        for (size_t k = 0; k < column.offers.size(); ++k) column.listed[k] = column.offers[k] != 0;
        for (size_t r = 0; r < rows; ++r)
            if (column.codes.Get(r) > column.values.size()) return std::nullopt;
        for (const auto& v : column.values) column.folded.push_back(Folded(v));
    }
    if (!in.Array(d.irregular) || !in.Texts(d.irregularMemos) ||
        d.irregular.size() != d.irregularMemos.size())
        return std::nullopt;
    for (uint32_t r : d.irregular)
        if (r >= records) return std::nullopt;
    for (auto& e : d.extra)
        if (!in.Texts(e)) return std::nullopt;
    if (!in.AtEnd()) return std::nullopt;
    return index;
}

bool SearchIndex::CatchUp(db::Table& tel) {
    Data& d = *d_;
    if (d.table != &tel || !tel.Active()) return false;
    auto rows = tel.RowsChangedSince(d.changeCount);
    if (!rows) return false;
    std::sort(rows->begin(), rows->end());
    rows->erase(std::unique(rows->begin(), rows->end()), rows->end());
    const std::vector<std::string> fields = {
        std::string(catalog::kFirm), std::string(catalog::kModel), std::string(catalog::kParams)};
    for (int64_t rowid : *rows)
        if (!d.Refresh(tel, rowid, fields)) return false;
    if (!rows->empty()) d.changed = true;
    d.changeCount = tel.ChangeCount();
    return true;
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

bool SearchIndex::IsCurrentFor(const db::Table& tel) const {
    return d_->table == &tel && tel.Active() && d_->changeCount == tel.ChangeCount();
}

size_t SearchIndex::RecordCount() const { return d_->records; }

std::string SearchIndex::Firm(uint32_t record) const { return d_->firms[d_->firmOf[record]]; }

std::string SearchIndex::Model(uint32_t record) const {
    if (const auto it = d_->editedModels.find(record); it != d_->editedModels.end())
        return it->second;
    const uint32_t b = d_->modelStarts[record];
    return d_->modelChars.substr(b, d_->modelStarts[record + 1] - b);
}

bool SearchIndex::Answers(const Criterion& criterion) {
    return criterion.param >= 0 && criterion.param < kColumns && !criterion.value.empty() &&
           criterion.value.find_first_of("%_:|") == std::string::npos;
}

std::optional<std::vector<uint32_t>> SearchIndex::Find(
    const std::vector<Criterion>& criteria) const {
    if (criteria.empty()) return std::vector<uint32_t>{};
    for (const Criterion& c : criteria)
        if (!Answers(c)) return std::nullopt;
    std::vector<uint32_t> found = d_->Match(criteria[0], nullptr);
    for (size_t i = 1; i < criteria.size() && !found.empty(); ++i)
        found = d_->Match(criteria[i], &found);
    // Irregular memos: the LIKE itself.
    std::vector<std::string> patterns;
    for (const Criterion& c : criteria) patterns.push_back(LikePattern(c));
    std::vector<uint32_t> extra;
    for (size_t k = 0; k < d_->irregular.size(); ++k) {
        bool all = true;
        for (const auto& p : patterns)
            if (!text::LikeMatch(p, d_->irregularMemos[k])) {
                all = false;
                break;
            }
        if (all) extra.push_back(d_->irregular[k]);
    }
    if (!extra.empty()) {
        std::vector<uint32_t> merged;
        merged.reserve(found.size() + extra.size());
        std::merge(found.begin(), found.end(), extra.begin(), extra.end(),
                   std::back_inserter(merged));
        found = std::move(merged);
    }
    return found;
}

std::vector<std::string> SearchIndex::ListValues(int n) const {
    std::vector<std::string> out;
    if (n < 0 || n >= kColumns) return out;
    const Data::Column& column = d_->columns[static_cast<size_t>(n)];
    std::unordered_set<std::string> seen;
    for (size_t k = 0; k < column.values.size(); ++k)
        if (column.listed[k + 1]) {
            out.push_back(column.values[k]);
            seen.insert(column.values[k]);
        }
    for (const auto& v : d_->extra[static_cast<size_t>(n)])
        if (seen.insert(v).second) out.push_back(v);
    return out;
}

size_t SearchIndex::IrregularCount() const { return d_->irregular.size(); }

size_t SearchIndex::MemoryBytes() const {
    size_t bytes = d_->rowids.capacity() * 8 + d_->firmOf.capacity() * 4 +
                   d_->offerKind.capacity() + d_->modelChars.capacity() +
                   d_->modelStarts.capacity() * 4;
    for (const auto& column : d_->columns) {
        bytes += column.codes.Bytes() + column.listed.capacity() + column.offers.capacity() * 4;
        for (const auto& v : column.values) bytes += v.capacity() * 2 + 2 * sizeof(std::string);
    }
    for (const auto& m : d_->irregularMemos) bytes += m.capacity() + sizeof(std::string) + 4;
    return bytes;
}

size_t SearchIndex::ValueCount(int n) const {
    return d_->columns[static_cast<size_t>(n)].values.size();
}

const std::string& SearchIndex::Value(int n, uint32_t code) const {
    return d_->columns[static_cast<size_t>(n)].values[code - 1];
}

std::vector<uint32_t> SearchIndex::RecordsWithCode(int n, const std::vector<uint8_t>& wanted,
                                                   const std::vector<uint32_t>* candidates) const {
    const CodeColumn& codes = d_->columns[static_cast<size_t>(n)].codes;
    std::vector<uint8_t> m(wanted);
    m.resize(d_->columns[static_cast<size_t>(n)].values.size() + 1, 0);
    m[0] = 0;
    std::vector<uint32_t> out;
    if (!candidates) {
        codes.ForEachMatch(m, [&](size_t r) { out.push_back(static_cast<uint32_t>(r)); });
        return out;
    }
    for (uint32_t r : *candidates)
        if (m[codes.Get(r)]) out.push_back(r);
    return out;
}

uint32_t SearchIndex::IrregularRecord(size_t k) const { return d_->irregular[k]; }

const std::string& SearchIndex::IrregularMemo(size_t k) const { return d_->irregularMemos[k]; }

std::vector<uint32_t> SearchIndex::RecordsOfMaker(std::string_view maker,
                                                  const std::vector<uint32_t>* candidates) const {
    const Data& d = *d_;
    std::vector<uint8_t> wanted(d.firms.size());
    for (size_t f = 0; f < d.firms.size(); ++f) wanted[f] = MakerMatches(maker, d.firms[f]);
    std::vector<uint32_t> out;
    auto take = [&](uint32_t r) {
        if (wanted[d.firmOf[r]] && !d.deleted.count(r)) out.push_back(r);
    };
    if (candidates) {
        for (uint32_t r : *candidates) take(r);
    } else {
        for (uint32_t r = 0; r < d.records; ++r) take(r);
    }
    return out;
}

std::vector<std::string> SearchIndex::ListMakers() const {
    const Data& d = *d_;
    std::vector<uint8_t> listed(d.firms.size());
    std::vector<std::string> out;
    for (uint32_t r = 0; r < d.records; ++r) {
        const uint32_t f = d.firmOf[r];
        if (listed[f] || d.deleted.count(r)) continue;
        listed[f] = 1;
        out.push_back(d.firms[f]);
    }
    return out;
}

}  // namespace silvar::search
