#pragma once

#include <QObject>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>

namespace karvel {

// The user's small persistent choices, under the exact keys the rest of the code names
// ("proToolsExpanded", "cloudSync.enabled", ...). Tests give each store a file of its own.
class UserDefaults : public QObject {
    Q_OBJECT

public:
    explicit UserDefaults(const QString& filePath, QObject* parent = nullptr);

    // $XDG_CONFIG_HOME/karvel/karvel.conf, shared by the application and karvel-cli.
    static UserDefaults& standard();
    static QString standardFilePath();

    Q_INVOKABLE bool boolValue(const QString& key, bool fallback = false) const;
    Q_INVOKABLE double doubleValue(const QString& key, double fallback = 0) const;
    Q_INVOKABLE QString stringValue(const QString& key, const QString& fallback = {}) const;
    Q_INVOKABLE bool contains(const QString& key) const;

    Q_INVOKABLE void setValue(const QString& key, const QVariant& value);
    Q_INVOKABLE void remove(const QString& key);

    QString filePath() const { return m_settings.fileName(); }
    // Reads the file again where another process (karvel-cli) changed it.
    void reload();

signals:
    void valueChanged(const QString& key);

private:
    mutable QSettings m_settings;
};

} // namespace karvel
