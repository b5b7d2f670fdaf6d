/*
 * Implements the automation objects through which a client drives the spreadsheet. Application
 * leads to Workbooks, and Workbooks.Open to a Workbook, which gives Worksheets (Item to a
 * Worksheet, Range to a Range) and Charts (Add to a Chart whose ChartWizard draws it). Each Invoke
 * checks a dispatch id, then builds a Call that checks the invocation kind and argument count and
 * converts arguments, throwing AutomationError with a readable description on any failure. Every
 * object holds the shared Application through ServerObject and counts itself in and out of it, so
 * the model lives while any object does. Results are newly made objects returned in owned dispatch
 * variants.
 */
#include "export/spreadsheet/SpreadsheetServer.h"

#include "export/spreadsheet/ExcelObjectModel.h"
#include "export/spreadsheet/SpreadsheetApplication.h"
#include "export/spreadsheet/Workbook.h"

#include <QApplication>
#include <functional>

namespace spreadsheet
{

namespace
{
using automation::AutomationError;
using automation::InvokeKind;
using automation::Variant;

// A function-local static made on first use holds the opener given to setDesktopSpreadsheetOpener;
// it starts empty.
DesktopSpreadsheetOpener &openerSlot()
{
    static DesktopSpreadsheetOpener opener;
    return opener;
}

// Describes an invocation kind for error text; for example, DISPATCH_PROPERTYPUT gives 'set as a
// property'. A kind outside the three falls through to its number.
QString kindName(InvokeKind kind)
{
    switch (kind) {
    case automation::DISPATCH_METHOD:
        return QStringLiteral("called as a method");
    case automation::DISPATCH_PROPERTYGET:
        return QStringLiteral("read as a property");
    case automation::DISPATCH_PROPERTYPUT:
        return QStringLiteral("set as a property");
    }
    return QStringLiteral("invoked in way %1").arg(int(kind));
}

// Names the type of the value actually given, for mismatch messages; VT_ERROR is split into
// omitted and a real error value, and any other type reads as unknown.
QString typeName(const Variant &value)
{
    switch (value.type()) {
    case automation::VT_EMPTY:
        return QStringLiteral("nothing");
    case automation::VT_I2:
        return QStringLiteral("a number");
    case automation::VT_BOOL:
        return QStringLiteral("a Boolean");
    case automation::VT_BSTR:
        return QStringLiteral("text");
    case automation::VT_DISPATCH:
        return QStringLiteral("an object");
    case automation::VT_ERROR:
        return value.isOmitted() ? QStringLiteral("omitted") : QStringLiteral("an error value");
    }
    return QStringLiteral("an unknown value");
}

// Text from outside quoted in an error description, kept short.
QString quoted(const QString &text)
{
    // A 50-character text shows its first 40 characters and then '...', all inside single quotes;
    // a text of 40 or fewer is shown whole.
    constexpr int Shown = 40;
    return QLatin1Char('\'') +
           (text.size() > Shown ? text.left(Shown) + QStringLiteral("...") : text) +
           QLatin1Char('\'');
}

// One call of a member: its name for error descriptions and its arguments,
// read with the conversions automation clients expect.
class Call
{
public:
    // Keeps a reference to the argument vector, not a copy, so a Call must not outlive the args
    // passed to Invoke.
    Call(QString member, const std::vector<Variant> &args)
        : m_member(std::move(member)), m_args(args)
    {
    }

    const QString &member() const { return m_member; }

    void expectCount(size_t min, size_t max) const
    {
        // The bounds are inclusive: with min 1 and max 13, a count of 0 or 14 fails. The message
        // reads '2' when min equals max, else '1 to 13'.
        if (m_args.size() >= min && m_args.size() <= max)
            return;
        const QString wanted =
            min == max ? QString::number(min) : QStringLiteral("%1 to %2").arg(min).arg(max);
        throw AutomationError(automation::DISP_E_BADPARAMCOUNT,
                              QStringLiteral("%1 takes %2 argument(s), not %3.")
                                  .arg(m_member, wanted)
                                  .arg(m_args.size()));
    }

    const Variant &arg(size_t i) const
    {
        // An index past the end reads as an omitted optional argument, so trailing arguments a
        // client leaves off behave like explicitly omitted ones.
        static const Variant omitted = Variant::optional();
        return i < m_args.size() ? m_args[i] : omitted;
    }

