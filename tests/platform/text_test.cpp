// Windows-1251 <-> UTF-8 and letter-case folding.
#include "platform/text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/errors.h"

namespace silvar::text {
namespace {

std::string Byte(int b) { return std::string(1, static_cast<char>(b)); }

TEST(Text, EveryDefinedByteSurvivesARoundTrip) {
    int defined = 0;
    for (int b = 0; b < 256; ++b) {
        if (b == 0x98) continue;  // the code page's one hole
        const std::string utf8 = Cp1251ToUtf8(Byte(b));
        EXPECT_EQ(Utf8ToCp1251(utf8), Byte(b)) << "byte " << b;
        EXPECT_TRUE(FitsCp1251(utf8));
        ++defined;
    }
    EXPECT_EQ(defined, 255);
}

TEST(Text, KnownCharactersMapToTheirBytes) {
    struct Case {
        const char* utf8;
        int byte;
    };
    for (const auto& c : {Case{"А", 0xC0}, Case{"я", 0xFF}, Case{"Ё", 0xA8}, Case{"ё", 0xB8},
                          Case{"№", 0xB9}, Case{"€", 0x88}, Case{"™", 0x99}, Case{"Ў", 0xA1},
                          Case{"ґ", 0xB4}, Case{"\xC2\xA0", 0xA0}, Case{"«", 0xAB}}) {
        EXPECT_EQ(Utf8ToCp1251(c.utf8), Byte(c.byte)) << c.utf8;
        EXPECT_EQ(Cp1251ToUtf8(Byte(c.byte)), c.utf8);
    }
    // The undefined byte is U+0098 both ways, so a stored 0x98 reads back.
    EXPECT_EQ(Cp1251ToUtf8(Byte(0x98)), "\xC2\x98");
    EXPECT_EQ(Utf8ToCp1251("\xC2\x98"), Byte(0x98));
}

TEST(Text, MixedTextRoundTrips) {
    const std::string utf8 = "Размер: 103&#215;44&#215;19 мм, вес 89 г; Ёмкость 650 mAh\t|x:";
    const std::string cp = Utf8ToCp1251(utf8);
    EXPECT_EQ(cp.size(), 61u);  // one byte per character
    EXPECT_EQ(Cp1251ToUtf8(cp), utf8);
    EXPECT_EQ(Utf8ToCp1251(""), "");
    EXPECT_EQ(Cp1251ToUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

std::string ErrorOf(const std::string& utf8) {
    try {
        Utf8ToCp1251(utf8);
    } catch (const TextError& e) {
        return e.what();
    }
    return "";
}

TEST(Text, AnUnencodableCharacterIsNamedInTheMessage) {
    for (const char* ch : {"ä", "中", "😀", "\xEF\xBF\xBD", "ẞ"}) {
        const std::string msg = ErrorOf(std::string("abc ") + ch + " def");
        EXPECT_NE(msg.find(std::string("«") + ch + "»"), std::string::npos) << msg;
        EXPECT_NE(msg.find("Windows-1251"), std::string::npos) << msg;
        EXPECT_FALSE(FitsCp1251(ch));
    }
}

TEST(Text, InvalidUtf8IsRefused) {
    for (const std::string bad :
         {"\x80", "\xC3", "a\xC3(", "\xE2\x82", "\xFF", "\xF8\x88\x80\x80\x80",
          "\xED\xA0\x80" /* a lone surrogate */, "\xC0\xAF" /* overlong */}) {
        const std::string msg = ErrorOf(bad);
        EXPECT_NE(msg.find("UTF-8"), std::string::npos) << "input bytes: " << bad.size();
    }
}

TEST(Text, ReplacingConversionNeverFails) {
    struct Case {
        std::string utf8, cp1251;
    };
    const Case cases[] = {
        {"M\xC3\xBCller", "M?ller"},                                 // outside the code page
        {"\xD0\x94\xD0\xB0 \xE2\x82\xAC", Utf8ToCp1251("Да €")},  // inside it
        {"a\xC3(", "a?("},                                            // cut short
        {"\xC0\xAF/", "??/"},                                         // overlong: two bytes
        {"\xED\xA0\x80", "???"},                                     // a lone surrogate
        {"\xEF\xBF\xBD", "?"},                                       // U+FFFD itself
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8ToCp1251Replacing(c.utf8, '?'), c.cp1251) << c.utf8;
}

// A text another tool stored: read for showing with references, shown back
// as stored (a stray byte as U+FFFD, as a UTF-8 reader shows it); a
// reference of a character the code page has, or a malformed one, stays.
TEST(Text, ReferencingConversionShowsAsStored) {
    struct Case {
        std::string utf8, cp1251, shown;
    } cases[] = {
        {"M\xC3\xBCller \xD0\x96", "M&#252;ller \xC6", "M\xC3\xBCller \xD0\x96"},
        {"\xE2\x9C\x93\xF0\x9F\x98\x80", "&#10003;&#128512;", "\xE2\x9C\x93\xF0\x9F\x98\x80"},
        {"a\xFF\xC3", "a&#65533;&#65533;", "a\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"&#215; &#1046; &#0252; &#252 &#", "&#215; &#1046; &#0252; &#252 &#",
         "\xC3\x97 &#1046; &#0252; &#252 &#"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8ToCp1251Referencing(c.utf8), c.cp1251) << c.utf8;
        EXPECT_EQ(Cp1251ReferencesToUtf8(c.cp1251), c.shown) << c.utf8;
        EXPECT_EQ(MendUtf8(c.utf8), IsUtf8(c.utf8) ? c.utf8 : Cp1251ReferencesToUtf8(c.cp1251))
            << c.utf8;
    }
}

TEST(Text, FoldCaseCoversLatinCyrillicAndYo) {
    const std::string upper = Utf8ToCp1251("ABCXYZАБВЭЮЯЁЎЄЇІЂЃЉЊЋЌЏҐ");
    const std::string lower = Utf8ToCp1251("abcxyzабвэюяёўєїіђѓљњћќџґ");
    ASSERT_EQ(upper.size(), lower.size());
    for (size_t i = 0; i < upper.size(); ++i) {
        auto u = static_cast<unsigned char>(upper[i]), l = static_cast<unsigned char>(lower[i]);
        EXPECT_EQ(FoldCase(u), l) << "byte " << int(u);
        EXPECT_EQ(FoldCase(l), l);
        EXPECT_EQ(UpperCase(l), u) << "byte " << int(l);
    }
    for (const char* other : {"1", ":", "|", "&", "#", "№", "«", " "}) {
        auto b = static_cast<unsigned char>(Utf8ToCp1251(other)[0]);
        EXPECT_EQ(FoldCase(b), b) << other;
        EXPECT_EQ(UpperCase(b), b) << other;
    }
}

}  // namespace
}  // namespace silvar::text
