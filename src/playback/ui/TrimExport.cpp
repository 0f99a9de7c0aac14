/*
 * Exports the engine's A-B loop on a future that is watched on the main thread. When it is done,
 * the result is shared as a URL, added to the library under the source track's name, or recorded
 * as an error. m_isExporting allows only one export at a time, and finished is emitted on every
 * completion path.
 */
#include "playback/ui/TrimExport.h"

#include "playback/ui/MusicTime.h"
#include "playback/ui/PlayerQueue.h"
#include "playback/ui/SectionExporter.h"
#include "playback/ui/TransportEngine.h"
#include "library/Library.h"

#include <QFutureWatcher>

#include <algorithm>

namespace karvel {

TrimExport::TrimExport(Library& library, PlayerQueue& queue, TransportEngine& engine, SectionExporter& exporter,
                       QObject* parent)
    : QObject(parent), m_library(library), m_queue(queue), m_engine(engine), m_exporter(exporter)
{
}

void TrimExport::exportTrim(bool share)
{
    const std::optional<double> start = m_engine.loopStart();
    const std::optional<double> end = m_engine.loopEnd();
    // Ignored unless both loop points are set and no export is running.
    if (!start || !end || m_isExporting)
        return;
    // The copy is named after the track it was cut from, even if the queue moves on meanwhile.
    const std::optional<Track> source = m_queue.currentTrack();
    // Set before the export starts, so that a second call is refused.
    setExporting(true);
    auto* watcher = new QFutureWatcher<QString>(this);
    connect(watcher, &QFutureWatcher<QString>::finished, this, [this, watcher, share, source] {
        // deleteLater, because this runs inside the watcher's own signal.
        watcher->deleteLater();
        QFuture<QString> future = watcher->future();
        QString path;
        std::optional<QString> failure;
        try {
            future.waitForFinished(); // rethrows what the export threw
            // A future with no result ends quietly, with no error and no library entry.
            if (future.resultCount() == 0) {
                setExporting(false);
                emit finished();
                return;
            }
            path = future.result();
        } catch (const Error& error) {
            failure = error.description();
        }
        complete(share, source, path, failure);
    });
    // The passage the learner hears looping, taken from the music as it is (forwards).
    const double a = musicTime(*start, m_engine.duration(), m_engine.isReversed());
    const double b = musicTime(*end, m_engine.duration(), m_engine.isReversed());
    // min and max, because mapping a reversed playback's points can put the start after the end.
    watcher->setFuture(m_exporter.exportSection(std::min(a, b), std::max(a, b)));
}

void TrimExport::complete(bool share, const std::optional<Track>& source, const QString& path,
                          const std::optional<QString>& failure)
{
    setExporting(false);
    if (failure) {
        setError(failure);
    } else if (share) {
        m_shareURL = QUrl::fromLocalFile(path);
        emit shareURLChanged();
    } else if (source) {
        try {
            // A library failure becomes the visible error, like an export failure.
            m_library.addAudio(path, source->title + QStringLiteral(" (トリム)"), source->artist);
        } catch (const Error& error) {
            setError(error.description());
        }
    }
    emit finished();
}

void TrimExport::clearShareURL()
{
    if (m_shareURL.isEmpty())
        return;
    m_shareURL.clear();
    emit shareURLChanged();
}

void TrimExport::clearError()
{
    setError(std::nullopt);
}

void TrimExport::setError(std::optional<QString> error)
{
    m_error = std::move(error);
    emit errorChanged();
}

void TrimExport::setExporting(bool exporting)
{
    // Signals only on a real change.
    if (m_isExporting == exporting)
        return;
    m_isExporting = exporting;
    emit isExportingChanged();
}

} // namespace karvel
