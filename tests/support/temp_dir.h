#pragma once
// A fresh folder per test, removed afterwards, and small file helpers.
#include <string>

namespace silvar::testing {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
// Windows-1251 bytes of a UTF-8 source literal.
std::string W(const std::string& utf8);

}  // namespace silvar::testing
