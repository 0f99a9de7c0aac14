#pragma once

#include <QString>

namespace karvel {

// A movie the user picked, as the application's own copy in the temporary folder: the picked
// file may go away or change while its sound is extracted.
struct TransferableVideo {
    QString url;

    // Copies the received file to a fresh UUID-named file in the temporary folder, keeping its
    // extension ("mov" when it has none). Throws the copy's karvel::Error unchanged, and the file
    // check's for what is there but is no regular file, before anything reads it.
    static TransferableVideo importing(const QString& receivedPath);
};

} // namespace karvel
