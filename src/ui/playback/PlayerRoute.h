#pragma once

#include "library/Library.h"
#include "practice/PracticeMemory.h"
#include "ui/playback/PlaybackRequest.h"
#include "ui/playback/PlayerSession.h"

#include <QObject>
#include <QUrl>
#include <QtQmlIntegration/qqmlintegration.h>

namespace karvel {


// How other screens open the players, and how PlayerView gets its session.
class PlayerRoute : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QUrl viewUrl READ viewUrl CONSTANT)
    Q_PROPERTY(QUrl videoViewUrl READ videoViewUrl CONSTANT)

public:
    using QObject::QObject;

    static QUrl viewUrl() { return QUrl(QStringLiteral("qrc:/qt/qml/Karvel/Playback/PlayerView.qml")); }
    // Takes `library` and `trackID`.
    static QUrl videoViewUrl() { return QUrl(QStringLiteral("qrc:/qt/qml/Karvel/Playback/VideoPlayerView.qml")); }
    Q_INVOKABLE karvel::PlaybackRequest request(const QStringList& trackIDs, int startIndex, bool autoplay = false) const
    {
        PlaybackRequest request = PlaybackRequest::fromTexts(trackIDs, startIndex);
        request.autoplay = autoplay;
        return request;
    }
    // Null without a library; owned by `parent`. Without `practice`, nothing of the song is kept.
    Q_INVOKABLE karvel::PlayerSession* makeSession(karvel::Library* library, karvel::PracticeMemory* practice,
                                                   const karvel::PlaybackRequest& request, QObject* parent) const;
};

} // namespace karvel
