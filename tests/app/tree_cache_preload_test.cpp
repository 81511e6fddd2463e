// The tree cache read in the background at start: the tree taken is the tree
// the file gives when read directly, errors included, and a read is taken
// only for its own file and only once.
#include "app/tree_cache_preload.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace silvar {
namespace {

using catalog::ModelTree;
using silvar::testing::TempDir;
using silvar::testing::WriteFile;

// Each node as its level in TABs and its text, in tree order.
std::vector<std::string> Lines(const ModelTree& tree) {
    std::vector<std::string> out;
    tree.ForEachInTreeOrder([&](ModelTree::NodeId id) {
        out.push_back(std::string(static_cast<size_t>(tree.Level(id)), '\t')
                          .append(tree.Text(id)));
    });
    return out;
}

TEST(TreeCachePreload, TheTakenTreeIsTheFilesTreeAndIsTakenOnce) {
    TempDir dir;
    const std::string cache = dir / "phones.cfg";
    WriteFile(cache, "Nokia\r\n\t3310\r\n\t8210\r\nSiemens\r\n\tC35\r\n");
    ModelTree direct;
    catalog::LoadModelTreeCache(direct, cache);

    program::PreloadTreeCache(cache);
    EXPECT_TRUE(program::TreeCachePreloaded(cache));
    EXPECT_FALSE(program::TreeCachePreloaded(dir / "other.cfg"));
    ModelTree other;
    other.Add(ModelTree::kRoot, "kept");
    EXPECT_FALSE(program::TakePreloadedTree(dir / "other.cfg", other));
    EXPECT_EQ(Lines(other), std::vector<std::string>{"kept"});

    ModelTree taken;
    taken.Add(ModelTree::kRoot, "replaced");
    ASSERT_TRUE(program::TakePreloadedTree(cache, taken));
    EXPECT_EQ(Lines(taken), Lines(direct));
    EXPECT_EQ(taken.Size(), 5u);
    // A new model appended to the taken tree, as the editor's OK does.
    taken.Add(taken.TopLevel()[1], "S45");
    EXPECT_EQ(Lines(taken).back(), "\tS45");

    EXPECT_FALSE(program::TreeCachePreloaded(cache));
    ModelTree again;
    EXPECT_FALSE(program::TakePreloadedTree(cache, again));
    EXPECT_TRUE(again.Empty());
}

TEST(TreeCachePreload, ALevelErrorComesWithTheNodesReadBeforeIt) {
    TempDir dir;
    const std::string cache = dir / "phones.cfg";
    WriteFile(cache, "Nokia\r\n\t3310\r\n\t\t\tdeep\r\n\t8210\r\n");
    program::PreloadTreeCache(cache);
    ModelTree tree;
    EXPECT_THROW(program::TakePreloadedTree(cache, tree), catalog::TreeLevelError);
    EXPECT_EQ(Lines(tree), (std::vector<std::string>{"Nokia", "\t3310"}));
}

TEST(TreeCachePreload, NoFileNoRead) {
    TempDir dir;
    const std::string cache = dir / "phones.cfg";
    program::PreloadTreeCache(cache);
    EXPECT_FALSE(program::TreeCachePreloaded(cache));
    ModelTree tree;
    EXPECT_FALSE(program::TakePreloadedTree(cache, tree));
}

}  // namespace
}  // namespace silvar
