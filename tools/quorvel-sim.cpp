// quorvel-sim: plays an Orvane chronograph on a pseudo-terminal.
//
// Prints the device path as the first line on standard output, then answers
// the unit's link protocol until SIGINT or SIGTERM (or its own hang-up, when
// asked for one). See tools/README.md.

#include "sim/ChronographSimulator.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Printed on standard output by --help or -h, which then exit with status 0; a usage error only
// points to it.
const char Usage[] =
    "Usage: quorvel-sim [OPTION]...\n"
    "Plays an Orvane chronograph on a pseudo-terminal and prints its device path.\n"
    "\n"
    "  --scenario FILE       answer from the memories in FILE (default: the demo set)\n"
    "  --link PATH           also make PATH a symbolic link to the device\n"
    "  --verbose             print every frame received on standard error\n"
    "  --line-rate           send answers at the pace of 115200 baud, 11 bits a byte\n"
    "Faults:\n"
    "  --no-enq-answer       do not answer 05\n"
    "  --enq-answer HEX      answer 05 with this byte instead of 06\n"
    "  --after-enq-answer HEX  send these bytes after the answer to 05\n"
    "  --short ADDR:N        answer a block read at ADDR with only N bytes (repeatable)\n"
    "  --delay MS            wait MS milliseconds before every answer (2 is realistic)\n"
    "  --garbage HEX         send these bytes instead of every answer\n"
    "  --hang-up-after K     answer K frames, then hang up when the next one comes\n"
    "HEX is pairs of hex digits (\"06FF\" or \"06 FF\"); ADDR is decimal or 0x-hexadecimal.\n";

// Reads the whole text as one number, in base 16 after a 0x or 0X prefix and otherwise base 10:
// "0x80" gives 128 and "80" gives 80. Empty text, trailing characters such as "80ms" and values
// too large for Number all fail.
template <typename Number> bool parseNumber(std::string_view text, Number &value)
{
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

// Always returns false, so that parseOptions can return it directly and main turns it into exit
// status 2.
bool usageError(const std::string &message)
{
    std::fprintf(stderr, "quorvel-sim: %s\nTry 'quorvel-sim --help'.\n", message.c_str());
    return false;
}

// Empty paths mean the option was not given; the faults go unchanged to the simulator.
struct Options {
    std::string scenarioPath;
    std::string linkPath;
    bool verbose = false;
    sim::Faults faults;
};

// Options without values are matched first; every other argument takes the next one as its value,
// so an unknown option in last place is reported as missing a value. Repeats overwrite, except
// --short, whose faults accumulate.
bool parseOptions(int argc, char **argv, Options &options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            std::fputs(Usage, stdout);
            std::exit(0);
        }
        if (option == "--verbose") {
            options.verbose = true;
            continue;
        }
        if (option == "--line-rate") {
            options.faults.lineRate = true;
            continue;
        }
        if (option == "--no-enq-answer") {
            options.faults.noEnqAnswer = true;
            continue;
        }
        if (i + 1 >= argc)
            return usageError("unknown option or missing value: " + option);
        const std::string value = argv[++i];
        if (option == "--scenario") {
            options.scenarioPath = value;
        } else if (option == "--link") {
            options.linkPath = value;
        } else if (option == "--enq-answer") {
            const auto bytes = sim::parseHexBytes(value);
            if (!bytes || bytes->size() != 1)
                return usageError("--enq-answer needs one hex byte, such as 15");
            options.faults.enqAnswer = bytes->front();
        } else if (option == "--after-enq-answer" || option == "--garbage") {
            // Both options share one check; the option's name then picks which fault field gets
            // the bytes.
            const auto bytes = sim::parseHexBytes(value);
            if (!bytes || bytes->empty())
                return usageError(option + " needs hex bytes, such as \"0D 0A\"");
            (option == "--garbage" ? options.faults.garbage : options.faults.afterEnqAnswer) =
                *bytes;
        } else if (option == "--short") {
            const size_t colon = value.find(':');
            sim::ShortAnswer fault;
            uint32_t address = 0;
            // The address is parsed into 32 bits and checked against 0xFFFF, so "0x10000:5" is
            // refused rather than wrapping to 0; "0x80:31" gives address 128 and count 31.
            if (colon == std::string::npos ||
                !parseNumber(std::string_view(value).substr(0, colon), address) ||
                address > 0xFFFF ||
                !parseNumber(std::string_view(value).substr(colon + 1), fault.count))
                return usageError("--short needs ADDR:N, such as 0x80:31");
            fault.address = uint16_t(address);
            options.faults.shortAnswers.push_back(fault);
        } else if (option == "--delay") {
            unsigned ms = 0;
            if (!parseNumber(value, ms))
                return usageError("--delay needs milliseconds");
            options.faults.answerDelay = std::chrono::milliseconds(ms);
        } else if (option == "--hang-up-after") {
            // Zero is accepted: the simulator then hangs up at the first recognised frame without
            // answering it.
            size_t frames = 0;
            if (!parseNumber(value, frames))
                return usageError("--hang-up-after needs a number of frames");
            options.faults.hangUpAfterFrames = frames;
        } else {
            return usageError("unknown option: " + option);
        }
    }
    return true;
}

