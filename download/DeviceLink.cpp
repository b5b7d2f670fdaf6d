#include "download/DeviceLink.h"

#include "app/IniFile.h"
#include "app/MainDlg.h"
#include "download/DownloadFiles.h"
#include "download/MemoryImage.h"
#include "platform/ModalHost.h"
#include "serial/SerialPort.h"

using namespace devicelink;

namespace devicelink
{

uint32_t ReadWaitFromSettings()
{
    const int wait = CIniFile::Lookup("General", "EE_READ_TIMER", kDefaultReadWait);
    // A negative wait would turn into a wait of weeks; it can only be a typing
    // slip, so the usual wait applies.
    return wait < 0 ? kDefaultReadWait : static_cast<uint32_t>(wait);
}

bool ReadFastFromSettings()
{
    return CIniFile::Lookup("General", "FastRead", 0) != 0;
}

} // namespace devicelink

void CMainDlg::WaitForAnswer(uint32_t count)
{
    if (m_bFastRead)
        g_pSerialPort->WaitForInput(count, m_nReadWait, kQuietAfterAnswerUs);
    else
        CSerialPort::Delay(m_nReadWait);
}

bool CMainDlg::Handshake(DownloadLog &log)
{
    g_pSerialPort->Purge();
    WaitForAnswer(0); // nothing is asked yet: the fast read only lets the line be quiet

    m_strErrorStep = QStringLiteral("ERROR TransmitByte:");
    g_pSerialPort->TransmitChar(ENQ);
    StepProgress();
    WaitForAnswer(1);
    log.write("ENQ (0x05) sent\n");

    m_strErrorStep = QStringLiteral("ERROR: Device not found.");
    if (g_pSerialPort->Read(m_byReply, 1) == 0) {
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

    g_pSerialPort->SetFlowControl(CSerialPort::CtsRtsFlowControl);
    return true;
}

bool CMainDlg::ReadBlock(uint8_t opcode, uint16_t address)
{
    // No block that would reach past the memory image is ever asked for.
    if (address > MemoryImage::kLastBlockAddress)
        return false;

    m_strErrorStep = QStringLiteral("ERROR TransmitByte:");
    g_pSerialPort->Purge(); // also drops whatever is left of earlier answers
    g_pSerialPort->TransmitChar(kBlockCommandLength);
    g_pSerialPort->TransmitChar(opcode);
    g_pSerialPort->TransmitChar(static_cast<uint8_t>(address >> 8));
    g_pSerialPort->TransmitChar(static_cast<uint8_t>(address & 0xFF));
    g_pSerialPort->TransmitChar(g_pSerialPort->GetCheckByte());
    StepProgress();

    m_strErrorStep = QStringLiteral("ERROR DURING READ:");
    WaitForAnswer(kBlockSize);
    const uint32_t received = g_pSerialPort->Read(m_pBuffer->blockPointer(address), kBlockSize);
    m_pBuffer->markArrived(address, received);
    if (received < kBlockSize) {
        platform::AfxMessageBox(
            QString::asprintf("Address %.4X: %d bytes received.", address, int(received)),
            platform::MB_SYSTEMMODAL | platform::MB_ICONHAND);
        return false;
    }
    return true;
}

void CMainDlg::EndDownload()
{
    m_strErrorStep = QStringLiteral("ERROR TransmitByte:");
    g_pSerialPort->Purge();
    g_pSerialPort->TransmitChar(kEndCommandLength);
    g_pSerialPort->TransmitChar(CMD_END_DOWNLOAD);
    StepProgress();

    m_strErrorStep = QStringLiteral("ERROR DURING READ:");
    WaitForAnswer(1);
    // The unit's answer is read to clear it; nothing depends on it.
    g_pSerialPort->Read(m_byReply, 1);
}
