// The quick filter's matches for a table of typed texts: makers by their name
// with all their models, others with their matching models only; Latin and
// Cyrillic letter case ignored; the first model to open.
#include "catalog/tree_filter.h"

#include <gtest/gtest.h>

#include "platform/text.h"

namespace silvar::catalog {
namespace {

std::string W(const char* utf8) { return text::Utf8ToCp1251(utf8); }

ModelTree Sample() {
    ModelTree tree;
    ModelTreeBuilder b(tree);
    for (const auto& [firm, model] :
         std::vector<std::pair<std::string, std::string>>{{"Nokia", "3310"},
                                                          {"Siemens", "C55"},
                                                          {"Nokia", "8310"},
                                                          {W("Сотовик"), W("Ёжик")},
                                                          {"Siemens", "SL45"},
                                                          {W("Вертекс"), "V-310"},
                                                          {"Nokia", "6610i"}})
        b.Add(firm, model);
    return tree;
}

// "Maker: model model | Maker*" (a star: shown whole).
std::string Shown(const ModelTree& tree, const TreeFilterResult& r) {
    std::string out;
    for (const auto& m : r.makers) {
        if (!out.empty()) out += " | ";
        out += text::Cp1251ToUtf8(tree.Text(m.id));
        if (m.whole) {
            out += "*";
            continue;
        }
        out += ":";
        for (auto id : m.models) out += " " + text::Cp1251ToUtf8(tree.Text(id));
    }
    return out;
}

TEST(TreeFilter, MatchesForTypedTexts) {
    const ModelTree tree = Sample();
    struct Case {
        const char* typed;
        const char* shown;
        size_t models;
    };
    const Case cases[] = {
        {"nok", "Nokia*", 3},
        {"NOKIA", "Nokia*", 3},
        {"310", "Nokia: 3310 8310 | Вертекс: V-310", 3},
        {"s", "Siemens*", 2},
        {"c", "Siemens: C55", 1},  // a Latin c is not the Cyrillic one of "Сотовик"
        {"сОтОв", "Сотовик*", 1},
        {"ЁЖ", "Сотовик: Ёжик", 1},
        {"v-3", "Вертекс: V-310", 1},
        {"xyz", "", 0},
        {"", "Nokia* | Siemens* | Сотовик* | Вертекс*", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto r = FilterTree(tree, W(c.typed));
        EXPECT_EQ(Shown(tree, r), c.shown);
        EXPECT_EQ(r.models, c.models);
    }
}

TEST(TreeFilter, FirstModelIsTheFirstShown) {
    const ModelTree tree = Sample();
    EXPECT_EQ(tree.Text(FirstModel(tree, FilterTree(tree, "310"))), "3310");
    EXPECT_EQ(tree.Text(FirstModel(tree, FilterTree(tree, "siem"))), "C55");
    EXPECT_EQ(FirstModel(tree, FilterTree(tree, "xyz")), ModelTree::kRoot);
}

}  // namespace
}  // namespace silvar::catalog