// Points the link at the device, replacing an old symbolic link (from an
// earlier run) but never a real file.
bool makeLink(const std::string &link, const std::string &target)
{
    // lstat looks at the link itself, so an old link whose device is gone is still found and
    // replaced, while a missing path goes straight to symlink.
    struct stat status = {};
    if (::lstat(link.c_str(), &status) == 0) {
        if (!S_ISLNK(status.st_mode)) {
            std::fprintf(stderr, "quorvel-sim: %s exists and is not a symbolic link\n",
                         link.c_str());
            return false;
        }
        ::unlink(link.c_str());
    }
    if (::symlink(target.c_str(), link.c_str()) != 0) {
        std::fprintf(stderr, "quorvel-sim: cannot make the link %s: %s\n", link.c_str(),
                     std::strerror(errno));
        return false;
    }
    return true;
}

// Removes the link only while it still points at this run's device; a link pointed elsewhere
// since, or a path that is no link, is left alone.
void removeLink(const std::string &link, const std::string &target)
{
    char pointsTo[4096];
    const ssize_t length = ::readlink(link.c_str(), pointsTo, sizeof pointsTo - 1);
    if (length >= 0 && std::string(pointsTo, size_t(length)) == target)
        ::unlink(link.c_str());
}

void printFrame(const sim::ReceivedFrame &frame)
{
    // Both labels are eight characters wide so the hex bytes line up; a space, two digits and the
    // terminator fill hex exactly.
    std::string text = frame.recognised ? "received" : "skipped ";
    char hex[4];
    for (uint8_t byte : frame.bytes) {
        std::snprintf(hex, sizeof hex, " %02X", byte);
        text += hex;
    }
    std::fprintf(stderr, "quorvel-sim: %s\n", text.c_str());
}

} // namespace

// Exits with 2 for a usage error, 1 when the scenario, line or link cannot be made, otherwise 0.
int main(int argc, char **argv)
{
    Options options;
    if (!parseOptions(argc, argv, options))
        return 2;

    // The demo set is replaced only when the given file loads; a load failure ends the program
    // before any line is made.
    sim::Scenario scenario = sim::Scenario::demo();
    if (!options.scenarioPath.empty()) {
        std::string error;
        std::optional<sim::Scenario> loaded = sim::Scenario::load(options.scenarioPath, &error);
        if (!loaded) {
            std::fprintf(stderr, "quorvel-sim: %s\n", error.c_str());
            return 1;
        }
        scenario = std::move(*loaded);
    }

    // The signals that end the program are taken by sigtimedwait below; they
    // are blocked before the serving thread starts, so that it inherits the
    // mask and never takes them itself.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Ignored so that a write to a pipe whose reader has gone fails with EPIPE instead of ending
    // the program.
    std::signal(SIGPIPE, SIG_IGN);

    sim::ChronographSimulator simulator(std::move(scenario), options.faults);
    if (options.verbose)
        simulator.setFrameObserver(printFrame);
    std::string error;
    if (!simulator.start(&error)) {
        std::fprintf(stderr, "quorvel-sim: %s\n", error.c_str());
        return 1;
    }
    const std::string device = simulator.devicePath();
    // The link is made before the path is printed, so whoever waits for the first line can also
    // use the link.
    if (!options.linkPath.empty() && !makeLink(options.linkPath, device))
        return 1;
    std::printf("%s\n", device.c_str());
    // Standard output may be a pipe and so fully buffered; without the flush the reader would not
    // see the path until exit.
    std::fflush(stdout);

    // Wake now and then to notice a hang-up, which ends the program too.
    const timespec interval{0, 200'000'000};
    while (simulator.isRunning()) {
        // Takes one pending stop signal and returns its number, or -1 when the interval passes;
        // isRunning() is then asked again, so a hang-up is noticed within about 200 ms.
        const int signal = sigtimedwait(&stopSignals, nullptr, &interval);
        if (signal > 0)
            break;
    }
    // A hang-up is reported only with --verbose and still ends with status 0.
    if (options.verbose && simulator.hasHungUp())
        std::fprintf(stderr, "quorvel-sim: hung up\n");
    // After a hang-up the serving thread has already ended, so the join inside returns at once.
    simulator.stop();
    if (!options.linkPath.empty())
        removeLink(options.linkPath, device);
    return 0;
}
