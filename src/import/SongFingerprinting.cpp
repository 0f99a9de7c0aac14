/*
 * Runs a queue of fingerprint jobs, one at a time. Imported tracks jump to the front and tracks
 * lacking a fingerprint join the back, and startNext hands the first job still needed to a single
 * low-priority thread. When that job ends, finished stores the fingerprint in the library or marks
 * the track unreadable for the life of this object, then starts the next job.
 */
#include "import/SongFingerprinting.h"

#include "analysis/Fingerprint.h"
#include "shared/Error.h"

#include <QThread>
#include <QtConcurrent>

#include <algorithm>

namespace karvel {

QString fingerprintOfFile(const QString& path)
{
    return analysis::fingerprintText(analysis::fingerprintFile(path));
}

SongFingerprinting::SongFingerprinting(Library& library, QObject* parent)
    : QObject(parent)
    , m_library(library)
{
    // With a single thread, together with m_current, at most one decode runs at a time.
    m_worker.setMaxThreadCount(1);
    m_worker.setThreadPriority(QThread::LowestPriority);
    connect(&m_running, &QFutureWatcher<Result>::finished, this, &SongFingerprinting::finished);
    // An import is queued as imported and first, so it runs before the backlog and later emits
    // importedSongFingerprinted.
    connect(&library, &Library::trackImported, this, [this](const QUuid& id) { queue({id, true}, true); });
    // A sync brings songs, and the audio of songs, from other machines.
    connect(&library, &Library::tracksChanged, this, &SongFingerprinting::fillMissing);
}

SongFingerprinting::~SongFingerprinting()
{
    // Only the running job is waited for; the queued jobs are dropped.
    m_waiting.clear();
    m_running.waitForFinished();
}

void SongFingerprinting::fillMissing()
{
    for (const Track& track : m_library.tracks()) {
        if (!track.fingerprint)
            queue({track.id, false}, false);
    }
}

void SongFingerprinting::queue(Job job, bool first)
{
    if (m_current && m_current->trackID == job.trackID) {
        // When the same track is already being decoded, only the imported flag is merged, so an
        // import during a background run still gets its signal.
        m_current->imported = m_current->imported || job.imported;
        return;
    }
    if (m_unreadable.contains(job.trackID))
        return;
    const auto waiting = std::find_if(m_waiting.begin(), m_waiting.end(), [&job](const Job& other) { return other.trackID == job.trackID; });
    if (waiting != m_waiting.end()) {
        // A track already waiting is ignored when it is requested again from the backlog. When it
        // is requested again by an import, it moves to the front with either imported flag kept;
        // for example, a track waiting from fillMissing that is then imported runs next, with
        // imported true.
        if (!first)
            return;
        job.imported = job.imported || waiting->imported;
        m_waiting.erase(waiting);
    }
    if (first)
        m_waiting.prepend(job);
    else
        m_waiting.append(job);
    startNext();
}

void SongFingerprinting::startNext()
{
    while (!m_current && !m_waiting.isEmpty()) {
        const Job job = m_waiting.takeFirst();
        const std::optional<Track> track = m_library.track(job.trackID);
        // Deleted tracks and tracks that gained a fingerprint in the meantime, such as by a sync,
        // are dropped here when they would start, not when they are queued.
        if (!track || track->fingerprint)
            continue;
        const std::optional<QString> path = existingMediaFile(*track);
        if (!path) {
            m_unreadable.insert(job.trackID);
            continue;
        }
        m_current = job;
        // The worker receives only the id and the path, never the library.
        m_running.setFuture(QtConcurrent::run(&m_worker, [id = job.trackID, path = *path]() -> Result {
            try {
                return {id, fingerprintOfFile(path)};
            } catch (const Error&) {
                return {id, std::nullopt};
            }
        }));
    }
    // Emitted each time startNext ends with nothing running, even when nothing was queued.
    if (!m_current)
        emit idle();
}

void SongFingerprinting::finished()
{
    const Result result = m_running.result();
    // m_current is cleared before startNext is called, so the next job can start.
    const Job job = *std::exchange(m_current, std::nullopt);
    if (result.fingerprint) {
        m_library.setFingerprint(result.trackID, *result.fingerprint);
        // Checks that the track still exists, since it may have been deleted during the decode.
        if (job.imported && m_library.track(result.trackID))
            emit importedSongFingerprinted(result.trackID, *result.fingerprint);
    } else {
        m_unreadable.insert(result.trackID);
    }
    startNext();
}

} // namespace karvel
