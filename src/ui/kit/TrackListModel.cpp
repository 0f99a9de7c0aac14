/*
 * Holds the tracks behind a list view and reports each replacement as the smallest change it
 * recognises: a refresh of the same rows, an append at the end, the loss of one row, or else a
 * full reset. Rows are matched by track id only, so an edited title or lyrics state arrives as
 * dataChanged and not as a row move. data() derives each role's value from the stored Track on
 * every call.
 */
#include "ui/kit/TrackListModel.h"

#include "ui/kit/TrackSubtitle.h"
#include "shared/FormatTime.h"
#include "shared/Uuid.h"

namespace karvel {

namespace {

// True when `count` ids from `aFrom` in `a` match those from `bFrom` in `b`. Callers keep both
// ranges in bounds, and a count of 0 gives true.
bool sameIDs(const QList<Track>& a, qsizetype aFrom, const QList<Track>& b, qsizetype bFrom, qsizetype count)
{
    for (qsizetype i = 0; i < count; ++i) {
        if (a[aFrom + i].id != b[bFrom + i].id)
            return false;
    }
    return true;
}

// The position of the one row `after` lacks, or -1 when `after` is not `before` minus one row.
qsizetype removedRow(const QList<Track>& before, const QList<Track>& after)
{
    if (after.size() + 1 != before.size())
        return -1;
    qsizetype row = 0;
    // Skips the shared prefix, and the first mismatch is the candidate row. Example: before A B C
    // D, after A C D stops at row 1; then before from 2 (C D) must match after from 1 (C D), so
    // row 1 is returned.
    while (row < after.size() && after[row].id == before[row].id)
        ++row;
    return sameIDs(before, row + 1, after, row, after.size() - row) ? row : -1;
}

} // namespace

void TrackListModel::setTracks(QList<Track> tracks)
{
    const qsizetype oldCount = m_tracks.size();
    const qsizetype newCount = tracks.size();

    // Same ids in the same order: the new values are swapped in and every row is marked changed,
    // so the view refreshes without moving.
    if (newCount == oldCount && sameIDs(m_tracks, 0, tracks, 0, oldCount)) {
        m_tracks = std::move(tracks);
        if (oldCount > 0)
            emit dataChanged(index(0), index(int(oldCount) - 1));
        return;
    }
    // The old rows are a prefix of the new ones, so only the tail is announced. Going from 3 to 5
    // rows inserts rows 3 and 4.
    if (newCount > oldCount && sameIDs(m_tracks, 0, tracks, 0, oldCount)) {
        beginInsertRows({}, int(oldCount), int(newCount) - 1);
        m_tracks = std::move(tracks);
        endInsertRows();
        emit countChanged();
        return;
    }
    if (const qsizetype row = removedRow(m_tracks, tracks); row >= 0) {
        beginRemoveRows({}, int(row), int(row));
        m_tracks = std::move(tracks);
        endRemoveRows();
        emit countChanged();
        return;
    }
    // Anything else, such as a reorder, several removals or an insert mid-list, resets the view.
    beginResetModel();
    m_tracks = std::move(tracks);
    endResetModel();
    emit countChanged();
}

QStringList TrackListModel::trackIDs() const
{
    QStringList ids;
    ids.reserve(m_tracks.size());
    for (const Track& track : m_tracks)
        ids.append(uuidText(track.id));
    return ids;
}

int TrackListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_tracks.size());
}

QVariant TrackListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_tracks.size())
        return {};
    const Track& track = m_tracks[index.row()];
    switch (role) {
    case TrackIDRole:
        return uuidText(track.id);
    case TitleRole:
        return track.title;
    case DurationTextRole:
        return formatTime(track.duration);
    case SubtitlePartsRole:
        return trackSubtitleParts(track);
    case IsVideoRole:
        return track.kind == MediaKind::video;
    default:
        return {};
    }
}

QHash<int, QByteArray> TrackListModel::roleNames() const
{
    return {
        {TrackIDRole, "trackID"},
        {TitleRole, "title"},
        {DurationTextRole, "durationText"},
        {SubtitlePartsRole, "subtitleParts"},
        {IsVideoRole, "isVideo"},
    };
}

} // namespace karvel
