/*
 * Builds the two simulated memories and reads scenario text into them. ScenarioParser takes the
 * text one line at a time, checks each directive and only collects its values in fields. build()
 * then applies them to a Scenario in a fixed order: the demo set or an empty unit, then shot
 * strings, then the BFM curve or words, then raw byte patches. Every write goes through putWord or
 * putBytes, which wrap addresses at 64 KiB, and every read wraps the same way. encodeBfmSample and
 * setBfmCurve turn pounds and inches into tenths held in 16-bit words.
 */
#include "sim/Scenario.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <stdexcept>

namespace sim
{

namespace
{

// Stores the word big-endian, high byte first. Both bytes wrap on their own, so address 0xFFFF
// puts the high byte at 0xFFFF and the low byte at 0x0000.
void putWord(std::vector<uint8_t> &memory, size_t address, uint16_t word)
{
    memory[address % MemorySize] = uint8_t(word >> 8);
    memory[(address + 1) % MemorySize] = uint8_t(word & 0xFF);
}

void putBytes(std::vector<uint8_t> &memory, uint16_t address, const std::vector<uint8_t> &bytes)
{
    // address + i is computed in size_t before the modulo, so a run from 0xFFFE of three bytes
    // lands at 0xFFFE, 0xFFFF and 0x0000.
    for (size_t i = 0; i < bytes.size(); ++i)
        memory[(address + i) % MemorySize] = bytes[i];
}

std::vector<uint8_t> readWrapped(const std::vector<uint8_t> &memory, uint16_t address, size_t count)
{
    std::vector<uint8_t> bytes(count);
    // A count above MemorySize just repeats the memory from the start.
    for (size_t i = 0; i < count; ++i)
        bytes[i] = memory[(address + i) % MemorySize];
    return bytes;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // -1 marks a character that is no hex digit; parseHexBytes rejects the whole text on it.
    return -1;
}

// The demo bow: a compound bow braced at 7 in, drawn 21 in. The force rises
// to a plateau that peaks at 70 lb, falls through the cams' let-off into a
// valley at about 20 lb, and the archer lets down half an inch at the end,
// at a little less force than on the way out (the curve's hysteresis).
double demoBowForce(double drawn)
{
    // The pieces meet where they join. A quarter sine rises to 68.8 at 6 in. A half sine adds up
    // to 1.2, giving 70.0 at 9.5 in and 68.8 again at 13. A smoothstep falls to 20.0 at 18 in. A
    // final half sine dips to 19.4 at 19.5 in and is back to 20.0 at 21.
    const double pi = std::numbers::pi;
    const double plateau = 68.8;
    if (drawn <= 6.0)
        return plateau * std::sin(pi / 2 * drawn / 6.0);
    if (drawn <= 13.0)
        return plateau + 1.2 * std::sin(pi * (drawn - 6.0) / 7.0);
    if (drawn <= 18.0) {
        const double t = (drawn - 13.0) / 5.0;
        return plateau - (plateau - 20.0) * t * t * (3.0 - 2.0 * t);
    }
    return 20.0 - 0.6 * std::sin(pi * (drawn - 18.0) / 3.0);
}

std::vector<BfmSample> demoBowCurve()
{
    std::vector<BfmSample> samples;
    // 210 forward samples at 0.1, 0.2 ... 21.0 in.
    for (int step = 1; step <= 210; ++step)
        samples.push_back({demoBowForce(step / 10.0), true});
    // Five steps back, from 20.9 down to 20.5 in, each 1 lb under the forward force there. That
    // makes 215 samples, so N = 220, well under 414.
    for (int step = 209; step >= 205; --step)
        samples.push_back({demoBowForce(step / 10.0) - 1.0, false});
    return samples;
}

// --- the scenario file --------------------------------------------------------

std::optional<double> parseDecimal(std::string_view token)
{
    // from_chars accepts no leading '+', so it is removed here. A lone "+" becomes empty and is
    // rejected.
    if (!token.empty() && token.front() == '+')
        token.remove_prefix(1);
    double value = 0.0;
    const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    // The end check rejects trailing text, so "301.2x" is not a number.
    if (token.empty() || ec != std::errc() || end != token.data() + token.size())
        return std::nullopt;
    return value;
}

// An unsigned number, decimal or 0x-prefixed hexadecimal, at most max.
std::optional<uint32_t> parseUnsigned(std::string_view token, uint32_t max)
{
    int base = 10;
    // Only a prefix followed by digits counts as hex. "0x" alone is read as decimal, stops after
    // the 0 and fails the end check.
    if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) {
        base = 16;
        token.remove_prefix(2);
    }
    uint32_t value = 0;
    const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value, base);
    // A value above max, such as 0x10000 for max 0xFFFF, is rejected. So is one too big for 32
    // bits, through ec.
    if (token.empty() || ec != std::errc() || end != token.data() + token.size() || value > max)
        return std::nullopt;
    return value;
}

