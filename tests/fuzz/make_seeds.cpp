// Writes the binary seeds of corpus/fuzz_shots and corpus/fuzz_bfm (the text
// seeds of the other targets are kept as they are). Build the target
// fuzz_make_seeds and run it with the corpus directory:
//
//     build/tests/fuzz/fuzz_make_seeds tests/fuzz/corpus
//
// The images come from the chronograph simulator's memories, so that the
// seeds hold what a unit holds: the demo set, every string slot in use,
// records at the edges of the image, odd velocities and bow force records
// of every length the decoder treats apart.

#include "sim/Scenario.h"

#include <bit>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

constexpr size_t kShotImage = 8192;
constexpr size_t kBfmBytes = 832;

using Bytes = std::vector<uint8_t>;

void write(const fs::path &path, const Bytes &bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    if (!file)
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
}

Bytes shotImage(const sim::Scenario &scenario)
{
    return Bytes(scenario.shotMemory().begin(), scenario.shotMemory().begin() + kShotImage);
}

// One answer byte per block read: below 32 a short block.
Bytes withAnswers(Bytes image, const Bytes &answers)
{
    image.insert(image.end(), answers.begin(), answers.end());
    return image;
}

Bytes floatBytes(float value)
{
    const auto bits = std::bit_cast<uint32_t>(value);
    return {uint8_t(bits >> 24), uint8_t(bits >> 16), uint8_t(bits >> 8), uint8_t(bits)};
}

Bytes word(uint16_t value)
{
    return {uint8_t(value >> 8), uint8_t(value & 0xFF)};
}

// A record: the count byte and the velocities.
Bytes record(const std::vector<float> &velocities)
{
    Bytes bytes{uint8_t(velocities.size())};
    for (const float v : velocities) {
        const Bytes b = floatBytes(v);
        bytes.insert(bytes.end(), b.begin(), b.end());
    }
    return bytes;
}

void writeShotSeeds(const fs::path &dir)
{
    fs::create_directories(dir);
    const sim::Scenario demo = sim::Scenario::demo();
    write(dir / "demo", shotImage(demo));
    write(dir / "empty-unit", shotImage(sim::Scenario()));

    // 32 strings, every one a different length (1 to 32 slots), some empty slots.
    sim::Scenario full;
    std::vector<std::vector<float>> strings;
    for (int s = 0; s < 32; ++s) {
        std::vector<float> string;
        for (int slot = 0; slot <= s; ++slot)
            string.push_back(slot % 5 == 3 ? 0.0f : 250.0f + float(s) + float(slot) / 10.0f);
        strings.push_back(string);
    }
    full.setShotStrings(strings);
    write(dir / "32-strings", shotImage(full));

    // Records at the image's edges: 7 slots in the last block (fits), 16
    // slots at 8128 (its third block would start at 8192: skipped), a record
    // at 8161 (outside), 255 slots at 0x0400 (fits), 255 slots at 7999
    // (skipped), 200 slots at 7168 (fits up to 7968), and every directory
    // entry in use up to STRING 32.
    sim::Scenario edges;
    std::vector<uint16_t> addresses = {8160, 8128, 8161, 0x0400, 7999, 7168};
    addresses.resize(31, 0x0100);
    addresses.push_back(0x0200);
    for (size_t i = 0; i < addresses.size(); ++i)
        edges.setShotBytes(uint16_t(0x80 + 2 * i), word(addresses[i]));
    edges.setShotBytes(0x0100, record({280.5f}));
    edges.setShotBytes(0x0200, record({281.5f, 0.0f}));
    std::vector<float> many(255);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = 200.0f + float(i);
    edges.setShotBytes(0x0400, record(many));
    many.resize(200);
    edges.setShotBytes(7168, record(many));
    edges.setShotBytes(7999, {255});
    edges.setShotBytes(8128, record(std::vector<float>(16, 290.0f)));
    // Last, as the records above reach into it.
    edges.setShotBytes(8160, record({301.0f, 302.0f, 303.0f, 304.0f, 305.0f, 306.0f, 307.0f}));
    const Bytes edgeImage = shotImage(edges);
    write(dir / "records-at-the-edges", edgeImage);

    // Velocities that are no shots or odd shots: zeros, negatives, NaNs,
    // infinity, a denormal, the largest float, a shot that prints as 0.0;
    // a record at an odd address across block boundaries; then a count of 0
    // that ends the list before a third string.
    sim::Scenario odd;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    odd.setShotBytes(0x80, word(0x0101));
    odd.setShotBytes(0x82, word(0x0301));
    odd.setShotBytes(0x84, word(0x0400));
    odd.setShotBytes(0x86, word(0x0101));
    odd.setShotBytes(
        0x0101, record({0.0f, -0.0f, -250.0f, nan, -nan, inf, -inf,
                        std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max(),
                        0.04f, 0.05f, 9999.95f, 1234.5f, 301.25f}));
    odd.setShotBytes(0x0301, record({}));
    odd.setShotBytes(0x0400, record({300.0f}));
    write(dir / "odd-velocities", shotImage(odd));
    // The same set with the first string's blocks answered short and the
    // next two records not at all: the first string lists what arrived, and
    // the fourth, the same record read again whole, lists every shot.
    write(dir / "record-read-again", withAnswers(shotImage(odd), {32, 32, 32, 0, 0, 0, 0, 0}));

    // The demo set with short answers: the directory whole, then blocks of
    // 31, 0, 1, 5 and 17 bytes.
    write(dir / "demo-short-blocks", withAnswers(shotImage(demo), {32, 32, 31, 0, 1, 32, 5, 17}));
    // The first string's record answers nothing: its count did not arrive
    // and it is skipped; the others follow.
    write(dir / "count-missing", withAnswers(shotImage(demo), {32, 32, 0}));
    // The directory's second block comes short: nothing is listed.
    write(dir / "directory-short", withAnswers(shotImage(demo), {32, 16}));
    // The 255-slot record with one short block in its middle (reads: the
    // directory, 8160 twice, 8128, then 0x0400 and its blocks).
    Bytes answers(60, 32);
    answers[16] = 3;
    write(dir / "long-record-hole", withAnswers(edgeImage, answers));
}

