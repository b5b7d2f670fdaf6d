/*
 * Runs one real download session against a simulated unit in the same process and collects
 * everything it leaves behind, along with helpers that split CR LF text, check a report's opening
 * lines and compare two downloads. The first call builds one working directory for the whole
 * process, writes its settings file there, and installs the fixed clock and the recording modal
 * host. Each run enters that directory only while the session runs. The simulated link's answer
 * cut records every frame and shortens block reads as the request asks. Once the session ends, its
 * files are read back and the boxes, the record lines, the image and the counters are moved into
 * the result.
 */
#include "FuzzDownload.h"

#include "download/DownloadMode.h"
#include "download/DownloadSession.h"
#include "download/ReportFormat.h"
#include "platform/LocalTime.h"
#include "platform/RecordingModalHost.h"
#include "simlink/SimulatedLink.h"
#include "support/FixedTestTime.h"
#include "support/InProcessRig.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

namespace fuzzdownload
{

namespace
{

// The working directory of every download of the process, with its
// settings file, the fixed clock and the recording modal host.
struct Workplace {
    std::string directory;
    platform::RecordingModalHost modal;

    Workplace()
    {
        // In memory where there is a place for it: every download syncs its
        // result files, which on a disk would take most of the fuzzer's time.
        const char *tmp = std::getenv("TMPDIR");
        // TMPDIR is used when it is set and not empty, otherwise /tmp; /dev/shm overrides both
        // whenever it is writable and searchable.
        std::string base = tmp && *tmp ? tmp : "/tmp";
        if (::access("/dev/shm", W_OK | X_OK) == 0)
            base = "/dev/shm";
        std::string pattern = base + "/quorvel-fuzz-XXXXXX";
        // mkdtemp fills in the XXXXXX in place, so the buffer is passed by data() and the
        // directory name is taken from it afterwards.
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a working directory");
        directory = pattern;
        std::ofstream(directory + "/Quorvel.ini") << "[General]\nEE_READ_TIMER=50\n";
        platform::setLocalTimeSource(testsupport::fixedTestTime);
        platform::setModalHost(&modal);
    }
    ~Workplace()
    {
        // The global host is unset first, because the modal member it points to is destroyed right
        // after this body runs.
        platform::setModalHost(nullptr);
        for (const char *name :
             {"Quorvel.ini", "shots.txt", "shots.log", "bfm.txt", "bfm.log", "out.csv"})
            ::unlink((directory + '/' + name).c_str());
        ::rmdir(directory.c_str());
    }
};

// In the workplace for a download's lifetime only, so that the fuzzer's own
// paths (the corpus, crash files) stay relative to where it was started.
class InWorkplace
{
public:
    // The starting directory is opened before the chdir, so the destructor can return to it by
    // descriptor.
    explicit InWorkplace(const Workplace &place) : m_previous(::open(".", O_RDONLY | O_CLOEXEC))
    {
        if (m_previous < 0 || ::chdir(place.directory.c_str()) != 0)
            throw std::runtime_error("cannot enter the working directory");
    }
    ~InWorkplace()
    {
        // A destructor cannot throw, and carrying on from the wrong directory would leave the
        // fuzzer's own files there, so a failure aborts.
        if (::fchdir(m_previous) != 0)
            std::abort();
        ::close(m_previous);
    }
    InWorkplace(const InWorkplace &) = delete;
    InWorkplace &operator=(const InWorkplace &) = delete;

private:
    int m_previous;
};

Workplace &workplace()
{
    // As a function-local static, it is built on the first call and lives until the process exits,
    // so every download shares one directory.
    static Workplace place;
    return place;
}

// An unopenable file gives nullopt, which is how Download marks a file the run did not make.
std::optional<std::string> readFile(const char *name)
{
    std::ifstream file(name, std::ios::binary);
    if (!file)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

} // namespace

Download runDownload(const sim::Scenario &unitContents, const Request &request)
{
    Workplace &place = workplace();
    const InWorkplace inside(place);
    const bool shots = request.mode == MODE_SHOTS;
    const char *reportName = shots ? "shots.txt" : "bfm.txt";
    const char *logName = shots ? "shots.log" : "bfm.log";
    // The previous run's files are removed first, so the reads below see only what this run wrote.
    for (const char *name : {reportName, logName, "out.csv"})
        ::unlink(name);

    Download download;
    sim::SimulatedLink unit(unitContents);
    size_t blockReads = 0;
    unit.setAnswerCut([&](const std::vector<uint8_t> &frame, size_t length) {
        size_t count = length;
        // Only frames starting with 0x04 count as block reads. For example, with blockAnswers {5}
        // and a 32-byte answer, the first read sends 5 bytes, while an entry not below the length,
        // or any read past the list's end, is answered whole.
        if (frame.front() == 0x04) {
            if (blockReads < request.blockAnswers.size() &&
                request.blockAnswers[blockReads] < length)
                count = request.blockAnswers[blockReads];
            ++blockReads;
        }
        download.frames.push_back({frame, count});
        return count;
    });
    testsupport::RecordingDownloadHost host(unit);
    DownloadSession session(host);
    session.m_nMode = request.mode;
    session.m_bDebugData = request.debugData ? 1 : 0;
    session.m_bFastReadForced = request.fast;
    place.modal.clear();
    // The queued save answer puts the CSV inside the workplace, where it is read back and later
    // removed.
    place.modal.queueSaveAnswer(QString::fromStdString(place.directory + "/out.csv"));
    session.RunDownload();

    // These relative names are read while still inside the workplace, before inside's destructor
    // leaves it.
    download.report = readFile(reportName);
    download.csv = readFile("out.csv");
    download.log = readFile(logName);
    for (const platform::MessageBoxRequest &box : place.modal.boxes)
        download.boxes.push_back(box.text.toStdString());
    for (const QString &line : host.recordLines)
        download.recordLines.push_back(line.toLatin1().toStdString());
    download.image = std::move(session.m_pBuffer);
    download.complete = session.m_bLastDownloadComplete;
    download.bfmRows = session.m_nBfmRows;
    download.beeps = place.modal.beeps;
    return download;
}

std::optional<std::vector<std::string>> crLfLines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // Every line must end in CR LF. For example, "a\r\nb" and "a\rb\r\n" both give nullopt, while
    // empty text gives no lines.
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            return std::nullopt;
        std::string line = text.substr(start, end - start);
        if (line.find_first_of("\r\n") != std::string::npos)
            return std::nullopt;
        lines.push_back(std::move(line));
        start = end + 2;
    }
    return lines;
}

bool hasReportHeader(const std::vector<std::string> &report)
{
    // The size is checked first, so the three indexes stay in range.
    return report.size() >= 3 && report[0] == kReportTitle && report[1] == kDateLine &&
           report[2].empty();
}

bool sameDownload(const Download &a, const Download &b)
{
    // Frames are compared field by field because Frame declares no equality operator; the image is
    // not compared at all.
    const auto sameFrames = [&] {
        if (a.frames.size() != b.frames.size())
            return false;
        for (size_t i = 0; i < a.frames.size(); ++i) {
            if (a.frames[i].bytes != b.frames[i].bytes ||
                a.frames[i].answered != b.frames[i].answered)
                return false;
        }
        return true;
    };
    return a.report == b.report && a.csv == b.csv && a.log == b.log && a.boxes == b.boxes &&
           a.recordLines == b.recordLines && sameFrames() && a.complete == b.complete &&
           a.bfmRows == b.bfmRows && a.beeps == b.beeps;
}

} // namespace fuzzdownload
