#pragma once
// A file derived from the catalog (the tree cache, the search index) made
// while an install or undo writes the catalog: in a thread of its own, its
// bytes written and synced to the disk under a temporary name beside its
// place, so that once the catalog is committed only a rename is left. Until
// then the file under its own name is not touched; a file never put in place
// is removed, so a crash or a failed write leaves at most a temporary file.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace silvar::file_io {
class AtomicFile;
}

namespace silvar::update {

class FileAhead {
public:
    // The file's bytes; nullopt when there is none to write ahead (the
    // caller then makes the file the usual way). A make that throws counts
    // as nullopt.
    using Make = std::function<std::optional<std::string>()>;

    FileAhead();
    // Waits for the thread; removes the temporary file if it was not put in place.
    ~FileAhead();
    FileAhead(const FileAhead&) = delete;
    FileAhead& operator=(const FileAhead&) = delete;

    // Runs make in a thread of its own and writes its bytes ahead for path.
    void Start(std::string path, Make make);
    // Once the catalog is committed: waits for the thread, lets restamp set
    // the first `prefix` bytes anew (the index's stamp of the catalog file
    // as committed), and puts the file in place. False when nothing was
    // written ahead or the disk failed (the file under its name unchanged).
    bool PutInPlace(const std::function<void(std::string&)>& restamp = {}, size_t prefix = 0);

private:
    void Join();
    std::thread thread_;
    std::string path_, bytes_;
    std::unique_ptr<file_io::AtomicFile> file_;
};

}  // namespace silvar::update
