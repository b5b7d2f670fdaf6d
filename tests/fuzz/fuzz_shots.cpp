// Fuzz target: the shot download itself - the real download session with its
// directory walk, block reads, decoding and files - against a simulated unit
// in the same process.
//
// Input: bytes 0 to 8191 are the unit's shot memory (memory past the end of
// a shorter input reads 0xFF, as erased memory does). Every byte after that
// answers one block read, in the order the download asks for them: a value
// below 32 is the number of bytes that answer brings (a short block),
// anything else a whole block; reads past the end of the input come whole.
//
// Each input is downloaded in the plain and in the fast read, which must
// leave the same files, boxes and frames. The checks: every short answer has
// its box; the image holds exactly the bytes that arrived, each the unit's
// own; the report and the CSV file list the same strings and shots, every
// velocity the unit's value for its slot, none from a slot that did not
// arrive, all of them when the record arrived whole (and a log line when it
// did not); every directory entry up to the end of the list is written or
// skipped with a box and a log line, unless a count of 0 ended the list;
// the record list is the report; the end command goes out, and the download
// counts as complete, exactly when nothing is missing.

#include "FuzzCheck.h"
#include "FuzzDownload.h"

#include "download/DownloadMode.h"
#include "download/ShotDecoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>

using fuzzcheck::InputReader;
using fuzzdownload::Download;

namespace
{

constexpr size_t kMemorySize = MemoryImage::kSize;
constexpr int kSlotSize = 4;
constexpr int kLastBlock = MemoryImage::kLastBlockAddress;

// The unit as the input describes it.
struct FuzzUnit {
    std::vector<uint8_t> memory = std::vector<uint8_t>(kMemorySize, 0xFF);

    uint16_t entry(int index) const
    {
        return uint16_t(memory[0x80 + 2 * size_t(index)] << 8 | memory[0x81 + 2 * size_t(index)]);
    }

