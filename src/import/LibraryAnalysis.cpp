/*
 * Finds one library track at a time that lacks a fingerprint or a current analysis, decodes its
 * file on a dedicated QThread, and posts the results back to the main thread. scheduleNext folds
 * many triggers into one deferred startNext. startNext prefers ids queued by trackImported, then
 * scans all tracks. fingerprinted and finish write through the library, and finish releases the
 * worker and schedules the next song. Keys of audio that gave nothing are remembered for the
 * session so that later scans skip them.
 */
#include "import/LibraryAnalysis.h"

#include "analysis/Fingerprint.h"
#include "analysis/MonoDecode.h"
#include "analysis/SongAnalysis.h"
#include "shared/Error.h"
#include "shared/Uuid.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace karvel {

struct LibraryAnalysis::Job {
    QUuid id;
    QString path;
    TrackMeter meter = TrackMeter::fourFour;
    AnalysedAudio audio;
    bool fingerprint = false;
    bool analysis = false;
    // Brought in by an import on this machine: the practice of a deleted song may be waiting for it.
    bool imported = false;

    // The key holds id, path and size, so a moved file or a file of another size is tried again; a
    // 4000000-byte file gives "<id>|/music/a.m4a|4000000".
    QString key() const { return uuidText(id) + QLatin1Char('|') + path + QLatin1Char('|') + QString::number(audio.bytes); }
};

namespace {

analysis::Meter analysisMeter(TrackMeter meter)
{
    switch (meter) {
    case TrackMeter::threeFour:
        return analysis::Meter::threeFour;
    case TrackMeter::sixEight:
        return analysis::Meter::sixEight;
    case TrackMeter::fourFour:
        break;
    }
    return analysis::Meter::fourFour;
}

TrackAnalysis trackAnalysis(const analysis::SongAnalysis& song, TrackMeter meter, const AnalysedAudio& audio)
{
    TrackAnalysis result;
    result.bpm = song.grid.bpm;
    result.beats = song.grid.beats;
    // Downbeats come as times and are stored as indices into beats, found by binary search, which
    // takes beat times in ascending order. A downbeat with no exactly equal beat time is dropped.
    // For example, beats 0.5, 1.0 and 1.5 with downbeat 1.0 give index 1.
    for (double downbeat : song.grid.downbeats) {
        const auto found = std::lower_bound(song.grid.beats.begin(), song.grid.beats.end(), downbeat);
        if (found != song.grid.beats.end() && *found == downbeat)
            result.downbeats.push_back(int(found - song.grid.beats.begin()));
    }
    result.keyTonic = song.key.tonic;
    result.minor = song.key.mode == analysis::KeyMode::minor;
    result.tuningCents = song.tuningCents;
    result.meter = meter;
    result.audio = audio;
    return result;
}

// Only the first two minutes are decoded for it.
std::optional<QString> fingerprintOfStart(analysis::MonoDecoder& decoder)
{
    const analysis::Fingerprint fingerprint = analysis::fingerprintSamples(decoder.decodeUntil(analysis::fingerprintedSeconds));
    if (fingerprint.frames.empty())
        return std::nullopt;
    return analysis::fingerprintText(fingerprint);
}

// Whether the library kept what was made. A library file that cannot be written leaves the song as
// it was; trying again would decode it again and again.
bool kept(const std::function<void()>& write)
{
    try {
        write();
        return true;
    } catch (const Error&) {
        return false;
    }
}

} // namespace

QString fingerprintOfFile(const QString& path)
{
    return analysis::fingerprintText(analysis::fingerprintFile(path));
}

LibraryAnalysis::LibraryAnalysis(Library& library, QObject* parent)
    : QObject(parent)
    , m_library(library)
{
    // A sync brings songs, and the audio of songs, from other machines.
    connect(&m_library, &Library::tracksChanged, this, &LibraryAnalysis::scheduleNext);
    // The id is queued before scheduling, so it is reached even while a worker runs: finish
    // schedules again once that worker is released.
    connect(&m_library, &Library::trackImported, this, [this](const QUuid& id) {
        m_imported.prepend(id);
        scheduleNext();
    });
    scheduleNext();
}

LibraryAnalysis::~LibraryAnalysis()
{
    if (m_worker)
        m_worker->wait();
}

