#include "catalog/file_name_limit.h"

#include "platform/text.h"

namespace silvar::catalog {

bool FileSystemCanHoldName(std::string_view cp1251) {
    return text::Cp1251ToUtf8(cp1251).size() <= kLongestNamePartBytes;
}

}  // namespace silvar::catalog