    // Reports argument i one-based, so i 0 is 'argument 1', and names the type that was actually
    // passed.
    [[noreturn]] void mismatch(size_t i, const char *name, const QString &wanted) const
    {
        throw AutomationError(automation::DISP_E_TYPEMISMATCH,
                              QStringLiteral("%1: argument %2 (%3) must be %4, not %5.")
                                  .arg(m_member)
                                  .arg(i + 1)
                                  .arg(QLatin1String(name), wanted, typeName(arg(i))));
    }

    // Each reads an argument with the conversions automation clients expect:
    // nothing when it is omitted, a type mismatch when it does not convert.
    std::optional<int> optionalInt(size_t i, const char *name) const
    {
        // VT_EMPTY reads as 0, True as -1 and False as 0. Text goes through wholeNumber, so ' 12 '
        // gives 12 and 'x' a type mismatch.
        return converted<int>(i, name, QStringLiteral("a number"),
                              [](const Variant &value) -> std::optional<int> {
                                  switch (value.type()) {
                                  case automation::VT_EMPTY:
                                      return 0;
                                  case automation::VT_I2:
                                      return value.toI2();
                                  case automation::VT_BOOL:
                                      return value.toBool() ? -1 : 0;
                                  case automation::VT_BSTR:
                                      return wholeNumber(value.toText());
                                  default:
                                      return std::nullopt;
                                  }
                              });
    }

    // Text is trimmed and accepts true or false in any case, then a whole number where nonzero is
    // true; '2' gives true and 'yes' a mismatch.
    std::optional<bool> optionalBool(size_t i, const char *name) const
    {
        return converted<bool>(
            i, name, QStringLiteral("a Boolean"), [](const Variant &value) -> std::optional<bool> {
                switch (value.type()) {
                case automation::VT_EMPTY:
                    return false;
                case automation::VT_BOOL:
                    return value.toBool();
                case automation::VT_I2:
                    return value.toI2() != 0;
                case automation::VT_BSTR: {
                    const QString text = value.toText().trimmed();
                    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
                        return true;
                    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
                        return false;
                    if (const std::optional<int> number = wholeNumber(text))
                        return *number != 0;
                    return std::nullopt;
                }
                default:
                    return std::nullopt;
                }
            });
    }

    // Numbers become their decimal text and Booleans 'True' or 'False'; objects and error values
    // are mismatches.
    std::optional<QString> optionalText(size_t i, const char *name) const
    {
        return converted<QString>(
            i, name, QStringLiteral("text"), [](const Variant &value) -> std::optional<QString> {
                switch (value.type()) {
                case automation::VT_EMPTY:
                    return QString();
                case automation::VT_BSTR:
                    return value.toText();
                case automation::VT_I2:
                    return QString::number(value.toI2());
                case automation::VT_BOOL:
                    return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
                default:
                    return std::nullopt;
                }
            });
    }

    // Turns an omitted argument into DISP_E_PARAMNOTFOUND; a present argument that does not
    // convert has already thrown a mismatch inside the conversion.
    template <typename T>
    T required(const std::optional<T> &value, size_t i, const char *name) const
    {
        if (value)
            return *value;
        throw AutomationError(automation::DISP_E_PARAMNOTFOUND,
                              QStringLiteral("%1: argument %2 (%3) is required.")
                                  .arg(m_member)
                                  .arg(i + 1)
                                  .arg(QLatin1String(name)));
    }

private:
    static std::optional<int> wholeNumber(const QString &text)
    {
        bool ok = false;
        // toInt leaves ok false for trailing text or a value outside int, so those become nothing.
        const int number = text.trimmed().toInt(&ok);
        return ok ? std::optional<int>(number) : std::nullopt;
    }

    template <typename T, typename Conversion>
    std::optional<T> converted(size_t i, const char *name, const QString &wanted,
                               Conversion conversion) const
    {
        const Variant &value = arg(i);
        // Omitted is tested first, so an optional argument never reaches the conversion and only a
        // present value can be a mismatch.
        if (value.isOmitted())
            return std::nullopt;
        if (std::optional<T> result = conversion(value))
            return result;
        mismatch(i, name, wanted);
    }

    QString m_member;
    const std::vector<Variant> &m_args;
};

// The base of every object of this server: it keeps the application alive
// and lets it know when the last object is gone.
class ServerObject : public automation::DispatchObject
{
public:
    const std::shared_ptr<Application> &application() const { return m_application; }
    // Base objects belong to no workbook; WorkbookPart overrides this, and workbookOf reads it.
    virtual std::shared_ptr<Workbook> workbook() const { return nullptr; }

protected:
    // Each object adds one to the application's live count when made and removes it in the
    // destructor. That count is what lets the application retire a hidden window after the last
    // object goes.
    ServerObject(std::shared_ptr<Application> application, QString typeName)
        : m_application(std::move(application)), m_typeName(std::move(typeName))
    {
        m_application->objectCreated();
    }
    ~ServerObject() override { m_application->objectReleased(); }

