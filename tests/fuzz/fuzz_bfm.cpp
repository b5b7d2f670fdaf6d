// Fuzz target: the bow force download itself - the real download session
// with its 26 block reads, decoding and files - against a simulated unit in
// the same process, and the decoder on the image as read.
//
// Input: byte 0 holds flags (bit 0: Debug Data). Bytes 1 to 832 are the 832
// bytes of BFM memory the download reads, 0x0000 to 0x033F (memory past the
// end of a shorter input reads 00). Each of the next 26 bytes answers one of
// the 26 block reads: a value below 32 is the number of bytes that answer
// brings.
//
// Each input is downloaded in the plain and in the fast read, which must
// leave the same files, boxes and frames. The download reads the blocks in
// order and stops at the first short one with its box and nothing decoded;
// otherwise the report, the list and the CSV file are the decoded curve and
// the end command goes out. The decoder's lines are checked against the
// unit's words (with and without Debug Data), also on an image with a hole,
// where it must stop rather than read the hole as a value.

#include "FuzzCheck.h"
#include "FuzzDownload.h"

#include "download/DownloadMode.h"

#include "download/BfmDecoder.h"
#include "download/MemoryImage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

using fuzzcheck::InputReader;

namespace
{

constexpr size_t kBfmBytes = MemoryImage::kBlockSize * bfm::kBlockCount; // 832
constexpr uint32_t kRecordAddress = 4;
constexpr uint16_t kMagnitude = 0x07FF, kNegative = 0x0800, kFurther = 0x1000;

struct FuzzUnit {
    std::array<uint8_t, kBfmBytes> memory{};
    std::array<size_t, bfm::kBlockCount> received{};

