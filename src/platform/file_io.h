#pragma once
// Whole-file reading with a clear failure: every reader of the program goes
// through here, so a folder in a file's place, a file without read rights or
// a read error gives a message that names the file and the system's reason.
// Whole-file writing the one safe way: every writer of the program goes
// through WriteFileAtomically, so a failure or a kill never leaves a file
// half written, and the temporary files a kill leaves are known by name.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace silvar::file_io {

// The file's bytes. Throws Error ("Не удаётся прочитать файл <path>: <reason>")
// when the path is not a readable regular file or a read fails.
std::string ReadWholeFile(const std::string& path);

// The same without throwing: false with errorText set (the same message).
bool TryReadWholeFile(const std::string& path, std::string& bytes, std::string& errorText);

// Durable files are synced to the disk before the rename, so even a power
// loss leaves the old file or the whole new one. Transient files (the shown
// page, the report, their photos: made again on every show and deleted at
// the end) skip the sync; a kill still leaves the old file or the new one.
enum class Durability { Durable, Transient };

// Writes the bytes to a temporary name in the path's folder, syncs them and
// renames the file into place, so the path holds the old file or the whole
// new one. The new file keeps the old one's permission bits (0644 for a new
// file); a symbolic link is written through (the file it names is replaced).
// Throws Error naming the file and the system's reason.
void WriteFileAtomically(const std::string& path, std::string_view bytes,
                         Durability durability = Durability::Durable);

// The same for a file written piece by piece: Write as often as needed, then
// Commit syncs it and renames it into place; a writer destroyed without
// Commit removes its temporary file and leaves the old file as it was.
class AtomicFile {
public:
    // Throws Error when the folder takes no file.
    explicit AtomicFile(std::string path, Durability durability = Durability::Durable);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    void Write(std::string_view bytes);
    // For a file written ahead of the moment it may take its name: the bytes
    // written so far go to the disk now (so that Commit has little left to
    // sync), and bytes already written can be written over in place.
    void Sync();
    void WriteAt(uint64_t offset, std::string_view bytes);
    void Commit();
    const std::string& TemporaryPath() const { return temp_; }

private:
    [[noreturn]] void Fail(const char* what);
    std::string path_, temp_;
    int fd_ = -1;
    unsigned mode_ = 0644;
    Durability durability_;
    bool committed_ = false;
};

// The temporary name a write of `path` uses while it lasts:
// "<path>.tmp<process number>-<n>", n counting the writes of this process.
// kTemporaryAffixBytes bounds what it adds to the file name.
std::string TemporaryNameFor(const std::string& path);
inline constexpr size_t kTemporaryAffixBytes = 4 + 10 + 1 + 20;  // ".tmp" pid "-" n

// The process number in one of the program's temporary file names
// ("<name>.tmp<pid>" or "<name>.tmp<pid>-<n>", <name> not empty), or nothing
// when the file name is not of that pattern.
std::optional<pid_t> TemporaryFileOwner(std::string_view fileName);

// Removes the program's temporary files in `folder` (not below it) whose
// process is gone: a write that was killed before its rename. A file of a
// live process (this one, or another instance at work) stays. With
// `onlyFor` set, only temporary files of that file name are looked at.
// Returns the number removed; a folder that cannot be read removes nothing.
int RemoveStaleTemporaryFiles(const std::string& folder, std::string_view onlyFor = {});

}  // namespace silvar::file_io
