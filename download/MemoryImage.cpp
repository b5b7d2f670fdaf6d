/*
 * Holds the unit's 8192 bytes as one download read them, with an arrival bit per byte. Bytes enter
 * either through store() or through blockPointer() followed by markArrived() with the count that
 * came. The readers byte(), word() and longWord() return 0 wherever their bytes would leave the
 * array. clippedCount() keeps every write inside the array.
 */
#include "download/MemoryImage.h"

#include <algorithm>
#include <cstring>

MemoryImage::MemoryImage() = default;

// Shortens a range so it ends at the image's end; e.g. address 8180 with count 32 gives min(32,
// 12) = 12, and any address from 8192 up gives 0.
size_t MemoryImage::clippedCount(uint32_t address, size_t count)
{
    if (address >= uint32_t(kSize))
        return 0;
    return std::min(count, size_t(kSize - address));
}

void MemoryImage::store(uint16_t address, const uint8_t *bytes, size_t count)
{
    const size_t n = clippedCount(address, count);
    // A null source, or a range that lies wholly outside, leaves both the bytes and the marks
    // untouched.
    if (n == 0 || bytes == nullptr)
        return;
    std::memcpy(m_bytes.data() + address, bytes, n);
    markArrived(address, n);
}

uint8_t *MemoryImage::blockPointer(uint16_t address)
{
    // Only addresses that leave room for a full 32-byte block: 8160 yields the last 32 bytes, 8161
    // yields nullptr.
    if (address > kLastBlockAddress)
        return nullptr;
    return m_bytes.data() + address;
}

void MemoryImage::markArrived(uint16_t address, size_t count)
{
    const size_t n = clippedCount(address, count);
    for (size_t i = 0; i < n; ++i)
        m_arrived.set(address + i);
}

bool MemoryImage::arrived(uint32_t address, size_t count) const
{
    // Unlike clippedCount, a range that runs past the end is rejected whole rather than shortened;
    // a count of 0 tests nothing and returns true.
    if (address > uint32_t(kSize) || count > size_t(kSize - address))
        return false;
    for (size_t i = 0; i < count; ++i) {
        if (!m_arrived.test(address + i))
            return false;
    }
    return true;
}

uint8_t MemoryImage::byte(uint32_t address) const
{
    return address < uint32_t(kSize) ? m_bytes[address] : 0;
}

uint16_t MemoryImage::word(uint32_t address) const
{
    // Both bytes must lie inside, so address can be at most 8190; bytes 0x12, 0x34 give 0x1234.
    if (address >= uint32_t(kSize - 1))
        return 0;
    return uint16_t((m_bytes[address] << 8) | m_bytes[address + 1]);
}

uint32_t MemoryImage::longWord(uint32_t address) const
{
    // All four bytes must lie inside, so address can be at most 8188.
    if (address >= uint32_t(kSize - 3))
        return 0;
    return (uint32_t(m_bytes[address]) << 24) | (uint32_t(m_bytes[address + 1]) << 16) |
           (uint32_t(m_bytes[address + 2]) << 8) | uint32_t(m_bytes[address + 3]);
}
