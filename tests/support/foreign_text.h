#pragma once
// Texts as another tool may store them in a catalog file: these very bytes
// as SQLite text, in UTF-8 or not, with characters Windows-1251 has not.
#include <string>

#include "platform/dataset.h"

namespace silvar::testing {

// Sets column of the phones records with that maker and model (plain ASCII
// names) to bytes, in the table file phonesFile.
inline void StoreForeignText(const std::string& phonesFile, const std::string& firm,
                             const std::string& model, const std::string& column,
                             const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    db::Connection conn(phonesFile);
    conn.Exec(("UPDATE phones SET " + column + " = CAST(X'" + hex + "' AS TEXT) WHERE FIRM = '" +
               firm + "' AND MODEL = '" + model + "'")
                  .c_str());
}

}  // namespace silvar::testing
