#pragma once
// BackgroundIndexBuild: the search index made ready on a thread of its own,
// started ahead of the moment the value lists are needed, so that the user
// waits only for what remains. The thread reads the catalog file through
// connections of its own (the index file beside it when that describes the
// very file, else a build over all hardware threads) and never touches the
// table's connection; Take, on the table's thread, ties the index to the
// table and brings in what the editor posted meanwhile.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "search/search_index.h"

namespace silvar::search {

class BackgroundIndexBuild {
public:
    BackgroundIndexBuild() = default;
    ~BackgroundIndexBuild();  // stops a running build and waits for its end
    BackgroundIndexBuild(const BackgroundIndexBuild&) = delete;
    BackgroundIndexBuild& operator=(const BackgroundIndexBuild&) = delete;

    // Starts the index of tel (on its thread: it notes the table's state);
    // indexFile is the index kept beside the catalog, written when built.
    // Nothing when a build was started and not taken yet.
    void Start(db::Table& tel, int paramCount, const std::string& indexFile, int threads = 0);
    bool Started() const { return started_; }
    // Whether the index is ready (then Take does not wait; the thread may
    // still be writing the index file).
    bool Done() const { return done_; }

    // Waits for the end, then gives the index tied to tel and up to date
    // with it; nullopt when the thread failed or tel can no longer say what
    // changed since Start (reopened, changed by another connection): the
    // caller then builds in the foreground. Starting again is possible after.
    std::optional<SearchIndex> Take(db::Table& tel);
    // Asks a running build to end early and waits for it; nothing is kept
    // (an index file being written is finished).
    void Stop();
    // Waits for the thread's end: the index file is written by then.
    void Finish();
    // For a benchmark watching the process from outside: called on the
    // build's thread with "index_build_begun" as it begins, "index_ready"
    // once the index is there and "index_build_ended" once its file is
    // written and the memory given back. Taken by the next Start.
    void OnPhase(std::function<void(const char* phase)> mark) { mark_ = std::move(mark); }

private:
    void Join();
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{false};
    bool started_ = false;
    const db::Table* table_ = nullptr;
    uint64_t changeCount_ = 0;
    std::mutex lock_;
    std::condition_variable ready_;
    std::optional<SearchIndex> result_;
    std::exception_ptr failure_;
    std::function<void(const char*)> mark_;
};

}  // namespace silvar::search
