/*
 * Turns music-collection songs into library tracks. exportToLocalFile checks that a song's file is
 * a regular file with decodable sound, exports it to a temporary .m4a and maps each failure to an
 * AppleMusicImportError; addExportedSong hands that file to the library. CollectionImportRun
 * chains the two: enqueue fills a queue, exportNext runs one export at a time on a QtConcurrent
 * worker, and exported, called from the watcher's finished signal on the owner's thread, adds the
 * result, reports any failure and starts the next song until the queue is empty.
 */
#include "import/AppleMusicImport.h"

#include "import/MusicCollection.h"
#include "shared/FileServices.h"
#include "media/MediaServices.h"
#include "shared/Uuid.h"

#include <QScopeGuard>
#include <QtConcurrent>

namespace karvel {

AppleMusicImportError AppleMusicImportError::exportFailed(const QString& message)
{
    return AppleMusicImportError(Case::exportFailed, QStringLiteral("書き出しに失敗しました: ") + message);
}

AppleMusicImportError AppleMusicImportError::protectedOrUnavailable()
{
    return AppleMusicImportError(Case::protectedOrUnavailable,
                                 QStringLiteral("この曲のファイルが読めないか、保護されているため読み込めません。"
                                                "ミュージックフォルダにある、再生できる曲を選んでください。"));
}

namespace {

// A song has a local asset only when its file is there and holds decodable sound.
bool hasLocalAsset(const CollectionSong& song)
{
    // Cheap checks first: an unreadable tag read or a path that is not a regular file never
    // reaches the probe.
    if (!song.isReadable || files::fileKind(song.path) != files::FileKind::regular)
        return false;
    try {
        // A probe that throws, or finds zero frames, means no local sound, so the song counts as
        // unavailable rather than failing the import with the probe's own error.
        return media::probeAudio(song.path).frameCount > 0;
    } catch (const Error&) {
        return false;
    }
}

} // namespace

ExportedSong exportToLocalFile(const CollectionSong& song)
{
    // Runs before hasLocalAsset so that a FIFO or folder gets the file check's own error, not
    // protectedOrUnavailable.
    files::refuseNonRegularFile(song.path);
    if (!hasLocalAsset(song))
        throw AppleMusicImportError::protectedOrUnavailable();
    const QString output = files::newTemporaryFilePath(QStringLiteral("m4a"));
    media::ExportResult result;
    try {
        result = media::AudioExportSession(song.path, output).run();
    } catch (const Error& error) {
        // Only the throwing path removes the half-written output here, before the error is
        // rewrapped as exportFailed with the session's description.
        files::removeFile(output);
        throw AppleMusicImportError::exportFailed(error.description());
    }
    switch (result.status) {
    case media::ExportStatus::completed:
        return {output, listedTitle(song), song.artist};
    case media::ExportStatus::failed:
    case media::ExportStatus::cancelled:
        // A failed or cancelled status without an error object is reported as "unknown".
        throw AppleMusicImportError::exportFailed(result.error ? result.error->description() : QStringLiteral("unknown"));
    }
    // Reached only for a status value outside the three handled cases.
    throw AppleMusicImportError::exportFailed(QStringLiteral("unexpected status"));
}

QUuid addExportedSong(Library& library, const ExportedSong& exported)
{
    // The guard runs when the function leaves, normally or by exception, so the temporary file is
    // deleted once the library has taken it and also when addAudio throws.
    const auto removeLeftover = qScopeGuard([&exported] { files::removeFile(exported.url); });
    library.addAudio(exported.url, exported.title, exported.artist);
    // The new track's id is read as the last entry of tracks(), so this relies on addAudio
    // appending.
    return library.tracks().last().id;
}

CollectionImportRun::CollectionImportRun(Library& library, QObject* parent) : QObject(parent), m_library(library)
{
    // Each finished export arrives in exported() on this object's thread, which is where the
    // library is touched.
    connect(&m_export, &QFutureWatcherBase::finished, this, &CollectionImportRun::exported);
}

CollectionImportRun::~CollectionImportRun()
{
    // With no run under way there is no pending future to wait for.
    if (!m_isRunning)
        return;
    m_export.waitForFinished();
    // exported() will never run for this last export, so a file it produced would otherwise stay
    // in the temporary folder.
    if (const auto left = m_export.result().song)
        files::removeFile(left->url);
}

void CollectionImportRun::enqueue(const QList<CollectionSong>& songs)
{
    m_queue.append(songs);
    // The total grows even while a run is going, so the progress reads, for example, 3 of 5 after
    // two more songs join a run of 3 with 3 done.
    m_totalCount += int(songs.size());
    emit progressChanged();
    // Songs added mid-run are picked up by exported(); an empty list while idle only emits
    // progress and starts nothing.
    if (m_isRunning || m_queue.isEmpty())
        return;
    m_isRunning = true;
    // The last error is cleared only when a new run starts, not when songs join a running one.
    m_lastError.clear();
    emit runningChanged();
    exportNext();
}

void CollectionImportRun::exportNext()
{
    const CollectionSong song = m_queue.dequeue();
    // The song is captured by value for the worker, and every Error is folded into Exported so the
    // future always carries a result instead of throwing.
    m_export.setFuture(QtConcurrent::run([song]() -> Exported {
        try {
            return {exportToLocalFile(song), {}};
        } catch (const Error& error) {
            return {std::nullopt, error.description()};
        }
    }));
}

void CollectionImportRun::exported()
{
    const Exported result = m_export.result();
    // An export failure and a failure to add the exported file are both reported through the same
    // failure path.
    QString failure = result.errorDescription;
    if (result.song) {
        try {
            emit trackAdded(uuidText(addExportedSong(m_library, *result.song)));
        } catch (const Error& error) {
            failure = error.description();
        }
    }
    if (!failure.isEmpty()) {
        m_lastError = failure;
        emit failed(failure);
    }
    ++m_doneCount;
    emit progressChanged();
    // The next export is started from here, so songs run strictly one after another.
    if (!m_queue.isEmpty()) {
        exportNext();
        return;
    }
    m_isRunning = false;
    // Counts return to zero only when the queue has run dry, just before runningChanged and
    // finished.
    m_doneCount = 0;
    m_totalCount = 0;
    emit runningChanged();
    emit finished(m_lastError);
}

} // namespace karvel
