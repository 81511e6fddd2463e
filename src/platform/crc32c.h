#pragma once
// CRC-32C (Castagnoli, reflected polynomial 0x82F63B78, initial and final
// value 0xFFFFFFFF): the checksum that tells a file written whole from one
// damaged on the disk or by hand. Uses the processor's instruction when it
// has one, else eight tables of 256 entries (the same values either way).
#include <cstdint>
#include <string_view>

namespace silvar::crc32c {

// The checksum of the bytes; Extend(Extend(0, a), b) == Of(a + b).
uint32_t Of(std::string_view bytes);
uint32_t Extend(uint32_t crc, std::string_view bytes);
// Extend through the tables alone, whatever the processor has.
uint32_t ExtendWithTables(uint32_t crc, std::string_view bytes);

}  // namespace silvar::crc32c
