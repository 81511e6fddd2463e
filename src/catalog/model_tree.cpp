#include "catalog/model_tree.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "catalog/memo.h"
#include "catalog/phone_record.h"
#include "catalog/program.h"
#include "platform/dataset.h"
#include "platform/file_io.h"
#include "platform/text.h"

namespace silvar::catalog {

// ---- ModelTree

ModelTree::ModelTree() { Clear(); }

void ModelTree::Clear() {
    chars_.clear();
    spans_.clear();
    links_.clear();
    childLists_.clear();
    spans_.emplace_back();
    links_.emplace_back();
}

ModelTree::NodeId ModelTree::AddSpan(NodeId parent, Span text) {
    const auto id = static_cast<NodeId>(spans_.size());
    Links& up = links_[parent];
    if (up.childList == kNoChildren) {
        up.childList = static_cast<uint32_t>(childLists_.size());
        childLists_.emplace_back();
    }
    std::vector<NodeId>& siblings = childLists_[up.childList];
    Links node;
    node.parent = parent;
    node.row = static_cast<uint32_t>(siblings.size());
    node.level = parent == kRoot ? 0 : up.level + 1;
    siblings.push_back(id);
    spans_.push_back(text);
    links_.push_back(node);
    return id;
}

namespace {

// The texts' block is addressed by 32-bit offsets.
void CheckBlockSize(size_t bytes) {
    if (bytes > UINT32_MAX)
        throw Error("Дерево моделей слишком велико: названия занимают больше 4 ГБ");
}

}  // namespace

ModelTree::NodeId ModelTree::Add(NodeId parent, std::string_view text) {
    CheckBlockSize(chars_.size() + text.size());
    const Span span{static_cast<uint32_t>(chars_.size()), static_cast<uint32_t>(text.size())};
    chars_.append(text);
    return AddSpan(parent, span);
}

void ModelTree::Reserve(size_t nodes) {
    spans_.reserve(nodes + 1);
    links_.reserve(nodes + 1);
}

void ModelTree::ShrinkToFit() {
    chars_.shrink_to_fit();
    spans_.shrink_to_fit();
    links_.shrink_to_fit();
    for (auto& list : childLists_) list.shrink_to_fit();
    childLists_.shrink_to_fit();
}

// ---- building

ModelTreeBuilder::ModelTreeBuilder(ModelTree& tree, MakerLookup lookup)
    : tree_(tree), lookup_(lookup) {
    tree_.Clear();
}

ModelTree::NodeId ModelTreeBuilder::FindMaker(std::string_view firm) const {
    if (lookup_ == MakerLookup::Hashed) {
        auto it = makers_.find(std::string(firm));
        return it == makers_.end() ? ModelTree::kRoot : it->second;
    }
    // Every node in tree order, the models included, until a top-level node
    // with the text turns up.
    for (ModelTree::NodeId maker : tree_.TopLevel()) {
        if (tree_.Text(maker) == firm) return maker;
        for (ModelTree::NodeId model : tree_.Children(maker))
            if (tree_.Level(model) == 0 && tree_.Text(model) == firm) return model;
    }
    return ModelTree::kRoot;
}

void ModelTreeBuilder::Add(std::string_view firm, std::string_view model) {
    ModelTree::NodeId maker = FindMaker(firm);
    if (maker == ModelTree::kRoot) {
        maker = tree_.Add(ModelTree::kRoot, firm);
        if (lookup_ == MakerLookup::Hashed) makers_.emplace(std::string(firm), maker);
    }
    tree_.Add(maker, model);
}

void BuildModelTree(ModelTree& tree, db::DataSet& tel, MakerLookup lookup) {
    ModelTreeBuilder builder(tree, lookup);
    tel.First();
    const int count = tel.RecordCount();
    tree.Reserve(static_cast<size_t>(count) + 64);  // every model, and room for the makers
    for (int i = 0; i < count; ++i) {
        // A name another tool wrote with a character Windows-1251 has not
        // holds its reference, which the tree shows as the character.
        builder.Add(TextForShowing(tel, kFirm), TextForShowing(tel, kModel));
        tel.Next();
    }
    tree.ShrinkToFit();
}

bool LocateModel(db::Table& tel, std::string_view maker, std::string_view model) {
    if (tel.Locate(
            {{std::string(kFirm), std::string(maker)}, {std::string(kModel), std::string(model)}}))
        return true;
    // A name with the reference of a character Windows-1251 has not, as the
    // tree holds a name another tool wrote: sought as stored.
    if (maker.find("&#") == std::string_view::npos && model.find("&#") == std::string_view::npos)
        return false;
    return tel.LocateStored({{std::string(kFirm), text::Cp1251ReferencesToUtf8(maker)},
                             {std::string(kModel), text::Cp1251ReferencesToUtf8(model)}});
}

// ---- the cache file

namespace {

// Calls f(id) for the children of node and their subtrees, in tree order.
template <class F>
void WalkBelow(const ModelTree& tree, ModelTree::NodeId node, F& f) {
    for (ModelTree::NodeId child : tree.Children(node)) {
        f(child);
        if (!tree.Children(child).empty()) WalkBelow(tree, child, f);
    }
}

}  // namespace

std::string ModelTreeCacheText(const ModelTree& tree) {
    // Measured first, then copied into place: the OK of the editor waits for
    // these bytes of a million models.
    size_t bytes = 0;
    auto measure = [&](ModelTree::NodeId id) {
        bytes += static_cast<size_t>(tree.Level(id)) + tree.Text(id).size() + 2;
    };
    WalkBelow(tree, ModelTree::kRoot, measure);
    std::string out(bytes, '\0');
    char* at = out.data();
    auto copy = [&](ModelTree::NodeId id) {
        const size_t level = static_cast<size_t>(tree.Level(id));
        std::memset(at, '\t', level);
        at += level;
        const std::string_view text = tree.Text(id);
        std::memcpy(at, text.data(), text.size());
        at += text.size();
        *at++ = '\r';
        *at++ = '\n';
    };
    WalkBelow(tree, ModelTree::kRoot, copy);
    return out;
}

bool TreeCacheCanHold(std::string_view text) {
    if (!text.empty() && (text.front() == '\t' || text.front() == ' ')) return false;
    return text.find_first_of("\r\n") == std::string_view::npos;
}

namespace {

// A name as the message shows it: line ends and TABs made visible.
std::string Visible(std::string_view cp1251) {
    std::string out;
    for (char c : cp1251) {
        if (c == '\r')
            out += "<CR>";
        else if (c == '\n')
            out += "<LF>";
        else if (c == '\t')
            out += "<TAB>";
        else
            out += c;
    }
    return text::Cp1251ToUtf8(out);
}

}  // namespace

std::string TreeCacheRefusal(const ModelTree& tree) {
    // Nodes are numbered as they were added: each record added one model
    // node, after its maker's node when the maker was new.
    size_t record = 0;
    for (ModelTree::NodeId id = 1; id <= tree.Size(); ++id) {
        const bool model = tree.IsModel(id);
        if (model) ++record;
        if (TreeCacheCanHold(tree.Text(id))) continue;
        ModelTree::NodeId modelNode = id;
        size_t at = record;
        if (!model) {  // a maker: its first record is that of its first model
            const auto kids = tree.Children(id);
            if (kids.empty()) continue;
            modelNode = kids[0];
            at = record + 1;
        }
        const ModelTree::NodeId maker = tree.Parent(modelNode);
        return "Запись " + std::to_string(at) + " (фирма \"" + Visible(tree.Text(maker)) +
               "\", модель \"" + Visible(tree.Text(modelNode)) +
               "\"): название содержит перевод строки или начинается с пробела или "
               "табуляции, и файл " +
               std::string(program::kTreeCache).substr(1) +
               " не может его хранить. Дерево построено по таблице, файл не записан.";
    }
    return {};
}

void SaveModelTreeCache(const ModelTree& tree, const std::string& path) {
    const std::string bytes = ModelTreeCacheText(tree);
    // Written whole beside the cache and renamed over it, synced first, so the
    // file under the cache's name is always whole.
    file_io::WriteFileAtomically(path, bytes);
}

void ParseModelTreeCache(ModelTree& tree, std::string_view bytes) {
    tree.ParseCache(std::string(bytes));
}

void ModelTree::ParseCache(std::string bytes) {
    Clear();
    CheckBlockSize(bytes.size());
    chars_ = std::move(bytes);
    const std::string_view all(chars_);
    // One node per line at most: the room is taken once.
    size_t lines = 0;
    for (char c : all) lines += c == '\n';
    Reserve(lines + 1);
    struct Shrink {
        ModelTree& tree;
        ~Shrink() { tree.ShrinkToFit(); }
    } shrink{*this};
    NodeId last = kRoot;  // the node added just before
    size_t pos = 0;
    const size_t size = all.size();
    while (pos < size) {
        size_t end = pos;
        while (end < size && all[end] != '\r' && all[end] != '\n') ++end;
        const size_t lineStart = pos;
        pos = end;
        if (pos < size && all[pos] == '\r') ++pos;
        if (pos < size && all[pos] == '\n') ++pos;

        size_t level = 0;
        while (lineStart + level < end &&
               (all[lineStart + level] == '\t' || all[lineStart + level] == ' '))
            ++level;
        const Span text{static_cast<uint32_t>(lineStart + level),
                        static_cast<uint32_t>(end - lineStart - level)};

        if (last == kRoot) {
            last = AddSpan(kRoot, text);
            continue;
        }
        const auto lastLevel = static_cast<size_t>(Level(last));
        if (level == lastLevel) {
            last = AddSpan(Parent(last), text);
        } else if (level == lastLevel + 1) {
            last = AddSpan(last, text);
        } else if (level < lastLevel) {
            NodeId ancestor = Parent(last);
            while (static_cast<size_t>(Level(ancestor)) > level) ancestor = Parent(ancestor);
            last = AddSpan(Parent(ancestor), text);
        } else {
            throw TreeLevelError("Недопустимый уровень (" + std::to_string(level) +
                                 ") для элемента \"" +
                                 text::Cp1251ToUtf8(all.substr(text.start, text.size)) + "\"");
        }
    }
}

void LoadModelTreeCache(ModelTree& tree, const std::string& path) {
    tree.ParseCache(file_io::ReadWholeFile(path));
}

std::string MakerExpandText(std::string_view maker, size_t models, int total) {
    static const std::string makerPart = text::Utf8ToCp1251("  ::  Моделей фирмы ");
    static const std::string totalPart = text::Utf8ToCp1251("  ::  Всего - ");
    std::string out = program::RightsNotice();
    out += makerPart;
    out += maker;
    out += " - ";
    out += std::to_string(models);
    out += totalPart;
    out += std::to_string(total);
    return out;
}

}  // namespace silvar::catalog
