/*
 * Implements the history command: it checks the arguments, lists the download archive, prints any
 * notes on standard error, and prints the entries on standard output as an indented JSON array or
 * as an aligned text table. Any argument other than --json gives UsageError, an archive that
 * cannot be listed gives Incomplete, and anything else gives Complete, including an empty archive.
 */
#include "app/HistoryCommand.h"

#include "analysis/NumberText.h"
#include "app/CommandLine.h"
#include "archive/DownloadArchive.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

namespace commandline
{

namespace
{

const char kHistoryUsage[] =
    "Usage: Quorvel history [--json]\n"
    "\n"
    "Lists the downloads kept in the archive ($XDG_DATA_HOME/quorvel/downloads,\n"
    "or ~/.local/share/quorvel/downloads), newest first: the local time each\n"
    "started, its kind, what it brought in and its folder. Every part of a\n"
    "download is checked against the size and SHA-256 its record lists; a folder\n"
    "that does not read whole is listed as damaged with the part and the reason,\n"
    "one kept before the check existed as not verifiable. --json prints an array\n"
    "of objects with the same keys for every download. An archive that cannot be\n"
    "read ends with the reason and status 1.\n";

} // namespace

const char *historyHelp()
{
    return kHistoryUsage;
}

namespace
{

void print(std::FILE *stream, const QString &text)
{
    // Each text is written as UTF-8 and flushed at once, so standard output and standard error
    // keep their order when both go to one terminal.
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, bytes.size(), stream);
    std::fflush(stream);
}

QJsonValue orNull(const QString &text)
{
    // An empty text becomes JSON null, so each object has the same keys whether a value is known
    // or not.
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

template <typename T> QJsonValue orNull(const std::optional<T> &value)
{
    return value ? QJsonValue(*value) : QJsonValue();
}

QJsonObject jsonOf(const archive::ArchiveEntry &entry)
{
    return QJsonObject{
        {"folder", entry.folder},
        {"started_utc", entry.startedUtc.isValid()
                            ? QJsonValue(entry.startedUtc.toUTC().toString(Qt::ISODateWithMs))
                            : QJsonValue()},
        {"kind", orNull(entry.kind)},
        {"complete", entry.complete},
        {"summary", orNull(entry.summary)},
        {"strings", orNull(entry.strings)},
        {"shots", orNull(entry.shots)},
        {"samples", orNull(entry.samples)},
        {"peak_lb", orNull(entry.peakLb)},
        {"csv", orNull(entry.csvFile)},
        {"damaged", orNull(entry.damage)},
        {"verifiable", entry.verifiable},
    };
}

// One line per download: local time, kind, summary (or the damage), folder;
// the columns lined up.
QString table(const QList<archive::ArchiveEntry> &entries)
{
    QStringList times, kinds, summaries;
    qsizetype width = 0;
    for (const archive::ArchiveEntry &entry : entries) {
        times << (entry.startedUtc.isValid() ? entry.startedUtc.toLocalTime().toString(
                                                   QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                             : analysis::kNoFigure);
        kinds << (entry.kind.isEmpty() ? analysis::kNoFigure : entry.kind);
        summaries << (entry.isDamaged() ? QStringLiteral("damaged: ") + entry.damage
                                        : entry.summary);
        // Times are padded to 19, the width of their format, and kinds to 5. Summaries are padded
        // to the longest one, which is measured here.
        width = std::max(width, summaries.last().size());
    }
    QString text;
    // A negative field width in arg pads on the right, so the columns are left-aligned; a longer
    // value is not cut.
    for (qsizetype i = 0; i < entries.size(); ++i)
        text += QStringLiteral("%1  %2  %3  %4\n")
                    .arg(times[i], -19)
                    .arg(kinds[i], -5)
                    .arg(summaries[i], -int(width))
                    .arg(entries[i].folder);
    return text;
}

} // namespace

int history(const QStringList &arguments)
{
    bool json = false;
    for (const QString &argument : arguments) {
        // Any argument other than --json stops the command with the usage text, while a repeated
        // --json is accepted.
        if (argument != QLatin1String("--json")) {
            print(stderr, QStringLiteral("Quorvel: unexpected '%1'\n").arg(argument));
            std::fputs(kHistoryUsage, stderr);
            return UsageError;
        }
        json = true;
    }
    const archive::DownloadArchive archive;
    const archive::ListResult listed = archive.list();
    if (!listed.ok()) {
        print(stderr, QStringLiteral("Quorvel: %1\n").arg(listed.error));
        return Incomplete;
    }
    // Said, and the list still given: nothing in the list depends on them.
    for (const QString &note : listed.notes)
        print(stderr, QStringLiteral("Quorvel: %1\n").arg(note));
    const QList<archive::ArchiveEntry> &entries = listed.entries;
    // An empty archive still prints an empty JSON array; only the table form says on standard
    // error that there are no downloads.
    if (json) {
        QJsonArray array;
        for (const archive::ArchiveEntry &entry : entries)
            array.append(jsonOf(entry));
        print(stdout, QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented)));
    } else if (entries.isEmpty()) {
        print(stderr, QStringLiteral("Quorvel: no downloads in %1\n").arg(archive.root()));
    } else {
        print(stdout, table(entries));
    }
    return Complete;
}

} // namespace commandline
