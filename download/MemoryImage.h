#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>

// The unit's memory as one download has read it: 8192 bytes, byte k holding
// the unit's byte at address k, and a mark for every byte that actually
// arrived. Block reads that come back short leave holes; the decoders look at
// the marks so that a hole is never taken for a zero in the unit's memory.
//
// Every access is bounds-checked: addresses outside the image read as 0 and
// count as not arrived, so decoding arbitrary contents is always safe.
class MemoryImage
{
public:
    static constexpr int kSize = 8192;
    static constexpr int kBlockSize = 32;
    static constexpr int kLastBlockAddress = kSize - kBlockSize; // 8160

    MemoryImage(); // all zero, nothing arrived

    // Copies bytes into the image at address, clipped to the image, and marks
    // the copied bytes as arrived.
    void store(uint16_t address, const uint8_t *bytes, size_t count);

    // Where a block read at address can put its answer directly; call
    // markArrived() with the count that came. nullptr when a whole block at
    // address would not fit (address above kLastBlockAddress).
    uint8_t *blockPointer(uint16_t address);

    void markArrived(uint16_t address, size_t count);   // clipped to the image
    bool arrived(uint32_t address, size_t count) const; // false if any byte is outside or missing

    uint8_t byte(uint32_t address) const;      // 0 outside
    uint16_t word(uint32_t address) const;     // big-endian; 0 unless both bytes are inside
    uint32_t longWord(uint32_t address) const; // big-endian; 0 unless all four bytes are inside

    const uint8_t *data() const { return m_bytes.data(); }

private:
    static size_t clippedCount(uint32_t address, size_t count);

    std::array<uint8_t, kSize> m_bytes{};
    std::bitset<kSize> m_arrived;
};
