// Fuzz target: the shot download's decoding and formatting, from the unit's
// shot memory to the lines of shots.txt and of the CSV file.
//
// Input: bytes 0 to 8191 are the unit's shot memory (memory past the end of
// a shorter input reads 0xFF, as erased memory does). Every byte after that
// answers one block read, in the order the download asks for them: a value
// below 32 is the number of bytes that answer brought (a short block),
// anything else a whole block; reads past the end of the input come whole.
//
// The target walks the string directory as the download does and checks that
// the report and CSV lines are well-formed, that every listed velocity is the
// unit's own value (a hole in the image is never read as a number), and that
// no string lists more shots than it has slots.

#include "FuzzCheck.h"

#include "download/MemoryImage.h"
#include "download/ReportFormat.h"
#include "download/ShotDecoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <span>

using fuzzcheck::InputReader;

namespace
{

constexpr size_t kMemorySize = MemoryImage::kSize;
constexpr int kSlotSize = 4;

// A fixed clock, so that the date line can be checked to the byte.
std::tm fixedClock()
{
    std::tm time{};
    time.tm_year = 2005 - 1900;
    time.tm_mon = 2;
    time.tm_mday = 1;
    time.tm_wday = 2;
    time.tm_hour = 14;
    time.tm_min = 5;
    time.tm_sec = 9;
    return time;
}
constexpr const char *kDateLine = "Generated on Tuesday, March 01, 2005 at 02:05:09 PM";

// The unit as the input describes it.
class FuzzUnit
{
public:
    FuzzUnit(const uint8_t *data, size_t size)
    {
        m_memory.fill(0xFF);
        std::memcpy(m_memory.data(), data, std::min(size, kMemorySize));
        if (size > kMemorySize)
            m_answers = {data + kMemorySize, size - kMemorySize};
    }

    // A block read as the download makes it: the answer lands at the block's
    // place in the image; the bytes a short answer did not bring stay missing.
    bool readBlock(MemoryImage &image, uint16_t address)
    {
        if (address > MemoryImage::kLastBlockAddress)
            return false;
        size_t received = MemoryImage::kBlockSize;
        if (m_nextAnswer < m_answers.size() && m_answers[m_nextAnswer] < received)
            received = m_answers[m_nextAnswer];
        ++m_nextAnswer;
        std::memcpy(image.blockPointer(address), m_memory.data() + address, received);
        image.markArrived(address, received);
        return received == MemoryImage::kBlockSize;
    }

