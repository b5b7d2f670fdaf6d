#pragma once

// One string open in the analysis window: the string as the file gave it
// (shots::ShotString, with the user's label and the shots taken out applied
// from the notebook), where it came from, the user's notes and the figures
// of the shots kept.

#include "analysis/ShotStatistics.h"
#include "analysis/Uncertainty.h"
#include "notebook/Notebook.h"
#include "shots/ShotFile.h"

#include <QString>

struct ShotStringEntry {
    shots::ShotString string;
    QString file;         // the path it was opened from
    QString name;         // as the tables and the chart name the file
    QString format;       // the reader's title
    bool ownFile = false; // a download's CSV file
    QString key;          // the file's content (SHA-256): its notes' key in the notebook
    int position = 0;     // 1-based, in the file's order
    notebook::StringNotes notes;
    analysis::StringFigures figures; // fps, with the shots taken out left out
    double grains = 0.0;
    bool charted = true;

    // Takes the notes: the user's label and the shots left out go onto the
    // string, and its figures are those of the shots kept.
    void TakeNotes(const notebook::StringNotes &taken);
    // The device's label, else the string's number.
    QString DefaultLabel() const;
    // The user's label, else the device's, else the string's number.
    QString Label() const;
    // "loads.csv string 3": where the string is.
    QString Place() const;
    // How the comparison and messages name it: "H4350 (loads.csv string 3)".
    QString Name() const;
};
