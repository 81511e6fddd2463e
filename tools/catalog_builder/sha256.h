#pragma once
// SHA-256 (FIPS 180-4) of a byte string, for the table dump's BLOB digests.
#include <string>
#include <string_view>

namespace silvar::catalog_builder {

// The digest as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::string_view bytes);

}  // namespace silvar::catalog_builder
