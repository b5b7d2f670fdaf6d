#include "download/DeviceLink.h"

#include "download/DownloadFiles.h"
#include "download/DownloadHost.h"
#include "download/DownloadSession.h"
#include "download/MemoryImage.h"
#include "platform/ModalHost.h"
#include "serial/SerialLink.h"
#include "serial/SerialPort.h"

using namespace devicelink;

namespace devicelink
{

uint32_t ReadWaitFromSettings(const DownloadHost &host)
{
    const int wait = host.Setting("General", "EE_READ_TIMER", kDefaultReadWait);
    // A negative wait would turn into a wait of weeks; it can only be a typing
    // slip, so the usual wait applies.
    return wait < 0 ? kDefaultReadWait : static_cast<uint32_t>(wait);
}

bool ReadFastFromSettings(const DownloadHost &host)
{
    return host.Setting("General", "FastRead", 0) != 0;
}

} // namespace devicelink

void DownloadSession::WaitForAnswer(uint32_t count)
{
    if (m_bFastRead)
        Link().WaitForInput(count, m_nReadWait, kQuietAfterAnswerUs);
    else
        Link().Wait(m_nReadWait);
}

bool DownloadSession::Handshake(DownloadLog &log)
{
    Link().Purge();
    WaitForAnswer(0); // nothing is asked yet: the fast read only lets the line be quiet

    m_strErrorStep = QStringLiteral("ERROR TransmitByte:");
    Transmit(ENQ);
    m_host.StepProgress();
    WaitForAnswer(1);
    log.write("ENQ (0x05) sent\n");

    m_strErrorStep = QStringLiteral("ERROR: Device not found.");
    if (ReadAnswer(m_byReply, 1) == 0) {
        m_strErrorStep = QStringLiteral("ERROR: Device not ready.");
        platform::AfxMessageBox(m_strErrorStep,
                                platform::MB_SYSTEMMODAL | platform::MB_ICONEXCLAMATION);
        return false;
    }

    m_strErrorStep = QString::asprintf("ACK not received: %.2X", m_byReply[0]);
    if (m_byReply[0] != ACK) {
        log.write(m_strErrorStep.toStdString() + "\n");
        platform::AfxMessageBox(m_strErrorStep, platform::MB_SYSTEMMODAL | platform::MB_ICONHAND);
        return false;
    }

    Link().SetFlowControl(CSerialPort::CtsRtsFlowControl);
    return true;
}

bool DownloadSession::ReadBlock(uint8_t opcode, uint16_t address)
{
    // No block that would reach past the memory image is ever asked for.
    if (address > MemoryImage::kLastBlockAddress)
        return false;

    m_strErrorStep = QStringLiteral("ERROR TransmitByte:");
    Link().Purge(); // also drops whatever is left of earlier answers
    Transmit(kBlockCommandLength);
    Transmit(opcode);
    Transmit(static_cast<uint8_t>(address >> 8));
    Transmit(static_cast<uint8_t>(address & 0xFF));
    Transmit(Link().GetCheckByte());
    m_host.StepProgress();

    m_strErrorStep = QStringLiteral("ERROR DURING READ:");
    WaitForAnswer(kBlockSize);
    const uint32_t received = ReadAnswer(m_pBuffer->blockPointer(address), kBlockSize);
    m_pBuffer->markArrived(address, received);
    if (received < kBlockSize) {
        platform::AfxMessageBox(
            QString::asprintf("Address %.4X: %d bytes received.", address, int(received)),
            platform::MB_SYSTEMMODAL | platform::MB_ICONHAND);
        return false;
    }
    return true;
}

void DownloadSession::EndDownload()
{
    m_strErrorStep = QStringLiteral("ERROR TransmitByte:");
    Link().Purge();
    Transmit(kEndCommandLength);
    Transmit(CMD_END_DOWNLOAD);
    m_host.StepProgress();

    m_strErrorStep = QStringLiteral("ERROR DURING READ:");
    WaitForAnswer(1);
    // The unit's answer is read to clear it; nothing depends on it.
    ReadAnswer(m_byReply, 1);
}
