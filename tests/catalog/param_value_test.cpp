// A parameter value between the memo and a box, and the names a file system
// can hold: the rules the editor and the search share.
#include "catalog/param_value.h"

#include <gtest/gtest.h>

#include "catalog/file_name_limit.h"
#include "platform/errors.h"
#include "platform/text.h"

namespace silvar::catalog {
namespace {

std::string W(const char* utf8) { return text::Utf8ToCp1251(utf8); }

TEST(ParamValue, ATypedSizeIsStoredAsTheMemoHoldsItAndShownBackAsTyped) {
    struct Case {
        const char* typed;   // UTF-8, as a box holds it
        const char* stored;  // UTF-8 of the Windows-1251 memo value
        const char* shown;   // as the box shows the stored value
    };
    const Case cases[] = {
        {"84 x 45 x 20 мм", "84&#215;45&#215;20 мм", "84 x 45 x 20 мм"},
        {"84 X 45", "84&#215;45", "84 x 45"},  // a capital X, as the search takes it
        {"84×45×20 мм", "84&#215;45&#215;20 мм", "84 x 45 x 20 мм"},  // the sign itself
        {"84 × 45", "84&#215;45", "84 x 45"},                         // the sign with blanks
        {"84  ×  45", "84&#215;45", "84 x 45"},
        {"128x160", "128x160", "128x160"},  // no blanks: not the sign
        {"Xenium x", "Xenium x", "Xenium x"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::string stored = StoredValueFromTyped(c.typed);
        EXPECT_EQ(stored, W(c.stored));
        EXPECT_EQ(ShownValue(stored), W(c.shown));
        // The criteria boxes' rule gives the same stored form for what is shown.
        EXPECT_EQ(StoredValue(ShownValue(stored)), stored);
        EXPECT_TRUE(TypedValueFits(c.typed));
    }
    EXPECT_FALSE(TypedValueFits("84×45 中"));
    EXPECT_THROW(StoredValueFromTyped("中"), TextError);
}

TEST(FileNameLimit, ANamePartFitsWithTheLongestAffixInUtf8Bytes) {
    auto cyrillic = [](size_t letters) {
        std::string s;
        for (size_t i = 0; i < letters; ++i) s += W("Я");
        return s;
    };
    EXPECT_EQ(kLongestNamePartBytes + kLongestFileNameAffix, 255u);
    EXPECT_TRUE(FileSystemCanHoldName(std::string(kLongestNamePartBytes, 'a')));
    EXPECT_FALSE(FileSystemCanHoldName(std::string(kLongestNamePartBytes + 1, 'a')));
    EXPECT_TRUE(FileSystemCanHoldName(cyrillic(kLongestNamePartBytes / 2)));  // two bytes each
    EXPECT_FALSE(FileSystemCanHoldName(cyrillic(kLongestNamePartBytes / 2 + 1)));
    EXPECT_FALSE(FileSystemCanHoldName(cyrillic(130)));  // 260 bytes: no file could be named so
    EXPECT_TRUE(FileSystemCanHoldName(""));
}

}  // namespace
}  // namespace silvar::catalog
