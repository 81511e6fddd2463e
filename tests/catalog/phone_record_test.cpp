// The photo file of a record: one plain file name under main/img/ made from
// both the maker and the model, never shared by two records, and never too
// long for the file system.
#include "catalog/phone_record.h"

#include <gtest/gtest.h>

#include <set>

#include "catalog/file_name_limit.h"
#include "platform/file_io.h"
#include "platform/text.h"
#include "support/temp_dir.h"

namespace silvar::catalog {
namespace {

using silvar::testing::W;

TEST(PhotoFile, IsNamedAfterMakerAndModelWithEverythingUnsafeEscaped) {
    const struct {
        std::string firm, model, name;  // Windows-1251
    } cases[] = {
        {"Nokia", "3310", "Nokia_3310.gif"},
        {W("Сименс"), W("С35 (new)"), W("Сименс_С35 (new).gif")},
        {W("Лидер"), "8310", W("Лидер_8310.gif")},
        {"x", "../../etc/passwd", "x_..~2F..~2Fetc~2Fpasswd.gif"},
        {"a\\b", std::string("n\0l", 3), "a~5Cb_n~00l.gif"},
        {".hidden", ".m", "~2Ehidden_.m.gif"},
        {"f", "?*:<>\"#%&'", "f_~3F~2A~3A~3C~3E~22~23~25~26~27.gif"},
        {"a_b", "c~d", "a~5Fb_c~7Ed.gif"},
        {"", "", "_.gif"},
        {W("Ёлка"), W("№1") + " \x96", W("Ёлка_") + "~B91 ~96.gif"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PhotoFileName(c.firm, c.model), c.name);
        EXPECT_EQ(PhotoUrl(c.firm, c.model), "img/" + c.name);
        EXPECT_EQ(PhotoFilePath("/prog", c.firm, c.model),
                  "/prog/main/img/" + text::Cp1251ToUtf8(c.name));
        EXPECT_TRUE(IsPlainFileName(c.name));
        EXPECT_EQ(PhotoFilePathOf("/prog", c.name), "/prog/main/img/" + text::Cp1251ToUtf8(c.name));
    }
    EXPECT_EQ(PhotoFilePathOf("/prog", ""), "");
    EXPECT_EQ(PhotoFilePathOf("/prog", "../x.gif"), "");
}

TEST(PhotoFile, TwoRecordsNeverShareOne) {
    const std::pair<std::string, std::string> records[] = {
        {"Nokia", "8310"},  {W("Лидер"), "8310"}, {"A B", "C"},     {"A", "B C"},
        {"a_b", "c"},       {"a", "b_c"},         {"a~5F", "b"},    {"a", "~5Fb"},
        {"a", "b.gif"},     {"a_b", ""},          {"", "a_b"},      {".x", "y"},
        {"~2Ex", "y"},      {"x", "/"},           {"x", "~2F"},     {"x", "%2F"},
    };
    std::set<std::string> names;
    for (const auto& [firm, model] : records) names.insert(PhotoFileName(firm, model));
    EXPECT_EQ(names.size(), std::size(records));
}

TEST(PhotoFile, ALongNameIsCutWithAHashAndStillFitsWithTheTemporarySuffix) {
    std::string firm, model;
    for (int i = 0; i < 130; ++i) firm += W("Ж");
    for (int i = 0; i < 130; ++i) model += W("Щ");
    const std::string a = PhotoFileName(firm, model + "1");
    const std::string b = PhotoFileName(firm, model + "2");
    EXPECT_NE(a, b);
    for (const std::string& name : {a, b}) {
        const std::string utf8 = text::Cp1251ToUtf8(name);
        EXPECT_LE(utf8.size() + file_io::kTemporaryAffixBytes, kFileNameBytes) << utf8.size();
        EXPECT_NE(name.find("~~"), std::string::npos);
        EXPECT_TRUE(name.ends_with(".gif"));
        EXPECT_TRUE(name.starts_with(W("ЖЖЖЖ")));
    }
    // A photo of that name can be written and read where the program writes it.
    testing::TempDir dir;
    const std::string path = dir / text::Cp1251ToUtf8(a);
    file_io::WriteFileAtomically(path, "GIF");
    EXPECT_EQ(testing::ReadFile(path), "GIF");
    // Escapes are not split by the cut.
    const std::string escaped = PhotoFileName(std::string(200, '_'), "m");
    EXPECT_LE(escaped.size() + file_io::kTemporaryAffixBytes, kFileNameBytes);
    const size_t hash = escaped.find("~~");
    ASSERT_NE(hash, std::string::npos);
    EXPECT_EQ(hash % 3, 0u) << escaped;
}

class NoPlainName : public ::testing::TestWithParam<std::string> {};

TEST_P(NoPlainName, IsRefusedAsAFileNameButStillGivesAPhotoFileInMainImg) {
    const std::string model = GetParam();
    EXPECT_FALSE(IsPlainFileName(model));
    const std::string name = PhotoFileName("Nokia", model);
    EXPECT_TRUE(IsPlainFileName(name)) << name;
    EXPECT_EQ(name.find_first_of(std::string("/\\\0\t\n\x7f", 6)), std::string::npos) << name;
}

INSTANTIATE_TEST_SUITE_P(Names, NoPlainName,
                         ::testing::Values("../../etc/passwd", "a/b", "a\\b", ".", "..", "/abs",
                                           std::string("nul\0byte", 8), "tab\there", "line\nbreak",
                                           "\x7f"));

}  // namespace
}  // namespace silvar::catalog
