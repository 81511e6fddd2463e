#pragma once
// SHA-256 of a byte string or a file, as 64 lower-case hex digits: how the
// per-user program folder tells a file the user changed from the one the
// installation gave.
#include <string>
#include <string_view>

namespace silvar::sha256 {

std::string OfBytes(std::string_view bytes);
// Reads the file in pieces; throws Error naming the file when it cannot be read.
std::string OfFile(const std::string& path);

}  // namespace silvar::sha256
