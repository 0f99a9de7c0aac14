#include "app/ApplicationSetup.h"
#include "app/OpenRequests.h"
#include "app/SingleInstance.h"
#include "app/TerminationSignal.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Karvel_AppPlugin)

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    karvel::TerminationSignal termination;
    QObject::connect(&termination, &karvel::TerminationSignal::received, &application, &QCoreApplication::quit);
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
    return QGuiApplication::exec();
}