    // For example, type 'Worksheets' and member 'Item' give 'Worksheets.Item' for error text.
    QString memberName(const char *member) const
    {
        return m_typeName + QLatin1Char('.') + QLatin1String(member);
    }

    // Checks the kind of invocation for a member and the number of its
    // arguments, and starts the call.
    Call call(const char *member, InvokeKind kind, InvokeKind expected,
              const std::vector<Variant> &args, size_t minArgs, size_t maxArgs) const
    {
        // A wrong kind is reported as a missing member, e.g. 'Workbook.Worksheets cannot be called
        // as a method; it can only be read as a property.'
        if (kind != expected) {
            throw AutomationError(automation::DISP_E_MEMBERNOTFOUND,
                                  QStringLiteral("%1 cannot be %2; it can only be %3.")
                                      .arg(memberName(member), kindName(kind), kindName(expected)));
        }
        // Returned by value; the copy's argument reference still points at the caller's vector.
        Call started(memberName(member), args);
        started.expectCount(minArgs, maxArgs);
        return started;
    }

    // A Boolean property: read as it stands, or set from one argument.
    Variant booleanProperty(const char *member, InvokeKind kind, const std::vector<Variant> &args,
                            bool current, const std::function<void(bool)> &set) const
    {
        // A get passes its own kind as the expected one, so only its zero-argument count is
        // checked; any other kind is held to a put with exactly one Boolean.
        if (kind == automation::DISPATCH_PROPERTYGET) {
            call(member, kind, kind, args, 0, 0);
            return Variant::boolean(current);
        }
        const Call put = call(member, kind, automation::DISPATCH_PROPERTYPUT, args, 1, 1);
        set(put.required(put.optionalBool(0, member), 0, member));
        return Variant();
    }

    // The id is shown in upper-case hex, so 255 reads 0xFF.
    [[noreturn]] void noSuchMember(long dispid) const
    {
        throw AutomationError(automation::DISP_E_MEMBERNOTFOUND,
                              QStringLiteral("The %1 object has no member 0x%2.")
                                  .arg(m_typeName)
                                  .arg(QString::number(dispid, 16).toUpper()));
    }

private:
    std::shared_ptr<Application> m_application;
    QString m_typeName;
};

// An object that belongs to a workbook: its sheets, charts and ranges.
class WorkbookPart : public ServerObject
{
public:
    // Lets workbookOf find the model behind sheets, charts and ranges.
    std::shared_ptr<Workbook> workbook() const override { return m_workbook; }

protected:
    WorkbookPart(std::shared_ptr<Application> application, QString typeName,
                 std::shared_ptr<Workbook> workbook)
        : ServerObject(std::move(application), std::move(typeName)), m_workbook(std::move(workbook))
    {
    }

    std::shared_ptr<Workbook> m_workbook;
};

// A block of cells of one sheet, handed out by Worksheet.Range. It answers no member itself, but
// serves as the source argument of ChartWizard.
class RangeObject : public WorkbookPart
{
public:
    RangeObject(std::shared_ptr<Application> application, std::shared_ptr<Workbook> workbook,
                std::shared_ptr<Worksheet> sheet, CellRange range)
        : WorkbookPart(std::move(application), QStringLiteral("Range"), std::move(workbook)),
          m_sheet(std::move(sheet)), m_range(range)
    {
    }
    const std::shared_ptr<Worksheet> &sheet() const { return m_sheet; }
    CellRange range() const { return m_range; }

    Variant Invoke(long dispid, InvokeKind, const std::vector<Variant> &) override
    {
        noSuchMember(dispid);
    }

private:
    std::shared_ptr<Worksheet> m_sheet;
    CellRange m_range;
};

class ChartObject : public WorkbookPart
{
public:
    ChartObject(std::shared_ptr<Application> application, std::shared_ptr<Workbook> workbook,
                std::shared_ptr<ChartSheet> sheet)
        : WorkbookPart(std::move(application), QStringLiteral("Chart"), std::move(workbook)),
          m_sheet(std::move(sheet))
    {
    }

