/*
 * Declares the list model of playlists with its four roles named for QML. Its count property reads
 * rowCount and is notified on resets.
 */
#pragma once

#include "playlists/Playlist.h"

#include <QAbstractListModel>
#include <QList>
#include <QUuid>
#include <QtQmlIntegration/qqmlintegration.h>

namespace karvel {

// Rows of playlists in store order; `containsTrack` tells whether the marked track is in one.
class PlaylistListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        // Roles start above Qt::UserRole so they do not clash with Qt's own roles.
        PlaylistIDRole = Qt::UserRole + 1,
        NameRole,
        TrackCountRole,
        ContainsTrackRole,
    };

    using QAbstractListModel::QAbstractListModel;

    // Without a marked track id, containsTrack is false in every row.
    void setPlaylists(QList<Playlist> playlists, const QUuid& markedTrackID = {});

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    QList<Playlist> m_playlists;
    QUuid m_markedTrackID;
};

} // namespace karvel
