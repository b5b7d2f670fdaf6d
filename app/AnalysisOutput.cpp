/*
 * Writes the figures of shot files for the command line, either as JSON or as an aligned text
 * table, and also a comparison of two strings as JSON and a list of figures that cannot be real.
 * JSON goes through JsonSink, which gathers bytes into 64 KiB blocks and asks the stop request at
 * each flush. JsonObjectWriter and JsonArrayWriter lay out members and items one to a line under a
 * given indent, keeping the order given. Each file is written by its kind: a bow-force file as one
 * "bfm" object, any other as an object per shot string. The text table is built whole in memory
 * and written once.
 */
#include "app/AnalysisOutput.h"

#include "analysis/BowAnalysis.h"
#include "analysis/BowDesign.h"
#include "analysis/BowEfficiency.h"
#include "analysis/NumberText.h"
#include "analysis/ShotStatistics.h"
#include "analysis/Uncertainty.h"

#include <QBuffer>
#include <QStringList>

namespace commandline
{

using namespace analysis;

namespace
{

using StopRequest = std::function<bool()>;

// JSON text written to a device in blocks as it is made. Every block is
// written only while no stop is asked for; once one is, nothing more is.
class JsonSink
{
public:
    // m_stop is held by reference, so the StopRequest passed in must outlive the sink. The reserve
    // leaves room for a full block plus some of the append that pushes it past kBlock.
    JsonSink(QIODevice &out, const StopRequest &stop) : m_out(out), m_stop(stop)
    {
        m_buffer.reserve(kBlock + 1024);
    }
    // Writes what is left, but only if no stop was asked for; a stopped sink drops its last block.
    ~JsonSink() { flush(); }

    void write(QByteArrayView bytes)
    {
        m_buffer.append(bytes);
        // A flush happens only after an append reaches kBlock, so one block can run past kBlock by
        // a single append.
        if (m_buffer.size() >= kBlock)
            flush();
    }
    void number(double value) { write(exactNumberBytes(value)); }
    void number(int value) { write(QByteArray::number(value)); }
    // A missing value is written as the JSON literal null.
    void number(std::optional<double> value) { value ? number(*value) : write("null"); }
    // False once a stop was asked for: the caller ends its work.
    bool flush()
    {
        // Calling stopped() here means the stop request is asked once per flush, block by block,
        // not at every write.
        if (!stopped() && !m_buffer.isEmpty())
            m_out.write(m_buffer);
        m_buffer.resize(0); // keeps its room for the next block
        return !m_stopped;
    }
    bool stopped()
    {
        // Once set, the flag stays set and the request isn't called again. An empty function never
        // stops.
        if (!m_stopped && m_stop && m_stop())
            m_stopped = true;
        return m_stopped;
    }

private:
    // 1 << 16 is 65536 bytes a block.
    static constexpr qsizetype kBlock = 1 << 16;
    QIODevice &m_out;
    const StopRequest &m_stop;
    QByteArray m_buffer;
    bool m_stopped = false;
};

// An object's members one a line, in the order given (QJsonObject would sort
// them), under the indent the object starts at.
class JsonObjectWriter
{
public:
    JsonObjectWriter(JsonSink &sink, QByteArrayView indent)
        : m_sink(sink), m_indent(indent.toByteArray())
    {
        m_sink.write("{");
    }
    // Starts the member; its value is written next.
    JsonSink &member(const char *key)
    {
        // The first member follows "{" on a new line, and each later one follows ",\n". An object
        // at indent "" comes out as {\n  "n": 5,\n  "mean": ... and close() adds the final line
        // break.
        m_sink.write(m_empty ? "\n" : ",\n");
        m_empty = false;
        m_sink.write(m_indent);
        m_sink.write("  \"");
        m_sink.write(key);
        m_sink.write("\": ");
        return m_sink;
    }
    void add(const char *key, QByteArrayView json) { member(key).write(json); }
    void add(const char *key, double value) { member(key).number(value); }
    void add(const char *key, int value) { member(key).number(value); }
    void add(const char *key, std::optional<double> value) { member(key).number(value); }
    void close()
    {
        // An object with no members still closes as "{" and "}" on two lines, unlike an empty
        // array.
        m_sink.write("\n");
        m_sink.write(m_indent);
        m_sink.write("}");
    }
    // Where the members start: the indent of an object or array among them.
    QByteArray innerIndent() const { return m_indent + "  "; }
    JsonSink &sink() { return m_sink; }

private:
    JsonSink &m_sink;
    QByteArray m_indent;
    bool m_empty = true;
};

// An array of objects or other multi-line items, one a line under the
// array's indent; "[]" when empty.
class JsonArrayWriter
{
public:
    JsonArrayWriter(JsonSink &sink, QByteArrayView indent)
        : m_sink(sink), m_indent(indent.toByteArray())
    {
        m_sink.write("[");
    }
    // Starts the next item; it is written next, at itemIndent().
    void next()
    {
        // The same comma and line-break rule as JsonObjectWriter::member, with items at
        // itemIndent().
        m_sink.write(m_empty ? "\n" : ",\n");
        m_empty = false;
        m_sink.write(itemIndent());
    }
    QByteArray itemIndent() const { return m_indent + "  "; }
    void close()
    {
        // An array with no items closes on the same line, as "[]".
        if (!m_empty) {
            m_sink.write("\n");
            m_sink.write(m_indent);
        }
        m_sink.write("]");
    }

private:
    JsonSink &m_sink;
    QByteArray m_indent;
    bool m_empty = true;
};

// Quotes and backslashes get a backslash before them.
QByteArray jsonString(const QString &text)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\') + c;
        else if (c.unicode() < 0x20)
            quoted += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            quoted += c;
    }
    return (quoted + QLatin1Char('"')).toUtf8();
}

