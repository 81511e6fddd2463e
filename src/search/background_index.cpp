#include "search/background_index.h"

#include <malloc.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/dataset.h"

namespace silvar::search {

BackgroundIndexBuild::~BackgroundIndexBuild() { Stop(); }

void BackgroundIndexBuild::Start(db::Table& tel, int paramCount, const std::string& indexFile,
                                 int threads) {
    if (started_) return;
    Join();  // the last one's index file written
    started_ = true;
    stop_ = false;
    done_ = false;
    result_.reset();
    failure_ = nullptr;
    table_ = &tel;
    changeCount_ = tel.ChangeCount();
    const std::string catalogFile = tel.FilePath();
    const size_t records = static_cast<size_t>(std::max(0, tel.RecordCount()));
    std::function<void(const char*)> mark = mark_;
    if (!mark) mark = [](const char*) {};
    thread_ = std::thread([this, catalogFile, indexFile, records, paramCount, threads, mark] {
        mark("index_build_begun");
        // Below the window's thread, so that painting and input come first;
        // the build's other threads inherit it.
        setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 5);
        std::string temp;  // the index file written, kept once the index is handed over
        std::optional<SearchIndex::CatalogStamp> before;
        std::optional<SearchIndex> result;
        std::exception_ptr failure;
        try {
            // The catalog file's stamp before anything is read: the index is
            // written back only for the file as it was read.
            before = SearchIndex::StampOf(catalogFile);
            if (before) result = SearchIndex::LoadFile(indexFile, catalogFile, records, paramCount);
            if (!result) {
                result = SearchIndex::BuildFromFile(catalogFile, paramCount, threads, &stop_);
                // The build's workers freed their stretches into arenas of
                // their own; give those pages back instead of keeping them
                // for a build that will not come again in this run.
                malloc_trim(0);
                // The file a megabyte at a time, before the index is handed
                // over (the table's thread may change it then).
                if (result && before) try {
                        temp = result->WriteTemporary(indexFile, *before);
                    } catch (const std::exception&) {
                        // A folder that cannot take it costs only the build again.
                    }
            }
        } catch (...) {
            result.reset();
            failure = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> guard(lock_);
            result_ = std::move(result);
            failure_ = failure;
            done_ = true;
        }
        ready_.notify_all();
        mark("index_ready");
        // Nothing committed since the read: the file describes the catalog.
        if (!temp.empty()) try {
                if (SearchIndex::StampOf(catalogFile) == before)
                    SearchIndex::KeepTemporary(temp, indexFile);
                else
                    SearchIndex::DropTemporary(temp);
            } catch (const std::exception&) {
            }
        malloc_trim(0);
        mark("index_build_ended");
    });
}

void BackgroundIndexBuild::Finish() { Join(); }

void BackgroundIndexBuild::Join() {
    if (thread_.joinable()) thread_.join();
}

std::optional<SearchIndex> BackgroundIndexBuild::Take(db::Table& tel) {
    if (!started_) return std::nullopt;
    std::optional<SearchIndex> index;
    {
        std::unique_lock<std::mutex> guard(lock_);
        ready_.wait(guard, [this] { return done_.load(); });
        index = std::move(result_);
        result_.reset();
    }
    started_ = false;
    if (!index || table_ != &tel) return std::nullopt;
    index->Attach(tel, changeCount_);
    if (!index->IsCurrentFor(tel) && !index->CatchUp(tel)) return std::nullopt;
    return index;
}

void BackgroundIndexBuild::Stop() {
    stop_ = true;
    Join();
    started_ = false;
    result_.reset();
}

}  // namespace silvar::search
