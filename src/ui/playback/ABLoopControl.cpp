/*
 * Keeps a pending A point in the music's time and turns A and then B into the engine's loop.
 * musicTime converts between the music's time and the playing direction's scale. The labels and
 * waveform fractions read the loop back through musicLoopPassage, so they stay in the music's time
 * when playback runs reversed. Every state change, including a refused B, emits changed, and every
 * property is notified by that signal.
 */
#include "ui/playback/ABLoopControl.h"

#include "ui/playback/MusicTime.h"
#include "ui/playback/TransportEngine.h"
#include "shared/FormatTime.h"

#include <algorithm>
#include <cmath>

namespace karvel {

ABLoopControl::ABLoopControl(TransportEngine& engine, QObject* parent) : QObject(parent), m_engine(engine) {}

double ABLoopControl::musicNow() const
{
    return musicTime(m_engine.currentTime(), m_engine.duration(), m_engine.isReversed());
}

QString ABLoopControl::aLabel() const
{
    const auto passage = musicLoopPassage(m_engine);
    // The A kept pending after B is one end of the loop (its later one when reversed): the loop's
    // passage is shown then, a new A otherwise.
    const auto isEndOfLoop = [&](double seconds) {
        constexpr double kSameTime = 1e-6;
        // The match uses a tolerance rather than exact equality because the passage is read back
        // from the engine after conversion, not from the stored value.
        return passage && (std::fabs(seconds - passage->first) < kSameTime || std::fabs(seconds - passage->second) < kSameTime);
    };
    if (m_pendingLoopStart && !isEndOfLoop(*m_pendingLoopStart))
        return QStringLiteral("A: ") + formatTime(*m_pendingLoopStart);
    if (passage)
        return QStringLiteral("A: ") + formatTime(passage->first);
    return QStringLiteral("A点を設定");
}

QString ABLoopControl::bLabel() const
{
    if (const auto passage = musicLoopPassage(m_engine))
        return QStringLiteral("B: ") + formatTime(passage->second);
    return QStringLiteral("B点でループ");
}

bool ABLoopControl::hasLoop() const
{
    return m_engine.loopStart().has_value() && m_engine.loopEnd().has_value();
}

double ABLoopControl::loopStartFraction() const
{
    const auto passage = musicLoopPassage(m_engine);
    const double duration = m_engine.duration();
    // For example, a passage starting at 30 s in a 120 s song gives 0.25. The result is −1 when
    // there is no passage or the duration is not positive.
    return passage && duration > 0 ? std::clamp(passage->first / duration, 0.0, 1.0) : -1.0;
}

double ABLoopControl::loopEndFraction() const
{
    const auto passage = musicLoopPassage(m_engine);
    const double duration = m_engine.duration();
    return passage && duration > 0 ? std::clamp(passage->second / duration, 0.0, 1.0) : -1.0;
}

void ABLoopControl::setA()
{
    m_pendingLoopStart = musicNow();
    m_refusal.clear();
    emit changed();
}

void ABLoopControl::setB()
{
    if (!m_pendingLoopStart)
        return;
    // On the playing direction's scale: B is where the listener got to after A.
    const double a = musicTime(*m_pendingLoopStart, m_engine.duration(), m_engine.isReversed());
    const double b = m_engine.currentTime();
    // Equal times are refused too, so the engine never gets an empty loop. The pending A is kept
    // so that another B can be tried.
    if (b <= a) {
        m_refusal = QStringLiteral("B点はA点より後の位置で設定してください。");
        emit changed();
        return;
    }
    m_refusal.clear();
    // m_pendingLoopStart is left set here, which is why aLabel checks whether it coincides with a
    // loop end.
    m_engine.setLoop(a, b);
    emit changed();
}

void ABLoopControl::clear()
{
    m_pendingLoopStart.reset();
    m_refusal.clear();
    // Any pending A and both engine points go together.
    m_engine.setLoop(std::nullopt, std::nullopt);
    emit changed();
}

void ABLoopControl::clearPendingStart()
{
    // Returns without emitting when there is nothing to clear, so callers can invoke it freely
    // without re-reading every bound property.
    if (!m_pendingLoopStart && m_refusal.isEmpty())
        return;
    m_pendingLoopStart.reset();
    m_refusal.clear();
    emit changed();
}

} // namespace karvel