// "[1, 2, 3]" on one line.
template <typename List> void writeNumbers(JsonSink &sink, const List &numbers)
{
    sink.write("[");
    bool first = true;
    // Overload resolution picks the writer by element type: a QList<int> of shot numbers prints
    // integers, and a list of doubles goes through exactNumberBytes.
    for (const auto value : numbers) {
        if (!first)
            sink.write(", ");
        first = false;
        sink.number(value);
    }
    sink.write("]");
}

void writeInterval(JsonSink &sink, const std::optional<Interval> &interval)
{
    // A missing interval is written as null, not as an empty array.
    if (!interval)
        return sink.write("null");
    sink.write("[");
    sink.number(interval->low);
    sink.write(", ");
    sink.number(interval->high);
    sink.write("]");
}

// Why each shot left out of the string's figures was, in the order of the
// shots.
void writeReasons(JsonSink &sink, const shots::ShotString &string)
{
    sink.write("[");
    bool first = true;
    for (const QString &reason : string.exclusions) {
        if (!first)
            sink.write(", ");
        first = false;
        sink.write(jsonString(reason));
    }
    sink.write("]");
}

// The label the string is shown with, or null.
QByteArray jsonLabel(const shots::ShotString &string)
{
    const QString label = string.shownLabel();
    return label.isEmpty() ? QByteArray("null") : jsonString(label);
}

// The figures of one string, the same for every kind of file: those of the
// shots kept, with their intervals, the flagged and the excluded shots, and
// what the file holds of it.
void writeStringJson(JsonSink &sink, const shots::ShotString &string, const ProjectileInput &input,
                     QByteArrayView indent)
{
    // Figures come from velocitiesFps() with the excluded shots left out, so every velocity figure
    // in the object is in fps whatever unit the file uses.
    const QList<double> velocities = string.velocitiesFps();
    const StringFigures figures = stringFigures(velocities, string.excludedShots());
    const StringStatistics &stats = figures.stats;
    JsonObjectWriter object(sink, indent);
    object.add("string", string.number);
    object.add("n", stats.n);
    object.add("mean", stats.mean);
    object.add("sd", stats.sd);
    object.add("es", stats.es);
    object.add("min", stats.min);
    object.add("max", stats.max);
    writeInterval(object.member("mean_ci95"), figures.meanCi95);
    writeInterval(object.member("sd_ci95"), figures.sdCi95);
    writeNumbers(object.member("outliers"), figures.outliers);
    writeNumbers(object.member("excluded"), figures.excluded);
    writeReasons(object.member("excluded_reasons"), string);
    // The energy members appear only when a weight was given. Each of them is null when the string
    // has no mean.
    if (input.grains) {
        const double grains = *input.grains;
        // Applies one of the three formulas, each taking (grains, mean), to the weight and the
        // mean.
        auto of = [&](double (*f)(double, double)) {
            return stats.mean ? std::optional<double>(f(grains, *stats.mean)) : std::nullopt;
        };
        object.add("ke_ftlb", of(kineticEnergyFtLb));
        object.add("momentum", of(momentumSlugFtS));
        object.add("power_factor", of(powerFactor));
    }
    // The label is null when shownLabel() is empty.
    object.add("label", jsonLabel(string));
    writeNumbers(object.member("velocities"), velocities);
    object.add("skipped", string.skipped);
    // Stated figures are converted to fps through inFps(string.unit), to match the figures
    // computed above, and nested one level deeper through innerIndent().
    if (string.stated) {
        const shots::StatedFigures fps = string.stated->inFps(string.unit);
        JsonObjectWriter stated(object.member("stated"), object.innerIndent());
        stated.add("mean", fps.mean);
        stated.add("sd", fps.sd);
        stated.add("es", fps.es);
        stated.close();
    } else {
        // The const char* binds to the QByteArrayView overload, so "null" is written as raw JSON,
        // not as a string.
        object.add("stated", "null");
    }
    object.close();
}

