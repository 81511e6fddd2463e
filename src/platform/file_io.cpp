#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

}  // namespace silvar::file_io
