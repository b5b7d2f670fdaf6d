// The shot download: the unit's string directory and every shot string are
// read into the memory image, decoded, and written to shots.txt, the chosen
// CSV file and shots.log; the report then fills the record list.

#include "download/DeviceLink.h"
#include "download/DownloadFiles.h"
#include "download/DownloadHost.h"
#include "download/DownloadSession.h"
#include "download/MemoryImage.h"
#include "download/ShotDecoder.h"
#include "download/TextFormat.h"
#include "platform/ModalHost.h"

using namespace devicelink;

namespace
{

// The names come from the shot mode, so they match the files RunExchange opens and the report that
// readReportLines reads back.
const QString kShotReport = reportFileName(MODE_SHOTS);
const QString kShotLog = logFileName(MODE_SHOTS);
// kErrorBox is for messages that end the listing; kWarningBox is for a string that is skipped
// while the listing goes on.
constexpr unsigned kErrorBox = platform::MB_SYSTEMMODAL | platform::MB_ICONHAND;
constexpr unsigned kWarningBox = platform::MB_SYSTEMMODAL | platform::MB_ICONEXCLAMATION;

void appendLines(std::vector<std::string> &to, const std::vector<std::string> &lines)
{
    to.insert(to.end(), lines.begin(), lines.end());
}

} // namespace

// The exchange runs inside RunExchange, which has already started the log, had the handshake
// answered and opened both files. The result is reported through m_bLastDownloadComplete and the
// files, and the return value is always 0.
int DownloadSession::RetrieveShots()
{
    RunExchange(
        kShotLog, kShotReport,
        [&](DownloadLog &log, ExclusiveTextFile &csv, ExclusiveTextFile &report) {
            // The directory's 32 two-byte entries span 0x80 to 0xBF, two blocks. If either read
            // fails, the lambda returns with no string written and m_bLastDownloadComplete unset.
            if (!ReadBlock(CMD_READ_SHOT_BLOCK, shots::kDirectoryAddress) ||
                !ReadBlock(CMD_READ_SHOT_BLOCK, shots::kDirectorySecondBlock)) {
                return;
            }

            bool complete = true; // every string block arrived whole
            int stringsWritten = 0;
            for (int index = 0; index < shots::kMaxStrings; ++index) {
                const uint16_t address = shots::directoryEntry(*m_pBuffer, index);
                if (address == shots::kEmptyEntry)
                    break;

                // The warning is both logged and shown, and the string counts against
                // completeness; the caller then continues with the next entry.
                auto skipString = [&](const QString &why) {
                    const QString text =
                        QString::asprintf("STRING %02d skipped: ", index + 1) + why;
                    log.write(toCp1252(text) + "\n");
                    platform::AfxMessageBox(text, kWarningBox);
                    complete = false;
                };

                if (!shots::recordBlockFitsImage(address)) {
                    skipString(QString::asprintf(
                        "its record at address %.4X lies outside the unit's shot memory.",
                        address));
                    continue;
                }
                // A failed block read is not fatal. Whatever arrived stays in the image, and the
                // arrival marks decide what gets listed.
                if (!ReadBlock(CMD_READ_SHOT_BLOCK, address))
                    complete = false;
                const std::optional<uint8_t> count = shots::slotCount(*m_pBuffer, address);
                if (!count) {
                    skipString(QStringLiteral("the number of its shots did not arrive."));
                    continue;
                }
                const uint8_t shotSlots = *count;
                // A count of 0 ends the listing just as an empty entry does.
                if (shotSlots == 0)
                    break;
                if (!shots::stringFitsImage(address, shotSlots)) {
                    skipString(QString::asprintf(
                        "its %d shots at address %.4X reach past the unit's shot memory.",
                        int(shotSlots), address));
                    continue;
                }

                // For 20 slots this reads the blocks at address, address + 32 and address + 64,
                // the first one again together with the rest.
                for (const uint16_t block : shots::stringBlockAddresses(address, shotSlots)) {
                    if (!ReadBlock(CMD_READ_SHOT_BLOCK, block))
                        complete = false;
                }

                // A string's heading is written together with its shots, once they
                // have been read, so that an interrupted download never leaves a
                // heading without the shots that belong to it.
                std::vector<std::string> reportLines = shots::stringHeaderReportLines(index);
                std::vector<std::string> csvLines = shots::stringHeaderCsvLines(index);
                // When the first entries were skipped, the first string actually written is not
                // preceded by an empty line; e.g. strings 1 and 2 are skipped and string 3 opens
                // the files.
                if (stringsWritten == 0 && index > 0) {
                    // The empty line only separates strings.
                    reportLines.erase(reportLines.begin());
                    csvLines.erase(csvLines.begin());
                }
                const shots::ShotLines shotsOfString = shots::shotLines(*m_pBuffer, address);
                appendLines(reportLines, shotsOfString.report);
                appendLines(csvLines, shotsOfString.csv);
                report.writeLines(reportLines);
                csv.writeLines(csvLines);
                ++stringsWritten;
                // A missing count was skipped above, so an incomplete listing here always names
                // the first missing slot.
                if (shotsOfString.incomplete)
                    log.write(
                        cformat("STRING %02d: the shots from slot %d on did not arrive and are "
                                "not listed\n",
                                index + 1, shotsOfString.firstMissingSlot + 1));
            }

            // With no string written, both files are closed here and the record list is not
            // filled.
            if (stringsWritten == 0) {
                const bool reportWritten = CloseResultFile(report);
                const bool csvWritten = CloseResultFile(csv);
                platform::AfxMessageBox(QStringLiteral("Chronograph contains no shot data"),
                                        kErrorBox);
                // A unit that holds no strings is a download that completed
                // and found nothing, as an empty bow force record is.
                m_bLastDownloadComplete = complete && reportWritten && csvWritten;
                return;
            }

            std::vector<std::string> lines;
            // The report must be closed and on disk before readReportLines reads it back. If that
            // fails, the CSV is still closed and the download is not marked complete.
            if (!CloseResultFile(report)) {
                CloseResultFile(csv);
                return;
            }
            if (!readReportLines(kShotReport, lines)) {
                CloseResultFile(csv);
                platform::AfxMessageBox(QStringLiteral("A File is locked and cannot be accessed"),
                                        kErrorBox);
                return;
            }
            // Each Windows-1252 line of the report becomes one line of the record list.
            for (const std::string &line : lines)
                m_host.AddRecordLine(fromCp1252(line));

            m_host.EnableControl(DownloadHost::Control::ExportNotepad, true);
            // Excel export is enabled only when the host reports an application for CSV files.
            if (m_host.CsvFilesHaveAnApplication())
                m_host.EnableControl(DownloadHost::Control::ExportExcel, true);
            log.write("All Records Read\n");
            log.write("End of Download Squence Complete.  Now closing port\n");

            // A CSV that did not reach the disk makes the download incomplete, which also keeps
            // EndDownload from being sent.
            if (!CloseResultFile(csv))
                complete = false;
            platform::MessageBeep();

            // The unit hears that the download is over only when nothing is missing.
            if (complete)
                EndDownload();
            // complete takes in every failed block read, every skipped string and the CSV's close.
            m_bLastDownloadComplete = complete;
        });
    return 0;
}