// False when a stop ended it.
bool writeShotsJson(JsonSink &sink, const shots::ShotFile &file, const ProjectileInput &input)
{
    JsonObjectWriter root(sink, "");
    // The format member is left out, not nulled, when the file has none. "kind" is written with
    // its quotes as raw JSON.
    if (!file.format.isEmpty())
        root.add("format", jsonString(file.format));
    root.add("kind", "\"shots\"");
    JsonArrayWriter strings(root.member("strings"), root.innerIndent());
    // Returning false leaves the array and the object open. Since a stopped sink drops every later
    // block, the output ends at the last block flushed.
    for (const shots::ShotString &string : file.strings) {
        // A string's figures can take a while: a stop is seen between them.
        if (sink.stopped())
            return false;
        strings.next();
        // Each string object starts at the array's item indent and is written on the same sink.
        writeStringJson(sink, string, input, strings.itemIndent());
    }
    strings.close();
    root.close();
    return true;
}

// What a bowyer reads from the curve and the arrows beyond its peak and energy.
void addBowDesign(JsonObjectWriter &root, const BfmCurve &curve, const BowFigures &bow,
                  const ProjectileInput &input)
{
    // Without a hysteresis loop, both loop members are null.
    const std::optional<Hysteresis> loop = hysteresis(curve, bow);
    root.add("storage_factor", storageFactor(curve, bow));
    root.add("hysteresis_pct", loop ? std::optional(loop->pct) : std::nullopt);
    root.add("letdown_to_in", loop ? std::optional(loop->letdownToIn) : std::nullopt);
    // With fewer than two arrows, the arrows, virtual-mass, fit-energy and prediction members are
    // left out entirely rather than set to null.
    if (input.arrows.size() < 2)
        return;
    JsonArrayWriter arrows(root.member("arrows"), root.innerIndent());
    for (const ArrowShot &arrow : input.arrows) {
        const double energy = kineticEnergyFtLb(arrow.grains, arrow.fps);
        arrows.next();
        // Items are written through root.sink(), the same sink the array writes to, so their text
        // lands in order.
        JsonObjectWriter object(root.sink(), arrows.itemIndent());
        object.add("grains", arrow.grains);
        object.add("fps", arrow.fps);
        object.add("ke_ftlb", energy);
        // null when it cannot be real; analysisProblems() says why.
        object.add("dynamic_efficiency_pct", dynamicEfficiency(energy, bow.storedEnergyFtLb).pct);
        object.close();
    }
    arrows.close();
    // A fit that is refused leaves both members null; the refusal reason appears only in the text
    // table.
    const std::optional<VirtualMassFit> fit = fitVirtualMass(input.arrows).fit;
    root.add("virtual_mass_gr", fit ? std::optional(fit->virtualMassGr) : std::nullopt);
    root.add("fit_energy_ftlb", fit ? std::optional(fit->energyFtLb) : std::nullopt);
    // The prediction appears only when a weight to predict for was given, and it is null without a
    // fit.
    if (input.predictGrains)
        root.add("predicted_fps",
                 fit ? std::optional(fit->predictedFps(*input.predictGrains)) : std::nullopt);
}

