#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

void WriteFileAtomically(const std::string& path, const std::string& bytes) {
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    std::string temp = (slash == std::string::npos ? std::string("./") : folder) + ".tmp-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        throw Error("Не удаётся создать файл в папке " + folder + ": " + std::strerror(errno));
    auto fail = [&](const char* what) {
        const int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        throw Error(std::string(what) + " " + path + ": " + std::strerror(err));
    };
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail("Не удаётся записать файл");
        done += static_cast<size_t>(n);
    }
    if (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0) fail("Не удаётся записать файл");
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        throw Error("Не удаётся записать файл " + path + ": " + std::strerror(err));
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        throw Error("Не удаётся заменить файл " + path + ": " + std::strerror(err));
    }
}

}  // namespace silvar::file_io
