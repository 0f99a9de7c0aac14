#pragma once

#include <QObject>
#include <QtQmlIntegration/qqmlintegration.h>

namespace karvel {

class UserDefaults;

// "曲ごとに設定を記憶する": whether the player keeps each song's settings and brings them back
// when the song opens again. On unless the user turned it off.
class SongMemorySwitch : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isOn READ isOn WRITE setOn NOTIFY isOnChanged)

public:
    explicit SongMemorySwitch(QObject* parent = nullptr);

    static bool isOnIn(const UserDefaults& defaults);
    static void setOnIn(UserDefaults& defaults, bool on);

    bool isOn() const;
    void setOn(bool on);

signals:
    void isOnChanged();

private:
    UserDefaults& m_defaults;
};

} // namespace karvel
