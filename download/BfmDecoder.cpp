/*
 * Turns a bow force memory image into report lines and CSV rows by walking 16-bit words from
 * address 4. Word 0 gives the count of words to read, word 3 adds the CSV header, word 4 sets the
 * whole-inch baseline distance, and each later word is a pull sample. The walk stops at the count,
 * an end marker, an unarrived word or the end of what was read, and the result's flags show which
 * one. With debugData, the numbered report lines are replaced by a hex dump of every decoded word.
 */
#include "download/BfmDecoder.h"

#include "download/TextFormat.h"

namespace bfm
{

namespace
{

constexpr uint32_t kRecordAddress = 4;
constexpr uint16_t kMagnitudeMask = 0x07FF;
constexpr uint16_t kNegativeBit = 0x0800;
constexpr uint16_t kFurtherBit = 0x1000;
constexpr double kStep = 0.1; // inch between samples, and pound per unit of weight

enum Word { CountWord = 0, HeaderWord = 3, BaselineWord = 4 };

} // namespace

BfmResult decodeBfm(const MemoryImage &image, bool debugData)
{
    BfmResult result;
    uint32_t count = 0;    // N, known once word 0 is read
    double distance = 0.0; // carried from sample to sample, as the unit's users have always got it

    // i == 0 always enters so that the count can be read; after that, the count includes word 0,
    // so a count of 6 reads words 0 to 5.
    for (int i = 0; i == 0 || uint32_t(i) < count; ++i) {
        if (i >= kWordsRead) {
            result.stoppedAtImageEnd = true; // the count asks for words that were never read
            break;
        }
        // Each word is two bytes, so word 5 is at 4 + 10 = 14.
        const uint32_t address = kRecordAddress + 2u * uint32_t(i);
        if (!image.arrived(address, 2)) {
            result.missingData = true;
            break;
        }
        const uint16_t w = image.word(address);
        if (w == kEndMarker) {
            result.endMarker = true;
            break;
        }
        result.wordsDecoded = i + 1;

        if (i == CountWord) {
            count = w;
            if (count == 0) {
                result.noSamples = true;
                result.reportLines.emplace_back("BFM Samples = 0");
                break;
            }
        } else if (i == HeaderWord) {
            result.csvLines.emplace_back("Distance, Weight, Notes");
        } else if (i == BaselineWord) {
            // Integer division drops the tenths: a magnitude of 123 gives 12.0.
            distance = double((w & kMagnitudeMask) / 10); // whole inches: tenths dropped
            result.rows = 2;
            result.reachedBaseline = true;
            if (!debugData)
                result.reportLines.push_back(cformat("%.4d: %5.1f, %5.2f", 1, distance, 0.0));
            result.csvLines.push_back(cformat("%5.1f, %5.2f, Baseline", distance, 0.0));
        } else if (i > BaselineWord) {
            // Take w = 0x1805: the magnitude 5 gives 0.5 lb, the negative bit makes it -0.5, and
            // the further bit moves the distance up by 0.1 inch.
            double weight = (w & kMagnitudeMask) * kStep;
            if (w & kNegativeBit)
                weight = -weight;
            if (w & kFurtherBit)
                distance += kStep;
            else
                distance -= kStep;
            ++result.rows;
            if (!debugData)
                result.reportLines.push_back(
                    cformat("%.4d: %5.1f, %5.2f", i - 3, distance, weight));
            result.csvLines.push_back(cformat("%5.1f, %5.2f, Pull Weight", distance, weight));
        }
        if (debugData)
            result.reportLines.push_back(cformat("%.4d: %.4x", i, unsigned(w)));
    }
    return result;
}

} // namespace bfm
