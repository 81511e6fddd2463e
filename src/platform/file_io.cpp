#include "platform/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <limits>
#include <cstdlib>
#include <cstring>

#include "platform/errors.h"

namespace silvar::file_io {
namespace {

std::string Message(const std::string& path, const std::string& reason) {
    return "Не удаётся прочитать файл " + path + ": " + reason;
}

}  // namespace

bool TryReadWholeFile(const std::string& path, std::string& bytes, std::string& errorText) {
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        errorText = Message(path, std::strerror(errno));
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        errorText = Message(path, std::strerror(errno));
        ::close(fd);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        errorText = Message(path, "это папка, а не файл");
        ::close(fd);
        return false;
    }
    // The size is only a hint (a special file reports 0, a growing file more):
    // the loop reads until the end whatever it says.
    if (S_ISREG(st.st_mode) && st.st_size > 0) bytes.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            errorText = Message(path, std::strerror(errno));
            ::close(fd);
            bytes.clear();
            return false;
        }
        if (n == 0) break;
        bytes.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

std::string ReadWholeFile(const std::string& path) {
    std::string bytes, error;
    if (!TryReadWholeFile(path, bytes, error)) throw Error(error);
    return bytes;
}

std::string TemporaryNameFor(const std::string& path) {
    static std::atomic<unsigned long long> writes{0};
    return path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(++writes);
}

AtomicFile::AtomicFile(std::string path, Durability durability)
    : path_(std::move(path)), durability_(durability) {
    // A link is written through: the file it names is replaced, the link stays.
    if (struct stat link {}; ::lstat(path_.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char* real = ::realpath(path_.c_str(), nullptr)) {
            path_ = real;
            std::free(real);
        }
    }
    // The old file's permission bits go to the new one.
    if (struct stat old {}; ::stat(path_.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        mode_ = old.st_mode & 07777;
    // A name left by an earlier process of the same number is not reused.
    for (int attempt = 0; fd_ < 0 && attempt < 100; ++attempt) {
        temp_ = TemporaryNameFor(path_);
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) throw Error("Не удаётся создать файл " + path_ + ": " + std::strerror(errno));
}

AtomicFile::~AtomicFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlink(temp_.c_str());
}

void AtomicFile::Fail(const char* what) {
    const int err = errno;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    throw Error(std::string(what) + " " + path_ + ": " + std::strerror(err));
}

void AtomicFile::Write(std::string_view bytes) {
    if (fd_ < 0 || committed_) {
        errno = EBADF;
        Fail("Не удаётся записать файл");
    }
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) Fail("Не удаётся записать файл");
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

void AtomicFile::Sync() {
    if (fd_ < 0 || committed_) {
        errno = EBADF;
        Fail("Не удаётся записать файл");
    }
    if (::fdatasync(fd_) != 0) Fail("Не удаётся записать файл");
}

void AtomicFile::WriteAt(uint64_t offset, std::string_view bytes) {
    if (fd_ < 0 || committed_) {
        errno = EBADF;
        Fail("Не удаётся записать файл");
    }
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) Fail("Не удаётся записать файл");
        bytes.remove_prefix(static_cast<size_t>(n));
        offset += static_cast<uint64_t>(n);
    }
}

void AtomicFile::Commit() {
    if (fd_ < 0 || committed_) {
        errno = EBADF;
        Fail("Не удаётся записать файл");
    }
    // A durable file's bytes reach the disk before its name does, so even
    // after a power loss the file under its name is whole.
    if (::fchmod(fd_, static_cast<mode_t>(mode_)) != 0 ||
        (durability_ == Durability::Durable && ::fsync(fd_) != 0))
        Fail("Не удаётся записать файл");
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) Fail("Не удаётся записать файл");
    if (::rename(temp_.c_str(), path_.c_str()) != 0) Fail("Не удаётся заменить файл");
    committed_ = true;
}

void WriteFileAtomically(const std::string& path, std::string_view bytes,
                         Durability durability) {
    AtomicFile file(path, durability);
    file.Write(bytes);
    file.Commit();
}

std::optional<pid_t> TemporaryFileOwner(std::string_view name) {
    const size_t at = name.rfind(".tmp");
    if (at == std::string_view::npos || at == 0) return std::nullopt;
    std::string_view rest = name.substr(at + 4);
    const size_t dash = rest.find('-');
    std::string_view pidText = rest.substr(0, dash);
    if (dash != std::string_view::npos) {
        const std::string_view count = rest.substr(dash + 1);
        if (count.empty() || count.size() > 20 ||
            count.find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
    }
    if (pidText.empty() || pidText.size() > 10 ||
        pidText.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    const unsigned long long pid = std::stoull(std::string(pidText));
    if (pid == 0 || pid > static_cast<unsigned long long>(std::numeric_limits<pid_t>::max()))
        return std::nullopt;
    return static_cast<pid_t>(pid);
}

int RemoveStaleTemporaryFiles(const std::string& folder, std::string_view onlyFor) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        const auto owner = TemporaryFileOwner(name);
        if (!owner) continue;
        if (!onlyFor.empty() && name.substr(0, name.rfind(".tmp")) != onlyFor) continue;
        // Gone means no such process; one of another user (EPERM) is alive.
        if (*owner == ::getpid() || ::kill(*owner, 0) == 0 || errno != ESRCH) continue;
        const std::string path = folder + "/" + std::string(name);
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (::unlink(path.c_str()) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

}  // namespace silvar::file_io
