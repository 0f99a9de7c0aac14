#pragma once

#include "import/ImportQueue.h"
#include "import/MusicCollectionSong.h"
#include "library/Library.h"
#include "shared/Error.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace karvel {

// The road from a song of the music collection (the music-folder entry of the import menu) to a
// library track.

class MusicCollectionImportError : public Error {
public:
    enum class Case { exportFailed, protectedOrUnavailable };

    static MusicCollectionImportError exportFailed(const QString& message);
    static MusicCollectionImportError protectedOrUnavailable();

    Case errorCase() const { return m_case; }

private:
    MusicCollectionImportError(Case errorCase, QString description) : Error(std::move(description)), m_case(errorCase) {}

    Case m_case;
};

struct ExportedSong {
    QString url; // a new UUID-named .m4a in the temporary folder
    QString title;
    std::optional<QString> artist;
};

// Exports the song's sound to a temporary .m4a (the stream copied when it is AAC already, else
// encoded to AAC), titled by its tag, else by its file name. What is there but is no regular file
// (a FIFO, a folder) is refused by the file check's error; a song whose file is gone or cannot be
// decoded is protectedOrUnavailable; a failed export is exportFailed with its cause, and leaves
// no file. Blocks; any thread.
ExportedSong exportToLocalFile(const MusicCollectionSong& song);

// Main thread: hands the exported file to the library and returns the new track's id. Throws
// the store's error; the exported file is gone either way.
QUuid addExportedSong(Library& library, const ExportedSong& exported);

// A picked song as an item of an ImportQueue: exported on the worker, added on the main thread.
ImportItem musicCollectionImportItem(const MusicCollectionSong& song);

} // namespace karvel
