/*
 * Builds read-only report windows and keeps one process-wide list of the viewers that exist. Each
 * viewer adds itself to the list when constructed and removes itself in its destructor. Because
 * closing a viewer deletes it, closing also takes it off the list. open creates, places and shows
 * a viewer, and openViewers returns a copy of the list.
 */
#include "export/ReportViewer.h"

#include "platform/WindowPlacement.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <algorithm>

namespace
{
QList<ReportViewer *> &viewers()
{
    // A function-local static, built on first use and shared by every viewer.
    static QList<ReportViewer *> list;
    return list;
}
} // namespace

ReportViewer::ReportViewer(const QString &name, const QString &text)
{
    // Closing the window deletes the widget; that runs the destructor, which removes the viewer
    // from the list.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("ReportViewer"));
    setWindowTitle(QStringLiteral("%1 - %2").arg(name, caption()));

    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("report"));
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The report's lines end in CR LF; the editor wants LF alone.
    QString lines = text;
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    m_text->setPlainText(lines);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_text);

    // Wide enough for a report line of 80 characters, as tall as a page.
    const QFontMetrics metrics(m_text->font());
    // The width is 84 digit widths and the height 36 lines, with at least 480 by 360 pixels; for
    // example, a 9-pixel digit gives a width of 756.
    resize(std::max(480, metrics.horizontalAdvance(QLatin1Char('0')) * 84),
           std::max(360, metrics.lineSpacing() * 36));
    viewers().append(this);
}

ReportViewer::~ReportViewer()
{
    viewers().removeAll(this);
}

ReportViewer *ReportViewer::open(const QString &name, const QString &text)
{
    auto *viewer = new ReportViewer(name, text);
    platform::placeBesideMainWindow(viewer);
    viewer->show();
    return viewer;
}

QList<ReportViewer *> ReportViewer::openViewers()
{
    return viewers();
}

QString ReportViewer::text() const
{
    return m_text->toPlainText();
}
