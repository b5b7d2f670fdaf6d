#pragma once

// Cuts the bytes a chronograph receives into the frames of its link protocol.
//
// The PC sends three kinds of frame; the first byte of a command is the
// number of bytes that follow it:
//   05                 ENQ: are you there? (answered by ACK, 06)
//   04 8F AH AL CK     read 32 bytes of shot memory at address AH AL
//   04 8E AH AL CK     read 32 bytes of BFM memory at address AH AL
//   01 88              end of download (answered by one byte)
// Bytes that start no known frame are skipped: the assembler resynchronises
// on the next byte that does.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim
{

constexpr uint8_t Enq = 0x05;
constexpr uint8_t Ack = 0x06;
constexpr uint8_t ReadShotBlock = 0x8F;
constexpr uint8_t ReadBfmBlock = 0x8E;
constexpr uint8_t EndDownload = 0x88;
constexpr size_t BlockSize = 32;

class FrameAssembler
{
public:
    struct Piece {
        std::vector<uint8_t> bytes;
        bool recognised = false; // a complete frame; otherwise skipped bytes
    };

    // Takes received bytes; returns the complete frames and the runs of
    // skipped bytes among them, in the order they arrived. The start of a
    // frame that is not complete yet is kept for the next call.
    std::vector<Piece> feed(const uint8_t *data, size_t size);

    bool hasPartialFrame() const { return !m_pending.empty(); }

    // Gives up the start of a frame whose rest never came (the sender went
    // away mid-frame): its bytes, as skipped bytes.
    Piece dropPartialFrame();

private:
    std::vector<uint8_t> m_pending;
};

} // namespace sim
