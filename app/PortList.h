#pragma once

#include <QStringList>

// The entries of the serial port list, in the register's order: each the
// device's name, a colon and its kernel name ("/dev/ttyUSB0: ttyUSB0").
QStringList SerialPortEntries();
