#pragma once

#include "import/ImportQueue.h"
#include "library/Library.h"
#include "media/MediaServices.h"

#include <QDateTime>
#include <QString>

namespace karvel {

// The road from a picked movie to a library track, in two halves.

// Worker half, any thread: copies the movie as a TransferableVideo, extracts its sound and
// removes the copy whatever happened. Returns the extracted file in the temporary folder.
// Throws karvel::Error (the copy's, or an AudioExtractionError naming the picked file).
QString extractPickedVideo(const QString& pickedPath, const media::ProgressCallback& progress = {});

// "動画から抽出 " and the date and time, abbreviated, in the user's locale.
QString extractedAudioTitle(const QDateTime& when);

// Main-thread half: hands the extracted file to the library under that title and returns the
// new track's id. Throws the store's karvel::Error; the extracted file is gone either way.
QUuid addExtractedAudio(Library& library, const QString& extractedPath, const QDateTime& when);

// A picked movie as an item of an ImportQueue: extracted on the worker, added under the title of
// the moment it arrives.
ImportItem videoExtractionItem(const QString& pickedPath);

} // namespace karvel
