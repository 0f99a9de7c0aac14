#include "ui/playback/MpvVideoItem.h"

#include "ui/playback/MpvLibrary.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QQuickOpenGLUtils>
#include <QQuickWindow>

#include <mpv/render_gl.h>

namespace karvel {

namespace {

void* procAddress(void*, const char* name)
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void*>(context->getProcAddress(name)) : nullptr;
}

// Hands libmpv's frame requests to the item on its own thread. It outlives every callback of the
// render context it serves, which the item may not: the item goes as soon as its scene does.
class FrameRelay : public QObject {
public:
    explicit FrameRelay(MpvVideoItem* item) : m_item(item) {}

    // Item's thread.
    void requestFrame()
    {
        if (m_item)
            m_item->update();
    }

private:
    QPointer<MpvVideoItem> m_item;
};

// Render thread, except where said.
class MpvRenderer : public QQuickFramebufferObject::Renderer {
public:
    MpvRenderer() = default;
    ~MpvRenderer() override { release(); }

    // The main thread is blocked meanwhile: the item and its session may be read.
    void synchronize(QQuickFramebufferObject* item) override
    {
        auto* video = static_cast<MpvVideoItem*>(item);
        VideoPlayerSession* session = video->session();
        std::shared_ptr<mpv_handle> handle;
        if (session && session->player())
            handle = session->player()->handle();
        if (handle == m_handle)
            return;
        release();
        m_handle = std::move(handle);
        if (!m_handle)
            return;
        mpv_opengl_init_params glInit{procAddress, nullptr};
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
            {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        if (mpvLibrary()->renderContextCreate(&m_context, m_handle.get(), params) < 0) {
            m_context = nullptr;
            return;
        }
        m_relay = new FrameRelay(video);
        m_relay->moveToThread(video->thread());
        // libmpv's thread: only asks the item for a new frame.
        mpvLibrary()->renderContextSetUpdateCallback(
            m_context,
            [](void* context) {
                auto* relay = static_cast<FrameRelay*>(context);
                QMetaObject::invokeMethod(relay, [relay] { relay->requestFrame(); }, Qt::QueuedConnection);
            },
            m_relay);
        QMetaObject::invokeMethod(
            session, [session, handle = m_handle.get()] { session->renderContextReady(handle); }, Qt::QueuedConnection);
    }

    QOpenGLFramebufferObject* createFramebufferObject(const QSize& size) override
    {
        return new QOpenGLFramebufferObject(size);
    }

    void render() override
    {
        if (!m_context)
            return;
        QOpenGLFramebufferObject* target = framebufferObject();
        mpv_opengl_fbo fbo{int(target->handle()), target->width(), target->height(), 0};
        int flipY = 0;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
            {MPV_RENDER_PARAM_FLIP_Y, &flipY},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        mpvLibrary()->renderContextRender(m_context, params);
        // mpv leaves its own GL state behind; the scene graph expects its own.
        QQuickOpenGLUtils::resetOpenGLState();
    }

private:
    // The render context goes before the player it was made on.
    void release()
    {
        if (m_context)
            mpvLibrary()->renderContextFree(m_context);
        m_context = nullptr;
        // No callback can come now; requests already on their way are served before it goes.
        if (m_relay)
            m_relay->deleteLater();
        m_relay = nullptr;
        m_handle.reset();
    }

    FrameRelay* m_relay = nullptr;
    std::shared_ptr<mpv_handle> m_handle;
    mpv_render_context* m_context = nullptr;
};

} // namespace

MpvVideoItem::MpvVideoItem(QQuickItem* parent)
    : QQuickFramebufferObject(parent)
{
}

void MpvVideoItem::setSession(VideoPlayerSession* session)
{
    if (session == m_session)
        return;
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    m_session = session;
    if (m_session)
        connect(m_session, &VideoPlayerSession::playerChanged, this, &QQuickItem::update);
    emit sessionChanged();
    update();
}

QQuickFramebufferObject::Renderer* MpvVideoItem::createRenderer() const
{
    return new MpvRenderer;
}

} // namespace karvel
