/*
 * Splits a movie import into two steps. A worker step copies the movie, extracts its sound and
 * deletes the copy. A main-thread step adds the extracted file to the library and then deletes it,
 * and videoExtractionItem joins both steps into one ImportItem.
 */
#include "import/VideoExtraction.h"

#include "import/AudioExtraction.h"
#include "import/TransferableVideo.h"
#include "shared/FileServices.h"
#include "shared/DateText.h"
#include "shared/Error.h"

#include <QScopeGuard>

namespace karvel {

QString extractPickedVideo(const QString& pickedPath, const media::ProgressCallback& progress)
{
    const TransferableVideo video = TransferableVideo::importing(pickedPath);
    // Also on failure: a movie copy left in the temporary folder would be lost disk space.
    const auto removeCopy = qScopeGuard([&video] { files::removeFile(video.url); });
    try {
        return extractAudio(video.url, progress);
    } catch (const AudioExtractionError& error) {
        // namingFile is given both the copy's path and the picked path, so the error can name the
        // file the user picked rather than the temporary copy.
        throw error.namingFile(video.url, pickedPath);
    }
}

QString extractedAudioTitle(const QDateTime& when)
{
    return QStringLiteral("動画から抽出 ") + abbreviatedDateTime(when);
}

QUuid addExtractedAudio(Library& library, const QString& extractedPath, const QDateTime& when)
{
    // Removes the extracted file once addAudio has returned or thrown.
    const auto removeLeftover = qScopeGuard([&extractedPath] { files::removeFile(extractedPath); });
    library.addAudio(extractedPath, extractedAudioTitle(when), std::nullopt);
    // The new track is taken to be the last entry of tracks() after addAudio.
    return library.tracks().last().id;
}

ImportItem videoExtractionItem(const QString& pickedPath)
{
    return {[pickedPath](const media::ProgressCallback& progress) -> PreparedImport {
                const QString extracted = extractPickedVideo(pickedPath, progress);
                return {[extracted](Library& library) { return addExtractedAudio(library, extracted, QDateTime::currentDateTime()); },
                        extracted};
            },
            {}};
}

} // namespace karvel
