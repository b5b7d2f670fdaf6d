// The spreadsheet is left open for the user; nothing is saved or closed here.

#include "export/BfmChart.h"

#include "export/spreadsheet/ExcelObjectModel.h"
#include "platform/ModalHost.h"

using namespace automation;

namespace
{
// A setting reaches the spreadsheet as its low 16 bits.
Variant lowSixteenBits(int value)
{
    // Masking keeps the low 16 bits, and the two casts read them as a signed 16-bit value, so
    // 65535 reaches the spreadsheet as -1 and 70000 as 4464 (70000 - 65536).
    return Variant::i2(static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF)));
}
} // namespace

// m_varOptional fills every argument an automation call leaves out: DISP_E_PARAMNOTFOUND is how
// automation marks an omitted optional parameter.
CBfmChartExport::CBfmChartExport()
    : m_varTrue(Variant::i2(1)), m_varFalse(Variant::i2(0)),
      m_varOptional(Variant::error(automation::DISP_E_PARAMNOTFOUND))
{
}

// An empty path does nothing at all, not even the wait cursor. Every other path out ends the wait
// cursor that OpenCsvInExcel begins.
void CBfmChartExport::ChartBfmData(const QString &csvPath, int bfmRows, int gallery, int format)
{
    if (csvPath.isEmpty())
        return;
    if (!OpenCsvInExcel(csvPath)) {
        platform::EndWaitCursor();
        return;
    }

    m_xlCharts.AttachDispatch(m_xlBook.GetObjectProperty(excel::dispid::WorkbookCharts));
    // Charts.Add with all three arguments omitted gives a new chart sheet, which m_xlChart then
    // drives.
    m_pLastDispatch = m_xlCharts.InvokeObject(excel::dispid::ChartsAdd, DISPATCH_METHOD,
                                              {m_varOptional, m_varOptional, m_varOptional});
    m_xlChart.AttachDispatch(m_pLastDispatch);

    // From the column headings down to the last sample row of the download.
    const QString firstCell = QString::asprintf("A%d", 1);
    // Columns A and B from the headings in row 1 to row bfmRows; for example, bfmRows 59 gives
    // A1:B59.
    const QString lastCell = QString::asprintf("B%d", bfmRows);
    m_pLastDispatch = m_xlSheet.GetObjectProperty(
        excel::dispid::WorksheetRange, {Variant::text(firstCell), Variant::text(lastCell)});
    m_xlRange.AttachDispatch(m_pLastDispatch);

    // The arguments, in the wizard's order, are: the source range, gallery, format, plot by
    // columns, one category label column, one series label row, no legend, the title, the category
    // axis title, the value axis title, and an omitted extra title.
    m_xlChart.InvokeVoid(excel::dispid::ChartChartWizard, DISPATCH_METHOD,
                         {Variant::dispatchBorrowed(m_xlRange.GetDispatch()),
                          lowSixteenBits(gallery), lowSixteenBits(format),
                          Variant::i2(excel::xlColumns), Variant::i2(1), Variant::i2(1),
                          Variant::i2(0), Variant::text(QStringLiteral("Bow Force Measurement")),
                          Variant::text(QStringLiteral("Distance (inches)")),
                          Variant::text(QStringLiteral("Weight (pounds)")), m_varOptional});

    // The new chart sheet counts as no unsaved change.
    m_xlBook.SetProperty(excel::dispid::WorkbookSaved, Variant::boolean(true));
    platform::EndWaitCursor();
}

bool CBfmChartExport::OpenCsvInExcel(QString path)
{
    platform::BeginWaitCursor();
    if (!m_xlApp.CreateDispatch(QString::fromLatin1(excel::ProgId))) {
        platform::EndWaitCursor();
        platform::AfxMessageBox(QStringLiteral("Could not start Excel."),
                                platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return false;
    }
    // The spreadsheet's window shows before any file is opened.
    m_xlApp.SetProperty(excel::dispid::ApplicationVisible, Variant::boolean(true));

    m_pLastDispatch = m_xlApp.GetObjectProperty(excel::dispid::ApplicationWorkbooks);
    m_xlBooks.AttachDispatch(m_pLastDispatch);

    std::vector<Variant> openArguments{Variant::text(path)};
    // Open takes the file name and twelve optional arguments; padding with m_varOptional makes all
    // thirteen present, and every one after the path is marked omitted.
    openArguments.resize(1 + 12, m_varOptional);
    m_pLastDispatch =
        m_xlBooks.InvokeObject(excel::dispid::WorkbooksOpen, DISPATCH_METHOD, openArguments);
    m_xlBook.AttachDispatch(m_pLastDispatch);

    m_xlSheets.AttachDispatch(m_xlBook.GetObjectProperty(excel::dispid::WorkbookWorksheets));
    // Item 1 is the first worksheet, the one the CSV data opens into; ChartBfmData reads its range
    // from it.
    m_xlSheet.AttachDispatch(
        m_xlSheets.GetObjectProperty(excel::dispid::WorksheetsItem, {Variant::i2(1)}));
    // Only starting the spreadsheet is checked; the calls after it report nothing back here.
    return true;
}