    // Word i of the record as the unit holds it.
    uint16_t word(int i) const
    {
        const size_t at = kRecordAddress + 2 * size_t(i);
        return uint16_t((memory.at(at) << 8) | memory.at(at + 1));
    }
};

// The image after the 26 block reads.
std::unique_ptr<MemoryImage> readImage(const FuzzUnit &unit)
{
    auto image = std::make_unique<MemoryImage>(); // on the heap: a read past it is visible
    for (int block = 0; block < bfm::kBlockCount; ++block) {
        const auto address = uint16_t(block * MemoryImage::kBlockSize);
        std::memcpy(image->blockPointer(address), unit.memory.data() + address,
                    unit.received[size_t(block)]);
        image->markArrived(address, unit.received[size_t(block)]);
    }
    return image;
}

// "D, W" of a report or CSV line: the distance ("%5.1f") and the weight
// ("%5.2f").
struct Point {
    std::string_view distance, weight;
};

std::optional<Point> point(std::string_view text)
{
    const size_t comma = text.find(", ");
    if (comma == text.npos)
        return std::nullopt;
    const Point p{text.substr(0, comma), text.substr(comma + 2)};
    if (!fuzzcheck::isPaddedFixedPoint(p.distance, 5, 1) ||
        !fuzzcheck::isPaddedFixedPoint(p.weight, 5, 2))
        return std::nullopt;
    return p;
}

double value(std::string_view field)
{
    return std::strtod(std::string(fuzzcheck::withoutPadding(field)).c_str(), nullptr);
}

// The CSV line's point, when the line is "<D>, <W>, <notes>".
std::optional<Point> csvPoint(std::string_view line, std::string_view notes)
{
    const std::string suffix = ", " + std::string(notes);
    if (line.size() < suffix.size() || line.substr(line.size() - suffix.size()) != suffix)
        return std::nullopt;
    return point(line.substr(0, line.size() - suffix.size()));
}

// The report line's point, when the line is "NNNN: <D>, <W>" with NNNN the
// given number.
std::optional<Point> reportPoint(std::string_view line, int number)
{
    if (fuzzcheck::zeroPaddedNumber(line.substr(0, 4), 4) != number || line.substr(4, 2) != ": ")
        return std::nullopt;
    return point(line.substr(6));
}

void checkResult(const bfm::BfmResult &result, const FuzzUnit &unit, const MemoryImage &image,
                 bool debugData)
{
    for (const std::string &line : result.reportLines)
        FUZZ_CHECK(fuzzcheck::isSingleLine(line), line);
    for (const std::string &line : result.csvLines)
        FUZZ_CHECK(fuzzcheck::isSingleLine(line), line);

    // How decoding ended.
    const int words = result.wordsDecoded;
    FUZZ_CHECK(words >= 0 && words <= bfm::kWordsRead, "words decoded");
    FUZZ_CHECK(int(result.noSamples) + int(result.endMarker) + int(result.stoppedAtImageEnd) +
                       int(result.missingData) <=
                   1,
               "more than one way to end");
    for (int i = 0; i < words; ++i)
        FUZZ_CHECK(unit.word(i) != bfm::kEndMarker, "decoded past the end marker");
    if (result.noSamples)
        FUZZ_CHECK(words == 1 && unit.word(0) == 0, "N = 0");
    if (result.endMarker)
        FUZZ_CHECK(unit.word(words) == bfm::kEndMarker, "end marker");
    if (result.stoppedAtImageEnd)
        FUZZ_CHECK(words == bfm::kWordsRead && unit.word(0) > bfm::kWordsRead, "image end");
    if (result.missingData)
        FUZZ_CHECK(!image.arrived(kRecordAddress + 2 * uint32_t(words), 2), "missing word");
    if (!result.noSamples && !result.endMarker && !result.stoppedAtImageEnd && !result.missingData)
        FUZZ_CHECK(words == unit.word(0) && words > 0, "the record ended before its count");
    for (int i = 0; i < words; ++i)
        FUZZ_CHECK(image.arrived(kRecordAddress + 2 * uint32_t(i), 2), "decoded a hole");

    if (result.noSamples) {
        FUZZ_CHECK(result.reportLines.size() == 1 && result.reportLines[0] == "BFM Samples = 0",
                   "N = 0 report");
        FUZZ_CHECK(result.csvLines.empty() && result.rows == 0 && !result.reachedBaseline,
                   "N = 0 CSV");
        return;
    }

    // The CSV file: the column header once word 3 is decoded, the baseline
    // with word 4, then one line per sample; rows count them all.
    const std::vector<std::string> &csv = result.csvLines;
    FUZZ_CHECK(csv.size() == size_t(std::max(0, words - 3)), "CSV lines for the words decoded");
    FUZZ_CHECK(result.reachedBaseline == (words >= 5), "baseline reached");
    FUZZ_CHECK(result.rows == (result.reachedBaseline ? int(csv.size()) : 0), "rows");
    if (!csv.empty())
        FUZZ_CHECK(csv[0] == "Distance, Weight, Notes", csv[0]);
    std::vector<Point> points;
    for (size_t k = 1; k < csv.size(); ++k) {
        const std::optional<Point> p = csvPoint(csv[k], k == 1 ? "Baseline" : "Pull Weight");
        FUZZ_CHECK(p.has_value(), csv[k]);
        points.push_back(*p);
    }
    if (!points.empty()) {
        // Whole inches, from bits 0-10 of word 4, and no weight.
        const double baseline = value(points[0].distance);
        FUZZ_CHECK(baseline == double((unit.word(4) & kMagnitude) / 10), csv[1]);
        FUZZ_CHECK(points[0].weight == " 0.00", csv[1]);
    }
    for (size_t k = 1; k < points.size(); ++k) {
        const uint16_t w = unit.word(int(k) + 4);
        // Each sample lies 0.1 inch on from the one before, further or back.
        const double step = value(points[k].distance) - value(points[k - 1].distance);
        FUZZ_CHECK(std::fabs(step - ((w & kFurther) ? 0.1 : -0.1)) < 1e-6, csv[k + 1]);
        // The weight in tenths of a pound, with its sign.
        const std::string_view weight = fuzzcheck::withoutPadding(points[k].weight);
        FUZZ_CHECK(std::fabs(std::fabs(value(weight)) - (w & kMagnitude) / 10.0) < 1e-9,
                   csv[k + 1]);
        FUZZ_CHECK((weight.front() == '-') == bool(w & kNegative), csv[k + 1]);
    }

    const std::vector<std::string> &report = result.reportLines;
    if (debugData) {
        // "NNNN: hhhh": every word decoded, as the unit holds it.
        FUZZ_CHECK(report.size() == size_t(words), "one debug line per word");
        for (int i = 0; i < words; ++i) {
            char expected[32];
            std::snprintf(expected, sizeof expected, "%04d: %04x", i, unsigned(unit.word(i)));
            FUZZ_CHECK(report[size_t(i)] == expected, report[size_t(i)]);
        }
    } else {
        // "NNNN: D, W" numbered from 0001, the same points as the CSV file.
        FUZZ_CHECK(report.size() == points.size(), "one report line per CSV row");
        for (size_t k = 0; k < points.size(); ++k) {
            const std::optional<Point> p = reportPoint(report[k], int(k) + 1);
            FUZZ_CHECK(p && p->distance == points[k].distance && p->weight == points[k].weight,
                       report[k]);
        }
    }
}

bool sameResult(const bfm::BfmResult &a, const bfm::BfmResult &b)
{
    return a.reportLines == b.reportLines && a.csvLines == b.csvLines && a.rows == b.rows &&
           a.reachedBaseline == b.reachedBaseline && a.noSamples == b.noSamples &&
           a.endMarker == b.endMarker && a.stoppedAtImageEnd == b.stoppedAtImageEnd &&
           a.missingData == b.missingData && a.wordsDecoded == b.wordsDecoded;
}

// The download: ENQ, the blocks in order up to the first short one, which
// ends it with its box and nothing decoded; otherwise the end command, and
// the decoded curve of the image as read in the report, the list and the
// CSV file.
void checkDownload(const fuzzdownload::Download &download, const FuzzUnit &unit, bool debugData)
{
    const auto &frames = download.frames;
    FUZZ_CHECK(!frames.empty() && frames[0].bytes == std::vector<uint8_t>{0x05}, "ENQ first");
    size_t k = 1;
    int shortBlock = -1;
    for (; k < frames.size() && frames[k].bytes.front() == 0x04; ++k) {
        const size_t block = k - 1;
        FUZZ_CHECK(block < size_t(bfm::kBlockCount), "more than 26 blocks");
        const auto address = uint16_t(block * MemoryImage::kBlockSize);
        FUZZ_CHECK((frames[k].bytes ==
                    std::vector<uint8_t>{0x04, 0x8E, uint8_t(address >> 8), uint8_t(address), 0}),
                   "blocks out of order");
        FUZZ_CHECK(frames[k].answered == unit.received[block], "answer length");
        if (frames[k].answered < MemoryImage::kBlockSize) {
            shortBlock = int(block);
            ++k;
            break;
        }
    }
    FUZZ_CHECK(download.report && download.csv && download.log, "result files");
    const auto report = fuzzdownload::crLfLines(*download.report);
    const auto csv = fuzzdownload::crLfLines(*download.csv);
    FUZZ_CHECK(report && csv, "line ends");
    FUZZ_CHECK(fuzzdownload::hasReportHeader(*report), "report header");
    if (shortBlock >= 0) {
        char box[64];
        std::snprintf(box, sizeof box, "Address %.4X: %d bytes received.",
                      unsigned(shortBlock * MemoryImage::kBlockSize),
                      int(unit.received[size_t(shortBlock)]));
        FUZZ_CHECK(k == frames.size(), "a read after a short block");
        FUZZ_CHECK(download.boxes == std::vector<std::string>{box}, box);
        FUZZ_CHECK(report->size() == 3 && csv->empty() && download.recordLines.empty(),
                   "a curve from a short read");
        FUZZ_CHECK(download.bfmRows == 0 && !download.complete && download.beeps == 0,
                   "a short read passed");
        FUZZ_CHECK(*download.log == fuzzdownload::kLogAfterEnq, *download.log);
        return;
    }
    FUZZ_CHECK(k == 27 && frames.size() == 28 &&
                   frames[27].bytes == (std::vector<uint8_t>{0x01, 0x88}),
               "the end command");

    const MemoryImage &image = *download.image;
    for (uint32_t a = 0; a < MemoryImage::kSize; ++a) {
        FUZZ_CHECK(image.arrived(a, 1) == (a < kBfmBytes), "arrival");
        if (a < kBfmBytes)
            FUZZ_CHECK(image.byte(a) == unit.memory[a], "a byte that is not the unit's");
    }
    const bfm::BfmResult curve = bfm::decodeBfm(image, debugData);
    checkResult(curve, unit, image, debugData);
    FUZZ_CHECK(std::vector<std::string>(report->begin() + 3, report->end()) == curve.reportLines,
               "the report is not the curve");
    FUZZ_CHECK(*csv == curve.csvLines, "the CSV file is not the curve");
    FUZZ_CHECK(download.recordLines == curve.reportLines, "the list is not the report");
    FUZZ_CHECK(download.bfmRows == (curve.reachedBaseline ? curve.rows : 0), "rows");
    // A curve cut at the end of the memory is said so, and is no complete download.
    const bool cutSaid = download.boxes.size() == 1 &&
                         download.boxes[0].compare(0, 28, "The bow force record claims ") == 0;
    FUZZ_CHECK(cutSaid == curve.stoppedAtImageEnd && download.boxes.size() <= 1, "boxes");
    FUZZ_CHECK(download.complete == !curve.stoppedAtImageEnd, "complete");
    FUZZ_CHECK(download.log->ends_with("All Redords Processed\n"), "log end");
    FUZZ_CHECK((download.log->find("decoding stopped after word 413") != std::string::npos) ==
                   curve.stoppedAtImageEnd,
               "log of a cut curve");
    FUZZ_CHECK(download.beeps == 1, "beep");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    InputReader input(data, size);
    fuzzdownload::Request request;
    request.mode = MODE_BFM;
    request.debugData = input.byte() & 1;
    const bool debugData = request.debugData;
    FuzzUnit unit;
    for (uint8_t &byte : unit.memory)
        byte = input.byte();
    for (size_t &received : unit.received) {
        received = MemoryImage::kBlockSize;
        if (input.remaining() > 0) {
            request.blockAnswers.push_back(input.byte());
            received = std::min<size_t>(request.blockAnswers.back(), MemoryImage::kBlockSize);
        }
    }

    sim::Scenario scenario;
    scenario.setBfmBytes(0, std::vector<uint8_t>(unit.memory.begin(), unit.memory.end()));
    const fuzzdownload::Download plain = fuzzdownload::runDownload(scenario, request);
    checkDownload(plain, unit, debugData);
    request.fast = true;
    FUZZ_CHECK(fuzzdownload::sameDownload(plain, fuzzdownload::runDownload(scenario, request)),
               "the fast read changed the download");

    // The decoder on the image the 26 reads leave, short ones included (the
    // download itself stops at the first).
    const std::unique_ptr<MemoryImage> image = readImage(unit);
    const bfm::BfmResult result = bfm::decodeBfm(*image, debugData);
    checkResult(result, unit, *image, debugData);

    // Debug Data changes the report only.
    const bfm::BfmResult other = bfm::decodeBfm(*image, !debugData);
    checkResult(other, unit, *image, !debugData);
    FUZZ_CHECK(other.csvLines == result.csvLines && other.rows == result.rows &&
                   other.wordsDecoded == result.wordsDecoded,
               "Debug Data changed the CSV file");

    // Bytes past the 26 blocks (left by some other read) are never part of
    // the record: a count beyond 414 words must not reach them.
    std::vector<uint8_t> beyond(MemoryImage::kSize - kBfmBytes);
    for (size_t i = 0; i < beyond.size(); ++i)
        beyond[i] = i % 2 ? 0x01 : 0x10; // a sample 0.1 inch on, 0.1 pound
    image->store(uint16_t(kBfmBytes), beyond.data(), beyond.size());
    FUZZ_CHECK(sameResult(bfm::decodeBfm(*image, debugData), result),
               "bytes past the BFM blocks changed the result");
    return 0;
}
