/*
 * Keeps one MusicCollection for the chosen folder and rebuilds a flat list of rows whenever its
 * songs, the query or the ticks change. Ticked paths are kept in m_picked in tick order;
 * pickedSongs looks each up among the collection's current songs. Changing folder replaces the
 * collection and forgets every tick.
 */
#include "ui/import/MusicCollectionPicker.h"

#include "shared/FormatTime.h"

#include <QTimer>

namespace karvel {

MusicCollectionPicker::MusicCollectionPicker(QObject* parent) : QObject(parent)
{
    // A folder set from QML right after creation comes before the scan starts.
    QTimer::singleShot(0, this, [this] {
        // Only if no folder was set in the meantime.
        if (!m_collection)
            useFolder(MusicCollection::musicDirectory());
    });
}

MusicCollectionPicker::~MusicCollectionPicker() = default;

void MusicCollectionPicker::setFolder(const QString& folder)
{
    // The same root keeps the collection, its scan and the ticks.
    if (m_collection && folder == m_collection->root())
        return;
    useFolder(folder);
}

void MusicCollectionPicker::useFolder(const QString& folder)
{
    // Replacing the pointer destroys the old collection and with it its connections.
    m_collection = std::make_unique<MusicCollection>(folder, MusicCollection::defaultCachePath());
    connect(m_collection.get(), &MusicCollection::songsChanged, this, &MusicCollectionPicker::rebuildRows);
    connect(m_collection.get(), &MusicCollection::scanningChanged, this, &MusicCollectionPicker::scanningChanged);
    // Ticked paths belong to the old folder.
    m_picked.clear();
    m_collection->refresh();
    emit folderChanged();
    emit scanningChanged();
    rebuildRows();
}

void MusicCollectionPicker::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    m_query = query;
    emit queryChanged();
    rebuildRows();
}

void MusicCollectionPicker::toggle(const QString& path)
{
    // removeOne returns false for an unticked path, which is then appended; a second toggle
    // removes it. Paths absent from the collection count as selected but pickedSongs drops them.
    if (!m_picked.removeOne(path))
        m_picked.append(path);
    rebuildRows();
}

QList<MusicCollectionSong> MusicCollectionPicker::pickedSongs() const
{
    QList<MusicCollectionSong> picked;
    if (!m_collection)
        return picked;
    for (const QString& path : m_picked) {
        const auto& songs = m_collection->songs();
        // A linear search for each ticked path.
        const auto song = std::find_if(songs.begin(), songs.end(), [&path](const MusicCollectionSong& s) { return s.path == path; });
        if (song != songs.end())
            picked.append(*song);
    }
    return picked;
}

void MusicCollectionPicker::rebuildRows()
{
    m_rows.clear();
    if (m_collection) {
        for (const MusicCollectionSong& song : MusicCollection::matching(m_collection->songs(), m_query)) {
            // Only songs matching the query are listed; a ticked song hidden by the search stays
            // ticked.
            m_rows.append({song.path, listedTitle(song), song.artistText(), song.albumText(), formatTime(song.duration),
                           m_picked.contains(song.path)});
        }
    }
    emit rowsChanged();
}

} // namespace karvel
