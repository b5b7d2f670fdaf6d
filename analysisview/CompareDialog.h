#pragma once

// Two strings side by side: each with its mean and SD and their 95 %
// intervals, then whether the second differs from the first in its mean
// (Welch) and its SD (F test), in figures and in plain words, and how many
// shots per load would tell loads that far apart at 80 % power with their
// pooled SD. Shown in the window's units.

#include "analysis/StringComparison.h"
#include "analysis/Units.h"

#include <QDialog>
#include <QList>
#include <QString>

class QLabel;

class CCompareDialog : public QDialog
{
    Q_OBJECT

public:
    struct Side {
        QString name;
        QList<double> velocities; // fps, the shots kept
    };

    // Both sides need 2 shots or more (the window offers the comparison only
    // then).
    CCompareDialog(const Side &first, const Side &second, analysis::UnitSystem units,
                   QWidget *parent = nullptr);

    // What the dialog says, as plain text (also for the clipboard and tests).
    QString Text() const { return m_text; }
    // The comparison in plain words.
    QString Sentence() const { return m_sentence; }

private:
    QString m_text;
    QString m_sentence;
};
