#include "ApplicationSetup.h"

#include "SystemIcons.h"

#include <QGuiApplication>
#include <QIcon>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>

// The screens of the tabs live in modules of their own folders; every program that runs the
// shell needs them.
Q_IMPORT_QML_PLUGIN(Karvel_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Karvel_PlaylistsPlugin)
Q_IMPORT_QML_PLUGIN(Karvel_PlayerPlugin)

namespace karvel {

void configureApplication()
{
    // Only the application name: an organisation name as well would nest the folders as
    // karvel/karvel.
    QGuiApplication::setApplicationName(QStringLiteral("karvel"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("KARVEL"));
    QGuiApplication::setDesktopFileName(QStringLiteral("karvel"));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/karvel/icons/karvel.svg")));
    installIconThemeFallback();
    QQuickStyle::setStyle(QStringLiteral("Basic"));
}

} // namespace karvel
