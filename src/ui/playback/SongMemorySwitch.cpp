/*
 * Reads and writes one UserDefaults flag, which is on when nothing is stored. Each instance
 * re-emits isOnChanged whenever that key changes, including writes made through the static
 * setOnIn.
 */
#include "ui/playback/SongMemorySwitch.h"

#include "shared/UserDefaults.h"

namespace karvel {

namespace {

const QString rememberKey = QStringLiteral("player.rememberSongSettings");

} // namespace

SongMemorySwitch::SongMemorySwitch(QObject* parent) : QObject(parent), m_defaults(UserDefaults::standard())
{
    connect(&m_defaults, &UserDefaults::valueChanged, this, [this](const QString& key) {
        if (key == rememberKey)
            emit isOnChanged();
    });
}

bool SongMemorySwitch::isOnIn(const UserDefaults& defaults)
{
    return defaults.boolValue(rememberKey, true);
}

void SongMemorySwitch::setOnIn(UserDefaults& defaults, bool on)
{
    defaults.setValue(rememberKey, on);
}

bool SongMemorySwitch::isOn() const
{
    return isOnIn(m_defaults);
}

void SongMemorySwitch::setOn(bool on)
{
    // Writes only when the value differs.
    if (on != isOn())
        setOnIn(m_defaults, on);
}

} // namespace karvel
