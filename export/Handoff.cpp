#include "export/Handoff.h"

#include "download/DownloadMode.h"
#include "download/TextFormat.h"
#include "export/ReportViewer.h"
#include "platform/ModalHost.h"
#include "platform/SafeFile.h"
#include "platform/ShellLaunch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace
{
constexpr int SW_SHOWNORMAL = 1;
} // namespace

void OpenReportInEditor(int mode)
{
    std::string parameters;
    if (mode == MODE_SHOTS)
        parameters = "shots.txt";
    if (mode == MODE_BFM)
        parameters = "bfm.txt";
    platform::ShellExecuteA(nullptr, "OPEN", "notepad.exe", parameters.c_str(), "", SW_SHOWNORMAL);
}

void ShowReportInViewer(const QString &path)
{
    if (path.isEmpty()) {
        platform::AfxMessageBox(
            QStringLiteral("There is no text editor on this desktop, and no report to show."));
        return;
    }
    // The report is the download's, a few kilobytes; far more is not one.
    const platform::FileContent file = platform::readRegularFile(path, 16 * 1024 * 1024);
    if (!file.error.isEmpty()) {
        platform::AfxMessageBox(QStringLiteral("The report %1 cannot be shown: %2")
                                    .arg(QDir::toNativeSeparators(path), file.error));
        return;
    }
    const QByteArray &bytes = file.bytes;
    // The report is Windows-1252 text: its title holds the copyright sign.
    ReportViewer::open(QFileInfo(path).fileName(),
                       fromCp1252(std::string_view(bytes.constData(), size_t(bytes.size()))));
}

void OpenCsvInSpreadsheet(const QString &csvPath)
{
    // Handed over as one argument of its own rather than in quotes to be
    // split again: a Linux file name may hold quotes and backslashes.
    platform::ShellExecuteWithArguments(nullptr, "OPEN", "excel.exe",
                                        {QFile::encodeName(csvPath).toStdString()}, "",
                                        SW_SHOWNORMAL);
}
