#include "search/background_index.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/dataset.h"

namespace silvar::search {

BackgroundIndexBuild::~BackgroundIndexBuild() { Stop(); }

void BackgroundIndexBuild::Start(db::Table& tel, int paramCount, const std::string& indexFile,
                                 int threads) {
    if (started_) return;
    started_ = true;
    stop_ = false;
    done_ = false;
    result_.reset();
    failure_ = nullptr;
    table_ = &tel;
    changeCount_ = tel.ChangeCount();
    const std::string catalogFile = tel.FilePath();
    const size_t records = static_cast<size_t>(std::max(0, tel.RecordCount()));
    thread_ = std::thread([this, catalogFile, indexFile, records, paramCount, threads] {
        // Below the window's thread, so that painting and input come first;
        // the build's other threads inherit it.
        setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 5);
        try {
            // The catalog file's stamp before anything is read: the index is
            // written back only for the file as it was read.
            const auto before = SearchIndex::StampOf(catalogFile);
            if (before)
                result_ = SearchIndex::LoadFile(indexFile, catalogFile, records, paramCount);
            if (!result_) {
                result_ = SearchIndex::BuildFromFile(catalogFile, paramCount, threads, &stop_);
                if (result_ && before && !stop_) try {
                        result_->SaveIfUnchanged(indexFile, catalogFile, *before);
                    } catch (const std::exception&) {
                        // A folder that cannot take it costs only the build again.
                    }
            }
        } catch (...) {
            result_.reset();
            failure_ = std::current_exception();
        }
        done_ = true;
    });
}

void BackgroundIndexBuild::Join() {
    if (thread_.joinable()) thread_.join();
}

std::optional<SearchIndex> BackgroundIndexBuild::Take(db::Table& tel) {
    if (!started_) return std::nullopt;
    Join();
    started_ = false;
    std::optional<SearchIndex> index = std::move(result_);
    result_.reset();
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
