/*
 * Keeps a bus subscription in step with the name, the enabled flag and component completion. Every
 * change drops the old subscription and subscribes again only when the component is complete,
 * enabled and named. As a result, property assignments made during creation never subscribe early.
 */
#include "ui/kit/MacCommandListener.h"

namespace karvel {

MacCommandListener::MacCommandListener(QObject* parent)
    : QObject(parent)
    , m_bus(MacCommandBus::instance())
{
}

MacCommandListener::~MacCommandListener()
{
    // Unsubscribes here, before QObject's destructor runs and sends the destroyed signal that the
    // bus also watches.
    if (m_subscription != 0)
        m_bus.unsubscribe(m_subscription);
}

void MacCommandListener::setName(const QString& name)
{
    if (m_name == name)
        return;
    m_name = name;
    emit nameChanged();
    resubscribe();
}

void MacCommandListener::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    emit enabledChanged();
    resubscribe();
}

void MacCommandListener::componentComplete()
{
    m_isComplete = true;
    resubscribe();
}

void MacCommandListener::resubscribe()
{
    unsubscribe();
    if (!m_isComplete || !m_enabled || m_name.isEmpty())
        return;
    // The listener is itself the context, so its own destruction also ends the subscription.
    m_subscription = m_bus.subscribe(m_name, this, [this] { emit posted(); });
    emit isSubscribedChanged();
}

void MacCommandListener::unsubscribe()
{
    if (m_subscription == 0)
        return;
    m_bus.unsubscribe(m_subscription);
    m_subscription = 0;
    emit isSubscribedChanged();
}

} // namespace karvel