    // The velocities of the record at address that are shots (greater than
    // zero), as the unit holds them, each with its slot, up to the end of
    // its memory.
    std::vector<std::pair<int, float>> shotsOfRecord(uint32_t address) const
    {
        std::vector<std::pair<int, float>> shots;
        if (address >= kMemorySize)
            return shots;
        const int slots = memory[address];
        for (int slot = 0; slot < slots; ++slot) {
            const uint32_t at = address + 1 + uint32_t(kSlotSize * slot);
            if (at + kSlotSize > kMemorySize)
                break;
            uint32_t bits = 0;
            for (int i = 0; i < kSlotSize; ++i)
                bits = (bits << 8) | memory[at + i];
            const float velocity = std::bit_cast<float>(bits);
            if (velocity > 0.0f)
                shots.emplace_back(slot, velocity);
        }
        return shots;
    }
};

uint16_t blockAddress(const fuzzdownload::Frame &frame)
{
    return uint16_t(frame.bytes[2] << 8 | frame.bytes[3]);
}

bool startsWith(const std::string &text, std::string_view prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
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

// "STRING NN" with NN 01 to 32: the string's index, or -1.
int stringIndex(std::string_view line)
{
    if (line.substr(0, 7) != "STRING ")
        return -1;
    const long number = fuzzcheck::zeroPaddedNumber(line.substr(7), 2);
    return number >= 1 && number <= shots::kMaxStrings ? int(number - 1) : -1;
}

// The image holds exactly the bytes that arrived, each the unit's own.
void checkImage(const Download &download, const FuzzUnit &unit)
{
    FUZZ_CHECK(download.image != nullptr, "no memory image");
    std::vector<bool> arrived(kMemorySize);
    for (const auto &frame : download.frames) {
        if (frame.bytes.front() != 0x04)
            continue;
        const uint16_t address = blockAddress(frame);
        FUZZ_CHECK(frame.bytes[1] == 0x8F && address <= kLastBlock, "a read outside the image");
        for (size_t i = 0; i < frame.answered; ++i)
            arrived[address + i] = true;
    }
    for (uint32_t a = 0; a < kMemorySize; ++a) {
        FUZZ_CHECK(download.image->arrived(a, 1) == arrived[a],
                   "arrival of byte " + std::to_string(a));
        if (arrived[a])
            FUZZ_CHECK(download.image->byte(a) == unit.memory[a], "byte " + std::to_string(a));
    }
}

// One string's shot lines in the report and the CSV file: numbered from 1,
// the same velocities in both, each the unit's value for its slot in order,
// none from a slot past the first one that did not arrive, all of them when
// every read of the record came whole. Returns whether some were left out.
bool checkShots(const std::vector<std::string> &report, const std::vector<std::string> &csv,
                const FuzzUnit &unit, const MemoryImage &image, uint16_t address, bool readWhole)
{
    FUZZ_CHECK(report.size() == csv.size(), "report and CSV list different shots");
    const auto unitShots = unit.shotsOfRecord(address);
    FUZZ_CHECK(report.size() <= unitShots.size(), "a shot the unit does not hold");
    const int slots = unit.memory[address];
    int firstMissing = slots;
    for (int slot = 0; slot < slots; ++slot) {
        if (!image.arrived(address + 1 + uint32_t(kSlotSize * slot), kSlotSize)) {
            firstMissing = slot;
            break;
        }
    }
    for (size_t i = 0; i < report.size(); ++i) {
        const std::optional<std::string_view> field = reportVelocity(report[i], int(i) + 1);
        FUZZ_CHECK(field.has_value(), report[i]);
        const std::string_view velocity = fuzzcheck::withoutPadding(*field);
        FUZZ_CHECK(csv[i] == std::to_string(i + 1) + ',' + std::string(velocity), csv[i]);
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.1f", double(unitShots[i].second));
        FUZZ_CHECK(velocity == expected, report[i] + " instead of " + expected);
        FUZZ_CHECK(unitShots[i].first < firstMissing, "a shot from a slot that did not arrive");
    }
    // The image is the one at the end of the download: a string decoded
    // before a later read of the same blocks may list fewer. Every read of
    // the record's bytes whole, its shots must all be there.
    if (readWhole)
        FUZZ_CHECK(report.size() == unitShots.size(), "a shot that arrived was left out");
    return report.size() < unitShots.size();
}

void checkDownload(const Download &download, const FuzzUnit &unit)
{
    checkImage(download, unit);
    const MemoryImage &image = *download.image;
    FUZZ_CHECK(!download.frames.empty() && download.frames.front().bytes == std::vector<uint8_t>{5},
               "the download starts with ENQ");
    FUZZ_CHECK(download.log && startsWith(*download.log, fuzzdownload::kLogAfterEnq), "log start");
    FUZZ_CHECK(download.report && download.csv, "result files");

    // Every short answer, and only those, has its box, in order.
    std::vector<std::string> shortBoxes, expectedShort;
    for (const auto &frame : download.frames) {
        if (frame.bytes.front() == 0x04 && frame.answered < MemoryImage::kBlockSize) {
            char text[64];
            std::snprintf(text, sizeof text, "Address %.4X: %d bytes received.",
                          unsigned(blockAddress(frame)), int(frame.answered));
            expectedShort.push_back(text);
        }
    }
    std::map<int, std::string> skipped; // index: the box
    for (const std::string &box : download.boxes) {
        if (startsWith(box, "Address "))
            shortBoxes.push_back(box);
        if (startsWith(box, "STRING ") && box.size() > 20 &&
            box.compare(9, 10, " skipped: ") == 0) {
            const int index = stringIndex(box.substr(0, 9));
            FUZZ_CHECK(index >= 0 && !skipped.count(index), box);
            FUZZ_CHECK(skipped.empty() || index > skipped.rbegin()->first, "skips out of order");
            skipped[index] = box;
            // The log says it too.
            FUZZ_CHECK(download.log->find("\n" + box + "\n") != std::string::npos, box);
            // A skip for the record's place names it.
            char address[8];
            std::snprintf(address, sizeof address, "%.4X", unsigned(unit.entry(index)));
            FUZZ_CHECK(box.find("did not arrive") != std::string::npos ||
                           box.find(address) != std::string::npos,
                       "skip names another address");
            FUZZ_CHECK((box.find("lies outside") != std::string::npos) ==
                           (unit.entry(index) > kLastBlock),
                       box);
        }
    }
    FUZZ_CHECK(shortBoxes == expectedShort, "short answers and their boxes");

    // The report and the CSV file, string by string.
    const auto report = fuzzdownload::crLfLines(*download.report);
    const auto csv = fuzzdownload::crLfLines(*download.csv);
    FUZZ_CHECK(report && csv, "line ends");
    FUZZ_CHECK(fuzzdownload::hasReportHeader(*report), "report header");
    std::vector<int> written;
    bool shotsLeftOut = false;
    size_t r = 3, c = 0;
    const std::string hyphens(23, '-');
    while (r < report->size()) {
        if (!written.empty()) {
            FUZZ_CHECK((*report)[r++].empty(), "blank line between strings");
            FUZZ_CHECK(c < csv->size() && (*csv)[c++].empty(), "blank line between strings");
        }
        FUZZ_CHECK(r + 2 <= report->size() && c + 2 <= csv->size(), "a string's heading");
        const int index = stringIndex((*report)[r]);
        FUZZ_CHECK(index >= 0 && (*csv)[c] == (*report)[r], (*report)[r]);
        FUZZ_CHECK((*report)[r + 1] == hyphens && (*csv)[c + 1] == "SHOT,VELOCITY", "heading");
        FUZZ_CHECK(written.empty() || index > written.back(), "strings out of order");
        FUZZ_CHECK(!skipped.count(index), "a skipped string was written");
        written.push_back(index);
        r += 2;
        c += 2;
        const size_t reportEnd =
            std::find(report->begin() + long(r), report->end(), "") - report->begin();
        const size_t csvEnd = std::find(csv->begin() + long(c), csv->end(), "") - csv->begin();
        const uint16_t address = unit.entry(index);
        FUZZ_CHECK(address <= kLastBlock, "a string outside the image was written");
        const uint32_t recordEnd = address + 1 + uint32_t(kSlotSize) * unit.memory[address];
        bool readWhole = true;
        for (const auto &frame : download.frames) {
            if (frame.bytes.front() == 0x04 && frame.answered < MemoryImage::kBlockSize &&
                blockAddress(frame) < recordEnd &&
                blockAddress(frame) + uint32_t(MemoryImage::kBlockSize) > address)
                readWhole = false;
        }
        const bool leftOut = checkShots(
            {report->begin() + long(r), report->begin() + long(reportEnd)},
            {csv->begin() + long(c), csv->begin() + long(csvEnd)}, unit, image, address, readWhole);
        if (leftOut) {
            char line[64];
            std::snprintf(line, sizeof line, "\nSTRING %02d: the shots from slot ", index + 1);
            FUZZ_CHECK(download.log->find(line) != std::string::npos, "shots left out unsaid");
        }
        shotsLeftOut = shotsLeftOut || leftOut;
        r = reportEnd;
        c = csvEnd;
    }
    FUZZ_CHECK(c == csv->size(), "CSV lines that belong to no string");

    // The walk: every entry up to the end of the list is written or skipped,
    // unless a count of 0 (that arrived) ended the list there.
    const bool directoryWhole = download.frames.size() >= 3 &&
                                download.frames[1].answered == MemoryImage::kBlockSize &&
                                download.frames[2].answered == MemoryImage::kBlockSize;
    int listEnd = 0;
    while (listEnd < shots::kMaxStrings && unit.entry(listEnd) != shots::kEmptyEntry)
        ++listEnd;
    std::vector<int> handled = written;
    for (const auto &[index, box] : skipped)
        handled.push_back(index);
    std::sort(handled.begin(), handled.end());
    if (!directoryWhole) {
        FUZZ_CHECK(handled.empty(), "strings from a directory that did not arrive");
    } else {
        for (size_t k = 0; k < handled.size(); ++k)
            FUZZ_CHECK(handled[k] == int(k), "a string neither written nor skipped");
        const int stop = int(handled.size());
        FUZZ_CHECK(stop <= listEnd, "a string past the end of the list");
        if (stop < listEnd)
            FUZZ_CHECK(image.arrived(unit.entry(stop), 1) && unit.memory[unit.entry(stop)] == 0,
                       "the list ended without a count of 0");
    }

    // The list, the end command and completeness.
    const bool nothingMissing = directoryWhole && expectedShort.empty() && skipped.empty();
    const bool endSent = download.frames.back().bytes == std::vector<uint8_t>{0x01, 0x88};
    if (written.empty()) {
        FUZZ_CHECK(download.recordLines.empty(), "a list without strings");
        const bool noData = std::find(download.boxes.begin(), download.boxes.end(),
                                      "Chronograph contains no shot data") != download.boxes.end();
        FUZZ_CHECK(noData == directoryWhole, "no shot data");
        FUZZ_CHECK(!endSent, "end command without strings");
        FUZZ_CHECK(download.beeps == 0, "beep");
    } else {
        FUZZ_CHECK(download.recordLines == *report, "the list is not the report");
        FUZZ_CHECK(download.log->ends_with(
                       "All Records Read\nEnd of Download Squence Complete.  Now closing port\n"),
                   "log end");
        FUZZ_CHECK(endSent == nothingMissing, "end command");
        FUZZ_CHECK(download.beeps == 1, "beep");
    }
    FUZZ_CHECK(download.complete == nothingMissing, "complete");
    // A string cut short always has a short answer behind it.
    if (shotsLeftOut)
        FUZZ_CHECK(!expectedShort.empty(), "shots left out with every answer whole");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    InputReader input(data, size);
    FuzzUnit unit;
    for (size_t i = 0; i < kMemorySize && input.remaining() > 0; ++i)
        unit.memory[i] = input.byte();
    fuzzdownload::Request request;
    request.mode = MODE_SHOTS;
    while (input.remaining() > 0)
        request.blockAnswers.push_back(input.byte());

    sim::Scenario scenario;
    scenario.setShotBytes(0, unit.memory);
    const Download plain = fuzzdownload::runDownload(scenario, request);
    checkDownload(plain, unit);

    request.fast = true;
    const Download fast = fuzzdownload::runDownload(scenario, request);
    FUZZ_CHECK(fuzzdownload::sameDownload(plain, fast), "the fast read changed the download");

    // The decoder on its own, at every directory entry as it stands, fitting
    // the image or not: never more shots than slots, never a line without
    // its count.
    for (int index = 0; index < shots::kMaxStrings; ++index) {
        const uint16_t address = shots::directoryEntry(*plain.image, index);
        const shots::ShotLines lines = shots::shotLines(*plain.image, address);
        FUZZ_CHECK(lines.countMissing == !plain.image->arrived(address, 1), "count byte");
        FUZZ_CHECK(lines.shots <= (lines.countMissing ? 0 : plain.image->byte(address)),
                   "more shots than slots");
        FUZZ_CHECK(lines.report.size() == size_t(lines.shots) &&
                       lines.csv.size() == size_t(lines.shots),
                   "lines and shots");
    }
    return 0;
}
