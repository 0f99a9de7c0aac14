#pragma once

#include "library/Track.h"

#include <QAbstractListModel>
#include <QList>
#include <QStringList>
#include <QtQmlIntegration/qqmlintegration.h>

namespace karvel {

// Rows of track cards for a list view. setTracks() turns an append or a single removal into
// row inserts and removes, so a view keeps its scroll position while the store changes.
class TrackListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        TrackIDRole = Qt::UserRole + 1,
        TitleRole,
        DurationTextRole,
        SubtitlePartsRole,
        IsVideoRole,
    };

    using QAbstractListModel::QAbstractListModel;

    void setTracks(QList<Track> tracks);
    const QList<Track>& tracks() const { return m_tracks; }
    // The rows' ids as upper-case UUID texts, in row order: what a player is opened with.
    QStringList trackIDs() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    QList<Track> m_tracks;
};

} // namespace karvel
