// The search index's build blocks on their own: the dictionary keeps every
// distinct text apart and finds each again, and the memo split agrees with
// a plain byte-by-byte reading of the regular form on memos whose stops
// fall at every place of a word.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "search/index_dictionary.h"
#include "search/index_file.h"
#include "search/index_memo.h"

namespace silvar::search::detail {
namespace {

TEST(IndexDictionary, EveryDistinctTextHasACodeOfItsOwn) {
    // Texts of 0 to 40 bytes and, for each, its copies differing in one byte
    // (first, middle, last, and every place for the short ones) or in length
    // by a trailing zero byte: the parts a lookup keys on and those it
    // compares.
    std::vector<std::string> texts;
    std::mt19937 rng(5);
    for (size_t n = 0; n <= 40; ++n) {
        std::string base;
        for (size_t i = 0; i < n; ++i) base += static_cast<char>('a' + rng() % 3);
        texts.push_back(base);
        texts.push_back(base + std::string(1, '\0'));
        for (size_t i = 0; i < n; ++i) {
            std::string other = base;
            other[i] = static_cast<char>(0xC0 + i % 8);
            texts.push_back(other);
        }
    }
    Dictionary dictionary;
    std::vector<uint32_t> codes;
    std::set<std::string> distinct;
    for (const auto& t : texts) {
        codes.push_back(dictionary.Intern(t));
        // Codes in order of first appearance.
        if (distinct.insert(t).second) {
            EXPECT_EQ(codes.back(), distinct.size()) << t;
        }
    }
    EXPECT_EQ(dictionary.Count(), distinct.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(dictionary.Intern(texts[i]), codes[i]);  // found again, not added
        EXPECT_EQ(dictionary.View(codes[i]), texts[i]);
    }
    EXPECT_EQ(dictionary.Count(), distinct.size());
}

// The index file written in pieces is the file gathered whole, whatever the
// pieces' size (a piece ending inside the header, on a part's edge, inside a
// part), and the reader takes it back.
TEST(IndexFileWriter, PiecesGiveTheWholeFile) {
    const std::vector<uint32_t> numbers = {1, 2, 3, 0xFFFFFFFF};
    const std::vector<std::string> texts = {"", "a", std::string(3000, 'x'), "\xC0\xFF"};
    auto write = [&](Out& out) {
        out.Put<uint64_t>(7);
        out.Array(numbers);
        out.Texts(texts);
        out.Text("end");
    };
    Out whole;
    write(whole);
    ASSERT_TRUE(whole.Finish());
    const std::string expected = whole.bytes_;
    const std::string path =
        (std::filesystem::temp_directory_path() / ("index-pieces-" + std::to_string(::getpid())))
            .string();
    for (size_t piece : {size_t{1}, size_t{5}, size_t{12}, size_t{13}, size_t{64}, size_t{1} << 20}) {
        SCOPED_TRACE(piece);
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        Out out(fd, piece);
        write(out);
        EXPECT_TRUE(out.Finish());
        ::close(fd);
        std::string got(std::filesystem::file_size(path), '\0');
        const int in = ::open(path.c_str(), O_RDONLY);
        ASSERT_EQ(::read(in, got.data(), got.size()), static_cast<ssize_t>(got.size()));
        ::close(in);
        EXPECT_EQ(got, expected);
    }
    std::filesystem::remove(path);
    In in(std::string_view(expected).substr(kHeaderSize));
    uint64_t seven = 0;
    std::vector<uint32_t> n;
    std::vector<std::string> t;
    std::string end;
    ASSERT_TRUE(in.Get(seven) && in.Array(n) && in.Texts(t) && in.Text(end));
    EXPECT_TRUE(seven == 7 && n == numbers && t == texts && end == "end" && in.AtEnd());
}

// Numbers packed in the bits their greatest needs, and the per-record lists
// in varints, come back as they went, at every width and count (the last
// numbers of a list are read apart from the rest); a list cut short or run
// long is refused.
TEST(IndexFileWriter, PackedListsComeBackAsTheyWent) {
    std::mt19937 rng(3);
    for (unsigned bits = 0; bits <= 32; ++bits)
        for (size_t records : {size_t{0}, size_t{1}, size_t{7}, size_t{8}, size_t{9}, size_t{70}}) {
            SCOPED_TRACE(std::to_string(bits) + " bits, " + std::to_string(records));
            const uint32_t greatest = bits == 0 ? 0 : uint32_t(~uint64_t{0} >> (64 - bits));
            std::vector<uint32_t> numbers(records);
            for (auto& n : numbers) n = bits == 0 ? 0 : static_cast<uint32_t>(rng()) & greatest;
            if (records) numbers.back() = greatest;
            Out out;
            PutBits(out, records, greatest, [&](size_t r) { return numbers[r]; });
            const std::string body = out.bytes_.substr(kHeaderSize);
            In in(body);
            std::vector<uint32_t> back(records, 1234567);
            unsigned got = 99;
            ASSERT_TRUE(GetBits(in, records, got, [&](size_t r, uint32_t n) { back[r] = n; }));
            EXPECT_EQ(got, bits);
            EXPECT_EQ(back, numbers);
            EXPECT_TRUE(in.AtEnd());
            if (bits <= 8) {  // the same through the byte-wide reader
                In bytes(body);
                std::vector<uint8_t> narrow(records, 77);
                ASSERT_TRUE(GetByteBits(bytes, records, got, narrow.data()));
                EXPECT_EQ(std::vector<uint32_t>(narrow.begin(), narrow.end()), numbers);
                EXPECT_TRUE(bytes.AtEnd());
            }
            // (No bits: no bytes for any count; the count is the file's own.)
            In other(body);
            if (bits) {
                EXPECT_FALSE(GetBits(other, records + 9, got, [](size_t, uint32_t) {}));
            }
        }
    const std::vector<std::vector<int64_t>> rowidLists = {
        {}, {1}, {-5, -4, 0, 7}, {INT64_MIN, 0, INT64_MAX}, {1, 2, 3, 200, 70000, 1LL << 40}};
    for (const auto& rowids : rowidLists) {
        Out out;
        PutRowids(out, rowids);
        const std::string body = out.bytes_.substr(kHeaderSize);
        In in(body);
        std::vector<int64_t> back;
        ASSERT_TRUE(GetRowids(in, rowids.size(), back));
        EXPECT_EQ(back, rowids);
        In longer(body);
        EXPECT_FALSE(GetRowids(longer, rowids.size() + 1, back));
    }
    const std::vector<uint32_t> starts = {0, 0, 5, 300, 300, 70000};
    Out out;
    PutStarts(out, starts);
    const std::string body = out.bytes_.substr(kHeaderSize);
    In in(body);
    std::vector<uint32_t> back;
    ASSERT_TRUE(GetStarts(in, starts.size() - 1, 70000, back));
    EXPECT_EQ(back, starts);
    In shorter(body);
    EXPECT_FALSE(GetStarts(shorter, starts.size() - 1, 69999, back));  // past the texts' end
}

// The regular form read one byte at a time.
bool PlainParse(const std::string& memo, std::vector<std::pair<int, std::string>>& out) {
    std::set<int> seen;
    size_t p = 0;
    while (p < memo.size()) {
        const size_t colon = memo.find(':', p);
        if (colon == std::string::npos) return false;
        const std::string id = memo.substr(p, colon - p);
        if (id.empty() || id.size() > 2 || (id.size() == 2 && id[0] == '0')) return false;
        for (char c : id)
            if (c < '0' || c > '9') return false;
        const int n = std::stoi(id);
        if (n > 66 || !seen.insert(n).second) return false;
        const size_t bar = memo.find('|', colon + 1);
        if (bar == std::string::npos) return false;
        const std::string value = memo.substr(colon + 1, bar - colon - 1);
        if (value.find(':') != std::string::npos) return false;
        out.push_back({n, value});
        p = bar + 1;
    }
    return true;
}

TEST(IndexMemo, SplitAgreesWithAPlainReading) {
    std::vector<std::string> memos = {"", "0:|", "0:a|", "0:a", "0:a:b|", "1:x|1:y|", "01:x|",
                                      "67:x|", "66:x|", "5:|6:|", "|", ":|", "0:a||"};
    // Values of every length up to 20 with a stop (':' or a missing '|') or
    // a byte above 0x7F at every place, after ids of one and two digits.
    for (size_t n = 0; n <= 20; ++n)
        for (size_t at = 0; at <= n; ++at)
            for (const char* mark : {"", ":", "\xD0", "\x80"}) {
                std::string value(n, 'v');
                if (*mark && at < n) value[at] = *mark;
                memos.push_back("3:" + value + "|12:" + value + "|");
                memos.push_back("3:ok|45:" + value);  // the last one unclosed
            }
    for (const auto& memo : memos) {
        SCOPED_TRACE(memo);
        std::vector<std::pair<int, std::string>> expected;
        const bool regular = PlainParse(memo, expected);
        Entry entries[67];
        int count = -1;
        ASSERT_EQ(ParseRegular(memo, entries, count), regular);
        if (!regular) continue;
        ASSERT_EQ(count, static_cast<int>(expected.size()));
        for (int e = 0; e < count; ++e) {
            EXPECT_EQ(entries[e].id, expected[e].first);
            EXPECT_EQ(entries[e].value, expected[e].second);
            bool ascii = true;
            for (char c : expected[e].second) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
            EXPECT_EQ(entries[e].ascii, ascii);
        }
    }
}

}  // namespace
}  // namespace silvar::search::detail
