#include "app/ApplicationSetup.h"
#include "app/OpenRequests.h"
#include "app/SingleInstance.h"

#include <QApplication>
#include <QDir>
#include <QQmlApplicationEngine>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Karvel_AppPlugin)

int main(int argc, char** argv)
{
    karvel::preferDesktopFileChooser();
    // An application of widgets: where the desktop offers no file chooser, Qt's own dialog of
    // widgets is the one that picks several files at once.
    QApplication application(argc, argv);
    const QStringList files =
        karvel::OpenRequests::requestsFromArguments(QCoreApplication::arguments().mid(1), QDir::currentPath());

    karvel::SingleInstance instance(karvel::SingleInstance::socketPathForLibrary());
    if (instance.forwardToRunning(files))
        return 0;
    instance.listen();

    karvel::configureApplication();
    karvel::OpenRequests& requests = karvel::OpenRequests::instance();
    if (!files.isEmpty())
        requests.add(files);
    QObject::connect(&instance, &karvel::SingleInstance::argumentsReceived, &requests, &karvel::OpenRequests::add);

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Karvel/App/MusicApp.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    return QApplication::exec();
}
