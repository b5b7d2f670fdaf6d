#pragma once

// What the notebook says of a file's strings, applied to the file as read
// (shots/ShotFile.h) the one way the window, the report and the command line
// all show them: the user's label beside the device's own name for the
// string, and the shots the user took out of its figures, with why.

#include "notebook/Notebook.h"
#include "shots/ShotFile.h"

namespace notebook
{

// Applies one string's notes: their label becomes the string's userLabel,
// and each shot they take out is left out of its figures with their reason.
// Shots the string does not hold are not taken out.
void applyNotes(const StringNotes &notes, shots::ShotString &string);

// Applies the notes of each string of the file (its content key `key`, the
// strings by their position from 1).
void applyNotes(const Notebook &book, const QString &key, shots::ShotFile &file);

} // namespace notebook