    // Only ChartWizard is answered, as a method with up to 11 arguments.
    Variant Invoke(long dispid, InvokeKind kind, const std::vector<Variant> &args) override
    {
        if (dispid != excel::dispid::ChartChartWizard)
            noSuchMember(dispid);
        const Call wizard = call("ChartWizard", kind, automation::DISPATCH_METHOD, args, 0, 11);
        chartWizard(wizard);
        return Variant();
    }

private:
    // Reads every argument into an optional that stays empty when the argument is omitted. It then
    // passes the chart already on this sheet, if any, with the worksheet that chart names, to
    // runChartWizard.
    void chartWizard(const Call &wizard)
    {
        ChartWizardArguments arguments;
        const Variant &source = wizard.arg(0);
        if (!source.isOmitted()) {
            // The source must be a Range object of this server; any other dispatch object fails
            // the cast and is reported as a type mismatch.
            auto *range = dynamic_cast<RangeObject *>(source.toDispatch());
            if (!range)
                wizard.mismatch(0, "Source", QStringLiteral("a range of this workbook"));
            // Comparing shared pointers tests identity, so a range from another open workbook is
            // refused, even one opened from the same file.
            if (range->workbook() != m_workbook) {
                throw AutomationError(QStringLiteral("%1: the source range must be in the "
                                                     "chart's own workbook.")
                                          .arg(wizard.member()));
            }
            arguments.source = range->range();
            arguments.sourceSheet = range->sheet().get();
        }
        arguments.gallery = wizard.optionalInt(1, "Gallery");
        arguments.format = wizard.optionalInt(2, "Format");
        arguments.plotBy = wizard.optionalInt(3, "PlotBy");
        arguments.categoryLabels = wizard.optionalInt(4, "CategoryLabels");
        arguments.seriesLabels = wizard.optionalInt(5, "SeriesLabels");
        arguments.hasLegend = wizard.optionalBool(6, "HasLegend");
        arguments.title = wizard.optionalText(7, "Title");
        arguments.categoryTitle = wizard.optionalText(8, "CategoryTitle");
        arguments.valueTitle = wizard.optionalText(9, "ValueTitle");
        arguments.extraTitle = wizard.optionalText(10, "ExtraTitle");

        const auto &current = m_sheet->chart();
        // The current chart names its data sheet by name; when no sheet has that name, the lookup
        // gives null.
        const std::shared_ptr<Worksheet> currentSheet =
            current ? m_workbook->worksheetNamed(current->sheetName) : nullptr;
        QString error;
        auto chart =
            runChartWizard(current ? &*current : nullptr, currentSheet.get(), arguments, &error);
        // On failure the sheet keeps its previous chart, and the error text is prefixed with
        // 'Chart.ChartWizard'.
        if (!chart)
            throw AutomationError(QStringLiteral("%1: %2").arg(wizard.member(), error));
        m_workbook->setChart(*m_sheet, std::move(*chart));
    }

    std::shared_ptr<ChartSheet> m_sheet;
};

class WorksheetObject : public WorkbookPart
{
public:
    WorksheetObject(std::shared_ptr<Application> application, std::shared_ptr<Workbook> workbook,
                    std::shared_ptr<Worksheet> sheet)
        : WorkbookPart(std::move(application), QStringLiteral("Worksheet"), std::move(workbook)),
          m_sheet(std::move(sheet))
    {
    }

    // Range is read as a property with one or two references.
    Variant Invoke(long dispid, InvokeKind kind, const std::vector<Variant> &args) override
    {
        if (dispid != excel::dispid::WorksheetRange)
            noSuchMember(dispid);
        const Call range = call("Range", kind, automation::DISPATCH_PROPERTYGET, args, 1, 2);
        // Cell1 gives the block alone. With Cell2, the first corner becomes the first of the span
        // both first cells make, and the last corner the last of the span both last cells make.
        CellRange cells = reference(range, 0, "Cell1");
        if (!range.arg(1).isOmitted()) {
            const CellRange second = reference(range, 1, "Cell2");
            cells = spanning(spanning(cells.first, second.first).first,
                             spanning(cells.last, second.last).last);
        }
        // Each read makes a new Range object, handed over through an owned dispatch variant.
        return Variant::dispatchOwned(new RangeObject(application(), m_workbook, m_sheet, cells));
    }

private:
    CellRange reference(const Call &range, size_t i, const char *name) const
    {
        // Only text is accepted; a number or an object is a mismatch even when it could name a
        // cell.
        if (range.arg(i).type() != automation::VT_BSTR)
            range.mismatch(i, name, QStringLiteral("an A1-style cell reference"));
        const QString text = range.arg(i).toText();
        const auto cells = parseCellRange(text);
        if (!cells) {
            throw AutomationError(
                QStringLiteral("%1: %2 is not a valid cell reference; a reference names a column "
                               "A to XFD and a row 1 to 1048576, such as B59.")
                    .arg(range.member(), quoted(text)));
        }
        return *cells;
    }

