// The window's COM Port list: filled once at start-up from the register of
// serial devices, and turned into the name of the port to open.

#include "app/MainDlg.h"
#include "app/PortList.h"

#include <QComboBox>
#include <QStringList>
#include <stdexcept>

bool CMainDlg::FillPortList()
{
    const QStringList entries = SerialPortEntries();
    for (int position = 0; position < entries.size(); ++position)
        m_ctlComPort->insertItem(position, entries.at(position));
    m_ctlComPort->setCurrentIndex(0);
    return m_ctlComPort->count() != 0;
}

QString CMainDlg::GetPortName()
{
    // Only the selected list entry counts; text typed into the edit field
    // that matches no entry leaves nothing selected.
    const int selected = m_ctlComPort->currentIndex();
    const bool typedOver = m_ctlComPort->isEditable() && selected >= 0 &&
                           m_ctlComPort->currentText() != m_ctlComPort->itemText(selected);
    if (selected < 0 || typedOver)
        throw std::invalid_argument(
            "Invalid argument: no serial port is selected. Choose the chronograph's port in the "
            "COM Port list.");
    m_strPortName = m_ctlComPort->itemText(selected);
    const int colon = m_strPortName.indexOf(QLatin1Char(':'));
    if (colon >= 0)
        m_strPortName.truncate(colon);
    return m_strPortName;
}
