/*
 * Holds a pending A point and combines it with the current time to set the engine's loop; the loop
 * itself lives only in the engine. Each mutator emits changed, which every QML property listens
 * to.
 */
#include "playback/ui/ABLoopControl.h"

#include "playback/ui/TransportEngine.h"
#include "shared/FormatTime.h"

#include <algorithm>

namespace karvel {

ABLoopControl::ABLoopControl(TransportEngine& engine, QObject* parent) : QObject(parent), m_engine(engine) {}

QString ABLoopControl::aLabel() const
{
    if (!m_pendingLoopStart)
        return QStringLiteral("A点を設定");
    return QStringLiteral("A: ") + formatTime(*m_pendingLoopStart);
}

bool ABLoopControl::hasLoop() const
{
    return m_engine.loopStart().has_value() && m_engine.loopEnd().has_value();
}

void ABLoopControl::setA()
{
    // Setting A again only replaces the pending point; any loop already set stays.
    m_pendingLoopStart = m_engine.currentTime();
    emit changed();
}

void ABLoopControl::setB()
{
    if (!m_pendingLoopStart)
        return;
    const double a = *m_pendingLoopStart;
    const double b = m_engine.currentTime();
    // Ordered so that a B earlier than A still works: A at 30 and now at 12 loops from 12 to 30.
    m_engine.setLoop(std::min(a, b), std::max(a, b));
    emit changed();
}

void ABLoopControl::clear()
{
    m_pendingLoopStart.reset();
    // Unlike clearPendingStart, this also removes the engine's loop.
    m_engine.setLoop(std::nullopt, std::nullopt);
    emit changed();
}

void ABLoopControl::clearPendingStart()
{
    // Emits nothing when there was nothing to clear.
    if (!m_pendingLoopStart)
        return;
    m_pendingLoopStart.reset();
    emit changed();
}

} // namespace karvel
