#include "sim/FrameAssembler.h"

namespace sim
{

namespace
{

// How many bytes the frame at the start of bytes has: its full length, 0
// while it cannot be told yet, or -1 when the first byte starts no frame.
int frameLength(const std::vector<uint8_t> &bytes, size_t start)
{
    const size_t available = bytes.size() - start;
    switch (bytes[start]) {
    case Enq:
        return 1;
    case 0x04:
        if (available < 2)
            return 0;
        if (bytes[start + 1] != ReadShotBlock && bytes[start + 1] != ReadBfmBlock)
            return -1;
        return 5;
    case 0x01:
        if (available < 2)
            return 0;
        return bytes[start + 1] == EndDownload ? 2 : -1;
    default:
        return -1;
    }
}

} // namespace

std::vector<FrameAssembler::Piece> FrameAssembler::feed(const uint8_t *data, size_t size)
{
    m_pending.insert(m_pending.end(), data, data + size);
    std::vector<Piece> pieces;
    Piece skipped;
    size_t start = 0;
    while (start < m_pending.size()) {
        const int length = frameLength(m_pending, start);
        if (length < 0) {
            skipped.bytes.push_back(m_pending[start++]);
            continue;
        }
        if (length == 0 || start + size_t(length) > m_pending.size())
            break; // wait for the rest of this frame
        if (!skipped.bytes.empty())
            pieces.push_back(std::move(skipped));
        skipped = Piece();
        pieces.push_back(Piece{
            {m_pending.begin() + long(start), m_pending.begin() + long(start) + length}, true});
        start += size_t(length);
    }
    if (!skipped.bytes.empty())
        pieces.push_back(std::move(skipped));
    m_pending.erase(m_pending.begin(), m_pending.begin() + long(start));
    return pieces;
}

FrameAssembler::Piece FrameAssembler::dropPartialFrame()
{
    Piece piece{std::move(m_pending), false};
    m_pending.clear();
    return piece;
}

} // namespace sim
