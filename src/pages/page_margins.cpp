#include "pages/page_margins.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "pages/page_save.h"
#include "platform/file_io.h"

namespace silvar::pages {
namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// One CSS length in millimetres; false for anything else.
bool LengthMm(const std::string& token, double& mm) {
    char* end = nullptr;
    const double v = std::strtod(token.c_str(), &end);
    if (end == token.c_str()) return false;
    const std::string unit(end);
    static const std::vector<std::pair<std::string, double>> units = {
        {"mm", 1}, {"cm", 10}, {"in", 25.4}, {"pt", 25.4 / 72}, {"px", 25.4 / 96}};
    if (v == 0 && unit.empty()) {
        mm = 0;
        return true;
    }
    for (const auto& [name, factor] : units)
        if (unit == name) {
            mm = v * factor;
            return v >= 0;
        }
    return false;
}

}  // namespace

bool PageRuleMargins(std::string_view cssText, MarginsMm& margins) {
    const std::string css = Lower(cssText);
    bool found = false;
    for (size_t at = css.find("@page"); at != std::string::npos;) {
        const size_t open = css.find('{', at), close = css.find('}', at);
        if (open == std::string::npos || close == std::string::npos || close < open) break;
        const std::string body = css.substr(open + 1, close - open - 1);
        // The "margin" property itself, not margin-top and the like.
        size_t m = 0;
        while ((m = body.find("margin", m)) != std::string::npos) {
            const bool starts = m == 0 || body[m - 1] == ';' ||
                                std::isspace(static_cast<unsigned char>(body[m - 1]));
            size_t p = m + 6;
            while (p < body.size() && std::isspace(static_cast<unsigned char>(body[p]))) ++p;
            if (!starts || p >= body.size() || body[p] != ':') {
                m += 6;
                continue;
            }
            const size_t end = std::min(body.find(';', p), body.size());
            std::vector<double> v;
            std::string token;
            bool ok = true;
            auto flush = [&] {
                if (token.empty()) return;
                double mm = 0;
                if (LengthMm(token, mm))
                    v.push_back(mm);
                else
                    ok = false;
                token.clear();
            };
            for (size_t i = p + 1; i < end; ++i) {
                if (std::isspace(static_cast<unsigned char>(body[i])))
                    flush();
                else
                    token += body[i];
            }
            flush();
            if (ok && !v.empty() && v.size() <= 4) {
                const double top = v[0], right = v.size() > 1 ? v[1] : top,
                             bottom = v.size() > 2 ? v[2] : top, left = v.size() > 3 ? v[3] : right;
                margins = {top, right, bottom, left};
                found = true;
            }
            m = end;
        }
        at = css.find("@page", close);
    }
    return found;
}

MarginsMm PageMargins(std::string_view pageBytes, const std::string& pageFolder) {
    MarginsMm margins;
    // The page's links first, then its own style text, which comes after
    // them in the catalog's pages.
    for (const auto& ref : RelativeReferences(pageBytes)) {
        if (Lower(ref).size() < 4 || Lower(ref).substr(Lower(ref).size() - 4) != ".css") continue;
        std::string css, error;
        if (file_io::TryReadWholeFile((std::filesystem::path(pageFolder) / ref).string(), css,
                                      error))
            PageRuleMargins(css, margins);
    }
    PageRuleMargins(pageBytes, margins);
    margins.top = std::max(margins.top, kLeastMarginMm);
    margins.right = std::max(margins.right, kLeastMarginMm);
    margins.bottom = std::max(margins.bottom, kLeastMarginMm);
    margins.left = std::max(margins.left, kLeastMarginMm);
    return margins;
}

}  // namespace silvar::pages
