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

// Render thread, except where said.
class MpvRenderer : public QQuickFramebufferObject::Renderer {
public:
    explicit MpvRenderer(MpvVideoItem* item) : m_item(item) {}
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
        // libmpv's thread: only asks the item for a new frame.
        mpvLibrary()->renderContextSetUpdateCallback(
            m_context,
            [](void* item) { QMetaObject::invokeMethod(static_cast<MpvVideoItem*>(item), &QQuickItem::update, Qt::QueuedConnection); },
            m_item);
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
        m_handle.reset();
    }

    MpvVideoItem* m_item;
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
    return new MpvRenderer(const_cast<MpvVideoItem*>(this));
}

} // namespace karvel
