/*
 * Implements the windowless download host: for as long as it lives it owns the global settings
 * file and the global serial port, opens the port once on demand, and passes each record line to
 * the observer.
 */
#include "app/ConsoleHost.h"

#include "app/IniFile.h"
#include "serial/PortOpening.h"
#include "serial/SerialPort.h"

CConsoleHost::CConsoleHost(QString port, LineObserver onRecordLine)
    : m_port(std::move(port)), m_onRecordLine(std::move(onRecordLine))
{
    // Any settings file already installed is replaced, so lookups from now on read Quorvel.ini of
    // the working directory.
    delete g_pIniFile;
    g_pIniFile = new CIniFile("Quorvel.ini");
}

CConsoleHost::~CConsoleHost()
{
    CloseLink();
    delete g_pIniFile;
    g_pIniFile = nullptr;
}

SerialLink *CConsoleHost::OpenLink()
{
    if (g_pSerialPort)
        return g_pSerialPort;
    try {
        g_pSerialPort = OpenChronographPort(m_port.toStdString()).release();
    } catch (const CPortOpenException &failure) {
        ReportPortOpenFailure(failure);
    }
    return g_pSerialPort;
}

void CConsoleHost::CloseLink()
{
    if (!g_pSerialPort)
        return;
    g_pSerialPort->Close();
    delete g_pSerialPort;
    g_pSerialPort = nullptr;
}

void CConsoleHost::AddRecordLine(const QString &line)
{
    if (m_onRecordLine)
        m_onRecordLine(line);
}

int CConsoleHost::Setting(const char *section, const char *key, int defaultValue) const
{
    return CIniFile::Lookup(section, key, defaultValue);
}
