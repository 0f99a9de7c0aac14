/*
 * Exports the A-B loop as a file of its own. exportTrim reads both loop points from the engine,
 * turns them into forward music times and hands the section to SectionExporter; a QFutureWatcher
 * brings the result back to the main thread. complete then shows the error, moves the file into a
 * fresh temporary folder under a readable name for sharing, or adds it to the library under the
 * source track's title. While isExporting is set, a further press is ignored.
 */
#include "ui/playback/TrimExport.h"

#include "ui/playback/MusicTime.h"
#include "ui/playback/PlayerQueue.h"
#include "ui/playback/SectionExporter.h"
#include "ui/playback/TransportEngine.h"
#include "shared/FileServices.h"
#include "library/Library.h"
#include "shared/FormatTime.h"
#include "shared/Uuid.h"

#include <QDir>
#include <QFutureWatcher>

#include <algorithm>

namespace karvel {

QString sharedSectionFileName(const QString& title, double start, double end, const QString& extension)
{
    // Trimmed first; slashes become the full-width "／" and NUL characters are dropped.
    QString name = title.trimmed();
    name.replace(QLatin1Char('/'), QStringLiteral("／"));
    name.remove(QChar(0));
    // A leading dot would hide the file.
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    // A title that was empty, or made only of dots, falls back to the fixed name before the times
    // are added.
    if (name.isEmpty())
        name = QStringLiteral("トリム");
    name += QLatin1Char(' ') + formatTime(start) + QStringLiteral("–") + formatTime(end);
    // An empty extension gives the name with no trailing dot.
    return extension.isEmpty() ? name : name + QLatin1Char('.') + extension;
}

TrimExport::TrimExport(Library& library, PlayerQueue& queue, TransportEngine& engine, SectionExporter& exporter,
                       QObject* parent)
    : QObject(parent), m_library(library), m_queue(queue), m_engine(engine), m_exporter(exporter)
{
}

void TrimExport::exportTrim(bool share)
{
    const std::optional<double> start = m_engine.loopStart();
    const std::optional<double> end = m_engine.loopEnd();
    // Nothing is exported without both loop points, or while an earlier export is still running.
    if (!start || !end || m_isExporting)
        return;
    // The copy is named after the track it was cut from, even if the queue moves on meanwhile.
    const std::optional<Track> source = m_queue.currentTrack();
    // The passage the learner hears looping, taken from the music as it is (forwards).
    const double a = musicTime(*start, m_engine.duration(), m_engine.isReversed());
    const double b = musicTime(*end, m_engine.duration(), m_engine.isReversed());
    // Mapping from the reversed copy's scale can swap A and B, so the section is put back in order
    // here.
    const Section section{std::min(a, b), std::max(a, b)};
    // Set before the export starts, so a second press made before the result arrives is refused by
    // the check above.
    setExporting(true);
    auto* watcher = new QFutureWatcher<QString>(this);
    // share, source and section are captured by value, so the result is handled as it was asked
    // for at the press.
    connect(watcher, &QFutureWatcher<QString>::finished, this, [this, watcher, share, source, section] {
        watcher->deleteLater();
        QFuture<QString> future = watcher->future();
        QString path;
        std::optional<QString> failure;
        try {
            future.waitForFinished(); // rethrows what the export threw
            // A future that ended with no result brings no file and no error; the flag is cleared
            // and finished is still emitted.
            if (future.resultCount() == 0) {
                setExporting(false);
                emit finished();
                return;
            }
            path = future.result();
        } catch (const Error& error) {
            failure = error.description();
        }
        complete(share, source, section, path, failure);
    });
    // The future is set after the connection, so a future that has already finished still reaches
    // the handler.
    watcher->setFuture(m_exporter.exportSection(section.start, section.end));
}

void TrimExport::complete(bool share, const std::optional<Track>& source, Section section, const QString& path,
                          const std::optional<QString>& failure)
{
    // Cleared before the steps below, so a throw in them cannot leave the buttons disabled.
    setExporting(false);
    try {
        // A failure wins; sharing works even without a source track (the name then falls back);
        // adding to the library needs one, and without it the file is not used further.
        if (failure)
            setError(failure);
        else if (share)
            offerForSharing(source, section, path);
        else if (source)
            addToLibrary(*source, path);
    } catch (const Error& error) {
        setError(error.description());
    }
    emit finished();
}

void TrimExport::offerForSharing(const std::optional<Track>& source, Section section, const QString& path)
{
    // A folder of its own: the same section shared twice gets the same name.
    const QString folder = QDir(files::temporaryDirectory()).filePath(uuidText(makeUuid()));
    files::createDirectory(folder);
    const QString named = QDir(folder).filePath(sharedSectionFileName(
        source ? source->title : QString(), section.start, section.end, files::pathExtension(path)));
    files::moveFile(path, named);
    m_shareURL = QUrl::fromLocalFile(named);
    emit shareURLChanged();
}

void TrimExport::addToLibrary(const Track& source, const QString& path)
{
    const QString title = source.title + QStringLiteral(" (トリム)");
    m_library.addAudio(path, title, source.artist);
    m_addedNotice = QStringLiteral("「%1」をライブラリに追加しました。").arg(title);
    emit addedNoticeChanged();
}

void TrimExport::clearAddedNotice()
{
    // No signal when there is nothing to clear.
    if (m_addedNotice.isEmpty())
        return;
    m_addedNotice.clear();
    emit addedNoticeChanged();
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
    // Emits on every call, even when the error is unchanged.
    m_error = std::move(error);
    emit errorChanged();
}

void TrimExport::setExporting(bool exporting)
{
    if (m_isExporting == exporting)
        return;
    m_isExporting = exporting;
    emit isExportingChanged();
}

} // namespace karvel
