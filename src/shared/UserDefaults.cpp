/*
 * Keeps the user's settings in one INI file through QSettings, flushing every set or remove to
 * disk at once and announcing the key through valueChanged. Reads go straight to QSettings; reload
 * syncs again to take in another process's writes, and standard() makes one shared store at the
 * user's config path on first use.
 */
#include "shared/UserDefaults.h"

#include <QStandardPaths>

namespace karvel {

UserDefaults::UserDefaults(const QString& filePath, QObject* parent)
    : QObject(parent), m_settings(filePath, QSettings::IniFormat)
{
}

QString UserDefaults::standardFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/karvel/karvel.conf");
}

UserDefaults& UserDefaults::standard()
{
    static UserDefaults instance(standardFilePath());
    return instance;
}

bool UserDefaults::boolValue(const QString& key, bool fallback) const
{
    return m_settings.value(key, fallback).toBool();
}

double UserDefaults::doubleValue(const QString& key, double fallback) const
{
    bool ok = false;
    // Read with no fallback, so a stored value that is no number gives the fallback rather than 0.
    const double value = m_settings.value(key).toDouble(&ok);
    return ok ? value : fallback;
}

QString UserDefaults::stringValue(const QString& key, const QString& fallback) const
{
    return m_settings.value(key, fallback).toString();
}

bool UserDefaults::contains(const QString& key) const
{
    return m_settings.contains(key);
}

void UserDefaults::setValue(const QString& key, const QVariant& value)
{
    m_settings.setValue(key, value);
    m_settings.sync();
    emit valueChanged(key);
}

void UserDefaults::reload()
{
    m_settings.sync();
}

void UserDefaults::remove(const QString& key)
{
    m_settings.remove(key);
    m_settings.sync();
    emit valueChanged(key);
}

} // namespace karvel
