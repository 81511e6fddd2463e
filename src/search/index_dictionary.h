#pragma once
// The search index's dictionary of distinct texts.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace silvar::search::detail {

// Distinct texts with small codes (1, 2, ... in order of first appearance;
// 0 is "none"), by open addressing over an arena of their bytes.
//
// The build interns some 67 values of every record, most of them a few bytes
// long, so a lookup must cost little more than a hash of two words: each
// text is keyed on its first and last eight bytes (for a shorter one, loads
// that together cover every byte), which with its length is the whole text
// up to 16 bytes; only longer ones compare the bytes in between. A slot is
// eight bytes (a tag of the hash and the code), the keys are kept per code,
// since every stretch of a build has dictionaries of its own.
class Dictionary {
public:
    uint32_t Intern(std::string_view s) {
        if ((count_ + 1) * 2 > slots_.size()) Grow();
        const Key key = KeyOf(s);
        const uint64_t hash = HashOf(key, s);
        const auto tag = static_cast<uint32_t>(hash >> 32);
        const size_t mask = slots_.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot slot = slots_[i];
            if (slot.code == 0) {
                starts_.push_back(static_cast<uint32_t>(chars_.size()));
                chars_.append(s);
                keys_.push_back(key);
                slots_[i] = {tag, ++count_};
                return count_;
            }
            if (slot.tag != tag) continue;
            const Key& known = keys_[slot.code - 1];
            if (known.a == key.a && known.b == key.b && Size(slot.code) == s.size() &&
                (s.size() <= 16 || Middle(slot.code, s)))
                return slot.code;
        }
    }
    uint32_t Count() const { return count_; }
    std::string_view View(uint32_t code) const {
        return std::string_view(chars_).substr(starts_[code - 1], Size(code));
    }

private:
    struct Key {
        uint64_t a = 0, b = 0;
    };
    struct Slot {
        uint32_t tag = 0;   // the hash's high half
        uint32_t code = 0;  // 0: free
    };
    static uint64_t Load8(const char* p) {
        uint64_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    static uint64_t Load4(const char* p) {
        uint32_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    // Given the length, the key is the text itself up to 16 bytes.
    static Key KeyOf(std::string_view s) {
        const char* p = s.data();
        const size_t n = s.size();
        if (n >= 8) return {Load8(p), Load8(p + n - 8)};
        if (n >= 4) return {Load4(p) | (Load4(p + n - 4) << 32), 0};
        if (n == 0) return {};
        const auto byte = [&](size_t i) { return uint64_t{static_cast<unsigned char>(p[i])}; };
        return {byte(0) | (byte(n / 2) << 8) | (byte(n - 1) << 16), 0};
    }
    static uint64_t HashOf(const Key& key, std::string_view s) {
        uint64_t h = key.a * 0x9E3779B97F4A7C15ull ^ key.b ^ (uint64_t{s.size()} << 56);
        for (size_t i = 8; i + 8 < s.size(); i += 8)
            h = (h ^ Load8(s.data() + i)) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
        h *= 0xD6E8FEB86659FD93ull;
        h ^= h >> 32;
        return h;
    }
    size_t Size(uint32_t code) const {
        const size_t end = code < starts_.size() ? starts_[code] : chars_.size();
        return end - starts_[code - 1];
    }
    // The bytes between the first and the last eight, for a longer text.
    bool Middle(uint32_t code, std::string_view s) const {
        return std::memcmp(chars_.data() + starts_[code - 1] + 8, s.data() + 8, s.size() - 16) == 0;
    }
    void Grow() {
        std::vector<Slot> old;
        old.swap(slots_);
        slots_.assign(old.empty() ? 8 : old.size() * 2, Slot{});
        const size_t mask = slots_.size() - 1;
        for (const Slot& slot : old) {
            if (slot.code == 0) continue;
            const std::string_view s = View(slot.code);
            size_t i = HashOf(keys_[slot.code - 1], s) & mask;
            while (slots_[i].code != 0) i = (i + 1) & mask;
            slots_[i] = slot;
        }
    }
    std::string chars_;
    std::vector<uint32_t> starts_;
    std::vector<Key> keys_;  // per code
    std::vector<Slot> slots_;
    uint32_t count_ = 0;
};

}  // namespace silvar::search::detail
