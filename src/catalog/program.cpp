#include "catalog/program.h"

#include "platform/text.h"

namespace silvar::program {

const std::string& RightsNotice() {
    static const std::string notice = text::Utf8ToCp1251("«Силвар» 3.0 © Velmora");
    return notice;
}

std::string ModelCountText(int count) {
    static const std::string tail = text::Utf8ToCp1251("  ::  Всего моделей - ");
    return RightsNotice() + tail + std::to_string(count);
}

}  // namespace silvar::program