void writeBfmJson(JsonSink &sink, const shots::ShotFile &file, const ProjectileInput &input)
{
    // file.curve is dereferenced unchecked; writeFileJson calls this only for files whose
    // isBowForce() holds.
    const BfmCurve &curve = *file.curve;
    const BowFigures bow = bowFigures(curve);
    JsonObjectWriter root(sink, "");
    if (!file.format.isEmpty())
        root.add("format", jsonString(file.format));
    root.add("kind", "\"bfm\"");
    root.add("samples", bow.samples);
    root.add("peak_lb", bow.peakLb);
    root.add("peak_in", bow.peakIn);
    root.add("full_draw_in", bow.fullDrawIn);
    root.add("holding_lb", bow.holdingLb);
    root.add("letoff_pct", bow.letoffPct);
    root.add("stored_energy_ftlb", bow.storedEnergyFtLb);
    root.add("se_per_lb", bow.sePerLb);
    // The arrow's energy needs both a weight and a speed; without both, these two members are left
    // out.
    if (input.grains && input.fps) {
        const double arrow = kineticEnergyFtLb(*input.grains, *input.fps);
        root.add("arrow_ke_ftlb", arrow);
        // null when it cannot be real; analysisProblems() says why.
        root.add("dynamic_efficiency_pct", dynamicEfficiency(arrow, bow.storedEnergyFtLb).pct);
    }
    addBowDesign(root, curve, bow, input);
    root.close();
}

bool writeFileJson(JsonSink &sink, const shots::ShotFile &file, const ProjectileInput &input)
{
    // Shot files check for a stop between strings. The bow writer has no check inside it, so a
    // stop is asked for only once it is done.
    if (!file.isBowForce())
        return writeShotsJson(sink, file, input);
    writeBfmJson(sink, file, input);
    return !sink.stopped();
}

QString shotsTableHead(const ProjectileInput &input, bool labels)
{
    // Each title is as wide as its field in shotsTableLine, e.g. "Mean fps" is 8 characters, so
    // the columns line up.
    QString head = QStringLiteral("String  Shots  Mean fps  SD fps  ES fps  Min fps  Max fps");
    if (input.grains)
        head += QStringLiteral("  KE ft·lb  Momentum slug·ft/s  Power factor");
    if (labels)
        head += QStringLiteral("  Label");
    return head;
}

// Below the table: per string the intervals, the flagged and the excluded
// shots, where it has any.
QStringList uncertaintyLines(const shots::ShotString &string, const StringFigures &figures)
{
    // Dereferences the interval; it is called only after the interval has been checked.
    auto range = [](const std::optional<Interval> &interval) {
        return QStringLiteral("%1 to %2")
            .arg(fixedOrBlank(interval->low, 1), fixedOrBlank(interval->high, 1));
    };
    QStringList lines;
    // A line reads e.g. "String 3: 95 % interval of the mean 2005.1 to 2016.9 fps, of the SD 5.2
    // to 14.0 fps". The SD part is added only when there is an SD interval.
    if (figures.meanCi95) {
        QString line = QStringLiteral("String %1: 95 % interval of the mean %2 fps")
                           .arg(string.number)
                           .arg(range(figures.meanCi95));
        if (figures.sdCi95)
            line += QStringLiteral(", of the SD %1 fps").arg(range(figures.sdCi95));
        lines.append(line);
    }
    if (!figures.outliers.isEmpty()) {
        QStringList shots;
        for (int shot : figures.outliers)
            shots.append(QString::number(shot));
        lines.append(QStringLiteral("String %1: outliers by Grubbs' test (5 %), kept in the "
                                    "figures: shot %2")
                         .arg(string.number)
                         .arg(shots.join(QStringLiteral(", "))));
    }
    if (!figures.excluded.isEmpty())
        lines.append(QStringLiteral("String %1: left out of the figures: %2")
                         .arg(string.number)
                         .arg(string.exclusionsText()));
    return lines;
}

QString shotsTableLine(int number, const StringFigures &figures, const ProjectileInput &input)
{
    const StringStatistics &stats = figures.stats;
    // Positive widths right-align each figure under its title: string number 3 becomes five spaces
    // then "3", matching the 6 characters of "String".
    QString line = QStringLiteral("%1  %2  %3  %4  %5  %6  %7")
                       .arg(number, 6)
                       .arg(stats.n, 5)
                       .arg(fixedOrBlank(stats.mean, 1), 8)
                       .arg(fixedOrBlank(stats.sd, 1), 6)
                       .arg(fixedOrBlank(stats.es, 1), 6)
                       .arg(fixedOrBlank(stats.min, 1), 7)
                       .arg(fixedOrBlank(stats.max, 1), 7);
    // With a weight but no mean, the energy columns are left off the line rather than blanked.
    if (input.grains) {
        line += stats.mean
                    ? QStringLiteral("  %1  %2  %3")
                          .arg(fixedOrBlank(kineticEnergyFtLb(*input.grains, *stats.mean), 1), 8)
                          .arg(fixedOrBlank(momentumSlugFtS(*input.grains, *stats.mean), 3), 18)
                          .arg(fixedOrBlank(powerFactor(*input.grains, *stats.mean), 1), 12)
                    : QString();
    }
    return line;
}

