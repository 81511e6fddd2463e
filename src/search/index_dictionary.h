#pragma once
// The search index's dictionary of distinct texts.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace silvar::search::detail {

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

}  // namespace silvar::search::detail
