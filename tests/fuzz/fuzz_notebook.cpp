// Fuzz target: the reader of the notebook (notebook.json), which may have
// been edited by hand, cut short or written by anything.
//
// Input: the whole file.
//
// What must hold for any file: it is readable, unreadable with a reason, or
// of a newer version, exactly one of them; every string's notes in a readable
// one write back to an entry that reads as the same notes, with the shots
// taken out numbered from 1, ascending.

#include "FuzzCheck.h"

#include "notebook/Notebook.h"

#include <QByteArray>
#include <QJsonArray>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const notebook::NotebookContent content = notebook::parseNotebook(bytes);
    const int outcomes =
        int(content.isReadable()) + int(!content.problem.isEmpty()) + int(content.newerVersion > 0);
    FUZZ_CHECK(outcomes == 1, "a notebook is readable, unreadable or newer: one of them");
    if (!content.isReadable())
        return 0;
    const QJsonObject files = content.root.value(QStringLiteral("files")).toObject();
    for (auto file = files.begin(); file != files.end(); ++file) {
        const QJsonObject strings = file->toObject().value(QStringLiteral("strings")).toObject();
        for (auto string = strings.begin(); string != strings.end(); ++string) {
            const notebook::StringNotes notes = notebook::notesFromJson(string->toObject());
            int previous = 0;
            for (const notebook::Exclusion &exclusion : notes.excluded) {
                FUZZ_CHECK(exclusion.shot >= previous && exclusion.shot >= 1,
                           "excluded shots from 1, ascending");
                previous = exclusion.shot;
            }
            FUZZ_CHECK(notebook::notesFromJson(notebook::notesToJson(notes)) == notes,
                       "notes write back as the same notes");
        }
    }
    return 0;
}