std::vector<std::string> splitWords(const std::string &line)
{
    // Any run of whitespace separates words, including the '\r' a CRLF line keeps.
    std::istringstream stream(line);
    std::vector<std::string> words;
    for (std::string word; stream >> word;)
        words.push_back(word);
    return words;
}

std::string joinFrom(const std::vector<std::string> &words, size_t first)
{
    std::string text;
    for (size_t i = first; i < words.size(); ++i) {
        if (!text.empty())
            text += ' ';
        text += words[i];
    }
    return text;
}

// One instance parses one text. Each directive only records its values, so the checks that involve
// several lines, such as samples needing a baseline, wait until build().
class ScenarioParser
{
public:
    explicit ScenarioParser(std::string sourceName) : m_source(std::move(sourceName)) {}

    std::optional<Scenario> parse(const std::string &text, std::string *error);

private:
    struct RawBytes {
        bool bfm;
        uint16_t address;
        std::vector<uint8_t> bytes;
    };

    bool parseLine(const std::vector<std::string> &words);
    bool parseString(const std::vector<std::string> &words);
    bool parseBfm(const std::vector<std::string> &words);
    bool parseRawBytes(const std::vector<std::string> &words, bool bfm);
    bool fail(const std::string &message);
    std::optional<Scenario> build();

    std::string m_source;
    size_t m_lineNumber = 0;
    // 0 until the first non-blank line has been parsed; 'demo' uses it to tell that it came first.
    size_t m_firstDirectiveLine = 0;
    std::string m_error;

    bool m_demo = false;
    std::vector<std::vector<float>> m_strings;
    std::optional<double> m_baseline;
    std::vector<BfmSample> m_samples;
    // The line of the first 'bfm samples', kept so that a missing baseline can be reported there.
    size_t m_samplesLine = 0;
    // Set, possibly to an empty list, by any 'bfm words' line, so that the mixing checks see it
    // even when no words were given.
    std::optional<std::vector<uint16_t>> m_words;
    std::vector<RawBytes> m_rawBytes;
};

bool ScenarioParser::fail(const std::string &message)
{
    // Always returns false, so a parse step can end with return fail(...). The message uses the
    // current m_lineNumber.
    m_error = m_source + ":" + std::to_string(m_lineNumber) + ": " + message;
    return false;
}

