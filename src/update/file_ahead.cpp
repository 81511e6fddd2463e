#include "update/file_ahead.h"

#include <exception>

#include "platform/file_io.h"

namespace silvar::update {

FileAhead::FileAhead() = default;

FileAhead::~FileAhead() { Join(); }

void FileAhead::Join() {
    if (thread_.joinable()) thread_.join();
}

void FileAhead::Start(std::string path, Make make) {
    Join();
    file_.reset();
    path_ = std::move(path);
    thread_ = std::thread([this, make = std::move(make)] {
        try {
            std::optional<std::string> bytes = make();
            if (!bytes) return;
            auto file = std::make_unique<file_io::AtomicFile>(path_);
            file->Write(*bytes);
            file->Sync();
            bytes_ = std::move(*bytes);
            file_ = std::move(file);
        } catch (...) {
            file_.reset();  // nothing ahead: the caller writes the file itself
        }
    });
}

bool FileAhead::PutInPlace(const std::function<void(std::string&)>& restamp, size_t prefix) {
    Join();
    if (!file_) return false;
    try {
        if (restamp) {
            restamp(bytes_);
            file_->WriteAt(0, std::string_view(bytes_).substr(0, prefix));
        }
        file_->Commit();
    } catch (...) {
        file_.reset();
        return false;
    }
    file_.reset();
    bytes_.clear();
    return true;
}

}  // namespace silvar::update
