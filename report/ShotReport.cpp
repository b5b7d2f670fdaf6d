/*
 * Writes the report either as a PDF or, for a path ending in .png, as an A4 image of its first
 * page. writeReport first checks the output path against every input file, then opens an atomic
 * file and gives a painter on the chosen device to paint. paint runs layOutReport twice: once with
 * a measuring PageWriter to count the pages, then again to draw with that count. Only a successful
 * commit puts the result under the output's name; a stop or a failure returns before the commit.
 */
#include "report/ShotReport.h"

#include "platform/SafeFile.h"
#include "report/PageWriter.h"
#include "report/ReportLayout.h"

#include <QImage>
#include <QImageWriter>
#include <QPageSize>
#include <QPdfWriter>

namespace report
{

namespace
{

// For the image, A4's 595 × 842 points at 150 dpi give (595·150/72, 842·150/72) ≈ 1240 × 1754
// pixels.
constexpr double kImageDpi = 150.0;
// The PDF painter works in device pixels at this resolution, and the same figure is handed to
// PageWriter as its dpi.
constexpr int kPdfDpi = 300;

// The suffix is matched case-insensitively, so "out.PNG" gives an image, while any other suffix,
// such as ".jpg", gives a PDF.
bool isImage(const QString &outPath)
{
    return outPath.endsWith(QLatin1String(".png"), Qt::CaseInsensitive);
}

// Lays the report out twice on the painter's device: measuring, to count
// the pages, then drawing. False when the stop request ended it.
bool paint(QPainter &painter, QSizeF pagePoints, double dpi, const ReportContent &content,
           const std::function<bool()> &newPage, const std::function<bool()> &stop)
{
    // The measuring pass gets a page count of 0 and no new-page callback; its final page() is the
    // count handed to the drawing pass.
    int pageCount = 0;
    {
        PageWriter measure(painter, pagePoints, dpi, 0, {});
        measure.setStopRequest(stop);
        layOutReport(measure, content);
        if (measure.interrupted())
            return false;
        pageCount = measure.page();
    }
    PageWriter page(painter, pagePoints, dpi, pageCount, newPage);
    page.setStopRequest(stop);
    layOutReport(page, content);
    return !page.interrupted();
}

} // namespace

QString outputProblem(const QString &outPath, const QStringList &inputPaths)
{
    // Runs before the atomic file is opened, so a link, pipe or device at the output fails without
    // anything being created.
    if (const QString reason = platform::notWritableReason(outPath); !reason.isEmpty())
        return QStringLiteral("cannot write %1: %2").arg(outPath, reason);
    // Comparing against each input keeps the report from overwriting one of the files it reports
    // on.
    for (const QString &input : inputPaths) {
        if (platform::sameFile(outPath, input))
            return QStringLiteral("cannot write %1: it is %2, one of the files reported on")
                .arg(outPath, input);
    }
    return QString();
}

ReportOutcome writeReport(const ReportInput &input, const QString &outPath,
                          const ReportOptions &options, QString &error)
{
    QStringList inputs;
    for (const ReportSection &section : input.sections)
        inputs.append(section.file.path);
    error = outputProblem(outPath, inputs);
    if (!error.isEmpty())
        return ReportOutcome::Failed;
    const ReportContent content{input, options.units, options.withNotes};

    // With Refuse, an existing file at the output makes the open fail, and the reason is returned
    // in error.
    platform::AtomicFile out(outPath, options.replace ? platform::AtomicFile::Existing::Replace
                                                      : platform::AtomicFile::Existing::Refuse);
    if (!out.open(QIODevice::WriteOnly)) {
        error = out.error();
        return ReportOutcome::Failed;
    }
    const QSizeF points = QPageSize(QPageSize::A4).size(QPageSize::Point);
    // The new-page callback below always returns false, so the image holds only what fits on the
    // first page.
    if (isImage(outPath)) {
        QImage image((points * kImageDpi / 72.0).toSize(), QImage::Format_RGB32);
        // 150 / 0.0254 = 5905.5, stored as 5906 dots per metre, so viewers read the image as 150
        // dpi.
        image.setDotsPerMeterX(qRound(kImageDpi / 0.0254));
        image.setDotsPerMeterY(qRound(kImageDpi / 0.0254));
        // The fill gives the page a white background to draw on, since a new RGB32 image is not
        // initialised.
        image.fill(Qt::white);
        {
            // The painter's scope ends before the image is encoded, so all drawing is finished
            // when the writer reads it.
            QPainter painter(&image);
            if (!paint(
                    painter, points, kImageDpi, content, [] { return false; }, options.stop))
                return ReportOutcome::Stopped; // `out` removes what it made
        }
        QImageWriter writer(&out, "png");
        // When out already holds an error, this block is skipped and the commit below fails with
        // out's own reason instead of the writer's.
        if (!writer.write(image) && out.error().isEmpty()) {
            error = QStringLiteral("cannot write %1: %2").arg(outPath, writer.errorString());
            return ReportOutcome::Failed;
        }
    } else {
        QPdfWriter writer(&out);
        writer.setPageSize(QPageSize(QPageSize::A4));
        // Zero margins make the painter's area the whole A4 page, which matches the point size
        // handed to paint.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(kPdfDpi);
        writer.setTitle(QStringLiteral("Quorvel report"));
        writer.setCreator(QStringLiteral("Quorvel " QUORVEL_VERSION));
        QPainter painter;
        // Begin fails before any page exists; out's own error is preferred over the generic text
        // when it has one.
        if (!painter.begin(&writer)) {
            error = out.error().isEmpty()
                        ? QStringLiteral("cannot write %1: the PDF could not be begun").arg(outPath)
                        : out.error();
            return ReportOutcome::Failed;
        }
        const bool painted = paint(
            painter, points, kPdfDpi, content, [&writer] { return writer.newPage(); },
            options.stop);
        // The painter is ended before the stop is checked, so the PDF is finished whether it is
        // then committed or abandoned.
        painter.end();
        if (!painted)
            return ReportOutcome::Stopped;
    }
    // A write that failed on the way (a full disk) fails the commit with
    // the system's reason, and the old file stays as it was.
    if (!out.commit()) {
        error = out.error();
        return ReportOutcome::Failed;
    }
    return ReportOutcome::Written;
}

} // namespace report