    // The velocities of the record at address that are shots (greater than
    // zero), as the unit holds them, up to the end of its memory.
    std::vector<float> shotsOfRecord(uint32_t address) const
    {
        std::vector<float> shots;
        if (address >= kMemorySize)
            return shots;
        const int slots = m_memory[address];
        for (int slot = 0; slot < slots; ++slot) {
            const uint32_t at = address + 1 + uint32_t(kSlotSize * slot);
            if (at + kSlotSize > kMemorySize)
                break;
            uint32_t bits = 0;
            for (int i = 0; i < kSlotSize; ++i)
                bits = (bits << 8) | m_memory[at + i];
            const float velocity = std::bit_cast<float>(bits);
            if (velocity > 0.0f)
                shots.push_back(velocity);
        }
        return shots;
    }

private:
    std::array<uint8_t, kMemorySize> m_memory;
    std::span<const uint8_t> m_answers;
    size_t m_nextAnswer = 0;
};

struct WrittenString {
    int index = 0;
    uint16_t address = 0;
    int slots = 0;
    shots::ShotLines lines;
};

struct Download {
    std::vector<std::string> report, csv;
    std::vector<WrittenString> strings;
};

void append(std::vector<std::string> &to, const std::vector<std::string> &lines)
{
    to.insert(to.end(), lines.begin(), lines.end());
}

// The directory walk of the shot download, with the unit's answers taken
// from the input instead of the serial line.
Download retrieveShots(FuzzUnit &unit, MemoryImage &image)
{
    Download download;
    download.report = reportHeaderLines(fixedClock());
    if (!unit.readBlock(image, shots::kDirectoryAddress) ||
        !unit.readBlock(image, shots::kDirectorySecondBlock))
        return download;

    for (int index = 0; index < shots::kMaxStrings; ++index) {
        const uint16_t address = shots::directoryEntry(image, index);
        if (address == shots::kEmptyEntry)
            break;
        if (!shots::recordBlockFitsImage(address))
            continue;
        unit.readBlock(image, address);
        const std::optional<uint8_t> count = shots::slotCount(image, address);
        if (!count)
            continue;
        if (*count == 0)
            break;
        if (!shots::stringFitsImage(address, *count))
            continue;
        const std::vector<uint16_t> blocks = shots::stringBlockAddresses(address, *count);
        FUZZ_CHECK(!blocks.empty() && blocks.front() == address, "first block");
        FUZZ_CHECK(blocks.back() + MemoryImage::kBlockSize >= address + 1 + kSlotSize * *count,
                   "the blocks must cover the whole record");
        for (const uint16_t block : blocks) {
            FUZZ_CHECK(block <= MemoryImage::kLastBlockAddress, "block past the image");
            unit.readBlock(image, block);
        }

        std::vector<std::string> reportLines = shots::stringHeaderReportLines(index);
        std::vector<std::string> csvLines = shots::stringHeaderCsvLines(index);
        if (download.strings.empty() && index > 0) {
            reportLines.erase(reportLines.begin());
            csvLines.erase(csvLines.begin());
        }
        WrittenString string{index, address, *count, shots::shotLines(image, address)};
        append(reportLines, string.lines.report);
        append(csvLines, string.lines.csv);
        append(download.report, reportLines);
        append(download.csv, csvLines);
        download.strings.push_back(std::move(string));
    }
    return download;
}

// "Shot #NNN - <velocity> FPS": its velocity field (printf's "%6.1f"), or
// nothing when the line is not of that form or NNN is not shotNumber.
std::optional<std::string_view> reportVelocity(std::string_view line, int shotNumber)
{
    constexpr std::string_view prefix = "Shot #", separator = " - ", suffix = " FPS";
    if (line.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    line.remove_prefix(prefix.size());
    if (fuzzcheck::zeroPaddedNumber(line.substr(0, 3), 3) != shotNumber)
        return std::nullopt;
    line.remove_prefix(3);
    if (line.substr(0, separator.size()) != separator || line.size() < suffix.size() ||
        line.substr(line.size() - suffix.size()) != suffix)
        return std::nullopt;
    line.remove_prefix(separator.size());
    line.remove_suffix(suffix.size());
    // A velocity is never negative. Infinity is greater than zero and is shown
    // as the unit holds it (printf prints it "inf").
    const bool number = fuzzcheck::isPaddedFixedPoint(line, 6, 1) && line.find('-') == line.npos;
    if (!number && line != "   inf")
        return std::nullopt;
    return line;
}

// Checks one string's shot lines: numbered from 1 without gaps, report and
// CSV listing the same velocities, and every velocity the unit's own value,
// in the unit's order, none left out before the first missing byte.
void checkShotLines(const shots::ShotLines &lines, const std::vector<float> &unitShots, int slots)
{
    FUZZ_CHECK(lines.shots >= 0 && lines.shots <= slots, "more shots than slots");
    FUZZ_CHECK(lines.report.size() == size_t(lines.shots), "report lines and shots");
    FUZZ_CHECK(lines.csv.size() == size_t(lines.shots), "CSV lines and shots");
    FUZZ_CHECK(lines.incomplete == (lines.countMissing || lines.firstMissingSlot >= 0),
               "incomplete flag");
    if (lines.firstMissingSlot >= 0)
        FUZZ_CHECK(lines.shots <= lines.firstMissingSlot, "shots listed past a missing slot");
    if (lines.countMissing)
        FUZZ_CHECK(lines.shots == 0 && lines.firstMissingSlot < 0, "shots without a count");
    // A string read whole lists all its shots; one with a hole lists the
    // shots before it.
    FUZZ_CHECK(size_t(lines.shots) <= unitShots.size(), "a shot the unit does not hold");
    if (!lines.incomplete)
        FUZZ_CHECK(size_t(lines.shots) == unitShots.size(), "a shot of the unit left out");

    for (int i = 0; i < lines.shots; ++i) {
        const std::string &report = lines.report[size_t(i)];
        const std::string &csv = lines.csv[size_t(i)];
        FUZZ_CHECK(fuzzcheck::isSingleLine(report), report);
        FUZZ_CHECK(fuzzcheck::isSingleLine(csv), csv);
        const std::optional<std::string_view> field = reportVelocity(report, i + 1);
        FUZZ_CHECK(field.has_value(), report);
        const std::string_view velocity = fuzzcheck::withoutPadding(*field);
        FUZZ_CHECK(csv == std::to_string(i + 1) + ',' + std::string(velocity), csv);

        char expected[64];
        std::snprintf(expected, sizeof expected, "%.1f", double(unitShots[size_t(i)]));
        FUZZ_CHECK(velocity == expected, report + " instead of " + expected);
    }
}

// "STRING NN" with NN the string's number, 01 to 32.
bool isStringLine(std::string_view line, int number)
{
    return line.substr(0, 7) == "STRING " && number >= 1 && number <= shots::kMaxStrings &&
           fuzzcheck::zeroPaddedNumber(line.substr(7), 2) == number;
}

void checkDownload(const Download &download, const FuzzUnit &unit)
{
    const std::vector<std::string> &report = download.report;
    const std::vector<std::string> &csv = download.csv;
    for (const std::string &line : report)
        FUZZ_CHECK(fuzzcheck::isSingleLine(line), line);
    for (const std::string &line : csv)
        FUZZ_CHECK(fuzzcheck::isSingleLine(line), line);
    // Written with CR LF, the file has exactly these lines.
    const std::string text = withCrLf(report);
    FUZZ_CHECK(size_t(std::count(text.begin(), text.end(), '\n')) == report.size() &&
                   size_t(std::count(text.begin(), text.end(), '\r')) == report.size(),
               "line count of the report file");

    FUZZ_CHECK(report.size() >= 3, "report header");
    FUZZ_CHECK(report[0] == kReportTitle, report[0]);
    FUZZ_CHECK(report[1] == kDateLine, report[1]);
    FUZZ_CHECK(report[2].empty(), report[2]);

    size_t r = 3, c = 0;
    int previousNumber = 0;
    const std::string hyphens(23, '-');
    for (size_t k = 0; k < download.strings.size(); ++k) {
        const WrittenString &string = download.strings[k];
        if (k > 0) {
            FUZZ_CHECK(r < report.size() && report[r++].empty(), "blank line between strings");
            FUZZ_CHECK(c < csv.size() && csv[c++].empty(), "blank line between strings");
        }
        const int number = string.index + 1;
        FUZZ_CHECK(number > previousNumber, "strings out of order");
        previousNumber = number;
        FUZZ_CHECK(r + 2 <= report.size() && isStringLine(report[r], number), "STRING NN");
        FUZZ_CHECK(report[r + 1] == hyphens, report[r + 1]);
        FUZZ_CHECK(c + 2 <= csv.size() && isStringLine(csv[c], number), "STRING NN");
        FUZZ_CHECK(csv[c + 1] == "SHOT,VELOCITY", csv[c + 1]);
        r += 2;
        c += 2;

        checkShotLines(string.lines, unit.shotsOfRecord(string.address), string.slots);
        FUZZ_CHECK(!string.lines.countMissing, "a string without its count was written");
        for (const std::string &line : string.lines.report)
            FUZZ_CHECK(r < report.size() && report[r++] == line, line);
        for (const std::string &line : string.lines.csv)
            FUZZ_CHECK(c < csv.size() && csv[c++] == line, line);
    }
    FUZZ_CHECK(r == report.size(), "report lines that belong to no string");
    FUZZ_CHECK(c == csv.size(), "CSV lines that belong to no string");
    FUZZ_CHECK(download.strings.size() <= size_t(shots::kMaxStrings), "more than 32 strings");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzUnit unit(data, size);
    // On the heap, so that a read past the image is a read past the object.
    const auto image = std::make_unique<MemoryImage>();
    const Download download = retrieveShots(unit, *image);
    checkDownload(download, unit);

    // The decoder on its own, at every directory entry as it stands, fitting
    // the image or not.
    for (int index = 0; index < shots::kMaxStrings; ++index) {
        const uint16_t address = shots::directoryEntry(*image, index);
        const shots::ShotLines lines = shots::shotLines(*image, address);
        const int slots = image->arrived(address, 1) ? image->byte(address) : 0;
        checkShotLines(lines, unit.shotsOfRecord(address), slots);
        FUZZ_CHECK(lines.countMissing == !image->arrived(address, 1), "count byte");
    }
    return 0;
}