    std::shared_ptr<Worksheet> m_sheet;
};

class WorksheetsObject : public WorkbookPart
{
public:
    WorksheetsObject(std::shared_ptr<Application> application, std::shared_ptr<Workbook> workbook)
        : WorkbookPart(std::move(application), QStringLiteral("Worksheets"), std::move(workbook))
    {
    }

    Variant Invoke(long dispid, InvokeKind kind, const std::vector<Variant> &args) override
    {
        if (dispid != excel::dispid::WorksheetsItem)
            noSuchMember(dispid);
        const Call item = call("Item", kind, automation::DISPATCH_PROPERTYGET, args, 1, 1);
        // Held by value; the index below is one-based against this list.
        const auto sheets = m_workbook->worksheets();
        std::shared_ptr<Worksheet> sheet;
        // Text names a sheet. Anything else is read as a one-based number, so True (-1) and an
        // empty value (0) fall out of range and an object is a mismatch.
        if (item.arg(0).type() == automation::VT_BSTR) {
            sheet = m_workbook->worksheetNamed(item.arg(0).toText());
            if (!sheet) {
                throw AutomationError(automation::DISP_E_BADINDEX,
                                      QStringLiteral("%1: there is no worksheet named %2.")
                                          .arg(item.member(), quoted(item.arg(0).toText())));
            }
        } else {
            const int index = item.required(item.optionalInt(0, "Index"), 0, "Index");
            // For example, Item(3) on a workbook of two sheets fails with 'there is no worksheet
            // 3; the workbook has 2'.
            if (index < 1 || index > int(sheets.size())) {
                throw AutomationError(automation::DISP_E_BADINDEX,
                                      QStringLiteral("%1: there is no worksheet %2; the "
                                                     "workbook has %3.")
                                          .arg(item.member())
                                          .arg(index)
                                          .arg(sheets.size()));
            }
            // Index 1 maps to position 0.
            sheet = sheets[size_t(index - 1)];
        }
        return Variant::dispatchOwned(new WorksheetObject(application(), m_workbook, sheet));
    }
};

class ChartsObject : public WorkbookPart
{
public:
    ChartsObject(std::shared_ptr<Application> application, std::shared_ptr<Workbook> workbook)
        : WorkbookPart(std::move(application), QStringLiteral("Charts"), std::move(workbook))
    {
    }

    Variant Invoke(long dispid, InvokeKind kind, const std::vector<Variant> &args) override
    {
        if (dispid != excel::dispid::ChartsAdd)
            noSuchMember(dispid);
        // Add is a method taking Before, After and Count.
        const Call add = call("Add", kind, automation::DISPATCH_METHOD, args, 0, 3);
        // New chart sheets go before the active sheet; a place of one's own
        // choosing is not offered.
        for (size_t i = 0; i < 2; ++i) {
            // A present Before or After of any type is refused; only an omitted one passes.
            if (!add.arg(i).isOmitted()) {
                throw AutomationError(
                    QStringLiteral("%1: placing the chart sheet with %2 is not "
                                   "supported; omit it.")
                        .arg(add.member(), QLatin1String(i == 0 ? "Before" : "After")));
            }
        }
        // A Count that is left out means one; an empty value reads as 0 and is refused.
        const int count = add.optionalInt(2, "Count").value_or(1);
        if (count != 1) {
            throw AutomationError(QStringLiteral("%1: Count %2 is not supported; chart sheets are "
                                                 "added one at a time.")
                                      .arg(add.member())
                                      .arg(count));
        }
        auto sheet = m_workbook->addChartSheet();
        // The Chart object works on the chart sheet that addChartSheet has just made.
        return Variant::dispatchOwned(new ChartObject(application(), m_workbook, sheet));
    }
};

class WorkbookObject : public WorkbookPart
{
public:
    WorkbookObject(std::shared_ptr<Application> application, std::shared_ptr<Workbook> workbook)
        : WorkbookPart(std::move(application), QStringLiteral("Workbook"), std::move(workbook))
    {
    }

