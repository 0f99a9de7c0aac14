#include "ui/kit/UiSetup.h"

#include "ui/kit/KeyboardActivation.h"
#include "ui/kit/SystemIcons.h"

#include <QGuiApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QQuickStyle>
#include <QTranslator>

namespace karvel {

bool installQtTranslations()
{
    static QTranslator translator;
    if (!translator.isEmpty())
        return true;
    // "qt" names the catalogue that pulls in those of every Qt module (qtbase, qtdeclarative, …).
    if (!translator.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qt"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    return QCoreApplication::installTranslator(&translator);
}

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
    installQtTranslations();
}

} // namespace karvel
