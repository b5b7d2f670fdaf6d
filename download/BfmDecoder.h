#pragma once

#include "download/MemoryImage.h"

#include <cstdint>
#include <string>
#include <vector>

// Decoding of the unit's bow force measurement (BFM) record.
//
// The record is a series of big-endian words, word i at address 4 + 2i:
// word 0 the count N of words in the record (counting itself; 0: no samples),
// words 1 to 3 not interpreted, word 4 the baseline draw distance in tenths of
// an inch (bits 0-10; only whole inches are kept), then one word per sample:
// bits 0-10 the weight in tenths of a pound, bit 11 set for a negative weight,
// bit 12 set when the sample is 0.1 inch further than the one before, clear
// when it is 0.1 inch back. The word 0xF8A5 ends the record wherever it stands.
namespace bfm
{

constexpr uint16_t kFirstBlock = 0x0000, kLastBlock = 0x0320;
constexpr int kBlockCount = 26, kWordsRead = 414; // the blocks hold words 0 to 413
constexpr uint16_t kEndMarker = 0xF8A5;

struct BfmResult {
    std::vector<std::string> reportLines; // after the header; also the list lines; no line ends
    std::vector<std::string> csvLines;    // no line ends
    int rows = 0; // CSV rows (header, baseline, samples); 0 when word 4 was never reached
    bool reachedBaseline = false;
    bool noSamples = false; // N == 0 -> "BFM Samples = 0"
    bool endMarker = false;
    bool stoppedAtImageEnd = false; // N > 414 and no end marker before word 414
    bool missingData = false;       // stopped at a word whose bytes did not arrive
    int wordsDecoded = 0;           // words 0 .. wordsDecoded - 1 were decoded
};

// Decodes the record. With debugData the report lines are the raw words
// ("%.4d: %.4x"); the CSV lines are the same either way.
BfmResult decodeBfm(const MemoryImage &image, bool debugData);

} // namespace bfm
