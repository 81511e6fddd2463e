#include "catalog/tree_cache_writer.h"

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "catalog/model_tree.h"
#include "platform/file_io.h"

namespace silvar::catalog {
namespace {

class Writer {
public:
    ~Writer() {
        {
            std::unique_lock lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    void Queue(std::string path, std::string bytes) {
        {
            std::unique_lock lock(mutex_);
            queued_.emplace(std::move(path), std::move(bytes));
            if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
        }
        changed_.notify_all();
    }

    void Remove(const std::string& path) {
        std::unique_lock lock(mutex_);
        queued_.reset();
        changed_.wait(lock, [this] { return !busy_; });
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }

    void Wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !queued_ && !busy_; });
    }

    void SetSink(std::function<void(const std::string&)> sink) {
        std::unique_lock lock(mutex_);
        sink_ = std::move(sink);
    }

private:
    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return stop_ || queued_; });
            // What is queued at the end is still written: the program's last
            // change must reach the disk.
            if (!queued_) return;
            auto [path, bytes] = std::move(*queued_);
            queued_.reset();
            busy_ = true;
            lock.unlock();
            std::string failure;
            try {
                file_io::WriteFileAtomically(path, bytes);
            } catch (const std::exception& e) {
                failure = e.what();
            }
            lock.lock();
            busy_ = false;
            if (!failure.empty()) {
                if (sink_)
                    sink_(failure);
                else
                    std::fprintf(stderr, "%s\n", failure.c_str());
            }
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<std::pair<std::string, std::string>> queued_;
    bool busy_ = false;
    bool stop_ = false;
    std::function<void(const std::string&)> sink_;
    std::thread thread_;
};

Writer& TheWriter() {
    static Writer writer;
    return writer;
}

}  // namespace

void SaveModelTreeCacheInBackground(const ModelTree& tree, const std::string& path) {
    TheWriter().Queue(path, ModelTreeCacheText(tree));
}

void RemoveTreeCache(const std::string& path) { TheWriter().Remove(path); }

void WaitForTreeCacheWrites() { TheWriter().Wait(); }

void SetTreeCacheWriteErrorSink(std::function<void(const std::string&)> sink) {
    TheWriter().SetSink(std::move(sink));
}

}  // namespace silvar::catalog
