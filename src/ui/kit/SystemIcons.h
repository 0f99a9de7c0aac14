#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>

namespace karvel {

// The one table from the system image names the screens use to icons of the Adwaita
// symbolic set (found through QIcon's fallback theme on any desktop and offscreen).
// Symbolic icons are single-colour, so screens tint them with `icon.color`.
const QHash<QString, QString>& systemImageIconTable();

// Makes the Adwaita icons findable everywhere: it becomes the fallback theme, and platforms
// without a desktop theme (offscreen) get the standard icon folders and the base theme,
// where they would otherwise look only in the application's resources.
void installIconThemeFallback();

// The icon name for a system image, or an empty string for a name not in the table.
QString iconNameForSystemImage(const QString& systemImage);

class SystemIcons : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE QString name(const QString& systemImage) const { return iconNameForSystemImage(systemImage); }
};

} // namespace karvel
