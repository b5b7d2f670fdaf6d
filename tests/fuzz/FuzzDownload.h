#pragma once

// What the download fuzz targets share: one real download - the download
// session with the recording test host - against a simulated unit in the
// same process, in a working directory made once per process, and what it
// left: the files, the boxes, the record list, the frames the unit got with
// the bytes it answered to each, and the memory image as read.

#include "download/MemoryImage.h"
#include "sim/Scenario.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fuzzdownload
{

// "Generated on ..." of the fixed clock every download here runs on.
constexpr const char *kDateLine = "Generated on Tuesday, March 01, 2005 at 02:05:09 PM";
constexpr const char *kLogAfterEnq =
    "Shot download attempt on Tuesday, March 01, 2005\n\nENQ (0x05) sent\n";

struct Frame {
    std::vector<uint8_t> bytes;
    size_t answered = 0; // bytes the unit sent back
};

struct Download {
    // Each file's bytes; nothing when the download did not make it.
    std::optional<std::string> report, csv, log;
    std::vector<std::string> boxes;
    std::vector<std::string> recordLines;
    std::vector<Frame> frames;
    std::unique_ptr<MemoryImage> image;
    bool complete = false;
    int bfmRows = 0;
    int beeps = 0;
};

struct Request {
    int mode = 0; // MODE_SHOTS or MODE_BFM
    bool debugData = false;
    bool fast = false;
    // One entry per block read, in order: below 32, the number of bytes its
    // answer brings; reads past the end come whole.
    std::vector<uint8_t> blockAnswers;
};

// Runs one download of the unit; the result files of the last one are
// removed first. The report and log names follow the mode.
Download runDownload(const sim::Scenario &unit, const Request &request);

// The lines of a file with CR LF line ends; nothing when a line end is
// missing or a CR or LF stands alone.
std::optional<std::vector<std::string>> crLfLines(const std::string &text);

// Whether the report begins as every report does: the title, the date
// line of the fixed test time, and an empty line.
bool hasReportHeader(const std::vector<std::string> &report);

// Whether the two downloads left the same files, boxes, list and frames.
bool sameDownload(const Download &a, const Download &b);

} // namespace fuzzdownload
