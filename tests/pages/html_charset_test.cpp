#include "pages/html_charset.h"

#include <gtest/gtest.h>

namespace silvar::pages {
namespace {

struct Case {
    const char* html;
    bool declared;
    const char* name = "";  // DeclaredCharset's answer
};

class Charset : public ::testing::TestWithParam<Case> {};

TEST_P(Charset, IsFoundOnlyInAMetaTag) {
    EXPECT_EQ(DeclaresCharset(GetParam().html), GetParam().declared) << GetParam().html;
    EXPECT_EQ(DeclaredCharset(GetParam().html), GetParam().name) << GetParam().html;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Charset,
    ::testing::Values(Case{"<meta charset=\"windows-1251\">", true, "windows-1251"},
                      Case{"<META CHARSET=Windows-1251>", true, "windows-1251"},
                      Case{"<meta charset = 'koi8-r' >", true, "koi8-r"},
                      Case{"<meta http-equiv=\"Content-Type\" "
                           "content=\"text/html; charset=windows-1251\">",
                           true, "windows-1251"},
                      Case{"<head>\n<Meta\nhttp-equiv=content-type\ncontent='text/html;"
                           "charset=utf-8'>",
                           true, "utf-8"},
                      Case{"\xEF\xBB\xBF<p>bom</p>", true, "utf-8"},
                      Case{"<html><head><title>charset=utf-8</title></head>", false},
                      Case{"<p>charset=windows-1251</p>", false},
                      Case{"<meta name=\"description\" content=\"charset\">", false},
                      Case{"<meta http-equiv=\"Content-Type\" content=\"text/html; "
                           "charset=cp1251; x=y\">",
                           true, "cp1251"},
                      Case{"<meta charset=\"\">", false}, Case{"<meta charset", false},
                      Case{"", false}));

}  // namespace
}  // namespace silvar::pages
