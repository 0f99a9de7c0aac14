#pragma once

#include "ui/playback/VideoPlayerSession.h"

#include <QPointer>
#include <QQuickFramebufferObject>
#include <QtQmlIntegration/qqmlintegration.h>

namespace karvel {

// Draws the picture of a VideoPlayerSession's player through libmpv's OpenGL render API. The
// render context is made on the render thread for each new player; the session loads its file
// only once the context exists, or mpv would open a window of its own.
class MpvVideoItem : public QQuickFramebufferObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(karvel::VideoPlayerSession* session READ session WRITE setSession NOTIFY sessionChanged)

public:
    explicit MpvVideoItem(QQuickItem* parent = nullptr);

    VideoPlayerSession* session() const { return m_session; }
    void setSession(VideoPlayerSession* session);

    Renderer* createRenderer() const override;

signals:
    void sessionChanged();

private:
    QPointer<VideoPlayerSession> m_session;
};

} // namespace karvel