// Many changes in a row (an import of a folder, a sync) look at the library once.
void LibraryAnalysis::scheduleNext()
{
    // Nothing is scheduled while a worker runs; finish calls this again after releasing it.
    if (m_scheduled || m_worker)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_scheduled = false;
        startNext();
    });
}

std::optional<LibraryAnalysis::Job> LibraryAnalysis::jobFor(const Track& track, bool imported) const
{
    const std::optional<QString> path = existingMediaFile(track);
    if (!path)
        return std::nullopt;
    Job job{track.id, *path, track.meter.value_or(TrackMeter::fourFour), {QFileInfo(*path).size(), track.duration}};
    job.imported = imported;
    job.fingerprint = !track.fingerprint && !m_unfingerprintable.contains(job.key());
    // Only audio tracks get an analysis; other tracks get at most a fingerprint.
    job.analysis = track.kind == MediaKind::audio && !hasCurrentAnalysis(track, job.audio) && !m_unanalysable.contains(job.key());
    if (!job.fingerprint && !job.analysis)
        return std::nullopt;
    return job;
}

void LibraryAnalysis::startNext()
{
    std::optional<Job> next;
    // An imported id whose track is gone or needs nothing is dropped from the list, and the next
    // one is tried.
    while (!next && !m_imported.isEmpty()) {
        if (const std::optional<Track> track = m_library.track(m_imported.takeFirst()))
            next = jobFor(*track, true);
    }
    for (const Track& track : m_library.tracks()) {
        if (next)
            break;
        next = jobFor(track, false);
    }
    if (!next)
        return;
    QPointer<LibraryAnalysis> self(this);
    m_worker.reset(QThread::create([self, job = *next] {
        // A decoder that fails to open leaves both steps without input, yet both still report
        // back, so the key gets remembered.
        std::optional<analysis::MonoDecoder> decoder;
        try {
            decoder.emplace(job.path, analysis::analysisRate);
        } catch (const Error&) {
        }
        if (job.fingerprint) {
            std::optional<QString> fingerprint;
            try {
                if (decoder)
                    fingerprint = fingerprintOfStart(*decoder);
            } catch (const Error&) {
                // A file that breaks off is read no further.
                decoder.reset();
            }
            QMetaObject::invokeMethod(self, [self, job, fingerprint] {
                if (self)
                    self->fingerprinted(job, fingerprint);
            }, Qt::QueuedConnection);
        }
        std::optional<TrackAnalysis> result;
        if (job.analysis && decoder) {
            // The thread drops to idle priority only after the fingerprint has been posted, for
            // the long analysis.
            QThread::currentThread()->setPriority(QThread::IdlePriority);
            try {
                // The same decoder goes on from where the fingerprint stopped to the end, so the
                // file is decoded only once.
                const std::vector<float>& mono = decoder->decodeUntil(std::numeric_limits<double>::infinity());
                result = trackAnalysis(analysis::analyzeDecodedSong(mono, job.path, analysisMeter(job.meter)), job.meter, job.audio);
            } catch (const Error&) {
            }
        }
        QMetaObject::invokeMethod(self, [self, job, result] {
            if (self)
                self->finish(job, result);
        }, Qt::QueuedConnection);
    }));
    m_worker->start(next->fingerprint ? QThread::LowestPriority : QThread::IdlePriority);
}

void LibraryAnalysis::fingerprinted(const Job& job, const std::optional<QString>& fingerprint)
{
    if (!fingerprint || !kept([&] { m_library.setFingerprint(job.id, *fingerprint); })) {
        m_unfingerprintable.insert(job.key());
        return;
    }
    if (job.imported && m_library.track(job.id))
        emit importedSongFingerprinted(job.id, *fingerprint);
}

void LibraryAnalysis::finish(const Job& job, const std::optional<TrackAnalysis>& analysis)
{
    // The worker posts this as its last step, so the wait is short, and it must end before the
    // thread object is destroyed.
    m_worker->wait();
    m_worker.reset();
    // Only jobs that asked for an analysis can mark the key; a failed write counts like a failed
    // analysis.
    if (job.analysis && (!analysis || !kept([&] { m_library.updateAnalysis(job.id, *analysis); })))
        m_unanalysable.insert(job.key());
    emit songFinished(job.id);
    scheduleNext();
}

} // namespace karvel
