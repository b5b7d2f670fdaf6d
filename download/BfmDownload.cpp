// The bow force download: the 26 blocks of the unit's bow force memory are
// read into the memory image, then the record in it becomes the draw-force
// curve in bfm.txt, the chosen CSV file and the record list.

#include "download/BfmDecoder.h"
#include "download/DeviceLink.h"
#include "download/DownloadFiles.h"
#include "download/DownloadHost.h"
#include "download/DownloadSession.h"
#include "download/MemoryImage.h"
#include "download/TextFormat.h"
#include "platform/Interruption.h"
#include "platform/ModalHost.h"
#include "serial/SerialException.h"

#include <optional>

using namespace devicelink;

namespace
{
const QString kBfmReport = reportFileName(MODE_BFM);
const QString kBfmLog = logFileName(MODE_BFM);
} // namespace

int DownloadSession::DownloadBfm()
{
    RunExchange(
        kBfmLog, kBfmReport,
        [&](DownloadLog &log, ExclusiveTextFile &csv, ExclusiveTextFile &report) {
            // A short block ends the download: no partial curve is written.
            for (int block = 0; block < bfm::kBlockCount; ++block) {
                if (!ReadBlock(CMD_READ_BFM_BLOCK, static_cast<uint16_t>(block * kBlockSize)))
                    return;
            }
            // The whole curve is in once the 26 blocks have arrived. A failure of
            // the closing exchange, whose answer nothing uses, must not throw it
            // away: the curve is written first and the failure reported after it.
            std::optional<CSerialException> endFailure;
            std::optional<platform::Interrupted> endInterrupted;
            try {
                EndDownload();
            } catch (const CSerialException &error) {
                endFailure = error;
            } catch (const platform::Interrupted &interruption) {
                endInterrupted = interruption;
            }

            const bfm::BfmResult curve = bfm::decodeBfm(*m_pBuffer, m_bDebugData != 0);
            report.writeLines(curve.reportLines);
            for (const std::string &line : curve.reportLines)
                m_host.AddRecordLine(fromCp1252(line));
            csv.writeLines(curve.csvLines);
            if (curve.reachedBaseline)
                m_nBfmRows = curve.rows;
            if (curve.stoppedAtImageEnd)
                log.write(cformat("The record counts %d words but only %d were read: decoding "
                                  "stopped after word %d\n",
                                  int(m_pBuffer->word(4)), bfm::kWordsRead, bfm::kWordsRead - 1));

            const bool reportWritten = CloseResultFile(report);
            const bool csvWritten = CloseResultFile(csv);
            // A unit sending garbage can claim any length; what was decoded
            // must not pass for a complete curve.
            if (curve.stoppedAtImageEnd)
                platform::AfxMessageBox(
                    QString::asprintf("The bow force record claims %d words, but the unit's memory "
                                      "holds only %d. The curve was cut after word %d and may not "
                                      "be a real measurement.",
                                      int(m_pBuffer->word(4)), bfm::kWordsRead,
                                      bfm::kWordsRead - 1),
                    platform::MB_SYSTEMMODAL | platform::MB_ICONEXCLAMATION);
            m_host.EnableControl(DownloadHost::Control::ExportNotepad, true);
            log.write("All Redords Processed\n");
            platform::MessageBeep();
            m_bLastDownloadComplete = reportWritten && csvWritten && !endFailure &&
                                      !endInterrupted && !curve.stoppedAtImageEnd;
            if (endFailure)
                ReportSerialFailure(*endFailure, log);
            if (endInterrupted)
                throw *endInterrupted; // the exchange logs it
        });
    return 0;
}
