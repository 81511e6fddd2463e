#pragma once
// The quick filter over the maker/model tree: the makers whose name holds the
// typed text, with all their models, and the makers that have models whose
// name holds it, with those models. Letter case is ignored for Latin and
// Cyrillic letters alike. Texts are Windows-1251.
#include <string>
#include <string_view>
#include <vector>

#include "catalog/model_tree.h"

namespace silvar::catalog {

struct TreeFilterResult {
    struct Maker {
        ModelTree::NodeId id = 0;
        bool whole = false;                     // its name matched: every model shown
        std::vector<ModelTree::NodeId> models;  // else the matching ones, in tree order
    };
    std::vector<Maker> makers;  // in tree order
    size_t models = 0;          // model nodes shown in all
};

// Matches texts against one typed text, prepared once.
class TextFilter {
public:
    explicit TextFilter(std::string_view typed);
    bool Empty() const { return needle_.empty(); }
    // Whether the text holds the typed one, letter case ignored.
    bool Matches(std::string_view text) const;

private:
    std::string needle_;  // folded
};

// The narrowed tree for a typed text (two levels: a node below a model is
// shown when its model is). An empty text matches every node.
TreeFilterResult FilterTree(const ModelTree& tree, std::string_view typed);

// The first model shown, for opening it: 0 (the root) when none.
ModelTree::NodeId FirstModel(const ModelTree& tree, const TreeFilterResult& result);

}  // namespace silvar::catalog
