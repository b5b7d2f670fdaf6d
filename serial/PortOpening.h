#pragma once

// Opening the chronograph's port in the line state it expects: 115200 baud,
// 8 data bits, even parity, one stop bit, no handshake yet, reads that never
// wait. Each step has a label ("ERROR OPENING /dev/ttyUSB0:", "ERROR
// ClearBreak:" ...) under which its failure is reported.

#include "serial/SerialException.h"
#include "serial/SerialPort.h"

#include <memory>
#include <string>

// A failed step of the opening: the system's error, the step's label and
// the device.
class CPortOpenException : public CSerialException
{
public:
    CPortOpenException(const CSerialException &error, std::string step, std::string device)
        : CSerialException(error), m_strStep(std::move(step)), m_strDevice(std::move(device))
    {
    }
    const std::string &Step() const { return m_strStep; }
    const std::string &Device() const { return m_strDevice; }

private:
    std::string m_strStep;
    std::string m_strDevice;
};

// The open port, or a CPortOpenException; nothing is left open after a
// failure. *step, when given, follows the labels as the steps run.
std::unique_ptr<CSerialPort> OpenChronographPort(const std::string &device,
                                                 std::string *step = nullptr);

// The report of a failed opening: "<label> <system text>", and for a refused
// device the group that may open it, when joining it would help.
std::string PortOpenFailureText(const CPortOpenException &failure);

// Shows the report in the "CSerial Exception" box.
void ReportPortOpenFailure(const CPortOpenException &failure);
