/*
 * Stores small integer codes in one byte buffer, all at the same width of one, two or four bytes,
 * starting at one. Adding or setting a code too large for the width first rewrites the whole
 * column at double width, so one large code widens every record. Reads and scans choose the
 * element type from the width once and then run a plain typed loop. Between calls the buffer holds
 * exactly the record count times the width in bytes. Record numbers are not checked against the
 * count, so callers must keep within it.
 */
#pragma once
// The search index's column of per-record codes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace silvar::search::detail {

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
            // The slot must exist before Set writes to it, and the count rises only afterwards.
            // The loop above has already widened as needed, so Set does not widen here; Widen
            // copies only the counted records and would drop this slot.
            bytes_.resize(bytes_.size() + width_);
            Set(records_, code);
        }
        ++records_;
    }
    // Adds a record with code 0, which fits any width, so no widening check is needed.
    void Append() {
        bytes_.resize(bytes_.size() + width_, 0);
        ++records_;
    }
    // Discards the old codes: every record reads 0 afterwards, while the width stays as it was.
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
    // Sets records at..at+from.Records()-1 to map[from's code]: map has an
    // entry for every code of from, and none needs more than this column's
    // width (widened beforehand).
    void Place(size_t at, const CodeColumn& from, const std::vector<uint32_t>& map) {
        const uint32_t* m = map.data();
        // Converts without a range check: with map {0, 7, 300}, codes 1 and 2 placed at 10 set
        // records 10 and 11 to 7 and 300, but a one-byte target would keep 44 for 300.
        auto copy = [&](auto* to, const auto* codes) {
            for (size_t r = 0, n = from.records_; r < n; ++r)
                to[at + r] = static_cast<std::remove_reference_t<decltype(*to)>>(m[codes[r]]);
        };
        // The two columns may differ in width, so both element types are resolved before the loop
        // runs.
        auto into = [&](auto* to) {
            switch (from.width_) {
                case 1:
                    copy(to, from.bytes_.data());
                    break;
                case 2:
                    copy(to, reinterpret_cast<const uint16_t*>(from.bytes_.data()));
                    break;
                default:
                    copy(to, reinterpret_cast<const uint32_t*>(from.bytes_.data()));
                    break;
            }
        };
        switch (width_) {
            case 1:
                into(bytes_.data());
                break;
            case 2:
                into(reinterpret_cast<uint16_t*>(bytes_.data()));
                break;
            default:
                into(reinterpret_cast<uint32_t*>(bytes_.data()));
                break;
        }
    }
    // Calls f(record, code) for every record, in order.
    template <class F>
    void ForEachCode(F&& f) const {
        auto each = [&](const auto* codes) {
            for (size_t r = 0; r < records_; ++r) f(r, uint32_t{codes[r]});
        };
        switch (width_) {
            case 1:
                each(bytes_.data());
                break;
            case 2:
                each(reinterpret_cast<const uint16_t*>(bytes_.data()));
                break;
            default:
                each(reinterpret_cast<const uint32_t*>(bytes_.data()));
                break;
        }
    }
    // Counts the memory reserved, which can exceed the bytes in use.
    size_t Bytes() const { return bytes_.capacity(); }
    size_t Width() const { return width_; }
    size_t Records() const { return records_; }
    const std::vector<uint8_t>& Raw() const { return bytes_; }
    // The greatest code of any record (0 when there is none).
    uint32_t MaxCode() const {
        switch (width_) {
            case 1:
                return Max(bytes_.data());
            case 2:
                return Max(reinterpret_cast<const uint16_t*>(bytes_.data()));
            default:
                return Max(reinterpret_cast<const uint32_t*>(bytes_.data()));
        }
    }
    // Takes over a ready buffer only if its size fits the width and count; on false the column is
    // unchanged. The codes themselves are not examined.
    bool Adopt(size_t width, size_t records, std::vector<uint8_t> bytes) {
        if ((width != 1 && width != 2 && width != 4) || bytes.size() != width * records)
            return false;
        width_ = width;
        records_ = records;
        bytes_ = std::move(bytes);
        return true;
    }

private:
    // Tests match without a bounds check, so it needs an entry for every code present, up to
    // MaxCode().
    template <class T, class F>
    void Each(const T* codes, const std::vector<uint8_t>& match, F& f) const {
        const uint8_t* m = match.data();
        for (size_t r = 0; r < records_; ++r)
            if (m[codes[r]]) f(r);
    }
    template <class T>
    uint32_t Max(const T* codes) const {
        // Blocks of a fixed length, which the compiler vectorises (a loader
        // checks every code of a million records per column).
        constexpr size_t kBlock = 64;
        const size_t n = records_;
        T most = 0;
        size_t r = 0;
        for (; r + kBlock <= n; r += kBlock) {
            T block = 0;
            for (size_t k = 0; k < kBlock; ++k) block = std::max(block, codes[r + k]);
            most = std::max(most, block);
        }
        // The remainder shorter than a block: of 150 records, the blocks cover 0 to 127 and this
        // loop 128 to 149.
        for (; r < n; ++r) most = std::max(most, codes[r]);
        return most;
    }
    // Every old code fits the doubled width, so Set cannot widen again here. The new buffer is
    // sized for the present records, so room reserved earlier is lost.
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

}  // namespace silvar::search::detail