std::optional<Scenario> ScenarioParser::parse(const std::string &text, std::string *error)
{
    std::istringstream stream(text);
    std::string line;
    bool ok = true;
    // Parsing stops at the first failing line, so m_lineNumber still names it when the message is
    // built.
    while (ok && std::getline(stream, line)) {
        ++m_lineNumber;
        // '#' starts a comment anywhere on the line, even in the middle of a word.
        if (const size_t hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        const std::vector<std::string> words = splitWords(line);
        if (words.empty())
            continue;
        ok = parseLine(words);
        // Set only after parseLine, so a 'demo' on the first directive line still sees 0 and is
        // accepted.
        if (m_firstDirectiveLine == 0)
            m_firstDirectiveLine = m_lineNumber;
    }
    std::optional<Scenario> scenario;
    if (ok)
        scenario = build();
    // Covers both a failed line and a failure found by build().
    if (!scenario && error)
        *error = m_error;
    return scenario;
}

bool ScenarioParser::parseLine(const std::vector<std::string> &words)
{
    const std::string &directive = words.front();
    if (directive == "demo") {
        if (words.size() != 1)
            return fail("'demo' takes nothing after it");
        if (m_firstDirectiveLine != 0)
            return fail("'demo' must come before every other line");
        m_demo = true;
        return true;
    }
    if (directive == "string")
        return parseString(words);
    if (directive == "bfm")
        return parseBfm(words);
    if (directive == "shot-bytes")
        return parseRawBytes(words, false);
    if (directive == "bfm-bytes")
        return parseRawBytes(words, true);
    return fail("unknown line '" + directive +
                "' (expected demo, string, bfm, shot-bytes or bfm-bytes)");
}

bool ScenarioParser::parseString(const std::vector<std::string> &words)
{
    if (m_strings.size() == MaxStrings)
        return fail("more than " + std::to_string(MaxStrings) + " strings");
    // words holds at least the directive itself, so the subtraction cannot wrap. A string line
    // with no velocities gives a record whose count is 0.
    if (words.size() - 1 > MaxSlots)
        return fail("a string holds at most " + std::to_string(MaxSlots) + " shots, this one has " +
                    std::to_string(words.size() - 1));
    std::vector<float> velocities;
    for (size_t i = 1; i < words.size(); ++i) {
        const std::optional<double> value = parseDecimal(words[i]);
        if (!value)
            return fail("'" + words[i] + "' is not a velocity (a number such as 301.2)");
        // Narrowed to float because the unit stores single precision.
        velocities.push_back(float(*value));
    }
    m_strings.push_back(std::move(velocities));
    return true;
}

bool ScenarioParser::parseBfm(const std::vector<std::string> &words)
{
    const std::string what = words.size() > 1 ? words[1] : std::string();
    if (what == "baseline") {
        if (m_words)
            return fail("'bfm baseline' cannot be mixed with 'bfm words'");
        if (m_baseline)
            return fail("a second 'bfm baseline'");
        const std::optional<double> inches =
            words.size() == 3 ? parseDecimal(words[2]) : std::nullopt;
        // 204.7 gives 2047, the mask, and passes; 204.75 rounds to 2048 and fails.
        if (!inches || *inches < 0.0 || std::lround(*inches * 10) > BfmWeightMask)
            return fail("'bfm baseline' needs one distance in inches from 0 to 204.7");
        m_baseline = inches;
        return true;
    }
    if (what == "samples") {
        if (m_words)
            return fail("'bfm samples' cannot be mixed with 'bfm words'");
        // Samples may be spread over several lines; each line appends to the same list.
        if (m_samplesLine == 0)
            m_samplesLine = m_lineNumber;
        for (size_t i = 2; i < words.size(); ++i) {
            std::string_view token = words[i];
            BfmSample sample;
            // '<' marks a step back (further false). '>' or no prefix means a step on.
            if (!token.empty() && (token.front() == '<' || token.front() == '>')) {
                sample.further = token.front() == '>';
                token.remove_prefix(1);
            }
            const std::optional<double> weight = parseDecimal(token);
            if (!weight || std::lround(std::fabs(*weight) * 10) > BfmWeightMask)
                return fail("'" + words[i] +
                            "' is not a sample (a weight in pounds from -204.7 to 204.7, "
                            "with < in front for a step back)");
            sample.weightLb = *weight;
            m_samples.push_back(sample);
            // Checked after each append, against 414 - 5 = 409 samples.
            if (m_samples.size() > BfmMaxWords - BfmHeaderWords)
                return fail("more than " + std::to_string(BfmMaxWords - BfmHeaderWords) +
                            " samples: the record would not fit in the unit's 832 bytes (use "
                            "'bfm words' for a record that is too long on purpose)");
        }
        return true;
    }
    if (what == "words") {
        if (m_baseline || !m_samples.empty())
            return fail("'bfm words' cannot be mixed with 'bfm baseline' or 'bfm samples'");
        // Several 'bfm words' lines append to one list.
        if (!m_words)
            m_words.emplace();
        for (size_t i = 2; i < words.size(); ++i) {
            const std::optional<uint32_t> word = parseUnsigned(words[i], 0xFFFF);
            if (!word)
                return fail("'" + words[i] + "' is not a 16-bit word (such as 0x107B or 4219)");
            m_words->push_back(uint16_t(*word));
        }
        // The last word must end by 0xFFFF, so at most 32766 words fit.
        if (BfmFirstWordAddress + 2 * m_words->size() > MemorySize)
            return fail("the words run past the end of the 64 KiB memory");
        return true;
    }
    return fail("'bfm' must be followed by baseline, samples or words");
}

bool ScenarioParser::parseRawBytes(const std::vector<std::string> &words, bool bfm)
{
    const std::optional<uint32_t> address =
        words.size() > 1 ? parseUnsigned(words[1], 0xFFFF) : std::nullopt;
    if (!address)
        return fail("'" + words[0] + "' needs an address from 0 to 0xFFFF, then bytes in hex");
    // The rest of the line is joined back together, so "06FF" and "06 FF" read alike.
    const std::optional<std::vector<uint8_t>> bytes = parseHexBytes(joinFrom(words, 2));
    if (!bytes || bytes->empty())
        return fail("'" + joinFrom(words, 2) + "' is not a list of hex bytes (such as 06 FF 43)");
    // Kept in file order, so a later patch overwrites an earlier one at the same address.
    m_rawBytes.push_back({bfm, uint16_t(*address), *bytes});
    return true;
}

std::optional<Scenario> ScenarioParser::build()
{
    // A baseline without samples is allowed and gives a record with N = 5.
    if (!m_samples.empty() && !m_baseline) {
        m_lineNumber = m_samplesLine;
        fail("'bfm samples' without a 'bfm baseline'");
        return std::nullopt;
    }
    // Lines in the file replace parts of the demo. A shorter BFM record leaves the demo's later
    // words in memory, past its own N.
    Scenario scenario = m_demo ? Scenario::demo() : Scenario();
    if (!m_strings.empty())
        scenario.setShotStrings(m_strings);
    if (m_baseline)
        scenario.setBfmCurve(*m_baseline, m_samples);
    if (m_words)
        scenario.setBfmWords(*m_words);
    // Raw bytes come last so that they can patch what the lines above built.
    for (const RawBytes &raw : m_rawBytes) {
        if (raw.bfm)
            scenario.setBfmBytes(raw.address, raw.bytes);
        else
            scenario.setShotBytes(raw.address, raw.bytes);
    }
    return scenario;
}

} // namespace

