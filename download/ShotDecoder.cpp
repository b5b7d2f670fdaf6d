/*
 * Turns the memory image into the report and CSV lines of the shot strings. Directory entries and
 * slot counts are read through the image's bounds-checked accessors. The block helpers tell the
 * download which 32-byte blocks to request and whether they fit the image. shotLines() walks one
 * record's 4-byte slots, stopping at the first slot that is not whole.
 */
#include "download/ShotDecoder.h"

#include "download/TextFormat.h"

#include <bit>

namespace shots
{

namespace
{

constexpr uint32_t kSlotSize = 4;
// 32 / 4 = 8 slots per block.
constexpr int kSlotsPerBlock = MemoryImage::kBlockSize / int(kSlotSize);

uint32_t lastBlockAddress(uint16_t address, uint8_t slotCount)
{
    // The count byte and X slots span 1 + 4X bytes, which need X / 8 blocks after the first. For
    // example, X = 8 gives 33 bytes, with the last block at address + 32.
    return uint32_t(address) + uint32_t(MemoryImage::kBlockSize) * (slotCount / kSlotsPerBlock);
}

} // namespace

uint16_t directoryEntry(const MemoryImage &image, int index)
{
    if (index < 0 || index >= kMaxStrings)
        return kEmptyEntry;
    // Entry 3 is the big-endian word at 0x80 + 6 = 0x86.
    return image.word(kDirectoryAddress + 2u * unsigned(index));
}

std::optional<uint8_t> slotCount(const MemoryImage &image, uint16_t address)
{
    if (!image.arrived(address, 1))
        return std::nullopt;
    return image.byte(address);
}

std::vector<uint16_t> stringBlockAddresses(uint16_t address, uint8_t slotCount)
{
    std::vector<uint16_t> addresses;
    // The bound is inclusive: X = 7 gives one block and X = 8 gives two (address and address +
    // 32).
    for (int k = 0; k <= slotCount / kSlotsPerBlock; ++k) {
        const uint32_t block = uint32_t(address) + uint32_t(MemoryImage::kBlockSize) * uint32_t(k);
        // A block past 0xFFFF cannot be addressed in 16 bits, so the list ends before it.
        if (block > 0xFFFF)
            break;
        addresses.push_back(uint16_t(block));
    }
    return addresses;
}

bool stringFitsImage(uint16_t address, uint8_t slotCount)
{
    // For example, address 8100 with X = 16 has its last block at 8164, which is above 8160, so
    // the record does not fit.
    return lastBlockAddress(address, slotCount) <= uint32_t(MemoryImage::kLastBlockAddress);
}

bool recordBlockFitsImage(uint16_t address)
{
    return address <= MemoryImage::kLastBlockAddress;
}

std::vector<std::string> stringHeaderReportLines(int index)
{
    std::vector<std::string> lines;
    if (index > 0)
        lines.emplace_back();
    lines.push_back(cformat("STRING %02u", unsigned(index + 1)));
    lines.emplace_back(23, '-');
    return lines;
}

std::vector<std::string> stringHeaderCsvLines(int index)
{
    std::vector<std::string> lines;
    if (index > 0)
        lines.emplace_back();
    lines.push_back(cformat("STRING %02u", unsigned(index + 1)));
    lines.emplace_back("SHOT,VELOCITY");
    return lines;
}

ShotLines shotLines(const MemoryImage &image, uint16_t address)
{
    ShotLines result;
    const std::optional<uint8_t> count = slotCount(image, address);
    if (!count) {
        result.incomplete = true;
        result.countMissing = true;
        return result;
    }
    unsigned shotNumber = 0;
    for (int slot = 0; slot < *count; ++slot) {
        // Slot s starts at address + 1 + 4s, just past the count byte; slot 0 is at address + 1.
        const uint32_t slotAddress = uint32_t(address) + 1 + kSlotSize * uint32_t(slot);
        // A slot with a hole in it would print a wrong velocity, and the
        // numbers after it could be wrong too: stop listing here.
        if (!image.arrived(slotAddress, kSlotSize)) {
            result.incomplete = true;
            result.firstMissingSlot = slot;
            break;
        }
        // The four bytes are reinterpreted as a float, then widened to double for the format.
        const double velocity = std::bit_cast<float>(image.longWord(slotAddress));
        // The negated comparison also drops NaN, which fails every comparison.
        if (!(velocity > 0.0))
            continue; // empty slot: zero, negative or not a number
        // Shots are numbered only over non-empty slots: the slots 5.0, 0.0 and 7.0 become Shot
        // #001 and Shot #002.
        ++shotNumber;
        result.report.push_back(cformat("Shot #%03u - %6.1f FPS", shotNumber, velocity));
        result.csv.push_back(cformat("%u,%.1f", shotNumber, velocity));
    }
    result.shots = int(shotNumber);
    return result;
}

} // namespace shots
