#pragma once

// A window showing a download's text report, read-only, in a fixed-width
// font so that its columns line up: what "Export to Notepad" opens when the
// desktop has no text editor.

#include <QList>
#include <QWidget>

QT_BEGIN_NAMESPACE
class QPlainTextEdit;
QT_END_NAMESPACE

class ReportViewer : public QWidget
{
    Q_OBJECT

public:
    // The report's file name for the title, and its text.
    ReportViewer(const QString &name, const QString &text);
    ~ReportViewer() override;

    // Opens a new viewer beside the main window; it deletes itself when closed.
    static ReportViewer *open(const QString &name, const QString &text);
    // Every viewer that exists, oldest first.
    static QList<ReportViewer *> openViewers();
    static QString caption() { return QStringLiteral("Quorvel Report"); }

    QString text() const;

private:
    QPlainTextEdit *m_text = nullptr;
};
