/*
 * Holds an edit session for one track. setTrackID or setLibrary loads the title, the artist and
 * the lyrics state from the library. The title and artist then live only here until save(), while
 * loading or deleting lyrics goes through saveChange at once. The library's tracksChanged is wired
 * only to followLyrics, so outside changes refresh hasLyrics but never overwrite a typed title or
 * artist.
 */
#include "ui/library/TrackEditor.h"

#include "ui/kit/StoreBinding.h"
#include "ui/kit/TrackLookup.h"

#include "library/LyricsFile.h"
#include "shared/Error.h"

namespace karvel {

TrackEditor::TrackEditor(QObject* parent)
    : SavingController(parent)
{
}

void TrackEditor::setLibrary(Library* library)
{
    // Rebinding reloads the whole track, so a title or artist typed before is replaced.
    if (!rebindStore(m_library, library, this, &Library::tracksChanged, &TrackEditor::followLyrics))
        return;
    loadTrack();
    emit libraryChanged();
}

QString TrackEditor::trackID() const
{
    return textFromID(m_trackID);
}

void TrackEditor::setTrackID(const QString& trackID)
{
    const QUuid id = idFromText(trackID);
    if (id == m_trackID)
        return;
    m_trackID = id;
    loadTrack();
    emit trackChanged();
}

void TrackEditor::loadTrack()
{
    const std::optional<Track> track = findTrack(m_library, m_trackID);
    // A missing track or library clears both fields, which also makes canSave false.
    setTitle(track ? track->title : QString());
    setArtist(track ? track->artist.value_or(QString()) : QString());
    followLyrics();
}

// The section shows what the library holds now, so a load or a delete shows at once; a
// track removed meanwhile keeps the last state it had.
void TrackEditor::followLyrics()
{
    const std::optional<Track> track = findTrack(m_library, m_trackID);
    if (!track)
        return;
    const bool hasLyrics = track->lyricsLRC.has_value();
    if (hasLyrics != m_hasLyrics) {
        m_hasLyrics = hasLyrics;
        emit hasLyricsChanged();
    }
}

void TrackEditor::setTitle(const QString& title)
{
    if (title == m_title)
        return;
    m_title = title;
    emit titleChanged();
}

void TrackEditor::setArtist(const QString& artist)
{
    if (artist == m_artist)
        return;
    m_artist = artist;
    emit artistChanged();
}

void TrackEditor::setLyricsError(const QString& description)
{
    if (description == m_lyricsError)
        return;
    m_lyricsError = description;
    emit lyricsErrorChanged();
}

void TrackEditor::clearLyricsError()
{
    setLyricsError({});
}

void TrackEditor::reportLyricsFailure(const QString& description)
{
    setLyricsError(description);
}

bool TrackEditor::save()
{
    // canSave needs a title that is not blank after trimming, but updateInfo receives the fields
    // untrimmed.
    if (!canSave() || !m_library)
        return false;
    return saveChange([&] { m_library->updateInfo(m_trackID, m_title, m_artist); });
}

void TrackEditor::loadLyrics(const QUrl& fileUrl)
{
    if (!m_library)
        return;
    QString text;
    try {
        // Non-local URLs are passed to readLyricsFile as their text.
        text = readLyricsFile(fileUrl.isLocalFile() ? fileUrl.toLocalFile() : fileUrl.toString());
    } catch (const Error& error) {
        setLyricsError(error.description());
        return;
    }
    // A read failure returns before saveChange, so the stored lyrics are untouched. hasLyrics
    // changes only through followLyrics, when the library emits tracksChanged.
    saveChange([&] { m_library->updateLyrics(m_trackID, text); });
}

void TrackEditor::deleteLyrics()
{
    if (!m_library)
        return;
    // nullopt clears the lyrics rather than storing empty text.
    saveChange([&] { m_library->updateLyrics(m_trackID, std::nullopt); });
}

} // namespace karvel