uint16_t encodeBfmSample(const BfmSample &sample)
{
    // A weight below 0.05 lb either way rounds to 0 tenths. Those get no negative bit, so no
    // negative zero is encoded.
    const long tenths = std::lround(std::fabs(sample.weightLb) * 10.0);
    if (!std::isfinite(sample.weightLb) || tenths > BfmWeightMask)
        throw std::invalid_argument("BFM sample weight out of range: " +
                                    std::to_string(sample.weightLb));
    uint16_t word = uint16_t(tenths);
    // Example: -12.34 lb, drawn further on, gives 123 = 0x007B, then 0x087B with the negative bit,
    // then 0x187B with the further bit.
    if (sample.weightLb < 0.0 && tenths != 0)
        word |= BfmNegativeBit;
    if (sample.further)
        word |= BfmFurtherBit;
    return word;
}

std::optional<std::vector<uint8_t>> parseHexBytes(const std::string &text)
{
    std::vector<uint8_t> bytes;
    for (const std::string &word : splitWords(text)) {
        // An odd-length word such as "6FF" is rejected. Text with no words gives an empty list,
        // not nullopt.
        if (word.size() % 2 != 0)
            return std::nullopt;
        for (size_t i = 0; i < word.size(); i += 2) {
            const int high = hexDigit(word[i]);
            const int low = hexDigit(word[i + 1]);
            if (high < 0 || low < 0)
                return std::nullopt;
            bytes.push_back(uint8_t(high * 16 + low));
        }
    }
    return bytes;
}

Scenario::Scenario() : m_shotMemory(MemorySize, 0x00), m_bfmMemory(MemorySize, 0x00)
{
    // The rest of memory stays 00, so with all 32 directory entries at 0xFFFF the BFM word N reads
    // 0.
    for (size_t entry = 0; entry < MaxStrings; ++entry)
        putWord(m_shotMemory, StringDirectoryAddress + 2 * entry, 0xFFFF);
}

Scenario Scenario::demo()
{
    Scenario scenario;
    // The 0.0 in the second string is its empty slot.
    scenario.setShotStrings({
        {301.2f, 302.5f, 300.8f, 301.9f, 302.1f},
        {287.4f, 288.1f, 0.0f, 286.9f, 287.7f, 288.5f, 287.2f},
        {332.6f, 331.9f, 333.4f, 332.1f},
    });
    scenario.setBfmCurve(7.0, demoBowCurve());
    return scenario;
}

