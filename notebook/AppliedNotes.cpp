/*
 * Sets each string of a file as read to its notebook label and applies each noted exclusion, with
 * its reason, matching strings to notes by position from 1.
 */
#include "notebook/AppliedNotes.h"

namespace notebook
{

void applyNotes(const StringNotes &notes, shots::ShotString &string)
{
    string.userLabel = notes.label;
    for (const Exclusion &exclusion : notes.excluded)
        string.excludeShot(exclusion.shot, notes.reasonFor(exclusion.shot));
}

void applyNotes(const Notebook &book, const QString &key, shots::ShotFile &file)
{
    for (qsizetype i = 0; i < file.strings.size(); ++i)
        applyNotes(book.notes(key, int(i) + 1), file.strings[i]);
}

} // namespace notebook
