// CRC-32C against the published check values, and the processor's path
// against the tables' on every length and alignment that matters.
#include "platform/crc32c.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace silvar::crc32c {
namespace {

TEST(Crc32c, GivesThePublishedCheckValues) {
    std::string ascending(32, '\0');
    for (int i = 0; i < 32; ++i) ascending[static_cast<size_t>(i)] = static_cast<char>(i);
    struct Case {
        std::string bytes;
        uint32_t crc;
    };
    const Case cases[] = {
        {"", 0},
        {"123456789", 0xE3069283u},
        {std::string(32, '\0'), 0x8A9136AAu},
        {std::string(32, '\xFF'), 0x62A8AB43u},
        {ascending, 0x46DD794Eu},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Of(c.bytes), c.crc) << c.bytes.size();
        EXPECT_EQ(ExtendWithTables(0, c.bytes), c.crc) << c.bytes.size();
    }
}

TEST(Crc32c, ProcessorAndTablesAgreeAndPiecesExtend) {
    std::mt19937 random(7);
    std::string bytes(4096 + 16, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    for (size_t offset = 0; offset < 9; ++offset)
        for (size_t length : {0u, 1u, 7u, 8u, 9u, 63u, 64u, 65u, 1000u, 4096u}) {
            const std::string_view piece(bytes.data() + offset, length);
            const uint32_t whole = Of(piece);
            EXPECT_EQ(ExtendWithTables(0, piece), whole) << offset << " " << length;
            const size_t half = length / 3;
            EXPECT_EQ(Extend(Extend(0, piece.substr(0, half)), piece.substr(half)), whole);
        }
}

}  // namespace
}  // namespace silvar::crc32c
