/*
 * Builds the QueueLibrary fixture: a library in a fresh folder whose tracks point at small
 * placeholder files, with helpers that return the tracks' ids and resolved paths.
 */
#include "PlayerTestSupport.h"

#include "TestEnvironment.h"
#include "shared/FileServices.h"
#include "shared/Uuid.h"

namespace karvel::test {

QueueLibrary::QueueLibrary(int count, double duration)
{
    // The new UUID in the folder name keeps each fixture's library and files apart from every
    // other test's.
    const QString folder = TestEnvironment::instance().makeFolder(QStringLiteral("queue-") + uuidText(makeUuid()));
    library = std::make_unique<Library>(folder + QStringLiteral("/support"));
    QList<Track> tracks;
    for (int i = 0; i < count; ++i) {
        // Each file is named to match its title number, and the track keeps a bookmark to the file
        // rather than its path.
        const QString path = writeFile(folder + QStringLiteral("/song%1.wav").arg(i + 1), "placeholder");
        Track track;
        track.id = makeUuid();
        track.title = QStringLiteral("Song %1").arg(i + 1);
        track.artist = QStringLiteral("Artist");
        track.bookmarkData = files::createBookmark(path);
        track.duration = duration;
        tracks.append(track);
    }
    library->setTracks(tracks);
}

QList<QUuid> QueueLibrary::ids() const
{
    QList<QUuid> result;
    for (const Track& track : library->tracks())
        result.append(track.id);
    return result;
}

QString QueueLibrary::pathOf(int index) const
{
    // Resolves the stored bookmark back to a location through resolveMediaURL; the index must be
    // within the library's tracks.
    return resolveMediaURL(library->tracks().at(index));
}

} // namespace karvel::test
