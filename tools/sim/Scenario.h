#pragma once

// The memories a simulated chronograph answers from: its shot memory (the
// string directory and the string records) and its BFM memory (the bow force
// record), each a 64 KiB address space of its own.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim
{

constexpr size_t MemorySize = 0x10000;

// Shot memory: 32 big-endian 16-bit directory entries at 0x0080, each the
// address of a string record; 0xFFFF ends the list. A record is a count byte
// X followed by X big-endian IEEE-754 single-precision velocities in feet per
// second; a slot of 0.0 is an empty slot.
constexpr uint16_t StringDirectoryAddress = 0x0080;
constexpr size_t MaxStrings = 32;
constexpr size_t MaxSlots = 255;
constexpr uint16_t FirstStringRecordAddress = 0x0100;

// BFM memory: 16-bit big-endian words, word i at 4 + 2i. Word 0 is N, the
// number of words counting itself; word 4 the baseline draw distance in
// tenths of an inch; words 5 to N - 1 the samples. The record must lie within
// the 832 bytes 0x0000 to 0x033F that the download reads, so N <= 414.
constexpr uint16_t BfmFirstWordAddress = 0x0004;
constexpr size_t BfmMemoryBytes = 832;
constexpr size_t BfmMaxWords = (BfmMemoryBytes - BfmFirstWordAddress) / 2;
constexpr size_t BfmHeaderWords = 5;
constexpr uint16_t BfmWeightMask = 0x07FF;  // tenths of a pound
constexpr uint16_t BfmNegativeBit = 0x0800; // the weight is negative
constexpr uint16_t BfmFurtherBit = 0x1000;  // 0.1 inch further on; clear: back

// One point of a force curve: the weight in pounds and whether the draw
// moved 0.1 inch further on (or back) to reach it.
struct BfmSample {
    double weightLb = 0.0;
    bool further = true;
};

// Encodes a sample as the unit stores it. Throws std::invalid_argument for a
// weight beyond 204.7 lb either way.
uint16_t encodeBfmSample(const BfmSample &sample);

// Reads hexadecimal bytes: pairs of hex digits, with or without blanks
// between the pairs ("06 FF", "06FF"). Returns nullopt for anything else.
std::optional<std::vector<uint8_t>> parseHexBytes(const std::string &text);

class Scenario
{
public:
    // An empty unit: no shot strings (the directory reads 0xFFFF), no BFM
    // record (N = 0); every other byte reads 00.
    Scenario();

    // The built-in demo set: three strings of arrow velocities with one empty
    // slot, and the draw-force curve of a compound bow (peak near 70 lb, let
    // off to about 20 lb, a few samples drawn back at the end).
    static Scenario demo();

    // Reads a scenario file (format in tools/README.md). On failure returns
    // nullopt and, when error is given, a message naming the file and line.
    static std::optional<Scenario> load(const std::string &path, std::string *error);
    // The same for text already in memory; sourceName prefixes the messages.
    static std::optional<Scenario> parse(const std::string &text, std::string *error,
                                         const std::string &sourceName = "scenario");

    // Writes the string directory and one record per string, packed one
    // after the other from 0x0100. Throws std::invalid_argument for more than
    // 32 strings or more than 255 slots in one.
    void setShotStrings(const std::vector<std::vector<float>> &strings);
    // Writes raw bytes into shot memory (addresses wrap at 64 KiB).
    void setShotBytes(uint16_t address, const std::vector<uint8_t> &bytes);

    // Writes a complete BFM record: N, three zero words, the baseline and the
    // samples. Throws std::invalid_argument when the baseline or a weight is
    // out of range or the record would not fit (more than 409 samples).
    void setBfmCurve(double baselineInches, const std::vector<BfmSample> &samples);
    // Writes words 0, 1, 2... exactly as given, word i at 4 + 2i, with no
    // checks (for records that are wrong on purpose, such as N above 414).
    // Throws std::invalid_argument only when they would run past 64 KiB.
    void setBfmWords(const std::vector<uint16_t> &words);
    // Writes raw bytes into BFM memory (addresses wrap at 64 KiB).
    void setBfmBytes(uint16_t address, const std::vector<uint8_t> &bytes);

    const std::vector<uint8_t> &shotMemory() const { return m_shotMemory; }
    const std::vector<uint8_t> &bfmMemory() const { return m_bfmMemory; }

    // count bytes from the address on, wrapping at the end of the memory.
    std::vector<uint8_t> readShot(uint16_t address, size_t count) const;
    std::vector<uint8_t> readBfm(uint16_t address, size_t count) const;

private:
    std::vector<uint8_t> m_shotMemory;
    std::vector<uint8_t> m_bfmMemory;
};

} // namespace sim
