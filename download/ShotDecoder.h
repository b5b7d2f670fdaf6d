#pragma once

#include "download/MemoryImage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Decoding of the unit's shot memory.
//
// The string directory at 0x0080 holds 32 big-endian record addresses (0xFFFF:
// no more strings). A string record starts with its slot count X, followed by
// X big-endian IEEE 754 single-precision velocities in feet per second. A slot
// that is not greater than 0.0 (zero, negative, not a number) is empty.
namespace shots
{

constexpr uint16_t kDirectoryAddress = 0x0080, kDirectorySecondBlock = 0x00A0, kEmptyEntry = 0xFFFF;
constexpr int kMaxStrings = 32;

// Entry index (0 to 31) of the directory, at 0x80 + 2 * index; kEmptyEntry
// for an index outside the directory.
uint16_t directoryEntry(const MemoryImage &image, int index);

// The slot count X at a record address, or nothing when that byte did not
// arrive (a missing count must not be taken for 0, the end of the list).
std::optional<uint8_t> slotCount(const MemoryImage &image, uint16_t address);

// The blocks that hold a record of slotCount slots: address + 32k for
// k = 0 .. slotCount / 8. They cover the count byte and every slot. Call
// stringFitsImage() first; addresses beyond 0xFFFF are left out.
std::vector<uint16_t> stringBlockAddresses(uint16_t address, uint8_t slotCount);

// Whether every block of the record lies inside the image (address <= 8160).
bool stringFitsImage(uint16_t address, uint8_t slotCount);
// Whether the record's first block lies inside the image (address <= 8160).
bool recordBlockFitsImage(uint16_t address);

// The lines that open a string (index 0-based) in the report: an empty line
// before every string but the first, "STRING nn", 23 hyphens.
std::vector<std::string> stringHeaderReportLines(int index);
// The same for the CSV file: empty line but for the first, "STRING nn", "SHOT,VELOCITY".
std::vector<std::string> stringHeaderCsvLines(int index);

struct ShotLines {
    std::vector<std::string> report, csv; // one line per shot, no line ends
    int shots = 0;                        // shots listed
    // Listing stopped short because bytes of the record did not arrive: the
    // count byte (countMissing; nothing is listed) or slot firstMissingSlot
    // (0-based; the shots before it are listed).
    bool incomplete = false;
    int firstMissingSlot = -1;
    bool countMissing = false;
};

// The shots of the record at address: "Shot #%03u - %6.1f FPS" for the
// report and "%u,%.1f" for the CSV, numbered from 1 over the non-empty slots.
ShotLines shotLines(const MemoryImage &image, uint16_t address);

} // namespace shots