    Variant Invoke(long dispid, InvokeKind kind, const std::vector<Variant> &args) override
    {
        // Worksheets and Charts are read-only properties without arguments, and each read makes a
        // fresh collection object; Saved is a Boolean property.
        switch (dispid) {
        case excel::dispid::WorkbookWorksheets:
            call("Worksheets", kind, automation::DISPATCH_PROPERTYGET, args, 0, 0);
            return Variant::dispatchOwned(new WorksheetsObject(application(), m_workbook));
        case excel::dispid::WorkbookCharts:
            call("Charts", kind, automation::DISPATCH_PROPERTYGET, args, 0, 0);
            return Variant::dispatchOwned(new ChartsObject(application(), m_workbook));
        case excel::dispid::WorkbookSaved:
            return booleanProperty("Saved", kind, args, m_workbook->isSaved(),
                                   [this](bool saved) { m_workbook->setSaved(saved); });
        default:
            noSuchMember(dispid);
        }
    }
};

class WorkbooksObject : public ServerObject
{
public:
    explicit WorkbooksObject(std::shared_ptr<Application> application)
        : ServerObject(std::move(application), QStringLiteral("Workbooks"))
    {
    }

    Variant Invoke(long dispid, InvokeKind kind, const std::vector<Variant> &args) override
    {
        // Filename must be text; the other twelve arguments are only counted.
        if (dispid != excel::dispid::WorkbooksOpen)
            noSuchMember(dispid);
        const Call open = call("Open", kind, automation::DISPATCH_METHOD, args, 1, 13);
        if (open.arg(0).type() != automation::VT_BSTR)
            open.mismatch(0, "Filename", QStringLiteral("text"));
        // The twelve further arguments (update links, read-only, delimiter
        // and the like) do not change how a CSV file is read here; they are
        // accepted and left aside.
        QString error;
        // On failure openWorkbook leaves error naming the file, and that text becomes the
        // exception's description.
        auto workbook = application()->openWorkbook(open.arg(0).toText(), &error);
        if (!workbook)
            throw AutomationError(error);
        // The workbook is already in the application's list, and an open window has gained a view
        // of it through workbookOpened.
        return Variant::dispatchOwned(new WorkbookObject(application(), workbook));
    }
};

class ApplicationObject : public ServerObject
{
public:
    explicit ApplicationObject(std::shared_ptr<Application> application)
        : ServerObject(std::move(application), QStringLiteral("Application"))
    {
    }

    Variant Invoke(long dispid, InvokeKind kind, const std::vector<Variant> &args) override
    {
        // Visible is a Boolean property; Workbooks is a read-only property that makes a fresh
        // collection on each read.
        switch (dispid) {
        case excel::dispid::ApplicationVisible:
            return booleanProperty("Visible", kind, args, application()->isVisible(),
                                   [this](bool visible) { application()->setVisible(visible); });
        case excel::dispid::ApplicationWorkbooks:
            call("Workbooks", kind, automation::DISPATCH_PROPERTYGET, args, 0, 0);
            return Variant::dispatchOwned(new WorkbooksObject(application()));
        default:
            noSuchMember(dispid);
        }
    }
};
} // namespace

bool registerSpreadsheetServer()
{
    // Registers createApplicationObject as the factory for the ProgId and passes on what
    // registerClass returns.
    return automation::registerClass(QString::fromLatin1(excel::ProgId), createApplicationObject);
}

// Gives null without a QApplication, since the application's window is a widget. Otherwise each
// call makes a new Application, so every created object has a model of its own.
automation::IDispatch *createApplicationObject()
{
    // The application shows a window: without a widgets application there
    // is nothing it could run in.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return nullptr;
    return new ApplicationObject(Application::create());
}

void setDesktopSpreadsheetOpener(DesktopSpreadsheetOpener opener)
{
    openerSlot() = std::move(opener);
}

const DesktopSpreadsheetOpener &desktopSpreadsheetOpener()
{
    return openerSlot();
}

std::shared_ptr<Application> applicationOf(automation::IDispatch *object)
{
    // The dynamic_cast gives null for objects of other servers, and so does this function.
    auto *served = dynamic_cast<ServerObject *>(object);
    return served ? served->application() : nullptr;
}

std::shared_ptr<Workbook> workbookOf(automation::IDispatch *object)
{
    // Only WorkbookPart objects give a workbook; Application and Workbooks objects give null
    // through the base.
    auto *served = dynamic_cast<ServerObject *>(object);
    return served ? served->workbook() : nullptr;
}

} // namespace spreadsheet
