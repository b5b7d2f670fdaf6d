/*
 * Opens the chronograph's port with fixed settings and runs the setup steps in order, recording
 * the label of the step under way. A CSerialException from any step is rethrown as a
 * CPortOpenException carrying that label and the device. PortOpenFailureText turns such a failure
 * into a message, and ReportPortOpenFailure shows that message in a system-modal box.
 */
#include "serial/PortOpening.h"

#include "platform/ModalHost.h"
#include "platform/SystemErrorText.h"

#include <QString>

namespace
{
constexpr uint32_t kBaudRate = 115200;
constexpr uint8_t kDataBits = 8;
constexpr uint32_t kQueueSize = 4096;
} // namespace

std::unique_ptr<CSerialPort> OpenChronographPort(const std::string &device, std::string *step)
{
    // This first label covers both GetDefaultConfig and Open.
    std::string label = "ERROR OPENING " + device + ":";
    // Keeps the local label and the caller's *step in step with each other, so a catch reports the
    // same label the caller saw last.
    const auto enter = [&](const char *next) {
        label = next;
        if (step)
            *step = label;
    };
    if (step)
        *step = label;
    std::unique_ptr<CSerialPort> port;
    try {
        // Fails with the system's code when the name is no serial port,
        // before any port object exists.
        CSerialPort::Config config;
        CSerialPort::GetDefaultConfig(device, config);

        port = std::make_unique<CSerialPort>();
        port->Open(device, kBaudRate, CSerialPort::EvenParity, kDataBits, CSerialPort::OneStopBit,
                   CSerialPort::NoFlowControl);

        enter("ERROR ClearBreak:");
        port->ClearBreak();

        enter("ERROR Set0Timeout:");
        port->Set0Timeout();

        enter("ERROR ClearError:");
        uint32_t lineErrors = 0;
        port->ClearError(lineErrors);
        // Setup runs under the ClearError label, so a failure there is reported as a ClearError
        // failure.
        port->Setup(kQueueSize, kQueueSize);
        return port;
    } catch (const CSerialException &error) {
        // The port is closed before the rethrow, so a failed opening leaves the device free.
        if (port)
            port->Close();
        throw CPortOpenException(error, label, device);
    }
}

std::string PortOpenFailureText(const CPortOpenException &failure)
{
    // For example, "ERROR ClearBreak: " followed by the system's text for the error.
    std::string report = failure.Step() + ' ' + failure.GetErrorMessage();
    // A refused device: who may open it, when joining its group would help.
    if (const auto advice = platform::deviceAccessAdvice(failure.Device(), failure.m_dwError))
        report += ". " + *advice;
    return report;
}

void ReportPortOpenFailure(const CPortOpenException &failure)
{
    platform::MessageBoxA(QString::fromStdString(PortOpenFailureText(failure)),
                          QStringLiteral("CSerial Exception"),
                          platform::MB_SYSTEMMODAL | platform::MB_ICONHAND);
}
