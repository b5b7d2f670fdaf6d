/*
 * Implements the recording host and the rig. The host counts link opens, closes and progress steps
 * and keeps the last state of each control. The rig writes Quorvel.ini and points the process-wide
 * clock and modal host at its own for its lifetime. It then drives the session through run.
 */
#include "support/InProcessRig.h"

#include "platform/LocalTime.h"
#include "platform/ProfileReader.h"

#include <QDir>

namespace testsupport
{

SerialLink *RecordingDownloadHost::OpenLink()
{
    ++opens;
    if (refuseLink)
        return nullptr;
    m_unit.reopen();
    linkOpen = true;
    return &m_unit;
}

void RecordingDownloadHost::CloseLink()
{
    ++closes;
    m_unit.Close();
    linkOpen = false;
}

void RecordingDownloadHost::StepProgress()
{
    ++progressSteps;
    // Steps of 10 wrap past 100 to 0: 90 becomes 100, and the step after that gives 0.
    progress = progress + 10 > 100 ? 0 : progress + 10;
}

int RecordingDownloadHost::Setting(const char *section, const char *key, int defaultValue) const
{
    // The path is built from the current directory at each call, so the settings are those of
    // whatever work dir is current at that moment.
    const QByteArray path = QDir::current().filePath(QStringLiteral("Quorvel.ini")).toLocal8Bit();
    return platform::GetPrivateProfileIntA(section, key, defaultValue, path.constData());
}

bool RecordingDownloadHost::allControlsEnabled() const
{
    for (const auto &[control, enabled] : controls) {
        if (!enabled)
            return false;
    }
    return true;
}

InProcessRig::InProcessRig(sim::Scenario scenario, sim::Faults faults, int readWaitMs,
                           const QByteArray &moreSettings)
    : unit(std::move(scenario), std::move(faults))
{
    QByteArray settings = "[General]\n";
    if (readWaitMs >= 0)
        settings += "EE_READ_TIMER=" + QByteArray::number(readWaitMs) + "\n";
    writeSettings(settings + moreSettings);
    // Both hooks are global to the process. A later rig replaces an earlier one's hooks, and the
    // first rig to go clears them for both.
    platform::setLocalTimeSource(fixedTestTime);
    platform::setModalHost(&modal);
}

InProcessRig::~InProcessRig()
{
    platform::setModalHost(nullptr);
    platform::setLocalTimeSource({});
}

void InProcessRig::run(int mode, const QString &csvName)
{
    modal.queueSaveAnswer(csvName.isNull() ? QString() : work.filePath(csvName));
    session.m_nMode = mode;
    session.RunDownload();
}

void InProcessRig::downloadBfm(bool debugData, const QString &csvName)
{
    session.m_bDebugData = debugData ? 1 : 0;
    run(MODE_BFM, csvName);
}

QStringList InProcessRig::boxTexts() const
{
    QStringList texts;
    for (const auto &box : modal.boxes)
        texts << box.text;
    return texts;
}

} // namespace testsupport