QString projectileLine(const ProjectileInput &input)
{
    // Dereferences grains, so it is called only when a weight was given.
    return QStringLiteral("Projectile: %1 grains").arg(exactNumber(*input.grains));
}

// What the file said beside its shots, on a line under the string's.
QString statedNotes(const shots::ShotString &string)
{
    // The order is the stated figures, then the count of skipped readings, then the file's
    // remarks, all joined by "; ".
    QStringList notes;
    if (string.stated) {
        const shots::StatedFigures stated = string.stated->inFps(string.unit);
        QStringList figures;
        if (stated.mean)
            figures << QStringLiteral("mean %1").arg(fixedOrBlank(stated.mean, 1));
        if (stated.sd)
            figures << QStringLiteral("SD %1%2").arg(
                fixedOrBlank(stated.sd, 1),
                stated.sdIsPopulation ? QStringLiteral(" (population, n)") : QString());
        if (stated.es)
            figures << QStringLiteral("ES %1").arg(fixedOrBlank(stated.es, 1));
        if (!figures.isEmpty())
            notes << QStringLiteral("stated by the file: %1 fps")
                         .arg(figures.join(QStringLiteral(", ")));
    }
    if (string.skipped > 0)
        notes << QStringLiteral("%1 reading(s) without a shot").arg(string.skipped);
    notes += string.remarks;
    // The eight-space indent sets the notes under the string's own line; with nothing to say, no
    // line is added.
    return notes.isEmpty() ? QString()
                           : QStringLiteral("        ") + notes.join(QStringLiteral("; "));
}

QString tableRow(const QString &label, const QString &value)
{
    // A width of −24 left-aligns the label in 24 characters, so every value starts in the same
    // column.
    return QStringLiteral("%1  %2").arg(label, -24).arg(value);
}

// The table's lines for the figures addBowDesign gives.
QStringList bowDesignLines(const BfmCurve &curve, const BowFigures &bow,
                           const ProjectileInput &input)
{
    QStringList lines;
    const std::optional<Hysteresis> loop = hysteresis(curve, bow);
    lines.append(
        tableRow(QStringLiteral("Storage factor"), fixedOrBlank(storageFactor(curve, bow), 3)));
    lines.append(
        tableRow(QStringLiteral("Hysteresis"),
                 loop ? QStringLiteral("%1 % (let down to %2 in)")
                            .arg(fixedOrBlank(loop->pct, 1), fixedOrBlank(loop->letdownToIn, 1))
                      : kNoFigure + QStringLiteral(" (no let-down recorded)")));
    // Arrows are listed only when there are two or more, the same rule as addBowDesign.
    if (input.arrows.size() < 2)
        return lines;
    for (const ArrowShot &arrow : input.arrows) {
        const double energy = kineticEnergyFtLb(arrow.grains, arrow.fps);
        const DynamicEfficiency efficiency = dynamicEfficiency(energy, bow.storedEnergyFtLb);
        // An efficiency that cannot be real shows its reason in place of the percentage.
        lines.append(tableRow(
            QStringLiteral("Arrow"),
            QStringLiteral("%1 grains at %2 fps: %3 ft·lb, efficiency %4")
                .arg(exactNumber(arrow.grains), exactNumber(arrow.fps), fixedOrBlank(energy, 2),
                     efficiency.isImpossible()
                         ? efficiency.impossible
                         : fixedOrBlank(efficiency.pct, 1) + QStringLiteral(" %"))));
    }
    const VirtualMassResult result = fitVirtualMass(input.arrows);
    // Without a fit, the refusal is shown in brackets after kNoFigure, and the fit lines are
    // skipped.
    if (!result.fit) {
        lines.append(
            tableRow(QStringLiteral("Virtual mass"),
                     kNoFigure + QStringLiteral(" (") + result.refusal + QLatin1Char(')')));
        return lines;
    }
    lines.append(tableRow(QStringLiteral("Virtual mass"),
                          fixedOrBlank(result.fit->virtualMassGr, 1) + QStringLiteral(" grains")));
    lines.append(tableRow(QStringLiteral("Energy to arrow + limbs"),
                          fixedOrBlank(result.fit->energyFtLb, 2) + QStringLiteral(" ft·lb")));
    if (input.predictGrains)
        lines.append(
            tableRow(QStringLiteral("Predicted speed"),
                     QStringLiteral("%1 fps for %2 grains")
                         .arg(fixedOrBlank(result.fit->predictedFps(*input.predictGrains), 1),
                              exactNumber(*input.predictGrains))));
    return lines;
}

