#pragma once

#include <QList>
#include <QMetaType>
#include <QStringList>
#include <QUuid>
#include <QtQmlIntegration/qqmlintegration.h>

namespace karvel {

// What opens the player: the queue in its natural order and the position to start at.
// Screens push PlayerView on their tab's StackView with one of these:
//
//     import Karvel.Player
//     StackView.view.push(PlayerRoute.viewUrl,
//                         {library: rootView.library, request: PlayerRoute.request(ids, index)})
class PlaybackRequest {
    Q_GADGET
    QML_VALUE_TYPE(playbackRequest)
    Q_PROPERTY(QStringList trackIDs READ trackIDTexts)
    Q_PROPERTY(int startIndex MEMBER startIndex)
    Q_PROPERTY(bool autoplay MEMBER autoplay)

public:
    QList<QUuid> trackIDs;
    int startIndex = 0;
    // Plays as soon as the first track is loaded (a file the desktop asked to open).
    bool autoplay = false;

    QStringList trackIDTexts() const;
    // Ids that do not read as UUIDs are left out.
    static PlaybackRequest fromTexts(const QStringList& ids, int startIndex);

    bool operator==(const PlaybackRequest&) const = default;
};

size_t qHash(const PlaybackRequest& request, size_t seed = 0);

} // namespace karvel

Q_DECLARE_METATYPE(karvel::PlaybackRequest)
