#pragma once

// The chronograph's byte protocol. The PC always speaks first and the unit
// answers each request with a fixed number of bytes:
//   05                  -> 06 when the unit is ready (ENQ, ACK)
//   04 8F AH AL CK      -> 32 bytes of shot memory from address AH AL
//   04 8E AH AL CK      -> 32 bytes of bow force memory
//   01 88               -> 1 byte, ending the download
// The first byte of a command counts the bytes that follow it. CK is the
// port's check byte, which is 0 after the purge that starts every command.

#include <cstdint>

class DownloadHost;

namespace devicelink
{

constexpr uint8_t ENQ = 0x05;
constexpr uint8_t ACK = 0x06;
constexpr uint8_t CMD_READ_SHOT_BLOCK = 0x8F;
constexpr uint8_t CMD_READ_BFM_BLOCK = 0x8E;
constexpr uint8_t CMD_END_DOWNLOAD = 0x88;
constexpr uint8_t kBlockCommandLength = 0x04;
constexpr uint8_t kEndCommandLength = 0x01;
constexpr int kBlockSize = 32;

// The wait before every read of an answer, from "EE_READ_TIMER" in
// Quorvel.ini (milliseconds).
constexpr int kDefaultReadWait = 625;
uint32_t ReadWaitFromSettings(const DownloadHost &host);

// The fast read ("FastRead" in section General, or --fast on the command
// line): each wait before a read ends as soon as the answer it waits for is
// whole and the line has then been quiet for kQuietAfterAnswerUs, and
// otherwise lasts the full wait, as in the plain mode. The read after it is
// the same in both modes, so the unit sees the same conversation and the
// program takes the same bytes, only sooner.
bool ReadFastFromSettings(const DownloadHost &host);
// About ten characters' time on the line: bytes that follow an answer this
// closely (noise after an ACK, an answer longer than asked for) are waiting
// when the read comes, and the purge of the next command drops them, as
// after the plain wait.
constexpr uint32_t kQuietAfterAnswerUs = 1000;

} // namespace devicelink