QString bfmTable(const BfmCurve &curve, const ProjectileInput &input)
{
    const BowFigures bow = bowFigures(curve);
    // A plain alias of tableRow, to keep the lines below short.
    const auto row = tableRow;
    QStringList lines;
    lines.append(row(QStringLiteral("Samples"), QString::number(bow.samples)));
    lines.append(row(QStringLiteral("Peak draw weight"),
                     QStringLiteral("%1 lb at %2 in")
                         .arg(fixedOrBlank(bow.peakLb, 2), fixedOrBlank(bow.peakIn, 1))));
    lines.append(
        row(QStringLiteral("Full draw"), fixedOrBlank(bow.fullDrawIn, 1) + QStringLiteral(" in")));
    lines.append(row(QStringLiteral("Holding weight"),
                     fixedOrBlank(bow.holdingLb, 2) + QStringLiteral(" lb")));
    lines.append(
        row(QStringLiteral("Let-off"), fixedOrBlank(bow.letoffPct, 1) + QStringLiteral(" %")));
    lines.append(row(QStringLiteral("Stored energy"),
                     fixedOrBlank(bow.storedEnergyFtLb, 2) + QStringLiteral(" ft·lb")));
    lines.append(row(QStringLiteral("Stored energy per lb"),
                     fixedOrBlank(bow.sePerLb, 3) + QStringLiteral(" ft·lb/lb")));
    if (input.grains && input.fps) {
        const double arrow = kineticEnergyFtLb(*input.grains, *input.fps);
        lines.append(row(QStringLiteral("Arrow"),
                         QStringLiteral("%1 grains at %2 fps")
                             .arg(exactNumber(*input.grains), exactNumber(*input.fps))));
        lines.append(row(QStringLiteral("Arrow kinetic energy"),
                         fixedOrBlank(arrow, 2) + QStringLiteral(" ft·lb")));
        const DynamicEfficiency efficiency = dynamicEfficiency(arrow, bow.storedEnergyFtLb);
        lines.append(row(QStringLiteral("Dynamic efficiency"),
                         efficiency.isImpossible()
                             ? efficiency.impossible
                             : fixedOrBlank(efficiency.pct, 1) + QStringLiteral(" %")));
    }
    lines += bowDesignLines(curve, bow, input);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

bool writeAnalysisJson(QIODevice &out, const QList<shots::ShotFile> &files,
                       const ProjectileInput &input, const StopRequest &stop)
{
    JsonSink sink(out, stop);
    // One file is written as a single object at the root; several are written as an array of
    // objects.
    if (files.size() == 1) {
        if (!writeFileJson(sink, files.first(), input))
            return false;
    } else {
        JsonArrayWriter array(sink, "");
        for (const shots::ShotFile &file : files) {
            array.next();
            // A stop in one file returns at once; the output ends at the last block flushed, as in
            // writeShotsJson.
            if (!writeFileJson(sink, file, input))
                return false;
        }
        array.close();
    }
    // The final flush returns false if a stop was asked at any point, so the caller learns the
    // output is incomplete.
    sink.write("\n");
    return sink.flush();
}

bool writeAnalysisTable(QIODevice &out, const QList<shots::ShotFile> &files,
                        const ProjectileInput &input, const StopRequest &stop)
{
    // An empty stop request never stops.
    const auto stopped = [&] { return stop && stop(); };
    QStringList parts;
    for (const shots::ShotFile &file : files) {
        // Each file opens with its path and format title, e.g. "loads.csv: <format title>".
        QStringList lines(QStringLiteral("%1: %2").arg(file.path, file.formatTitle));
        if (file.isBowForce()) {
            lines.append(bfmTable(*file.curve, input));
        } else {
            lines.append(shotsTableHead(input, true));
            QStringList uncertainty;
            for (const shots::ShotString &string : file.strings) {
                // A string's figures can take a while: a stop is seen between them.
                if (stopped())
                    return false;
                const StringFigures figures =
                    stringFigures(string.velocitiesFps(), string.excludedShots());
                QString line = shotsTableLine(string.number, figures, input);
                // The label is added only when there is one, at the end of the row.
                if (const QString label = string.shownLabel(); !label.isEmpty())
                    line += QStringLiteral("  ") + label;
                lines.append(line);
                const QString notes = statedNotes(string);
                if (!notes.isEmpty())
                    lines.append(notes);
                uncertainty += uncertaintyLines(string, figures);
            }
            if (input.grains)
                lines.append(projectileLine(input));
            // A blank line separates the table from the interval, outlier and exclusion lines.
            if (!uncertainty.isEmpty())
                lines += QStringList{QString()} + uncertainty;
        }
        parts.append(lines.join(QLatin1Char('\n')));
    }
    // A stop even after the last string means nothing is written at all, since the text is written
    // only here.
    if (stopped())
        return false;
    // Files are separated by a blank line, and the text ends with a newline. It is UTF-8, which
    // the "·" in the headings needs.
    out.write((parts.join(QStringLiteral("\n\n")) + QLatin1Char('\n')).toUtf8());
    return true;
}

QString comparisonJson(const StringComparison &comparison, const ComparedString &a,
                       const ComparedString &b)
{
    // A QBuffer with no byte array given writes to one of its own, read back below.
    QBuffer text;
    text.open(QIODevice::WriteOnly);
    {
        // The inner scope ends the sink, whose destructor flushes its last block into the buffer
        // before text.data() is read. never is declared before the sink because the sink holds it
        // by reference, and being empty it never stops.
        const StopRequest never;
        JsonSink sink(text, never);
        JsonObjectWriter object(sink, "");
        object.add("mean_diff", comparison.meanDiff);
        writeInterval(object.member("mean_diff_ci95"), comparison.meanDiffCi95);
        object.add("p_mean", comparison.pMean);
        object.add("sd_ratio", comparison.sdRatio);
        writeInterval(object.member("sd_ratio_ci95"), comparison.sdRatioCi95);
        object.add("p_sd", comparison.pSd);
        // Both sides are written with the same members, under the keys "a" and "b".
        for (const auto &[key, side] : {std::pair{"a", &a}, std::pair{"b", &b}}) {
            JsonObjectWriter compared(object.member(key), object.innerIndent());
            compared.add("file", jsonString(side->file));
            compared.add("string", side->position);
            const QList<int> excluded = side->string.excludedShots();
            compared.add("label", jsonLabel(side->string));
            // n counts every shot minus those excluded: 10 shots with 2 left out gives 8.
            compared.add("n", int(side->string.shots.size() - excluded.size()));
            writeNumbers(compared.member("excluded"), excluded);
            writeReasons(compared.member("excluded_reasons"), side->string);
            compared.close();
        }
        object.close();
    }
    return QString::fromUtf8(text.data());
}

QStringList analysisProblems(const shots::ShotFile &file, const ProjectileInput &input)
{
    QStringList problems;
    // Only bow-force files can have such problems; any other file gives an empty list.
    if (!file.isBowForce())
        return problems;
    const double stored = bowFigures(*file.curve).storedEnergyFtLb;
    if (input.grains && input.fps) {
        const DynamicEfficiency efficiency =
            dynamicEfficiency(kineticEnergyFtLb(*input.grains, *input.fps), stored);
        if (efficiency.isImpossible())
            problems.append(QStringLiteral("dynamic efficiency ") + efficiency.impossible);
    }
    // The arrows of a virtual-mass fit, each on its own.
    for (const ArrowShot &arrow : input.arrows.size() >= 2 ? input.arrows : QList<ArrowShot>()) {
        // Arrows are checked only when there are two or more, the case in which addBowDesign and
        // bowDesignLines print their efficiencies; otherwise the loop runs over an empty list.
        const DynamicEfficiency efficiency =
            dynamicEfficiency(kineticEnergyFtLb(arrow.grains, arrow.fps), stored);
        if (efficiency.isImpossible())
            problems.append(QStringLiteral("dynamic efficiency of the %1 grain arrow ")
                                .arg(exactNumber(arrow.grains)) +
                            efficiency.impossible);
    }
    return problems;
}

} // namespace commandline
