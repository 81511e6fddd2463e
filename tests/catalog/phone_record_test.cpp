// The photo file of a model: a plain file name under main/img/ or refused.
#include "catalog/phone_record.h"

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "support/temp_dir.h"

namespace silvar::catalog {
namespace {

using silvar::testing::W;

TEST(PhotoFile, APlainModelNameGivesItsFileUnderMainImg) {
    EXPECT_EQ(PhotoFilePath("/prog", "3310"), "/prog/main/img/3310.gif");
    EXPECT_EQ(PhotoFilePath("/prog", W("Сименс С35 (new)")), "/prog/main/img/Сименс С35 (new).gif");
    EXPECT_EQ(PhotoFilePath("/prog", "a..b"), "/prog/main/img/a..b.gif");
    EXPECT_EQ(PhotoFilePath("/prog", "?*:<>"), "/prog/main/img/?*:<>.gif");
    EXPECT_EQ(PhotoUrl(W("Т 68")), W("img/Т 68.gif"));
}

class RefusedModel : public ::testing::TestWithParam<std::string> {};

TEST_P(RefusedModel, IsNoPlainFileNameAndGivesAClearMessage) {
    const std::string model = GetParam();
    EXPECT_FALSE(IsPlainFileName(model));
    try {
        PhotoFilePath("/prog", model);
        FAIL() << "no exception";
    } catch (const Error& e) {
        const std::string msg = e.what();
        EXPECT_NE(msg.find(".gif\""), std::string::npos) << msg;
        EXPECT_EQ(msg.find_first_of(std::string("\0\t\n\x7f", 4)), std::string::npos) << msg;
    }
}

INSTANTIATE_TEST_SUITE_P(Names, RefusedModel,
                         ::testing::Values("../../etc/passwd", "a/b", "a\\b", ".", "..", "/abs",
                                           std::string("nul\0byte", 8), "tab\there", "line\nbreak",
                                           "\x7f"));

}  // namespace
}  // namespace silvar::catalog
