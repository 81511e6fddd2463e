#include "catalog/tree_filter.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <thread>
#include <unordered_map>

#include "platform/text.h"

namespace silvar::catalog {
namespace {

// FoldCase as a table, for the inner loop.
const std::array<unsigned char, 256>& Fold() {
    static const std::array<unsigned char, 256> table = [] {
        std::array<unsigned char, 256> t{};
        for (int c = 0; c < 256; ++c)
            t[static_cast<size_t>(c)] = text::FoldCase(static_cast<unsigned char>(c));
        return t;
    }();
    return table;
}

// Threads for a large tree: enough to take the match well under a keystroke's
// time, few enough to leave the others of the machine alone.
constexpr size_t kFilterThreads = 4;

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
    const auto top = tree.TopLevel();
    // Where each maker stands in the result; -1: not (yet) shown.
    std::unordered_map<ModelTree::NodeId, int> place;
    std::vector<TreeFilterResult::Maker> makers(top.size());
    std::vector<uint8_t> whole(top.size(), 0);
    for (size_t k = 0; k < top.size(); ++k) {
        makers[k].id = top[k];
        whole[k] = filter.Matches(tree.Text(top[k]));
        makers[k].whole = whole[k];
        place.emplace(top[k], static_cast<int>(k));
    }
    // The models in the order of their ids, which is the order they lie in
    // memory: a walk maker by maker would jump through the whole tree for
    // each. Within a maker, ids ascend in tree order. A large tree is split
    // into stretches of ids matched on a few threads and joined in order.
    const auto size = static_cast<ModelTree::NodeId>(tree.Size());
    auto match = [&](ModelTree::NodeId from, ModelTree::NodeId to,
                     std::vector<std::vector<ModelTree::NodeId>>& found) {
        found.assign(top.size(), {});
        ModelTree::NodeId lastParent = ModelTree::kRoot;
        int lastPlace = -1;
        for (ModelTree::NodeId id = from; id < to; ++id) {
            if (tree.Level(id) != 1) continue;
            const ModelTree::NodeId parent = tree.Parent(id);
            if (parent != lastParent) {
                lastParent = parent;
                lastPlace = place.at(parent);
            }
            if (whole[static_cast<size_t>(lastPlace)]) continue;
            if (filter.Matches(tree.Text(id))) found[static_cast<size_t>(lastPlace)].push_back(id);
        }
    };
    constexpr ModelTree::NodeId kStretch = 1 << 17;
    const size_t stretches = std::min<size_t>(kFilterThreads, (size + kStretch - 1) / kStretch);
    std::vector<std::vector<std::vector<ModelTree::NodeId>>> parts(std::max<size_t>(stretches, 1));
    if (parts.size() == 1) {
        match(1, size + 1, parts[0]);
    } else {
        std::vector<std::thread> workers;
        const ModelTree::NodeId step = (size + static_cast<ModelTree::NodeId>(parts.size()) - 1) /
                                       static_cast<ModelTree::NodeId>(parts.size());
        for (size_t p = 0; p < parts.size(); ++p) {
            const ModelTree::NodeId from = 1 + static_cast<ModelTree::NodeId>(p) * step;
            const ModelTree::NodeId to = std::min(size + 1, from + step);
            workers.emplace_back([&, p, from, to] { match(from, to, parts[p]); });
        }
        for (auto& w : workers) w.join();
    }
    for (size_t k = 0; k < top.size(); ++k) {
        size_t count = 0;
        for (const auto& part : parts) count += part[k].size();
        makers[k].models.reserve(count);
        for (const auto& part : parts)
            makers[k].models.insert(makers[k].models.end(), part[k].begin(), part[k].end());
    }
    for (size_t k = 0; k < makers.size(); ++k) {
        if (whole[k]) {
            out.models += tree.Children(makers[k].id).size();
        } else if (!makers[k].models.empty()) {
            out.models += makers[k].models.size();
        } else {
            continue;
        }
        out.makers.push_back(std::move(makers[k]));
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
