/*
 * Applies notebook notes to an open string and derives its names; DefaultLabel, Label, Place and
 * Name each build on the ones before them.
 */
#include "analysisview/ShotStringEntry.h"

#include "notebook/AppliedNotes.h"

void ShotStringEntry::TakeNotes(const notebook::StringNotes &taken)
{
    notes = taken;
    // Exclusions are cleared before the new notes are applied, so none are left over from earlier
    // notes; the figures are then recomputed from them.
    string.exclusions.clear();
    notebook::applyNotes(notes, string);
    figures = analysis::stringFigures(string.velocitiesFps(), string.excludedShots());
}

QString ShotStringEntry::DefaultLabel() const
{
    return ownFile || string.label.isEmpty() ? QString::number(string.number) : string.label;
}

QString ShotStringEntry::Label() const
{
    return string.userLabel.isEmpty() ? DefaultLabel() : string.userLabel;
}

QString ShotStringEntry::Place() const
{
    return QStringLiteral("%1 string %2").arg(name).arg(string.number);
}

QString ShotStringEntry::Name() const
{
    return string.userLabel.isEmpty() ? Place()
                                      : QStringLiteral("%1 (%2)").arg(string.userLabel, Place());
}
