#include "import/LibraryAnalysis.h"

#include "analysis/SongAnalysis.h"
#include "shared/Error.h"
#include "shared/Uuid.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace karvel {

struct LibraryAnalysis::Job {
    QUuid id;
    QString path;
    TrackMeter meter = TrackMeter::fourFour;
    AnalysedAudio audio;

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

} // namespace

LibraryAnalysis::LibraryAnalysis(Library& library, QObject* parent)
    : QObject(parent)
    , m_library(library)
{
    connect(&m_library, &Library::tracksChanged, this, &LibraryAnalysis::scheduleNext);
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
    if (m_scheduled || m_worker)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_scheduled = false;
        startNext();
    });
}

void LibraryAnalysis::startNext()
{
    std::optional<Job> next;
    for (const Track& track : m_library.tracks()) {
        if (track.kind != MediaKind::audio)
            continue;
        const std::optional<QString> path = existingMediaFile(track);
        if (!path)
            continue;
        Job job{track.id, *path, track.meter.value_or(TrackMeter::fourFour), {QFileInfo(*path).size(), track.duration}};
        if (!hasCurrentAnalysis(track, job.audio) && !m_unanalysable.contains(job.key())) {
            next = std::move(job);
            break;
        }
    }
    if (!next)
        return;
    QPointer<LibraryAnalysis> self(this);
    m_worker.reset(QThread::create([self, job = *next] {
        std::optional<TrackAnalysis> result;
        try {
            result = trackAnalysis(analysis::analyzeSong(job.path, analysisMeter(job.meter)), job.meter, job.audio);
        } catch (const Error&) {
        }
        QMetaObject::invokeMethod(self, [self, job, result] {
            if (self)
                self->finish(job, result);
        }, Qt::QueuedConnection);
    }));
    m_worker->start(QThread::IdlePriority);
}

void LibraryAnalysis::finish(const Job& job, const std::optional<TrackAnalysis>& analysis)
{
    m_worker->wait();
    m_worker.reset();
    if (analysis)
        m_library.updateAnalysis(job.id, *analysis);
    else
        m_unanalysable.insert(job.key());
    emit songFinished(job.id);
    scheduleNext();
}

} // namespace karvel
