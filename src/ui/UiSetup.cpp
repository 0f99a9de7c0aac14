#include "ui/UiSetup.h"

#include "ui/KeyboardActivation.h"
#include "ui/SystemIcons.h"

#include <QGuiApplication>
#include <QIcon>
#include <QQuickStyle>

namespace karvel {

void configureUi()
{
    // Only the application name: an organisation name as well would nest the folders as
    // karvel/karvel.
    QGuiApplication::setApplicationName(QStringLiteral("karvel"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("KARVEL"));
    QGuiApplication::setDesktopFileName(QStringLiteral("karvel"));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/karvel/icons/karvel.svg")));
    installIconThemeFallback();
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    qGuiApp->installEventFilter(new KeyboardActivation(qGuiApp));
}

} // namespace karvel
