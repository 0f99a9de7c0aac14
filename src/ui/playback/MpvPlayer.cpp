/*
 * Wraps one libmpv handle as a Qt object on the main thread. The constructor sets options before
 * initialising, watches the pause property, and routes libmpv's wake-ups into handleEvents on the
 * main thread. Commands and property writes go straight to libmpv; load and seek run
 * asynchronously, and their outcomes return as events. The handle is shared with a deleter that
 * terminates the player, so it outlives this object while another holder keeps it.
 */
#include "ui/playback/MpvPlayer.h"

#include "ui/playback/MpvLibrary.h"

#include "shared/FileServices.h"
#include "shared/Error.h"

#include <QByteArray>
#include <QMetaObject>

#include <clocale>
#include <cmath>
#include <utility>

namespace karvel {

namespace {

void setOption(mpv_handle* mpv, const char* name, const char* value)
{
    mpvLibrary()->setOptionString(mpv, name, value);
}

std::optional<double> doubleProperty(mpv_handle* mpv, const char* name)
{
    double value = 0;
    // A null handle, a failed read or a non-finite value all come back as nullopt.
    if (!mpv || mpvLibrary()->getProperty(mpv, name, MPV_FORMAT_DOUBLE, &value) < 0 || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

MpvPlayer::MpvPlayer(const QString& videoOutput, QObject* parent)
    : QObject(parent)
{
    // libmpv refuses to start unless numbers are read the C way; Qt sets the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    const MpvLibrary* library = mpvLibrary();
    mpv_handle* mpv = library ? library->create() : nullptr;
    if (!mpv)
        throw Error(QStringLiteral("動画プレーヤーを起動できませんでした。"));
    // terminateDestroy is the deleter, so the player shuts down only when the last shared holder
    // releases it.
    m_handle = std::shared_ptr<mpv_handle>(mpv, library->terminateDestroy);

    setOption(mpv, "vo", videoOutput.toUtf8().constData());
    // Setting the environment variable KARVEL_AUDIO to "null" plays without a sound device.
    if (qEnvironmentVariable("KARVEL_AUDIO") == QLatin1String("null"))
        setOption(mpv, "ao", "null");
    setOption(mpv, "hwdec", "no");
    // Keeps the pitch when setSpeed changes the rate.
    setOption(mpv, "audio-pitch-correction", "yes");
    setOption(mpv, "hr-seek", "yes");
    // The loop's wrap reads A again from memory, not from the file.
    setOption(mpv, "cache", "yes");
    // At the end the last picture stays and a loop can still jump back.
    setOption(mpv, "keep-open", "yes");
    // Keeps mpv running with no file loaded, so stop does not end the player.
    setOption(mpv, "idle", "yes");
    setOption(mpv, "input-default-bindings", "no");
    setOption(mpv, "osc", "no");
    setOption(mpv, "terminal", "no");
    setOption(mpv, "config", "no");
    // Options must be set before this call. Initialisation failure raises the same error as a
    // failed create.
    if (mpvLibrary()->initialize(mpv) < 0)
        throw Error(QStringLiteral("動画プレーヤーを起動できませんでした。"));

    // Pause changes now arrive as property-change events, which handleEvents reads.
    mpvLibrary()->observeProperty(mpv, 0, "pause", MPV_FORMAT_FLAG);
    mpvLibrary()->setWakeupCallback(
        mpv,
        [](void* context) {
            // libmpv's own thread: only hand over to the main thread.
            auto* player = static_cast<MpvPlayer*>(context);
            // Queued, so handleEvents runs on the thread this object lives in, never on libmpv's
            // thread.
            QMetaObject::invokeMethod(player, &MpvPlayer::handleEvents, Qt::QueuedConnection);
        },
        this);
}

MpvPlayer::~MpvPlayer()
{
    // The render item may keep the handle a little longer: no event may reach this object then.
    mpvLibrary()->setWakeupCallback(m_handle.get(), nullptr, nullptr);
    // Stop is sent synchronously, and the pause is recorded before the object goes.
    stop();
}

void MpvPlayer::load(const QString& path)
{
    // Kept so that a later load failure can name the file.
    m_path = path;
    const QByteArray file = path.toUtf8();
    const char* command[] = {"loadfile", file.constData(), nullptr};
    // Asynchronous: a failure shows up later as an end-file error event and is turned into
    // loadFailed.
    mpvLibrary()->commandAsync(m_handle.get(), 0, command);
}

void MpvPlayer::play()
{
    setPaused(false);
}

void MpvPlayer::pause()
{
    setPaused(true);
}

void MpvPlayer::setPaused(bool paused)
{
    // MPV_FORMAT_FLAG is read from an int that holds 0 or 1.
    int flag = paused ? 1 : 0;
    mpvLibrary()->setProperty(m_handle.get(), "pause", MPV_FORMAT_FLAG, &flag);
    // Known at once, so a second press before libmpv's event (a pedal's quick double) toggles back.
    notePaused(paused);
}

void MpvPlayer::notePaused(bool paused)
{
    if (paused == m_isPaused)
        return;
    m_isPaused = paused;
    // Emits only on a real change, so libmpv's later echo of a pause this object already set stays
    // silent.
    emit pausedChanged();
}

void MpvPlayer::setSpeed(double speed)
{
    mpvLibrary()->setProperty(m_handle.get(), "speed", MPV_FORMAT_DOUBLE, &speed);
}

void MpvPlayer::seek(double seconds)
{
    // Fixed notation with six decimals never produces an exponent. For example, 1.5 becomes
    // "1.500000".
    const QByteArray time = QByteArray::number(seconds, 'f', 6);
    const char* command[] = {"seek", time.constData(), "absolute+exact", nullptr};
    mpvLibrary()->commandAsync(m_handle.get(), 0, command);
}

void MpvPlayer::setLoop(std::optional<double> start, std::optional<double> end)
{
    const auto point = [](std::optional<double> seconds) {
        return seconds ? QByteArray::number(*seconds, 'f', 6) : QByteArray("no");
    };
    // Both points are needed for a loop. A start of 12 with no end writes "no" to both a and b,
    // which clears the loop.
    const bool loops = start && end;
    for (const auto& [name, value] : {std::pair{"ab-loop-a", point(loops ? start : std::nullopt)},
                                      std::pair{"ab-loop-b", point(loops ? end : std::nullopt)}}) {
        const char* text = value.constData();
        // MPV_FORMAT_STRING takes the address of a char pointer, not the text itself.
        mpvLibrary()->setProperty(m_handle.get(), name, MPV_FORMAT_STRING, &text);
    }
}

std::optional<double> MpvPlayer::timePosition() const
{
    return doubleProperty(m_handle.get(), "time-pos");
}

std::optional<double> MpvPlayer::duration() const
{
    return doubleProperty(m_handle.get(), "duration");
}

void MpvPlayer::stop()
{
    pause();
    const char* command[] = {"stop", nullptr};
    // A synchronous command, unlike load and seek.
    mpvLibrary()->command(m_handle.get(), command);
}

void MpvPlayer::handleEvents()
{
    while (true) {
        // A timeout of 0 returns at once, so the loop drains the queued events until
        // MPV_EVENT_NONE.
        const mpv_event* event = mpvLibrary()->waitEvent(m_handle.get(), 0);
        if (event->event_id == MPV_EVENT_NONE)
            return;
        if (event->event_id == MPV_EVENT_PROPERTY_CHANGE) {
            const auto* property = static_cast<const mpv_event_property*>(event->data);
            if (property->format == MPV_FORMAT_FLAG && qstrcmp(property->name, "pause") == 0) {
                notePaused(*static_cast<const int*>(property->data) != 0);
            }
        } else if (event->event_id == MPV_EVENT_END_FILE) {
            const auto* end = static_cast<const mpv_event_end_file*>(event->data);
            // Only an error ending is reported. An end of file or a stop emits nothing.
            if (end->reason == MPV_END_FILE_REASON_ERROR) {
                emit loadFailed(QStringLiteral("「%1」を動画として再生できませんでした（%2）。")
                                    .arg(files::fileName(m_path), QString::fromUtf8(mpvLibrary()->errorString(end->error))));
            }
        }
    }
}

} // namespace karvel
