/*
 * Holds the playlists shown in a list view and answers its roles. setPlaylists either refreshes
 * the rows in place or resets the model, and the marked track id decides containsTrack for every
 * row.
 */
#include "ui/playlists/PlaylistListModel.h"

#include "shared/Uuid.h"

#include <algorithm>

namespace karvel {

void PlaylistListModel::setPlaylists(QList<Playlist> playlists, const QUuid& markedTrackID)
{
    // The same ids in the same order count as the same rows, and only their contents are
    // refreshed. For example, renaming one of three playlists emits dataChanged for rows 0 to 2
    // instead of a reset, so the view keeps its rows.
    const bool sameRows = playlists.size() == m_playlists.size()
        && std::equal(playlists.begin(), playlists.end(), m_playlists.begin(),
                      [](const Playlist& a, const Playlist& b) { return a.id == b.id; });
    m_markedTrackID = markedTrackID;
    if (sameRows) {
        m_playlists = std::move(playlists);
        if (!m_playlists.isEmpty())
            emit dataChanged(index(0), index(int(m_playlists.size()) - 1));
        return;
    }
    beginResetModel();
    m_playlists = std::move(playlists);
    endResetModel();
    // The row count can change only through a reset, so countChanged is emitted only here.
    emit countChanged();
}

int PlaylistListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_playlists.size());
}

QVariant PlaylistListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_playlists.size())
        return {};
    const Playlist& playlist = m_playlists[index.row()];
    switch (role) {
    case PlaylistIDRole:
        return uuidText(playlist.id);
    case NameRole:
        return playlist.name;
    case TrackCountRole:
        return int(playlist.trackIDs.size());
    case ContainsTrackRole:
        return !m_markedTrackID.isNull() && playlist.trackIDs.contains(m_markedTrackID);
    default:
        return {};
    }
}

QHash<int, QByteArray> PlaylistListModel::roleNames() const
{
    return {
        {PlaylistIDRole, "playlistID"},
        {NameRole, "name"},
        {TrackCountRole, "trackCount"},
        {ContainsTrackRole, "containsTrack"},
    };
}

} // namespace karvel
