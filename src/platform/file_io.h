#pragma once
// Whole-file reading with a clear failure: every reader of the program goes
// through here, so a folder in a file's place, a file without read rights or
// a read error gives a message that names the file and the system's reason.
#include <string>

namespace silvar::file_io {

// The file's bytes. Throws Error ("Не удаётся прочитать файл <path>: <reason>")
// when the path is not a readable regular file or a read fails.
std::string ReadWholeFile(const std::string& path);

// The same without throwing: false with errorText set (the same message).
bool TryReadWholeFile(const std::string& path, std::string& bytes, std::string& errorText);

// Writes the bytes to a temporary name in the path's folder, syncs them and
// renames the file into place, so the path holds the old file or the whole
// new one. Throws Error naming the file and the system's reason.
void WriteFileAtomically(const std::string& path, const std::string& bytes);

}  // namespace silvar::file_io
