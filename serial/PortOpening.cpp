// Opening the chosen serial port in the line state the chronograph expects,
// and closing it again. A failing step is reported under its label in the
// "CSerial Exception" box, and no port is left behind.

#include "app/MainDlg.h"
#include "platform/ModalHost.h"
#include "platform/SystemErrorText.h"
#include "serial/SerialException.h"
#include "serial/SerialPort.h"

namespace
{
constexpr uint32_t kBaudRate = 115200;
constexpr uint8_t kDataBits = 8;
constexpr uint32_t kQueueSize = 4096;
} // namespace

bool CMainDlg::OpenPort()
{
    if (g_pSerialPort)
        return true;

    const QString portName = GetPortName();
    const std::string device = portName.toStdString();
    m_strErrorStep = QString::asprintf("ERROR OPENING %s:", device.c_str());
    try {
        // Fails with the system's code when the name is no serial port,
        // before any port object exists.
        CSerialPort::Config config;
        CSerialPort::GetDefaultConfig(device, config);

        g_pSerialPort = new CSerialPort;
        g_pSerialPort->Open(device, kBaudRate, CSerialPort::EvenParity, kDataBits,
                            CSerialPort::OneStopBit, CSerialPort::NoFlowControl);

        m_strErrorStep = QStringLiteral("ERROR ClearBreak:");
        g_pSerialPort->ClearBreak();

        m_strErrorStep = QStringLiteral("ERROR Set0Timeout:");
        g_pSerialPort->Set0Timeout();

        m_strErrorStep = QStringLiteral("ERROR ClearError:");
        uint32_t lineErrors = 0;
        g_pSerialPort->ClearError(lineErrors);
        g_pSerialPort->Setup(kQueueSize, kQueueSize);
        return true;
    } catch (const CSerialException &error) {
        QString report =
            m_strErrorStep + QLatin1Char(' ') + QString::fromStdString(error.GetErrorMessage());
        // A refused device: who may open it, when joining its group would help.
        if (const auto advice = platform::deviceAccessAdvice(device, error.m_dwError))
            report += QStringLiteral(". ") + QString::fromStdString(*advice);
        platform::MessageBoxA(report, QStringLiteral("CSerial Exception"),
                              platform::MB_SYSTEMMODAL | platform::MB_ICONHAND);
        ClosePort();
        return false;
    }
}

void CMainDlg::ClosePort()
{
    if (!g_pSerialPort)
        return;
    g_pSerialPort->Close();
    delete g_pSerialPort;
    g_pSerialPort = nullptr;
}
