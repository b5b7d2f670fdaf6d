#pragma once

// Opening the chronograph's port in the line state it expects: 115200 baud,
// 8 data bits, even parity, one stop bit, no handshake yet, reads that never
// wait. Each step has a label ("ERROR OPENING /dev/ttyUSB0:", "ERROR
// ClearBreak:" ...) under which its failure is reported.

#include "serial/SerialException.h"
#include "serial/SerialPort.h"

#include <memory>
#include <string>

// A failed step of the opening: the system's error and the step's label.
class CPortOpenException : public CSerialException
{
public:
    CPortOpenException(const CSerialException &error, std::string step)
        : CSerialException(error), m_strStep(std::move(step))
    {
    }
    const std::string &Step() const { return m_strStep; }

private:
    std::string m_strStep;
};

// The open port, or a CPortOpenException; nothing is left open after a
// failure. *step, when given, follows the labels as the steps run.
std::unique_ptr<CSerialPort> OpenChronographPort(const std::string &device,
                                                 std::string *step = nullptr);

// The report of a failed opening: "<label> <system text>".
std::string PortOpenFailureText(const CPortOpenException &failure);

// Shows the report in the "CSerial Exception" box.
void ReportPortOpenFailure(const CPortOpenException &failure);
