#include "catalog/tree_filter.h"

#include <array>
#include <cstring>

#include "platform/text.h"

namespace silvar::catalog {
namespace {

// FoldCase as a table, for the inner loop.
const std::array<unsigned char, 256>& Fold() {
    static const std::array<unsigned char, 256> table = [] {
        std::array<unsigned char, 256> t{};
        for (int c = 0; c < 256; ++c) t[static_cast<size_t>(c)] = text::FoldCase(static_cast<unsigned char>(c));
        return t;
    }();
    return table;
}

}  // namespace

TextFilter::TextFilter(std::string_view typed) {
    const auto& fold = Fold();
    needle_.reserve(typed.size());
    for (char c : typed) needle_ += static_cast<char>(fold[static_cast<unsigned char>(c)]);
}

bool TextFilter::Matches(std::string_view text) const {
    const size_t n = needle_.size();
    if (n == 0) return true;
    if (text.size() < n) return false;
    const auto& fold = Fold();
    const auto* t = reinterpret_cast<const unsigned char*>(text.data());
    const auto* w = reinterpret_cast<const unsigned char*>(needle_.data());
    const size_t last = text.size() - n;
    for (size_t i = 0; i <= last; ++i) {
        if (fold[t[i]] != w[0]) continue;
        size_t k = 1;
        while (k < n && fold[t[i + k]] == w[k]) ++k;
        if (k == n) return true;
    }
    return false;
}

TreeFilterResult FilterTree(const ModelTree& tree, std::string_view typed) {
    const TextFilter filter(typed);
    TreeFilterResult out;
    for (const ModelTree::NodeId maker : tree.TopLevel()) {
        const auto kids = tree.Children(maker);
        if (filter.Matches(tree.Text(maker))) {
            out.makers.push_back({maker, true, {}});
            out.models += kids.size();
            continue;
        }
        TreeFilterResult::Maker shown{maker, false, {}};
        for (const ModelTree::NodeId model : kids)
            if (filter.Matches(tree.Text(model))) shown.models.push_back(model);
        if (shown.models.empty()) continue;
        out.models += shown.models.size();
        shown.models.shrink_to_fit();
        out.makers.push_back(std::move(shown));
    }
    return out;
}

ModelTree::NodeId FirstModel(const ModelTree& tree, const TreeFilterResult& result) {
    for (const auto& maker : result.makers) {
        if (!maker.whole) return maker.models.front();
        if (const auto kids = tree.Children(maker.id); !kids.empty()) return kids.front();
    }
    return ModelTree::kRoot;
}

}  // namespace silvar::catalog
