#pragma once

// Started from the desktop menu, Quorvel has no terminal's working directory
// to work in: it works in a folder of its own below the user's documents,
// where its reports, logs and Quorvel.ini then live. Started from a terminal
// it keeps the working directory it was given.

#include <QString>

// The folder: the XDG documents directory (~/Documents unless the user's
// user-dirs.dirs names another) with "Quorvel" below it.
QString DocumentsWorkFolder();

// Makes the folder the working directory, creating it (mode 0700, only the
// user's: its logs name the user's devices and files) when it is not there.
// When it cannot be made or entered, a box tells the user why and where
// Quorvel works instead, the working directory stays as it is, and the
// result is false.
bool EnterDocumentsWorkFolder();
