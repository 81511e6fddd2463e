#include "app/tree_cache_preload.h"

#include <exception>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>

namespace silvar::program {
namespace {

struct Preload {
    std::string path;
    catalog::ModelTree tree;
    std::exception_ptr error;
    std::future<void> done;  // waited for at exit too, should nobody take it
    bool taken = false;
};

std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}

std::unique_ptr<Preload>& Slot() {
    static std::unique_ptr<Preload> slot;
    return slot;
}

}  // namespace

void PreloadTreeCache(const std::string& path) {
    std::lock_guard guard(Lock());
    if (Slot() && !Slot()->taken) return;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return;
    auto preload = std::make_unique<Preload>();
    preload->path = path;
    Preload* p = preload.get();
    p->done = std::async(std::launch::async, [p] {
        try {
            catalog::LoadModelTreeCache(p->tree, p->path);
        } catch (...) {
            p->error = std::current_exception();
        }
    });
    Slot() = std::move(preload);
}

bool TreeCachePreloaded(const std::string& path) {
    std::lock_guard guard(Lock());
    return Slot() && !Slot()->taken && Slot()->path == path;
}

bool TakePreloadedTree(const std::string& path, catalog::ModelTree& tree) {
    std::lock_guard guard(Lock());
    Preload* p = Slot().get();
    if (!p || p->taken || p->path != path) return false;
    p->done.wait();
    p->taken = true;
    tree = std::move(p->tree);
    p->tree = catalog::ModelTree();
    if (p->error) std::rethrow_exception(p->error);
    return true;
}

}  // namespace silvar::program