std::optional<Scenario> Scenario::load(const std::string &path, std::string *error)
{
    // Read in binary so the text reaches the parser unchanged; the '\r' of CRLF lines is dropped
    // later as whitespace.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        if (error)
            *error = path + ": cannot be read";
        return std::nullopt;
    }
    std::ostringstream text;
    text << file.rdbuf();
    return parse(text.str(), error, path);
}

std::optional<Scenario> Scenario::parse(const std::string &text, std::string *error,
                                        const std::string &sourceName)
{
    return ScenarioParser(sourceName).parse(text, error);
}

void Scenario::setShotStrings(const std::vector<std::vector<float>> &strings)
{
    if (strings.size() > MaxStrings)
        throw std::invalid_argument("more than 32 shot strings");
    // Records follow one another without gaps. In the demo, the first string's 5 slots fill 0x0100
    // to 0x0114, the second (7 slots, 29 bytes) starts at 0x0115, and the third at 0x0132. Even 32
    // records of 255 slots end below 0x80A0, so writes here never wrap.
    size_t record = FirstStringRecordAddress;
    for (size_t entry = 0; entry < MaxStrings; ++entry) {
        if (entry >= strings.size()) {
            // Entries past the last string are reset to 0xFFFF. This replaces any longer directory
            // written before.
            putWord(m_shotMemory, StringDirectoryAddress + 2 * entry, 0xFFFF);
            continue;
        }
        const std::vector<float> &slots = strings[entry];
        if (slots.size() > MaxSlots)
            throw std::invalid_argument("more than 255 shots in one string");
        putWord(m_shotMemory, StringDirectoryAddress + 2 * entry, uint16_t(record));
        m_shotMemory[record] = uint8_t(slots.size());
        for (size_t slot = 0; slot < slots.size(); ++slot) {
            // The float's IEEE-754 bits are written high half first, which makes the value
            // big-endian in memory.
            const uint32_t bits = std::bit_cast<uint32_t>(slots[slot]);
            const size_t at = record + 1 + 4 * slot;
            putWord(m_shotMemory, at, uint16_t(bits >> 16));
            putWord(m_shotMemory, at + 2, uint16_t(bits & 0xFFFF));
        }
        record += 1 + 4 * slots.size();
    }
}

void Scenario::setShotBytes(uint16_t address, const std::vector<uint8_t> &bytes)
{
    putBytes(m_shotMemory, address, bytes);
}

void Scenario::setBfmCurve(double baselineInches, const std::vector<BfmSample> &samples)
{
    // For example, 7.0 in becomes 70.
    const long baseline = std::lround(baselineInches * 10.0);
    if (!std::isfinite(baselineInches) || baseline < 0 || baseline > BfmWeightMask)
        throw std::invalid_argument("BFM baseline out of range (0 to 204.7 in)");
    // Checked before anything is written, so a record that is too long leaves memory as it was.
    if (BfmHeaderWords + samples.size() > BfmMaxWords)
        throw std::invalid_argument("BFM record too long for the unit's 832 bytes");
    // N counts the five header words, so three samples give N = 8. Words 1 to 3 are written as
    // zeros.
    std::vector<uint16_t> words = {uint16_t(BfmHeaderWords + samples.size()), 0, 0, 0,
                                   uint16_t(baseline)};
    for (const BfmSample &sample : samples)
        words.push_back(encodeBfmSample(sample));
    setBfmWords(words);
}

void Scenario::setBfmWords(const std::vector<uint16_t> &words)
{
    // Only the upper end of memory is checked; N and the size of the record are taken as given.
    if (BfmFirstWordAddress + 2 * words.size() > MemorySize)
        throw std::invalid_argument("BFM words run past the end of the memory");
    for (size_t i = 0; i < words.size(); ++i)
        putWord(m_bfmMemory, BfmFirstWordAddress + 2 * i, words[i]);
}

void Scenario::setBfmBytes(uint16_t address, const std::vector<uint8_t> &bytes)
{
    putBytes(m_bfmMemory, address, bytes);
}

std::vector<uint8_t> Scenario::readShot(uint16_t address, size_t count) const
{
    // The requested bytes are copied out of the shot memory, so a read can run past 0xFFFF and
    // wrap to 0x0000.
    return readWrapped(m_shotMemory, address, count);
}

std::vector<uint8_t> Scenario::readBfm(uint16_t address, size_t count) const
{
    return readWrapped(m_bfmMemory, address, count);
}

} // namespace sim
