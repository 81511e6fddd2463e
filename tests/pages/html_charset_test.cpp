#include "pages/html_charset.h"

#include <gtest/gtest.h>

namespace silvar::pages {
namespace {

struct Case {
    const char* html;
    bool declared;
};

class Charset : public ::testing::TestWithParam<Case> {};

TEST_P(Charset, IsFoundOnlyInAMetaTag) {
    EXPECT_EQ(DeclaresCharset(GetParam().html), GetParam().declared) << GetParam().html;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Charset,
    ::testing::Values(Case{"<meta charset=\"windows-1251\">", true},
                      Case{"<META CHARSET=windows-1251>", true},
                      Case{"<meta charset = 'koi8-r' >", true},
                      Case{"<meta http-equiv=\"Content-Type\" "
                           "content=\"text/html; charset=windows-1251\">",
                           true},
                      Case{"<head>\n<Meta\nhttp-equiv=content-type\ncontent='text/html;"
                           "charset=utf-8'>",
                           true},
                      Case{"\xEF\xBB\xBF<p>bom</p>", true},
                      Case{"<html><head><title>charset=utf-8</title></head>", false},
                      Case{"<p>charset=windows-1251</p>", false},
                      Case{"<meta name=\"description\" content=\"charset\">", false},
                      Case{"<meta charset=\"\">", false}, Case{"<meta charset", false},
                      Case{"", false}));

}  // namespace
}  // namespace silvar::pages
