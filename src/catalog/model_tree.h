#pragma once
// The maker/model tree: every maker once at the top level, in the order of its
// first record, with its models below it in record order; and the tree's
// cache file, read at start-up instead of the table. Texts are Windows-1251.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/errors.h"

namespace silvar::db {
class DataSet;
class Table;
}  // namespace silvar::db

namespace silvar::catalog {

// A tree of text nodes. Built trees have two levels (maker, model); a cache
// file may describe deeper ones, and they are kept as read. Nodes are never
// removed one by one, so an id stays valid until Clear.
//
// Stored compactly, for catalogs of a million models: the texts of all nodes
// in one block of characters, each node's place in it and its links in small
// records, and child lists only for the nodes that have children (the
// makers), so a model node costs its text and 24 bytes, and filling a tree
// allocates nothing per node. A tree read from its cache file keeps the
// file's bytes as that block: the texts are where the file has them.
class ModelTree {
public:
    using NodeId = uint32_t;
    static constexpr NodeId kRoot = 0;  // the invisible parent of the top level
    using ChildList = std::span<const NodeId>;

    ModelTree();
    void Clear();
    // Adds a node as the last child of parent; returns its id.
    NodeId Add(NodeId parent, std::string_view text);
    // Room for this many nodes in all, so a large tree is filled without
    // regrowing; and giving back what filling left unused.
    void Reserve(size_t nodes);
    void ShrinkToFit();

    size_t Size() const { return spans_.size() - 1; }  // every node but the root
    bool Empty() const { return Size() == 0; }
    // Valid until the tree changes.
    std::string_view Text(NodeId id) const {
        return std::string_view(chars_).substr(spans_[id].start, spans_[id].size);
    }
    NodeId Parent(NodeId id) const { return links_[id].parent; }
    // Index of the node among its parent's children.
    int Row(NodeId id) const { return static_cast<int>(links_[id].row); }
    // 0 for a top-level node.
    int Level(NodeId id) const { return static_cast<int>(links_[id].level); }
    ChildList Children(NodeId id) const {
        const uint32_t list = links_[id].childList;
        if (list == kNoChildren) return {};
        return ChildList(childLists_[list]);
    }
    ChildList TopLevel() const { return Children(kRoot); }
    // ParseModelTreeCache, the tree keeping the bytes as its texts' block.
    void ParseCache(std::string bytes);
    // A model node: a child of a top-level (maker) node.
    bool IsModel(NodeId id) const { return id != kRoot && Level(id) == 1; }

    // Calls f(id) for every node in tree order: each node, then its subtree.
    template <class F>
    void ForEachInTreeOrder(F&& f) const {
        std::vector<std::pair<NodeId, size_t>> stack{{kRoot, 0}};
        while (!stack.empty()) {
            auto& [id, next] = stack.back();
            const ChildList kids = Children(id);
            if (next == kids.size()) {
                stack.pop_back();
                continue;
            }
            NodeId child = kids[next++];
            f(child);
            if (!Children(child).empty()) stack.emplace_back(child, 0);
        }
    }

private:
    static constexpr uint32_t kNoChildren = UINT32_MAX;
    struct Links {
        NodeId parent = kRoot;
        uint32_t row = 0;
        uint32_t level = 0;
        uint32_t childList = kNoChildren;  // index into childLists_
    };
    struct Span {
        uint32_t start = 0;
        uint32_t size = 0;
    };
    // A node whose text already stands in chars_.
    NodeId AddSpan(NodeId parent, Span text);
    std::string chars_;
    std::vector<Span> spans_;
    std::vector<Links> links_;
    std::vector<std::vector<NodeId>> childLists_;
};

// How a record's maker node is found while the tree is built. Both give the
// same tree. Hashed keeps a map from maker text to node; LiteralScan looks
// through all nodes in tree order for a top-level node with the text, which
// costs time in proportion to the tree for every record (kept to measure it).
enum class MakerLookup { Hashed, LiteralScan };

// Builds a tree record by record: one maker node per distinct maker text
// (exact, case-sensitive), a new model node for every record.
class ModelTreeBuilder {
public:
    // Empties the tree.
    explicit ModelTreeBuilder(ModelTree& tree, MakerLookup lookup = MakerLookup::Hashed);
    void Add(std::string_view firm, std::string_view model);

private:
    ModelTree::NodeId FindMaker(std::string_view firm) const;
    ModelTree& tree_;
    MakerLookup lookup_;
    std::unordered_map<std::string, ModelTree::NodeId> makers_;
};

// Refills the tree from the phones table in physical order; leaves the table
// past its last record.
void BuildModelTree(ModelTree& tree, db::DataSet& tel, MakerLookup lookup = MakerLookup::Hashed);

// Makes the first record with this maker and model (exact texts) current.
// False when there is none; the table may then stand anywhere.
bool LocateModel(db::Table& tel, std::string_view maker, std::string_view model);

// The cache file's bytes: one line per node in tree order, one TAB per level
// before the text, CR LF after every line (an empty tree gives no bytes).
std::string ModelTreeCacheText(const ModelTree& tree);

// Whether a node text survives the cache file unchanged: it may not begin
// with a TAB or blank (read back as a level) nor hold CR or LF (a line end).
bool TreeCacheCanHold(std::string_view text);

// When a node text of a tree built from the table cannot be held by the
// cache file: the message that says which record holds it (UTF-8), else
// empty. Such a tree must not be written, or the next start cannot read it.
std::string TreeCacheRefusal(const ModelTree& tree);

// Writes the cache file whole: the bytes go to a temporary file beside it,
// which then replaces the file, so a crash never leaves half a cache. Throws
// Error when the file cannot be written.
void SaveModelTreeCache(const ModelTree& tree, const std::string& path);

// A cache line more than one level deeper than the line before it.
class TreeLevelError : public Error {
public:
    using Error::Error;
};

// Refills the tree from cache bytes. Lines end at CR LF, CR or LF; every
// leading TAB or blank is one level and is not part of the text. The first
// line is a top-level node whatever its level; a later line one level deeper
// than the node before it becomes that node's first child, the same level its
// next sibling, a shallower level the next sibling of its ancestor at that
// level. A line more than one level deeper throws TreeLevelError, and the
// nodes read before it stay in the tree.
void ParseModelTreeCache(ModelTree& tree, std::string_view bytes);

// Reads the cache file (Error when it cannot be read), then as above.
void LoadModelTreeCache(ModelTree& tree, const std::string& path);

// The status text when a maker is expanded: the rights notice, then
// "  ::  Моделей фирмы " maker " - " models "  ::  Всего - " total.
std::string MakerExpandText(std::string_view maker, size_t models, int total);

}  // namespace silvar::catalog