Bytes bfmSeed(bool debug, const Bytes &memory, const Bytes &answers = {})
{
    Bytes bytes{uint8_t(debug ? 1 : 0)};
    bytes.insert(bytes.end(), memory.begin(), memory.begin() + long(kBfmBytes));
    bytes.insert(bytes.end(), answers.begin(), answers.end());
    return bytes;
}

Bytes bfmWords(const std::vector<uint16_t> &words)
{
    sim::Scenario scenario;
    scenario.setBfmWords(words);
    return scenario.bfmMemory();
}

void writeBfmSeeds(const fs::path &dir)
{
    fs::create_directories(dir);
    const Bytes demo = sim::Scenario::demo().bfmMemory();
    write(dir / "demo", bfmSeed(false, demo));
    write(dir / "demo-debug", bfmSeed(true, demo));
    write(dir / "n0", bfmSeed(false, bfmWords({0, 0, 0, 0, 0x011D})));
    write(dir / "n0-debug", bfmSeed(true, bfmWords({0})));
    write(dir / "n4", bfmSeed(false, bfmWords({4, 0, 0, 0, 0x011D})));
    write(dir / "n7", bfmSeed(false, bfmWords({7, 0, 0, 0, 0x011D, 0x107B, 0x087B})));
    write(dir / "n7-debug",
          bfmSeed(true, bfmWords({7, 0x1111, 0x2222, 0x3333, 0x011D, 0x107B, 0x087B})));
    write(dir / "negative-zeros", bfmSeed(false, bfmWords({11, 0, 0, 0, 0x0005, 0x0800, 0x0000,
                                                           0x0000, 0x1000, 0x1000, 0x1000})));
    write(dir / "end-marker",
          bfmSeed(false, bfmWords({100, 0, 0, 0, 0x011D, 0x107B, 0x087B, 0xF8A5, 0x107B})));
    std::vector<uint16_t> full(414, 0x17FF); // 0.1 inch on, the heaviest weight
    full[0] = 414;
    full[4] = 0x07FF;
    write(dir / "n414", bfmSeed(false, bfmWords(full)));
    full[0] = 415;
    write(dir / "n415", bfmSeed(false, bfmWords(full)));
    full[0] = 0xFFFF;
    write(dir / "n65535-debug", bfmSeed(true, bfmWords(full)));
    // Block 0x0020 comes short: the decoder stops at the hole.
    Bytes answers(26, 32);
    answers[1] = 7;
    write(dir / "demo-short-block", bfmSeed(false, demo, answers));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIRECTORY\n", argv[0]);
        return 2;
    }
    const fs::path corpus(argv[1]);
    writeShotSeeds(corpus / "fuzz_shots");
    writeBfmSeeds(corpus / "fuzz_bfm");
    return 0;
}
