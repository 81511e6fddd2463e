#include "app/user_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>

#include "platform/errors.h"
#include "platform/file_io.h"
#include "platform/sha256.h"

namespace fs = std::filesystem;

namespace silvar::program {
namespace {

struct Entry {
    std::string copied;     // hash of the copy the user's folder got; empty: never copied
    std::string installed;  // hash of the installed version last looked at
};
using Manifest = std::map<std::string, Entry>;

// One line per file: copied hash, TAB, installed hash, TAB, relative path.
Manifest ReadManifest(const fs::path& file) {
    Manifest m;
    std::error_code ec;
    if (!fs::exists(file, ec)) return m;
    std::istringstream in(file_io::ReadWholeFile(file.string()));
    std::string line;
    while (std::getline(in, line)) {
        const auto a = line.find('\t');
        const auto b = a == std::string::npos ? a : line.find('\t', a + 1);
        if (b == std::string::npos) continue;
        m[line.substr(b + 1)] = {line.substr(0, a), line.substr(a + 1, b - a - 1)};
    }
    return m;
}

// Writes bytes under a temporary name in the target's folder, syncs it and
// renames it into place.
void WriteReplacing(const fs::path& target, std::string_view bytes) {
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec)
        throw Error("Не удаётся создать папку " + target.parent_path().string() + ": " +
                    ec.message());
    file_io::WriteFileAtomically(target.string(), bytes);
}

void WriteManifest(const fs::path& file, const Manifest& m) {
    std::string text;
    for (const auto& [path, e] : m) text += e.copied + "\t" + e.installed + "\t" + path + "\n";
    WriteReplacing(file, text);
}

// The installed files, relative paths in a stable order. The Drivers folder's
// installer keeps its execute right when copied (see CopyFile).
std::vector<std::string> InstalledFiles(const fs::path& installed) {
    std::vector<std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(installed, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec)) files.push_back(fs::relative(it->path(), installed).string());
    }
    if (ec) throw Error("Не удаётся прочитать папку " + installed.string() + ": " + ec.message());
    std::sort(files.begin(), files.end());
    return files;
}

std::string CopyFile(const fs::path& from, const fs::path& to) {
    const std::string bytes = file_io::ReadWholeFile(from.string());
    WriteReplacing(to, bytes);
    std::error_code ec;
    const auto perms = fs::status(from, ec).permissions();
    if (!ec && (perms & fs::perms::owner_exec) != fs::perms::none)
        fs::permissions(to,
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec,
                        ec);
    return sha256::OfBytes(bytes);
}

// What a catalog's tables leave beside them that describes that catalog.
void DropDerivedFiles(const fs::path& user, const std::string& rel) {
    if (rel != "system/phones.db") return;
    std::error_code ec;
    fs::remove(user / "system" / "phones.cfg", ec);
    fs::remove(user / "system" / "search.idx", ec);
}

}  // namespace

SyncReport SyncUserFolder(const std::string& installedFolder, const std::string& userFolder) {
    const fs::path installed(installedFolder), user(userFolder);
    SyncReport report;
    std::error_code ec;
    const fs::path manifestFile = user / kManifest;
    report.created = !fs::exists(manifestFile, ec);
    fs::create_directories(user, ec);
    if (ec) throw Error("Не удаётся создать папку " + user.string() + ": " + ec.message());
    Manifest manifest = ReadManifest(manifestFile);
    const Manifest before = manifest;

    for (const std::string& rel : InstalledFiles(installed)) {
        const fs::path source = installed / rel, target = user / rel;
        const std::string now = sha256::OfFile(source.string());
        auto found = manifest.find(rel);
        if (found != manifest.end() && found->second.installed == now) continue;  // seen already
        const bool known = found != manifest.end();
        if (!fs::exists(target, ec)) {
            // New, or a newer version of one the user deleted.
            manifest[rel] = {CopyFile(source, target), now};
            if (!report.created) report.added.push_back(rel);
            continue;
        }
        const std::string mine = sha256::OfFile(target.string());
        if (mine == now) {
            manifest[rel] = {now, now};
        } else if (known && mine == found->second.copied) {
            manifest[rel] = {CopyFile(source, target), now};
            DropDerivedFiles(user, rel);
            report.updated.push_back(rel);
        } else {
            // The user's own: it stays, and this version is told about once.
            manifest[rel] = {known ? found->second.copied : std::string(), now};
            report.kept.push_back(rel);
        }
    }
    for (const char* folder : {"main/img", "userprofile", "system"})
        fs::create_directories(user / folder, ec);
    if (report.created || manifest.size() != before.size() ||
        !std::equal(manifest.begin(), manifest.end(), before.begin(),
                    [](const auto& a, const auto& b) {
                        return a.first == b.first && a.second.copied == b.second.copied &&
                               a.second.installed == b.second.installed;
                    }))
        WriteManifest(manifestFile, manifest);
    return report;
}

std::string UpgradeMessage(const SyncReport& report, const std::string& installed) {
    if (report.Quiet()) return {};
    std::string text = "Установлена новая версия программы.";
    auto list = [&text](const char* title, const std::vector<std::string>& files) {
        if (files.empty()) return;
        text += "\n\n";
        text += title;
        for (const auto& f : files) text += "\n    " + f;
    };
    list("Добавлены файлы:", report.added);
    list("Обновлены файлы, которые вы не меняли:", report.updated);
    if (!report.kept.empty()) {
        list("Ваши изменённые файлы оставлены как есть:", report.kept);
        text += "\n\nИх новые версии лежат в папке " + installed + ".";
    }
    return text;
}

}  // namespace silvar::program
